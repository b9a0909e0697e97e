// The small modal dialog the service layer shows after a login when the account has no
// default area code: the code typed here completes every number dialled without one, and is
// saved on the server through the authentication layer.
#pragma once

#include "mfc/afx.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "StaticEx.h"

namespace shell {

class CSetDistrictNumberDlg : public CDialog {
public:
    enum { IDD = 1030 };
    explicit CSetDistrictNumberDlg(CWnd* parent = nullptr);
    ~CSetDistrictNumberDlg() override;

    CEditEx m_edtAreaCode;
    CStaticEx m_stcTip;
    CButtonEx m_btnOK;
    CButtonEx m_btnCancel;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnSetFocus(CWnd* oldWnd);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBrush m_brBkgnd;
};

} // namespace shell
