/*
 * Fans one posted message out to observers as private heap copies, each travelling through the
 * message queue of its receiver's window. PostRouterMsg picks the receivers by message type,
 * clones the message for each, notes the clone in m_pending and posts it. The window procedure
 * passes it to Deliver on the window's thread, which takes it out of m_pending, runs the handler
 * and frees it. Payloads are cloned and freed by a table of rules looked up by type and size. One
 * recursive lock guards both the observer list and the pending list, but handlers run outside it.
 */
#include "MessageRouter.h"

#include "AutoFreeRouterMsg.h"

#include "ServicePayloads.h"
#include "VLAuthUtilityLayer_records.h"
#include "VLContactApp_records.h"
#include "VLServiceM_records.h"
#include "com/owned_record.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace shell {

namespace {

// Wraps the delete expression in a function, because the rule table needs a function address as
// its template argument.
template <class T>
void DeleteRecord(T* record)
{
    delete record;
}

// A rule from a record's copy and free routines: `size` > 0 for a plain-bytes payload of that
// size, -1 for a typed payload.
template <class T, auto Copy, auto Free>
constexpr RouterPayloadRule Rule(INT type, INT size)
{
    // The lambdas capture nothing, so they convert to the rule's plain function pointers; that is
    // why Copy and Free are template arguments and not parameters.
    return {type, size, [](const void* payload) -> void* { return Copy(static_cast<const T*>(payload)); },
        [](void* payload) { Free(static_cast<T*>(payload)); }};
}

template <class T, auto Copy, auto Free>
constexpr RouterPayloadRule Plain(INT type)
{
    // The exact record size is part of the match: a payload of the same type with another positive
    // size finds no rule and is copied byte for byte.
    return Rule<T, Copy, Free>(type, INT(sizeof(T)));
}

template <class T, auto Copy, auto Free>
constexpr RouterPayloadRule Typed(INT type)
{
    return Rule<T, Copy, Free>(type, -1);
}

using Notice = tagVLALayerIMNoticeMessage;
using Pop = tagVLMSG_INTER_POP_REQUEST;
using Group = tagDepartmentEventInfo;
using Contact = tagContactEventInfo;
using Status = tagSMStatusInfo;

// Plain-bytes records that hold texts or objects of the event that carried them: the copies
// own duplicates and references instead, since observers read them later, on their own
// threads, after the event's data are gone. Typed payloads are the posters' records, copied
// the same way.
constexpr RouterPayloadRule kPayloadRules[] = {
    Plain<Notice, &vlau::CopyNoticeMessage, &vlau::FreeNoticeMessage>(eRouterMsg_OrgMessage),
    Plain<Pop, &vlsm::CopyPopRequest, &vlsm::FreePopRequest>(eRouterMsg_ContactPopRequest),
    Plain<Group, &vl::contacts::CopyDepartmentEvent, &vl::contacts::FreeDepartmentEvent>(eRouterMsg_GroupAdded),
    Plain<Group, &vl::contacts::CopyDepartmentEvent, &vl::contacts::FreeDepartmentEvent>(eRouterMsg_GroupModified),
    Plain<Group, &vl::contacts::CopyDepartmentEvent, &vl::contacts::FreeDepartmentEvent>(eRouterMsg_GroupDeleted),
    Plain<Contact, &vl::contacts::CopyContactEvent, &vl::contacts::FreeContactEvent>(eRouterMsg_ContactAdded),
    Plain<Contact, &vl::contacts::CopyContactEvent, &vl::contacts::FreeContactEvent>(eRouterMsg_ContactModified),
    Plain<Contact, &vl::contacts::CopyContactEvent, &vl::contacts::FreeContactEvent>(eRouterMsg_ContactDeleted),
    Plain<Contact, &vl::contacts::CopyContactEvent, &vl::contacts::FreeContactEvent>(eRouterMsg_ContactMoved),
    Typed<tagVLMSG_INTER_MCR_REQUEST, &vlsm::CopyMcrRequest, &vlsm::FreeMcrRequest>(eRouterMsg_McrRequest),
    Typed<Pop, &vlsm::CopyPopRequest, &vlsm::FreePopRequest>(eRouterMsg_SMPopRequest),
    Typed<Pop, &vlsm::CopyPopRequest, &vlsm::FreePopRequest>(eRouterMsg_AddContactPopRequest),
    Typed<tagVLMSG_INTER_MEMO_REQUEST, &vlsm::CopyMemoRequest, &vlsm::FreeMemoRequest>(eRouterMsg_MemoRequest),
    Typed<Status, &CopySMStatus, &FreeSMStatus>(eRouterMsg_SMReport),
    Typed<Status, &CopySMStatus, &FreeSMStatus>(eRouterMsg_SMTmpReport),
    Typed<Status, &CopySMStatus, &FreeSMStatus>(eRouterMsg_SMStatus),
    Typed<Status, &CopySMStatus, &FreeSMStatus>(eRouterMsg_GroupSMStatus),
    Typed<tagVLMSG_SHORT_MSG, &vlsm::CopyShortMessage, &vlsm::FreeShortMessage>(eRouterMsg_ShortMessage),
    Typed<tagOperSynPush, &vl::NewRecordCopy<tagOperSynPush>, &DeleteRecord<tagOperSynPush>>(eRouterMsg_OperSynPush),
    Typed<tagVLQD_NEW_TASK, &vlsm::CopyQuickDialTask, &vlsm::FreeQuickDialTask>(eRouterMsg_QuickDialTask),
};

LRESULT CALLBACK CRouterObserverWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Either pointer may be out of date by the time the message arrives, so they go on unread;
    // Deliver first looks them up in the pending list.
    if (msg == WM_ROUTERMSG) {
        CMessageRouter::GetInstance()->Subject().Deliver(
            reinterpret_cast<tagRouterMessage*>(wParam), reinterpret_cast<CRouterObserver*>(lParam));
        return 0;
    }
    // The notification windows are destroyed with their observer, which the thread outlives:
    // no WM_QUIT here.
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LPCWSTR NotifyWindowClass()
{
    // The static's initialiser registers the class once, on the first call, even when several
    // threads arrive together.
    static LPCWSTR name = [] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = CRouterObserverWndProc;
        wc.lpszClassName = L"VelmorRouterObserver";
        RegisterClassW(&wc);
        return L"VelmorRouterObserver";
    }();
    return name;
}

} // namespace

