// Windowless controls: a control without a window of its own, drawn by its parent window
// (whose paint handler calls DrawCtrl) and fed the parent's mouse messages through
// RelayEvent. It repaints by invalidating its rectangle in the parent and reports a click as
// WM_COMMAND. CXLGButton is a text button with a hover look; CImageLGButton draws its states
// from an image cut into frames.
#pragma once

#include "ButtonStates.h"
#include "GdipImage.h"
#include "mfc/afx.h"

enum tagELGCtrlType {
    eLGCtrlNone = 0,
    eLGCtrlButton = 1,
    eLGCtrlStatic = 2,
};

// An image holder loaded from a resource and cut into frames; at most four frames are kept.
namespace varnex {
inline constexpr int kMaxImageFrames = 4;
// Loads the picture (type "BITMAP" loads nothing) into a new holder in `image` and cuts it
// into `count` frames `gap` pixels apart. FALSE when nothing was loaded; the frames are then
// left as they were.
BOOL LoadFramedImage(CGdipImageCtrl*& image, LPCWSTR type, LPCWSTR name, int count, int gap, CRect frames[4],
                     CSize& frameSize);
// Frame i of a strip `width` wide: frames[i] for i < 4, and the frame size.
void CutFrames(int width, int height, int count, int gap, CRect frames[4], CSize& frameSize);
// The image holds a usable bitmap.
inline bool HasImage(const CGdipImageCtrl* image)
{
    return image && image->GetImage();
}
} // namespace varnex

class VL_EXPORT CXLGCtrl {
public:
    CXLGCtrl() = default;
    CXLGCtrl(const CXLGCtrl&) = default;
    CXLGCtrl& operator=(const CXLGCtrl&) = default;
    virtual ~CXLGCtrl();

    void SetParentWnd(HWND parent) { m_hParent = parent; }
    HWND GetParentWnd() const { return m_hParent; }
    void SetControlId(UINT id) { m_nCtrlId = id; }
    UINT GetControlId() const { return m_nCtrlId; }
    void SetCtrlType(tagELGCtrlType type) { m_eType = type; }
    tagELGCtrlType GetCtrlType() const { return m_eType; }
    int GetShowState() const { return m_nShow; }

    virtual void Move(int x, int y, int cx, int cy);
    // An equal rectangle changes nothing; an empty one leaves the control with no rectangle.
    virtual void Move(CRect rect);
    virtual BOOL ShowCtrl(int show);
    virtual void Resized() {}
    virtual void Invalidate(BOOL erase);
    virtual void RelayEvent(MSG* msg) = 0;
    virtual void DrawCtrl(CDC* dc) = 0;

    void GetWindowRect(CRect& rect) const { rect = m_rect; }
    void GetClientRect(CRect& rect) const { rect = m_rect; }

protected:
    // The message's screen point in the parent's client coordinates.
    CPoint ParentPoint(const MSG* msg) const;

    UINT m_nCtrlId = 0;
    tagELGCtrlType m_eType = eLGCtrlNone;
    HWND m_hParent = nullptr;
    int m_nShow = SW_SHOW;
    CRect m_rect;
};

class VL_EXPORT CXLGButton : public CXLGCtrl {
public:
    CXLGButton();
    CXLGButton(const CXLGButton&) = delete;
    CXLGButton& operator=(const CXLGButton&) = delete;

    void RelayEvent(MSG* msg) override;
    void DrawCtrl(CDC* dc) override;

    void SetCtrlText(CString text);
    void GetCtrlText(CString& text) const { text = m_strText; }
    void SetTextColor(COLORREF colour);
    void SetBkgndCorlor(COLORREF colour);
    void ModifyTextDisplyMode(UINT add, UINT remove);
    UINT GetTextDisplyMode() const { return m_uFormat; }
    void EnableDrawText(BOOL on) { m_bDrawText = on; }
    void EnableTextBkgndAutoFitLength(BOOL on);
    int GetButtonState() const { return m_nState; }

    // The hover look shared with the windowless statics: a rounded pale-blue frame with a
    // gradient, only as wide as the text when `fitText`.
    static void DrawHoverBkgnd(CDC* dc, CRect rect, BOOL fitText, HWND parent, CFont& font, const CString& text);
    // The text in `rect` with its left edge moved right by `indent`.
    static void DrawCtrlText(CDC* dc, CRect rect, int indent, CFont& font, COLORREF colour, UINT format,
                             const CString& text);

protected:
    void Repaint() { Invalidate(FALSE); }

    int m_nState = eBtnNormal;
    BOOL m_bDrawText = TRUE;
    CString m_strText;
    CFont m_font;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    UINT m_uFormat = 0x8825;
    BOOL m_bFitText = FALSE;
};

class VL_EXPORT CImageLGButton : public CXLGButton {
public:
    CImageLGButton();
    ~CImageLGButton() override;

    void DrawCtrl(CDC* dc) override;
    BOOL SetBkgndImage(LPCWSTR resourceType, UINT resourceId, int frameCount, int gap);
    BOOL SetBkgndImage(LPCWSTR resourceType, CString resourceName, int frameCount, int gap);
    void EnableDrawStretchBkgnd(BOOL on);
    void GetBkImageSize(CSize& size) const { size = m_szFrame; }
    const CRect& GetFrame(int i) const { return m_rcFrames[i]; }

private:
    CGdipImageCtrl* m_pImage = nullptr;
    CRect m_rcFrames[4];
    CSize m_szFrame;
    BOOL m_bStretch = FALSE;
};
