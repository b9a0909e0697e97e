// The list view and its header: items, columns and states through the LVM_ messages, the
// notifications a parent hears, the custom-draw stages and what their answers do to the
// pixels, hit tests, owner-drawn rows, owner data, sorting, label editing, divider drags,
// and a parent that deletes rows (or the list) while it is being told about them.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

constexpr int kListId = 300;
// Column 0 spans x 0 to 59, column 1 60 to 139 and column 2 140 to 209. The coordinates of the hit
// tests, drags and pixel checks are derived from these widths, and ItemsSubItemsAndColumns also
// has the 80 written out, so a new value here needs a look at that test.
const int kWidths[] = {60, 80, 70};

// SendMessageW returns only once the list has dealt with the message, so notifications raised on
// the way have already reached the parent's handler when the next line of a test runs.
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0)
{
    return SendMessageW(h, msg, w, l);
}

// The control gets a bare address, so the record has to live until the call returns. Locals are
// enough because Send waits for the answer.
template <class T>
LPARAM Ptr(T* p)
{
    return reinterpret_cast<LPARAM>(p);
}

// ASSERT_EQ leaves only this helper when it fails, not the test that called it. A list that
// refuses a column therefore goes on with fewer columns, and later checks fail as a result of
// that.
void AddColumns(HWND lv)
{
    const wchar_t* names[] = {L"Name", L"Number", L"Note"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col;
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<LPWSTR>(names[c]);
        col.cx = kWidths[c];
        // Only the middle column is right-aligned, which lets ItemsSubItemsAndColumns read back a
        // format that differs from the left-aligned default.
        col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        ASSERT_EQ(Send(lv, LVM_INSERTCOLUMNW, WPARAM(c), Ptr(&col)), c);
    }
}

// Leaving out `at` appends: INT_MAX is a marker that is swapped for the current row count, and it
// is not sent to the list. The result is the index the list reports, which can differ from the
// index asked for when the list has a sorted style.
int AddRow(HWND lv, const std::wstring& text, LPARAM param = 0, int at = INT_MAX)
{
    LVITEMW it;
    it.mask = LVIF_TEXT | LVIF_PARAM;
    // With five rows the count is 5, the first free index. Asking for it is a message of its own,
    // so an append sends two messages to the list.
    it.iItem = at == INT_MAX ? int(Send(lv, LVM_GETITEMCOUNT)) : at;
    it.pszText = const_cast<LPWSTR>(text.c_str());
    it.lParam = param;
    return int(Send(lv, LVM_INSERTITEMW, 0, Ptr(&it)));
}

// The answer of the message is dropped, so a refused text passes unnoticed here. Tests find out by
// reading the cell back with Text.
void SetText(HWND lv, int i, int sub, const std::wstring& text)
{
    LVITEMW it;
    it.iSubItem = sub;
    it.pszText = const_cast<LPWSTR>(text.c_str());
    Send(lv, LVM_SETITEMTEXTW, WPARAM(i), Ptr(&it));
}

// The buffer starts zeroed, so a cell without text, or a message that writes nothing, comes back
// as an empty string. Up to 299 characters fit beside the terminating null.
std::wstring Text(HWND lv, int i, int sub = 0)
{
    wchar_t buf[300] = {};
    LVITEMW it;
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 300;
    Send(lv, LVM_GETITEMTEXTW, WPARAM(i), Ptr(&it));
    return buf;
}

// Only the bits in `mask` change, the others stay as they were. To clear a bit, name it in `mask`
// and leave it out of `state`. An index of -1 applies the change to the whole list.
void SetState(HWND lv, int i, UINT state, UINT mask)
{
    LVITEMW it;
    it.state = state;
    it.stateMask = mask;
    Send(lv, LVM_SETITEMSTATE, WPARAM(i), Ptr(&it));
}

// The default mask covers the low 16 bits, which include the state image index in bits 12 to 15. A
// row with a check box is therefore not 0 under it, even when it is neither selected nor focused.
UINT State(HWND lv, int i, UINT mask = 0xFFFF)
{
    return UINT(Send(lv, LVM_GETITEMSTATE, WPARAM(i), LPARAM(mask)));
}

// The message reads the kind of rectangle from `left` and then overwrites the whole record with
// the answer, so the code has to be set before each call.
RECT ItemRect(HWND lv, int i, int code = LVIR_BOUNDS)
{
    RECT r;
    r.left = code;
    Send(lv, LVM_GETITEMRECT, WPARAM(i), Ptr(&r));
    return r;
}

// Two fields carry input here: `top` the sub-item and `left` the kind of rectangle. Both are
// replaced by the answer. For sub-item 0 the bounds are those of the whole row and not of the
// first cell, which ReportList::At has to correct.
RECT SubRect(HWND lv, int i, int sub, int code = LVIR_BOUNDS)
{
    RECT r;
    r.top = sub;
    r.left = code;
    Send(lv, LVM_GETSUBITEMRECT, WPARAM(i), Ptr(&r));
    return r;
}

// Measured on row 0, so the list needs at least one row.
int RowHeight(HWND lv)
{
    RECT r = ItemRect(lv, 0);
    return r.bottom - r.top;
}

HWND HeaderOf(HWND lv)
{
    return reinterpret_cast<HWND>(Send(lv, LVM_GETHEADER));
}

int ColumnWidth(HWND lv, int c)
{
    return int(Send(lv, LVM_GETCOLUMNWIDTH, WPARAM(c)));
}

// A report list of `rows` rows "r<i>" with sub-items "r<i>c<c>", in a parent that records.
struct ReportList {
    Parent p{400, 300};
    HWND lv = nullptr;
    // The order matters: extended styles first, so that rows are inserted with them in force, then
    // the columns, because a sub-item of a column that does not exist is refused, then the rows.
    explicit ReportList(int rows = 5, DWORD style = 0, DWORD ex = 0, int w = 300, int h = 200)
    {
        lv = p.Create(WC_LISTVIEWW, LVS_REPORT | style, 10, 10, w, h, kListId);
        // A mask of 0 in wParam means that the whole extended style is replaced by `ex`, with no
        // bit left out.
        if (ex)
            Send(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(ex));
        AddColumns(lv);
        for (int i = 0; i < rows; ++i) {
            std::wstring r = L"r" + std::to_wstring(i);
            // The lParam is 100 plus the row's first index. It stays with the row when the index
            // changes, so a test can tell which row it has in hand: r1 carries 101 wherever it
            // ends up.
            AddRow(lv, r, 100 + i);
            SetText(lv, i, 1, r + L"c1");
            SetText(lv, i, 2, r + L"c2");
        }
        // The inserts and text changes above have been recorded as well. Dropping them means that
        // Codes() reports only what the test itself caused.
        p.Clear();
    }
    // A point in the middle of a row's column.
    POINT At(int row, int col) const
    {
        // Bounds of sub-item 0 span all the columns, so their middle would fall into another cell:
        // (0 + 210) / 2 = 105 lies in column 1. Column 0 is cut back to 0..60, which gives x 30.
        // That holds while the list is not scrolled sideways and the columns are in their first
        // order.
        RECT r = SubRect(lv, row, col);
        if (col == 0) {
            r.left = 0;
            r.right = kWidths[0];
        }
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Keeps the order in which the parent heard the notifications and leaves out other recorded
    // messages.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> out;
        for (auto& h : p.heard)
            if (h.msg == WM_NOTIFY)
                out.push_back(h.code);
        return out;
    }
    // UpdateWindow delivers the paint at once instead of leaving it to the message loop, so the
    // custom-draw handlers have run and the pixels can be read when Paint returns.
    void Paint() const
    {
        InvalidateRect(lv, nullptr, TRUE);
        UpdateWindow(lv);
    }
};

// --- items, columns, states -----------------------------------------------------------------------

TEST(ListView, ItemsSubItemsAndColumns)
{
    ReportList l(3);
    EXPECT_EQ(Send(l.lv, LVM_GETITEMCOUNT), 3);
    EXPECT_EQ(Text(l.lv, 1), L"r1");
    EXPECT_EQ(Text(l.lv, 1, 2), L"r1c2");
    EXPECT_EQ(Text(l.lv, 2, 1), L"r2c1");

    // Inserting before a row moves it down; its sub-items move with it.
    EXPECT_EQ(AddRow(l.lv, L"first", 7, 0), 0);
    // The new row took index 0, so r1 is now row 2, and its sub-item texts have to be found there
    // as well.
    EXPECT_EQ(Text(l.lv, 2, 1), L"r1c1");
    EXPECT_EQ(Text(l.lv, 0, 1), L"");
    LVITEMW it;
    it.mask = LVIF_PARAM;
    // Row 2 is r1 after the insert, so the lParam expected is the 100 + 1 it was given when the
    // list was built.
    it.iItem = 2;
    ASSERT_TRUE(Send(l.lv, LVM_GETITEMW, 0, Ptr(&it)));
    EXPECT_EQ(it.lParam, 101);
    // A short buffer gets the start of the text.
    wchar_t small[3] = {};
    LVITEMW get;
    get.pszText = small;
    get.cchTextMax = 3;
    // cchTextMax counts the terminating null and the returned length does not: room for 3 holds
    // the two characters of "r1" and the null, and the answer is 2.
    EXPECT_EQ(Send(l.lv, LVM_GETITEMTEXTW, 2, Ptr(&get)), 2);
    EXPECT_EQ(std::wstring(small), L"r1");

    wchar_t name[32] = {};
    LVCOLUMNW col;
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.pszText = name;
    col.cchTextMax = 32;
    ASSERT_TRUE(Send(l.lv, LVM_GETCOLUMNW, 1, Ptr(&col)));
    EXPECT_EQ(std::wstring(name), L"Number");
    EXPECT_EQ(col.cx, 80);
    // The format field can carry other flags, so only the alignment bits are compared.
    EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    EXPECT_EQ(col.iSubItem, 1);
    // The header is a window of its own with its own items. Its count is checked here and again
    // after the column is deleted, because the list has to keep the two in step.
    EXPECT_EQ(Send(HeaderOf(l.lv), HDM_GETITEMCOUNT), 3) << "the header shows the columns";

    EXPECT_TRUE(Send(l.lv, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(120, 0)));
    EXPECT_EQ(ColumnWidth(l.lv, 2), 120);
    // Auto-size fits the widest text of the column.
    SetText(l.lv, 0, 1, L"a much longer number text");
    // LVSCW_AUTOSIZE is negative and MAKELPARAM keeps only its low word, so the list has to read
    // that word as a signed number to recognise it.
    Send(l.lv, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE, 0));
    // The exact width depends on the font. What can be relied on is that the long text needs more
    // than the 80 pixels the column had.
    EXPECT_GT(ColumnWidth(l.lv, 1), 80);

    // Deleting a column takes its sub-items along.
    EXPECT_TRUE(Send(l.lv, LVM_DELETECOLUMN, 1));
    // Sub-item 2 has become sub-item 1, so the text read here is r1c2, the one that used to stand
    // in the third column.
    EXPECT_EQ(Text(l.lv, 2, 1), L"r1c2");
    EXPECT_EQ(Send(HeaderOf(l.lv), HDM_GETITEMCOUNT), 2);
}

