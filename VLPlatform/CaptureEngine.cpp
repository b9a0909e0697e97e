/*
 * Turns text that a plug-in reads from the screen into telephone numbers and sends them to the
 * client window of the engine's current owner. Start loads the library and registers two static
 * callbacks; each finds the process-wide engine, copies the client, fetches the text, reduces it
 * to an outcome and sends that. The plug-in lock is held shared while entries are in use and
 * exclusively for loading and unloading, so the library stays mapped during a call. Stop must
 * remove the callbacks before it takes that lock exclusively. Separate locks guard the settings,
 * the instance and the owner.
 */
#include "mfc/afx.h"

#include "CaptureEngine.h"

#include "getword/GetWord.h"
#include "getword/desktop.h"
#include "mfc/ipc.h"
#include "win/debug.h"
#include "win/format.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlplatform {

// The position of a name is its index in CapturePlugin::entries and must agree with the enum
// below. Inserting a name in the middle shifts the later indexes, and the engine would then call
// the wrong function through a cast that nothing checks.
const char* const kCapturePluginExportNames[kCapturePluginExports] = {
    "SetNotifyWnd",
    "UnSetNotifyWnd",
    "SetDelay",
    "EnableCursorCapture",
    "EnableHotkeyCapture",
    "EnableHighlightCapture",
    "GetString",
    "GetString2",
    "FreeString",
    "GetRectString",
    "GetRectStringPairs",
    "GetPointStringPairs",
    "FreePairs",
    "GetPairItem",
    "GetHighlightText",
    "GetHighlightText2",
    "SetCaptureReadyCallback",
    "RemoveCaptureReadyCallback",
    "SetHighlightReadyCallback",
    "RemoveHighlightReadyCallback",
    "SetMouseMonitorCallback",
    "RemoveMouseMonitorCallback",
};

namespace {

// Indexes into kCapturePluginExportNames of the entries the engine calls.
enum : int {
    // For example, index 2 is "SetDelay" in the name list, so entries[2] holds the address that
    // Entry<SetDelayFn> casts.
    kSetDelay = 2,
    kEnableCursorCapture = 3,
    kEnableHighlightCapture = 5,
    kGetString = 6,
    kFreeString = 8,
    kGetHighlightText = 14,
    kSetCaptureReadyCallback = 16,
    kRemoveCaptureReadyCallback = 17,
    kSetHighlightReadyCallback = 18,
    kRemoveHighlightReadyCallback = 19,
};

using SetDelayFn = decltype(&SetDelay);
using EnableFn = decltype(&EnableCursorCapture);
using GetStringFn = decltype(&GetString);
using FreeStringFn = decltype(&FreeString);
using GetHighlightTextFn = decltype(&GetHighlightText);
using CallbackFn = decltype(&SetCaptureReadyCallback);

// The captures pause while they still hold the plug-in lock shared, so a longer value also delays
// Stop.
constexpr DWORD kPauseAfterSendMs = 10;

const wchar_t* const kCheckFailedText = L"取词字符串没有通过基本校验!";

void Debug(const std::wstring& line)
{
    ::OutputDebugStringW(line.c_str());
}

const wchar_t* TrueFalse(bool value)
{
    return value ? L"TRUE" : L"FALSE";
}

// Neither the file nor its folder may be open to another user's writes, and both must belong
// to this user or to the system.
bool PrivateToUs(const std::string& path, bool folder, std::string* why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = path + ": missing";
        return false;
    }
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        *why = path + (folder ? ": not a folder" : ": not a regular file");
        return false;
    }
    // User id 0 is the system's root account; other than that, only the user running this process
    // is accepted.
    if (st.st_uid != 0 && st.st_uid != ::getuid()) {
        *why = path + ": belongs to another user";
        return false;
    }
    // One of the two bits is enough to refuse: mode 0755 passes, while 0775 fails on the group's
    // write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = path + ": writable by other users";
        return false;
    }
    return true;
}

// Returns the part before the last slash: "/a/b.so" gives "/a". A file directly under the root
// keeps the slash and gives "/", and a bare name gives ".".
std::string FolderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash ? slash : 1);
}

