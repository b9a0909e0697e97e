// The frame skin over a top-level window: the hook chain, the non-client size, hit test,
// caption buttons and their states (synthetic mouse input and messages), the frame's
// pixels and the rounded shape.
#include "QWFrameSkin.h"
#include "common/skin_fake.h"
#include "common/project_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vxtest;

namespace {

// Drives the frame skin on real windows whose procedure records what reaches it. The fixture
// builds a record from flat colours, so that a pixel read from the window tells which picture was
// drawn there, then hooks the window and resizes it so the skin's borders take effect. Tests send
// mouse and size messages and compare hit codes, pixels and the recorded system commands. The
// message logs are global, so whoever reads them clears them first. The later tests work on the
// hook chain alone, and the last one reaches the frame through the resource manager with the
// project's skin.
constexpr COLORREF kTitleL = RGB(10, 20, 30), kTitleM = RGB(20, 30, 40), kTitleR = RGB(30, 40, 50);
constexpr COLORREF kBorderL = RGB(200, 10, 10), kBorderR = RGB(10, 200, 10), kBottom = RGB(10, 10, 200);
constexpr COLORREF kBtn[3] = {RGB(100, 100, 100), RGB(150, 150, 150), RGB(60, 60, 60)};  // normal, hover, down
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr int W = 300, H = 200;

HBITMAP SolidBitmap(int w, int h, COLORREF c)
{
    return MakeStrip({c}, w, 0, h);
}

// A frame record: caption 29 high, side borders 3 wide, bottom 5 high, buttons 30 x 20 four
// pixels from the top and right.
std::unique_ptr<tagFrameResource> MakeRecord()
{
    auto f = std::make_unique<tagFrameResource>();
    // The left end's corner pixel is key-coloured, as a rounded corner's are.
    HBITMAP left = SolidBitmap(8, 29, kTitleL);
    HDC dc = CreateCompatibleDC(nullptr);
    // SetPixel needs the bitmap selected into a device context. It is deselected again before the
    // context is deleted, so that the record receives a free bitmap.
    HGDIOBJ old = ::SelectObject(dc, left);
    SetPixel(dc, 1, 1, kKey);
    ::SelectObject(dc, old);
    DeleteDC(dc);
    LoadRecordImage(f->TitleLeft, f->TitleLeftInUse, left);
    LoadRecordImage(f->TitleMid, f->TitleMidInUse, SolidBitmap(8, 29, kTitleM));
    LoadRecordImage(f->TitleRight, f->TitleRightInUse, SolidBitmap(8, 29, kTitleR));
    LoadRecordImage(f->LRBorderLeft, f->LRBorderLeftInUse, SolidBitmap(3, 3, kBorderL));
    LoadRecordImage(f->LRBorderRight, f->LRBorderRightInUse, SolidBitmap(3, 3, kBorderR));
    LoadRecordImage(f->BottomLeft, f->BottomLeftInUse, SolidBitmap(10, 5, kBottom));
    LoadRecordImage(f->BottomMid, f->BottomMidInUse, SolidBitmap(10, 5, kBottom));
    LoadRecordImage(f->BottomRight, f->BottomRightInUse, SolidBitmap(10, 5, kBottom));
    // Each strip has four cells 30 wide with a gap of 1, so they start at x = 0, 31, 62 and 93,
    // matching the button rectangles set below. All four cells of a strip share one colour: a
    // pixel tells the state of a button but not which button it is.
    CBitmapEx* strips[3][2] = {{&f->SysBtnNormal, &f->SysBtnNormalInUse},
                               {&f->SysBtnHover, &f->SysBtnHoverInUse},
                               {&f->SysBtnDown, &f->SysBtnDownInUse}};
    for (int s = 0; s < 3; ++s)
        LoadRecordImage(*strips[s][0], *strips[s][1], MakeStrip({kBtn[s], kBtn[s], kBtn[s], kBtn[s]}, 30, 1, 20));
    f->rcMinButton = CRect(0, 0, 30, 20);
    f->rcMaxButton = CRect(31, 0, 61, 20);
    f->rcRestoreButton = CRect(62, 0, 92, 20);
    f->rcCloseButton = CRect(93, 0, 123, 20);
    f->nMinWidth = f->nMaxWidth = f->nCloseWidth = 30;
    f->nMinHeight = f->nMaxHeight = f->nCloseHeight = 20;
    f->nRightOff = 4;
    f->nTopOff = 4;
    f->TColor = kText;
    f->LPadding = 30;
    f->bEnableRundleFrame = true;
    f->crFrameLineInUse = RGB(0, 0, 0);
    return f;
}

// System commands that got through to the window's own procedure, in order of arrival. The fixture
// empties the list after its own setup.
std::vector<UINT> g_commands;
// Every message the window's own procedure received, used to show that hooks pass messages on.
std::vector<UINT> g_seen;

LRESULT CALLBACK FramedProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back(m);
    // The low four bits of this wParam are used by the system, so they are masked off: a caption
    // drag sent as 0xF012 is recorded as SC_MOVE, 0xF010.
    if (m == WM_SYSCOMMAND) {
        // Recorded, and not carried out: no move loop, no closing.
        g_commands.push_back(UINT(w & 0xFFF0));
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR FramedClass()
{
    // The static initialiser registers the class on the first call only, as registering the same
    // name twice would fail. A failed registration yields a null name on each call, and window
    // creation then fails too.
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &FramedProc;
        wc.lpszClassName = L"VxFramed";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        return RegisterClassW(&wc);
    }();
    return atom ? L"VxFramed" : nullptr;
}

// Owns the record, the frame and the window for one test. The frame works with a raw pointer to
// the record, so the record is declared first and is thus destroyed last.
class FrameSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_commands.clear();
        g_seen.clear();
        record = MakeRecord();
        // Created 10 pixels smaller than W x H each way, so that the SetWindowPos below is a real
        // size change. That makes the system ask for the client area again with the hook already
        // in place.
        hwnd = CreateWindowExW(0, FramedClass(), L"Calls", WS_OVERLAPPEDWINDOW, 100, 100, W - 10, H - 10, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        frame = std::make_unique<CQWFrameSkin>();
        frame->m_hSkinWnd = hwnd;
        // The record is handed over before SkinWindow hooks the window, so the frame has its
        // measures when the first messages arrive.
        frame->SetFrameResource(117, record.get());
        ASSERT_TRUE(frame->SkinWindow(CWnd::FromHandle(hwnd), 117));
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        SetWindowPos(hwnd, nullptr, 100, 100, W, H, SWP_NOZORDER | SWP_NOACTIVATE);
        kit::PumpMessages(20);
        g_commands.clear();
    }
    // The window goes first: its end detaches the hook while the frame object still exists. A test
    // that failed before the window was made is covered by the IsWindow check.
    void TearDown() override
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        frame.reset();
    }
    // Screen point of a window point.
    LPARAM At(int x, int y) const
    {
        RECT r;
        GetWindowRect(hwnd, &r);
        return MAKELPARAM(r.left + x, r.top + y);
    }
    LRESULT Hit(int x, int y) const { return SendMessageW(hwnd, WM_NCHITTEST, 0, At(x, y)); }
    // Client coordinates of a window point, for the test kit's pointer.
    POINT Client(int x, int y) const
    {
        // Caption points get a negative y, since they lie above the client area: window point
        // (150, 12) becomes (147, -17) with a border of 3 and a caption of 29.
        POINT p{x, y};
        RECT r;
        GetWindowRect(hwnd, &r);
        p.x += r.left;
        p.y += r.top;
        ScreenToClient(hwnd, &p);
        return p;
    }
    // A wParam of 1 asks for the whole non-client area to be repainted instead of a region.
    void Paint() { SendMessageW(hwnd, WM_NCPAINT, 1, 0); }

    std::unique_ptr<tagFrameResource> record;
    std::unique_ptr<CQWFrameSkin> frame;
    HWND hwnd = nullptr;
};

