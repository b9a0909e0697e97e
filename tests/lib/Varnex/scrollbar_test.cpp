// The scroll-bar skin: the stored scroll state behind the layer's eight calls, the bar's hit
// test and drawing from the skin image, holding arrows and the thumb (synthetic mouse input,
// repeat timers driven by hand), and handing the bars back to the layer.
#include "SkinScrollBar.h"
#include "common/skin_fake.h"

#include "mfc/controls.h"

#include <gtest/gtest.h>

#include <map>

using namespace vxtest;

namespace {

// The skin image: every 16 x 16 cell one solid colour, magenta between the cells.
constexpr COLORREF kTrack = RGB(240, 240, 240);
// Neither colour occurs among the computed ones in CellColour, so a pixel count can tell track and
// grip from arrows and thumb.
constexpr COLORREF kGrip = RGB(0, 200, 0);

// The tests read a cell's place back from one pixel. Column 0 is the upper arrow, 1 the lower
// arrow, 2 the thumb of the vertical bar; the row is the state, 0 normal, 1 hot, 2 pressed. Cell
// (1, 2), the pressed lower arrow, is RGB(80, 90, 90). Grip and track keep one colour in every
// row.
COLORREF CellColour(int col, int row)
{
    if (col == 4)
        return kTrack;
    if (col == 3)
        return kGrip;
    return RGB(40 + 40 * col, 30 + 30 * row, 90);
}

// The caller owns the returned bitmap; the tests hand it to a CBitmapEx through Attach. The side
// of 111 is six cells and five gaps, 6 * 16 + 5 * 3, so cells start every 19 pixels. Only five
// columns are filled, and the rest of the width stays in the key colour.
HBITMAP MakeGrid()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, 111, 111);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    CDC* c = CDC::FromHandle(dc);
    c->FillSolidRect(0, 0, 111, 111, kKey);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 5; ++col)
            c->FillSolidRect(col * 19, row * 19, 16, 16, CellColour(col, row));
    ::SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

struct Scroll {
    HWND hwnd;
    UINT msg;
    int code;
    int pos;
};
// One list for all recorded windows, in order of arrival. SetUp empties it, and tests clear it
// between two gestures to compare exact sequences.
std::vector<Scroll> g_scrolls;
// Holds the procedure that Record replaced, by window. Windows of the VxScrolled class have no
// entry, since RecordingProc is already their class procedure.
std::map<HWND, WNDPROC> g_prev;

// Serves both as class procedure and as subclass. A window found in g_prev goes on to the
// procedure it had before, any other to DefWindowProcW, so recording swallows no message.
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_VSCROLL || m == WM_HSCROLL)
        g_scrolls.push_back({h, m, LOWORD(w), int(short(HIWORD(w)))});
    auto it = g_prev.find(h);
    if (it != g_prev.end())
        return CallWindowProcW(it->second, h, m, w, l);
    return DefWindowProcW(h, m, w, l);
}

// Registers the class at the first call and only then, as the atom is a function static. If
// registration fails the result is null in every later call too, and the ASSERT on the window in
// SetUp reports it.
LPCWSTR ScrolledClass()
{
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = L"VxScrolled";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        return RegisterClassW(&wc);
    }();
    return atom ? L"VxScrolled" : nullptr;
}

// Records the scroll messages of any window by subclassing it in front of what it has.
void Record(HWND hwnd)
{
    g_prev[hwnd] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
}

// Gives only the codes, in order, so that a whole gesture compares with one vector. Messages of
// the other bar are left out, but not those of other windows.
std::vector<int> Codes(UINT msg = WM_VSCROLL)
{
    std::vector<int> out;
    for (const Scroll& s : g_scrolls)
        if (s.msg == msg)
            out.push_back(s.code);
    return out;
}

SCROLLINFO Info(HWND hwnd, int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, bar, &si);
    return si;
}

// Leaves out SIF_DISABLENOSCROLL, so a range that fits its page hides the bar and changes the
// client width; tests that press the bar afterwards need a range longer than the page.
void SetInfo(HWND hwnd, int bar, int min, int max, UINT page, int pos)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, TRUE);
}

