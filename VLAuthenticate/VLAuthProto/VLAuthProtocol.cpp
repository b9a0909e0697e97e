/*
 * Carries login, account, phone and message requests over an access channel and turns what comes
 * back into COM events. A caller's method packs its arguments into a request record; Request puts
 * it in the pool, the encoder makes a packet, and SendPacket hands that to the channel and starts
 * its deadline. Answers come in through OnPacket, or are made up here on a time-out, a refused
 * login or a broken link; both kinds meet in DispatchAnswer, which finds the pooled request by
 * serial and fires the event with the caller's cookie. StartProto must come first, since it stores
 * the servers, registers the codecs and advises the sink. The login stage decides whether an
 * update answer may start the login.
 */
#include "VLAuthProtocol.h"

#include "AnswerFields.h"
#include "AuthCommand.h"
#include "AuthRecords.h"
#include "GatelinkSink.h"
#include "RPacketTimeouter.h"
#include "SystemLog.h"
#include "TLVCodec.h"

#include "win/codepage.h"

#include <cstdio>
#include <vector>

namespace vlap {

namespace {

// Link states of the access channel that the protocol reacts to.
constexpr INT kLinkLocating = 1;
constexpr INT kLinkLocateFailed = 2;
constexpr INT kLinkConnecting = 3;
constexpr INT kLinkConnected = 4;
constexpr INT kLinkLoggedIn = 9;
constexpr INT kLinkLost = 11;
constexpr INT kLinkConflict = 12;
constexpr INT kLinkError = 13;
// Returned by GetLinkState when there is no channel object, and the preset value that stands if
// the channel does not fill in a state.
constexpr SHORT kNoChannel = 14;

bool LinkUp(SHORT state)
{
    return state == kLinkConnected || state == kLinkLoggedIn;
}

std::unique_ptr<tagAuthRequest> NewRequest(uint32_t command)
{
    auto r = std::make_unique<tagAuthRequest>();
    r->command = command;
    return r;
}

std::unique_ptr<tagAuthRequest> OrgRequest(uint32_t command, LONGLONG orgId)
{
    auto r = NewRequest(command);
    r->orgId = orgId;
    return r;
}

// Text arguments kept as narrow text: UTF-8 in memory, as the wire needs. A null BSTR is an
// absent text.
std::optional<std::string> Narrow(BSTR text)
{
    if (!text)
        return std::nullopt;
    // The length comes from the BSTR itself, so embedded null characters are kept, and an empty
    // non-null BSTR becomes a present but empty text.
    return vl::WideToUtf8(std::wstring_view(text, SysStringLen(text)));
}

// The text must be present, as it is dereferenced without a test; SendLogin checks each optional
// before calling.
std::string Narrow(const std::optional<std::wstring>& text)
{
    return vl::WideToUtf8(*text);
}

// Builds a request around one caller record, with the member pointer choosing the slot it is
// copied into. A null record still yields a request, marked by hasRecord being false, so the
// callers here need no null test of their own.
template <class R>
std::unique_ptr<tagAuthRequest> RecordRequest(uint32_t command, const R* record, R tagAuthRequest::*field)
{
    auto r = NewRequest(command);
    r->hasRecord = record != nullptr;
    if (record)
        (*r).*field = CopyRecord(*record);
    return r;
}

// An acknowledgement of a push: the caller's result code for it, and what names the
// pushed message (its id as a number or as text, the server's id, its type).
struct AckFields {
    LONGLONG messageId = 0;
    BSTR messageIdText = nullptr;
    bool hasText = false;
    LONGLONG serverId = 0;
    SHORT messageType = 0;
};
std::unique_ptr<tagAuthRequest> Ack(uint32_t command, SHORT code, const AckFields& f = {})
{
    auto r = NewRequest(command);
    r->resultCode = code;
    r->messageId = f.messageId;
    r->serverId = f.serverId;
    r->messageType = f.messageType;
    if (f.hasText)
        r->text1 = Narrow(f.messageIdText);
    return r;
}

} // namespace

CVLAuthProtocol::CVLAuthProtocol() : m_sink(CGatelinkSink::Create()) {}

HRESULT CVLAuthProtocol::FinalConstruct()
{
    m_stopped = false;
    auto& settings = CDataCenter::Instance();
    settings.Reset();
    // Received data, link states and time-outs go to the object constructed last.
    settings.Owner().Take(this);
    return S_OK;
}

// Leaves the shared settings first, so this object is no longer the owner that data and time-outs
// are routed to while the rest is torn down.
void CVLAuthProtocol::FinalRelease()
{
    CDataCenter::Instance().Owner().Leave(this);
    CComPtr<IVelmorCom> channel;
    DWORD cookie = 0;
    {
        // Channel and cookie are taken out together under the lock, so only one caller can
        // unadvise them. The COM call itself runs outside the lock, where it cannot block
        // Channel() on another thread.
        std::lock_guard lock(m_channelLock);
        channel = std::move(m_channel);
        cookie = std::exchange(m_adviseCookie, 0);
    }
    if (channel && cookie)
        AtlUnadvise(channel, __uuidof(_IVelmorComEvents), cookie);
    channel.Release();
    ClearUpdateChecks();
    m_pool.Clear();
    // The sink goes after the unadvise, because until then the channel may still call it.
    m_sink->Release();
}

bool CVLAuthProtocol::AddOwnerRef()
{
    // Only while the object is alive, never once its destruction has begun.
    return InternalAddRefIfAlive();
}

// Gives back the reference of an AddOwnerRef that returned true; calling it after a false result
// would drop a reference someone else holds.
void CVLAuthProtocol::ReleaseOwnerRef()
{
    static_cast<IVLAuthProtocol*>(this)->Release();
}

// ---- events ----------------------------------------------------------------------------

template <class F>
void CVLAuthProtocol::Fire(F&& call)
{
    // Each advised sink in turn, on the calling thread; a failing sink does not stop the others.
    for (auto& sink : m_cpEvents.Sinks()) {
        try {
            call(sink.p);
        } catch (...) {
        }
    }
}

void CVLAuthProtocol::FireState(tagEMAuthState state)
{
    Fire([&](_IVLAuthProtocolEvents* s) { s->OnProtoStateChangeNotify(state); });
}

// ---- the channel -----------------------------------------------------------------------

CComPtr<IVelmorCom> CVLAuthProtocol::Channel()
{
    // The caller gets its own counted reference, so the channel stays valid for its call even if
    // ReleaseProto or FinalRelease moves m_channel away meanwhile.
    std::lock_guard lock(m_channelLock);
    return m_channel;
}

// Creation happens while the lock is held, so two threads cannot each make a channel. A failure is
// logged and leaves m_channel empty, so the next call tries again.
CComPtr<IVelmorCom> CVLAuthProtocol::EnsureChannelObject()
{
    std::lock_guard lock(m_channelLock);
    if (!m_channel) {
        CComPtr<IVelmorCom> channel;
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VelmorCom, &channel)))
            m_channel = channel;
        else
            CSystemLog::Instance().WriteText("Cannot create the access channel VelmorCom.");
    }
    return m_channel;
}

