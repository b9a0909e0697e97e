// Method stubs of the components the service manager drives; the fakes derive from them
// and override what a test looks at. Every other method answers E_NOTIMPL.
#pragma once
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "QPKernel_i.h"
#include "VLAuthUtilityLayer_i.h"
#include "com/atl.h"
#include "common/auth_utility_stub.h"

// Joins the agent's interface with the utility stub in one object. It has no interface map and no
// reference count of its own, so a fake adds those when it derives. Because the methods are marked
// override, a signature changed in the interface header breaks the build here instead of leaving a
// fake's method uncalled.
class AgentStub : public IDispatchImpl<IVLAuthLayerAgent>, public AuthUtilityStub {
public:
    HRESULT SetLogDirectPath(BSTR sLogDirectPath) override { return E_NOTIMPL; }
    // The state is left unwritten, so a caller that skipped the HRESULT would go on with whatever
    // its variable held before.
    HRESULT GetState(ULONG* pdwVal) override { return E_NOTIMPL; }
    HRESULT StartAuthLayer(tagVLALayerServerInfoArray* pServerArray) override { return E_NOTIMPL; }
    HRESULT StopAuthLayer() override { return E_NOTIMPL; }
    // A failure code, so a test that needs a login to go through has to override this one. No
    // event follows from the stub either.
    HRESULT Login(BSTR sAccount, BSTR sPassword) override { return E_NOTIMPL; }
    HRESULT Logout() override { return E_NOTIMPL; }
    // The cookie is dropped: nothing is stored and no answer is fired later, so a fake that tests
    // the answer must keep the cookie and send it back itself.
    HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) override { return E_NOTIMPL; }
    HRESULT ClientInitReady() override { return E_NOTIMPL; }
    HRESULT GetMobilePhoneDetail(BSTR sMobilePhoneNO, tagVLALayerMobileDetail* pMobileDetail) override { return E_NOTIMPL; }
    // The array header is not touched and nothing is allocated, so there is nothing for the caller
    // to free after this failure.
    HRESULT GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* pAccountArray) override { return E_NOTIMPL; }
    HRESULT GetXrcDistributeServer(tagVLALayerXrcDistIPArray* pIPArray) override { return E_NOTIMPL; }
    HRESULT GetBalancETC(SHORT uServiceType, BSTR sCallPhoneNo, BSTR sCalledPhoneNo, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetMaxCallDur(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR sShowPhoneNo, UINT uCookies) override { return E_NOTIMPL; }
    // None of the four lengths is written.
    HRESULT GetSMMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength, USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) override { return E_NOTIMPL; }
    // The packet is neither read nor kept; its memory remains the caller's business.
    HRESULT SendSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SendGroupSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override { return E_NOTIMPL; }
};

// Built on a single interface, unlike the other two stubs. A fake overrides the calls its test
// follows, and the rest fail at once, which shows up a call the test did not expect.
class EngineStub : public IDispatchImpl<IQPServer> {
public:
    HRESULT StartProto(USHORT nProto) override { return E_NOTIMPL; }
    HRESULT StopProto() override { return E_NOTIMPL; }
    // There are two results here, the HRESULT and *plResult. The stub sets just the first, so a
    // fake that returns S_OK should fill the second as well.
    HRESULT ConnectServer(QPENGINE_INIT_PARAM pInitParam, LONG* plResult) override { return E_NOTIMPL; }
    HRESULT DisConnectServer() override { return E_NOTIMPL; }
    HRESULT GetQPEngineState(SHORT* pVal) override { return E_NOTIMPL; }
    HRESULT MakeTelephoneCall(CALL_PARTY_ARRAY Phone, LONG* plResult) override { return E_NOTIMPL; }
    HRESULT PostAllOrg(ORGANIZATION_ARRAY OrgArray) override { return E_NOTIMPL; }
    HRESULT PostAllDepartment(DEPARTMENT_ARRAY DepartmentArray) override { return E_NOTIMPL; }
    HRESULT PostAllContactPerson(CONTACT_PERSON_ARRAY ContactPersonArray) override { return E_NOTIMPL; }
    HRESULT SwitchCallingParty(PHONE_INFO Phone) override { return E_NOTIMPL; }
    HRESULT SwitchDisplayPhone(PHONE_INFO Phone) override { return E_NOTIMPL; }
    HRESULT SendQPUIMessage(INT msg, VARIANT* pvar, LONG reserved) override { return E_NOTIMPL; }
    HRESULT IsLineUsed(LONG* pnUsed, INT* pbUsed) override { return E_NOTIMPL; }
    HRESULT GetNetSpeek(LPSTR strIp, USHORT nPort, ULONG* pnSpeek) override { return E_NOTIMPL; }
    // Takes a narrow string, whereas the contacts stub's method of the same name takes a BSTR, so
    // an override cannot be copied from one fake to the other.
    HRESULT SetLogPath(LPSTR strPath) override { return E_NOTIMPL; }
};

