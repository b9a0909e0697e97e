// The key/value combo box, its drop window and the list inside it: the item store and its
// lookups, the references held on the items' objects, the drop window's size and keys, the
// list's painting and moves, and the text-change notice.
#include "ComboBoxExx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// An object that only counts its references.
class CountingDispatch : public IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    // Reaching zero deletes nothing, so the object can live on the stack and its count can be read
    // at any time.
    ULONG Release() override { return ULONG(--refs); }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // Starts at 1 for the reference the test itself holds, so a count of 2 means that exactly one
    // other holder exists.
    int refs = 1;
};

// Flag and object have defaults, so that rows which need only a key and a text stay short.
tagKeyValue Item(LONG key, const wchar_t* text, int flag = 0, IDispatch* object = nullptr)
{
    tagKeyValue kv;
    kv.lKey = key;
    kv.strDescription = text;
    kv.nEmbolism = flag;
    kv.pObject = object;
    return kv;
}

constexpr int kComboId = 301;

struct ComboOnSpy {
    // Declared before the combo and therefore destroyed after it, so the window that receives the
    // notices and is the combo's parent outlives it.
    Spy spy{400, 300, {WM_COMBOBOX_SELCHANGED}};
    CComboBoxExx combo;
    explicit ComboOnSpy(int w = 120)
    {
        // The combo takes over an ordinary button child. That child's control id, kComboId, is
        // what later comes back as wParam of the text-change notice.
        combo.SubclassWindow(spy.Child(L"BUTTON", 0, 20, 20, w, 22, kComboId));
        combo.SetNotifyWnd(spy.hwnd());
    }
    int Notices() const { return int(spy.Of(WM_COMBOBOX_SELCHANGED).size()); }
    // The drop window object is part of the combo and can be used to fill the item store before
    // the list has ever been opened.
    CComboBoxDropWnd& drop() { return combo.m_dropWnd; }
    CListBoxEx& list() { return combo.m_dropWnd.GetListBox(); }
};

CString Text(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return s;
}

// Screen coordinates, so the rectangles of the combo and its drop window can be compared directly.
CRect WindowRect(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

// The list inside a plain framework window, which hands the row measuring back to it.
struct ListHost {
    Spy spy;
    CWnd host;
    CListBoxEx list;
    explicit ListHost(int h)
    {
        host.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, h), spy.wnd(), 1);
        // LBS_NOINTEGRALHEIGHT keeps the list at exactly the height asked for instead of rounding
        // it to whole rows, and the owner-draw style makes it ask its parent for the row heights.
        list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                        LBS_NOINTEGRALHEIGHT,
                    CRect(0, 0, 120, h), &host, 2000);
    }
};

} // namespace

