#include "DataBase.h"

using vl::database::CDBVisitor;

VL_DECLARE_SERVER_MODULE(LIBID_DataBaseLib)
OBJECT_ENTRY_AUTO(CLSID_DataBase, CDataBase)

namespace {

// The three result rules of the interface.

// Always S_OK: what happened travels in the out values.
template <class... P, class... A>
HRESULT AlwaysOk(CDBVisitor* layer, bool (CDBVisitor::*op)(P...), A... args)
{
    if (layer)
        (layer->*op)(args...);
    return S_OK;
}

// S_OK when the routine succeeded, S_FALSE when it failed or there is no table layer.
template <class... P, class... A>
HRESULT OkOrFalse(CDBVisitor* layer, bool (CDBVisitor::*op)(P...), A... args)
{
    return layer && (layer->*op)(args...) ? S_OK : S_FALSE;
}

// S_OK, or S_FALSE when there is no table layer.
template <class... P, class... A>
HRESULT OkUnlessNoLayer(CDBVisitor* layer, bool (CDBVisitor::*op)(P...), A... args)
{
    if (!layer)
        return S_FALSE;
    (layer->*op)(args...);
    return S_OK;
}

} // namespace

HRESULT CDataBase::FinalConstruct()
{
    // The object exists without a table layer when that cannot be allocated.
    m_pVisitor = CDBVisitor::GetInstance();
    return S_OK;
}

void CDataBase::FinalRelease()
{
    m_cpEvents.UnadviseAll();
    if (m_pVisitor) {
        m_pVisitor = nullptr;
        CDBVisitor::ReleaseInstance();
    }
}

HRESULT CDataBase::GetAllCountry(tagCountryArray* pCountryArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAllCountry, pCountryArray);
}

HRESULT CDataBase::GetCountryNameByCode(LONG nCode, BSTR* pName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCountryNameByCode, nCode, pName);
}

HRESULT CDataBase::GetAllProvince(tagProvinceArray* pProvinceArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAllProvince, pProvinceArray);
}

HRESULT CDataBase::GetProvinceCodeByName(BSTR bstrName, LONG* pCode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetProvinceCodeByName, bstrName, pCode);
}

HRESULT CDataBase::GetProvinceNameByCode(LONG nCode, BSTR* pName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetProvinceNameByCode, nCode, pName);
}

HRESULT CDataBase::GetAllCityByProvinceCode(LONG nProvinceCode, tagCityArray* pCityArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAllCityByProvinceCode, nProvinceCode, pCityArray);
}

HRESULT CDataBase::GetCityCodeByNameAndProvinceCode(BSTR bstrCityName, LONG nProvinceCode, LONG* pCityCode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCityCodeByNameAndProvinceCode, bstrCityName, nProvinceCode, pCityCode);
}

HRESULT CDataBase::GetCityNameByCityCode(LONG nCityCode, BSTR* pCityName, LONG* pProvinceCode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCityNameByCityCode, nCityCode, pCityName, pProvinceCode);
}

HRESULT CDataBase::AddAccountInfo(tagAccountInfo* pAccountInfo)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::AddAccountInfo, pAccountInfo);
}

HRESULT CDataBase::GetAllAccountInfo(tagAccountInfoArray* pAccountInfoArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAllAccountInfo, pAccountInfoArray);
}

HRESULT CDataBase::IsAccountExist(BSTR bstrOAInternalID, LONG* pIsExist)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::IsAccountExist, bstrOAInternalID, pIsExist);
}

HRESULT CDataBase::ModifyAccountInfo(tagAccountInfo* pAccountInfo)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::ModifyAccountInfo, pAccountInfo);
}

HRESULT CDataBase::UpdateLastLoginOrgID(BSTR bstrOAInternalID, BSTR bstrOrgID)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateLastLoginOrgID, bstrOAInternalID, bstrOrgID);
}

HRESULT CDataBase::AddAccountConfig(tagAccountConfig* pAccountConfig)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::AddAccountConfig, pAccountConfig);
}

