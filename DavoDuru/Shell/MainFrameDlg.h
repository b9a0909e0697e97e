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
#include "PhoneMenus.h"
#include "PhoneToolTip.h"
#include "PPToolTip.h"

#include "OutsideObjects.h"
#include "WindowRegistries.h"

#include "com/atl.h"

#include <memory>

#define WM_TRAY_NOTIFY (WM_USER + 200)

namespace shell {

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

// The message assistant's notices to the main window (wParam: low word the kind, high word a
// count; lParam a record the main window frees).
constexpr UINT WM_MASSISTANT_NOTICE = 0xB6C;
constexpr UINT WM_CALLHISTORY_REQUEST = 0x91F;
// The two global hot keys of the main window.
constexpr int kHotKeyCapture = 1;
constexpr int kHotKeyMessage = 2;

// The settings page and organisation the settings window shows first when it opens.
extern int g_nSetupPageIndex;
extern LONGLONG g_llSetupOrgId;

// The modifier word of a hot-key control (1 Shift, 2 Ctrl, 4 Alt, 8 extended key) in the
// form RegisterHotKey takes (MOD_SHIFT, MOD_CONTROL, MOD_ALT).
UINT HotKeyControlToModifiers(UINT flags);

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
    // Makes the contact list and its search bar when they are not there yet; true when it did.
    bool EnsureContactPanels();
    void ShowTrayMenu(CPoint at);
    void ShowMainMenu();
    void OnRouterMsg(tagRouterMessage* msg) override;

    // Read-outs of the phone state for the application object and tests.
    bool IsOutSwitchAllowed() const { return m_bOutSwitchAllowed; }
    bool IsIdentitySwitchPending() const { return m_bIdentityPending; }
    CSetPhoneMenu* GetSeatPhoneMenu() { return m_pSeatMenu.get(); }
    CDOutPhoneMenu* GetOutPhoneMenu() { return m_pOutMenu.get(); }
    CPhoneToolTip& GetPhoneTip() { return m_PhoneTip; }
    CPPToolTip& GetToolTip() { return m_ToolTip; }
    IQuickDialUI* GetQuickDial() { return m_pQuickDial; }

    // The phone requests, also reached from the floating window's menus (router 211, 212).
    void SwitchSeatPhone(UINT id, CSetPhoneMenu* menu);
    void SeatPhoneButton(UINT button, UINT itemId, CSetPhoneMenu* menu, HWND cookie);
    void RegisterHotKeys(bool message, bool capture);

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
    LRESULT OnHotKey(WPARAM wParam, LPARAM lParam);
    LRESULT OnFieldMouseAction(WPARAM wParam, LPARAM lParam);
    LRESULT OnAssistantNotice(WPARAM wParam, LPARAM lParam);
    // An answer-phone wizard ended; the phone record it hands over is ours to free.
    LRESULT OnValidatePhoneDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnMemoRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnSmsReceiverCheck(WPARAM wParam, LPARAM lParam);
    LRESULT OnSeatPhoneButton(WPARAM wParam, LPARAM lParam);
    BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
    DECLARE_MESSAGE_MAP()

    // The exit's last step: ends the window's modal loop.
    virtual void PostQuit();

private:
    void InitChildControls();
    void CreateToolTip();
    void SetupNumberField(CLGStatic& field, UINT id, UINT tipImage, const wchar_t* caption);
    bool FieldMenuShown() const;
    void CancelFieldTip();
    void RunExitCommand();
    void RunSettings();
    void RunHelp();
    void CaptureOn();
    void CaptureOff();
    void ChangeUser();
    void BulkSms();
    void CallTasks();
    void SendMail();
    void OpenConfiguredPage(const std::wstring& url);
    void CreateQuickDial();
    void ShowIdentityMenu();
    void SwitchIdentity(UINT id);
    void ShowSeatPhoneMenu();
    void ShowOutPhoneMenu();
    void OutPhoneItem(UINT id);
    bool CheckPhoneChange(const wchar_t* offline);
    void PostMenuEnable(CSetPhoneMenu* menu, WPARAM wParam, LPARAM lParam, bool onlyVisible);

    void OnLoggedIn();
    void RefreshName();
    void RefreshAnswerPhone();
    void RefreshDirectLine();
    void RefreshUserPicture();
    void LogFields();
    void ShowCaptureBalloon(int mode);
    void SetTrayActive(int mode);
    void OnCaptureModeChanged(int mode);
    void ShowFieldTip(UINT field, int action, CPoint at);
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
    bool m_bChildControlsMade = false;
    bool m_bContactPanelsAsked = false;

    CComPtr<IQuickDialUI> m_pQuickDial;
    CComPtr<IGroupSendMail> m_pGroupMail;
    std::unique_ptr<CSetPhoneMenu> m_pSeatMenu;
    std::unique_ptr<CDOutPhoneMenu> m_pOutMenu;
    CPhoneToolTip m_PhoneTip;
    CPPToolTip m_ToolTip;
    CPoint m_ptPhoneTip;
    std::unique_ptr<CMemoRegistry> m_pMemos;
    bool m_bOutSwitchAllowed = true;
    bool m_bIdentityPending = false;
    // The upgrade checks and the updater hand-off.
    std::unique_ptr<class CUpdateController> m_pUpdateController;
};

} // namespace shell
