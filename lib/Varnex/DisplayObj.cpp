/*
 * Draws the parts of an owner-drawn control: bitmaps, icons, shaded colour faces, raised frames
 * and text. InitInfo binds an object to a device context, a target surface and a rectangle. The
 * mouse methods then update the hover and pressed flags and tell the caller whether the look
 * changed, and Display picks an image or colour from those flags. Setters check their argument,
 * store it, optionally repaint and return a status code. Images share one set of state codes: 1 at
 * rest, 0 hovered, 3 hovered and pressed, 4 disabled.
 */
#include "DisplayObj.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <cmath>

// --- surfaces ------------------------------------------------------------------------------------

CAttachObj::~CAttachObj() = default;

CWndAttachObj::~CWndAttachObj() = default;

// Checks the handle again on each call, because the window can be destroyed while this object
// lives on. Callers treat null as nothing to do, so their output arguments then stay unchanged.
// The wrapper may be a temporary one and must not be stored.
CWnd* CWndAttachObj::Window() const
{
    return m_hWnd && ::IsWindow(m_hWnd) ? CWnd::FromHandle(m_hWnd) : nullptr;
}

void CWndAttachObj::Invalidate()
{
    if (CWnd* w = Window())
        w->Invalidate(TRUE);
}

void CWndAttachObj::GetWindowText(CString& text)
{
    if (CWnd* w = Window())
        w->GetWindowText(text);
}

void CWndAttachObj::SetWindowText(CString text)
{
    if (CWnd* w = Window())
        w->SetWindowText(text);
}

void CWndAttachObj::GetClientRect(CRect* rect)
{
    if (CWnd* w = Window(); w && rect)
        w->GetClientRect(rect);
}