// Sub-items stay with their rows through inserts in the middle, deletions, sorting, columns
// coming and going and many rows churned, checked against a plain model of the same edits.
TEST(ListView, SubItemsFollowTheirRowsThroughChurn)
{
    Parent p{400, 300};
    HWND lv = p.Create(WC_LISTVIEWW, LVS_REPORT, 10, 10, 300, 200, kListId);
    AddColumns(lv);
    std::vector<std::vector<std::wstring>> model;  // per row: the label and sub-items 1..
    // Changes the list and the model together, so the two cannot drift apart through a forgotten
    // edit. The model row has to exist before the call, because it is indexed straight away.
    auto set = [&](int row, int sub, const std::wstring& text) {
        SetText(lv, row, sub, text);
        auto& cells = model[size_t(row)];
        // Growing the row fills the gap with empty strings. Setting sub-item 2 on a row that has
        // only a label gives {label, "", text}, the empty first sub-item the list is expected to
        // show as well.
        if (cells.size() <= size_t(sub))
            cells.resize(size_t(sub) + 1);
        cells[size_t(sub)] = text;
    };
    // Compares the count first and then each cell. The assertions leave only this lambda, so after
    // a mismatch the test carries on with its next step, and the first message in the log is the
    // one to read.
    auto check = [&](const char* when, int columns) {
        ASSERT_EQ(Send(lv, LVM_GETITEMCOUNT), LRESULT(model.size())) << when;
        for (size_t r = 0; r < model.size(); ++r)
            for (int c = 0; c < columns; ++c) {
                // A model row may be shorter than the list has columns. The missing cells stand
                // for texts that were not set and have to read as empty.
                std::wstring want = size_t(c) < model[r].size() ? model[r][size_t(c)] : L"";
                ASSERT_EQ(Text(lv, int(r), c), want) << when << ": row " << r << " column " << c;
            }
    };
    constexpr int kRows = 6000;
    for (int i = 0; i < kRows; ++i) {
        std::wstring r = L"r" + std::to_wstring(i);
        model.push_back({r});
        AddRow(lv, r, i);
        // The second sub-item before the first: the first stays empty until set.
        set(i, 2, r + L"c2");
        // Rows 0, 3, 6 and so on get no first sub-item, so rows with two and rows with three
        // filled cells lie mixed.
        if (i % 3)
            set(i, 1, r + L"c1");
    }
    check("filled", 3);

    // Rows in the middle, then most rows gone.
    for (int i = 0; i < 50; ++i) {
        // Integer division keeps the insertion point near the middle as the list grows: 6000 / 2
        // and 6001 / 2 are both 3000, then 6002 / 2 is 3001. The new rows end up next to one
        // another.
        int at = int(model.size() / 2);
        model.insert(model.begin() + at, {L"mid" + std::to_wstring(i)});
        ASSERT_EQ(AddRow(lv, model[size_t(at)][0], 0, at), at);
        set(at, 1, L"mid" + std::to_wstring(i) + L"c1");
    }
    // Running from the end keeps the indexes still to come valid, since a deletion moves only the
    // rows behind it. Of the 6050 rows those with index 1, 4, 7 up to 6049 stay, which is 2017.
    for (int i = int(model.size()) - 1; i >= 0; --i)
        if (i % 3 != 1) {
            ASSERT_TRUE(Send(lv, LVM_DELETEITEM, WPARAM(i)));
            model.erase(model.begin() + i);
        }
    check("after deletions", 3);

    // A new column's sub-items are set on every row left: runs move and the room the deleted
    // rows held is reused.
    LVCOLUMNW col;
    // The same record is used again further down to add two columns, so its text and width have to
    // stay valid until then.
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<LPWSTR>(L"More");
    col.cx = 50;
    ASSERT_EQ(Send(lv, LVM_INSERTCOLUMNW, 3, Ptr(&col)), 3);
    for (size_t r = 0; r < model.size(); ++r)
        set(int(r), 3, model[r][0] + L"c3");
    check("with a fourth column", 4);

    // The sub-items' columns go one by one: later sub-items move left, and cells that come to
    // exist again afterwards start empty, not with what the columns left behind.
    for (int gone = 0; gone < 2; ++gone) {
        ASSERT_TRUE(Send(lv, LVM_DELETECOLUMN, 1));
        for (auto& cells : model)
            if (cells.size() > 1)
                cells.erase(cells.begin() + 1);
        check("a column deleted", 3 - gone);
    }
    // Two columns bring the count back to four. They are added at the end, so the text left in
    // column 1 does not move.
    for (int c = 2; c <= 3; ++c)
        ASSERT_EQ(Send(lv, LVM_INSERTCOLUMNW, WPARAM(c), Ptr(&col)), c);
    // Only each seventh row gets text in column 3. The check that follows needs column 2 to be
    // empty throughout and column 3 to be empty in the rows between.
    for (size_t r = 0; r < model.size(); r += 7)
        set(int(r), 3, L"again" + std::to_wstring(r));
    check("columns added again", 4);

    // Sorting moves whole rows: by lParam, descending.
    std::vector<std::pair<LPARAM, size_t>> byParam;
    for (size_t r = 0; r < model.size(); ++r) {
        LVITEMW it;
        it.mask = LVIF_PARAM;
        it.iItem = int(r);
        ASSERT_TRUE(Send(lv, LVM_GETITEMW, 0, Ptr(&it)));
        byParam.emplace_back(it.lParam, r);
    }
    // LVM_SORTITEMS hands the callback the lParams of two rows. A negative result puts the first
    // one ahead, so answering -1 for a > b sorts downwards. The lambda captures nothing, which is
    // what lets it turn into a plain function pointer.
    PFNLVCOMPARE down = [](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; };
    ASSERT_TRUE(Send(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(down)));
    // A stable sort, because rows with equal lParam have to keep their order in the model. The
    // check after it thereby requires the same of the list's own sort.
    std::stable_sort(byParam.begin(), byParam.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<std::vector<std::wstring>> sorted;
    for (auto& [param, r] : byParam)
        sorted.push_back(model[r]);
    model.swap(sorted);
    check("sorted", 4);
}

TEST(ListView, BadArgumentsAreRefused)
{
    ReportList l(3);
    LVITEMW it;
    it.mask = LVIF_TEXT;
    RECT r;
    LVCOLUMNW col;
    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT want;
    } cases[] = {
        {"DELETEITEM past the end", LVM_DELETEITEM, 3, 0, FALSE},
        {"DELETEITEM negative", LVM_DELETEITEM, WPARAM(-1), 0, FALSE},
        {"GETITEM without a record", LVM_GETITEMW, 0, 0, FALSE},
        {"SETITEMTEXT past the end", LVM_SETITEMTEXTW, 5, Ptr(&it), FALSE},
        {"GETITEMRECT past the end", LVM_GETITEMRECT, 3, Ptr(&r), FALSE},
        {"GETCOLUMN past the end", LVM_GETCOLUMNW, 3, Ptr(&col), FALSE},
        {"SETCOLUMNWIDTH past the end", LVM_SETCOLUMNWIDTH, 7, 50, FALSE},
        {"DELETECOLUMN past the end", LVM_DELETECOLUMN, 3, 0, FALSE},
        {"GETNEXTITEM below the last", LVM_GETNEXTITEM, 2, LVNI_BELOW, -1},
        {"ENSUREVISIBLE past the end", LVM_ENSUREVISIBLE, 9, 0, FALSE},
        {"GETITEMSTATE past the end", LVM_GETITEMSTATE, 9, 0xFFFF, 0},
        {"SETIMAGELIST of no kind", LVM_SETIMAGELIST, 5, 0, 0},
        {"SORTITEMS without a callback", LVM_SORTITEMS, 0, 0, FALSE},
    };
    // The list has three rows and three columns, so index 3 is the first one past the end in
    // either direction. Each message has its own way to say no: FALSE, 0, or -1 where the answer
    // is an index.
    for (auto& c : cases)
        EXPECT_EQ(Send(l.lv, c.msg, c.w, c.l), c.want) << c.what;
    // A sub-item of a column that is not there.
    LVITEMW sub;
    sub.mask = LVIF_TEXT;
    sub.iItem = 0;
    sub.iSubItem = 9;
    sub.pszText = const_cast<LPWSTR>(L"x");
    EXPECT_FALSE(Send(l.lv, LVM_SETITEMW, 0, Ptr(&sub)));
    EXPECT_EQ(Send(l.lv, LVM_GETITEMCOUNT), 3);
    // ReportList has dropped the notifications of its own setup, so a single one heard here would
    // come from a message that was refused.
    EXPECT_TRUE(l.Codes().empty()) << "nothing changed, nothing told";
}

TEST(ListView, StateChangesAreToldAndMayBeRefused)
{
    ReportList l(4);
    std::vector<std::tuple<UINT, int, UINT, UINT>> told;  // code, item, new, old
    bool refuse = false;
    // Records both halves of a state change. The result counts for LVN_ITEMCHANGING only, where
    // TRUE forbids the change; for LVN_ITEMCHANGED the expression comes out as 0.
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        handled = nm->hdr.code == LVN_ITEMCHANGING || nm->hdr.code == LVN_ITEMCHANGED;
        if (handled)
            told.emplace_back(nm->hdr.code, nm->iItem, nm->uNewState, nm->uOldState);
        return nm->hdr.code == LVN_ITEMCHANGING && refuse;
    };
    SetState(l.lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    using T = std::tuple<UINT, int, UINT, UINT>;
    UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Two bits set by one message make one pair of notifications that carries both, not a pair for
    // each bit.
    EXPECT_EQ(told, (std::vector<T>{T{LVN_ITEMCHANGING, 1, both, 0}, T{LVN_ITEMCHANGED, 1, both, 0}}));

    // The focus moves: the row that had it is told first.
    told.clear();
    SetState(l.lv, 2, LVIS_FOCUSED, LVIS_FOCUSED);
    // The notifications nest. Row 2 is asked first, then row 1 is asked and told that it goes from
    // selected and focused to selected only, and last row 2 is told that it has the focus. When
    // row 2's change is reported, the old holder has already given it up.
    EXPECT_EQ(told, (std::vector<T>{T{LVN_ITEMCHANGING, 2, LVIS_FOCUSED, 0}, T{LVN_ITEMCHANGING, 1, LVIS_SELECTED, both},
                                    T{LVN_ITEMCHANGED, 1, LVIS_SELECTED, both}, T{LVN_ITEMCHANGED, 2, LVIS_FOCUSED, 0}}));
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 2);

    refuse = true;
    told.clear();
    SetState(l.lv, 3, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(State(l.lv, 3), 0u) << "LVN_ITEMCHANGING answered TRUE keeps the row as it was";
    // A refused change ends with the question: there is no LVN_ITEMCHANGED for row 3.
    EXPECT_EQ(told, (std::vector<T>{T{LVN_ITEMCHANGING, 3, LVIS_SELECTED, 0}}));
    refuse = false;

    SetState(l.lv, 3, LVIS_SELECTED, LVIS_SELECTED);
    // Row 1 has kept its selection since the first step, because only its focus was taken away, so
    // together with row 3 there are two.
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 2);
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    // The search begins behind the row given, which is why -1 starts at the top, 1 finds row 3 and
    // 3 finds nothing.
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, 1, LVNI_SELECTED), 3);
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
    // -1 reaches every row.
    SetState(l.lv, -1, 0, LVIS_SELECTED);
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 0);
}

