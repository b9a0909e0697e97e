/*
 * Moves user, phone, organisation and notice data between the protocol's records, the layer's
 * records and the UserDetail the layer keeps. Incoming records become UserDetail values that own
 * their strings and lists; from there DetailCopyOut writes task-allocator copies for a caller, and
 * DetailToProto builds a protocol record that borrows its memory from a ProtoDetailHolder. The
 * Free functions at the end release the texts, lists and blocks inside layer records, and two of
 * them release the record as well. What a function frees must therefore match how the record was
 * allocated.
 */
#include "LayerRecords.h"

#include <array>
#include <cwchar>

namespace vlau {

LPWSTR TaskText(const wchar_t* s)
{
    // An empty text becomes null, and Text() turns null back into an empty string, so a missing
    // text and an empty one cannot be told apart after a round trip.
    if (!s || !*s)
        return nullptr;
    return vl::com::TaskStrDup(s);
}

tagVLALayerPhoneNode PhoneFromProto(const tagVLAPPhoneNode& p)
{
    // The zeroed start means that any field not assigned below reads as 0.
    tagVLALayerPhoneNode n {};
    n.llOrgId = p.llOrgId;
    n.llUserId = p.llUserId;
    n.llMainKeyId = p.llMainKeyId;
    n.nType = p.nType;
    CopyText(n.TCountryCode, p.pstrCountryCode);
    CopyText(n.TAreaCode, p.pstrAreaCode);
    CopyText(n.TPhoneNumber, p.pstrPhoneNumber);
    CopyText(n.TExtention, p.pstrExtention);
    CopyText(n.TShowNumber, p.pstrShowNumber);
    n.bBind = p.bBind;
    n.bValidation = p.bValidation;
    n.bIsHardSeatPhone = p.bIsHardSeatPhone;
    n.bIsAnswerPhone = p.bIsAnswerPhone;
    n.bUPSMessageRecver = p.bUPSMessageRecver;
    return n;
}

tagVLALayerOutPhone OutPhoneFromProto(const tagVLAPOutPhone& p)
{
    tagVLALayerOutPhone n {};
    n.llOrgId = p.llOrgId;
    n.llUserId = p.llUserId;
    n.llMainKeyId = p.llMainKeyId;
    n.llBelongServerId = p.llBelongServerId;
    // The number is cast without a range check, so a type the enum does not name passes through
    // unchanged.
    n.eType = tagEVLALayerOutPhoneType(p.nType);
    CopyText(n.TCountryCode, p.pstrCountryCode);
    CopyText(n.TAreaCode, p.pstrAreaCode);
    CopyText(n.TPhoneNumber, p.pstrPhoneNumber);
    CopyText(n.TExtention, p.pstrExtention);
    CopyText(n.TDisplyNumber, p.pstrShowNumber);
    n.bBind = p.bBind;
    // Only the low byte is kept: a status of 258 (0x0102) is stored as 2, and OutPhoneToProto
    // later sends back 2.
    n.bStatus = BYTE(p.nStatus & 0xFF);
    return n;
}

tagVLALayerIMNode IMFromProto(const tagVLAPIMNode& p)
{
    tagVLALayerIMNode n {};
    n.llOrgId = p.llOrgId;
    n.llUserId = p.llUserId;
    n.llMainKeyId = p.llMainKeyId;
    n.nType = p.nType;
    CopyText(n.TIM, p.pstrAccount);
    return n;
}

tagVLALayerEmailNode EmailFromProto(const tagVLAPEmailNode& p)
{
    tagVLALayerEmailNode n {};
    n.llOrgId = p.llOrgId;
    n.llUserId = p.llUserId;
    n.llMainKeyId = p.llMainKeyId;
    n.nType = p.nType;
    CopyText(n.TEmail, p.pstrAccount);
    n.bActivation = p.bActivation;
    return n;
}

tagVLALayerXrcDistAccountDetail XrcAccountFromProto(const tagVLAPXrcDistributeAccountDetail& p)
{
    tagVLALayerXrcDistAccountDetail n {};
    CopyText(n.TAccount, p.pstrAccount);
    CopyText(n.TPassword, p.pstrPassword);
    n.llBelongServerId = p.llBelongServerId;
    n.bDefaultServer = p.bDefaultServer;
    return n;
}

tagVLALayerXrcDistIpDetail XrcServerFromProto(const tagVLAPXrcDistributeIpDetail& p)
{
    tagVLALayerXrcDistIpDetail n {};
    n.llIpAddressId = p.llId;
    CopyText(n.TXrcIp, p.pstrXrcIp);
    n.uPort = p.uPort;
    n.llBelongServerId = p.llBelongServerId;
    return n;
}

// The returned record only borrows its strings: they are freed when `texts` is destroyed, so the
// record must not be used after that. An empty text goes out as a null pointer, and nType is
// narrowed to 16 bits.
tagVLAPPhoneNode PhoneToProto(const tagVLALayerPhoneNode& n, TaskTexts& texts)
{
    tagVLAPPhoneNode p {};
    p.llOrgId = n.llOrgId;
    p.llUserId = n.llUserId;
    p.llMainKeyId = n.llMainKeyId;
    p.pstrCountryCode = texts(n.TCountryCode);
    p.pstrAreaCode = texts(n.TAreaCode);
    p.pstrPhoneNumber = texts(n.TPhoneNumber);
    p.pstrExtention = texts(n.TExtention);
    p.pstrShowNumber = texts(n.TShowNumber);
    p.nType = SHORT(n.nType);
    p.bBind = n.bBind;
    p.bValidation = n.bValidation;
    p.bIsHardSeatPhone = n.bIsHardSeatPhone;
    p.bIsAnswerPhone = n.bIsAnswerPhone;
    p.bUPSMessageRecver = n.bUPSMessageRecver;
    return p;
}

tagVLAPOutPhone OutPhoneToProto(const tagVLALayerOutPhone& n, TaskTexts& texts)
{
    tagVLAPOutPhone p {};
    p.llMainKeyId = n.llMainKeyId;
    p.llUserId = n.llUserId;
    p.llOrgId = n.llOrgId;
    p.llBelongServerId = n.llBelongServerId;
    p.pstrCountryCode = texts(n.TCountryCode);
    p.pstrAreaCode = texts(n.TAreaCode);
    p.pstrPhoneNumber = texts(n.TPhoneNumber);
    p.pstrExtention = texts(n.TExtention);
    p.pstrShowNumber = texts(n.TDisplyNumber);
    p.nType = SHORT(n.eType);
    p.bBind = n.bBind;
    p.nStatus = n.bStatus;
    return p;
}

namespace {

template <class T>
std::vector<T> LayerList(const T* items, INT count)
{
    // A null pointer or a count of zero or less gives an empty list, the same rule ListFromProto
    // applies to protocol arrays.
    if (!items || count <= 0)
        return {};
    return std::vector<T>(items, items + count);
}

// The fields both detail records name alike: the id, the numbers and the texts.
template <class Record>
UserDetail DetailFields(const Record& d)
{
    // UserDetail starts both phone flags at 1, but the number list below includes them, so a 0 in
    // the source record replaces that default.
    UserDetail u;
    u.llUserDetailId = d.llUserDetailId;
// VLAU_COPY is defined twice because numbers are assigned directly while texts go through Text(),
// which accepts null. The field lists in the header expand to one assignment per name, so a field
// added there reaches each conversion that uses the list.
#define VLAU_COPY(f) u.f = d.f;
    VLAU_LADETAIL_NUMBERS(VLAU_COPY)
#undef VLAU_COPY
#define VLAU_COPY(f) u.f = Text(d.f);
    VLAU_LADETAIL_TEXTS(VLAU_COPY)
#undef VLAU_COPY
    return u;
}

} // namespace

UserDetail DetailFromProto(const tagVLAPLADetail& d)
{
    UserDetail u = DetailFields(d);
    u.phones = ListFromProto<tagVLALayerPhoneNode>(d.PhoneArray, PhoneFromProto);
    u.ims = ListFromProto<tagVLALayerIMNode>(d.IMArray, IMFromProto);
    u.emails = ListFromProto<tagVLALayerEmailNode>(d.EmailArray, EmailFromProto);
    return u;
}

// The strings and nodes are copied, so the result does not depend on `d`, whose memory stays with
// its owner.
UserDetail DetailFromLayer(const tagVLALayerLADetail& d)
{
    UserDetail u = DetailFields(d);
    u.phones = LayerList(d.PhoneArray.pArray, d.PhoneArray.nSize);
    u.ims = LayerList(d.IMArray.pArray, d.IMArray.nSize);
    u.emails = LayerList(d.EmailArray.pArray, d.EmailArray.nSize);
    return u;
}

// The caller must pass a record whose texts and arrays hold nothing to keep: text pointers are
// overwritten without being freed. WriteArray leaves an array record untouched when the list is
// empty or the allocation fails, so the arrays should come in zeroed, or old counts and pointers
// would remain.
void DetailCopyOut(const UserDetail& u, tagVLALayerLADetail* out)
{
    if (!out)
        return;
    out->llUserDetailId = u.llUserDetailId;
#define VLAU_COPY(f) out->f = u.f;
    VLAU_LADETAIL_NUMBERS(VLAU_COPY)
#undef VLAU_COPY
#define VLAU_COPY(f) out->f = TaskText(u.f);
    VLAU_LADETAIL_TEXTS(VLAU_COPY)
#undef VLAU_COPY
    WriteArray(&out->PhoneArray, u.phones);
    WriteArray(&out->IMArray, u.ims);
    WriteArray(&out->EmailArray, u.emails);
}

// `hold` must start empty and outlive the returned record. Nodes are appended to its vectors and
// the counts are taken from the full vector sizes, so a holder used twice would send the earlier
// entries again.
tagVLAPLADetail DetailToProto(const UserDetail& u, ProtoDetailHolder& hold)
{
    tagVLAPLADetail p {};
    p.llUserDetailId = u.llUserDetailId;
#define VLAU_COPY(f) p.f = u.f;
    VLAU_LADETAIL_NUMBERS(VLAU_COPY)
#undef VLAU_COPY
#define VLAU_COPY(f) p.f = hold.texts(u.f.c_str());
    VLAU_LADETAIL_TEXTS(VLAU_COPY)
#undef VLAU_COPY
    for (const auto& n : u.phones)
        hold.phones.push_back(PhoneToProto(n, hold.texts));
    // These braces fill the protocol node by member order, so the values must stay in the order in
    // which the record declares its fields.
    for (const auto& n : u.ims)
        hold.ims.push_back({n.llOrgId, n.llUserId, n.llMainKeyId, SHORT(n.nType), hold.texts(n.TIM)});
    for (const auto& n : u.emails)
        hold.emails.push_back(
            {n.llOrgId, n.llUserId, n.llMainKeyId, SHORT(n.nType), hold.texts(n.TEmail), BYTE(n.bActivation)});
    // The array pointers are taken only after the last push_back, because a growing vector moves
    // its storage and would leave an earlier pointer dangling. An empty list is sent as {0, null}.
    p.PhoneArray = {INT(hold.phones.size()), hold.phones.empty() ? nullptr : hold.phones.data()};
    p.IMArray = {INT(hold.ims.size()), hold.ims.empty() ? nullptr : hold.ims.data()};
    p.EmailArray = {INT(hold.emails.size()), hold.emails.empty() ? nullptr : hold.emails.data()};
    return p;
}

namespace {

// One list of text fields serves both copying and freeing, so the two cannot drift apart. It holds
// the addresses of the pointers inside `n` and is usable only while `n` exists.
std::array<LPWSTR*, 7> NoticeTexts(tagVLALayerIMNoticeMessage& n)
{
    tagVLALayerIMessageDetail& d = n.IMessageDetail;
    return {&d.pstrAreaCode, &d.pstrCountryType, &d.pstrShortName, &d.pstrMsgTitle, &d.pstrInstantMsgContent,
        &n.pstrViewUrl, &n.pstrCreateTime};
}

} // namespace

// Returns null when the record copy or the copying of its texts fails. A copy that succeeds is to
// be released with FreeNoticeMessage.
tagVLALayerIMNoticeMessage* CopyNoticeMessage(const tagVLALayerIMNoticeMessage* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy && !vl::OwnTaskTexts(NoticeTexts(*copy))) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void FreeNoticeMessage(tagVLALayerIMNoticeMessage* notice)
{
    if (!notice)
        return;
    // The texts go first because their pointers are stored in the record. The record itself is
    // released with delete, so a notice from the task allocator must not be passed here.
    vl::FreeTexts(NoticeTexts(*notice));
    delete notice;
}

} // namespace vlau

