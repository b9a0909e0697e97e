/*
 * Paints three kinds of owner-drawn button: a two-state toggle, a button that can be split into
 * two hit areas, and a text button on a gradient. The first two take their look from an image
 * strip, one bitmap cut into equal cells; a state change draws the new cell at once and remembers
 * it for DrawItem. They follow the pointer by capturing the mouse. The text button asks for a
 * leave message instead, and only invalidates itself, so its painting happens in DrawItem. Strips
 * must be loaded before the first two show anything.
 */
#include "ImageButtons.h"

#include "mfc/memdc.h"
#include "win/image_cells.h"

#include <algorithm>

#ifndef OUT_CHARACTER_PRECIS
// Fallbacks for headers that lack these two GDI font constants.
#define OUT_CHARACTER_PRECIS 2
#endif
#ifndef CLIP_CHARACTER_PRECIS
#define CLIP_CHARACTER_PRECIS 1
#endif

// --- the image strip -----------------------------------------------------------------------------

namespace plexon {

// The new bitmap is loaded and measured before anything old is dropped, so a failed load keeps the
// previous strip and leaves current unchanged.
BOOL CImageStrip::Load(UINT id, int count, int initial, COLORREF mask, int& current)
{
    if (count < 1 || initial < 0 || id == 0)
        return FALSE;
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    HBITMAP handle = module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
    if (!handle)
        return FALSE;
    BITMAP bm{};
    ::GetObject(handle, sizeof(bm), &bm);
    const int width = int(vl::CellExtent(bm.bmWidth, count, 0));
    if (width < 1) {
        ::DeleteObject(handle);
        // Until Attach below, no object owns the handle, so it has to be deleted by hand on this
        // path.
        return FALSE;
    }
    current = initial;
    // The old list and bitmap are released before their objects take new handles, which would
    // otherwise leak the old ones.
    if (m_list.GetSafeHandle())
        m_list.DeleteImageList();
    m_bitmap.DeleteObject();
    m_bitmap.Attach(handle);
    m_nWidth = width;
    m_nHeight = bm.bmHeight;
    m_list.Create(m_nWidth, m_nHeight, ILC_COLORDDB | ILC_MASK, count, 1);
    m_list.Add(&m_bitmap, mask);
    return TRUE;
}

void CImageStrip::Draw(CDC* dc, int image)
{
    if (dc && m_list.GetSafeHandle())
        m_list.Draw(dc, image, CPoint(0, 0), ILD_TRANSPARENT);
}

} // namespace plexon

// --- CButtonDown ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButtonDown, CButton)

BEGIN_MESSAGE_MAP(CButtonDown, CButton)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CButtonDown::CButtonDown() = default;
CButtonDown::~CButtonDown() = default;

void CButtonDown::SetBkgndImage(UINT id, int count, int initial, COLORREF mask)
{
    m_strip.Load(id, count, initial, mask, m_nCurrent);
}

void CButtonDown::SetTooltipText(LPCWSTR upText, LPCWSTR downText, int)
{
    m_pUpText = upText;
    m_pDownText = downText;
}

void CButtonDown::GetNowStateText(CString& out)
{
    out = m_nUp ? m_pUpText : m_pDownText;
}

// Returns the text of the other state, the one a click would switch to, whereas GetNowStateText
// returns the text of the present one.
void CButtonDown::GetToolTipText(CString& out)
{
    out = m_nUp ? m_pDownText : m_pUpText;
}

// The cell is stored even when there is no window yet, so the first DrawItem paints it.
void CButtonDown::Show(int image)
{
    m_nCurrent = image;
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    m_strip.Draw(&dc, image);
}

void CButtonDown::SetBtDownState()
{
    m_nUp = 0;
    Show(1);
    // With the hover flag cleared, the next mouse message inside the button starts hovering afresh
    // and takes the capture in PreTranslateMessage.
    m_bHover = FALSE;
}

void CButtonDown::SetBtUpState()
{
    m_nUp = 1;
    Show(2);
}

// The button ends up showing cell 0, not 2, because OnMouseLeave draws after SetBtUpState.
void CButtonDown::ReSetBtnState()
{
    SetBtUpState();
    OnMouseLeave();
}

void CButtonDown::OnMouseLeave()
{
    Show(0);
    m_bHover = !m_bHover;
    // Capture is released only when this button holds it, so another window's capture is left
    // alone.
    if (GetSafeHwnd() && ::GetCapture() == GetSafeHwnd())
        ::ReleaseCapture();
}

// Cell 0 is stored before the window state changes, so a button being enabled does not keep the
// disabled cell that DrawItem stored.
void CButtonDown::EnableWindow(BOOL enable)
{
    OnMouseLeave();
    if (GetSafeHwnd())
        CButton::EnableWindow(enable);
}

