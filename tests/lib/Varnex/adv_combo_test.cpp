// The self-drawn combo box: its item store and combo-box messages, the drop-down's size and
// grip, the order of its notifications, selection moves, the wheel and typing completion.
#include "AdvComboBox.h"
#include "DropWnd.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// Private messages for the two steps, so that one spy hears them in order with the combo's
// WM_COMMAND notifications.
constexpr UINT kCompleteSeen = WM_APP + 1;
constexpr UINT kCancelSeen = WM_APP + 2;
constexpr int kComboId = 410;

// Reports its completion and cancel steps to the spy, in line with the notifications.
class RecordingCombo : public CAdvComboBox {
public:
    // Reads the spy's handle once, so the notify window must exist before the combo is
    // constructed.
    explicit RecordingCombo(CWnd* notify) : CAdvComboBox(notify), m_spy(notify->GetSafeHwnd()) {}
    // SendMessage returns only after the spy has handled the message, so the recorded order is the
    // order in which the steps ran. Neither override calls the base version.
    void OnCompleteChoice() override { ::SendMessageW(m_spy, kCompleteSeen, 0, 0); }
    void OnCancelChoice() override { ::SendMessageW(m_spy, kCancelSeen, 0, 0); }

private:
    HWND m_spy;
};

// A combo with its items on a spy window that is its parent and hears its notifications. The spy
// is declared first: it exists before the combo takes its handle, and it is destroyed after the
// combo.
struct ComboOnSpy {
    Spy spy{400, 300, {WM_COMMAND, kCompleteSeen, kCancelSeen}};
    std::unique_ptr<RecordingCombo> combo;
    explicit ComboOnSpy(DWORD style = CBS_DROPDOWNLIST, std::vector<const wchar_t*> items = {}, int y = 20,
                        int width = 120)
    {
        combo = std::make_unique<RecordingCombo>(spy.wnd());
        for (const wchar_t* s : items)
            combo->AddString(s);
        // The items are added before the window exists, so the store has to work without one. With
        // the default y the combo covers 20 to 42 in the parent.
        combo->Create(WS_CHILD | WS_VISIBLE | style, CRect(20, y, 20 + width, y + 22), spy.wnd(), kComboId);
    }
    // What the spy heard since `from`: notification codes, and C / X for the two steps.
    std::string Heard(size_t from = 0) const
    {
        // WM_COMMAND carries the control's id in the low word and the code in the high word. The
        // codes are the standard CBN_ numbers: 1 selection changed, 7 dropped down, 8 closed up, 9
        // selection accepted, 10 selection cancelled. Tests pass the size of the spy's list, taken
        // before an action, to see only what the action caused.
        std::string out;
        for (size_t i = from; i < spy.heard.size(); ++i) {
            const Message& m = spy.heard[i];
            if (m.msg == kCompleteSeen)
                out += "C ";
            else if (m.msg == kCancelSeen)
                out += "X ";
            else if (LOWORD(m.wParam) == kComboId)
                out += std::to_string(HIWORD(m.wParam)) + " ";
        }
        return out;
    }
    // Asked anew each time, since the drop-down comes and goes: null while the combo is closed.
    CDropWnd* drop() const { return combo->GetDropWnd(); }
};

MSG Key(HWND hwnd, UINT msg, WPARAM key)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = key;
    return m;
}

// A key as the message loop hands it: the filter chain first, then the window.
void Press(CWnd& w, WPARAM key)
{
    // The walk goes from the window up to its root. A filter that takes the key ends the matter,
    // and the window gets WM_KEYDOWN only if none did.
    MSG m = Key(w.GetSafeHwnd(), WM_KEYDOWN, key);
    if (!CWnd::WalkPreTranslateTree(::GetAncestor(w.GetSafeHwnd(), GA_ROOT), &m))
        w.SendMessage(WM_KEYDOWN, key, 0);
}

CRect WindowRect(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

CString Text(CAdvComboBox& c)
{
    CString s;
    c.GetWindowText(s);
    return s;
}

} // namespace

