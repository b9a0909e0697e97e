// Painting: retained surfaces, WM_ERASEBKGND with the parent's pixels beneath, drawing
// outside WM_PAINT that stays, memory DCs, and the first GDI calls.
#include <QApplication>
#include <QImage>

#include "mfc_test_util.h"

#include "mfc/core/host_widget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace vl::mfc::test;

namespace {

// Creates windows, lets them erase and paint, and reads their pixels back; the GDI tests do the
// same on bitmaps in memory. The small window classes fill themselves with known colours and count
// their paints. Invalidating only marks an area, so a test either pumps messages until a counter
// has grown or calls UpdateWindow before it looks. What was drawn stays on the window's surface
// between messages, so the colour of a pixel tells which drawing came last.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kGreen = RGB(0, 160, 0);

// Fills its left half blue and its right half green, so a pixel's colour tells which part of the
// window it came from.
class CTwoTone : public CWnd {
public:
    int m_paints = 0;

protected:
    void OnPaint()
    {
        // Constructing the paint DC also marks the update area as painted. Without it the window
        // would keep being asked to paint.
        CPaintDC dc(this);
        ++m_paints;
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(0, 0, r.Width() / 2, r.Height(), kBlue);
        // The right part takes what the halving left over, so an odd width has no gap: 101 splits
        // into 50 and 51.
        dc.FillSolidRect(r.Width() / 2, 0, r.Width() - r.Width() / 2, r.Height(), kGreen);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTwoTone, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// A child with no background of its own that keeps what its erase DC showed.
class CSeeThrough : public CWnd {
public:
    // Starts as a value that no pixel has, so a missing erase cannot pass for a colour.
    COLORREF m_left = CLR_INVALID;
    COLORREF m_right = CLR_INVALID;
    // Declared before the DC and so destroyed after it: a bitmap cannot be deleted while it is
    // selected into a DC.
    CBitmap m_captureBitmap;
    CDC m_capture;
    int m_erases = 0;

protected:
    BOOL OnEraseBkgnd(CDC* pDC)
    {
        ++m_erases;
        CRect r;
        GetClientRect(&r);
        // Samples near both edges, before anything is drawn. In a child 40 wide these are x = 2
        // and x = 37, one on each side of the parent's boundary.
        m_left = pDC->GetPixel(2, r.Height() / 2);
        m_right = pDC->GetPixel(r.Width() - 3, r.Height() / 2);
        // The copy's DC and bitmap are made on the first erase and used again by later ones.
        if (!m_capture.GetSafeHdc()) {
            m_capture.CreateCompatibleDC(pDC);
            m_captureBitmap.CreateCompatibleBitmap(pDC, r.Width(), r.Height());
            m_capture.SelectObject(&m_captureBitmap);
        }
        m_capture.BitBlt(0, 0, r.Width(), r.Height(), pDC, 0, 0, SRCCOPY);
        // Says that the background is taken care of, so nothing is filled in over the parent's
        // pixels.
        return TRUE;
    }
    // Draws nothing, but the paint DC has to be made and released for the update area to be
    // cleared.
    void OnPaint() { CPaintDC dc(this); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSeeThrough, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

LPCWSTR NoBackgroundClass()
{
    // A class with no background brush: whatever a window of it shows comes from its own handlers
    // or from beneath.
    static LPCWSTR name = AfxRegisterWndClass(0);
    return name;
}

} // namespace

TEST(PaintTest, ChildEraseSeesTheParentsPixelsBeneath)
{
    CTwoTone parent;
    ASSERT_TRUE(parent.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 30, 30, 200, 100, nullptr,
                                nullptr));
    CSeeThrough child;
    // Straddles the parent's colour boundary at x = 100.
    ASSERT_TRUE(child.Create(NoBackgroundClass(), L"", WS_VISIBLE, CRect(80, 20, 120, 60), &parent, 1));
    ASSERT_TRUE(PumpUntil([&] { return child.m_erases > 0; }));
    EXPECT_EQ(child.m_left, kBlue);
    EXPECT_EQ(child.m_right, kGreen);
    // Nothing drawn over it: the child shows the parent through.
    EXPECT_EQ(SurfacePixel(child, 2, 20), kBlue);
    // The child starts at 80 in the parent, so its x = 37 is the parent's 117, right of the
    // boundary at 100.
    EXPECT_EQ(SurfacePixel(child, 37, 20), kGreen);
    EXPECT_EQ(child.m_capture.GetPixel(0, 0), kBlue);
    EXPECT_EQ(child.m_capture.GetPixel(39, 39), kGreen);

    // Invalidating the parent repaints the child over it (no WS_CLIPCHILDREN).
    int erases = child.m_erases;
    // Only the parent is marked; the child's counter can grow only because the parent's area
    // beneath it was repainted.
    parent.Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return child.m_erases > erases; }));
    parent.DestroyWindow();
}

