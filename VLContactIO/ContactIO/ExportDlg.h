// The export dialog: the contacts of one personal group into a contact exchange file, with
// the columns the user ticks. Step 0 chooses the fields, step 1 the group and the file.
#pragma once

#include "ContactIOResource.h"
#include "ContactServiceLink.h"
#include "Profile.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <array>
#include <string>

namespace contactio {

// The 23 field boxes, in the order of the dialog's table.
enum ExportField : int {
    eExportGroup, eExportName, eExportSex, eExportBirthday,
    eExportMobile, eExportOffice, eExportHome, eExportOther,
    eExportQQ, eExportMSN, eExportSkype, eExportFetion,
    eExportHomeAddress, eExportHomePostcode, eExportPrivateMail, eExportCompanyMail,
    eExportCompany, eExportCompanyAddress, eExportDepartment, eExportIndustry,
    eExportTitle, eExportCompanyPostcode, eExportRemark,
    eExportFieldCount
};
using ExportFields = std::array<bool, eExportFieldCount>;
// The box of each field.
extern const UINT kExportFieldBoxes[eExportFieldCount];

// The rows being exported while Export runs.
extern Node* g_pExportList;

class CExportDlg : public CDialog, public IContactAnswerTarget {
public:
    enum { IDD = IDD_EXPORTDLG };
    explicit CExportDlg(CWnd* pParent = nullptr);
    ~CExportDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // One contact as a row of the file: only the ticked fields, texts with their commas made
    // full-width so the file's separators stay intact.
    static email_info ContactToInfo(const _structVLLM_CONTACTINFO& info, const std::wstring& strGroupName,
        const ExportFields& fields, IVLContactService* pService);

    // The rows of a group, in the order of its contacts; null for none. The caller frees
    // them (CProfile::ClearListIsFull).
    static Node* CollectGroupRows(IDepartment* pGroup, const ExportFields& fields, IVLContactService* pService);
    // The rows of the chosen group into g_pExportList.
    Node* CollectContacts(const ExportFields& fields);
    void FillGroupList();
    void OnExport();
    int GetStep() const { return m_nStep; }
    ExportFields GetTickedFields() const;

    void ContactOperatResponse(VARIANT*, ULONG, VARIANT_BOOL, ULONG) override {}
    void DepartmentOperatResponse(VARIANT* pDepartment, ULONG nOperatType, VARIANT_BOOL bSuccess,
        ULONG ulCookies) override;

    CProfile m_profile;
    CButtonEx m_btnNext, m_btnBack, m_btnExport, m_btnCancel, m_btnBrowse;
    CStaticEx m_stcFields, m_stcGroup, m_stcPath;
    CComboBoxExx m_cmbGroup;
    CEditEx m_edtPath;
    CCheckBoxEx m_chkFields[eExportFieldCount];
    CCheckBoxEx m_chkAll;
    CContactServiceLink m_link;
    int m_nStep = 0;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnGroupList();
    void OnBrowse();
    void OnNext();
    void OnBack();
    void OnSelectAll();
    void OnExportButton();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

    void InitControls();
    void LayoutControls();
    CComPtr<IDepartment> GetSelectedGroup();

private:
    CBrush m_brStatic;
};

} // namespace contactio
