// The small periphery controls: the clock, the colour pickers, the group tree, the splitter,
// the title static, the group boxes, the banner and separator, the fade window, the HTML
// view, the transparency helpers and the list's companion scroll bars.
#include "AlphaBlend.h"
#include "BannerCtrl.h"
#include "ColorCtrl.h"
#include "FadeinWnd.h"
#include "GroupBox.h"
#include "SkinListScrollbar.h"
#include "SpliteWnd.h"
#include "Timer.h"
#include "TitleStatic.h"
#include "TreeCtrlEx.h"
#include "kxhelp/Color.h"
#include "common/skin_fake.h"

#include <QFile>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// Delivers timer messages straight to the clock, one per second to be counted, so more than an
// hour can be tested without waiting.
void Tick(CTimer& clock, int n = 1)
{
    for (int i = 0; i < n; ++i)
        clock.SendMessage(WM_TIMER, 0);
}

std::wstring Shown(CTimer& clock)
{
    return clock.GetTimeSpanString();
}

// UpdateWindow paints at once instead of at some later turn of the message loop, and the short
// pump lets follow-up messages run. Without it the pixel checks could read the picture from before
// a change.
void Repaint(CWnd& w)
{
    w.Invalidate(TRUE);
    w.UpdateWindow();
    kit::PumpMessages(10);
}

} // namespace

// --- clock ---------------------------------------------------------------------------------------

TEST(Clock, StartTimesAreClampedAndShownAsTheyCount)
{
    Spy spy;
    CTimer clock(spy.hwnd());
    ASSERT_TRUE(clock.GetSafeHwnd());
    // The hour is cut to 23, the negative minute to 0 and the second to 60, not 59: 23 * 3600 + 60
    // = 82860, which is shown as 23:01:00.
    clock.SetTimeBegin(25, -3, 75);
    EXPECT_EQ(clock.GetCount(), 82860) << "23 h, 0 min and 60 s";
    EXPECT_EQ(Shown(clock), L"23:01:00");
    EXPECT_EQ(clock.GetTimeSpanDword(), 82860u);

    clock.SetTimeBegin(0, 0, 0);
    EXPECT_EQ(Shown(clock), L"00:00:00");
    clock.Run();
    // From a start of zero the clock counts up: 3725 = 3600 + 2 * 60 + 5, shown as 01:02:05.
    Tick(clock, 3725);
    EXPECT_EQ(Shown(clock), L"01:02:05");
    EXPECT_EQ(clock.GetTimeSpanDword(), 3725u);
    clock.SetTimeBegin(0, 0, 9);
    EXPECT_EQ(clock.GetCount(), 3725) << "ignored while running";
    clock.Stop();
    // Stop goes back to the start time, here the zero set before Run, since the later call with 9
    // seconds was ignored.
    EXPECT_EQ(clock.GetCount(), 0);
}

TEST(Clock, CountdownStopsAtZero)
{
    Spy spy;
    CTimer clock(spy.hwnd());
    clock.SetTimeBegin(0, 0, 2);
    clock.Run();
    // This test uses the clock's own timer, not Tick, so it also shows that Run starts one. A
    // start time above zero makes the clock count down.
    ASSERT_TRUE(kit::PumpUntil([&] { return clock.GetCount() == 1; }, 3000));
    EXPECT_EQ(Shown(clock), L"00:00:01");
    ASSERT_TRUE(kit::PumpUntil([&] { return clock.GetCount() == 0; }, 3000));
    EXPECT_EQ(Shown(clock), L"00:00:00");
    // Longer than one second, so a further tick would have been seen. The clock stays at 0 yet
    // still counts as running until Stop is called.
    kit::PumpMessages(1300);
    EXPECT_EQ(clock.GetCount(), 0) << "no tick after the end";
    EXPECT_TRUE(clock.IsRunning());
    clock.Stop();
    EXPECT_EQ(clock.GetCount(), 2) << "back to the start";
}

TEST(Clock, PauseHoldsAndRunGoesOn)
{
    Spy spy;
    CTimer clock(spy.hwnd());
    clock.Pause();
    EXPECT_FALSE(clock.IsPaused()) << "a stopped clock does not pause";
    clock.Run();
    Tick(clock, 5);
    clock.Pause();
    EXPECT_TRUE(clock.IsPaused());
    // Run on a paused clock carries on from the held value: five ticks, the pause and one more
    // tick make 6.
    clock.Run();
    Tick(clock);
    EXPECT_EQ(clock.GetCount(), 6);
    // Unlike Pause, Reset ends the run and also sets the count back.
    clock.Reset();
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(clock.GetCount(), 0);
}

TEST(Clock, DrawsWhiteDigitsOnItsBackground)
{
    Spy spy;
    CTimer clock(spy.hwnd());
    clock.MoveWindow(10, 10, 120, 30);
    clock.SetBkgndColor(RGB(0, 0, 128));
    Repaint(clock);
    // Light digit pixels (smoothed edges included) on the dark background.
    int white = 0;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 30; ++y) {
            const COLORREF c = kit::SurfacePixel(clock.GetSafeHwnd(), x, y);
            // The background has no red and no green at all, so a pixel with both above 160
            // belongs to a digit, even at a smoothed edge.
            white += GetRValue(c) > 160 && GetGValue(c) > 160 ? 1 : 0;
        }
    EXPECT_EQ(kit::SurfacePixel(clock.GetSafeHwnd(), 1, 1), RGB(0, 0, 128));
    EXPECT_GT(white, 10);
}