TEST(PaintTest, ClientDcDrawingOutsidePaintStays)
{
    CTwoTone wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 60, 60, 100, 80, nullptr, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_paints > 0; }));
    {
        // The inner block releases the DC before the surface is read.
        CClientDC dc(&wnd);
        dc.FillSolidRect(10, 10, 20, 20, kRed);
        // FillSolidRect leaves its colour behind as the DC's background colour.
        EXPECT_EQ(dc.GetBkColor(), kRed);
    }
    EXPECT_EQ(SurfacePixel(wnd, 15, 15), kRed);
    // Gives a repaint that might still be waiting the time to run. The count of 1 below shows that
    // none came, so the red survived because it is kept.
    PumpMessages(100);
    EXPECT_EQ(SurfacePixel(wnd, 15, 15), kRed);
    EXPECT_EQ(SurfacePixel(wnd, 5, 5), kBlue);
    int paints = wnd.m_paints;
    EXPECT_EQ(paints, 1);

    // What the screen shows holds it too.
    std::string png = ::testing::TempDir() + "vlmfc-clientdc.png";
    ASSERT_TRUE(SaveWindowPng(wnd, png));
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(15, 15), qRgb(255, 0, 0));
    std::remove(png.c_str());

    // Until the window is painted over.
    wnd.Invalidate(FALSE);
    // Paints at once, without pumping, so the counter can be compared right away.
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.m_paints, paints + 1);
    EXPECT_EQ(SurfacePixel(wnd, 15, 15), kBlue);
    wnd.DestroyWindow();
}

TEST(PaintTest, AHiddenWindowTakesPixelsOnlyOnceDrawnOnOrShown)
{
    CTwoTone drawnOn, shown;
    for (CTwoTone* w : {&drawnOn, &shown})
        ASSERT_TRUE(w->CreateEx(0, NoBackgroundClass(), L"", WS_POPUP, 60, 60, 100, 80, nullptr, nullptr));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 30), &shown, 1));
    for (HWND h : {drawnOn.m_hWnd, shown.m_hWnd, child.m_hWnd})
        EXPECT_FALSE(HasSurface(h));
    // Resized while hidden and before any drawing: the new size must count later, yet no surface
    // may be made for it now.
    for (CTwoTone* w : {&drawnOn, &shown})
        w->SetWindowPos(nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages(50);
    EXPECT_FALSE(HasSurface(drawnOn));
    EXPECT_EQ(drawnOn.m_paints, 0);

    // Drawn on while hidden: the drawing stays on white, at the size the window has now.
    {
        CClientDC dc(&drawnOn);
        dc.FillSolidRect(10, 10, 20, 20, kRed);
    }
    EXPECT_TRUE(HasSurface(drawnOn));
    EXPECT_EQ(SurfacePixel(drawnOn, 15, 15), kRed);
    // This point lies outside the old 100 x 80 and inside the new 120 x 90. It is white because
    // the window's own painting has not run.
    EXPECT_EQ(SurfacePixel(drawnOn, 115, 85), RGB(255, 255, 255));

    // Shown: painted whole at its new size, its child with it.
    shown.ShowWindow(SW_SHOWNA);
    ASSERT_TRUE(PumpUntil([&] { return shown.m_paints > 0; }));
    EXPECT_TRUE(HasSurface(shown));
    EXPECT_TRUE(HasSurface(child));
    // At 120 wide the colours meet at x = 60, and row 85 exists only at the new height.
    EXPECT_EQ(SurfacePixel(shown, 50, 85), kBlue);
    EXPECT_EQ(SurfacePixel(shown, 115, 85), kGreen);
    drawnOn.DestroyWindow();
    shown.DestroyWindow();
}

