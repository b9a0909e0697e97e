/*
 * Two scroll bars, one per direction, that keep no scroll position of their own: they send the
 * list scroll messages or call its Scroll, then place the thumb from the position the list
 * reports. UpdateThumbPosition works out the pixels per scroll unit, which dragging divides by, so
 * it has to run again when the list's range or the bar's size changes. A press records in flags
 * what was hit, moves and timers act on those flags, and the release does the single step or page
 * and clears them. Drawing and hit tests repeat the same rectangles and must be changed together.
 */
#include "SkinListScrollbar.h"

namespace {

constexpr int kThumb = 26;

// The list's scroll range and position in one direction.
int Limit(CListCtrl* list, int bar)
{
    // A missing list or window counts as nothing to scroll, which callers see as 0.
    if (!list || !list->GetSafeHwnd())
        return 0;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(list->GetSafeHwnd(), bar, &si))
        return 0;
    // The largest position the list can reach, not the end of its range: with nMax 99 and a page
    // of 20 the last position is 80. The inner max keeps a page of 0 from adding one.
    return si.nMax - std::max<int>(int(si.nPage) - 1, 0);
}

int Position(CListCtrl* list, int bar)
{
    return list && list->GetSafeHwnd() ? ::GetScrollPos(list->GetSafeHwnd(), bar) : 0;
}

// A bar in the classic look: face, raised arrows and thumb.
void DrawBar(CDC& dc, const CRect& client, const CRect& first, const CRect& second, const CRect& thumb, UINT firstGlyph,
             UINT secondGlyph)
{
    dc.FillSolidRect(client, ::GetSysColor(COLOR_SCROLLBAR));
    // The drawing calls take rectangles they may change, so they get copies.
    CRect a = first, b = second, t = thumb;
    dc.DrawFrameControl(&a, DFC_SCROLL, firstGlyph);
    dc.DrawFrameControl(&b, DFC_SCROLL, secondGlyph);
    // The thumb is drawn last, over the arrow where the two share an edge.
    dc.DrawEdge(&t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

} // namespace

// --- horizontal ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSkinHorizontalScrollbar, CStatic)

BEGIN_MESSAGE_MAP(CSkinHorizontalScrollbar, CStatic)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar() = default;
CSkinHorizontalScrollbar::~CSkinHorizontalScrollbar() = default;

void CSkinHorizontalScrollbar::LimitThumbPosition()
{
    CRect client;
    GetClientRect(&client);
    if (m_nThumbLeft + kThumb > client.Width() - 26)
        m_nThumbLeft = client.Width() - 51;
    // Tested after the right end, so in a bar too narrow for both limits the left one wins.
    if (m_nThumbLeft < 25)
        m_nThumbLeft = 25;
}

void CSkinHorizontalScrollbar::UpdateThumbPosition()
{
    CRect client;
    GetClientRect(&client);
    const int limit = Limit(m_pList, SB_HORZ);
    // Nothing to scroll: the thumb rests at its lower limit.
    if (limit <= 0) {
        m_dbThumbInterval = 0;
        m_dbThumbRemainder = 0;
        m_nThumbLeft = 25;
    } else {
        // Pixels of thumb travel per scroll unit. A bar 275 wide with a limit of 100 gives 2, so
        // position 30 puts the thumb at 85. In a bar of 75 or less the value is not positive, and
        // dragging then leaves the list alone.
        m_dbThumbInterval = double(client.Width() - 75) / limit;
        const double exact = m_dbThumbInterval * Position(m_pList, SB_HORZ);
        m_nThumbLeft = int(exact) + 25;
        m_dbThumbRemainder = exact - int(exact);
    }
    LimitThumbPosition();
    // No erase is asked for, since drawing fills the whole client area itself.
    Invalidate(FALSE);
}

void CSkinHorizontalScrollbar::Step(UINT code)
{
    // Sent as the list's own scroll bar would send it, so the list does its usual limiting; the
    // thumb is then set from where the list really ended up.
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->SendMessage(WM_HSCROLL, code, 0);
    UpdateThumbPosition();
}

void CSkinHorizontalScrollbar::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the capture, moves and the release still arrive here when the pointer leaves the bar.
    SetCapture();
    CRect client;
    GetClientRect(&client);
    const CRect thumb(m_nThumbLeft, 0, m_nThumbLeft + kThumb, 20);
    const CRect left(0, 0, 26, 20), right(client.Width() - 26, 0, client.Width(), 20);
    // The thumb is tested first: at rest it starts at 25, a column that also lies in the left
    // arrow's rectangle, and there the thumb wins.
    if (thumb.PtInRect(point)) {
        m_bMouseDown = true;
    } else if (right.PtInRect(point)) {
        m_bMouseDownArrowRight = true;
        // A press scrolls nothing yet. Timer 2 is the delay before auto-repeat, and a shorter
        // click gets its one step on release.
        SetTimer(2, 250, nullptr);
    } else if (left.PtInRect(point)) {
        m_bMouseDownArrowLeft = true;
        SetTimer(2, 250, nullptr);
    }
    CStatic::OnLButtonDown(nFlags, point);
}