TEST_F(FrameSkin, ClientAreaIsTheWindowLessTheSkinBorders)
{
    RECT c;
    GetClientRect(hwnd, &c);
    // With the record's measures the client area is 300 - 3 - 3 = 294 wide and 200 - 29 - 5 = 166
    // high.
    EXPECT_EQ(c.right, W - 3 - 3);
    EXPECT_EQ(c.bottom, H - 29 - 5);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(o.x - r.left, 3);
    EXPECT_EQ(o.y - r.top, 29);
    // WS_CAPTION is made of two style bits, so this demands that both are gone.
    EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) << "a framed window's caption goes";
}

// The margins shrink the close button's live area to 268..294 x 9..19. So (270, 10) hits it, while
// (267, 10) is too far left and (270, 6) too high, and both fall through to the caption.
TEST_F(FrameSkin, HitTestOfCaptionAndButtons)
{
    // Close 266..296 x 4..24, maximise 236..266, minimise 206..236; each tested 2 pixels in
    // from its sides and 5 from its top and bottom.
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {150, 3, HTTOP},      // 3 pixels below the caption's top: the system's sizing edge
        {150, 5, HTCAPTION},  // the caption starts 5 pixels down
        {150, 20, HTCAPTION},
        {270, 10, HTCLOSE},
        {267, 10, HTCAPTION},  // in the close button's shrunk margin
        {270, 6, HTCAPTION},
        {250, 12, HTMAXBUTTON},
        {220, 12, HTMINBUTTON},
        {150, 100, HTCLIENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hit(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(FrameSkin, EdgesOnlyWhenSizableAndNotMaximized)
{
    struct Case {
        int x, y;
        int hit;
    } edges[] = {
        {1, 100, HTLEFT},        {298, 100, HTRIGHT},       {150, 198, HTBOTTOM},
        {1, 1, HTTOPLEFT},       {298, 1, HTTOPRIGHT},      {1, 198, HTBOTTOMLEFT},
        {298, 198, HTBOTTOMRIGHT}, {150, 2, HTTOP},
    };
    // Calls HitTest directly and not through WM_NCHITTEST, so the answers are the frame's own,
    // without the system's part.
    for (const auto& e : edges)
        EXPECT_EQ(frame->HitTest(CPoint(e.x, e.y)), e.hit) << e.x << "," << e.y;
    // The window is not really maximized: the frame takes its state from this message, so sending
    // it is enough and the geometry stays W x H.
    SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(W, H));
    EXPECT_EQ(frame->m_nWindowState, 1);
    EXPECT_EQ(frame->HitTest(CPoint(1, 100)), HTCLIENT);
    EXPECT_EQ(frame->HitTest(CPoint(150, 198)), HTCLIENT);
    EXPECT_EQ(Hit(150, 12), HTCAPTION) << "a maximized window keeps its caption";
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(W, H));
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_THICKFRAME));
    // The style bit was changed behind the frame's back, so it is told to read the style again
    // before the next hit tests.
    frame->ReadWindowStyle(hwnd);
    EXPECT_EQ(frame->HitTest(CPoint(1, 100)), HTCLIENT);
    EXPECT_EQ(frame->HitTest(CPoint(150, 2)), HTCLIENT);
}

