/*
 * Shows stored system announcements in a popup beside the taskbar, one at a time. The controller's
 * hidden window runs a one-shot timer whose tick fetches the next new record, copies it into a
 * tagAnnouncementInfo, opens the popup and marks the record displayed. The popup's close message
 * drops it and restarts the timer, so waiting announcements follow one another until the store has
 * none. The controller window must exist before RestartTimer is called, otherwise that call does
 * nothing.
 */
#include "InstantMsgController.h"

#include "FloatServices.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"

#include <cwctype>

namespace shell {

namespace {

constexpr UINT IDB_ANNOUNCEMENT_VIEW = 376;

// Text made only of whitespace comes back empty, which is how callers test for a blank field.
std::wstring Trimmed(std::wstring text)
{
    while (!text.empty() && iswspace(wint_t(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && iswspace(wint_t(text[start])))
        ++start;
    return text.substr(start);
}

// Copies at most N - 1 characters and always terminates, so longer text is cut: with N = 4,
// "abcdef" becomes "abc". A null source gives an empty string.
template <size_t N>
void Fill(wchar_t (&dst)[N], const wchar_t* src)
{
    size_t i = 0;
    for (; src && src[i] && i + 1 < N; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

IAnnouncementStore& DatabaseStore()
{
    static IAnnouncementStore* store = new IAnnouncementStore;
    return *store;
}

} // namespace

bool IsWebAddress(const std::wstring& url)
{
    std::wstring lower = Trimmed(url);
    for (auto& c : lower)
        c = wchar_t(towlower(wint_t(c)));
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

// ---- the stored announcements -------------------------------------------------------------------

bool IAnnouncementStore::Next(tagSystemIMessageDetail& record)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!layer->GetDataBase())
        layer->CreateDataBase();
    CComPtr<IDataBase> db = layer->GetDataBase();
    if (!db)
        return false;
    CComBSTR owner(CVLServiceMAgent::GetInstance()->GetUserIdString().c_str());
    // Only S_OK means a record was filled in; another success code such as S_FALSE yields false,
    // and the controller then shows nothing.
    return ThrowIfFailed(db->INSTANTMESSAGE_QueryNextNewRecordByType(owner, eIMessageType_SystemAnnouncement,
               eIMessageState_default, &record)) == S_OK;
}

void IAnnouncementStore::MarkDisplayed(int64_t messageId)
{
    // Unlike Next, this does not create a missing database; it simply leaves the state unchanged.
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return;
    CComBSTR owner(CVLServiceMAgent::GetInstance()->GetUserIdString().c_str());
    ThrowIfFailed(db->INSTANTMESSAGE_UpdateRecord(owner, messageId, eIMessageState_Disply));
}

// ---- the announcement popup ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSystemAnnouncementWnd, CIMessageWndBase)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

int CSystemAnnouncementWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CIMessageWndBase::OnCreate(cs) == -1)
        return -1;
    // The button is drawn and fed its messages by this popup, and it needs the popup's handle,
    // which is valid from WM_CREATE on.
    m_btnView.SetOwner(m_hWnd);
    m_btnView.SetImage(IDB_ANNOUNCEMENT_VIEW);
    m_btnView.SetCommandId(kViewCommand);
    m_btnView.SetStretch(true);
    m_btnView.SetText(L"查 看");
    return 0;
}

void CSystemAnnouncementWnd::OnSize(UINT type, int cx, int cy)
{
    CIMessageWndBase::OnSize(type, cx, cy);
    CRect c;
    GetClientRect(&c);
    // Anchored to the bottom right corner at 69 by 21 pixels: a 260 by 170 client area gives (181,
    // 142, 250, 163).
    m_btnView.SetRect(CRect(c.right - 79, c.bottom - 28, c.right - 10, c.bottom - 7));
}

// The pointer must refer to a tagAnnouncementInfo. It is copied, so the caller's record may go
// away afterwards. Null returns 0 and changes nothing.
int CSystemAnnouncementWnd::SetContent(const void* record)
{
    if (!record)
        return 0;
    m_info = *static_cast<const tagAnnouncementInfo*>(record);
    if (Trimmed(m_info.TWebUrl).empty())
        m_btnView.SetState(CVLLogicButton::kDisabled);
    return 1;
}

std::wstring CSystemAnnouncementWnd::GetCaption()
{
    return m_info.TCaption;
}

std::wstring CSystemAnnouncementWnd::GetTitle()
{
    if (Trimmed(m_info.TOrgName).empty())
        return {};
    CString title;
    title.Format(L"\"%s\"%s", m_info.TOrgName, L"发布公告");
    return title.GetString();
}

std::wstring CSystemAnnouncementWnd::GetBody()
{
    return Trimmed(m_info.TContent);
}

void CSystemAnnouncementWnd::DrawButtons(CDC* dc)
{
    CIMessageWndBase::DrawButtons(dc);
    m_btnView.Draw(dc);
}

BOOL CSystemAnnouncementWnd::PreTranslateMessage(MSG* msg)
{
    m_btnView.RelayEvent(msg);
    return CIMessageWndBase::PreTranslateMessage(msg);
}

void CSystemAnnouncementWnd::OnView()
{
    const std::wstring url = Trimmed(m_info.TWebUrl);
    if (url.empty())
        return;
    // An announcement opens web pages only: any other kind of address (a file, a program)
    // is refused.
    if (IsWebAddress(url))
        Shell().prompts->OpenUrl(url);
    else
        AppLogWrite(L"公告的网址不是网页地址，未打开");
    // Reached after a refused address too; only a blank address returns earlier and leaves the
    // popup as it is.
    NotifyClosed();
}

BOOL CSystemAnnouncementWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kViewCommand) {
        OnView();
        return TRUE;
    }
    return CIMessageWndBase::OnCommand(wParam, lParam);
}

