// CSingleCallDialPanel: the telephone keypad of the talking window. A picture of a 15-key pad
// with a number field above the keys; a click on a key, or a dial character typed into the
// field, is posted to the owner as WM_DIALPANEL_KEY. Which point is which key, and which key
// release posts what, is kept in the key table below, apart from the painting.
#pragma once

#include "BitmapEx.h"
#include "Plain.h"
#include "TBkgndREdit.h"
#include "mfc/afx.h"

// The keypad -> its owner (posted): wParam the key's value, lParam 0.
constexpr UINT WM_DIALPANEL_KEY = 0x8400;

// One key of the pad: its place in the panel (left and top edges inside, right and bottom
// outside), the text it types into the number field (null: none) and the value it posts (0:
// none, the erase key).
struct tagDialPanelKey {
    RECT rect;
    const wchar_t* text;
    int value;
};

namespace dialpanel {
constexpr int kKeyCount = 15;
constexpr int kMessageKey = 12, kCallKey = 13, kEraseKey = 14;
VL_EXPORT const tagDialPanelKey& Key(int index);
// The first key whose rectangle holds the point, in table order; -1 for none.
VL_EXPORT int HitTest(POINT pt);
// What the release of `vk` posts while the number field has the focus; 0 for nothing.
VL_EXPORT int KeyUpValue(UINT vk, bool shift);
} // namespace dialpanel

class VL_EXPORT CSingleCallDialPanel : public CWnd {
    DECLARE_DYNAMIC(CSingleCallDialPanel)
public:
    static constexpr UINT kNumberFieldId = 1073;
    static constexpr BYTE kAlpha = 220;
    static constexpr int kNumberLimit = 30;

    CSingleCallDialPanel();
    ~CSingleCallDialPanel() override;

    // Pad picture, highlighted pad picture and the number field's id (1071, 1070, 1073).
    void LoadDailPanelBitMap(int padId, int hiliteId, int fieldId);
    CString GetPhoneNumber() const;
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    BOOL PreTranslateMessage(MSG* msg) override;

    int GetHilitedKey() const { return m_nHilite; }
    HWND GetNumberField() const { return m_field.GetSafeHwnd(); }
    // The key's action, as a click on it.
    void PressKey(int index);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    void Post(int value);
    void RepaintKey(int index);

    HWND m_hNotify = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBitmapEx m_bmpPad;
    CBitmapEx m_bmpHilite;
    int m_nHilite = -1;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    plexon::Plain<CTBkgndREdit> m_field;
};
