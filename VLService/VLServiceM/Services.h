// The service classes: thin facades over the core, each with its event connection point.
#pragma once

#include "ServiceCore.h"

#include "com/atl.h"

#include "VLPhoneFormat_i.h"

// Declares the eight COM classes through which clients reach the service core. An object gets its
// core and log pointers through JoinCore and gives them up through LeaveCore, so its other methods
// depend on the first having run and the second not yet. Requests arrive through a COM map or, in
// the contact and account classes, through QueryServiceHandingOn; events go out through m_cpEvents
// in the seven classes that have one. The head macro opens each class's public part and derives
// its registered names from the class name, for example VLServiceM.VLServiceSession.1.
#define VLSM_SERVICE_CLASS_HEAD(Cls, Itf)                                                      \
public:                                                                                        \
    DECLARE_VL_APPID_ID(L"VLServiceM", APPID_VLServiceM)                                       \
    DECLARE_VL_REGISTRY(L"" #Cls " Class", L"VLServiceM." #Cls ".1", L"VLServiceM." #Cls,       \
        L"Apartment")                                                                          \
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override                                   \
    {                                                                                          \
        return riid == __uuidof(Itf) ? S_OK : S_FALSE;                                         \
    }

namespace vlsm {

// A service object takes the log writer and the core when it is built and, when it hears the
// core's events, joins the core's list of its kind; when it goes it leaves the list and gives
// both back.
void JoinCore(ServiceCore*& core, ServiceLog*& log);
// Both pointers come in by reference, so the callee can set and clear the service's own members
// and not just copies of them.
void LeaveCore(ServiceCore*& core, ServiceLog*& log);

// Service is deduced as the concrete class, so RegisterService sees the real type of the object
// and not a common base.
template <class Service>
void JoinCore(Service* service, ServiceCore*& core, ServiceLog*& log)
{
    // The core has to be there first: the next line calls through the pointer that this overload
    // fills in.
    JoinCore(core, log);
    // The core gets the plain object pointer here, so the object has to be taken off again by the
    // LeaveCore template before it is destroyed.
    core->RegisterService(service);
}

// Undoes the JoinCore template in reverse order: off the list first, then core and log are given
// back.
template <class Service>
void LeaveCore(Service* service, ServiceCore*& core, ServiceLog*& log)
{
    // A null core means the object never joined or has already left, so there is no list to take
    // it from. The test lets the cleanup run after a creation that stopped early.
    if (core)
        core->UnregisterService(service);
    // Last, because the unregistering above still needs the core pointer that this call gives
    // back.
    LeaveCore(core, log);
}

} // namespace vlsm

