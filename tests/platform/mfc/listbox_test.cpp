// List boxes and combo boxes: the LB_/CB_ messages, selection by mouse and keys,
// owner-drawn items, the CBN_ sequences of a drop-down, and controls destroyed by their
// parent in the middle of a notification.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

// LB_GETTEXT is given no buffer size, so items must stay under 256 characters. The zeroed buffer
// makes a failed call come back as an empty string.
std::wstring LbText(HWND lb, int i)
{
    wchar_t buf[256] = {};
    SendMessageW(lb, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    return buf;
}

// Sends wParam 0 with each item. That is ignored by LB_ADDSTRING, but with LB_INSERTSTRING it
// would put each item at the top and so reverse the order.
void Add(HWND lb, std::initializer_list<const wchar_t*> items, UINT msg = LB_ADDSTRING)
{
    for (auto* s : items)
        SendMessageW(lb, msg, 0, reinterpret_cast<LPARAM>(s));
}

// Asks for item 0, which is enough as long as all items share one height.
int ItemHeight(HWND lb)
{
    return int(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
}

// --- list box messages --------------------------------------------------------------------------

TEST(ListBox, BadIndexesAnswerLbErr)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, LBS_NOTIFY, 10, 10, 120, 100, 100);
    Add(lb, {L"one", L"two", L"three"});
    RECT r;
    wchar_t buf[16];
    // The list has three items, so 3 is the first bad index. LB_INSERTSTRING uses 9 because
    // inserting at 3 would be a valid append. LB_SETCURSEL with -1 answers LB_ERR although it does
    // what was asked.
    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
    } cases[] = {
        {"GETTEXT past the end", LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)},
        {"GETTEXT negative", LB_GETTEXT, WPARAM(-1), reinterpret_cast<LPARAM>(buf)},
        {"GETTEXTLEN past the end", LB_GETTEXTLEN, 7, 0},
        {"GETITEMDATA past the end", LB_GETITEMDATA, 3, 0},
        {"SETITEMDATA past the end", LB_SETITEMDATA, 3, 5},
        {"DELETESTRING past the end", LB_DELETESTRING, 3, 0},
        {"INSERTSTRING past the end", LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(L"x")},
        {"SETCURSEL past the end", LB_SETCURSEL, 3, 0},
        {"SETCURSEL -1 clears", LB_SETCURSEL, WPARAM(-1), 0},
        {"GETSEL past the end", LB_GETSEL, 3, 0},
        {"GETITEMRECT past the end", LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)},
        {"SETTOPINDEX past the end", LB_SETTOPINDEX, 3, 0},
        {"SETSEL on a single-selection list", LB_SETSEL, TRUE, 0},
        {"GETSELCOUNT on a single-selection list", LB_GETSELCOUNT, 0, 0},
        {"FINDSTRING with no match", LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"zz")},
        {"SELECTSTRING with no match", LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"zz")},
        {"SETITEMHEIGHT zero", LB_SETITEMHEIGHT, 0, 0},
        {"SETCARETINDEX past the end", LB_SETCARETINDEX, 3, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(SendMessageW(lb, c.msg, c.w, c.l), LB_ERR) << c.what;
    // Still three items, so the refused insert and delete changed nothing, and the refused
    // selections left no current item.
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(p.heard.empty()) << "messages from the program send no notification";
}

TEST(ListBox, ItemsTextDataAndSearch)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, 0, 10, 10, 120, 100, 100);
    // Adding and inserting answer the index where the item ended up. After these four calls the
    // order is 中文, Beta, alpha, gamma; -1 as position appends.
    EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Beta")), 0);
    EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"alpha")), 1);
    EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"中文")), 0);
    EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"gamma")), 3);
    EXPECT_EQ(LbText(lb, 0), L"中文");
    // The length is in characters, not bytes.
    EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 0, 0), 2);
    EXPECT_EQ(SendMessageW(lb, LB_SETITEMDATA, 2, 0x8), LB_OKAY);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 0x8);

    // `start` is the item before the first one examined, and -1 means from the top. With start 2
    // and "al" the search runs 3, 0, 1 and then reaches 2 itself.
    struct Find {
        UINT msg;
        int start;
        const wchar_t* text;
        int want;
    } finds[] = {
        {LB_FINDSTRING, -1, L"AL", 2},        // prefix, without case
        {LB_FINDSTRING, 2, L"al", 2},         // wraps round to the start item
        {LB_FINDSTRING, -1, L"", 0},          // empty prefix: the first item
        {LB_FINDSTRINGEXACT, -1, L"beta", 1}, // whole text, without case
        {LB_FINDSTRINGEXACT, -1, L"bet", LB_ERR},
        {LB_FINDSTRING, 99, L"gam", 3},       // a start out of range searches from the top
    };
    for (auto& f : finds)
        EXPECT_EQ(SendMessageW(lb, f.msg, WPARAM(f.start), reinterpret_cast<LPARAM>(f.text)), f.want)
            << "find " << f.start;

    // Unlike LB_FINDSTRING this also selects the match, which the deletions below depend on.
    EXPECT_EQ(SendMessageW(lb, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"gam")), 3);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 3);
    // Deleting an item before the selection moves it; deleting the selection clears it.
    EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 0, 0), 3);
    // With item 0 gone, gamma moves from index 3 to 2 and the selection goes with it. The delete
    // itself answers the number of items left.
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessageW(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 0);
}

