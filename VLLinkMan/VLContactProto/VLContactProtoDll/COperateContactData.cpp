/*
 * Turns contact and group operations into tagged request packets and sends them over the access
 * link. A request method checks its pointers, takes a sequence number, stores it in the caller's
 * variable, fills a PayloadWriter and passes it to Send, which picks the link call from the Route.
 * Methods report E_POINTER for a null argument, 1 for an argument refused without sending, and 0
 * otherwise. A send the link fails leaves as an exception, with the sequence number already
 * stored. The atomic counter is the only state that changes between requests.
 */
#include "COperateContactData.h"

#include <climits>
#include <cstring>

using namespace vl::contactproto;

namespace {

// Byte limits of the items as sent.
constexpr size_t kNameLimit = 90;
constexpr size_t kTimeStampLimit = 25;
constexpr size_t kIdTextLimit = 128;
constexpr size_t kRemarkLimit = 1000;

// Building a string_view from a null char pointer is undefined behaviour, so null becomes an empty
// view here.
std::string_view Text(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

void AppendTimeStamp(PayloadWriter& out, const char* timeStamp)
{
    out.AppendText(kTagTimeStamp, Text(timeStamp), kTimeStampLimit);
}

} // namespace

VLContactCtrl::~VLContactCtrl() = default;

// COperateContactData does not override this slot, so a call through it also ends here and yields
// 0.
int VLContactCtrl::Reserved(int, int)
{
    return 0;
}

namespace vl::contactproto {

// The CComPtr member takes its own reference on the link, so the link outlives the caller's
// pointer for as long as this object exists.
COperateContactData::COperateContactData(IR5ABCom* link) : m_link(link) {}

COperateContactData::~COperateContactData() = default;

// Lock-free, so requests from several threads get different numbers until the range wraps. The
// counter holds the last number handed out; as it starts at 1, the first request gets 2, and after
// INT32_MAX the next is 2 again.
int COperateContactData::TakeSequence()
{
    int32_t current = m_sequence.load();
    for (;;) {
        // A negative counter is left as it is, so later calls return 0 too.
        if (current < 0)
            return 0;
        // Past the top of the range the numbers start again where a process starts.
        const int32_t next = current == INT32_MAX ? 2 : current + 1;
        // On failure the exchange reloads current, and the loop repeats both range checks on the
        // fresh value. If two threads read 5, one stores 6 and returns it; the other fails, sees 6
        // and returns 7. The weak form may also fail without a rival, which the loop absorbs.
        if (m_sequence.compare_exchange_weak(current, next))
            return next;
    }
}

// A return of 0 means the link accepted the packet or there is no link at all; callers cannot tell
// the two apart. The byte count the link reports in sent is not passed on.
int COperateContactData::Send(uint32_t command, int sequence, const PayloadWriter& payload, Route route,
    const char* orgIdText)
{
    // Packing comes before the link test, so a request without a link still goes through the whole
    // encoding.
    std::vector<uint8_t> packet = PackPacket(command, uint32_t(sequence), payload);
    if (!m_link)
        return 0;
    auto* buffer = reinterpret_cast<char*>(packet.data());
    const INT length = INT(packet.size());
    // The link's methods take a non-const char pointer, hence the cast. Only the two organisation
    // routes use this text; a null one becomes an empty string.
    char* org = const_cast<char*>(orgIdText ? orgIdText : "");
    ULONG sent = 0;
    HRESULT hr = S_OK;
    switch (route) {
    case Route::Private:
        hr = m_link->SendPriCommand(buffer, length, &sent);
        break;
    case Route::PrivateCompressed:
        hr = m_link->SendPriCompressCommand(buffer, length, 1, 1, &sent);
        break;
    case Route::Org:
        hr = m_link->SendOrgCommand(buffer, length, org, &sent);
        break;
    case Route::OrgCompressed:
        hr = m_link->SendOrgCompressCommand(buffer, length, org, 1, 1, &sent);
        break;
    }
    ThrowIfFailed(hr);
    return 0;
}

// Shared by AddContact and ModifyContact, so a change of item, order or limit here affects both
// requests. The numbers passed with the texts are byte limits, not character counts.
void COperateContactData::EncodeContactRecord(PayloadWriter& out, const ProtoContactRecord& r, bool withGroup)
{
    out.AppendText(kTagName, FieldText(r.name), kNameLimit);
    // A modify request carries no group id, so a changed groupId in the record has no effect
    // there; MoveContact is the request that names a new group.
    if (withGroup)
        out.AppendU32(kTagGroupId, r.groupId);
    out.AppendText(kTagRemark, r.remark, kRemarkLimit);
    out.AppendByte(kTagSex, r.sex);
    out.AppendText(kTagJobTitle, FieldText(r.jobTitle), 60);
    out.AppendText(kTagTitle2, FieldText(r.title2), 60);
    out.AppendByte(kTagBirthdayType, r.birthdayType);
    out.AppendText(kTagBirthday, FieldText(r.birthday), 25);
    out.AppendText(kTagHomeAddress, FieldText(r.homeAddress), 300);
    out.AppendText(kTagHomePostCode, FieldText(r.homePostCode), 30);
    out.AppendText(kTagCompanyName, FieldText(r.companyName), 90);
    out.AppendText(kTagTradeCode, FieldText(r.tradeCode), 30);
    out.AppendText(kTagCompanyAddress, FieldText(r.companyAddress), 300);
    out.AppendText(kTagCompanyPostCode, FieldText(r.companyPostCode), 30);
    out.AppendText(kTagDepartmentName, FieldText(r.departmentName), 60);
    out.AppendText(kTagFurtherText, FieldText(r.furtherText), 60);
    out.AppendText(kTagWebSite, FieldText(r.webSite), 100);
    // Each phone gets a fresh inner writer and its own container under the same tag. No count is
    // written: three phones give three kTagPhoneItem containers, an empty list gives none. E-mail
    // addresses and IM accounts follow the same pattern.
    for (const ProtoPhoneItem& p : r.phones) {
        PayloadWriter inner;
        inner.AppendText(kTagItemType, FieldText(p.type), 10);
        inner.AppendText(kTagCountryCode, FieldText(p.countryCode), 10);
        inner.AppendText(kTagAreaCode, FieldText(p.areaCode), 10);
        inner.AppendText(kTagNumber, FieldText(p.number), 20);
        inner.AppendText(kTagExtension, FieldText(p.extension), 20);
        out.AppendContainer(kTagPhoneItem, inner);
    }
    for (const ProtoEmailItem& e : r.emails) {
        PayloadWriter inner;
        inner.AppendText(kTagItemType, FieldText(e.type), 10);
        inner.AppendText(kTagEmailAddress, FieldText(e.address), 50);
        out.AppendContainer(kTagEmailItem, inner);
    }
    for (const ProtoIMItem& im : r.ims) {
        PayloadWriter inner;
        inner.AppendText(kTagItemType, FieldText(im.type), 10);
        inner.AppendText(kTagImAccount, FieldText(im.account), 50);
        out.AppendContainer(kTagImItem, inner);
    }
}

int COperateContactData::AddGroup(const char* name, int* sequence)
{
    if (!name || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    // The number is already taken and stored when an empty name is refused, so the sequence of
    // sent packets can have gaps.
    if (!*name)
        return 1;
    PayloadWriter p;
    p.AppendText(kTagName, name, kNameLimit);
    return Send(kAddGroup, *sequence, p, Route::Private);
}

int COperateContactData::ModifyGroup(int groupId, const char* name, int* sequence)
{
    if (!name || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    if (!*name)
        return 1;
    PayloadWriter p;
    p.AppendU32(kTagGroupId, uint32_t(groupId));
    p.AppendText(kTagName, name, kNameLimit);
    return Send(kModifyGroup, *sequence, p, Route::Private);
}

// A non-zero extra travels as the target group: DeleteGroup(5, &seq, 7) sends group 5 and target
// 7, while extra 0 leaves the target item out.
int COperateContactData::DeleteGroup(int groupId, int* sequence, int extra)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagGroupId, uint32_t(groupId));
    if (extra != 0)
        p.AppendU32(kTagTargetGroup, uint32_t(extra));
    return Send(kDeleteGroup, *sequence, p, Route::Private);
}

int COperateContactData::DeleteContact(int contactId, int* sequence)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagContactId, uint32_t(contactId));
    return Send(kDeleteContact, *sequence, p, Route::Private);
}