TEST(KeyValueCombo, ItemListKeepsWhatCanShowAndLooksUpEverything)
{
    ComboOnSpy c;
    CKeyValueList items = {Item(1, L"one"), Item(-2, L"negative"), Item(3, L""), Item(4, L"four", 1),
                           Item(4, L"FOUR again", 0)};
    c.drop().SetItemList(items, &c.combo);
    EXPECT_EQ(c.combo.GetAllCout(), 3);  // the negative key and the empty text are dropped
    // Unlike SetItemList, adding a single item keeps a negative key. The store now reads one,
    // four, FOUR again, hidden, ABC, twice, twice flagged, at indexes 0 to 6.
    c.combo.AddItemIntoList(-1, L"hidden", 0);
    c.combo.AddItemIntoList(7, L"ABC", 0);
    c.combo.AddItemIntoList(9, L"twice", 0);
    c.combo.AddItemIntoList(9, L"twice flagged", 1);

    // The lookups run while the table is being filled, so all of them see the same store, before
    // any selection is made.
    struct Lookup {
        const char* rule;
        CString got;
        CString want;
    } texts[] = {
        {"a hidden item is still found by its key", c.combo.GetDescriptionByKey(-1), L"hidden"},
        {"the earliest item of a key wins", c.combo.GetDescriptionByKey(4), L"four"},
        {"key and flag together", c.combo.GetDescriptionByKey(4, 0), L"FOUR again"},
        {"an unknown key gives an empty text", c.combo.GetDescriptionByKey(99), L""},
    };
    for (const Lookup& l : texts)
        EXPECT_EQ(l.got, l.want) << l.rule;
    // Key 0 doubles as "not found". "four" with flag 0 gives 0 because the only item with that
    // text has flag 1, and "FOUR again" is a different text: case is ignored, but the whole text
    // must match. Key 9 has the flags 0 and 1 in that order, and the lookup passes over the 0.
    struct Number {
        const char* rule;
        LONG got;
        LONG want;
    } numbers[] = {
        {"text matches without regard to case", c.combo.GetKeyByDescription(L"abc"), 7},
        {"text and flag together", c.combo.GetKeyByDescription(L"four", 0), 0},
        {"text and its own flag", c.combo.GetKeyByDescription(L"four", 1), 4},
        {"no such text gives key 0", c.combo.GetKeyByDescription(L"none"), 0},
        {"the first nonzero flag of a key", c.combo.GetEmbolismByKey(9), 1},
        {"flag by text", c.combo.GetEmbolismByValue(L"FOUR"), 1},
        {"no flag for an unknown key", c.combo.GetEmbolismByKey(99), 0},
    };
    for (const Number& n : numbers)
        EXPECT_EQ(n.got, n.want) << n.rule;

    // The index counts hidden items too: index 3 is "hidden" (key -1).
    c.combo.SetCurrentSelItem(3);
    EXPECT_EQ(Text(c.combo), CString(L"hidden"));
    c.combo.SetCurrentSelItem(4);
    EXPECT_EQ(Text(c.combo), CString(L"ABC"));
    // Out of range: nothing changes.
    c.combo.SetCurrentSelItem(99);
    c.combo.SetCurrentSelItem(-1);
    EXPECT_EQ(Text(c.combo), CString(L"ABC"));
    // This is an index into the store. ABC is item 4 there but row 3 in the list box, where
    // "hidden" is missing.
    EXPECT_EQ(c.drop().GetCurrentIndex(), 4);

    // The list box shows only what can show: one, four, FOUR again, ABC, twice, twice flagged.
    c.combo.PopDropDowList();
    EXPECT_EQ(c.list().GetCount(), 6);
}

TEST(KeyValueCombo, CaseInsensitiveTextFindsItsKeyAndItsRow)
{
    ComboOnSpy c;
    c.combo.AddItemIntoList(5, L"first", 0);
    c.combo.AddItemIntoList(7, L"ABC", 0);
    // Set as plain text, not through an index, so the key and the row must both be found from the
    // text.
    c.combo.SetWindowTextW(L"abc");
    EXPECT_EQ(c.combo.GetCurrentSelItemData(), 7);
    c.combo.PopDropDowList();
    // Opening the list turned the text into a choice: "abc" matches "ABC" in row 1, which is
    // chosen, highlighted and made current.
    EXPECT_EQ(c.list().GetChosenItem(), 1);
    EXPECT_TRUE(c.list().IsHighlighted(1));
    EXPECT_EQ(c.drop().GetCurrentIndex(), 1);
    // Opening again without a change finds the row by walking the items.
    c.drop().ShowWindow(SW_HIDE);
    c.combo.PopDropDowList();
    EXPECT_EQ(c.drop().GetCurrentIndex(), 1);
    // An empty text looks at nothing.
    c.combo.ResetData();
    // With the text gone there is no item to look up, so the answers are key 0 and a null object.
    EXPECT_EQ(c.combo.GetCurrentSelItemData(), 0);
    EXPECT_EQ(c.combo.GetCurrentSelItemObject(), nullptr);
}