// The position arguments are ignored and SWP_NOMOVE is set, so this changes the size alone.
void CWndAttachObj::SetWindowPos(int, int, int cx, int cy)
{
    if (CWnd* w = Window())
        w->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CFont* CWndAttachObj::GetFont()
{
    CWnd* w = Window();
    return w ? w->GetFont() : nullptr;
}

void CWndAttachObj::RedrawWindow()
{
    // RDW_UPDATENOW paints before the call returns, whereas Invalidate leaves the painting for
    // later.
    if (CWnd* w = Window())
        w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// --- the base ------------------------------------------------------------------------------------

CDisplayObj::~CDisplayObj() = default;

void CDisplayObj::OnMouseLeave(UINT, LPARAM)
{
    CancelHover();
}

// Returns TRUE just when the pointer crosses the edge of the rectangle, so a caller can repaint on
// that and stay idle while the pointer moves about inside.
BOOL CDisplayObj::OnMouseMove(UINT, CPoint point)
{
    const BOOL inside = m_rect.PtInRect(point);
    if (inside && !m_bHover) {
        m_bHover = TRUE;
        return TRUE;
    }
    if (!inside && m_bHover) {
        m_bHover = FALSE;
        return TRUE;
    }
    return FALSE;
}

// A press inside sets the flag; a release, or a press elsewhere, clears it. The result says
// whether the flag changed, so a repeated press inside returns FALSE.
BOOL CDisplayObj::OnClicked(CPoint point, BOOL down)
{
    if (down && m_rect.PtInRect(point)) {
        const BOOL changed = !m_bPressed;
        m_bPressed = TRUE;
        return changed;
    }
    if (m_bPressed) {
        m_bPressed = FALSE;
        return TRUE;
    }
    return FALSE;
}

// Places the object within r by signed offsets, where zero keeps the edge. A positive left is a
// distance from r's right edge and a positive right is a width; negative values are added to the
// edge. With r from 0 to 100, left 20 and right 16 give 80 to 96.
void CDisplayObj::InitInfo(CDC* dc, CAttachObj* target, CRect r)
{
    m_pDC = dc;
    m_pTarget = target;
    m_rect = r;
    const CRect& o = m_rcOffset;
    if (o.left > 0)
        m_rect.left = r.right - o.left;
    else if (o.left < 0)
        m_rect.left += o.left;
    // Must come after the left edge is settled, because a positive offset here is measured from
    // the new left. Bottom depends on top in the same way.
    if (o.right > 0)
        m_rect.right = m_rect.left + o.right;
    else if (o.right < 0)
        m_rect.right += o.right;
    if (o.top > 0)
        m_rect.top = r.bottom - o.top;
    else if (o.top < 0)
        m_rect.top += o.top;
    if (o.bottom > 0)
        m_rect.bottom = m_rect.top + o.bottom;
    else if (o.bottom < 0)
        m_rect.bottom += o.bottom;
}

void CDisplayObj::CancelHover()
{
    // Objects that are not flat keep their hover flag when the mouse leaves.
    if (m_bFlat && m_bHover) {
        m_bHover = FALSE;
        if (m_pTarget)
            m_pTarget->Invalidate();
    }
}

// A value of 100 or more means "leave as it is", so SetState(1, 100, 100) changes the focus flag
// and nothing else.
void CDisplayObj::SetState(UINT focused, UINT disabled, UINT checkBox)
{
    if (focused < 100)
        m_bFocused = BOOL(focused);
    if (disabled < 100)
        m_bDisabled = BOOL(disabled);
    if (checkBox < 100)
        m_bCheckBox = BOOL(checkBox);
}

// Disabled outranks hover, and a press counts only while hovered: pressed with the pointer outside
// gives 1, the resting code.
int CDisplayObj::StateCode() const
{
    if (m_bDisabled)
        return 4;
    if (m_bHover)
        return m_bPressed ? 3 : 0;
    return 1;
}

// Works out the image's top-left corner for bitmaps and icons alike. The target's caption decides
// between the margin and centring: in an area 100 wide, a 16-pixel image without a caption starts
// at 42. An unlisted alignment keeps the area's corner.
CPoint CDisplayObj::PlaceImage(const CRect& d, CSize size, BYTE align, int mx, int my, CPoint pressed, CPoint hover,
                               bool& fit) const
{
    CString caption;
    if (m_pTarget)
        m_pTarget->GetWindowText(caption);
    const bool hasCaption = !caption.IsEmpty();
    const int w = size.cx, h = size.cy;
    CPoint p = d.TopLeft();
    fit = false;
    switch (align) {
    case eDPAlignLeft:
        p.x = hasCaption ? d.left + mx : d.left + (d.Width() - w) / 2;
        p.y = d.top + (d.Height() - h) / 2;
        break;
    case eDPAlignAbove:
    case eDPAlignAboveFitted:
        p.x = d.left + (d.Width() - w) / 2;
        p.y = hasCaption ? my : d.top + (d.Height() - h) / 2;
        if (align == eDPAlignAboveFitted) {
            CRect client;
            if (m_pTarget)
                m_pTarget->GetClientRect(&client);
            const CRect placed(p.x, p.y, d.right, d.bottom);
            // Asks the caller to shrink the window when the space from the image's corner to the
            // area's end differs from the client size by more than 4 pixels. A 16 by 16 image
            // centred in 100 by 30 leaves 58 by 23, so fit is set; in a 16 by 16 window it is not.
            fit = std::abs(placed.Height() - client.Height()) > 4 || std::abs(placed.Width() - client.Width()) > 4;
        }
        break;
    case eDPAlignRight:
        if (hasCaption) {
            CRect client;
            if (m_pTarget)
                m_pTarget->GetClientRect(&client);
            p.x = client.right - w - mx;
            p.y = d.top + (d.Height() - h) / 2;
        } else {
            p.x = d.left + (d.Width() - w) / 2;
        }
        break;
    default:
        break;
    }
    // Check boxes keep their image still. For the rest, the pressed offset takes precedence over
    // the hover offset; the two are not added.
    if (!m_bCheckBox) {
        if (m_bPressed)
            p += pressed;
        else if (m_bHover)
            p += hover;
    }
    return p;
}

// An unknown style leaves the offset untouched and returns the error code, which the setters use
// to skip the repaint.
DWORD VarnexPressedOffset(BYTE style, CPoint& offset)
{
    switch (style) {
    case eDPOffsetDiagonal:
        offset = CPoint(1, 1);
        return eDPDone;
    case eDPOffsetVertical:
        offset = CPoint(0, 2);
        return eDPDone;
    case eDPOffsetNone:
        offset = CPoint(0, 0);
        return eDPDone;
    default:
        return eDPBadStyle;
    }
}

namespace {

// Hover offsets; style 0 also pushes the pressed offset one pixel further each time.
DWORD HoverOffset(BYTE style, CPoint& hover, CPoint& pressed)
{
    switch (style) {
    case eDPOffsetDiagonal:
        hover = CPoint(-1, -1);
        // This adds to the stored value: a pressed offset of (1, 1) becomes (2, 2), and (3, 3) if
        // the style is set again. Setting a pressed style starts it afresh.
        pressed += CPoint(1, 1);
        return eDPDone;
    case eDPOffsetVertical:
        hover = CPoint(0, -2);
        return eDPDone;
    case eDPOffsetNone:
        hover = CPoint(0, 0);
        return eDPDone;
    default:
        return eDPBadStyle;
    }
}

// The caller owns the returned bitmap and has to delete it. A missing resource gives null.
HBITMAP LoadBitmapResource(UINT id)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    return module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

HICON LoadIconResource(UINT id)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON);
    // The zero sizes with LR_DEFAULTSIZE ask for the system icon size. The icon is not shared, so
    // whoever receives it must destroy it.
    return module ? static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))
                  : nullptr;
}

