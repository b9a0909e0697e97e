// The skinned system combo box (the login dialog's account field): the window layer draws
// the combo box, then this control frames it in one colour and, with a skin record, paints
// the drop button from the record's image, following hover and press.
#pragma once

#include "SkinResourceManager.h"
#include "mfc/afxcmn.h"

// The inline setters below only store their value and ask for no repaint, so a colour changed on a
// visible control needs an Invalidate from the caller.
class VL_EXPORT CComboBoxExten : public CComboBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CComboBoxExten)
public:
    CComboBoxExten();
    ~CComboBoxExten() override;

    void SetFrameColor(COLORREF colour) { m_crFrame = colour; }
    void SetDrawFrame(int left, int top, int right, int bottom);
    void SetEditFrameColor(COLORREF colour) { m_crEditFrame = colour; }
    void SetEditBKColor(COLORREF colour) { m_crEditBk = colour; }
    void SetEditTextColor(COLORREF colour) { m_crEditText = colour; }
    void SetEditTextBKColor(COLORREF colour) { m_crEditTextBk = colour; }
    void SetListBoxFrameColor(COLORREF colour) { m_crListFrame = colour; }
    void SetListBoxBKColor(COLORREF colour) { m_crListBk = colour; }
    void SetListBoxTextColor(COLORREF colour) { m_crListText = colour; }
    void SetListBoxTextBKColor(COLORREF colour) { m_crListTextBk = colour; }
    void SetListItemColor(COLORREF first, COLORREF second);
    // This and SetListBoxBmp ignore their bitmap: nothing is stored, so ownership stays with the
    // caller.
    void SetEditBmp(CBitmap*) {}
    void SetListBoxBmp(CBitmap*) {}
    void EnableToolTipEx(BOOL on) { m_bToolTip = on; }
    void SetToolTipText(CString text);
    void SetToolTipWindWidth(int width);
    void SetCurSelByItemData(DWORD_PTR data);
    void EnableAutoHScroll(BOOL on);

    // Read-outs for owners and tests.
    CRect GetButtonRect() const;
    // The press and hover marks are ints used as flags; any non-zero value counts as set.
    bool IsPressed() const { return m_nPressed != 0; }
    bool IsHovering() const { return m_nHover != 0; }
    CToolTipCtrl& GetToolTip() { return m_toolTip; }

    // MFC calls DrawItem and MeasureItem only for a combo box that has an owner-draw style.
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // A control attached to a dialog template's window receives no WM_CREATE here, so
    // PreSubclassWindow is its set-up hook; one made with Create passes through both this and
    // OnCreate.
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    // Windows sends WM_MOUSELEAVE only after a TrackMouseEvent request, and one request gives one
    // message, so tracking has to be asked for again after each leave.
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    void PaintSkin();

    int m_nPressed = 0;
    int m_nHover = 0;
    int m_nDisabled = 0;
    int m_nFrame[4] = {1, 0, 0, 0};
    COLORREF m_crFrame = RGB(88, 146, 222);
    COLORREF m_crEditFrame = RGB(255, 255, 255);
    COLORREF m_crEditBk = RGB(255, 255, 255);
    COLORREF m_crEditText = RGB(0, 0, 0);
    COLORREF m_crEditTextBk = RGB(255, 255, 255);
    COLORREF m_crListFrame = RGB(0, 0, 0);
    COLORREF m_crListBk = RGB(255, 255, 255);
    // Both entries start out white, so they differ only after SetListItemColor is given two
    // different colours.
    COLORREF m_crListItem[2] = {RGB(255, 255, 255), RGB(255, 255, 255)};
    COLORREF m_crListText = RGB(0, 0, 0);
    COLORREF m_crListTextBk = RGB(255, 255, 255);
    CFont m_font;
    int m_nIconWidth = 16;
    int m_nIconHeight = 16;
    int m_nThumbWidth = 17;
    CToolTipCtrl m_toolTip;
    BOOL m_bToolTip = FALSE;
    CString m_strToolTip;
};
