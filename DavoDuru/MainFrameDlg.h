// The program's main window: a skinned dialog run modally for the whole run of the program.
// It starts as the login panel filling the window; once logged in it becomes a narrow,
// resizable window with the user's picture, name and identity, the two number fields, the
// contacts search bar and middle panel, and two rows of tool buttons. It owns the tray
// icon's menu, keeps itself topmost for its first two seconds and hides instead of closing.
#pragma once

#include "mfc/afx.h"

#include "LoginDlg.h"
#include "MessageRouter.h"

#include "ButtonBase.h"
#include "ImageReader.h"
#include "InfoTip.h"
#include "LGStatic.h"
#include "MenuEx.h"

#include <memory>

#define WM_TRAY_NOTIFY (WM_USER + 200)

// Commands of the menus (handled here or, later, by the command handlers).
enum : UINT {
    ID_MENU_ABOUT = 32776,
    ID_MENU_EXIT = 32777,
    ID_MENU_SHOW_MAIN = 32778,
    ID_MENU_SETTINGS = 32779,
    ID_MENU_HELP = 32782,
    ID_MENU_CAPTURE_ON = 32783,
    ID_MENU_PERSONAL_SETTINGS = 32785,
    ID_MENU_SYSTEM_SETTINGS = 32786,
    ID_MENU_COMM_SETTINGS = 32787,
    ID_MENU_CHANGE_USER = 32792,
    ID_MENU_RELOGIN = 32795,
    ID_MENU_SMS_SETTINGS = 32796,
    ID_MENU_CAPTURE_OFF = 32863,
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CBrush m_brBkgnd;
};

class ZAvuvEvirOdo : public CDialog, public CRouterObserver {
public:
    explicit ZAvuvEvirOdo(CWnd* parent = nullptr);
    ~ZAvuvEvirOdo() override;

    // Read-outs for the application object and tests.
    CLoginDlg* GetLoginPanel() { return m_pLoginDlg.get(); }
    bool IsLoggedInLayout() const { return !m_pLoginDlg || m_pLoginDlg->m_bLoggedIn; }
    CMenuEx* GetPopupMenu() { return m_pPopupMenu.get(); }
    bool IsTopmostTimerRunning() const { return m_bTopmostTimer; }
    HICON GetProgramIcon() const { return m_hIcon; }

    void LayoutControls();
    void ShowTrayMenu(CPoint at);
    void ShowMainMenu();
    void OnRouterMsg(tagRouterMessage* msg) override;

    // The name of the message that asks the running copy to show its main window.
    static const wchar_t* ShowRunningCopyMessage();

    CImageCtrl m_imgUser;
    CInfoTip m_stcName;
    CButtonEx m_btnIdentity, m_btnRecharge;
    CLGStatic m_fldAnswerPhone, m_fldDirectLine;
    CButtonEx m_btnTools[12];
    CWnd* m_pSearchPanel = nullptr;
    CWnd* m_pMiddlePanel = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnQueryDragIconMsg(WPARAM, LPARAM);
    void OnClose();
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnMoving(UINT side, LPRECT rect);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnActivateApp(BOOL active, DWORD threadId);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowRunningCopy(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void InitChildControls();
    void SetupNumberField(CLGStatic& field, UINT id, UINT tipImage, const wchar_t* caption);
    void ShowLoggedInLayout();
    void RunExitCommand();
    void ShowAndBringForward();
    CButtonEx* Tool(UINT id);
    void GetBandHeights(int& top, int& bottom);
    bool IsGroupEditMode();

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    HICON m_hIcon = nullptr;
    std::unique_ptr<CLoginDlg> m_pLoginDlg;
    std::unique_ptr<CMenuEx> m_pPopupMenu;
    std::unique_ptr<CMenuEx> m_pSubMenus[2];
    bool m_bHoverArmed = false;
    bool m_bTopmostTimer = false;
    bool m_bTrayAdded = false;
};
