// Type library DataBaseLib 1.0: the general database server's interface, records and enums.
// Callers include this header only.
//
// Ownership: every string a method writes into a caller's record and every array block it
// hands out comes from CoTaskMemAlloc; the caller frees each string and then the block with
// CoTaskMemFree. BSTR out values come from SysAllocString. Nothing a caller passes in is kept.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"
#include "com/unknown.h"
#include "com/bstr.h"

// ---- enums -------------------------------------------------------------------------------

enum emCommType : int32_t {
    // Zero is a real kind here, not an "unset" mark: a tagCommRecord that was only zeroed already
    // reads as eCommType_CallOut, so eCommType has to be set explicitly for another kind.
    eCommType_CallOut = 0,
    eCommType_CallIn = 1,
    eCommType_SendSM = 2,
    eCommType_ReceiveSM = 3,
    eCommType_UnknowCall = 4,
    eCommType_MultipCall = 5,
};

// Zero is eLinkmanType_Stranger, so a zeroed record or search condition names strangers rather
// than leaving the type open.
enum emLinkmanType : int32_t {
    eLinkmanType_Stranger = 0,
    eLinkmanType_Register = 1,
    eLinkmanType_Normal = 2,
    eLinkmanType_Other = 3,
    eLinkmanType_Self = 4,
};

// Goes into eType of tagGetCommRec_Condition. Its numbers do not line up with emGetSMRecType: 1 is
// eGetCMRec_byLMIDTXType here and eGetSMRec_byContant there, so a value must not travel from one
// condition to the other through an integer.
enum emGetCMRecType : int32_t {
    eGetCMRec_byPhone = 0,
    eGetCMRec_byLMIDTXType = 1,
    eGetCMRec_byLMIDandPhoneTXType = 2,
    eGetCMRec_byConfID = 3,
};

enum emGetCHTXType : int32_t {
    eCHTXType_TX_SINGLECALL = 0,
    eCHTXType_TX_MULTYCALL = 1,
};

// Not interchangeable with emGetCHTXType: 0 and 1 are eCHTXType_TX_SINGLECALL and
// eCHTXType_TX_MULTYCALL there, but eMemoType_None and eMemoType_SCall here. A cast would be off
// by one; map the values by name.
enum emMemoType : int32_t {
    eMemoType_None = 0,
    eMemoType_SCall = 1,
    eMemoType_MCall = 2,
};

enum emGetSMRecType : int32_t {
    eGetSMRec_byPhone = 0,
    eGetSMRec_byContant = 1,
    eGetSMRec_byDataTime = 2,
    eGetSMRec_byLMID = 3,
    eGetSMRec_byLMIDandPhone = 4,
};

// Picks the field MSM_GetAllMsgIdOrNameByTalkingId returns. Both choices come back in the same
// tagStrArray, which does not say what it holds, so the caller must remember what it asked for.
enum emGetMSMFieldType : int32_t {
    eGetMSMMsgID = 0,
    eGetMSMName = 1,
};

enum tagESystemIMessageType : int32_t {
    eIMessageType_default = 0,
    eIMessageType_SystemAnnouncement = 1,
    eIMessageType_SystemVote = 2,
    eIMessageType_Recharge = 3,
    eIMessageType_SetOrgOwner = 4,
    eIMessageType_AssignmentOrgOwner = 5,
};

// C++ needs a cast to turn an integer into this enum, and the cast checks nothing: 7 stays 7,
// matching no enumerator. Code that switches on a state should allow for such values.
enum tagESystemIMessageState : int32_t {
    eIMessageState_default = 0,
    eIMessageState_Disply = 1,
    eIMessageState_Reply = 2,
};

enum tagEVLSoundTipType : int32_t {
    eVLSoundTipType_System = 0,
    eVLSoundTipType_Call = 1,
    eVLSoundTipType_SMessage = 2,
};

// ---- countries, provinces, cities ------------------------------------------------------

struct tagCountry {
    int32_t nCode;
    LPWSTR pName;
};
// The caller owns this small record, and the method fills in the count and the block. Two
// countries can mean three allocations: two names and the block of items. The names must be freed
// first, since their pointers live inside the block; FreeCountryArray does both steps.
struct tagCountryArray {
    int32_t nCount;
    tagCountry* pCountry;
};

struct tagProvince {
    int32_t nCode;
    LPWSTR pName;
};
struct tagProvinceArray {
    int32_t nCount;
    tagProvince* pProvince;
};

// Each city carries two texts, so a list of ten can hold up to 21 allocations. Freeing pCity alone
// would leak the names and area codes.
struct tagCity {
    int32_t nCode;
    int32_t nProvinceCode;
    LPWSTR pName;
    LPWSTR pAreaCode;
};
struct tagCityArray {
    int32_t nCount;
    tagCity* pCity;
};

