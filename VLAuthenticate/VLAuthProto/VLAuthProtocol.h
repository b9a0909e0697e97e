// The authentication protocol object: logs an account in over the access link, sends the
// account's requests, acknowledges what the servers push, and reports every answer, push,
// time-out and state change as an event.
#pragma once

#include "VLAuthProto_i.h"
#include "gatelink_i.h"

#include "APDecoderAgent.h"
#include "APRequestEncoder.h"
#include "AuthRequest.h"
#include "DataCenter.h"
#include "EventLock.h"

#include "com/atl.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vlap {

// Held only through the pointer m_sink, so this declaration is enough here; code that calls into
// the sink or deletes it needs the full definition.
class CGatelinkSink;

// How a packet goes to the channel.
enum class SendKind : int {
    // The numbers are fixed explicitly and leave a gap at 5, so a new kind needs a number of its
    // own. Two kinds may use the same channel command, as Request and UpdateRequest do, so a
    // switch has to tell them apart by kind and not by command.
    Login = 1,         // SendLogInCommand
    Logout = 2,        // SendLogOutCommand
    Request = 3,       // SendReqCommand: every other request and every acknowledgement
    Ack = 4,           // SendAckCommand: not used by any request
    UpgradeCheck = 6,  // SendUpgradeCheckCommand, not blocking: queued update-permission queries
    UpdateRequest = 7, // SendReqCommand: update-permission requests of update mode 1
};

// The login stage.
enum LoginStage : int {
    // Unscoped and based on int, so a stage can be stored in and compared with the
    // std::atomic<int> m_loginStage without a cast.
    kLoginIdle = 1,      // no login under way
    kLoginRequested = 2, // waiting for the link or for the update-permission answer
    kLoginSent = 3,
};

// One queued update-permission query.
struct tagUpdateCheckQuery {
    // An absent value is not the same as an empty string: an optional that holds "" still has a
    // text, so test has_value() and not the length.
    std::optional<std::string> version; // UTF-8; absent texts make no packet
    std::optional<std::string> updateTime;
    BYTE updateMode = 0;
    ULONG cookie = 0;
};

