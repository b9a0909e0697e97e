/*
 * Sends contact requests through the protocol library's control object and remembers each one
 * until its answer has been dealt with. Each Request method converts its texts to UTF-8, passes
 * the library call to Send as a lambda that fills in the sequence number, and then adds a pending
 * record under that number. Request methods return 1 when the packet went out and 0 otherwise. An
 * answer can reach another thread before the record is in the list, so Send counts sendings in
 * progress and FindPendingRequest waits for them. The list and the count share one mutex.
 */
#include "ContactRequestManager.h"

#include "ContactConvert.h"
#include "ContactRecords.h"

#include "VLLogClient.h"
#include "win/codepage.h"

#include <chrono>
#include <cstdio>

namespace vl::contacts {

namespace {

void FreeContent(_structVLLM_CONTACTINFO* content)
{
    if (!content)
        return;
    // FreeContactInfo releases what the fields point to; the structure is a task block of its own
    // and is freed after it.
    FreeContactInfo(content);
    CoTaskMemFree(content);
}

// A deep copy in task memory, or null.
decltype(PendingContactRequest::content) CopyContent(const _structVLLM_CONTACTINFO* source)
{
    // The holder gets its deleter even when empty, because that deleter is a function pointer and
    // has to be supplied.
    decltype(PendingContactRequest::content) copy {nullptr, &FreeContent};
    if (!source)
        return copy;
    auto* block = TaskAllocItems<_structVLLM_CONTACTINFO>(1);
    if (!block)
        return copy;
    // The holder takes the block before the fields are filled, so whatever the copy allocates is
    // freed with it.
    copy.reset(block);
    CopyContactInfo(block, source);
    return copy;
}

std::string Narrow(const std::wstring& text)
{
    return vl::WideToUtf8(text);
}

// A null text becomes an empty string, so the c_str() handed to the library is never null.
std::string Narrow(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

// The protocol record of a content, freed when the holder goes.
struct ProtoRecordHolder {
    explicit ProtoRecordHolder(const _structVLLM_CONTACTINFO* content) : record(new ProtoContactRecord())
    {
        ComToProtoContact(record, content);
    }
    ~ProtoRecordHolder() { FreeProtoContact(&record); }
    // Two holders of the same record would free it twice, so copying is ruled out.
    ProtoRecordHolder(const ProtoRecordHolder&) = delete;
    ProtoRecordHolder& operator=(const ProtoRecordHolder&) = delete;

    ProtoContactRecord* record;
};

} // namespace

PendingContactRequest MakePending(int sequence, int type, int orgId, int groupId, int contactId)
{
    PendingContactRequest r;
    r.sequence = sequence;
    r.type = type;
    r.orgId = orgId;
    r.groupId = groupId;
    r.contactId = contactId;
    return r;
}

ContactRequestManager::ContactRequestManager(VLContactEvCtrl* callback)
{
    VLContactCtrl* ctrl = nullptr;
    // The order matters: the control object is asked for only after the library has initialised.
    // If either step fails, m_ctrl stays null and each later request returns 0 from Send without
    // calling the library.
    if (InitDllData() != 0 || GetContactCtrlObj(&ctrl) != 0 || !ctrl) {
        VLWriteLog(L"初始化通讯动态库失败");
        ctrl = nullptr;
    }
    m_ctrl = ctrl;
    SetContactEvCtrlBack(callback);
}

ContactRequestManager::~ContactRequestManager()
{
    ReleaseDllData();
    m_ctrl = nullptr;
    // Pending records go last, so they are still in the list while the library is being released.
    ClearPendingRequests();
}

// Set between a sending that went out and its record, on the sending thread: every request
// that is sent is recorded next by the same thread.
thread_local bool t_sentUnrecorded = false;

// Runs one library call and reports whether a packet went out. On 1 the sending count stays
// raised, and the same thread must call AddPendingRequest next to lower it; if it did not, lookups
// of unknown numbers would keep waiting out their full time. On 0 the count is already back and
// nothing may be recorded.
template <class Slot>
int ContactRequestManager::Send(int* sequence, Slot&& slot)
{
    if (!m_ctrl)
        return 0;
    *sequence = 0;
    {
        // Raised before the call, not after it, because the answer may arrive on another thread
        // while the call is still running.
        std::lock_guard lock(m_lock);
        ++m_sending;
    }
    int sent = 0;
    try {
        // Only a packet that was built counts as sent: a refused text and a refused pointer
        // alike leave nothing to wait for.
        sent = slot(m_ctrl) == 0 ? 1 : 0;
    } catch (const _com_error& e) {
        VLWriteLog(L"发送请求包失败：序号=%d 错误码=0x%08X", *sequence, unsigned(e.Error()));
    }
    if (sent) {
        t_sentUnrecorded = true;
        return 1;
    }
    {
        // Nothing will be recorded for this attempt, so the count is lowered here and waiting
        // lookups are woken to see that they need not wait for it.
        std::lock_guard lock(m_lock);
        --m_sending;
    }
    m_recorded.notify_all();
    return 0;
}

int ContactRequestManager::RequestJoinedOrgs()
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->GetJoinedOrgList(&seq); }))
        return 0;
    AddPendingRequest(MakePending(seq, kReqJoinedOrgs));
    return 1;
}

