#include "ServiceWrappers.h"

#include "QPKernel_records.h"
#include "PhoneText.h"
#include "VLContactAppCom_i.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "com/variant.h"

#include <cstdlib>

namespace shell {

namespace {

IVLContactService* Contacts()
{
    return CVLServiceLayer::GetInstance()->m_pContact;
}

CComPtr<IDataBase> Database()
{
    return CVLServiceLayer::GetInstance()->GetDataBase();
}

} // namespace

int ContactService_FindContact(LONG orgId, LONG contactId, VARIANT* contact)
{
    IVLContactService* service = Contacts();
    if (!service)
        return 0;
    return ThrowIfFailed(service->FindContact(orgId, contactId, contact)) == S_OK ? 1 : 0;
}

HRESULT ContactService_FindContactByInputPhone(const std::wstring& phone, VLSV_PHONE_INFO* formatted,
    VARIANT* contact)
{
    IVLContactService* service = Contacts();
    if (!service)
        return S_FALSE;
    CComBSTR text(phone.c_str());
    return ThrowIfFailed(service->FindContactByInputPhone(0, text, formatted, contact));
}

LONG ContactService_AddStranger(const std::wstring& phone)
{
    IVLContactService* service = Contacts();
    if (!service)
        return 0;
    CComBSTR text(phone.c_str());
    LONG id = 0;
    ThrowIfFailed(service->AddStranger(text, &id));
    return id;
}

LONG ContactService_GetTradePCodeBySubCode(LONG subCode)
{
    IVLContactService* service = Contacts();
    if (!service)
        return -1;
    LONG parent = 0;
    ThrowIfFailed(service->GetTradePCodeBySubCode(subCode, &parent));
    return parent;
}

std::wstring ContactService_TradeCodeToName(LONG code)
{
    IVLContactService* service = Contacts();
    if (!service)
        return {};
    BSTR name = nullptr;
    ThrowIfFailed(service->TradeCodeToName(code, &name));
    std::wstring out = name ? name : L"";
    SysFreeString(name);
    return out;
}

int ContactService_FormatPhoneToContact(IVLContactService* service, const std::wstring& phone,
    tagPhoneOwnerInfo* owner)
{
    if (!service || !owner)
        return 0;
    vlpf::CPhoneInfo analysed;
    if (!AnalyzePhoneWithAreaCode(phone, analysed.get()))
        return 0;
    VLSV_PHONE_INFO record {0, analysed->pCountryCode, analysed->pAreacode, analysed->pPhoneNumber,
        analysed->pExtention};
    CONTACT_PERSON person {};
    VARIANT v = vl::com::ByRefVariant(&person);
    int result = 0;
    HRESULT hr = service->FormatPhoneToContact(&record, 0, &v);
    if (hr == S_OK && vl::com::ByRefAddress(&v)) {
        owner->lOrgServerId = LONG(person.uOrgID);
        owner->lLMGroupServerId = LONG(person.uDepartmentID);
        owner->lLMServerId = LONG(person.uContactPersonID);
        owner->nContactType = person.nContactType;
        result = 1;
    }
    // The analysed texts and everything the service filled are released here.
    vlqp::FreeContactPerson(&person);
    ThrowIfFailed(hr);
    return result;
}

LONG ContactService_FindContactByPhone(const VLSV_PHONE_INFO* phone, IVLContactService* service, IContact* mine,
    std::wstring& name)
{
    if (!phone || !service)
        return 0;
    VLSV_PHONE_INFO copy {0, phone->pstrCountry, phone->pstrArea, phone->pstrPhone, phone->pstrExtend};
    VARIANT v;
    VariantInit(&v);
    ThrowIfFailed(service->FindContactByPhone(0, &copy, &v));
    auto* collection = static_cast<IContactCollect*>(vl::com::ByRefAddress(&v));
    if (!collection)
        return 0;
    LONG count = 0;
    LONG result = 0;
    collection->get_Count(&count);
    if (count > 0) {
        IContact* first = nullptr;
        collection->get_Item(0, &first);
        if (first && first != mine) {
            BSTR text = nullptr;
            first->get_Name(&text);
            name = text ? text : L"";
            SysFreeString(text);
            result = count;
        }
        // The item's reference is the caller's to release.
        if (first)
            first->Release();
    }
    collection->Release();
    return result;
}

namespace {

// Texts go to the database as BSTRs that live for the call; everything else as it is.
template <class T>
T&& In(T&& value)
{
    return std::forward<T>(value);
}
CComBSTR In(const std::wstring& text)
{
    return CComBSTR(text.c_str());
}

// The three result rules of the database calls: the method's own out value ("flag"), 1 once
// the call returned without failure ("done"), and 1 only for S_OK ("ok"). Without a database
// each gives 0.
template <class... P, class... A>
LONG Flag(HRESULT (IDataBase::*method)(P...), A&&... args)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    LONG flag = 0;
    ThrowIfFailed((db.p->*method)(In(std::forward<A>(args))..., &flag));
    return flag;
}

template <class... P, class... A>
int Done(HRESULT (IDataBase::*method)(P...), A&&... args)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    ThrowIfFailed((db.p->*method)(In(std::forward<A>(args))...));
    return 1;
}

