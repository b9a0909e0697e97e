// Type library ContactIOLib: the import and export server's interface, its (empty) event
// interface, its enumerations and the class id. The main program and the contact trees
// include only this header.
#pragma once

#include "com/com.h"

enum emDlgType : int {
    eImportDlg = 0,
    eExportDlg = 1,
};

enum emContactIOState : int {
    eContactIOState_Stop = 0,
    eContactIOState_Running = 1,
};

// Template kinds; no method takes them.
enum emTemplateType : int {
    eCvsTemplate = 0,
    eTxtTemplate = 1,
};

struct IImExportMan : IDispatch {
    // Opens the import wizard or the export dialog on a UI thread of its own and returns at
    // once; a second request for an open one raises it instead. S_OK in every case.
    virtual HRESULT OpenDlg(BSTR bstrDLTemplateURL, emDlgType eDlgType) = 0;
    // Running from the import wizard's first Next until its worker has ended.
    virtual HRESULT get_ContactIOState(emContactIOState* pVal) = 0;
    virtual HRESULT put_ContactIOState(emContactIOState newVal) = 0;
};
VL_DEFINE_IID(IImExportMan, "{C7EBA864-A7B5-45DE-8EB6-6242EA14BEF9}");

// Offered through a connection point and never fired.
struct _IImExportManEvents : IUnknown {};
VL_DEFINE_IID(_IImExportManEvents, "{0E32E375-041E-4288-844B-4041C8181274}");

VL_DEFINE_GUID(LIBID_ContactIOLib, "{896B405F-E36C-46EC-8988-E669AFD7C55D}");
VL_DEFINE_GUID(CLSID_ImExportMan, "{CEA812AD-6504-40B2-BE8D-B6D5487D4B57}");