void CSkinHorizontalScrollbar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bMouseDown)
        m_bDragging = true;
    if (m_bDragging) {
        // Centres the 26-pixel thumb on the pointer.
        m_nThumbLeft = point.x - 13;
        if (m_dbThumbInterval > 0 && m_pList && m_pList->GetSafeHwnd()) {
            // The reverse of UpdateThumbPosition: at 2 pixels per unit, a thumb at 85 asks for
            // position 30, and a list now at 10 is scrolled by 20.
            const int wanted = int((m_nThumbLeft - 25) / m_dbThumbInterval);
            const int by = wanted - Position(m_pList, SB_HORZ);
            m_pList->Scroll(CSize(by, 0));
        }
        LimitThumbPosition();
        Invalidate(FALSE);
    }
    CStatic::OnMouseMove(nFlags, point);
}

void CSkinHorizontalScrollbar::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Puts the thumb where the list really is before the hit tests, so after a drag it snaps to
    // the list's position.
    UpdateThumbPosition();
    KillTimer(1);
    ::ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    const CRect thumb(m_nThumbLeft, 0, m_nThumbLeft + kThumb, 20);
    const CRect left(0, 0, 26, 20), right(client.Width() - 26, 0, client.Width(), 20);
    if (left.PtInRect(point)) {
        Step(SB_LINELEFT);
    } else if (right.PtInRect(point)) {
        // A click on the track pages towards the pointer; the m_bMouseDown test keeps a thumb drag
        // that ends on the track from paging as well.
        Step(SB_LINERIGHT);
    } else if (!thumb.PtInRect(point) && !m_bMouseDown) {
        Step(m_nThumbLeft < point.x ? SB_PAGERIGHT : SB_PAGELEFT);
    }
    // Cleared last, because the tests above still read m_bMouseDown.
    m_bMouseDown = m_bDragging = m_bMouseDownArrowLeft = m_bMouseDownArrowRight = false;
    CStatic::OnLButtonUp(nFlags, point);
}

void CSkinHorizontalScrollbar::OnTimer(UINT_PTR nIDEvent)
{
    // Timer 1 is the repeat, a line every 50 ms while an arrow is held.
    if (nIDEvent == 1) {
        if (m_bMouseDownArrowRight)
            Step(SB_LINERIGHT);
        // Timer 2 hands over to timer 1 while an arrow is still held; after a short click the
        // flags are already clear and no repeat starts.
        if (m_bMouseDownArrowLeft)
            Step(SB_LINELEFT);
    } else if (nIDEvent == 2 && (m_bMouseDownArrowLeft || m_bMouseDownArrowRight)) {
        KillTimer(2);
        SetTimer(1, 50, nullptr);
    }
    CStatic::OnTimer(nIDEvent);
}

void CSkinHorizontalScrollbar::Draw(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    DrawBar(dc, client, CRect(0, 0, 26, 20), CRect(client.Width() - 26, 0, client.Width(), 20),
            CRect(m_nThumbLeft, 0, m_nThumbLeft + kThumb, 20), DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT);
}

void CSkinHorizontalScrollbar::OnPaint()
{
    CPaintDC dc(this);
    Draw(dc);
}

// --- vertical ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSkinVerticleScrollbar, CStatic)