// The test sends no message to clear row 0. Selecting row 2 has to do that by itself when the
// style allows one row.
TEST(ListView, SingleSelectionKeepsOneRow)
{
    ReportList l(4, LVS_SINGLESEL);
    SetState(l.lv, 0, LVIS_SELECTED, LVIS_SELECTED);
    SetState(l.lv, 2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 1);
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
}

TEST(ListView, CListCtrlWalksTheSelection)
{
    // Here the list is driven through the MFC class, with a plain window as its parent, so the
    // wrapper's methods are tested along with the control behind them.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 180), &parent, 5));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"Number", LVCFMT_LEFT, 100);
    for (int i = 0; i < 6; ++i) {
        list.InsertItem(i, (L"n" + std::to_wstring(i)).c_str());
        list.SetItemText(i, 1, (L"#" + std::to_wstring(i)).c_str());
        list.SetItemData(i, DWORD_PTR(i * 10));
    }
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    // GetNextSelectedItem returns the row `pos` stands for and moves `pos` on to the next selected
    // one. It becomes null after the last, and the loop ends there.
    std::vector<int> walked;
    POSITION pos = list.GetFirstSelectedItemPosition();
    while (pos)
        walked.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(walked, (std::vector<int>{1, 4}));
    EXPECT_EQ(list.GetItemText(4, 1), CString(L"#4"));
    EXPECT_EQ(list.GetItemData(5), DWORD_PTR(50));
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(2, 1, LVIR_BOUNDS, cell));
    // Column 0 is 100 pixels wide, so the second cell starts at 100 and, being 100 wide as well,
    // ends at 200.
    EXPECT_EQ(cell.left, 100);
    EXPECT_EQ(cell.Width(), 100);
    list.DeleteItem(1);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    // Rows 1 and 4 were selected. With row 1 gone its selection is gone too, and the former row 4
    // is now row 3.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3) << "the selection moved up with its row";
    parent.DestroyWindow();
}

// --- custom draw ---------------------------------------------------------------------------------

struct Stage {
    DWORD stage;
    int item;
    int sub;
    bool operator==(const Stage&) const = default;
};

// Lets the test framework print a readable list when an expected sequence does not match. The
// stage is written in hexadecimal because it is a set of flags, and the stream goes back to
// decimal for the indexes.
std::ostream& operator<<(std::ostream& os, const Stage& s)
{
    return os << "{" << std::hex << s.stage << std::dec << "," << s.item << "," << s.sub << "}";
}

// A cell's stages are the row's stages with CDDS_SUBITEM added. Handlers that compare with ==
// therefore tell kItem from kSub, whereas a test for the CDDS_ITEM bit matches both.
constexpr DWORD kPre = CDDS_PREPAINT, kPost = CDDS_POSTPAINT, kItem = CDDS_ITEMPREPAINT,
                kItemPost = CDDS_ITEMPOSTPAINT, kSub = CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                kSubPost = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;

TEST(ListViewCustomDraw, StagesFollowTheAnswers)
{
    // `pre`, `item` and `sub` are the parent's answers at the first stage, before a row and before
    // a cell. `want` is the full sequence of stages that has to follow for two rows of three
    // columns. An answer the list has no occasion to ask for is left at 0.
    struct Case {
        const char* what;
        LRESULT pre, item, sub;
        std::vector<Stage> want;
    } cases[] = {
        {"default: the first stage only", CDRF_DODEFAULT, 0, 0, {{kPre, 0, 0}}},
        {"post-paint asked at the first stage", CDRF_NOTIFYPOSTPAINT, 0, 0, {{kPre, 0, 0}, {kPost, 0, 0}}},
        {"items asked for", CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT, 0, {{kPre, 0, 0}, {kItem, 0, 0}, {kItem, 1, 0}}},
        {"item post-paint",
         CDRF_NOTIFYITEMDRAW,
         CDRF_NOTIFYPOSTPAINT,
         0,
         {{kPre, 0, 0}, {kItem, 0, 0}, {kItemPost, 0, 0}, {kItem, 1, 0}, {kItemPost, 1, 0}}},
        {"sub-items asked for, every column",
         CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
         CDRF_NOTIFYSUBITEMDRAW,
         CDRF_DODEFAULT,
         {{kPre, 0, 0},
          {kItem, 0, 0},
          {kSub, 0, 0},
          {kSub, 0, 1},
          {kSub, 0, 2},
          {kItem, 1, 0},
          {kSub, 1, 0},
          {kSub, 1, 1},
          {kSub, 1, 2},
          {kPost, 0, 0}}},
        {"sub-item post-paint",
         CDRF_NOTIFYITEMDRAW,
         CDRF_NOTIFYSUBITEMDRAW,
         CDRF_NOTIFYPOSTPAINT,
         {{kPre, 0, 0},
          {kItem, 0, 0},
          {kSub, 0, 0},
          {kSubPost, 0, 0},
          {kSub, 0, 1},
          {kSubPost, 0, 1},
          {kSub, 0, 2},
          {kSubPost, 0, 2},
          {kItem, 1, 0},
          {kSub, 1, 0},
          {kSubPost, 1, 0},
          {kSub, 1, 1},
          {kSubPost, 1, 1},
          {kSub, 1, 2},
          {kSubPost, 1, 2}}},
        {"skipping the default drawing asks nothing more", CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW, 0, 0, {{kPre, 0, 0}}},
        {"a skipped item still gets its post-paint",
         CDRF_NOTIFYITEMDRAW,
         CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYSUBITEMDRAW,
         0,
         {{kPre, 0, 0}, {kItem, 0, 0}, {kItemPost, 0, 0}, {kItem, 1, 0}, {kItemPost, 1, 0}}},
    };
    for (auto& c : cases) {
        // A new list for each case keeps an earlier paint or handler from adding stages to the
        // sequence.
        ReportList l(2);
        std::vector<Stage> got;
        l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lp);
            handled = cd->nmcd.hdr.code == NM_CUSTOMDRAW;
            if (!handled)
                return 0;
            DWORD st = cd->nmcd.dwDrawStage;
            // Row and column mean something only when the CDDS_ITEM bit is set. For the list's own
            // stages they are recorded as 0, so whatever those fields hold then cannot upset the
            // comparison.
            bool itemStage = st & CDDS_ITEM;
            got.push_back(Stage{st, itemStage ? int(cd->nmcd.dwItemSpec) : 0, itemStage ? cd->iSubItem : 0});
            // Only the three pre-paint stages get an answer from the table. The post-paint stages
            // fall through to 0, since nothing further can be asked for there.
            if (st == kPre)
                return c.pre;
            if (st == kItem)
                return c.item;
            if (st == kSub)
                return c.sub;
            return 0;
        };
        l.Paint();
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(ListViewCustomDraw, AnswersChangeWhatIsDrawn)
{
    const COLORREF white = RGB(255, 255, 255), red = RGB(200, 0, 0), blue = RGB(0, 0, 200);
    // Names what the parent does while row 0 is drawn. Row 1 is left to the list in all the cases,
    // and its pixel has to stay white, which shows that a colour or a skip does not carry over to
    // the next row.
    enum What { NewBackground, SkipItem, SkipSubItem, CellBackground, ParentDrawsAfter };
    struct Case {
        const char* what;
        What kind;
        COLORREF row0col1, row0col2, row1col1;  // pixels in the blank right half of cells
    } cases[] = {
        {"NEWFONT with a text background colours the row's cells", NewBackground, red, red, white},
        {"SKIPDEFAULT at an item leaves it to the parent", SkipItem, white, white, white},
        {"SKIPDEFAULT at one sub-item leaves that cell", SkipSubItem, white, red, white},
        {"a sub-item's own colour stays in its cell", CellBackground, blue, white, white},
        {"the parent's post-paint drawing shows over the row", ParentDrawsAfter, blue, blue, white},
    };
    for (auto& c : cases) {
        ReportList l(2);
        // A known background makes white the sign that nothing was filled in. The expected colours
        // in the table build on it.
        Send(l.lv, LVM_SETBKCOLOR, 0, LPARAM(white));
        l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lp);
            handled = cd->nmcd.hdr.code == NM_CUSTOMDRAW;
            if (!handled)
                return 0;
            DWORD st = cd->nmcd.dwDrawStage;
            // The stage has to be looked at first: before the first row is drawn the row number is
            // not filled in for use and could look like row 0.
            bool row0 = (st & CDDS_ITEM) && cd->nmcd.dwItemSpec == 0;
            if (st == kPre)
                return CDRF_NOTIFYITEMDRAW;
            switch (c.kind) {
            case NewBackground:
                if (st == kItem && row0) {
                    // The colour is written into the record the list passed in, and CDRF_NEWFONT
                    // is the answer that makes the list take it over.
                    cd->clrTextBk = red;
                    return CDRF_NEWFONT;
                }
                return 0;
            case SkipItem:
                if (st == kItem && row0) {
                    cd->clrTextBk = red;  // ignored: nothing is drawn
                    return CDRF_SKIPDEFAULT;
                }
                return 0;
            case SkipSubItem:
                if (st == kItem)
                    return row0 ? CDRF_NOTIFYSUBITEMDRAW : 0;
                if (st == kSub && row0) {
                    cd->clrTextBk = red;
                    // Both later cells are given red, but cell 1 is skipped and so stays white,
                    // while cell 2 takes the colour over. The difference comes from the answer
                    // alone.
                    return cd->iSubItem == 1 ? CDRF_SKIPDEFAULT : CDRF_NEWFONT;
                }
                return 0;
            case CellBackground:
                if (st == kItem)
                    return row0 ? CDRF_NOTIFYSUBITEMDRAW : 0;
                // Only cell 1 is turned blue. Cell 2 has to come out white, so the list must go
                // back to the row's own colours before it draws the next cell.
                if (st == kSub && row0 && cd->iSubItem == 1) {
                    cd->clrTextBk = blue;
                    return CDRF_NEWFONT;
                }
                return 0;
            case ParentDrawsAfter:
                if (st == kItem && row0)
                    return CDRF_NOTIFYPOSTPAINT;
                // No check for row 0 is needed, since only that row asked for its post-paint
                // stage.
                if (st == kItemPost) {
                    HBRUSH b = CreateSolidBrush(blue);
                    RECT r = cd->nmcd.rc;
                    // The rectangle is that of the row. Starting at the end of column 0 leaves the
                    // label visible and covers just the two cells whose pixels are read.
                    r.left = kWidths[0];
                    FillRect(cd->nmcd.hdc, &r, b);
                    DeleteObject(b);
                }
                return 0;
            }
            return 0;
        };
        l.Paint();
        auto pixel = [&](int row, int col) {
            RECT r = SubRect(l.lv, row, col);
            return SurfacePixel(l.lv, r.right - 4, (r.top + r.bottom) / 2);
        };
        EXPECT_EQ(pixel(0, 1), c.row0col1) << c.what;
        EXPECT_EQ(pixel(0, 2), c.row0col2) << c.what;
        EXPECT_EQ(pixel(1, 1), c.row1col1) << c.what;
    }
}