const RouterPayloadRule* FindRouterPayloadRule(INT type, INT size)
{
    // A typed rule accepts any negative size, a plain one only its own. Size 0 matches neither
    // kind, so such a payload has no rule whatever its type.
    for (const RouterPayloadRule& rule : kPayloadRules)
        if (rule.type == type && (rule.size < 0 ? size < 0 : rule.size == size))
            return &rule;
    return nullptr;
}

std::span<const RouterPayloadRule> RouterPayloadRules()
{
    return kPayloadRules;
}

tagRouterMessage* CopyRouterMessage(const tagRouterMessage* msg)
{
    if (!msg)
        return nullptr;
    // The member-wise copy also takes over the poster's two pointers. They are cleared at once, so
    // a payload copy that fails shows as null and the poster's flag is never shared.
    auto* copy = new (std::nothrow) tagRouterMessage(*msg);
    if (!copy)
        return nullptr;
    copy->pPayload = nullptr;
    copy->pReleaseFlag = nullptr;
    const RouterPayloadRule* rule = FindRouterPayloadRule(msg->nType, msg->nPayloadSize);
    // nPayloadSize keeps its value even when the payload is null or could not be copied, so a
    // handler has to test pPayload itself.
    if (msg->nPayloadSize > 0) {
        if (msg->pPayload) {
            if (rule) {
                copy->pPayload = rule->copy(msg->pPayload);
            } else if (void* bytes = malloc(size_t(msg->nPayloadSize))) {
                memcpy(bytes, msg->pPayload, size_t(msg->nPayloadSize));
                copy->pPayload = bytes;
            }
        }
    } else if (msg->nPayloadSize == 0 || !rule) {
        // Passed on as it came: the poster's pointer, unowned.
        copy->pPayload = msg->pPayload;
    } else {
        copy->pPayload = rule->copy(msg->pPayload);
    }
    // 0 means still to be delivered. If this allocation fails the copy is returned with a null
    // flag, which PostRouterMsg treats as a failed copy.
    copy->pReleaseFlag = new (std::nothrow) LONG(0);
    return copy;
}

