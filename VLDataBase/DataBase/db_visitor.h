// CDBVisitor: the table layer every DataBase object of the process shares. One operation per
// IDataBase method, same name and arguments; each returns the routine's truth value (true:
// the routine succeeded), which the COM object turns into its HRESULT where the method's
// result rule asks for it.
#pragma once

#include "DataBase_i.h"
#include "sqlite_store.h"

#include <map>
#include <string>

namespace vl::database {

// Offers the database operations over one SQLite connection, held by m_store, and hands results
// back through the caller's structs, arrays and out pointers. A transaction keeps the store lock
// until it ends, and a thread that needs the lock meanwhile waits for it, up to a limit. Place
// names that lookups have found stay in maps beside the store. The shared object's lifetime is
// counted: GetInstance adds a user, ReleaseInstance takes one away, and the last release deletes
// the object and so closes the file.
class CDBVisitor {
public:
    // The process's table layer, created (and its file opened) on first use; each call
    // counts one user, released with ReleaseInstance. Null when it could not be allocated.
    static CDBVisitor* GetInstance();
    // Call it once for each GetInstance that returned an object. With two users the count goes 2,
    // 1, 0 and the second call deletes the object, so a pointer kept beyond one's own release may
    // dangle. At a count of zero the call does nothing.
    static void ReleaseInstance();
    // The file the process's table layer opens: "vuserdat" in the program folder.
    static std::string DefaultPath();

    // A table layer of its own over the file at path (the open step runs at once).
    explicit CDBVisitor(const std::string& path);
    // The work is done by the destructor of m_store: it takes the store lock, finalizes the cached
    // statements and only then closes the connection, because sqlite3_close refuses while
    // statements are outstanding. A transaction still open is rolled back.
    ~CDBVisitor() = default;
    // The store closes its connection when it is destroyed, so a table layer has exactly one owner
    // and is passed on by pointer.
    CDBVisitor(const CDBVisitor&) = delete;
    CDBVisitor& operator=(const CDBVisitor&) = delete;

    // This is the same store the methods here use, so a transaction begun through it is the one
    // EndDBTransact ends. The reference is valid only as long as this object.
    SqliteStoreHelper& Store() { return m_store; }

    // countries, provinces, cities
    bool GetAllCountry(tagCountryArray* pCountryArray);
    // F_CODE in TCOUNTRY is a plain int without a key or index, so a query by code reads the
    // table; a name found once is answered from m_countryNames. The open step writes the reference
    // rows only into an empty table, so a file that already has one row keeps what it has.
    bool GetCountryNameByCode(LONG nCode, BSTR* pName);
    bool GetAllProvince(tagProvinceArray* pProvinceArray);
    bool GetProvinceCodeByName(BSTR bstrName, LONG* pCode);
    bool GetProvinceNameByCode(LONG nCode, BSTR* pName);
    bool GetAllCityByProvinceCode(LONG nProvinceCode, tagCityArray* pCityArray);
    // TCITY does not make city names unique, so the province code is needed to say which city of
    // that name is meant.
    bool GetCityCodeByNameAndProvinceCode(BSTR bstrCityName, LONG nProvinceCode, LONG* pCityCode);
    bool GetCityNameByCityCode(LONG nCityCode, BSTR* pCityName, LONG* pProvinceCode);
    bool GetFixPhoneLocaleByArea(BSTR bstrCountry, BSTR bstrArea, BSTR* ppLocale);

    // accounts and their settings
    bool AddAccountInfo(const tagAccountInfo* pAccountInfo);
    bool GetAllAccountInfo(tagAccountInfoArray* pAccountInfoArray);
    // There are two answers here: the return value says whether the routine succeeded, and
    // pIsExist whether the account is there. A false return therefore does not mean that the
    // account is missing.
    bool IsAccountExist(BSTR bstrOAInternalID, LONG* pIsExist);
    bool ModifyAccountInfo(const tagAccountInfo* pAccountInfo);
    // The id arrives as text while F_LASTORGSERVERID in TLADETAIL is declared long. SQLite gives
    // such a column numeric affinity, so the text 1024 would be stored as the integer 1024.
    bool UpdateLastLoginOrgID(BSTR bstrOAInternalID, BSTR bstrOrgID);
    bool ModifyAutoLoginFlag(BSTR bstrOAInternalID, LONG nAutoLoginFlag);
    bool AddAccountConfig(const tagAccountConfig* pAccountConfig);
    bool GetAccountConfig(BSTR bstrOAInternalID, tagAccountConfig* pAccountConfig);
    bool IsAccountConfigExist(BSTR bstrOAInternalID, LONG* bIsExist);
    bool UpdateSMSendMode(BSTR bstrOAInternalID, LONG nMode);
    bool UpdateSMMsgMode(BSTR bstrOAInternalID, LONG nMode);
    // An older file may lack F_PERSONALAREACODE; the open step adds it before the table layer can
    // be used. Rows written before that hold NULL there, which Statement::Text turns into an empty
    // string.
    bool UpdateAccountAreaCode(BSTR bstrOAInternalID, BSTR bstrAreaCode);
    bool UpdateChangeCallMode(BSTR bstrOAInternalID, LONG nMode);

