/*
 * Keeps a single tray icon and the notice now shown through it, whichever thread asks for a
 * change. A request such as a tip, a notice or a balloon is copied into a function object that
 * CallOnGuiThread runs at once on the window thread or posts to it, so the detail needs no lock.
 * CreateTrayIcon has to come first: without m_tray the icon operations do nothing, though a notice
 * is still stored and a balloon request still plays its sound. A status code reaches the icon
 * through TextsOfCode, a notice through DoShowItemDetail and StartItemAnimation. HookedNotices
 * passes the service layer's calls into the same path.
 */
#include "SystemTrayController.h"

#include "ShellHooks.h"
#include "Sound.h"

#include "SystemTray.h"
#include "mfc/gui_calls.h"
#include "win/text_copy.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwchar>

namespace shell {

namespace {

// How long a worker waits for the window thread's answer to a question (AddIcon).
constexpr auto kAnswerWait = std::chrono::milliseconds(2000);

const wchar_t kDefaultError[] = L"缺省错误！";

// A tray icon still there when the process ends (see the controller's destructor).
CSystemTray* g_trayLeftAtExit = nullptr;

// A null balloon in a row means that the balloon repeats the tip; TextsOfCode fills it in, so
// callers never see the null.
struct CodeRow {
    int code;
    CSystemTrayController::CodeTexts texts;
};

// Codes 4, 6 and 7 have tips of their own but the default balloon.
const CodeRow kCodes[] = {
    {1, {L"使用VelmorPC客户端可以随时随地的拨打您所需要的电话号码！", nullptr, 5000, 1}},
    {2, {L"登录成功，您可以通过设置对话框修改系统运行参数！", nullptr, 5000, 1}},
    {3, {L"客户端掉线，\r\n2秒钟后程序将自动侦测网络连接状态，重新登录到服务器！", nullptr, 2000, 1}},
    {4, {L"您的帐号在另一地点登录，您被迫下线。", kDefaultError, 2000, 1}},
    {5, {L"登陆失败，\r\n请输入正确的账号信息或重启客户端后重试！",
         L"您无法登录到Velmor服务器，可能是您提交的登录参数有问题，请确保输入正确的登录参数或者重新启动VelmorPC客户端软件后，再重新尝试登录！",
         5000, 1}},
    {6, {L"登陆失败，\r\n可能是您的网络不正常！", kDefaultError, 2000, 1}},
    {7, {L"正在登陆服务器...", kDefaultError, 2000, 1}},
    {8, {L"屏幕取号模式已经开启...", nullptr, 1000, 1}},
    {9, {L"屏幕取号模式已经关闭...", nullptr, 1000, 1}},
    {10, {L"免打扰取号模式已经开启...", nullptr, 1000, 1}},
    {11, {L"智能取号模式已经开启...", nullptr, 1000, 1}},
    {12, {L"划选取号模式已经开启...", nullptr, 1000, 1}},
    {14, {L"修改密码成功！", nullptr, 5000, 1}},
    {15, {L"", nullptr, 0, 0}},
};
// Taken by a code that has no row in kCodes, for example 0 or 13.
const CSystemTrayController::CodeTexts kLastRow = {kDefaultError, kDefaultError, 2000, 1};

// The length is bounded by the array, so a record whose 64 characters hold no terminator yields 64
// characters instead of a read past the end.
std::wstring TextOf(const tagTrayItemInfo& info)
{
    return std::wstring(info.szText, wcsnlen(info.szText, std::size(info.szText)));
}

// The service layer's view of the controller.
class HookedNotices : public ITrayNotices {
public:
    void ShowItemDetail(int type, const std::wstring& text) override
    {
        // Only the kind and the text are filled in; the three values stay 0. Two short messages
        // sent this way therefore count as the same item in IsSameItem. The record may be a local
        // because the controller copies it before returning.
        tagTrayItemInfo info;
        info.nKind = type;
        vl::CopyText(info.szText, text);
        CSystemTrayController::GetInstance()->ShowItemDetail(&info);
    }
    void RemoveItemDetail() override { CSystemTrayController::GetInstance()->RemoveItemDetail(); }
    void SetActive(bool active, int captureMode) override
    {
        CSystemTrayController::GetInstance()->SetActive(active ? TRUE : FALSE, captureMode);
    }
    void SetTooltipText(const std::wstring& text) override
    {
        CSystemTrayController::GetInstance()->SetTooltipText(text);
    }
    void SetWelcomeTip() override { CSystemTrayController::GetInstance()->SetTipText(1); }
    bool AddIcon() override { return CSystemTrayController::GetInstance()->AddIcon(); }
    void ShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags) override
    {
        CSystemTrayController::GetInstance()->ShowBalloon(text, timeoutMs, iconFlags);
    }
};

} // namespace

