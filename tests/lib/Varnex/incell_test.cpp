// The report lists' in-cell editors: the registered messages, the edit's one end notice and
// its border, the combo's cancel and completion steps, the list window's keys and losses of
// focus and the theme binder's answers.
#include "DropWnd.h"
#include "UxThemeLibrary.h"
#include "XCombo.h"
#include "XEdit.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// A framework window standing for the report list: it records what it is told and hands
// the edit's notifications back to it, as the list does.
class ListStandIn : public CWnd {
public:
    // heard is a member, so it is built before this body runs and can already store messages that
    // arrive while CreateEx is still at work.
    explicit ListStandIn(CWnd* parent)
    {
        CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), parent, 1);
    }
    // Raw message numbers in order of arrival, ordinary window messages included. Tests clear it
    // to start a fresh observation.
    std::vector<UINT> heard;
    // The registered messages heard, by their names' last word.
    std::string Told() const
    {
        std::string out;
        for (UINT m : heard) {
            // Registered message numbers are handed out at run time, so they can't be case labels
            // and an if chain compares them. Numbers that match nothing are skipped, and each word
            // ends in a space: Enter followed by Escape on the combo reads "COMPLETE ESCAPE ", and
            // nothing relevant reads "".
            if (m == WM_XEDIT_KILL_FOCUS)
                out += "KILL_FOCUS ";
            else if (m == WM_XEDIT_VK_ESCAPE)
                out += "EDIT_ESCAPE ";
            else if (m == WM_XCOMBOLIST_COMPLETE)
                out += "COMPLETE ";
            else if (m == WM_XCOMBOLIST_VK_ESCAPE)
                out += "ESCAPE ";
            else if (m == WM_XCOMBOLIST_KEYDOWN)
                out += "KEYDOWN ";
            else if (m == WM_XCOMBOLIST_VK_RETURN)
                out += "RETURN ";
            else if (m == WM_XCOMBOLIST_LBUTTONUP)
                out += "LBUTTONUP ";
        }
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recording comes before the base class handles the message, so a message sent from within
        // that handling is stored after the one that caused it.
        heard.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The members depend on each other in order of declaration: the list is a child of the spy's
// window and the edit is given the list's address. Destruction runs in reverse, so the edit goes
// while its list still exists.
struct EditOnList {
    Spy spy;
    ListStandIn list{spy.wnd()};
    CXEdit edit{&list, L"cell text"};
    EditOnList()
    {
        // The edit is created with an empty rectangle and gets its size only after its styles are
        // final.
        edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                    CRect(0, 0, 0, 0), &list, 99);
        // SWP_FRAMECHANGED has the non-client area worked out again for the added client edge; the
        // border test reads its pixels there. WS_EX_NOPARENTNOTIFY keeps the edit's destruction
        // from reaching the list as WM_PARENTNOTIFY.
        edit.ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, SWP_FRAMECHANGED);
        edit.MoveWindow(10, 10, 120, 24);
    }
};

} // namespace

TEST(InCellEditors, MessagesAreRegisteredByName)
{
    struct Name {
        const wchar_t* name;
        UINT id;
    } names[] = {
        {L"WM_XEDIT_KILL_FOCUS", WM_XEDIT_KILL_FOCUS},       {L"WM_XEDIT_VK_ESCAPE", WM_XEDIT_VK_ESCAPE},
        {L"WM_XCOMBOLIST_COMPLETE", WM_XCOMBOLIST_COMPLETE}, {L"WM_XCOMBOLIST_VK_ESCAPE", WM_XCOMBOLIST_VK_ESCAPE},
        {L"WM_XCOMBOLIST_VK_RETURN", WM_XCOMBOLIST_VK_RETURN}, {L"WM_XCOMBOLIST_KEYDOWN", WM_XCOMBOLIST_KEYDOWN},
        {L"WM_XCOMBOLIST_LBUTTONUP", WM_XCOMBOLIST_LBUTTONUP},
    };
    for (const Name& n : names) {
        // Registered messages lie from 0xC000 to 0xFFFF, so this also catches a failed
        // registration, which gives 0.
        EXPECT_GE(n.id, 0xC000u) << n.name;
        // Registering the same string again returns the same number, so equality shows that the
        // constant was registered under exactly this name.
        EXPECT_EQ(::RegisterWindowMessageW(n.name), n.id) << n.name;
    }
}

