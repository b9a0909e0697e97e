// The middle of the main window: a tab strip over the personal contacts tree, the
// enterprise panel and the call log, with the dial pad as a bar along the bottom or filling
// the view. It loads the personal address book once per process, keeps the tree in step with
// the contact service's events and turns the tree's notifications into actions.
#pragma once

#include "CallLogPanel.h"
#include "DialPhonePanel.h"
#include "EnterpriseLMPanel.h"
#include "HoverTimer.h"

#include "ContactIO_i.h"
#include "HMenuPageControl.h"
#include "MenuEx.h"
#include "MessageRouter.h"
#include "PLMTree.h"
#include "VLServiceM_i.h"
#include "com/atl.h"

#include "mfc/afx.h"

#include <memory>

namespace shell {

class CMFMidPanel : public CWnd, public CRouterObserver {
public:
    enum eView { eView_Personal = 1, eView_Enterprise = 2, eView_History = 3, eView_DialPad = 4 };
    static constexpr UINT kTabId = 1331, kTreeId = 1333;
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT kHoverInterval = 800;
    enum : UINT {
        ID_EXPORT_LINKMAN = 32790,
        ID_IMPORT_LINKMAN = 32791,
        ID_ADD_LINKMAN = 32793,
        ID_ADD_GROUP = 32794,
        ID_CREATE_ORG = 33002,
        ID_ORG_NONE = 33003,
        ID_MANAGE_ORG = 33004,
    };

    CMFMidPanel();
    ~CMFMidPanel() override;

    BOOL Create(CWnd* parent, UINT id);
    // 1 while an import or export of contacts runs.
    int IsImExportRunning();
    bool IsGroupEditMode();
    void OnRouterMsg(tagRouterMessage* msg) override;

    // Read-outs for owners and tests.
    int CurrentView() const { return m_nView; }
    CHMenuPageControl& TabStrip() { return m_tab; }
    CPLMTree& PersonalTree() { return m_tree; }
    CEnterpriseLMPanel& EnterprisePanel() { return m_enterprise; }
    CWnd& CallLogPanel() { return m_callLog; }
    CDialPhonePanel& DialPad() { return m_dialPad; }
    CMenuEx* PageMenu() const { return m_pMenu.get(); }
    CHoverTimer& Hover() { return m_hover; }
    IImExportMan* ImExport() const { return m_pImExport; }
    // The process-wide once-only load; tests of a fresh process state reset it.
    static bool& PersonalTreeLoaded();

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTreeNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnPageNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuNotify(WPARAM, LPARAM);
    LRESULT OnPopupClose(WPARAM wParam, LPARAM);
    LRESULT OnTreeSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnDialPadToggled(WPARAM wParam, LPARAM);
    LRESULT OnIgnored(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void LayOut();
    void LoadPersonalTree();
    void EnableTreeOperations(int on);
    void ChooseFirstPage();
    void SwitchToPersonal();
    void ShowPageMenu(const tagHMenuPageControlPage* page);
    void ImportOrExport(emDlgType type);
    bool IsOnline() const;

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    int m_nView = eView_Personal;
    int m_nSavedView = eView_Personal;
    CHoverTimer m_hover;
    CHMenuPageControl m_tab;
    CPLMTree m_tree;
    CEnterpriseLMPanel m_enterprise;
    CCallLogPanel m_callLog;
    CDialPhonePanel m_dialPad;
    std::unique_ptr<CMenuEx> m_pMenu;
    CComPtr<IVLContactService> m_pContact;
    CComPtr<IOrg> m_pPersonalOrg;
    CComPtr<IImExportMan> m_pImExport;
};

} // namespace shell