TEST(PaintTest, PaintDcIsClippedToTheInvalidArea)
{
    CTwoTone wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_paints > 0; }));
    {
        CClientDC dc(&wnd);
        // Covers everything in red, so what the next paint touches can be told from what it
        // leaves.
        dc.FillSolidRect(0, 0, 100, 80, kRed);
    }
    CRect part(0, 0, 10, 10);
    wnd.InvalidateRect(&part, FALSE);
    RECT update;
    EXPECT_TRUE(wnd.GetUpdateRect(&update));
    EXPECT_EQ(CRect(update), part);
    // The handler fills the whole client area, but its DC is clipped to the 10 x 10 corner, so 5,
    // 5 turns blue and 20, 20 stays red.
    wnd.UpdateWindow();
    EXPECT_EQ(SurfacePixel(wnd, 5, 5), kBlue);
    EXPECT_EQ(SurfacePixel(wnd, 20, 20), kRed);
    // The paint DC cleared the update area, so there is nothing left to report.
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
    wnd.DestroyWindow();
}

TEST(GdiTest, LinesRectanglesPixelsAndBlits)
{
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&mem, 40, 30));
    // The bitmap that was there before is kept, because it has to be selected back before this one
    // can be deleted.
    CBitmap* old = mem.SelectObject(&bmp);
    ASSERT_NE(old, nullptr);
    // A bitmap in a DC cannot be deleted underneath it.
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(bmp.GetBitmapDimension(), CSize(40, 30));

    mem.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, kRed);
    CPen* oldPen = mem.SelectObject(&pen);
    mem.MoveTo(0, 5);
    mem.LineTo(10, 5);
    EXPECT_EQ(mem.GetPixel(0, 5), kRed);
    EXPECT_EQ(mem.GetPixel(9, 5), kRed);
    EXPECT_EQ(mem.GetPixel(10, 5), RGB(255, 255, 255));  // the end point is left out
    CBrush fill(kGreen);
    CBrush* oldBrush = mem.SelectObject(&fill);
    // The right and bottom edges are left out, so the outline runs from 20 to 29 across and 10 to
    // 19 down. The pen draws the outline and the brush fills it.
    mem.Rectangle(20, 10, 30, 20);
    EXPECT_EQ(mem.GetPixel(20, 10), kRed);
    EXPECT_EQ(mem.GetPixel(29, 19), kRed);
    EXPECT_EQ(mem.GetPixel(25, 15), kGreen);
    EXPECT_EQ(mem.GetPixel(30, 20), RGB(255, 255, 255));
    CBrush frame(kBlue);
    CRect fr(0, 20, 10, 30);
    // Draws a border one pixel wide with the brush and leaves the inside as it was.
    mem.FrameRect(&fr, &frame);
    EXPECT_EQ(mem.GetPixel(0, 20), kBlue);
    EXPECT_EQ(mem.GetPixel(5, 25), RGB(255, 255, 255));
    EXPECT_EQ(mem.SetPixel(39, 29, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(mem.GetPixel(39, 29), RGB(1, 2, 3));
    // Column 40 is one past the bitmap's last, so there is no pixel to report.
    EXPECT_EQ(mem.GetPixel(40, 0), CLR_INVALID);

    // A viewport origin moves what logical coordinates mean.
    mem.SetViewportOrg(10, 10);
    // With the origin at 10, 10 this is device pixel 0, 5, the start of the red line.
    EXPECT_EQ(mem.GetPixel(-10, -5), kRed);
    mem.SetViewportOrg(0, 0);

    CDC other;
    other.CreateCompatibleDC(&mem);
    CBitmap otherBmp;
    otherBmp.CreateCompatibleBitmap(&mem, 40, 30);
    other.SelectObject(&otherBmp);
    EXPECT_TRUE(other.BitBlt(0, 0, 40, 30, &mem, 0, 0, SRCCOPY));
    EXPECT_EQ(other.GetPixel(25, 15), kGreen);
    // Whitening needs no source, so a null one is accepted. It also prepares the next step.
    EXPECT_TRUE(other.BitBlt(0, 0, 40, 30, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(other.GetPixel(25, 15), RGB(255, 255, 255));
    // Combining with white by AND leaves the source unchanged, so green comes back only because
    // the target was whitened first.
    EXPECT_TRUE(other.BitBlt(0, 0, 40, 30, &mem, 0, 0, SRCAND));
    EXPECT_EQ(other.GetPixel(25, 15), kGreen);

    // The pen, brush and bitmap leave the DC before their objects are destroyed.
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);
    mem.SelectObject(old);
    // Detach takes the handle away from the object, so its destructor does not delete the bitmap a
    // second time.
    EXPECT_TRUE(DeleteObject(bmp.Detach()));
}

TEST(GdiTest, DrawTextAlignsAndMeasures)
{
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&mem, 200, 40);
    mem.SelectObject(&bmp);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(120, L"宋体"));
    LOGFONTW lf;
    font.GetLogFont(&lf);
    // The size is given in tenths of a point: 12 points at 96 dots per inch are 12 * 96 / 72 = 16
    // pixels. The minus sign says that this is the height of the characters, not of the whole
    // line.
    EXPECT_EQ(lf.lfHeight, -16);
    mem.SelectObject(&font);

    // Draws the text afresh on white and returns the first and last columns holding a pixel that
    // is not white, or -1 for both when nothing was drawn.
    auto inkColumns = [&](UINT format) {
        mem.FillSolidRect(0, 0, 200, 40, RGB(255, 255, 255));
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(RGB(0, 0, 0));
        CRect r(0, 0, 200, 40);
        mem.DrawText(CString(L"Win中"), &r, format | DT_SINGLELINE);
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 40; ++y)
                if (mem.GetPixel(x, y) != RGB(255, 255, 255)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    // One inked pixel is enough for a column, so the rest of it is skipped.
                    break;
                }
        return std::pair(first, last);
    };
    auto left = inkColumns(DT_LEFT);
    auto centre = inkColumns(DT_CENTER | DT_VCENTER);
    auto right = inkColumns(DT_RIGHT);
    ASSERT_GE(left.first, 0);
    EXPECT_LT(left.first, 5);
    EXPECT_GT(right.second, 190);
    // The middle of the ink should lie near the middle of the 200 columns; the margin allows for
    // blank space around the glyphs.
    EXPECT_NEAR((centre.first + centre.second) / 2, 100, 6);

    CRect calc(0, 0, 0, 0);
    // With DT_CALCRECT nothing is drawn: the empty rectangle grows to the size of the text, and
    // the height is returned as well.
    int h = mem.DrawText(CString(L"Win中"), &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(calc.Width(), 20);
    EXPECT_EQ(calc.Height(), h);
    CSize extent = mem.GetTextExtent(CString(L"Win中"));
    EXPECT_EQ(extent.cx, calc.Width());

    // An ellipsis keeps long text inside its rectangle.
    mem.FillSolidRect(0, 0, 200, 40, RGB(255, 255, 255));
    CRect narrow(0, 0, 60, 40);
    mem.DrawText(CString(L"a rather long line of text"), &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    // Everything right of the rectangle must still be white. ASSERT stops at the first stray pixel
    // instead of reporting up to 5600 of them.
    for (int y = 0; y < 40; ++y)
        for (int x = 60; x < 200; ++x)
            ASSERT_EQ(mem.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
}

namespace {

// Fills its whole client area with a colour that a test can change, so a pixel shows whether a
// paint came before or after the change.
class CPanel : public CWnd {
public:
    COLORREF m_color = kRed;
    int m_paints = 0;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        ++m_paints;
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, m_color);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanel, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// A label with a transparent background: no erase of its own, text drawn over what lies
// beneath.
class CClearLabel : public CWnd {
public:
    int m_paints = 0;

protected:
    // Claims that the erase is done without drawing, which leaves the parent's pixels beneath the
    // text.
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint()
    {
        CPaintDC dc(this);
        ++m_paints;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(2, 2, CString(L"Label"));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClearLabel, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

int DarkPixels(HWND hwnd, int width, int height)
{
    int dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = SurfacePixel(hwnd, x, y);
            // All three channels must be low, so black text counts while a plain red or blue
            // background does not.
            if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80)
                ++dark;
        }
    return dark;
}

} // namespace

TEST(PaintTest, AChildPaintedWithoutEraseShowsItsParentsFreshPixels)
{
    CPanel panel;
    ASSERT_TRUE(panel.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 30, 30, 200, 100, nullptr,
                               nullptr));
    CClearLabel label;
    CRect at(20, 20, 120, 50);
    ASSERT_TRUE(label.Create(NoBackgroundClass(), L"", WS_VISIBLE, at, &panel, 1));
    ASSERT_TRUE(PumpUntil([&] { return label.m_paints > 0; }));
    // A spot near the lower right corner, away from the text, where only the panel shows.
    EXPECT_EQ(SurfacePixel(label, 95, 25), kRed);
    int dark = DarkPixels(label, 100, 30);
    EXPECT_GT(dark, 0);

    // The panel changes colour and repaints under the label without erasing.
    panel.m_color = kBlue;
    int paints = label.m_paints;
    // Marks the label's area on the panel alone and without an erase. The label has to follow
    // because what lies beneath it changed.
    panel.InvalidateRect(&at, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return label.m_paints > paints; }));
    EXPECT_EQ(SurfacePixel(label, 95, 25), kBlue);
    EXPECT_EQ(SurfacePixel(label, 1, 1), kBlue);
    // The text stays on top, no more and no less of it.
    EXPECT_EQ(DarkPixels(label, 100, 30), dark);
    panel.DestroyWindow();
}

