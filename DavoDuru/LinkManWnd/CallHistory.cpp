/*
 * Shows stored call records in a modal dialog that runs on its own UI thread. The manager starts
 * the thread suspended, gives it a copy of the request and lists it under its thread id; the
 * thread hands the request to the dialog and takes itself off the list on exit. The dialog turns
 * the request into a database condition, fills the list once while it is being initialised, and
 * afterwards reacts to notices from the list and the router. The manager's map is shared between
 * threads and is touched only under its lock.
 */
#include "CallHistory.h"

#include "LinkManHost.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"
#include "WindowRegistries.h"

#include "mfc/memdc.h"

#include <cwchar>

namespace shell {

namespace {

constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Reads a fixed text field of n characters; the bounded length keeps the read inside a field that
// is full and has no terminator.
std::wstring Text(const WCHAR* t, size_t n)
{
    return std::wstring(t, wcsnlen(t, n));
}

} // namespace

// ---- window ----

BEGIN_MESSAGE_MAP(CCallHistoryDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_GETMINMAXINFO()
    ON_MESSAGE(WM_TXRECORDLIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CCallHistoryDlg::CCallHistoryDlg(std::unique_ptr<tagCallHistoryRequest> request, CWnd* parent)
    : CDialog()
    , m_pRequest(std::move(request))
    , m_template(kDialogStyle, short(kWidth * 2 / 3), short(kHeight * 4 / 7))
{
    // A null request becomes a default one, so that Request() and Load can dereference it without
    // a test.
    if (!m_pRequest)
        m_pRequest = std::make_unique<tagCallHistoryRequest>();
    m_nObserverKind = eObserver_CallHistory;
    // The dialog keeps the pointer to the template until DoModal uses it, so the template has to
    // be a member and not a local.
    InitModalIndirect(m_template.Get(), parent);
    LOGFONTW lf {};
    // A negative height asks for characters 14 units high, without the internal leading that a
    // positive cell height would include.
    lf.lfHeight = -14;
    lf.lfWeight = FW_SEMIBOLD;
    wcscpy(lf.lfFaceName, L"宋体");
    m_font.CreateFontIndirect(&lf);
}

CCallHistoryDlg::~CCallHistoryDlg()
{
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

// The tests run from weakest to strongest and a later one overrides an earlier one. A stranger
// starts as LMID and phone; with bByNumber set it becomes phone only; a multi-party request with
// conference id 42 ends as a search by conference, whatever came before.
tagGetCommRec_Condition CCallHistoryDlg::MakeCondition(const tagCallHistoryRequest& request, std::wstring& user,
    std::wstring& number)
{
    tagGetCommRec_Condition c {};
    c.eType = eGetCMRec_byLMIDTXType;
    if (request.nContactType == eLinkmanType_Stranger || (request.lOrgId == 0 && request.lContactId <= 0))
        c.eType = eGetCMRec_byLMIDandPhoneTXType;
    if (request.bByNumber)
        c.eType = eGetCMRec_byPhone;
    if (request.nKind == eCallHistory_Multi && request.llConferenceId > 0) {
        c.eType = eGetCMRec_byConfID;
        c.bNoRepeat = 1;
    }
    c.lOrgServerId = request.lOrgId;
    c.lLMServerId = request.lContactId;
    c.nConfID = request.llConferenceId;
    c.eLinkmanType = emLinkmanType(request.nContactType);
    user = CVLServiceMAgent::GetInstance()->FormatUserId();
    number = Text(request.TNumber, 128);
    // Both pointers refer to the caller's strings, which must stay alive and unchanged for as long
    // as the condition is in use.
    c.pOAInternalID = user.data();
    c.pPhoneNumber = number.data();
    return c;
}

// A multi-party title carries the head count: the name "ABC" with 3 participants gives
// "与ABC(3人)的通话记录". A kind that is neither single nor multi leaves the buffer zeroed and so yields
// the empty title.
std::wstring CCallHistoryDlg::MakeTitle(const tagCallHistoryRequest& request, LONG participants)
{
    const std::wstring name = CutTitleName(Text(request.TName, 64));
    wchar_t title[160] {};
    if (request.nKind == eCallHistory_Single) {
        std::swprintf(title, 160, L"与%ls的通话记录", name.c_str());
    } else if (request.nKind == eCallHistory_Multi) {
        if (name.empty())
            return L"未找到通话记录";
        std::swprintf(title, 160, L"与%ls(%d人)的通话记录", name.c_str(), int(participants));
    }
    return title;
}

// The strongest identity of the shown request decides: a conference id first, then the contact
// together with its organisation, and the number only when neither is positive. Contact 5 of
// organisation 1 therefore does not match contact 5 of organisation 2.
bool CCallHistoryDlg::SameTarget(const tagCallHistoryRequest& shown, const tagCallHistoryRequest& wanted)
{
    if (shown.llConferenceId > 0)
        return wanted.llConferenceId == shown.llConferenceId;
    if (shown.lContactId > 0)
        return wanted.lContactId == shown.lContactId && wanted.lOrgId == shown.lOrgId;
    return Text(wanted.TNumber, 128) == Text(shown.TNumber, 128);
}

BOOL CCallHistoryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(L"通话记录");
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    // The template's size is in dialog units; here the window gets its size in pixels and is
    // centred. On a screen 1920 wide the left edge is (1920 - 380) / 2 = 770.
    SetWindowPos(nullptr, (sx - kWidth) / 2, (sy - kHeight) / 2, kWidth, kHeight, SWP_NOZORDER);
    m_list.Create(kListStyle, CRect(0, 0, 0, 0), this, kListId);
    m_list.SetNotifyWnd(m_hWnd);
    CRect rc;
    GetClientRect(&rc);
    m_list.MoveWindow(&rc);
    m_list.SetFromShow(eTXFromShow_OnlyCall);
    const int online = CVLServiceLayer::GetInstance()->IsOnline() ? 1 : 0;
    m_list.EnableDealWithLMOPeration(online);
    m_list.EnableDialPhoneOPeration(online);
    CSkinResourceManager::SkinControl(eSRT_TXRecordListBox, &m_list);
    // Load may destroy the list window, so the list's setup has to come before it.
    Load();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    // Registered after the list is set up and the records are read, so router messages find a
    // finished window.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    return TRUE;
}

void CCallHistoryDlg::Load()
{
    std::wstring user, number;
    tagGetCommRec_Condition condition = MakeCondition(*m_pRequest, user, number);
    LONG participants = 0;
    if (m_pRequest->nKind == eCallHistory_Multi) {
        // The multi-party records are only counted, for the title; the rows come from the
        // single-call records read below, for both kinds of request.
        condition.eTXType = eCHTXType_TX_MULTYCALL;
        participants = DataBase_GetCommRecordCount(&condition);
    }
    condition.eTXType = eCHTXType_TX_SINGLECALL;
    tagCommRecordArray records {};
    if (DataBase_GetCommRecord(&condition, &records)) {
        if (records.nCount > 0) {
            m_list.SetRedraw(FALSE);
            for (int32_t i = 0; i < records.nCount; ++i) {
                tagTXLogDetail row;
                // MakeCallRow may leave a contact reference in the row. The list takes it over
                // when it accepts the row; when InsertItem refuses, it must be released here or it
                // leaks.
                if (MakeCallRow(records.pCommRecord[i], eCallRowMode::History, row) && !m_list.InsertItem(&row) &&
                    row.pContact)
                    row.pContact->Release();
            }
            m_list.SetRedraw(TRUE);
        } else {
            // No records: the empty text shows in the list's place.
            m_list.DestroyWindow();
        }
    }
    // Reached after a failed read too, which is why the array starts zeroed.
    vldb::FreeCommRecordArray(&records);
    const std::wstring title = MakeTitle(*m_pRequest, participants);
    if (!title.empty())
        SetWindowText(title.c_str());
}

void CCallHistoryDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // The list is gone when no records were found; then only the repaint below matters, since it
    // centres the empty text again.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(0, 0, cx, cy);
    Invalidate();
}

void CCallHistoryDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Drawn in memory and copied over in one go. The background is not erased separately, so the
    // fill has to cover the whole client area.
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, RGB(255, 255, 255));
    if (!m_list.GetSafeHwnd()) {
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(RGB(0xC1, 0xC1, 0xC1));
        // The band is 50 pixels high, so the text is centred on y = 128 at whatever window height.
        CRect band(rc.left, 103, rc.right, 153);
        mem.DrawText(kEmptyText, -1, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The old font goes back before the memory DC ends, so that m_font is not left selected in
        // it.
        mem.SelectObject(oldFont);
    }
}

void CCallHistoryDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
}

