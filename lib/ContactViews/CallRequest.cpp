/*
 * Builds call members and heap call records from a contact row and a phone. Both single-call
 * makers end in NewSingleCall, which clears a new record before FillCallMember writes its one
 * member; the group append instead fills the next slot of a record that its caller has already
 * begun.
 */
#include "CallRequest.h"

#include <new>

void FillCallMember(tagCallMember& member, const tagCallContact& contact, const tagPhoneInfoNode& phone, INT phoneType)
{
    member.nOrgId = contact.nOrgId;
    member.nDepartmentId = contact.nDepartmentId;
    member.nContactId = contact.nContactId;
    member.nContactType = contact.nContactType;
    member.nSex = contact.nSex;
    vl::CopyText(member.TName, contact.name);
    member.nPhoneType = phoneType;
    vl::CopyText(member.TCountryCode, phone.strCountryCode);
    vl::CopyText(member.TAreaCode, phone.strAreaCode);
    vl::CopyText(member.TPhoneNumber, phone.strPhoneNumber);
    vl::CopyText(member.TExtention, phone.strExtention);
}

namespace {

tagCallRequest* NewSingleCall(const tagCallContact& contact, const tagPhoneInfoNode& phone, INT phoneType)
{
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return nullptr;
    // Construction leaves Members uninitialised and FillCallMember skips the organisation name,
    // department name and head image, so without this those fields would hold leftover heap
    // contents.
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
    // The department id is dropped on a copy, so the caller's contact keeps its own.
    tagCallContact party = contact;
    party.nDepartmentId = 0;
    return NewSingleCall(party, phone, 0);
}

bool AppendGroupCallMember(tagCallRequest& request, const tagCallContact& contact, const tagPhoneInfoNode& firstPhone)
{
    // At a count of 4 the last slot, Members[4], is filled and the count becomes 5; the next call
    // returns here before anything is written.
    if (request.nMemberCount < 0 || request.nMemberCount >= kCallRequestMaxMembers)
        return false;
    tagCallMember& member = request.Members[request.nMemberCount];
    FillCallMember(member, contact, firstPhone, 0);
    vl::CopyText(member.TDepartment, contact.departmentName);
    ++request.nMemberCount;
    return true;
}
