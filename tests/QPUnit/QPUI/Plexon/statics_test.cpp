// The statics and the balloon tip: the dot animation, line cutting, the arrow's pixels, the
// hover label, the tip's shape and its tools.
#include "ToolTipWnd.h"
#include "XStatic.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Puts a static of the given class over a real child window, for tests that need painting, timers
// or the mouse. The host is declared first so that it outlives the label.
template <class Static>
struct HostedStatic {
    Spy spy;
    Static label;
    HostedStatic(int w, int h, LPCWSTR text = L"")
    {
        label.SubclassWindow(spy.Child(L"STATIC", SS_LEFT | SS_NOTIFY, 10, 10, w, h, 300, text));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return label.GetSafeHwnd(); }
};

} // namespace

TEST(AnimatedText, DotsGrowOneStepPerTickAndWrapAround)
{
    HostedStatic<CxStatic> h(120, 20);
    h.label.SetTimerSecond(15);
    h.label.SetAutoText(L"T", 3);
    EXPECT_EQ(h.label.GetShownText(), CString(L"T"));
    // Each dot is followed by a blank, and one more blank stands for each dot still missing: one
    // dot of three gives a dot and three blanks. After the third dot the cycle returns to one dot,
    // not to the bare text.
    const CString expected[] = {L"T.   ", L"T. .  ", L"T. . . ", L"T.   "};
    for (const CString& text : expected) {
        // Waiting for the text to differ from this copy makes the check follow the steps
        // themselves and not the clock.
        const CString before = h.label.GetShownText();
        ASSERT_TRUE(kit::PumpUntil([&] { return h.label.GetShownText() != before; }, 2000)) << before.GetString();
        EXPECT_EQ(h.label.GetShownText(), text);
    }
    h.label.StopAutoText();
    EXPECT_EQ(h.label.GetShownText(), CString(L"T"));
    const CString stopped = h.label.GetShownText();
    // Time enough for several ticks at the setting above, so a timer left running would change the
    // text.
    kit::PumpMessages(60);
    EXPECT_EQ(h.label.GetShownText(), stopped);

    // No count: the text without dots, and no tick divides by it.
    h.label.SetAutoText(L"呼叫中", 0);
    kit::PumpMessages(60);
    EXPECT_EQ(h.label.GetShownText(), CString(L"呼叫中"));
}

TEST(WrappedText, PairsOfLineEndsSplitALoneCrDoesNotAndLongWordsBreak)
{
    CxStatic label;
    // Only lends its device context for measuring text; nothing is drawn, so its size does not
    // matter.
    Surface s(10, 10, 0);
    struct Case {
        const wchar_t* text;
        int width;
        std::vector<CString> lines;
    };
    // At a width of 500 nothing has to wrap, so each split comes from line ends alone. Either
    // order of CR and LF counts as one break, two pairs leave an empty line between them, and an
    // empty text gives no lines at all, not one empty line.
    const Case cases[] = {
        {L"ab\r\ncd", 500, {L"ab", L"cd"}},
        {L"ab\n\rcd", 500, {L"ab", L"cd"}},
        {L"ab\rcd", 500, {L"ab\rcd"}},
        {L"ab\r\n\r\ncd", 500, {L"ab", L"", L"cd"}},
        {L"", 500, {}},
    };
    for (const Case& c : cases) {
        std::vector<CString> lines;
        label.CutLines(&s.dc, c.text, c.width, lines);
        EXPECT_EQ(lines, c.lines) << CString(c.text).GetString();
    }
    // A word wider than the control breaks where it stops fitting; a space ends a line.
    const int w = s.dc.GetTextExtent(L"MMMM").cx;
    std::vector<CString> lines;
    label.CutLines(&s.dc, L"MMMMMMMMMM", w, lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], CString(L"MMMM"));
    CString joined;
    for (const CString& l : lines)
        joined += l;
    // Joining the pieces must give back all ten letters: a break inside a word neither loses nor
    // adds any.
    EXPECT_EQ(joined, CString(L"MMMMMMMMMM"));
    // The blank that no longer fits ends the line before the last word, which moves down.
    label.CutLines(&s.dc, L"MM MM MM", s.dc.GetTextExtent(L"MM MM").cx, lines);
    // The vector still held the pieces of the long word, so an exact match also shows that
    // CutLines empties it first.
    EXPECT_EQ(lines, (std::vector<CString>{L"MM", L"MM MM"}));
}