class ScrollBarSkin : public ::testing::Test {
protected:
    // The ranges are set before skinning, and several tests press the bar without setting them
    // again, so they rely on the skin taking over 0..99 with page 10 from the layer.
    void SetUp() override
    {
        g_scrolls.clear();
        g_prev.clear();
        InstallScrollBarHooks();
        image.Attach(MakeGrid());
        wnd = host.Child(ScrolledClass(), WS_VSCROLL | WS_HSCROLL, 20, 20, 200, 150, 1);
        ASSERT_TRUE(wnd);
        SetInfo(wnd, SB_VERT, 0, 99, 10, 0);
        SetInfo(wnd, SB_HORZ, 0, 99, 10, 0);
        ASSERT_TRUE(SkinScrollBar(wnd, &image));
        kit::PumpMessages(20);
    }
    // Runs even when an ASSERT in SetUp failed, hence the IsWindow check on a handle that may be
    // null. The window goes first, while the hooks and the image member still exist.
    void TearDown() override
    {
        if (IsWindow(wnd))
            DestroyWindow(wnd);
        RemoveScrollBarHooks();
    }
    // The client area excludes the bars, so this is also the x at which the vertical bar begins.
    // It grows by the bar's width once the bar is hidden, so it has to be asked for again after
    // each change.
    int ClientW() const
    {
        RECT r;
        GetClientRect(wnd, &r);
        return r.right;
    }
    int ClientH() const
    {
        RECT r;
        GetClientRect(wnd, &r);
        return r.bottom;
    }
    // Client coordinates of a point on the vertical bar, `y` down from its top.
    int VBarX() const { return ClientW() + 8; }
    // The window's column through the vertical bar's middle, top to bottom.
    std::vector<COLORREF> VBarColumn()
    {
        SendMessageW(wnd, WM_NCPAINT, 1, 0);
        std::vector<COLORREF> out;
        for (int y = 0; y < ClientH(); ++y)
            out.push_back(WindowPixel(wnd, ClientW() + 8, y));
        return out;
    }
    // Stops the repeat timers the press set, so that the test drives them.
    void StopTimers()
    {
        KillTimer(wnd, 0xFFFD);
        KillTimer(wnd, 0xFFFE);
    }
    // Delivers one timer message synchronously. The handler may start a real timer in response, as
    // 0xFFFD does with 0xFFFE, and that one is stopped again so that only ticks sent by the test
    // count.
    void Tick(UINT_PTR id)
    {
        SendMessageW(wnd, WM_TIMER, id, 0);
        StopTimers();
    }

    Spy host{400, 300, {}};
    CBitmapEx image;
    HWND wnd = nullptr;
};

// The highest position is nMax - (page - 1), with a page of 0 taken as 1. For 0..100 and page 10
// this is 100 - 9 = 91, so 95 is stored as 91.
TEST_F(ScrollBarSkin, PositionIsClampedToRangeLessPage)
{
    struct Case {
        int min, max;
        UINT page;
        int pos, stored;
    } cases[] = {
        {0, 100, 10, 95, 91},   // the last page ends at nMax
        {0, 100, 10, -5, 0},
        {0, 100, 0, 150, 100},  // no page counts as one
        {5, 50, 0, 2, 5},
        {10, 3, 0, 7, 10},      // nMax below nMin becomes nMin
    };
    for (const Case& c : cases) {
        SetInfo(wnd, SB_VERT, c.min, c.max, c.page, c.pos);
        EXPECT_EQ(Info(wnd, SB_VERT).nPos, c.stored) << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos;
    }
    // 0..9 holds ten units, 9 - 0 + 1, so a page of 50 becomes 10.
    SetInfo(wnd, SB_VERT, 0, 9, 50, 0);
    EXPECT_EQ(Info(wnd, SB_VERT).nPage, 10u) << "the page is cut to the range";
}

