/*
 * Turns COM calls on the four channel classes into calls on the process's shared CAccessCore, and
 * the core's callbacks into connection point events. FinalConstruct takes a lease on the core and
 * on the class's slot, the methods that need the core go through that lease, and FinalRelease
 * gives it back, so they may run only between the two. Send methods check their pointers and
 * length, pass the bytes on and report the core's result through an out-value. In the other
 * direction the core calls OnLinkState or OnPacket on the attached object, which wraps the pointer
 * in a VARIANT and fires it to the subscribers.
 */
#include "channels.h"

#include <cstring>

namespace gatelink {

// ---- the lease -----------------------------------------------------------------------

HRESULT CoreLease::Take(Channel kind, ChannelSink* sink, const wchar_t* refusal)
{
    // The slots belong to the core, so a core has to be held before the slot can be tried. It
    // stays in a local until the slot is won.
    std::shared_ptr<CAccessCore> core = AcquireProcessCore();
    if (!core->AttachChannel(kind, sink)) {
        // The members are still empty here, so GiveBack would skip this hold; it has to be
        // returned on the spot.
        ReleaseProcessCore(core);
        vl::com::SetErrorText(refusal);
        return DISP_E_EXCEPTION;
    }
    // The members are filled only after a successful attach. A non-empty m_core therefore means
    // that both the core and the slot are held.
    m_core = std::move(core);
    m_kind = kind;
    m_sink = sink;
    return S_OK;
}

void CoreLease::GiveBack()
{
    // Empty when Take failed or was never called: there is no slot to free, and detaching would
    // touch another object's claim.
    if (!m_core)
        return;
    // The slot is free again at once, so a new object of this class can be made, and the
    // core never fires into an object that is gone.
    m_core->DetachChannel(m_kind, m_sink);
    // Comes after the detach, which still needs a live core.
    ReleaseProcessCore(m_core);
}

namespace {

// Out-values of the send methods.
HRESULT Queued(ULONG* ret, uint32_t len)
{
    if (ret)
        *ret = len;
    return S_OK;
}

// The answer to arguments that never reach the core. S_FALSE is a success code, so FAILED() does
// not catch it; callers compare with S_OK or look for the 0.
HRESULT Refused(ULONG* ret)
{
    if (ret)
        *ret = 0;
    return S_FALSE;
}

const uint8_t* Bytes(const char* p)
{
    return reinterpret_cast<const uint8_t*>(p);
}

// A null `out` is skipped and still gives S_OK, unlike StateOf, which answers E_POINTER.
HRESULT CopyUserInfo(const CAccessCore& core, VL_ACCESS_USER_INFO* out)
{
    if (out)
        *out = core.UserInfo();
    return S_OK;
}

// Passes the single server as a list of one, so both server setters end in the same SetServerList
// call.
HRESULT SetServerOf(CAccessCore& core, const char* address, USHORT port)
{
    if (!address)
        return S_FALSE;
    core.SetServerList({{address, port}});
    return S_OK;
}

HRESULT SetServerArrayOf(CAccessCore& core, const VL_DMU_INFO_ARRAY* array)
{
    // A null array, a negative count, or a positive count without entries leaves the core's list
    // alone, yet returns S_OK. A count of 0 passes the test even with a null entry pointer and
    // sets an empty list.
    if (!array || array->nServerCount < 0 || (array->nServerCount > 0 && !array->pDMUServers))
        return S_OK;
    std::vector<DmuEntry> list;
    for (INT i = 0; i < array->nServerCount; ++i) {
        const VL_DMU_INFO& e = array->pDMUServers[i];
        // ServerIP need not be zero-terminated, so the read is bounded by the field: 24 bytes
        // without a zero give a 24-character string and never run on into Port.
        list.push_back({std::string(e.ServerIP, strnlen(e.ServerIP, sizeof e.ServerIP)), e.Port});
    }
    core.SetServerList(list);
    return S_OK;
}

// S_OK says nothing about the folder: the log ignores an unusable path without reporting it.
HRESULT SetLogPathOf(CAccessCore& core, const char* path)
{
    core.Log().SetFolder(path);
    return S_OK;
}

// A template because the interfaces disagree on the out type: IXrcProxy uses USHORT, the other
// three SHORT.
template <class T>
HRESULT StateOf(const CAccessCore& core, T* out)
{
    if (!out)
        return E_POINTER;
    *out = T(core.State());
    return S_OK;
}

} // namespace

// ---- AccessCom -----------------------------------------------------------------------

HRESULT CAccessCom::FinalConstruct()
{
    // The refusal is returned as the result of construction, so a second object of the class is
    // not handed out while the first holds the slot.
    return m_lease.Take(Channel::Access, this, L"只能建立一个IAccessCom");
}

void CAccessCom::FinalRelease()
{
    m_lease.GiveBack();
}

HRESULT CAccessCom::SetLogPath(char* pLogDirectPath)
{
    return SetLogPathOf(m_lease.Core(), pLogDirectPath);
}

HRESULT CAccessCom::SetServer(char* pSvrAddr, USHORT nServerPort)
{
    return SetServerOf(m_lease.Core(), pSvrAddr, nServerPort);
}

HRESULT CAccessCom::SetServerArray(VL_DMU_INFO_ARRAY* pServerArray)
{
    return SetServerArrayOf(m_lease.Core(), pServerArray);
}

HRESULT CAccessCom::LogIn(char* pAccont, char* pPassword, LONG* plRet)
{
    // Both strings are required; the out-value is zeroed so that the caller does not read a stale
    // length.
    if (!pAccont || !pPassword) {
        if (plRet)
            *plRet = 0;
        return S_FALSE;
    }
    LONG len = LONG(m_lease->LogIn(pAccont, pPassword));
    if (plRet)
        *plRet = len;
    return S_OK;
}

// The argument is ignored.
HRESULT CAccessCom::LogOut(ULONG)
{
    m_lease->LogOut();
    return S_OK;
}

HRESULT CAccessCom::GetComState(SHORT* pVal)
{
    return StateOf(m_lease.Core(), pVal);
}

HRESULT CAccessCom::LocateAccessServer()
{
    m_lease->Locate();
    return S_OK;
}

HRESULT CAccessCom::GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr)
{
    return CopyUserInfo(m_lease.Core(), pAccessUsr);
}

