/*
 * Buttons without a window of their own: each is a rectangle inside a parent window, which relays
 * mouse messages to it and hands it a device context to draw on. A message may change the button's
 * state, the change asks for a repaint, and the drawing code picks its look from the state. A
 * press also posts a command to the parent. The image variant cuts one picture into equal frames,
 * uses the state as the frame index, and falls back to the plain drawing while it has no image.
 */
#include "XLGCtrl.h"

#include "Painter.h"
#include "VarnexLog.h"

#include <algorithm>
#include <cwctype>

namespace varnex {

namespace {

// Compares without regard to case. A numeric resource type is not a string and must not be read as
// one, so it is ruled out first.
bool IsBitmapType(LPCWSTR type)
{
    if (!type || IS_INTRESOURCE(type))
        return false;
    const wchar_t* want = L"bitmap";
    for (; *type && *want; ++type, ++want)
        if (wchar_t(std::towlower(*type)) != *want)
            return false;
    // Both strings must end together, so "bit" and "bitmaps" do not match.
    return *type == 0 && *want == 0;
}

} // namespace

// Splits a strip into `count` equal frames separated by `gap` pixels. A strip 86 wide with 4
// frames and a gap of 2 has 86 - 6 = 80 pixels of picture, so frames are 20 wide and start at 0,
// 22, 44 and 66. Pixels left over by the division stay unused at the right. With a count of 0 or
// less the outputs keep their values, as do entries beyond `count`.
void CutFrames(int width, int height, int count, int gap, CRect frames[4], CSize& frameSize)
{
    if (count <= 0)
        return;
    if (gap >= 1)
        width -= gap * (count - 1);
    const int f = width / count;
    // Frames past the fourth have no room: the strip keeps its own geometry, the first four
    // frames are kept.
    for (int i = 0; i < count && i < kMaxImageFrames; ++i)
        frames[i] = CRect(i * f + i * gap, 0, i * f + i * gap + f, height);
    frameSize = CSize(f, height);
}

// Loads a strip and takes over the caller's pointer, which the caller goes on owning. A bitmap
// type is refused before anything changes, so the old image survives. After that point the old
// image is gone even if loading fails, and the frames still describe it; this is why drawing asks
// HasImage first.
BOOL LoadFramedImage(CGdipImageCtrl*& image, LPCWSTR type, LPCWSTR name, int count, int gap, CRect frames[4],
                     CSize& frameSize)
{
    if (IsBitmapType(type))
        return FALSE;
    delete image;
    image = new CGdipImageCtrl;
    if (!image->Load(name, type, nullptr))
        return FALSE;
    if (count > kMaxImageFrames)
        LogPrint(L"windowless control: %d frames asked, the first %d kept", count, kMaxImageFrames);
    CutFrames(int(image->Width()), int(image->Height()), count, gap, frames, frameSize);
    return TRUE;
}

} // namespace varnex

// --- CXLGCtrl ------------------------------------------------------------------------------------

CXLGCtrl::~CXLGCtrl() = default;

void CXLGCtrl::Move(int x, int y, int cx, int cy)
{
    Move(CRect(x, y, x + cx, y + cy));
}

// Any empty rectangle is stored as all zeros, whatever its position. Resized runs only when the
// given rectangle differs from the stored one.
void CXLGCtrl::Move(CRect rect)
{
    if (rect == m_rect)
        return;
    if (rect.IsRectEmpty())
        m_rect.SetRectEmpty();
    else
        m_rect = rect;
    Resized();
}

BOOL CXLGCtrl::ShowCtrl(int show)
{
    if (show != m_nShow) {
        m_nShow = show;
        Invalidate(FALSE);
    }
    return TRUE;
}

// The rectangle is in the parent's client coordinates, so only the control's own area is redrawn.
// Without a parent nothing happens.
void CXLGCtrl::Invalidate(BOOL erase)
{
    if (m_hParent)
        ::InvalidateRect(m_hParent, &m_rect, erase);
}

CPoint CXLGCtrl::ParentPoint(const MSG* msg) const
{
    // The message's screen position is used and not its lParam, which is relative to whichever
    // window received the message.
    POINT p = msg->pt;
    if (m_hParent)
        ::ScreenToClient(m_hParent, &p);
    return CPoint(p);
}

// --- CXLGButton ----------------------------------------------------------------------------------