    // call records
    bool AddCommRecord(BSTR bstrOAInternalID, const tagCommRecord* pCommRecord, LONG* bSuccess);
    // The sequence number is the row's F_INDEX, which ReadCommRecordRow reads from column 0 into
    // nLocalSequence. SQLite assigns it, and AUTOINCREMENT does not hand out a deleted row's
    // number again, so a stale number cannot hit a newer record.
    bool DelCommRecord(BSTR bstrOAInternalID, LONG nLocalSequence);
    bool UpdateCRLMIdByTXLoaclSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        LONG nLocalSequence, BSTR bstrLMName);
    bool UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMLocalID,
        LONG nLMServerID, BSTR bstrLMName);
    bool UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        BSTR bstrLMName, BSTR bstrCalledPhone);
    bool UpdateCRLMNameByLMID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        emLinkmanType eLinkmanType, BSTR bstrLMName);
    bool GetCommRecordByOrgID(BSTR bstrOAInternalID, LONG nOrgServerID, tagCommRecordArray* pCommRecordArray);
    bool DelCommRecordByIDOrLocalSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        emLinkmanType eLinkmanType, emCommType eCommType, LONG nLocalSequence);
    bool ResetCommRecord(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID);
    bool GetCommRecordCountByID(BSTR bstrOAInternalID, LONG* pCount);
    bool GetAllCommRecordCount(LONG* pCount);
    // The ticket id is 64 bits wide, as in ReadCommRecordRow, which reads F_IORID with Int64.
    // Passing it through a 32-bit LONG would cut any value above 2147483647.
    bool IsComTxRecordExist(BSTR bstrOAInternalID, emCommType eCommType, int64_t lIORID, LONG* bIsExist);
    bool GetCommRecord(const tagGetCommRec_Condition* pCondition, tagCommRecordArray* pCommRecordArray);
    // It takes the same condition type as GetCommRecord, so one object can serve both calls.
    // Another thread may write between the two; a transaction around them keeps count and list in
    // step.
    bool GetCommRecordCount(const tagGetCommRec_Condition* pCondition, LONG* pCount);

    // memos
    bool IsMemoExist(LONG nMemoSequence, BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        LONG nLMServerID, BSTR bstrLMName, BSTR bstrDateTime, LONG* bIsExist);
    bool AddMemoInfo(const tagMemoInfo* pMemoInfo);
    bool UpdateMemoText(LONG nMemoSequence, BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
        BSTR bstrDateTime, BSTR bstrMemoText);
    bool GetMemoInfoByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, tagMemoInfoArray* pMemoInfoArray);
    bool GetMemoCountByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
        emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, LONG* pMemoCount);
    bool DelMemoInfo(LONG nMemoSequence, LONG* bSuccess);
    // AddMemoInfo takes a const struct and hands back no number, so this is how a caller can learn
    // the sequence of a memo it has just added. TMEMO does not make owner, text and time unique
    // together.
    bool GetMemoSequenceByMemoTextAndAddDateTime(BSTR bstrOAInternalID, BSTR bstrMemoText, BSTR bstrDateTime,
        LONG* pMemoSequence);
    bool UpdateMemoInfoByLMTypeAndLMId(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType,
        LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName);
    bool UpdateMemoInfoByLMTypeAndPhone(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType,
        LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName,
        BSTR bstrPhoneNumber);

    // short messages: the table and its changes
    bool SM_CreateTable();
    bool SM_AddRecord(const tagComSMessage* pMessageNode);
    // A received message under the server's key of its push: one row per owner and key.
    // True when the row is there afterwards; *bAdded 1 when this call wrote it.
    bool SM_AddReceivedRecord(const tagComSMessage* pMessageNode, LONGLONG llMKeyId, LONG* bAdded);
    // F_MKEYID is added to TSMESSAGE only when the key is first used, and rows stored before that
    // hold NULL, which no comparison with a key matches. The column is appended last, so the
    // positions 0 to 13 read by ReadSMessageRow do not shift.
    bool SM_GetRecordByMKeyId(BSTR bOAInternalId, LONGLONG llMKeyId, tagComSMessage* SMMessage, LONG* bSuccess);
    bool SM_SetRecordStatusAndTimerBySMRequest(int32_t nSMessageStatus, BSTR bMessageId, LONG* bSuccess);
    bool SM_SetRecordReadByMessageId(int32_t nReadStatus, BSTR bMessageId, LONG* bSuccess);
    bool SM_UpdateRecordReadStatusByMessageId(BSTR bMessageId, int32_t nReadType, LONG* bSuccess);
    bool SM_UpdateRecordSendTimer(BSTR bMessageId, BSTR bSMServerDT, LONG* bSuccess);
    bool SM_UpdateOtherMsgToLMMsg(BSTR bOAInternalId, LONG nMessageType, LONG LMServerId, BSTR bMessageId);
    bool SM_UpdateLMMsgRecordToOtherMsg(BSTR bOAInternalId, LONG lLMId, LONG* bSuccess);
    bool SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMLocalId,
        LONG lLMServerId, LONG* bSuccess);
    bool SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        const tagComPhoneInfoNode* pPhoneItem, LONG* bSuccess);
    bool SM_DeleteRecordByLMServer(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, LONG* bSuccess);
    bool SM_DeleteRecordByMessageId(BSTR bMessageId);
    bool SM_GetRecordByMessageId(BSTR bSMessageId, tagComSMessage* SMMessage, LONG* bSuccess);
    bool SM_GetNoReadRecordByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nReadFlag,
        tagComSMessage* tagComSMessageNode);
    bool SM_GetSMessageRecordStateByMessageId(BSTR bMessageId, int32_t* nState, LONG* bSuccess);
    // Unlike in the neighbouring methods, lLMServerId is a pointer here, so the routine can write
    // to the caller's variable.
    bool SM_FindPhoneNumRecord(BSTR bOAInternalId, LONG lOrgServerId, LONG* lLMServerId, BSTR bPhoneNum,
        int32_t nStatusType, LONG* bSuccess);
    bool SM_GetSMessageRecordByContent(BSTR bOAInternalId, BSTR bMessageId, BSTR bSearchText, LONG* bSuccess);
    bool SM_GetSMessageRecordByTimer(BSTR bOAInternalId, BSTR bMessageId, BSTR btMinRecordTime,
        BSTR btMaxRecordTime, LONG* bSuccess);

    // short messages: lists and counts
    bool SM_GetRecordList(const tagGetSMRec_Condition* pCond, tagComSMessageArray* pMessageList);
    bool SM_GetRecordListByPhone(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        BSTR bPhoneInfo, int32_t nIsLocalServerId, tagComSMessageArray* pMessageList);
    bool SM_GetRecordListByStrangerDataTime(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_tMinRecordTime, BSTR b_tMaxRecordTime,
        tagComSMessageArray* pMessageList);
    bool SM_GetRecordListByStrangerCantant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_SMContant, tagComSMessageArray* pMessageList);
    bool SM_GetRecordByContant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, int32_t nMessageType, BSTR bSMContant, tagComSMessageArray* pMessageList);
    bool SM_GetNoReadRecordListByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        BSTR bPhoneInfo, int32_t nNoRead, tagComSMessageArray* pMessageList);
    bool SM_GetOtherMessageIdByMobileNumber(BSTR bOAInternalId, BSTR bMobileNumber, tagStrArray* pMessageIdArry);
    bool SM_GetAllRecordNumByLMServerId(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
        LONG lLMServerId, int32_t nMessageType, LONG* bSuccess);
    bool SM_GetAllRecordNumByPhone(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo,
        LONG* bSuccess);
    bool SM_GetAllGroupRecordNum(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, int32_t nMessageType,
        LONG* bSuccess);
    bool SM_GetRecordCountByContant(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        BSTR bSMContant, LONG* bSuccess);
    // SQLite keeps a time text as text even in a DATETIME column and compares it character by
    // character. Bounds must have the stored layout, zeros included: 9:00 sorts after 10:00, while
    // 09:00 sorts before it.
    bool SM_GetRecordCountByDateTime(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
        BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess);

    // transactions
    bool BeginDBTransact();
    // It must run on the thread that began the transaction; on any other thread the store returns
    // without doing anything. Nested begins are not counted: after two begins the first end
    // commits and gives up the lock, and the second finds nothing to end. If the commit fails and
    // leaves the transaction open, the store rolls it back before unlocking.
    bool EndDBTransact();

    // group messages
    bool MSM_CreateTable();
    bool MSM_AddRecord(const tagComMoreSMessage* pMoreSMessageNode);
    // A message id leads to one talking id, while a talking id can stand on several rows of
    // TMSMESSAGE, which is why the lookups in the other direction fill arrays.
    bool MSM_GetTalkingIdByMessageId(BSTR bOAInternalId, BSTR bMessageId, BSTR* pbTalkingId);
    bool MSM_GetMoreSMessageRecordNumByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, int32_t* nCount);
    bool MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType eFType, BSTR bOAInternalId, BSTR bTalkingId,
        tagStrArray* pMessageArray);
    bool MSM_GetAllTalking(BSTR bOAInternalId, BSTR bSessionID, tagStrArray* pTalkingIdArray);
    bool MSM_GetAllMessageIdbyTalking(BSTR bOAInternalId, BSTR bTalkingId, BSTR bPhoneNum,
        tagStrArray* pMessageIdArray);
    bool MSM_GetAllNameByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pNameArray,
        tagStrArray* pPhoneNumberArray, LONG* bSuccess);
    bool MSM_GetAllMoreSMRecordListWhereRepeatLeave(BSTR bOAInternalId, BSTR bSessionID, BSTR bTalkingId,
        tagComMoreSMessage* pMoreSMessageRecord);
    bool MSM_SaveMoreSMessageIdResult(BSTR bOAInternalId, BSTR bTalkingId, BSTR bResult, LONG* bSuccess);
    bool MSM_DeleteMoreSMessageRecordByTalkingID(BSTR bOAInternalId, BSTR bSessionID, LONG* bSuccess);

    // system messages
    bool INSTANTMESSAGE_ExistRecord(BSTR bstrOAInternalID, int64_t llMsgId);
    bool INSTANTMESSAGE_AddRecord(BSTR bstrOAInternalID, const tagSystemIMessageDetail* pSysIMessage);
    bool INSTANTMESSAGE_UpdateRecord(BSTR bstrOAInternalID, int64_t llMsgId, tagESystemIMessageState eState);
    bool INSTANTMESSAGE_QueryAllRecord(BSTR bstrOAInternalID, tagVLSIMessageArray* pSIMessageArray);
    bool INSTANTMESSAGE_QueryAllRecordByState(BSTR bstrOAInternalID, tagESystemIMessageState eState,
        tagVLSIMessageArray* pSIMessageArray);
    bool INSTANTMESSAGE_QueryNextNewRecord(BSTR bstrOAInternalID, tagESystemIMessageState eState,
        tagSystemIMessageDetail* pSysIMessage);
    bool INSTANTMESSAGE_QueryNextNewRecordByType(BSTR bstrOAInternalID, tagESystemIMessageType eType,
        tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage);
    bool INSTANTMESSAGE_DelRecord(BSTR bstrOAInternalID, int64_t llMsgId);

    // sound tips
    bool Sound_GetCount(UINT* pSize);
    bool Sound_Reset();
    // With no out pointer, the return value is the only answer, so a caller cannot tell a missing
    // row from a failed query.
    bool Sound_IsExist(tagEVLSoundTipType eType);
    bool Sound_Add(const tagVLSoundTipItem* pDetail);
    bool Sound_AddArray(const tagVLSoundItemArray* pTSoundArray);
    bool Sound_Update(const tagVLSoundTipItem* pDetail);
    bool Sound_GetDetail(tagEVLSoundTipType eType, tagVLSoundTipItem* pDetail);
    bool Sound_Del(tagEVLSoundTipType eType);
    bool Sound_GetAll(tagVLSoundTip* pTSound);
    // No sound type is passed: the system switch F_SYSENABLE is a column of its own in TSOUND,
    // apart from the F_IENABLE of the single sound.
    bool Sound_SystemEnable(BYTE bEnable);

    // organisations
    bool ORGT_GetCount(BSTR bstrOAInternalID, UINT* puCount);
    bool ORGT_AddRecord(BSTR bstrOAInternalID, const tagVLOrgDetail* pORGDetail);
    bool ORGT_AddRecordArray(BSTR bstrOAInternalID, const tagVLOrgArray* pORGArray);
    bool ORGT_ReadAll(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray);
    bool ORGT_ReadRecord(BSTR bstrOAInternalID, LONG lOrgId, tagVLOrgDetail* pORGDetail);
    bool ORGT_CheckOrgExist(BSTR bstrOAInternalID, LONG lOrgId);
    // There is no organisation id to narrow it, so the call addresses the owner's whole list and
    // not one organisation.
    bool ORGT_Del(BSTR bstrOAInternalID);

    // quick-dial templates and current task
    bool QD_SmTemp_GetAll(UINT64 userid, tagQDSMTemplateArray* pArray);
    bool QD_SmTemp_AddRecord(UINT64 userid, LPCWSTR lpszSmTemp);
    // The record's ID is the table's primary key, so no user id is needed beside it. Adding a
    // template does not return the ID; the list from QD_SmTemp_GetAll is where a caller can find
    // it.
    bool QD_SmTemp_DeleteRecord(UINT64 recordid);
    bool QD_SmTemp_UpdateRecord(UINT64 recordid, LPCWSTR lpszSmTemp);
    bool QD_FollowTemp_GetAll(UINT64 userid, tagQDFollowTemplateArray* pArray);
    bool QD_FollowTemp_AddRecord(UINT64 userid, LPCWSTR lpszTemp);
    bool QD_FollowTemp_DeleteRecord(UINT64 recordid);
    bool QD_FollowTemp_UpdateRecord(UINT64 recordid, LPCWSTR lpszTemp);
    bool QD_CurTaskRecord_AddRecord(UINT64 userid, UINT64 orgid, UINT taskid);
    // TQDCURTASKRECORD has no unique constraint on user and organisation, so adding the same pair
    // twice would be accepted as two rows. The caller has to choose between adding and updating.
    bool QD_CurTaskRecord_UpdateRecord(UINT64 userid, UINT64 orgid, UINT taskid);
    bool QD_CurTaskRecord_GetRecord(UINT64 userid, UINT64 orgid, UINT* taskid);