HRESULT CAccessCom::Disconnect()
{
    m_lease->Disconnect();
    return S_OK;
}

void CAccessCom::OnLinkState(int16_t state, const char* text, int16_t reserved)
{
    VARIANT v = vl::com::ByRefVariant(text);
    // The lambda drops the HRESULT of each subscriber, so a failing handler has no effect on the
    // link.
    m_cpEvents.Fire([&](_IAccessComEvents* s) { s->OnStateChangeNotify(INT(state), v, SHORT(reserved)); });
}

// ---- R5ABCom -------------------------------------------------------------------------

HRESULT CR5ABCom::FinalConstruct()
{
    return m_lease.Take(Channel::R5AB, this, L"只能建立一个IR5ABCom");
}

void CR5ABCom::FinalRelease()
{
    m_lease.GiveBack();
}

HRESULT CR5ABCom::SendOrgCommand(char* pBuf, INT length, char* pOrgID, ULONG* pRetValue)
{
    // A null pOrgID has to be refused here: passed on, it would make the same SendContact call as
    // SendPriCommand. A length of 0 is accepted; a negative one would become a huge size_t.
    if (!pBuf || !pOrgID || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue, m_lease->SendContact(Bytes(pBuf), size_t(length), pOrgID));
}

HRESULT CR5ABCom::SendPriCommand(char* pBuf, INT length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    // The null third argument is what sets this send apart from SendOrgCommand.
    return Queued(pRetValue, m_lease->SendContact(Bytes(pBuf), size_t(length), nullptr));
}

HRESULT CR5ABCom::GetComState(SHORT* pVal)
{
    return StateOf(m_lease.Core(), pVal);
}

HRESULT CR5ABCom::GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr)
{
    return CopyUserInfo(m_lease.Core(), pAccessUsr);
}

HRESULT CR5ABCom::SendOrgCompressCommand(char* pBuf, INT length, char* pOrgID, INT reqCompressFlag,
    INT ackCompressFlag, ULONG* pRetValue)
{
    if (!pBuf || !pOrgID || length < 0)
        return Refused(pRetValue);
    // Both compress flags go to the core unchecked.
    return Queued(pRetValue,
        m_lease->SendContactCompressed(Bytes(pBuf), size_t(length), pOrgID, reqCompressFlag, ackCompressFlag));
}

HRESULT CR5ABCom::SendPriCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
    ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue,
        m_lease->SendContactCompressed(Bytes(pBuf), size_t(length), nullptr, reqCompressFlag, ackCompressFlag));
}

void CR5ABCom::OnPacket(const AccessHeader&, const uint8_t*, size_t, const uint8_t* payload, size_t payloadLen)
{
    VARIANT v = vl::com::ByRefVariant(payload);
    // Subscribers get the payload without the access header; header and whole packet are left
    // unused.
    m_cpEvents.Fire([&](_IR5ABComEvents* s) { s->OnReceiveData(v, INT(payloadLen)); });
}

// ---- VelmorCom -----------------------------------------------------------------------

HRESULT CVelmorCom::FinalConstruct()
{
    return m_lease.Take(Channel::Velmor, this, L"只能建立一个IVelmorCom");
}

void CVelmorCom::FinalRelease()
{
    m_lease.GiveBack();
}

HRESULT CVelmorCom::SendLogInCommand(char* pBuf, INT length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    // The kind of packet is chosen by the core method called, not read from the buffer. The four
    // plain sends of this class differ only in that call.
    return Queued(pRetValue, m_lease->SendLoginRecord(Bytes(pBuf), size_t(length)));
}

HRESULT CVelmorCom::SendLogOutCommand(char* pBuf, INT length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue, m_lease->SendLogoutRecord(Bytes(pBuf), size_t(length)));
}

HRESULT CVelmorCom::SendReqCommand(char* pBuf, INT length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue, m_lease->SendAuthRequest(Bytes(pBuf), size_t(length)));
}