// --- colours -------------------------------------------------------------------------------------

TEST(ColorStrip, HueStripRunsItsHuesAndLightness)
{
    Spy spy;
    CColorWnd strip;
    ASSERT_TRUE(strip.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 240, 20), spy.wnd(), 7));
    // The first argument clears both low style bits and the second sets the wanted kind, so a
    // strip never has two kinds at once.
    strip.ModifyStyleCS(3, CColorWnd::kHueStrip);
    Repaint(strip);
    // The hue is x + 26 up to 240 and then starts again at 1: x 214 gives 240, x 215 gives 1 and x
    // 239 gives 25. The lightness rises toward the middle and falls again at the ends.
    struct Case {
        int x;
        WORD hue, light;
    } cases[] = {{0, 26, 113}, {119, 145, 167}, {120, 146, 168}, {214, 240, 124}, {215, 1, 124}, {239, 25, 113}};
    for (const Case& c : cases)
        EXPECT_EQ(kit::SurfacePixel(strip.GetSafeHwnd(), c.x, 10), CColor::Hls2Rgb(c.hue, c.light, 240)) << c.x;
}

TEST(ColorStrip, NarrowStripsDrawNothingAndDoNotFail)
{
    Spy spy;
    // With no or just one pixel of width there is no distance to spread the colours over. No pixel
    // is compared; the test passes when painting both kinds of strip returns.
    for (int width : {0, 1}) {
        CColorWnd strip;
        strip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 20), spy.wnd(), 7);
        strip.ModifyStyleCS(3, CColorWnd::kHueStrip);
        Repaint(strip);
        strip.ModifyStyleCS(CColorWnd::kHueStrip, CColorWnd::kLightnessStrip);
        Repaint(strip);
        strip.DestroyWindow();
    }
}

TEST(ColorStrip, LightnessStripFadesFromWhite)
{
    Spy spy;
    CColorWnd strip;
    strip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 97, 20), spy.wnd(), 7);
    strip.ModifyStyleCS(3, CColorWnd::kLightnessStrip);
    strip.SetHue(80);
    Repaint(strip);
    // The lightness starts at 240, which is white, and falls by one per pixel, so x 50 has 240 -
    // 50 = 190. The hue set before and the saturation of 233 stay the same along the strip.
    EXPECT_EQ(kit::SurfacePixel(strip.GetSafeHwnd(), 0, 10), CColor::Hls2Rgb(80, 240, 233));
    EXPECT_EQ(kit::SurfacePixel(strip.GetSafeHwnd(), 50, 10), CColor::Hls2Rgb(80, 190, 233));
}

TEST(ColorStrip, PressReportsToTheParent)
{
    Spy spy(400, 300, {WM_COLORSTRIP_PICK});
    CColorWnd strip;
    strip.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 240, 20), spy.wnd(), 7);
    strip.ModifyStyleCS(3, CColorWnd::kHueStrip);
    kit::MouseDown(strip.GetSafeHwnd(), 50, 10);
    kit::MouseUp(strip.GetSafeHwnd(), 50, 10);
    kit::PumpMessages(10);
    ASSERT_FALSE(spy.Of(WM_COLORSTRIP_PICK).empty());
    // wParam is the control id given to Create, by which a parent with several strips can tell
    // them apart.
    EXPECT_EQ(spy.Of(WM_COLORSTRIP_PICK)[0].wParam, 7u);
}

TEST(ColorCombo, DefaultListAndDuplicates)
{
    Spy spy;
    CColorCombo combo;
    // An owner-drawn combo keeps its texts only with CBS_HASSTRINGS; without that style GetLBText
    // below would not return the name.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(0, 0, 160, 200), spy.wnd(), 8));
    combo.SetDefaultColorItemList();
    EXPECT_EQ(combo.GetCount(), 15);
    EXPECT_EQ(combo.GetCurSel(), 0);
    CString first;
    combo.GetLBText(0, first);
    EXPECT_EQ(first, L"红色");
    EXPECT_EQ(combo.GetSelColor(), RGB(255, 0, 0));
    combo.SetDefaultColorItemList();
    EXPECT_EQ(combo.GetCount(), 15) << "nothing added twice";
    // The check for duplicates goes by colour as well: this value is already in the default list,
    // so the new name does not help and -1 comes back.
    EXPECT_EQ(combo.AddColor(RGB(0, 0, 128), L"navy"), -1) << "a listed colour under another name";
    // The list holds indexes 0 to 14, so a new colour is appended at 15, and its value is stored
    // as the item data.
    EXPECT_EQ(combo.AddColor(RGB(1, 2, 3), L"mine"), 15);
    EXPECT_EQ(combo.GetItemData(15), RGB(1, 2, 3));
}