namespace vlau {

void FreeLayerDetail(tagVLALayerLADetail* d)
{
    if (!d)
        return;
    // This list is written by hand and has to match VLAU_LADETAIL_TEXTS: a text added there but
    // not here would leak. The record itself is not freed, since it may be a member or a block
    // that the caller releases.
    vl::FreeTexts(std::array {&d->pstrName, &d->pstrBirthdayDT, &d->pstrFamilyAddr, &d->pstrFamilyPostCode,
        &d->pstrCompanyName, &d->pstrCompanyNameAbbreciation, &d->pstrCompanyAddr, &d->pstrCompanyPostCode,
        &d->pstrDepartment, &d->pstrHeadShip, &d->pstrPosition, &d->pstrProfession, &d->pstrRemark});
    FreeList(&d->PhoneArray);
    FreeList(&d->IMArray);
    FreeList(&d->EmailArray);
}

void FreeOrgDetail(tagVLALayerOrgDetail* d)
{
    if (d)
        vl::FreeTexts(std::array {&d->pstrName, &d->pstrShortName, &d->pstrWebsite, &d->pstrOrgAddress});
}

void FreeOrgArray(tagVLALayerOrgArray* list)
{
    if (!list)
        return;
    // Each entry's texts must be freed before the block that holds their pointers. The pArray test
    // keeps a record with a positive count but no block from being read.
    for (INT i = 0; i < list->nSize && list->pArray; ++i)
        FreeOrgDetail(&list->pArray[i]);
    // The record is zeroed afterwards, so a second call finds no entries and passes null to
    // CoTaskMemFree, which does nothing.
    CoTaskMemFree(list->pArray);
    *list = {};
}

void FreeMobileDetail(tagVLALayerMobileDetail* d)
{
    if (d)
        vl::FreeTexts(std::array {&d->pstrProvinceName, &d->pstrCityName, &d->pstrBossType, &d->pstrMobileType});
}

// Works from the inside out: the detail's contents, the detail block, the texts and lists, and the
// request last, because it holds the pointers to the others. Unlike a notice, the request must
// come from the task allocator. A request without a user detail is accepted, as both calls on
// pUserDetail take null.
void FreeUpdateRequest(tagVLALayerUpdateUDetailAndConfigure* request)
{
    if (!request)
        return;
    FreeLayerDetail(request->pUserDetail);
    CoTaskMemFree(request->pUserDetail);
    vl::FreeTexts(std::array {&request->pstrOldPassword, &request->pstrNewPassword, &request->pstrDefaultAreaCode});
    FreeListBlock(request->pSMSReciveTypeArray);
    FreeListBlock(request->pSMSReciveMobileArray);
    CoTaskMemFree(request);
}

} // namespace vlau
