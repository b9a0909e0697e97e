/*
 * Obtains a capture engine from a local COM server, switches it on and off, and turns the texts it
 * captures into a number in a floating window. StartCapture goes through EnsureEngine, which
 * creates and initialises an engine unless one is ready; StopCapture and the exit path work on
 * that same engine. OnHighlightCapture marks a rectangle around the pointer, and OnCursorCapture
 * leaves the window alone while the pointer stays inside it.
 */
#include "GetWordController.h"

#include "ShellHooks.h"

#include "com/local_server.h"
#include "win/codepage.h"
#include "win/kernel.h"
#include "win/process.h"
#include "win/program_folder.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wctype.h>

namespace shell {

namespace {

constexpr UINT kWarning = 0x30;

// Half the pending area's width and height around the point of a selection capture.
constexpr int kPendingHalfWidth = 80;
constexpr int kPendingHalfHeight = 15;

// Both filters share this set, so a cursor capture and a selection accept the same characters.
// Only ASCII digits pass; '-' and the space do not.
bool IsKeptCharacter(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || c == L'+' || c == L'?' || c == L'{' || c == L'}' || c == L',';
}

ICaptureEnvironment& DesktopEnvironment()
{
    // Never deleted, so the reference stays valid while other statics are destroyed at exit.
    static ICaptureEnvironment* env = new ICaptureEnvironment;
    return *env;
}

} // namespace

// ---- the desktop's environment ------------------------------------------------------------------

std::wstring ICaptureEnvironment::BaseFolder()
{
    std::wstring folder = vl::Utf8ToWide(vl::ProgramFolder());
    // EnsureEngine appends "/" and the program name, so a trailing slash here would double it.
    while (!folder.empty() && folder.back() == L'/')
        folder.pop_back();
    return folder;
}

POINT ICaptureEnvironment::CursorPos()
{
    POINT pt {};
    ::GetCursorPos(&pt);
    return pt;
}

HRESULT ICaptureEnvironment::CreateEngine(IGetWordEngine** engine)
{
    RegisterGetWordEngineProxy();
    return CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
        reinterpret_cast<void**>(engine));
}

