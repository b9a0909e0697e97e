// Type library VLContactAppLib: the records and enumerations that carry contact data
// between the contacts application, its objects, its store and the other deliverables.
// Users include this header only.
//
// Memory rule of contact content: every text of a _structVLLM_CONTACTINFO, the phone, IM
// and e-mail texts included, is a zero-terminated wide string from CoTaskMemAlloc (not a
// BSTR, although the type library once typed the item texts BSTR); every array header and
// every item block is a CoTaskMemAlloc block, and the items of one array share one block.
// A record handed out belongs to the receiver, who frees everything with CoTaskMemFree.
#pragma once

#include "com/com.h"

struct IContact;
struct IDepartment;

// ---- Contact content --------------------------------------------------------------------

struct _structVLLM_PHONEINFO {
    BYTE Type;           // emPHONE_DETAIL_TYPE of the phone-number format: 0 mobile ... 7 main
    LPWSTR CountryCode;
    LPWSTR AreaCode;
    LPWSTR PhoneNumber;
    LPWSTR Extension;
};

struct _structVLLM_PHONEINFO_ARRAY {
    INT nPhoneCount;
    _structVLLM_PHONEINFO* pPhone;
};

struct _structVLLM_IMINFO {
    BYTE Type; // account kind
    LPWSTR ImAccount;
};

struct _structVLLM_IMINFO_ARRAY {
    INT nIMCount;
    _structVLLM_IMINFO* pIM;
};

struct _structVLLM_EMAILINFO {
    BYTE Type; // address kind
    LPWSTR MailAddress;
};

struct _structVLLM_EMAILINFO_ARRAY {
    INT nEmailCount;
    _structVLLM_EMAILINFO* pEmail;
};

// bBirthdayType: the calendar the birthday is written in.
enum emVLLM_BirthdayType : BYTE { eVLLM_Birthday_Solar = 0, eVLLM_Birthday_Lunar = 1 };

// The content of one contact. A value-initialised record ({}) is the cleared record.
struct _structVLLM_CONTACTINFO {
    LPWSTR pName;
    BYTE bSex;
    LPWSTR pJobTitle; // store column F_HEADSHIP
    BYTE bBirthdayType;
    LPWSTR pBirthday;
    LPWSTR pHomeAddress;
    LPWSTR pHomeZipcode;
    LONG nTradeCode; // code of the trade table
    LPWSTR pCompanyName;
    LPWSTR pComAddress;
    LPWSTR pComZipcode;
    LPWSTR pDepartmentName; // as typed in the contact, not its group
    LPWSTR pRemark;
    LPWSTR pWebSite;
    _structVLLM_PHONEINFO_ARRAY* pPhoneArray;
    _structVLLM_IMINFO_ARRAY* pImArray;
    _structVLLM_EMAILINFO_ARRAY* pEmailArray;
};

// ---- Releasing contact content ------------------------------------------------------------
// The one release of the records above under the memory rule. `freeText` releases one text:
// CoTaskMemFree, or the owner's own routine where it shares some texts among records. Null
// records and arrays are fine.

using VLLM_FreeTextFn = void (*)(LPWSTR);

// The texts of one phone, cleared; the item itself belongs to its array's block.
inline void FreeVLLMPhoneInfo(_structVLLM_PHONEINFO& phone, VLLM_FreeTextFn freeText = nullptr)
{
    for (LPWSTR* text : {&phone.CountryCode, &phone.AreaCode, &phone.PhoneNumber, &phone.Extension}) {
        freeText ? freeText(*text) : CoTaskMemFree(*text);
        *text = nullptr;
    }
}

// An array with its item block, its texts and its header.
inline void FreeVLLMPhoneArray(_structVLLM_PHONEINFO_ARRAY* array, VLLM_FreeTextFn freeText = nullptr)
{
    if (!array)
        return;
    for (INT i = 0; array->pPhone && i < array->nPhoneCount; ++i)
        FreeVLLMPhoneInfo(array->pPhone[i], freeText);
    CoTaskMemFree(array->pPhone);
    CoTaskMemFree(array);
}

// An array of one-text items (IM accounts, e-mail addresses): each item's text, the item
// block and the header.
template <class Array, class Item, class Count>
void FreeVLLMTextItemArray(Array* array, Count Array::*count, Item* Array::*items, LPWSTR Item::*text,
    VLLM_FreeTextFn freeText)
{
    if (!array)
        return;
    for (INT i = 0; array->*items && i < array->*count; ++i) {
        LPWSTR t = (array->*items)[i].*text;
        freeText ? freeText(t) : CoTaskMemFree(t);
    }
    CoTaskMemFree(array->*items);
    CoTaskMemFree(array);
}

inline void FreeVLLMImArray(_structVLLM_IMINFO_ARRAY* array, VLLM_FreeTextFn freeText = nullptr)
{
    FreeVLLMTextItemArray(array, &_structVLLM_IMINFO_ARRAY::nIMCount, &_structVLLM_IMINFO_ARRAY::pIM,
        &_structVLLM_IMINFO::ImAccount, freeText);
}

inline void FreeVLLMEmailArray(_structVLLM_EMAILINFO_ARRAY* array, VLLM_FreeTextFn freeText = nullptr)
{
    FreeVLLMTextItemArray(array, &_structVLLM_EMAILINFO_ARRAY::nEmailCount, &_structVLLM_EMAILINFO_ARRAY::pEmail,
        &_structVLLM_EMAILINFO::MailAddress, freeText);
}

