// One free function per contact-service and database method the windows call, over the
// pointers the service layer holds: texts in as wide strings, simple results out. A missing
// pointer gives the neutral value; a failed result code raises the interface's COM error.
#pragma once

#include "DataBase_i.h"
#include "VLServiceM_records.h"

#include <string>

struct IContact;

namespace shell {

// The owner of a phone as the contact service reports it.
struct tagPhoneOwnerInfo {
    LONG lOrgServerId;
    LONG lLMGroupServerId;
    LONG lLMServerId;
    INT nContactType;
};

int ContactService_FindContact(LONG orgId, LONG contactId, VARIANT* contact);
HRESULT ContactService_FindContactByInputPhone(const std::wstring& phone, VLSV_PHONE_INFO* formatted,
    VARIANT* contact);
LONG ContactService_AddStranger(const std::wstring& phone);
LONG ContactService_GetTradePCodeBySubCode(LONG subCode);
std::wstring ContactService_TradeCodeToName(LONG code);
int ContactService_FormatPhoneToContact(IVLContactService* service, const std::wstring& phone,
    tagPhoneOwnerInfo* owner);
// The number of contacts with the phone; the first one's name goes to `name` unless it is
// the contact the caller already has.
LONG ContactService_FindContactByPhone(const VLSV_PHONE_INFO* phone, IVLContactService* service, IContact* mine,
    std::wstring& name);

// Database calls. Results: "flag" rows pass the method's own out value on; the others give 1
// once the call returned without failure, or, where said, only for S_OK.
LONG DataBase_AddCommRecord(const std::wstring& accountId, tagCommRecord* record);
// Asks about multi-party call records (type 5) whatever the caller's record is.
LONG DataBase_IsComTxRecordExist(const std::wstring& accountId, int64_t ticketId);
// 1 only for S_OK.
int DataBase_INSTANTMESSAGE_AddRecord(const std::wstring& accountId, tagSystemIMessageDetail* message);
// 1 only for S_OK.
int DataBase_GetCommRecord(tagGetCommRec_Condition* condition, tagCommRecordArray* records);
LONG DataBase_GetCommRecordCount(tagGetCommRec_Condition* condition);
void DataBase_BeginDBTransact();
void DataBase_EndDBTransact();

// Short messages.
LONG DataBase_SM_SetRecordStatusAndTimerBySMRequest(const std::wstring& messageId, LONG status);
LONG DataBase_SM_GetRecordByMessageId(const std::wstring& messageId, tagComSMessage* message);
LONG DataBase_SM_SetRecordReadByMessageId(const std::wstring& messageId, LONG status);
// Marks the message read.
LONG DataBase_SM_UpdateRecordReadStatusByMessageId(const std::wstring& messageId);
int DataBase_SM_AddRecord(tagComSMessage* message);
int DataBase_SM_DeleteRecordByMessageId(const std::wstring& messageId);
// Looks among the messages of status 1; the contact id is in and out.
LONG DataBase_SM_FindPhoneNumRecord(const std::wstring& accountId, LONG orgId, LONG* contactId,
    const std::wstring& phone);
LONG DataBase_SM_GetSMessageRecordByContent(const std::wstring& accountId, const std::wstring& messageId,
    const std::wstring& text);
LONG DataBase_SM_GetSMessageRecordByTimer(const std::wstring& accountId, const std::wstring& messageId,
    const std::wstring& earliest, const std::wstring& latest);
// The unread messages only.
int DataBase_SM_GetNoReadRecordListByMessageId(const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& phone, tagComSMessageArray* messages);
int DataBase_SM_GetRecordList(tagGetSMRec_Condition* condition, tagComSMessageArray* messages);
int DataBase_SM_GetSMessageRecordStateByMessageId(const std::wstring& messageId, int32_t* state);
int DataBase_SM_GetAllRecordNumByLMServerId(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    LONG messageType);
int DataBase_SM_GetAllRecordNumByPhone(UINT* count, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone);
int DataBase_SM_GetAllGroupRecordNum(UINT* count, const std::wstring& accountId, LONG orgId, LONG messageType);
int DataBase_SM_GetRecordListByStrangerDataTime(UINT first, UINT last, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone, LONG localId, const std::wstring& earliest, const std::wstring& latest,
    tagComSMessageArray* messages);
int DataBase_SM_GetRecordListByStrangerCantant(UINT first, UINT last, const std::wstring& accountId, LONG orgId,
    const std::wstring& phone, LONG localId, const std::wstring& content, tagComSMessageArray* messages);
LONG DataBase_SM_GetRecordCountByContant(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& content);
LONG DataBase_SM_GetRecordCountByDateTime(UINT* count, const std::wstring& accountId, LONG orgId, LONG contactId,
    const std::wstring& earliest, const std::wstring& latest);

// Group messages.
// Empty when the message belongs to no group send (or without a database).
std::wstring DataBase_MSM_GetTalkingIdByMessageId(const std::wstring& accountId, const std::wstring& messageId);
int DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(const std::wstring& accountId, const std::wstring& talkingId,
    int32_t* count);
int DataBase_MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType field, const std::wstring& accountId,
    const std::wstring& talkingId, tagStrArray* texts);
LONG DataBase_MSM_DeleteMoreSMessageRecordByTalkingID(const std::wstring& accountId, const std::wstring& sessionId);
int DataBase_MSM_GetAllMoreSMRecordListWhereRepeatLeave(const std::wstring& accountId, const std::wstring& sessionId,
    const std::wstring& talkingId, tagComMoreSMessage* record);
int DataBase_MSM_GetAllTalking(const std::wstring& accountId, const std::wstring& sessionId, tagStrArray* talkingIds);
int DataBase_MSM_GetAllMessageIdbyTalking(const std::wstring& accountId, const std::wstring& talkingId,
    const std::wstring& phone, tagStrArray* messageIds);
LONG DataBase_MSM_GetAllNameByTalkingId(const std::wstring& accountId, const std::wstring& talkingId,
    tagStrArray* names, tagStrArray* phones);
int DataBase_MSM_AddRecord(tagComMoreSMessage* record);
LONG DataBase_MSM_SaveMoreSMessageIdResult(const std::wstring& accountId, const std::wstring& talkingId,
    const std::wstring& result);

} // namespace shell