TEST(AdvComboBox, ItemStoreAnswersLikeASystemComboBox)
{
    ComboOnSpy c(CBS_DROPDOWNLIST, {L"abc", L"abd", L"xyz"});
    RecordingCombo& b = *c.combo;
    // Selects xyz at index 2. The insertion at 0 then shifts it to 3, and the store ends up as
    // new, abc, abd, xyz, end, end2, which the indexes below rely on.
    ASSERT_EQ(b.SetCurSel(2), 2);
    EXPECT_EQ(b.InsertString(0, L"new"), 0);
    EXPECT_EQ(b.GetCurSel(), 3) << "the selection moves with its item";
    EXPECT_EQ(b.InsertString(b.GetCount(), L"end"), 4) << "an index at the count appends";
    EXPECT_EQ(b.InsertString(-1, L"end2"), 5);

    // The calls run in the order of the rows, since a braced list is evaluated from left to right.
    // So "selection kept" really reads the selection after the refused SetCurSel(9), and the rows
    // must not be reordered carelessly. FindString from 2 finds abd at 2 itself: the start index
    // is part of the search.
    struct Case {
        const char* rule;
        int got;
        int want;
    } cases[] = {
        {"text length plus one", b.GetLBTextLen(1), 4},
        {"length outside", b.GetLBTextLen(9), CB_ERR},
        {"set beyond the end", b.SetCurSel(9), CB_ERR},
        {"selection kept", b.GetCurSel(), 3},
        {"delete beyond the end", b.DeleteString(9), CB_ERR},
        {"prefix, case-sensitive", b.FindString(-1, L"ab"), 1},
        {"prefix from a start", b.FindString(2, L"ab"), 2},
        {"prefix, other case", b.FindString(-1, L"AB"), CB_ERR},
        {"exact", b.FindStringExact(-1, L"abd"), 2},
        {"exact beyond the count", b.FindStringExact(9, L"abd"), CB_ERR},
        {"data outside", int(b.SetItemData(9, 5)), CB_ERR},
        {"disabled outside", b.IsItemDisabled(9), CB_ERR},
        {"checked outside", b.IsItemChecked(-2), CB_ERR},
        {"item height: only -1 and 10..50", b.SetItemHeight(0, 20), CB_ERR},
        {"item height too small", b.SetItemHeight(-1, 9), CB_ERR},
        {"item height accepted", b.SetItemHeight(-1, 20), 0},
        {"count by message", int(b.SendMessage(CB_GETCOUNT)), 6},
        {"selection by message", int(b.SendMessage(CB_GETCURSEL)), 3},
        {"edit selection without an edit part", int(b.GetEditSel()), CB_ERR},
        {"text limit without an edit part", b.LimitText(5), CB_ERR},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.rule;
    EXPECT_EQ(b.GetCount(), 6);
    CString t;
    // An index outside the list gives an empty string rather than an error value, as this
    // overload's result is the string.
    b.GetLBText(9, t);
    EXPECT_TRUE(t.IsEmpty());
    wchar_t buf[16];
    // The result counts the terminating NUL, like GetLBTextLen: 3 + 1 = 4.
    EXPECT_EQ(b.GetLBText(1, buf), 4);
    EXPECT_STREQ(buf, L"abc");

    // Text set from outside that matches no item drops the selection, and SelectString then finds
    // xyz at 3 and sets both again.
    b.SetWindowText(L"not an item");
    EXPECT_EQ(b.GetCurSel(), CB_ERR);
    EXPECT_EQ(b.SelectString(-1, L"xyz"), 3);
    EXPECT_EQ(Text(b), CString(L"xyz"));
    // Clearing the selection also returns CB_ERR, so this result alone does not tell it from a
    // refused index.
    EXPECT_EQ(b.SetCurSel(-1), CB_ERR);
    EXPECT_TRUE(b.GetSelText().IsEmpty());
    // The messages work on the same store as the methods: after the reset the added string gets
    // index 0.
    b.SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one")), 0);
}

TEST(AdvComboBox, ComboStyleBitsExcludeEachOther)
{
    ComboOnSpy c;
    // The first argument removes bits and the second adds them. Adding ACBS_STANDARD later drops
    // ACBS_FLAT without its being named, while ACBS_AUTOAPPEND can stand beside it.
    c.combo->ModifyComboStyle(0, ACBS_FLAT);
    EXPECT_EQ(c.combo->GetComboStyle(), ACBS_FLAT);
    c.combo->ModifyComboStyle(0, ACBS_STANDARD | ACBS_AUTOAPPEND);
    EXPECT_EQ(c.combo->GetComboStyle(), ACBS_STANDARD | ACBS_AUTOAPPEND);
    c.combo->ModifyComboStyle(ACBS_AUTOAPPEND, 0);
    EXPECT_EQ(c.combo->GetComboStyle(), ACBS_STANDARD);
}

TEST(AdvComboBox, DropDownSizeAndPlace)
{
    ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c"});
    c.combo->ShowDropDown(TRUE);
    ASSERT_NE(c.drop(), nullptr);
    const int h = c.drop()->GetListBox()->GetItemHeight(0);
    const CRect combo = WindowRect(*c.combo), drop = WindowRect(*c.drop());
    // Three rows and 2 pixels more. The height is worked out from the list's own row height, so
    // the check holds for any font.
    EXPECT_EQ(drop.Height(), 3 * h + 2);
    EXPECT_GE(drop.Width(), combo.Width());
    EXPECT_EQ(drop.top, combo.bottom);
    EXPECT_EQ(drop.left, combo.left);
    EXPECT_TRUE(c.combo->GetDroppedState());
    EXPECT_EQ(c.Heard(), "7 ");
    CRect dropped;
    c.combo->GetDroppedControlRect(&dropped);
    EXPECT_EQ(dropped, drop);

    // The grip: never narrower than the combo, never more than 100 pixels beyond the first size.
    CDropWnd& d = *c.drop();
    // Read before the drag, in the drop-down's own coordinates, because resizing moves the grip.
    const CRect grip = d.GetSizeHandleRect();
    d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.CenterPoint().x, grip.CenterPoint().y));
    // Far beyond the limit, so the size stops at exactly 100 pixels more than the first one in
    // both directions.
    d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2000, 2000));
    EXPECT_EQ(WindowRect(d).Width(), drop.Width() + 100);
    EXPECT_EQ(WindowRect(d).Height(), drop.Height() + 100);
    // Back near the top left corner in the same drag: the width stops at the combo's, while the
    // height may fall below its first size.
    d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(WindowRect(d).Width(), combo.Width());
    EXPECT_LT(WindowRect(d).Height(), drop.Height());
    d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2000, 2000));
    EXPECT_EQ(WindowRect(d).Width(), combo.Width()) << "no resizing after the button went up";
}