// Everything the record points to; the record is then the cleared record. The record itself
// is the caller's.
inline void FreeVLLMContactInfo(_structVLLM_CONTACTINFO* info, VLLM_FreeTextFn freeText = nullptr)
{
    if (!info)
        return;
    for (LPWSTR text : {info->pName, info->pJobTitle, info->pBirthday, info->pHomeAddress, info->pHomeZipcode,
             info->pCompanyName, info->pComAddress, info->pComZipcode, info->pDepartmentName, info->pRemark,
             info->pWebSite})
        freeText ? freeText(text) : CoTaskMemFree(text);
    FreeVLLMPhoneArray(info->pPhoneArray, freeText);
    FreeVLLMImArray(info->pImArray, freeText);
    FreeVLLMEmailArray(info->pEmailArray, freeText);
    *info = {};
}

// ---- Enumerations -----------------------------------------------------------------------

enum emContactType : LONG {
    eContactType_Stranger = 0,
    eContactType_Register = 1,
    eContactType_Normal = 2,
    eContactType_Other = 3,
    eContactType_Self = 4,
};

enum emVLCONTACT_EVENT_TYPE : LONG {
    eVLCONTACT_Event_Type_AddGroup = 0,
    eVLCONTACT_Event_Type_ModifyGroup = 1,
    eVLCONTACT_Event_Type_DeleteGroup = 2,
    eVLCONTACT_Event_Type_AddContact = 3,
    eVLCONTACT_Event_Type_ModifyContact = 4,
    eVLCONTACT_Event_Type_DeleteContact = 5,
    eVLCONTACT_Event_Type_MoveContact = 6,
};

enum emVLCONTACT_EVENT_RESULT : LONG {
    eVLCONTACT_Event_Result_AddGroup_Succeeded = 0,
    eVLCONTACT_Event_Result_AddGroup_Failed = 1,
    eVLCONTACT_Event_Result_ModifyGroup_Succeeded = 2,
    eVLCONTACT_Event_Result_ModifyGroup_Failed = 3,
    eVLCONTACT_Event_Result_DeleteGroup_Succeeded = 4,
    eVLCONTACT_Event_Result_DeleteGroup_Failed = 5,
    eVLCONTACT_Event_Result_AddContact_Succeeded = 6,
    eVLCONTACT_Event_Result_AddContact_Failed = 7,
    eVLCONTACT_Event_Result_ModifyContact_Succeeded = 8,
    eVLCONTACT_Event_Result_ModifyContact_Failed = 9,
    eVLCONTACT_Event_Result_DeleteContact_Succeeded = 10,
    eVLCONTACT_Event_Result_DeleteContact_Failed = 11,
    eVLCONTACT_Event_Result_MoveContact_Succeeded = 12,
    eVLCONTACT_Event_Result_MoveContact_Failed = 13,
};

enum emVLLM_MODULE_STATE : LONG {
    eVLLM_MODULE_INIT = 0,
    eVLLM_CONNECT_SERV_FAILED = 1,
    eVLLM_CONNECT_SERV_SUCCESS = 2,
    eVLLM_LOGINNING_SERV = 3,
    eVLLM_NETWORK_DISCONN = 4,
    eVLLM_RUNNING = 5,
    eVLLM_SYNCHRO_SERV = 6,
};

enum emVLORG_STATE_MASK : LONG {
    eVLORG_STATE_MASK_NORMAL = 1,
    eVLORG_STATE_MASK_STOPUSING = 2,
    eVLORG_STATE_MASK_DISMISS = 4,
    eVLORG_STATE_MASK_OVERDUE = 8,
    eVLORG_STATE_MASK_OTHER = 9,
};

enum _emClientLoginResult : LONG {
    eClientLoginResult_Success = 0,
    eClientLoginResult_PasswordError = 1,
    eClientLoginResult_TimeOut = 2,
    eClientLoginResult_LoginFail = 3,
};

// ---- Event payloads ---------------------------------------------------------------------

struct tagContactEventInfo {
    LONG nOrgServerID;
    LONG nGroupServerID;
    LONG nNewGroupServerID; // target group of a move, else 0
    LONG nLMServerID;
    emContactType eType;
    IContact* pContact; // may be null
};

struct tagDepartmentEventInfo {
    LONG nOrgServerID;
    LONG nGroupServerID;
    IDepartment* pDepartment;
};

// ---- Trades and member groups -------------------------------------------------------------

struct tagTradeInfo {
    LONG nCode;
    LONG nPCode; // parent trade code, 0 for a top-level trade
    LPWSTR pName;
};

struct tagTradeInfoArray {
    INT nCount;
    tagTradeInfo* pTradeInfo;
};

// One member of a member group.
struct tagMemberDetail {
    LPWSTR pstrID;
    LPWSTR pstrMGID; // id of its member group
    INT nLMID;       // contact id
    LPWSTR pstrLMName;
    LPWSTR pstrMailBox;
    DWORD dwState;
};

struct tagMemberDetailArray {
    INT nCount;
    tagMemberDetail* pArray;
};

// A user-defined recipient group.
struct tagMemberGroup {
    LPWSTR pstrID;
    LPWSTR pstrName;
    tagMemberDetailArray* pMDArray;
};

struct tagMemberGroupArray {
    INT nCount;
    tagMemberGroup* pArray;
};
