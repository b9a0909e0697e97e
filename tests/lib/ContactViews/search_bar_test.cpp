// The one contact search bar under a host of the test's own: the text it searches, the wait
// after the last keystroke before it asks, the host's rows in the drop-down under it, the
// keys while the drop-down shows, a click in the edit asking again, the clear, and the
// painting over what lies under the bar.
#include "ContactSearchBar.h"

#include "common/manual_search_delay.h"
#include "common/painted_parent.h"
#include "contact_list_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace contacttest;

using ManualDelay = ManualSearchDelay;

// A host that answers every question with `rows` rows and keeps what the bar told it.
class HostedBar : public CContactSearchBar {
public:
    CContactSearchDropDownOf<CDisplyFindLMListBox> drop {1160};
    std::vector<std::wstring> asked;
    std::vector<bool> modes;
    int rows = 3;
    bool active = false;

    explicit HostedBar(Options options = {}) : CContactSearchBar(std::move(options)) {}

    CContactSearchDropDown* SearchDropDown() override { return &drop; }

protected:
    void Layout(const CRect& c) override
    {
        if (m_edit.GetSafeHwnd())
            m_edit.MoveWindow(4, 4, c.Width() - 30, c.Height() - 8);
    }
    void Ask(const CString& text) override
    {
        asked.emplace_back(text.GetString());
        drop.List().ResetContentEx();
        for (int i = 0; i < rows; ++i)
            drop.List().AddItem(0, 3, 40 + i, 1, L"王小明", L"王小明", nullptr, {}, 1);
        ShowFound(rows);
    }
    void TextMode(bool hasText) override { modes.push_back(hasText); }
    void SearchActive(bool on) override { active = on; }
};

class SearchBar : public ::testing::Test {
protected:
    ComScope com;
    CRecorder host;
    ManualDelay delay;
    HostedBar bar;

    void SetUp() override
    {
        bar.SetSearchDelay(&delay);
        ASSERT_TRUE(bar.CreateBar(WS_CHILD | WS_VISIBLE, CRect(10, 10, 290, 40), &host, 1120));
        bar.drop.List().SetNotifyWnd(host.GetSafeHwnd());
        kit::PumpMessages(20);
    }
    void TearDown() override
    {
        CContactSearchBar::CursorHook() = nullptr;
        bar.DestroyWindow();
    }
    // The edit tells the bar itself (EN_UPDATE), as it does for a key.
    void Type(const wchar_t* text) { bar.Edit().SetWindowText(text); }
    BOOL Key(UINT key)
    {
        MSG msg {bar.Edit().GetSafeHwnd(), WM_KEYDOWN, key, 0, 0, {}};
        return bar.PreTranslateMessage(&msg);
    }
    CRect DropRect()
    {
        CRect r;
        bar.drop.GetWindowRect(&r);
        return r;
    }
};

TEST(SearchBarText, BlanksAndThePromptAreNoSearch)
{
    struct Case {
        const wchar_t *typed, *searched;
    } cases[] = {
        {L"   ", L""},         {L"\t\x3000", L""},  {L"搜索联系人", L""},   {L" 搜索 联系人 ", L""},
        {L" 王 小", L"王小"}, {L"138\t0013", L"1380013"}, {L"Abc", L"Abc"}, {L"\x3000李", L"李"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CContactSearchBar::SearchText(c.typed), c.searched);
    EXPECT_EQ(CContactSearchBar::SearchText(L"FIND", L"find"), L"") << "the prompt in any case";
}

TEST_F(SearchBar, ItAsksItsHostOnceAHundredMillisecondsAfterTheLastKey)
{
    Type(L"王");
    EXPECT_TRUE(bar.QueryPending());
    delay.Advance(60);
    Type(L"王 小");
    delay.Advance(99);
    EXPECT_TRUE(bar.asked.empty()) << "nothing before the wait ends";
    delay.Advance(1);
    ASSERT_EQ(bar.asked, (std::vector<std::wstring> {L"王小"}));
    EXPECT_FALSE(bar.QueryPending());
    EXPECT_TRUE(bar.HasText());
    EXPECT_TRUE(bar.active);
    // The host's rows under the bar, one pixel wider, the first current.
    EXPECT_TRUE(bar.drop.IsWindowVisible());
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_EQ(DropRect().TopLeft(), CPoint(barRect.left, barRect.bottom));
    EXPECT_EQ(DropRect().Width(), barRect.Width() + 1);
    EXPECT_EQ(DropRect().Height(), 4 * kSearchRowHeight);
    EXPECT_EQ(bar.drop.List().GetCurSel(), 0);
}

TEST_F(SearchBar, BlanksOrThePromptAskNothingAndHideTheRows)
{
    Type(L"王");
    delay.Advance(100);
    ASSERT_TRUE(bar.drop.IsWindowVisible());
    for (const wchar_t* text : {L"   ", L"搜索联系人", L""}) {
        Type(text);
        EXPECT_FALSE(delay.Armed()) << "no wait for a text that is no search";
        EXPECT_FALSE(bar.HasText());
        EXPECT_FALSE(bar.active);
        EXPECT_FALSE(bar.drop.IsWindowVisible());
        EXPECT_EQ(bar.modes.back(), false);
    }
    EXPECT_EQ(bar.asked.size(), 1u);
}

TEST_F(SearchBar, TheDropDownGrowsWithTheRowsUpToTwelveAndHidesWithNone)
{
    struct Case {
        int rows, height;
    } cases[] = {{1, 50}, {12, 325}, {13, 200}, {40, 200}, {0, -1}};
    Type(L"王");
    for (const Case& c : cases) {
        bar.rows = c.rows;
        bar.RunQuery();
        EXPECT_EQ(bar.drop.IsWindowVisible() != FALSE, c.height > 0) << c.rows;
        if (c.height > 0) {
            EXPECT_EQ(DropRect().Height(), c.height) << c.rows;
            EXPECT_EQ(CContactSearchDropDown::Height(c.rows), c.height);
        }
    }
}

TEST_F(SearchBar, KeysMoveThroughTheRowsAndEnterChoosesWhileTheRowsShow)
{
    // Without rows shown the arrows and Enter are the edit's.
    EXPECT_FALSE(Key(VK_DOWN));
    EXPECT_FALSE(Key(VK_RETURN));
    Type(L"王");
    delay.Advance(100);
    ASSERT_EQ(bar.drop.List().GetCurSel(), 0);
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_TRUE(Key(VK_DOWN)) << "the last row stays current";
    EXPECT_EQ(bar.drop.List().GetCurSel(), 2);
    EXPECT_TRUE(Key(VK_UP));
    EXPECT_EQ(bar.drop.List().GetCurSel(), 1);
    // Escape never leaves the bar, nor closes the rows.
    EXPECT_TRUE(Key(VK_ESCAPE));
    MSG up {bar.Edit().GetSafeHwnd(), WM_KEYUP, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(bar.PreTranslateMessage(&up));
    EXPECT_TRUE(bar.drop.IsWindowVisible());
    // Enter chooses the current row: the list tells its owner.
    EXPECT_TRUE(Key(VK_RETURN));
    kit::PumpMessages(20);
    const auto chosen = host.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Select);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].high, 1);
    ASSERT_NE(chosen[0].lParam, 0);
    EXPECT_EQ(reinterpret_cast<tagSelLMData*>(chosen[0].lParam)->lContactId, 41);
}