TEST(ColorCombo, FocusedItemShowsInvertedTextOnHighlight)
{
    Spy spy;
    CColorCombo combo;
    combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(0, 0, 160, 200),
                 spy.wnd(), 8);
    // The text is made of solid block characters, so some pixels have the pure text colour and not
    // just a smoothed mixture.
    combo.AddColor(RGB(0, 200, 0), L"\x2588\x2588\x2588");
    // The surface starts in a colour that is not expected anywhere, so an area DrawItem leaves out
    // cannot pass as drawn.
    Surface s(160, 20, RGB(1, 1, 1));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.itemID = 0;
    dis.itemState = ODS_FOCUS;
    dis.hDC = s.dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, 160, 20);
    dis.itemData = RGB(0, 200, 0);
    combo.DrawItem(&dis);
    EXPECT_EQ(s.At(20, 10), RGB(0, 200, 0)) << "the swatch";
    EXPECT_EQ(s.At(150, 3), ::GetSysColor(COLOR_HIGHLIGHT));
    // Inverting also flips the unused top byte, and the mask clears it again so that the value can
    // equal a pixel colour.
    const COLORREF inverted = ~::GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF;
    bool found = false;
    // The search starts right of the colour swatch, where the item's text is drawn.
    for (int x = 49; x < 100 && !found; ++x)
        for (int y = 0; y < 20 && !found; ++y)
            found = s.At(x, y) == inverted;
    EXPECT_TRUE(found);
}

// --- group tree ----------------------------------------------------------------------------------

namespace {

// The host window is declared before the tree, so it exists when the tree is created as its child
// and is destroyed after it.
struct TreeOnSpy {
    Spy spy;
    CTreeCtrlEx tree;
    TreeOnSpy() { tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 200, 200), spy.wnd(), 9); }
    int Count()
    {
        return int(tree.GetCount());
    }
};

} // namespace

TEST(GroupTree, TextsAreUniqueAcrossTheTree)
{
    TreeOnSpy t;
    HTREEITEM friends = t.tree.InsertGroup(L"friends", nullptr, 0);
    ASSERT_TRUE(friends);
    ASSERT_TRUE(t.tree.InsertItemEx(L"friends", L"alice", nullptr, 1, 0));
    EXPECT_EQ(t.tree.InsertGroup(L"friends", nullptr, 0), nullptr);
    EXPECT_EQ(t.tree.InsertGroup(L"alice", nullptr, 0), nullptr) << "a member's text too";
    EXPECT_EQ(t.tree.InsertItemEx(L"friends", L"alice", nullptr, 1, 0), nullptr);
    EXPECT_EQ(t.tree.InsertItemEx(L"work", L"bob", nullptr, 2, 0), nullptr) << "no group, none made";
    // With the last argument 1 the missing group is made along with the member; the same call with
    // 0 just before had to leave the tree unchanged.
    HTREEITEM bob = t.tree.InsertItemEx(L"work", L"bob", nullptr, 2, 1);
    ASSERT_TRUE(bob);
    EXPECT_EQ(t.tree.GetItemDataEx(bob), 2);
    EXPECT_EQ(t.tree.InsertItemExx(nullptr, L"x", nullptr, 0), nullptr);
    // Two groups and one member in each make 4, so none of the refused inserts left an item
    // behind, not even a new group without its member.
    EXPECT_EQ(t.Count(), 4);
    // A null item gives -1, which can be told apart from the data stored with an item, such as the
    // 2 above.
    EXPECT_EQ(t.tree.GetItemDataEx(nullptr), -1);
}

TEST(GroupTree, DeletingGroupsAndMembers)
{
    TreeOnSpy t;
    t.tree.InsertItemEx(L"friends", L"alice", nullptr, 0, 1);
    t.tree.InsertItemEx(L"friends", L"carol", nullptr, 0, 1);
    t.tree.InsertItemEx(L"work", L"bob", nullptr, 0, 1);
    t.tree.InsertGroup(L"empty", nullptr, 0);
    EXPECT_EQ(t.tree.DeleteGroup(L"friends", 0), 0);
    // Three members, the two groups made for them and the empty group make 6.
    EXPECT_EQ(t.Count(), 6) << "members 0 keeps everything";
    EXPECT_EQ(t.tree.DeleteItemEx(L"alice", L"alice"), 0) << "a member is no group";
    EXPECT_EQ(t.tree.DeleteItemEx(L"friends", L"carol"), 1);
    EXPECT_EQ(t.tree.DeleteGroup(L"empty", 0), 1);
    EXPECT_EQ(t.tree.DeleteGroup(L"friends", 1), 1);
    // Carol, the empty group and then friends together with alice are gone: 6 - 1 - 1 - 2 = 2,
    // which leaves work and bob.
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.tree.GetItemText(t.tree.GetRootItem()), L"work");
}