bool ICaptureEnvironment::FileExists(const std::wstring& path)
{
    struct stat st {};
    return ::stat(vl::WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

pid_t ICaptureEnvironment::RunProgram(const std::vector<std::wstring>& argv)
{
    const pid_t pid = vl::StartProcess(argv);
    if (pid > 0) {
        // It registers itself and ends; reap it without holding the GUI thread.
        std::thread([pid] { vl::WaitProcess(pid, INFINITE); }).detach();
    }
    return pid;
}

void ICaptureEnvironment::EndProcess(pid_t pid)
{
    if (pid > 0 && vl::TerminateProcess(pid))
        vl::WaitProcess(pid, 2000);
}

// ---- the controller -----------------------------------------------------------------------------

CGetWordController* CGetWordController::GetInstance()
{
    static CGetWordController* instance = new CGetWordController;
    return instance;
}

ICaptureEnvironment& CGetWordController::Env()
{
    return m_pEnv ? *m_pEnv : DesktopEnvironment();
}

void CGetWordController::SetEnvironment(ICaptureEnvironment* environment)
{
    m_pEnv = environment;
}

void CGetWordController::SetFloatWindow(IFloatNumberWindow* window)
{
    m_pFloat = window;
    // The floating window needs the hidden window first. Whichever of this method and
    // CreateHiddenWindow runs second creates it.
    if (m_pFloat && GetSafeHwnd())
        m_pFloat->CreateFloatWindow();
}

bool CGetWordController::CreateHiddenWindow()
{
    if (GetSafeHwnd())
        return true;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // HWND_MESSAGE makes a message-only window: it is never shown and gets no broadcast messages.
    if (!CreateEx(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr))
        return false;
    if (m_pFloat)
        m_pFloat->CreateFloatWindow();
    return true;
}

int CGetWordController::CaptureMode()
{
    return Shell().config->GetCaptureMode();
}

void CGetWordController::EnsureEngine(bool tellUser)
{
    auto tell = [tellUser](const wchar_t* text) {
        if (tellUser)
            Shell().prompts->MessageBox(text, kWarning);
        else
            AppLogWrite(text);
    };
    try {
        // Stays S_OK when an engine already exists; a failure code is logged below only after
        // creation failed.
        HRESULT created = S_OK;
        if (!m_pEngine) {
            created = Env().CreateEngine(&m_pEngine);
            if (FAILED(created))
                m_pEngine = nullptr;
            else
                m_enginePid = vl::com::LocalServerProcess(m_pEngine);
        }
        if (m_pEngine) {
            if (m_bEngineReady)
                return;
            // Starts as a failure, so a server that leaves the value untouched is not taken as
            // ready.
            ULONG status = 1;
            HWND main = Env().MainWindow();
            ThrowIfFailed(m_pEngine->InitGetWord(UINT(reinterpret_cast<uintptr_t>(main)), ULONG(::GetCurrentProcessId()),
                &status));
            if (status != 0)
                tell(L"开启屏幕取号失败，请尝试重启软件！");
            else
                m_bEngineReady = true;
            // After a non-zero status the engine is kept but not ready, so the next call repeats
            // only InitGetWord, not the creation.
            return;
        }
        AppLogWriteF(L"创建屏幕取号组件失败：0x%08x", unsigned(created));
        const std::wstring program = Env().BaseFolder() + L"/" + kProgramName;
        if (Env().FileExists(program)) {
            // The program registers its class when run this way; the next switch-on creates it.
            Env().RunProgram({program, L"/regserver"});
            tell(L"开启屏幕取号失败，请尝试重新开启该功能！");
        } else {
            tell(L"屏幕取号组件启动失败,组件没有注册或者不存在！");
        }
    } catch (const _com_error& e) {
        AppLogWriteF(L"启动屏幕取号组件出错：0x%08x", unsigned(e.Error()));
    }
}

int CGetWordController::StartCapture(bool tellUser)
{
    EnsureEngine(tellUser);
    if (m_pEngine && m_bEngineReady) {
        // Smart and Selection narrow the engine to one kind of capture; Screen and ScreenNoFade
        // both ask for both kinds and differ only in OnHighlightCapture.
        short engineMode = eGetWordMode_Both;
        switch (CaptureMode()) {
        case eCaptureMode_Smart: engineMode = eGetWordMode_Cursor; break;
        case eCaptureMode_Selection: engineMode = eGetWordMode_Selection; break;
        default: break;
        }
        try {
            // The mode is set before captions are enabled, so that no capture runs under the
            // previous mode.
            ThrowIfFailed(m_pEngine->SetCaptureMode(engineMode));
            ThrowIfFailed(m_pEngine->EnableCaption(VARIANT_TRUE));
            m_bCaptionOn = true;
        } catch (const _com_error& e) {
            EngineFailed(e.Error());
        }
    }
    // The shell's word-capture hook (headless by default) is told as well.
    if (!m_bCaptionOn && Shell().capture->Start(GetSafeHwnd(), CaptureMode()))
        m_bCaptionOn = true;
    // Returned on failure too; IsEnabled tells whether capture is on.
    return 1;
}

int CGetWordController::StopCapture()
{
    if (m_bCaptionOn)
        Shell().capture->Stop();
    // Cleared before the engine is called, so capture counts as off even when that call fails.
    m_bCaptionOn = false;
    if (m_pEngine && m_bEngineReady) {
        try {
            ThrowIfFailed(m_pEngine->EnableCaption(VARIANT_FALSE));
        } catch (const _com_error& e) {
            EngineFailed(e.Error());
        }
    }
    if (m_pFloat)
        m_pFloat->CloseFloat();
    return 1;
}

void CGetWordController::EngineFailed(HRESULT hr)
{
    // No window of the shell catches a COM error: it is logged here. A capture program that
    // is gone is forgotten, so the next switch-on starts a new one.
    AppLogWriteF(L"屏幕取号组件调用失败：0x%08x", unsigned(hr));
    // Any other error keeps the engine and its flags, so a later call can use the same object
    // again.
    if (hr != RPC_E_DISCONNECTED)
        return;
    // Callers must hold a non-null engine: the pointer is released without a test. Pointer and
    // ready flag are reset together, which makes the next EnsureEngine create and initialise
    // afresh.
    m_pEngine->Release();
    m_pEngine = nullptr;
    m_bEngineReady = false;
    m_bCaptionOn = false;
    KillCaptureProcess();
}

void CGetWordController::DisableCapture()
{
    try {
        if (m_pEngine && m_bEngineReady) {
            // Cleared before the call that may throw. Unlike StopCapture, this leaves the hook and
            // the floating window as they are.
            m_bCaptionOn = false;
            ThrowIfFailed(m_pEngine->EnableCaption(VARIANT_FALSE));
        }
    } catch (const _com_error&) {
    }
}

void CGetWordController::KillCaptureProcess()
{
    // Only the program this run started: never another user's or another program of
    // the same name.
    if (m_enginePid > 0) {
        Env().EndProcess(m_enginePid);
        // A second call then does nothing, and cannot hit a process that has since been given the
        // same pid.
        m_enginePid = 0;
    }
}

void CGetWordController::ResetForTest()
{
    // Drops the reference without ending the server process; the floating window and the
    // environment stay set.
    if (m_pEngine)
        m_pEngine->Release();
    m_pEngine = nullptr;
    m_enginePid = 0;
    m_bEngineReady = false;
    m_bCaptionOn = false;
    ClearPending();
}

// ---- the filters --------------------------------------------------------------------------------

std::wstring CGetWordController::KeepNumberCharacters(const std::wstring& text)
{
    // Unwanted characters are dropped, not refused: "Tel 010-8888" gives "0108888".
    std::wstring out;
    for (wchar_t c : text)
        if (IsKeptCharacter(c))
            out += c;
    return out;
}

std::wstring CGetWordController::RemoveConnectors(const std::wstring& text, const std::vector<std::wstring>& connectors)
{
    std::wstring out = text;
    auto lower = [](std::wstring s) {
        for (auto& c : s)
            c = wchar_t(towlower(wint_t(c)));
        return s;
    };
    // Connectors apply in list order, each to what the one before left, so a short one listed
    // early can break up a longer one listed later.
    for (const std::wstring& connector : connectors) {
        // An empty string is found at every position and erases nothing, so the loop below would
        // never end.
        if (connector.empty())
            continue;
        const std::wstring needle = lower(connector);
        std::wstring folded = lower(out);
        size_t at = 0;
        // The search runs on the lower-case copy, and both strings lose the same range so their
        // positions keep matching. The position is not advanced, as the next character has moved
        // into it: with "-", "10-20--30" is cut at 2, 4 and 4 and becomes "102030".
        while ((at = folded.find(needle, at)) != std::wstring::npos) {
            out.erase(at, needle.size());
            folded.erase(at, needle.size());
        }
    }
    std::wstring cleaned;
    for (wchar_t c : out)
        if (c != L' ')
            cleaned += c;
    return cleaned;
}

bool CGetWordController::IsNumberText(const std::wstring& text)
{
    // One foreign character refuses the whole text, where KeepNumberCharacters would drop it:
    // "110" passes, "12" and "12a4" do not.
    if (text.size() < 3)
        return false;
    for (wchar_t c : text)
        if (!IsKeptCharacter(c))
            return false;
    return true;
}

// ---- captures -----------------------------------------------------------------------------------

void CGetWordController::ClearPending()
{
    m_bSelectionPending = false;
    m_rcPending.SetRectEmpty();
}

bool CGetWordController::InsidePending(POINT pt) const
{
    // PtInRect counts the left and top edges as inside, the right and bottom edges as outside.
    return m_bSelectionPending && m_rcPending.PtInRect(pt);
}

void CGetWordController::FadeOutUnlessPinned()
{
    if (m_pFloat && !m_pFloat->IsPinned())
        m_pFloat->FadeOut();
}

void CGetWordController::HideUnlessPinned()
{
    if (m_pFloat && !m_pFloat->IsPinned())
        m_pFloat->HideNow();
}

void CGetWordController::OnCursorCapture(const std::wstring& text, bool ok)
{
    AppLogWriteF(L"取词（光标）%s：%d 个字符", ok ? L"成功" : L"失败", int(text.size()));
    if (!m_pFloat)
        return;
    if (!ok) {
        ClearPending();
        // A window that is shown under the pointer, or pinned, survives a failed capture.
        if ((!m_pFloat->IsShown() || !m_pFloat->IsHovered()) && !m_pFloat->IsPinned())
            m_pFloat->FadeOut();
        return;
    }
    const POINT pt = Env().CursorPos();
    if (CaptureMode() == eCaptureMode_Selection) {
        // In selection mode a cursor capture never sets a number; it only hides the window once
        // the pointer has left the selection's area.
        if (InsidePending(pt))
            return;
        HideUnlessPinned();
        ClearPending();
        return;
    }
    const std::wstring number = KeepNumberCharacters(text);
    // The pointer is still at the last selection, so its number and the pending area both stay.
    if (InsidePending(pt))
        return;
    // The same lower limit of three characters that IsNumberText sets.
    if (number.size() > 2) {
        m_pFloat->SetNumber(number, number);
        m_pFloat->PlaceAtPoint(pt.x, pt.y);
        m_pFloat->FadeIn();
    } else {
        FadeOutUnlessPinned();
    }
    ClearPending();
}

void CGetWordController::OnHighlightCapture(const std::wstring& text, bool ok)
{
    AppLogWriteF(L"取词（划选）%s：%d 个字符", ok ? L"成功" : L"失败", int(text.size()));
    if (!m_pFloat)
        return;
    if (!ok) {
        ClearPending();
        if ((!m_pFloat->IsShown() || !m_pFloat->IsHovered()) && !m_pFloat->IsPinned())
            m_pFloat->FadeOut();
        return;
    }
    const int mode = CaptureMode();
    if (mode == eCaptureMode_Smart) {
        HideUnlessPinned();
        ClearPending();
    }
    const POINT pt = Env().CursorPos();
    m_bSelectionPending = true;
    // A pointer at (500, 300) gives the area from (420, 285) to (580, 315).
    m_rcPending.SetRect(pt.x - kPendingHalfWidth, pt.y - kPendingHalfHeight, pt.x + kPendingHalfWidth,
        pt.y + kPendingHalfHeight);
    const std::wstring cleaned = RemoveConnectors(text, Env().Connectors());
    if (IsNumberText(cleaned)) {
        m_pFloat->SetNumber(cleaned, cleaned);
        m_pFloat->PlaceAtPoint(pt.x, pt.y);
        // In ScreenNoFade the number and position are updated, but the window is not faded in.
        if (mode == eCaptureMode_Screen || mode == eCaptureMode_Selection)
            m_pFloat->FadeIn();
        // The area stays pending here, which is what shields this number from the cursor captures
        // that follow.
        return;
    }
    // The area was marked before the text was judged, so it is withdrawn when the text is no
    // number.
    ClearPending();
    FadeOutUnlessPinned();
}

} // namespace shell
