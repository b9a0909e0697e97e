/*
 * Fans a message out to registered observers across threads. PostRouterMsg makes a separate copy
 * for each chosen registration, records it in the pending map and posts it to the observer's
 * message-only window. The window procedure passes it to Deliver, which takes it off the map, runs
 * OnRouterMsg and frees it. The pending map, guarded by the subject's lock, settles who frees a
 * copy: Deliver, or UnregisterObserver when the observer leaves first. The copy and free helpers
 * choose by message type and payload size, so their switches must agree.
 */
#include "MessageRouter.h"

#include "AutoFreeRouterMsg.h"

#include "StructProc.h"
#include "VLContactAppCom_i.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace shell {

namespace {

// Records of plain-byte payloads that hold texts or objects of the event that carried
// them: the copies own duplicates and references instead, since observers read them
// later, on their own threads, after the event's data are gone.
bool IsDeepPlainType(INT type, INT size)
{
    // The size has to match as well as the type; a payload of another size is copied and freed as
    // raw bytes. Copying and freeing both ask this function, so one message takes the same route
    // both times.
    switch (type) {
    case eRouterMsg_OrgMessage:
        return size == INT(sizeof(tagVLALayerIMNoticeMessage));
    case eRouterMsg_ContactPopRequest:
        return size == INT(sizeof(tagVLMSG_INTER_POP_REQUEST));
    case eRouterMsg_GroupAdded:
    case eRouterMsg_GroupModified:
    case eRouterMsg_GroupDeleted:
        return size == INT(sizeof(tagDepartmentEventInfo));
    case eRouterMsg_ContactAdded:
    case eRouterMsg_ContactModified:
    case eRouterMsg_ContactDeleted:
    case eRouterMsg_ContactMoved:
        return size == INT(sizeof(tagContactEventInfo));
    default:
        return false;
    }
}

// Reached only for types that IsDeepPlainType accepts, so the default case stands for the four
// contact events. A type added there needs its own case here and in FreeDeepPlain, or it would be
// cast to tagContactEventInfo.
void* CopyDeepPlain(INT type, const void* src)
{
    switch (type) {
    case eRouterMsg_OrgMessage: {
        auto* p = new (std::nothrow) tagVLALayerIMNoticeMessage {};
        CStructProc::CopyOrgNotice(static_cast<const tagVLALayerIMNoticeMessage*>(src), p);
        return p;
    }
    case eRouterMsg_ContactPopRequest: {
        auto* p = new (std::nothrow) tagVLMSG_INTER_POP_REQUEST {};
        CStructProc::CopyPopRequest(static_cast<const tagVLMSG_INTER_POP_REQUEST*>(src), p);
        return p;
    }
    case eRouterMsg_GroupAdded:
    case eRouterMsg_GroupModified:
    case eRouterMsg_GroupDeleted: {
        auto* p = new (std::nothrow) tagDepartmentEventInfo(*static_cast<const tagDepartmentEventInfo*>(src));
        // This reference belongs to the copy and is balanced by the Release in FreeDeepPlain. It
        // keeps the department alive until the observer has handled the message.
        if (p && p->pDepartment)
            p->pDepartment->AddRef();
        return p;
    }
    default: {
        auto* p = new (std::nothrow) tagContactEventInfo(*static_cast<const tagContactEventInfo*>(src));
        if (p && p->pContact)
            p->pContact->AddRef();
        return p;
    }
    }
}

void FreeDeepPlain(INT type, void* payload)
{
    switch (type) {
    case eRouterMsg_OrgMessage:
        CStructProc::FreeOrgNotice(static_cast<tagVLALayerIMNoticeMessage*>(payload));
        break;
    case eRouterMsg_ContactPopRequest:
        CStructProc::FreePopRequest(static_cast<tagVLMSG_INTER_POP_REQUEST*>(payload));
        break;
    case eRouterMsg_GroupAdded:
    case eRouterMsg_GroupModified:
    case eRouterMsg_GroupDeleted: {
        auto* p = static_cast<tagDepartmentEventInfo*>(payload);
        if (p && p->pDepartment)
            p->pDepartment->Release();
        delete p;
        break;
    }
    default: {
        auto* p = static_cast<tagContactEventInfo*>(payload);
        if (p && p->pContact)
            p->pContact->Release();
        delete p;
        break;
    }
    }
}

template <class T>
T* NewZeroed()
{
    return new (std::nothrow) T {};
}

// Typed payloads (payload size < 0): the copy, or the poster's pointer for types without
// a rule.
void* CopyTyped(INT type, void* src)
{
    switch (type) {
    case eRouterMsg_McrRequest:
        if (auto* p = src ? NewZeroed<tagVLMSG_INTER_MCR_REQUEST>() : nullptr) {
            CStructProc::CopyMcrRequest(static_cast<tagVLMSG_INTER_MCR_REQUEST*>(src), p);
            return p;
        }
        return nullptr;
    case eRouterMsg_SMPopRequest:
    case eRouterMsg_AddContactPopRequest:
        if (auto* p = src ? NewZeroed<tagVLMSG_INTER_POP_REQUEST>() : nullptr) {
            CStructProc::CopyPopRequest(static_cast<tagVLMSG_INTER_POP_REQUEST*>(src), p);
            return p;
        }
        return nullptr;
    case eRouterMsg_MemoRequest:
        if (auto* p = src ? NewZeroed<tagVLMSG_INTER_MEMO_REQUEST>() : nullptr) {
            CStructProc::CopyMemoRequest(static_cast<tagVLMSG_INTER_MEMO_REQUEST*>(src), p);
            return p;
        }
        return nullptr;
    case eRouterMsg_SMReport:
    case eRouterMsg_SMTmpReport:
    case eRouterMsg_SMStatus:
    case eRouterMsg_GroupSMStatus:
        if (auto* p = src ? NewZeroed<tagSMStatusInfo>() : nullptr) {
            CStructProc::CopySMStatus(static_cast<tagSMStatusInfo*>(src), p);
            return p;
        }
        return nullptr;
    case eRouterMsg_ShortMessage:
        if (auto* p = src ? NewZeroed<tagVLMSG_SHORT_MSG>() : nullptr) {
            CStructProc::CopyShortMessage(static_cast<tagVLMSG_SHORT_MSG*>(src), p);
            return p;
        }
        return nullptr;
    case eRouterMsg_OperSynPush:
        return src ? new (std::nothrow) tagOperSynPush(*static_cast<tagOperSynPush*>(src)) : nullptr;
    case eRouterMsg_QuickDialTask:
        return src ? new (std::nothrow) tagVLQD_NEW_TASK(*static_cast<tagVLQD_NEW_TASK*>(src)) : nullptr;
    default:
        // The poster still owns this object and must keep it valid until the receivers have
        // handled their messages; they all share the one pointer.
        return src;
    }
}

// Mirrors CopyTyped. A type handled only there would leak its copy, and one handled only here
// would free the poster's own object.
void FreeTyped(INT type, void* payload)
{
    switch (type) {
    case eRouterMsg_McrRequest:
        delete static_cast<tagVLMSG_INTER_MCR_REQUEST*>(payload);
        break;
    case eRouterMsg_SMPopRequest:
    case eRouterMsg_AddContactPopRequest:
        CStructProc::FreePopRequest(static_cast<tagVLMSG_INTER_POP_REQUEST*>(payload));
        break;
    case eRouterMsg_MemoRequest:
        CStructProc::FreeMemoRequest(static_cast<tagVLMSG_INTER_MEMO_REQUEST*>(payload));
        break;
    case eRouterMsg_SMReport:
    case eRouterMsg_SMTmpReport:
    case eRouterMsg_SMStatus:
    case eRouterMsg_GroupSMStatus:
        CStructProc::FreeSMStatus(static_cast<tagSMStatusInfo*>(payload));
        break;
    case eRouterMsg_ShortMessage:
        CStructProc::FreeSMState(static_cast<tagVLMSG_SHORT_MSG*>(payload));
        break;
    case eRouterMsg_OperSynPush:
        delete static_cast<tagOperSynPush*>(payload);
        break;
    case eRouterMsg_QuickDialTask:
        delete static_cast<tagVLQD_NEW_TASK*>(payload);
        break;
    default:
        break;
    }
}

LRESULT CALLBACK CRouterObserverWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Neither pointer is dereferenced here, since the copy may have been freed while the message
    // sat in the queue; Deliver first looks the pair up in the pending map.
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
    // The static initialiser runs once, even when several threads create their first observer
    // together, so the class is registered a single time.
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

tagRouterMessage* CopyRouterMessage(const tagRouterMessage* msg)
{
    if (!msg)
        return nullptr;
    auto* copy = new (std::nothrow) tagRouterMessage(*msg);
    if (!copy)
        return nullptr;
    // The structure copy also took the poster's pointers. Clearing them first means that a failed
    // allocation leaves null, not a pointer FreeRouterMessage would free from under the poster.
    copy->pPayload = nullptr;
    copy->pReleaseFlag = nullptr;
    // The sign of nPayloadSize decides ownership. A size of 16 means 16 bytes to duplicate, 0
    // passes the poster's pointer through, and a negative size means an object copied by the rule
    // for its type.
    if (msg->nPayloadSize > 0) {
        if (msg->pPayload) {
            if (IsDeepPlainType(msg->nType, msg->nPayloadSize)) {
                copy->pPayload = CopyDeepPlain(msg->nType, msg->pPayload);
            } else if (void* bytes = malloc(size_t(msg->nPayloadSize))) {
                memcpy(bytes, msg->pPayload, size_t(msg->nPayloadSize));
                copy->pPayload = bytes;
            }
        }
    } else if (msg->nPayloadSize == 0) {
        copy->pPayload = msg->pPayload;
    } else {
        copy->pPayload = CopyTyped(msg->nType, msg->pPayload);
    }
    // 0 means the copy may be delivered, 1 that its observer has gone. The allocation can fail, so
    // callers must check for null.
    copy->pReleaseFlag = new (std::nothrow) LONG(0);
    return copy;
}

// Retraces the route CopyRouterMessage took, using the type and size stored in the copy, so a
// handler must leave both unchanged. With size 0 the payload is left alone, as it still belongs to
// the poster.
void FreeRouterMessage(tagRouterMessage* copy)
{
    if (!copy)
        return;
    delete copy->pReleaseFlag;
    if (copy->nPayloadSize > 0 && copy->pPayload) {
        if (IsDeepPlainType(copy->nType, copy->nPayloadSize))
            FreeDeepPlain(copy->nType, copy->pPayload);
        else
            free(copy->pPayload);
    } else if (copy->nPayloadSize < 0 && copy->pPayload) {
        FreeTyped(copy->nType, copy->pPayload);
    }
    delete copy;
}

// ---- observers ----------------------------------------------------------------------------

CRouterObserver::CRouterObserver()
{
    // A window belongs to the thread that creates it, so OnRouterMsg runs on the thread that
    // constructed the observer, and that thread must pump messages. The observer must be destroyed
    // there too, because DestroyWindow fails from another thread.
    CreateNotifyWindow();
}

CRouterObserver::~CRouterObserver()
{
    CRouterSubject& subject = CMessageRouter::GetInstance()->Subject();
    // Each call removes one registration, hence the loop. It runs before the window goes, because
    // destroying the window drops its queued messages and nothing would then deliver the pending
    // copies.
    while (subject.IsRegistered(this))
        subject.UnregisterObserver(this);
    if (m_hNotifyWnd && IsWindow(m_hNotifyWnd))
        DestroyWindow(m_hNotifyWnd);
    m_hNotifyWnd = nullptr;
}

bool CRouterObserver::CreateNotifyWindow()
{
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
    // The kind is read here and becomes the key, so it must be set before registering; a later
    // change does not move the entry.
    m_observers.emplace(observer->m_nObserverKind, observer);
}

bool CRouterSubject::IsRegistered(CRouterObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& [kind, o] : m_observers)
        if (o == observer)
            return true;
    return false;
}