TEST(GroupTree, HoverFollowsMembersAndForgetsDeletedOnes)
{
    TreeOnSpy t;
    t.tree.InsertItemEx(L"friends", L"alice", nullptr, 0, 1);
    HTREEITEM group = t.tree.GetRootItem();
    // A member has a line rectangle only while its group is open, so the group must be expanded
    // before GetItemRect is asked for alice.
    t.tree.Expand(group, TVE_EXPAND);
    HTREEITEM alice = t.tree.GetChildItem(group);
    CRect line;
    t.tree.GetItemRect(alice, &line, FALSE);
    CRect groupLine;
    t.tree.GetItemRect(group, &groupLine, FALSE);
    HWND h = t.tree.GetSafeHwnd();
    kit::MouseMove(h, line.left + 40, line.CenterPoint().y);
    EXPECT_EQ(t.tree.GetHoverItem(), alice);
    // Moving onto a group neither takes the hover nor clears it: alice stays the hovered item
    // until the mouse leaves the tree.
    kit::MouseMove(h, groupLine.left + 40, groupLine.CenterPoint().y);
    EXPECT_EQ(t.tree.GetHoverItem(), alice) << "a group takes no hover";
    kit::MouseLeave(h);
    kit::PumpMessages(10);
    EXPECT_EQ(t.tree.GetHoverItem(), nullptr);
    kit::MouseMove(h, line.left + 40, line.CenterPoint().y);
    EXPECT_EQ(t.tree.GetHoverItem(), alice) << "hovered again on return";

    EXPECT_EQ(t.tree.DeleteItemEx(L"friends", L"alice"), 1);
    // The hovered handle must be dropped together with the item. The leave and the repaint that
    // follow run on the changed tree and would otherwise work with a handle that no longer exists.
    EXPECT_EQ(t.tree.GetHoverItem(), nullptr) << "a deleted member is forgotten";
    kit::MouseLeave(h);
    kit::PumpMessages(10);
    Repaint(t.tree);
}

TEST(GroupTree, PaintsRecordColoursOrWhiteWithRedFrame)
{
    TreeOnSpy t;
    t.tree.InsertItemEx(L"friends", L"alice", nullptr, 0, 1);
    HTREEITEM group = t.tree.GetRootItem();
    t.tree.Expand(group, TVE_EXPAND);
    HTREEITEM alice = t.tree.GetChildItem(group);
    HWND h = t.tree.GetSafeHwnd();
    Repaint(t.tree);
    EXPECT_EQ(kit::SurfacePixel(h, 190, 190), RGB(255, 255, 255));
    // The border lies outside the client area, so it is read with WindowPixel in window
    // coordinates, while SurfacePixel reads the client area.
    EXPECT_EQ(WindowPixel(h, 0, 0), RGB(255, 0, 0));

    tagTreeControlResource rec;
    rec.crBkgnd = RGB(240, 240, 200);
    rec.crFrameInUse = RGB(0, 0, 90);
    rec.HoverItem.crBkgndInUse = RGB(10, 200, 10);
    rec.HoverItem.crTextInUse = RGB(200, 10, 10);
    FakeSkin::Install(t.tree, 8, &rec);
    CRect line;
    t.tree.GetItemRect(alice, &line, FALSE);
    kit::MouseMove(h, line.right - 5, line.CenterPoint().y);
    Repaint(t.tree);
    // Repaint covers the client area only. This message makes the tree draw its border again, and
    // wParam 1 stands for the whole frame.
    t.tree.SendMessage(WM_NCPAINT, 1);
    EXPECT_EQ(kit::SurfacePixel(h, 190, 190), RGB(240, 240, 200));
    EXPECT_EQ(kit::SurfacePixel(h, line.right - 3, line.CenterPoint().y), RGB(10, 200, 10));
    EXPECT_EQ(kit::SurfacePixel(h, line.right - 1, line.CenterPoint().y), RGB(200, 10, 10)) << "the outline";
    EXPECT_EQ(WindowPixel(h, 0, 0), RGB(0, 0, 90));
    // The record is a local declared after the tree and goes first, so it is taken out here before
    // the tree can be left with a pointer to it.
    FakeSkin::Install(t.tree, 8, nullptr);
}

// --- splitter ------------------------------------------------------------------------------------

