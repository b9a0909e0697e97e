/*
 * Draws progress bars on top of the system control, which keeps the position while the classes
 * here supply the look. A paint fills a memory DC with the background colour, calls the virtual
 * horizontal or vertical drawer, then adds the caption; the drawers turn the position into pixels
 * through FilledExtent. The pictured bar replaces just the horizontal drawer, so a vertical one
 * keeps the hatch. The last class only notes its window for skinning.
 */
#include "ProgressCtrlEx.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

#include <algorithm>

// --- the hatched bar ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVLProgressCtrl, CProgressCtrl)

BEGIN_MESSAGE_MAP(CVLProgressCtrl, CProgressCtrl)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PROGRESS_STEPTO, OnStepTo)
END_MESSAGE_MAP()

CVLProgressCtrl::~CVLProgressCtrl() = default;

void CVLProgressCtrl::PreSubclassWindow()
{
    // Attaching to an existing control sends no WM_CREATE, so the direction is read here too;
    // OnPaint picks its drawer by this flag.
    m_bVertical = (::GetWindowLongW(m_hWnd, GWL_STYLE) & PBS_VERTICAL) ? 1 : 0;
    CProgressCtrl::PreSubclassWindow();
}

int CVLProgressCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CProgressCtrl::OnCreate(cs) == -1)
        return -1;
    m_bVertical = (GetStyle() & PBS_VERTICAL) ? 1 : 0;
    return 0;
}

int CVLProgressCtrl::SetMaxRange(int minimum, int maximum)
{
    if (minimum < 0 || maximum < 0 || minimum >= maximum)
        return 0;
    // Kept beside the control's own range because SetStepIt and SetStepItTo check against m_nMax,
    // while FilledExtent asks the control.
    m_nMin = minimum;
    m_nMax = maximum;
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(minimum, maximum));
    return 1;
}

int CVLProgressCtrl::SetStepIt(int step)
{
    if (step <= 0 || step >= m_nMax)
        return 0;
    m_nStep = step;
    SendMessage(PBM_SETSTEP, WPARAM(step));
    return 1;
}

int CVLProgressCtrl::SetStepItTo(int target)
{
    if (target <= 0 || !GetSafeHwnd())
        return 0;
    const int pos = GetPos();
    // A full bar takes no more steps, whatever its range.
    if (pos >= target || pos >= m_nMax || m_nStep <= 0)
        return 0;
    // From 10 to 35 with a step of 10, 25 / 10 gives 2 steps and the bar stops at 30. From 10 to
    // 15 the division gives 0, so the minimum of one step takes it to 20.
    const int steps = std::max(1, (target - pos) / m_nStep);
    for (int i = 0; i < steps; ++i)
        SendMessage(PBM_STEPIT);
    return 1;
}

void CVLProgressCtrl::SetToTheEnd()
{
    if (!GetSafeHwnd())
        return;
    const int pos = GetPos();
    const int maximum = m_nMax > 0 ? m_nMax : 100;
    for (int i = pos; i < maximum; ++i)
        SendMessage(PBM_STEPIT);
}

LRESULT CVLProgressCtrl::OnStepTo(WPARAM wParam, LPARAM)
{
    // The answer is dropped: the sender gets 0 whether or not the bar moved.
    SetStepItTo(int(wParam));
    return 0;
}

BOOL CVLProgressCtrl::OnEraseBkgnd(CDC*)
{
    // Reports the erase as done, since OnPaint covers the whole client from its memory DC and a
    // separate erase would flicker.
    return TRUE;
}

void CVLProgressCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&paint, rc);
    mem.FillSolidRect(&rc, m_crBkgnd);
    if (m_bVertical)
        DrawVerticalPro(&mem, &rc);
    else
        DrawHorizPro(&mem, &rc);
    if (m_bDrawText)
        DrawTipText(&mem, &rc);
}

int CVLProgressCtrl::FilledExtent(int extent)
{
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    const int span = upper - lower;
    const int pos = GetPos();
    // -1 rather than 0, because the hatch loops run while off <= filled and a 0 would still draw
    // the line at offset 0.
    if (span <= 0 || pos <= 0)
        return -1;
    // 200 pixels at position 30 of 0 to 100 give 200 * 30 / 100 = 60. The product is taken in 64
    // bits so a large position cannot overflow it.
    return int(int64_t(extent) * pos / span);
}