LRESULT CCallHistoryDlg::OnListNotify(WPARAM wParam, LPARAM lParam)
{
    const int code = LOWORD(wParam);
    if (code == eTXNotify_Call) {
        // The packet belongs to this handler from here on and is freed on each return.
        std::unique_ptr<tagCallRequest> request(reinterpret_cast<tagCallRequest*>(lParam));
        if (!request)
            return 0;
        if (request->nMemberCount >= 1)
            CheckRedialMember(request->Members[0]);
        // The window closes only if the dial request is accepted. The close is posted, so this
        // handler finishes and frees the packet first.
        if (LinkManHost().DialRequest(request.get()))
            PostMessage(WM_CLOSE);
        return 0;
    }
    // Every other notice's packet is this window's to free, though it acts on none.
    FreeTXRecordNotice(wParam, lParam);
    return 0;
}

void CCallHistoryDlg::OnRouterMsg(tagRouterMessage* msg)
{
    if (!m_list.GetSafeHwnd())
        return;
    // Logging in enables the list's contact and dial operations and losing the link disables them;
    // other messages change nothing.
    if (msg->nType == eRouterMsg_LoggedIn2 || msg->nType == eRouterMsg_LinkLost) {
        const int on = msg->nType == eRouterMsg_LoggedIn2 ? 1 : 0;
        m_list.EnableDealWithLMOPeration(on);
        m_list.EnableDialPhoneOPeration(on);
    }
}