TEST(Splitter, DragPostsTheDistanceMovedAndKeepsTheLineInRange)
{
    constexpr UINT kMoved = WM_USER + 77;
    Spy spy(400, 500, {kMoved});
    CTestSpliteWnd bar;
    bar.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 200, 300, 204), spy.wnd(), 3);
    bar.SetNotifyWnd(spy.wnd(), kMoved);
    // Both range calls carry values that must be refused as a whole: a negative left, and a bottom
    // that is not below the top. The line checked further down still has the range from before.
    bar.SetLeftRightRange(-1, 100);
    bar.SetTopBottomRange(0, 0);
    HWND h = bar.GetSafeHwnd();

    // Back to the start height: nothing.
    kit::MouseDown(h, 10, 2);
    // The bar is dragged away but let go at the height where it was pressed, so the distance is 0
    // and no message may be sent.
    kit::MouseMove(h, 10, -20);
    kit::MouseUp(h, 10, 2);
    kit::PumpMessages(10);
    EXPECT_TRUE(spy.Of(kMoved).empty());

    // Above the range: the line stays at its top + 5; the notice follows the mouse.
    kit::MouseDown(h, 10, 2);
    kit::MouseMove(h, 10, -190);
    // The mouse is at 200 - 190 = 10 in the parent, above the top of the range at 50, so the line
    // is held at 50 + 5 = 55.
    EXPECT_EQ(bar.GetLine().top, 55);
    EXPECT_EQ(bar.GetLine().left, 0);
    EXPECT_EQ(bar.GetLine().right, 200) << "the range was not changed by bad values";
    kit::MouseUp(h, 10, -190);
    kit::PumpMessages(10);
    ASSERT_EQ(spy.Of(kMoved).size(), 1u);
    // The distance is the press height minus the release height, 2 - (-190) = 192; unlike the
    // line, it is not cut to the range.
    EXPECT_EQ(int(spy.Of(kMoved)[0].wParam), 192);

    bar.EnableMoveAble(0);
    kit::MouseDown(h, 10, 2);
    EXPECT_FALSE(bar.IsDragging());
    kit::MouseUp(h, 10, 2);
}

// --- title, group boxes, banner, separator -------------------------------------------------------

TEST(TitleStatic, GradientHalvesAndFontSizes)
{
    Spy spy;
    CTitleStatic title;
    title.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), spy.wnd(), 4);
    Repaint(title);
    HWND h = title.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 50, 0), RGB(152, 198, 244));
    // The upper five rows blend from the light colour to the dark one. In the last of them one
    // fifth of the difference is left: 74 + 78 / 5 = 89 for red. The lower half is the plain dark
    // colour.
    EXPECT_EQ(kit::SurfacePixel(h, 50, 4), RGB(74 + (152 - 74) / 5, 132 + (198 - 132) / 5, 221 + (244 - 221) / 5));
    for (int y = 5; y < 10; ++y)
        EXPECT_EQ(kit::SurfacePixel(h, 50, y), RGB(74, 132, 221)) << y;

    title.SetFontSize(-1);
    title.SetFontSize(51);
    // Sizes outside the range are ignored, not cut to its ends: after -1 and 51 the default of 12
    // is still there, while 50 is just accepted.
    EXPECT_EQ(title.GetFontSize(), 12);
    title.SetFontSize(50);
    EXPECT_EQ(title.GetFontSize(), 50);
    title.SetWindowText(L"title");
    Repaint(title);
    // The smaller size is stored during painting, so GetFontSize gives another value after the
    // first paint than the one that was set.
    EXPECT_EQ(title.GetFontSize(), 8) << "a window lower than the font shrinks it";
}

TEST(GroupBoxes, SettersFallBackToTheirDefaults)
{
    CGroupBoxCtrl box;
    // Other colours are set first, so the defaults found afterwards must come from the second
    // call, in which 0 stands for no colour of its own.
    box.SetBoxColors(RGB(1, 2, 3), RGB(4, 5, 6), false);
    box.SetBoxColors(0, 0, false);
    COLORREF a = 0, b = 0;
    box.GetBoxColors(a, b);
    EXPECT_EQ(a, ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(b, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    box.SetTextAlign(0);
    EXPECT_EQ(box.GetTextAlign(), 256);
    box.SetTextAlign(768);
    EXPECT_EQ(box.GetTextAlign(), 768);
    // An unknown style is replaced by the default 11, just as an unknown alignment is replaced by
    // 256.
    box.SetLineStyle(5);
    EXPECT_EQ(box.GetLineStyle(), 11);
    box.SetLineStyle(0x8000);
    EXPECT_EQ(box.GetLineStyle(), 0x8000);
}

TEST(GroupBoxes, BoxDrawsInItsColoursOrTheDefaultsWhenDisabled)
{
    Spy spy;
    spy.paint = [](CDC* dc, const CRect& rc) { dc->FillSolidRect(rc, RGB(255, 255, 255)); };
    HWND item = spy.Child(L"Static", 0, 10, 10, 200, 100, 5, L"caption");
    CGroupBoxCtrl box;
    // The box only takes over a window that the host made; UnsubclassWindow at the end hands it
    // back before the box object goes.
    box.SubclassWindow(item);
    box.SetLineStyle(0x8000);
    box.SetBoxColors(RGB(200, 0, 0), RGB(0, 200, 0), true);
    Repaint(box);
    const CRect& rc = box.GetBoxRect();
    // Samples the left edge near the bottom, away from the caption, where the first of the two box
    // colours is drawn.
    EXPECT_EQ(kit::SurfacePixel(item, rc.left, rc.bottom - 10), RGB(200, 0, 0));
    box.EnableWindow(FALSE);
    Repaint(box);
    EXPECT_EQ(kit::SurfacePixel(item, rc.left, rc.bottom - 10), ::GetSysColor(COLOR_BTNSHADOW));
    box.UnsubclassWindow();
}

TEST(GroupStatic, EmptyTextDrawsOnlyTheFrame)
{
    Spy spy;
    CGroupStatic group;
    group.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 60), spy.wnd(), 6);
    group.SetBkgndColor(RGB(250, 250, 250));
    group.SetDrawLineColor(RGB(0, 0, 200));
    Repaint(group);
    HWND h = group.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 0, 30), RGB(0, 0, 200));
    // This point lies above the frame's top line, where a caption would stand; with no text it
    // must show the plain background.
    EXPECT_EQ(kit::SurfacePixel(h, 20, 2), RGB(250, 250, 250)) << "no caption above the frame";
}