TEST(PaintTest, RedrawOffAndALockedWindowHoldPaintingUntilReleased)
{
    enum class Hold { Redraw, Lock };
    for (Hold hold : {Hold::Redraw, Hold::Lock}) {
        SCOPED_TRACE(hold == Hold::Redraw ? "WM_SETREDRAW" : "LockWindowUpdate");
        CPanel panel;
        ASSERT_TRUE(panel.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 30, 30, 100, 60, nullptr,
                                   nullptr));
        CPanel inner;
        ASSERT_TRUE(inner.Create(NoBackgroundClass(), L"", WS_VISIBLE, CRect(10, 10, 40, 40), &panel, 1));
        ASSERT_TRUE(PumpUntil([&] { return panel.m_paints > 0 && inner.m_paints > 0; }));
        int paints = panel.m_paints;
        int innerPaints = inner.m_paints;
        if (hold == Hold::Redraw)
            panel.SetRedraw(FALSE);
        else
            ASSERT_TRUE(panel.LockWindowUpdate());
        panel.m_color = kGreen;
        panel.Invalidate();
        // The hold is placed on the panel only, so this checks that a child inside it is held back
        // too.
        inner.Invalidate();
        PumpMessages(60);
        // Neither waiting messages nor a direct request to paint may get past the hold.
        panel.UpdateWindow();
        EXPECT_EQ(panel.m_paints, paints);
        EXPECT_EQ(inner.m_paints, innerPaints);
        // Outside the inner panel and still in the old colour, although the new one is already
        // set.
        EXPECT_EQ(SurfacePixel(panel, 80, 50), kRed);

        if (hold == Hold::Redraw) {
            panel.SetRedraw(TRUE);
        } else {
            // Only one window is locked at a time.
            EXPECT_FALSE(inner.LockWindowUpdate());
            panel.UnlockWindowUpdate();
        }
        // No new invalidation follows the release: the areas marked during the hold must have been
        // kept for it.
        ASSERT_TRUE(PumpUntil([&] { return panel.m_paints > paints && inner.m_paints > innerPaints; }));
        EXPECT_EQ(SurfacePixel(panel, 80, 50), kGreen);
        panel.DestroyWindow();
    }
}

