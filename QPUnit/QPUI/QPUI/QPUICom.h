// QPUICom: the call-window server's one class. The engine hands it its call interface and
// asks it for windows; it re-fires the engine's call events to every subscribed window and
// forwards the windows' call requests to the engine.
#pragma once

#include "QPUI_i.h"
#include "QPUIRecords.h"

#include "com/atl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qpui {

class CQPUIFactory;
class CQPCallEventHandler;

class CQPUICom : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<IQPSUI>,
                 public IConnectionPointContainerImpl<CQPUICom>,
                 public CComCoClass<CQPUICom, &CLSID_QPUICom> {
public:
    CQPUICom();
    ~CQPUICom();

    DECLARE_VL_REGISTRY(L"QPUICom Class", L"QPUI.QPUICom.1", L"QPUI.QPUICom", L"Apartment")
    DECLARE_VL_APPID_ID(L"QPUI", APPID_QPUI)

    BEGIN_COM_MAP(CQPUICom)
        COM_INTERFACE_ENTRY(IQPSUI)
        COM_INTERFACE_ENTRY2(IDispatch, IQPSUI)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CQPUICom)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    void FinalRelease();

    HRESULT InitSCallUI(IDispatch* dspQPKernel) override;
    HRESULT CloseSCallUI() override;
    HRESULT OpenSCall(BYTE bDialogType, VARIANT* pvarUserInfoArray) override;
    HRESULT OpenTalkingDlg(BYTE bDlgType, VARIANT* pvarUserInfo) override;
    HRESULT MergeAllSCallDlg() override;
    HRESULT LayoutAllCallInWnd() override;
    HRESULT FreeUIFactory() override;
    HRESULT CreateSession(LONG* lSessionID, LONG* pDetailState, LONG* retValue) override;
    HRESULT CloseSession(LONG lSessionID) override;
    HRESULT MakeCall(LONG lSessionID, VARIANT* pvarUserInfoArray) override;
    HRESULT HangUp(LONG lSessionID) override;
    HRESULT KeepTalk(LONG lSessionID) override;
    HRESULT AcceptCall(LONG lSessionID) override;
    HRESULT ChangeUserTalkMode(LONG lSessionID, LONG nMode) override;
    HRESULT ChangeUserConfState(LONG lSessionID, LONG nState) override;
    HRESULT TalkRecordStart(LONG lSessionID) override;
    HRESULT TalkRecordStop(LONG lSessionID) override;
    HRESULT ConfRecordStart() override;
    HRESULT ConfRecordStop() override;
    HRESULT PlayRecord(LONG lSessionID) override;
    HRESULT SendDTMF(LONG lSessionID, BSTR pDTMF) override;
    HRESULT TranslatePhoneNumber(ULONG aTo, VARIANT* pvarPhone, VARIANT* pStrVar) override;
    HRESULT CallInTransfer(LONG aSession, VARIANT* pSrcPhone, VARIANT* pDestPhone, LPSTR pType) override;
    HRESULT TransferDecide(LONG aSession, LPSTR pType) override;
    HRESULT GetFreeLine(LONG* plFreeLine) override;
    HRESULT RecvActionReturn(LONG lSessionID, LONG lActionResult, USHORT nRes, LONG lReserved) override;
    HRESULT RecvStateEvent(LONG lSessionID, SHORT sState, LONG lEventType, LONG bSeatHook,
        VARIANT* pStrCallRes) override;
    HRESULT RecvOtherEvent(LONG lEvent, LONG lValue, VARIANT* pvarEventDetail) override;
    HRESULT CreateMainSession(LONG* lSessionID) override;
    HRESULT GetAllOrg(LONG lSessionID, VARIANT* pvarOrgArray) override;
    HRESULT GetAllGroup(LONG lSessionID, LONG lOrgID, VARIANT* pvarGroupArray) override;
    HRESULT GetAllNember(LONG lSessionID, LONG lOrgID, VARIANT* pvarNemberArray) override;
    HRESULT DisplayContactPersonDetail(LONG nOrgID, ULONG nContactPersonID, LONG reserved) override;
    HRESULT QueryContactPersonFromPhone(VARIANT* pvarPhone, VARIANT* pvarContactPerson, LONG reserved) override;
    HRESULT RecvMainMsg(LONG lMsgType, VARIANT* pvarMsg, LONG lSessionID) override;
    HRESULT GetDisplayState(BYTE* nState) override;
    HRESULT GetSessionState(LONG lSessionID, LONG* nState) override;
    HRESULT GetQPKernel(IDispatch** disp) override;

    // The factory, for the windows and their tests; null before InitSCallUI.
    CQPUIFactory* Factory() const { return m_pFactory.get(); }
    bool Merging()
    {
        std::lock_guard l(m_mergeLock);
        return m_bMerging != 0;
    }

    CConnectionPoint<_IQPSUIEvents> m_cpEvents {this};

private:
    CComPtr<IQPCall> Kernel() const;
    CComPtr<IContactPerson> Contacts() const;
    void FireActionReturn(const tagActionReturn& r);

    mutable std::mutex m_lock; // the kernel interface, the sink and the factory pointer
    CComPtr<IQPCall> m_pKernel;
    CComPtr<IUnknown> m_pSinkUnk;
    CQPCallEventHandler* m_pSink = nullptr;
    std::shared_ptr<CQPUIFactory> m_pFactory;
    std::atomic<LONG> m_lMainSession {1000};
    // The merge flag and the returns held while it is set: one lock, so a return is either
    // held or fired, never both or lost.
    std::mutex m_mergeLock;
    LONG m_bMerging = 0;
    std::vector<tagActionReturn> m_heldReturns;
};

// The engine's call events into the server's receiving methods, on the engine's thread.
class CQPCallEventHandler final : public CCountedSink<_IQPCallEvents> {
public:
    explicit CQPCallEventHandler(IDispatch* server);
    DWORD m_dwEventCookie = 0xFEFEFEFE;

    HRESULT OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes, LONG lReserved) override;
    HRESULT OnStateEvent(LONG aSessionID, SHORT aState, LONG aEventType, LONG bSeatHook,
        VARIANT* pStrCallRes) override;
    HRESULT OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail) override;

    void Detach();

private:
    std::mutex m_lock;
    CComPtr<IQPSUI> m_pServer;
    CComPtr<IQPSUI> Server();
};

// The engine's call interface as the last InitSCallUI handed it, for the process.
IQPCall* QPUIProcessKernel();
// Lets that reference go; for a host that ends the engine before the process ends. The
// process itself never drops it: at exit the engine's code may already be gone.
void QPUIDropProcessKernel();

} // namespace qpui