SHORT CVLAuthProtocol::GetLinkState()
{
    auto channel = Channel();
    if (!channel)
        return kNoChannel;
    SHORT state = kNoChannel;
    channel->GetComState(&state);
    return state;
}

// Makes the channel if needed, advises the sink on it and then asks for a link, in that order, so
// that the link states caused by EnsureLink already reach the sink. The lock is taken in short
// pieces and is not held during AtlAdvise.
void CVLAuthProtocol::StartLink()
{
    m_stopped = false;
    bool create = false;
    {
        std::lock_guard lock(m_channelLock);
        // The channel may exist already, for example because SetLogDirectPath made it; then
        // nothing is created here, but the advise below still takes place.
        create = !m_createdChannel && !m_channel;
    }
    if (create && EnsureChannelObject()) {
        std::lock_guard lock(m_channelLock);
        m_createdChannel = true;
    }
    CComPtr<IVelmorCom> channel;
    {
        std::lock_guard lock(m_channelLock);
        // A nonzero cookie means the sink is already advised. Advising again on a second start
        // would deliver each channel event twice.
        if (m_channel && !m_adviseCookie)
            channel = m_channel;
    }
    if (channel) {
        DWORD cookie = 0;
        // If the advise fails, m_adviseCookie stays 0 and the next StartLink tries again.
        if (SUCCEEDED(AtlAdvise(channel, m_sink, __uuidof(_IVelmorComEvents), &cookie))) {
            std::lock_guard lock(m_channelLock);
            m_adviseCookie = cookie;
        }
    }
    EnsureLink();
}

// Returns true when a link exists, is being made, or has just been asked for, so true does not
// mean connected; that is learned from OnLinkState. False means no channel object, or a server
// list the channel did not accept.
bool CVLAuthProtocol::EnsureLink()
{
    auto channel = EnsureChannelObject();
    if (!channel)
        return false;
    SHORT state = kNoChannel;
    channel->GetComState(&state);
    // A link that is up or on its way is left alone. From another state, such as 2 after a failed
    // locate or 11 after a loss, the server list is handed over again and locating starts afresh.
    if (state == kLinkLocating || state == kLinkConnecting || state == kLinkConnected || state == kLinkLoggedIn)
        return true;
    // The locator list goes over unchanged: both records are 24 characters of address and a port.
    static_assert(sizeof(VL_DMU_INFO) == sizeof(VL_AUTHSERVER_INFO));
    std::vector<VL_AUTHSERVER_INFO> servers = CDataCenter::Instance().Servers();
    std::vector<VL_DMU_INFO> list(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        std::memcpy(list[i].ServerIP, servers[i].ServerIP, sizeof list[i].ServerIP);
        list[i].Port = servers[i].Port;
    }
    // The array only points into list, which must therefore outlive the SetServerArray call. With
    // no servers it is a count of 0 and a null pointer.
    VL_DMU_INFO_ARRAY array {INT(list.size()), list.empty() ? nullptr : list.data()};
    // Anything but S_OK counts as a refusal, including success codes such as S_FALSE.
    if (channel->SetServerArray(&array) != S_OK)
        return false;
    channel->LocateAccessServer();
    return true;
}

