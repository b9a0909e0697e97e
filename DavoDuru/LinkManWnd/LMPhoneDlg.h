// The phone entry dialog ("详细电话资料"): one number as its parts (country or region,
// area code, local number, extension) with a live preview of the dialled form. It edits
// the caller's phone record as the user types.
#pragma once

#include "LMEditResource.h"

#include "ButtonBase.h"
#include "ComboBoxExx.h"
#include "DataBase_i.h"
#include "EditEx.h"
#include "StaticEx.h"
#include "com/atl.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"

namespace shell {

class CEditLinkPhoneDlg : public CDialog {
public:
    enum { IDD = IDD_EDITLINKPHONE };
    CEditLinkPhoneDlg(tagPhoneInfoNode* phone, CWnd* parent = nullptr);

    const CString& PreviewText() const { return m_strPreview; }

    CComboBoxExx m_cmbCountry;
    CEditEx m_edtArea, m_edtNumber, m_edtExtension;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnComboSelChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    bool CountryIsChina();
    CString CountryName(LONG code);

    tagPhoneInfoNode* m_pPhone;
    CComPtr<IDataBase> m_pDataBase;
    CString m_strPreview;
    bool m_bReady = false;
    CStaticEx m_stcPreview, m_labels[4];
    CButtonEx m_btnOK, m_btnCancel;
    CBrush m_brBkgnd;
};

// Registers the dialog as the program's number editor (the settings pages use it too).
void RegisterLinkPhoneDialog();

} // namespace shell