// Here extra goes out under the order tag, unlike in DeleteGroup, and 0 again omits the item.
int COperateContactData::MoveContact(int contactId, int targetGroupId, int extra, int* sequence)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagContactId, uint32_t(contactId));
    p.AppendU32(kTagTargetGroup, uint32_t(targetGroupId));
    if (extra != 0)
        p.AppendU32(kTagOrder, uint32_t(extra));
    return Send(kMoveContact, *sequence, p, Route::Private);
}

int COperateContactData::AddContact(const char* groupIdText, ProtoContactRecord* record, int* sequence)
{
    if (!groupIdText || !record || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    // Overwrites the group id in the caller's own record, so whatever it held before is lost and
    // the new value remains after the call. EncodeContactRecord reads it from there, so this must
    // come first.
    record->groupId = uint32_t(TextToInt(groupIdText));
    PayloadWriter p;
    EncodeContactRecord(p, *record, true);
    return Send(kAddContact, *sequence, p, Route::Private);
}

int COperateContactData::ModifyContact(int contactId, char flag, ProtoContactRecord* record, int* sequence)
{
    if (!record || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagContactId, uint32_t(contactId));
    // The flag goes out unchanged as one byte, ahead of the record's items.
    p.AppendByte(kTagModifyFlag, uint8_t(flag));
    EncodeContactRecord(p, *record, false);
    return Send(kModifyContact, *sequence, p, Route::Private);
}

// Common body of the private group and contact lists, which differ only in the command. A null
// time stamp is accepted and handled as an empty text.
int COperateContactData::PrivateListRequest(uint32_t command, int* sequence, const char* timeStamp)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    AppendTimeStamp(p, timeStamp);
    return Send(command, *sequence, p, Route::PrivateCompressed);
}