TEST(KeyValueCombo, TheListHoldsItsOwnReferenceOnEachObject)
{
    // Both objects live outside the inner block, so their counts can still be checked after the
    // combo has been destroyed.
    CountingDispatch a, b;
    {
        ComboOnSpy c;
        c.drop().SetItemList({Item(1, L"a", 0, &a), Item(2, L"b", 0, &b)}, &c.combo);
        // One reference is the test's own and one is the list's.
        EXPECT_EQ(a.refs, 2);
        // The owner lets go first: the list's reference keeps the object.
        a.Release();
        c.combo.SetWindowTextW(L"a");
        // The returned object carries a reference for the caller, which the test has to release
        // again: the count goes from 1 to 2 and back.
        IDispatch* got = c.combo.GetCurrentSelItemObject();
        EXPECT_EQ(got, &a);
        EXPECT_EQ(a.refs, 2);  // the list's and the caller's
        got->Release();
        // Takes back the test's own reference given up above, so that the counts below start from
        // the usual 1.
        a.AddRef();
        // A null text is accepted and finds nothing.
        EXPECT_EQ(c.drop().GetObjectByDescription(nullptr), nullptr);
        // Resetting empties the store and gives back its references, which leaves only the test's
        // own on each object.
        c.combo.ResetData();
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 1);
        // Replacing the list drops the old references; destruction drops the rest.
        c.drop().SetItemList({Item(1, L"a", 0, &a)}, &c.combo);
        c.drop().SetItemList({Item(2, L"b", 0, &b)}, &c.combo);
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 2);
        // Changing an item's object takes a reference on the new one and releases the old: a goes
        // from 1 to 2 and b from 2 to 1. Index 5 does not exist, so that call reports FALSE and
        // leaves the counts alone.
        EXPECT_TRUE(c.drop().SetItemObject(0, &a));
        EXPECT_FALSE(c.drop().SetItemObject(5, &a));
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(b.refs, 1);
    }
    // Here the combo has been destroyed without a reset, and its last reference on a must have
    // gone with it.
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}

TEST(KeyValueCombo, DropWindowHeightFollowsTheItemCount)
{
    // The heights follow 20 for each row plus 5: 3 rows give 65 and 10 give 205. The row count is
    // held between 1 and 10, so no items give 25 and 12 items still give 205, with a scroll bar.
    struct Case {
        const char* rule;
        int items;
        int height;
        bool bar;
    } cases[] = {
        {"an empty list is one row high", 0, 25, false},
        {"three rows", 3, 65, false},
        {"ten rows fill the window", 10, 205, false},
        {"more than ten scroll", 12, 205, true},
    };
    for (const Case& k : cases) {
        // Each case has its own combo, so neither items nor window size carry over from the one
        // before.
        ComboOnSpy c(150);
        for (int i = 0; i < k.items; ++i)
            c.combo.AddItemIntoList(i, CString(L"item ") + CString(std::to_wstring(i).c_str()), 0);
        c.combo.PopDropDowList();
        kit::PumpMessages(30);
        const CRect r = WindowRect(c.drop());
        const CRect combo = WindowRect(c.combo);
        EXPECT_EQ(r.Height(), k.height) << k.rule;
        EXPECT_EQ(r.Width(), combo.Width()) << k.rule;
        EXPECT_EQ(r.left, combo.left) << k.rule;
        // The drop window hangs directly below the combo, with the same left edge and width.
        EXPECT_EQ(r.top, combo.bottom) << k.rule;
        EXPECT_TRUE(c.drop().IsWindowVisible()) << k.rule;
        EXPECT_EQ((c.list().GetStyle() & WS_VSCROLL) != 0, k.bar) << k.rule;
    }
}

TEST(KeyValueCombo, ListPaintsRowsUntilTenPixelsAboveTheBottom)
{
    // Ten rows of 20 pixels fill the 200 exactly. The eleventh would start at 200, so it is not
    // painted, but it does bring the scroll bar.
    for (int rows : {10, 11}) {
        ListHost h(200);
        CListBoxEx& list = h.list;
        for (int i = 0; i < rows; ++i)
            list.InsertItem(i, L"row");
        list.UpdateWindow();
        kit::PumpMessages(30);
        CRect client;
        list.GetClientRect(&client);
        // The row counts below hold only for this exact height, so the test stops here if the list
        // came out different.
        ASSERT_EQ(client.Height(), 200);
        EXPECT_EQ(list.GetPaintedRowCount(), 10) << rows;
        EXPECT_EQ((list.GetStyle() & WS_VSCROLL) != 0, rows == 11) << rows;
        EXPECT_EQ(list.GetVisibleCount(), 10);
        EXPECT_EQ(list.GetVisibleHeight(), 200);
    }
}

