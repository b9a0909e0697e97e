// The tab control: items, the selection by mouse and keys with TCN_SELCHANGING /
// TCN_SELCHANGE, hit tests, the display area (TCM_ADJUSTRECT), owner-drawn tabs, images
// and a single row that scrolls.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

// Drives a tab control with window messages, simulated clicks and key presses, then checks its
// answers, the notifications its parent hears and the pixels it paints. The fixture's parent
// window dispatches to handlers stored by message number, and the WM_NOTIFY handler logs codes and
// can veto a selection change. A test creates the control with Make, fills it with Add, acts, and
// lets PumpMessages run pending work where needed before reading results. One test uses the
// CTabCtrl wrapper under a parent of its own instead.
constexpr int kId = 9;

// GoogleTest builds a new fixture for each test, so the parent, its handlers, the log and the veto
// start afresh every time.
class TabTest : public ::testing::Test {
protected:
    Parent p{360, 240};
    HWND tabs = nullptr;
    // Notification codes in order of arrival; a test clears it to look at one action alone.
    std::vector<UINT> heard;
    // The answer to TCN_SELCHANGING: zero lets the selection change, nonzero keeps the old tab.
    LRESULT refuse = 0;

    // Must run before the other helpers, which send to the window it creates. Calling it again
    // replaces both the handle and the WM_NOTIFY handler, so a test that repeats it destroys the
    // earlier control itself.
    void Make(DWORD style = 0, int w = 300, int h = 160)
    {
        tabs = p.Create(WC_TABCONTROLW, style, 10, 10, w, h, kId);
        ASSERT_TRUE(tabs);
        p.on[WM_NOTIFY] = [this](WPARAM, LPARAM lParam, bool&) -> LRESULT {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            heard.push_back(hdr->code);
            if (hdr->code == TCN_SELCHANGING)
                return refuse;
            return 0;
        };
    }

    // The default position of 1000 lies past the last tab, so the control appends, and the
    // returned index is the real one. A negative image leaves TCIF_IMAGE out of the mask, so the
    // tab has no image set.
    int Add(const wchar_t* text, int image = -1, LPARAM data = 0, int at = 1000)
    {
        TCITEMW it{};
        it.mask = TCIF_TEXT | TCIF_PARAM | (image >= 0 ? TCIF_IMAGE : 0);
        // TCITEMW also serves for reading text back, so its pointer is not const and a literal
        // needs the cast.
        it.pszText = const_cast<LPWSTR>(text);
        it.iImage = image;
        it.lParam = data;
        return int(SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(at), reinterpret_cast<LPARAM>(&it)));
    }

    // The rectangle is in the control's client coordinates, so its points can go straight to
    // Click, and it reflects the current scroll position.
    RECT ItemRect(int i)
    {
        RECT r{};
        SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }

    int Cur() { return int(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)); }

    std::wstring Text(int i)
    {
        wchar_t buf[64] = {};
        TCITEMW it{};
        it.mask = TCIF_TEXT;
        it.pszText = buf;
        // The limit counts characters and includes the terminator.
        it.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
        return buf;
    }
};

TEST_F(TabTest, ItemsInsertInPlaceAndTheFirstIsSelectedQuietly)
{
    Make();
    EXPECT_EQ(Cur(), -1);
    EXPECT_EQ(Add(L"second"), 0);
    // Inserting at 0 pushes "second", which became selected as the first tab added, to index 1.
    EXPECT_EQ(Add(L"first", -1, 0, 0), 0);
    EXPECT_EQ(Add(L"third"), 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(0), L"first");
    EXPECT_EQ(Text(1), L"second");
    EXPECT_EQ(Text(2), L"third");
    // The selection stayed on the tab it was on, which moved to index 1.
    EXPECT_EQ(Cur(), 1);
    EXPECT_TRUE(heard.empty());
    // TCM_SETCURSEL tells nobody and answers the previous selection.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 2, 0), 1);
    // Index 7 is out of range with three tabs: the answer is -1 and tab 2 stays selected.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_EQ(Cur(), 2);
    EXPECT_TRUE(heard.empty());
    // Deleting the selected tab leaves none selected; deleting before it shifts it.
    SendMessageW(tabs, TCM_DELETEITEM, 0, 0);
    EXPECT_EQ(Cur(), 1);
    // Two tabs remain, and index 1 is the selected one after the shift.
    SendMessageW(tabs, TCM_DELETEITEM, 1, 0);
    EXPECT_EQ(Cur(), -1);
    EXPECT_FALSE(SendMessageW(tabs, TCM_DELETEITEM, 5, 0));
}

