/*
 * Sends quick-dial requests to the web service and keeps the customer windows. A request is
 * started by the caller, runs on a detached worker with its own COM apartment, and hands its
 * answer to the GUI thread, which sends it on as a window message. The stored ids, web client and
 * factory share one mutex, while a second mutex lets one web call run at a time. Windows are kept
 * as a list of thread nodes: opening one lists a node and starts its thread, whose stack holds the
 * dialog, and closing one destroys the dialog and then unlists the node. InitData or SetWebLink
 * has to come before the requests, or they log a failure and stop.
 */
#include "QuickDialInfo.h"

#include "QPUIFactory.h"
#include "QPUILog.h"

#include "VLAuthUtilityLayer_i.h"
#include "WebLink_records.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qpui {

namespace {

constexpr wchar_t kData[] = L"CQuickDialInfoData::";
constexpr wchar_t kWindows[] = L"CQPUIFactory::";

void Enter(const wchar_t* owner, const wchar_t* name)
{
    LogPrint(L"enter func %s", (std::wstring(owner) + name).c_str());
}

// The number is a fixed tag chosen by the caller, so the log tells one failure branch from
// another; it is not worked out from the source position.
void Failed(const wchar_t* owner, const wchar_t* name, int line)
{
    LogPrint(L"func %s deal failed at %d", (std::wstring(owner) + name).c_str(), line);
}

// Building a std::wstring from a null pointer is undefined, so a null text from the service
// becomes an empty one.
std::wstring Text(LPCWSTR s)
{
    return s ? s : L"";
}

// A listed node has no dialog before its thread has created the window and after the window's loop
// has ended, so the pointer and the window handle are both tested.
bool LiveDialog(const CThreadQuickDialInfo* node)
{
    return node && node->m_pDialog && ::IsWindow(node->m_pDialog->GetSafeHwnd());
}

} // namespace

// ---- the quick-dial data ------------------------------------------------------------------------

CQuickDialInfoData& CQuickDialInfoData::Instance()
{
    static CQuickDialInfoData data;
    return data;
}

void CQuickDialInfoData::InitData()
{
    Enter(kData, L"InitData");
    std::lock_guard lock(m_lock);
    if (m_bInitialised)
        return;
    // Set before the attempt, so a failed creation is not repeated by a later call; the requests
    // then find no client and stop.
    m_bInitialised = true;
    if (m_pWebLink)
        return;
    IVLWebLink* link = nullptr;
    const HRESULT hr = vl::com::CreateInstance(CLSID_VLWebLink, &link);
    if (hr == S_FALSE)
        Failed(kData, L"InitData", 36);
    if (!link) {
        Failed(kData, L"InitData", 43);
        return;
    }
    // Attach takes over the reference that came with the new object, without adding another.
    m_pWebLink.Attach(link);
}

// Keeps only a weak reference, so a request under way doesn't prolong the factory's life. The
// factory has to be owned by a shared_ptr, or the stored pointer can't be locked later.
void CQuickDialInfoData::SetFactoryPtr(CQPUIFactory* factory)
{
    Enter(kData, L"SetFactoryPtr");
    std::lock_guard lock(m_lock);
    m_factory = factory ? factory->weak_from_this() : std::weak_ptr<CQPUIFactory>();
}

std::weak_ptr<CQPUIFactory> CQuickDialInfoData::Factory() const
{
    std::lock_guard lock(m_lock);
    return m_factory;
}

LONGLONG CQuickDialInfoData::GetUserId() const
{
    std::lock_guard lock(m_lock);
    return m_llUserId;
}

LONGLONG CQuickDialInfoData::GetOrgId() const
{
    std::lock_guard lock(m_lock);
    return m_llOrgId;
}

void CQuickDialInfoData::SetQdOpenState(BOOL open)
{
    std::lock_guard lock(m_lock);
    m_bQdOpen = open;
}

BOOL CQuickDialInfoData::GetQdOpenState() const
{
    std::lock_guard lock(m_lock);
    return m_bQdOpen;
}