TEST(KeyValueCombo, ListMovesHighlightAndChoice)
{
    ListHost h(100);
    CListBoxEx& list = h.list;
    for (const wchar_t* s : {L"a", L"b", L"c"})
        EXPECT_GE(list.AddItem(s), 0);
    // The item data holds several flags at once, hence the mask.
    EXPECT_EQ(list.GetItemData(0) & CListBoxEx::kRowAdded, 1u);

    // With nothing selected, moving on starts at the first row.
    list.SelectNext();
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_TRUE(list.IsHighlighted(0));
    list.SetCurSel(-1);
    // Writing back kRowAdded alone drops the other flags of row 0. With the selection cleared too,
    // the next move starts from nothing.
    list.SetItemData(0, CListBoxEx::kRowAdded);
    // With nothing selected, moving back starts at the last row, here 2.
    list.SelectPrev();
    EXPECT_EQ(list.GetCurSel(), 2);
    list.SelectNext();  // at the last row: nothing
    EXPECT_EQ(list.GetCurSel(), 2);
    list.SelectPrev();
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_FALSE(list.IsHighlighted(2));
    EXPECT_EQ(list.GetChosenItem(), -1);  // moves never choose

    // Choosing also moves the highlight, so that exactly the chosen row has it; choosing -1 takes
    // it away from every row.
    list.SetChosenItem(2);
    EXPECT_EQ(list.GetChosenItem(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.IsHighlighted(i), i == 2);
    list.SetChosenItem(-1);
    EXPECT_EQ(list.GetChosenItem(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.IsHighlighted(i));

    // The highlight follows the mouse and stays once it has left; a click chooses.
    kit::MouseMove(list.GetSafeHwnd(), 10, 25);
    kit::PumpMessages(20);
    EXPECT_TRUE(list.IsHighlighted(1));
    EXPECT_EQ(list.GetCurSel(), 1);
    kit::MouseLeave(list.GetSafeHwnd());
    kit::PumpMessages(20);
    EXPECT_TRUE(list.IsHighlighted(1));
    kit::Click(list.GetSafeHwnd(), 10, 45);
    kit::PumpMessages(20);
    EXPECT_EQ(list.GetChosenItem(), 2);

    // Painting marks the row whose text does not fit, and hovering it shows the whole text.
    list.AddItem(L"a row whose text is far too long for a list one hundred and twenty pixels wide");
    // The too-wide flag is set while painting, so the list must be painted before the flag is
    // read.
    list.UpdateWindow();
    kit::PumpMessages(20);
    EXPECT_EQ(list.GetItemData(3) & CListBoxEx::kRowTooWide, CListBoxEx::kRowTooWide);
    EXPECT_EQ(list.GetItemData(0) & CListBoxEx::kRowTooWide, 0u);
    kit::MouseMove(list.GetSafeHwnd(), 10, 65);
    kit::PumpMessages(20);
    EXPECT_NE(list.GetToolTip().GetSafeHwnd(), nullptr);
    EXPECT_EQ(list.GetTipText().Left(5), CString(L"a row"));
    // Row colours: the highlighted row is blue with lighter corners, others white.
    list.UpdateWindow();
    kit::PumpMessages(20);
    // Row 3 covers y from 60 to 79 and is highlighted by the mouse move above. The first point
    // lies inside it, the second is its top left corner and the third belongs to row 0.
    EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), 60, 70), RGB(55, 143, 207));
    EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), 0, 60), RGB(106, 168, 214));
    EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), 100, 10), RGB(255, 255, 255));
}