TEST_F(FrameSkin, ButtonUpOverCloseClosesWhereverThePressWas)
{
    const POINT caption = Client(150, 12), close = Client(270, 12);
    // The press on the caption yields SC_MOVE, which the window procedure swallows. With no move
    // loop running, the release arrives as a message of its own and is judged only by where it
    // happens, giving SC_CLOSE.
    kit::MouseDown(hwnd, caption.x, caption.y);
    kit::MouseUp(hwnd, close.x, close.y);
    EXPECT_EQ(g_commands, (std::vector<UINT>{SC_MOVE, SC_CLOSE}));
}

TEST_F(FrameSkin, CaptionButtonsSendTheirCommands)
{
    SendMessageW(hwnd, WM_NCLBUTTONUP, HTMINBUTTON, At(220, 12));
    SendMessageW(hwnd, WM_NCLBUTTONUP, HTMAXBUTTON, At(250, 12));
    SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(W, H));
    SendMessageW(hwnd, WM_NCLBUTTONUP, HTMAXBUTTON, At(250, 12));
    SendMessageW(hwnd, WM_NCLBUTTONUP, HTCAPTION, At(150, 12));
    // Four releases leave three commands. The same button gives SC_MAXIMIZE and then SC_RESTORE,
    // because the WM_SIZE between them changed the state, and the release on the caption adds
    // nothing.
    EXPECT_EQ(g_commands, (std::vector<UINT>{SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE}));
}