// Guards the two settings below, which can be changed while a callback on another thread reads
// them.
std::mutex g_settingsLock;
ICaptureDesktop* g_desktop = nullptr;
std::string g_pluginFolder;

// Returns the replacement desktop if one is set, otherwise a default that is created once and
// never deleted. The reference is used after the lock is released, so a desktop given to
// SetDesktop must outlive the captures that may still be using it.
ICaptureDesktop& Desktop()
{
    static ICaptureDesktop* own = new ICaptureDesktop;
    std::lock_guard guard(g_settingsLock);
    return g_desktop ? *g_desktop : *own;
}

std::string PluginFolder()
{
    std::lock_guard guard(g_settingsLock);
    return g_pluginFolder.empty() ? vl::ExecutableFolder() : g_pluginFolder;
}

std::mutex g_instanceLock;
// Callers must hold g_instanceLock while they use the returned reference. The pointer is allocated
// and never deleted, so no static destructor takes the engine away from a callback thread at
// process exit.
std::shared_ptr<CCaptureEngine>& Instance()
{
    static auto* instance = new std::shared_ptr<CCaptureEngine>();
    return *instance;
}

// The copied shared_ptr keeps the engine alive for the length of a callback, even if Shutdown
// drops the process-wide reference meanwhile. It is null when there is no engine.
std::shared_ptr<CCaptureEngine> CurrentEngine()
{
    std::lock_guard guard(g_instanceLock);
    return Instance();
}

} // namespace

// ---- the plug-in --------------------------------------------------------------------------------

bool LoadCapturePlugin(const std::string& programFolder, CapturePlugin* plugin, std::string* why)
{
    std::string reason;
    // Every refusal goes through here, so the reason is written only when the caller asked for
    // one, and the result is false.
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    *plugin = CapturePlugin {};
    if (programFolder.empty() || programFolder[0] != '/')
        return fail("the program folder is not an absolute path");
    std::string folder = programFolder;
    if (folder.back() != '/')
        folder += '/';
    std::string candidate = folder + kCapturePluginFile;
    // The subfolder is tried only when the first file does not exist. A file that exists in the
    // program folder but fails a later check is refused without falling back.
    if (::access(candidate.c_str(), F_OK) != 0)
        candidate = folder + "GetWord/" + kCapturePluginFile;
    if (::access(candidate.c_str(), F_OK) != 0)
        return fail(std::string(kCapturePluginFile) + " is in neither " + folder + " nor its GetWord/ folder");
    // The checks apply to the file that would be mapped, not to a link leading to it.
    char real[PATH_MAX] = {};
    if (!::realpath(candidate.c_str(), real))
        return fail(candidate + ": cannot be resolved");
    const std::string path = real;
    // Folders are checked as well because write access to a folder is enough to replace a file in
    // it. When the candidate is a link, the folder of its target and the folder holding the link
    // are both tested.
    if (!PrivateToUs(path, false, &reason) || !PrivateToUs(FolderOf(path), true, &reason) ||
        !PrivateToUs(FolderOf(candidate), true, &reason))
        return fail(reason);
    // RTLD_NOW makes an unresolved function symbol fail here instead of during a later callback,
    // and RTLD_LOCAL keeps the plug-in's symbols out of the lookup for other libraries.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // Reading dlerror clears it, so the text is taken once and kept; it may also be null.
        const char* error = ::dlerror();
        return fail(path + ": " + (error ? error : "does not load"));
    }
    // All the names must resolve, including those the engine does not call. On a missing one the
    // library is closed and the record cleared, so no address into an unmapped library remains.
    for (int i = 0; i < kCapturePluginExports; ++i) {
        plugin->entries[i] = ::dlsym(module, kCapturePluginExportNames[i]);
        if (!plugin->entries[i]) {
            ::dlclose(module);
            *plugin = CapturePlugin {};
            return fail(path + ": no export " + kCapturePluginExportNames[i]);
        }
    }
    // Set only after the loop has succeeded, so a non-null module means a complete set of entries.
    plugin->module = module;
    plugin->path = path;
    return true;
}

