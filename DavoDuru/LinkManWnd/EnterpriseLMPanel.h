// The organisation tab: the organisations the user belongs to, their departments and
// members, reloaded at every login and identity change; a user of no organisation sees a
// picture and the "创建组织" button that opens the portal's registration page instead.
#pragma once

#include "HoverTimer.h"

#include "ButtonBase.h"
#include "DisplyFindLMListBox.h"
#include "ELMTree.h"
#include "MessageRouter.h"
#include "VLServiceM_i.h"
#include "com/atl.h"

#include "mfc/afx.h"

namespace shell {

class CEnterpriseLMPanel : public CDialog, public CRouterObserver {
public:
    static constexpr UINT kTemplateId = 1800;
    static constexpr UINT kButtonId = 1801, kTreeId = 1801;
    // Where the picture for a user of no organisation is drawn: centred, this far below the top.
    static constexpr int kPictureTop = 10;
    static constexpr UINT_PTR kHoverTimer = 1;

    CEnterpriseLMPanel();
    ~CEnterpriseLMPanel() override;

    BOOL Create(CWnd* parent);
    void OnRouterMsg(tagRouterMessage* msg) override;
    void ReloadTree();
    void EnableTreeOperations(int on);

    // Read-outs for owners and tests.
    CELMTree& Tree() { return m_tree; }
    CButtonEx& CreateButton() { return m_btnCreate; }
    int OrgCount() const { return m_nOrgCount; }
    LONGLONG Identity() const { return m_llIdentity; }
    CHoverTimer& Hover() { return m_hover; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape never end the panel.
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTreeNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnIgnored(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void LayOut();
    void CountOrgs();

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CHoverTimer m_hover;
    CComPtr<IVLContactService> m_pContact;
    int m_nOrgCount = 0;
    CButtonEx m_btnCreate;
    CELMTree m_tree;
    LONGLONG m_llIdentity = 0;
};

// Inserts a department (its sub-departments, then its members) and the next ones, in
// collection order from index 0 until an index yields none; shared by both tabs.
void InsertDepartments(CLMTreeBase& tree, IDepartmentCollect* departments, bool enterprise);
// The members of a collection: enterprise members are of type 1 with their confirmation and
// sub-phone, personal ones keep their own type.
void InsertContacts(CLMTreeBase& tree, IContactCollect* contacts, bool enterprise);
// The call-history window's target, sent to the main window with 0x91F (wParam); the
// sender keeps it, the window copies it.
// What a call history shows: a contact's or a number's calls, or one multi-party call.
enum eCallHistoryKind : INT { eCallHistory_Single = 1, eCallHistory_Multi = 2 };
struct tagCallHistoryRequest {
    INT nKind = eCallHistory_Single;
    INT bByNumber = 0;
    LONG lOrgId = -1;
    INT nContactType = 0;
    LONG lContactId = -1;
    WCHAR TName[64] {};
    LONGLONG llConferenceId = 0;
    WCHAR TNumber[128] {};
};
constexpr UINT kCallHistoryRequest = 0x91F;

// Fills a memo or call-history target from a tree item and sends it to the main window.
void SendItemToMainWindow(UINT message, const LMTREEITEMDATA* item);

} // namespace shell