template <class... P, class... A>
int Ok(HRESULT (IDataBase::*method)(P...), A&&... args)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    return ThrowIfFailed((db.p->*method)(In(std::forward<A>(args))...)) == S_OK ? 1 : 0;
}

} // namespace

LONG DataBase_AddCommRecord(const std::wstring& accountId, tagCommRecord* record)
{
    return Flag(&IDataBase::AddCommRecord, accountId, record);
}

LONG DataBase_IsComTxRecordExist(const std::wstring& accountId, int64_t ticketId)
{
    return Flag(&IDataBase::IsComTxRecordExist, accountId, eCommType_MultipCall, ticketId);
}

int DataBase_INSTANTMESSAGE_AddRecord(const std::wstring& accountId, tagSystemIMessageDetail* message)
{
    return Ok(&IDataBase::INSTANTMESSAGE_AddRecord, accountId, message);
}

int DataBase_GetCommRecord(tagGetCommRec_Condition* condition, tagCommRecordArray* records)
{
    return Ok(&IDataBase::GetCommRecord, condition, records);
}

LONG DataBase_GetCommRecordCount(tagGetCommRec_Condition* condition)
{
    return Flag(&IDataBase::GetCommRecordCount, condition);
}

void DataBase_BeginDBTransact()
{
    Done(&IDataBase::BeginDBTransact);
}

void DataBase_EndDBTransact()
{
    Done(&IDataBase::EndDBTransact);
}

// ---- short messages ---------------------------------------------------------------------------

LONG DataBase_SM_SetRecordStatusAndTimerBySMRequest(const std::wstring& messageId, LONG status)
{
    return Flag(&IDataBase::SM_SetRecordStatusAndTimerBySMRequest, int32_t(status), messageId);
}

LONG DataBase_SM_GetRecordByMessageId(const std::wstring& messageId, tagComSMessage* message)
{
    return Flag(&IDataBase::SM_GetRecordByMessageId, messageId, message);
}

LONG DataBase_SM_SetRecordReadByMessageId(const std::wstring& messageId, LONG status)
{
    return Flag(&IDataBase::SM_SetRecordReadByMessageId, int32_t(status), messageId);
}

LONG DataBase_SM_UpdateRecordReadStatusByMessageId(const std::wstring& messageId)
{
    return Flag(&IDataBase::SM_UpdateRecordReadStatusByMessageId, messageId, int32_t(1));
}

int DataBase_SM_AddRecord(tagComSMessage* message)
{
    return Done(&IDataBase::SM_AddRecord, message);
}

int DataBase_SM_DeleteRecordByMessageId(const std::wstring& messageId)
{
    return Done(&IDataBase::SM_DeleteRecordByMessageId, messageId);
}

LONG DataBase_SM_FindPhoneNumRecord(const std::wstring& accountId, LONG orgId, LONG* contactId,
    const std::wstring& phone)
{
    return Flag(&IDataBase::SM_FindPhoneNumRecord, accountId, orgId, contactId, phone, int32_t(1));
}

LONG DataBase_SM_GetSMessageRecordByContent(const std::wstring& accountId, const std::wstring& messageId,
    const std::wstring& text)
{
    return Flag(&IDataBase::SM_GetSMessageRecordByContent, accountId, messageId, text);
}

LONG DataBase_SM_GetSMessageRecordByTimer(const std::wstring& accountId, const std::wstring& messageId,
    const std::wstring& earliest, const std::wstring& latest)
{
    return Flag(&IDataBase::SM_GetSMessageRecordByTimer, accountId, messageId, earliest, latest);
}

int DataBase_SM_GetNoReadRecordListByMessageId(const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& phone, tagComSMessageArray* messages)
{
    return Done(&IDataBase::SM_GetNoReadRecordListByMessageId, accountId, orgId, contactId, phone, int32_t(1),
        messages);
}

int DataBase_SM_GetRecordList(tagGetSMRec_Condition* condition, tagComSMessageArray* messages)
{
    return Done(&IDataBase::SM_GetRecordList, condition, messages);
}

int DataBase_SM_GetSMessageRecordStateByMessageId(const std::wstring& messageId, int32_t* state)
{
    LONG found = 0;
    return Done(&IDataBase::SM_GetSMessageRecordStateByMessageId, messageId, state, &found);
}