TEST(ListBox, SortedInsertsByTextWithoutCase)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, LBS_SORT, 10, 10, 120, 100, 100);
    // The four strings differ in order and case on purpose: "Apple" and "apple" compare equal, so
    // their relative order shows how ties are settled.
    Add(lb, {L"pear", L"Apple", L"fig", L"apple"});
    std::vector<std::wstring> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(LbText(lb, i));
    // Equal keys keep their insertion order.
    EXPECT_EQ(got, (std::vector<std::wstring>{L"Apple", L"apple", L"fig", L"pear"}));
    // LB_INSERTSTRING places at the position even in a sorted list.
    EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"zzz")), 0);
}

TEST(ListBox, TopIndexItemRectAndItemFromPoint)
{
    Parent p;
    // LBS_NOINTEGRALHEIGHT keeps the list from shrinking to a whole number of rows, so its height
    // does not depend on the font.
    HWND lb = p.Create(WC_LISTBOXW, LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 100);
    for (int i = 0; i < 20; ++i)
        Add(lb, {std::to_wstring(i).c_str()});
    int h = ItemHeight(lb);
    ASSERT_GT(h, 0);
    RECT r;
    ASSERT_EQ(SendMessageW(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
    // Item rectangles are relative to the client area and the current top item. With item 0 on
    // top, item 2 covers 2h to 3h.
    EXPECT_EQ(r.top, 2 * h);
    EXPECT_EQ(r.bottom, 3 * h);

    EXPECT_EQ(SendMessageW(lb, LB_SETTOPINDEX, 5, 0), LB_OKAY);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 5);
    SendMessageW(lb, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r));
    // Once item 5 is on top, its rectangle starts at 0 and the others shift along with it.
    EXPECT_EQ(r.top, 0);
    SendMessageW(lb, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, -h) << "items above the top lie above the client area";

    // The answer has the nearest item in the low word and an "outside the client area" flag in the
    // high word. A y of -3 falls on item 4 just above the top, and 5000 is held at the last item,
    // 19.
    struct Hit {
        int y;
        int index;
        int outside;
    } hits[] = {{1, 5, 0}, {h + 1, 6, 0}, {-3, 4, 1}, {5000, 19, 1}};
    for (auto& c : hits) {
        LRESULT v = SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, c.y));
        EXPECT_EQ(LOWORD(v), c.index) << "y " << c.y;
        EXPECT_EQ(HIWORD(v), c.outside) << "y " << c.y;
    }
    // The top index stops where the last page of whole items begins.
    SendMessageW(lb, LB_SETTOPINDEX, 19, 0);
    RECT c;
    GetClientRect(lb, &c);
    // The division counts whole rows. If the client height were 100 and an item 16, six rows would
    // fit and the top index would stop at 20 - 6 = 14, showing items 14 to 19.
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 20 - c.bottom / h);
}

TEST(ListBox, MouseAndKeysSelectAndNotify)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, LBS_NOTIFY, 10, 10, 120, 120, 100);
    Add(lb, {L"a", L"b", L"c", L"d"});
    int h = ItemHeight(lb);
    // Half a row below the start of row 1 is the middle of the second item, well away from its
    // edges.
    Click(lb, 5, h + h / 2);
    PumpMessages(20);
    EXPECT_EQ(GetFocus(), lb);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 1);
    // The click first moves the focus and then selects, and the parent hears the two in that
    // order.
    EXPECT_EQ(p.Commands(100), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));

    p.Clear();
    KeyPress(lb, Qt::Key_Down);
    KeyPress(lb, Qt::Key_End);
    KeyPress(lb, Qt::Key_End);  // no change, no notification
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 3);
    // Down goes from 1 to 2 and the first End from 2 to 3, which makes two changes for three key
    // presses.
    EXPECT_EQ(p.Commands(100), (std::vector<UINT>{LBN_SELCHANGE, LBN_SELCHANGE}));

    p.Clear();
    DoubleClick(lb, 5, h / 2);
    PumpMessages(20);
    auto codes = p.Commands(100);
    // Only the last code is checked, because the first press of the double click reports its own
    // selection change beforehand.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), UINT(LBN_DBLCLK));
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);

    // Typing a letter moves to the next item starting with it.
    KeyPress(lb, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
}

TEST(ListBox, NoNotificationsWithoutLbsNotify)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, 0, 10, 10, 120, 120, 100);
    Add(lb, {L"a", L"b"});
    Click(lb, 5, 2);
    PumpMessages(20);
    // The click still selects the item. What the missing style takes away is the report to the
    // parent.
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(p.Commands(100).empty());
}

