// Three small owner-drawn buttons of the call windows: CButtonDown, a two-state toggle
// showing one of three images of a strip with a tip text per state; CButtonEx, a split image
// button whose left and right parts light up separately; CMyBtn, a caption button with a
// colour ramp in its upper half, a rounded frame and a hover text colour.
#pragma once

#include "NorToolTip.h"
#include "Plain.h"
#include "mfc/afx.h"

namespace plexon {

// The image list of a strip: `count` equal images cut from one bitmap resource. Nothing
// changes for a count below 1, a negative initial image, id 0 or a missing bitmap.
class VL_EXPORT CImageStrip {
public:
    BOOL Load(UINT id, int count, int initial, COLORREF mask, int& current);
    void Draw(CDC* dc, int image);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int Count() const { return m_list.GetSafeHandle() ? m_list.GetImageCount() : 0; }

private:
    CImageList m_list;
    CBitmap m_bitmap;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

} // namespace plexon

enum BUTTONDOWN_STATE { BTDOWN_DOWN = 0, BTDOWN_UP = 1 };

class VL_EXPORT CButtonDown : public CButton {
    DECLARE_DYNAMIC(CButtonDown)
public:
    CButtonDown();
    ~CButtonDown() override;

    void SetBkgndImage(UINT id, int count, int initial, COLORREF mask);
    // The caller keeps both texts alive: the button holds the pointers.
    void SetTooltipText(LPCWSTR upText, LPCWSTR downText, int);
    void GetNowStateText(CString& out);
    void GetToolTipText(CString& out);
    void SetBtDownState();
    void SetBtUpState();
    void ReSetBtnState();
    void OnMouseLeave();
    virtual void EnableWindow(BOOL enable);
    BUTTONDOWN_STATE GetButtonState() const { return m_nUp ? BTDOWN_UP : BTDOWN_DOWN; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // Read-outs for owners and tests.
    int GetCurrentImage() const { return m_nCurrent; }
    int GetImageWidth() const { return m_strip.Width(); }
    BOOL IsHover() const { return m_bHover; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    void Show(int image);

    plexon::Plain<CNorToolTip> m_tip;
    plexon::CImageStrip m_strip;
    int m_nCurrent = 0;
    int m_nUp = 0;
    BOOL m_bHover = FALSE;
    LPCWSTR m_pUpText = L"";
    LPCWSTR m_pDownText = L"...";
};

namespace plexon {

class VL_EXPORT CButtonEx : public CButton {
    DECLARE_DYNAMIC(CButtonEx)
public:
    CButtonEx();
    ~CButtonEx() override;

    void SetBkgndImage(UINT id, int count, int initial, COLORREF mask);
    void DrawButton();
    void BmpHandUpButton(CDC* dc, int image);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    // The left part: the client area up to right x 62 / 91.
    CRect LeftPart() const;
    int GetCurrentImage() const { return m_nCurrent; }
    int GetImageWidth() const { return m_strip.Width(); }

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    void Show(int image);

    int m_bSplit = 1;
    plexon::CImageStrip m_strip;
    int m_nCurrent = 0;
};

} // namespace plexon

class VL_EXPORT CMyBtn : public CButton {
    DECLARE_DYNAMIC(CMyBtn)
public:
    CMyBtn();
    ~CMyBtn() override;

    void SetTextOnButton(CString caption);
    void SetFontInfo(int height, int weight, COLORREF text, COLORREF hoverText, COLORREF bkgnd, COLORREF,
                     CString face);
    void SetBtBeginColor(int start, int span);
    void SetBtFrameColor(COLORREF colour) { m_crFrame = colour; }
    void GradientFill(CDC* dc, CRect* rect, UINT start, UINT span, BOOL vertical);
    void DrawWhiteText(CDC* dc, CRect* rect, CString& text, UINT itemState);
    void SetRound();
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int GetBeginColor() const { return m_nStart; }
    int GetColorSpan() const { return m_nSpan; }
    COLORREF GetCurrentTextColor() const { return m_crCurrent; }

protected:
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

    CString m_strCaption;
    int m_nFontHeight = 0;
    int m_nFontWeight = FW_DONTCARE;
    COLORREF m_crCurrent = 0;
    COLORREF m_crHover = 0;
    COLORREF m_crBkgnd = 0;
    COLORREF m_crFrame = 0;
    int m_nStart = 0;
    int m_nSpan = 0;
    COLORREF m_crNormal = 0;
    CString m_strFace;
    BOOL m_bHover = FALSE;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};