// These two calls bypass the clamping that SetScrollInfo does: 500 stays 500 in a range of 0..99,
// and a range of 40..20 is kept reversed. SetScrollPos returns the position before the call, which
// is why the second one gives 500.
TEST_F(ScrollBarSkin, SetScrollPosAndRangeStoreUnchecked)
{
    EXPECT_EQ(SetScrollPos(wnd, SB_VERT, 500, FALSE), 0);
    EXPECT_EQ(GetScrollPos(wnd, SB_VERT), 500) << "beyond nMax, stored unchanged";
    EXPECT_EQ(SetScrollPos(wnd, SB_VERT, 3, TRUE), 500);
    EXPECT_TRUE(SetScrollRange(wnd, SB_HORZ, 40, 20, FALSE));
    int lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(wnd, SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 40);
    EXPECT_EQ(hi, 20);
    // SB_CTL names a scroll-bar control, not a bar of the window, so both calls refuse it with 0
    // and FALSE.
    EXPECT_EQ(SetScrollPos(wnd, SB_CTL, 4, FALSE), 0);
    EXPECT_FALSE(SetScrollRange(wnd, SB_CTL, 0, 4, FALSE));
}

TEST_F(ScrollBarSkin, EmptyRangeHidesTheBar)
{
    ASSERT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL);
    const int before = ClientW();
    EXPECT_TRUE(SetScrollRange(wnd, SB_VERT, 0, 0, TRUE));
    EXPECT_FALSE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(ClientW(), before + GetSystemMetrics(SM_CXVSCROLL)) << "the frame was recalculated";
    // Showing by hand works although the range is still 0..0; the emptiness is acted on when the
    // range is set, not when the bar is shown.
    EXPECT_TRUE(ShowScrollBar(wnd, SB_VERT, TRUE));
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(ClientW(), before);
}

// The bar is needed once the range has more units than the page. 0..9 has ten and fits a page of
// 10, while 0..10 has eleven and brings the bar back.
TEST_F(ScrollBarSkin, BarFollowsTheNeedToScrollUnlessAskedToStay)
{
    const int shown = ClientW();
    SetInfo(wnd, SB_VERT, 0, 9, 10, 0);  // all of it fits
    EXPECT_FALSE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(ClientW(), shown + GetSystemMetrics(SM_CXVSCROLL));
    SetInfo(wnd, SB_VERT, 0, 10, 10, 0);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(ClientW(), shown);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = 5;
    si.nPage = 10;
    SetScrollInfo(wnd, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL) << "kept, with its arrows disabled";
    // The lower arrow is pressed where it is still drawn. Not even SB_ENDSCROLL may arrive, since
    // a disabled arrow never becomes the held part.
    kit::MouseDown(wnd, VBarX(), ClientH() - 8);
    kit::MouseUp(wnd, VBarX(), ClientH() - 8);
    EXPECT_TRUE(g_scrolls.empty());
}

// Success depends on the bar, the structure size and the mask: a single requested field is enough,
// but a mask of 0 asks for nothing and fails.
TEST_F(ScrollBarSkin, GetScrollInfoAnswersOnlyTheWindowBars)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    EXPECT_FALSE(GetScrollInfo(wnd, SB_CTL, &si));
    si.cbSize = 20;
    EXPECT_FALSE(GetScrollInfo(wnd, SB_VERT, &si)) << "a structure of another size";
    SCROLLINFO pos;
    pos.fMask = SIF_POS;
    EXPECT_TRUE(GetScrollInfo(wnd, SB_VERT, &pos));
    SCROLLINFO none;
    none.fMask = 0;
    EXPECT_FALSE(GetScrollInfo(wnd, SB_VERT, &none));
}

