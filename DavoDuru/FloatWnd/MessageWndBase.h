// The fading popups near the taskbar: CIMessageWndBase, a rounded always-on-top tool window
// that fades in, stays while the mouse is over it, fades out five seconds after the mouse
// left and tells its owner when it is gone; and CVLLogicButton, the light button such a
// window draws itself and feeds with its mouse messages.
#pragma once

#include "mfc/afx.h"

#include "WindowFade.h"

#include <memory>
#include <string>

namespace shell {

// The popup's end, posted to its owner: wParam the popup id, lParam 0.
constexpr UINT WM_IMESSAGE_CLOSED = 0x8002;

class CVLLogicButton {
public:
    enum State { kNormal = 0, kHot = 1, kPressed = 2, kDisabled = 3 };

    CVLLogicButton();
    virtual ~CVLLogicButton();
    CVLLogicButton(const CVLLogicButton&) = delete;
    CVLLogicButton& operator=(const CVLLogicButton&) = delete;

    void SetOwner(HWND owner) { m_hOwner = owner; }
    void SetCommandId(UINT id) { m_nCommandId = id; }
    // Loads the strip of three cells (separated by one pixel); false when it does not load.
    bool SetImage(UINT bitmapId);
    void SetText(const std::wstring& text);
    void SetRect(const CRect& rect);
    CRect GetRect() const { return m_rect; }
    void SetState(int state);
    int GetState() const { return m_nState; }
    void SetVisible(int show) { m_nShow = show; }
    void SetStretch(bool on) { m_bStretch = on; }
    void SetFitToText(bool on) { m_bFitToText = on; }
    CSize CellSize() const { return m_cell; }

    virtual void Draw(CDC* dc);
    // Every message of the owner's PreTranslateMessage; nothing while hidden.
    void RelayEvent(const MSG* msg);

private:
    void InvalidateButton();

    HWND m_hOwner = nullptr;
    int m_nState = kNormal;
    int m_nShow = SW_SHOW;
    CRect m_rect;
    UINT m_nCommandId = 0;
    CBitmap m_strip;
    CSize m_stripSize;
    CRect m_cells[3];
    CSize m_cell;
    bool m_bStretch = false;
    bool m_bCaption = true;
    std::wstring m_strCaption;
    CFont m_font;
    bool m_bFitToText = false;
    // Whether the last press started inside: a click is a press and a release inside.
    bool m_bPressedInside = false;
};

class CIMessageWndBase : public CWnd {
public:
    CIMessageWndBase();
    ~CIMessageWndBase() override;

    static constexpr UINT kCloseCommand = 1024;
    enum : UINT_PTR { kTimerLinger = 1, kTimerFadeIn = 2, kTimerFadeOut = 3 };

    virtual BOOL Create(HWND owner);
    virtual void ShowPopup();
    virtual std::wstring GetCaption() { return L"测试系统消息"; }
    virtual std::wstring GetTitle() { return L"公告"; }
    virtual std::wstring GetBody() { return {}; }
    virtual int SetContent(const void* record) = 0;

    void SetPopupId(int id) { m_nPopupId = id; }
    int GetPopupId() const { return m_nPopupId; }
    void SetPopupRect(const CRect& rect) { m_rcPopup = rect; }
    BYTE Alpha() const { return m_Fade.Alpha(); }
    bool IsMouseInside() const { return m_bTracking; }
    CVLLogicButton& CloseButton() { return m_btnClose; }
    // Runs a timer's step as its tick would.
    void Tick(UINT_PTR id) { OnTimer(id); }
    void FadeIn();
    void FadeOut();

protected:
    virtual void DrawAll(CDC* dc, const CRect& client);
    virtual void DrawTitleBar(CDC* dc, CRect area);
    virtual void DrawBody(CDC* dc, const CRect& area);
    virtual void DrawBottom(CDC* dc, const CRect& area);
    virtual void DrawContent(CDC* dc, const CRect& client);
    virtual void DrawCaption(CDC* dc, const CRect& area);
    virtual void DrawMessage(CDC* dc, const CRect& area);
    virtual void DrawBottomContent(CDC*, const CRect&) {}
    virtual void DrawButtons(CDC* dc);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnClose();
    void NotifyClosed();
    void PlaceCloseButton();
    HWND Owner() const { return m_hOwner; }
    DECLARE_MESSAGE_MAP()

private:

    int m_nPopupId = -1;
    COLORREF m_crBackground = RGB(255, 255, 255);
    COLORREF m_crBorder = RGB(16, 128, 208);
    CRect m_rcIcon;
    HICON m_hIcon = nullptr;
    CBitmap m_bmpTitle, m_bmpBottom;
    bool m_bTitleImage = false, m_bBottomImage = false;
    CFont m_fontCaption, m_fontTitle, m_fontBody;
    CRect m_rcPopup;
    CRect m_rcTitle;
    HWND m_hOwner = nullptr;
    CVLLogicButton m_btnClose;
    CToolTipCtrl m_tip;
    bool m_bTracking = false;
    CWindowFade m_Fade {kTimerFadeIn, kTimerFadeOut};
};

} // namespace shell
