// The import and export server: the COM class ImExportMan and the UI threads that run the
// import wizard and the export dialog modally, one of each kind at a time.
#pragma once

#include "ContactIO_i.h"

#include "com/atl.h"
#include "mfc/afx.h"

#include <memory>
#include <string>

namespace contactio {

// The dialog a UI thread runs while it runs it, else null.
extern CDialog* g_pOpenImportDlg;
extern CDialog* g_pOpenExportDlg;

// Builds the import wizard for a template URL and the server's interface (the wizard
// queries its own reference). The wizard's code installs it when the library loads; until
// then an import request opens nothing.
using ImportWizardFactory = std::unique_ptr<CDialog> (*)(const std::wstring& strTemplateURL, IImExportMan* pMan);
ImportWizardFactory SetImportWizardFactory(ImportWizardFactory factory);

// True while a dialog of that kind is being opened or is open.
bool IsImExportDlgBusy(emDlgType eDlgType);

} // namespace contactio

class CImExportMan : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CImExportMan, &CLSID_ImExportMan>,
                     public IDispatchImpl<IImExportMan>,
                     public IConnectionPointContainerImpl<CImExportMan> {
public:
    DECLARE_VL_REGISTRY(L"ImExportMan Class", L"ContactIO.ImExportMan.1", L"ContactIO.ImExportMan", L"Apartment")
    DECLARE_VL_APPID(L"ContactIO")

    BEGIN_COM_MAP(CImExportMan)
        COM_INTERFACE_ENTRY(IImExportMan)
        COM_INTERFACE_ENTRY2(IDispatch, IImExportMan)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CImExportMan)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT OpenDlg(BSTR bstrDLTemplateURL, emDlgType eDlgType) override;
    HRESULT get_ContactIOState(emContactIOState* pVal) override;
    HRESULT put_ContactIOState(emContactIOState newVal) override;

    void ShowImportWizard(const std::wstring& strTemplateURL);
    void ShowExportDialog();

private:
    CConnectionPoint<_IImExportManEvents> m_cpEvents {this};
    // Written by the wizard's worker thread, read by the main program: one 32-bit value.
    std::atomic<int> m_eContactIOState {eContactIOState_Stop};
};

namespace contactio {

class CBaseManWinThread : public CWinThread {
    DECLARE_DYNCREATE(CBaseManWinThread)
public:
    BOOL InitInstance() override;
};

class CImportManWinThread : public CBaseManWinThread {
    DECLARE_DYNCREATE(CImportManWinThread)
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    std::wstring m_strTemplateURL;
    IImExportMan* m_pImExportMan = nullptr; // not reference-counted by the thread
};

class CExportManWinThread : public CBaseManWinThread {
    DECLARE_DYNCREATE(CExportManWinThread)
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

} // namespace contactio