// QueryInterface of a service that hands one interface on to an object it holds.
template <class Itf, class Service>
HRESULT QueryServiceHandingOn(Service* self, REFIID iid, void** ppv, REFIID handedOn, IUnknown* holder)
{
    // The out pointer is checked before it is cleared. Clearing it next means that a caller who
    // ignores the result finds null and not an old value when the interface is refused.
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IDispatch are both answered with the Itf pointer. Several bases bring their own
    // IUnknown, so one has to be picked and kept to, as COM compares IUnknown pointers to tell
    // whether two interfaces belong to the same object.
    if (iid == IID_IUnknown || iid == __uuidof(Itf) || iid == __uuidof(IDispatch))
        *ppv = static_cast<Itf*>(self);
    else if (iid == __uuidof(ISupportErrorInfo))
        *ppv = static_cast<ISupportErrorInfo*>(self);
    else if (iid == __uuidof(IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(self);
    else if (iid == handedOn && holder)
        return holder->QueryInterface(iid, ppv);
    // Reached with null for an unknown interface and also for handedOn when there is no holder, so
    // a service whose inner object is missing still answers its own interfaces.
    if (!*ppv)
        return E_NOINTERFACE;
    // Counts the reference the caller will release. The void pointer can be read as IUnknown
    // because each interface stored above starts with the IUnknown methods. The handed-on branch
    // has returned before this, since the holder's QueryInterface counts its own reference; a
    // second one here would go to the wrong count.
    static_cast<IUnknown*>(*ppv)->AddRef();
    // Example: asking a contact service for IDispatch sets the pointer to its IVLContactService
    // part, adds one reference and ends here; asking it for IOrgCollect ends in the holder's
    // QueryInterface.
    return S_OK;
}

// The session's COM face: engine start and stop, server settings, login and logout. The
// single-thread model goes with the Apartment registration in the head macro, so the object has to
// be used in the apartment that created it, with calls from elsewhere marshalled.
class CVLServiceSession : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CVLServiceSession, &CLSID_VLServiceSession>,
                          public IDispatchImpl<IVLServiceSession>,
                          public ISupportErrorInfo,
                          public IConnectionPointContainerImpl<CVLServiceSession> {
    // Without the public label inside this macro the members below would be private, as the
    // default in a class, and the maps could not be reached from outside.
    VLSM_SERVICE_CLASS_HEAD(VLServiceSession, IVLServiceSession)
    BEGIN_COM_MAP(CVLServiceSession)
        COM_INTERFACE_ENTRY(IVLServiceSession)
        COM_INTERFACE_ENTRY2(IDispatch, IVLServiceSession)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CVLServiceSession)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    // Counterpart of FinalConstruct, run when the last reference has gone and before the object is
    // destroyed, so its members are still usable for leaving the core.
    void FinalRelease();

    // The result has two parts: the HRESULT and the value written to nRes. A caller has to look at
    // both.
    HRESULT StartServiceEngine(USHORT nType, USHORT nVersion, LONG* nRes) override;
    HRESULT SetLogPath(BSTR pLogPath) override;
    HRESULT StopServiceEngine(LONG nStopType) override;
    HRESULT SetServerParam(emVLSV_SERVER_TYPE nServerType, VL_SERVER_INFO_ARRAY* pServerArray) override;
    HRESULT Login(BSTR sUser, BSTR sPassWord, LONG nReserved) override;
    HRESULT Logout(LONG nReserved) override;
    HRESULT GetModelState(emVLSV_MODEL_TYPE nModelType, emVLSV_MODEL_STATE* nModelState) override;
    HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) override;
    HRESULT UpgradeCheck(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pnRet) override;
    HRESULT ClientIsReady() override;

    // Built with this as its container, so a client can get from the connection point back to the
    // service. It stands in the public part so that code holding the class can fire the events.
    CConnectionPoint<_IVLServiceSessionEvents> m_cpEvents {this};

private:
    // A raw pointer without automatic release: LeaveCore has to be called for it. Starting at null
    // is what lets the LeaveCore template see that nothing was joined.
    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    bool m_registered = false;
    // Same width as nType and nVersion of StartServiceEngine; both are zero in a fresh object.
    USHORT m_type = 0, m_version = 0;
};

