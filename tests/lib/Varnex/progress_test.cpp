// The progress bars: range, step and step-to rules with the steps they send, the step-to
// message, the hatch of the drawn bar both ways, the pictured bar's three pieces, and the
// skin part of the plain bar.
#include "ProgressCtrlEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// These colours are compared exactly against pixels read from the drawn bar, so a change to the
// bar's default colours has to be made here too.
constexpr COLORREF kBkgnd = RGB(162, 162, 162);
constexpr COLORREF kLine = RGB(128, 128, 128);
constexpr COLORREF kFill = RGB(255, 255, 255);

// Counts the step messages the bar sends itself.
template <class Base>
struct Counting : Base {
    // Public so that a test can set it back to 0 after its setup and count only the steps of the
    // call it examines.
    int steps = 0;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // The count goes up before the base class handles the message, and the message is still
        // passed on, so the bar really moves and position and count can be compared.
        if (msg == PBM_STEPIT)
            ++steps;
        return Base::WindowProc(msg, wp, lp);
    }
};

template <class Bar>
struct Hosted {
    // Declared before the bar, so the parent is built first and destroyed last: the bar goes while
    // its parent still exists.
    Spy spy;
    Counting<Bar> bar;
    explicit Hosted(int w = 40, int h = 10, DWORD style = 0)
    {
        // The child starts as a plain common control and is then subclassed, which routes its
        // messages through Counting first and the bar class after it. Messages sent during
        // creation are not counted.
        bar.SubclassWindow(spy.Child(L"msctls_progress32", style, 10, 10, w, h, 300));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return bar.GetSafeHwnd(); }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    // Invalidate marks the whole client area without erasing, and UpdateWindow paints it at once.
    // The tests still wait for one changed pixel before they read the others, so they don't
    // compare against the frame before.
    void Repaint()
    {
        bar.Invalidate(FALSE);
        bar.UpdateWindow();
        kit::PumpMessages(20);
    }
};

} // namespace

TEST(ProgressRange, EmptyOrNegativeRangesAreRefused)
{
    Hosted<CVLProgressCtrl> h;
    struct Case {
        int minimum, maximum, result;
    };
    // Accepted ranges start at 0 or above and end above their start: 5..5 is empty, -1..10 starts
    // below zero and 10..5 runs backwards.
    const Case cases[] = {{0, 0, 0}, {5, 5, 0}, {-1, 10, 0}, {10, 5, 0}, {0, -1, 0}, {0, 100, 1}, {20, 50, 1}};
    for (const Case& c : cases) {
        // A known good range before each case, so a refused one shows as 0..100 left in place and
        // not as leftovers of the case before.
        h.bar.SetMaxRange(0, 100);
        EXPECT_EQ(h.bar.SetMaxRange(c.minimum, c.maximum), c.result) << c.minimum << ".." << c.maximum;
        // Neither start value is an expected limit, so a GetRange that wrote nothing would fail
        // even where the lower limit is 0.
        int lower = -1, upper = -1;
        h.bar.GetRange(lower, upper);
        EXPECT_EQ(lower, c.result ? c.minimum : 0) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(upper, c.result ? c.maximum : 100) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(h.bar.GetProgressMaxRange(), c.result ? c.maximum : 100);
    }
}

TEST(ProgressStep, StepMustBePositiveAndBelowTheMaximum)
{
    Hosted<CVLProgressCtrl> h;
    ASSERT_EQ(h.bar.SetMaxRange(0, 100), 1);
    struct Case {
        int step, result;
    };
    // With a maximum of 100 the limit is strict: 99 is taken, 100 is not.
    const Case cases[] = {{100, 0}, {101, 0}, {0, 0}, {-5, 0}, {99, 1}, {1, 1}};
    for (const Case& c : cases) {
        // A refused step must leave this 3 in force; no case uses 3 itself, so the two outcomes
        // can't be confused.
        h.bar.SetStep(3);
        EXPECT_EQ(h.bar.SetStepIt(c.step), c.result) << c.step;
        EXPECT_EQ(h.bar.GetStep(), c.result ? c.step : 3) << c.step;
    }
}