// ---- accounts ----------------------------------------------------------------------------

struct tagAccountInfo {
    LPWSTR pOAInternalID;
    LPWSTR pLoginAccount;
    LPWSTR pQZID;
    LPWSTR pRegEmail;
    LPWSTR pRegPhone;
    // CopyAccountInfo duplicates every text, this one included, so a copied record must be kept
    // out of logs just like the first.
    LPWSTR pPassword; // the password digest the server accepts; password-equivalent
    int32_t nRememberPassword;
    int32_t nAutoLogin;
    LONG lLastOrgServerID;
    LPWSTR pLastDateTime;
};
struct tagAccountInfoArray {
    int32_t nCount;
    tagAccountInfo* pAccountInfo;
};

// Tied to an account by pOAInternalID alone. AddAccountConfig takes the whole record, while the
// Update methods for the modes and the area code take that id and a single value.
struct tagAccountConfig {
    LPWSTR pOAInternalID;
    int32_t nSMSendMode;
    int32_t nSMMsgMode;
    LPWSTR pAreaCode;
    int32_t nChangeCallMode;
};

// ---- call records ------------------------------------------------------------------------

struct tagCommRecord {
    LONG nLocalSequence;
    LPWSTR pOAInternalID;
    emCommType eCommType;
    LONG nOrgServerID;
    LONG nLMServerID;
    emLinkmanType eLinkmanType;
    LPWSTR pLinkmanName;
    LPWSTR pCalledPhone;
    int32_t nPhoneType;
    LPWSTR pSeralise;
    LPWSTR pSeatPhone;
    LPWSTR pSeatOutPhone;
    // Keep this in 64 bits when passing it on: 4294967297 squeezed through a 32-bit LONG would
    // become 1.
    int64_t nCallTicketID;
    LONG bTalkingRecord;
    LPWSTR pTalkingResult;
    LPWSTR pBeginDateTime;
    LPWSTR pEndDateTime;
    LONG nTalkingTime;
    LPWSTR pLocalDateTime;
};
struct tagCommRecordArray {
    int32_t nCount;
    tagCommRecord* pCommRecord;
};

// Input for both GetCommRecord and GetCommRecordCount, so one filled record can serve a count and
// a fetch. Zeroing it is not neutral: it selects eGetCMRec_byPhone, eCHTXType_TX_SINGLECALL and
// eLinkmanType_Stranger. Its texts stay the caller's, and there is no free routine for it among
// the record helpers.
struct tagGetCommRec_Condition {
    emGetCMRecType eType;
    LONG lOrgServerId;
    LONG lLMServerId;
    int64_t nConfID;
    LONG bNoRepeat;
    emGetCHTXType eTXType;
    emLinkmanType eLinkmanType;
    LPWSTR pOAInternalID;
    LPWSTR pPhoneNumber;
};

// ---- memos -------------------------------------------------------------------------------

struct tagMemoInfo {
    LONG nMemoSequence;
    LPWSTR pOAInternalID;
    emMemoType eMemoType;
    LONG nPayOrgServerID;
    LONG nOrgServerID;
    LONG nLMServerID;
    emLinkmanType eLinkmanType;
    LPWSTR pLinkmanName;
    LPWSTR pPhoneNumber;
    LPWSTR pMemoText;
    LPWSTR pDateTime;
    int64_t nSessionID;
};
struct tagMemoInfoArray {
    int32_t nCount;
    tagMemoInfo* pMemoInfo;
};

// ---- short messages ----------------------------------------------------------------------

struct tagComSMessage {
    LPWSTR pOAInternalID;
    LONG lOrgServerId;
    LONG lBillOrgId;
    LONG lLMServerId;
    LPWSTR pPhoneNumber;
    LPWSTR pMessageId;
    int32_t nMessageType;
    LONG bIOFlag;
    LONG bIsReadFlag;
    // What a caller sets here does not survive storage, so a record read back cannot tell what the
    // added one held.
    LONG bIsSendFlag; // not stored
    int32_t nStatusFlag;
    LPWSTR pMessageContent;
    LPWSTR pLocal;
    LPWSTR pServer;
    LPWSTR pSetTimer;
    LONG lToUserId; // not stored
};
struct tagComSMessageArray {
    int32_t nCount;
    tagComSMessage* pSMessageInfo;
};

// The block holds pointers, and each points to a string of its own: three strings make four
// allocations. FreeStrArray releases the strings before the block.
struct tagStrArray {
    int32_t nCount;
    LPWSTR* pstrArray;
};