HRESULT CDataBase::GetAccountConfig(BSTR bstrOAInternalID, tagAccountConfig* pAccountConfig)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAccountConfig, bstrOAInternalID, pAccountConfig);
}

HRESULT CDataBase::IsAccountConfigExist(BSTR bstrOAInternalID, LONG* bIsExist)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::IsAccountConfigExist, bstrOAInternalID, bIsExist);
}

HRESULT CDataBase::UpdateSMSendMode(BSTR bstrOAInternalID, LONG nMode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateSMSendMode, bstrOAInternalID, nMode);
}

HRESULT CDataBase::UpdateSMMsgMode(BSTR bstrOAInternalID, LONG nMode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateSMMsgMode, bstrOAInternalID, nMode);
}

HRESULT CDataBase::UpdateAccountAreaCode(BSTR bstrOAInternalID, BSTR bstrAreaCode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateAccountAreaCode, bstrOAInternalID, bstrAreaCode);
}

HRESULT CDataBase::UpdateChangeCallMode(BSTR bstrOAInternalID, LONG nMode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateChangeCallMode, bstrOAInternalID, nMode);
}

HRESULT CDataBase::AddCommRecord(BSTR bstrOAInternalID, tagCommRecord* pCommRecord, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::AddCommRecord, bstrOAInternalID, pCommRecord, bSuccess);
}

HRESULT CDataBase::DelCommRecord(BSTR bstrOAInternalID, LONG nLocalSequence)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::DelCommRecord, bstrOAInternalID, nLocalSequence);
}

HRESULT CDataBase::UpdateCRLMIdByTXLoaclSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, LONG nLocalSequence, BSTR bstrLMName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateCRLMIdByTXLoaclSequence, bstrOAInternalID, nOrgServerID, nLMServerID, nLocalSequence, bstrLMName);
}

HRESULT CDataBase::UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMLocalID, LONG nLMServerID, BSTR bstrLMName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType, bstrOAInternalID, nOrgServerID, nLMLocalID, nLMServerID, bstrLMName);
}

HRESULT CDataBase::UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrLMName, BSTR bstrCalledPhone)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero, bstrOAInternalID, nOrgServerID, nLMServerID, bstrLMName, bstrCalledPhone);
}

HRESULT CDataBase::UpdateCRLMNameByLMID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, emLinkmanType eLinkmanType, BSTR bstrLMName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateCRLMNameByLMID, bstrOAInternalID, nOrgServerID, nLMServerID, eLinkmanType, bstrLMName);
}

HRESULT CDataBase::GetCommRecordByOrgID(BSTR bstrOAInternalID, LONG nOrgServerID, tagCommRecordArray* pCommRecordArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCommRecordByOrgID, bstrOAInternalID, nOrgServerID, pCommRecordArray);
}

HRESULT CDataBase::DelCommRecordByIDOrLocalSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, emLinkmanType eLinkmanType, emCommType eCommType, LONG nLocalSequence)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::DelCommRecordByIDOrLocalSequence, bstrOAInternalID, nOrgServerID, nLMServerID, eLinkmanType, eCommType, nLocalSequence);
}

HRESULT CDataBase::ResetCommRecord(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::ResetCommRecord, bstrOAInternalID, nOrgServerID, nLMServerID);
}

HRESULT CDataBase::GetCommRecordCountByID(BSTR bstrOAInternalID, LONG* pCount)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCommRecordCountByID, bstrOAInternalID, pCount);
}

HRESULT CDataBase::GetAllCommRecordCount(LONG* pCount)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetAllCommRecordCount, pCount);
}

HRESULT CDataBase::IsComTxRecordExist(BSTR bstrOAInternalID, emCommType eCommType, int64_t lIORID, LONG* bIsExist)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::IsComTxRecordExist, bstrOAInternalID, eCommType, lIORID, bIsExist);
}

HRESULT CDataBase::GetCommRecord(tagGetCommRec_Condition* pGetCMRecordCondition, tagCommRecordArray* pCommRecordArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCommRecord, pGetCMRecordCondition, pCommRecordArray);
}