namespace {

// A child with its class's white background and nothing painted over it.
class CErased : public CWnd {
public:
    int m_paints = 0;

protected:
    void OnPaint()
    {
        // Beginning the paint is what has the class's white brush erase the area; nothing is drawn
        // on top.
        CPaintDC dc(this);
        ++m_paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CErased, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    // A window DC starts at the window's corner and reaches its scroll bars, which the client
    // coordinates used elsewhere do not.
    HDC dc = GetWindowDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

} // namespace

// An erase asked for on the wide client must not reach into the bar that took part of it.
TEST(PaintTest, AnEraseWaitingWhenTheClientShrinksStaysInTheNewClient)
{
    struct Case {
        int bar;
        POINT inBar;       // window coordinates, in the bar's track
        POINT clientEdge;  // client coordinates, the last pixel of the new client beside the bar
    };
    // The child is 120 x 80 and the expected bar is 17 thick, so the client shrinks to 103 wide or
    // 63 high, and its last pixel is 102 or 62.
    const Case cases[] = {
        {SB_VERT, {112, 40}, {102, 40}},
        {SB_HORZ, {40, 72}, {40, 62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar == SB_VERT ? "vertical bar" : "horizontal bar");
        CPanel panel;
        ASSERT_TRUE(panel.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 30, 30, 200, 120, nullptr,
                                   nullptr));
        CErased child;
        ASSERT_TRUE(child.Create(mfctest::PlainClass(), L"", WS_VISIBLE, CRect(10, 10, 130, 90), &panel, 1));
        ASSERT_TRUE(PumpUntil([&] { return panel.m_paints > 0 && child.m_paints > 0; }));
        // Lets the first paints settle, so the counter read next does not grow because of them.
        PumpMessages(30);

        int paints = child.m_paints;
        // The order matters: the erase is asked for on the full client, and the bar appears before
        // any message is pumped, so the waiting area is larger than the client it will meet.
        child.Invalidate(TRUE);
        ShowScrollBar(child, c.bar, TRUE);
        ASSERT_TRUE(PumpUntil([&] { return child.m_paints > paints; }));
        PumpMessages(30);
        // Red is the panel beneath. Finding it here would mean that the erase had reached into the
        // bar.
        EXPECT_NE(WindowPixel(child, c.inBar.x, c.inBar.y), kRed);
        EXPECT_EQ(SurfacePixel(child, c.clientEdge.x, c.clientEdge.y), RGB(255, 255, 255));
        panel.DestroyWindow();
    }
}

// A window's pixels reach its Qt surface on the painting thread also for an update region of
// several rectangles: under such a clip Qt hands the copy to a pool of threads, whose making
// the first paint of a start waited for. In a process of its own, where no other test has
// made them.
TEST(PaintDeathTest, AnUpdateOfSeveralRectanglesIsCopiedWithoutAPoolOfThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two bands leave 60 rows free between them, so the region stays two rectangles instead of
    // merging into one. The child exits with 1 also when the host widget was not found, so a
    // failed search cannot pass as success.
    EXPECT_EXIT(
        {
            CTwoTone wnd;
            wnd.CreateEx(0, NoBackgroundClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr);
            PumpUntil([&] { return wnd.m_paints > 0; });
            vl::mfc::core::HostWidget* host = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = dynamic_cast<vl::mfc::core::HostWidget*>(w); h && h->Hwnd() == wnd.m_hWnd)
                    host = h;
            if (host)
                host->repaint(QRegion(0, 0, 300, 120) + QRegion(0, 180, 300, 120));
            std::exit(host && mfctest::PooledThreads() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