TEST_F(FrameSkin, MaximizedCaptionDoesNotMoveAndDoubleClickRestores)
{
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, At(150, 12));
    EXPECT_EQ(g_commands, (std::vector<UINT>{SC_MOVE})) << "a normal window moves";
    g_commands.clear();
    SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(W, H));
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, At(150, 12));
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTLEFT, At(1, 100));
    EXPECT_TRUE(g_commands.empty()) << "a maximized one neither moves nor sizes";
    // Each double click is judged by the state the last WM_SIZE reported: restore while maximized,
    // maximize after SIZE_RESTORED.
    SendMessageW(hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, At(150, 12));
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(W, H));
    SendMessageW(hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, At(150, 12));
    EXPECT_EQ(g_commands, (std::vector<UINT>{SC_RESTORE, SC_MAXIMIZE}));
}

TEST_F(FrameSkin, NearTheWorkAreaEdgesItActsMaximized)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    // GetWindowRgn copies into a region that must already exist. The copy belongs to the test,
    // which deletes it at the end.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd, rgn), ERROR) << "a normal window is slightly rounded";
    // The rounding takes three pixels off the top left corner, (0, 0), (1, 0) and (0, 1), and
    // leaves their neighbours in. One pixel of the opposite corner is checked as well, and the
    // middle of the last row shows that the region reaches the bottom.
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 1, 0));
    EXPECT_TRUE(PtInRegion(rgn, 2, 0));
    EXPECT_FALSE(PtInRegion(rgn, 0, 1));
    EXPECT_TRUE(PtInRegion(rgn, 1, 1));
    EXPECT_TRUE(PtInRegion(rgn, 0, 2));
    EXPECT_FALSE(PtInRegion(rgn, W - 1, H - 1));
    EXPECT_TRUE(PtInRegion(rgn, W / 2, H - 1));

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The window stays 10 pixels inside the work area at the left and right and 12 at the top and
    // bottom, which still counts as filling it.
    SetWindowPos(hwnd, nullptr, work.left + 10, work.top + 12, work.right - work.left - 20,
                 work.bottom - work.top - 24, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(frame->IsFillWorkArea());
    EXPECT_EQ(GetWindowRgn(hwnd, rgn), ERROR) << "no rounded region";
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, At(150, 12));
    EXPECT_TRUE(g_commands.empty()) << "and no move";
    // The other three edges now touch the work area exactly, so the 16 pixels at the left alone
    // decide the answer.
    SetWindowPos(hwnd, nullptr, work.left + 16, work.top, work.right - work.left - 16, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(frame->IsFillWorkArea()) << "16 pixels off one edge";
    DeleteObject(rgn);
}

TEST_F(FrameSkin, FramePixelsAndButtonStates)
{
    Paint();
    EXPECT_EQ(WindowPixel(hwnd, 2, 10), kTitleL);
    EXPECT_EQ(WindowPixel(hwnd, 1, 1), kTitleM) << "the key colour of the caption's end shows the caption";
    EXPECT_EQ(WindowPixel(hwnd, 150, 2), kTitleM);
    EXPECT_EQ(WindowPixel(hwnd, W - 2, 10), kTitleR);
    EXPECT_EQ(WindowPixel(hwnd, 1, 100), kBorderL);
    EXPECT_EQ(WindowPixel(hwnd, W - 2, 100), kBorderR);
    EXPECT_EQ(WindowPixel(hwnd, 150, H - 2), kBottom);
    // The steps build on each other: each row gives the close button's colour after its message,
    // on top of the state the rows before it left. Message 0 stands for the state before any
    // input.
    const struct {
        UINT msg;
        COLORREF close;
    } steps[] = {
        {0, kBtn[0]},
        {WM_NCMOUSEMOVE, kBtn[1]},
        {WM_NCLBUTTONDOWN, kBtn[2]},
        {WM_NCMOUSELEAVE, kBtn[0]},
    };
    for (const auto& s : steps) {
        if (s.msg)
            SendMessageW(hwnd, s.msg, s.msg == WM_NCMOUSELEAVE ? 0 : HTCLOSE, At(280, 14));
        // No Paint call comes between the message and this read, so handling the message must
        // itself have redrawn the button.
        EXPECT_EQ(WindowPixel(hwnd, 280, 14), s.close) << "after message " << s.msg;
        EXPECT_EQ(WindowPixel(hwnd, 250, 14), kBtn[0]) << "maximise stays normal";
    }
}