// Polyline leaves out the final point, so callers pass an end one pixel beyond the last one they
// want. The old pen is selected back before the local pen is destroyed.
void Line(CDC* dc, COLORREF colour, std::initializer_list<POINT> points)
{
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    std::vector<POINT> pts(points);
    dc->Polyline(pts.data(), int(pts.size()));
    dc->SelectObject(old);
}

// Clamps each channel on its own: RGB(250, 100, 3) shifted by 10 becomes (255, 110, 13), and by
// -10 becomes (240, 90, 0).
COLORREF Shift(COLORREF c, int k)
{
    auto part = [k](int v) { return std::clamp(v + k, 0, 255); };
    return RGB(part(GetRValue(c)), part(GetGValue(c)), part(GetBValue(c)));
}

} // namespace

// --- bitmaps -------------------------------------------------------------------------------------

CBitmapObj::CBitmapObj() : CDisplayObj(eDPBitmap)
{
    // The pressed style goes first, since a mouse-over style may add to the offset it sets.
    SetPressedStyle(0, FALSE);
    SetMouseOnStyle(2, FALSE);
}

CBitmapObj::~CBitmapObj() = default;

DWORD CBitmapObj::SetAlign(BYTE align, BOOL repaint)
{
    if (align > 4)
        return eDPOutOfRange;
    m_byAlign = align;
    Repaint(repaint);
    return eDPDone;
}

DWORD CBitmapObj::SetPressedStyle(BYTE style, BOOL repaint)
{
    const DWORD r = VarnexPressedOffset(style, m_ptPressed);
    if (r == eDPDone)
        Repaint(repaint);
    return r;
}

DWORD CBitmapObj::SetMouseOnStyle(BYTE style, BOOL repaint)
{
    const DWORD r = HoverOffset(style, m_ptHover, m_ptPressed);
    if (r == eDPDone)
        Repaint(repaint);
    return r;
}

DWORD CBitmapObj::SetBMPImages(UINT bitmapId, int count, COLORREF key)
{
    HBITMAP strip = LoadBitmapResource(bitmapId);
    // The image list keeps its own copy of the pixels, so the loaded strip can be deleted straight
    // afterwards, whether or not the call succeeded.
    const DWORD r = SetBMPImages(strip, count, key);
    if (strip)
        ::DeleteObject(strip);
    return r;
}

DWORD CBitmapObj::SetBMPImages(HBITMAP strip, int count, COLORREF key)
{
    // The old images go before the new strip is checked, so a failure leaves the object without
    // images rather than with the former ones.
    m_imageList.DeleteImageList();
    m_codes.clear();
    BITMAP bm{};
    if (!strip || count <= 0 || !::GetObject(strip, sizeof(bm), &bm))
        return eDPNoImage;
    m_crKey = key;
    if (!m_imageList.Create(int(vl::CellExtent(bm.bmWidth, count, 0)), bm.bmHeight, ILC_COLORDDB | ILC_MASK, 0, 0))
        return eDPNoImage;
    if (ImageList_AddMasked(m_imageList, strip, key) < 0) {
        m_imageList.DeleteImageList();
        return eDPNoImage;
    }
    const int images = m_imageList.GetImageCount();
    // Gives the strip's cells their state codes in order: resting, hovered, pressed, disabled,
    // then code 2. A strip of two cells gets codes 1 and 0, and the states it lacks fall back to
    // its first cell.
    for (int code : {1, 0, 3, 4, 2}) {
        if (int(m_codes.size()) >= images)
            break;
        m_codes.push_back(code);
    }
    return eDPDone;
}

DWORD CBitmapObj::SetBitmaps(UINT bitmapId, COLORREF key, BYTE code)
{
    HBITMAP bitmap = LoadBitmapResource(bitmapId);
    const DWORD r = AddBitmap(bitmap, key, code);
    if (bitmap)
        ::DeleteObject(bitmap);
    return r;
}