// One COM object serves two kinds of callers: clients through IVLAuthProtocol, and the link and
// time-out threads through IAuthProtoOwner. The multi-thread model makes reference counting
// interlocked, which those threads need whatever apartment the client lives in. Requests go in
// through Request, SendRequest and SendPacket; results leave through the connection point, so a
// method's HRESULT tells only about the sending, while the server's result arrives later as an
// event.
class CVLAuthProtocol : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CVLAuthProtocol, &CLSID_VLAuthProtocol>,
                        public IDispatchImpl<IVLAuthProtocol>,
                        public ISupportErrorInfo,
                        public IConnectionPointContainerImpl<CVLAuthProtocol>,
                        public IAuthProtoOwner {
public:
    // The last string names the Apartment threading model: COM places the object in a
    // single-threaded apartment, and a client in another apartment reaches it through a proxy.
    DECLARE_VL_REGISTRY(L"VLAuthProtocol Class", L"VLAuthProto.VLAuthProtocol.1", L"VLAuthProto.VLAuthProtocol",
        L"Apartment")

    BEGIN_COM_MAP(CVLAuthProtocol)
    COM_INTERFACE_ENTRY(IVLAuthProtocol)
    COM_INTERFACE_ENTRY2(IDispatch, IVLAuthProtocol)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CVLAuthProtocol)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    CVLAuthProtocol();
    // ATL calls this after the constructor; a failing HRESULT makes the creation fail, so work
    // that can go wrong belongs here and not in the constructor.
    HRESULT FinalConstruct();
    // ATL calls this once the last reference is gone and before the destructor, while the members
    // are still usable.
    void FinalRelease();

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        // S_FALSE tells a client that error details fetched after a failing call on another
        // interface do not belong to that call.
        return riid == __uuidof(IVLAuthProtocol) ? S_OK : S_FALSE;
    }

    // ---- IVLAuthProtocol ----
    HRESULT SetLogDirectPath(BSTR sLogDirectPath) override;
    HRESULT IsModuleRuning() override;
    // The pointer may be null: the agent passes null when it was given no server list, and a list
    // with count 0 when the list it was given is empty.
    HRESULT StartProto(VL_AUTHSERVER_INFO_ARRAY* pAuthServerArray) override;
    HRESULT StopProto() override;
    HRESULT ReleaseProto() override;
    // Takes no cookie, unlike the requests below; the layer's sink therefore reports the login
    // answer straight to its process engine instead of looking up a waiting request.
    HRESULT Login(BSTR sAccount, BSTR sPassword) override;
    // The cookie passed here and to the requests below comes back with the answer's event, which
    // is how the layer finds the request that the answer belongs to. A cookie of 0 stands for no
    // waiting caller.
    HRESULT Logout(ULONG uCookies) override;
    HRESULT DisConnectServer() override;
    HRESULT LinkPacket() override;
    HRESULT GetOrgList(ULONG uCookies) override;
    HRESULT GetOrgState(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT GetUserDetail(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT UpdateUserDetail(tagVLAPLADetail* lpLADetail, ULONG uCookies) override;
    HRESULT GetSeatPhoneList(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT SwitchSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) override;
    HRESULT AddSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) override;
    HRESULT ModifySeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) override;
    HRESULT DelSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) override;
    HRESULT GetOutPhoneList(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT SwitchOutPhone(LONGLONG llOrgId, tagVLAPOutPhone* lpOutPhone, ULONG uCookies) override;
    HRESULT SetHideOutPhone(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT PullPhoneOPPermission(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT ClientInitReady(ULONG uCookies) override;
    HRESULT SendSM(tagVLAPSendSMRequest* lpSendSMPacket, ULONG uCookies) override;
    // An acknowledgement of a push, not a question: the layer calls it with result 0 and cookie 0
    // after its listeners have taken the message.
    HRESULT SMStateRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG lServerId, ULONG uCookies) override;
    HRESULT SMReplyRecvNotify(SHORT nRCode, LONGLONG llSMMessageId, ULONG uCookies) override;
    HRESULT GetXRCAccountAndPsw(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT PullXrcDistributeAccountAndPsw(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT PullXrcDistributeServer(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, ULONG uCookies) override;
    HRESULT PullSMMaxLength(ULONG uCookies) override;
    HRESULT PullMobilePhoneDetail(BSTR sMobilePhoneNO, ULONG uCookies) override;
    HRESULT GetOrgBalance(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, ULONG uCookies) override;
    HRESULT PullBalancETC(tagVLAPBalanceEtcRequest* lpBalanceEtc, ULONG uCookies) override;
    HRESULT PullMaxCallDur(tagVLAPMaxCallDurRequest* lpMaxCallDur, ULONG uCookies) override;
    HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, ULONG uCookies) override;
    HRESULT IMessageRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId, ULONG uCookies) override;
    HRESULT IMessagePhoneChangeRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId, ULONG uCookies) override;
    HRESULT IMessageIVRSwitchSeatPhoneRecvNotify(SHORT nRetCode, ULONG uCookies) override;
    HRESULT IMessageModifyOrgMemberRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId,
        ULONG uCookies) override;
    HRESULT GetAreaCode(ULONG uCookies) override;
    HRESULT UpdateAreaCode(BSTR sAreaCode, ULONG uCookies) override;
    HRESULT GetCurrentOrg(ULONG uCookies) override;
    HRESULT UpdateCurrentOrg(LONGLONG llOrgId, ULONG uCookies) override;
    HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, ULONG uCookies) override;
    HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, ULONG uCookies) override;
    HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission,
        ULONG uCookies) override;
    HRESULT SendGroupSM(tagVLAPSendSMRequest* lpSendSMPacket, ULONG uCookies) override;
    HRESULT SMTmpStateRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG lServerId, ULONG uCookies) override;
    HRESULT InternetMSReplyRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG llSMMessageId,
        ULONG uCookies) override;
    HRESULT QDNewTaskResponese(SHORT nRCode, ULONG uCookies) override;

    // ---- IAuthProtoOwner: the access-link threads and the time-out thread ----
    bool AddOwnerRef() override;
    void ReleaseOwnerRef() override;
    // Names the request by serial and not by pointer, so the handler has to look the record up
    // before it can use it.
    void OnRequestTimeout(uint32_t serial, SHORT code) override;
    void OnLinkState(INT state, const char* description) override;
    void OnPacket(const uint8_t* data, size_t length) override;

    // Built with `this` because the connection point belongs to this container. It must also stay
    // listed in the connection point map above, or clients cannot find it to advise their sinks.
    CConnectionPoint<_IVLAuthProtocolEvents> m_cpEvents {this};