TEST_F(ScrollBarSkin, HitTestFindsBarsAndSizeBox)
{
    RECT wr;
    GetWindowRect(wnd, &wr);
    POINT o{0, 0};
    ClientToScreen(wnd, &o);
    // WM_NCHITTEST takes screen coordinates, so the client origin is added to each point. Points
    // at or beyond ClientW() and ClientH() fall on the bars, and beyond both on the corner where
    // they meet.
    auto hit = [&](int x, int y) { return SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(o.x + x, o.y + y)); };
    EXPECT_EQ(hit(ClientW() + 5, 40), HTVSCROLL);
    EXPECT_EQ(hit(40, ClientH() + 5), HTHSCROLL);
    EXPECT_EQ(hit(ClientW() + 5, ClientH() + 5), HTGROWBOX);
    EXPECT_EQ(hit(40, 40), HTCLIENT);
}

// Only a 0xFFFE tick with the pointer on the arrow scrolls. The counts run 1 after the press, 3
// after two repeats, still 3 with the pointer away, 4 after its return, and 5 with the final
// SB_ENDSCROLL.
TEST_F(ScrollBarSkin, HoldingAnArrowRepeatsWhileThePointerStaysOnIt)
{
    const int x = VBarX(), down = ClientH() - 8;
    kit::MouseDown(wnd, x, down);
    StopTimers();
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEDOWN})) << "one at once";
    Tick(0xFFFD);
    EXPECT_EQ(Codes().size(), 1u) << "the first repeat timer only starts the second";
    Tick(0xFFFE);
    Tick(0xFFFE);
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}));
    kit::MouseMove(wnd, 40, 40);  // off the arrow: the repeat pauses, the part stays held
    Tick(0xFFFE);
    EXPECT_EQ(Codes().size(), 3u);
    kit::MouseMove(wnd, x, down);
    Tick(0xFFFE);
    EXPECT_EQ(Codes().size(), 4u) << "back on the arrow, the repeat resumes";
    kit::MouseUp(wnd, x, down);
    EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
    Tick(0xFFFE);
    EXPECT_EQ(Codes().size(), 5u) << "released: the timer stops itself";
    EXPECT_EQ(GetCapture(), nullptr);
}

// The one test that lets the real timers run. It looks after 200 ms, well inside the first delay,
// and then waits up to 3 seconds for four messages, so a slow machine does not fail it.
TEST_F(ScrollBarSkin, RepeatTimersRunAfter300ThenEvery40Milliseconds)
{
    kit::MouseDown(wnd, VBarX(), 4);
    kit::PumpMessages(200);
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEUP})) << "nothing repeats before 300 ms";
    EXPECT_TRUE(kit::PumpUntil([] { return Codes().size() >= 4; }, 3000));
    kit::MouseUp(wnd, VBarX(), 4);
    EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
}