TEST(GroupStatic, CaptionIsMeasuredInTheBoldFontItIsDrawnIn)
{
    Spy spy;
    CGroupStatic group;
    const CString caption = L"WWWWWWWWWWWW 分组标题";
    group.Create(caption, WS_CHILD | WS_VISIBLE, CRect(0, 0, 360, 60), spy.wnd(), 6);
    group.SetBkgndColor(RGB(255, 255, 255));
    group.SetDrawTextColor(RGB(0, 0, 0));
    group.SetDrawRundleWnd(0);
    Repaint(group);
    // The caption's extent in the same bold font, on a DC of its own.
    CFont bold;
    // This has to be the same font the control draws with. If the control's font changes, this one
    // must follow, or the measured width no longer fits.
    bold.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&bold);
    const CSize size = dc.GetTextExtent(caption);
    dc.SelectObject(old);
    // Ink reaches the caption's last letters: nothing is clipped off its end.
    HWND h = group.GetSafeHwnd();
    kit::SaveWindowPng(h, "group-static-caption.png");
    // Stays -1 when no ink is found, so a caption that was not drawn at all fails the lower limit.
    int rightmost = -1;
    for (int x = 0; x < 360; ++x)
        for (int y = 0; y < size.cy; ++y)
            if (kit::SurfacePixel(h, x, y) != RGB(255, 255, 255))
                rightmost = x;
    // The caption starts at x 10. Its ink may end up to 4 pixels before the measured width, since
    // a last character has some empty space, but must not go beyond it.
    EXPECT_GE(rightmost, 10 + size.cx - 4);
    EXPECT_LE(rightmost, 10 + size.cx);
}

TEST(Splitter, KeepsItsNotifyWindowPastTheTemporaryObjectItWasGiven)
{
    constexpr UINT kMoved = WM_USER + 78;
    Spy spy(400, 500, {kMoved});
    CTestSpliteWnd bar;
    bar.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 200, 300, 204), spy.wnd(), 3);
    // The spy is no framework window: the object is a temporary one, gone once the thread is
    // back in its loop.
    bar.SetNotifyWnd(CWnd::FromHandle(spy.hwnd()), kMoved);
    // Deletes the temporary window objects at once, as an idle message loop would, so a stored
    // pointer to the object would now be stale. Only a kept window handle still leads to the host.
    CWnd::DeleteTempMap();
    HWND h = bar.GetSafeHwnd();
    kit::MouseDown(h, 10, 2);
    kit::PumpMessages(20);
    kit::MouseMove(h, 10, -40);
    kit::PumpMessages(20);
    kit::MouseUp(h, 10, -40);
    kit::PumpMessages(10);
    ASSERT_EQ(spy.Of(kMoved).size(), 1u);
    // Pressed at 2 and released at -40, the distance is 42.
    EXPECT_EQ(int(spy.Of(kMoved)[0].wParam), 42);
}

TEST(Banner, TilesItsBackgroundAndShowsItsMark)
{
    Spy spy;
    CHBannerCtrl banner;
    EXPECT_EQ(banner.Height(), 27);
    banner.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 27), spy.wnd(), 1);
    Repaint(banner);
    HWND h = banner.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 5, 0), kit::SurfacePixel(h, 150, 0)) << "one background across";
    // Both points are on the same row of the tiled background, so a difference can only come from
    // the mark drawn on the left one.
    EXPECT_NE(kit::SurfacePixel(h, 13, 13), kit::SurfacePixel(h, 150, 13)) << "the mark at x 10";
}

TEST(Separator, FillsWithItsRecordOrItsOwnColour)
{
    Spy spy;
    CSeparatorCtrl sep;
    sep.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 4), spy.wnd(), 1);
    Repaint(sep);
    HWND h = sep.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 50, 2), RGB(255, 255, 255));
    tagSeparatorControlResource rec;
    rec.crBkgndInUse = RGB(30, 60, 90);
    FakeSkin::Install(sep, 13, &rec);
    Repaint(sep);
    EXPECT_EQ(kit::SurfacePixel(h, 50, 2), RGB(30, 60, 90));
    // The record is a local that goes before the control does, so it is taken out of the control
    // first.
    FakeSkin::Install(sep, 13, nullptr);
}

// --- fade window, HTML view, transparency --------------------------------------------------------