// Only SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType takes this record, and as input. No free or
// copy routine is declared for it, so whoever fills in its texts also releases them.
struct tagComPhoneInfoNode {
    int32_t nPhoneType;
    LPWSTR pCountryCode;
    LPWSTR pAreaCode;
    LPWSTR pPhoneNumber;
    LPWSTR pExtention;
    LPWSTR pShowNumber;
    LPWSTR pPhoneFullDescription;
    LPWSTR pPhoneFullDescriptionWithoutFlag;
    LONG bBind;
    LONG bValidation;
    LONG bIsHardSeatPhone;
    LONG bIsAnswerPhone;
    int64_t lPhoneMainKeyId;
    LONG bValidationPhone;
    LONG bMobilePhone;
    DWORD dwMenuItemId;
    DWORD dwSMMenuId;
    LONG bUPSMessageRecver;
    LPWSTR pOldPhone;
};

struct tagGetSMRec_Condition {
    // Despite the two names this is an offset and a length, not a range. With pages of 20, the
    // third page is nStartNum 40 and nEndNum 20; passing 60 as the end would ask for 60 rows.
    int32_t nStartNum; // rows to skip
    int32_t nEndNum;   // page size
    LONG lOrgServerId;
    LONG lLMServerId;
    int32_t nMessageType;
    emGetSMRecType eType;
    LPWSTR pOAInternalID;
    LPWSTR pPhoneNumber;
    // Both time bounds are text, not pointers to a time structure, whatever the prefix suggests.
    LPWSTR ptMinRecordTime;
    LPWSTR ptMaxRecordTime;
    LPWSTR pMsgContant;
};

// ---- group messages ----------------------------------------------------------------------

struct tagComMoreSMessage {
    int32_t nCount;
    LPWSTR pOAInternalID;
    LPWSTR pSessionID;
    LPWSTR pMessageId;
    LPWSTR pTalkingID;
    LPWSTR pName;
    LPWSTR pPhoneNumber;
    LPWSTR pResult;
    // A separate allocation whose texts are allocated in turn. Assigning the struct would leave
    // two records pointing at one part, and freeing both would free it twice; CopyComMoreSMessage
    // gives the target its own.
    tagComSMessage* pSMessageNode;
};

// ---- system messages ---------------------------------------------------------------------

struct tagSystemIMessageDetail {
    int64_t llIndex;
    int64_t llMsgId;
    tagESystemIMessageType eType;
    int64_t llAccontInternalId;
    int64_t llOrgId;
    int64_t llAccontDetailId;
    // The texts from here on are stored inside the record, so there is nothing to free per text.
    // Each must fit with its terminator: at most 127 characters here and 4095 in TMsgContent. With
    // a two-byte wchar_t they take 13184 bytes, which makes a local variable of this type large.
    wchar_t TOrgShortName[128];
    wchar_t TAreaCode[32];
    wchar_t TConutryCode[32];
    wchar_t TMsgTitle[128];
    wchar_t TMsgContent[4096];
    wchar_t TWebUrl[2048];
    wchar_t TCreateDT[64];
    wchar_t TRecvDT[64];
    tagESystemIMessageState eState;
};
// One allocation covers all the messages, because their texts are inside the items. At over 13 KB
// an item, a hundred messages need more than 1.3 MB in a single block.
struct tagVLSIMessageArray {
    USHORT uSize;
    tagSystemIMessageDetail* pArray;
};

// ---- organisations, sound tips, quick dial -----------------------------------------------

struct tagVLOrgDetail {
    int64_t llOrgId;
    LPWSTR pstrName;
    LPWSTR pstrShortName;
    SHORT nStatus;
    BYTE bHasRole;
    LPWSTR pstrWebsite;
    LPWSTR pstrOrgAddress;
};
// The count is 16 bits wide, unlike the int32_t counts of the earlier arrays. It can state at most
// 65535 items, and 65536 assigned to it would read as 0.
struct tagVLOrgArray {
    USHORT uSize;
    tagVLOrgDetail* pArray;
};

struct tagVLSoundTipItem {
    tagEVLSoundTipType eType;
    // Flags in this group are single bytes. Reduce a wider value to 0 or 1 before storing it,
    // since 256 cut to a BYTE becomes 0.
    BYTE bIEnable;
    BYTE bSystemEnable;
    LPWSTR pstrFilePath;
};
struct tagVLSoundItemArray {
    USHORT uSize;
    tagVLSoundTipItem* pArray;
};
// The array header is embedded, not pointed to, so only Array.pArray and the file paths in its
// items are allocations. Use FreeSoundTip for the whole record and do not also free the array on
// its own.
struct tagVLSoundTip {
    BYTE bEnable;
    tagVLSoundItemArray Array;
};