HRESULT CDataBase::GetCommRecordCount(tagGetCommRec_Condition* pGetCMRecordCondition, LONG* pCount)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetCommRecordCount, pGetCMRecordCondition, pCount);
}

HRESULT CDataBase::IsMemoExist(LONG nMemoSequence, BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrLMName, BSTR bstrDateTime, LONG* bIsExist)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::IsMemoExist, nMemoSequence, bstrOAInternalID, nSessionID, nOrgServerID, nLMServerID, bstrLMName, bstrDateTime, bIsExist);
}

HRESULT CDataBase::AddMemoInfo(tagMemoInfo* pMemoInfo)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::AddMemoInfo, pMemoInfo);
}

HRESULT CDataBase::UpdateMemoText(LONG nMemoSequence, BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID, BSTR bstrDateTime, BSTR bstrMemoText)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateMemoText, nMemoSequence, bstrOAInternalID, nOrgServerID, nLMServerID, bstrDateTime, bstrMemoText);
}

HRESULT CDataBase::GetMemoInfoByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, tagMemoInfoArray* pMemoInfoArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetMemoInfoByIDAndTyep, bstrOAInternalID, nSessionID, nOrgServerID, eLinkmanType, nLMServerID, bstrPhoneNumber, pMemoInfoArray);
}

HRESULT CDataBase::GetMemoCountByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID, emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, LONG* pMemoCount)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetMemoCountByIDAndTyep, bstrOAInternalID, nSessionID, nOrgServerID, eLinkmanType, nLMServerID, bstrPhoneNumber, pMemoCount);
}

HRESULT CDataBase::DelMemoInfo(LONG nMemoSequence, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::DelMemoInfo, nMemoSequence, bSuccess);
}

HRESULT CDataBase::GetMemoSequenceByMemoTextAndAddDateTime(BSTR bstrOAInternalID, BSTR bstrMemoText, BSTR bstrDateTime, LONG* pMemoSequence)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetMemoSequenceByMemoTextAndAddDateTime, bstrOAInternalID, bstrMemoText, bstrDateTime, pMemoSequence);
}

HRESULT CDataBase::UpdateMemoInfoByLMTypeAndLMId(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateMemoInfoByLMTypeAndLMId, bstrOAInternalID, nOrgServerID, eOldLinkmanType, nOldLMServerID, eNewLinkmanType, nNewLMServerID, bstrNewLMName);
}

HRESULT CDataBase::UpdateMemoInfoByLMTypeAndPhone(BSTR bstrOAInternalID, LONG nOrgServerID, emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID, BSTR bstrNewLMName, BSTR bstrPhoneNumber)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::UpdateMemoInfoByLMTypeAndPhone, bstrOAInternalID, nOrgServerID, eOldLinkmanType, nOldLMServerID, eNewLinkmanType, nNewLMServerID, bstrNewLMName, bstrPhoneNumber);
}

HRESULT CDataBase::GetFixPhoneLocaleByArea(BSTR bstrCountry, BSTR bstrArea, BSTR* ppLocale)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::GetFixPhoneLocaleByArea, bstrCountry, bstrArea, ppLocale);
}

HRESULT CDataBase::SM_SetRecordStatusAndTimerBySMRequest(int32_t nSMessageStatus, BSTR bMessageId, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_SetRecordStatusAndTimerBySMRequest, nSMessageStatus, bMessageId, bSuccess);
}

HRESULT CDataBase::SM_GetRecordByMessageId(BSTR bSMessageId, tagComSMessage* SMMessage, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordByMessageId, bSMessageId, SMMessage, bSuccess);
}

HRESULT CDataBase::SM_SetRecordReadByMessageId(int32_t nReadStatus, BSTR bMessageId, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_SetRecordReadByMessageId, nReadStatus, bMessageId, bSuccess);
}

HRESULT CDataBase::SM_UpdateRecordSendTimer(BSTR bMessageId, BSTR bSMServerDT, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateRecordSendTimer, bMessageId, bSMServerDT, bSuccess);
}

HRESULT CDataBase::SM_UpdateRecordReadStatusByMessageId(BSTR bMessageId, int32_t nReadType, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateRecordReadStatusByMessageId, bMessageId, nReadType, bSuccess);
}

