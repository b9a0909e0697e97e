// Display objects: the drawable pieces a display-object button is made of (a colour face, a
// text, an icon, a bitmap, a frame shape). Each knows its rectangle inside the button,
// follows the button's state and draws into the DC it is handed. An object reaches its
// window only through a CAttachObj, so the drawing rules hold for any surface.
#pragma once

#include "Flavour.h"
#include "mfc/afx.h"

#include <vector>

// The surface an object draws on and asks about. Every operation here does nothing.
class VL_EXPORT CAttachObj {
public:
    CAttachObj() = default;
    virtual ~CAttachObj();
    virtual void Invalidate() {}
    virtual void GetWindowText(CString&) {}
    virtual void SetWindowText(CString) {}
    virtual void GetClientRect(CRect* rect)
    {
        if (rect)
            rect->SetRectEmpty();
    }
    virtual void SetWindowPos(int, int, int, int) {}
    virtual CFont* GetFont() { return nullptr; }
    virtual void RedrawWindow() {}
};

// A window as the surface; every operation does nothing once the window is gone.
class VL_EXPORT CWndAttachObj : public CAttachObj {
public:
    explicit CWndAttachObj(HWND hwnd) : m_hWnd(hwnd) {}
    ~CWndAttachObj() override;
    void Invalidate() override;
    void GetWindowText(CString& text) override;
    void SetWindowText(CString text) override;
    void GetClientRect(CRect* rect) override;
    // Sets the size only: x and y are ignored.
    void SetWindowPos(int x, int y, int cx, int cy) override;
    CFont* GetFont() override;
    void RedrawWindow() override;
    HWND GetSafeHwnd() const { return m_hWnd; }

private:
    CWnd* Window() const;
    HWND m_hWnd;
};

// Object kinds (the style byte).
enum : BYTE { eDPText = 0, eDPColor = 1, eDPIcon = 2, eDPBitmap = 3, eDPShape = 4 };

// Where a bitmap or icon sits against the button's caption (SetAlign).
enum : BYTE {
    eDPAlignLeft = 0,
    eDPAlignAbove = 1,
    eDPAlignRight = 2,
    eDPAlignCorner = 3,      // the drawing rectangle's top-left
    eDPAlignAboveFitted = 4, // above, the window fitted to the image when it does not match
};

// How far an image or text moves when pressed or hovered (SetPressedStyle, SetMouseOnStyle).
enum : BYTE { eDPOffsetDiagonal = 0, eDPOffsetVertical = 1, eDPOffsetNone = 2 };

// Setter results.
enum : DWORD {
    eDPDone = 0,
    eDPIconInfoFailed = 1,
    eDPNoImage = 2,
    eDPOutOfRange = 3,
    eDPBadStyle = 6,
};

class VL_EXPORT CDisplayObj : public varnex::Flavoured {
public:
    explicit CDisplayObj(BYTE style) : m_byStyle(style) {}
    CDisplayObj(const CDisplayObj&) = default;
    CDisplayObj& operator=(const CDisplayObj&) = default;
    virtual ~CDisplayObj();
    virtual void OnMouseLeave(UINT flags, LPARAM lParam);
    virtual BOOL OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnClicked(CPoint point, BOOL down);
    virtual void Display(CDC* dc, CRect* rect, void* reserved) = 0;

    BYTE GetStyle() const { return m_byStyle; }
    int GetObjId() const { return m_nObjId; }
    void SetObjId(int id) { m_nObjId = id; }
    void SetRect(CRect rect) { m_rect = rect; }
    CRect* GetRect() { return &m_rect; }
    void SetDisplayRect(CRect rect) { m_rcDisplay = rect; }
    CRect* GetDisplayRect() { return &m_rcDisplay; }
    void SetOffsetRect(CRect rect) { m_rcOffset = rect; }
    CRect* GetOffsetRect() { return &m_rcOffset; }
    BOOL IsTransparent() const { return m_bTransparent; }
    BOOL IsVisual() const { return m_bVisible; }
    void SetVisual(BOOL on) { m_bVisible = on; }
    // Places the object on `rect` by its offset rectangle.
    void InitInfo(CDC* dc, CAttachObj* target, CRect rect);
    void CancelHover();
    // Each value below 100 is stored; 100 or more leaves that flag as it is.
    void SetState(UINT focused, UINT disabled, UINT checkBox);

