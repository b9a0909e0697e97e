// The two outside servers the contact trees call: the group-mail server, which opens its
// window for a group's or a contact's addresses (declared here until that server has a
// contract of its own; only the members the trees call), and the contact import/export
// server, whose state tells the personal tree whether an import or an export runs.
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

// The import/export server's own contract: its state and `IImExportMan`.
#include "ContactIO_i.h"
