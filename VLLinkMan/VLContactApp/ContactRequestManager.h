// The request manager: every request the application sends to the contact server goes out
// through the protocol library's request object and is remembered, in sending order, until
// the server's answer has been applied.
#pragma once

#include "VLContactAppCom_i.h"
#include "VLContactProtoDll.h"

#include <list>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>

namespace vl::contacts {

// Local request types (they appear in the logs as "类型").
enum ContactRequestType : int {
    kReqLoginSilent = 2, // answered like a login, never recorded
    kReqLogin = 3,
    kReqJoinedOrgs = 6,
    kReqDepartments = 7,
    kReqPrivateGroups = 8,
    kReqPrivateContactPages = 9,
    kReqAddGroup = 10,
    kReqRenameGroup = 11,
    kReqDeleteGroup = 12,
    kReqAddContact = 13,
    kReqModifyContact = 14,
    kReqMoveContact = 16,
    kReqDeleteContact = 17,
    kReqPrivateContactIds = 19,
    kReqDeptContactIds = 20,
    kReqOrgContactPages = 21,
};

struct PendingContactRequest {
    int sequence = 0;
    int type = 0;
    int orgId = 0;
    int groupId = 0; // -1 for an add-group request
    int contactId = 0;
    CComPtr<IDispatch> object;
    std::wstring name;
    // Deep copy of the content an add- or modify-contact request sent (task memory).
    std::unique_ptr<_structVLLM_CONTACTINFO, void (*)(_structVLLM_CONTACTINFO*)> content {nullptr, nullptr};
};

// A record with its ids; object, name and content are filled in afterwards.
PendingContactRequest MakePending(int sequence, int type, int orgId = 0, int groupId = 0, int contactId = 0);

class ContactRequestManager {
public:
    // Initialises the protocol library and takes its request object; the callback is
    // registered with it at once. Without the object every request is refused.
    explicit ContactRequestManager(VLContactEvCtrl* callback);
    // Releases the library, then the pending requests.
    ~ContactRequestManager();
    ContactRequestManager(const ContactRequestManager&) = delete;
    ContactRequestManager& operator=(const ContactRequestManager&) = delete;

    bool HasCtrl() const { return m_ctrl != nullptr; }

    // Each returns 1 when the request went out and was recorded, 0 when it was refused.
    int RequestJoinedOrgs();
    int RequestDepartments(const std::wstring& orgIdText, int orgId);
    int RequestPrivateGroups();
    int RequestPrivateContactPages(int pageSize, const std::wstring& timeStamp);
    int RequestOrgContactPages(const std::wstring& orgIdText, int pageSize, const std::wstring& timeStamp);
    int RequestPrivateContactIds(int groupId, char flag);
    int RequestDeptContactIds(const std::wstring& deptIdText, int orgId, char flag);
    int RequestAddGroup(IDispatch* org, int orgId, const wchar_t* name, LONG* cookie);
    int RequestRenameGroup(IDispatch* dept, int orgId, int groupId, const wchar_t* name);
    int RequestDeleteGroup(IDispatch* dept, int orgId, int groupId);
    int RequestAddContact(IDispatch* dept, int orgId, int groupId, const _structVLLM_CONTACTINFO* content,
        LONG* cookie);
    int RequestModifyContact(IDispatch* contact, int orgId, int contactId, const _structVLLM_CONTACTINFO* content,
        LONG* cookie);
    int RequestMoveContact(IDispatch* contact, int orgId, int targetGroupId, int contactId);
    int RequestDeleteContact(IDispatch* contact, int orgId, int contactId);

    // Records a request that went out (or, for the login, that stands for one).
    void AddPendingRequest(PendingContactRequest request);
    // The first record with the sequence, or null. Records are removed only by the thread
    // that applies answers, so the pointer stays valid for it. An answer can arrive before
    // its request was recorded (the link answers as soon as the packet is out): while a
    // request is between its sending and its record, the search waits for it, a short while
    // at most.
    PendingContactRequest* FindPendingRequest(int sequence);
    void RemovePendingRequest(int sequence);
    void ClearPendingRequests();
    size_t PendingCount();

private:
    // Runs one slot: 1 when it built its packet and the link took it; a refusal or a send
    // failure of the link gives 0.
    template <class Slot>
    int Send(int* sequence, Slot&& slot);
    // Records an add- or modify-contact request with a copy of its content.
    void RecordContentRequest(PendingContactRequest request, IDispatch* object, const _structVLLM_CONTACTINFO* content,
        LONG* cookie);

    VLContactCtrl* m_ctrl = nullptr;
    std::mutex m_lock;
    std::condition_variable m_recorded;
    // Requests sent and not yet recorded.
    int m_sending = 0;
    std::list<PendingContactRequest> m_pending;
};

} // namespace vl::contacts