int DataBase_SM_GetAllRecordNumByLMServerId(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    LONG messageType)
{
    LONG found = 0;
    return Done(&IDataBase::SM_GetAllRecordNumByLMServerId, count, accountId, orgId, contactId,
               int32_t(messageType), &found);
}

int DataBase_SM_GetAllRecordNumByPhone(UINT* count, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone)
{
    LONG found = 0;
    return Done(&IDataBase::SM_GetAllRecordNumByPhone, count, accountId, orgId, phone, &found);
}

int DataBase_SM_GetAllGroupRecordNum(UINT* count, const std::wstring& accountId, LONG orgId, LONG messageType)
{
    LONG found = 0;
    return Done(&IDataBase::SM_GetAllGroupRecordNum, count, accountId, orgId, int32_t(messageType), &found);
}

int DataBase_SM_GetRecordListByStrangerDataTime(UINT first, UINT last, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone, LONG localId, const std::wstring& earliest, const std::wstring& latest,
    tagComSMessageArray* messages)
{
    return Done(&IDataBase::SM_GetRecordListByStrangerDataTime, first, last, accountId, orgId, phone,
        int32_t(localId), earliest, latest, messages);
}

int DataBase_SM_GetRecordListByStrangerCantant(UINT first, UINT last, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone, LONG localId, const std::wstring& content, tagComSMessageArray* messages)
{
    return Done(&IDataBase::SM_GetRecordListByStrangerCantant, first, last, accountId, orgId, phone,
        int32_t(localId), content, messages);
}

LONG DataBase_SM_GetRecordCountByContant(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& content)
{
    return Flag(&IDataBase::SM_GetRecordCountByContant, count, accountId, orgId, contactId, content);
}

LONG DataBase_SM_GetRecordCountByDateTime(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& earliest, const std::wstring& latest)
{
    return Flag(&IDataBase::SM_GetRecordCountByDateTime, count, accountId, orgId, contactId, earliest, latest);
}

// ---- group messages ---------------------------------------------------------------------------

std::wstring DataBase_MSM_GetTalkingIdByMessageId(const std::wstring& accountId, const std::wstring& messageId)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return {};
    BSTR talkingId = nullptr;
    HRESULT hr = db->MSM_GetTalkingIdByMessageId(In(accountId), In(messageId), &talkingId);
    std::wstring out = talkingId ? talkingId : L"";
    SysFreeString(talkingId);
    ThrowIfFailed(hr);
    return out;
}

int DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(const std::wstring& accountId, const std::wstring& talkingId,
    int32_t* count)
{
    return Done(&IDataBase::MSM_GetMoreSMessageRecordNumByTalkingId, accountId, talkingId, count);
}

int DataBase_MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType field, const std::wstring& accountId,
    const std::wstring& talkingId, tagStrArray* texts)
{
    return Done(&IDataBase::MSM_GetAllMsgIdOrNameByTalkingId, field, accountId, talkingId, texts);
}

LONG DataBase_MSM_DeleteMoreSMessageRecordByTalkingID(const std::wstring& accountId, const std::wstring& sessionId)
{
    return Flag(&IDataBase::MSM_DeleteMoreSMessageRecordByTalkingID, accountId, sessionId);
}

int DataBase_MSM_GetAllMoreSMRecordListWhereRepeatLeave(const std::wstring& accountId, const std::wstring& sessionId,
    const std::wstring& talkingId, tagComMoreSMessage* record)
{
    return Done(&IDataBase::MSM_GetAllMoreSMRecordListWhereRepeatLeave, accountId, sessionId, talkingId, record);
}

int DataBase_MSM_GetAllTalking(const std::wstring& accountId, const std::wstring& sessionId, tagStrArray* talkingIds)
{
    return Done(&IDataBase::MSM_GetAllTalking, accountId, sessionId, talkingIds);
}

int DataBase_MSM_GetAllMessageIdbyTalking(const std::wstring& accountId, const std::wstring& talkingId,
    const std::wstring& phone, tagStrArray* messageIds)
{
    return Done(&IDataBase::MSM_GetAllMessageIdbyTalking, accountId, talkingId, phone, messageIds);
}

LONG DataBase_MSM_GetAllNameByTalkingId(const std::wstring& accountId, const std::wstring& talkingId,
    tagStrArray* names, tagStrArray* phones)
{
    return Flag(&IDataBase::MSM_GetAllNameByTalkingId, accountId, talkingId, names, phones);
}

int DataBase_MSM_AddRecord(tagComMoreSMessage* record)
{
    return Done(&IDataBase::MSM_AddRecord, record);
}

LONG DataBase_MSM_SaveMoreSMessageIdResult(const std::wstring& accountId, const std::wstring& talkingId,
    const std::wstring& result)
{
    return Flag(&IDataBase::MSM_SaveMoreSMessageIdResult, accountId, talkingId, result);
}

} // namespace shell