// ---- the controller -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInstantMsgController, CWnd)
    ON_WM_TIMER()
    ON_MESSAGE(WM_IMESSAGE_CLOSED, OnPopupClosed)
END_MESSAGE_MAP()

CInstantMsgController* CInstantMsgController::GetInstance()
{
    static CInstantMsgController* instance = new CInstantMsgController;
    return instance;
}

bool CInstantMsgController::CreateControllerWindow()
{
    if (GetSafeHwnd())
        return true;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", 0, 0, 0, 0, 0, nullptr, nullptr) != FALSE;
}

void CInstantMsgController::RestartTimer()
{
    if (!GetSafeHwnd())
        return;
    // Restarting the countdown merges close triggers: calls at 0 and 0.7 seconds give a single
    // tick at about 1.7 seconds.
    KillTimer(kTimerNext);
    SetTimer(kTimerNext, 1000, nullptr);
}

void CInstantMsgController::OnTimer(UINT_PTR id)
{
    if (id != kTimerNext) {
        CWnd::OnTimer(id);
        return;
    }
    // Stopped before the work, so the timer fires once per RestartTimer and no further tick
    // arrives by itself.
    KillTimer(kTimerNext);
    ShowNextAnnouncement();
}

void CInstantMsgController::ShowNextAnnouncement()
{
    // A tick during an open popup is dropped without loss, because OnPopupClosed restarts the
    // timer.
    if (!m_popups.empty())
        return;
    IAnnouncementStore& store = m_pStore ? *m_pStore : DatabaseStore();
    auto record = std::make_unique<tagSystemIMessageDetail>();
    if (!store.Next(*record))
        return;
    tagAnnouncementInfo info;
    CString id;
    id.Format(L"%I64d", static_cast<long long>(record->llMsgId));
    Fill(info.TId, id.GetString());
    Fill(info.TCaption, L"提示消息");
    Fill(info.TOrgName, record->TOrgShortName);
    Fill(info.TContent, record->TMsgContent);
    Fill(info.TWebUrl, record->TWebUrl);
    Fill(info.TCreateTime, record->TCreateDT);
    // Marked displayed only once its popup exists: a popup that could not be made leaves the
    // announcement new for the next trigger.
    if (ShowAnnouncement(info))
        store.MarkDisplayed(record->llMsgId);
    else
        AppLogWrite(L"创建公告窗口失败");
}