private:
    // The common request path: the pool makes the record (none: S_FALSE, nothing sent), the
    // cookie goes in, the packet is encoded and sent.
    HRESULT Request(std::unique_ptr<tagAuthRequest> request, ULONG cookie, SendKind kind = SendKind::Request);
    // Borrows the record through a plain pointer, whereas Request takes ownership; the caller must
    // keep the record alive for the length of the call.
    bool SendRequest(const tagAuthRequest* request, SendKind kind);
    // Takes the packet over: the caller's pointer is empty afterwards, so read anything still
    // needed from the packet before the call.
    void SendPacket(std::unique_ptr<tagAPSendPacket> packet, SendKind kind);
    // A login the access link would not carry is answered at once.
    void RefuseLogin(uint32_t serial);

    // The channel, created on demand (not advised); null when it cannot be made.
    CComPtr<IVelmorCom> Channel();
    // Returned as a counted pointer, so the caller's reference keeps the channel alive even if
    // m_channel is cleared by another thread meanwhile.
    CComPtr<IVelmorCom> EnsureChannelObject();
    void StartLink();
    bool EnsureLink();
    SHORT GetLinkState();
    void Halt();

    void SendLogin();
    void EnterService();
    void SendUpdateCheck(const tagUpdateCheckQuery& query, SendKind kind);
    bool TakeQueuedUpdateCheck(tagUpdateCheckQuery& query);
    void ClearUpdateChecks();

    // The request comes in by value, so its ownership passes to this call; the answer is only
    // borrowed, but it may be changed.
    void DispatchAnswer(tagAuthAnswer& answer, RequestPtr request);
    void AnswerRequest(RequestPtr request, SHORT code);
    void AnswerLogin(SHORT code);
    void OnLinkBreak();

    void FireState(tagEMAuthState state);
    // Only declared here: the body must be visible wherever it is instantiated, so calls belong in
    // the source file that defines it.
    template <class F>
    void Fire(F&& call);

    CRequestPool m_pool;

    // Not recursive: a method that holds it must not call another one that locks it, or the thread
    // blocks itself.
    std::mutex m_channelLock;
    CComPtr<IVelmorCom> m_channel;
    DWORD m_adviseCookie = 0;
    bool m_createdChannel = false;

    CAPRequestEncoder m_encoder;
    // A raw pointer, unlike m_channel: destroying the member releases nothing, so the sink's
    // lifetime has to be managed by hand.
    CGatelinkSink* m_sink;
    // Atomic for single reads and writes only; a step that depends on the current stage needs
    // compare_exchange, or two threads may both take it.
    std::atomic<int> m_loginStage{kLoginIdle};

    CEventLock m_updateLock;
    std::deque<tagUpdateCheckQuery> m_updateChecks;

    std::atomic<bool> m_stopped{false};
};

} // namespace vlap