void CVLProgressCtrl::DrawHorizPro(CDC* dc, CRect* rect)
{
    if (!dc || !rect)
        return;
    const CRect& r = *rect;
    CPen line(PS_SOLID, 1, m_crLine);
    CPen* old = dc->SelectObject(&line);
    // Odd offsets take the line colour and even ones the fill colour, so the two sets interleave:
    // with 60 filled pixels, fill lines stand at 0, 2 and on up to 60.
    for (int off = 1; off <= r.right; off += 2) {
        dc->MoveTo(r.left + off, r.top);
        dc->LineTo(r.left + off, r.bottom);
    }
    const int filled = FilledExtent(r.Width());
    CPen fill(PS_SOLID, 1, m_crFill);
    dc->SelectObject(&fill);
    for (int off = 0; off <= filled; off += 2) {
        dc->MoveTo(r.left + off, r.top);
        dc->LineTo(r.left + off, r.bottom);
    }
    dc->SelectObject(old);
}

void CVLProgressCtrl::DrawVerticalPro(CDC* dc, CRect* rect)
{
    if (!dc || !rect)
        return;
    const CRect& r = *rect;
    CPen line(PS_SOLID, 1, m_crLine);
    CPen* old = dc->SelectObject(&line);
    for (int off = 1; off <= r.Height(); off += 2) {
        dc->MoveTo(r.left, r.top + off);
        dc->LineTo(r.right, r.top + off);
    }
    const int filled = FilledExtent(r.Height());
    CPen fill(PS_SOLID, 1, m_crFill);
    dc->SelectObject(&fill);
    for (int off = 0; off <= filled; off += 2) {
        dc->MoveTo(r.left, r.top + off);
        dc->LineTo(r.right, r.top + off);
    }
    // Puts the first pen back before the local pens are destroyed, as a pen must not be deleted
    // while selected.
    dc->SelectObject(old);
}