// ---- thread ----

IMPLEMENT_DYNCREATE(CCallHistoryThread, CWinThread)

BOOL CCallHistoryThread::InitInstance()
{
    // COM is initialised per thread; ExitInstance holds the matching CoUninitialize. The inner
    // block destroys the dialog, with its list and contacts, before that happens.
    CoInitialize(nullptr);
    {
        CCallHistoryDlg dialog(std::move(m_pRequest));
        // FindLocked reaches the dialog through this pointer, so it is cleared before the dialog
        // goes out of scope.
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    // FALSE skips the thread's own message loop, as DoModal has already run one, and leads
    // straight to ExitInstance.
    return FALSE;
}

int CCallHistoryThread::ExitInstance()
{
    // The entry must leave the map before the base class ends the thread, as the map holds a plain
    // pointer to the thread object.
    CCallHistoryManager::Instance().Remove(m_nThreadID);
    CoUninitialize();
    return CWinThread::ExitInstance();
}

// ---- manager ----

CCallHistoryManager& CCallHistoryManager::Instance()
{
    static CCallHistoryManager manager;
    return manager;
}

// The caller must hold m_lock, which is not recursive and so is not taken here. Threads whose
// dialog is not yet there or already gone are passed over.
CCallHistoryDlg* CCallHistoryManager::FindLocked(const tagCallHistoryRequest& request)
{
    for (const auto& [id, thread] : m_threads) {
        auto* dialog = static_cast<CCallHistoryDlg*>(thread->m_pMainWnd);
        if (dialog && ::IsWindow(dialog->GetSafeHwnd()) && CCallHistoryDlg::SameTarget(dialog->Request(), request))
            return dialog;
    }
    return nullptr;
}

int CCallHistoryManager::OpenCallHistory(const tagCallHistoryRequest* request)
{
    if (!request)
        return 0;
    std::lock_guard lock(m_lock);
    if (CCallHistoryDlg* open = FindLocked(*request)) {
        ::SetForegroundWindow(open->GetSafeHwnd());
        return 1;
    }
    auto copy = std::unique_ptr<tagCallHistoryRequest>(new (std::nothrow) tagCallHistoryRequest(*request));
    if (!copy)
        return 0;
    // Suspended until the request and the map entry are in place. A running thread could otherwise
    // find no request in InitInstance, or call Remove before its entry was added and leave a stale
    // pointer behind.
    auto* thread = static_cast<CCallHistoryThread*>(
        AfxBeginThread(RUNTIME_CLASS(CCallHistoryThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread)
        return 0;
    thread->m_pRequest = std::move(copy);
    m_threads[thread->m_nThreadID] = thread;
    thread->ResumeThread();
    return 1;
}

CCallHistoryDlg* CCallHistoryManager::FindWindowFor(const tagCallHistoryRequest& request)
{
    std::lock_guard lock(m_lock);
    return FindLocked(request);
}

size_t CCallHistoryManager::Count()
{
    std::lock_guard lock(m_lock);
    return m_threads.size();
}

void CCallHistoryManager::Remove(DWORD threadId)
{
    std::lock_guard lock(m_lock);
    m_threads.erase(threadId);
}

void CCallHistoryManager::CloseAll()
{
    // The windows are asked to close outside the lock: each thread takes it to leave the
    // map when its window has gone, and the wait lets those threads run.
    CUIThreadList closing;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [id, thread] : m_threads)
            closing.Add(thread);
    }
    CloseAllUIThreads(&closing);
}

} // namespace shell