DWORD CBitmapObj::SetBitmaps(UINT id0, UINT id1, UINT id2, UINT id3, UINT id4, COLORREF key)
{
    m_imageList.DeleteImageList();
    m_codes.clear();
    DWORD r = eDPDone;
    const UINT ids[5] = {id0, id1, id2, id3, id4};
    // The third id is the pressed image and the fourth gets code 2, so ids do not map straight to
    // codes. Results are combined with OR, and one missing bitmap does not stop the rest from
    // loading.
    const BYTE codes[5] = {0, 1, 3, 2, 4};
    for (int i = 0; i < 5; ++i)
        r |= SetBitmaps(ids[i], key, codes[i]);
    return r;
}

// Appends one state image. The first bitmap creates the list and fixes the cell size, so later
// ones should have the same dimensions. The caller keeps ownership of the bitmap.
DWORD CBitmapObj::AddBitmap(HBITMAP bitmap, COLORREF key, BYTE code)
{
    BITMAP bm{};
    if (!bitmap || !::GetObject(bitmap, sizeof(bm), &bm))
        return eDPNoImage;
    if (!m_imageList.GetSafeHandle() && !m_imageList.Create(bm.bmWidth, bm.bmHeight, ILC_COLORDDB | ILC_MASK, 0, 0))
        return eDPNoImage;
    m_crKey = key;
    if (ImageList_AddMasked(m_imageList, bitmap, key) < 0)
        return eDPNoImage;
    // Recorded after the image is in, because a position in m_codes serves as the image's index in
    // the list. If a code is added twice, the earlier image is the one found.
    m_codes.push_back(code);
    return eDPDone;
}

CSize CBitmapObj::GetImageSize() const
{
    int cx = 0, cy = 0;
    if (!m_imageList.GetSafeHandle() || !ImageList_GetIconSize(m_imageList.GetSafeHandle(), &cx, &cy))
        return CSize(0, 0);
    return CSize(cx, cy);
}

int CBitmapObj::GetImageCount() const
{
    return m_imageList.GetSafeHandle() ? m_imageList.GetImageCount() : 0;
}

void CBitmapObj::FitWindowToImage()
{
    if (!m_pTarget || !m_imageList.GetSafeHandle())
        return;
    // The margins are dropped so the image can fill the window. The rectangle is then read back
    // from the window, as its client area may be smaller than the size asked for.
    m_nMarginX = m_nMarginY = 0;
    const CSize size = GetImageSize();
    m_pTarget->SetWindowPos(0, 0, size.cx, size.cy);
    m_pTarget->GetClientRect(&m_rect);
}

// Turns the state into an index in the list. With codes 1 and 0 loaded, a disabled object looks
// for 4, finds nothing and uses index 0. An empty list gives -1, which DrawBitmap takes as nothing
// to draw.
int CBitmapObj::ChosenImage(BOOL disabled) const
{
    if (GetImageCount() == 0)
        return -1;
    const int code = disabled ? 4 : (m_bHover ? (m_bPressed ? 3 : 0) : 1);
    const auto at = std::find(m_codes.begin(), m_codes.end(), code);
    return at == m_codes.end() ? 0 : int(at - m_codes.begin());
}

void CBitmapObj::DrawBitmap(CDC* dc, CRect area, BOOL disabled)
{
    const int image = ChosenImage(disabled);
    if (image < 0 || !dc)
        return;
    bool fit = false;
    const CPoint p = PlaceImage(area, GetImageSize(), m_byAlign, m_nMarginX, m_nMarginY, m_ptPressed, m_ptHover, fit);
    if (fit)
        FitWindowToImage();
    m_imageList.Draw(dc, image, p, ILD_TRANSPARENT);
}

void CBitmapObj::Display(CDC* dc, CRect*, void*)
{
    if (m_bVisible)
        DrawBitmap(dc, DrawingRect(), m_bDisabled);
}

// --- icons ---------------------------------------------------------------------------------------

CIconObj::CIconObj() : CDisplayObj(eDPIcon)
{
    SetPressedStyle(0, FALSE);
    SetMouseOnStyle(2, FALSE);
}

// The slots own their icons, so they are destroyed with the object.
CIconObj::~CIconObj()
{
    EmptySlots();
}

void CIconObj::EmptySlots()
{
    for (Slot& s : m_slots) {
        if (s.icon)
            ::DestroyIcon(s.icon);
        s = Slot{};
    }
}

DWORD CIconObj::SetAlign(BYTE align, BOOL repaint)
{
    if (align > 4)
        return eDPOutOfRange;
    m_byAlign = align;
    Repaint(repaint);
    return eDPDone;
}

