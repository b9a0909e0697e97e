// The hover tips of the skinned controls: CToolTipCtrlEx, the common tip control whose
// tools always wait 100 ms before showing.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CToolTipCtrlEx : public CToolTipCtrl {
    DECLARE_DYNAMIC(CToolTipCtrlEx)
public:
    static constexpr int kInitialDelayMs = 100;
    // The whole window as the tool (id 0, no rectangle); the initial delay is set again on
    // every call, so a tool removed and added back keeps it.
    BOOL AddTool(CWnd* wnd, LPCWSTR text);
};