TEST_F(TabTest, TabsLieLeftToRightWithoutOverlap)
{
    Make();
    Add(L"通话 Calls");
    Add(L"短信");
    Add(L"A much longer tab title");
    RECT prev{};
    for (int i = 0; i < 3; ++i) {
        RECT r = ItemRect(i);
        EXPECT_GT(r.right, r.left) << i;
        EXPECT_GT(r.bottom, r.top) << i;
        if (i > 0) {
            EXPECT_GE(r.left, prev.right) << i;
            EXPECT_EQ(r.top, prev.top) << i;
        }
        prev = r;
    }
    // Tab width follows the text, so the long title must take more room than two Chinese
    // characters.
    EXPECT_GT(ItemRect(2).right - ItemRect(2).left, ItemRect(1).right - ItemRect(1).left);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1);
}

TEST_F(TabTest, ClickSelectsAfterAskingAndMayBeRefused)
{
    Make();
    Add(L"one");
    Add(L"two");
    Add(L"three");
    RECT r = ItemRect(2);
    Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpMessages(10);
    EXPECT_EQ(Cur(), 2);
    // The order matters: the parent is asked first, told of the change second, and hears of the
    // click last.
    std::vector<UINT> want{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK};
    EXPECT_EQ(heard, want);

    heard.clear();
    // From here on the handler answers TCN_SELCHANGING with TRUE, which refuses the change.
    refuse = TRUE;
    r = ItemRect(0);
    Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpMessages(10);
    EXPECT_EQ(Cur(), 2);
    // Only the question and the absence of TCN_SELCHANGE are pinned, so other codes such as
    // NM_CLICK may still follow.
    EXPECT_EQ(heard.front(), TCN_SELCHANGING);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), UINT(TCN_SELCHANGE)), 0);
}

TEST_F(TabTest, ArrowKeysMoveTheSelection)
{
    Make();
    Add(L"one");
    Add(L"two");
    Add(L"three");
    SetFocus(tabs);
    // Each step starts where the previous one ended. The third Right finds the last tab already
    // selected and stays at 2, which shows that the selection does not wrap.
    struct Step {
        int key;
        int cur;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Home, 0},
                 {Qt::Key_End, 2}};
    for (auto& s : steps) {
        heard.clear();
        KeyPress(tabs, s.key);
        PumpMessages(5);
        EXPECT_EQ(Cur(), s.cur) << "key " << s.key;
        // TCN_KEYDOWN comes before any selection code, and also for the press that moves nothing.
        EXPECT_EQ(heard.front(), TCN_KEYDOWN);
    }
}