TEST(KeyValueCombo, DropWindowKeysAndFocus)
{
    ComboOnSpy c;
    for (int i = 0; i < 4; ++i)
        c.combo.AddItemIntoList(i, CString(L"row ") + CString(std::to_wstring(i).c_str()), 0);
    // The text decides where the list opens: row 1 is selected, and the key moves below count from
    // there.
    c.combo.SetWindowTextW(L"row 1");
    c.combo.PopDropDowList();
    kit::PumpMessages(20);
    // The keys are sent to the drop window and not to the list inside it, so it must really hold
    // the focus before they mean anything.
    ASSERT_EQ(::GetFocus(), c.drop().GetSafeHwnd());
    EXPECT_EQ(c.list().GetCurSel(), 1);

    // Down goes from 1 to 2, and the two Ups then reach 0.
    kit::KeyPress(c.drop().GetSafeHwnd(), Qt::Key_Down);
    kit::PumpMessages(20);
    EXPECT_EQ(c.list().GetCurSel(), 2);
    kit::KeyPress(c.drop().GetSafeHwnd(), Qt::Key_Up);
    kit::KeyPress(c.drop().GetSafeHwnd(), Qt::Key_Up);
    kit::PumpMessages(20);
    EXPECT_EQ(c.list().GetCurSel(), 0);
    // Escape does not close the list.
    kit::KeyPress(c.drop().GetSafeHwnd(), Qt::Key_Escape);
    kit::PumpMessages(20);
    EXPECT_TRUE(c.drop().IsWindowVisible());
    // The wheel moves too.
    c.drop().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(c.list().GetCurSel(), 1);
    c.drop().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    EXPECT_EQ(c.list().GetCurSel(), 1);

    // A click elsewhere closes it and re-applies the chosen row, which moves did not change.
    kit::Click(c.spy.hwnd(), 300, 250);
    kit::PumpMessages(30);
    EXPECT_FALSE(c.drop().IsWindowVisible());
    EXPECT_EQ(Text(c.combo), CString(L"row 1"));
}

TEST(KeyValueCombo, TextChangeNotices)
{
    ComboOnSpy c;
    c.combo.SetWindowTextW(L"first");
    EXPECT_EQ(c.Notices(), 0) << "the first text of an empty combo box";
    c.combo.SetWindowTextW(L"second");
    ASSERT_EQ(c.Notices(), 1);
    // The notice names the control by its id in wParam and leaves lParam 0.
    EXPECT_EQ(c.spy.Of(WM_COMBOBOX_SELCHANGED)[0].wParam, WPARAM(kComboId));
    EXPECT_EQ(c.spy.Of(WM_COMBOBOX_SELCHANGED)[0].lParam, 0);
    c.combo.SetWindowTextW(L"second");
    EXPECT_EQ(c.Notices(), 2) << "the same text notifies again";
    c.combo.SetWindowTextW(L"");
    EXPECT_EQ(c.Notices(), 2) << "clearing";

    // Each way of silencing is set up on its own, and a second text change must then leave the
    // number of notices as it was.
    struct Quiet {
        const char* rule;
        std::function<void()> arrange;
    } quiet[] = {
        {"notices switched off", [&] { c.combo.EnableNotify(FALSE); }},
        {"no notify window", [&] { c.combo.EnableNotify(TRUE), c.combo.SetNotifyWnd(nullptr); }},
    };
    for (const Quiet& q : quiet) {
        // The combo needs a text before the step under test, because the first text of an empty
        // one is silent anyway.
        c.combo.SetWindowTextW(L"x");
        q.arrange();
        const int before = c.Notices();
        c.combo.SetWindowTextW(L"y");
        EXPECT_EQ(c.Notices(), before) << q.rule;
    }
    // Both switches are back on, so a quiet reset is the doing of the reset itself.
    c.combo.EnableNotify(TRUE);
    c.combo.SetNotifyWnd(c.spy.hwnd());
    const int before = c.Notices();
    c.combo.ResetData();
    EXPECT_EQ(c.Notices(), before) << "reset";
    EXPECT_EQ(Text(c.combo), CString(L""));
}