// The smart pointer adds its own reference, so the caller keeps the one it has. Marking the data
// initialised stops a later InitData from creating another client.
void CQuickDialInfoData::SetWebLink(IVLWebLink* link)
{
    std::lock_guard lock(m_lock);
    m_pWebLink = link;
    m_bInitialised = true;
}

void CQuickDialInfoData::SetUserInfo(LONGLONG userId, LONGLONG orgId)
{
    std::lock_guard lock(m_lock);
    m_llUserId = userId;
    m_llOrgId = orgId;
}

// Returns a counted copy, so a request keeps its client alive even if SetWebLink replaces it
// meanwhile.
CComPtr<IVLWebLink> CQuickDialInfoData::WebLink() const
{
    std::lock_guard lock(m_lock);
    return m_pWebLink;
}

// Runs on the caller's thread. On an early return the ids stored before stay in place.
void CQuickDialInfoData::GetCurUserInfo()
{
    Enter(kData, L"GetCurUserInfo");
    IVLAccountService* account = nullptr;
    const HRESULT hr = vl::com::CreateInstance(CLSID_VLAccountService, &account);
    // S_FALSE passes the SUCCEEDED test, so it is compared by name. No smart pointer owns the
    // object yet, which is why this branch releases it by hand.
    if (hr == S_FALSE || !account) {
        Failed(kData, L"GetCurUserInfo", 135);
        if (account)
            account->Release();
        return;
    }
    CComPtr<IVLAccountService> service;
    service.Attach(account);
    CComPtr<IVLAuthUtility> utility;
    if (FAILED(service->QueryInterface(&utility)) || !utility) {
        Failed(kData, L"GetCurUserInfo", 145);
        return;
    }
    LONGLONG user = 0, org = 0;
    utility->GetUserId(&user);
    utility->GetIdentify(&org);
    SetUserInfo(user, org);
}

// Runs work on a detached thread and counts it for WaitForWorkers. The count goes up before the
// thread starts, so a wait begun right after this call can't miss it. Only the pointer of name is
// captured, so it must outlive the worker; the callers pass literals.
void CQuickDialInfoData::Start(const wchar_t* name, std::function<void()> work)
{
    {
        std::lock_guard lock(m_workerLock);
        ++m_nWorkers;
    }
    std::thread([this, name, work = std::move(work)] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // An exception that left the thread function would end the process through std::terminate.
        try {
            work();
        } catch (...) {
            // A failed request leaves the windows as they were.
            Failed(kData, name, 0);
        }
        // The requests hold their COM pointers as locals of work(), so those are released before
        // COM closes on this thread. The count goes down after that, so zero means the workers
        // have finished with COM too.
        CoUninitialize();
        std::lock_guard lock(m_workerLock);
        --m_nWorkers;
        m_workersDone.notify_all();
    }).detach();
}

// Returns false when the time runs out first, and true at once when no worker runs. A finished
// worker has posted its answer, but the GUI thread may not have handled it yet.
bool CQuickDialInfoData::WaitForWorkers(int milliseconds)
{
    std::unique_lock lock(m_workerLock);
    return m_workersDone.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_nWorkers == 0; });
}

void CQuickDialInfoData::GetPhoneIdFromNum(const std::wstring& number)
{
    Enter(kData, L"GetPhoneIdFromNum");
    // The ids are refreshed here, before the worker starts, because the worker reads them for its
    // request.
    GetCurUserInfo();
    Start(L"ThreadGetPhoneId", [this, number] { ThreadGetPhoneId(number); });
}

void CQuickDialInfoData::GetFollowList(HWND wnd, ULONG phoneId)
{
    Enter(kData, L"GetFollowList");
    Start(L"ThreadGetFollowList", [this, wnd, phoneId] { ThreadGetFollowList(wnd, phoneId); });
}