TEST_F(TabTest, HitTestNamesTheTabAndItsPart)
{
    Make();
    // No picture is ever added: the list only gives the control a 16 by 16 image size to lay out.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
    SendMessageW(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    Add(L"plain");
    Add(L"with image", 0);
    RECT plain = ItemRect(0), pictured = ItemRect(1);
    int mid = (plain.top + plain.bottom) / 2;
    // The image point lies 14 pixels in from its tab's left edge, so this row depends on where the
    // control places the 16-pixel image. The point at x = 295 is still inside the 300-pixel
    // control but beyond its tabs.
    struct Case {
        const char* what;
        int x, y;
        int index;
        UINT flags;
    } cases[] = {
        {"a plain tab's label", (plain.left + plain.right) / 2, mid, 0, TCHT_ONITEMLABEL},
        {"an image", pictured.left + 6 + 8, mid, 1, TCHT_ONITEMICON},
        {"the label after the image", pictured.right - 8, mid, 1, TCHT_ONITEMLABEL},
        {"the display area", 100, 120, -1, TCHT_NOWHERE},
        {"right of the last tab", 295, mid, -1, TCHT_NOWHERE},
    };
    for (auto& c : cases) {
        TCHITTESTINFO ht{};
        ht.pt = POINT{c.x, c.y};
        // The index is the return value while the part that was hit is written into the struct, so
        // both are compared.
        EXPECT_EQ(SendMessageW(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), c.index) << c.what;
        EXPECT_EQ(ht.flags, c.flags) << c.what;
    }
    // The control lets go of the list before it is destroyed, so it never holds a dead handle.
    SendMessageW(tabs, TCM_SETIMAGELIST, 0, 0);
    ImageList_Destroy(images);
}

TEST_F(TabTest, AdjustRectGoesBothWays)
{
    struct Case {
        const char* what;
        DWORD style;
    } cases[] = {{"tabs on top", 0}, {"tabs at the bottom", TCS_BOTTOM}, {"buttons", TCS_BUTTONS}};
    for (auto& c : cases) {
        Make(c.style);
        Add(L"one");
        Add(L"two");
        RECT client;
        GetClientRect(tabs, &client);
        RECT display = client;
        // FALSE turns a window rectangle into the display area inside it; TRUE below does the
        // reverse and must give back exactly the starting rectangle.
        SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        RECT tab = ItemRect(0);
        // With TCS_BOTTOM the display area has to end above the tabs; otherwise it has to begin
        // below them.
        if (c.style & TCS_BOTTOM)
            EXPECT_LE(display.bottom, tab.top) << c.what;
        else
            EXPECT_GE(display.top, tab.bottom) << c.what;
        EXPECT_LT(display.top, display.bottom) << c.what;
        RECT back = display;
        SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
        EXPECT_EQ(back.left, client.left) << c.what;
        EXPECT_EQ(back.top, client.top) << c.what;
        EXPECT_EQ(back.right, client.right) << c.what;
        EXPECT_EQ(back.bottom, client.bottom) << c.what;
        // The next case makes another control with the same id at the same place, so this one has
        // to go first.
        DestroyWindow(tabs);
    }
}

TEST_F(TabTest, OwnerDrawnTabsAskTheParent)
{
    std::vector<DRAWITEMSTRUCT> draws;
    p.on[WM_DRAWITEM] = [&](WPARAM, LPARAM lParam, bool&) -> LRESULT {
        // The struct is copied because the pointer is good only while the message is being
        // handled.
        draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    };
    Make(TCS_OWNERDRAWFIXED);
    Add(L"a", -1, 11);
    Add(L"b", -1, 22);
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    RedrawWindow(tabs, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages(10);
    // A tab may be painted more than once, so the count is a minimum, and the two flags prove that
    // both tabs were asked for.
    ASSERT_GE(draws.size(), 2u);
    bool sawA = false, sawB = false;
    for (auto& d : draws) {
        EXPECT_EQ(d.CtlType, UINT(ODT_TAB));
        EXPECT_EQ(d.CtlID, UINT(kId));
        EXPECT_EQ(d.hwndItem, tabs);
        if (d.itemID == 0) {
            sawA = true;
            // itemData carries the lParam that Add stored with the tab, which lets an owner find
            // its own data while drawing.
            EXPECT_EQ(d.itemData, 11u);
            EXPECT_FALSE(d.itemState & ODS_SELECTED);
        } else if (d.itemID == 1) {
            sawB = true;
            EXPECT_EQ(d.itemData, 22u);
            EXPECT_TRUE(d.itemState & ODS_SELECTED);
        }
    }
    EXPECT_TRUE(sawA && sawB);
}

TEST_F(TabTest, ItemDataRoundTrips)
{
    Make();
    Add(L"x", 3, 42);
    TCITEMW it{};
    wchar_t buf[3] = {};
    it.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    it.pszText = const_cast<LPWSTR>(L"会议室");
    it.iImage = 5;
    it.lParam = 7;
    EXPECT_TRUE(SendMessageW(tabs, TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    TCITEMW got{};
    got.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    got.pszText = buf;
    // Room for three characters including the terminator, so the three-character text comes back
    // cut to its first two.
    got.cchTextMax = 3;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(std::wstring(buf), L"会议");
    EXPECT_EQ(got.iImage, 5);
    EXPECT_EQ(got.lParam, 7);
    EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&got)));
}

TEST_F(TabTest, ASingleRowThatDoesNotFitScrolls)
{
    Make(0, 160, 80);
    for (int k = 0; k < 8; ++k)
        Add((L"Tab number " + std::to_wstring(k)).c_str());
    EXPECT_EQ(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1);
    // Tab rectangles move with the scroll, so a smaller left edge for the same tab afterwards
    // proves that the strip scrolled.
    RECT first = ItemRect(1);
    RECT c;
    GetClientRect(tabs, &c);
    // The right arrow sits at the right end of the strip.
    Click(tabs, c.right - 4, ItemRect(0).top + 4);
    PumpMessages(10);
    RECT moved = ItemRect(1);
    EXPECT_LT(moved.left, first.left);
    // Selecting the last tab brings it into view.
    SendMessageW(tabs, TCM_SETCURSEL, 7, 0);
    RECT last = ItemRect(7);
    EXPECT_LE(last.right, c.right);
    EXPECT_GE(last.left, 0);
}

TEST_F(TabTest, MultiLineTabsWrapIntoRows)
{
    Make(TCS_MULTILINE, 160, 120);
    for (int k = 0; k < 6; ++k)
        Add((L"Tab number " + std::to_wstring(k)).c_str());
    EXPECT_GT(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1);
    RECT c;
    GetClientRect(tabs, &c);
    for (int k = 0; k < 6; ++k)
        EXPECT_LE(ItemRect(k).right, c.right) << k;
    // The selected tab's row touches the display area.
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    RECT display = c;
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // The rectangles are read after the selection, because selecting can move a tab's row. The gap
    // between that row and the display area may be 0 to 4 pixels.
    EXPECT_GE(display.top, ItemRect(0).bottom);
    EXPECT_LE(display.top - ItemRect(0).bottom, 4);
}

TEST_F(TabTest, TheSelectedTabShowsItsText)
{
    Make();
    Add(L"MMMMMM");
    RedrawWindow(tabs, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages(10);
    RECT r = ItemRect(0);
    int dark = 0;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            dark += SurfacePixel(tabs, x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(dark, 10);
    // The display area under the tabs has its raised frame.
    RECT display;
    GetClientRect(tabs, &display);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // Ten pixels below the top edge keeps the sample on the side of the frame and clear of its
    // corner.
    EXPECT_EQ(SurfacePixel(tabs, 1, display.top + 10), GetSysColor(COLOR_3DHILIGHT));
    RECT c;
    GetClientRect(tabs, &c);
    EXPECT_EQ(SurfacePixel(tabs, c.right - 1, display.top + 10), GetSysColor(COLOR_3DDKSHADOW));
}

// Records the item numbers instead of painting. DrawItem is the virtual that CTabCtrl reaches when
// its parent hands WM_DRAWITEM back to it.
class CLoggingTabs : public CTabCtrl {
public:
    std::vector<UINT> drawn;
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
};

TEST_F(TabTest, TabCtrlReflectsOwnerDrawToItself)
{
    // A plain CWnd does no drawing for its children, so an entry in the log can only come through
    // reflection.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, nullptr,
                                nullptr));
    CLoggingTabs ctl;
    ASSERT_TRUE(ctl.Create(WS_CHILD | WS_VISIBLE | TCS_OWNERDRAWFIXED, CRect(0, 0, 200, 100), &parent, 5));
    ctl.InsertItem(0, L"one");
    ctl.InsertItem(1, L"two");
    EXPECT_EQ(ctl.GetItemCount(), 2);
    // The first inserted tab was selected by itself, so the previous selection is 0.
    EXPECT_EQ(ctl.SetCurSel(1), 0);
    ctl.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages(10);
    EXPECT_NE(std::find(ctl.drawn.begin(), ctl.drawn.end(), 1u), ctl.drawn.end());
    CRect display(0, 0, 200, 100);
    ctl.AdjustRect(FALSE, &display);
    EXPECT_GT(display.top, 0);
    // Takes the child window down as well, before the two C++ objects leave scope.
    parent.DestroyWindow();
}

TEST_F(TabTest, DestroyedByItsParentWhileAskedToChange)
{
    Make();
    Add(L"one");
    Add(L"two");
    // Replaces the handler set by Make, so nothing is logged here. The window dies in the middle
    // of its own click handling, and the 0 returned still allows the change, so the control has to
    // notice that it is gone before going on to select.
    p.on[WM_NOTIFY] = [this](WPARAM, LPARAM lParam, bool&) -> LRESULT {
        if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING)
            DestroyWindow(tabs);
        return 0;
    };
    RECT r = ItemRect(1);
    Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpMessages(10);
    EXPECT_FALSE(IsWindow(tabs));
}

} // namespace
