// The settings window ("设置"): ten pages behind an outlook bar of four groups, run modally
// on a UI thread of its own, one window at a time. OK and Apply send the changes the server
// must accept in one combined request (its answer is router message 17 naming this window),
// then apply the local ones, save setup.xml and post router message 312 with the change bits.
#pragma once

#include "MessageRouter.h"
#include "SetupCardPages.h"
#include "SetupPages.h"
#include "ShellServices.h"
#include "SoundPage.h"

#include "ButtonBase.h"
#include "OutLookBar.h"

#include <memory>

namespace shell {

// The page the next opening shows (1, the personal card, unless a command chose another) and
// the organisation the message receiving page shows first (-1: the current identity).
extern int g_nSetupPageIndex;
extern LONGLONG g_llSetupOrgId;

// The change bits of router message 312 (its third field).
enum : UINT {
    eSetupChange_PersonCard = 0x1,
    eSetupChange_Password = 0x2,
    eSetupChange_Base = 0x4,
    eSetupChange_CaptureMode = 0x8,
    eSetupChange_CaptureHotKey = 0x10,
    eSetupChange_Sound = 0x20,
    eSetupChange_Message = 0x40,
    eSetupChange_AreaCode = 0x80,
    eSetupChange_HotKey = 0x100,
};

class CSetupDlg : public CDialog, public CRouterObserver {
public:
    enum { IDD = IDD_SETUP };
    static constexpr UINT_PTR kLoadTimer = 1;
    static constexpr UINT kLoadDelayMs = 100;

    explicit CSetupDlg(CWnd* parent = nullptr);
    ~CSetupDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnRouterMsg(tagRouterMessage* msg) override;

    bool IsAnyPageModified() const;
    bool ValidatePages();
    void ResetPageStates();

    // Read-outs for the main window's tests and this window's.
    UINT GetChangeFlags() const { return m_uChangeFlags; }
    int GetApplySource() const { return m_nApplySource; }
    const CRect& GetPageRect() const { return m_rcPage; }
    COutLookBar& OutlookBar() { return m_wndOutlookBar; }
    // The page shown for an index (the enterprise card or the not-a-member panel for 2).
    CWnd* PageWindow(int index);

    CSetupLABaseInfoPage m_pageBaseInfo;
    CSetupLAPersonCardInfoPage m_pagePersonCard;
    CUnJoinOrganization m_pageUnJoin;
    CSetupLACorporationCardInfoPage m_pageCorpCard;
    CSetupModifyPassWordPage m_pagePassword;
    CSetupBasePage m_pageBase;
    CSetupCapturePhoneNumberPage m_pageCapture;
    CSetupHotKeyPage m_pageHotKey;
    CSetupSetSoundPage m_pageSound;
    CSetupLocalDistrictNumberPage m_pageAreaCode;
    CSetupLAMessageSetup m_pageMessage;

protected:
    void OnOK() override;
    void OnApply();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnOutlookBarSelChange(WPARAM group, LPARAM item);
    LRESULT OnPageChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreatePages();
    void LayoutPages();
    void LoadAccountInfo();
    void StartApply(int source);
    void ApplySettings();
    bool ApplyLocalSettings();
    void ShowFailure();
    bool HasRemotePart() const;
    bool ShowsCorporationCard();

    COutLookBar m_wndOutlookBar;
    CButtonEx m_btnOK;
    CButtonEx m_btnCancel;
    CButtonEx m_btnApply;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CRect m_rcPage;
    UINT m_uChangeFlags = 0;
    int m_nApplySource = 2;
};

// The settings window's UI thread: its dialog is its whole life.
class CSetupWindThread : public CWinThread {
    DECLARE_DYNCREATE(CSetupWindThread)
public:
    CSetupWindThread();
    ~CSetupWindThread() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
};

// The settings window as the shell reaches it (command 32779 and the commands that open a
// given page).
std::shared_ptr<shell::ISettingsWindow> CreateSettingsWindowService();

} // namespace shell