HRESULT CDataBase::SM_GetOtherMessageIdByMobileNumber(BSTR bOAInternalId, BSTR bMobileNumber, tagStrArray* pMessageIdArry)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetOtherMessageIdByMobileNumber, bOAInternalId, bMobileNumber, pMessageIdArry);
}

HRESULT CDataBase::SM_UpdateOtherMsgToLMMsg(BSTR bOAInternalId, LONG nMessageType, LONG LMServerId, BSTR bMessageId)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateOtherMsgToLMMsg, bOAInternalId, nMessageType, LMServerId, bMessageId);
}

HRESULT CDataBase::SM_AddRecord(tagComSMessage* pMessageNode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_AddRecord, pMessageNode);
}

HRESULT CDataBase::SM_AddReceivedRecord(tagComSMessage* pMessageNode, LONGLONG llMKeyId, LONG* bAdded)
{
    // Unlike the other writes, a failure shows in the result: the caller withholds the
    // server's acknowledgement on it.
    return m_pVisitor && m_pVisitor->SM_AddReceivedRecord(pMessageNode, llMKeyId, bAdded) ? S_OK : E_FAIL;
}

HRESULT CDataBase::SM_GetRecordByMKeyId(BSTR bOAInternalId, LONGLONG llMKeyId, tagComSMessage* SMMessage,
    LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordByMKeyId, bOAInternalId, llMKeyId, SMMessage, bSuccess);
}

HRESULT CDataBase::SM_GetNoReadRecordByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nReadFlag, tagComSMessage* tagComSMessageNode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetNoReadRecordByMessageId, bOAInternalId, lOrgServerId, lLMServerId, nReadFlag, tagComSMessageNode);
}

HRESULT CDataBase::SM_DeleteRecordByMessageId(BSTR bMessageId)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_DeleteRecordByMessageId, bMessageId);
}

HRESULT CDataBase::SM_FindPhoneNumRecord(BSTR bOAInternalId, LONG lOrgServerId, LONG* lLMServerId, BSTR bPhoneNum, int32_t nStatusType, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_FindPhoneNumRecord, bOAInternalId, lOrgServerId, lLMServerId, bPhoneNum, nStatusType, bSuccess);
}

HRESULT CDataBase::SM_GetSMessageRecordByContent(BSTR bOAInternalId, BSTR bMessageId, BSTR bSearchText, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetSMessageRecordByContent, bOAInternalId, bMessageId, bSearchText, bSuccess);
}

HRESULT CDataBase::SM_GetSMessageRecordByTimer(BSTR bOAInternalId, BSTR bMessageId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetSMessageRecordByTimer, bOAInternalId, bMessageId, btMinRecordTime, btMaxRecordTime, bSuccess);
}

HRESULT CDataBase::SM_GetNoReadRecordListByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR bPhoneInfo, int32_t nNoRead, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetNoReadRecordListByMessageId, bOAInternalId, lOrgServerId, lLMServerId, bPhoneInfo, nNoRead, pMessageList);
}

HRESULT CDataBase::SM_GetRecordList(tagGetSMRec_Condition* pGetSMRecCond, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordList, pGetSMRecCond, pMessageList);
}

HRESULT CDataBase::SM_GetSMessageRecordStateByMessageId(BSTR bMessageId, int32_t* nState, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetSMessageRecordStateByMessageId, bMessageId, nState, bSuccess);
}

HRESULT CDataBase::SM_GetRecordByContant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nMessageType, BSTR bSMContant, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordByContant, nStartNum, nEndNum, bOAInternalId, lOrgServerId, lLMServerId, nMessageType, bSMContant, pMessageList);
}

HRESULT CDataBase::SM_GetAllRecordNumByLMServerId(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, int32_t nMessageType, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetAllRecordNumByLMServerId, uAllRecordNum, bOAInternalId, lOrgServerId, lLMServerId, nMessageType, bSuccess);
}

HRESULT CDataBase::SM_GetAllRecordNumByPhone(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetAllRecordNumByPhone, ulAllRecordNum, bOAInternalId, lOrgServerId, bPhoneInfo, bSuccess);
}

