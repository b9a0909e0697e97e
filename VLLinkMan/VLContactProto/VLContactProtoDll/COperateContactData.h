// The request object: every slot builds its packet under a new sequence number and hands it
// to the access link's contact channel.
#pragma once

#include "ContactPacket.h"
#include "VLContactProtoDll.h"

#include "gatelink_i.h"

#include <atomic>

namespace vl::contactproto {

class COperateContactData final : public VLContactCtrl {
public:
    // `link` may be null: packets are then built and not sent.
    explicit COperateContactData(IR5ABCom* link);
    ~COperateContactData() override;

    int AddGroup(const char* name, int* sequence) override;
    int ModifyGroup(int groupId, const char* name, int* sequence) override;
    int DeleteGroup(int groupId, int* sequence, int extra) override;
    int DeleteContact(int contactId, int* sequence) override;
    int MoveContact(int contactId, int targetGroupId, int extra, int* sequence) override;
    int AddContact(const char* groupIdText, ProtoContactRecord* record, int* sequence) override;
    int ModifyContact(int contactId, char flag, ProtoContactRecord* record, int* sequence) override;
    int GetPrivateGroupList(int* sequence, const char* timeStamp) override;
    int GetJoinedOrgList(int* sequence) override;
    int GetOrgDepartmentList(const char* orgIdText, int* sequence, const char* timeStamp) override;
    int GetPrivateContactList(int* sequence, const char* timeStamp) override;
    int GetOrgContactIdList(const char* orgIdText, int* sequence, const char* timeStamp) override;
    int GetPrivateContactListAsync(int pageSize, int* sequence, const char* timeStamp) override;
    int GetOrgContactListAsync(const char* orgIdText, int pageSize, int* sequence, const char* timeStamp) override;
    int GetPrivateContactIdList(int groupId, int* sequence, char flag, const char* timeStamp) override;
    int GetDeptContactIdList(const char* orgIdText, const char* deptIdText, int* sequence, char flag,
        const char* timeStamp) override;

    // Writes the items of a contact record; the group id only when adding.
    static void EncodeContactRecord(vl::contactproto::PayloadWriter& out, const ProtoContactRecord& record,
        bool withGroup);

private:
    // How a packet goes out.
    enum class Route {
        Private,           // SendPriCommand
        PrivateCompressed, // SendPriCompressCommand with request and answer flags 1
        Org,               // SendOrgCommand
        OrgCompressed,     // SendOrgCompressCommand with request and answer flags 1
    };

    // A compressed organisation request of the organisation id and an optional time stamp.
    int OrgListRequest(uint32_t command, const char* orgIdText, int* sequence, const char* timeStamp);
    // A compressed private request of an optional time stamp.
    int PrivateListRequest(uint32_t command, int* sequence, const char* timeStamp);
    // The next sequence number, or 0 once the counter is negative.
    int TakeSequence();
    // Packs and sends; throws _com_error when the link fails the send.
    int Send(uint32_t command, int sequence, const vl::contactproto::PayloadWriter& payload, Route route,
        const char* orgIdText = nullptr);

    std::atomic<int32_t> m_sequence {1};
    CComPtr<IR5ABCom> m_link;
};

} // namespace vl::contactproto