TEST(InCellEditors, EditStartsSelectedWithTheFocusAndTheMouse)
{
    EditOnList e;
    CString text;
    e.edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"cell text"));
    // Starting at -1 makes the check fail if GetSel leaves the values unset. For "cell text" the
    // full selection is 0 to 9.
    int start = -1, end = -1;
    e.edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, text.GetLength());
    EXPECT_EQ(::GetFocus(), e.edit.GetSafeHwnd());
    EXPECT_EQ(::GetCapture(), e.edit.GetSafeHwnd());
    EXPECT_EQ(e.edit.GetListWnd(), e.list.GetSafeHwnd());
    // The edit took the capture when it started, so its end must give it back, or mouse input
    // would stay tied to a window that is gone.
    e.edit.DestroyWindow();
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST(InCellEditors, EditReportsOnceForTheFirstEnd)
{
    // Each row gives the first way the edit ends and the complete list of notices expected after
    // all the later ends have happened too.
    struct Case {
        const char* rule;
        std::function<void(CXEdit&)> end;
        const char* told;
    } cases[] = {
        {"Enter, then the focus loss it causes", [](CXEdit& e) { kit::KeyPress(e.GetSafeHwnd(), Qt::Key_Return); },
         "KILL_FOCUS "},
        {"Escape, then the focus loss", [](CXEdit& e) { kit::KeyPress(e.GetSafeHwnd(), Qt::Key_Escape); },
         "EDIT_ESCAPE "},
        {"Escape typed", [](CXEdit& e) { e.SendMessage(WM_CHAR, 27, 0); }, "EDIT_ESCAPE "},
        {"the focus lost first", [](CXEdit&) {}, "KILL_FOCUS "},
        {"the list switched the notice off", [](CXEdit& e) { e.SetNotify(FALSE); }, ""},
    };
    for (const Case& k : cases) {
        // A new edit for each case, because whether the notice has been given is state of the edit
        // itself.
        EditOnList e;
        k.end(e.edit);
        kit::PumpMessages(10);
        // Moving the focus and then destroying the window are two more possible ends. After Enter
        // or Escape they must add nothing; in the row with the empty function this focus change is
        // itself the first end.
        e.spy.wnd()->SetFocus();
        e.edit.DestroyWindow();
        EXPECT_EQ(e.list.Told(), k.told) << k.rule;
    }
}

TEST(InCellEditors, EditWithoutAListStaysQuiet)
{
    Spy spy;
    CXEdit edit(nullptr, L"x");
    // The parent stands in for a missing list; a parent that is gone leaves nothing to tell.
    edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 0, 80, 20), spy.wnd(), 99);
    EXPECT_EQ(edit.GetListWnd(), spy.hwnd());
    // The message is built by hand and passed straight to PreTranslateMessage, whose TRUE means it
    // is not dispatched any further.
    MSG enter{edit.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(edit.PreTranslateMessage(&enter)) << "the key is swallowed";
}

TEST(InCellEditors, EditBorderLightsWithFocusOrMouse)
{
    EditOnList e;
    const HWND h = e.edit.GetSafeHwnd();
    // A wParam of 1 asks for the whole frame. SendMessage returns only after the painting, so the
    // pixels can be read at once.
    e.edit.SendMessage(WM_NCPAINT, 1);
    // Column 20 is clear of the corners; row 0 is the outer top line and row 1 the inner one.
    EXPECT_EQ(WindowPixel(h, 20, 0), RGB(133, 228, 255)) << "focused";
    EXPECT_EQ(WindowPixel(h, 20, 1), RGB(84, 165, 213));
    // With the notice off, the focus can move away without the list being told, which leaves just
    // the border to look at.
    e.edit.SetNotify(FALSE);
    e.spy.wnd()->SetFocus();
    kit::PumpMessages(10);
    e.edit.SendMessage(WM_NCPAINT, 1);
    EXPECT_EQ(WindowPixel(h, 20, 0), RGB(84, 165, 213)) << "normal";
    EXPECT_EQ(WindowPixel(h, 0, 0), RGB(207, 222, 234)) << "corner";
    EXPECT_EQ(WindowPixel(h, 20, 1), RGB(207, 222, 234)) << "inner top line";
    // The focus stays elsewhere, so only the mouse can light the border now. No WM_NCPAINT is sent
    // here or after the leave: the edit has to repaint its frame itself.
    e.edit.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(e.edit.IsLit());
    EXPECT_EQ(WindowPixel(h, 20, 0), RGB(133, 228, 255)) << "under the mouse";
    e.edit.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(e.edit.IsLit());
    EXPECT_EQ(WindowPixel(h, 20, 0), RGB(84, 165, 213)) << "the mouse gone";
}