TEST(ListBox, MultipleAndExtendedSelection)
{
    Parent p;
    HWND multi = p.Create(WC_LISTBOXW, LBS_MULTIPLESEL, 10, 10, 100, 150, 100);
    HWND ext = p.Create(WC_LISTBOXW, LBS_EXTENDEDSEL, 150, 10, 100, 150, 101);
    for (HWND lb : {multi, ext})
        Add(lb, {L"0", L"1", L"2", L"3", L"4", L"5"});
    int h = ItemHeight(multi);
    // LB_GETSELITEMS answers the number of indexes written, or LB_ERR, which is negative. The
    // clamp to 0 turns an error into an empty result and avoids a backwards range.
    auto selected = [](HWND lb) {
        int items[16];
        int n = int(SendMessageW(lb, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(items)));
        return std::vector<int>(items, items + std::max(n, 0));
    };

    // Multiple: each click toggles one item.
    Click(multi, 5, h / 2);
    Click(multi, 5, 2 * h + h / 2);
    Click(multi, 5, h / 2);
    PumpMessages(20);
    // Item 0 was switched on and off again, item 2 only on.
    EXPECT_EQ(selected(multi), (std::vector<int>{2}));
    // An index of -1 applies LB_SETSEL to the whole list, so all six items are selected.
    EXPECT_EQ(SendMessageW(multi, LB_SETSEL, TRUE, -1), LB_OKAY);
    EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 6);
    // LB_SETCURSEL belongs to single-selection lists, so it is refused here.
    EXPECT_EQ(SendMessageW(multi, LB_SETCURSEL, 1, 0), LB_ERR);

    // Extended: a click selects one, Shift extends from the anchor, Ctrl toggles.
    Click(ext, 5, h + h / 2);
    PumpMessages(10);
    EXPECT_EQ(selected(ext), (std::vector<int>{1}));
    // Sends the button messages directly with MK_SHIFT or MK_CONTROL in wParam, so the list has to
    // take the modifiers from the message. Uses the row height of the other list, which was
    // created with the same size.
    auto press = [&](UINT keys, int item) {
        SendMessageW(ext, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(5, item * h + h / 2));
        SendMessageW(ext, WM_LBUTTONUP, keys, MAKELPARAM(5, item * h + h / 2));
    };
    press(MK_SHIFT, 3);
    // The plain click left the anchor at 1, so Shift on item 3 selects 1 to 3.
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 2, 3}));
    press(MK_CONTROL, 5);
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 2, 3, 5}));
    press(MK_CONTROL, 2);
    // Ctrl on 5 added an item outside the range, and Ctrl on 2 now takes one out of its middle.
    // The rest of the selection is kept both times.
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 3, 5}));
    // Shift+Down from the caret selects the range from the anchor.
    SendMessageW(ext, LB_SETSEL, FALSE, -1);
    SendMessageW(ext, LB_SETSEL, TRUE, 0);
    KeyPress(ext, Qt::Key_Down, Qt::ShiftModifier);
    KeyPress(ext, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(ext), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(SendMessageW(ext, LB_GETCARETINDEX, 0, 0), 2);
    // A first index greater than the last means "deselect", so 5, 4 removes items 4 and 5 from the
    // selection.
    EXPECT_EQ(SendMessageW(ext, LB_SELITEMRANGEEX, 5, 4), LB_OKAY);
    EXPECT_EQ(SendMessageW(ext, LB_GETSEL, 4, 0), 0);
}

// --- owner-drawn lists ------------------------------------------------------------------------------

struct OwnerDrawLog {
    // Copies taken on arrival, before the handler fills in itemHeight, so they show what the
    // control sent.
    std::vector<MEASUREITEMSTRUCT> measured;
    // Copies as well. Item ids, states and rectangles stay readable afterwards, but the hDC in
    // them is meant for use during the message only.
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<std::pair<ULONG_PTR, ULONG_PTR>> compared;
    std::vector<ULONG_PTR> deleted;

    // Installs the four owner-draw handlers on the parent. Call it before creating the control,
    // because the first WM_MEASUREITEM can arrive during creation. A nonzero heightPerData makes
    // item heights depend on the item data.
    void Hook(Parent& p, UINT heightPerData = 0)
    {
        p.on[WM_MEASUREITEM] = [this, heightPerData](WPARAM, LPARAM l, bool&) -> LRESULT {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            measured.push_back(*m);
            // With heightPerData 10, an item whose data is 3 becomes 30 high. With 0, items are a
            // flat 20.
            m->itemHeight = heightPerData ? UINT(m->itemData) * heightPerData : 20;
            return TRUE;
        };
        p.on[WM_DRAWITEM] = [this](WPARAM, LPARAM l, bool&) -> LRESULT {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            drawn.push_back(*d);
            // Fills selected items black and others gray, so that a single pixel tells which state
            // was drawn.
            FillRect(d->hDC, &d->rcItem,
                     (d->itemState & ODS_SELECTED) ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))
                                                   : static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            return TRUE;
        };
        p.on[WM_COMPAREITEM] = [this](WPARAM, LPARAM l, bool&) -> LRESULT {
            auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
            compared.push_back({c->itemData1, c->itemData2});
            // Compares instead of subtracting, since the difference of two unsigned values could
            // not go negative.
            return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
        };
        p.on[WM_DELETEITEM] = [this](WPARAM, LPARAM l, bool&) -> LRESULT {
            deleted.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemData);
            return TRUE;
        };
    }
};