struct tagQDSMTemplate {
    // Widens to the UINT64 recordid that QD_SmTemp_DeleteRecord and QD_SmTemp_UpdateRecord take.
    int32_t id;
    LPWSTR pstrSmTemplate;
};
struct tagQDSMTemplateArray {
    USHORT uSize;
    tagQDSMTemplate* pArray;
};
struct tagQDFollowTemplate {
    // Passed on as a bare UINT64, just like the id in tagQDSMTemplate, so the compiler will not
    // notice when an id from one list is handed to the other list's methods.
    int32_t id;
    LPWSTR pstrFollowTemplate;
};
struct tagQDFollowTemplateArray {
    USHORT uSize;
    tagQDFollowTemplate* pArray;
};

// ---- the interface -----------------------------------------------------------------------
//
// Results: the methods of the countries, accounts, call records, memos, short and group
// messages (and Sound_GetCount, Sound_Reset, ORGT_GetCount, ModifyAutoLoginFlag) always return
// S_OK and carry their outcome in out values; the system messages, the sound tips, the
// organisations and the quick-dial methods return S_OK on success and S_FALSE on failure;
// BeginDBTransact and EndDBTransact return S_FALSE only without a table layer.

struct IDataBase : IDispatch {
    // countries, provinces, cities
    virtual HRESULT GetAllCountry(tagCountryArray* pCountryArray) = 0;
    // Callers reach these methods by position. In the standard COM layout IUnknown fills slots 0
    // to 2 and IDispatch 3 to 6, so GetAllCountry is slot 7 and this one slot 8; inserting or
    // reordering methods shifts every later call in a client that is not rebuilt. The returned
    // name is a BSTR, released with SysFreeString and not with CoTaskMemFree.
    virtual HRESULT GetCountryNameByCode(LONG nCode, BSTR* pName) = 0;
    virtual HRESULT GetAllProvince(tagProvinceArray* pProvinceArray) = 0;
    // The result is S_OK whether or not the name is found, so a caller has to judge by the code it
    // gets back.
    virtual HRESULT GetProvinceCodeByName(BSTR bstrName, LONG* pCode) = 0;
    virtual HRESULT GetProvinceNameByCode(LONG nCode, BSTR* pName) = 0;
    virtual HRESULT GetAllCityByProvinceCode(LONG nProvinceCode, tagCityArray* pCityArray) = 0;
    // Takes the province along with the name, so equal city names in two provinces can be told
    // apart.
    virtual HRESULT GetCityCodeByNameAndProvinceCode(BSTR bstrCityName, LONG nProvinceCode, LONG* pCityCode) = 0;
    virtual HRESULT GetCityNameByCityCode(LONG nCityCode, BSTR* pCityName, LONG* pProvinceCode) = 0;
    // accounts and their settings
    virtual HRESULT AddAccountInfo(tagAccountInfo* pAccountInfo) = 0;
    // Fills an array whose items hold password digests among their texts. FreeAccountInfoArray or
    // the CAccountInfoArray wrapper releases it.
    virtual HRESULT GetAllAccountInfo(tagAccountInfoArray* pAccountInfoArray) = 0;
    virtual HRESULT IsAccountExist(BSTR bstrOAInternalID, LONG* pIsExist) = 0;
    virtual HRESULT ModifyAccountInfo(tagAccountInfo* pAccountInfo) = 0;
    // The organisation id is passed as text here, while tagAccountInfo holds lLastOrgServerID as a
    // LONG, so the caller must convert it.
    virtual HRESULT UpdateLastLoginOrgID(BSTR bstrOAInternalID, BSTR bstrOrgID) = 0;
    virtual HRESULT AddAccountConfig(tagAccountConfig* pAccountConfig) = 0;
    virtual HRESULT GetAccountConfig(BSTR bstrOAInternalID, tagAccountConfig* pAccountConfig) = 0;
    virtual HRESULT IsAccountConfigExist(BSTR bstrOAInternalID, LONG* bIsExist) = 0;
    virtual HRESULT UpdateSMSendMode(BSTR bstrOAInternalID, LONG nMode) = 0;
    virtual HRESULT UpdateSMMsgMode(BSTR bstrOAInternalID, LONG nMode) = 0;
    virtual HRESULT UpdateAccountAreaCode(BSTR bstrOAInternalID, BSTR bstrAreaCode) = 0;
    virtual HRESULT UpdateChangeCallMode(BSTR bstrOAInternalID, LONG nMode) = 0;
    // call records
    virtual HRESULT AddCommRecord(BSTR bstrOAInternalID, tagCommRecord* pCommRecord, LONG* bSuccess) = 0;
    // There is no out value, and the S_OK is unconditional, so the caller learns nothing about
    // whether a row was removed.
    virtual HRESULT DelCommRecord(BSTR bstrOAInternalID, LONG nLocalSequence) = 0;
    // Three LONGs stand side by side, so swapped arguments still compile. The order is
    // organisation, server id, local sequence.
    virtual HRESULT UpdateCRLMIdByTXLoaclSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        LONG nLocalSequence, BSTR bstrLMName) = 0;
    // Here the local id comes before the server id, the reverse of the local-after-server order in
    // UpdateCRLMIdByTXLoaclSequence. Despite the name there is no type parameter.
    virtual HRESULT UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(BSTR bstrOAInternalID, LONG nOrgServerID,
        LONG nLMLocalID, LONG nLMServerID, BSTR bstrLMName) = 0;
    virtual HRESULT UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(BSTR bstrOAInternalID, LONG nOrgServerID,
        LONG nLMServerID, BSTR bstrLMName, BSTR bstrCalledPhone) = 0;
    virtual HRESULT UpdateCRLMNameByLMID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        emLinkmanType eLinkmanType, BSTR bstrLMName) = 0;
    virtual HRESULT GetCommRecordByOrgID(BSTR bstrOAInternalID, LONG nOrgServerID,
        tagCommRecordArray* pCommRecordArray) = 0;
    virtual HRESULT DelCommRecordByIDOrLocalSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        emLinkmanType eLinkmanType, emCommType eCommType, LONG nLocalSequence) = 0;
    virtual HRESULT ResetCommRecord(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID) = 0;
    virtual HRESULT GetCommRecordCountByID(BSTR bstrOAInternalID, LONG* pCount) = 0;
    virtual HRESULT GetAllCommRecordCount(LONG* pCount) = 0;
    virtual HRESULT IsComTxRecordExist(BSTR bstrOAInternalID, emCommType eCommType, int64_t lIORID,
        LONG* bIsExist) = 0;
    virtual HRESULT GetCommRecord(tagGetCommRec_Condition* pGetCMRecordCondition,
        tagCommRecordArray* pCommRecordArray) = 0;
    // Takes the same condition as GetCommRecord but hands out no block, so there is nothing to
    // free.
    virtual HRESULT GetCommRecordCount(tagGetCommRec_Condition* pGetCMRecordCondition, LONG* pCount) = 0;
    // memos
    virtual HRESULT IsMemoExist(LONG nMemoSequence, BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        LONG nLMServerID, BSTR bstrLMName, BSTR bstrDateTime, LONG* bIsExist) = 0;
    virtual HRESULT AddMemoInfo(tagMemoInfo* pMemoInfo) = 0;
    virtual HRESULT UpdateMemoText(LONG nMemoSequence, BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        BSTR bstrDateTime, BSTR bstrMemoText) = 0;
    virtual HRESULT GetMemoInfoByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, tagMemoInfoArray* pMemoInfoArray) = 0;
    // Takes the same keys in the same order as GetMemoInfoByIDAndTyep and returns a number only.
    virtual HRESULT GetMemoCountByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, LONG* pMemoCount) = 0;
    virtual HRESULT DelMemoInfo(LONG nMemoSequence, LONG* bSuccess) = 0;
    virtual HRESULT GetMemoSequenceByMemoTextAndAddDateTime(BSTR bstrOAInternalID, BSTR bstrMemoText,
        BSTR bstrDateTime, LONG* pMemoSequence) = 0;
    virtual HRESULT UpdateMemoInfoByLMTypeAndLMId(BSTR bstrOAInternalID, LONG nOrgServerID,
        emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID,
        BSTR bstrNewLMName) = 0;
    // Differs from UpdateMemoInfoByLMTypeAndLMId by the added phone number. In both, the old type
    // and id come before the new ones, and the compiler cannot catch the two pairs being
    // exchanged.
    virtual HRESULT UpdateMemoInfoByLMTypeAndPhone(BSTR bstrOAInternalID, LONG nOrgServerID,
        emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID,
        BSTR bstrNewLMName, BSTR bstrPhoneNumber) = 0;
    // place of a fixed-line area code
    virtual HRESULT GetFixPhoneLocaleByArea(BSTR bstrCountry, BSTR bstrArea, BSTR* ppLocale) = 0;
    // short messages
    virtual HRESULT SM_SetRecordStatusAndTimerBySMRequest(int32_t nSMessageStatus, BSTR bMessageId,
        LONG* bSuccess) = 0;
    virtual HRESULT SM_GetRecordByMessageId(BSTR bSMessageId, tagComSMessage* SMMessage, LONG* bSuccess) = 0;
    virtual HRESULT SM_SetRecordReadByMessageId(int32_t nReadStatus, BSTR bMessageId, LONG* bSuccess) = 0;
    virtual HRESULT SM_UpdateRecordSendTimer(BSTR bMessageId, BSTR bSMServerDT, LONG* bSuccess) = 0;
    // Close to SM_SetRecordReadByMessageId, but the message id comes first here and second there.
    virtual HRESULT SM_UpdateRecordReadStatusByMessageId(BSTR bMessageId, int32_t nReadType, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetOtherMessageIdByMobileNumber(BSTR bOAInternalId, BSTR bMobileNumber,
        tagStrArray* pMessageIdArry) = 0;
    virtual HRESULT SM_UpdateOtherMsgToLMMsg(BSTR bOAInternalId, LONG nMessageType, LONG LMServerId,
        BSTR bMessageId) = 0;
    virtual HRESULT SM_AddRecord(tagComSMessage* pMessageNode) = 0;
    // Takes no message id despite its name: the keys are the owner, the two server ids and the
    // read flag. There is no success flag either, so the outcome has to be read from the record.
    virtual HRESULT SM_GetNoReadRecordByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        int32_t nReadFlag, tagComSMessage* tagComSMessageNode) = 0;
    virtual HRESULT SM_DeleteRecordByMessageId(BSTR bMessageId) = 0;
    // lLMServerId is a pointer here, while the neighbouring methods take the same name by value.
    // The flags of this interface are LONGs; test them against zero rather than comparing with one
    // particular true value.
    virtual HRESULT SM_FindPhoneNumRecord(BSTR bOAInternalId, LONG lOrgServerId, LONG* lLMServerId, BSTR bPhoneNum,
        int32_t nStatusType, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetSMessageRecordByContent(BSTR bOAInternalId, BSTR bMessageId, BSTR bSearchText,
        LONG* bSuccess) = 0;
    virtual HRESULT SM_GetSMessageRecordByTimer(BSTR bOAInternalId, BSTR bMessageId, BSTR btMinRecordTime,
        BSTR btMaxRecordTime, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetNoReadRecordListByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        BSTR bPhoneInfo, int32_t nNoRead, tagComSMessageArray* pMessageList) = 0;
    virtual HRESULT SM_GetRecordList(tagGetSMRec_Condition* pGetSMRecCond, tagComSMessageArray* pMessageList) = 0;
    virtual HRESULT SM_GetSMessageRecordStateByMessageId(BSTR bMessageId, int32_t* nState, LONG* bSuccess) = 0;
    // The two paging values are unsigned here but int32_t in tagGetSMRec_Condition. A negative one
    // carried over turns huge: -1 becomes 4294967295.
    virtual HRESULT SM_GetRecordByContant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, int32_t nMessageType, BSTR bSMContant, tagComSMessageArray* pMessageList) = 0;
    // The count and the success flag are separate, so check bSuccess before taking a count of 0 to
    // mean that there are no rows.
    virtual HRESULT SM_GetAllRecordNumByLMServerId(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, int32_t nMessageType, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetAllRecordNumByPhone(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        BSTR bPhoneInfo, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetAllGroupRecordNum(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        int32_t nMessageType, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetRecordListByPhone(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        BSTR bPhoneInfo, int32_t nIsLocalServerId, tagComSMessageArray* pMessageList) = 0;
    virtual HRESULT SM_GetRecordListByStrangerDataTime(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId,
        LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_tMinRecordTime, BSTR b_tMaxRecordTime,
        tagComSMessageArray* pMessageList) = 0;
    virtual HRESULT SM_GetRecordListByStrangerCantant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId,
        LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_SMContant,
        tagComSMessageArray* pMessageList) = 0;
    virtual HRESULT SM_UpdateLMMsgRecordToOtherMsg(BSTR bOAInternalId, LONG lLMId, LONG* bSuccess) = 0;
    virtual HRESULT SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, tagComPhoneInfoNode* pPhoneItem, LONG* bSuccess) = 0;
    virtual HRESULT SM_CreateTable() = 0;
    virtual HRESULT SM_GetRecordCountByContant(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, BSTR bSMContant, LONG* bSuccess) = 0;
    virtual HRESULT SM_GetRecordCountByDateTime(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess) = 0;
    // The local id precedes the server id, as in UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType;
    // both are LONGs, so the compiler accepts them either way round.
    virtual HRESULT SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMLocalId, LONG lLMServerId, LONG* bSuccess) = 0;
    virtual HRESULT SM_DeleteRecordByLMServer(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        LONG* bSuccess) = 0;
    // transactions: a transaction belongs to the thread that begins it
    virtual HRESULT BeginDBTransact() = 0;
    // Must be called on the thread that called BeginDBTransact, on every path out of the work
    // between them. The interface declares no call for abandoning a transaction.
    virtual HRESULT EndDBTransact() = 0;
    // group messages
    virtual HRESULT MSM_GetTalkingIdByMessageId(BSTR bOAInternalId, BSTR bMessageId, BSTR* pbTalkingId) = 0;
    virtual HRESULT MSM_GetMoreSMessageRecordNumByTalkingId(BSTR bOAInternalId, BSTR bTalkingId,
        int32_t* nCount) = 0;
    virtual HRESULT MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType eFType, BSTR bOAInternalId, BSTR bTalkingId,
        tagStrArray* pMessageArray) = 0;
    virtual HRESULT MSM_DeleteMoreSMessageRecordByTalkingID(BSTR bOAInternalId, BSTR bSessionID,
        LONG* bSuccess) = 0;
    virtual HRESULT MSM_GetAllMoreSMRecordListWhereRepeatLeave(BSTR bOAInternalId, BSTR bSessionID,
        BSTR bTalkingId, tagComMoreSMessage* pMoreSMessageRecord) = 0;
    virtual HRESULT MSM_GetAllTalking(BSTR bOAInternalId, BSTR bSessionID, tagStrArray* pTalkingIdArray) = 0;
    // Fills two arrays, each with its own block and strings, so both have to be freed.
    virtual HRESULT MSM_GetAllNameByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pNameArray,
        tagStrArray* pPhoneNumberArray, LONG* bSuccess) = 0;
    virtual HRESULT MSM_AddRecord(tagComMoreSMessage* pMoreSMessageNode) = 0;
    virtual HRESULT MSM_CreateTable() = 0;
    virtual HRESULT MSM_SaveMoreSMessageIdResult(BSTR bOAInternalId, BSTR bTalkingId, BSTR bResult,
        LONG* bSuccess) = 0;
    virtual HRESULT MSM_GetAllMessageIdbyTalking(BSTR bOAInternalId, BSTR bTalkingId, BSTR bPhoneNum,
        tagStrArray* pMessageIdArray) = 0;
    // system messages
    virtual HRESULT INSTANTMESSAGE_ExistRecord(BSTR bstrOAInternalID, int64_t llMsgId) = 0;
    // The outcome in this group is the HRESULT itself. S_FALSE passes the SUCCEEDED test, so
    // compare with S_OK; otherwise a failed call looks like a good one.
    virtual HRESULT INSTANTMESSAGE_AddRecord(BSTR bstrOAInternalID, tagSystemIMessageDetail* pSysIMessage) = 0;
    virtual HRESULT INSTANTMESSAGE_UpdateRecord(BSTR bstrOAInternalID, int64_t llMsgId,
        tagESystemIMessageState eState) = 0;
    virtual HRESULT INSTANTMESSAGE_QueryAllRecord(BSTR bstrOAInternalID, tagVLSIMessageArray* pSIMessageArray) = 0;
    virtual HRESULT INSTANTMESSAGE_QueryAllRecordByState(BSTR bstrOAInternalID, tagESystemIMessageState eState,
        tagVLSIMessageArray* pSIMessageArray) = 0;
    // Writes into a record the caller provides. Its texts are inside it, so nothing needs freeing
    // afterwards.
    virtual HRESULT INSTANTMESSAGE_QueryNextNewRecord(BSTR bstrOAInternalID, tagESystemIMessageState eState,
        tagSystemIMessageDetail* pSysIMessage) = 0;
    virtual HRESULT INSTANTMESSAGE_QueryNextNewRecordByType(BSTR bstrOAInternalID, tagESystemIMessageType eType,
        tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage) = 0;
    virtual HRESULT INSTANTMESSAGE_DelRecord(BSTR bstrOAInternalID, int64_t llMsgId) = 0;
    // sound tips
    virtual HRESULT Sound_GetCount(UINT* pSize) = 0;
    virtual HRESULT Sound_Reset() = 0;
    // With no out value, the HRESULT is the whole answer: S_OK or S_FALSE, to be compared with
    // S_OK.
    virtual HRESULT Sound_IsExist(tagEVLSoundTipType eType) = 0;
    virtual HRESULT Sound_Add(tagVLSoundTipItem* pDetail) = 0;
    virtual HRESULT Sound_AddArray(tagVLSoundItemArray* pTSoundArray) = 0;
    virtual HRESULT Sound_Update(tagVLSoundTipItem* pDetail) = 0;
    virtual HRESULT Sound_GetDetail(tagEVLSoundTipType eType, tagVLSoundTipItem* pDetail) = 0;
    virtual HRESULT Sound_Del(tagEVLSoundTipType eType) = 0;
    virtual HRESULT Sound_GetAll(tagVLSoundTip* pTSound) = 0;
    virtual HRESULT Sound_SystemEnable(BYTE bEnable) = 0;
    // organisations
    virtual HRESULT ORGT_GetCount(BSTR bstrOAInternalID, UINT* puCount) = 0;
    virtual HRESULT ORGT_AddRecord(BSTR bstrOAInternalID, tagVLOrgDetail* pORGDetail) = 0;
    virtual HRESULT ORGT_ReadAll(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray) = 0;
    // The id is a LONG although tagVLOrgDetail holds llOrgId in 64 bits, so it must fit into 32
    // bits to be looked up here. The texts written into the record are freed with FreeOrgDetail.
    virtual HRESULT ORGT_ReadRecord(BSTR bstrOAInternalID, LONG lOrgId, tagVLOrgDetail* pORGDetail) = 0;
    virtual HRESULT ORGT_CheckOrgExist(BSTR bstrOAInternalID, LONG lOrgId) = 0;
    // Takes the owner only, so a caller cannot name a single organisation to remove.
    virtual HRESULT ORGT_Del(BSTR bstrOAInternalID) = 0;
    virtual HRESULT ORGT_AddRecordArray(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray) = 0;
    // automatic sign-in flag
    virtual HRESULT ModifyAutoLoginFlag(BSTR bstrOAInternalID, LONG nAutoLoginFlag) = 0;
    // quick-dial templates and current task
    virtual HRESULT QD_SmTemp_GetAll(UINT64 userid, tagQDSMTemplateArray* pArray) = 0;
    virtual HRESULT QD_SmTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp) = 0;
    virtual HRESULT QD_SmTemp_DeleteRecord(UINT64 recordid) = 0;
    virtual HRESULT QD_SmTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp) = 0;
    virtual HRESULT QD_FollowTemp_GetAll(UINT64 userid, tagQDFollowTemplateArray* ptemparray) = 0;
    virtual HRESULT QD_FollowTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp) = 0;
    virtual HRESULT QD_FollowTemp_DeleteRecord(UINT64 recordid) = 0;
    virtual HRESULT QD_FollowTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp) = 0;
    virtual HRESULT QD_CurTaskRecord_AddRecord(UINT64 userid, UINT64 orgid, UINT taskid) = 0;
    virtual HRESULT QD_CurTaskRecord_UpdateRecord(UINT64 userid, UINT64 orgid, UINT taskid) = 0;
    // Looks up by user and organisation, the pair the add and update calls take before the task
    // id. As S_FALSE is the failure result, use taskid only after S_OK.
    virtual HRESULT QD_CurTaskRecord_GetRecord(UINT64 userid, UINT64 orgid, UINT* taskid) = 0;
    // received short messages under the server's key of their push (one row per owner and
    // key): S_OK when the row is stored, E_FAIL when it could not be written
    virtual HRESULT SM_AddReceivedRecord(tagComSMessage* pMessageNode, LONGLONG llMKeyId, LONG* bAdded) = 0;
    // The key is not a field of tagComSMessage, so it travels beside the record on the way in and
    // has to be supplied again here. Owner and key together identify at most one row.
    virtual HRESULT SM_GetRecordByMKeyId(BSTR bOAInternalId, LONGLONG llMKeyId, tagComSMessage* SMMessage,
        LONG* bSuccess) = 0;
};
// This id stands for the exact method list and order above. Under COM's rules, a changed method
// list calls for a new interface id, so that old clients are not handed a layout they do not know.
VL_DEFINE_IID(IDataBase, "{EF22043F-04EE-411B-A055-D8190B7AAC20}");

// Offered through the connection-point container; nothing is ever fired.
struct _IDataBaseEvents : IDispatch {};
// The id a client passes to FindConnectionPoint to reach this event interface.
VL_DEFINE_IID(_IDataBaseEvents, "{A925CBAF-104B-4A06-B9C3-F95E6E16A5ED}");

// Names the class to create, as passed to CoCreateInstance; the interface id above names what to
// ask of the created object.
VL_DEFINE_GUID(CLSID_DataBase, "{55A16BCB-27A9-4EBA-A37E-B71BAAB8FE44}");
VL_DEFINE_GUID(LIBID_DataBaseLib, "{93B3706F-33D9-4971-B788-64163C357A04}");
VL_DEFINE_GUID(APPID_DataBase, "{C395325A-F56C-4DA1-86BD-5F0592531478}");