TEST(InCellEditors, ComboCancelsOnEveryFocusLossAndCompletesUnlessItsDropDownTookIt)
{
    Spy spy;
    ListStandIn list(spy.wnd());
    // Builds a combo with two items, gives it the focus and then clears the record, so that only
    // what a case does afterwards is seen.
    auto make = [&](CXCombo& combo) {
        combo.CreateEx(WS_EX_CONTROLPARENT, L"SuperComboBox", L"", WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST, 40, 40,
                       100, 20, list.GetSafeHwnd(), nullptr);
        for (const wchar_t* s : {L"a", L"b"})
            combo.AddString(s);
        combo.SetFocus();
        list.heard.clear();
    };
    {
        CXCombo combo(&list);
        make(combo);
        list.SetFocus();
        // One loss of focus gives two notices, the cancel first and the completion after it.
        EXPECT_EQ(list.Told(), "ESCAPE COMPLETE ") << "to another window";
    }
    {
        CXCombo combo(&list);
        make(combo);
        combo.ShowDropDown(TRUE);
        ASSERT_NE(combo.GetDropWnd(), nullptr);
        // Cleared again, so that what opening the drop-down sends does not count towards the focus
        // step.
        list.heard.clear();
        combo.GetDropWnd()->SetFocus();
        // The cancel is still sent, but the completion is held back because the focus went to the
        // combo's own drop-down.
        EXPECT_EQ(list.Told(), "ESCAPE ") << "to its own drop-down";
        combo.GetDropWnd()->GetListBox()->SetFocus();
        // The record was not cleared in between, so the same text as before means the second move
        // added nothing.
        EXPECT_EQ(list.Told(), "ESCAPE ") << "the combo had lost the focus already";
    }
    {
        CXCombo combo(&list);
        make(combo);
        combo.SendMessage(WM_CHAR, 13, 0);
        combo.SendMessage(WM_CHAR, 27, 0);
        EXPECT_EQ(list.Told(), "COMPLETE ESCAPE ") << "Enter and Escape typed";
    }
    {
        // The window is still owned by the list, so the empty record shows that the notices go by
        // the constructor's argument and not by the window's owner.
        CXCombo combo(nullptr);
        make(combo);
        list.SetFocus();
        combo.SendMessage(WM_CHAR, 13, 0);
        EXPECT_EQ(list.Told(), "") << "no report list";
    }
}

TEST(InCellEditors, ComboListCountsFocusLossesAndKeys)
{
    Spy spy;
    ListStandIn owner(spy.wnd());
    CXComboList list(&owner);
    list.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 110), &owner, 5);
    for (const wchar_t* s : {L"apple", L"banana", L"cherry", L"date", L"elder", L"fig", L"grape", L"kiwi"})
        list.m_ListBox.AddString(s);
    EXPECT_EQ(list.ShowList(17), 1);
    EXPECT_EQ(list.GetListScrollBar(SB_VERT), &list.m_wndSBVert);
    const int h = list.m_ListBox.GetItemHeight(0);
    CRect lr;
    list.m_ListBox.GetWindowRect(&lr);
    // A height that is a multiple of the item height means no row is cut off at the bottom.
    EXPECT_EQ(lr.Height() % h, 0) << "whole items";

    // The same list window lives through all three rounds, so its count adds up, while heard is
    // cleared each time: rounds 1 and 2 report nothing and the third loss sends the cancel.
    for (int i = 1; i <= 3; ++i) {
        owner.heard.clear();
        list.SetFocus();
        owner.SetFocus();
        EXPECT_EQ(owner.Told(), i < 3 ? "" : "ESCAPE ") << i;
    }
    struct Key {
        const char* rule;
        WPARAM key;
        const char* told;
        // The scroll position asked for, or -1 where the bar must stay at the 1 set before the
        // key.
        int pos;
    } keys[] = {
        {"a letter nothing begins with", 'Q', "", -1},
        {"Page Up on the first item clamps", VK_PRIOR, "KEYDOWN ", 0},
        {"a letter that matches", 'D', "KEYDOWN ", 3},
        {"End", VK_END, "KEYDOWN ", 8},
        {"Enter", VK_RETURN, "RETURN ", -1},
    };
    for (const Key& k : keys) {
        owner.heard.clear();
        // Each key starts from item 0 with the bar at 1, so no case depends on the one before, and
        // Page Up's move to 0 can be told from no move.
        list.m_ListBox.SetCurSel(0);
        list.m_wndSBVert.SetScrollPos(1);
        MSG m{list.m_ListBox.GetSafeHwnd(), WM_KEYDOWN, k.key, 0, 0, {}};
        list.PreTranslateMessage(&m);
        EXPECT_EQ(owner.Told(), k.told) << k.rule;
        // The bar itself keeps its position within the range less one page.
        SCROLLINFO si{};
        // GetScrollInfo needs cbSize and fMask filled in before the call.
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        ::GetScrollInfo(list.m_wndSBVert.GetSafeHwnd(), SB_CTL, &si);
        // The position asked for is lowered to the highest the bar can hold. With nMax 7 and a
        // page of 5, for example, End's 8 would become 3 and the 3 for 'D' would stay.
        if (k.pos >= 0)
            EXPECT_EQ(list.m_wndSBVert.GetScrollPos(), std::min(k.pos, si.nMax - int(si.nPage) + 1)) << k.rule;
        else
            EXPECT_EQ(list.m_wndSBVert.GetScrollPos(), 1) << k.rule;
    }
}

