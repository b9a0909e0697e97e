// The DLTemplateStore coclass: downloads template files and reports through its events.
#pragma once

#include "DownloadManager.h"
#include "TemplateStore_i.h"

#include "com/atl.h"

#include <memory>

class CDLTemplateStore : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CDLTemplateStore, &CLSID_DLTemplateStore>,
                         public IDispatchImpl<IDLTemplateStore>,
                         public IConnectionPointContainerImpl<CDLTemplateStore> {
public:
    DECLARE_VL_REGISTRY(L"DLTemplateStore Class", L"TemplateStore.DLTemplateStore.1",
        L"TemplateStore.DLTemplateStore", L"Apartment")

    BEGIN_COM_MAP(CDLTemplateStore)
        COM_INTERFACE_ENTRY(IDLTemplateStore)
        COM_INTERFACE_ENTRY2(IDispatch, IDLTemplateStore)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CDLTemplateStore)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    // The manager keeps a reference to this object's own interface for its workers, so
    // the object lives until CloseTemplateStore has run.
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT DownloadFile(emDLFileType eFileType, BSTR bstrServerURL, BSTR bstrSavePath) override;
    HRESULT SetDLProgress(emDLFileType eFileType, LONG lPos) override;
    HRESULT SetDLState(emDLFileType eFileType, emDLStateType eDLStateType) override;
    HRESULT CloseTemplateStore() override;

private:
    CConnectionPoint<_IDLTemplateStoreEvents> m_cpEvents {this};
    std::unique_ptr<templatestore::TemplateDownloadManager> m_manager;
};