void CQuickDialInfoData::CallResultHandler(const tagQDCallResultWork& work)
{
    Enter(kData, L"CallResultHandler");
    Start(L"ThreadCallResultHandler", [this, work] { ThreadCallResultHandler(work); });
}

// Asks the service for the phone id of the number and passes the answer on as a record with its
// own copies of the texts. The early returns free that record through its unique_ptr, so no window
// hears of a failed request.
void CQuickDialInfoData::ThreadGetPhoneId(const std::wstring& number)
{
    Enter(kData, L"ThreadGetPhoneId");
    CComPtr<IVLWebLink> link = WebLink();
    if (!link) {
        Failed(kData, L"ThreadGetPhoneId", 175);
        return;
    }
    weblink::CPhoneIdAnswer owned;
    const ST_QDGetPhoneIdFromNum& answer = *owned;
    BSTR text = SysAllocString(number.c_str());
    HRESULT hr;
    {
        // The id getters take m_lock while m_webLock is held. Code that holds m_lock must
        // therefore not wait for m_webLock, or two threads could block each other.
        std::lock_guard web(m_webLock);
        hr = link->GetPhoneIdFromNum(ULONGLONG(GetUserId()), ULONGLONG(GetOrgId()), text, owned.get());
    }
    SysFreeString(text);
    auto info = std::make_unique<tagQDPhoneIdInfo>();
    info->nResult = answer.result;
    info->uPhoneId = answer.phoneid;
    info->bHasFollow = answer.hasdialedinfo != 0 ? 1 : 0;
    info->strUserName = Text(answer.username);
    info->strRemark = Text(answer.remark);
    // The number asked for travels with the answer, because NotifyDialogPhoneIdInfo may need it to
    // find the call window.
    info->strPhoneNum = number;
    if (hr == S_FALSE) {
        Failed(kData, L"ThreadGetPhoneId", 184);
        return;
    }
    if (answer.result == kQDNoAnswer) {
        Failed(kData, L"ThreadGetPhoneId", 190);
        return;
    }
    CQuickDialWindows::NotifyDialogPhoneIdInfo(std::move(info));
}

void CQuickDialInfoData::ThreadGetFollowList(HWND wnd, ULONG phoneId)
{
    Enter(kData, L"ThreadGetFollowList");
    CComPtr<IVLWebLink> link = WebLink();
    if (!link) {
        Failed(kData, L"ThreadGetFollowList", 236);
        return;
    }
    weblink::CFollowInfoArray owned;
    const ST_QDFollowInfoArray& answer = *owned;
    HRESULT hr;
    {
        std::lock_guard web(m_webLock);
        hr = link->GetDialedInfoList(INT(phoneId), ULONGLONG(GetUserId()), 0, ULONGLONG(GetOrgId()),
            EN_QD_PHONE_STATUS_UNKNOWN, owned.get());
    }
    if (hr == S_FALSE || answer.result == kQDNoAnswer) {
        Failed(kData, L"ThreadGetFollowList", hr == S_FALSE ? 245 : 251);
        return;
    }
    // The list copies the texts, so it no longer depends on the service's array when it leaves
    // this function.
    auto list = std::make_unique<QDFollowList>();
    for (const ST_QDFollowInfo& f : weblink::Items(answer))
        list->push_back({f.calltype, f.duration, f.connectstatus, f.dialedstatus, Text(f.dialedtime),
            Text(f.username), Text(f.description)});
    // Sorted here on the worker, so the window can show the rows in the order they arrive.
    SortFollowList(*list);
    DeliverToWindow(wnd, WM_QD_FOLLOWLIST_RESULT, std::move(list));
}

