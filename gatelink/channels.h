// The four channel classes of the access client. Each is a thin entry into the process's
// one CAccessCore; a process holds at most one object of each class at a time.
#pragma once

#include "access_core.h"
#include "gatelink_i.h"

#include "com/atl.h"

#include <atomic>
#include <memory>

namespace gatelink {

// A channel object's hold on the process's core and on its class's slot in it.
class CoreLease {
public:
    // Takes the core (creating it when none exists) and the slot; on a taken slot gives
    // the core back and fails with DISP_E_EXCEPTION and `refusal` as error text.
    HRESULT Take(Channel kind, ChannelSink* sink, const wchar_t* refusal);
    // Gives back the slot and the core; the core goes with its last channel object.
    void GiveBack();

    // Both accessors need a successful Take: before it, this one gives null and Core() would
    // dereference null. Neither passes on ownership, so the result must not be kept beyond
    // GiveBack.
    CAccessCore* operator->() const { return m_core.get(); }
    CAccessCore& Core() const { return *m_core; }

private:
    // Set only by a successful Take; while it is empty, GiveBack does nothing.
    std::shared_ptr<CAccessCore> m_core;
    // Has no meaning until m_core is set; the initial value does not claim the Access slot.
    Channel m_kind = Channel::Access;
    // Not owned. It is the channel object that holds this lease, kept so that GiveBack detaches
    // the same pointer that Take attached.
    ChannelSink* m_sink = nullptr;
};

// Members every channel class shares: the lease and error information for its own
// interface only.
template <class Itf>
class ChannelBase : public ISupportErrorInfo, public ChannelSink {
public:
    // Tells a client whether the error text set in this thread may come from the interface it
    // called. Only Itf itself matches; asking for IDispatch gives S_FALSE.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == __uuidof(Itf) ? S_OK : S_FALSE; }

protected:
    // Taken in the derived class's FinalConstruct and given back in its FinalRelease. Methods use
    // it without a check, relying on an object whose FinalConstruct failed never reaching a
    // client.
    CoreLease m_lease;
};

// Controls the link: servers, login, locate and disconnect. It overrides only OnLinkState, so its
// subscribers hear of state changes but not of packets. The link it steers is shared, so a LogOut
// or Disconnect here affects the other channel objects too.
class CAccessCom : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CAccessCom, &CLSID_AccessCom>,
                   public IDispatchImpl<IAccessCom>,
                   public IConnectionPointContainerImpl<CAccessCom>,
                   public ChannelBase<IAccessCom> {
public:
    // Description, versioned ProgID, version-independent ProgID and threading model. "Free" goes
    // with CComMultiThreadModel above: methods may be called from several threads at once.
    DECLARE_VL_REGISTRY(L"AccessCom Class", L"gatelink.AccessCom.1", L"gatelink.AccessCom", L"Free")

    BEGIN_COM_MAP(CAccessCom)
    COM_INTERFACE_ENTRY(IAccessCom)
    COM_INTERFACE_ENTRY2(IDispatch, IAccessCom)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CAccessCom)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    // Frees the class's slot, after which another object of the class can be created.
    void FinalRelease();

    HRESULT SetLogPath(char* pLogDirectPath) override;
    HRESULT SetServer(char* pSvrAddr, USHORT nServerPort) override;
    // The entries are copied before the call returns, so the caller may free the array afterwards.
    HRESULT SetServerArray(VL_DMU_INFO_ARRAY* pServerArray) override;
    // *plRet receives the core's result, or 0 when either string is null; plRet itself may be
    // null.
    HRESULT LogIn(char* pAccont, char* pPassword, LONG* plRet) override;
    HRESULT LogOut(ULONG uReserved) override;
    HRESULT GetComState(SHORT* pVal) override;
    HRESULT LocateAccessServer() override;
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) override;
    HRESULT Disconnect() override;

    void OnLinkState(int16_t state, const char* text, int16_t reserved) override;

    // Has to be listed in the connection point map as well, since clients find it through
    // IConnectionPointContainer.
    CConnectionPoint<_IAccessComEvents> m_cpEvents {this};
};