// Looks for one exact colour and stops at the first match; right and bottom edges are not
// included. It is meant for text, where the place of a stroke depends on the font and only its
// presence in the cell can be tested. Pixels blended with the background do not count.
bool AnyPixel(HWND hwnd, RECT r, COLORREF c)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (SurfacePixel(hwnd, x, y) == c)
                return true;
    return false;
}

TEST(ListViewCustomDraw, NewFontTakesTheTextColourForTheItemOnly)
{
    const COLORREF blue = RGB(0, 0, 255);
    ReportList l(2);
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lp);
        handled = cd->nmcd.hdr.code == NM_CUSTOMDRAW;
        if (!handled)
            return 0;
        if (cd->nmcd.dwDrawStage == kPre)
            return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == kItem) {
            cd->clrText = blue;
            // Both rows get blue written into the record, but only row 0 answers CDRF_NEWFONT. Row
            // 1 must therefore come out in the system's text colour, which the last two checks
            // verify from both sides.
            return cd->nmcd.dwItemSpec == 0 ? CDRF_NEWFONT : CDRF_DODEFAULT;  // row 1's colour is not taken
        }
        return 0;
    };
    l.Paint();
    EXPECT_TRUE(AnyPixel(l.lv, SubRect(l.lv, 0, 1), blue));
    EXPECT_FALSE(AnyPixel(l.lv, SubRect(l.lv, 1, 1), blue));
    EXPECT_TRUE(AnyPixel(l.lv, SubRect(l.lv, 1, 1), GetSysColor(COLOR_WINDOWTEXT)));
}

TEST(ListView, GridLinesBetweenRowsAndColumns)
{
    ReportList l(3, 0, LVS_EX_GRIDLINES);
    Send(l.lv, LVM_SETBKCOLOR, 0, LPARAM(RGB(255, 255, 255)));
    l.Paint();
    // The right and bottom values of the cell lie just outside it, so its last pixels are at right
    // - 1 and bottom - 1. That is where the lines are expected, while a pixel two rows higher is
    // still background.
    RECT cell = SubRect(l.lv, 1, 1);
    COLORREF line = GetSysColor(COLOR_3DFACE);
    EXPECT_EQ(SurfacePixel(l.lv, cell.right - 1, cell.top + 3), line) << "the column's right edge";
    EXPECT_EQ(SurfacePixel(l.lv, cell.right - 10, cell.bottom - 1), line) << "the row's bottom edge";
    EXPECT_EQ(SurfacePixel(l.lv, cell.right - 10, cell.bottom - 3), RGB(255, 255, 255));
    // Three rows do not fill a list 200 pixels high, so a point just above the lower edge of the
    // client area lies in the empty part.
    RECT c;
    GetClientRect(l.lv, &c);
    EXPECT_EQ(SurfacePixel(l.lv, cell.right - 1, c.bottom - 2), line) << "the lines go on below the rows";
}

TEST(ListViewCustomDraw, SelectedRowsShowTheHighlight)
{
    // LVS_EX_FULLROWSELECT extends the highlight beyond the label, and the pixel is read in column
    // 2 for that reason. The neighbouring row is read at the same place to show that the highlight
    // ends with its row.
    ReportList l(3, LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT);
    Send(l.lv, LVM_SETBKCOLOR, 0, LPARAM(RGB(255, 255, 255)));
    SetFocus(l.lv);
    SetState(l.lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    l.Paint();
    RECT r = SubRect(l.lv, 1, 2);
    EXPECT_EQ(SurfacePixel(l.lv, r.right - 4, (r.top + r.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
    r = SubRect(l.lv, 2, 2);
    EXPECT_EQ(SurfacePixel(l.lv, r.right - 4, (r.top + r.bottom) / 2), RGB(255, 255, 255));
}

// --- hit tests and geometry ------------------------------------------------------------------------

TEST(ListView, ReportSubItemHitTest)
{
    ReportList l(4);
    int rh = RowHeight(l.lv);
    RECT r0 = ItemRect(l.lv, 0);
    // The list is not scrolled, so the top of row 0 is also the height of the header. Taking it
    // from the list avoids a fixed height that would depend on the font.
    int hh = r0.top;
    ASSERT_GT(hh, 0) << "the header sits above the rows";
    int mid = hh + rh / 2;
    // Each point is tried with both hit tests. LVM_SUBITEMHITTEST finds the cell under it, while
    // LVM_HITTEST without full-row selection knows only the first column, hence the -1 in
    // `plainItem` for points that do lie on a cell. The last pixel of the third column is 60 + 80
    // + 70 - 1 = 209.
    struct Case {
        const char* what;
        POINT pt;
        int item, sub;
        UINT flags;
        int plainItem;  // LVM_HITTEST without full-row selection
    } cases[] = {
        {"first column", {10, mid}, 0, 0, LVHT_ONITEMLABEL, 0},
        {"second column", {kWidths[0] + 5, mid + rh}, 1, 1, LVHT_ONITEMLABEL, -1},
        {"third column's last pixel", {kWidths[0] + kWidths[1] + kWidths[2] - 1, mid + 2 * rh}, 2, 2, LVHT_ONITEMLABEL,
         -1},
        {"past the columns", {kWidths[0] + kWidths[1] + kWidths[2] + 3, mid}, -1, 0, LVHT_NOWHERE, -1},
        {"the header", {10, hh / 2}, -1, 0, LVHT_NOWHERE, -1},
        {"below the last row", {10, hh + 4 * rh + 2}, -1, 0, LVHT_NOWHERE, -1},
        {"above the list", {10, -5}, -1, 0, LVHT_ABOVE, -1},
    };
    for (auto& c : cases) {
        LVHITTESTINFO ht;
        ht.pt = c.pt;
        EXPECT_EQ(Send(l.lv, LVM_SUBITEMHITTEST, 0, Ptr(&ht)), c.item) << c.what;
        EXPECT_EQ(ht.iItem, c.item) << c.what;
        // The column is compared only when a row was hit. For a miss the test does not fix what
        // iSubItem holds.
        if (c.item >= 0) {
            EXPECT_EQ(ht.iSubItem, c.sub) << c.what;
        }
        EXPECT_EQ(ht.flags, c.flags) << c.what;
        LVHITTESTINFO plain;
        plain.pt = c.pt;
        EXPECT_EQ(Send(l.lv, LVM_HITTEST, 0, Ptr(&plain)), c.plainItem) << c.what;
    }
    // With full-row selection a sub-item's cell is part of the row.
    Send(l.lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The same point in column 1 that gave -1 above now gives row 1.
    LVHITTESTINFO ht;
    ht.pt = POINT{kWidths[0] + 5, mid + rh};
    EXPECT_EQ(Send(l.lv, LVM_HITTEST, 0, Ptr(&ht)), 1);

    // Cells follow the columns' display order.
    int order[] = {2, 0, 1};
    ASSERT_TRUE(Send(l.lv, LVM_SETCOLUMNORDERARRAY, 3, Ptr(order)));
    RECT cell = SubRect(l.lv, 0, 1);
    EXPECT_EQ(cell.left, kWidths[2] + kWidths[0]);
    ht.pt = POINT{5, mid};
    Send(l.lv, LVM_SUBITEMHITTEST, 0, Ptr(&ht));
    EXPECT_EQ(ht.iSubItem, 2);
}

TEST(ListView, ScrollingByRowsAndPages)
{
    ReportList l(100);
    int rh = RowHeight(l.lv);
    int page = int(Send(l.lv, LVM_GETCOUNTPERPAGE));
    RECT c;
    GetClientRect(l.lv, &c);
    // A page is the number of whole rows between the header and the lower edge; the division drops
    // a row that is only partly visible.
    EXPECT_EQ(page, (c.bottom - ItemRect(l.lv, 0).top) / rh);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(l.lv, SB_VERT, &si));
    // The range runs over row indexes, 0 to 99 for 100 rows, and the bar's page size is the number
    // of rows on a page. The last position that can be reached is therefore 100 - page.
    EXPECT_EQ(si.nMax, 99);
    EXPECT_EQ(int(si.nPage), page);

    EXPECT_TRUE(Send(l.lv, LVM_ENSUREVISIBLE, 50, FALSE));
    // The list scrolls only as far as it must. With a page of 8, for example, row 50 becomes the
    // last visible row when row 43 is at the top: 50 - 8 + 1.
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 50 - page + 1) << "the row comes in at the bottom";
    Send(l.lv, LVM_ENSUREVISIBLE, 10, FALSE);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 10) << "and at the top from below";
    // LVM_SCROLL counts in pixels. In a report the vertical way is given as whole rows here, so
    // three row heights move the top row from 10 to 13.
    Send(l.lv, LVM_SCROLL, 0, 3 * rh);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 13);
    Send(l.lv, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 13 + page);
    Send(l.lv, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 100 - page);
    RECT last = ItemRect(l.lv, 99);
    EXPECT_LE(last.bottom, c.bottom) << "the last row shows whole at the bottom";
    si.fMask = SIF_POS;
    GetScrollInfo(l.lv, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 100 - page);

    // Keys move the focus and bring it into view.
    SetFocus(l.lv);
    // No row has the focus yet, so the first key also shows that the list can begin from nothing.
    // After it, the End key has to select the row it reaches, not just show it.
    KeyPress(l.lv, Qt::Key_Home);
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 0);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 0);
    KeyPress(l.lv, Qt::Key_End);
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 99);
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 100 - page);
    KeyPress(l.lv, Qt::Key_Up, Qt::ShiftModifier);
    // End left row 99 as the mark, so one step up with shift selects rows 98 and 99.
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 2) << "shift extends from the mark";

    // A column wider than the list scrolls sideways, header included.
    Send(l.lv, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(500, 0));
    Send(l.lv, LVM_SCROLL, 40, 0);
    RECT cell = SubRect(l.lv, 0, 1);
    EXPECT_EQ(cell.left, kWidths[0] - 40);
    RECT hr;
    GetWindowRect(HeaderOf(l.lv), &hr);
    // The header's position comes in screen coordinates. Subtracting the list's client origin
    // turns it into the list's own, where the header has to start 40 pixels left of the edge along
    // with the cells.
    POINT origin{0, 0};
    ClientToScreen(l.lv, &origin);
    EXPECT_EQ(hr.left - origin.x, -40);
}