void CQuickDialInfoData::ThreadCallResultHandler(const tagQDCallResultWork& work)
{
    Enter(kData, L"ThreadCallResultHandler");
    CComPtr<IVLWebLink> link = WebLink();
    if (!link) {
        Failed(kData, L"ThreadCallResultHandler", 315);
        return;
    }
    // The request structure takes writable pointers while work is const, so the texts are copied.
    // The copies must live until the call returns.
    std::wstring dialedTime = work.strDialedTime, description = work.strDescription;
    ST_QDCallResult r {};
    r.id = work.nId;
    r.calltype = work.nCallType;
    r.phoneid = work.uPhoneId;
    r.taskid = 0;
    r.userid = ULONGLONG(GetUserId());
    r.orgid = ULONGLONG(GetOrgId());
    r.duration = work.uDuration;
    r.connectstatus = work.uConnectStatus;
    r.callresult = work.uCallResult;
    r.dialedtime = dialedTime.data();
    r.description = description.data();
    INT submit = 0;
    HRESULT hr;
    {
        std::lock_guard web(m_webLock);
        hr = link->CallResultHandler(r, &submit);
    }
    if (hr == S_FALSE) {
        Failed(kData, L"ThreadCallResultHandler", 322);
        return;
    }
    HWND wnd = work.hWnd;
    // The record id fits in the message parameter itself, so there is nothing to free if the
    // window has gone. The handle is tested on the GUI thread because the window may close while
    // the request runs.
    vl::mfc::PostToGuiThread([wnd, submit] {
        if (wnd && ::IsWindow(wnd))
            ::SendMessage(wnd, WM_QD_CALLRESULT_RETURN, 0, LPARAM(submit));
    });
}

// Comparing the texts gives time order as long as they are written largest unit first at a fixed
// width, as SaveRecord writes them: on the same day "10:05:00" comes before "09:30:00" in the
// list. The comparison must stay strict, since a sort needs equal times to count as equal.
void CQuickDialInfoData::SortFollowList(QDFollowList& list)
{
    list.sort([](const tagQDFollowInfo& a, const tagQDFollowInfo& b) { return a.strDialedTime > b.strDialedTime; });
}

// ---- the customer windows' threads ----------------------------------------------------------------

CThreadQuickDialInfo::CThreadQuickDialInfo(BYTE opener, const tagQDPhoneIdInfo& info)
    : m_bOpener(opener), m_info(info)
{
    // A CWinThread deletes itself at its end by default. The window list holds plain pointers to
    // the nodes, so deletion waits for Remove.
    m_bAutoDelete = FALSE;
}

// Does the thread's whole work: the dialog lives on this stack and RunModalLoop blocks until it
// closes. Returning FALSE then sends the thread straight to ExitInstance without a second message
// loop.
BOOL CThreadQuickDialInfo::InitInstance()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CDialogQuickDialInfo window(m_bOpener, m_info);
    if (window.Create(IDD_QUICKDIAL_INFO)) {
        // Set only once the window exists, and cleared before the dialog object goes out of scope,
        // so lookups through the node don't reach a dialog that is gone.
        m_pDialog = &window;
        m_pMainWnd = &window;
        window.RunModalLoop();
        m_pMainWnd = nullptr;
        m_pDialog = nullptr;
        if (::IsWindow(window.GetSafeHwnd()))
            window.DestroyWindow();
    }
    return FALSE;
}

int CThreadQuickDialInfo::ExitInstance()
{
    m_pMainWnd = nullptr;
    m_pDialog = nullptr;
    CoUninitialize();
    CQuickDialWindows::Instance().ThreadEnded(this);
    return CWinThread::ExitInstance();
}

// ---- the customer windows ---------------------------------------------------------------------------

CQuickDialWindows& CQuickDialWindows::Instance()
{
    static CQuickDialWindows windows;
    return windows;
}

// Counts a listed node whether or not its window is live, unlike GetQuickDialNode and GetDialog. A
// window that was closed still blocks a new one for its phone id until its node is removed.
bool CQuickDialWindows::IsDialogQuickDialInfoExist(ULONG phoneId) const
{
    Enter(kWindows, L"IsDialogQuickDialInfoExist");
    return std::any_of(m_nodes.begin(), m_nodes.end(), [&](auto* n) { return n->m_info.uPhoneId == phoneId; });
}

