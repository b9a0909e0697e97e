// The skin engine's own tip windows: a pale-yellow pop-up with one line of text that shows
// below the pointer once it rests over a registered window, and goes on a click, on leaving
// or after a while. The owner relays its mouse messages (RelayEvent) from its message
// pre-translation. CNorToolTip is the plain tip (and the base of the callout tip);
// CXInfoTip is the hyperlink's sibling tip, slower to show and hidden as soon as the pointer
// moves off a registered window. Both share CTipWndCore.
#pragma once

#include "Flavour.h"
#include "mfc/afx.h"

#include <map>

class VL_EXPORT CTipWndCore : public CWnd, public varnex::Flavoured {
public:
    struct TipToolInfo {
        CString text;
        HICON icon = nullptr;
    };

    // Timer ids: the delay before showing, then the visibility ticks.
    static constexpr UINT_PTR kShowTimer = 100;
    static constexpr UINT_PTR kCheckTimer = 101;

    ~CTipWndCore() override;

    // 0 for a null parent or a window that could not be made; the font pointer is the stock
    // GUI font either way.
    virtual BOOL Create(CWnd* parent);
    void Activate(BOOL active) { m_bActive = active; }
    // Registering a window again replaces its text and icon.
    void AddTool(CWnd* wnd, LPCWSTR text, HICON icon = nullptr);
    void RemoveTool(CWnd* wnd);
    void RelayEvent(MSG* msg);
    // Starts a tip of `text` at `point` (the cursor position when null) after the show delay.
    void Show(CString text, CPoint* point = nullptr);
    // Hides the tip and keeps it down until the next Show.
    void Pop();
    void SetIcon(HICON icon);
    // The text's extent in `dc` with whatever font it holds, or without a DC in the tip's
    // own DC with the tip font.
    void GetStringRect(CDC* dc, LPCWSTR text, CSize* size);

    // Read-outs for owners and tests.
    BOOL IsActive() const { return m_bActive; }
    BOOL IsPopped() const { return m_bPopped; }
    BOOL IsTracking() const { return m_bTracking; }
    CPoint GetLastPoint() const { return m_ptLast; }
    const CString& GetText() const { return m_strText; }
    CSize GetIconSize() const { return m_sizeIcon; }
    CFont* GetFontPtr() const { return m_pFont; }
    UINT GetShowDelayMs() const { return m_nShowDelay; }
    const TipToolInfo* FindTool(HWND hwnd) const;

protected:
    CTipWndCore(UINT showDelayMs, int heightMargin, bool hideOffTool);

    BOOL IsVisibleTip() const;
    BOOL IsCursorInToolTip() const;
    CWnd* GetChildWindowFromPoint(CPoint point) const;
    // Measures the text, adds the margins and shows the tip topmost 20 pixels below the
    // cursor, without activating it.
    virtual void DisplayWindow();
    // The plain look: pale yellow, black frame, one centred line, drawn off screen.
    virtual void DrawWindow(CDC* dc);
    // The stock GUI font, in a wrapper that lasts.
    static CFont* StockGuiFont();
    // The font the text is drawn and measured with.
    CFont* TextFont();
    void HideTip();

    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

protected:
    BOOL m_bActive = FALSE;
    CFont m_font;
    BOOL m_bTracking = FALSE;
    BOOL m_bPopped = FALSE;
    UINT m_nCheckInterval = 500;
    UINT m_nDisplayLimit = 4300;
    UINT m_nElapsed = 0;
    UINT m_nShowDelay;
    CPoint m_ptLast{0, 0};
    CString m_strText;
    UINT_PTR m_nTimer = 0;
    HICON m_hIcon = nullptr;
    CSize m_sizeIcon{0, 0};
    CFont* m_pFont = nullptr;
    // Set by SetFont: the owner's font then draws the text instead of the tip font.
    bool m_bOwnerFont = false;
    std::map<HWND, TipToolInfo> m_tools;
    // The parent's handle, not its C++ object: owners often pass a temporary one.
    HWND m_hParent = nullptr;

private:
    const int m_nHeightMargin;
    const bool m_bHideOffTool;
};

class VL_EXPORT CNorToolTip : public CTipWndCore {
public:
    CNorToolTip();
    ~CNorToolTip() override;

    void DelTool(CWnd* wnd);
    int GetToolCount() const { return int(m_tools.size()); }
    void Hide();
    void SetShowDelay(UINT ms) { m_nShowDelay = ms; }
    void SetFont(CFont* font);
    BOOL IsVisible() const { return IsVisibleTip(); }
};

class VL_EXPORT CXInfoTip : public CTipWndCore {
public:
    CXInfoTip();
    ~CXInfoTip() override;
};