// A bulk insert below the page: each row is told in order, a bar that comes narrows the
// client at once, and the bar's range is whole again by the next paint or other message.
TEST(ListView, RowsAddedBelowThePageKeepTheBarRight)
{
    // Starts without rows, so the scroll bar is not there yet and its arrival can be observed.
    ReportList l(0);
    std::vector<int> told;
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool&) -> LRESULT {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        if (nm->hdr.code == LVN_INSERTITEM)
            told.push_back(nm->iItem);
        return 0;
    };
    // Reads the bar directly and sends the list no message of its own, so a test can choose what
    // brings the range up to date before it looks.
    auto range = [&] {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE;
        EXPECT_TRUE(GetScrollInfo(l.lv, SB_VERT, &si));
        return si.nMax;
    };
    RECT before;
    GetClientRect(l.lv, &before);
    int appeared = -1;
    // Adds rows one at a time until the style shows a vertical bar. `appeared` is then the number
    // of rows in the list, so the largest scroll position expected is one less. The limit of 40
    // stops the loop if no bar comes.
    for (int i = 0; i < 40 && appeared < 0; ++i) {
        AddRow(l.lv, L"r" + std::to_wstring(i));
        if (GetWindowLongPtrW(l.lv, GWL_STYLE) & WS_VSCROLL)
            appeared = i + 1;
    }
    ASSERT_GT(appeared, 1) << "a 200-pixel list shows more than one row";
    RECT after;
    GetClientRect(l.lv, &after);
    EXPECT_LT(after.right, before.right) << "the bar took its room as it came";
    EXPECT_EQ(range(), appeared - 1);

    l.Paint();
    for (int i = appeared; i < 600; ++i)
        ASSERT_EQ(AddRow(l.lv, L"r" + std::to_wstring(i)), i);
    // The insert loop is followed by this call alone, so the range is read after a paint and
    // before any further message.
    UpdateWindow(l.lv);
    EXPECT_EQ(range(), 599) << "the paint that follows the insert sets the range";

    for (int i = 600; i < 610; ++i)
        AddRow(l.lv, L"r" + std::to_wstring(i));
    // The question for the top row is the message that has to bring the range up to 609. It must
    // stay ahead of the range check. The answer 0 also shows that rows added below did not scroll
    // the list.
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), 0);
    EXPECT_EQ(range(), 609) << "so does any other message to the list";

    // Inserting at the top of a scrolled list moves the rows and the scroll range with them.
    Send(l.lv, LVM_ENSUREVISIBLE, 300, FALSE);
    int top = int(Send(l.lv, LVM_GETTOPINDEX));
    // The new row at the top makes r300 row 301. The list keeps its top index and not its top row,
    // so what is on screen moves down by one. There are 611 rows now, and the range ends at 610.
    ASSERT_EQ(AddRow(l.lv, L"first", 0, 0), 0);
    EXPECT_EQ(Text(l.lv, 301), L"r300");
    EXPECT_EQ(Send(l.lv, LVM_GETTOPINDEX), top);
    EXPECT_EQ(range(), 610);

    // 610 appended rows were told with the indexes 0 to 609, and the row inserted at the top adds
    // one more 0 at the end.
    std::vector<int> want(610);
    std::iota(want.begin(), want.end(), 0);
    want.push_back(0);
    EXPECT_EQ(told, want) << "LVN_INSERTITEM for every row, in order";
}

TEST(ListView, OtherViewsPlaceAndFindItems)
{
    // The columns are added in all four views, though only the report shows them. Items therefore
    // have to be placed and found whether or not the view uses columns.
    struct Case {
        const char* what;
        UINT view;
    } cases[] = {{"icon", LVS_ICON}, {"small icon", LVS_SMALLICON}, {"list", LVS_LIST}, {"report", LVS_REPORT}};
    for (auto& c : cases) {
        Parent p;
        HWND lv = p.Create(WC_LISTVIEWW, c.view, 10, 10, 300, 200, kListId);
        AddColumns(lv);
        for (int i = 0; i < 40; ++i)
            AddRow(lv, L"item " + std::to_wstring(i));
        for (int i : {0, 1, 7}) {
            RECT label = ItemRect(lv, i, LVIR_LABEL);
            LVHITTESTINFO ht;
            // The point is taken from the label rectangle the list itself reports, so the test
            // asks whether drawing geometry and hit testing agree, with no fixed positions for any
            // view.
            ht.pt = POINT{label.left + 3, (label.top + label.bottom) / 2};
            EXPECT_EQ(Send(lv, LVM_HITTEST, 0, Ptr(&ht)), i) << c.what << " item " << i;
            EXPECT_EQ(ht.flags, UINT(LVHT_ONITEMLABEL)) << c.what;
        }
        // Rows never overlap.
        RECT a = ItemRect(lv, 0), b = ItemRect(lv, 1), both;
        // IntersectRect returns FALSE when two rectangles share no area; touching edges are
        // allowed.
        EXPECT_FALSE(IntersectRect(&both, &a, &b)) << c.what;
        EXPECT_EQ(Send(lv, LVM_GETVIEW), LRESULT(c.view));
    }
}

// --- owner-drawn rows --------------------------------------------------------------------------------

class CRowList : public CListCtrl {
public:
    // What the list answers when it is asked for its row height. A new value takes effect only
    // when the question is put again.
    UINT height = 22;
    // The row indexes in the order they were drawn. The test empties it before the paint it wants
    // to look at.
    std::vector<UINT> drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = height; }
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        drawn.push_back(dis->itemID);
        EXPECT_EQ(dis->CtlType, UINT(ODT_LISTVIEW));
        EXPECT_EQ(dis->itemAction, UINT(ODA_DRAWENTIRE));
        // The two fill colours let a test read from a pixel whether the row was passed in as
        // selected.
        HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 150, 0) : RGB(250, 250, 0));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
    }
    DECLARE_MESSAGE_MAP()
};

// WM_MEASUREITEM goes to the parent, and the reflect entry is what brings it back to the list's
// own MeasureItem. Without it the override would not be called and the height of 22 would not
// reach the list.
BEGIN_MESSAGE_MAP(CRowList, CListCtrl)
ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

TEST(ListViewOwnerDraw, RowHeightIsAskedAgainOnWindowPosChanged)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 240, nullptr, nullptr));
    CRowList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                            CRect(0, 0, 280, 220), &parent, 9));
    list.InsertColumn(0, L"A", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"B", LVCFMT_LEFT, 100);
    for (int i = 0; i < 20; ++i)
        list.InsertItem(i, L"row");
    CRect r;
    ASSERT_TRUE(list.GetItemRect(0, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.Height(), 22) << "the reflected WM_MEASUREITEM set the row height";

    // A program changes its mind and has the list ask again.
    list.height = 30;
    CRect wr;
    list.GetWindowRect(&wr);
    // The record repeats the size the window already has and leaves SWP_NOSIZE out, so the list
    // takes it for a size change and asks for the row height again, although nothing moves on the
    // screen.
    WINDOWPOS wp;
    wp.hwnd = list.m_hWnd;
    wp.cx = wr.Width();
    wp.cy = wr.Height();
    wp.flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOOWNERZORDER | SWP_NOZORDER;
    list.SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    list.GetItemRect(3, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.Height(), 30);
    // Row 3 has to start three rows of 30 below row 0. If the rectangle of row 0 cannot be read,
    // the expected value becomes -1 and the check fails.
    EXPECT_EQ(r.top, list.GetItemRect(0, &wr, LVIR_BOUNDS) ? wr.top + 90 : -1);

    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.drawn.clear();
    list.Invalidate();
    list.UpdateWindow();
    int page = list.GetCountPerPage();
    ASSERT_FALSE(list.drawn.empty());
    EXPECT_EQ(list.drawn.front(), 0u);
    // One row more than the page is allowed for the row that is cut off at the lower edge.
    EXPECT_LE(int(list.drawn.size()), page + 1) << "only the rows on screen are drawn";
    list.GetItemRect(1, &r, LVIR_BOUNDS);
    // 150 pixels to the right lies in the second column, 100 to 199. The fill must therefore have
    // covered the whole row and not only its label.
    EXPECT_EQ(SurfacePixel(list.m_hWnd, r.left + 150, r.CenterPoint().y), RGB(0, 150, 0));
    list.GetItemRect(2, &r, LVIR_BOUNDS);
    EXPECT_EQ(SurfacePixel(list.m_hWnd, r.left + 150, r.CenterPoint().y), RGB(250, 250, 0));
    parent.DestroyWindow();
}

// --- owner data ---------------------------------------------------------------------------------------

