// The two outside servers the contact trees call and that are not part of this library: the
// group-mail server, which opens its window for a group's or a contact's addresses, and the
// contact import/export server, whose state tells the personal tree whether an import or
// an export runs. Only the members the trees call are declared; the rest of each interface
// belongs to its own server.
#pragma once

#include "com/com.h"

enum emGSMailOpenDlgType : LONG {
    eGSMOpenDlgType_byObject = 0,
    eGSMOpenDlgType_byContactCol = 1,
};

struct IGroupSendMail : IDispatch {
    // pParam: VT_BYREF alone, pointing to a group's or a contact's IDispatch (or none).
    virtual HRESULT OpenDlg(VARIANT* pParam, emGSMailOpenDlgType eType) = 0;
    virtual HRESULT CloseDlg() = 0;
};
VL_DEFINE_IID(IGroupSendMail, "{8C1D7BD3-AAA5-4312-880D-CDD9C8F48434}");

// The group-mail server's class.
VL_DEFINE_GUID(CLSID_GroupSendMail, "{F8076367-4907-4FDE-8A56-3D52FAA6E3D8}");

#ifndef VL_CONTACTIO_STATE_DEFINED
#define VL_CONTACTIO_STATE_DEFINED
enum emContactIOState : LONG {
    eContactIOState_Stop = 0,
    eContactIOState_Running = 1,
};
#endif

#ifndef VL_IIMEXPORTMAN_DEFINED
#define VL_IIMEXPORTMAN_DEFINED
enum emDlgType : LONG {
    eImportDlg = 0,
    eExportDlg = 1,
};

struct IImExportMan : IDispatch {
    virtual HRESULT OpenDlg(BSTR bstrDLTemplateURL, emDlgType eDlgType) = 0;
    virtual HRESULT get_ContactIOState(emContactIOState* pVal) = 0;
    virtual HRESULT put_ContactIOState(emContactIOState newVal) = 0;
};
VL_DEFINE_IID(IImExportMan, "{C7EBA864-A7B5-45DE-8EB6-6242EA14BEF9}");
#endif