// The text form of the organisation id is sent and the number is only recorded, so the caller must
// pass two forms of the same id.
int ContactRequestManager::RequestDepartments(const std::wstring& orgIdText, int orgId)
{
    int seq = 0;
    const std::string org = Narrow(orgIdText);
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->GetOrgDepartmentList(org.c_str(), &seq, nullptr); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqDepartments);
    r.orgId = orgId;
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestPrivateGroups()
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->GetPrivateGroupList(&seq, nullptr); }))
        return 0;
    AddPendingRequest(MakePending(seq, kReqPrivateGroups));
    return 1;
}

int ContactRequestManager::RequestPrivateContactPages(int pageSize, const std::wstring& timeStamp)
{
    int seq = 0;
    const std::string stamp = Narrow(timeStamp);
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->GetPrivateContactListAsync(pageSize, &seq, stamp.c_str()); }))
        return 0;
    AddPendingRequest(MakePending(seq, kReqPrivateContactPages));
    return 1;
}

int ContactRequestManager::RequestOrgContactPages(const std::wstring& orgIdText, int pageSize,
    const std::wstring& timeStamp)
{
    int seq = 0;
    const std::string org = Narrow(orgIdText);
    const std::string stamp = Narrow(timeStamp);
    if (!Send(&seq,
            [&](VLContactCtrl* c) { return c->GetOrgContactListAsync(org.c_str(), pageSize, &seq, stamp.c_str()); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqOrgContactPages);
    // The record needs the number while the library takes text, so the id is parsed from the same
    // string that was sent.
    r.orgId = vl::contactproto::TextToInt(org);
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestPrivateContactIds(int groupId, char flag)
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->GetPrivateContactIdList(groupId, &seq, flag, nullptr); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqPrivateContactIds);
    r.groupId = groupId;
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestDeptContactIds(const std::wstring& deptIdText, int orgId, char flag)
{
    int seq = 0;
    const std::string dept = Narrow(deptIdText);
    // Here the conversions run both ways: the organisation number is sent as text, and the
    // department text is recorded as a number.
    const std::string org = std::to_string(orgId);
    if (!Send(&seq, [&](VLContactCtrl* c) {
            return c->GetDeptContactIdList(org.c_str(), dept.c_str(), &seq, flag, nullptr);
        }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqDeptContactIds);
    r.orgId = orgId;
    r.groupId = vl::contactproto::TextToInt(dept);
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestAddGroup(IDispatch* org, int orgId, const wchar_t* name, LONG* cookie)
{
    int seq = 0;
    const std::string text = Narrow(name);
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->AddGroup(text.c_str(), &seq); }))
        return 0;
    // The caller gets the number before the record enters the list, so no other thread can find
    // the request while the cookie is still unset. A failed sending leaves the cookie as it was.
    if (cookie)
        *cookie = seq;
    // The call names no group id, so -1 is recorded in its place.
    PendingContactRequest r = MakePending(seq, kReqAddGroup, orgId, -1);
    r.object = org;
    r.name = name ? name : L"";
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestRenameGroup(IDispatch* dept, int orgId, int groupId, const wchar_t* name)
{
    int seq = 0;
    const std::string text = Narrow(name);
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->ModifyGroup(groupId, text.c_str(), &seq); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqRenameGroup, orgId, groupId);
    r.object = dept;
    r.name = name ? name : L"";
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestDeleteGroup(IDispatch* dept, int orgId, int groupId)
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->DeleteGroup(groupId, &seq, 0); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqDeleteGroup, orgId, groupId);
    r.object = dept;
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestAddContact(IDispatch* dept, int orgId, int groupId,
    const _structVLLM_CONTACTINFO* content, LONG* cookie)
{
    if (!content)
        return 0;
    // The protocol record must outlive the library call inside Send; the holder frees it on both
    // ways out of the method.
    ProtoRecordHolder proto(content);
    int seq = 0;
    const std::string group = std::to_string(groupId);
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->AddContact(group.c_str(), proto.record, &seq); }))
        return 0;
    RecordContentRequest(MakePending(seq, kReqAddContact, orgId, groupId), dept, content, cookie);
    return 1;
}