    BOOL IsHover() const { return m_bHover; }
    BOOL IsPressed() const { return m_bPressed; }
    BOOL IsFlat() const { return m_bFlat; }
    BOOL IsCheckBox() const { return m_bCheckBox; }
    CAttachObj* GetTarget() const { return m_pTarget; }

protected:
    // The rectangle drawn into: the display rectangle when it is set, else the rectangle.
    CRect DrawingRect() const { return m_rcDisplay.IsRectEmpty() ? m_rect : m_rcDisplay; }
    void Repaint(BOOL repaint)
    {
        if (repaint && m_pTarget)
            m_pTarget->Invalidate();
    }
    // The state code of bitmaps and icon slots: 4 disabled, 3 hover and pressed, 0 hover, 1.
    int StateCode() const;
    // Where an image of `size` goes in `area`; `fit` is set when the window should be fitted
    // to the image (alignment 4).
    CPoint PlaceImage(const CRect& area, CSize size, BYTE align, int marginX, int marginY, CPoint pressed,
                      CPoint hover, bool& fit) const;

    int m_nObjId = 0;
    CAttachObj* m_pTarget = nullptr;
    CDC* m_pDC = nullptr;
    CRect m_rect;
    CRect m_rcOffset;
    BYTE m_byStyle;
    CRect m_rcDisplay;
    BOOL m_bVisible = TRUE;
    BOOL m_bHover = FALSE;
    BOOL m_bCheckBox = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bFlat = TRUE;
    BOOL m_bDefault = FALSE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bDrawBorder = TRUE;
};

// Pressed and hover offsets of images and text, by style.
DWORD VarnexPressedOffset(BYTE style, CPoint& offset);

class VL_EXPORT CBitmapObj : public CDisplayObj {
public:
    CBitmapObj();
    ~CBitmapObj() override;
    void Display(CDC* dc, CRect* rect, void* reserved) override;

    DWORD SetAlign(BYTE align, BOOL repaint);
    BYTE GetAlign() const { return m_byAlign; }
    DWORD SetPressedStyle(BYTE style, BOOL repaint);
    DWORD SetMouseOnStyle(BYTE style, BOOL repaint);
    DWORD SetBMPImages(UINT bitmapId, int count, COLORREF key);
    // The same from a strip the caller keeps.
    DWORD SetBMPImages(HBITMAP strip, int count, COLORREF key);
    DWORD SetBitmaps(UINT bitmapId, COLORREF key, BYTE code);
    DWORD SetBitmaps(UINT id0, UINT id1, UINT id2, UINT id3, UINT id4, COLORREF key);
    // The caller keeps the bitmap.
    DWORD AddBitmap(HBITMAP bitmap, COLORREF key, BYTE code);
    void FitWindowToImage();
    void DrawBitmap(CDC* dc, CRect area, BOOL disabled);

    // The size of one image, (0, 0) without images.
    CSize GetImageSize() const;
    int GetImageCount() const;
    const std::vector<int>& GetCodes() const { return m_codes; }
    CPoint GetPressedOffset() const { return m_ptPressed; }
    CPoint GetHoverOffset() const { return m_ptHover; }
    // The image the current state draws (-1: none).
    int ChosenImage(BOOL disabled) const;

private:
    CImageList m_imageList;
    std::vector<int> m_codes;
    COLORREF m_crKey = RGB(255, 0, 255);
    CPoint m_ptPressed;
    CPoint m_ptHover;
    int m_nMarginX = 2;
    int m_nMarginY = 2;
    BYTE m_byAlign = 0;
};

class VL_EXPORT CIconObj : public CDisplayObj {
public:
    CIconObj();
    ~CIconObj() override;
    CIconObj(const CIconObj&) = delete;
    CIconObj& operator=(const CIconObj&) = delete;
    void Display(CDC* dc, CRect* rect, void* reserved) override;

    DWORD SetAlign(BYTE align, BOOL repaint);
    BYTE GetAlign() const { return m_byAlign; }
    DWORD SetPressedStyle(BYTE style, BOOL repaint);
    DWORD SetMouseOnStyle(BYTE style, BOOL repaint);
    DWORD SetIcon(UINT iconId, BYTE slot);
    DWORD SetIcons(UINT id0, UINT id1, UINT id2, UINT id3, UINT id4);
    DWORD LoadImages(CImageList& list);
    // The object owns the icon from here on (also when it is refused).
    DWORD AddIcon(HICON icon, BYTE slot);
    void EmptySlots();
    void FitWindowToImage();
    void DrawIcon(CDC* dc, CRect area, BOOL disabled);