TEST_F(ScrollBarSkin, TrackPressPagesTowardsThePointer)
{
    const int x = VBarX();
    // At position 0 the thumb lies at the top of the track, so a point 30 pixels above the bar's
    // lower end is past it but still short of the lower arrow, and pages down.
    kit::MouseDown(wnd, x, ClientH() - 30);
    StopTimers();
    kit::MouseUp(wnd, x, ClientH() - 30);
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
    g_scrolls.clear();
    // Moves the horizontal thumb far to the right, so that x = 25, just past the left arrow, lies
    // before it and pages up.
    SetScrollPos(wnd, SB_HORZ, 80, TRUE);
    kit::MouseDown(wnd, 25, ClientH() + 8);
    StopTimers();
    kit::MouseUp(wnd, 25, ClientH() + 8);
    EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarSkin, ThumbDragTracksThenReleasesWithPositionAndEnd)
{
    // Range 0..99, page 10: the thumb is the 10-pixel minimum at the track's start.
    const int x = VBarX(), arrow = GetSystemMetrics(SM_CYVSCROLL);
    kit::MouseDown(wnd, x, arrow + 3);
    EXPECT_TRUE(g_scrolls.empty()) << "taking the thumb sends nothing yet";
    kit::MouseMove(wnd, x, arrow + 3 + 40);
    kit::MouseMove(wnd, x, arrow + 3 + 60);
    kit::MouseUp(wnd, x, arrow + 3 + 60);
    ASSERT_EQ(Codes(), (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    // The positions are compared with each other and not with fixed numbers, as they depend on the
    // track length that the system's arrow size leaves.
    EXPECT_LT(g_scrolls[0].pos, g_scrolls[1].pos);
    EXPECT_EQ(g_scrolls[2].pos, g_scrolls[1].pos) << "the release gives the last track position";
    EXPECT_EQ(Info(wnd, SB_VERT).nTrackPos, g_scrolls[1].pos);
}

// For this window class the skin sends SB_THUMBPOSITION while dragging, where other windows get
// SB_THUMBTRACK. One move and the release therefore give two of them before SB_ENDSCROLL.
TEST_F(ScrollBarSkin, RichEditThumbDragSendsPositions)
{
    HWND rich = host.Child(L"RichEdit20W", WS_VSCROLL | ES_MULTILINE, 230, 20, 150, 150, 2);
    ASSERT_TRUE(rich);
    SetInfo(rich, SB_VERT, 0, 99, 10, 0);
    ASSERT_TRUE(SkinScrollBar(rich, &image));
    // The press needs a visible bar with a range, whatever the control did to either for its empty
    // text, so style and range are both set again after skinning.
    SetWindowLongPtrW(rich, GWL_STYLE, GetWindowLongPtrW(rich, GWL_STYLE) | WS_VSCROLL);
    SetInfo(rich, SB_VERT, 0, 99, 10, 0);
    Record(rich);
    RECT rc;
    GetClientRect(rich, &rc);
    const int x = rc.right + 8, y = GetSystemMetrics(SM_CYVSCROLL) + 3;
    kit::MouseDown(rich, x, y);
    kit::MouseMove(rich, x, y + 40);
    kit::MouseUp(rich, x, y + 40);
    EXPECT_EQ(Codes(), (std::vector<int>{SB_THUMBPOSITION, SB_THUMBPOSITION, SB_ENDSCROLL}));
    DestroyWindow(rich);
}

TEST_F(ScrollBarSkin, ThumbFillingItsTrackDragsToTheRangeStart)
{
    // Track of exactly the 10-pixel minimum thumb: no room to move it, no division by it.
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    // Without a horizontal bar the client height is the full 2 * arrow + 10, which leaves a track
    // of 10 pixels. The thumb takes all of it, and the drag of 6 pixels must report nMin, 0,
    // although the stored position is 50.
    HWND small = host.Child(ScrolledClass(), WS_VSCROLL, 230, 20, 60, 2 * arrow + 10, 3);
    SetInfo(small, SB_VERT, 0, 100, 1, 0);
    ASSERT_TRUE(SkinScrollBar(small, &image));
    SetScrollPos(small, SB_VERT, 50, FALSE);
    RECT rc;
    GetClientRect(small, &rc);
    kit::MouseDown(small, rc.right + 8, arrow + 2);
    kit::MouseMove(small, rc.right + 8, arrow + 8);
    kit::MouseUp(small, rc.right + 8, arrow + 8);
    ASSERT_FALSE(g_scrolls.empty());
    EXPECT_EQ(g_scrolls.front().code, SB_THUMBTRACK);
    EXPECT_EQ(g_scrolls.front().pos, 0);
    DestroyWindow(small);
}

TEST_F(ScrollBarSkin, PageAsLongAsTheRangeLeavesNoThumb)
{
    // nMin 1, nMax 10, nPage 10 can scroll by the bar's rule, but the thumb has no room.
    // It needs no scrolling either, so the bar is shown by hand.
    SetInfo(wnd, SB_VERT, 1, 10, 10, 1);
    ShowScrollBar(wnd, SB_VERT, TRUE);
    const std::vector<COLORREF> col = VBarColumn();
    EXPECT_EQ(std::count(col.begin(), col.end(), CellColour(2, 0)), 0) << "no thumb drawn";
    kit::MouseDown(wnd, VBarX(), 30);
    StopTimers();
    kit::MouseUp(wnd, VBarX(), 30);
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL})) << "the whole track is part 5";
}