TEST(AdvComboBox, DropDownLimitAndUpwardOpening)
{
    std::vector<const wchar_t*> ten = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"};
    {
        ComboOnSpy c(CBS_DROPDOWNLIST, ten);
        c.combo->SetMaxVisibleItems(4);
        c.combo->ShowDropDown(TRUE);
        ASSERT_NE(c.drop(), nullptr);
        const int h = c.drop()->GetListBox()->GetItemHeight(0);
        // Ten items, but the limit of 4 sets the height.
        EXPECT_EQ(WindowRect(*c.drop()).Height(), 4 * h + 2);
    }
    {
        ComboOnSpy c(CBS_DROPDOWNLIST, ten);
        // The combo's bottom 40 pixels above the screen's bottom: fewer than 5 rows fit below.
        const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
        ::SetWindowPos(c.spy.hwnd(), nullptr, 0, screenH - 40 - 42, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
        c.combo->ShowDropDown(TRUE);
        ASSERT_NE(c.drop(), nullptr);
        const CRect combo = WindowRect(*c.combo), drop = WindowRect(*c.drop());
        // The parent's top is at screenH - 82 and the combo's bottom 42 below it. The test means
        // nothing unless this holds, so it stops here otherwise.
        ASSERT_EQ(combo.bottom, screenH - 40);
        // Opened upwards: the drop-down ends where the combo begins, and still starts on the
        // screen.
        EXPECT_EQ(drop.bottom, combo.top);
        EXPECT_GE(drop.top, 0);
    }
}

TEST(AdvComboBox, ReleaseOverAnItemChoosesUnlessItIsDisabled)
{
    ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c"});
    c.combo->SetItemDisabled(1, TRUE);
    c.combo->ShowDropDown(TRUE);
    ASSERT_NE(c.drop(), nullptr);
    CDropListBox& list = *c.drop()->GetListBox();
    const int h = list.GetItemHeight(0);
    const size_t before = c.spy.heard.size();
    // One and a half row heights down is the middle of the second row, the disabled one.
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, h + h / 2));
    // Gives posted messages time to run. Without it a drop-down that closes late would still pass
    // the next check.
    kit::PumpMessages(30);
    EXPECT_NE(c.drop(), nullptr) << "a disabled row neither chooses nor closes";
    EXPECT_EQ(c.Heard(before), "");
    // Hovering a disabled row does not select it.
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 2 * h + h / 2));
    EXPECT_EQ(list.GetCurSel(), 2);
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, h + h / 2));
    EXPECT_EQ(list.GetCurSel(), 2);
    // Chooses c and closes the drop-down. The list belongs to it, so the reference must not be
    // used after this.
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 2 * h + h / 2));
    kit::PumpMessages(30);
    EXPECT_EQ(c.drop(), nullptr);
    EXPECT_EQ(Text(*c.combo), CString(L"c"));
    EXPECT_EQ(c.Heard(before), "9 8 1 C ") << "chosen, closed, then completed";
}