DWORD CIconObj::SetPressedStyle(BYTE style, BOOL repaint)
{
    const DWORD r = VarnexPressedOffset(style, m_ptPressed);
    if (r == eDPDone)
        Repaint(repaint);
    return r;
}

DWORD CIconObj::SetMouseOnStyle(BYTE style, BOOL repaint)
{
    const DWORD r = HoverOffset(style, m_ptHover, m_ptPressed);
    if (r == eDPDone)
        Repaint(repaint);
    return r;
}

DWORD CIconObj::SetIcon(UINT iconId, BYTE slot)
{
    // AddIcon takes over the loaded icon, including on failure, so nothing is left to release
    // here. A missing resource arrives as null and yields eDPNoImage.
    return AddIcon(LoadIconResource(iconId), slot);
}

DWORD CIconObj::SetIcons(UINT id0, UINT id1, UINT id2, UINT id3, UINT id4)
{
    EmptySlots();
    const UINT ids[5] = {id0, id1, id2, id3, id4};
    const BYTE slots[5] = {0, 1, 3, 2, 4};
    DWORD r = eDPDone;
    for (int i = 0; i < 5; ++i)
        r |= SetIcon(ids[i], slots[i]);
    return r;
}

DWORD CIconObj::LoadImages(CImageList& list)
{
    // Indexed by slot: slot 1 takes image 0, slot 0 image 1, slot 3 image 2, slot 4 image 3 and
    // slot 2 image 4, the same order as a bitmap strip. Slots whose image the list lacks keep
    // their present icon.
    const int from[5] = {1, 0, 4, 2, 3};
    DWORD r = eDPDone;
    for (int slot = 0; slot < 5; ++slot) {
        if (from[slot] < list.GetImageCount())
            r |= AddIcon(list.ExtractIcon(from[slot]), BYTE(slot));
    }
    return r;
}

// Takes ownership of the icon: it ends up in a slot or is destroyed. If its details cannot be
// read, the other slots are emptied as well.
DWORD CIconObj::AddIcon(HICON icon, BYTE slot)
{
    if (!icon)
        return eDPNoImage;
    if (slot > 4) {
        ::DestroyIcon(icon);
        return eDPOutOfRange;
    }
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) {
        ::DestroyIcon(icon);
        EmptySlots();
        return eDPIconInfoFailed;
    }
    // GetIconInfo hands out fresh copies of both bitmaps, which would leak if they were not
    // deleted here.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    Slot& s = m_slots[slot];
    // Setting the same handle again must not destroy it, as the slot goes on using it.
    if (s.icon && s.icon != icon)
        ::DestroyIcon(s.icon);
    s.icon = icon;
    // An icon's hotspot is its centre, so doubling it gives the size: a 32-pixel icon reports 16.
    s.width = int(info.xHotspot) * 2;
    s.height = int(info.yHotspot) * 2;
    return eDPDone;
}

void CIconObj::FitWindowToImage()
{
    // The size comes from slot 0, the hovered icon, and nothing happens while that slot is empty.
    if (!m_pTarget || !m_slots[0].icon)
        return;
    m_nMarginX = m_nMarginY = 0;
    m_pTarget->SetWindowPos(0, 0, m_slots[0].width, m_slots[0].height);
    m_pTarget->GetClientRect(&m_rect);
}

int CIconObj::ChosenSlot(BOOL disabled, bool* greyed) const
{
    const int code = disabled ? 4 : (m_bHover ? (m_bPressed ? 3 : 0) : 1);
    int slot = code;
    if (!m_slots[slot].icon)
        slot = 1;
    if (!m_slots[slot].icon) {
        slot = -1;
        for (int i = 0; i < 5 && slot < 0; ++i)
            if (m_slots[i].icon)
                slot = i;
    }
    if (greyed)
        *greyed = disabled && slot != 4;
    return slot;
}

void CIconObj::DrawIcon(CDC* dc, CRect area, BOOL disabled)
{
    bool greyed = false;
    const int slot = ChosenSlot(disabled, &greyed);
    if (slot < 0 || !dc)
        return;
    const Slot& s = m_slots[slot];
    bool fit = false;
    const CPoint p =
        PlaceImage(area, CSize(s.width, s.height), m_byAlign, m_nMarginX, m_nMarginY, m_ptPressed, m_ptHover, fit);
    if (fit)
        FitWindowToImage();
    dc->DrawState(p, CSize(s.width, s.height), s.icon, DST_ICON | (greyed ? DSS_DISABLED : DSS_NORMAL),
                  static_cast<HBRUSH>(nullptr));
}