TEST(ProgressStepTo, WholeStepsTowardsTheTargetAndNoneOnceFull)
{
    struct Case {
        const char* name;
        int maximum, step, position, target;
        // The expected number of step messages and the expected return value, which is 1 only
        // where at least one step is sent.
        int steps, result;
    };
    // The distance is divided by the step and rounded down, but not below one step: from 0 to 25
    // by tens gives 2 steps and stops at 20, while a target of 5 still gives one step and ends
    // past it, at 10.
    const Case cases[] = {
        {"two whole steps of ten to 25", 100, 10, 0, 25, 2, 1},
        {"less than a step: still one", 100, 10, 0, 5, 1, 1},
        {"target 0", 100, 10, 0, 0, 0, 0},
        {"negative target", 100, 10, 0, -4, 0, 0},
        {"target below the position", 100, 10, 40, 30, 0, 0},
        {"target at the position", 100, 10, 40, 40, 0, 0},
        {"a full bar of 0..100", 100, 1, 100, 150, 0, 0},
        // The stored maximum ends it, not the number 100.
        {"a full bar of 0..50", 50, 5, 50, 80, 0, 0},
        {"half of 0..200", 200, 10, 100, 150, 5, 1},
    };
    for (const Case& c : cases) {
        // A new bar for each case, so no position, range or step carries over.
        Hosted<CVLProgressCtrl> h;
        // The range comes before the step because a step is only accepted below the maximum.
        ASSERT_EQ(h.bar.SetMaxRange(0, c.maximum), 1) << c.name;
        ASSERT_EQ(h.bar.SetStepIt(c.step), 1) << c.name;
        h.bar.SetPos(c.position);
        h.bar.steps = 0;
        EXPECT_EQ(h.bar.SetStepItTo(c.target), c.result) << c.name;
        EXPECT_EQ(h.bar.steps, c.steps) << c.name;
        // The native control starts again from its minimum when a step would pass the maximum, so
        // a stray step on a full bar would show in the position as well as in the count.
        EXPECT_EQ(h.bar.GetPos(), c.position + c.steps * c.step) << c.name;
    }
}

TEST(ProgressStepTo, PostedPercentageStepsTheBar)
{
    Hosted<CVLProgressCtrl> h;
    h.bar.SetMaxRange(0, 100);
    h.bar.SetStepIt(1);
    ::PostMessageW(h.hwnd(), WM_APP + 1, 37, 0);
    // The message is posted, so nothing has moved until the queue is pumped. With a step of 1 on
    // 0..100 the target 37 is also the number of steps.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.bar.GetPos() == 37; }));
    EXPECT_EQ(h.bar.steps, 37);
    // The target is absolute, not an addition: from 37 the bar goes on to 60, not to 97.
    EXPECT_EQ(h.bar.SendMessage(WM_APP + 1, 60, 0), 0);
    EXPECT_EQ(h.bar.GetPos(), 60);
}

TEST(ProgressToTheEnd, StepsTheRestOfTheWay)
{
    struct Case {
        int position, steps;
    };
    // With a step of 1 the count is the distance left: 100 - 40 = 60, and a full bar sends none.
    const Case cases[] = {{100, 0}, {40, 60}, {0, 100}};
    for (const Case& c : cases) {
        Hosted<CVLProgressCtrl> h;
        h.bar.SetMaxRange(0, 100);
        h.bar.SetStepIt(1);
        h.bar.SetPos(c.position);
        h.bar.steps = 0;
        h.bar.SetToTheEnd();
        EXPECT_EQ(h.bar.steps, c.steps) << c.position;
        EXPECT_EQ(h.bar.GetPos(), 100) << c.position;
    }
}