TEST(ListBoxOwnerDraw, FixedMeasuresOnceAndDrawsEachVisibleItemWithItsState)
{
    Parent p;
    OwnerDrawLog log;
    log.Hook(p);
    HWND lb = p.Create(WC_LISTBOXW, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 50, 7);
    // One measurement has already arrived when creation returns. It names item 0 although the list
    // is still empty, because for fixed items it stands for all of them.
    ASSERT_EQ(log.measured.size(), 1u);
    EXPECT_EQ(log.measured[0].CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(log.measured[0].CtlID, 7u);
    EXPECT_EQ(log.measured[0].itemID, 0u);
    EXPECT_EQ(ItemHeight(lb), 20);
    Add(lb, {L"a", L"b", L"c", L"d"});
    EXPECT_EQ(log.measured.size(), 1u) << "fixed items are measured once";
    SendMessageW(lb, LB_SETCURSEL, 1, 0);
    // Item 1 can report ODS_FOCUS only while the list has the focus.
    SetFocus(lb);
    UpdateWindow(p);
    PumpMessages(30);
    // Earlier painting is thrown away, then the whole list is invalidated and updated. The exact
    // count of three below needs one clean full paint.
    log.drawn.clear();
    InvalidateRect(lb, nullptr, TRUE);
    UpdateWindow(lb);
    // 50 pixels show items 0, 1 and part of 2.
    ASSERT_EQ(log.drawn.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        const auto& d = log.drawn[i];
        EXPECT_EQ(d.itemID, i);
        EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
        EXPECT_EQ(d.hwndItem, lb);
        EXPECT_EQ(d.itemAction, UINT(ODA_DRAWENTIRE));
        // Rows are 20 high, so the items start at 0, 20 and 40, and the third is cut off at 50.
        EXPECT_EQ(d.rcItem.top, LONG(i * 20));
        EXPECT_EQ(d.itemState & (ODS_SELECTED | ODS_FOCUS), i == 1 ? ODS_SELECTED | ODS_FOCUS : 0u) << i;
    }
    // A y of 25 lies in item 1, which covers 20 to 40 and was filled black.
    EXPECT_EQ(SurfacePixel(lb, 5, 25), RGB(0, 0, 0)) << "the parent's drawing of the selected item shows";
    EnableWindow(lb, FALSE);
    log.drawn.clear();
    // No InvalidateRect comes before this, so the draw messages show that disabling the list marks
    // it for repainting by itself.
    UpdateWindow(lb);
    ASSERT_FALSE(log.drawn.empty());
    EXPECT_TRUE(log.drawn[0].itemState & ODS_DISABLED);
}

TEST(ListBoxOwnerDraw, VariableMeasuresEachItemWithItsIdAndData)
{
    Parent p;
    OwnerDrawLog log;
    log.Hook(p, 10);  // an item is 10 pixels per unit of its data
    HWND lb = p.Create(WC_LISTBOXW, LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 8);
    // Drops whatever was measured during creation, leaving one entry per added item.
    log.measured.clear();
    // The number itself is passed where a string pointer would go. Without LBS_HASSTRINGS the list
    // stores it as the item data.
    for (ULONG_PTR d : {1, 3, 2})
        SendMessageW(lb, LB_ADDSTRING, 0, LPARAM(d));
    ASSERT_EQ(log.measured.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(log.measured[i].itemID, i);
        EXPECT_EQ(log.measured[i].CtlID, 8u);
    }
    EXPECT_EQ(log.measured[1].itemData, 3u);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 1, 0), 30);
    RECT r;
    SendMessageW(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    // The heights are 10, 30 and 20, so item 2 starts at 10 + 30 = 40 and ends at 60.
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.bottom, 60);
    // Item 1 covers 10 to 40, so y 35 hits it. With equal heights the same point would give
    // another index.
    EXPECT_EQ(LOWORD(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(3, 35))), 1);
    // Without LBS_HASSTRINGS, "text" is the item data.
    ULONG_PTR data = 0;
    EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&data)), LRESULT(sizeof(ULONG_PTR)));
    EXPECT_EQ(data, 3u);
    SendMessageW(lb, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(log.deleted, (std::vector<ULONG_PTR>{1}));
    DestroyWindow(lb);
    // Data 1 was deleted by hand. That leaves 3 and 2 in the list, and freeing from the end gives
    // 2, then 3.
    EXPECT_EQ(log.deleted, (std::vector<ULONG_PTR>{1, 2, 3})) << "destroying frees the rest, last first";
}

TEST(ListBoxOwnerDraw, SortedWithoutStringsAsksTheParentToCompare)
{
    Parent p;
    OwnerDrawLog log;
    log.Hook(p);
    HWND lb = p.Create(WC_LISTBOXW, LBS_OWNERDRAWFIXED | LBS_SORT, 10, 10, 120, 100, 9);
    for (ULONG_PTR d : {50, 10, 30, 20})
        SendMessageW(lb, LB_ADDSTRING, 0, LPARAM(d));
    // Checks only that the parent was asked, because the number of comparisons depends on how the
    // insert position is searched.
    EXPECT_FALSE(log.compared.empty());
    std::vector<LRESULT> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(SendMessageW(lb, LB_GETITEMDATA, WPARAM(i), 0));
    EXPECT_EQ(order, (std::vector<LRESULT>{10, 20, 30, 50}));
    // The lParam is item data here, not a pointer to text. After sorting, 30 is at index 2.
    EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, WPARAM(-1), 30), 2) << "finding matches item data";
}