HRESULT CDataBase::SM_GetAllGroupRecordNum(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, int32_t nMessageType, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetAllGroupRecordNum, uAllRecordNum, bOAInternalId, lOrgServerId, nMessageType, bSuccess);
}

HRESULT CDataBase::SM_GetRecordListByPhone(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordListByPhone, nStartNum, nEndNum, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId, pMessageList);
}

HRESULT CDataBase::SM_GetRecordListByStrangerDataTime(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_tMinRecordTime, BSTR b_tMaxRecordTime, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordListByStrangerDataTime, nStartNum, nEndNum, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId, b_tMinRecordTime, b_tMaxRecordTime, pMessageList);
}

HRESULT CDataBase::SM_GetRecordListByStrangerCantant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_SMContant, tagComSMessageArray* pMessageList)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordListByStrangerCantant, nStartNum, nEndNum, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId, b_SMContant, pMessageList);
}

HRESULT CDataBase::SM_UpdateLMMsgRecordToOtherMsg(BSTR bOAInternalId, LONG lLMId, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateLMMsgRecordToOtherMsg, bOAInternalId, lLMId, bSuccess);
}

HRESULT CDataBase::SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, tagComPhoneInfoNode* pPhoneItem, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType, bOAInternalId, lOrgServerId, lLMServerId, pPhoneItem, bSuccess);
}

HRESULT CDataBase::SM_CreateTable()
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_CreateTable);
}

HRESULT CDataBase::SM_GetRecordCountByContant(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR bSMContant, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordCountByContant, uAllRecordNum, bOAInternalId, lOrgServerId, lLMServerId, bSMContant, bSuccess);
}

HRESULT CDataBase::SM_GetRecordCountByDateTime(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_GetRecordCountByDateTime, ulAllRecordNum, bOAInternalId, lOrgServerId, lLMServerId, btMinRecordTime, btMaxRecordTime, bSuccess);
}

HRESULT CDataBase::SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMLocalId, LONG lLMServerId, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType, bOAInternalId, lOrgServerId, lLMLocalId, lLMServerId, bSuccess);
}

HRESULT CDataBase::SM_DeleteRecordByLMServer(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::SM_DeleteRecordByLMServer, bOAInternalId, lOrgServerId, lLMServerId, bSuccess);
}

HRESULT CDataBase::BeginDBTransact()
{
    return OkUnlessNoLayer(m_pVisitor, &CDBVisitor::BeginDBTransact);
}

HRESULT CDataBase::EndDBTransact()
{
    return OkUnlessNoLayer(m_pVisitor, &CDBVisitor::EndDBTransact);
}

HRESULT CDataBase::MSM_GetTalkingIdByMessageId(BSTR bOAInternalId, BSTR bMessageId, BSTR* pbTalkingId)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetTalkingIdByMessageId, bOAInternalId, bMessageId, pbTalkingId);
}

HRESULT CDataBase::MSM_GetMoreSMessageRecordNumByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, int32_t* nCount)
{
    if (nCount)
        *nCount = 0; // written even without a table layer
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetMoreSMessageRecordNumByTalkingId, bOAInternalId, bTalkingId, nCount);
}

HRESULT CDataBase::MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType eFType, BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pMessageArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetAllMsgIdOrNameByTalkingId, eFType, bOAInternalId, bTalkingId, pMessageArray);
}

HRESULT CDataBase::MSM_DeleteMoreSMessageRecordByTalkingID(BSTR bOAInternalId, BSTR bSessionID, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_DeleteMoreSMessageRecordByTalkingID, bOAInternalId, bSessionID, bSuccess);
}

HRESULT CDataBase::MSM_GetAllMoreSMRecordListWhereRepeatLeave(BSTR bOAInternalId, BSTR bSessionID, BSTR bTalkingId, tagComMoreSMessage* pMoreSMessageRecord)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetAllMoreSMRecordListWhereRepeatLeave, bOAInternalId, bSessionID, bTalkingId, pMoreSMessageRecord);
}