private:
    // Holds the TCITY columns other than the city code, which is the key in m_cities.
    struct CityEntry {
        LONG provinceCode = 0;
        std::wstring name;
        // Kept as text because an area code can begin with a zero: 010 as a number would become
        // 10.
        std::wstring areaCode;
    };
    // The code comes back by reference as well as the entry, since a search by name and province
    // starts without knowing it.
    bool CityQuery(LONG cityCode, LONG provinceCode, const wchar_t* name, LONG& code, CityEntry& entry);
    bool WriteSetting(std::wstring_view account, const tagAccountConfig& value);
    bool InsertSMessage(const tagComSMessage& message);
    bool FillSMessageByMessageId(std::wstring_view messageId, tagComSMessage* message);
    // Takes one row. SQLite commits each insert by itself unless a transaction is open, so only a
    // transaction around the calls makes an array of rows one unit.
    bool InsertOrg(BSTR account, const tagVLOrgDetail& org);
    bool InsertSound(const tagVLSoundTipItem& item);
    // Statements are cached by their SQL text until the connection closes. Pass a fixed text with
    // ? for the values; pasting values into it would add a cache entry for each new value.
    bool ReadSystemMessages(const char* sql, BSTR account, const int32_t* state, tagVLSIMessageArray* array);

    // Declared before the maps, so it is destroyed after them.
    SqliteStoreHelper m_store;
    // Filled as lookups find rows; kept for the life of the table layer (under the store lock).
    std::map<LONG, std::wstring> m_countryNames;
    // The maps have no lock of their own, and an insert while another thread searches would break
    // the tree, hence the store lock. The key is the code, so finding a code by its name cannot
    // use the map's order.
    std::map<LONG, std::wstring> m_provinceNames;
    std::map<LONG, CityEntry> m_cities;
};

} // namespace vl::database