TEST(ListBox, CtlColorListBoxBrushAndTextColourShow)
{
    Parent p;
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    HWND seen = nullptr;
    // Sets the text colour on the device context it is given and returns the background brush. The
    // list gets both from this one message.
    p.on[WM_CTLCOLORLISTBOX] = [&](WPARAM w, LPARAM l, bool&) -> LRESULT {
        seen = reinterpret_cast<HWND>(l);
        SetTextColor(reinterpret_cast<HDC>(w), RGB(255, 255, 0));
        return reinterpret_cast<LRESULT>(green);
    };
    HWND lb = p.Create(WC_LISTBOXW, 0, 10, 10, 120, 100, 100);
    Add(lb, {L"WWWWWWWW"});
    UpdateWindow(lb);
    EXPECT_EQ(seen, lb);
    // One item is in the list, so the point (100, 80) shows plain background and not text.
    EXPECT_EQ(SurfacePixel(lb, 100, 80), RGB(0, 128, 0));
    // Which pixels the glyphs cover depends on the font, so the row is scanned for one of exactly
    // the text colour. The wide letters make a hit likely.
    bool yellow = false;
    for (int x = 0; x < 80 && !yellow; ++x)
        for (int y = 0; y < ItemHeight(lb) && !yellow; ++y)
            yellow = SurfacePixel(lb, x, y) == RGB(255, 255, 0);
    EXPECT_TRUE(yellow) << "item text in the parent's colour";
    // A null brush leaves the default.
    p.on[WM_CTLCOLORLISTBOX] = [](WPARAM, LPARAM, bool&) -> LRESULT { return 0; };
    InvalidateRect(lb, nullptr, TRUE);
    UpdateWindow(lb);
    EXPECT_EQ(SurfacePixel(lb, 100, 80), GetSysColor(COLOR_WINDOW));
    DestroyWindow(lb);
    // The brush is the test's own and was lent to the list through the message, so it is deleted
    // after the list is gone.
    DeleteObject(green);
}

TEST(ListBox, DestroyedByItsParentDuringSelChangeIsNotTouchedAgain)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, LBS_NOTIFY, 10, 10, 120, 100, 100);
    Add(lb, {L"a", L"b"});
    // Destroys the list from inside its own notification, so the list's code returns from sending
    // it to a window that no longer exists.
    p.on[WM_COMMAND] = [&](WPARAM w, LPARAM l, bool&) -> LRESULT {
        if (HIWORD(w) == LBN_SELCHANGE)
            DestroyWindow(reinterpret_cast<HWND>(l));
        return 0;
    };
    SetFocus(lb);
    // Nothing is selected yet, so Down picks an item and thereby sends the LBN_SELCHANGE that
    // destroys the list.
    KeyPress(lb, Qt::Key_Down);
    EXPECT_FALSE(IsWindow(lb));
    // Double click: the second notification must not follow the destroyed control.
    HWND lb2 = p.Create(WC_LISTBOXW, LBS_NOTIFY, 10, 10, 120, 100, 101);
    Add(lb2, {L"a", L"b"});
    // The handler is still installed: the first press changes the selection and destroys the list,
    // while the rest of the double click is still to come.
    DoubleClick(lb2, 5, 2);
    PumpMessages(20);
    EXPECT_FALSE(IsWindow(lb2));
}

// --- combo boxes ------------------------------------------------------------------------------------

struct ComboFixture {
    Parent p{300, 300};
    HWND cb = nullptr;
    HWND list = nullptr;

    // Creates the combo box under id 50, fills it and looks up its list window. Without CBS_SORT
    // the indexes are red 0, green 1, blue 2 and 黄色 3, which the tests below use as plain numbers.
    explicit ComboFixture(DWORD kind, DWORD extra = 0)
    {
        cb = p.Create(WC_COMBOBOXW, kind | extra | WS_VSCROLL, 10, 10, 150, 200, 50);
        for (auto* s : {L"red", L"green", L"blue", L"黄色"})
            SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        COMBOBOXINFO info;
        GetComboBoxInfo(cb, &info);
        list = info.hwndList;
        // Forgets what was heard during set-up, so that tests see just the notifications they
        // cause.
        p.Clear();
    }
    std::vector<UINT> Heard() const { return p.Commands(50); }
    // Asks the control each time instead of keeping the rectangle, so it stays right when the
    // combo box changes size.
    RECT Button() const
    {
        COMBOBOXINFO info;
        GetComboBoxInfo(cb, &info);
        return info.rcButton;
    }
    // Goes through real mouse input, so opening this way also brings the focus and its
    // CBN_SETFOCUS if the combo box did not have it.
    void ClickButton()
    {
        RECT b = Button();
        Click(cb, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
        PumpMessages(20);
    }
};

TEST(ComboBox, DropDownKindsKeepTheirFieldHeightAndAPopUpList)
{
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        ComboFixture f(kind);
        RECT wr;
        GetWindowRect(f.cb, &wr);
        EXPECT_LT(wr.bottom - wr.top, 40) << "the created height is the dropped list's, kind " << kind;
        EXPECT_FALSE(GetWindowLongPtrW(f.cb, GWL_STYLE) & WS_VSCROLL) << "the bar is the list's";
        ASSERT_TRUE(IsWindow(f.list));
        EXPECT_TRUE(GetWindowLongPtrW(f.list, GWL_STYLE) & WS_POPUP);
        EXPECT_FALSE(IsWindowVisible(f.list));
        RECT dr;
        SendMessageW(f.cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dr));
        // The 200 passed at creation turns up here, as the height of the dropped control, while
        // the closed window is held to under 40.
        EXPECT_EQ(dr.bottom - dr.top, 200);
    }
    // A simple combo box has nothing to drop: its list is an ordinary child window and visible
    // from the start.
    ComboFixture simple(CBS_SIMPLE);
    EXPECT_TRUE(GetWindowLongPtrW(simple.list, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(simple.list));
}