// Removes one registration per call. An observer registered under two kinds keeps its pending
// copies after the first call, as it is still listening; the second call discards them.
void CRouterSubject::UnregisterObserver(CRouterObserver* observer)
{
    std::vector<tagRouterMessage*> orphans;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        bool stillThere = false;
        bool removed = false;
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
        auto [from, to] = m_pending.equal_range(observer);
        for (auto it = from; it != to; ++it) {
            if (it->second->pReleaseFlag)
                *it->second->pReleaseFlag = 1;
            orphans.push_back(it->second);
        }
        // Once off the map, these copies are ignored by Deliver even if their messages are still
        // queued. They are freed after the lock is released, so releasing payload objects does not
        // happen under it.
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
    // Held until the last post, so no other thread can unregister a receiver between its selection
    // and its use. PostMessageW does not wait for the receiver, so the lock is not held while
    // handlers run.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CRouterObserver*> receivers;
    auto addKind = [&](INT kind) {
        auto [from, to] = m_observers.equal_range(kind);
        for (auto it = from; it != to; ++it)
            receivers.push_back(it->second);
    };
    // ContactAdded, for example, reaches only the middle and call log panels. In the default case
    // an observer with two registrations is listed twice and gets two copies.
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
        tagRouterMessage* copy = CopyRouterMessage(msg);
        if (!copy)
            continue;
        // Deliver runs no handler for a copy without a flag, so such a copy is dropped now.
        if (!copy->pReleaseFlag) {
            FreeRouterMessage(copy);
            continue;
        }
        observer->m_pLastReleaseFlag = copy->pReleaseFlag;
        // Recorded before the post, so that the receiver finds it. If the post fails, no message
        // will arrive to free the copy, so it is withdrawn and freed at once.
        auto entry = m_pending.emplace(observer, copy);
        if (!PostMessageW(observer->m_hNotifyWnd, WM_ROUTERMSG, reinterpret_cast<WPARAM>(copy),
                reinterpret_cast<LPARAM>(observer))) {
            m_pending.erase(entry);
            FreeRouterMessage(copy);
        }
    }
}

// Returns true when the handler was called, even if it threw.
bool CRouterSubject::Deliver(tagRouterMessage* copy, CRouterObserver* observer)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Only a copy still pending for this observer is touched: one released at the
        // observer's unregistration is gone already.
        auto [from, to] = m_pending.equal_range(observer);
        auto it = from;
        while (it != to && it->second != copy)
            ++it;
        if (it == to)
            return false;
        // From here the copy belongs to this call alone. The handler runs outside the lock and may
        // unregister its observer without the copy being freed twice.
        m_pending.erase(it);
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
        ran = true;
    }
    FreeRouterMessage(copy);
    return ran;
}

CMessageRouter::CMessageRouter() : m_autoFree(std::make_unique<CAutoFreeRouterMsg>()) {}

// Defined here because unique_ptr needs the complete CAutoFreeRouterMsg type to delete it.
CMessageRouter::~CMessageRouter() = default;

CAutoFreeRouterMsg& CMessageRouter::AutoFree()
{
    return *m_autoFree;
}

} // namespace shell
