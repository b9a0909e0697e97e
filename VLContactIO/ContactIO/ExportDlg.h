// The export dialog: the contacts of one personal group into a contact exchange file, with
// the columns the user ticks.
#pragma once

#include "Profile.h"
#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"
#include "mfc/afx.h"

class CExportDlg : public CDialog {
public:
    enum { IDD = 1650 };
    explicit CExportDlg(CWnd* pParent = nullptr);
    ~CExportDlg() override;

protected:
    CProfile m_profile;
};