TEST(ComboBox, OpenChooseByKeyboard)
{
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        ComboFixture f(kind);
        SendMessageW(f.cb, CB_SETCURSEL, 0, 0);
        SetFocus(f.cb);
        f.p.Clear();
        // Sent to the focus window and not to the combo box, because with CBS_DROPDOWN the focus
        // is in the inner edit.
        KeyPress(GetFocus(), Qt::Key_F4);
        EXPECT_TRUE(SendMessageW(f.cb, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_TRUE(IsWindowVisible(f.list));
        KeyPress(GetFocus(), Qt::Key_Down);
        // The arrow changes the current item while the list is still open. Enter then confirms it
        // and closes.
        EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 1);
        KeyPress(GetFocus(), Qt::Key_Return);
        EXPECT_FALSE(SendMessageW(f.cb, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_FALSE(IsWindowVisible(f.list));
        EXPECT_EQ(f.Heard(), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}))
            << "kind " << kind;
        wchar_t text[32] = {};
        GetWindowTextW(f.cb, text, 32);
        EXPECT_STREQ(text, L"green");
    }
}

TEST(ComboBox, OpenChooseByMouse)
{
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        ComboFixture f(kind);
        f.ClickButton();
        ASSERT_TRUE(IsWindowVisible(f.list));
        // The open list holds the mouse capture, which is how it learns of clicks outside itself.
        EXPECT_EQ(GetCapture(), f.list);
        RECT item;
        SendMessageW(f.list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
        // Moves to the item before pressing, as a user would. The single CBN_SELCHANGE below shows
        // that the move alone reports no change.
        MouseMove(f.list, 5, item.top + 2);
        Click(f.list, 5, item.top + 2);
        PumpMessages(20);
        EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 3);
        EXPECT_FALSE(IsWindowVisible(f.list));
        EXPECT_NE(GetCapture(), f.list);
        // CBN_SETFOCUS leads because the combo box did not have the focus. The keyboard test sets
        // the focus itself and clears the log, so it doesn't appear there.
        EXPECT_EQ(f.Heard(), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}))
            << "kind " << kind;
        wchar_t text[32] = {};
        GetWindowTextW(f.cb, text, 32);
        EXPECT_STREQ(text, L"黄色");
    }
}

