// The main window's rich tip: a help tip hangs centred under its point with the given text,
// drawn on its colours' gradient inside the border colour, and goes after its removal delay,
// on a click relayed to it, or when all tools are removed.
#include "PPToolTip.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vxtest;

namespace {

CRect WindowRect(const CWnd& w)
{
    CRect r;
    ::GetWindowRect(w.GetSafeHwnd(), &r);
    return r;
}

class RichTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tip.Create(spy.wnd()));
        tip.SetColor(CPPToolTip::kColorBkTop, RGB(208, 240, 248));
        tip.SetColor(CPPToolTip::kColorBkMid, RGB(224, 248, 248));
        tip.SetColor(CPPToolTip::kColorBkBottom, RGB(248, 248, 248));
        tip.SetColor(CPPToolTip::kColorBorder, RGB(136, 192, 224));
        tip.SetDelayTime(CPPToolTip::kDelayAutoPop, 10000);
    }
    // The removal delay ends.
    void Expire() { tip.SendMessage(WM_TIMER, CPPToolTip::kHideTimer); }

    Spy spy;
    CPPToolTip tip;
};

} // namespace

TEST(RichTip, CreateNeedsAParentAndStaysHidden)
{
    CPPToolTip orphan;
    EXPECT_FALSE(orphan.Create(nullptr));
    orphan.ShowHelpTooltip(CPoint(10, 10), L"x"); // no window: nothing happens
    EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);

    Spy spy;
    CPPToolTip tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetExStyle() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(::GetParent(tip.GetSafeHwnd()), nullptr);
}

TEST_F(RichTipTest, HelpTipHangsCentredUnderThePointAndGoesAfterTheDelay)
{
    HWND edit = spy.Child(L"EDIT", WS_BORDER, 10, 10, 100, 22, 7);
    ::SetFocus(edit);
    kit::PumpMessages(20);

    const CPoint at(300, 200);
    const wchar_t* text = L"您现在已经是以下组织的成员:<br>A&amp;B、C";
    tip.ShowHelpTooltip(at, text);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetTipText(), CString(text));
    EXPECT_EQ(::GetFocus(), edit) << "the tip takes no focus";
    const CRect r = WindowRect(tip);
    EXPECT_EQ(r.top, at.y);
    EXPECT_LE(std::abs(r.left + r.Width() / 2 - at.x), 1);
    EXPECT_GT(r.Width(), 2 * CPPToolTip::kMarginX);

    // Two lines: taller than the same text on one.
    tip.ShowHelpTooltip(at, L"您现在已经是以下组织的成员:");
    const int oneLine = WindowRect(tip).Height();
    EXPECT_GT(r.Height(), oneLine + oneLine / 2 - CPPToolTip::kMarginY * 2);

    // The gradient from the top colour to the bottom one, inside the border colour.
    tip.ShowHelpTooltip(at, text);
    const HWND h = tip.GetSafeHwnd();
    ASSERT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(h, 0, 0) == RGB(136, 192, 224); }));
    EXPECT_EQ(kit::SurfacePixel(h, r.Width() - 1, r.Height() - 1), RGB(136, 192, 224));
    EXPECT_EQ(kit::SurfacePixel(h, 1, 1), RGB(208, 240, 248));
    const COLORREF low = kit::SurfacePixel(h, 1, r.Height() - 2);
    EXPECT_GE(GetRValue(low), 240);
    EXPECT_GE(GetBValue(low), 246);

    // The delay ends: the tip goes, and shows again on the next call.
    Expire();
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.ShowHelpTooltip(CPoint(100, 100), L"again");
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(WindowRect(tip).top, 100);
}

TEST_F(RichTipTest, DelayRunsOnTheWindowLayerClock)
{
    tip.SetDelayTime(CPPToolTip::kDelayAutoPop, 150);
    tip.ShowHelpTooltip(CPoint(50, 50), L"soon gone");
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_TRUE(kit::PumpUntil([&] { return !tip.IsWindowVisible(); }, 3000));
}

TEST_F(RichTipTest, EmptyTextClickAndRemoveAllToolsHideIt)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"empty text", [&] { tip.ShowHelpTooltip(CPoint(50, 50), L""); }},
        {"no text", [&] { tip.ShowHelpTooltip(CPoint(50, 50), nullptr); }},
        {"click relayed",
         [&] {
             MSG m {spy.wnd()->GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0};
             tip.RelayEvent(&m);
         }},
        {"all tools removed", [&] { tip.RemoveAllTools(); }},
    };
    for (const Case& c : cases) {
        tip.ShowHelpTooltip(CPoint(80, 80), L"tip");
        ASSERT_TRUE(tip.IsWindowVisible()) << c.name;
        c.act();
        EXPECT_FALSE(tip.IsWindowVisible()) << c.name;
    }
    // A mouse move passes by.
    tip.ShowHelpTooltip(CPoint(80, 80), L"tip");
    MSG move {spy.wnd()->GetSafeHwnd(), WM_MOUSEMOVE, 0, 0};
    tip.RelayEvent(&move);
    EXPECT_TRUE(tip.IsWindowVisible());
}

TEST(RichTipText, BreaksAndEscapesBecomeLinesAndCharacters)
{
    struct Case {
        const wchar_t* text;
        std::vector<CString> lines;
    };
    const Case cases[] = {
        {L"one", {L"one"}},
        {L"a<br>b<BR/>c<br />d", {L"a", L"b", L"c", L"d"}},
        {L"A&amp;B&lt;script&gt;&quot;&#39;", {L"A&B<script>\"'"}},
        {L"&amp;lt; stays once", {L"&lt; stays once"}},
        {L"<b>kept</b> & bare", {L"<b>kept</b> & bare"}},
        {L"end<br>", {L"end", L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPPToolTip::Lines(c.text), c.lines) << c.text;
}