// Sends and receives contact packets. It overrides only OnPacket and has no state event, so a
// client either polls GetComState or subscribes to a class that reports state.
class CR5ABCom : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CR5ABCom, &CLSID_R5ABCom>,
                 public IDispatchImpl<IR5ABCom>,
                 public IConnectionPointContainerImpl<CR5ABCom>,
                 public ChannelBase<IR5ABCom> {
public:
    DECLARE_VL_REGISTRY(L"R5ABCom Class", L"gatelink.R5ABCom.1", L"gatelink.R5ABCom", L"Free")

    BEGIN_COM_MAP(CR5ABCom)
    COM_INTERFACE_ENTRY(IR5ABCom)
    COM_INTERFACE_ENTRY2(IDispatch, IR5ABCom)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CR5ABCom)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // pOrgID must not be null; for a send without it there is SendPriCommand.
    HRESULT SendOrgCommand(char* pBuf, INT length, char* pOrgID, ULONG* pRetValue) override;
    HRESULT SendPriCommand(char* pBuf, INT length, ULONG* pRetValue) override;
    HRESULT GetComState(SHORT* pVal) override;
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) override;
    // The compressed twin of SendOrgCommand, with the same argument checks and one flag each for
    // request and answer.
    HRESULT SendOrgCompressCommand(char* pBuf, INT length, char* pOrgID, INT reqCompressFlag, INT ackCompressFlag,
        ULONG* pRetValue) override;
    HRESULT SendPriCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
        ULONG* pRetValue) override;

    // Called by the core on a link thread; `payload` is handed to subscribers uncopied, so they
    // must take what they need before returning.
    void OnPacket(const AccessHeader& header, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override;

    CConnectionPoint<_IR5ABComEvents> m_cpEvents {this};
};

// Carries the authentication packets and also offers server setup, locate and disconnect, which
// act on the same core as those of CAccessCom. It is the one class that overrides both callbacks,
// so its subscribers get state changes and packets through a single event interface.
class CVelmorCom : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CVelmorCom, &CLSID_VelmorCom>,
                   public IDispatchImpl<IVelmorCom>,
                   public IConnectionPointContainerImpl<CVelmorCom>,
                   public ChannelBase<IVelmorCom> {
public:
    DECLARE_VL_REGISTRY(L"VelmorCom Class", L"gatelink.VelmorCom.1", L"gatelink.VelmorCom", L"Free")

    BEGIN_COM_MAP(CVelmorCom)
    COM_INTERFACE_ENTRY(IVelmorCom)
    COM_INTERFACE_ENTRY2(IDispatch, IVelmorCom)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CVelmorCom)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT SendLogInCommand(char* pBuf, INT length, ULONG* pRetValue) override;
    HRESULT SendLogOutCommand(char* pBuf, INT length, ULONG* pRetValue) override;
    HRESULT SendReqCommand(char* pBuf, INT length, ULONG* pRetValue) override;
    HRESULT SendAckCommand(char* pBuf, INT length, ULONG* pRetValue) override;
    HRESULT GetComState(SHORT* pVal) override;
    HRESULT SetLogPath(char* pLogDirectPath) override;
    HRESULT SetServer(char* pSvrAddr, USHORT nServerPort) override;
    // Replaces the list for the whole process, including one set through CAccessCom.
    HRESULT SetServerArray(VL_DMU_INFO_ARRAY* pServerArray) override;
    HRESULT LocateAccessServer() override;
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) override;
    // With bBlock set, the call waits for the answer and writes it to *pRetValue; otherwise the
    // value is left alone. A blocking call should not be made from an event handler, as the answer
    // arrives on the receive thread.
    HRESULT SendUpgradeCheckCommand(char* pBuf, INT length, VARIANT_BOOL bBlock, ULONG* pRetValue) override;
    HRESULT SendReqCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
        ULONG* pRetValue) override;
    HRESULT Disconnect() override;

    void OnLinkState(int16_t state, const char* text, int16_t reserved) override;
    void OnPacket(const AccessHeader& header, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override;

    CConnectionPoint<_IVelmorComEvents> m_cpEvents {this};
};

// Carries call-control packets. Its events deliver either the whole packet or only the payload,
// depending on SetPacketMode, and always name the command.
class CXrcProxy : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CXrcProxy, &CLSID_XrcProxy>,
                  public IDispatchImpl<IXrcProxy>,
                  public IConnectionPointContainerImpl<CXrcProxy>,
                  public ChannelBase<IXrcProxy> {
public:
    DECLARE_VL_REGISTRY(L"XrcProxy Class", L"gatelink.XrcProxy.1", L"gatelink.XrcProxy", L"Free")

    BEGIN_COM_MAP(CXrcProxy)
    COM_INTERFACE_ENTRY(IXrcProxy)
    COM_INTERFACE_ENTRY2(IDispatch, IXrcProxy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CXrcProxy)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT SendXrcProxyCommand(char* pBuf, LONG length, ULONG* pRetValue) override;
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) override;
    // For a buffer without an access header; the command type is given separately and cut to 16
    // bits.
    HRESULT SendXrcProxyCommandNoAccessHead(ULONG nCommandType, char* pBuf, LONG length, ULONG* pRetValue) override;
    HRESULT GetComState(USHORT* pVal) override;
    HRESULT SetPacketMode(BYTE ntype) override;

    // Picks between `whole` and `payload` by m_packetMode.
    void OnPacket(const AccessHeader& header, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override;

    CConnectionPoint<_IXrcProxyEvents> m_cpEvents {this};

private:
    // Written by a client thread and read on the link's threads, hence atomic. Until SetPacketMode
    // is called, the 0 delivers whole packets.
    std::atomic<BYTE> m_packetMode {0};
};

} // namespace gatelink