TEST(ComboBox, CancelByEscapeOrAClickOutside)
{
    ComboFixture f(CBS_DROPDOWNLIST);
    SendMessageW(f.cb, CB_SETCURSEL, 2, 0);
    f.ClickButton();
    // Cleared after opening, so that CBN_SETFOCUS and CBN_DROPDOWN are not part of the expected
    // sequence.
    f.p.Clear();
    KeyPress(GetFocus(), Qt::Key_Escape);
    EXPECT_EQ(f.Heard(), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 2);

    f.ClickButton();
    ASSERT_TRUE(IsWindowVisible(f.list));
    // Hovering over an item highlights it without choosing it.
    RECT item;
    SendMessageW(f.list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    MouseMove(f.list, 5, item.top + 2);
    f.p.Clear();
    // The point (250, 250) is on the parent, to the right of the 150 pixel wide combo box and
    // below its list.
    Click(f.p, 250, 250);
    PumpMessages(20);
    EXPECT_EQ(f.Heard(), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Item 0 was highlighted when the list closed, but the selection from before it opened is
    // kept.
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(IsWindowVisible(f.list));
}

TEST(ComboBox, ClosedDropListChangesSelectionWithArrowsAndLetters)
{
    ComboFixture f(CBS_DROPDOWNLIST);
    SetFocus(f.cb);
    f.p.Clear();
    KeyPress(f.cb, Qt::Key_Down);
    KeyPress(f.cb, Qt::Key_Down);
    KeyPress(f.cb, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // With nothing selected at first, Down gives 0, the next Down 1, and "b" jumps to blue at 2.
    // That makes three changes, each reported without opening the list.
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(f.Heard(), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
    EXPECT_FALSE(SendMessageW(f.cb, CB_GETDROPPEDSTATE, 0, 0));
}

TEST(ComboBox, MessagesAndBadIndexes)
{
    ComboFixture f(CBS_DROPDOWNLIST, CBS_SORT);
    wchar_t buf[32];
    // The rows run in order against one combo box, and later ones depend on earlier ones:
    // "current" reads what "select by prefix" chose, and "delete the selection" removes that item.
    // Sorted, the order is blue, green, red, 黄色, so "RE" finds index 2.
    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT want;
    } cases[] = {
        {"count", CB_GETCOUNT, 0, 0, 4},
        {"sorted first", CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(L"blue"), 0},
        {"text length", CB_GETLBTEXTLEN, 1, 0, 5},
        {"text past the end", CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf), CB_ERR},
        {"length past the end", CB_GETLBTEXTLEN, 9, 0, CB_ERR},
        {"data past the end", CB_GETITEMDATA, 4, 0, CB_ERR},
        {"set data past the end", CB_SETITEMDATA, 4, 1, CB_ERR},
        {"delete past the end", CB_DELETESTRING, 4, 0, CB_ERR},
        {"select past the end", CB_SETCURSEL, 4, 0, CB_ERR},
        {"select by prefix", CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"RE"), 2},
        {"current", CB_GETCURSEL, 0, 0, 2},
        {"select no match keeps the selection", CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"x"), CB_ERR},
        {"still current", CB_GETCURSEL, 0, 0, 2},
        {"limit text without an edit", CB_LIMITTEXT, 5, 0, CB_ERR},
        {"edit selection without an edit", CB_GETEDITSEL, 0, 0, CB_ERR},
        {"field height", CB_SETITEMHEIGHT, WPARAM(-1), 30, CB_OKAY},
        {"field height back", CB_GETITEMHEIGHT, WPARAM(-1), 0, 30},
        {"bad height", CB_SETITEMHEIGHT, 0, 0, CB_ERR},
        {"delete the selection", CB_DELETESTRING, 2, 0, 3},
        {"no selection after", CB_GETCURSEL, 0, 0, CB_ERR},
    };
    for (auto& c : cases)
        EXPECT_EQ(SendMessageW(f.cb, c.msg, c.w, c.l), c.want) << c.what;
    RECT wr;
    GetWindowRect(f.cb, &wr);
    // The field height of 30 was set in the table with index -1. The window adds 6 pixels around
    // it.
    EXPECT_EQ(wr.bottom - wr.top, 30 + 6) << "the field height sets the window's";
    // A drop-list takes window text only when an item matches exactly.
    EXPECT_EQ(SendMessageW(f.cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"nothing")), CB_ERR);
    // The match covers the whole text but ignores case, so "BLUE" selects blue at index 0.
    EXPECT_TRUE(SetWindowTextW(f.cb, L"BLUE"));
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 0);
    SendMessageW(f.cb, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(GetWindowTextLengthW(f.cb), 0);
    EXPECT_TRUE(f.p.heard.empty()) << "messages from the program send no notification";
}

TEST(ComboBox, OwnerDrawnFieldAndItemsGoToTheParent)
{
    Parent p(300, 300);
    OwnerDrawLog log;
    log.Hook(p);
    HWND cb = p.Create(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10, 150, 150, 60);
    // The field (-1) and the list's items (0) are measured.
    ASSERT_GE(log.measured.size(), 2u);
    // Index -1 stands for the selection field, as it does in CB_SETITEMHEIGHT. The field is
    // measured before the items.
    EXPECT_EQ(log.measured[0].itemID, UINT(-1));
    EXPECT_EQ(log.measured[0].CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(log.measured[1].itemID, 0u);
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"two"));
    SendMessageW(cb, CB_SETCURSEL, 1, 0);
    log.drawn.clear();
    InvalidateRect(cb, nullptr, TRUE);
    UpdateWindow(cb);
    // The closed combo box draws one thing, its field. The message carries the current item's
    // index, and ODS_COMBOBOXEDIT tells the parent that this is the field and not a list row.
    ASSERT_EQ(log.drawn.size(), 1u);
    EXPECT_EQ(log.drawn[0].itemID, 1u);
    EXPECT_TRUE(log.drawn[0].itemState & ODS_COMBOBOXEDIT);
    EXPECT_EQ(log.drawn[0].hwndItem, cb);

    SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info;
    GetComboBoxInfo(cb, &info);
    // Leaves just the painting of the list's two rows to be counted.
    log.drawn.clear();
    UpdateWindow(info.hwndList);
    ASSERT_EQ(log.drawn.size(), 2u);
    EXPECT_EQ(log.drawn[0].CtlType, UINT(ODT_COMBOBOX));
    // The rows are painted by the list window, yet the messages name the combo box's id and
    // handle, because that is the control the parent knows.
    EXPECT_EQ(log.drawn[0].CtlID, 60u);
    EXPECT_EQ(log.drawn[0].hwndItem, cb);
    EXPECT_TRUE(log.drawn[1].itemState & ODS_SELECTED) << "the current item shows highlighted";
    SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST(ComboBox, DestroyedByItsParentDuringItsNotificationsIsNotTouchedAgain)
{
    // Each code destroys the combo box at another stage of opening, choosing or closing, so every
    // round returns into control code at a different place.
    for (UINT code : {UINT(CBN_SELCHANGE), UINT(CBN_SELENDOK), UINT(CBN_DROPDOWN), UINT(CBN_CLOSEUP)}) {
        ComboFixture f(CBS_DROPDOWNLIST);
        f.p.on[WM_COMMAND] = [code](WPARAM w, LPARAM l, bool&) -> LRESULT {
            if (HIWORD(w) == code)
                DestroyWindow(reinterpret_cast<HWND>(l));
            return 0;
        };
        f.ClickButton();
        // With CBN_DROPDOWN the combo box is already gone after the button click. The other three
        // codes need an item to be chosen first.
        if (IsWindow(f.cb)) {
            RECT item;
            SendMessageW(f.list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
            Click(f.list, 5, item.top + 2);
            PumpMessages(20);
        }
        EXPECT_FALSE(IsWindow(f.cb)) << "code " << code;
        EXPECT_FALSE(IsWindow(f.list)) << "the pop-up list goes with its combo box";
        // The list had the capture while it was open, so destroying it has to give the mouse back.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST(ComboBox, SimpleComboListSelectsAtOnce)
{
    ComboFixture f(CBS_SIMPLE);
    RECT item;
    SendMessageW(f.list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    Click(f.list, 5, item.top + 2);
    PumpMessages(10);
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 1);
    // Looks for the one code instead of comparing the sequence, so other notifications such as
    // those about focus are allowed.
    auto heard = f.Heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), UINT(CBN_SELCHANGE)), heard.end());
}

} // namespace