void CIconObj::Display(CDC* dc, CRect*, void*)
{
    if (m_bVisible)
        DrawIcon(dc, DrawingRect(), m_bDisabled);
}

// --- colour faces --------------------------------------------------------------------------------

CColorObj::CColorObj() : CDisplayObj(eDPColor)
{
    // Copies the system colour at this moment. A later change of the system colours shows after
    // SetDefaultColors is called.
    std::fill(std::begin(m_crColors), std::end(m_crColors), GetSysColor(COLOR_BTNFACE));
}

DWORD CColorObj::SetColor(BYTE index, COLORREF colour, BOOL repaint)
{
    if (index > 3)
        return eDPOutOfRange;
    m_crColors[index] = colour;
    // Choosing a colour also ends transparent mode, which would otherwise hide it.
    m_bTransparent = FALSE;
    Repaint(repaint);
    return eDPDone;
}

DWORD CColorObj::GetColor(BYTE index, COLORREF* colour) const
{
    if (index > 3)
        return eDPOutOfRange;
    if (colour)
        *colour = m_crColors[index];
    return eDPDone;
}

DWORD CColorObj::SetDefaultColors(BOOL repaint)
{
    // Resets the colours but not the transparent flag, so a transparent object stays transparent.
    std::fill(std::begin(m_crColors), std::end(m_crColors), GetSysColor(COLOR_BTNFACE));
    Repaint(repaint);
    return eDPDone;
}

DWORD CColorObj::DrawTransparent(BOOL repaint)
{
    m_bTransparent = TRUE;
    Repaint(repaint);
    return eDPDone;
}

void CColorObj::SetFlat(BOOL on, BOOL repaint)
{
    m_bFlat = on;
    Repaint(repaint);
}

void CColorObj::SetDrawBorder(BOOL on, BOOL repaint, BYTE borderStyle)
{
    m_bDrawBorder = on;
    m_byBorderStyle = borderStyle;
    Repaint(repaint);
}

void CColorObj::SetDrawFlatFocus(BOOL on, BOOL repaint)
{
    m_bFlatFocus = on;
    Repaint(repaint);
}

namespace {

// The plain flavour's colour object without a colour: the area goes through a memory DC that
// starts in the DC's background colour (`fill`) or as a copy of the DC's top-left corner, and
// comes back in one copy.
void PassThroughMemory(CDC* dc, const CRect& area, bool fill)
{
    // An empty area has nothing to copy, so no memory DC is set up for it.
    if (!dc->GetSafeHdc() || area.IsRectEmpty())
        return;
    CMemDC mem(dc, area, fill ? CMemDC::Start::Background : CMemDC::Start::TargetOrigin);
}

} // namespace

// Paints in one of two modes. Transparent mode works on the target's whole client area, shading it
// if m_crTrans holds a colour; 0xFFFFFFFF means none. Otherwise the state picks one of four
// colours for the drawing rectangle.
void CColorObj::Display(CDC* dc, CRect* rect, void*)
{
    if (!m_bVisible || !dc)
        return;
    if (m_bTransparent) {
        if (m_crTrans != 0xFFFFFFFF) {
            CRect client;
            if (m_pTarget)
                m_pTarget->GetClientRect(&client);
            DrawShadedFace(dc, client, m_crTrans, 0, m_nTransStep, 0);
        }
        else if (IsPlain()) {
            CRect client;
            if (m_pTarget)
                m_pTarget->GetClientRect(&client);
            PassThroughMemory(dc, client, m_byTransType == 1);
        }
    } else {
        const int index = m_bHover ? (m_bPressed ? 3 : 0) : (m_bFocused ? 2 : 1);
        DrawShadedFace(dc, DrawingRect(), m_crColors[index], m_nDiameter, m_nStep, m_byEndMode);
    }
    // The border belongs to transparent objects with square ends, and needs a rectangle from the
    // caller.
    if (m_bTransparent && m_nDiameter == 0 && rect)
        DrawBorder(dc, *rect);
}