TEST(ListViewOwnerData, AsksOnlyForRowsItHas)
{
    Parent p;
    HWND lv = p.Create(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA, 10, 10, 300, 200, kListId);
    AddColumns(lv);
    Send(lv, LVM_SETITEMCOUNT, 1000, 0);
    EXPECT_EQ(Send(lv, LVM_GETITEMCOUNT), 1000);
    std::vector<std::pair<int, int>> asked;
    std::vector<std::pair<int, int>> hints;
    int shrinkAt = -1;
    int count = 1000;
    // Holds the text handed out through pszText. It lives outside the handler because the list
    // reads it after the handler has returned; each new request overwrites it.
    std::wstring answer;
    p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (hdr->code == LVN_ODCACHEHINT) {
            auto* h = reinterpret_cast<NMLVCACHEHINT*>(lp);
            hints.emplace_back(h->iFrom, h->iTo);
        } else if (hdr->code == LVN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(lp);
            asked.emplace_back(di->item.iItem, di->item.iSubItem);
            // `count` is the parent's own idea of how many rows there are. The test changes it
            // together with the list's count, so a request beyond it means that the list went on
            // with an old number.
            EXPECT_LT(di->item.iItem, count) << "a row past the count was asked for";
            answer = L"v" + std::to_wstring(di->item.iItem) + L"." + std::to_wstring(di->item.iSubItem);
            if (di->item.mask & LVIF_TEXT)
                di->item.pszText = answer.data();  // the parent's own text
            if (di->item.iItem == shrinkAt) {
                // Lowered before the message is sent, so a row requested from within that message
                // is already measured against the new count.
                count = 2;
                Send(lv, LVM_SETITEMCOUNT, 2, 0);
            }
        }
        handled = false;
        return 0;
    };
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    int page = int(Send(lv, LVM_GETCOUNTPERPAGE));
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].first, 0);
    // The hint has to cover at least the rows that fit on a page. It may go one further for a row
    // that is partly visible, so the upper end is not fixed.
    EXPECT_GE(hints[0].second, page - 1);
    int maxRow = 0;
    for (auto& a : asked)
        maxRow = std::max(maxRow, a.first);
    EXPECT_LE(maxRow, page) << "only the page is asked for";
    // Row 500 is not on screen. Its text shows that a direct question goes to the parent as well
    // and is not limited to what was painted.
    EXPECT_EQ(Text(lv, 500, 2), L"v500.2");

    // Scrolled to the end, nothing past the last row is asked for.
    asked.clear();
    hints.clear();
    Send(lv, LVM_ENSUREVISIBLE, 999, FALSE);
    UpdateWindow(lv);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].second, 999);

    // The parent shrinks the list while a row is being drawn: the drawing stops there.
    Send(lv, LVM_ENSUREVISIBLE, 0, FALSE);
    shrinkAt = 1;
    asked.clear();
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    EXPECT_EQ(Send(lv, LVM_GETITEMCOUNT), 2);
    EXPECT_FALSE(asked.empty());

    // The control keeps the selection of owner data itself.
    shrinkAt = -1;
    // Both counts go up to 50 before any row is selected, as the handler compares requests with
    // `count`.
    count = 50;
    Send(lv, LVM_SETITEMCOUNT, 50, 0);
    SetState(lv, 40, LVIS_SELECTED, LVIS_SELECTED);
    SetState(lv, 10, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Send(lv, LVM_GETSELECTEDCOUNT), 2);
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, 10, LVNI_SELECTED), 40);
    // Row 40 no longer exists and row 10 does, so one of the two selected rows is left.
    Send(lv, LVM_SETITEMCOUNT, 20, 0);
    count = 20;
    EXPECT_EQ(Send(lv, LVM_GETSELECTEDCOUNT), 1) << "rows cut off lose their selection";
    // With owner data the rows exist only as a number, so there is nothing to insert and the
    // message answers -1.
    EXPECT_EQ(Send(lv, LVM_INSERTITEMW, 0, 0), -1);
}

// --- a parent that changes the list while told about it ------------------------------------------

TEST(ListViewSoundness, DeletingDuringItsOwnNotification)
{
    // What the parent does from inside the notification. Row 2 of five is the one concerned: with
    // it gone four rows are left, with all gone none, and with the list destroyed the table has
    // -1.
    enum Action { DeleteThatRow, DeleteAll, DestroyList };
    struct Case {
        const char* what;
        UINT code;
        DWORD stage;  // NM_CUSTOMDRAW only
        Action action;
        int countAfter;  // -1: the list is gone
    } cases[] = {
        {"click, the clicked row", NM_CLICK, 0, DeleteThatRow, 4},
        {"click, every row", NM_CLICK, 0, DeleteAll, 0},
        {"click, the list", NM_CLICK, 0, DestroyList, -1},
        {"changing, the row", LVN_ITEMCHANGING, 0, DeleteThatRow, 4},
        {"changing, every row", LVN_ITEMCHANGING, 0, DeleteAll, 0},
        {"changed, the row", LVN_ITEMCHANGED, 0, DeleteThatRow, 4},
        {"changed, the list", LVN_ITEMCHANGED, 0, DestroyList, -1},
        {"drawing, the row drawn", NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, DeleteThatRow, 4},
        {"drawing a cell, every row", NM_CUSTOMDRAW, CDDS_ITEMPREPAINT | CDDS_SUBITEM, DeleteAll, 0},
        {"drawing, the list", NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, DestroyList, -1},
        {"deleting, every row", LVN_DELETEITEM, 0, DeleteAll, 0},
        {"activating, the row", LVN_ITEMACTIVATE, 0, DeleteThatRow, 4},
    };
    for (auto& c : cases) {
        ReportList l(5);
        // Makes the handler act once per case. It also tells at the end whether the notification
        // came at all, since a case whose notification fails to arrive would otherwise prove
        // nothing.
        bool done = false;
        l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
            auto* hdr = reinterpret_cast<NMHDR*>(lp);
            handled = false;
            if (hdr->hwndFrom != l.lv)
                return 0;
            // Answered in each case, whichever code it is about, because without it the list would
            // not tell the parent about single rows and the drawing cases could not begin.
            if (hdr->code == NM_CUSTOMDRAW && reinterpret_cast<NMCUSTOMDRAW*>(lp)->dwDrawStage == CDDS_PREPAINT) {
                handled = true;
                return CDRF_NOTIFYITEMDRAW;
            }
            // Cell stages come only when the row's stage asks for them, so the answer is given
            // just for the case whose stage has the CDDS_SUBITEM bit.
            if (hdr->code == NM_CUSTOMDRAW && c.code == NM_CUSTOMDRAW &&
                reinterpret_cast<NMCUSTOMDRAW*>(lp)->dwDrawStage == CDDS_ITEMPREPAINT && (c.stage & CDDS_SUBITEM)) {
                handled = true;
                return CDRF_NOTIFYSUBITEMDRAW;
            }
            if (done || hdr->code != c.code)
                return 0;
            int row = 2;
            if (c.code == NM_CUSTOMDRAW) {
                auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lp);
                if (cd->dwDrawStage != c.stage || cd->dwItemSpec != 2)
                    return 0;
            } else if (c.code != LVN_DELETEITEM) {
                // Click and activation records begin with the same fields as NMLISTVIEW, so iItem
                // can be read through this one type for all the codes that get here.
                int item = reinterpret_cast<NMLISTVIEW*>(lp)->iItem;
                if (item != 2)
                    return 0;
            }
            // Set before the action, because a deletion inside the handler can raise the same
            // notification again. The inner call then finds `done` and leaves, where it would
            // otherwise delete once more.
            done = true;
            switch (c.action) {
            case DeleteThatRow: Send(l.lv, LVM_DELETEITEM, WPARAM(row)); break;
            case DeleteAll: Send(l.lv, LVM_DELETEALLITEMS); break;
            case DestroyList: DestroyWindow(l.lv); break;
            }
            return 0;
        };
        // Each code needs its own trigger: a paint, a deletion, a double click or a single click
        // on row 2. State changes have no branch of their own, since the single click causes them.
        if (c.code == NM_CUSTOMDRAW) {
            l.Paint();
        } else if (c.code == LVN_DELETEITEM) {
            Send(l.lv, LVM_DELETEITEM, 2);
        } else if (c.code == LVN_ITEMACTIVATE) {
            POINT pt = l.At(2, 0);
            DoubleClick(l.lv, pt.x, pt.y);
        } else {
            POINT pt = l.At(2, 0);
            Click(l.lv, pt.x, pt.y);
        }
        // Gives messages that were still waiting a chance to arrive after the rows or the window
        // have gone.
        PumpMessages(10);
        EXPECT_TRUE(done) << c.what;
        if (c.countAfter < 0) {
            EXPECT_FALSE(IsWindow(l.lv)) << c.what;
            continue;
        }
        ASSERT_TRUE(IsWindow(l.lv)) << c.what;
        EXPECT_EQ(Send(l.lv, LVM_GETITEMCOUNT), c.countAfter) << c.what;
        if (c.countAfter == 4) {
            // Four rows alone would not show which one went. Row 2 now has to be the former row 3.
            EXPECT_EQ(Text(l.lv, 2), L"r3") << c.what;
        }
        l.Paint();  // and it still paints
    }
}

// --- mouse and keys -------------------------------------------------------------------------------

TEST(ListView, ClicksSelectAndTell)
{
    ReportList l(6);
    std::vector<std::pair<int, int>> clicks;  // NM_CLICK / NM_DBLCLK item and sub-item
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lp);
        handled = false;
        if (nm->hdr.code == NM_CLICK || nm->hdr.code == NM_DBLCLK)
            clicks.emplace_back(nm->iItem, nm->iSubItem);
        return 0;
    };
    POINT a = l.At(1, 0);
    Click(l.lv, a.x, a.y);
    EXPECT_EQ(State(l.lv, 1, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    POINT b = l.At(4, 0);
    // No key flag is passed with this press, so it is a plain click: row 4 alone stays selected
    // and becomes the mark from which the next range is counted.
    MouseDown(l.lv, b.x, b.y);  // with shift held: a range from the mark
    MouseUp(l.lv, b.x, b.y);
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 1);
    // Shift and control come from the key state of the press.
    SendMessageW(l.lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(a.x, a.y));
    SendMessageW(l.lv, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(a.x, a.y));
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 4) << "rows 1 to 4";
    POINT c = l.At(5, 0);
    SendMessageW(l.lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(c.x, c.y));
    SendMessageW(l.lv, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 5) << "control adds a row";

    clicks.clear();
    POINT sub = l.At(3, 2);
    Click(l.lv, sub.x, sub.y);
    ASSERT_FALSE(clicks.empty());
    // The click lies in row 3, column 2. Without full-row selection that is not part of the row,
    // so the item is -1, while the sub-item still names the column.
    EXPECT_EQ(clicks.back(), std::make_pair(-1, 2)) << "no row without full-row selection, but the column";
    EXPECT_EQ(Send(l.lv, LVM_GETSELECTEDCOUNT), 0) << "a click on nothing clears the selection";

    // Forgets the earlier clicks, so that the double click and the activation found below come
    // from this one action.
    l.p.Clear();
    DoubleClick(l.lv, a.x, a.y);
    auto codes = l.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(NM_DBLCLK)), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(LVN_ITEMACTIVATE)), codes.end());
}

