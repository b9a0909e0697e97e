// The skinned edit: a two-tone frame that lights up under the mouse and with the focus, its
// own text and background colours, one line centred in a tall multi-line edit, number and
// password-style character filters, and a one-shot notice to an owner on Enter or on
// leaving the field.
#pragma once

#include "Flavour.h"
#include "SkinResourceManager.h"
#include "mfc/afx.h"

// The edits' notice to their owner, always posted; wParam says what happened.
constexpr UINT WM_EDIT_NOTIFY = WM_USER + 601;
enum EEDITNOTIFY : WPARAM {
    eEditFocusGained = 7,
    eEditFocusLost = 8,
    eEditEnter = 13,
    eEditEscape = 27,
    eEditLButtonDown = 513,
};

// What the skinned and the rule-filtered edit share: their own font and colours behind the
// text, the hover tracking of the frame, one line centred (measured with `centreSample`),
// the owner of the notices and the integer text. It carries no run-time class of its own and
// adds no virtual operation: each edit's run-time class is based on CEdit.
class VL_EXPORT CSkinEditBase : public CEdit, public CSkinResourceBase, public varnex::Flavoured {
public:
    explicit CSkinEditBase(LPCWSTR centreSample);
    ~CSkinEditBase() override;

    void SetBkgndColor(COLORREF color);
    void SetEditFont(CFont* font);
    void SetEditFont(LOGFONTW* font);
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetPassWordMode(BOOL on) { m_bPassWordMode = on; }
    void EnableBkgndBitmap(BOOL on) { m_bBkgndBitmap = on; }
    HWND GetNotifyWnd() const { return m_hNotifyWnd; }
    void SetWindowTextFromIntValue(int value);
    int GetWindowTextFromAsIntValue();

    bool IsHovering() const { return m_bHover; }
    bool IsTracking() const { return m_pTrackMouse != nullptr; }

protected:
    void PreSubclassWindow() override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

protected:
    // The reflected colour answer: the disabled colours, the background image's brush, or
    // `textBk` behind the text on the own background brush.
    HBRUSH EditColours(CDC* dc, COLORREF textBk);
    void ResetEditFromatRect();

    LPCWSTR m_centreSample;
    HWND m_hNotifyWnd = nullptr;
    BOOL m_bPassWordMode = FALSE;
    BOOL m_bBkgndBitmap = FALSE;
    CFont m_font;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    bool m_bHover = false;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crDisableBkgnd = RGB(240, 240, 240);
    HBRUSH m_hBkgndBrush = nullptr;
    HBRUSH m_hDisableBrush = nullptr;
    COLORREF m_crText = RGB(0, 0, 0);
    // Handed out in background-image mode; nothing makes one, so without it the parent's
    // colours show.
    HBRUSH m_hBitmapBrush = nullptr;
    COLORREF m_crFBorderDot = RGB(207, 222, 234);
};

class VL_EXPORT CEditEx : public CSkinEditBase {
    DECLARE_DYNAMIC(CEditEx)
public:
    CEditEx();
    ~CEditEx() override;

    // The first frame colour; from then on the frame no longer follows hover and focus.
    void SetFBorderColor(COLORREF color);
    void SetFInBorderColor(COLORREF color);
    void SetFBorderDotColor(COLORREF color);
    // The owner of the next notice only: it is forgotten once notified.
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void EnableNumberMode(BOOL on) { m_bNumberMode = on; }
    // The plain flavour tells of a lost focus only while this is on (off after construction);
    // the skinned one always does.
    void EnableNotify(BOOL on) { m_bNotify = on; }

protected:
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnNcPaint();
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnKillFocusReflect();
    DECLARE_MESSAGE_MAP()

private:
    void Notify(WPARAM code);

protected:
    BOOL m_bNotify = FALSE;
    BOOL m_bNumberMode = FALSE;
    COLORREF m_crFBorder = RGB(133, 228, 255);
    COLORREF m_crFInBorder = RGB(84, 165, 213);
    bool m_bOwnBorder = false;
};