// Contact, organisation, trade and group lookups for clients. It has no COM map, because one of
// its interfaces comes from another object, so it supplies by hand the two members a map would
// have provided, _InternalQueryInterface and GetUnknown.
class CVLContactService : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CVLContactService, &CLSID_VLContactService>,
                          public IDispatchImpl<IVLContactService>,
                          public ISupportErrorInfo,
                          public IConnectionPointContainerImpl<CVLContactService> {
    VLSM_SERVICE_CLASS_HEAD(VLContactService, IVLContactService)
    // IOrgCollect is answered with the organisation collection kept at creation.
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv);
    // Has to give the same pointer that QueryServiceHandingOn returns for IUnknown when Itf is
    // IVLContactService. The cast names one base because a plain conversion to IUnknown would be
    // ambiguous.
    IUnknown* GetUnknown() { return static_cast<IVLContactService*>(this); }
    BEGIN_CONNECTION_POINT_MAP(CVLContactService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // The VARIANT results of this class follow the VT_BYREF convention described at
    // IVLContactService, so VariantClear on them does not release the interface inside.
    HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, VARIANT* pContacts) override;
    HRESULT FindOrg(LONG nOrgID, VARIANT* ppOrg) override;
    HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, VARIANT* ppDepartment) override;
    HRESULT FindContact(LONG nOrgID, LONG nContactId, VARIANT* pContact) override;
    HRESULT GetEngineState(SHORT* lState) override;
    HRESULT GetOrgs(LONG nReserved, VARIANT* pOrgs) override;
    // Takes the number already split into country, area, phone and extension, whereas
    // FindContactByInputPhone takes raw text and also returns the split form.
    HRESULT FindContactByPhone(BYTE chDirect, VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) override;
    HRESULT FormatPhoneToContact(VLSV_PHONE_INFO* pPhone, BYTE nType, VARIANT* pContactStruct) override;
    HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) override;
    HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) override;
    HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, VARIANT* pLMPhoneInfoStruct,
        LONG* pLMServerID) override;
    HRESULT GetAllTradeInfo(VARIANT* pvarTradeInfoArray) override;
    HRESULT TradeCodeToName(LONG nCode, BSTR* pName) override;
    HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) override;
    HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) override;
    HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) override;
    HRESULT DelStranger(BSTR bstrPhone) override;
    HRESULT FindContactByInputPhone(BYTE chDirect, BSTR bstrPhone, VLSV_PHONE_INFO* pFomatPhone,
        VARIANT* pContact) override;
    HRESULT FindSameNameContact(BSTR strName, VARIANT* pContactCollects) override;
    HRESULT FindStrangerByPhone(BSTR bstrPhone, VARIANT* pContactCollects) override;
    HRESULT FindContactByPhoneSp(VLSV_PHONE_INFO* pPhone, VARIANT* pContact) override;
    HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, VARIANT* pContact) override;
    HRESULT FindContactByLMID(LONG nContactId, VARIANT* pContact) override;
    HRESULT AddNormalGroup(VARIANT* pMemberGroup) override;
    HRESULT GetAllNormalGroup(VARIANT* pMGArray) override;
    HRESULT ModifyNormalGroup(VARIANT* pMemberGroup) override;
    HRESULT DelNormalGroup(BSTR strMGID) override;
    HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) override;
    HRESULT FuzzyQueryNormalGroup(BSTR strCondition, VARIANT* pMGArray) override;
    HRESULT FuzzyQueryDepartment(BSTR strCondition, VARIANT* pDepartmentCollect) override;
    HRESULT GetAllContactByPhone(VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) override;

    CConnectionPoint<_IVLContactServiceEvents> m_cpEvents {this};

private:
    // Returned as a smart pointer, so the reference ends with the caller's variable and needs no
    // Release on the various return paths. An empty pointer is possible and has to be tested for.
    CComPtr<IMemberGroup> MemberGroups();
    LONG CurrentOrg();

    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    // Raw like the core pointer, so any reference held through it must be released by hand when
    // the object goes.
    IContactApp* m_app = nullptr;
    // The holder for IOrgCollect requests. While it is null such a request gets E_NOINTERFACE and
    // the rest of the service works on.
    IOrgCollect* m_orgs = nullptr;
};

// Identity, cards and credentials of the account in use. Like the contact service it answers one
// interface with another object's pointer and so replaces the COM map by hand-written members.
class CVLAccountService : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CVLAccountService, &CLSID_VLAccountService>,
                          public IDispatchImpl<IVLAccountService>,
                          public ISupportErrorInfo,
                          public IConnectionPointContainerImpl<CVLAccountService> {
    VLSM_SERVICE_CLASS_HEAD(VLAccountService, IVLAccountService)
    // IVLAuthUtility is answered with the authentication layer's own object.
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv);
    // The IUnknown identity of the service itself. It must stay the IVLAccountService part,
    // matching what QueryServiceHandingOn gives out.
    IUnknown* GetUnknown() { return static_cast<IVLAccountService*>(this); }
    BEGIN_CONNECTION_POINT_MAP(CVLAccountService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT SwitchIdentify(LONGLONG llOrgId, UINT ulCookies) override;
    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* pInfo) override;
    // The strings put into the card are allocated for the caller, who frees them one by one with
    // SysFreeString; the record itself belongs to the caller throughout.
    HRESULT GetPersonCard(tagVLAC_PERSON_CARD* pCard) override;
    HRESULT GetEnterpriseCard(LONGLONG llOrgId, tagVLAC_ENTERPRISE_CARD* pCard) override;
    HRESULT CheckOldPassWord(BSTR oldpassword, VARIANT_BOOL* bMatched) override;
    HRESULT GetDefaultArea(BSTR* ppDefaultArea) override;
    HRESULT GetAccAndPassword(BSTR* ppAccount, BSTR* ppPassword) override;
    HRESULT EnCryption(BSTR sPlainText, BYTE enCrypType, BSTR* ppTextEnCryption) override;

    CConnectionPoint<_IVLAccountServiceEvents> m_cpEvents {this};