// Handles hover and clicks before the message is dispatched. Hover applies only in the down state
// (m_nUp is 0): cell 1 on entry, cell 0 on leaving, with the capture held between so that moves
// outside still arrive. A left button release inside switches the state. The message is passed on
// to CButton in either case.
BOOL CButtonDown::PreTranslateMessage(MSG* msg)
{
    const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    if (mouse && GetSafeHwnd()) {
        // The position in MSG is in screen coordinates and must be converted before it is tested
        // against the client rectangle.
        CPoint pt = msg->pt;
        ScreenToClient(&pt);
        CRect rc;
        GetClientRect(&rc);
        const bool inside = rc.PtInRect(pt);
        if (inside && !m_nUp && !m_bHover) {
            Show(1);
            m_bHover = !m_bHover;
            SetCapture();
        } else if (!inside && !m_nUp && m_bHover) {
            Show(0);
            m_bHover = !m_bHover;
            ::ReleaseCapture();
        }
        if (msg->message == WM_LBUTTONUP && inside) {
            if (m_nUp)
                SetBtDownState();
            else
                SetBtUpState();
        }
    }
    return CButton::PreTranslateMessage(msg);
}

void CButtonDown::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (dis->itemState & ODS_DISABLED)
        m_nCurrent = 2;
    m_strip.Draw(dc, m_nCurrent);
}

int CButtonDown::OnCreate(LPCREATESTRUCT cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    SetFocus();
    return 0;
}

// Reporting the background as erased stops the default fill, which would flash between repaints of
// the cells.
BOOL CButtonDown::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

namespace plexon {

// --- CButtonEx -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButtonEx, CButton)

BEGIN_MESSAGE_MAP(CButtonEx, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CButtonEx::CButtonEx() = default;
CButtonEx::~CButtonEx() = default;

void CButtonEx::SetBkgndImage(UINT id, int count, int initial, COLORREF mask)
{
    m_strip.Load(id, count, initial, mask, m_nCurrent);
}

// Multiplying before dividing keeps the integer result exact: a 182 pixel wide split button has a
// left part of 124. Without the split the whole client area counts as left, so the right part's
// cells 4 and 5 are not used by the mouse handlers.
CRect CButtonEx::LeftPart() const
{
    CRect rc;
    GetClientRect(&rc);
    if (m_bSplit)
        rc.right = rc.right * 62 / 91;
    return rc;
}

void CButtonEx::Show(int image)
{
    m_nCurrent = image;
    DrawButton();
}

void CButtonEx::DrawButton()
{
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    m_strip.Draw(&dc, m_nCurrent);
}

// Draws a cell on the given DC without changing the stored one.
void CButtonEx::BmpHandUpButton(CDC* dc, int image)
{
    m_strip.Draw(dc, image);
}

void CButtonEx::OnMouseMove(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        Show(LeftPart().PtInRect(point) ? 2 : 5);
        Invalidate(FALSE);
        // With the capture held, the first move outside still comes here and reaches the branch
        // that restores cell 0 and lets the capture go.
        SetCapture();
    } else {
        Show(0);
        ::ReleaseCapture();
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(flags, point);
}

void CButtonEx::OnLButtonDown(UINT flags, CPoint point)
{
    // Pressing shows cell 1 on the left part and 4 on the right, against 2 and 5 for hovering.
    Show(LeftPart().PtInRect(point) ? 1 : 4);
    CButton::OnLButtonDown(flags, point);
}

void CButtonEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    DrawButton();
    m_nCurrent = (dis->itemState & ODS_DISABLED) ? 1 : 0;
    m_strip.Draw(CDC::FromHandle(dis->hDC), m_nCurrent);
}

} // namespace plexon

// --- CMyBtn --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMyBtn, CButton)