int ContactRequestManager::RequestModifyContact(IDispatch* contact, int orgId, int contactId,
    const _structVLLM_CONTACTINFO* content, LONG* cookie)
{
    if (!content)
        return 0;
    ProtoRecordHolder proto(content);
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->ModifyContact(contactId, 0, proto.record, &seq); }))
        return 0;
    RecordContentRequest(MakePending(seq, kReqModifyContact, orgId, 0, contactId), contact, content, cookie);
    return 1;
}

// Shared end of adding and modifying a contact. The content is copied because the caller keeps
// ownership of its own structure and may free it long before the answer comes.
void ContactRequestManager::RecordContentRequest(PendingContactRequest request, IDispatch* object,
    const _structVLLM_CONTACTINFO* content, LONG* cookie)
{
    if (cookie)
        *cookie = request.sequence;
    request.object = object;
    request.content = CopyContent(content);
    AddPendingRequest(std::move(request));
}

int ContactRequestManager::RequestMoveContact(IDispatch* contact, int orgId, int targetGroupId, int contactId)
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->MoveContact(contactId, targetGroupId, 0, &seq); }))
        return 0;
    // The group recorded is the one the contact moves to, not the one it leaves.
    PendingContactRequest r = MakePending(seq, kReqMoveContact, orgId, targetGroupId, contactId);
    r.object = contact;
    AddPendingRequest(std::move(r));
    return 1;
}

int ContactRequestManager::RequestDeleteContact(IDispatch* contact, int orgId, int contactId)
{
    int seq = 0;
    if (!Send(&seq, [&](VLContactCtrl* c) { return c->DeleteContact(contactId, &seq); }))
        return 0;
    PendingContactRequest r = MakePending(seq, kReqDeleteContact, orgId, 0, contactId);
    r.object = contact;
    AddPendingRequest(std::move(r));
    return 1;
}

// Takes over the record and closes the sending that Send left open on this thread.
void ContactRequestManager::AddPendingRequest(PendingContactRequest request)
{
    VLWriteLog(L"发送请求包：序号=%d 类型=%d 机构ID=%d 组ID=%d 联系人ID=%d", request.sequence, request.type,
        request.orgId, request.groupId, request.contactId);
    // A record without content gets an empty holder that carries the deleter, so all entries in
    // the list have the same form.
    if (!request.content)
        request.content = {nullptr, &FreeContent};
    {
        std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(request));
        // The count drops in the same locked step that adds the record, so a lookup sees either a
        // sending in progress or its record, never a gap between them. The thread's flag keeps a
        // record added without a preceding Send from lowering another thread's count.
        if (t_sentUnrecorded && m_sending > 0)
            --m_sending;
        t_sentUnrecorded = false;
    }
    m_recorded.notify_all();
}

// Looks a request up by number, waiting up to two seconds if it may not be recorded yet. Say a
// lookup for 42 runs while its sender is still inside Send: the list has no 42 but m_sending is 1,
// so it sleeps; AddPendingRequest adds 42 and wakes it, and the next pass finds it. The result
// points into the list, where entries keep their address as others come and go, and is valid until
// that entry is removed.
PendingContactRequest* ContactRequestManager::FindPendingRequest(int sequence)
{
    // The deadline is fixed once, so wake-ups for other requests do not extend it: woken after 0.5
    // seconds, the lookup has at most 1.5 left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::unique_lock lock(m_lock);
    for (;;) {
        for (auto& r : m_pending)
            if (r.sequence == sequence)
                return &r;
        // With no sending in progress no record is on its way, so an unknown number fails at once
        // instead of waiting.
        if (m_sending == 0 || m_recorded.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    // The wait takes the lock again before reporting a timeout, and a record may have been added
    // just then, hence one last search.
    for (auto& r : m_pending)
        if (r.sequence == sequence)
            return &r;
    return nullptr;
}

// Removes the first entry with this number and does nothing when there is none.
void ContactRequestManager::RemovePendingRequest(int sequence)
{
    std::list<PendingContactRequest> gone; // objects released outside the lock
    // Declared after the list above and so destroyed before it: the mutex is already free when the
    // removed entry is destroyed, and a release that calls back into this class does not lock it
    // twice.
    std::lock_guard lock(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->sequence == sequence) {
            gone.splice(gone.end(), m_pending, it);
            break;
        }
    }
}

void ContactRequestManager::ClearPendingRequests()
{
    std::list<PendingContactRequest> gone;
    std::lock_guard lock(m_lock);
    // The swap empties the list in one step under the lock; the entries themselves are destroyed
    // after it is released, as in RemovePendingRequest.
    gone.swap(m_pending);
}

size_t ContactRequestManager::PendingCount()
{
    // Counts recorded requests only; one that has been sent but not yet added is not included.
    std::lock_guard lock(m_lock);
    return m_pending.size();
}

} // namespace vl::contacts