// Does its work once per start: m_stopped makes later calls return at once until StartLink clears
// it. Pending requests are dropped without an answer, which is why OnLinkBreak takes them out of
// the pool before it gets here.
void CVLAuthProtocol::Halt()
{
    if (m_stopped)
        return;
    CDataCenter::Instance().SetRunning(false);
    CRPacketTimeouter::Instance().Clear();
    m_pool.Clear();
    ClearUpdateChecks();
    m_stopped = true;
}

// ---- sending ---------------------------------------------------------------------------

HRESULT CVLAuthProtocol::Request(std::unique_ptr<tagAuthRequest> request, ULONG cookie, SendKind kind)
{
    // The cookie travels inside the pooled record, and DispatchAnswer hands it back with the event
    // so the caller can match the two.
    request->cookie = cookie;
    RequestPtr made = m_pool.Make(std::move(request));
    if (!made)
        return S_FALSE;
    SendRequest(made.get(), kind);
    // S_OK means the request was pooled, not that it was sent: the result of SendRequest is not
    // looked at, and the outcome arrives as an event.
    return S_OK;
}

bool CVLAuthProtocol::SendRequest(const tagAuthRequest* request, SendKind kind)
{
    if (!request)
        return false;
    SendPacket(m_encoder.Encode(request), kind);
    return true;
}

void CVLAuthProtocol::SendPacket(std::unique_ptr<tagAPSendPacket> packet, SendKind kind)
{
    // Without a packet the request stays in the pool, without a deadline, until cleared.
    if (!packet)
        return;
    auto channel = Channel();
    if (!channel || packet->uLength == 0 || !packet->pData)
        return;
    char* bytes = reinterpret_cast<char*>(packet->pData);
    const INT length = INT(packet->uLength);
    ULONG queued = 0;
    HRESULT hr = E_FAIL;
    // The kind picks the channel command, not the content. An update check is the same request
    // either way: UpdateRequest goes out as an ordinary request, UpgradeCheck by the channel's own
    // upgrade command.
    switch (kind) {
    case SendKind::Login: hr = channel->SendLogInCommand(bytes, length, &queued); break;
    case SendKind::Logout: hr = channel->SendLogOutCommand(bytes, length, &queued); break;
    case SendKind::Request:
    case SendKind::UpdateRequest: hr = channel->SendReqCommand(bytes, length, &queued); break;
    case SendKind::Ack: hr = channel->SendAckCommand(bytes, length, &queued); break;
    case SendKind::UpgradeCheck: hr = channel->SendUpgradeCheckCommand(bytes, length, VARIANT_FALSE, &queued); break;
    default: return;
    }
    // For a login, a successful call that queued nothing also counts as not sent. It is answered
    // at once, and returning here keeps a deadline from being set for a request that is already
    // gone.
    if (kind == SendKind::Login && (FAILED(hr) || queued == 0)) {
        RefuseLogin(packet->uSerialNo);
        return;
    }
    if (FAILED(hr))
        return;
    // The deadline is kept under the packet's serial, the same key by which DispatchAnswer removes
    // it when the answer comes.
    CRPacketTimeouter::Instance().Add(packet->uSerialNo, packet->llDeadline);
}

// Takes the login back out of the pool and answers it with eVLAP_Ret_LoginNotCarried. If the
// request has already been taken elsewhere, Take yields nothing and no second answer is fired.
void CVLAuthProtocol::RefuseLogin(uint32_t serial)
{
    const SHORT state = GetLinkState();
    char line[96];
    std::snprintf(line, sizeof line, "登录请求未发出:接入链路状态%d不接受登录", int(state));
    CSystemLog::Instance().WriteText(line);
    // Answered at once rather than after the request's deadline: the link takes a login
    // only while connected and not logged in.
    if (RequestPtr request = m_pool.Take(serial))
        AnswerRequest(std::move(request), eVLAP_Ret_LoginNotCarried);
}