// Draws the face as pairs of horizontal lines from the middle outwards, getting darker downwards
// and lighter upwards by step per row. With step 2, the fifth pair is 10 darker and 10 lighter per
// channel. The variable e makes up for even heights: height 10 starts with rows 5 and 4, height 11
// with row 5 for both.
void CColorObj::DrawShadedFace(CDC* dc, CRect rect, COLORREF colour, int diameter, int step, BYTE endMode)
{
    if (!dc)
        return;
    const int H = rect.Height();
    const int half = H / 2;
    const int r = diameter / 2;
    const int e = H % 2 == 0 ? 1 : 0;
    int j = e;
    auto line = [&](int y, COLORREF c, int inset) {
        // End mode 2 keeps the left end square and mode 1 the right; otherwise both ends are
        // rounded.
        const int x0 = endMode == 2 ? rect.left : rect.left + inset;
        const int x1 = endMode == 1 ? rect.right : rect.right - inset;
        CPen pen(PS_SOLID, 1, c);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(x0, y);
        dc->LineTo(x1, y);
        dc->SelectObject(old);
    };
    for (int i = 0; i <= half; ++i) {
        int inset = 0;
        if (half - i <= r) {
            // Follows a circle over the outer rows. For diameter 10, r is 5: at j = 3 the half
            // chord is 4 and the inset 1, and at j = 5 the inset is the full 5. Beyond r the root
            // would be of a negative number, so 0 is used.
            const int d = j > r ? 0 : int(std::sqrt(double(r * r - j * j)));
            inset = r - d;
            ++j;
        }
        const COLORREF lower = Shift(colour, -i * step);
        line(half + i, lower, inset);
        // Brightens one pixel at the left edge where the curve has moved in by exactly 1, which
        // softens the step.
        if (inset == 1 && endMode != 2)
            dc->SetPixel(rect.left, half + i, Shift(lower, 180));
        line(half - i - e, Shift(colour, i * step), inset);
    }
}

// Chooses the frame by state. Pressed gives a plain frame, or sunken top and left lines when flat;
// at rest an object that is not flat is raised unless the border style is 1. A flat one shows an
// edge only when hovered with borders on, and has none at rest.
void CColorObj::DrawBorder(CDC* dc, CRect R)
{
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    if (m_bPressed) {
        if (!m_bFlat) {
            CBrush brush(shadow);
            dc->FrameRect(&R, &brush);
        } else if (m_bDrawBorder) {
            Line(dc, shadow, {{R.left + 1, R.bottom - 1}, {R.left + 1, R.top + 1}, {R.right, R.top + 1}});
        }
    } else if (!m_bFlat) {
        if (m_byBorderStyle != 1)
            DrawRaisedBorder(dc, R, shadow, GetSysColor(COLOR_3DLIGHT));
    } else if (m_bHover && m_bDrawBorder) {
        Line(dc, shadow, {{R.left + 1, R.bottom - 2}, {R.right - 2, R.bottom - 2}, {R.right - 2, R.top}});
    }
}

void CColorObj::DrawRaisedBorder(CDC* dc, CRect R, COLORREF shadow, COLORREF light)
{
    if (!dc)
        return;
    // The order counts, because the lines meet at the corners and later ones overwrite earlier
    // ones there.
    Line(dc, shadow, {{R.left, R.bottom - 1}, {R.left, R.top}, {R.right, R.top}});
    Line(dc, light, {{R.left + 1, R.bottom - 1}, {R.left + 1, R.top + 1}, {R.right, R.top + 1}});
    Line(dc, light, {{R.left, R.bottom - 1}, {R.right - 1, R.bottom - 1}, {R.right - 1, R.top - 1}});
    Line(dc, shadow, {{R.left + 1, R.bottom - 2}, {R.right - 2, R.bottom - 2}, {R.right - 2, R.top}});
}

// --- shapes --------------------------------------------------------------------------------------

CShapeObj::CShapeObj()
    : CDisplayObj(eDPShape), m_crFirst(GetSysColor(COLOR_3DLIGHT)), m_crSecond(GetSysColor(COLOR_BTNSHADOW))
{
}

void CShapeObj::Display(CDC* dc, CRect*, void*)
{
    // The second colour is passed as the shadow and the first as the light.
    if (m_bVisible)
        CColorObj::DrawRaisedBorder(dc, DrawingRect(), m_crSecond, m_crFirst);
}

// --- texts ---------------------------------------------------------------------------------------

CTextObj::CTextObj() : CDisplayObj(eDPText)
{
    SetPressedStyle(0, FALSE);
}

DWORD CTextObj::SetColor(BYTE index, COLORREF colour, BOOL repaint)
{
    if (index > 3)
        return eDPOutOfRange;
    m_crColors[index] = colour;
    Repaint(repaint);
    return eDPDone;
}

DWORD CTextObj::SetDefaultColors(BOOL repaint)
{
    // Sets entries 0 to 2, the ones DrawTheText uses; entry 3 keeps its value.
    for (int i = 0; i < 3; ++i)
        m_crColors[i] = GetSysColor(COLOR_BTNTEXT);
    Repaint(repaint);
    InitFont();
    return eDPDone;
}

