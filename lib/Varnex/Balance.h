// The balance line of the message windows: one text, or two side by side in two colours, on
// a plain background, and up to two areas whose clicks are sent to the owner.
#pragma once

#include "mfc/afx.h"

constexpr UINT WM_BALANCE_TEXT_CLICK = WM_USER + 294;
constexpr UINT WM_BALANCE_TEXT_CLICK2 = WM_USER + 295;
constexpr UINT WM_BALANCE_MORE_CLICK = WM_USER + 296;

class VL_EXPORT CBalance : public CWnd {
    DECLARE_DYNAMIC(CBalance)
public:
    CBalance() = default;
    ~CBalance() override;

    BOOL CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context = nullptr);
    void SetBkgndColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetTextBkgndColor(COLORREF colour, int index);
    // "您的余额还剩%.2f元" with the amount.
    void SetBalanceTipText(float amount);
    void SetBalanceTipText(CString text, int index);
    void SetTextFormat(UINT format) { m_uFormat = format; }
    void SetTextOutRect(int indent) { m_nIndent = indent; }
    void SetMoreTextDraw(int on) { m_bMoreText = on; }
    void SetNotifyRect(CRect rect, UINT message, int index);
    void SetParentHWnd(HWND hwnd) { m_hNotify = hwnd; }

    // Read-outs for owners and tests.
    const CString& GetText(int index) const { return m_strText[index == 1 ? 1 : 0]; }
    CRect GetArea(int index) const { return m_rcArea[index == 1 ? 1 : 0]; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CRect m_rcArea[2];
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText[2] = {RGB(255, 255, 0), RGB(0, 0, 0)};
    UINT m_uFormat = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX;
    int m_nIndent = 0;
    int m_bMoreText = 0;
    UINT m_uAreaMessage[2] = {0, 0};
    CString m_strText[2];
    HWND m_hNotify = nullptr;
};