TEST(ProgressPaint, HatchAcrossAndFillFromTheLeft)
{
    Hosted<CVLProgressCtrl> h(40, 10);
    h.bar.SetMaxRange(0, 100);
    h.Repaint();
    // Empty: line colour on odd columns, the background between.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.At(1, 5) == kLine; }));
    EXPECT_EQ(h.At(0, 5), kBkgnd);
    EXPECT_EQ(h.At(2, 5), kBkgnd);
    EXPECT_EQ(h.At(39, 5), kLine);

    // Half: even columns up to 40 * 50 / 100 = 20 in the fill colour.
    h.bar.SetPos(50);
    h.Repaint();
    // Column 0 was background in the empty bar, so the fill colour there proves that the new frame
    // has arrived.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.At(0, 5) == kFill; }));
    // The end column 20 is itself filled, over the full height from row 0 to row 9. Column 21 is
    // odd and keeps the line colour whatever the position.
    EXPECT_EQ(h.At(20, 0), kFill);
    EXPECT_EQ(h.At(20, 9), kFill);
    EXPECT_EQ(h.At(21, 5), kLine);
    EXPECT_EQ(h.At(22, 5), kBkgnd);
    EXPECT_FALSE(h.bar.IsVertical());
}

TEST(ProgressPaint, VerticalFillsFromTheTop)
{
    Hosted<CVLProgressCtrl> h(10, 40, PBS_VERTICAL);
    EXPECT_TRUE(h.bar.IsVertical());
    h.bar.SetMaxRange(0, 100);
    h.bar.SetPos(25);
    h.Repaint();
    // The hatch now alternates by rows. The fill reaches row 40 * 25 / 100 = 10, inclusive, so row
    // 12 is the first even row that shows the background.
    ASSERT_TRUE(kit::PumpUntil([&] { return h.At(5, 0) == kFill; }));
    EXPECT_EQ(h.At(5, 1), kLine);
    EXPECT_EQ(h.At(5, 10), kFill);
    EXPECT_EQ(h.At(5, 12), kBkgnd);
    EXPECT_EQ(h.At(5, 39), kLine);
    // A colour of its own for the background.
    h.bar.SetBkgndColor(RGB(1, 2, 3));
    h.Repaint();
    EXPECT_TRUE(kit::PumpUntil([&] { return h.At(5, 12) == RGB(1, 2, 3); }));
}

namespace {

// Six different colours, so one pixel tells both the strip and the piece it came from.
constexpr COLORREF kBkLeft = RGB(200, 0, 0), kBkMid = RGB(0, 200, 0), kBkRight = RGB(0, 0, 200);
constexpr COLORREF kFillLeft = RGB(250, 200, 0), kFillMid = RGB(0, 220, 220), kFillRight = RGB(90, 0, 90);

// Three pieces six wide, a one-pixel magenta separator: (20 - 3 + 1) / 3 = 6.
std::wstring Strip(Folder& folder, const wchar_t* name, COLORREF a, COLORREF b, COLORREF c, int h)
{
    const COLORREF cells[] = {a, kKey, b, kKey, c};
    // Columns 0 to 5 are the first piece, 7 to 12 the second and 14 to 19 the third; 6 and 13 are
    // the separators. The row plays no part, so every height gives the same cut.
    return folder.Save(name, Picture(20, h, [&](int x, int) {
        return x < 6 ? cells[0] : x == 6 ? kKey : x < 13 ? cells[2] : x == 13 ? kKey : cells[4];
    }));
}

} // namespace

