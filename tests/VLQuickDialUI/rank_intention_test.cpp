// The rank tab and the intention list: their cells, the rank measure chosen by the headers,
// the search box's filters, the rows' colours and the double click that hands a customer on.
#include "pages_fixture.h"

#include "DialogIntentionClient.h"
#include "DialogRank.h"
#include "QDPageMsg.h"
#include "QDPagesResource.h"
#include "QuickDialResource.h"

#include <cstdlib>

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

using RankPage = PagesFixture;

// ---- rank -------------------------------------------------------------------------------------

TEST_F(RankPage, CellsRatesAndTheMeasureChosenByTheHeaders)
{
    Tasks({{11, L"九月回访", 1}});
    Ranks(11, {{L"王芳", L"12.5"}, {L"李明", L""}});
    // The current task is set before the page is built, because the rows are expected right away,
    // without a SetTaskId() call.
    data->SetCurTaskId(11);
    Shown<CDialogRank> r(Parent(), IDD_DIALOG_RANK);
    // The rate cell is the served text with "%" added: "12.5" gives "12.5%", and an empty rate
    // leaves "%" alone.
    EXPECT_EQ(Rows(r.page.RankList()), (Table {{L"1", L"王芳", L"80", L"60", L"12", L"12.5%"},
                                           {L"2", L"李明", L"80", L"60", L"12", L"%"}}));

    // Hands the page the notification a header click produces. SendMessage returns after the page
    // has handled it, so the target can be checked at once.
    auto clickHeader = [&](int column) {
        NMHEADERW n {};
        n.hdr.hwndFrom = r.page.RankList().GetHeaderCtrl()->GetSafeHwnd();
        n.hdr.idFrom = 0;
        n.hdr.code = HDN_ITEMCLICK;
        n.iItem = column;
        r.page.SendMessage(WM_NOTIFY, 0, LPARAM(&n));
    };
    // The cases share one page, so their order matters. Columns 2 to 5 choose targets 1 to 4, the
    // column less one. Columns 0 and 1 choose nothing: the first two cases keep the initial 1, and
    // the last keeps the 3 that column 4 chose just before.
    const struct {
        int column;
        int target;
    } cases[] = {{0, 1}, {1, 1}, {5, 4}, {2, 1}, {3, 2}, {4, 3}, {1, 3}};
    for (const auto& c : cases) {
        clickHeader(c.column);
        EXPECT_EQ(r.page.RankTarget(), c.target) << "header " << c.column;
    }
    Settle();
    EXPECT_GE(web->Count("GetDialedInfoRank(11,4)"), 1u) << "column 5 asks for target 4";

    // A task change goes back to total calls.
    Tasks({{11, L"九月回访", 1}, {12, L"十月回访", 1}});
    // The target is 3 at this point, left by the last case, so reading 1 afterwards proves a
    // reset.
    r.page.SetTaskId(12);
    EXPECT_EQ(r.page.RankTarget(), 1);
}

TEST_F(RankPage, FilterAndTheColoursOfTheFirstThreeShownRows)
{
    Tasks({{11, L"九月回访", 1}});
    Ranks(11, {{L"王芳", L"1"}, {L"李明", L"2"}, {L"王强", L"3"}, {L"赵六", L"4"}, {L"王五", L"5"}});
    data->SetCurTaskId(11);
    Shown<CDialogRank> r(Parent(), IDD_DIALOG_RANK);

    CEdit* edit = &r.page.SearchEdit().GetEdit();
    edit->SetWindowText(L"王");
    Spies::Pump(30);
    auto names = [&] {
        std::vector<std::wstring> n;
        for (auto& row : Rows(r.page.RankList()))
            n.push_back(row[1]);
        return n;
    };
    // The shown rows are the first, third and fifth of the served ones. Shown position and served
    // position now differ, which the colour check below relies on.
    EXPECT_EQ(names(), (std::vector<std::wstring> {L"王芳", L"王强", L"王五"}));

    // The colours belong to the shown positions: the rank cell of row 0, 1 and 2.
    r.page.RankList().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Spies::Pump(20);
    // Text is drawn smoothed: look for the pixel nearest each colour.
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(255, 154, 0), RGB(204, 0, 255)};
    // Sums the differences of the three channels, from 0 for equal colours to 765 for black
    // against white. The closest two expected colours, red and orange, are 154 apart (green 0
    // against 154), so a limit of 120 tells them apart.
    auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(int(GetRValue(a)) - int(GetRValue(b))) + std::abs(int(GetGValue(a)) - int(GetGValue(b))) +
            std::abs(int(GetBValue(a)) - int(GetBValue(b)));
    };
    for (int row = 0; row < 4; ++row) {
        CRect cell;
        r.page.RankList().GetSubItemRect(row, 0, LVIR_LABEL, cell);
        // 999 lies above the largest possible distance, 765, so the first pixel looked at replaces
        // it.
        int best[3] = {999, 999, 999};
        for (int x = cell.left; x < cell.right; ++x)
            for (int y = cell.top; y < cell.bottom; ++y)
                for (int k = 0; k < 3; ++k)
                    best[k] = std::min(best[k], distance(kit::SurfacePixel(r.page.RankList().GetSafeHwnd(), x, y),
                                                    expected[k]));
        // A row must show its own colour and neither of the others: row 1 needs a pixel near
        // orange and none near red or purple.
        for (int k = 0; k < 3; ++k)
            if (k == row)
                EXPECT_LT(best[k], 120) << "row " << row << " lacks its colour";
            else
                EXPECT_GT(best[k], 120) << "row " << row << " shows the colour of row " << k;
    }

    // Blanks only (the box takes no typed blank; pasted ones reach it): every row again.
    edit->SetWindowText(L"  ");
    Spies::Pump(30);
    EXPECT_EQ(names().size(), 5u);
}