CXLGButton::CXLGButton()
{
    m_eType = eLGCtrlButton;
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

// Drives the state from relayed messages; a hidden button ignores them all. The pressed state is
// short-lived: the next move inside turns it into hover, and a move outside into normal.
void CXLGButton::RelayEvent(MSG* msg)
{
    if (!msg || m_nShow == SW_HIDE)
        return;
    const CPoint pt = ParentPoint(msg);
    const bool inside = m_rect.PtInRect(pt);
    switch (msg->message) {
    case WM_MOUSEMOVE:
        if (inside && m_nState != eBtnHover) {
            m_nState = eBtnHover;
            Repaint();
        } else if (!inside && (m_nState == eBtnHover || m_nState == eBtnPressed)) {
            m_nState = eBtnNormal;
            Repaint();
        }
        break;
    case WM_LBUTTONDOWN:
        if (inside) {
            // A second press with no move in between finds the button still pressed and sets it
            // back to normal; the command goes out both times.
            m_nState = m_nState == eBtnPressed ? eBtnNormal : eBtnPressed;
            Repaint();
            if (m_hParent)
                ::PostMessageW(m_hParent, WM_COMMAND, WPARAM(LOWORD(m_nCtrlId)), 0);
        }
        break;
    // No further moves arrive once the pointer has left the window, so the highlight is dropped
    // without checking the position.
    case WM_MOUSELEAVE:
        if (m_nState == eBtnHover || m_nState == eBtnPressed) {
            m_nState = eBtnNormal;
            Repaint();
        }
        break;
    default:
        break;
    }
}

void CXLGButton::DrawHoverBkgnd(CDC* dc, CRect rect, BOOL fitText, HWND parent, CFont& font, const CString& text)
{
    CBrush brush(RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(154, 223, 254));
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    CRect fill;
    // With fitting on, the frame shrinks to the text: 40 pixels of text in a rectangle 100 wide
    // give a frame 41 wide, the extra pixel matching the text indent of 1. Text as wide as the
    // rectangle or wider keeps the full width.
    if (fitText) {
        CSize size;
        CPainter::GetStringRect(parent ? CWnd::FromHandle(parent) : nullptr, dc,
                                static_cast<HFONT>(font.GetSafeHandle()), text.GetString(), size);
        CRect frame = rect;
        if (size.cx < rect.Width())
            frame.right = frame.left + size.cx + 1;
        dc->RoundRect(&frame, CPoint(3, 3));
        fill = frame;
        fill.DeflateRect(1, 1);
    } else {
        dc->RoundRect(&rect, CPoint(3, 3));
        fill = rect;
        fill.DeflateRect(2, 2);
    }
    // Painted last and inside the frame, so the rounded border stays visible.
    CPainter::PaintGradiantRect(dc, fill, RGB(229, 245, 254), RGB(217, 241, 251), 0, 1);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CXLGButton::DrawCtrlText(CDC* dc, CRect rect, int indent, CFont& font, COLORREF colour, UINT format,
                              const CString& text)
{
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&font);
    const COLORREF oldColour = dc->SetTextColor(colour);
    rect.left += indent;
    dc->DrawText(text, &rect, format);
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);
}

void CXLGButton::DrawCtrl(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || m_nShow == SW_HIDE)
        return;
    // Only hover has a background of its own; in the other states the parent's surface shows
    // through.
    if (m_nState == eBtnHover)
        DrawHoverBkgnd(dc, m_rect, m_bFitText, m_hParent, m_font, m_strText);
    if (!m_strText.IsEmpty() && m_bDrawText)
        DrawCtrlText(dc, m_rect, 1, m_font, m_crText, m_uFormat, m_strText);
}

void CXLGButton::SetCtrlText(CString text)
{
    m_strText = text;
    Repaint();
}

void CXLGButton::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    Repaint();
}

void CXLGButton::SetBkgndCorlor(COLORREF colour)
{
    m_crBkgnd = colour;
    Repaint();
}

// Removal comes second, so a flag given in both arguments ends up cleared. No repaint is
// requested; the new format shows at the next drawing.
void CXLGButton::ModifyTextDisplyMode(UINT add, UINT remove)
{
    m_uFormat |= add;
    m_uFormat &= ~remove;
}

void CXLGButton::EnableTextBkgndAutoFitLength(BOOL on)
{
    // Compares truth values, so switching from 1 to another non-zero value counts as no change.
    if (!m_bFitText == !on)
        return;
    m_bFitText = on;
    Repaint();
}

// --- CImageLGButton ------------------------------------------------------------------------------

CImageLGButton::CImageLGButton() = default;

CImageLGButton::~CImageLGButton()
{
    // The button is the owner of the image that LoadFramedImage created for it.
    delete m_pImage;
}

BOOL CImageLGButton::SetBkgndImage(LPCWSTR resourceType, UINT resourceId, int frameCount, int gap)
{
    return varnex::LoadFramedImage(m_pImage, resourceType, MAKEINTRESOURCEW(resourceId), frameCount, gap,
                                   m_rcFrames, m_szFrame);
}

BOOL CImageLGButton::SetBkgndImage(LPCWSTR resourceType, CString resourceName, int frameCount, int gap)
{
    return varnex::LoadFramedImage(m_pImage, resourceType, resourceName.GetString(), frameCount, gap, m_rcFrames,
                                   m_szFrame);
}

void CImageLGButton::EnableDrawStretchBkgnd(BOOL on)
{
    m_bStretch = on;
    Repaint();
}

void CImageLGButton::DrawCtrl(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || m_nShow == SW_HIDE)
        return;
    if (!varnex::HasImage(m_pImage)) {
        CXLGButton::DrawCtrl(dc);
        return;
    }
    // The state serves directly as the frame index, limited to 0..2. A strip therefore needs at
    // least three frames to cover these states, and a fourth is not drawn here.
    CRect frame = m_rcFrames[std::clamp(m_nState, 0, 2)];
    if (m_bStretch)
        CImageDrawer::DrawStrtchTranparentBkgnd(dc, m_pImage, &m_rect, &frame, RGB(255, 0, 255));
    else
        CImageDrawer::DrawPosImage(dc, m_pImage, &m_rect, frame.left, frame.top, frame.Width(), frame.Height());
    if (!m_strText.IsEmpty() && m_bDrawText)
        DrawCtrlText(dc, m_rect, 1, m_font, m_crText, m_uFormat, m_strText);
}