void UnloadCapturePlugin(CapturePlugin* plugin)
{
    // The handle is saved before the record is cleared. Unloading an empty record, or the same one
    // twice, therefore does nothing.
    void* module = plugin->module;
    *plugin = CapturePlugin {};
    if (module)
        ::dlclose(module);
}

// ---- number extraction --------------------------------------------------------------------------

bool IsNumberCharacter(wchar_t c)
{
    // A plus sign and a space are not number characters, so they end the run of a cursor capture.
    // The highlight capture follows its own rule and accepts both.
    if (c >= L'0' && c <= L'9')
        return true;
    switch (c) {
    case L'#':
    case L'*':
    case L'-':
    case L'/':
    case L'\\':
    case L'(':
    case L')':
    case L'[':
    case L']':
    case L'\x3010':
    case L'\x3011':
        return true;
    default:
        return false;
    }
}

const wchar_t* CaptureResultText(DWORD code)
{
    switch (code) {
    case eCapture_CursorInClient: return L"处于主程序界面中光标取词失败!";
    case eCapture_HighlightInClient: return L"处于主程序界面中,高亮取词无效。";
    case eCapture_CursorCheckFailed:
    case eCapture_HighlightCheckFailed: return kCheckFailedText;
    case eCapture_HighlightNoText: return L"高亮取词失败!";
    // Covers the success codes, whose text is the number itself, and codes not listed here.
    default: return L"";
    }
}

// Widens from the index in both directions. For "tel:010-6234 ok" with index 6, start moves back
// to 4 and end stops at 12 on the space, which gives "010-6234".
CaptureOutcome CursorCaptureOutcome(const wchar_t* text, int index)
{
    const CaptureOutcome failed {eCapture_CursorCheckFailed, kCheckFailedText};
    if (!text)
        return failed;
    const int length = int(std::wcslen(text));
    // The range tests come before text[index] is read. They also reject the -1 that CursorCapture
    // starts with when the plug-in sets no index.
    if (length < 3 || index < 0 || index >= length || !IsNumberCharacter(text[index]))
        return failed;
    int start = index;
    while (start > 0 && IsNumberCharacter(text[start - 1]))
        --start;
    int end = index + 1;
    while (end < length && IsNumberCharacter(text[end]))
        ++end;
    // The minimum counts characters, not digits: "12" is refused but "1-2" passes.
    if (end - start < 3)
        return failed;
    return {eCapture_CursorNumber, std::wstring(text + start, text + end)};
}

// In "Tel: +86 10-6234 (work)" first is 5 and last is 15, so 11 characters are cut out: "+86
// 10-6234". Null and empty text share one outcome, which lets the caller pass null for a failed
// fetch.
CaptureOutcome HighlightCaptureOutcome(const wchar_t* text)
{
    if (!text || !*text)
        return {eCapture_HighlightNoText, CaptureResultText(eCapture_HighlightNoText)};
    std::wstring whole = text;
    auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    const size_t first = whole.find_first_of(L"+0123456789");
    if (first != std::wstring::npos) {
        size_t last = first;
        // Only digits move last forward, so separators between digits stay in the number while
        // whatever follows the final digit is dropped.
        for (size_t i = first; i < whole.size(); ++i)
            if (isDigit(whole[i]))
                last = i;
        if (last > first)
            whole = whole.substr(first, last - first + 1);
    }
    // Measured after the cut, so "no. 12" shrinks to "12" and fails.
    if (whole.size() < 3)
        return {eCapture_HighlightCheckFailed, kCheckFailedText};
    return {eCapture_HighlightNumber, whole};
}

// ---- the desktop --------------------------------------------------------------------------------

POINT ICaptureDesktop::CursorPos()
{
    int x = 0, y = 0;
    vl::getword::PointerPosition(&x, &y);
    return POINT {x, y};
}

DWORD ICaptureDesktop::ProcessAtPoint(POINT pt)
{
    return vl::getword::ProcessAtPoint(pt.x, pt.y);
}