TEST(AdvComboBox, EnterAndEscapeInTheOpenDropDown)
{
    {
        ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c"});
        c.combo->SetCurSel(1);
        c.combo->SetFocus();
        c.combo->ShowDropDown(TRUE);
        // Taken after the opening, so the 7 of the drop-down is not part of what is compared.
        const size_t before = c.spy.heard.size();
        Press(*c.combo, VK_RETURN);
        EXPECT_EQ(c.Heard(before), "9 8 1 C ");
        EXPECT_EQ(c.drop(), nullptr);
        EXPECT_EQ(Text(*c.combo), CString(L"b"));
    }
    {
        ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c"});
        c.combo->SetFocus();
        c.combo->ShowDropDown(TRUE);
        // Clears only the list's selection, so that Enter finds nothing to choose.
        c.drop()->GetListBox()->SetCurSel(-1);
        const size_t before = c.spy.heard.size();
        Press(*c.combo, VK_RETURN);
        EXPECT_EQ(c.Heard(before), "10 8 ") << "no selection: closed unchosen, nothing completed";
    }
    {
        ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c"});
        c.combo->SetFocus();
        c.combo->ShowDropDown(TRUE);
        size_t before = c.spy.heard.size();
        Press(*c.combo, VK_ESCAPE);
        EXPECT_EQ(c.Heard(before), "10 8 ") << "no cancel step while open";
        EXPECT_EQ(c.drop(), nullptr);
        before = c.spy.heard.size();
        MSG escape = Key(c.combo->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE);
        // Calls the combo's own filter directly, without the walk or the window's key handling
        // that Press adds.
        c.combo->PreTranslateMessage(&escape);
        EXPECT_EQ(c.Heard(before), "X ") << "closed: the cancel step";
    }
}

