// Every method of the contact service interface answering E_NOTIMPL; stand-ins derive from
// it and override what a test or a benchmark looks at.
#pragma once
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "VLServiceM_i.h"
#include "com/atl.h"

class ContactServiceStub : public IDispatchImpl<IVLContactService> {
public:
    HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, VARIANT* pContacts) override { return E_NOTIMPL; }
    HRESULT FindOrg(LONG nOrgID, VARIANT* ppOrg) override { return E_NOTIMPL; }
    HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, VARIANT* ppDepartment) override { return E_NOTIMPL; }
    HRESULT FindContact(LONG nOrgID, LONG nContactId, VARIANT* pContact) override { return E_NOTIMPL; }
    HRESULT GetEngineState(SHORT* lState) override { return E_NOTIMPL; }
    // pOrgs is not even set to VT_EMPTY, so a caller that clears the VARIANT afterwards must have
    // initialised it before the call.
    HRESULT GetOrgs(LONG nReserved, VARIANT* pOrgs) override { return E_NOTIMPL; }
    HRESULT FindContactByPhone(BYTE chDirect, VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) override { return E_NOTIMPL; }
    HRESULT FormatPhoneToContact(VLSV_PHONE_INFO* pPhone, BYTE nType, VARIANT* pContactStruct) override { return E_NOTIMPL; }
    HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) override { return E_NOTIMPL; }
    HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) override { return E_NOTIMPL; }
    HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, VARIANT* pLMPhoneInfoStruct, LONG* pLMServerID) override { return E_NOTIMPL; }
    HRESULT GetAllTradeInfo(VARIANT* pvarTradeInfoArray) override { return E_NOTIMPL; }
    // No string is handed out here; an override that returns one must allocate it as a BSTR,
    // because by COM rules the caller frees it.
    HRESULT TradeCodeToName(LONG nCode, BSTR* pName) override { return E_NOTIMPL; }
    HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) override { return E_NOTIMPL; }
    HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) override { return E_NOTIMPL; }
    HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) override { return E_NOTIMPL; }
    HRESULT DelStranger(BSTR bstrPhone) override { return E_NOTIMPL; }
    HRESULT FindContactByInputPhone(BYTE chDirect, BSTR bstrPhone, VLSV_PHONE_INFO* pFomatPhone, VARIANT* pContact) override { return E_NOTIMPL; }
    HRESULT FindSameNameContact(BSTR strName, VARIANT* pContactCollects) override { return E_NOTIMPL; }
    HRESULT FindStrangerByPhone(BSTR bstrPhone, VARIANT* pContactCollects) override { return E_NOTIMPL; }
    HRESULT FindContactByPhoneSp(VLSV_PHONE_INFO* pPhone, VARIANT* pContact) override { return E_NOTIMPL; }
    HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, VARIANT* pContact) override { return E_NOTIMPL; }
    HRESULT FindContactByLMID(LONG nContactId, VARIANT* pContact) override { return E_NOTIMPL; }
    HRESULT AddNormalGroup(VARIANT* pMemberGroup) override { return E_NOTIMPL; }
    HRESULT GetAllNormalGroup(VARIANT* pMGArray) override { return E_NOTIMPL; }
    HRESULT ModifyNormalGroup(VARIANT* pMemberGroup) override { return E_NOTIMPL; }
    HRESULT DelNormalGroup(BSTR strMGID) override { return E_NOTIMPL; }
    HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) override { return E_NOTIMPL; }
    HRESULT FuzzyQueryNormalGroup(BSTR strCondition, VARIANT* pMGArray) override { return E_NOTIMPL; }
    HRESULT FuzzyQueryDepartment(BSTR strCondition, VARIANT* pDepartmentCollect) override { return E_NOTIMPL; }
    HRESULT GetAllContactByPhone(VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) override { return E_NOTIMPL; }
};
