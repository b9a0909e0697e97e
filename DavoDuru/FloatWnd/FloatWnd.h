// The floating number window: a small always-on-top desktop window beside the cursor that
// shows a captured telephone number and offers dial, short message, copy and add, and
// switches the identity, the answer phone and the outgoing number from menus. A slim tool
// strip sits above it while the mouse is over it.
#pragma once

#include "mfc/afx.h"

#include "ButtonBase.h"
#include "CallRequest.h"
#include "GetWordController.h"
#include "LGStatic.h"
#include "MessageRouter.h"
#include "ModeButton.h"
#include "PhoneToolTip.h"
#include "WindowFade.h"

#include <functional>
#include <memory>
#include <string>

class CMenuEx;
class CSetPhoneMenu;
class CDOutPhoneMenu;
class CEditEx;

namespace shell {

class CFloatWnd;

// Control and command ids of the window and its strip.
enum : UINT {
    IDC_FW_MARK_PERSONAL = 1041,
    IDC_FW_MARK_ORG = 1042,
    IDC_FW_NUMBER = 1043,
    IDC_FW_DIAL = 1044,
    IDC_FW_SMS = 1045,
    IDC_FW_IDENTITY = 1046,
    IDC_FW_ANSWER_PHONE = 2048,
    IDC_FW_OUT_PHONE = 2049,
    IDC_FT_MAIN = 1109,
    IDC_FT_SETTINGS = 1110,
    IDC_FT_COPY = 1111,
    IDC_FT_ADD = 1112,
    IDC_FT_PIN = 1113,
    IDC_FT_CLOSE = 1114,
};

// What the window needs of the desktop and of the windows built elsewhere; tests replace it.
class IFloatDesktop {
public:
    virtual ~IFloatDesktop() = default;
    // The available geometry of the screen holding the point.
    virtual CRect WorkAreaAt(POINT pt);
    virtual POINT CursorPos();
    // Puts text on the clipboard.
    virtual void CopyText(const std::wstring& text);
    // The add-contact window with the number.
    virtual void OpenAddContact(const std::wstring& number);
    // The short-message conversation with the number, in the current identity.
    virtual void OpenConversation(const std::wstring& number);
    virtual int MessageBox(const std::wstring& text, UINT type);
    virtual void ShowMainWindow();
};

class CFloatToolWindow : public CWnd {
public:
    explicit CFloatToolWindow(CFloatWnd* owner) : m_pOwner(owner) {}
    BOOL CreateStrip();
    void SetPinned(bool pinned);
    CManualModeButton& PinButton() { return m_btnPin; }

    static constexpr COLORREF kBackground = RGB(242, 251, 254);

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CFloatWnd* m_pOwner;
    CButtonEx m_btnMain, m_btnSettings, m_btnCopy, m_btnAdd, m_btnClose;
    CManualModeButton m_btnPin;
};

class CFloatWnd : public CWnd, public CRouterObserver, public IFloatNumberWindow {
public:
    CFloatWnd();
    ~CFloatWnd() override;

    // Flags of the state word.
    enum : UINT { kFlagAlways = 1, kFlagExpanded = 2, kFlagPinned = 4, kFlagMenu = 8 };
    static constexpr int kWidth = 246;
    static constexpr int kCollapsedHeight = 37;
    static constexpr int kExpandedHeight = 100;
    // Timers.
    enum : UINT_PTR { kTimerTopmost = 1, kTimerHover = 2, kTimerFadeIn = 3, kTimerFadeOut = 4 };
    // Where the window lies from its anchor: below or above it, and reaching to its left or
    // to its right, as the screen's room allows.
    enum : int { kBelowLeft = 0, kBelowRight = 1, kAboveLeft = 2, kAboveRight = 3 };

    // Null restores the desktop's own.
    void SetDesktop(IFloatDesktop* desktop) { m_pDesktop = desktop; }

    // IFloatNumberWindow
    void CreateFloatWindow() override;
    void SetNumber(const std::wstring& raw, const std::wstring& shown) override;
    void PlaceAtPoint(int x, int y) override;
    void FadeIn() override;
    void FadeOut() override;
    void HideNow() override;
    void CloseFloat() override;
    bool IsPinned() override { return (m_uFlags & kFlagPinned) != 0; }
    bool IsHovered() override { return m_bHovered; }
    bool IsShown() override { return GetSafeHwnd() && IsWindowVisible(); }

    void RefreshAll();
    void MoveToAnchor(int x, int y);
    void TogglePin();
    void ToggleExpanded(UINT markId);
    // Runs a timer's step as its tick would.
    void Tick(UINT_PTR id) { OnTimer(id); }
    // Ends the window (the program's exit path).
    void DestroyFloat();