HRESULT CDataBase::MSM_GetAllTalking(BSTR bOAInternalId, BSTR bSessionID, tagStrArray* pTalkingIdArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetAllTalking, bOAInternalId, bSessionID, pTalkingIdArray);
}

HRESULT CDataBase::MSM_GetAllNameByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pNameArray, tagStrArray* pPhoneNumberArray, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetAllNameByTalkingId, bOAInternalId, bTalkingId, pNameArray, pPhoneNumberArray, bSuccess);
}

HRESULT CDataBase::MSM_AddRecord(tagComMoreSMessage* pMoreSMessageNode)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_AddRecord, pMoreSMessageNode);
}

HRESULT CDataBase::MSM_CreateTable()
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_CreateTable);
}

HRESULT CDataBase::MSM_SaveMoreSMessageIdResult(BSTR bOAInternalId, BSTR bTalkingId, BSTR bResult, LONG* bSuccess)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_SaveMoreSMessageIdResult, bOAInternalId, bTalkingId, bResult, bSuccess);
}

HRESULT CDataBase::MSM_GetAllMessageIdbyTalking(BSTR bOAInternalId, BSTR bTalkingId, BSTR bPhoneNum, tagStrArray* pMessageIdArray)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::MSM_GetAllMessageIdbyTalking, bOAInternalId, bTalkingId, bPhoneNum, pMessageIdArray);
}

HRESULT CDataBase::INSTANTMESSAGE_ExistRecord(BSTR bstrOAInternalID, int64_t llMsgId)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_ExistRecord, bstrOAInternalID, llMsgId);
}

HRESULT CDataBase::INSTANTMESSAGE_AddRecord(BSTR bstrOAInternalID, tagSystemIMessageDetail* pSysIMessage)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_AddRecord, bstrOAInternalID, pSysIMessage);
}

HRESULT CDataBase::INSTANTMESSAGE_UpdateRecord(BSTR bstrOAInternalID, int64_t llMsgId, tagESystemIMessageState eState)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_UpdateRecord, bstrOAInternalID, llMsgId, eState);
}

HRESULT CDataBase::INSTANTMESSAGE_QueryAllRecord(BSTR bstrOAInternalID, tagVLSIMessageArray* pSIMessageArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_QueryAllRecord, bstrOAInternalID, pSIMessageArray);
}

HRESULT CDataBase::INSTANTMESSAGE_QueryAllRecordByState(BSTR bstrOAInternalID, tagESystemIMessageState eState, tagVLSIMessageArray* pSIMessageArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_QueryAllRecordByState, bstrOAInternalID, eState, pSIMessageArray);
}

HRESULT CDataBase::INSTANTMESSAGE_QueryNextNewRecord(BSTR bstrOAInternalID, tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_QueryNextNewRecord, bstrOAInternalID, eState, pSysIMessage);
}

HRESULT CDataBase::INSTANTMESSAGE_QueryNextNewRecordByType(BSTR bstrOAInternalID, tagESystemIMessageType eType, tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_QueryNextNewRecordByType, bstrOAInternalID, eType, eState, pSysIMessage);
}

HRESULT CDataBase::INSTANTMESSAGE_DelRecord(BSTR bstrOAInternalID, int64_t llMsgId)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::INSTANTMESSAGE_DelRecord, bstrOAInternalID, llMsgId);
}

HRESULT CDataBase::Sound_GetCount(UINT* pSize)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::Sound_GetCount, pSize);
}

HRESULT CDataBase::Sound_Reset()
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::Sound_Reset);
}

HRESULT CDataBase::Sound_IsExist(tagEVLSoundTipType eType)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_IsExist, eType);
}

HRESULT CDataBase::Sound_Add(tagVLSoundTipItem* pDetail)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_Add, pDetail);
}

HRESULT CDataBase::Sound_AddArray(tagVLSoundItemArray* pTSoundArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_AddArray, pTSoundArray);
}

HRESULT CDataBase::Sound_Update(tagVLSoundTipItem* pDetail)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_Update, pDetail);
}