// The length is track * page / range units, with a floor of 10. The range 0..98 has 99 units,
// equal to the track, so 99 * 24 / 99 = 24. For 0..9999 and page 1 the quotient is below one pixel
// and the floor applies.
TEST_F(ScrollBarSkin, ThumbLengthAndGrip)
{
    struct Case {
        int max;
        UINT page;
        int length;  // of the thumb, in pixels
        bool grip;
    } cases[] = {
        {9999, 1, 10, false},  // the minimum
        {98, 24, 24, false},   // grip only above 24 pixels
        {98, 40, 40, true},
    };
    // The vertical track is 99 pixels: a page of p in 0..98 gives a thumb of p pixels.
    ASSERT_EQ(ClientH() - 2 * GetSystemMetrics(SM_CYVSCROLL), 99);
    for (const Case& c : cases) {
        SetInfo(wnd, SB_VERT, 0, c.max, c.page, 0);
        const std::vector<COLORREF> col = VBarColumn();
        const int arrow = GetSystemMetrics(SM_CYVSCROLL);
        int thumb = 0;
        // Counts whatever is not track colour between the arrows, so grip pixels, which lie on the
        // thumb, belong to its length.
        for (int y = arrow; y < ClientH() - arrow; ++y)
            thumb += col[y] != kTrack ? 1 : 0;
        EXPECT_EQ(thumb, c.length) << "page " << c.page;
        EXPECT_EQ(std::count(col.begin(), col.end(), kGrip) > 0, c.grip) << "page " << c.page;
    }
}

// The lower arrow keeps its column while the row follows the state: 0 at rest, 1 with the pointer
// on it, 2 while held.
TEST_F(ScrollBarSkin, ArrowsDrawTheirStatesFromTheImage)
{
    std::vector<COLORREF> col = VBarColumn();
    EXPECT_EQ(col[8], CellColour(0, 0));
    EXPECT_EQ(col[ClientH() - 8], CellColour(1, 0));
    kit::MouseMove(wnd, VBarX(), ClientH() - 8);
    col = VBarColumn();
    EXPECT_EQ(col[ClientH() - 8], CellColour(1, 1)) << "hot";
    kit::MouseDown(wnd, VBarX(), ClientH() - 8);
    StopTimers();
    col = VBarColumn();
    EXPECT_EQ(col[ClientH() - 8], CellColour(1, 2)) << "pressed";
    kit::MouseUp(wnd, VBarX(), ClientH() - 8);
}

TEST_F(ScrollBarSkin, DisabledBarTakesNoPress)
{
    EXPECT_TRUE(EnableScrollBar(wnd, SB_VERT, ESB_DISABLE_BOTH));
    EXPECT_FALSE(EnableScrollBar(wnd, SB_VERT, ESB_DISABLE_BOTH)) << "nothing changed";
    kit::MouseDown(wnd, VBarX(), ClientH() - 8);
    kit::MouseUp(wnd, VBarX(), ClientH() - 8);
    EXPECT_TRUE(g_scrolls.empty());
    // SB_BOTH succeeds because the vertical bar does change back, even though the horizontal one
    // was enabled all along.
    EXPECT_TRUE(EnableScrollBar(wnd, SB_BOTH, ESB_ENABLE_BOTH));
    EXPECT_FALSE(EnableScrollBar(wnd, SB_CTL, ESB_DISABLE_BOTH));
}