void CVLAuthProtocol::SendLogin()
{
    auto& settings = CDataCenter::Instance();
    const auto account = settings.Account();
    const auto password = settings.Password();
    // With neither account nor password stored there is nobody to log in, so a link that comes up
    // before Login was called sends nothing. If just one is stored, the login goes out with the
    // other text absent.
    if (!account && !password)
        return;
    auto r = NewRequest(cmd::kLogin);
    if (account)
        r->text1 = Narrow(account);
    if (password)
        r->text2 = Narrow(password);
    Request(std::move(r), 0, SendKind::Login);
}

// The in-service state is fired before the login is even packed, so it tells clients that the link
// can be used, not that the login was accepted.
void CVLAuthProtocol::EnterService()
{
    FireState(EMAState_InService);
    SendLogin();
}

// The query's texts are copied, so it stays whole for the caller. The mode travels in smallValue,
// the field that other requests use for their own one-byte arguments.
void CVLAuthProtocol::SendUpdateCheck(const tagUpdateCheckQuery& query, SendKind kind)
{
    auto r = NewRequest(cmd::kGetUpdatePermission);
    r->smallValue = query.updateMode;
    r->text1 = query.version;
    r->text2 = query.updateTime;
    Request(std::move(r), query.cookie, kind);
}

// Hands out the oldest waiting query, one per call. Testing and removing under one lock keeps two
// threads from sending the same query; on false, query is left as it was.
bool CVLAuthProtocol::TakeQueuedUpdateCheck(tagUpdateCheckQuery& query)
{
    CAutoLock lock(m_updateLock);
    if (m_updateChecks.empty())
        return false;
    query = std::move(m_updateChecks.front());
    m_updateChecks.pop_front();
    return true;
}

void CVLAuthProtocol::ClearUpdateChecks()
{
    CAutoLock lock(m_updateLock);
    m_updateChecks.clear();
}

// ---- life cycle ------------------------------------------------------------------------

HRESULT CVLAuthProtocol::SetLogDirectPath(BSTR sLogDirectPath)
{
    const std::wstring folder = vl::com::BstrToWString(sLogDirectPath);
    CDataCenter::Instance().SetLogFolder(folder.c_str());
    CSystemLog::Instance().WriteTextW(folder.c_str());
    // This may create the channel before StartProto does. It is not advised here; StartLink does
    // that later.
    if (auto channel = EnsureChannelObject()) {
        // A named, writable copy is needed because data() is passed on as a non-const pointer.
        std::string path = vl::WideToUtf8(folder);
        channel->SetLogPath(path.data());
    }
    return S_OK;
}

HRESULT CVLAuthProtocol::IsModuleRuning()
{
    // Running is set when the link reports connected and cleared by a halt or a link break, so
    // S_FALSE is the normal result between StartProto and the connection.
    return CDataCenter::Instance().IsRunning() ? S_OK : S_FALSE;
}

// The servers are stored and the codecs registered before StartLink, since EnsureLink reads the
// list and packets may arrive once the sink is advised. S_OK is returned whether or not a link
// could be asked for; link states tell the rest.
HRESULT CVLAuthProtocol::StartProto(VL_AUTHSERVER_INFO_ARRAY* pAuthServerArray)
{
    FireState(EMAState_Starting);
    CDataCenter::Instance().SetServers(pAuthServerArray);
    CTLVCodecAdapter::Instance().RegisterCodecs();
    FireState(EMAState_Started);
    StartLink();
    return S_OK;
}

// Keeps the channel and its advise, so a later StartProto reuses both. The free state is fired
// even when Halt had nothing left to do.
HRESULT CVLAuthProtocol::StopProto()
{
    Halt();
    FireState(EMAState_Free);
    return S_OK;
}

HRESULT CVLAuthProtocol::ReleaseProto()
{
    Halt();
    CRPacketTimeouter::Instance().StopThread();
    // Not redundant: Halt returns early if the protocol was already stopped, while Request still
    // accepts requests after a stop.
    m_pool.Clear();
    CDataCenter::Instance().Clear();
    // The sink leaves the channel before the codecs go, so no packet is decoded without them.
    CComPtr<IVelmorCom> channel;
    DWORD cookie = 0;
    {
        std::lock_guard lock(m_channelLock);
        channel = std::move(m_channel);
        cookie = std::exchange(m_adviseCookie, 0);
        // The object can be started again: the next StartProto makes and advises a channel.
        m_createdChannel = false;
    }
    if (channel && cookie)
        AtlUnadvise(channel, __uuidof(_IVelmorComEvents), cookie);
    channel.Release();
    CTLVCodecAdapter::Instance().ReleaseCodecs();
    FireState(EMAState_Free);
    return S_OK;
}