BEGIN_MESSAGE_MAP(CSkinVerticleScrollbar, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSkinVerticleScrollbar::CSkinVerticleScrollbar() = default;
CSkinVerticleScrollbar::~CSkinVerticleScrollbar() = default;

BOOL CSkinVerticleScrollbar::OnEraseBkgnd(CDC* pDC)
{
    return CStatic::OnEraseBkgnd(pDC);
}

void CSkinVerticleScrollbar::LimitThumbPosition()
{
    CRect client;
    GetClientRect(&client);
    // The arrows are set in by 11 pixels here, so the thumb runs from 36 to the height less 62.
    if (m_nThumbTop + kThumb > client.Height() - 37)
        m_nThumbTop = client.Height() - 62;
    if (m_nThumbTop < 36)
        m_nThumbTop = 36;
}

void CSkinVerticleScrollbar::UpdateThumbPosition()
{
    CRect client;
    GetClientRect(&client);
    const int limit = Limit(m_pList, SB_VERT);
    if (limit <= 0) {
        m_dbThumbInterval = 0;
        m_nThumbTop = 36;
    } else {
        // The 98 is the two end limits together, 36 and 62, so the last position lands exactly on
        // the lower limit: a height of 298 with a limit of 100 gives 2 pixels per row and a thumb
        // at 236.
        m_dbThumbInterval = double(client.Height() - 98) / limit;
        m_nThumbTop = int(m_dbThumbInterval * Position(m_pList, SB_VERT)) + 36;
    }
    LimitThumbPosition();
    Invalidate(FALSE);
}

void CSkinVerticleScrollbar::Step(UINT code)
{
    if (m_pList && m_pList->GetSafeHwnd())
        m_pList->SendMessage(WM_VSCROLL, code, 0);
    UpdateThumbPosition();
}

void CSkinVerticleScrollbar::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetCapture();
    CRect client;
    GetClientRect(&client);
    const CRect thumb(0, m_nThumbTop, 12, m_nThumbTop + kThumb);
    const CRect up(0, 11, 12, 37), down(0, client.Height() - 37, 12, client.Height() - 11);
    // Row 36 belongs to both the resting thumb and the up arrow; testing the thumb first gives it
    // to the thumb.
    if (thumb.PtInRect(point)) {
        m_bMouseDown = true;
    } else if (down.PtInRect(point)) {
        m_bMouseDownArrowDown = true;
        SetTimer(2, 250, nullptr);
    } else if (up.PtInRect(point)) {
        m_bMouseDownArrowUp = true;
        SetTimer(2, 250, nullptr);
    }
    CStatic::OnLButtonDown(nFlags, point);
}

void CSkinVerticleScrollbar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bMouseDown) {
        m_nThumbTop = point.y - 13;
        if (m_dbThumbInterval > 0 && m_pList && m_pList->GetSafeHwnd()) {
            const int wanted = int((m_nThumbTop - 36) / m_dbThumbInterval);
            const int rows = wanted - Position(m_pList, SB_VERT);
            CRect row0;
            m_pList->GetItemRect(0, &row0, LVIR_BOUNDS);
            // A report list counts its vertical position in rows but Scroll takes pixels, hence
            // the height of a row: 3 rows of 17 pixels scroll by 51.
            m_pList->Scroll(CSize(0, rows * row0.Height()));
        }
        LimitThumbPosition();
        Invalidate(FALSE);
    }
    CStatic::OnMouseMove(nFlags, point);
}

void CSkinVerticleScrollbar::OnLButtonUp(UINT nFlags, CPoint point)
{
    UpdateThumbPosition();
    KillTimer(1);
    ::ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    const CRect thumb(0, m_nThumbTop, 12, m_nThumbTop + kThumb);
    const CRect up(0, 11, 12, 37), down(0, client.Height() - 37, 12, client.Height() - 11);
    if (up.PtInRect(point)) {
        // The step needs a press that began on this same arrow, so a thumb drag released over it
        // adds no line.
        if (m_bMouseDownArrowUp)
            Step(SB_LINEUP);
    } else if (down.PtInRect(point)) {
        if (m_bMouseDownArrowDown)
            Step(SB_LINEDOWN);
    } else if (!thumb.PtInRect(point) && !m_bMouseDown) {
        Step(m_nThumbTop < point.y ? SB_PAGEDOWN : SB_PAGEUP);
    }
    m_bMouseDown = m_bDragging = m_bMouseDownArrowUp = m_bMouseDownArrowDown = false;
    CStatic::OnLButtonUp(nFlags, point);
}

void CSkinVerticleScrollbar::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 1) {
        if (m_bMouseDownArrowUp)
            Step(SB_LINEUP);
        if (m_bMouseDownArrowDown)
            Step(SB_LINEDOWN);
    } else if (nIDEvent == 2 && (m_bMouseDownArrowUp || m_bMouseDownArrowDown)) {
        KillTimer(2);
        SetTimer(1, 50, nullptr);
    }
    CStatic::OnTimer(nIDEvent);
}

void CSkinVerticleScrollbar::Draw(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    // The same rectangles as in OnLButtonDown and OnLButtonUp, so what is seen is what reacts.
    DrawBar(dc, client, CRect(0, 11, 12, 37), CRect(0, client.Height() - 37, 12, client.Height() - 11),
            CRect(0, m_nThumbTop, 12, m_nThumbTop + kThumb), DFCS_SCROLLUP, DFCS_SCROLLDOWN);
}

void CSkinVerticleScrollbar::OnPaint()
{
    CPaintDC dc(this);
    Draw(dc);
}