TEST(ArrowStatic, DownArrowPixelsOnATwentyPixelControl)
{
    HostedStatic<CxStatic> h(20, 20);
    h.label.SetBkColor(RGB(255, 255, 255));
    h.label.m_crArrow = 0x1E1E1E;
    h.label.m_nArrowState = 16;
    h.label.m_bDrawArrow = 1;
    h.label.RedrawWindow();
    // Makes sure the arrow's tip has been painted before single pixels are compared.
    ASSERT_TRUE(Shows(h.hwnd(), 9, 11, 0x1E1E1E));
    struct Row {
        int y, from, to;
    };
    // The rows are 7, 5, 3 and 1 pixels wide, losing one at each end and staying centred on column
    // 9.
    for (const Row& r : {Row{8, 6, 12}, Row{9, 7, 11}, Row{10, 8, 10}, Row{11, 9, 9}}) {
        // Goes over the full width, so stray pixels beside the arrow fail as well as gaps in it.
        for (int x = 0; x < 20; ++x) {
            const bool arrow = x >= r.from && x <= r.to;
            EXPECT_EQ(Pixel(h.hwnd(), x, r.y) == 0x1E1E1E, arrow) << "row " << r.y << " col " << x;
        }
    }
    EXPECT_EQ(Pixel(h.hwnd(), 9, 7), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(h.hwnd(), 9, 12), RGB(255, 255, 255));
}

TEST(ArrowStatic, OtherStatesAndUnknownOnes)
{
    CxStatic label;
    label.m_crArrow = RGB(0, 0, 0);
    struct Case {
        int state;
        int x, y;  // a pixel the arrow sets
    };
    // 20 x 20 at the origin: x0 = 6, y0 = 8.
    for (const Case& c : {Case{16, 6, 8}, Case{32, 9, 11}, Case{64, 11, 13}, Case{80, 6, 6}, Case{96, 9, 6}}) {
        Surface s(20, 20, RGB(255, 255, 255));
        label.DrawArrow(&s.dc, CRect(0, 0, 20, 20), c.state);
        // States 32 and 64 use a fixed colour; the others take m_crArrow, which is black here.
        const COLORREF expected = (c.state == 32 || c.state == 64) ? COLORREF(0x5F5519) : RGB(0, 0, 0);
        EXPECT_EQ(s.At(c.x, c.y), expected) << c.state;
        if (c.state == 32)
            EXPECT_EQ(s.At(1, 1), COLORREF(0xFFF9E8)) << "the gradient starts at the inset top";
    }
    Surface s(20, 20, RGB(255, 255, 255));
    // 17 contains the bit of state 16 and still draws nothing, so the state is matched as a whole
    // and not bit by bit.
    label.DrawArrow(&s.dc, CRect(0, 0, 20, 20), 17);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(s.At(x, y), RGB(255, 255, 255));
}

TEST(FormattedText, BoundedToTheBuffer)
{
    CxStatic label;
    label.Format(L"%d 分钟", 5);
    EXPECT_EQ(label.GetShownText(), CString(L"5 分钟"));
    label.AppendText(L"%s", L"!");
    EXPECT_EQ(label.GetShownText(), CString(L"5 分钟!"));
    const std::wstring longText(5000, L'x');
    label.Format(L"%s", longText.c_str());
    // One place of the buffer is kept for the terminating zero, so 5000 characters are cut to one
    // less than its size. The append that follows finds it full and leaves the length as it is.
    EXPECT_EQ(label.GetShownText().GetLength(), CxStatic::kFormatChars - 1);
    label.AppendText(L"%s", L"more");
    EXPECT_EQ(label.GetShownText().GetLength(), CxStatic::kFormatChars - 1);
    // The name has 47 characters, while a LOGFONT face name holds 31 and a terminator. The call
    // only has to cope with that; no result is checked.
    label.SetFont(L"An extremely long face name that goes on and on", 12, FW_BOLD, FALSE);
    // The cast selects the overload that takes a path, and the unsigned number below selects the
    // one for a resource. Both must report failure and leave the label in text mode.
    EXPECT_FALSE(label.SetBitmap(static_cast<LPCWSTR>(L"/nonexistent/picture.bmp")));
    EXPECT_FALSE(label.SetBitmap(2999u));
    EXPECT_FALSE(label.IsBitmapMode());
}

TEST(HoverLabel, GradientChangesUnderTheMouse)
{
    HostedStatic<plexon::CStaticEx> h(80, 24);
    h.label.SetText(L"详情");
    h.label.Invalidate();
    // The middle row meets at 0xECECD6, or 0xD4D498 under the mouse.
    ASSERT_TRUE(Shows(h.hwnd(), 40, 11, 0xECECD6, 1500) || Pixel(h.hwnd(), 5, 11) != 0xD4D498);
    // Kept before the pointer moves, because the hover colours then replace it at this same point.
    const COLORREF normal = Pixel(h.hwnd(), 5, 11);
    kit::MouseMove(h.hwnd(), 5, 5);
    EXPECT_TRUE(h.label.IsHover());
    EXPECT_EQ(Pixel(h.hwnd(), 5, 11), COLORREF(0xD4D498));
    EXPECT_NE(normal, COLORREF(0xD4D498));
}