TEST_F(SearchBar, AClickInTheEditAsksAgainForTheHiddenRows)
{
    Type(L"王");
    delay.Advance(100);
    bar.HideDropDown();
    CRect edit;
    bar.Edit().GetWindowRect(&edit);
    for (bool inside : {false, true}) {
        CContactSearchBar::CursorHook() = [edit, inside](POINT& pt) {
            pt = inside ? edit.CenterPoint() : CPoint(edit.right + 50, edit.bottom + 50);
            return true;
        };
        bar.SendMessage(WM_EDIT_NOTIFY, WM_LBUTTONDOWN, 0);
        EXPECT_EQ(delay.Armed(), inside);
    }
    delay.Advance(100);
    EXPECT_EQ(bar.asked.size(), 2u);
    EXPECT_TRUE(bar.drop.IsWindowVisible());
    // A popup closing elsewhere hides the rows unless the pointer is on the bar's edit or them.
    bar.SendMessage(WM_SEARCHBAR_POPUP_CLOSE);
    EXPECT_TRUE(bar.drop.IsWindowVisible());
    CContactSearchBar::CursorHook() = [](POINT& pt) {
        pt = CPoint(5000, 5000);
        return true;
    };
    bar.SendMessage(WM_SEARCHBAR_POPUP_CLOSE);
    EXPECT_FALSE(bar.drop.IsWindowVisible());
}

TEST_F(SearchBar, ClearingEmptiesTheEditAndRestsTheBar)
{
    Type(L"王");
    delay.Advance(100);
    bar.ClearText();
    EXPECT_TRUE(bar.Edit().IsPrompting());
    EXPECT_FALSE(bar.HasText());
    EXPECT_FALSE(bar.active);
    EXPECT_FALSE(bar.drop.IsWindowVisible());
    EXPECT_EQ(bar.modes.back(), false);
}

// With the option the bar keeps what lay under it when erased and paints from it, in the gap
// between its frame and its box, and gives up its rounded region for its own rounded
// painting; without it the gap is the bar's white and the region stays rounded.
TEST(SearchBarSnapshot, TheOptionPaintsOverWhatLiesUnderTheBar)
{
    ComScope com;
    for (bool snapshot : {true, false}) {
        PaintedParent parent;
        CContactSearchBar::Options options;
        options.snapshot = snapshot;
        HostedBar bar(options);
        ASSERT_TRUE(bar.CreateBar(WS_CHILD | WS_VISIBLE, CRect(5, 5, 295, 33), &parent, 1120));
        parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        kit::PumpMessages(50);
        EXPECT_EQ(bar.Snapshot().IsTaken(), snapshot);
        const HWND hwnd = bar.GetSafeHwnd();
        const int w = 290, h = 28;
        EXPECT_EQ(kit::SurfacePixel(hwnd, 1, h / 2), snapshot ? PaintedParent::kColour : RGB(255, 255, 255))
            << snapshot;
        EXPECT_EQ(kit::SurfacePixel(hwnd, w / 2, 0), RGB(29, 159, 219)) << "the frame is the bar's own";
        EXPECT_EQ(kit::SurfacePixel(hwnd, 2, h / 2), RGB(224, 229, 233)) << "and so is the box";
        CRgn region;
        region.CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(hwnd, static_cast<HRGN>(region.GetSafeHandle())), ERROR);
        CRect box;
        region.GetRgnBox(&box);
        EXPECT_EQ(box, snapshot ? CRect(0, 0, w, h) : CRect(0, 0, w + 1, h + 1)) << snapshot;
        bar.DestroyWindow();
    }
}

} // namespace