HRESULT CDataBase::Sound_GetDetail(tagEVLSoundTipType eType, tagVLSoundTipItem* pDetail)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_GetDetail, eType, pDetail);
}

HRESULT CDataBase::Sound_Del(tagEVLSoundTipType eType)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_Del, eType);
}

HRESULT CDataBase::Sound_GetAll(tagVLSoundTip* pTSound)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_GetAll, pTSound);
}

HRESULT CDataBase::Sound_SystemEnable(BYTE bEnable)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::Sound_SystemEnable, bEnable);
}

HRESULT CDataBase::ORGT_GetCount(BSTR bstrOAInternalID, UINT* puCount)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::ORGT_GetCount, bstrOAInternalID, puCount);
}

HRESULT CDataBase::ORGT_AddRecord(BSTR bstrOAInternalID, tagVLOrgDetail* pORGDetail)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_AddRecord, bstrOAInternalID, pORGDetail);
}

HRESULT CDataBase::ORGT_ReadAll(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_ReadAll, bstrOAInternalID, pORGArray);
}

HRESULT CDataBase::ORGT_ReadRecord(BSTR bstrOAInternalID, LONG lOrgId, tagVLOrgDetail* pORGDetail)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_ReadRecord, bstrOAInternalID, lOrgId, pORGDetail);
}

HRESULT CDataBase::ORGT_CheckOrgExist(BSTR bstrOAInternalID, LONG lOrgId)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_CheckOrgExist, bstrOAInternalID, lOrgId);
}

HRESULT CDataBase::ORGT_Del(BSTR bstrOAInternalID)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_Del, bstrOAInternalID);
}

HRESULT CDataBase::ORGT_AddRecordArray(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::ORGT_AddRecordArray, bstrOAInternalID, pORGArray);
}

HRESULT CDataBase::ModifyAutoLoginFlag(BSTR bstrOAInternalID, LONG nAutoLoginFlag)
{
    return AlwaysOk(m_pVisitor, &CDBVisitor::ModifyAutoLoginFlag, bstrOAInternalID, nAutoLoginFlag);
}

HRESULT CDataBase::QD_SmTemp_GetAll(UINT64 userid, tagQDSMTemplateArray* pArray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_SmTemp_GetAll, userid, pArray);
}

HRESULT CDataBase::QD_SmTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_SmTemp_AddRecord, userid, lpszSmTemp);
}

HRESULT CDataBase::QD_SmTemp_DeleteRecord(UINT64 recordid)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_SmTemp_DeleteRecord, recordid);
}

HRESULT CDataBase::QD_SmTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_SmTemp_UpdateRecord, recordid, lpszSmTemp);
}

HRESULT CDataBase::QD_FollowTemp_GetAll(UINT64 userid, tagQDFollowTemplateArray* ptemparray)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_FollowTemp_GetAll, userid, ptemparray);
}

HRESULT CDataBase::QD_FollowTemp_AddRecord(UINT64 userid, LPWSTR lpszSmTemp)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_FollowTemp_AddRecord, userid, lpszSmTemp);
}

HRESULT CDataBase::QD_FollowTemp_DeleteRecord(UINT64 recordid)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_FollowTemp_DeleteRecord, recordid);
}

HRESULT CDataBase::QD_FollowTemp_UpdateRecord(UINT64 recordid, LPWSTR lpszSmTemp)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_FollowTemp_UpdateRecord, recordid, lpszSmTemp);
}

HRESULT CDataBase::QD_CurTaskRecord_AddRecord(UINT64 userid, UINT64 orgid, UINT taskid)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_CurTaskRecord_AddRecord, userid, orgid, taskid);
}

HRESULT CDataBase::QD_CurTaskRecord_UpdateRecord(UINT64 userid, UINT64 orgid, UINT taskid)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_CurTaskRecord_UpdateRecord, userid, orgid, taskid);
}

HRESULT CDataBase::QD_CurTaskRecord_GetRecord(UINT64 userid, UINT64 orgid, UINT* taskid)
{
    return OkOrFalse(m_pVisitor, &CDBVisitor::QD_CurTaskRecord_GetRecord, userid, orgid, taskid);
}