TEST(ListView, CheckBoxesToggleByClickAndSpace)
{
    ReportList l(3, 0, LVS_EX_CHECKBOXES);
    // The state image index sits in bits 12 to 15: 1 is the empty box and 2 the checked one. A
    // checked row has 0x2000 there, and shifting by 12 gives 2.
    auto checked = [&](int i) { return (State(l.lv, i, LVIS_STATEIMAGEMASK) >> 12) == 2; };
    EXPECT_EQ(State(l.lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "rows start unchecked";
    RECT box = ItemRect(l.lv, 1, LVIR_BOUNDS);
    // Eight pixels from the row's left edge lies in the box in front of the label.
    Click(l.lv, box.left + 8, (box.top + box.bottom) / 2);
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(State(l.lv, 1, LVIS_SELECTED)) << "the box does not select the row";
    // The space bar acts on the focused row, so row 2 is given the focus without being selected.
    // The keyboard focus has to be on the list too.
    SetState(l.lv, 2, LVIS_FOCUSED, LVIS_FOCUSED);
    SetFocus(l.lv);
    KeyPress(l.lv, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(checked(2));
    CListCtrl list;
    // Attaches an MFC object to the existing window, to show that GetCheck and SetCheck work with
    // the same state bits. It is detached again at the end because the window belongs to the
    // test's parent and outlives the object.
    ASSERT_TRUE(list.SubclassWindow(l.lv));
    EXPECT_TRUE(list.GetCheck(1));
    list.SetCheck(1, FALSE);
    EXPECT_FALSE(checked(1));
    list.UnsubclassWindow();
}

// --- sorting --------------------------------------------------------------------------------------

int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM)
{
    return a < b ? 1 : a > b ? -1 : 0;
}

// The list the two callbacks below send to. It has to be set before they are used in a sort, and
// it is set back to null at the end of the test.
HWND g_sortList = nullptr;

// Meant for LVM_SORTITEMSEX, which passes row indexes and not lParams. The lParams of 100 and more
// would not name rows of this list.
int CALLBACK ByTextThroughTheList(LPARAM a, LPARAM b, LPARAM)
{
    // Indexes: the rows are where they were until the sort ends.
    return Text(g_sortList, int(a), 1).compare(Text(g_sortList, int(b), 1));
}

// Takes away row 0 each time it is called, so the number of rows missing afterwards equals the
// number of calls.
int CALLBACK DeletesMeanwhile(LPARAM, LPARAM, LPARAM)
{
    Send(g_sortList, LVM_DELETEITEM, 0);
    return 0;
}

TEST(ListView, SortingByCallback)
{
    ReportList l(5);
    SetState(l.lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(Send(l.lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByParamDescending)));
    std::vector<std::wstring> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(Text(l.lv, i));
    EXPECT_EQ(got, (std::vector<std::wstring>{L"r4", L"r3", L"r2", L"r1", L"r0"}));
    // r1 was selected at index 1. In descending order it is the fourth row, index 3.
    EXPECT_EQ(Send(l.lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 3) << "the selection moves with its row";

    g_sortList = l.lv;
    // The letters are out of order on purpose: by column 1 the rows have to come out as 2, 4, 0,
    // 3, 1.
    SetText(l.lv, 0, 1, L"m");
    SetText(l.lv, 1, 1, L"z");
    SetText(l.lv, 2, 1, L"a");
    SetText(l.lv, 3, 1, L"q");
    SetText(l.lv, 4, 1, L"b");
    ASSERT_TRUE(Send(l.lv, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(&ByTextThroughTheList)));
    got.clear();
    for (int i = 0; i < 5; ++i)
        got.push_back(Text(l.lv, i, 1));
    EXPECT_EQ(got, (std::vector<std::wstring>{L"a", L"b", L"m", L"q", L"z"}));

    // A callback that deletes rows ends the sort; the list stays whole.
    EXPECT_FALSE(Send(l.lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&DeletesMeanwhile)));
    // One row missing out of five means that the callback ran once and that the sort stopped there
    // instead of going on with indexes that no longer fit.
    EXPECT_EQ(Send(l.lv, LVM_GETITEMCOUNT), 4);
    g_sortList = nullptr;
}

TEST(ListView, SortedStylesInsertInPlace)
{
    // AddRow asks for the end of the list each time, and the sorted style has to override that.
    // The mixed case matters: by character code the capital B would come ahead of both small
    // letters, so the expected order needs a comparison that ignores case.
    struct Case {
        DWORD style;
        std::vector<std::wstring> want;
    } cases[] = {
        {LVS_SORTASCENDING, {L"apple", L"Banana", L"cherry"}},
        {LVS_SORTDESCENDING, {L"cherry", L"Banana", L"apple"}},
    };
    for (auto& c : cases) {
        Parent p;
        HWND lv = p.Create(WC_LISTVIEWW, LVS_REPORT | c.style, 10, 10, 200, 100, kListId);
        AddColumns(lv);
        for (auto* s : {L"cherry", L"apple", L"Banana"})
            AddRow(lv, s);
        std::vector<std::wstring> got;
        for (int i = 0; i < 3; ++i)
            got.push_back(Text(lv, i));
        EXPECT_EQ(got, c.want);
    }
}

// --- label editing --------------------------------------------------------------------------------

TEST(ListView, InPlaceLabelEdit)
{
    // A case without `heard` expects the end notification with a null text, which is how
    // cancelling is told. In the last case no editor opens, so its key and its answer are not
    // used.
    struct Case {
        const char* what;
        bool refuseBegin;
        UINT endKey;       // VK_RETURN or VK_ESCAPE
        LRESULT endAnswer;  // what the parent answers LVN_ENDLABELEDIT
        const wchar_t* heard;  // the text LVN_ENDLABELEDIT carried (null: cancelled)
        const wchar_t* label;  // the row's text afterwards
    } cases[] = {
        {"Enter, accepted", false, VK_RETURN, TRUE, L"Zhang San", L"Zhang San"},
        {"Enter, refused by the parent", false, VK_RETURN, FALSE, L"Zhang San", L"r1"},
        {"Escape", false, VK_ESCAPE, TRUE, nullptr, L"r1"},
        {"the parent refuses to begin", true, 0, TRUE, nullptr, L"r1"},
    };
    for (auto& c : cases) {
        ReportList l(3, LVS_EDITLABELS);
        bool ended = false;
        std::wstring heard;
        bool heardNull = false;
        l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(lp);
            // Only the two label notifications take their answers from the handler. At the start
            // TRUE forbids the editing, at the end TRUE accepts the new text, so the same value
            // has opposite effects.
            handled = di->hdr.code == LVN_BEGINLABELEDITW || di->hdr.code == LVN_ENDLABELEDITW;
            if (di->hdr.code == LVN_BEGINLABELEDITW) {
                EXPECT_EQ(di->item.iItem, 1);
                EXPECT_EQ(std::wstring(di->item.pszText), L"r1");
                return c.refuseBegin;
            }
            if (di->hdr.code == LVN_ENDLABELEDITW) {
                ended = true;
                // Null and empty text are kept apart, because null means that the user cancelled,
                // whereas an empty string would be a label.
                heardNull = di->item.pszText == nullptr;
                if (di->item.pszText)
                    heard = di->item.pszText;
                return c.endAnswer;
            }
            return 0;
        };
        // The focus is put on the list first, since label editing is meant to start from a list
        // that has it.
        SetFocus(l.lv);
        auto edit = reinterpret_cast<HWND>(Send(l.lv, LVM_EDITLABELW, 1));
        if (c.refuseBegin) {
            EXPECT_EQ(edit, nullptr) << c.what;
            EXPECT_EQ(Send(l.lv, LVM_GETEDITCONTROL), 0) << c.what;
            continue;
        }
        ASSERT_NE(edit, nullptr) << c.what;
        EXPECT_EQ(reinterpret_cast<HWND>(Send(l.lv, LVM_GETEDITCONTROL)), edit);
        wchar_t buf[32] = {};
        GetWindowTextW(edit, buf, 32);
        EXPECT_EQ(std::wstring(buf), L"r1") << "the editor starts with the label";
        SetWindowTextW(edit, L"Zhang San");
        SendMessageW(edit, WM_KEYDOWN, c.endKey, 0);
        PumpMessages(10);
        EXPECT_TRUE(ended) << c.what;
        if (c.heard) {
            EXPECT_EQ(heard, c.heard) << c.what;
        } else {
            EXPECT_TRUE(heardNull) << c.what;
        }
        // The row's text changes only when the parent accepts. After a refusal or Escape the old
        // label has to be there again, and in all three cases the editor window has to be gone.
        EXPECT_EQ(Text(l.lv, 1), c.label) << c.what;
        EXPECT_FALSE(IsWindow(edit)) << c.what;
        EXPECT_EQ(Send(l.lv, LVM_GETEDITCONTROL), 0) << c.what;
    }
}

TEST(ListView, TypedLabelEndsWhenFocusLeaves)
{
    ReportList l(3, LVS_EDITLABELS);
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        // Only the end notification is answered, with TRUE to accept. The start of the editing is
        // left to the default, which allows it.
        handled = reinterpret_cast<NMHDR*>(lp)->code == LVN_ENDLABELEDITW;
        return TRUE;
    };
    SetFocus(l.lv);
    auto edit = reinterpret_cast<HWND>(Send(l.lv, LVM_EDITLABELW, 0));
    ASSERT_NE(edit, nullptr);
    TypeText(edit, L"李四");
    // Moving the focus to the parent takes the place of Enter. The typed text has to replace the
    // old label entirely, so the editor must open with the label selected.
    SetFocus(l.p);
    PumpMessages(10);
    EXPECT_EQ(Text(l.lv, 0), L"李四");
}

// --- header --------------------------------------------------------------------------------------

TEST(ListViewHeader, DividerDragAndRefusals)
{
    enum Answer { Accept, RefuseBegin, RewriteWidth };
    struct Case {
        const char* what;
        Answer answer;
        int widthAfter;
        std::vector<UINT> heard;  // HDN_ codes, in order
    } cases[] = {
        {"a drag widens the column", Accept, kWidths[0] + 30,
         {HDN_BEGINTRACKW, HDN_TRACKW, HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW, HDN_ENDTRACKW}},
        {"HDN_BEGINTRACK refused: nothing moves", RefuseBegin, kWidths[0], {HDN_BEGINTRACKW}},
        {"HDN_ITEMCHANGING rewrites the width", RewriteWidth, 45,
         {HDN_BEGINTRACKW, HDN_TRACKW, HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW, HDN_ENDTRACKW}},
    };
    for (auto& c : cases) {
        ReportList l(3);
        HWND header = HeaderOf(l.lv);
        std::vector<UINT> heard;
        l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
            auto* nm = reinterpret_cast<NMHEADERW*>(lp);
            // The header's parent is the list, yet the test listens at the list's parent. The list
            // passes the notifications on with hwndFrom still naming the header, and that is how
            // they are told apart.
            handled = nm->hdr.hwndFrom == header;
            if (!handled)
                return 0;
            heard.push_back(nm->hdr.code);
            EXPECT_EQ(nm->iItem, 0);
            if (nm->hdr.code == HDN_BEGINTRACKW)
                return c.answer == RefuseBegin;
            // The new width is written into the record before it takes effect. The header has to
            // read it back from there, so the column ends at 45 and not at the 90 the mouse asked
            // for.
            if (nm->hdr.code == HDN_ITEMCHANGINGW && c.answer == RewriteWidth && nm->pitem)
                nm->pitem->cxy = 45;
            return 0;
        };
        RECT hr;
        GetClientRect(header, &hr);
        int y = hr.bottom / 2;
        // The press is at x 59, just left of the border at 60, and the mouse goes to 89. What
        // counts is the distance of 30 pixels, so the width becomes 90.
        MouseDown(header, kWidths[0] - 1, y);
        MouseMove(header, kWidths[0] + 29, y);
        MouseUp(header, kWidths[0] + 29, y);
        PumpMessages(10);
        EXPECT_EQ(ColumnWidth(l.lv, 0), c.widthAfter) << c.what;
        EXPECT_EQ(heard, c.heard) << c.what;
        // The list's cells follow the header.
        EXPECT_EQ(SubRect(l.lv, 0, 1).left, c.widthAfter) << c.what;
    }
}