void FreeRouterMessage(tagRouterMessage* copy)
{
    if (!copy)
        return;
    delete copy->pReleaseFlag;
    // Repeats the choice made when copying, so nType and nPayloadSize must not change in between.
    // Raw bytes came from malloc and go to free; a negative size without a rule is the poster's
    // pointer and is left alone.
    const RouterPayloadRule* rule = FindRouterPayloadRule(copy->nType, copy->nPayloadSize);
    if (copy->nPayloadSize != 0 && copy->pPayload) {
        if (rule)
            rule->free(copy->pPayload);
        else if (copy->nPayloadSize > 0)
            free(copy->pPayload);
    }
    delete copy;
}

// ---- observers ----------------------------------------------------------------------------

CRouterObserver::CRouterObserver()
{
    // The window belongs to the thread that constructs the observer, so handlers run only if that
    // thread pumps messages.
    CreateNotifyWindow();
}

CRouterObserver::~CRouterObserver()
{
    CRouterSubject& subject = CMessageRouter::GetInstance()->Subject();
    // Each call removes one entry, so an observer registered three times takes three rounds, and
    // the last one also drops its queued copies.
    while (subject.IsRegistered(this))
        subject.UnregisterObserver(this);
    // DestroyWindow works only on the thread that created the window, so an observer has to be
    // destroyed on that same thread.
    if (m_hNotifyWnd && IsWindow(m_hNotifyWnd))
        DestroyWindow(m_hNotifyWnd);
    m_hNotifyWnd = nullptr;
}

bool CRouterObserver::CreateNotifyWindow()
{
    // An existing window is kept, so repeated calls are harmless. HWND_MESSAGE makes it a
    // message-only window: never visible, reached by no broadcasts, just a target for posts.
    if (!m_hNotifyWnd)
        m_hNotifyWnd = CreateWindowExW(0, NotifyWindowClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
            nullptr);
    return m_hNotifyWnd != nullptr;
}

// ---- subject ------------------------------------------------------------------------------

void CRouterSubject::RegisterObserver(CRouterObserver* observer)
{
    if (!observer)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The kind is read here once; changing m_nObserverKind later does not move the entry. The same
    // observer may be entered more than once and then gets one copy per matching entry.
    m_observers.emplace(observer->m_nObserverKind, observer);
}

bool CRouterSubject::IsRegistered(CRouterObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The map is keyed by kind, so an observer is found by a scan of the values, which works even
    // if its kind has changed since.
    for (const auto& [kind, o] : m_observers)
        if (o == observer)
            return true;
    return false;
}

void CRouterSubject::UnregisterObserver(CRouterObserver* observer)
{
    // Collected under the lock but freed after it, so the records' free routines do not run while
    // other threads wait.
    std::vector<tagRouterMessage*> orphans;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        bool stillThere = false;
        bool removed = false;
        // Erases the first match and scans on for another. With entries 2:A and 6:A, the first
        // call removes 2:A and returns with the queue intact; the second removes 6:A and goes on
        // to drop the pending copies.
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (it->second == observer && !removed) {
                it = m_observers.erase(it);
                removed = true;
                continue;
            }
            if (it->second == observer)
                stillThere = true;
            ++it;
        }
        if (!removed || stillThere)
            return;
        // The WM_ROUTERMSG of such a copy may still sit in the window's queue; with the entry
        // gone, Deliver ignores it.
        auto [from, to] = m_pending.equal_range(observer);
        for (auto it = from; it != to; ++it) {
            if (it->second->pReleaseFlag)
                *it->second->pReleaseFlag = 1;
            orphans.push_back(it->second);
        }
        m_pending.erase(from, to);
        if (observer->m_pLastReleaseFlag)
            observer->m_pLastReleaseFlag = nullptr;
    }
    for (tagRouterMessage* copy : orphans)
        FreeRouterMessage(copy);
}

