// The add/modify-contact window. It runs modally on its editor thread (LMRegistry.h), checks
// what the user typed, checks the numbers and the name against the existing contacts, and
// hands the content record to the contacts application (add, update, merge, move). The
// result comes back later as a contact event through the message router; only then does
// the window close, or after Apply switch to editing the saved contact.
//
// From a request until its answer, OK and Apply stay disabled: a second press cannot send a
// second request (in add mode it would make a second contact). A failure answer enables them
// again and leaves everything typed in place.
#pragma once

#include "LMEditResource.h"
#include "LMOtherInfoPanel.h"
#include "LMRegistry.h"

#include "AMLinkManListBox.h"
#include "AMLinkManTabCtrl.h"
#include "ButtonBase.h"
#include "DataBase_i.h"
#include "MessageRouter.h"
#include "VLServiceM_i.h"

#include <vector>

namespace shell {

class CAMLinkManDlg : public CDialog, public CRouterObserver {
public:
    enum { IDD = IDD_AMLINKMAN };
    // The outcome of a same-name check.
    enum eConflict { eConflict_None = 0, eConflict_NewName = 1, eConflict_Merged = 2 };

    explicit CAMLinkManDlg(tagAMLinkManTarget& target, CWnd* parent = nullptr);
    ~CAMLinkManDlg() override;

    void OnRouterMsg(tagRouterMessage* msg) override;

    // Read-outs and controls for the window's tests.
    int CurrentPage() const { return m_nPage; }
    int ConflictOutcome() const { return m_nConflict; }
    bool IsRequestPending() const { return m_bPending; }
    const tagAMLinkManTarget& Target() const { return m_target; }
    CAMLinkManListBox m_list;
    CAMLinkManOtherInfoPanel m_panel;
    CAMLinkManTabCtrl m_tab;
    CButtonEx m_btnOK, m_btnCancel, m_btnApply;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnApply();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    LRESULT OnCloseRequest(WPARAM, LPARAM);
    LRESULT OnTabChanged(WPARAM wParam, LPARAM);
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Save(bool apply);
    bool Validate(std::vector<tagPhoneInfoNode>& rows);
    void AnalysePhones(std::vector<tagPhoneInfoNode>& rows);
    bool KindMatches(const tagPhoneInfoNode& phone);
    void BuildContent(const std::vector<tagPhoneInfoNode>& phones);
    int CheckConflicts();
    bool Send(bool apply);
    void FinishSave();
    void FillGroups(IDispatch* selected);
    void FillFromContact();
    void OnEditPhone(LPARAM row);
    void OnAddGroup();
    void ShowPage(int page);
    void Tip(const wchar_t* text);
    void EnableSaving(bool on);
    // Runs a dialog of this window's own (new group, name conflict) that the exit can end.
    INT_PTR RunNested(CDialog& dialog);
    // The phones the user typed (rows) and the ones the list keeps without a row.
    void ReadPhones(std::vector<tagPhoneInfoNode>& rows, std::vector<tagPhoneInfoNode>& kept);

    tagAMLinkManTarget& m_target;
    int m_nPage = 0;
    CComPtr<IVLContactService> m_pService;
    CComPtr<IDataBase> m_pDataBase;
    _structVLLM_CONTACTINFO m_content {};
    int m_nConflict = eConflict_None;
    int m_nApply = 0;
    bool m_bSaving = false;
    bool m_bPending = false;
    CString m_strNewGroup;
    CString m_strSavedName;
    CDialog* m_pNested = nullptr;
};

} // namespace shell