TEST(PicturedProgress, PiecesCutAndDrawnEndsUnscaledMiddleStretched)
{
    Folder folder;
    Hosted<CDLoadProgressCtrl> h(60, 10);
    h.bar.SetMaxRange(0, 100);
    h.bar.SetBkgndImage(CString(Strip(folder, L"bk.bmp", kBkLeft, kBkMid, kBkRight, 6).c_str()), 3, 1);
    // The fill strip is 4 high against 6 for the background, so background rows stay visible above
    // and below the fill.
    h.bar.SetProBkgndImage(CString(Strip(folder, L"fill.bmp", kFillLeft, kFillMid, kFillRight, 4).c_str()), 3, 1);
    // Right and bottom edges are exclusive: each piece starts one pixel after the right edge of
    // the one before, which skips the separator.
    EXPECT_EQ(h.bar.BkgndPiece(0), CRect(0, 0, 6, 6));
    EXPECT_EQ(h.bar.BkgndPiece(1), CRect(7, 0, 13, 6));
    EXPECT_EQ(h.bar.BkgndPiece(2), CRect(14, 0, 20, 6));
    EXPECT_EQ(h.bar.FillPiece(2), CRect(14, 0, 20, 4));

    // Position 0: the background strip alone, centred in the band (10 - 6) / 2 = 2.
    h.Repaint();
    ASSERT_TRUE(kit::PumpUntil([&] { return h.At(2, 4) == kBkLeft; }));
    EXPECT_EQ(h.At(2, 1), kBkgnd);
    EXPECT_EQ(h.At(2, 2), kBkLeft);
    EXPECT_EQ(h.At(2, 7), kBkLeft);
    EXPECT_EQ(h.At(2, 8), kBkgnd);
    // The ends keep their 6 pixels, so the middle piece is stretched from column 6 to 60 - 6 = 54,
    // exclusive.
    EXPECT_EQ(h.At(6, 4), kBkMid);
    EXPECT_EQ(h.At(53, 4), kBkMid);
    EXPECT_EQ(h.At(54, 4), kBkRight);
    EXPECT_EQ(h.At(59, 4), kBkRight);

    // Half way: the fill ends at 60 * 50 / 100 = 30, its band (10 - 4) / 2 = 3.
    h.bar.SetPos(50);
    h.Repaint();
    ASSERT_TRUE(kit::PumpUntil([&] { return h.At(2, 4) == kFillLeft; }));
    EXPECT_EQ(h.At(2, 2), kBkLeft);
    EXPECT_EQ(h.At(2, 3), kFillLeft);
    EXPECT_EQ(h.At(2, 6), kFillLeft);
    // Within the 30 filled columns the ends again take 6 each, which leaves columns 6 to 23 for
    // the middle and 24 to 29 for the right end.
    EXPECT_EQ(h.At(12, 4), kFillMid);
    EXPECT_EQ(h.At(23, 4), kFillMid);
    EXPECT_EQ(h.At(24, 4), kFillRight);
    EXPECT_EQ(h.At(29, 4), kFillRight);
    EXPECT_EQ(h.At(30, 4), kBkMid);
}

TEST(PicturedProgress, StripsThatCannotBeCutOrLoadedDrawNothing)
{
    Folder folder;
    const std::wstring good = Strip(folder, L"bk.bmp", kBkLeft, kBkMid, kBkRight, 6);
    struct Case {
        const char* name;
        std::wstring path;
        int count;
    };
    const Case cases[] = {
        {"two pieces", good, 2},
        {"no pieces", good, 0},
        {"negative count", good, -1},
        {"missing file", folder.Path(L"none.bmp"), 3},
        {"not a picture", folder.Write(L"bad.bmp", "BM but no picture"), 3},
    };
    for (const Case& c : cases) {
        Hosted<CDLoadProgressCtrl> h(60, 10);
        h.bar.SetMaxRange(0, 100);
        // Half full, so a fill strip accepted by mistake would show as well as a background strip.
        h.bar.SetPos(50);
        h.bar.SetBkgndImage(CString(c.path.c_str()), c.count, 1);
        h.bar.SetProBkgndImage(CString(c.path.c_str()), c.count, 1);
        h.Repaint();
        // The window's own background alone, no hatch either: the strips replace it.
        ASSERT_TRUE(kit::PumpUntil([&] { return h.At(30, 4) == kBkgnd; })) << c.name;
        // The whole row is read, because an even column alone can't tell a plain background from
        // the empty part of a hatch.
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(h.At(x, 4), kBkgnd) << c.name << " x " << x;
    }
}

TEST(SkinnedProgress, TheWindowJoinsTheSkinPart)
{
    Hosted<CProgressCtrlEx> h;
    EXPECT_EQ(h.bar.m_hSkinWnd, h.hwnd());
    tagProgressControlResource rec;
    FakeSkin::Install(h.bar, eSRT_ProgressControl, &rec);
    EXPECT_EQ(h.bar.m_nResourceType, int(eSRT_ProgressControl));
    EXPECT_EQ(h.bar.m_pProgressControlResource, &rec);
    // The record is declared after the bar and so is destroyed before it; the pointer is cleared
    // so that the bar doesn't hold a dead record while it is torn down.
    h.bar.m_pResource = nullptr;
}
