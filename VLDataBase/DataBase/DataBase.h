// CDataBase: the COM object of class DataBase. It holds the process's table layer and hands
// every call to it unchanged; without a table layer a method does nothing and leaves its out
// values unwritten.
#pragma once

#include "DataBase_i.h"
#include "db_visitor.h"

#include "com/atl.h"

// Callers reach the methods through the IDataBase vtable or through IDispatch, which the COM map
// resolves to that same base. The order of the declarations here does not shape the vtable;
// IDataBase does, so a signature can change only together with the interface.
// CComSingleThreadModel counts references without interlocked operations, which holds only while
// calls arrive on the object's own apartment thread.
class CDataBase : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CDataBase, &CLSID_DataBase>,
                  public IDispatchImpl<IDataBase>,
                  public IConnectionPointContainerImpl<CDataBase> {
public:
    // A constructor has no HRESULT to give COM, so this one just leaves m_pVisitor null and binds
    // m_cpEvents to the object. Work that can fail belongs in FinalConstruct, whose result reaches
    // the creator.
    CDataBase() = default;
    // A copy would duplicate the reference count and a connection point bound to the other
    // object's address, so both copy operations are deleted.
    CDataBase(const CDataBase&) = delete;
    CDataBase& operator=(const CDataBase&) = delete;

    // The Apartment string must stay in step with CComSingleThreadModel above: COM then marshals
    // calls from other apartments to the creating thread. A free-threaded registration would let
    // two threads change the reference count at once.
    DECLARE_VL_APPID_ID(L"DataBase", APPID_DataBase)
    DECLARE_VL_REGISTRY(L"DataBase Class", L"DataBase.DataBase.1", L"DataBase.DataBase", L"Apartment")

    BEGIN_COM_MAP(CDataBase)
        COM_INTERFACE_ENTRY(IDataBase)
        COM_INTERFACE_ENTRY2(IDispatch, IDataBase)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CDataBase)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    // ATL calls this once the last reference is gone and before the destructor runs, so the
    // members are still alive here. It returns nothing, so a failure during teardown cannot be
    // reported.
    void FinalRelease();

    // The caller owns the array header and releases its contents with FreeCountryArray. Zero the
    // header before the call: if nothing is written, the free helper then meets a null pointer and
    // a count of 0 instead of stack garbage.
    HRESULT GetAllCountry(tagCountryArray* pCountryArray) override;
    // By COM rules a returned BSTR belongs to the caller and goes back through SysFreeString,
    // unlike the texts inside records, which are task memory. Start *pName at null so that an
    // unwritten result can be told from a name.
    HRESULT GetCountryNameByCode(LONG nCode, BSTR* pName) override;
    HRESULT GetAllProvince(tagProvinceArray* pProvinceArray) override;
    HRESULT GetProvinceCodeByName(BSTR bstrName, LONG* pCode) override;
    HRESULT GetProvinceNameByCode(LONG nCode, BSTR* pName) override;
    HRESULT GetAllCityByProvinceCode(LONG nProvinceCode, tagCityArray* pCityArray) override;
    HRESULT GetCityCodeByNameAndProvinceCode(BSTR bstrCityName, LONG nProvinceCode, LONG* pCityCode) override;
    // Two results come from one call, so both need a start value; the name must be freed
    // afterwards, the province code not.
    HRESULT GetCityNameByCityCode(LONG nCityCode, BSTR* pCityName, LONG* pProvinceCode) override;
    // The record stays the caller's. Release it with FreeAccountInfo, which blanks pPassword
    // before giving the memory back.
    HRESULT AddAccountInfo(tagAccountInfo* pAccountInfo) override;
    HRESULT GetAllAccountInfo(tagAccountInfoArray* pAccountInfoArray) override;
    // The HRESULT and *pIsExist answer different questions: whether the call worked and whether
    // the account is there. Preset the flag, because it can stay unwritten.
    HRESULT IsAccountExist(BSTR bstrOAInternalID, LONG* pIsExist) override;
    HRESULT ModifyAccountInfo(tagAccountInfo* pAccountInfo) override;
    HRESULT UpdateLastLoginOrgID(BSTR bstrOAInternalID, BSTR bstrOrgID) override;
    HRESULT AddAccountConfig(tagAccountConfig* pAccountConfig) override;
    HRESULT GetAccountConfig(BSTR bstrOAInternalID, tagAccountConfig* pAccountConfig) override;
    // Despite its prefix, bIsExist points to a 32-bit LONG. Casting the address of a one-byte bool
    // to it would let four bytes be written over one.
    HRESULT IsAccountConfigExist(BSTR bstrOAInternalID, LONG* bIsExist) override;
    HRESULT UpdateSMSendMode(BSTR bstrOAInternalID, LONG nMode) override;
    HRESULT UpdateSMMsgMode(BSTR bstrOAInternalID, LONG nMode) override;
    HRESULT UpdateAccountAreaCode(BSTR bstrOAInternalID, BSTR bstrAreaCode) override;
    HRESULT UpdateChangeCallMode(BSTR bstrOAInternalID, LONG nMode) override;
    HRESULT AddCommRecord(BSTR bstrOAInternalID, tagCommRecord* pCommRecord, LONG* bSuccess) override;
    HRESULT DelCommRecord(BSTR bstrOAInternalID, LONG nLocalSequence) override;
    // Three LONG ids stand side by side, so the compiler accepts them in the wrong order:
    // organisation, then linkman, then local sequence.
    HRESULT UpdateCRLMIdByTXLoaclSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, LONG nLocalSequence, BSTR bstrLMName) override;
    // The local linkman id comes before the server one. Both are LONG, so a swap compiles and
    // would address a different record.
    HRESULT UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMLocalID, LONG nLMServerID, BSTR bstrLMName) override;
    HRESULT UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrLMName, BSTR bstrCalledPhone) override;
    // The linkman type follows the server id here, whereas the memo queries such as
    // GetMemoInfoByIDAndTyep take the type first.
    HRESULT UpdateCRLMNameByLMID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, emLinkmanType eLinkmanType, BSTR bstrLMName) override;
    HRESULT GetCommRecordByOrgID(BSTR bstrOAInternalID, LONG nOrgServerID, tagCommRecordArray* pCommRecordArray) override;
    HRESULT DelCommRecordByIDOrLocalSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, emLinkmanType eLinkmanType, emCommType eCommType, LONG nLocalSequence) override;
    HRESULT ResetCommRecord(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID) override;
    HRESULT GetCommRecordCountByID(BSTR bstrOAInternalID, LONG* pCount) override;
    HRESULT GetAllCommRecordCount(LONG* pCount) override;
    // lIORID is 64 bits wide although other ids are LONG. Keep it wide on the way in: 4294967297
    // squeezed into a LONG becomes 1.
    HRESULT IsComTxRecordExist(BSTR bstrOAInternalID, emCommType eCommType, int64_t lIORID, LONG* bIsExist) override;
    // GetCommRecordCount takes the same condition type, so one filled condition can serve both the
    // list and its count. A change to that struct touches both calls.
    HRESULT GetCommRecord(tagGetCommRec_Condition* pGetCMRecordCondition, tagCommRecordArray* pCommRecordArray) override;
    HRESULT GetCommRecordCount(tagGetCommRec_Condition* pGetCMRecordCondition, LONG* pCount) override;
    // The memo sequence comes before the account id here and in UpdateMemoText, while the memo
    // queries begin with the account id. nSessionID is 64 bits wide, its neighbours are 32.
    HRESULT IsMemoExist(LONG nMemoSequence, BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrLMName, BSTR bstrDateTime, LONG* bIsExist) override;
    HRESULT AddMemoInfo(tagMemoInfo* pMemoInfo) override;
    HRESULT UpdateMemoText(LONG nMemoSequence, BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrDateTime, BSTR bstrMemoText) override;
    HRESULT GetMemoInfoByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, tagMemoInfoArray* pMemoInfoArray) override;
    HRESULT GetMemoCountByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, LONG* pMemoCount) override;
    HRESULT DelMemoInfo(LONG nMemoSequence, LONG* bSuccess) override;
    HRESULT GetMemoSequenceByMemoTextAndAddDateTime(BSTR bstrOAInternalID, BSTR bstrMemoText, BSTR bstrDateTime, LONG* pMemoSequence) override;
    // The arguments form an old pair (type, id) followed by a new pair. Exchanging the pairs still
    // compiles and would turn the move around.
    HRESULT UpdateMemoInfoByLMTypeAndLMId(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName) override;
    HRESULT UpdateMemoInfoByLMTypeAndPhone(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName, BSTR bstrPhoneNumber) override;
    HRESULT GetFixPhoneLocaleByArea(BSTR bstrCountry, BSTR bstrArea, BSTR* ppLocale) override;
    HRESULT SM_SetRecordStatusAndTimerBySMRequest(int32_t nSMessageStatus, BSTR bMessageId, LONG* bSuccess) override;
    // The struct is the caller's and is filled in place. FreeComSMessage releases its texts but
    // not the struct itself, so a heap-allocated one needs its own free afterwards.
    HRESULT SM_GetRecordByMessageId(BSTR bSMessageId, tagComSMessage* SMMessage, LONG* bSuccess) override;
    HRESULT SM_SetRecordReadByMessageId(int32_t nReadStatus, BSTR bMessageId, LONG* bSuccess) override;
    HRESULT SM_UpdateRecordSendTimer(BSTR bMessageId, BSTR bSMServerDT, LONG* bSuccess) override;
    HRESULT SM_UpdateRecordReadStatusByMessageId(BSTR bMessageId, int32_t nReadType, LONG* bSuccess) override;
    HRESULT SM_GetOtherMessageIdByMobileNumber(BSTR bOAInternalId, BSTR bMobileNumber, tagStrArray* pMessageIdArry) override;
    HRESULT SM_UpdateOtherMsgToLMMsg(BSTR bOAInternalId, LONG nMessageType, LONG LMServerId, BSTR bMessageId) override;
    HRESULT SM_AddRecord(tagComSMessage* pMessageNode) override;
    HRESULT SM_GetNoReadRecordByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nReadFlag, tagComSMessage* tagComSMessageNode) override;
    HRESULT SM_DeleteRecordByMessageId(BSTR bMessageId) override;
    // lLMServerId is a pointer here, while the neighbouring methods take it by value, so the
    // variable passed in can be changed by the call.
    HRESULT SM_FindPhoneNumRecord(BSTR bOAInternalId, LONG lOrgServerId, LONG* lLMServerId, BSTR bPhoneNum, int32_t nStatusType, LONG* bSuccess) override;
    HRESULT SM_GetSMessageRecordByContent(BSTR bOAInternalId, BSTR bMessageId, BSTR bSearchText, LONG* bSuccess) override;
    HRESULT SM_GetSMessageRecordByTimer(BSTR bOAInternalId, BSTR bMessageId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess) override;
    HRESULT SM_GetNoReadRecordListByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR bPhoneInfo, int32_t nNoRead, tagComSMessageArray* pMessageList) override;
    HRESULT SM_GetRecordList(tagGetSMRec_Condition* pGetSMRecCond, tagComSMessageArray* pMessageList) override;
    // int32_t and LONG have the same size on Windows but are distinct types, so swapping these two
    // out pointers fails to compile.
    HRESULT SM_GetSMessageRecordStateByMessageId(BSTR bMessageId, int32_t* nState, LONG* bSuccess) override;
    // The two row numbers lead the list and are passed on as they come; a start above the end is
    // not corrected in this class.
    HRESULT SM_GetRecordByContant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nMessageType, BSTR bSMContant, tagComSMessageArray* pMessageList) override;
    // The count is the first argument and the success flag the last, the reverse of the usual
    // place for a result. Preset both.
    HRESULT SM_GetAllRecordNumByLMServerId(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nMessageType, LONG* bSuccess) override;
    HRESULT SM_GetAllRecordNumByPhone(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, LONG* bSuccess) override;
    HRESULT SM_GetAllGroupRecordNum(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, int32_t nMessageType, LONG* bSuccess) override;
    HRESULT SM_GetRecordListByPhone(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, tagComSMessageArray* pMessageList) override;
    HRESULT SM_GetRecordListByStrangerDataTime(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_tMinRecordTime, BSTR b_tMaxRecordTime, tagComSMessageArray* pMessageList) override;
    HRESULT SM_GetRecordListByStrangerCantant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_SMContant, tagComSMessageArray* pMessageList) override;
    HRESULT SM_UpdateLMMsgRecordToOtherMsg(BSTR bOAInternalId, LONG lLMId, LONG* bSuccess) override;
    HRESULT SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, tagComPhoneInfoNode* pPhoneItem, LONG* bSuccess) override;
    HRESULT SM_CreateTable() override;
    HRESULT SM_GetRecordCountByContant(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR bSMContant, LONG* bSuccess) override;
    HRESULT SM_GetRecordCountByDateTime(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess) override;
    HRESULT SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMLocalId, LONG lLMServerId, LONG* bSuccess) override;
    HRESULT SM_DeleteRecordByLMServer(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, LONG* bSuccess) override;
    // Neither this call nor EndDBTransact takes a handle or an outcome flag, so nothing here
    // matches them up. The caller must reach EndDBTransact on each path after a successful begin,
    // early error returns included.
    HRESULT BeginDBTransact() override;
    HRESULT EndDBTransact() override;
    HRESULT MSM_GetTalkingIdByMessageId(BSTR bOAInternalId, BSTR bMessageId, BSTR* pbTalkingId) override;
    HRESULT MSM_GetMoreSMessageRecordNumByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, int32_t* nCount) override;
    // eFType selects which field fills the array. The resulting tagStrArray holds bare strings
    // with no mark of their kind, so the caller must remember what it asked for.
    HRESULT MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType eFType, BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pMessageArray) override;
    HRESULT MSM_DeleteMoreSMessageRecordByTalkingID(BSTR bOAInternalId, BSTR bSessionID, LONG* bSuccess) override;
    // The record can carry a nested message in pSMessageNode. Release it with FreeComMoreSMessage,
    // which also frees that node.
    HRESULT MSM_GetAllMoreSMRecordListWhereRepeatLeave(BSTR bOAInternalId, BSTR bSessionID, BSTR bTalkingId, tagComMoreSMessage* pMoreSMessageRecord) override;
    HRESULT MSM_GetAllTalking(BSTR bOAInternalId, BSTR bSessionID, tagStrArray* pTalkingIdArray) override;
    // Two separate string arrays come back, and each needs its own FreeStrArray.
    HRESULT MSM_GetAllNameByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pNameArray, tagStrArray* pPhoneNumberArray, LONG* bSuccess) override;
    HRESULT MSM_AddRecord(tagComMoreSMessage* pMoreSMessageNode) override;
    HRESULT MSM_CreateTable() override;
    HRESULT MSM_SaveMoreSMessageIdResult(BSTR bOAInternalId, BSTR bTalkingId, BSTR bResult, LONG* bSuccess) override;
    HRESULT MSM_GetAllMessageIdbyTalking(BSTR bOAInternalId, BSTR bTalkingId, BSTR bPhoneNum, tagStrArray* pMessageIdArray) override;
    // There is no out value, so the answer can only travel in the HRESULT. Sound_IsExist and
    // ORGT_CheckOrgExist work the same way; SUCCEEDED alone cannot tell S_OK from S_FALSE.
    HRESULT INSTANTMESSAGE_ExistRecord(BSTR bstrOAInternalID, int64_t llMsgId) override;
    HRESULT INSTANTMESSAGE_AddRecord(BSTR bstrOAInternalID, tagSystemIMessageDetail* pSysIMessage) override;
    HRESULT INSTANTMESSAGE_UpdateRecord(BSTR bstrOAInternalID, int64_t llMsgId, tagESystemIMessageState eState) override;
    HRESULT INSTANTMESSAGE_QueryAllRecord(BSTR bstrOAInternalID, tagVLSIMessageArray* pSIMessageArray) override;
    HRESULT INSTANTMESSAGE_QueryAllRecordByState(BSTR bstrOAInternalID, tagESystemIMessageState eState, tagVLSIMessageArray* pSIMessageArray) override;
    // Unlike most records here, tagSystemIMessageDetail has no text pointers listed for release,
    // so a single result needs no free call.
    HRESULT INSTANTMESSAGE_QueryNextNewRecord(BSTR bstrOAInternalID, tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage) override;
    HRESULT INSTANTMESSAGE_QueryNextNewRecordByType(BSTR bstrOAInternalID, tagESystemIMessageType eType, tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage) override;
    HRESULT INSTANTMESSAGE_DelRecord(BSTR bstrOAInternalID, int64_t llMsgId) override;
    HRESULT Sound_GetCount(UINT* pSize) override;
    HRESULT Sound_Reset() override;
    HRESULT Sound_IsExist(tagEVLSoundTipType eType) override;
    HRESULT Sound_Add(tagVLSoundTipItem* pDetail) override;
    HRESULT Sound_AddArray(tagVLSoundItemArray* pTSoundArray) override;
    HRESULT Sound_Update(tagVLSoundTipItem* pDetail) override;
    HRESULT Sound_GetDetail(tagEVLSoundTipType eType, tagVLSoundTipItem* pDetail) override;
    HRESULT Sound_Del(tagEVLSoundTipType eType) override;
    // The result wraps an item array. FreeSoundTip releases the items with their file paths and
    // then clears the whole struct.
    HRESULT Sound_GetAll(tagVLSoundTip* pTSound) override;
    HRESULT Sound_SystemEnable(BYTE bEnable) override;
    HRESULT ORGT_GetCount(BSTR bstrOAInternalID, UINT* puCount) override;
    HRESULT ORGT_AddRecord(BSTR bstrOAInternalID, tagVLOrgDetail* pORGDetail) override;
    HRESULT ORGT_ReadAll(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray) override;
    HRESULT ORGT_ReadRecord(BSTR bstrOAInternalID, LONG lOrgId, tagVLOrgDetail* pORGDetail) override;
    HRESULT ORGT_CheckOrgExist(BSTR bstrOAInternalID, LONG lOrgId) override;
    // No organisation id is taken, so a single organisation cannot be picked out for deletion
    // through this call.
    HRESULT ORGT_Del(BSTR bstrOAInternalID) override;
    HRESULT ORGT_AddRecordArray(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray) override;
    HRESULT ModifyAutoLoginFlag(BSTR bstrOAInternalID, LONG nAutoLoginFlag) override;
    HRESULT QD_SmTemp_GetAll(UINT64 userid, tagQDSMTemplateArray* pArray) override;
    // lpszSmTemp is a plain LPWSTR without the length prefix of a BSTR, so SysStringLen must not
    // be used on it; its end is the terminating null.
    HRESULT QD_SmTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp) override;
    // Deleting and updating take a record id, adding and listing take a user id. Both are UINT64,
    // so the compiler will not notice one passed for the other.
    HRESULT QD_SmTemp_DeleteRecord(UINT64 recordid) override;
    HRESULT QD_SmTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp) override;
    HRESULT QD_FollowTemp_GetAll(UINT64 userid, tagQDFollowTemplateArray* ptemparray) override;
    HRESULT QD_FollowTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp) override;
    HRESULT QD_FollowTemp_DeleteRecord(UINT64 recordid) override;
    HRESULT QD_FollowTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp) override;
    // userid and orgid are both UINT64 and adjacent, so their order needs care; taskid is only 32
    // bits wide.
    HRESULT QD_CurTaskRecord_AddRecord(UINT64 userid, UINT64 orgid, UINT taskid) override;
    HRESULT QD_CurTaskRecord_UpdateRecord(UINT64 userid, UINT64 orgid, UINT taskid) override;
    HRESULT QD_CurTaskRecord_GetRecord(UINT64 userid, UINT64 orgid, UINT* taskid) override;
    // *bAdded is separate from the HRESULT, so a call that worked without storing a message can be
    // told from one that failed.
    HRESULT SM_AddReceivedRecord(tagComSMessage* pMessageNode, LONGLONG llMKeyId, LONG* bAdded) override;
    HRESULT SM_GetRecordByMKeyId(BSTR bOAInternalId, LONGLONG llMKeyId, tagComSMessage* SMMessage,
        LONG* bSuccess) override;

private:
    // The process's table layer; null only when it could not be allocated.
    vl::database::CDBVisitor* m_pVisitor = nullptr;
    // The connection point receives this while the object is still being built, so its constructor
    // may keep the pointer but must not call through it.
    CConnectionPoint<_IDataBaseEvents> m_cpEvents{this};
};