private:
    // Common opening of the card getters. It is a template because the card records share no base
    // type; the phone formatter, the user's details and the organisation come back through the
    // three references. They are usable only when the returned HRESULT is a success.
    template <class Card>
    HRESULT BeginCard(Card* card, CComPtr<IPhoneFormat>& format, vlau::CLayerDetail& user, LONGLONG& org);

    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    // The object behind the IVLAuthUtility answer. It is a raw pointer, so it has to stay valid
    // for as long as queries can arrive.
    IVLAuthUtility* m_utility = nullptr;
};

// Calls, line state and charge queries. The duration and money queries have no out parameter:
// their answers come through _IVLTelephoneServiceEvents, matched to the question by the cookie.
class CVLTelephoneService : public CComObjectRootEx<CComSingleThreadModel>,
                            public CComCoClass<CVLTelephoneService, &CLSID_VLTelephoneService>,
                            public IDispatchImpl<IVLTelephoneService>,
                            public ISupportErrorInfo,
                            public IConnectionPointContainerImpl<CVLTelephoneService> {
    VLSM_SERVICE_CLASS_HEAD(VLTelephoneService, IVLTelephoneService)
    BEGIN_COM_MAP(CVLTelephoneService)
        COM_INTERFACE_ENTRY(IVLTelephoneService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLTelephoneService)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CVLTelephoneService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT MakeTelephoneCall(VARIANT* pPhone, LONG* plResult) override;
    HRESULT IsExistLineUsed(LONG* pnUsed, LONG* pbUsed) override;
    // Takes plain number texts; GetMaxCallDur2 asks the same question with numbers already split
    // into parts.
    HRESULT GetMaxCallDur(BSTR pstrCallPhoneNo, BSTR pstrCalledPhoneNo, BSTR pstrDisplayPhoneNo,
        ULONG lCookie) override;
    HRESULT GetMaxCallDur2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone, VLSV_PHONE_INFO* disphone,
        ULONG lCookies) override;
    HRESULT QueryPhoneMoney(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR pstrDisplayPhoneNo,
        ULONG lCookies) override;
    HRESULT QueryPhoneMoney2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone, VLSV_PHONE_INFO* disphone,
        ULONG lCookies) override;
    HRESULT GetEngineState(SHORT* lState) override;

    CConnectionPoint<_IVLTelephoneServiceEvents> m_cpEvents {this};

private:
    // Turns the three phone records into three texts, in the order calling, called, display. The
    // parameter texts is really a pointer, so the compiler does not check its size: the caller
    // must pass room for three strings. They should be used only after a true return.
    bool CallTexts(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone, VLSV_PHONE_INFO* disphone,
        bool shortNumbers, std::wstring texts[3]);

    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    IVLAuthLayerAgent* m_agent = nullptr;
};

// Short messages out, and message events in through the connection point. A send returns before
// its fate is known; status and delivery reports follow as events.
class CVLMsgService : public CComObjectRootEx<CComSingleThreadModel>,
                      public CComCoClass<CVLMsgService, &CLSID_VLMsgService>,
                      public IDispatchImpl<IVLMsgService>,
                      public ISupportErrorInfo,
                      public IConnectionPointContainerImpl<CVLMsgService> {
    VLSM_SERVICE_CLASS_HEAD(VLMsgService, IVLMsgService)
    BEGIN_COM_MAP(CVLMsgService)
        COM_INTERFACE_ENTRY(IVLMsgService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLMsgService)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CVLMsgService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT SendShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) override;
    HRESULT GetShortMessageMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength,
        USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) override;
    HRESULT QueryShortMsgMoney(ULONG ulCookies) override;
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) override;

    CConnectionPoint<_IVLMsgServiceEvents> m_cpEvents {this};

private:
    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    IVLAuthLayerAgent* m_agent = nullptr;
};