TEST(AdvComboBox, ClosedMovesSkipDisabledItemsButPagesDoNot)
{
    std::vector<const wchar_t*> items;
    static const wchar_t* names[] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11"};
    for (const wchar_t* n : names)
        items.push_back(n);
    ComboOnSpy c(CBS_DROPDOWNLIST, items);
    RecordingCombo& b = *c.combo;
    // Index 1 lies between two enabled items, while 10 and 11 leave nothing enabled after them.
    b.SetItemDisabled(1, TRUE);
    b.SetItemDisabled(10, TRUE);
    b.SetItemDisabled(11, TRUE);
    b.SetCurSel(0);
    // Each step starts where the one before ended: 0, 2, 0, 0, 10, 10, 0. A page is ten items, and
    // it lands on 10 although that is disabled. An empty string in the last field means that a
    // move that changes nothing sends nothing.
    struct Step {
        const char* rule;
        WPARAM key;
        const wchar_t* text;
        const char* heard;
    } steps[] = {
        {"down over a disabled item", VK_DOWN, L"2", "9 1 "},
        {"up over it again", VK_UP, L"0", "9 1 "},
        {"up at the first: nothing", VK_UP, L"0", ""},
        {"page down lands on a disabled item", VK_NEXT, L"10", "9 1 "},
        {"down past the last enabled: nothing", VK_DOWN, L"10", ""},
        {"page up", VK_PRIOR, L"0", "9 1 "},
    };
    for (const Step& s : steps) {
        const size_t before = c.spy.heard.size();
        Press(b, s.key);
        EXPECT_EQ(b.GetSelText(), CString(s.text)) << s.rule;
        EXPECT_EQ(c.Heard(before), s.heard) << s.rule;
    }
    // Three wheel steps of 40 make one move.
    for (int i = 0; i < 2; ++i)
        b.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-40))), 0);
    // Two steps add up to -80, short of the 120 of one wheel notch. The third makes it -120 and
    // moves down, over the disabled item 1.
    EXPECT_EQ(b.GetSelText(), CString(L"0"));
    b.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-40))), 0);
    EXPECT_EQ(b.GetSelText(), CString(L"2"));
}

TEST(AdvComboBox, DropDownMovesActOnItsList)
{
    ComboOnSpy c(CBS_DROPDOWNLIST, {L"a", L"b", L"c", L"d"});
    c.combo->SetItemDisabled(1, TRUE);
    c.combo->SetCurSel(0);
    c.combo->ShowDropDown(TRUE);
    // Valid only while the drop-down is open, which is until WM_ACTIVATEAPP below.
    CDropListBox& list = *c.drop()->GetListBox();
    EXPECT_EQ(list.GetCurSel(), 0);
    Press(*c.combo, VK_DOWN);
    EXPECT_EQ(list.GetCurSel(), 2);
    Press(*c.combo, VK_UP);
    EXPECT_EQ(list.GetCurSel(), 0);
    Press(*c.combo, VK_NEXT);
    // A page down from 0 stops at the last item, 3, as the list has only four. The combo's text
    // follows the list at once, before anything is chosen.
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_EQ(c.combo->GetSelText(), CString(L"d"));
    // Switching to another application closes it.
    c.drop()->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    kit::PumpMessages(30);
    EXPECT_EQ(c.drop(), nullptr);
}

TEST(AdvComboBox, AppendCompletionFillsInTheRestOfTheFirstMatch)
{
    Spy spy(400, 300, {WM_COMMAND});
    // Must come before spy.Child, which creates a window of the class by its name. The items added
    // next are kept in the object and are still there after SubclassWindow.
    CAdvComboBox combo;  // registers the window class
    HWND h = spy.Child(L"SuperComboBox", CBS_DROPDOWN, 20, 20, 150, 22, kComboId);
    combo.AddString(L"xyz");
    combo.AddString(L"abcd");
    combo.SubclassWindow(h);
    ASSERT_NE(combo.GetEditPart(), nullptr);
    CEdit& edit = *combo.GetEditPart();
    combo.ModifyComboStyle(0, ACBS_AUTOAPPEND);
    edit.SetFocus();
    // Left pending, the select-all could run after a typed letter, and the next letter would
    // replace the text.
    kit::PumpMessages(20);  // the focus's select-all, posted
    kit::TypeText(edit.GetSafeHwnd(), L"a");
    kit::TypeText(edit.GetSafeHwnd(), L"b");
    kit::PumpMessages(20);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"abcd"));
    int start = 0, end = 0;
    edit.GetSel(start, end);
    // The typed "ab" stays unselected and the appended "cd" is selected, 2 to 4, so the next key
    // replaces it.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);

    // Backspace takes the completed part away and completes nothing for that key.
    kit::KeyPress(edit.GetSafeHwnd(), Qt::Key_Backspace);
    kit::PumpMessages(20);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"ab"));
    // The next key completes again.
    kit::KeyPress(edit.GetSafeHwnd(), Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    kit::PumpMessages(20);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"abcd"));
}

