// The dialog the service layer shows during a login when the account, registered by
// telephone, has no name and no e-mail address yet. The user types both; confirming is
// possible only while both are valid and the service agreement is accepted.
#pragma once

#include "mfc/afx.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "EditLimitText.h"
#include "HyperLink.h"
#include "StaticEx.h"

#include <string>

namespace shell {

class CIVRCheckMsgDlg : public CDialog {
public:
    enum { IDD = 342 };
    explicit CIVRCheckMsgDlg(CWnd* parent = nullptr);
    ~CIVRCheckMsgDlg() override;

    // Characters up to 255 count 1, all others 2.
    static int WeightedLength(const std::wstring& text);
    // Not empty, weighted length at most 30, only ASCII letters and characters from 256 up.
    static bool IsValidName(const std::wstring& name);
    // Weighted length at most 30 and the whole text matches the configured e-mail pattern.
    static bool IsValidEmail(const std::wstring& email);

    // The texts as typed, read whenever they are checked; the service layer reads them after
    // the dialog ended with IDOK.
    std::wstring m_strName;
    std::wstring m_strEmail;
    bool m_bNameValid = false;
    bool m_bEmailValid = false;

    CEditLimitText m_edtName;
    CEditLimitText m_edtEmail;
    CStaticEx m_stcNameHint;
    CStaticEx m_stcEmailHint;
    CStaticEx m_stcAmount, m_stcNameMark, m_stcEmailMark;
    CCheckBoxEx m_chkAgree;
    CHyperLink m_lnkAgreement;
    CButtonEx m_btnOK;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnNcLButtonDown(UINT hitTest, CPoint point);
    LRESULT OnEditNotify(WPARAM code, LPARAM id);
    void OnTextUpdate();
    void OnAgreeClicked();
    DECLARE_MESSAGE_MAP()

private:
    void ReadTexts();
    void ShowHint(CStaticEx& hint, const wchar_t* text, COLORREF color);
    int BottomBarHeight() const;

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBrush m_brBkgnd;
};

} // namespace shell