// ---- intention list ---------------------------------------------------------------------------

class IntentionPage : public PagesFixture {
protected:
    // The four customers cover the cases of both masking and search: two numbers of eleven digits,
    // one of five and an empty one, with remarks that hold "Pro", "pro", neither, or nothing.
    void Load(LONG ispublic)
    {
        Tasks({{11, L"九月回访", ispublic}});
        Customers(11, {{501, L"张三", L"13812345678", L"想买 Pro 版"}, {502, L"李四", L"12345", L"下周再联系"},
                          {503, L"Zhang", L"02112345678", L"pro 用户"}, {504, L"王五", L"", L""}});
    }
    void Search(CDialogIntentionClient& page, const std::wstring& text)
    {
        page.SearchEdit().GetEdit().SetWindowText(text.c_str());
        // Lets the page handle the text change before the caller reads the list.
        Spies::Pump(30);
    }
    std::vector<std::wstring> Column(CListCtrl& list, int column)
    {
        std::vector<std::wstring> cells;
        for (auto& row : Rows(list))
            cells.push_back(row[size_t(column)]);
        return cells;
    }
};

TEST_F(IntentionPage, NumbersShownInFullOrMaskedByTheTask)
{
    Load(0);
    Shown<CDialogIntentionClient> p(Parent(), IDD_INTENTION_CLIENT);
    p.page.SetTaskId(11, 0);
    // Flag 0 masks. The long numbers keep their first three and last four digits, the five-digit
    // one shows only its last four after the stars, and an empty number still shows four stars.
    EXPECT_EQ(Column(p.page.ClientList(), 1),
        (std::vector<std::wstring> {L"138****5678", L"****2345", L"021****5678", L"****"}));

    // A second page over the same served data, where the task is still loaded with 0. Only the
    // flag given to SetTaskId() differs, so that argument decides the masking.
    Shown<CDialogIntentionClient> open(Parent(), IDD_INTENTION_CLIENT);
    open.page.SetTaskId(11, 1);
    EXPECT_EQ(Column(open.page.ClientList(), 1),
        (std::vector<std::wstring> {L"13812345678", L"12345", L"02112345678", L""}));
}

TEST_F(IntentionPage, TheSearchFiltersTheLoadedNumbersWithoutReloading)
{
    Load(1);
    Shown<CDialogIntentionClient> p(Parent(), IDD_INTENTION_CLIENT);
    p.page.SetTaskId(11, 1);
    // Lets the fetches started by SetTaskId() finish first; one arriving after the count was taken
    // would look like a reload caused by typing.
    Settle();
    const size_t fetches = web->Count("GetPhoneList(11");
    // Each key replaces the one before, so the cases do not build on each other. "Pro" and "pro"
    // match through the remarks "想买 Pro 版" and "pro 用户", one customer each, and matches keep the
    // loaded order.
    const struct {
        const char* rule;
        const wchar_t* key;
        std::vector<std::wstring> names;
    } cases[] = {
        {"spaces only show all", L"   ", {L"张三", L"李四", L"Zhang", L"王五"}},
        {"a remark match counts", L"再联系", {L"李四"}},
        {"matching is case-sensitive", L"Pro", {L"张三"}},
        {"lower case", L"pro", {L"Zhang"}},
        {"nothing", L"赵", {}},
    };
    for (const auto& c : cases) {
        Search(p.page, c.key);
        EXPECT_EQ(Column(p.page.ClientList(), 0), c.names) << c.rule;
    }
    EXPECT_EQ(web->Count("GetPhoneList(11"), fetches) << "typing does not reload";
}

TEST_F(IntentionPage, ADoubleClickHandsTheShownRowsPhoneIdToTheParent)
{
    Load(1);
    Shown<CDialogIntentionClient> p(Parent(), IDD_INTENTION_CLIENT);
    p.page.SetTaskId(11, 1);
    Search(p.page, L"o"); // Zhang (503) and, by its remark, 张三 (501)
    ASSERT_EQ(Column(p.page.ClientList(), 0), (std::vector<std::wstring> {L"张三", L"Zhang"}));

    CRect second;
    // Shown row 1 is Zhang, who is third in the loaded list. A page that used the shown index on
    // the unfiltered list would post 502 instead of 503.
    p.page.ClientList().GetSubItemRect(1, 0, LVIR_BOUNDS, second);
    kit::DoubleClick(p.page.ClientList().GetSafeHwnd(), second.CenterPoint().x, second.CenterPoint().y);
    Spies::Pump(30);
    // Outside any row: nothing.
    kit::DoubleClick(p.page.ClientList().GetSafeHwnd(), 100, 400);
    Spies::Pump(30);
    // The expected vector holds the single element 503, so this also proves that the double click
    // below the rows posted nothing.
    EXPECT_EQ(Posted(WM_QD_SELECT_INTENTION_PHONEID), std::vector<LPARAM> {503});
}

} // namespace
