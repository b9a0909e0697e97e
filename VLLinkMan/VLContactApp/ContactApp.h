// CContactApp, coclass ContactApp: the contacts application. It opens the contact store,
// keeps it synchronised with the contact server through the protocol library, holds the
// address books as a tree of objects and answers the other deliverables' questions.
//
// Threads: COM callers call in on their own threads; every answer of the server is applied
// on the access link's receive thread (one at a time, under the answer lock); a short
// completion thread rebuilds the tree after each synchronisation. The tree has its own lock
// (ContactObjects.h); the store serialises its statements.
#pragma once

#include "ContactDBHelper.h"
#include "ContactObjects.h"
#include "VLContactAppCom_i.h"

#include "com/atl.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::contacts {
class ContactRequestManager;
class ContactSyncStateMachine;
} // namespace vl::contacts

class CContactApp;

// The callback the protocol library delivers answers to.
class CComEvent final : public VLContactEvCtrl {
public:
    void SetApp(CContactApp* app) { m_app = app; }
    // Without its command an answer is taken for none the server sends, and is dropped.
    void OnResponse(int sequence, int result, VARIANT* data, VARIANT* extra) override;
    void OnCommandResponse(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra) override;

private:
    CContactApp* m_app = nullptr;
};

class CContactApp : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CContactApp, &CLSID_ContactApp>,
                    public IDispatchImpl<IContactApp>,
                    public IDispatchImpl<IMemberGroup>,
                    public IConnectionPointContainerImpl<CContactApp>,
                    public vl::contacts::ContactOwner {
public:
    CContactApp();
    ~CContactApp();

    DECLARE_VL_REGISTRY(L"ContactApp Class", L"VLContactApp.ContactApp.1", L"VLContactApp.ContactApp", L"Apartment")
    DECLARE_VL_APPID_ID(L"VLContactApp", APPID_VLContactApp)

    BEGIN_COM_MAP(CContactApp)
        COM_INTERFACE_ENTRY(IContactApp)
        COM_INTERFACE_ENTRY(IMemberGroup)
        COM_INTERFACE_ENTRY2(IDispatch, IContactApp)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CContactApp)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IContactApp ----
    HRESULT get_Orgs(IOrgCollect** ppOrgs) override;
    HRESULT get_ModuleState(emVLLM_MODULE_STATE* pState) override;
    HRESULT SetLogPath(BSTR sLogPath) override;
    HRESULT StartupContactApp(BSTR sUserName) override;
    HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, IContactCollect** ppCollect) override;
    HRESULT GetAtiveOrg(IOrg** ppOrg) override;
    HRESULT SetActiveOrg(LONG nOrg) override;
    HRESULT FindOrg(LONG nOrgID, IOrg** ppOrg) override;
    HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, IDepartment** ppDepartment) override;
    HRESULT FindContact(LONG nOrgID, LONG nContactID, IContact** ppContact) override;
    HRESULT GetUsrName(BSTR* pName) override;
    HRESULT FindContactByPhone(BYTE bIsCallIn, _structVLLM_PHONEINFO* pPhone, IContactCollect** ppCollect) override;
    HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) override;
    HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) override;
    HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, _structVLLM_PHONEINFO* pPhone,
        LONG* pLMServerID) override;
    HRESULT GetAllTradeInfo(tagTradeInfoArray** ppTrades) override;
    HRESULT TradeCodeToName(LONG nCode, BSTR* pName) override;
    HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) override;
    HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) override;
    HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) override;
    HRESULT DelStranger(BSTR bstrPhone) override;
    HRESULT FindSameNameContact(BSTR strName, IContactCollect** ppCollect) override;
    HRESULT FindStrangerByPhone(BSTR bstrPhone, IContactCollect** ppCollect) override;
    HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, IContact** ppContact) override;
    HRESULT CreateLinkmanMemTree() override;
    HRESULT FindContactByLMID(LONG nContactID, IContact** ppContact) override;
    HRESULT FuzzyQueryDepartment(BSTR strCondition, IDepartmentCollect** ppCollect) override;

    // ---- IMemberGroup ----
    HRESULT AddNormalGroup(tagMemberGroup* pGroup) override;
    HRESULT GetAllNormalGroup(tagMemberGroupArray** ppGroups) override;
    HRESULT ModifyNormalGroup(tagMemberGroup* pGroup) override;
    HRESULT DelNormalGroup(BSTR strMGID) override;
    HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) override;
    HRESULT FuzzyQueryNormalGroup(BSTR strCondition, tagMemberGroupArray** ppGroups) override;

    // ---- ContactOwner ----
    std::wstring UserKey() override;
    ContactDBHelper& Store() override { return m_memStore; }
    vl::contacts::ContactRequestManager* Requests() override { return m_requests.get(); }
    void FireContactEvent(LONG type, LONG result, const tagContactEventInfo* info, ULONG cookie) override;
    void LocalDataChanged() override { SaveStore(); }

    // ---- Used by the answer side ----
    // An answer of the protocol library with the command of its packet (or the login record
    // of StartupContactApp, which no packet carried).
    void OnAnswer(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra);
    void FireDepartmentEvent(LONG type, LONG result, const tagDepartmentEventInfo* info, ULONG cookie);
    void FireCommonEvent(LONG type, LONG result, ULONG reserved);
    // Starts the thread that rebuilds the tree after a finished synchronisation (the caller
    // holds the answer lock).
    void StartCompletionThread(DWORD startTick);
    // Writes what changed in the memory store to its file; `durable`: on the disk when this
    // returns (otherwise with the system, safe from the process ending). True when written.
    bool SaveStore(bool durable = true);
    const vl::contacts::OwnerRef& OwnerLink() const { return m_ownerSlot; }
    // The organisation collection, or null before the first build (tree lock held by caller).
    IOrgCollect* OrgCollection() const { return m_orgs; }

private:
    // Tree lookups of the queries; the caller holds the tree lock.
    CComPtr<IDepartment> FindDepartmentIn(IOrg* org, LONG groupId);
    template <class Match>
    CComPtr<IContact> FindContactIn(IOrg* org, Match&& match);
    // A new collection of the contacts the rows name, or null when there are no rows.
    HRESULT CollectContacts(const ContactHitList& hits, IContactCollect** ppCollect);
    LONG ActiveOrgId(bool* hasActive);
    void DropTree();
    void BuildTree();

    CConnectionPoint<_IContactAppEvents> m_cpEvents {this};

    std::mutex m_userLock;
    std::wstring m_userName;
    bool m_started = false;
    emVLLM_MODULE_STATE m_state = eVLLM_MODULE_INIT;
    std::wstring m_storePath;
    ContactDBHelper m_fileStore;
    ContactDBHelper m_memStore;

    CComEvent m_event;
    std::unique_ptr<vl::contacts::ContactSyncStateMachine> m_sync;
    std::unique_ptr<vl::contacts::ContactRequestManager> m_requests;
    vl::contacts::OwnerRef m_ownerSlot;

    // Guarded by the tree lock.
    CComPtr<IOrgCollect> m_orgs;
    CComPtr<IOrg> m_activeOrg;
    std::vector<CComPtr<IDepartment>> m_treeDepartments; // every department BuildTree made

    // Guards the opening of the two stores against the copy of one into the other.
    std::recursive_mutex m_filesLock;
    std::recursive_mutex m_answerLock;
    bool m_closing = false;
    std::thread m_completion;
};