// ---- details ----

void CSystemTrayItemDetail::Init(const tagTrayItemInfo& info)
{
    m_nKind = info.nKind;
    m_strText = TextOf(info);
    m_nExtra = info.nExtra;
}

int CSystemTrayItemDetail::GetData(tagTrayItemInfo* info) const
{
    if (!info)
        return 0;
    info->nKind = m_nKind;
    vl::CopyText(info->szText, m_strText);
    info->nExtra = m_nExtra;
    return 1;
}

// The base part runs first and stores kind, text and extra value; the values added here are what
// IsSameItem compares.
void CSMTrayItemDetail::Init(const tagTrayItemInfo& info)
{
    CSystemTrayItemDetail::Init(info);
    m_nValue1 = info.nValue1;
    m_nValue2 = info.nValue2;
    m_nValue3 = info.nValue3;
}

int CSMTrayItemDetail::GetData(tagTrayItemInfo* info) const
{
    // The base call has already rejected a null record, so the writes below need no check of their
    // own.
    if (!CSystemTrayItemDetail::GetData(info))
        return 0;
    info->nValue1 = m_nValue1;
    info->nValue2 = m_nValue2;
    info->nValue3 = m_nValue3;
    return 1;
}

// The text and the extra value are left out of the comparison: a record that differs only in these
// is still the same item.
bool CSMTrayItemDetail::IsSameItem(const tagTrayItemInfo& info) const
{
    return info.nKind == m_nKind && info.nValue1 == m_nValue1 && info.nValue2 == m_nValue2
        && info.nValue3 == m_nValue3;
}

void CQPTrayItemDetail::Init(const tagTrayItemInfo& info)
{
    CSystemTrayItemDetail::Init(info);
    m_nValue1 = info.nValue1;
    m_nValue2 = info.nValue2;
}

int CQPTrayItemDetail::GetData(tagTrayItemInfo* info) const
{
    if (!CSystemTrayItemDetail::GetData(info))
        return 0;
    info->nValue1 = m_nValue1;
    info->nValue2 = m_nValue2;
    return 1;
}

// nValue3 is neither kept nor compared for this kind, so calls that differ only there are one
// item.
bool CQPTrayItemDetail::IsSameItem(const tagTrayItemInfo& info) const
{
    return info.nKind == m_nKind && info.nValue1 == m_nValue1 && info.nValue2 == m_nValue2;
}

// ---- controller ----

CSystemTrayController::CodeTexts CSystemTrayController::TextsOfCode(int code)
{
    // The first row with the code wins. Code 2 comes back with its tip as the balloon too, for
    // 5000 ms; code 4 keeps its separate default balloon for 2000 ms. The texts are literals, so
    // the returned pointers stay valid.
    for (const CodeRow& row : kCodes) {
        if (row.code == code) {
            CodeTexts texts = row.texts;
            if (!texts.balloon)
                texts.balloon = texts.tip;
            return texts;
        }
    }
    return kLastRow;
}

void CSystemTrayController::BlinkIcons(LONG kind, UINT* first, UINT* second)
{
    // The row number is the kind, so the rows must stay in the order of eTrayItemKind: kind 1
    // gives 202 and 200. A kind outside 0 to 3 gives 0 and 0, which StartItemAnimation takes as no
    // blinking.
    static const UINT pairs[4][2] = {{203, 200}, {202, 200}, {277, 200}, {205, 128}};
    const bool known = kind >= eTrayItem_System && kind <= eTrayItem_Login;
    *first = known ? pairs[kind][0] : 0;
    *second = known ? pairs[kind][1] : 0;
}

// Defined here and not in the header, where CSystemTray is only declared: the unique_ptr member
// needs the full class wherever it may delete it.
CSystemTrayController::CSystemTrayController() = default;

