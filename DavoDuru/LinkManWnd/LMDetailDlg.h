// The contact detail window ("联系人详细信息"): one contact read-only, on two pages: name,
// sex, group, remark, phones, messenger accounts and e-mails in the detail list; birthday,
// addresses, company, industry, department and job title on the second page. It runs
// modally on its detail thread (LMRegistry.h).
#pragma once

#include "LMEditResource.h"

#include "AMLinkManTabCtrl.h"
#include "ButtonBase.h"
#include "EditEx.h"
#include "LMDetailListBox.h"
#include "StaticEx.h"
#include "VLContactAppCom_i.h"
#include "mfc/afx.h"

namespace shell {

class CCheckLMDetailPage2 : public CDialog {
public:
    enum { IDD = IDD_LMDETAIL_PAGE2 };
    CCheckLMDetailPage2() = default;

    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_LMDETAIL_PAGE2, parent); }
    // The page of `contact`, whose content record and group name the window read; an
    // organisation contact shows its organisation's name and address.
    void Fill(IContact* contact, const _structVLLM_CONTACTINFO& content, const CString& groupName);
    CString FieldText(UINT id);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void Set(UINT id, const wchar_t* text);
    CEditEx m_edits[13];
    CStaticEx m_labels[9];
};

class CCheckLMDetailDlg : public CDialog {
public:
    enum { IDD = IDD_LMDETAIL };
    explicit CCheckLMDetailDlg(IDispatch* contact, CWnd* parent = nullptr);

    int CurrentPage() const { return m_nPage; }
    CAMLinkManTabCtrl m_tab;
    CLMDetailListBox m_list;
    CCheckLMDetailPage2 m_page2;
    CButtonEx m_btnClose;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { EndDialog(0); }
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnClose() { EndDialog(0); }
    LRESULT OnCloseRequest(WPARAM, LPARAM);
    LRESULT OnTabChanged(WPARAM wParam, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Fill();

    CComPtr<IDispatch> m_pContact;
    int m_nPage = 0;
};

// The sex text of the detail list.
const wchar_t* SexText(int sex);

} // namespace shell
