// The multi-party call window: a frameless dialog (template 108) that frames the one page of
// the conference. A caption band with the product name and pin / minimise / close, a strip with
// the single tab "我的多方通话" whose panel is the page, and a bottom band with the status, the
// elapsed time and the seat's number. The page does the call work; the window shows what the
// page reports and hands the user's close request to it.
//
// CMCallThread is the window's logical UI thread, one of the factory's nodes.
#pragma once

#include "MCConference.h"
#include "MCallDlgState.h"
#include "QPUIFactory.h"
#include "QPUIRecords.h"
#include "QPUIWindowState.h"

#include "MCTabPageCtrl.h"
#include "MultiCallTabCtrl.h"
#include "XStatic.h"

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <memory>
#include <string>
#include <vector>

class CToolTipCtrlEx;

namespace qpui {

class CMCOutTabPageCtrl;

// WM_MC_PROGRESS (page -> window, posted): lParam a code, wParam its value (see OnProgress).
// WM_MC_CLOSE: page -> window, the conference may end and the window closes; window -> page
// (sent) when the window closes, the page stops loading contacts.

#define IDD_MCALL_DLG 108
#define IDD_MCOUT_PAGE 240
#define IDC_MCALL_TIME 356
#define IDC_MCALL_PHONE 208
#define IDB_MCALL_BOTTOM_LEFT 225
#define IDB_MCALL_CAPTION_BUTTONS 235
#define IDB_MCALL_BOTTOM_RIGHT 261

class CMCallDlg : public CDialog {
public:
    static constexpr int kBaseWidth = 460;
    static constexpr int kHeight = 440;
    static constexpr int kBand = 33;
    enum CaptionButton { eBtnPin = 0, eBtnMin = 1, eBtnClose = 2 };

    // The parties are a copy the window's page takes over (may be null).
    CMCallDlg(CALL_PARTY_ARRAY* parties, IDispatch* server, CWnd* parent = nullptr);
    ~CMCallDlg() override;

    // Runs the window on its logical thread until it ends.
    INT_PTR RunWindow();

    // What the factory asks, on the window's own thread: end without asking; or the link to the
    // platform is gone, the page shows so and the window closes by itself after a linger.
    void CloseNow();
    void LinkLost();
    bool Lingering() const { return m_bLinkLost; }
    static constexpr UINT kLingerMs = 3000;
    // Its kind in the call windows' common read-out (tagSCallWindowState).
    static constexpr INT kReadKind = eSCallWindowMultiParty;

    // Read-outs for the tests and the roads.
    CMCOutTabPageCtrl* GetPage() const { return m_pages.empty() ? nullptr : m_pages.front().get(); }
    int GetWidthAddition() const { return m_nWidthAdd; }
    std::wstring GetStatusText() const { return m_strStatus; }
    std::wstring GetTimeText() const;
    std::wstring GetPhoneText() const;
    int GetButtonState(CaptionButton b) const { return m_nBtnState[b]; }
    CRect GetButtonRect(CaptionButton b) const { return m_rcBtn[b]; }
    BOOL IsPinned() const { return m_bPinned; }
    CVLMultiCallTabCtrl& GetTab() { return m_tab; }
    CString GetTipText() const { return m_strTip; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT OnInfoPage(WPARAM, LPARAM);
    LRESULT OnProgress(WPARAM, LPARAM);
    LRESULT OnPageClose(WPARAM, LPARAM);
    LRESULT OnReadState(WPARAM, LPARAM);
    LRESULT OnReadCallState(WPARAM, LPARAM);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnShowWindow(BOOL show, UINT status);
    void OnClose();
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    static constexpr UINT_PTR kLingerTimer = 0x4C1E;
    void LayoutButtons();
    void LayoutBottom();
    void InvalidateButtons();
    int HitButton(CPoint point) const;
    void RequestClose();
    void DrawBands(CDC* dc, const CRect& rc);

    CVLMultiCallTabCtrl m_tab;
    std::vector<std::unique_ptr<CMCOutTabPageCtrl>> m_pages;
    int m_nWidthAdd = CMCTabPageCtrl::kInfoPageWidth; // the page starts with its panel shown
    CRect m_rcBtn[3];
    int m_nBtnState[3] = {0, 0, 0};
    BOOL m_bPinned = FALSE;
    CxStatic m_stTime;
    CxStatic m_stPhone;
    std::wstring m_strStatus;
    CRect m_rcStatus;
    CBitmap m_bmpLogo, m_bmpBottomLeft, m_bmpBottomRight, m_bmpButtons;
    CImageList m_ilButtons;
    BOOL m_bTracking = FALSE;
    CToolTipCtrlEx* m_pTip = nullptr;
    CString m_strTip;
    CFont m_fontStatus;
    CFont m_fontName;
    bool m_bLinkLost = false;
};

// The multi-party window's logical UI thread: runs the window, then leaves the factory.
class CMCallThread : public CSUINode {
public:
    CMCallThread(CQPUIFactory* factory, IDispatch* server);
    ~CMCallThread() override;

    BOOL InitInstance() override;

    // The parties given to OpenSCall (an owned copy, handed to the window).
    CALL_PARTY_ARRAY* m_pPartyList = nullptr;
};

} // namespace qpui
