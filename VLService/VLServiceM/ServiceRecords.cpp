/*
 * Deep-copies the message records that outlive the event delivering them, and frees both those
 * copies and the account and card records filled for callers. Two ownership schemes meet here:
 * copied requests are heap records that their Free function deletes, while the account and card
 * records belong to the caller and are only emptied. Their texts differ as well, BSTRs in the
 * account and cards and not in the requests, so a record must go to its own Free function.
 */
#include "VLServiceM_records.h"

#include "com/runtime.h"

#include <array>

namespace vlsm {

namespace {

// Yields the addresses of the four text fields, not the texts, so a helper can replace or clear
// the pointers inside the record itself. The array must not outlive the phone record.
std::array<LPWSTR*, 4> PhoneTexts(VLSV_PHONE_INFO& phone)
{
    return {&phone.pstrCountry, &phone.pstrArea, &phone.pstrPhone, &phone.pstrExtend};
}

// A fixed text array copied whole keeps its last character a terminator.
template <size_t N>
void Terminate(WCHAR (&text)[N])
{
    text[N - 1] = 0;
}

// Passed to vl::FreeTexts for records whose texts came from SysAllocString; a BSTR has to go back
// through SysFreeString, which accepts null.
void FreeBstr(void* text)
{
    SysFreeString(static_cast<BSTR>(text));
}

} // namespace

void FreeServicePhone(VLSV_PHONE_INFO* phone)
{
    if (!phone)
        return;
    // The record is zeroed after its texts are freed, so freeing the same phone twice finds only
    // null pointers.
    vl::FreeTexts(PhoneTexts(*phone));
    *phone = {};
}

tagVLMSG_INTER_POP_REQUEST* CopyPopRequest(const tagVLMSG_INTER_POP_REQUEST* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (!copy)
        return nullptr;
    copy->PhoneDetail.nPhoneType = 0;
    // The copy holds no object until its texts are its own, so the failure path below has no
    // reference to give back.
    copy->pObject = nullptr;
    if (!vl::OwnTaskTexts(PhoneTexts(copy->PhoneDetail))) {
        delete copy;
        return nullptr;
    }
    // The copy outlives the event that carried the object, so it holds its own reference.
    copy->pObject = source->pObject;
    if (copy->pObject)
        copy->pObject->AddRef();
    return copy;
}

tagVLMSG_INTER_MEMO_REQUEST* CopyMemoRequest(const tagVLMSG_INTER_MEMO_REQUEST* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (!copy)
        return nullptr;
    Terminate(copy->TLMName);
    Terminate(copy->TOrgName);
    Terminate(copy->TDepartment);
    copy->PhoneItem.nPhoneType = 0;
    if (!vl::OwnTaskTexts(PhoneTexts(copy->PhoneItem))) {
        delete copy;
        return nullptr;
    }
    return copy;
}

tagVLMSG_INTER_MCR_REQUEST* CopyMcrRequest(const tagVLMSG_INTER_MCR_REQUEST* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy)
        Terminate(copy->TDescription);
    return copy;
}

tagVLMSG_SHORT_MSG* CopyShortMessage(const tagVLMSG_SHORT_MSG* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy && !vl::OwnTaskTexts(std::array {&copy->pstrSendUser, &copy->pstrSendTime, &copy->pstrMsgContent})) {
        delete copy;
        return nullptr;
    }
    return copy;
}

tagVLQD_NEW_TASK* CopyQuickDialTask(const tagVLQD_NEW_TASK* source)
{
    return vl::NewRecordCopy(source);
}

void FreePopRequest(tagVLMSG_INTER_POP_REQUEST* request)
{
    if (!request)
        return;
    FreeServicePhone(&request->PhoneDetail);
    // Balances the AddRef taken in CopyPopRequest.
    if (request->pObject)
        request->pObject->Release();
    delete request;
}

void FreeMemoRequest(tagVLMSG_INTER_MEMO_REQUEST* request)
{
    if (!request)
        return;
    FreeServicePhone(&request->PhoneItem);
    delete request;
}

void FreeMcrRequest(tagVLMSG_INTER_MCR_REQUEST* request)
{
    delete request;
}

void FreeShortMessage(tagVLMSG_SHORT_MSG* message)
{
    if (!message)
        return;
    vl::FreeTexts(std::array {&message->pstrSendUser, &message->pstrSendTime, &message->pstrMsgContent});
    delete message;
}

void FreeQuickDialTask(tagVLQD_NEW_TASK* task)
{
    delete task;
}

// Empties the record but does not delete it, since the caller supplied it to GetSimpleDisplayInfo.
// A new BSTR field must be added to these lists, or the zeroing below loses its pointer and leaks
// the text.
void FreeAccountSimpleInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info)
{
    if (!info)
        return;
    vl::FreeTexts(std::array {&info->Name, &info->Identity, &info->RegistMobile}, FreeBstr);
    vl::FreeTexts(PhoneTexts(info->ListenPhone), FreeBstr);
    vl::FreeTexts(PhoneTexts(info->DisplayPhone), FreeBstr);
    *info = {};
}

void FreePersonCard(tagVLAC_PERSON_CARD* card)
{
    if (!card)
        return;
    vl::FreeTexts(std::array {&card->Name, &card->VLNumber, &card->SubNumber, &card->MainNumber, &card->Department, &card->Mobile,
                  &card->OfficePhone, &card->HomePhone, &card->Email, &card->Address},
        FreeBstr);
    *card = {};
}

void FreeEnterpriseCard(tagVLAC_ENTERPRISE_CARD* card)
{
    if (!card)
        return;
    vl::FreeTexts(std::array {&card->Name, &card->OrgName, &card->Department, &card->Situation, &card->VLNumber, &card->SubNumber,
                  &card->MainNumber, &card->Mobile, &card->Phone, &card->Fax, &card->IM, &card->Email,
                  &card->WebSite, &card->AddressDetail},
        FreeBstr);
    *card = {};
}

} // namespace vlsm