// Finds the place a phone number belongs to. The place is returned directly in ppLocale, so
// callers need not wait for an event.
class CVLPNLocaleService : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CVLPNLocaleService, &CLSID_VLPNLocaleService>,
                           public IDispatchImpl<IVLPNLocaleService>,
                           public ISupportErrorInfo,
                           public IConnectionPointContainerImpl<CVLPNLocaleService> {
    VLSM_SERVICE_CLASS_HEAD(VLPNLocaleService, IVLPNLocaleService)
    BEGIN_COM_MAP(CVLPNLocaleService)
        COM_INTERFACE_ENTRY(IVLPNLocaleService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLPNLocaleService)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CVLPNLocaleService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT GetPhoneLocale(BSTR sPhoneNumber, BSTR* ppLocale, BYTE* bAsync, ULONG lCookie) override;
    HRESULT GetPhoneLocale2(VLSV_PHONE_INFO* pPhone, BSTR* ppLocale, BYTE* bAsync, ULONG lCookie) override;

    CConnectionPoint<_IVLPNLocaleServiceEvents> m_cpEvents {this};

private:
    // Mobile numbers are located by the server, fixed lines from the local database.
    void MobileLocale(BSTR number, BSTR* ppLocale);
    // Works on the country and area parts without the subscriber number. It returns nothing
    // itself, so a caller learns of a hit only through ppLocale.
    void FixedLocale(const wchar_t* country, const wchar_t* area, BSTR* ppLocale);

    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    IVLAuthLayerAgent* m_agent = nullptr;
};

// Passes messages between the program's modules. It has no event interface of its own, and so
// neither the connection point container base nor its map entry.
class CVLDIOBusService : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CVLDIOBusService, &CLSID_VLDIOBusService>,
                         public IDispatchImpl<IVLDIOBusService>,
                         public ISupportErrorInfo {
    VLSM_SERVICE_CLASS_HEAD(VLDIOBusService, IVLDIOBusService)
    BEGIN_COM_MAP(CVLDIOBusService)
        COM_INTERFACE_ENTRY(IVLDIOBusService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLDIOBusService)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // The strings inside pMsg stay the sender's and may be freed as soon as this returns. Whoever
    // needs them later has to copy them during the call.
    HRESULT BroadCastMsg(emVLSV_MODEL_TYPE nSrc, emVLSV_MODEL_TYPE nDes, LONG nMsgType, VARIANT* pMsg, ULONG lCookie,
        LONG* nRes) override;

private:
    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
};

// Lets a client watch the log traffic of the modules, narrowed to one model and a level. Each
// monitor object has its own filter, so two clients can watch different things.
class CVLMonitorService : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CVLMonitorService, &CLSID_VLMonitorService>,
                          public IDispatchImpl<IVLMonitorService>,
                          public ISupportErrorInfo,
                          public IConnectionPointContainerImpl<CVLMonitorService> {
    VLSM_SERVICE_CLASS_HEAD(VLMonitorService, IVLMonitorService)
    BEGIN_COM_MAP(CVLMonitorService)
        COM_INTERFACE_ENTRY(IVLMonitorService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLMonitorService)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CVLMonitorService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT PutMsg2MonitorService(emVLSV_MODEL_TYPE nSrcModel, emVLSV_MONITOR_LEVEL nLevel, BSTR sContent) override;
    // Eight separate counters, one for each service class. They are plain LONG pointers of the
    // same type, so swapped arguments compile without a warning.
    HRESULT GetHook2ServiceCount(LONG* nMainService, LONG* nContactService, LONG* nAccountService,
        LONG* nTelePhoneService, LONG* nMessageService, LONG* nPhoneNoLocaleService, LONG* nDIOBusService,
        LONG* nMonitorService) override;
    HRESULT SetMonitorLevel(emVLSV_MONITOR_LEVEL nLevel) override;
    HRESULT SetMonitorModel(emVLSV_MODEL_TYPE nSrcModel) override;

    // Fires when the message passes this monitor's model and level filter.
    void Deliver(emVLSV_MODEL_TYPE src, emVLSV_MONITOR_LEVEL level, const wchar_t* text);

    // OnMonitorMessage takes a BSTR while Deliver gets a plain wide string, so the text has to be
    // made into a BSTR before it is fired here.
    CConnectionPoint<_IVLMonitorServiceEvents> m_cpEvents {this};

private:
    vlsm::ServiceCore* m_core = nullptr;
    vlsm::ServiceLog* m_log = nullptr;
    // A new monitor begins with the value that stands for all models, so it needs no
    // SetMonitorModel call to hear something.
    emVLSV_MODEL_TYPE m_model = eVLSV_MODEL_ALL;
    // Kept as an int because the enumeration is stored by value; 0 equals eVLSV_MONITOR_ERROR.
    // Being atomic, it can be set on one thread while another reads it in filtering.
    std::atomic<int> m_level {0};
};
