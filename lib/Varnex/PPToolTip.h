// CPPToolTip: the main window's rich tip. A topmost popup that draws its text, in lines
// broken at <br>, on a vertical gradient of its set colours inside a one-pixel border; its
// owner shows it as a help tip under a screen point, and it goes after its removal delay.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <map>
#include <vector>

class VL_EXPORT CPPToolTip : public CWnd {
    DECLARE_DYNAMIC(CPPToolTip)
public:
    // Colour indexes drawn: the gradient's top, middle and bottom, and the border.
    enum : int {
        kColorBkTop = 18,
        kColorBkMid = 19,
        kColorBkBottom = 20,
        kColorBorder = 25,
    };
    // The delay type that removes a shown tip.
    static constexpr DWORD kDelayAutoPop = 2;
    static constexpr UINT_PTR kHideTimer = 1;
    // The space around the text.
    static constexpr int kMarginX = 6, kMarginY = 4;

    CPPToolTip();
    ~CPPToolTip() override;

    // A hidden topmost tool window; FALSE without a parent.
    BOOL Create(CWnd* parent);

    void SetNotify(HWND notify) { m_hNotify = notify; }
    void SetNotify(CWnd* notify) { m_hNotify = notify ? notify->GetSafeHwnd() : nullptr; }
    HWND GetNotify() const { return m_hNotify; }
    // The system's dialog font for the text.
    void SetDefaultFont(BOOL redraw = TRUE);
    void SetColor(int index, COLORREF color);
    COLORREF GetColor(int index) const;
    void SetEffectBk(DWORD effect, BYTE granularity = 2);
    DWORD GetEffectBk() const { return m_dwEffectBk; }
    BYTE GetEffectGranularity() const { return m_nGranularity; }
    void SetSize(int index, DWORD value) { m_sizes[index] = value; }
    DWORD GetSize(int index) const;
    void SetBehaviour(DWORD behaviour) { m_dwBehaviour = behaviour; }
    DWORD GetBehaviour() const { return m_dwBehaviour; }
    // Only the removal delay (type 2) acts on the help tip; 0 keeps it until removed.
    void SetDelayTime(DWORD type, DWORD ms) { m_delays[type] = ms; }
    DWORD GetDelayTime(DWORD type) const;
    void ModifyStyles(DWORD add, DWORD remove) { m_dwStyles = (m_dwStyles & ~remove) | add; }
    DWORD GetStyles() const { return m_dwStyles; }

    // A button or key pressed in a watched window removes a shown tip, as the system's tips do.
    void RelayEvent(const MSG* msg);
    // Shows `text` with the tip's top centre at the screen point, without taking the focus,
    // and starts the removal delay. An empty text removes a shown tip instead.
    void ShowHelpTooltip(CPoint point, LPCWSTR text);
    // Removes a shown tip.
    void RemoveAllTools();

    const CString& GetTipText() const { return m_strText; }

protected:
    void HideTip();
public:
    // The text's lines, <br> breaking them and the escaped characters restored.
    static std::vector<CString> Lines(const CString& text);

protected:
    CSize Measure();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    HWND m_hNotify = nullptr;
    CString m_strText;
    HFONT m_hFont = nullptr;
    std::map<int, COLORREF> m_colors;
    std::map<int, DWORD> m_sizes;
    std::map<DWORD, DWORD> m_delays;
    DWORD m_dwEffectBk = 0;
    BYTE m_nGranularity = 0;
    DWORD m_dwBehaviour = 0;
    DWORD m_dwStyles = 0;
};