TEST(AdvComboBox, DropDownCompletionListsTheOtherItemsTheTextBegins)
{
    Spy spy(400, 300, {WM_COMMAND});
    CAdvComboBox combo;  // registers the window class
    HWND h = spy.Child(L"SuperComboBox", CBS_DROPDOWN, 20, 20, 150, 22, kComboId);
    for (const wchar_t* s : {L"abc", L"abd", L"xyz"})
        combo.AddString(s);
    combo.SubclassWindow(h);
    ASSERT_NE(combo.GetEditPart(), nullptr);
    CEdit& edit = *combo.GetEditPart();
    combo.ModifyComboStyle(0, ACBS_AUTOSUGGEST);
    edit.SetFocus();
    // An absent drop-down gives an empty list, so it never equals the expected pair.
    auto shown = [&] {
        std::vector<std::wstring> out;
        if (combo.GetDropWnd())
            for (const ComboItem& i : combo.GetDropWnd()->GetItemList())
                out.push_back(i.text.GetString());
        return out;
    };
    const std::vector<std::wstring> both = {L"abc", L"abd"};
    kit::TypeText(edit.GetSafeHwnd(), L"a");
    EXPECT_EQ(shown(), both);
    kit::TypeText(edit.GetSafeHwnd(), L"b");
    EXPECT_EQ(shown(), both);
    // The typed text itself is not offered. With "abc" that leaves no item, and the drop-down
    // closes instead of staying open empty.
    kit::TypeText(edit.GetSafeHwnd(), L"c");
    EXPECT_EQ(combo.GetDropWnd(), nullptr) << "nothing but abc itself begins with abc";
    EXPECT_EQ(spy.Of(WM_COMMAND).empty(), false);
}

TEST(AdvComboBox, DialogDataExchangeReadsAndWritesIndexAndText)
{
    Spy spy(400, 300, {WM_COMMAND});
    CAdvComboBox combo;
    HWND h = spy.Child(L"SuperComboBox", CBS_DROPDOWNLIST, 20, 20, 150, 22, kComboId);
    for (const wchar_t* s : {L"one", L"two", L"three"})
        combo.AddString(s);
    combo.SubclassWindow(h);
    EXPECT_EQ(combo.GetEditPart(), nullptr) << "a drop list has no edit part";
    int index = 2;
    CString text;
    // FALSE copies from the variable to the control and TRUE from the control to the variable. The
    // two exchanges are used crosswise: index 2 goes in and the text three comes out, then the
    // text two goes in and index 1 comes out.
    CDataExchange load(spy.wnd(), FALSE);
    DDX_AdvComboIndex(&load, kComboId, index);
    EXPECT_EQ(combo.GetSelText(), CString(L"three"));
    CDataExchange save(spy.wnd(), TRUE);
    DDX_AdvComboText(&save, kComboId, text);
    EXPECT_EQ(text, CString(L"three"));
    text = L"two";
    DDX_AdvComboText(&load, kComboId, text);
    DDX_AdvComboIndex(&save, kComboId, index);
    EXPECT_EQ(index, 1);
    // The ideal width has to leave room for more than a scroll bar.
    EXPECT_GT(combo.GetIdealDropWidth(), ::GetSystemMetrics(SM_CXVSCROLL));
}