#include "VLContactAppCom_i.h"
#include "common/contact_object_stubs.h"

// Two dispatch interfaces mean two IDispatch bases, so converting such an object straight to
// IDispatch or IUnknown is ambiguous; a fake has to name the interface it goes through.
class ContactAppStub : public IDispatchImpl<IContactApp>, public IDispatchImpl<IMemberGroup> {
public:
    // The out pointer is not cleared on failure. An override that succeeds must hand out a counted
    // reference, as COM requires of returned interfaces.
    HRESULT get_Orgs(IOrgCollect** ppOrgs) override { return E_NOTIMPL; }
    HRESULT get_ModuleState(emVLLM_MODULE_STATE* pState) override { return E_NOTIMPL; }
    HRESULT SetLogPath(BSTR sLogPath) override { return E_NOTIMPL; }
    HRESULT StartupContactApp(BSTR sUserName) override { return E_NOTIMPL; }
    HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, IContactCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT GetAtiveOrg(IOrg** ppOrg) override { return E_NOTIMPL; }
    HRESULT SetActiveOrg(LONG nOrg) override { return E_NOTIMPL; }
    HRESULT FindOrg(LONG nOrgID, IOrg** ppOrg) override { return E_NOTIMPL; }
    HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, IDepartment** ppDepartment) override { return E_NOTIMPL; }
    HRESULT FindContact(LONG nOrgID, LONG nContactID, IContact** ppContact) override { return E_NOTIMPL; }
    HRESULT GetUsrName(BSTR* pName) override { return E_NOTIMPL; }
    // The failure here is not the same as finding nobody: FakeContactApp answers a search without
    // a match with S_OK and an empty collection.
    HRESULT FindContactByPhone(BYTE bIsCallIn, _structVLLM_PHONEINFO* pPhone, IContactCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) override { return E_NOTIMPL; }
    HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) override { return E_NOTIMPL; }
    HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, _structVLLM_PHONEINFO* pPhone, LONG* pLMServerID) override { return E_NOTIMPL; }
    // The caller passes the address of a pointer to its header; on this failure both the pointer
    // and the header keep their contents.
    HRESULT GetAllTradeInfo(tagTradeInfoArray** ppTrades) override { return E_NOTIMPL; }
    HRESULT TradeCodeToName(LONG nCode, BSTR* pName) override { return E_NOTIMPL; }
    HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) override { return E_NOTIMPL; }
    HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) override { return E_NOTIMPL; }
    HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) override { return E_NOTIMPL; }
    HRESULT DelStranger(BSTR bstrPhone) override { return E_NOTIMPL; }
    HRESULT FindSameNameContact(BSTR strName, IContactCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT FindStrangerByPhone(BSTR bstrPhone, IContactCollect** ppCollect) override { return E_NOTIMPL; }
    // E_NOTIMPL counts as FAILED, while the S_FALSE that FakeContactApp gives for an unknown id
    // counts as success, so the two take different branches in a caller that tests with FAILED.
    HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, IContact** ppContact) override { return E_NOTIMPL; }
    HRESULT CreateLinkmanMemTree() override { return E_NOTIMPL; }
    HRESULT FindContactByLMID(LONG nContactID, IContact** ppContact) override { return E_NOTIMPL; }
    HRESULT FuzzyQueryDepartment(BSTR strCondition, IDepartmentCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT AddNormalGroup(tagMemberGroup* pGroup) override { return E_NOTIMPL; }
    HRESULT GetAllNormalGroup(tagMemberGroupArray** ppGroups) override { return E_NOTIMPL; }
    HRESULT ModifyNormalGroup(tagMemberGroup* pGroup) override { return E_NOTIMPL; }
    HRESULT DelNormalGroup(BSTR strMGID) override { return E_NOTIMPL; }
    HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) override { return E_NOTIMPL; }
    // The group array pointer is left as it was, so a caller should start it at null if it means
    // to test it afterwards.
    HRESULT FuzzyQueryNormalGroup(BSTR strCondition, tagMemberGroupArray** ppGroups) override { return E_NOTIMPL; }
};
