// The QuickDialUI coclass: the main program's entry into quick dialling. Its methods hand
// the web-service address and the user to the process's task data and dial flow, and open
// the quick-dial window on a UI thread of its own.
#pragma once

#include "VLQuickDialUI_i.h"

#include "com/atl.h"

class CQuickDialUI : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CQuickDialUI, &CLSID_QuickDialUI>,
                     public IDispatchImpl<IQuickDialUI>,
                     public ISupportErrorInfo,
                     public IConnectionPointContainerImpl<CQuickDialUI> {
public:
    DECLARE_VL_REGISTRY(L"QuickDialUI Class", L"VLQuickDialUI.QuickDialUI.1", L"VLQuickDialUI.QuickDialUI",
                        L"Apartment")
    DECLARE_VL_APPID_ID(L"VLQuickDialUI", APPID_VLQuickDialUI)

    BEGIN_COM_MAP(CQuickDialUI)
        COM_INTERFACE_ENTRY(IQuickDialUI)
        COM_INTERFACE_ENTRY2(IDispatch, IQuickDialUI)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CQuickDialUI)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    // The objects of the server alive: when the last goes, the main program has let go of
    // quick dialling (its exit releases it first), and the server's window, dial flow and task
    // data end as they would at the server's unload.
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT OpenDialog(ULONGLONG userid, ULONGLONG orgid) override;
    HRESULT SwitchOrgID(ULONGLONG orgid) override;
    HRESULT NewTask() override;
    HRESULT SetHttpInfo(BSTR addr, USHORT port) override;

private:
    CConnectionPoint<_IQuickDialUIEvents> m_cpEvents {this};
};