    // State for the strip and tests.
    UINT Flags() const { return m_uFlags; }
    BYTE Alpha() const { return m_Fade.Alpha(); }
    int Quadrant() const { return m_nQuadrant; }
    CPoint Anchor() const { return m_ptAnchor; }
    std::wstring RawNumber() const { return m_strRawNumber; }
    std::wstring NumberText();
    std::wstring IdentityName() const { return m_strIdentityName; }
    bool IsSmsEnabled();
    bool IsOutPhoneSwitchAllowed() const { return m_bOutSwitchAllowed; }
    CRect GetToolStripRect();
    CFloatToolWindow& ToolStrip() { return m_ToolWnd; }
    CSetPhoneMenu* AnswerPhoneMenu() { return m_pSeatMenu.get(); }
    CMenuEx* IdentityMenu() { return m_pIdentityMenu.get(); }
    CDOutPhoneMenu* OutPhoneMenu() { return m_pOutMenu.get(); }
    HRGN ShapeCopy() const { return m_hShape; }

    // The call request of the dial button for a number (the member's phone from the contact
    // service's formatted record, or the analysis of the text).
    static void BuildDialRequest(const std::wstring& text, tagCallRequest& request);
    static void MarkStrangerUnlessKnown(tagCallMember& m);

    // Commands (also run by the strip).
    void OnDial();
    void OnSendSms();
    void CopyNumberToClipboard();
    void OnAddContact();
    void OnShowMain();
    void OnOpenSettings();
    void OnIdentityMenu();
    void OnAnswerPhoneMenu();
    void OnOutPhoneMenu();
    void OnSwitchIdentity(UINT id);
    void OnSwitchOutPhone(UINT id);
    LRESULT OnSMSRecvCheck(WPARAM wParam, LPARAM lParam);

    // CRouterObserver
    void OnRouterMsg(tagRouterMessage* msg) override;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnWindowPosChanged(WINDOWPOS* pos);
    LRESULT OnMenuNotify(WPARAM, LPARAM);
    LRESULT OnStaticMouseAction(WPARAM, LPARAM);
    LRESULT OnPhoneMenuButton(WPARAM, LPARAM);
    LRESULT OnPhoneMenuSmsRecv(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    IFloatDesktop& Desktop();
    int Box(const std::wstring& text, UINT type = 0x30);
    int WindowHeight() const { return (m_uFlags & kFlagExpanded) ? kExpandedHeight : kCollapsedHeight; }
    int ComputeQuadrant(int x, int y);
    void UpdateShape();
    void LayoutControls();
    void UpdateSmsButton(const std::wstring& text);
    void RefreshIdentityName();
    void RefreshAnswerPhoneText();
    void RefreshDisplayPhoneText();
    void HideToolStrip();
    void ShowToolStrip();
    void EnableSeatMenu(BOOL enable);
    bool IsOwnCookie(LONG_PTR cookie) const;
    void CreateControls();
    void ShowPhoneTip(UINT label, int action, CPoint at);

    UINT m_uFlags = kFlagAlways;
    CPoint m_ptAnchor;
    int m_nQuadrant = kBelowRight;
    bool m_bTopmostRefresh = true;
    bool m_bHovered = false;
    bool m_bDragging = false;
    CWindowFade m_Fade {kTimerFadeIn, kTimerFadeOut};
    std::wstring m_strRawNumber;
    bool m_bOutSwitchAllowed = true;
    std::wstring m_strIdentityName = L"个人";
    CRect m_rcNumberFrame;
    CRect m_rcIdentityName;
    HRGN m_hShape = nullptr;
    CFloatToolWindow m_ToolWnd;
    std::unique_ptr<CMenuEx> m_pIdentityMenu;
    std::unique_ptr<CSetPhoneMenu> m_pSeatMenu;
    std::unique_ptr<CDOutPhoneMenu> m_pOutMenu;
    CManualModeButton m_btnMarkPersonal, m_btnMarkOrg;
    std::unique_ptr<CEditEx> m_pNumberEdit;
    CButtonEx m_btnDial, m_btnSms, m_btnIdentity;
    CLGStatic m_lblAnswerPhone, m_lblOutPhone;
    CPhoneToolTip m_PhoneTip;
    CFont m_fontIdentity;
    HCURSOR m_hPinCursor = nullptr;
    HCURSOR m_hArrow = nullptr;
    IFloatDesktop* m_pDesktop = nullptr;
};

// The process's floating window (made on first use, lives to the end of the process).
CFloatWnd* TheFloatWnd();

} // namespace shell