// Stores the account, then either logs in at once on a link that is up or asks for a link and
// leaves the sending to OnLinkState. S_OK is returned in each case, even if no link could be asked
// for.
HRESULT CVLAuthProtocol::Login(BSTR sAccount, BSTR sPassword)
{
    const std::wstring account = vl::com::BstrToWString(sAccount);
    const std::wstring password = vl::com::BstrToWString(sPassword);
    // A null BSTR is passed on as a null pointer, not as an empty string, so an absent argument
    // stays distinct from an empty one.
    CDataCenter::Instance().SetAccount(sAccount ? account.c_str() : nullptr, sPassword ? password.c_str() : nullptr);
    m_loginStage = kLoginRequested;
    if (LinkUp(GetLinkState())) {
        // Set before sending, so that an update answer arriving now finds the stage no longer at
        // kLoginRequested and does not send a second login.
        m_loginStage = kLoginSent;
        CSystemLog::Instance().WriteText("开始登录2");
        EnterService();
    } else if (EnsureLink()) {
        // The login goes out when the link reports itself connected.
        FireState(EMAState_Connecting);
    }
    return S_OK;
}

HRESULT CVLAuthProtocol::Logout(ULONG uCookies)
{
    // When not running there is nothing to log out from: the call succeeds, but no request is made
    // and no answer event follows for this cookie.
    if (!CDataCenter::Instance().IsRunning())
        return S_OK;
    // Only starts the logout; the protocol stops when DispatchAnswer sees the answer.
    return Request(NewRequest(cmd::kLogout), uCookies, SendKind::Logout) == S_OK ? S_OK : S_FALSE;
}

HRESULT CVLAuthProtocol::DisConnectServer()
{
    // Nothing is cleaned up here. If the channel then reports the link as lost, OnLinkBreak does
    // that.
    if (auto channel = Channel())
        channel->Disconnect();
    return S_OK;
}

HRESULT CVLAuthProtocol::LinkPacket()
{
    // The keep-alive is built but not sent: the access link keeps itself alive. Its record
    // waits in the pool, without a deadline, until the pool is cleared.
    RequestPtr made = m_pool.Make(NewRequest(cmd::kLinkPacket));
    if (!made)
        return S_FALSE;
    m_encoder.Encode(made.get());
    return S_OK;
}

// Mode 1 is sent immediately as an ordinary request. Other modes join a queue and go out as
// upgrade checks, now if the link is up, otherwise when it connects.
HRESULT CVLAuthProtocol::GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT*,
    ULONG uCookies)
{
    tagUpdateCheckQuery query;
    query.version = Narrow(sVersion);
    query.updateTime = Narrow(sUpdateTime);
    query.updateMode = bUpdateMode;
    query.cookie = uCookies;
    if (bUpdateMode == 1) {
        SendUpdateCheck(query, SendKind::UpdateRequest);
        return S_OK;
    }
    // Without a channel object the query is refused rather than queued.
    if (!Channel())
        return S_FALSE;
    {
        CAutoLock lock(m_updateLock);
        m_updateChecks.push_back(std::move(query));
    }
    // Back to idle, so the answer to this check does not log in by itself. If Login is called
    // while the link is still down, the stage becomes kLoginRequested, the connection sends the
    // check first, and an eVLAP_Update_Forbid answer then sends the login.
    m_loginStage = kLoginIdle;
    if (LinkUp(GetLinkState())) {
        // The oldest query is sent, which may be an earlier one than this call just queued, so
        // checks leave in the order they were asked for.
        tagUpdateCheckQuery oldest;
        if (TakeQueuedUpdateCheck(oldest))
            SendUpdateCheck(oldest, SendKind::UpgradeCheck);
    }
    return S_OK;
}

// ---- the common request path -------------------------------------------------------------