TEST(FadeWindow, StepsDownByTwentyAndEnds)
{
    Spy spy;
    // There is no delete here: the object deletes itself when its window is destroyed. After the
    // last step the pointer must not be used, so that check goes by the window handle.
    auto* fade = new CMyFadeinWnd(spy.wnd(), 0, 30);
    HWND h = fade->GetSafeHwnd();
    ASSERT_TRUE(h);
    ::KillTimer(h, 1);
    // The window's own timer has just been stopped, so the opacity changes only with the two timer
    // messages sent here: 30, then 10, and then the end because less than one step is left.
    EXPECT_EQ(fade->GetOpacity(), 30);
    EXPECT_TRUE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
    ::SendMessageW(h, WM_TIMER, 1, 0);
    EXPECT_EQ(fade->GetOpacity(), 10);
    if (QWindow* host = kit::HostWindow(h)) {
        // The opacity of 0 to 255 must reach the real host window, which counts from 0 to 1; hence
        // 10 / 255.
        EXPECT_NEAR(host->opacity(), 10 / 255.0, 0.01);
    }
    ::SendMessageW(h, WM_TIMER, 1, 0);
    EXPECT_FALSE(::IsWindow(h)) << "destroyed, and the object with it";
}

namespace {

// Keeps the commands the page hands over instead of running them, so the cases can count them and
// see the text without its prefix.
class AppPage : public CMyHtmlCtrl {
public:
    std::vector<std::wstring> commands;
    void OnAppCmd(LPCWSTR cmd) override { commands.push_back(cmd); }
};

} // namespace

TEST(HtmlView, AppLinksRunOnlyFromThePagesTheProgramWrote)
{
    Folder folder;
    const std::wstring own = folder.Write(L"own.html", "<html><body><a href='app:word'>go</a></body></html>");
    const std::wstring other = folder.Write(L"other.html", "<html><body><a href='app:word'>go</a></body></html>");
    Spy spy;
    AppPage view;
    ASSERT_TRUE(view.CreateHtmlControl(12, spy.wnd()));
    std::vector<BYTE> post;
    // The prefix is matched without regard to case, and an address shorter than the prefix must be
    // handled as an ordinary one. An app link is cancelled from either page, but only the
    // generated page gets its command run.
    struct Case {
        bool generated;
        LPCWSTR url;
        BOOL cancelled;
        size_t commands;
    } cases[] = {
        {true, L"APP:word", TRUE, 1},
        {true, L"http://example.org/", FALSE, 0},
        {false, L"app:word", TRUE, 0},
        {false, L"ap", FALSE, 0},
    };
    for (const Case& c : cases) {
        view.commands.clear();
        // The two files have the same content; the way the page is opened is the sole difference,
        // and it must come before the call below, which judges by it.
        if (c.generated)
            view.NavigateGenerated(own.c_str());
        else
            view.Navigate2(other.c_str());
        BOOL cancel = FALSE;
        // Calls the handler directly in place of a click on a link, with cancel at FALSE so that a
        // TRUE must come from the handler.
        view.OnBeforeNavigate2(c.url, 0, nullptr, post, nullptr, &cancel);
        EXPECT_EQ(cancel, c.cancelled) << c.url;
        ASSERT_EQ(view.commands.size(), c.commands) << c.url;
        if (c.commands) {
            EXPECT_EQ(view.commands[0], L"word");
        }
    }
    view.DestroyWindow();
}

TEST(AlphaBlend, SwitchesTheLayeredStyleAndReportsFailures)
{
    Spy spy;
    HWND h = spy.hwnd();
    EXPECT_EQ(CAlphaBlend::SetTransparent(h, 255, 1), 1);
    COLORREF key = 1;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, DWORD(LWA_ALPHA));
    // Going from opacity to a colour key must replace the old flag and not add to it: the flags
    // read back are the colour key alone.
    EXPECT_EQ(CAlphaBlend::SetTransparentDialog(h, RGB(1, 2, 3), 9, LWA_COLORKEY, 1), 1);
    ::GetLayeredWindowAttributes(h, &key, &alpha, &flags);
    EXPECT_EQ(key, RGB(1, 2, 3));
    EXPECT_EQ(flags, DWORD(LWA_COLORKEY));
    // A last argument of 0 takes the layered style off again, whatever opacity is passed along.
    EXPECT_EQ(CAlphaBlend::SetTransparent(h, 0, 0), 1);
    EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(CAlphaBlend::SetTransparent(h, 0, 0), 1) << "a window already plain stays so";
    // The handle is kept after its window is destroyed, so both functions meet a window that no
    // longer exists and must return 0.
    HWND gone = spy.Child(L"Static", 0, 0, 0, 10, 10, 1);
    ::DestroyWindow(gone);
    EXPECT_EQ(CAlphaBlend::SetTransparent(gone, 100, 1), 0);
    EXPECT_EQ(CAlphaBlend::SetTransparentDialog(gone, 0, 100, LWA_ALPHA, 1), 0);
}

// --- companion scroll bars -----------------------------------------------------------------------

