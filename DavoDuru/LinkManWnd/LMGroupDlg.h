// The two small dialogs of the contact editor: the name of a new personal group, and the
// choice offered when a contact of the same name exists (add under another name, or merge).
#pragma once

#include "LMEditResource.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "StaticEx.h"
#include "mfc/afx.h"

#include <string>

struct IVLContactService;

namespace shell {

namespace lmedit {

// Both ends trimmed of blanks (spaces, tabs, line ends and the ideographic space).
std::wstring Trim(const std::wstring& text);
// The personal organisation's group named `name`; false without a contact service.
bool PersonalGroupExists(IVLContactService* service, const std::wstring& name);
// The longest name a contact record holds (its buffer of 45 characters with the end mark).
inline constexpr int kNameCapacity = 44;

} // namespace lmedit

class CAddNewLMGroupDlg : public CDialog {
public:
    enum { IDD = IDD_ADDNEWLMGROUP };
    explicit CAddNewLMGroupDlg(CWnd* parent = nullptr, IVLContactService* service = nullptr);

    // The accepted name, trimmed.
    CString m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    IVLContactService* m_pService;
    CStaticEx m_stcLabel;
    CEditEx m_edtName;
    CButtonEx m_btnOK, m_btnCancel;
};

class CAddLMConflictTipDlg : public CDialog {
public:
    enum { IDD = IDD_LMCONFLICT };
    enum eChoice { eChoice_Add = 1, eChoice_Merge = 2 };
    explicit CAddLMConflictTipDlg(CWnd* parent = nullptr);

    void SetConflictName(const CString& name) { m_strConflictName = name; }
    void SetSuggestion(const CString& name) { m_strNewName = name; }
    int GetChoice() const { return m_nChoice; }
    // The name typed for choice 1, at most kNameCapacity characters.
    CString GetNewName() const { return m_strNewName; }
    // Picks a choice as a click on its radio button does.
    void Choose(int choice);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnAddClicked() { Choose(eChoice_Add); }
    void OnMergeClicked() { Choose(eChoice_Merge); }
    DECLARE_MESSAGE_MAP()

private:
    void Layout();

    CString m_strConflictName;
    CString m_strNewName;
    int m_nChoice = eChoice_Add;
    CStaticEx m_stcTitle, m_stcLabel;
    CEditEx m_edtName;
    CButtonEx m_btnOK, m_btnCancel;
};

// The contact editing windows' pages and dialogs: white at the top fading to a light cream.
void PaintEditPageBackground(CWnd* window);
// A contact dialog's own background: `top` fading to `bottom` (one colour when they are the
// same), with the skin frame's bottom picture across the foot, where the buttons stand.
void PaintFramedBackground(CWnd* window, COLORREF top, COLORREF bottom);
// The add/edit and detail windows' two pages under the tab strip: the phone list on page 0,
// the other page on page 1.
void LayoutEditPages(const CRect& client, int page, CWnd& tab, CWnd& list, CWnd& other);

} // namespace shell
