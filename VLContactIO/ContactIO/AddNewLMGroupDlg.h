// The new-group dialog: page 1 of the import wizard opens it to create a personal group;
// it ends with IDOK once the contacts application reports that its own request succeeded.
#pragma once

#include "ContactIOResource.h"
#include "ContactServiceLink.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <string>

namespace contactio {

// Posted to end the dialog; wParam is the result.
inline constexpr UINT WM_ADDGROUP_END = 0x1600;
// The longest group name, in characters.
inline constexpr int kGroupNameMaxChars = 10;

class CAddNewLMGroupDlg : public CDialog, public IContactAnswerTarget {
public:
    enum { IDD = IDD_ADDNEWLMGROUP };
    explicit CAddNewLMGroupDlg(CWnd* pParent = nullptr);
    ~CAddNewLMGroupDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void GetGroupName(std::wstring& name) const { name = m_strGroupName; }
    // The cookie of the creation request waiting for its answer; 0 when none.
    LONG GetPendingCookie() const { return m_lPendingCookie; }

    void ContactOperatResponse(VARIANT*, ULONG, VARIANT_BOOL, ULONG) override {}
    void DepartmentOperatResponse(VARIANT* pDepartment, ULONG nOperatType, VARIANT_BOOL bSuccess,
        ULONG ulCookies) override;

    CStaticEx m_stcLabel;
    CEditEx m_edtName;
    CButtonEx m_btnOK, m_btnCancel;
    std::wstring m_strGroupName;
    CContactServiceLink m_link;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnEndRequest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    LONG m_lPendingCookie = 0;
};

} // namespace contactio
