// The GetWordEngine coclass: the client's handle on the process-wide capture engine. The
// newest object takes the engine over; an older one then reaches it no more.
#pragma once

#include "CaptureEngine.h"

#include "com/atl.h"

#include <memory>

class CGetWordEngine : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CGetWordEngine, &CLSID_GetWordEngine>,
                       public IGetWordEngine,
                       public ISupportErrorInfo,
                       public IConnectionPointContainerImpl<CGetWordEngine> {
public:
    DECLARE_VL_REGISTRY(L"GetWordEngine Class", L"VLPlatform.GetWordEngine.1", L"VLPlatform.GetWordEngine",
        L"Apartment")
    DECLARE_VL_APPID_ID(L"VLPlatform", APPID_VLPlatform)

    BEGIN_COM_MAP(CGetWordEngine)
        COM_INTERFACE_ENTRY(IGetWordEngine)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CGetWordEngine)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT InitGetWord(UINT hWindow, ULONG processId, ULONG* nRetValue) override;
    HRESULT EnableCaption(VARIANT_BOOL on) override;
    HRESULT SetCaptureMode(short mode) override;
    HRESULT SetCapHotkey(LONG modifiers, LONG virtualKey) override;
    HRESULT GetCaptureMode(short* mode) override;
    HRESULT ReleaseGetWord() override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == __uuidof(IGetWordEngine) ? S_OK : S_FALSE;
    }

private:
    // The engine while this object still owns it; null once a newer object took it over.
    std::shared_ptr<vlplatform::CCaptureEngine> Engine() const;

    CConnectionPoint<_IGetWordEngineEvents> m_cpEvents {this};
    std::shared_ptr<vlplatform::CCaptureEngine> m_engine;
    uint32_t m_clientWindow = 0;
    DWORD m_clientPid = 0;
};