CSystemTrayController::~CSystemTrayController()
{
    m_pCurrentDetail.reset();
    // At process exit the window thread may be gone with its windows: an icon left by a
    // program that skipped DestroyTrayIcon is left to the process's end, still reachable.
    if (m_tray && !vl::mfc::IsGuiThread()) {
        // release() gives up ownership without running the icon's destructor on this thread.
        g_trayLeftAtExit = m_tray.release();
    }
}

// On the window thread the call runs before this returns, possibly ahead of calls that workers
// have posted but that have not run yet. From another thread it runs later, so a call must hold
// its data by value and not refer to the caller's locals.
void CSystemTrayController::CallOnGuiThread(std::function<void()> call)
{
    if (vl::mfc::IsGuiThread())
        call();
    else
        vl::mfc::PostToGuiThread(std::move(call));
}

bool CSystemTrayController::HasWindow() const
{
    return m_tray && m_tray->GetSafeHwnd() && ::IsWindow(m_tray->GetSafeHwnd());
}

bool CSystemTrayController::CreateTrayIcon(CWnd* wnd)
{
    if (!wnd || !wnd->GetSafeHwnd() || !::IsWindow(wnd->GetSafeHwnd()))
        return false;
    if (!vl::mfc::IsGuiThread())
        return false;
    // A second call reuses the existing object. A new one is built before the lock is taken, so a
    // worker in AddIcon waits only for the pointer's move.
    if (!m_tray) {
        auto tray = std::make_unique<CSystemTray>();
        std::lock_guard hold(m_trayLock);
        m_tray = std::move(tray);
    }
    m_tray->SetMenuDefaultItem(0, TRUE);
    m_tray->SetMainIcon(kIconActive, kIconInactive, kIconActiveOther);
    return m_tray->Create(wnd, WM_TRAYICON_NOTIFY, L"Velmor", 0) != FALSE;
}

void CSystemTrayController::DestroyTrayIcon()
{
    CallOnGuiThread([this] {
        // The detail goes first because stopping the blinking still needs m_tray.
        DoRemoveItemDetail();
        if (m_tray) {
            m_tray->RemoveIcon();
            // Declared before the lock guard on purpose: locals are destroyed in reverse order, so
            // the mutex is released first and the icon object is destroyed afterwards, outside the
            // lock.
            std::unique_ptr<CSystemTray> gone;
            std::lock_guard hold(m_trayLock);
            gone = std::move(m_tray);
        }
    });
}

void CSystemTrayController::SetTipText(int code)
{
    const std::wstring tip = TextsOfCode(code).tip;
    CallOnGuiThread([this, tip] {
        if (m_tray)
            m_tray->SetTooltipText(tip.c_str());
    });
}

int CSystemTrayController::ShowItemDetail(const tagTrayItemInfo* info)
{
    if (!info)
        return 0;
    // The copy is what lets the caller reuse or drop its record as soon as this returns, even when
    // the work is only posted.
    const tagTrayItemInfo copy = *info;
    CallOnGuiThread([this, copy] { DoShowItemDetail(copy); });
    return 0;
}

// Replaces the current notice. The old detail is dropped even when the record names the same item,
// so its text is taken anew and the blinking starts over. An unknown kind leaves no detail at all:
// Init is skipped and StartItemAnimation gets null.
void CSystemTrayController::DoShowItemDetail(const tagTrayItemInfo& info)
{
    if (m_pCurrentDetail) {
        if (m_pCurrentDetail->IsSameItem(info))
            m_pCurrentDetail->Update(info);
        DoRemoveItemDetail();
    }
    std::unique_ptr<CTrayItem> detail;
    switch (info.nKind) {
    case eTrayItem_System:
        detail = std::make_unique<CSystemTrayItemDetail>();
        break;
    case eTrayItem_SMessage:
        detail = std::make_unique<CSMTrayItemDetail>();
        break;
    case eTrayItem_Telephony:
        detail = std::make_unique<CQPTrayItemDetail>();
        break;
    case eTrayItem_Login:
        detail = std::make_unique<CLoginTrayItemDetail>();
        break;
    default:
        break;
    }
    if (detail)
        detail->Init(info);
    m_pCurrentDetail = std::move(detail);
    StartItemAnimation(m_pCurrentDetail.get());
}