void CRouterSubject::PostRouterMsg(const tagRouterMessage* msg)
{
    if (!msg)
        return;
    // Held until the last post, so no receiver can be unregistered between being chosen and being
    // posted to. PostMessageW does not wait for the handler.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CRouterObserver*> receivers;
    auto addKind = [&](INT kind) {
        auto [from, to] = m_observers.equal_range(kind);
        for (auto it = from; it != to; ++it)
            receivers.push_back(it->second);
    };
    // ContactAdded goes to kinds 6 and 9 only, QuickDialTask and Restart to kind 2 only; other
    // types reach every entry, in order of kind.
    switch (msg->nType) {
    case eRouterMsg_ContactAdded:
        addKind(eObserver_MidPanel);
        addKind(eObserver_CallLogPanel);
        break;
    case eRouterMsg_QuickDialTask:
    case eRouterMsg_Restart:
        addKind(eObserver_MainWindow);
        break;
    default:
        for (const auto& [kind, o] : m_observers)
            receivers.push_back(o);
        break;
    }
    for (CRouterObserver* observer : receivers) {
        // Windows belong to the GUI thread: an observer whose window is missing gets nothing.
        if (!observer->m_hNotifyWnd)
            continue;
        // Each receiver needs its own copy because each is freed separately after its handler. A
        // failed copy costs only this receiver the message.
        tagRouterMessage* copy = CopyRouterMessage(msg);
        if (!copy)
            continue;
        if (!copy->pReleaseFlag) {
            FreeRouterMessage(copy);
            continue;
        }
        observer->m_pLastReleaseFlag = copy->pReleaseFlag;
        auto entry = m_pending.emplace(observer, copy);
        // A failed post, for example to a full queue, has no delivery to free the copy, so exactly
        // this entry is taken back through its iterator.
        if (!PostMessageW(observer->m_hNotifyWnd, WM_ROUTERMSG, reinterpret_cast<WPARAM>(copy),
                reinterpret_cast<LPARAM>(observer))) {
            m_pending.erase(entry);
            FreeRouterMessage(copy);
        }
    }
}

bool CRouterSubject::Deliver(tagRouterMessage* copy, CRouterObserver* observer)
{
    {
        // The lock covers only the lookup and removal, so a slow handler does not hold up posting.
        // Once the entry is out, this call alone owns the copy and an unregistration can no longer
        // free it.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Only a copy still pending for this observer is touched: one released at the
        // observer's unregistration is gone already.
        auto [from, to] = m_pending.equal_range(observer);
        auto it = from;
        while (it != to && it->second != copy)
            ++it;
        if (it == to)
            return false;
        m_pending.erase(it);
        // A later post may already have stored a newer copy's flag here, which must stay.
        if (observer->m_pLastReleaseFlag == copy->pReleaseFlag)
            observer->m_pLastReleaseFlag = nullptr;
    }
    bool ran = false;
    if (copy->pReleaseFlag && *copy->pReleaseFlag == 0) {
        try {
            observer->OnRouterMsg(copy);
        } catch (...) {
            // A handler's failure stays inside the window procedure; the copy is freed all the same.
        }
        // Also reached after a handler that threw, so true means the handler was entered, not that
        // it succeeded.
        ran = true;
    }
    FreeRouterMessage(copy);
    return ran;
}

CMessageRouter::CMessageRouter() : m_autoFree(std::make_unique<CAutoFreeRouterMsg>()) {}

// Defined here because the header only forward-declares CAutoFreeRouterMsg, and unique_ptr needs
// the complete type to delete it.
CMessageRouter::~CMessageRouter() = default;

CAutoFreeRouterMsg& CMessageRouter::AutoFree()
{
    return *m_autoFree;
}

} // namespace shell