TEST(KeyValueCombo, OpeningAndChoosingNotifyAsTheTextChanges)
{
    ComboOnSpy c;
    c.combo.AddItemIntoList(1, L"apple", 0);
    c.combo.AddItemIntoList(2, L"pear", 0);
    // An empty combo box takes the first row on opening, without a notice.
    c.combo.PopDropDowList();
    kit::PumpMessages(20);
    EXPECT_EQ(Text(c.combo), CString(L"apple"));
    EXPECT_EQ(c.Notices(), 0);
    EXPECT_EQ(c.drop().GetCurrentIndex(), 0);
    EXPECT_EQ(c.list().GetChosenItem(), -1);
    // Closing without a choice applies nothing.
    c.spy.wnd()->SetFocus();
    kit::PumpMessages(20);
    EXPECT_FALSE(c.drop().IsWindowVisible());
    EXPECT_EQ(c.Notices(), 0);

    // A click on a row chooses it: one notice, when the list closes.
    c.combo.PopDropDowList();
    kit::PumpMessages(20);
    EXPECT_EQ(c.Notices(), 0);
    // y = 25 is in row 1, "pear". The click chooses the row and closes the list, and closing
    // writes the text, which replaces "apple" and so sends the notice.
    kit::Click(c.list().GetSafeHwnd(), 10, 25);
    kit::PumpMessages(30);
    EXPECT_FALSE(c.drop().IsWindowVisible());
    EXPECT_EQ(Text(c.combo), CString(L"pear"));
    EXPECT_EQ(c.Notices(), 1);
    EXPECT_EQ(c.combo.GetCurrentSelItemData(), 2);
}

TEST(KeyValueCombo, FaceFrameByState)
{
    ComboOnSpy c;
    const HWND h = c.combo.GetSafeHwnd();
    // Reads the outer top line at column 30, away from the corners, afresh on each call.
    auto top = [&] { return kit::SurfacePixel(h, 30, 0); };
    c.combo.RedrawWindow();
    kit::PumpMessages(20);
    EXPECT_EQ(top(), RGB(84, 165, 213)) << "normal";
    EXPECT_EQ(kit::SurfacePixel(h, 0, 0), RGB(207, 222, 234)) << "corner";
    EXPECT_EQ(kit::SurfacePixel(h, 30, 10), RGB(255, 255, 255)) << "white face";

    kit::MouseMove(h, 30, 10);
    kit::PumpMessages(20);
    EXPECT_TRUE(c.combo.IsHovering());
    EXPECT_EQ(top(), RGB(133, 228, 255)) << "hot";
    EXPECT_EQ(kit::SurfacePixel(h, 30, 1), RGB(84, 165, 213)) << "hot inner ring";

    // The mouse has not left, so this also shows that disabled takes precedence over hot.
    c.combo.EnableWindow(FALSE);
    c.combo.RedrawWindow();
    kit::PumpMessages(20);
    EXPECT_EQ(c.combo.GetFaceState(), 3);
    EXPECT_EQ(top(), RGB(158, 158, 158)) << "disabled";

    // Quick-dial mode: one grey frame in every state, and on the open list too.
    c.combo.SetQuickDialMode(true);
    // The loop ends with TRUE, so the combo is enabled again for the mouse steps that follow.
    for (BOOL enabled : {FALSE, TRUE}) {
        c.combo.EnableWindow(enabled);
        c.combo.RedrawWindow();
        kit::PumpMessages(20);
        EXPECT_EQ(top(), RGB(212, 208, 200)) << enabled;
    }
    kit::MouseLeave(h);
    kit::PumpMessages(20);
    EXPECT_EQ(top(), RGB(212, 208, 200)) << "after leaving";
    kit::MouseMove(h, 30, 10);
    kit::PumpMessages(20);
    EXPECT_EQ(top(), RGB(212, 208, 200)) << "hot";
    c.combo.PopDropDowList();
    // The list's frame is in its non-client area, so it is painted by sending WM_NCPAINT for the
    // whole frame before the pixel is read.
    c.drop().SendMessage(WM_NCPAINT, 1, 0);
    EXPECT_EQ(WindowPixel(c.drop().GetSafeHwnd(), 5, 0), RGB(212, 208, 200)) << "open list";
}