TEST(ListViewHeader, ColumnClickAndHeaderMessages)
{
    ReportList l(2);
    HWND header = HeaderOf(l.lv);
    RECT second;
    ASSERT_TRUE(Send(header, HDM_GETITEMRECT, 1, Ptr(&second)));
    EXPECT_EQ(second.left, kWidths[0]);
    EXPECT_EQ(second.right, kWidths[0] + kWidths[1]);
    int column = -1;
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        handled = false;
        if (nm->hdr.code == LVN_COLUMNCLICK)
            column = nm->iSubItem;
        return 0;
    };
    // The middle of the second header item is x (60 + 140) / 2 = 100, well away from both
    // dividers.
    Click(header, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    EXPECT_EQ(column, 1);
    auto codes = l.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(HDN_ITEMCLICKW)), codes.end())
        << "the header's own click reaches the list's parent too";

    struct Hit {
        int x;
        int item;
        UINT flags;
    } hits[] = {
        {5, 0, HHT_ONHEADER},
        {kWidths[0], 0, HHT_ONDIVIDER},
        {kWidths[0] + 20, 1, HHT_ONHEADER},
        {kWidths[0] + kWidths[1] + kWidths[2] + 40, -1, HHT_NOWHERE},
    };
    // A divider belongs to the item on its left: x 60 is the first pixel of the second column and
    // still counts as the divider of item 0. At 250 the point is past the 210 pixels of columns.
    for (auto& h : hits) {
        HDHITTESTINFO ht;
        ht.pt = POINT{h.x, 3};
        EXPECT_EQ(Send(header, HDM_HITTEST, 0, Ptr(&ht)), h.item) << "x " << h.x;
        EXPECT_EQ(ht.flags, h.flags) << "x " << h.x;
    }

    // `prc` goes in as the area to share and comes back as what is left below the header. `pwpos`
    // receives the place and size the header should take. The header only answers here, and
    // whoever asked has to move it.
    HDLAYOUT layout;
    RECT area{0, 0, 200, 100};
    WINDOWPOS wp;
    layout.prc = &area;
    layout.pwpos = &wp;
    ASSERT_TRUE(Send(header, HDM_LAYOUT, 0, Ptr(&layout)));
    EXPECT_EQ(wp.cx, 200);
    EXPECT_GT(wp.cy, 10);
    EXPECT_EQ(area.top, wp.cy) << "the rest of the area is below the header";

    // Order: the first item shown last.
    int order[] = {1, 2, 0};
    ASSERT_TRUE(Send(header, HDM_SETORDERARRAY, 3, Ptr(order)));
    EXPECT_EQ(Send(header, HDM_ORDERTOINDEX, 2), 0);
    // Item 1 appears twice and item 2 not at all. The order set before has to survive the refusal,
    // which the iOrder of 2 for item 0 confirms.
    int bad[] = {1, 1, 0};
    EXPECT_FALSE(Send(header, HDM_SETORDERARRAY, 3, Ptr(bad))) << "not a permutation";
    HDITEMW hi;
    hi.mask = HDI_ORDER;
    Send(header, HDM_GETITEMW, 0, Ptr(&hi));
    EXPECT_EQ(hi.iOrder, 2);
}

// Draws the header items that carry the owner-draw format and records which ones it was asked for.
// The solid fill lets a pixel show that the drawing reached the window.
class COwnHeader : public CHeaderCtrl {
public:
    std::vector<UINT> drawn;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        drawn.push_back(dis->itemID);
        EXPECT_EQ(dis->CtlType, UINT(ODT_HEADER));
        HBRUSH b = CreateSolidBrush(RGB(10, 120, 200));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
    }
};

TEST(ListViewHeader, OwnerDrawnItemsAreDrawnByTheSubclass)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 180), &parent, 5));
    list.InsertColumn(0, L"A", LVCFMT_LEFT, 90);
    list.InsertColumn(1, L"B", LVCFMT_LEFT, 90);
    COwnHeader header;
    ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl()->GetSafeHwnd()));
    // Once the program's object is attached to the window, the list has to hand out that object
    // and not a wrapper made earlier for the same handle.
    EXPECT_EQ(list.GetHeaderCtrl(), &header) << "the program's own subclass is the header it gets";
    HDITEM hi;
    hi.mask = HDI_FORMAT;
    // Only item 1 gets the format, so DrawItem must be called for it alone, and item 0 keeps the
    // default look with the plain button colour in its middle.
    hi.fmt = HDF_OWNERDRAW;
    header.SetItem(1, &hi);
    header.Invalidate();
    header.UpdateWindow();
    EXPECT_EQ(header.drawn, (std::vector<UINT>{1}));
    CRect r;
    header.GetItemRect(1, &r);
    EXPECT_EQ(SurfacePixel(header.m_hWnd, r.CenterPoint().x, r.CenterPoint().y), RGB(10, 120, 200));
    header.GetItemRect(0, &r);
    EXPECT_EQ(SurfacePixel(header.m_hWnd, r.CenterPoint().x, r.CenterPoint().y), GetSysColor(COLOR_3DFACE));
    // Detached while the header window still exists, so the object is out of the way before the
    // parent takes the list and the header down with it.
    header.UnsubclassWindow();
    parent.DestroyWindow();
}

// A header that doubles the height the default layout gives it, as skinned lists do.
class CTallHeader : public CHeaderCtrl {
protected:
    LRESULT OnLayout(WPARAM, LPARAM lParam)
    {
        // The default layout has to run first, because it fills in the height that is doubled
        // next.
        LRESULT r = Default();
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        layout->pwpos->cy *= 2;
        // The remaining area has to begin where the taller header ends. With the height changed
        // alone the list would still place its rows at the old edge, under the header.
        layout->prc->top = layout->pwpos->y + layout->pwpos->cy;
        return r;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTallHeader, CHeaderCtrl)
ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

TEST(ListViewHeader, ASubclassedLayoutMovesTheRows)
{
    ReportList l(3);
    int before = ItemRect(l.lv, 0).top;
    ASSERT_GT(before, 0);
    CTallHeader header;
    ASSERT_TRUE(header.SubclassWindow(HeaderOf(l.lv)));
    // Attaching the object does not lay the list out again. The width goes from 300 to 310 so that
    // the list asks the header for its layout once more and now gets the doubled one.
    SetWindowPos(l.lv, nullptr, 0, 0, 310, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(ItemRect(l.lv, 0).top, 2 * before);
    CRect hr;
    header.GetWindowRect(&hr);
    EXPECT_EQ(hr.Height(), 2 * before);
    LVHITTESTINFO ht;
    // Two pixels below the old header edge, a place that was in row 0 before and has to belong to
    // the header now.
    ht.pt = POINT{10, before + 2};
    EXPECT_EQ(Send(l.lv, LVM_HITTEST, 0, Ptr(&ht)), -1) << "still the header's";
    header.UnsubclassWindow();
}

// --- image lists and info tips ---------------------------------------------------------------------

TEST(ListView, SmallImagesDrawBesideTheLabel)
{
    ReportList l(2);
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    HDC screen = GetDC(nullptr);
    // Made from the screen's device context because a new memory context is monochrome, and a
    // bitmap compatible with that could not hold the green.
    HBITMAP bm = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    RECT all{0, 0, 16, 16};
    FillRect(mem, &all, green);
    DeleteObject(green);
    // The bitmap has to be out of the device context before the image list can read it.
    // ImageList_Add then copies the pixels, so the bitmap can be deleted right after.
    SelectObject(mem, old);
    DeleteDC(mem);
    ASSERT_EQ(ImageList_Add(il, bm, nullptr), 0);
    DeleteObject(bm);
    // The answer is the image list set before. There was none, hence 0.
    EXPECT_EQ(Send(l.lv, LVM_SETIMAGELIST, LVSIL_SMALL, Ptr(il)), 0);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(Send(l.lv, LVM_GETIMAGELIST, LVSIL_SMALL)), il);
    EXPECT_GE(RowHeight(l.lv), 17) << "rows grow to the images";
    LVITEMW it;
    it.mask = LVIF_IMAGE;
    it.iItem = 1;
    // Index 0 is the green square just added. Row 0 is given no image, so the check below can show
    // that the square appears for row 1 only.
    it.iImage = 0;
    Send(l.lv, LVM_SETITEMW, 0, Ptr(&it));
    l.Paint();
    RECT icon = ItemRect(l.lv, 1, LVIR_ICON);
    EXPECT_EQ(icon.right - icon.left, 16);
    EXPECT_EQ(SurfacePixel(l.lv, icon.left + 8, (icon.top + icon.bottom) / 2), RGB(0, 160, 0));
    icon = ItemRect(l.lv, 0, LVIR_ICON);
    EXPECT_NE(SurfacePixel(l.lv, icon.left + 8, (icon.top + icon.bottom) / 2), RGB(0, 160, 0)) << "no image set";
    DestroyWindow(l.lv);
    ImageList_Destroy(il);
}

TEST(ListView, InfoTipAsksTheParent)
{
    ReportList l(3, 0, LVS_EX_INFOTIP);
    int asked = -1;
    l.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lp);
        handled = tip->hdr.code == LVN_GETINFOTIPW;
        if (handled) {
            asked = tip->iItem;
            EXPECT_EQ(std::wstring(tip->pszText), L"r1") << "the buffer starts with the row's text";
            // cchTextMax is the room in the buffer that came with the notification. The new text
            // replaces the row's own text in place.
            wcsncpy(tip->pszText, L"Zhang San, sales", size_t(tip->cchTextMax));
        }
        return 0;
    };
    POINT pt = l.At(1, 0);
    // The hover message is sent directly, so the test does not depend on how long the mouse would
    // have to rest.
    SendMessageW(l.lv, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(asked, 1);
    HWND tip = reinterpret_cast<HWND>(Send(l.lv, LVM_GETTOOLTIPS));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(IsWindowVisible(tip));
    SendMessageW(l.lv, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
}

} // namespace