void CVLProgressCtrl::DrawTipText(CDC* dc, CRect* rect)
{
    if (!dc || !rect || m_strCaption.IsEmpty())
        return;
    CFont* oldFont = dc->SelectObject(CFont::FromHandle(HFONT(::GetStockObject(DEFAULT_GUI_FONT))));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const CSize size = dc->GetTextExtent(m_strCaption);
    const CPoint c = rect->CenterPoint();
    const int x = c.x - size.cx / 2, y = c.y - size.cy / 2;
    // Grey first, then white one pixel right and down over it, which leaves a grey edge on the
    // centred caption.
    dc->SetTextColor(RGB(128, 128, 128));
    dc->TextOut(x, y, m_strCaption);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->TextOut(x + 1, y + 1, m_strCaption);
    CRect r = *rect;
    dc->SetTextColor(RGB(60, 60, 80));
    dc->DrawText(m_strCaption, &r, DT_NOPREFIX);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->DrawText(m_strCaption, &r, DT_NOPREFIX);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

// --- the pictured bar ----------------------------------------------------------------------------

namespace {

// Cuts the strip's pieces; a strip of fewer than three pieces is left uncut and draws
// nothing, more than three keep their first three.
void CutPieces(CBitmapEx& image, int count, int separator, CRect* pieces)
{
    if (!image.GetSafeHandle() || count < CDLoadProgressCtrl::kPieces)
        return;
    const long long w = vl::CellExtent(image.Width(), count, 1);
    if (w <= 0)
        return;
    for (int i = 0; i < CDLoadProgressCtrl::kPieces; ++i)
        pieces[i] = vl::CellRect(w, image.Height(), separator, 0, 0, i);
}

// A piece must equal its own intersection with the picture: in a strip 30 wide, a piece from 20 to
// 32 shrinks to 20 to 30, so the whole strip is refused.
bool Drawable(CBitmapEx& image, const CRect* pieces)
{
    if (!image.GetSafeHandle())
        return false;
    const CRect whole(0, 0, image.Width(), image.Height());
    for (int i = 0; i < CDLoadProgressCtrl::kPieces; ++i) {
        CRect in;
        // Pieces that fall outside the picture are never read.
        if (pieces[i].IsRectEmpty() || !in.IntersectRect(&pieces[i], &whole) || in != pieces[i])
            return false;
    }
    return true;
}

void LoadFile(CBitmapEx& image, const CString& path)
{
    image.DeleteObject();
    if (!image.LoadBitmapEx(path.GetString()))
        image.LoadBitmapEx(path.GetString());
}

void LoadResource(CBitmapEx& image, UINT id)
{
    // The old picture goes first, so a failed load does not leave the previous strip on show.
    image.DeleteObject();
    image.LoadBitmapEx(id);
}

// The three pieces across [left, right) of the band at `top`: ends unscaled, middle
// stretched when it has room.
void DrawPieces(CDC* dc, CBitmapEx& image, const CRect* p, int left, int right, int top)
{
    const int h = p[0].Height();
    CRect end0(CPoint(left, top), p[0].Size());
    CRect src0 = p[0];
    image.DrawPosImage(dc, &end0, &src0);
    // With 10-pixel ends, a bar from 0 to 200 has its middle at 10 to 190. For a fill 15 wide,
    // midRight is 5 and midLeft 10, so the middle is left out and the right end at 5 to 15
    // overlaps the left one.
    const int midLeft = left + p[0].Width(), midRight = right - p[2].Width();
    if (midRight > midLeft)
        image.DirectDrawStrtchBkgnd(dc, CRect(midLeft, top, midRight, top + h), p[1]);
    if (midRight < right) {
        CRect end2(CPoint(midRight, top), CSize(p[2].Width(), h));
        CRect src2 = p[2];
        image.DrawPosImage(dc, &end2, &src2);
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CDLoadProgressCtrl, CVLProgressCtrl)

CDLoadProgressCtrl::~CDLoadProgressCtrl() = default;

void CDLoadProgressCtrl::SetBkgndImage(UINT id, int count, int separator)
{
    LoadResource(m_bmpBkgnd, id);
    CutPieces(m_bmpBkgnd, count, separator, m_rcBkgnd);
}

void CDLoadProgressCtrl::SetBkgndImage(CString path, int count, int separator)
{
    LoadFile(m_bmpBkgnd, path);
    CutPieces(m_bmpBkgnd, count, separator, m_rcBkgnd);
}

void CDLoadProgressCtrl::SetProBkgndImage(UINT id, int count, int separator)
{
    LoadResource(m_bmpFill, id);
    CutPieces(m_bmpFill, count, separator, m_rcFill);
}

void CDLoadProgressCtrl::SetProBkgndImage(CString path, int count, int separator)
{
    LoadFile(m_bmpFill, path);
    CutPieces(m_bmpFill, count, separator, m_rcFill);
}

void CDLoadProgressCtrl::DrawHorizPro(CDC* dc, CRect* rect)
{
    if (!dc || !rect)
        return;
    const CRect& bar = *rect;
    // The background is drawn first, as the fill lies over it. Each strip is centred by its own
    // height: 12 pixels in a bar 20 high start 4 below the top.
    if (Drawable(m_bmpBkgnd, m_rcBkgnd))
        DrawPieces(dc, m_bmpBkgnd, m_rcBkgnd, bar.left, bar.right,
                   bar.top + (bar.Height() - m_rcBkgnd[0].Height()) / 2);
    const int filled = FilledExtent(bar.Width());
    // A fill that rounds down to 0 pixels stops here; DrawPieces would still paint its unscaled
    // left end.
    if (filled <= 0 || !Drawable(m_bmpFill, m_rcFill))
        return;
    DrawPieces(dc, m_bmpFill, m_rcFill, bar.left, bar.left + filled, bar.top + (bar.Height() - m_rcFill[0].Height()) / 2);
}

// --- the skinned system bar ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProgressCtrlEx, CProgressCtrl)

BEGIN_MESSAGE_MAP(CProgressCtrlEx, CProgressCtrl)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CProgressCtrlEx::~CProgressCtrlEx() = default;

void CProgressCtrlEx::PreSubclassWindow()
{
    // Covers a subclassed control, which gets no WM_CREATE; OnCreate notes the handle for a
    // created one.
    m_hSkinWnd = m_hWnd;
    CProgressCtrl::PreSubclassWindow();
}

int CProgressCtrlEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CProgressCtrl::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}
