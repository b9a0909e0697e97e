// The objects of other servers the main window creates by class id: the quick-dial window
// and the group-mail window. The main window holds each through the interface below and
// goes on without it when the server is not registered.
#pragma once

#include "com/com.h"

struct IQuickDialUI : IDispatch {
    virtual HRESULT OpenDialog(ULONGLONG userId, ULONGLONG orgId) = 0;
    virtual HRESULT SwitchOrgID(ULONGLONG orgId) = 0;
    virtual HRESULT NewTask() = 0;
    virtual HRESULT SetHttpInfo(BSTR address, USHORT port) = 0;
};
VL_DEFINE_IID(IQuickDialUI, "{C295E8C7-A410-4E8C-9DFF-3DC63690D573}");
VL_DEFINE_GUID(CLSID_QuickDialUI, "{6D580D78-F7A2-4F6A-9341-454EA7D57731}");

enum emGSMailOpenDlgType : int {
    eGSMOpenDlgType_byObject = 0,
    eGSMOpenDlgType_byContactCol = 1,
};

struct IGroupSendMail : IDispatch {
    virtual HRESULT OpenDlg(VARIANT* param, emGSMailOpenDlgType openType) = 0;
    virtual HRESULT CloseDlg() = 0;
};
VL_DEFINE_IID(IGroupSendMail, "{8C1D7BD3-AAA5-4312-880D-CDD9C8F48434}");
VL_DEFINE_GUID(CLSID_GroupSendMail, "{F8076367-4907-4FDE-8A56-3D52FAA6E3D8}");