DWORD ICaptureDesktop::ProcessOfWindow(uint32_t window)
{
    return vl::getword::ProcessOfWindow(window);
}

// Wraps the text in a WM_COPYDATA message whose dwData is the result code. Without a handle for
// the window nothing is sent and the result is false.
bool ICaptureDesktop::SendResult(uint32_t window, DWORD pid, DWORD code, const std::wstring& text, UINT timeoutMs)
{
    HWND target = vl::mfc::desktop::RemoteWindowHandle(int(pid), window);
    if (!target)
        return false;
    // Wide text with its terminating zero, in the client's own wide characters.
    std::wstring copy = text;
    COPYDATASTRUCT cds {};
    cds.dwData = code;
    // The size is in bytes and includes the terminator: "010" takes four wide characters, or 16
    // bytes where wchar_t has four.
    cds.cbData = DWORD((copy.size() + 1) * sizeof(wchar_t));
    cds.lpData = copy.data();
    ::SetLastError(0);
    // The last error was zeroed just before, so a non-zero value afterwards comes from this send.
    // The receiver's own answer is ignored, and no call that could change the last error belongs
    // between these steps.
    vl::mfc::desktop::RemoteSend(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), timeoutMs);
    return ::GetLastError() == 0;
}

void ICaptureDesktop::Pause(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

// ---- the engine ---------------------------------------------------------------------------------

std::shared_ptr<CCaptureEngine> CCaptureEngine::GetInstance()
{
    // The test and the creation share one lock, so two threads arriving together get the same
    // engine.
    std::lock_guard guard(g_instanceLock);
    if (!Instance())
        Instance() = std::make_shared<CCaptureEngine>();
    return Instance();
}

bool CCaptureEngine::IsCurrent() const
{
    std::lock_guard guard(g_instanceLock);
    return Instance().get() == this;
}

void CCaptureEngine::SetDesktop(ICaptureDesktop* desktop)
{
    std::lock_guard guard(g_settingsLock);
    g_desktop = desktop;
}

void CCaptureEngine::SetPluginFolder(const std::string& folder)
{
    std::lock_guard guard(g_settingsLock);
    g_pluginFolder = folder;
}

LONG CCaptureEngine::AddRef()
{
    return ++m_refs;
}

LONG CCaptureEngine::Release()
{
    // The decrement is atomic and yields the new count, so one caller alone sees a given drop to
    // zero. The count is kept in a local because Shutdown may release the last reference to this
    // object.
    const LONG left = --m_refs;
    if (left == 0)
        Shutdown();
    return left;
}

void CCaptureEngine::Shutdown()
{
    // Must run before the instance lock is taken: Stop waits for running callbacks, and these need
    // that lock in CurrentEngine, so the reverse order could deadlock.
    Stop();
    // Declared before the guard and so destroyed after it, which keeps the engine's destructor out
    // of the locked region.
    std::shared_ptr<CCaptureEngine> gone; // the last reference may go outside the lock
    std::lock_guard guard(g_instanceLock);
    // An engine that has already been replaced leaves the newer one in place.
    if (Instance().get() == this)
        gone = std::move(Instance());
}

void CCaptureEngine::SetOwner(const void* owner)
{
    std::lock_guard guard(m_ownerLock);
    m_owner = owner;
    // A new owner starts with window 0, so Send drops its results until SetClient names a window.
    // A null owner leaves owned false, and captures then return at once.
    m_client = Client {owner != nullptr, 0, 0};
}

void CCaptureEngine::ClearOwner(const void* owner)
{
    std::lock_guard guard(m_ownerLock);
    // An earlier owner that goes away late does not match, so it cannot clear its successor.
    if (m_owner == owner) {
        m_owner = nullptr;
        m_client = Client {};
    }
}

void CCaptureEngine::SetClient(const void* owner, uint32_t window, DWORD pid)
{
    std::lock_guard guard(m_ownerLock);
    // The null test matters when there is no owner: m_owner is then null as well and would match a
    // null argument.
    if (m_owner == owner && owner) {
        m_client.window = window;
        m_client.pid = pid;
    }
}

CCaptureEngine::Client CCaptureEngine::CopyClient() const
{
    // Returns a snapshot, so window and process id belong together and the lock is not held during
    // a send that may take seconds.
    std::lock_guard guard(m_ownerLock);
    return m_client;
}

int CCaptureEngine::Start()
{
    CallbackFn setCursor = nullptr, setHighlight = nullptr;
    {
        std::unique_lock plugin(m_pluginLock);
        // A repeated Start reports success without loading or registering again.
        if (m_loaded)
            return 0;
        std::string why;
        if (!LoadCapturePlugin(PluginFolder(), &m_plugin, &why)) {
            Debug(L"装载屏幕取词插件失败!\n");
            Debug(vl::FormatW(L"%S\n", why.c_str()));
            return 1;
        }
        Entry<SetDelayFn>(kSetDelay)(300);
        // The addresses are copied out because the registration below runs without the lock.
        setCursor = Entry<CallbackFn>(kSetCaptureReadyCallback);
        setHighlight = Entry<CallbackFn>(kSetHighlightReadyCallback);
        // Set before the callbacks are registered, so one that fires immediately finds the plug-in
        // loaded.
        m_loaded = true;
    }
    // Outside the lock: the plug-in may be running a callback of the engine that waits for it.
    setCursor(&CCaptureEngine::OnCursorCaptureReady);
    setHighlight(&CCaptureEngine::OnHighlightCaptureReady);
    return 0;
}

void CCaptureEngine::Stop()
{
    CallbackFn removeCursor = nullptr, removeHighlight = nullptr;
    {
        // Shared access is enough to read the two entries, and it lets running callbacks finish.
        std::shared_lock plugin(m_pluginLock);
        if (!m_loaded)
            return;
        removeCursor = Entry<CallbackFn>(kRemoveCaptureReadyCallback);
        removeHighlight = Entry<CallbackFn>(kRemoveHighlightReadyCallback);
    }
    // The plug-in waits here for a callback that is running; that callback holds the lock
    // shared, so the removal happens before the lock is taken exclusively.
    removeCursor(&CCaptureEngine::OnCursorCaptureReady);
    removeHighlight(&CCaptureEngine::OnHighlightCaptureReady);
    // Waits for remaining shared holders, such as Enable on another thread. Whoever gets the lock
    // later sees m_loaded false and leaves the entries alone.
    std::unique_lock plugin(m_pluginLock);
    m_loaded = false;
    UnloadCapturePlugin(&m_plugin);
}

void CCaptureEngine::Enable(bool on)
{
    std::shared_lock plugin(m_pluginLock);
    if (!m_loaded)
        return;
    // Recorded only when a plug-in is loaded; a call before Start changes nothing.
    m_enabled = on;
    auto cursor = Entry<EnableFn>(kEnableCursorCapture);
    auto highlight = Entry<EnableFn>(kEnableHighlightCapture);
    if (on) {
        Debug(L"启动屏幕取词功能。\n");
        // Read once so that both switches follow the same value. SetMode alone does not reach the
        // plug-in; the new mode applies at the next Enable(true).
        const short mode = m_mode;
        const bool wantCursor = (mode & eGetWordMode_Cursor) != 0;
        const bool wantHighlight = (mode & eGetWordMode_Selection) != 0;
        // The plug-in is called inside the arguments of the log line, here and in the highlight
        // line below, so deleting the logging would also delete the switching.
        Debug(vl::FormatW(L"%s=m_pfnEnableCursorCapture(%s)\n", TrueFalse(cursor(wantCursor)), TrueFalse(wantCursor)));
        Debug(vl::FormatW(L"%s=m_pfnEnableHighlightCapture(%s)\n", TrueFalse(highlight(wantHighlight)),
            TrueFalse(wantHighlight)));
    } else {
        Debug(L"关闭屏幕取词功能。\n");
        cursor(0);
        Debug(vl::FormatW(L"%s=EnableHighlightCapture(%s)\n", TrueFalse(highlight(0)), TrueFalse(false)));
    }
}

int CCaptureEngine::OnCursorCaptureReady(uint32_t, uint32_t)
{
    Debug(L"进入光标取词回调函数。\n");
    // With no engine the event is ignored and the plug-in still gets 0.
    if (auto engine = CurrentEngine())
        engine->CursorCapture();
    return 0;
}

int CCaptureEngine::OnHighlightCaptureReady(uint32_t, uint32_t window)
{
    Debug(L"进入高亮取词回调函数。\n");
    if (auto engine = CurrentEngine())
        engine->HighlightCapture(window);
    return 0;
}

void CCaptureEngine::Send(const Client& client, DWORD code, const std::wstring& text)
{
    if (!client.window)
        return;
    // Blocks the calling thread for up to kSendTimeoutMs, which is 5000 ms. A result not taken by
    // then is logged and not sent again.
    if (!Desktop().SendResult(client.window, client.pid, code, text, kSendTimeoutMs))
        Debug(vl::FormatW(L"取词结果0x%08x未被主程序及时接收，已丢弃。\n", unsigned(code)));
}

void CCaptureEngine::CursorCapture()
{
    const Client client = CopyClient();
    if (!client.owned)
        return;
    ICaptureDesktop& desktop = Desktop();
    const POINT pt = desktop.CursorPos();
    // A process id of 0 means the client has not given one, and the test for its own windows is
    // skipped.
    if (client.pid && desktop.ProcessAtPoint(pt) == client.pid) {
        Debug(L"处于主程序界面中,光标取词无效。\n");
        Send(client, eCapture_CursorInClient, CaptureResultText(eCapture_CursorInClient));
        return;
    }
    std::shared_lock plugin(m_pluginLock);
    if (!m_loaded)
        return;
    wchar_t* text = nullptr;
    int index = -1;
    // A failed fetch ends the capture without a message to the client, unlike the highlight
    // capture, which reports it.
    if (!Entry<GetStringFn>(kGetString)(pt.x, pt.y, &text, &index))
        return;
    // The outcome holds its own copy of the characters, so the plug-in's buffer can be released
    // before the send.
    const CaptureOutcome outcome = CursorCaptureOutcome(text, index);
    // The buffer goes back through the plug-in's own FreeString, which needs the library still
    // mapped; the shared lock held here ensures that.
    if (text)
        Entry<FreeStringFn>(kFreeString)(&text);
    Send(client, outcome.code, outcome.text);
    if (outcome.code == eCapture_CursorNumber)
        desktop.Pause(kPauseAfterSendMs);
}

void CCaptureEngine::HighlightCapture(uint32_t window)
{
    const Client client = CopyClient();
    if (!client.owned)
        return;
    ICaptureDesktop& desktop = Desktop();
    // Compares the process of the window reported by the plug-in, not the one under the pointer,
    // because a selection need not be where the cursor is.
    if (client.pid && desktop.ProcessOfWindow(window) == client.pid) {
        Debug(L"处于主程序界面中,高亮取词无效。\n");
        Send(client, eCapture_HighlightInClient, CaptureResultText(eCapture_HighlightInClient));
        return;
    }
    std::shared_lock plugin(m_pluginLock);
    if (!m_loaded)
        return;
    wchar_t* text = nullptr;
    const bool got = Entry<GetHighlightTextFn>(kGetHighlightText)(window, &text) != 0;
    // A failed fetch is passed on as null and becomes eCapture_HighlightNoText, so the user gets a
    // message.
    const CaptureOutcome outcome = HighlightCaptureOutcome(got ? text : nullptr);
    // Depends on the pointer and not on got, so a buffer handed over together with a failure
    // result is released too.
    if (text)
        Entry<FreeStringFn>(kFreeString)(&text);
    Send(client, outcome.code, outcome.text);
    // Pauses after a number and also after the no-text message, whereas the cursor capture pauses
    // only after a number.
    if (outcome.code != eCapture_HighlightCheckFailed)
        desktop.Pause(kPauseAfterSendMs);
}

} // namespace vlplatform