TEST_F(FrameSkin, StyleChangeShowsOrHidesButtonsAtTheNextPaint)
{
    Paint();
    ASSERT_EQ(WindowPixel(hwnd, 220, 14), kBtn[0]);
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    frame->ReadWindowStyle(hwnd);
    Paint();
    // Where the minimise and maximise buttons were, the caption's middle piece must now show, so
    // the repaint has to cover their old pixels. The hit test must agree and report plain caption
    // there, while close keeps its place.
    EXPECT_EQ(WindowPixel(hwnd, 220, 14), kTitleM);
    EXPECT_EQ(WindowPixel(hwnd, 250, 14), kTitleM);
    EXPECT_EQ(Hit(250, 12), HTCAPTION);
    EXPECT_EQ(Hit(270, 12), HTCLOSE);
}

TEST_F(FrameSkin, LongTitleStopsBeforeTheButtons)
{
    SetWindowTextW(hwnd, L"A title far too long for the caption of so small a window, with words");
    Paint();
    int ink = 0;
    // Counts only pixels of the exact text colour, so blended glyph edges are left out. One
    // full-strength pixel is enough to prove that the title was drawn.
    for (int x = 30; x < 200; ++x)
        for (int y = 5; y < 25; ++y)
            ink += WindowPixel(hwnd, x, y) == kText ? 1 : 0;
    EXPECT_GT(ink, 0) << "the title is drawn";
    // The leftmost button starts at x = 206, so the scan begins 4 pixels before it. It asserts, to
    // stop at the first stray pixel instead of reporting up to 2842 of them.
    for (int x = 202; x < W; ++x)
        for (int y = 0; y < 29; ++y)
            ASSERT_NE(WindowPixel(hwnd, x, y), kText) << "title ink over the buttons at " << x << "," << y;
}

TEST_F(FrameSkin, WithoutRecordBordersAreLines)
{
    HWND bare = CreateWindowExW(0, FramedClass(), L"", WS_POPUP | WS_THICKFRAME, 0, 0, 120, 80, nullptr, nullptr,
                                nullptr, nullptr);
    CQWFrameSkin plain;
    // Only the window is set and no record is given, which sends the painting down the path
    // without pictures.
    plain.m_hSkinWnd = bare;
    plain.SkinWindow(CWnd::FromHandle(bare), 117);
    ShowWindow(bare, SW_SHOWNOACTIVATE);
    SendMessageW(bare, WM_NCPAINT, 1, 0);
    // The default pen: red, one pixel; the bottom line one pixel below the 5-pixel strip's top.
    EXPECT_EQ(WindowPixel(bare, 60, 80 - 5 + 1), RGB(255, 0, 0));
    EXPECT_EQ(WindowPixel(bare, 0, 50), RGB(255, 0, 0));
    // Destroyed while the frame on the stack is still alive, so that its hook can be taken off by
    // the window's end.
    DestroyWindow(bare);
    EXPECT_FALSE(plain.IsAttached()) << "the window's end detaches its hooks";
}

// --- the hook chain ----------------------------------------------------------------------------

struct Tap : CSubclassWnd {
    // The log is kept by reference and must outlive the tap, so the tests declare the vector
    // before the taps.
    explicit Tap(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Notes only the one private message the test sends, then passes everything to the base
        // class, which carries it on to the window's procedure.
        if (msg == WM_USER + 7)
            log.push_back(name);
        return CSubclassWnd::HandleMessage(msg, wParam, lParam);
    }
    std::vector<std::string>& log;
    std::string name;
};