HRESULT CVLAuthProtocol::GetOrgList(ULONG c)
{
    // Here and in the methods below, the return value only says whether the request was pooled;
    // the result comes later as an event carrying the cookie c.
    return Request(NewRequest(cmd::kGetOrgList), c);
}
HRESULT CVLAuthProtocol::GetOrgState(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetOrgState, id), c);
}
HRESULT CVLAuthProtocol::GetUserDetail(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetUserDetail, id), c);
}
HRESULT CVLAuthProtocol::UpdateUserDetail(tagVLAPLADetail* p, ULONG c)
{
    return Request(RecordRequest(cmd::kUpdateUserDetail, p, &tagAuthRequest::detail), c);
}
HRESULT CVLAuthProtocol::GetSeatPhoneList(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetSeatPhoneList, id), c);
}
HRESULT CVLAuthProtocol::SwitchSeatPhone(tagVLAPPhoneNode* p, ULONG c)
{
    return Request(RecordRequest(cmd::kSwitchSeatPhone, p, &tagAuthRequest::phone), c);
}
HRESULT CVLAuthProtocol::AddSeatPhone(tagVLAPPhoneNode* p, ULONG c)
{
    return Request(RecordRequest(cmd::kAddSeatPhone, p, &tagAuthRequest::phone), c);
}
HRESULT CVLAuthProtocol::ModifySeatPhone(tagVLAPPhoneNode* p, ULONG c)
{
    return Request(RecordRequest(cmd::kModifySeatPhone, p, &tagAuthRequest::phone), c);
}
HRESULT CVLAuthProtocol::DelSeatPhone(tagVLAPPhoneNode* p, ULONG c)
{
    return Request(RecordRequest(cmd::kDelSeatPhone, p, &tagAuthRequest::phone), c);
}
HRESULT CVLAuthProtocol::GetOutPhoneList(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetOutPhoneList, id), c);
}
HRESULT CVLAuthProtocol::SwitchOutPhone(LONGLONG id, tagVLAPOutPhone* p, ULONG c)
{
    auto r = RecordRequest(cmd::kSwitchOutPhone, p, &tagAuthRequest::outPhone);
    // The organisation id is not part of the phone record, so it is set beside it, and it is sent
    // even when the record is null.
    r->orgId = id;
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::SetHideOutPhone(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kSetHideOutPhone, id), c);
}
HRESULT CVLAuthProtocol::PullPhoneOPPermission(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kPullPhoneOPPermission, id), c);
}
HRESULT CVLAuthProtocol::ClientInitReady(ULONG c)
{
    return Request(NewRequest(cmd::kClientInitReady), c);
}
HRESULT CVLAuthProtocol::SendSM(tagVLAPSendSMRequest* p, ULONG c)
{
    return Request(RecordRequest(cmd::kSendSM, p, &tagAuthRequest::sm), c);
}
HRESULT CVLAuthProtocol::SMStateRecvNotify(SHORT code, BSTR id, LONGLONG serverId, ULONG c)
{
    return Request(Ack(cmd::kAckSMState, code, {.messageIdText = id, .hasText = true, .serverId = serverId}), c);
}
HRESULT CVLAuthProtocol::SMReplyRecvNotify(SHORT code, LONGLONG id, ULONG c)
{
    return Request(Ack(cmd::kAckReplySM, code, {.messageId = id}), c);
}
HRESULT CVLAuthProtocol::GetXRCAccountAndPsw(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetXRCAccountAndPsw, id), c);
}
HRESULT CVLAuthProtocol::PullXrcDistributeAccountAndPsw(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kPullXrcDistributeAccountAndPsw, id), c);
}
HRESULT CVLAuthProtocol::PullXrcDistributeServer(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kPullXrcDistributeServer, id), c);
}
HRESULT CVLAuthProtocol::ModifyPassword(BSTR oldPassword, BSTR newPassword, ULONG c)
{
    auto r = NewRequest(cmd::kModifyPassword);
    r->text1 = Narrow(oldPassword);
    r->text2 = Narrow(newPassword);
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::PullSMMaxLength(ULONG c)
{
    return Request(NewRequest(cmd::kPullSMMaxLength), c);
}
HRESULT CVLAuthProtocol::PullMobilePhoneDetail(BSTR mobile, ULONG c)
{
    auto r = NewRequest(cmd::kPullMobilePhoneDetail);
    r->text1 = Narrow(mobile);
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::GetOrgBalance(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kGetOrgBalance, id), c);
}
HRESULT CVLAuthProtocol::GetConsumelimit(LONGLONG id, SHORT consumeType, ULONG c)
{
    auto r = OrgRequest(cmd::kGetConsumelimit, id);
    // Only the low byte is kept: 258 (0x0102) becomes 2, and -1 becomes 255. Values from 0 to 255
    // pass unchanged.
    r->smallValue = BYTE(consumeType & 0xFF);
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::PullBalancETC(tagVLAPBalanceEtcRequest* p, ULONG c)
{
    return Request(RecordRequest(cmd::kPullBalancETC, p, &tagAuthRequest::balanceEtc), c);
}
HRESULT CVLAuthProtocol::PullMaxCallDur(tagVLAPMaxCallDurRequest* p, ULONG c)
{
    return Request(RecordRequest(cmd::kPullMaxCallDur, p, &tagAuthRequest::maxCallDur), c);
}
HRESULT CVLAuthProtocol::CompleteIVRInfo(BSTR name, BSTR email, ULONG c)
{
    auto r = NewRequest(cmd::kCompleteIVRInfo);
    r->text1 = Narrow(name);
    r->text2 = Narrow(email);
    return Request(std::move(r), c);
}

HRESULT CVLAuthProtocol::IMessageRecvNotify(SHORT type, SHORT code, LONGLONG id, ULONG c)
{
    return Request(Ack(cmd::kAckIMNotice, code, {.messageId = id, .messageType = type}), c);
}
HRESULT CVLAuthProtocol::IMessagePhoneChangeRecvNotify(SHORT type, SHORT code, LONGLONG id, ULONG c)
{
    return Request(Ack(cmd::kAckIMPhoneChange, code, {.messageId = id, .messageType = type}), c);
}
HRESULT CVLAuthProtocol::IMessageModifyOrgMemberRecvNotify(SHORT type, SHORT code, LONGLONG id, ULONG c)
{
    return Request(Ack(cmd::kAckIMModifyMember, code, {.messageId = id, .messageType = type}), c);
}
HRESULT CVLAuthProtocol::IMessageIVRSwitchSeatPhoneRecvNotify(SHORT code, ULONG c)
{
    // The default AckFields are used, so this acknowledgement has a result code but names no
    // message.
    return Request(Ack(cmd::kAckIVRSwitchSeatPhone, code), c);
}
HRESULT CVLAuthProtocol::GetAreaCode(ULONG c)
{
    return Request(NewRequest(cmd::kGetAreaCode), c);
}
HRESULT CVLAuthProtocol::UpdateAreaCode(BSTR areaCode, ULONG c)
{
    auto r = NewRequest(cmd::kUpdateAreaCode);
    r->text1 = Narrow(areaCode);
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::GetCurrentOrg(ULONG c)
{
    return Request(NewRequest(cmd::kGetCurrentOrg), c);
}
HRESULT CVLAuthProtocol::UpdateCurrentOrg(LONGLONG id, ULONG c)
{
    return Request(OrgRequest(cmd::kUpdateCurrentOrg, id), c);
}
HRESULT CVLAuthProtocol::UpdateUPSMRecvMobile(LONGLONG id, LONGLONG seatMainKeyId, ULONG c)
{
    auto r = OrgRequest(cmd::kUpdateUPSMRecvMobile, id);
    r->seatMainKeyId = seatMainKeyId;
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::UpdateUPSMRecvStrategy(LONGLONG id, SHORT receiveType, ULONG c)
{
    auto r = OrgRequest(cmd::kUpdateUPSMRecvStrategy, id);
    // Cut to one byte as in GetConsumelimit: 300 becomes 44.
    r->smallValue = BYTE(receiveType & 0xFF);
    return Request(std::move(r), c);
}
HRESULT CVLAuthProtocol::SendGroupSM(tagVLAPSendSMRequest* p, ULONG c)
{
    return Request(RecordRequest(cmd::kSendGroupSM, p, &tagAuthRequest::sm), c);
}
HRESULT CVLAuthProtocol::SMTmpStateRecvNotify(SHORT code, BSTR id, LONGLONG serverId, ULONG c)
{
    return Request(Ack(cmd::kAckSMTmpState, code, {.messageIdText = id, .hasText = true, .serverId = serverId}), c);
}
HRESULT CVLAuthProtocol::InternetMSReplyRecvNotify(SHORT code, BSTR idText, LONGLONG id, ULONG c)
{
    // This push is named twice, by number and by text, and both go back; a null text is sent as
    // absent.
    return Request(Ack(cmd::kAckInternetMessage, code, {.messageId = id, .messageIdText = idText, .hasText = true}), c);
}
HRESULT CVLAuthProtocol::QDNewTaskResponese(SHORT code, ULONG c)
{
    return Request(Ack(cmd::kAckQDNewTask, code), c);
}

// ---- receiving and dispatch --------------------------------------------------------------

void CVLAuthProtocol::OnPacket(const uint8_t* data, size_t length)
{
    // The decoded body lives only until ReleaseBody below. Event sinks receive references into it,
    // so they must copy whatever they keep beyond the call.
    auto& decoder = CAPDecoderAgent::Instance();
    tagAuthAnswer answer;
    decoder.Decode(data, length, answer);
    DispatchAnswer(answer, nullptr);
    decoder.ReleaseBody(answer);
}

// Handles real and made-up answers alike. A made-up one brings its request along; for a decoded
// one request is null and is looked up by serial. The events are fired first, and only then do
// logout and update answers take effect on the protocol itself.
void CVLAuthProtocol::DispatchAnswer(tagAuthAnswer& answer, RequestPtr request)
{
    // Only answers and answers to acknowledgements belong to a request of ours: a push or a
    // notice whose server-chosen serial equals a pending request's leaves that request alone.
    const bool ours = request || cmd::IsAnswer(answer.command);
    if (ours)
        CRPacketTimeouter::Instance().Remove(answer.serial);
    // Taking removes the request, so it is matched once. An answer that comes after its time-out
    // finds nothing here; its event is still fired, but with cookie 0.
    if (!request && ours)
        request = m_pool.Take(answer.serial);
    const ULONG cookie = request ? request->cookie : 0;
    if (request)
        CopyRequestFields(answer, *request);
    // The cookie and the needed fields have been copied, so the request is let go before client
    // code runs in the events.
    request.reset();

    // The visitor supplies the record and the event that belong to the command. The VARIANT refers
    // to that record in place, without a copy.
    VisitAnswer(answer.command, answer.body, [&](auto& record, AuthEventFn event) {
        VARIANT v = vl::com::ByRefVariant(&record);
        Fire([&](_IVLAuthProtocolEvents* s) { (s->*event)(v, cookie); });
    });

    if (answer.command == cmd::AnswerOf(cmd::kLogout)) {
        // The logout answer stops the protocol; the link stays.
        StopProto();
    } else if (answer.command == cmd::AnswerOf(cmd::kGetUpdatePermission)) {
        // The exchange succeeds only from kLoginRequested and moves the stage on in the same step,
        // so of two such answers just one sends the login. When idle or already sent, the answer
        // is merely reported.
        int expected = kLoginRequested;
        if (answer.body.updatePermission.nRetCode == eVLAP_Update_Forbid
            && m_loginStage.compare_exchange_strong(expected, kLoginSent))
            EnterService();
    }
}

// Answers a request without the server, giving the caller its usual event and cookie with the
// given code. The request must already be out of the pool and must not be null.
void CVLAuthProtocol::AnswerRequest(RequestPtr request, SHORT code)
{
    tagAuthAnswer answer;
    answer.serial = request->serial;
    answer.command = MadeUpAnswerCommand(request->command);
    answer.body.head.nRetCode = code;
    // The serial and command were read above because the request is moved away here.
    DispatchAnswer(answer, std::move(request));
    CAPDecoderAgent::Instance().ReleaseBody(answer);
}

// Reports a login result with no request behind it. When locating fails, a waiting login is only
// stored settings, as it is packed once the link connects, so there is no record to answer.
void CVLAuthProtocol::AnswerLogin(SHORT code)
{
    tagAuthAnswer answer;
    answer.command = cmd::AnswerOf(cmd::kLogin);
    answer.body.login.nRetCode = code;
    DispatchAnswer(answer, nullptr);
    CAPDecoderAgent::Instance().ReleaseBody(answer);
}

void CVLAuthProtocol::OnRequestTimeout(uint32_t serial, SHORT code)
{
    if (serial == 0)
        return;
    // The answer and the time-out may race for the same serial; whichever takes the request from
    // the pool first reports it, and a late time-out finds nothing and stays silent.
    if (RequestPtr request = m_pool.Take(serial))
        AnswerRequest(std::move(request), code);
}

void CVLAuthProtocol::OnLinkBreak()
{
    CDataCenter::Instance().SetRunning(false);
    // Must come before StopProto, whose Halt clears the pool; otherwise the callers would not hear
    // of their pending requests. Clients see the free state first, then an eVLAP_Ret_LinkBreak
    // answer per request, then the link-break state.
    auto pending = m_pool.TakeAll();
    StopProto();
    for (auto& [serial, request] : pending)
        AnswerRequest(std::move(request), eVLAP_Ret_LinkBreak);
    FireState(EMAState_LinkBreak);
}

// Acts on the states that matter to the protocol and then passes the raw state on to clients, so
// they hear of it after its effects. States without a case, such as 1 or 3, are only passed on.
void CVLAuthProtocol::OnLinkState(INT state, const char* description)
{
    switch (state) {
    case kLinkLocateFailed:
        AnswerLogin(eVLAP_Ret_LocateFailed);
        break;
    case kLinkConnected: {
        CDataCenter::Instance().SetRunning(true);
        auto& timeouts = CRPacketTimeouter::Instance();
        // The deadline thread is started and enabled before anything is sent below, so the update
        // check or login is watched from the start.
        timeouts.StartThread();
        timeouts.Enable();
        tagUpdateCheckQuery query;
        // A waiting update check goes ahead of the login. The login then depends on its answer,
        // through the stage test in DispatchAnswer.
        if (TakeQueuedUpdateCheck(query)) {
            SendUpdateCheck(query, SendKind::UpgradeCheck);
        } else if (LinkUp(GetLinkState())) {
            // The link is asked again just before this, because the reported state may be out of
            // date by now and a login is accepted only on a live link.
            m_loginStage = kLoginSent;
            EnterService();
        }
        break;
    }
    case kLinkLost:
    case kLinkError:
        OnLinkBreak();
        break;
    case kLinkConflict: {
        tagVLAPForceOffLineMessage message {};
        // The text is allocated for the message and released by FreeRecord after the event, so
        // sinks must copy it. Without a description the pointer stays null from the zero
        // initialisation.
        if (description)
            message.pstrQZID = vl::com::TaskStrDup(vl::Utf8ToWide(description));
        VARIANT v = vl::com::ByRefVariant(&message);
        Fire([&](_IVLAuthProtocolEvents* s) { s->OnForceOffLineMessage(v, 0); });
        FreeRecord(message);
        break;
    }
    default:
        break;
    }
    Fire([&](_IVLAuthProtocolEvents* s) { s->OnAccessStateChangeNotify(state); });
}

} // namespace vlap