DWORD CTextObj::SetPressedStyle(BYTE style, BOOL repaint)
{
    const DWORD r = VarnexPressedOffset(style, m_ptPressed);
    if (r == eDPDone)
        Repaint(repaint);
    return r;
}

void CTextObj::SetFont(const CString& face, int height, int weight, BOOL repaint)
{
    // Zeroing the structure provides the terminator: at most 31 characters are copied into a field
    // of 32.
    LOGFONTW lf{};
    // A longer face name is cut to the room LOGFONT has for it.
    wcsncpy(lf.lfFaceName, face.GetString(), LF_FACESIZE - 1);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    SetFont(&lf, repaint);
}

void CTextObj::SetFont(LOGFONTW* font, BOOL repaint)
{
    if (!font)
        return;
    // The old font is released before the new one is made in the same object. With repaint set,
    // the window redraws at once.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(font);
    if (repaint && m_pTarget)
        m_pTarget->RedrawWindow();
}

void CTextObj::SetFont(CFont* font, BOOL repaint)
{
    LOGFONTW lf{};
    if (!font || !font->GetLogFont(&lf))
        return;
    // Builds a new font from the description, so the caller's font stays the caller's.
    SetFont(&lf, repaint);
}

// Gives the text a font of its own, copied from the target or, failing that, from a stock font. A
// font set earlier is kept, and without a target nothing happens.
void CTextObj::InitFont()
{
    if (!m_pTarget || m_font.GetSafeHandle())
        return;
    LOGFONTW lf{};
    CFont* source = m_pTarget->GetFont();
    if (source && source->GetLogFont(&lf)) {
        m_font.CreateFontIndirect(&lf);
        return;
    }
    HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
    if (!stock)
        stock = ::GetStockObject(ANSI_VAR_FONT);
    if (stock && ::GetObjectW(stock, sizeof(lf), &lf))
        m_font.CreateFontIndirect(&lf);
}

void CTextObj::Display(CDC* dc, CRect*, void*)
{
    if (!m_bVisible || !m_pTarget || !dc)
        return;
    // The caption is read again on each paint, so a changed window text needs no further call
    // here.
    m_pTarget->GetWindowText(m_strText);
    if (m_strText.IsEmpty())
        return;
    CRect area = m_rect;
    // A non-empty display rectangle replaces the area. An empty one such as (10, 0, 0, 0) is added
    // to it instead, turning (0, 0, 100, 30) into (10, 0, 100, 30).
    if (!m_rcDisplay.IsRectEmpty()) {
        area = m_rcDisplay;
    } else {
        // An empty display rectangle still shifts the text.
        area.left += m_rcDisplay.left;
        area.top += m_rcDisplay.top;
        area.right += m_rcDisplay.right;
        area.bottom += m_rcDisplay.bottom;
    }
    DrawTheText(dc, m_strText, area);
}

void CTextObj::DrawTheText(CDC* dc, const CString& text, CRect rect)
{
    if (!dc)
        return;
    if (m_bPressed && !m_bCheckBox)
        rect.OffsetRect(m_ptPressed);
    dc->SetBkMode(TRANSPARENT);
    const UINT format = UINT(DT_WORDBREAK | m_dwFormat);
    CFont* oldFont = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    const CRect frame = rect;
    CRect measured = rect;
    // Measures without drawing, so the wrapped block can be placed as a whole. With a non-zero
    // format it is centred: a 60 by 14 block in a 100 by 30 frame moves by 20 and 8.
    dc->DrawText(text, &measured, format | DT_CALCRECT);
    rect = measured;
    if (m_dwFormat != 0)
        rect.OffsetRect((frame.Width() - rect.Width()) / 2, (frame.Height() - rect.Height()) / 2);
    if (m_bDisabled) {
        // The light copy, one pixel down and right, has to be drawn first so that the
        // shadow-coloured text lies on top and looks engraved.
        CRect raised = rect;
        raised.OffsetRect(1, 1);
        dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(text, &raised, format);
        dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc->DrawText(text, &rect, format);
    } else {
        // Pressed text uses colour 0 even when the pointer is outside, unlike the images, which
        // need hover to show the pressed state.
        const int index = (m_bHover || m_bPressed) ? 0 : (m_bFocused ? 2 : 1);
        dc->SetTextColor(m_crColors[index]);
        dc->DrawText(text, &rect, format);
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}