TEST(SubclassChain, NewestHookHandlesAndUnhookingRestoresTheProcedure)
{
    HWND hwnd = CreateWindowExW(0, FramedClass(), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    const LONG_PTR own = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    std::vector<std::string> log;
    Tap a(log, "a"), b(log, "b"), c(log, "c");
    a.AttachWindow(hwnd);
    const LONG_PTR shared = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    EXPECT_NE(shared, own);
    b.AttachWindow(hwnd);
    c.AttachWindow(hwnd);
    // The first hook swaps the window's procedure and later ones only join the chain, so the value
    // must not change again.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), shared) << "one shared procedure per window";
    EXPECT_EQ(CSubclassWnd::HookOf(hwnd), &c);
    // The second hook was attached when the shared procedure was already in place, yet it must
    // hold the window's own procedure and not the shared one, or a forwarded message would come
    // back to the hooks.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(b.m_pfnPrevWndProc), own);
    g_seen.clear();
    SendMessageW(hwnd, WM_USER + 7, 0, 0);
    // Only the newest hook sees the message. Its base class hands it straight to the window's own
    // procedure and does not visit b and a on the way.
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), WM_USER + 7), 1) << "the window's own procedure got it";

    // Attaching to a null window means unhooking. The chain c, b, a becomes c, a here, then a
    // alone, and the window gets its own procedure back only when the last hook leaves.
    b.AttachWindow(static_cast<HWND>(nullptr));  // from the middle
    EXPECT_EQ(c.m_pNextHook, &a);
    c.AttachWindow(static_cast<HWND>(nullptr));  // the head
    EXPECT_EQ(CSubclassWnd::HookOf(hwnd), &a);
    EXPECT_FALSE(c.IsAttached());
    a.AttachWindow(static_cast<HWND>(nullptr));  // the last
    EXPECT_EQ(CSubclassWnd::HookOf(hwnd), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), own);
    DestroyWindow(hwnd);
}

TEST(SubclassChain, DestroyingTheWindowDetachesEveryHook)
{
    HWND hwnd = CreateWindowExW(0, FramedClass(), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> log;
    Tap a(log, "a"), b(log, "b");
    a.AttachWindow(hwnd);
    b.AttachWindow(hwnd);
    g_seen.clear();
    DestroyWindow(hwnd);
    EXPECT_FALSE(a.IsAttached());
    EXPECT_FALSE(b.IsAttached());
    // Detaching during destruction must not swallow the message: the window's own procedure still
    // has to receive WM_NCDESTROY.
    EXPECT_GE(std::count(g_seen.begin(), g_seen.end(), UINT(WM_NCDESTROY)), 1);
}

} // namespace

// --- through the manager, with the project's skin --------------------------------------------------

TEST(FrameSkinManager, SkinFrameHooksTheWindowAndItsEndDeletesTheFrame)
{
    CString theme = vltest::ThemePath();
    CSkinResourceManager::InitaliseVarnex();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0));
    auto* record = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    ASSERT_NE(record, nullptr);
    HWND hwnd = CreateWindowExW(0, FramedClass(), L"Contacts", WS_OVERLAPPEDWINDOW, 40, 40, 320, 240, nullptr,
                                nullptr, nullptr, nullptr);
    const LONG_PTR own = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, CWnd::FromHandle(hwnd));
    // The frame is found through the window's hook, and the cast also proves that the head of the
    // chain is a frame skin and not another kind of hook.
    auto* frame = dynamic_cast<CQWFrameSkin*>(CSubclassWnd::HookOf(hwnd));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), own);
    // Resizing after the hook is in makes the system compute the client area anew, this time with
    // the record's borders.
    SetWindowPos(hwnd, nullptr, 0, 0, 330, 250, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT c;
    GetClientRect(hwnd, &c);
    EXPECT_EQ(c.bottom, 250 - record->TitleLeftInUse.Height() - record->BottomLeftInUse.Height());
    EXPECT_EQ(c.right, 330 - record->LRBorderLeftInUse.Width() - record->LRBorderRightInUse.Width());
    RECT r;
    GetWindowRect(hwnd, &r);
    const int y = record->nTopOff + record->nMaxHeight / 2;
    // Counts back from the right edge to the middle of the maximise button. With an offset of 4
    // and buttons 30 wide this would be 330 - 4 - 30 - 15 = 281 from the window's left.
    const int maxX = r.left + 330 - record->nRightOff - record->nCloseWidth - record->nMaxWidth / 2;
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(maxX, r.top + y)), HTMAXBUTTON);
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_MAXIMIZEBOX));
    CSkinResourceManager::ModifyWindowStyle(hwnd);
    EXPECT_NE(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(maxX, r.top + y)), HTMAXBUTTON);

    // Read before the window is destroyed, since only the difference matters. From then on the
    // test leaves the frame pointer alone and checks the count and the hook instead.
    const int unskinned = CSkinResourceManager::m_nUnSkinControlCount;
    DestroyWindow(hwnd);
    EXPECT_EQ(CSkinResourceManager::m_nUnSkinControlCount, unskinned + 1) << "the frame left the manager";
    EXPECT_EQ(CSubclassWnd::HookOf(hwnd), nullptr);
    CSkinResourceManager::UnInitaliseVarnex();
}