int COperateContactData::GetPrivateGroupList(int* sequence, const char* timeStamp)
{
    return PrivateListRequest(kPrivateGroups, sequence, timeStamp);
}

int COperateContactData::GetJoinedOrgList(int* sequence)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    return Send(kJoinedOrgs, *sequence, PayloadWriter(), Route::Private);
}

// The organisation id is used twice: as an item in the payload and as the address argument of the
// link's organisation call.
int COperateContactData::OrgListRequest(uint32_t command, const char* orgIdText, int* sequence,
    const char* timeStamp)
{
    if (!orgIdText || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    if (!*orgIdText)
        return 1;
    PayloadWriter p;
    p.AppendText(kTagOrgId, orgIdText, kIdTextLimit);
    AppendTimeStamp(p, timeStamp);
    return Send(command, *sequence, p, Route::OrgCompressed, orgIdText);
}

int COperateContactData::GetOrgDepartmentList(const char* orgIdText, int* sequence, const char* timeStamp)
{
    return OrgListRequest(kOrgDepartments, orgIdText, sequence, timeStamp);
}

int COperateContactData::GetPrivateContactList(int* sequence, const char* timeStamp)
{
    return PrivateListRequest(kPrivateContactList, sequence, timeStamp);
}

int COperateContactData::GetOrgContactIdList(const char* orgIdText, int* sequence, const char* timeStamp)
{
    return OrgListRequest(kContactIds, orgIdText, sequence, timeStamp);
}

int COperateContactData::GetPrivateContactListAsync(int pageSize, int* sequence, const char* timeStamp)
{
    if (!sequence)
        return E_POINTER;
    // A refused page size leaves *sequence untouched, so the caller must not read it after a
    // return of 1.
    if (pageSize < 1)
        return 1; // checked before a number is taken
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagPageSize, uint32_t(pageSize));
    AppendTimeStamp(p, timeStamp);
    return Send(kPrivateContactPages, *sequence, p, Route::PrivateCompressed);
}

int COperateContactData::GetOrgContactListAsync(const char* orgIdText, int pageSize, int* sequence,
    const char* timeStamp)
{
    if (!orgIdText || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    // Unlike the private variant, this test follows the taking of the number, so a refused call
    // still uses one up and stores it.
    if (!*orgIdText || pageSize < 1)
        return 1;
    PayloadWriter p;
    p.AppendText(kTagOrgId, orgIdText, kIdTextLimit);
    AppendTimeStamp(p, timeStamp);
    p.AppendU32(kTagPageSize, uint32_t(pageSize));
    return Send(kOrgContactPages, *sequence, p, Route::OrgCompressed, orgIdText);
}

int COperateContactData::GetPrivateContactIdList(int groupId, int* sequence, char flag, const char* timeStamp)
{
    if (!sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    PayloadWriter p;
    p.AppendU32(kTagGroupId, uint32_t(groupId));
    AppendTimeStamp(p, timeStamp);
    p.AppendByte(kTagIdListFlag, uint8_t(flag));
    return Send(kPrivateGroupContactIds, *sequence, p, Route::Private);
}

// Sends the same command as GetOrgContactIdList, but with a department id and a flag in the
// payload, and uncompressed. The organisation id is not part of the payload; it only reaches the
// link as the address.
int COperateContactData::GetDeptContactIdList(const char* orgIdText, const char* deptIdText, int* sequence,
    char flag, const char* timeStamp)
{
    if (!orgIdText || !deptIdText || !sequence)
        return E_POINTER;
    *sequence = TakeSequence();
    // Only the department id is tested for being empty; an empty organisation id is passed on to
    // the link.
    if (!*deptIdText)
        return 1;
    PayloadWriter p;
    p.AppendText(kTagDeptId, deptIdText, kIdTextLimit);
    AppendTimeStamp(p, timeStamp);
    p.AppendByte(kTagIdListFlag, uint8_t(flag));
    return Send(kContactIds, *sequence, p, Route::Org, orgIdText);
}

} // namespace vl::contactproto