    HICON GetIcon(int slot) const { return slot >= 0 && slot < 5 ? m_slots[slot].icon : nullptr; }
    CSize GetIconSize(int slot) const
    {
        return slot >= 0 && slot < 5 ? CSize(m_slots[slot].width, m_slots[slot].height) : CSize();
    }
    // The slot the current state draws and whether it is drawn greyed (-1: none).
    int ChosenSlot(BOOL disabled, bool* greyed = nullptr) const;

private:
    struct Slot {
        HICON icon = nullptr;
        int width = 0;
        int height = 0;
    };
    int m_nMarginX = 3;
    int m_nMarginY = 3;
    BYTE m_byAlign = 0;
    Slot m_slots[5];
    CPoint m_ptPressed;
    CPoint m_ptHover;
};

class VL_EXPORT CColorObj : public CDisplayObj {
public:
    CColorObj();
    void Display(CDC* dc, CRect* rect, void* reserved) override;

    DWORD SetColor(BYTE index, COLORREF colour, BOOL repaint);
    DWORD GetColor(BYTE index, COLORREF* colour) const;
    DWORD SetDefaultColors(BOOL repaint);
    DWORD DrawTransparent(BOOL repaint);
    void SetFlat(BOOL on, BOOL repaint);
    void SetDrawBorder(BOOL on, BOOL repaint, BYTE borderStyle);
    void SetDrawFlatFocus(BOOL on, BOOL repaint);
    void SetRound(int diameter) { m_nDiameter = diameter; }
    int GetRound() const { return m_nDiameter; }
    void SetEndMode(BYTE mode) { m_byEndMode = mode; }
    void SetMulChange(int step) { m_nStep = step; }
    void SetTransColor(COLORREF colour, int step)
    {
        m_crTrans = colour;
        m_nTransStep = step;
    }
    void SetTransparentType(BYTE type) { m_byTransType = type; }

    // Horizontal one-pixel lines outward from the middle row, rows counted from 0.
    static void DrawShadedFace(CDC* dc, CRect rect, COLORREF colour, int diameter, int step, BYTE endMode);
    void DrawBorder(CDC* dc, CRect rect);
    static void DrawRaisedBorder(CDC* dc, CRect rect, COLORREF shadow, COLORREF light);

private:
    BOOL m_bFlatFocus = FALSE;
    int m_nDiameter = 0;
    BYTE m_byEndMode = 0;
    int m_nStep = 0;
    BYTE m_byBorderStyle = 0;
    BYTE m_byTransType = 0;
    COLORREF m_crTrans = 0xFFFFFFFF;
    int m_nTransStep = 0;
    COLORREF m_crColors[4];
};

class VL_EXPORT CShapeObj : public CDisplayObj {
public:
    CShapeObj();
    void Display(CDC* dc, CRect* rect, void* reserved) override;
    void SetColors(COLORREF first, COLORREF second)
    {
        m_crFirst = first;
        m_crSecond = second;
    }

private:
    COLORREF m_crFirst;
    COLORREF m_crSecond;
};

class VL_EXPORT CTextObj : public CDisplayObj {
public:
    CTextObj();
    CTextObj(const CTextObj&) = delete;
    CTextObj& operator=(const CTextObj&) = delete;
    void Display(CDC* dc, CRect* rect, void* reserved) override;

    DWORD SetColor(BYTE index, COLORREF colour, BOOL repaint);
    DWORD SetDefaultColors(BOOL repaint);
    void SetTextAlign(DWORD format) { m_dwFormat = format; }
    DWORD GetTextAlign() const { return m_dwFormat; }
    DWORD SetPressedStyle(BYTE style, BOOL repaint);
    void SetFont(const CString& face, int height, int weight, BOOL repaint);
    void SetFont(LOGFONTW* font, BOOL repaint);
    void SetFont(CFont* font, BOOL repaint);
    void InitFont();
    void DrawTheText(CDC* dc, const CString& text, CRect rect);
    CFont* GetFont() { return &m_font; }

private:
    CFont m_font;
    DWORD m_dwFormat = DT_CENTER;
    COLORREF m_crColors[4] = {0, 0, 0, 0};
    CPoint m_ptPressed;
    CString m_strText;
};