CThreadQuickDialInfo* CQuickDialWindows::GetQuickDialNode(ULONG phoneId) const
{
    Enter(kWindows, L"GetQuickDialNode");
    for (CThreadQuickDialInfo* n : m_nodes)
        if (n->m_info.uPhoneId == phoneId && LiveDialog(n))
            return n;
    return nullptr;
}

CDialogQuickDialInfo* CQuickDialWindows::GetDialog(ULONG phoneId) const
{
    for (CThreadQuickDialInfo* n : m_nodes)
        if (n->m_info.uPhoneId == phoneId && LiveDialog(n))
            return n->m_pDialog;
    return nullptr;
}

int CQuickDialWindows::CreateDlgQuickDialInfo(const tagQDPhoneIdInfo& info, BYTE opener)
{
    Enter(kWindows, L"CreateDlgQuickDialInfo");
    if (IsDialogQuickDialInfoExist(info.uPhoneId)) {
        Failed(kWindows, L"CreateDlgQuickDialInfo", 335);
        return 1;
    }
    auto* node = new CThreadQuickDialInfo(opener, info);
    // Started suspended, so the node is in the list before its thread runs. If the thread can't be
    // created, the node is deleted here and 0 is returned, so 0 alone doesn't prove that a window
    // opened.
    if (!node->CreateThread(CREATE_SUSPENDED)) {
        delete node;
        return 0;
    }
    m_nodes.push_back(node);
    node->ResumeThread();
    return 0;
}