void CSystemTrayController::RemoveItemDetail()
{
    CallOnGuiThread([this] { DoRemoveItemDetail(); });
}

void CSystemTrayController::DoRemoveItemDetail()
{
    // The blinking belongs to the notice, so both end together; without an icon only the detail is
    // dropped.
    if (m_tray && m_tray->m_bAnimating)
        m_tray->StopAnimation();
    m_pCurrentDetail.reset();
}

void CSystemTrayController::StartItemAnimation(const CTrayItem* detail)
{
    if (!m_tray)
        return;
    if (!detail) {
        if (m_tray->m_bAnimating)
            m_tray->StopAnimation();
        return;
    }
    // A running animation is stopped before the icon list changes, so the new pair does not mix
    // with the old one's run.
    if (m_tray->m_bAnimating)
        m_tray->StopAnimation();
    tagTrayItemInfo info;
    detail->GetData(&info);
    UINT first = 0, second = 0;
    // The kind is read back from the detail, so the icons follow what was stored. Kind 0 blinks
    // between 203 and 200, changing every 500 ms.
    BlinkIcons(info.nKind, &first, &second);
    if (!first)
        return;
    m_tray->SetIconList(first, second);
    m_tray->Animate(kBlinkStepMs, -1);
}

void CSystemTrayController::ShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags)
{
    CallOnGuiThread([this, text, timeoutMs, iconFlags] { DoShowBalloon(text, timeoutMs, iconFlags); });
}

void CSystemTrayController::DoShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags)
{
    // The sound does not depend on the icon: it plays even when HasWindow then finds no window and
    // the balloon is left out.
    CSound::GetInstance()->PlaySoundByType(CSound::eSound_System);
    if (HasWindow())
        m_tray->ShowBalloonTip(text.c_str(), kBalloonTitle, timeoutMs, iconFlags);
}

void CSystemTrayController::ShowBalloonByCode(int code)
{
    const CodeTexts texts = TextsOfCode(code);
    ShowBalloon(texts.balloon, texts.balloonMs, texts.balloonIcon);
}

void CSystemTrayController::SetActive(BOOL active, int captureMode)
{
    CallOnGuiThread([this, active, captureMode] {
        if (m_tray)
            m_tray->SetActive(active, captureMode);
    });
}

void CSystemTrayController::SetTooltipText(const std::wstring& text)
{
    CallOnGuiThread([this, text] {
        if (m_tray)
            m_tray->SetTooltipText(text.c_str());
    });
}

bool CSystemTrayController::AddIcon()
{
    // The window thread must not take the waiting path below: it would block on a call that only
    // it can carry out.
    if (vl::mfc::IsGuiThread())
        return m_tray && m_tray->AddIcon();
    {
        // The time-out list asks every pass; while the icon is there (the desktop's tray
        // layer keeps it through a tray host's restart) there is nothing to wake the window
        // thread for.
        std::lock_guard hold(m_trayLock);
        if (!m_tray || m_tray->InShell())
            return false;
    }
    // Shared by the waiting worker and the posted call. Shared ownership keeps it alive when the
    // worker gives up after the time limit and the call runs later.
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        bool added = false;
    };
    auto answer = std::make_shared<Answer>();
    vl::mfc::PostToGuiThread([this, answer] {
        const bool added = m_tray && m_tray->AddIcon();
        std::lock_guard lock(answer->lock);
        answer->added = added;
        answer->done = true;
        answer->ready.notify_all();
    });
    std::unique_lock lock(answer->lock);
    // The predicate covers an answer given before the wait began and wake-ups without one. On a
    // time-out done is still false, so the result is false although the posted call may yet add
    // the icon.
    answer->ready.wait_for(lock, kAnswerWait, [&] { return answer->done; });
    return answer->done && answer->added;
}

// Reads the detail without a lock, so it belongs on the window thread, where details are replaced.
bool CSystemTrayController::GetCurrentDetail(tagTrayItemInfo* info) const
{
    return m_pCurrentDetail && info && m_pCurrentDetail->GetData(info);
}

ITrayNotices* CSystemTrayController::Notices()
{
    // Made at the first call and kept to the process's end; it has no state, so all callers can
    // share it.
    static HookedNotices notices;
    return &notices;
}

} // namespace shell