// Both positions lie within their ranges, 77 below 181 and 12 below 46, so the layer's clamping
// cannot alter them and a difference would mean that state was lost on the way.
TEST_F(ScrollBarSkin, UnskinningHandsTheStateBackToTheLayer)
{
    SetInfo(wnd, SB_VERT, 0, 200, 20, 77);
    SetInfo(wnd, SB_HORZ, 0, 50, 5, 12);
    const auto skinProc = GetWindowLongPtrW(wnd, GWLP_WNDPROC);
    EXPECT_TRUE(UnSkinScrollBar(wnd));
    EXPECT_FALSE(UnSkinScrollBar(wnd)) << "not skinned any more";
    EXPECT_NE(GetWindowLongPtrW(wnd, GWLP_WNDPROC), skinProc);
    EXPECT_EQ(GetPropW(wnd, L"PROP_SkinSB"), nullptr);
    EXPECT_EQ(vl::mfc::GetScrollBarHandler(wnd), nullptr);
    const SCROLLINFO v = Info(wnd, SB_VERT), h = Info(wnd, SB_HORZ);
    EXPECT_EQ(v.nMax, 200);
    EXPECT_EQ(v.nPage, 20u);
    EXPECT_EQ(v.nPos, 77);
    EXPECT_EQ(h.nMax, 50);
    EXPECT_EQ(h.nPos, 12);
    // The layer's own rule again: a position beyond the range is clamped.
    SetScrollPos(wnd, SB_VERT, 500, FALSE);
    // 200 - (20 - 1) = 181, which also shows that the page was handed over.
    EXPECT_EQ(GetScrollPos(wnd, SB_VERT), 181);
}

TEST_F(ScrollBarSkin, WindowsWithoutTheSkinKeepTheLayerBehaviour)
{
    HWND plain = host.Child(ScrolledClass(), WS_VSCROLL, 230, 20, 100, 100, 4);
    SetInfo(plain, SB_VERT, 0, 99, 10, 0);
    SetScrollPos(plain, SB_VERT, 500, FALSE);
    // The layer clamps to 99 - (10 - 1) = 90, where a skinned window would keep 500.
    EXPECT_EQ(GetScrollPos(plain, SB_VERT), 90);
    EXPECT_EQ(vl::mfc::GetScrollBarHandler(plain), nullptr);
    DestroyWindow(plain);
    // With the interception removed the layer answers for skinned windows too.
    SetScrollPos(wnd, SB_VERT, 500, FALSE);
    EXPECT_EQ(GetScrollPos(wnd, SB_VERT), 500);
    // The window stays skinned here; only the route of the calls changes. The hooks are installed
    // again so that TearDown finds them as SetUp left them.
    RemoveScrollBarHooks();
    EXPECT_NE(GetScrollPos(wnd, SB_VERT), 500);
    InstallScrollBarHooks();
}

TEST_F(ScrollBarSkin, SkinningRefusesBadWindowsAndImages)
{
    // Clearing the error first keeps a value left by an earlier call from satisfying the check.
    SetLastError(0);
    EXPECT_FALSE(SkinScrollBar(nullptr, &image));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    HWND other = host.Child(ScrolledClass(), WS_VSCROLL, 230, 20, 100, 100, 5);
    CBitmapEx empty;
    SetLastError(0);
    EXPECT_FALSE(SkinScrollBar(other, &empty));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetPropW(other, L"PROP_SkinSB"), nullptr);
    DestroyWindow(other);
    // A skinned window only changes its image.
    CBitmapEx second;
    second.Attach(MakeGrid());
    const auto proc = GetWindowLongPtrW(wnd, GWLP_WNDPROC);
    EXPECT_TRUE(SkinScrollBar(wnd, &second));
    // An unchanged procedure shows that the window was not subclassed a second time.
    EXPECT_EQ(GetWindowLongPtrW(wnd, GWLP_WNDPROC), proc);
    // The second image is local and is destroyed before TearDown runs, so the skin is taken off
    // while that image still exists.
    EXPECT_TRUE(UnSkinScrollBar(wnd));
}

// Destruction alone must end the skinning, so that a later UnSkinScrollBar on the dead handle
// finds nothing and returns FALSE.
TEST_F(ScrollBarSkin, DestroyingTheWindowUnskinsIt)
{
    HWND other = host.Child(ScrolledClass(), WS_VSCROLL, 230, 20, 100, 100, 6);
    ASSERT_TRUE(SkinScrollBar(other, &image));
    DestroyWindow(other);
    EXPECT_FALSE(UnSkinScrollBar(other));
}

} // namespace