TEST(InCellEditors, ThemeBinderAnswersNotThemed)
{
    EXPECT_FALSE(g_uxThemeLibrary.UseThemedDrawing());
    EXPECT_FALSE(g_uxThemeLibrary.UseThemedDrawing()) << "the cached answer";
    // The layer stands in for the library; what it does not offer falls back.
    EXPECT_NE(g_uxThemeLibrary.GetModule(), nullptr);
    EXPECT_EQ(g_uxThemeLibrary.OpenThemeData(nullptr, L"COMBOBOX"), nullptr);
    COLORREF c = 0;
    // A query that returns an HRESULT reports the lack of a theme as E_FAIL; the two system
    // queries below return their value directly, so their fallback is a plain colour or size.
    EXPECT_EQ(g_uxThemeLibrary.GetThemeColor(nullptr, 1, 1, TMT_BORDERCOLOR, &c), E_FAIL);
    EXPECT_EQ(g_uxThemeLibrary.GetThemeSysColor(nullptr, 5), RGB(255, 255, 255));
    EXPECT_EQ(g_uxThemeLibrary.GetThemeSysSize(nullptr, 0), 0);
    wchar_t file[255], colour[255];
    EXPECT_EQ(g_uxThemeLibrary.GetCurrentThemeName(file, 255, colour, 255, nullptr, 0), E_FAIL);
    // Nothing is returned to compare; the step only requires that the call comes back.
    g_uxThemeLibrary.SetThemeAppProperties(0);
}

TEST(InCellEditors, SizeRegionHitIconMarginAndListWrappersFallBackUntouched)
{
    // The layer's stand-in exports none of these: each answers E_FAIL and leaves what it was
    // handed to fill as it was, on the first call and on the ones after.
    const RECT rc{0, 0, 40, 20};
    for (int round = 0; round < 2; ++round) {
        // Odd starting values, here and below, make it visible if a wrapper clears or fills its
        // output although it failed.
        SIZE size{7, 8};
        EXPECT_EQ(g_uxThemeLibrary.GetThemePartSize(nullptr, nullptr, 1, 1, &rc, TS_TRUE, &size), E_FAIL);
        EXPECT_EQ(size.cx, 7);
        EXPECT_EQ(size.cy, 8);
        // Not a real region, just a recognisable value; the test compares it and never uses it as
        // a handle.
        HRGN region = reinterpret_cast<HRGN>(uintptr_t(0x1234));
        EXPECT_EQ(g_uxThemeLibrary.GetThemeBackgroundRegion(nullptr, nullptr, 1, 1, &rc, &region), E_FAIL);
        EXPECT_EQ(region, reinterpret_cast<HRGN>(uintptr_t(0x1234)));
        WORD hit = 0xBEEF;
        EXPECT_EQ(g_uxThemeLibrary.HitTestThemeBackground(nullptr, nullptr, 1, 1, HTTB_BACKGROUNDSEG, &rc, nullptr,
                                                          POINT{5, 5}, &hit),
                  E_FAIL);
        EXPECT_EQ(hit, 0xBEEF);
        EXPECT_EQ(g_uxThemeLibrary.DrawThemeIcon(nullptr, nullptr, 1, 1, &rc, nullptr, 0), E_FAIL);
        MARGINS margins{1, 2, 3, 4};
        EXPECT_EQ(g_uxThemeLibrary.GetThemeMargins(nullptr, nullptr, 1, 1, 3601, &rc, &margins), E_FAIL);
        EXPECT_EQ(margins.cxLeftWidth + margins.cxRightWidth + margins.cyTopHeight + margins.cyBottomHeight, 10);
        INTLIST list;
        // Only the count is set, since only the count is compared afterwards.
        list.iValueCount = 3;
        EXPECT_EQ(g_uxThemeLibrary.GetThemeIntList(nullptr, 1, 1, 6000, &list), E_FAIL);
        EXPECT_EQ(list.iValueCount, 3);
    }
}