bool CInstantMsgController::ShowAnnouncement(const tagAnnouncementInfo& info)
{
    auto popup = std::make_unique<CSystemAnnouncementWnd>();
    if (!popup->Create(m_hWnd))
        return false;
    // The close message carries this id in wParam, and OnPopupClosed finds the popup by it.
    popup->SetPopupId(++m_nPopupCounter);
    popup->SetContent(&info);
    const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    RECT work {};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    CRect taskbar;
    const int edge = GetTaskbarPosition(screen, CRect(work), taskbar);
    popup->SetPopupRect(GetPopupRect(screen.Size(), edge, taskbar));
    // The move below empties the unique_ptr, so a plain pointer is kept. The popup is listed
    // before it is shown, so a close message can already find it.
    CSystemAnnouncementWnd* shown = popup.get();
    m_popups.push_back(std::move(popup));
    shown->ShowPopup();
    return true;
}

LRESULT CInstantMsgController::OnPopupClosed(WPARAM wParam, LPARAM)
{
    for (auto it = m_popups.begin(); it != m_popups.end(); ++it) {
        if ((*it)->GetPopupId() == int(wParam)) {
            // Ownership leaves the list before the window is destroyed, so the object outlives
            // DestroyWindow while m_popups no longer holds it. The loop must then stop, as erase
            // invalidates the iterator.
            std::unique_ptr<CSystemAnnouncementWnd> popup = std::move(*it);
            m_popups.erase(it);
            popup->DestroyWindow();
            break;
        }
    }
    // Runs for an unknown id as well, so the sequence goes on regardless.
    RestartTimer();
    return 0;
}

// Does not restart the timer, unlike closing a single popup.
void CInstantMsgController::ClosePopups()
{
    m_popups.clear();
}

// Infers the taskbar from the side where the work area falls short of the screen. On 1920 by 1080
// with the work area ending at 1040, it is (0, 1040, 1920, 1080). If the two are equal, the result
// is a zero-height strip at the bottom.
int CInstantMsgController::GetTaskbarPosition(const CRect& screen, const CRect& work, CRect& taskbar)
{
    if (work.top > screen.top) {
        taskbar.SetRect(screen.left, screen.top, screen.right, work.top);
        return eTaskbar_Top;
    }
    if (work.left > screen.left) {
        taskbar.SetRect(screen.left, screen.top, work.left, screen.bottom);
        return eTaskbar_Left;
    }
    if (work.right < screen.right) {
        taskbar.SetRect(work.right, screen.top, screen.right, screen.bottom);
        return eTaskbar_Right;
    }
    taskbar.SetRect(screen.left, work.bottom, screen.right, screen.bottom);
    return eTaskbar_Bottom;
}

// Gives a 260 by 170 rectangle touching the taskbar's inner edge. With a 40-pixel bottom taskbar
// on 1920 by 1080 it is (1655, 870, 1915, 1040); with a 60-pixel left one, (60, 905, 320, 1075).
CRect CInstantMsgController::GetPopupRect(CSize s, int edge, const CRect& t)
{
    const int W = s.cx, H = s.cy;
    switch (edge) {
    case eTaskbar_Top: return CRect(W - 265, t.bottom, W - 5, t.bottom + 170);
    case eTaskbar_Left: return CRect(t.right, H - 175, t.right + 260, H - 5);
    case eTaskbar_Right: return CRect(t.left - 260, H - 175, t.left, H - 5);
    default: return CRect(W - 265, H - t.Height() - 170, W - 5, H - t.Height());
    }
}

// A repeated call returns true without making a second window.
bool CreateAnnouncementController()
{
    return CInstantMsgController::GetInstance()->CreateControllerWindow();
}

} // namespace shell
