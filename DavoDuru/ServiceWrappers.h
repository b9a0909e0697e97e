// One free function per contact-service and database method the windows call, over the
// pointers the service layer holds: texts in as wide strings, simple results out. A missing
// pointer gives the neutral value; a failed result code raises the interface's COM error.
#pragma once

#include "DataBase_i.h"
#include "VLServiceM_i.h"

#include <string>

struct IContact;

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

LONG DataBase_AddCommRecord(const std::wstring& accountId, tagCommRecord* record);
// Asks about multi-party call records (type 5) whatever the caller's record is.
LONG DataBase_IsComTxRecordExist(const std::wstring& accountId, int64_t ticketId);
int DataBase_INSTANTMESSAGE_AddRecord(const std::wstring& accountId, tagSystemIMessageDetail* message);
int DataBase_SM_AddRecord(tagComSMessage* message);
int DataBase_SM_DeleteRecordByMessageId(const std::wstring& messageId);
LONG DataBase_SM_SetRecordReadByMessageId(const std::wstring& messageId, LONG status);
int DataBase_GetCommRecord(tagGetCommRec_Condition* condition, tagCommRecordArray* records);
void DataBase_BeginDBTransact();
void DataBase_EndDBTransact();
