#include "CallRequest.h"

#include <new>

void FillCallMember(tagCallMember& member, const tagCallContact& contact, const tagPhoneInfoNode& phone, INT phoneType)
{
    member.nOrgId = contact.nOrgId;
    member.nDepartmentId = contact.nDepartmentId;
    member.nContactId = contact.nContactId;
    member.nContactType = contact.nContactType;
    member.nSex = contact.nSex;
    CopyCallText(member.TName, contact.name);
    member.nPhoneType = phoneType;
    CopyCallText(member.TCountryCode, phone.strCountryCode);
    CopyCallText(member.TAreaCode, phone.strAreaCode);
    CopyCallText(member.TPhoneNumber, phone.strPhoneNumber);
    CopyCallText(member.TExtention, phone.strExtention);
}

namespace {

tagCallRequest* NewSingleCall(const tagCallContact& contact, const tagPhoneInfoNode& phone, INT phoneType)
{
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return nullptr;
    ClearCallRequest(*request);
    request->nRequestType = kCallRequestSingle;
    request->nMemberCount = 1;
    FillCallMember(request->Members[0], contact, phone, phoneType);
    return request;
}

} // namespace

tagCallRequest* NewContactCallRequest(const tagCallContact& contact, const tagPhoneInfoNode& phone)
{
    return NewSingleCall(contact, phone, phone.nPhoneType);
}

tagCallRequest* NewRecordCallRequest(const tagCallContact& contact, const tagPhoneInfoNode& phone)
{
    if (phone.strPhoneNumber.empty())
        return nullptr;
    tagCallContact party = contact;
    party.nDepartmentId = 0;
    return NewSingleCall(party, phone, 0);
}

bool AppendGroupCallMember(tagCallRequest& request, const tagCallContact& contact, const tagPhoneInfoNode& firstPhone)
{
    if (request.nMemberCount < 0 || request.nMemberCount >= kCallRequestMaxMembers)
        return false;
    tagCallMember& member = request.Members[request.nMemberCount];
    FillCallMember(member, contact, firstPhone, 0);
    CopyCallText(member.TDepartment, contact.departmentName);
    ++request.nMemberCount;
    return true;
}