void CQuickDialWindows::SetDlgQuickDialInfoShow(ULONG phoneId, bool show)
{
    Enter(kWindows, L"SetDlgQuickDialInfoShow");
    if (CDialogQuickDialInfo* dlg = GetDialog(phoneId))
        dlg->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CQuickDialWindows::SetAllQuickDialInfoShow(bool show)
{
    Enter(kWindows, L"SetAllQuickDialInfoShow");
    // Goes by phone id through GetDialog, so nodes without a live window are passed over.
    for (CThreadQuickDialInfo* n : std::list<CThreadQuickDialInfo*>(m_nodes))
        SetDlgQuickDialInfoShow(n->m_info.uPhoneId, show);
}

// With a 500 x 400 window, a 1920 x 1080 screen and a call window at left 1100, top 700, right
// 1500: 1500 + 500 exceeds 1920, so x becomes 1100 - 500 = 600, and y is cut from 700 to 680.
POINT CQuickDialWindows::PlaceBeside(const RECT& call, SIZE window, SIZE screen)
{
    // To the right of the call window when it fits there, else to its left; its top level with
    // the call window's; always wholly on the screen.
    LONG x = call.right;
    if (x + window.cx > screen.cx)
        x = call.left - window.cx;
    LONG y = call.top;
    // A window larger than the screen would give a negative upper bound, and std::clamp needs its
    // bounds in order. The inner max makes the bound 0, which puts the window at the edge.
    x = std::clamp<LONG>(x, 0, std::max<LONG>(0, screen.cx - window.cx));
    y = std::clamp<LONG>(y, 0, std::max<LONG>(0, screen.cy - window.cy));
    return {x, y};
}

void CQuickDialWindows::MoveDlgQuickDialInfo(ULONG phoneId, const RECT& callWindow)
{
    Enter(kWindows, L"MoveDlgQuickDialInfo");
    CDialogQuickDialInfo* dlg = GetDialog(phoneId);
    if (!dlg)
        return;
    // The same size as the frame that the dialog's OnPaint draws; the two have to change together.
    const SIZE size {500, 400};
    const POINT at = PlaceBeside(callWindow, size, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    dlg->SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Despite the name this moves the window into or out of the topmost group and leaves focus,
// position and size alone.
void CQuickDialWindows::ActivateQdInfoDialog(ULONG phoneId, bool topmost)
{
    Enter(kWindows, L"ActivateQdInfoDialog");
    CDialogQuickDialInfo* dlg = GetDialog(phoneId);
    if (!dlg) {
        Failed(kWindows, L"ActivateQdInfoDialog", 566);
        return;
    }
    ::SetWindowPos(dlg->GetSafeHwnd(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CQuickDialWindows::SetCallStartTime(ULONG phoneId, int64_t time)
{
    Enter(kWindows, L"SetCallStartTime");
    CDialogQuickDialInfo* dlg = GetDialog(phoneId);
    if (!dlg) {
        Failed(kWindows, L"SetCallStartTime", 509);
        return;
    }
    // The dialog accepts the first start time only, and saves a record at once when it gets it.
    dlg->SetCallStartTime(time);
}

void CQuickDialWindows::SetCallDuration(ULONG phoneId, ULONG seconds)
{
    Enter(kWindows, L"SetCallDuration");
    CDialogQuickDialInfo* dlg = GetDialog(phoneId);
    if (!dlg) {
        Failed(kWindows, L"SetCallDuration", 524);
        return;
    }
    // Only stored in the dialog; it reaches the service with the next save.
    dlg->SetCallDuration(seconds);
}

void CQuickDialWindows::CloseDialogQuickDialInfo(ULONG phoneId)
{
    Enter(kWindows, L"CloseDialogQuickDialInfo");
    // Searches without asking for a live dialog, so a node whose window has already closed is
    // removed as well.
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](auto* n) { return n->m_info.uPhoneId == phoneId; });
    if (it == m_nodes.end())
        return;
    CThreadQuickDialInfo* node = *it;
    // No wait for the window's thread: its window goes now and the thread ends by itself.
    if (LiveDialog(node))
        node->m_pDialog->CloseNow();
    Remove(node);
}

void CQuickDialWindows::CloseAll()
{
    Enter(kWindows, L"CloseAll");
    // Remove takes nodes out of m_nodes, so the loop walks a copy.
    for (CThreadQuickDialInfo* node : std::list<CThreadQuickDialInfo*>(m_nodes)) {
        if (LiveDialog(node))
            node->m_pDialog->CloseNow();
        Remove(node);
    }
}

// Unlists the node and settles who deletes it: this call when its thread has ended, otherwise the
// thread itself at its end. The pointer must not be used after this.
void CQuickDialWindows::Remove(CThreadQuickDialInfo* node)
{
    m_nodes.remove(node);
    if (node->m_bEnded)
        delete node;
    else
        node->m_bAutoDelete = TRUE; // deleted as its thread ends
}

void CQuickDialWindows::ThreadEnded(CThreadQuickDialInfo* node)
{
    // A node still listed waits there, ended, until the factory removes it.
    node->m_bEnded = true;
}

// The record sits in a shared_ptr so that the posted function can be copied, and is freed with the
// last copy unless release() has given it to a window. The window is looked up when the function
// runs on the GUI thread, not when the answer arrives.
void CQuickDialWindows::NotifyDialogPhoneIdInfo(std::unique_ptr<tagQDPhoneIdInfo> info)
{
    Enter(kWindows, L"NotifyDialogPhoneIdInfo");
    auto parcel = std::make_shared<std::unique_ptr<tagQDPhoneIdInfo>>(std::move(info));
    std::weak_ptr<CQPUIFactory> weak = CQuickDialInfoData::Instance().Factory();
    vl::mfc::PostToGuiThread([weak, parcel] {
        auto factory = weak.lock();
        if (!factory || !*parcel)
            return;
        CSUINode* node = factory->GetTalkingNode();
        if (!node || !node->m_pMainWnd)
            node = factory->GetNodeFromNum((*parcel)->strPhoneNum);
        if (!node || !node->m_pMainWnd)
            return;
        HWND hwnd = node->m_pMainWnd->GetSafeHwnd();
        if (::IsWindow(hwnd))
            ::SendMessage(hwnd, WM_QD_PHONEID_RESULT, 0, reinterpret_cast<LPARAM>(parcel->release()));
    });
}

} // namespace qpui