TEST(BalloonTip, ShapeOfAHundredBySixtyTip)
{
    Spy spy;
    struct Case {
        int type;
        std::vector<CPoint> inside, outside;
    };
    // The types differ at points such as (50, 13), inside only for type 0, and (85, 30), inside
    // only for type 1. The points around (42, 54) give the same answers in both.
    const Case cases[] = {
        {0, {{50, 30}, {23, 30}, {77, 30}, {50, 13}, {46, 31}, {42, 54}},
         {{19, 30}, {81, 30}, {50, 8}, {85, 30}, {38, 55}, {45, 55}}},
        {1, {{50, 30}, {25, 20}, {85, 30}, {88, 30}, {43, 50}, {42, 54}},
         {{50, 12}, {19, 30}, {91, 30}, {50, 13}, {38, 55}, {45, 55}}},
    };
    for (const Case& c : cases) {
        CToolTipWnd tip;
        ASSERT_TRUE(tip.Create(spy.wnd(), c.type));
        // The text area does not depend on the type, although the outlines do.
        EXPECT_EQ(tip.GetTextRect(), CRect(24, 9, 86, 51)) << c.type;
        for (CPoint p : c.inside)
            EXPECT_TRUE(tip.ShapeContains(p)) << c.type << ": " << p.x << "," << p.y;
        for (CPoint p : c.outside)
            EXPECT_FALSE(tip.ShapeContains(p)) << c.type << ": " << p.x << "," << p.y;
    }
    // The pointer's corners.
    CToolTipWnd tip;
    tip.Create(spy.wnd(), 0);
    EXPECT_TRUE(tip.PointerContains(CPoint(50, 31)));
    EXPECT_TRUE(tip.PointerContains(CPoint(42, 54)));
    // The pointer alone does not reach up to row 29 here, so this point tells it apart from the
    // body.
    EXPECT_FALSE(tip.PointerContains(CPoint(50, 29)));
}

TEST(BalloonTip, ToolsKeepTheirFirstTextAndAKeyHidesTheTip)
{
    Spy spy;
    HWND first = spy.Child(L"BUTTON", BS_PUSHBUTTON, 10, 10, 60, 20, 11);
    HWND second = spy.Child(L"BUTTON", BS_PUSHBUTTON, 100, 10, 60, 20, 12);
    CToolTipWnd tip;
    ASSERT_TRUE(tip.Create(spy.wnd(), 0));
    tip.SetDefTextColor(RGB(1, 2, 3));
    tip.AddTool(CWnd::FromHandle(first), L"请摘听...", RGB(255, 0, 0));
    tip.AddTool(CWnd::FromHandle(second), L"转接", 0);
    // Changed only after both tools are in, so the later colour check can tell a default copied by
    // AddTool from one looked up when the tip is shown.
    tip.SetDefTextColor(RGB(9, 9, 9));
    EXPECT_EQ(tip.GetCurrentText(), CString(L"转接"));
    // Adding a known window again makes it the current tool but keeps its old text.
    tip.AddTool(CWnd::FromHandle(first), L"another text");
    EXPECT_EQ(tip.GetCurrentText(), CString(L"请摘听..."));

    ::SetFocus(first);
    MSG move{first, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {15, 15}};
    tip.RelayEvent(&move);
    // Checked without pumping messages: this tip comes up within RelayEvent, with no delay.
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.GetTextColor(), RGB(255, 0, 0));
    MSG key{first, WM_KEYDOWN, 'A', 0, 0, {}};
    tip.RelayEvent(&key);
    EXPECT_FALSE(tip.IsShown());

    // A tool added with colour 0 took the colour of its time.
    MSG onSecond{second, WM_MOUSEMOVE, 0, 0, 0, {}};
    tip.RelayEvent(&onSecond);
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.GetTextColor(), RGB(1, 2, 3));
    // A press on the tool itself hides the tip too, so the pointer need not leave first.
    MSG click{second, WM_LBUTTONDOWN, 0, 0, 0, {}};
    tip.RelayEvent(&click);
    EXPECT_FALSE(tip.IsShown());
    // A window that is no tool shows nothing.
    MSG onSpy{spy.hwnd(), WM_MOUSEMOVE, 0, 0, 0, {}};
    // The tip is already down after the click, so this checks that a move over the parent does not
    // bring it back.
    tip.RelayEvent(&onSpy);
    EXPECT_FALSE(tip.IsShown());
}