BEGIN_MESSAGE_MAP(CMyBtn, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CMyBtn::CMyBtn() = default;

CMyBtn::~CMyBtn()
{
    delete m_pTrack;
}

// Does not repaint; the new caption appears when the button is next drawn.
void CMyBtn::SetTextOnButton(CString caption)
{
    m_strCaption = caption;
}

// The text colour in use goes back to the normal one even while the pointer is over the button.
// The sixth argument is ignored.
void CMyBtn::SetFontInfo(int height, int weight, COLORREF text, COLORREF hoverText, COLORREF bkgnd, COLORREF,
                         CString face)
{
    m_nFontHeight = height;
    m_nFontWeight = weight;
    m_crCurrent = m_crNormal = text;
    m_crHover = hoverText;
    m_crBkgnd = bkgnd;
    m_strFace = face;
}

// Both values are held to 0 to 255, but GradientFill draws only for a start of 1 to 200; with a
// start of 230, for example, it returns at once.
void CMyBtn::SetBtBeginColor(int start, int span)
{
    m_nStart = std::clamp(start, 0, 255);
    m_nSpan = std::clamp(span, 0, 255);
}

void CMyBtn::GradientFill(CDC* dc, CRect* rect, UINT start, UINT span, BOOL vertical)
{
    // The limits on start also keep 255 / start at 1 or more, so the division in the loop cannot
    // be by zero.
    if (!dc || !rect || start < 1 || start > 200)
        return;
    COLORREF ramp[256];
    for (UINT i = 0; i < 256; ++i) {
        const UINT q = i / (255 / start);
        // The byte arithmetic wraps on purpose of the ramp: with start 100 and i 2, q is 1, d is 1
        // - 50 taken as 207, and the colour is RGB(167, 189, 189). Dark negative values thus
        // become light ones.
        const BYTE d = BYTE(q - start / 2);
        ramp[i] = RGB(BYTE(d - 40), BYTE(d - 18), BYTE(d - 18));
    }
    const int w = rect->Width(), h = rect->Height();
    if (h <= 0)
        return;
    for (int y = 1; y <= h; ++y) {
        const int index = std::min(255, int((y * span) / h));
        if (vertical)
            dc->FillSolidRect(CRect(1, y, w, y + 1), ramp[index]);
        else
            dc->FillSolidRect(CRect(1, h - y, w, h - y + 1), ramp[255 - index]);
    }
}

void CMyBtn::DrawWhiteText(CDC* dc, CRect* rect, CString& text, UINT itemState)
{
    LOGFONTW lf{};
    lf.lfHeight = m_nFontHeight;
    lf.lfWeight = m_nFontWeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
    lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    // The structure was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name
    // terminated.
    wcsncpy(lf.lfFaceName, m_strFace, LF_FACESIZE - 1);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor((itemState & ODS_DISABLED) ? 0x9E9E9E : m_crCurrent);
    dc->DrawText(text, rect, 0x65);
    // The old font is put back before the local one is destroyed.
    dc->SelectObject(old);
}

// A null region removes any window region, so the window is a full rectangle again; the round
// corners come from the clipping in DrawItem.
void CMyBtn::SetRound()
{
    if (GetSafeHwnd())
        SetWindowRgn(nullptr, TRUE);
}

void CMyBtn::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* target = CDC::FromHandle(dis->hDC);
    target->SetBkColor(m_crBkgnd);
    CRect item = dis->rcItem;
    {
        CMemDC mem(target, item, CMemDC::Start::Background);
        mem.SetBkMode(TRANSPARENT);
        // For an 80 by 24 item at 0, 0 these are (1, 1, 79, 12) and (1, 12, 79, 23), which leaves
        // the outer pixels to the frame.
        CRect work(item.left + 1, item.top + 1, item.right - 1, item.bottom / 2);
        CRect below(work.left, work.bottom, work.right, work.bottom + work.Height());
        const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
        for (CRect* r : {&work, &below}) {
            if (disabled)
                mem.FillSolidRect(r, 0xF0F0F0);
            else
                GradientFill(&mem, r, UINT(m_nStart), UINT(m_nSpan), TRUE);
        }
        if (!m_strCaption.IsEmpty()) {
            CRect text(work.left, 0, work.right, below.bottom);
            DrawWhiteText(&mem, &text, m_strCaption, dis->itemState);
        }
        CRgn round;
        round.CreateRoundRectRgn(item.left, item.top, item.right, item.bottom, 4, 4);
        CBrush frame(disabled ? COLORREF(0xBAC7C9) : m_crFrame);
        mem.FrameRgn(&round, &frame, 1, 1);
        // The clip is set before the block ends, so anything mem's destructor copies to the target
        // stays inside the round corners. GDI clips with a copy of the region, so round may be
        // destroyed first.
        target->SelectClipRgn(&round);
    }
    // The DC belongs to the caller and goes back without a clip.
    target->SelectClipRgn(nullptr);
}

void CMyBtn::OnMouseMove(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    // A leave request serves only once, so it is made again on each entry; the hover flag keeps
    // further moves from repeating it.
    if (rc.PtInRect(point) && !m_bHover) {
        m_bHover = TRUE;
        m_crCurrent = m_crHover;
        delete m_pTrack;
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), HOVER_DEFAULT};
        ::TrackMouseEvent(m_pTrack);
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(flags, point);
}

BOOL CMyBtn::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// Undoes the entry: the tracking record is freed and the normal text colour returns with the next
// paint.
void CMyBtn::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    m_bHover = FALSE;
    m_crCurrent = m_crNormal;
    Invalidate(FALSE);
}