namespace {

TEST(ComboBox, DropDownEditTypingNotifiesAndTheListFollows)
{
    ComboFixture f(CBS_DROPDOWN, CBS_AUTOHSCROLL);
    COMBOBOXINFO info;
    GetComboBoxInfo(f.cb, &info);
    ASSERT_NE(info.hwndItem, f.cb) << "a drop-down combo box has an edit";
    wchar_t cls[16] = {};
    GetClassNameW(info.hwndItem, cls, 16);
    EXPECT_STREQ(cls, L"Edit");
    SetFocus(f.cb);
    EXPECT_EQ(GetFocus(), info.hwndItem) << "the focus goes on to the edit";
    // Opened before typing, and the log is cleared after that, so the notifications checked below
    // come from the text.
    SendMessageW(f.cb, CB_SHOWDROPDOWN, TRUE, 0);
    f.p.Clear();
    TypeText(info.hwndItem, L"bl");
    auto heard = f.Heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), UINT(CBN_EDITCHANGE)), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), UINT(CBN_EDITUPDATE)), heard.end());
    KeyPress(info.hwndItem, Qt::Key_Return);
    // "bl" is a prefix of blue at index 2 and of no other item.
    EXPECT_EQ(SendMessageW(f.cb, CB_GETCURSEL, 0, 0), 2) << "Enter chooses the item the typed text found";
    wchar_t text[32] = {};
    GetWindowTextW(f.cb, text, 32);
    EXPECT_STREQ(text, L"blue");
    // Succeeds because there is an edit to limit. The same message to a drop-down list answers
    // CB_ERR.
    EXPECT_TRUE(SendMessageW(f.cb, CB_LIMITTEXT, 3, 0));
}

} // namespace

namespace {

TEST(ListBox, ScrollBarComesWithMoreItemsThanFitAndScrolls)
{
    Parent p;
    HWND lb = p.Create(WC_LISTBOXW, WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 100);
    // WS_VSCROLL was asked for, but the style bit is taken away until it is needed, so it can be
    // read as "the bar is showing".
    EXPECT_FALSE(GetWindowLongPtrW(lb, GWL_STYLE) & WS_VSCROLL) << "no bar while everything fits";
    for (int i = 0; i < 30; ++i)
        Add(lb, {std::to_wstring(i).c_str()});
    EXPECT_TRUE(GetWindowLongPtrW(lb, GWL_STYLE) & WS_VSCROLL);
    UpdateWindow(p);
    PumpMessages(20);
    HDC wdc = GetWindowDC(lb);
    // A window DC counts from the window's corner, so x = 111 lies 9 pixels inside the right edge,
    // where the bar is.
    EXPECT_EQ(GetPixel(wdc, 120 - 9, 3), GetSysColor(COLOR_3DFACE)) << "the bar is painted";
    ReleaseDC(lb, wdc);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
    // The range runs over item indexes, so 30 items give 0 to 29. The page is the number of whole
    // rows that fit.
    EXPECT_EQ(si.nMax, 29);
    EXPECT_EQ(int(si.nPage), 100 / ItemHeight(lb));
    SendMessageW(lb, WM_VSCROLL, SB_PAGEDOWN, 0);
    // One page down from the top moves by exactly that many items, so the top index equals the
    // page size.
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), int(si.nPage));
    GetScrollInfo(lb, SB_VERT, &si);
    EXPECT_EQ(si.nPos, SendMessageW(lb, LB_GETTOPINDEX, 0, 0)) << "the bar follows the top index";
    SendMessageW(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_FALSE(GetWindowLongPtrW(lb, GWL_STYLE) & WS_VSCROLL);
}

} // namespace