HRESULT CVelmorCom::SendAckCommand(char* pBuf, INT length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue, m_lease->SendPushAck(Bytes(pBuf), size_t(length)));
}

HRESULT CVelmorCom::GetComState(SHORT* pVal)
{
    return StateOf(m_lease.Core(), pVal);
}

HRESULT CVelmorCom::SetLogPath(char* pLogDirectPath)
{
    return SetLogPathOf(m_lease.Core(), pLogDirectPath);
}

HRESULT CVelmorCom::SetServer(char* pSvrAddr, USHORT nServerPort)
{
    return SetServerOf(m_lease.Core(), pSvrAddr, nServerPort);
}

HRESULT CVelmorCom::SetServerArray(VL_DMU_INFO_ARRAY* pServerArray)
{
    return SetServerArrayOf(m_lease.Core(), pServerArray);
}

HRESULT CVelmorCom::LocateAccessServer()
{
    m_lease->Locate();
    return S_OK;
}

HRESULT CVelmorCom::GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr)
{
    return CopyUserInfo(m_lease.Core(), pAccessUsr);
}

// Unlike the other sends, this one does not report a length. *pRetValue is both input and output,
// and is left as the caller set it on a refusal, on a core result of 0 and on a non-blocking call.
HRESULT CVelmorCom::SendUpgradeCheckCommand(char* pBuf, INT length, VARIANT_BOOL bBlock, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return S_FALSE;
    // Seeds the result with the caller's value, so the core works on a local and a null pRetValue
    // is allowed.
    uint32_t result = pRetValue ? *pRetValue : 0;
    const bool block = bBlock != VARIANT_FALSE;
    if (m_lease->SendUpgradeCheck(Bytes(pBuf), size_t(length), block, &result) == 0)
        return S_FALSE;
    // Only a blocking call has waited for an answer, so only then is there a result to copy back.
    if (block && pRetValue)
        *pRetValue = result;
    return S_OK;
}

HRESULT CVelmorCom::SendReqCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
    ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    return Queued(pRetValue,
        m_lease->SendAuthRequestCompressed(Bytes(pBuf), size_t(length), reqCompressFlag, ackCompressFlag));
}

HRESULT CVelmorCom::Disconnect()
{
    m_lease->Disconnect();
    return S_OK;
}

void CVelmorCom::OnLinkState(int16_t state, const char* text, int16_t reserved)
{
    VARIANT v = vl::com::ByRefVariant(text);
    m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnStateChangeNotify(INT(state), v, SHORT(reserved)); });
}

void CVelmorCom::OnPacket(const AccessHeader&, const uint8_t*, size_t, const uint8_t* payload, size_t payloadLen)
{
    VARIANT v = vl::com::ByRefVariant(payload);
    m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnReceiveData(v, LONG(payloadLen)); });
}

// ---- XrcProxy ------------------------------------------------------------------------

HRESULT CXrcProxy::FinalConstruct()
{
    return m_lease.Take(Channel::Xrc, this, L"只能建立一个IXrcProxy");
}

void CXrcProxy::FinalRelease()
{
    m_lease.GiveBack();
}

HRESULT CXrcProxy::SendXrcProxyCommand(char* pBuf, LONG length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    // No command type is passed along here, in contrast to SendXrcProxyCommandNoAccessHead, which
    // takes it as an argument.
    return Queued(pRetValue, m_lease->SendWholePacket(Bytes(pBuf), size_t(length)));
}

HRESULT CXrcProxy::GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr)
{
    return CopyUserInfo(m_lease.Core(), pAccessUsr);
}

HRESULT CXrcProxy::SendXrcProxyCommandNoAccessHead(ULONG nCommandType, char* pBuf, LONG length, ULONG* pRetValue)
{
    if (!pBuf || length < 0)
        return Refused(pRetValue);
    // Only the low 16 bits of the type are used: 0x10005 is sent as 5.
    return Queued(pRetValue, m_lease->SendCallCtrl(uint16_t(nCommandType & 0xFFFF), Bytes(pBuf), size_t(length)));
}

HRESULT CXrcProxy::GetComState(USHORT* pVal)
{
    return StateOf(m_lease.Core(), pVal);
}

// 0 selects whole packets and any other value the payload alone, starting with the next packet
// OnPacket handles.
HRESULT CXrcProxy::SetPacketMode(BYTE ntype)
{
    m_packetMode = ntype;
    return S_OK;
}

void CXrcProxy::OnPacket(const AccessHeader& header, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
    size_t payloadLen)
{
    // The mode is read once, so pointer and length stay a matching pair even if SetPacketMode runs
    // on another thread in between.
    const bool wholePacket = m_packetMode == 0;
    VARIANT v = vl::com::ByRefVariant(wholePacket ? whole : payload);
    const INT len = INT(wholePacket ? wholeLen : payloadLen);
    // The command is passed in both modes, because in payload mode the subscriber has no header to
    // read it from.
    m_cpEvents.Fire([&](_IXrcProxyEvents* s) { s->OnReceiveData(ULONG(header.command), v, len); });
}

} // namespace gatelink