namespace {

// A list stand-in with the scroll range and position a report list would have, which
// records the scroll messages it gets.
struct ScrolledList {
    Spy spy{300, 200, {WM_VSCROLL, WM_HSCROLL}};
    CListCtrl list;
    ScrolledList(int bar, int limit, int pos)
    {
        ::SetWindowLongPtrW(spy.hwnd(), GWL_STYLE, ::GetWindowLongPtrW(spy.hwnd(), GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        si.nMin = 0;
        si.nMax = limit;
        // With a page of 0 the position can go all the way up to nMax; a larger page would make
        // the last position smaller.
        si.nPage = 0;
        si.nPos = pos;
        ::SetScrollInfo(spy.hwnd(), bar, &si, FALSE);
        list.Attach(spy.hwnd());
    }
    // The list object only borrows the host's window. Without Detach its destructor would destroy
    // a window that belongs to the spy.
    ~ScrolledList() { list.Detach(); }
};

} // namespace

TEST(CompanionScrollbars, VerticalThumbFollowsTheListPosition)
{
    ScrolledList l(SB_VERT, 10, 5);
    Spy host;
    CSkinVerticleScrollbar bar;
    bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 12, 200), host.wnd(), 1);
    // The bar reads range and position from this list and sends its scroll messages there, so it
    // must be set before the thumb is updated. The list is declared before the bar and outlives
    // it.
    bar.m_pList = &l.list;
    bar.UpdateThumbPosition();
    EXPECT_EQ(bar.GetThumbPos(), 87);
    // A click on the track below the thumb pages down.
    kit::Click(bar.GetSafeHwnd(), 6, 150);
    kit::PumpMessages(10);
    ASSERT_FALSE(l.spy.Of(WM_VSCROLL).empty());
    EXPECT_EQ(l.spy.Of(WM_VSCROLL).back().wParam, WPARAM(SB_PAGEDOWN));
}

TEST(CompanionScrollbars, HorizontalThumbStaysWithinItsLimits)
{
    struct Case {
        // The thumb has 24 pixels to move, from 25 to 49: position 5 of 10 gives 25 + 24 * 5 / 10
        // = 37. A limit of 0 must give the left end without dividing by it.
        int limit, pos, thumb;
    } cases[] = {{10, 0, 25}, {10, 10, 49}, {10, 5, 37}, {0, 0, 25}};
    for (const Case& c : cases) {
        ScrolledList l(SB_HORZ, c.limit, c.pos);
        Spy host;
        CSkinHorizontalScrollbar bar;
        bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 100, 20), host.wnd(), 1);
        bar.m_pList = &l.list;
        bar.UpdateThumbPosition();
        EXPECT_EQ(bar.GetThumbPos(), c.thumb) << c.limit << "/" << c.pos;
        // Dragging the thumb with nothing to scroll moves no list.
        kit::MouseDown(bar.GetSafeHwnd(), bar.GetThumbPos() + 5, 10);
        kit::MouseMove(bar.GetSafeHwnd(), 80, 10);
        kit::MouseUp(bar.GetSafeHwnd(), 80, 10);
        kit::PumpMessages(10);
        // The mouse was dragged to 80, far past the right end, so the limits must hold during a
        // drag as well as for a position taken from the list.
        EXPECT_GE(bar.GetThumbPos(), 25);
        EXPECT_LE(bar.GetThumbPos(), 49);
    }
}

TEST(CompanionScrollbars, ArrowClickStepsOnceOnRelease)
{
    ScrolledList l(SB_HORZ, 10, 3);
    Spy host;
    CSkinHorizontalScrollbar bar;
    bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 100, 20), host.wnd(), 1);
    bar.m_pList = &l.list;
    // At x 90 of 100 the click is on the right arrow. It is shorter than the delay before
    // repeating, so press and release together give exactly one step.
    kit::Click(bar.GetSafeHwnd(), 90, 10);
    kit::PumpMessages(10);
    ASSERT_EQ(l.spy.Of(WM_HSCROLL).size(), 1u);
    EXPECT_EQ(l.spy.Of(WM_HSCROLL)[0].wParam, WPARAM(SB_LINERIGHT));
}

TEST(CompanionScrollbars, HeldArrowRepeatsAfterTheFirstDelay)
{
    ScrolledList l(SB_HORZ, 10, 3);
    Spy host;
    CSkinHorizontalScrollbar bar;
    bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 100, 20), host.wnd(), 1);
    bar.m_pList = &l.list;
    kit::MouseDown(bar.GetSafeHwnd(), 90, 10);
    kit::PumpMessages(150);
    EXPECT_TRUE(l.spy.Of(WM_HSCROLL).empty()) << "nothing before 250 ms";
    // About 550 ms have now passed since the press. Steps every 50 ms from 250 ms on would make
    // around six, but only two are demanded, so a slow machine does not fail the test.
    kit::PumpMessages(400);
    const size_t held = l.spy.Of(WM_HSCROLL).size();
    EXPECT_GE(held, 2u) << "a step every 50 ms from 250 ms on";
    kit::MouseUp(bar.GetSafeHwnd(), 90, 10);
    kit::PumpMessages(10);
    // The release still adds its own step after the repeated ones, and the exact count shows that
    // the repeating has stopped.
    EXPECT_EQ(l.spy.Of(WM_HSCROLL).size(), held + 1) << "one more on release";
    for (const Message& m : l.spy.Of(WM_HSCROLL))
        EXPECT_EQ(m.wParam, WPARAM(SB_LINERIGHT));
}
