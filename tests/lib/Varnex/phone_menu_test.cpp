// The telephone menus: heights and row layout, the answer and receive-message boxes as two
// radio groups across the rows with the state bits they keep, the delete rule, the buttons'
// clicks and what the owner receives, selection switched off, tips and the hand cursor.
#include "PhoneMenus.h"
#include "common/skin_fake.h"

#include "res/varnex_test_ids.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// Each strip handed to a menu is one solid cell in one of these colours, so a single pixel read
// inside a button's rectangle tells whether that button was painted.
constexpr COLORREF kEditColour = RGB(30, 160, 30);
constexpr COLORREF kDeleteColour = RGB(200, 30, 30);
// The command ids a phone row's two buttons report to the owner. They lie close to the row ids, so
// the expected messages tell them apart by value, not by range.
constexpr UINT kEdit = 32919;
constexpr UINT kDelete = 32920;

// The menus with their strips reachable, so a test can hand them solid cells.
struct SetMenu : CSetPhoneMenu {
    using CSetPhoneMenu::m_bmpDel;
    using CSetPhoneMenu::m_bmpRight;
};
// The using-declaration makes the inherited strip public here. Only the right-hand strip is
// opened, since these rows are appended with one button image and one command.
struct OutMenu : CDOutPhoneMenu {
    using CDOutPhoneMenu::m_bmpRight;
};
struct ModifyPhones : CModifyBindPhoneMenu {
    using CModifyBindPhoneMenu::m_bmpDel;
    using CModifyBindPhoneMenu::m_bmpRight;
};

// An aggregate whose members after the kind have defaults, so a test can write text, id, state and
// kind and get a row with both buttons and their usual commands.
struct Phone {
    const wchar_t* text;
    UINT id;
    DWORD state;
    int kind;  // the detail index: 0 gets a receive-message box, -1 no phone
    int rightImage = 0, delImage = 0;
    UINT rightCommand = kEdit, delCommand = kDelete;
    int image = -1;
};

Phone AddRow()
{
    // Kind -1 marks the row as no phone, the -1 images and commands leave it without buttons, and
    // the final 1 gives it an image index that phone rows leave at -1.
    return {L"新增话机", 32918, 0, -1, -1, -1, UINT(-1), UINT(-1), 1};
}

// Pairs a menu with a window that owns it and records what it is sent. The set-up of items and
// strips is left to the user of the template, who calls Show last.
template <class M>
struct Shown {
    // Declared before the menu, so it is destroyed after it and the owner window outlives the
    // menu. WM_MENUEX_NOTIFY is listed for the focus test, although Heard leaves it out.
    Spy spy{400, 300, {WM_COMMAND, WM_MENUEX_NOTIFY, WM_MENUEX_ITEMBUTTON, WM_MENUEX_SMSCHECK}};
    M menu;
    HWND hwnd() const { return menu.GetSafeHwnd(); }
    // Returns void because a fatal gtest assertion can't be used in a constructor. A failed
    // creation leaves only this function, and the caller goes on.
    void Show()
    {
        menu.SetMenuWidth(160);
        ASSERT_TRUE(menu.CreateMeun(spy.hwnd(), spy.hwnd()));
        menu.MoveToFitPosition1(40, 40);
        // Lets the first paint and activation messages run before a test looks at pixels or focus.
        kit::PumpMessages(40);
    }
    // Reads the pixel once, without waiting. Use it for a colour that should be absent, after
    // something else has shown that painting took place.
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    bool Shows(int x, int y, COLORREF c) const
    {
        // Painting happens in the message loop, so the pixel is polled while messages are pumped.
        // It returns as soon as the colour appears and gives up after 1000 ms.
        return kit::PumpUntil([&] { return At(x, y) == c; }, 1000);
    }
    // The messages the owner got, in order, as (message, wParam, lParam).
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> Heard() const
    {
        // WM_MENUEX_NOTIFY is dropped so that the expected lists hold only commands, button and
        // box messages, whatever closing the menu adds. Tests that care about it ask the spy
        // directly.
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> out;
        for (const Message& m : spy.heard)
            if (m.msg != WM_MENUEX_NOTIFY)
                out.emplace_back(m.msg, m.wParam, m.lParam);
        return out;
    }
    void ClickAt(int x, int y)
    {
        kit::Click(hwnd(), x, y);
        // Gives messages posted by the click time to arrive, so that an empty Heard afterwards
        // means nothing was sent.
        kit::PumpMessages(60);
    }
};

struct PhoneMenu : Shown<SetMenu> {
    // Items, switches and strips are all in place before Show, so the first painting already uses
    // them. With strips false the test cells are left out, which suits tests that never read a
    // button's pixels.
    explicit PhoneMenu(const std::vector<Phone>& phones, bool strips = true)
    {
        for (const Phone& p : phones)
            menu.AppendMenuItem(p.text, p.id, eMenuItemType_Item, p.state, 0, 0, L"编辑", p.image, p.kind,
                                p.rightImage, p.rightCommand, p.delImage, p.delCommand);
        menu.EnableItemDetailImage(TRUE);
        menu.EnableItemRightControlButton(TRUE);
        if (strips) {
            // A cell 12 pixels wide sets the button's width: the layout test finds rcRight from
            // 117 to 129 and rcDel from 134 to 146.
            menu.m_bmpRight.Attach(MakeStrip({kEditColour}, 12, 0, 10));
            menu.m_bmpDel.Attach(MakeStrip({kDeleteColour}, 12, 0, 10));
        }
        Show();
    }
    // The downcast is unchecked. It holds because this menu's rows are tagMenuItemSetPhone
    // records; ask only for ids that were appended, as callers use the result at once.
    tagMenuItemSetPhone* Row(UINT id) { return static_cast<tagMenuItemSetPhone*>(menu.FindItem(id)); }
    // A point on a row's edit or delete button (the buttons are 10 pixels high; the boxes
    // below them are windows of their own).
    CPoint EditAt(UINT id) { return Row(id)->rcRight.TopLeft() + CPoint(5, 4); }
    CPoint DeleteAt(UINT id) { return Row(id)->rcDel.TopLeft() + CPoint(5, 4); }
    void ClickBox(CCheckBoxEx* box)
    {
        ASSERT_NE(box, nullptr);
        // The point is in the box's own client area, about mid-height of a box 15 pixels high. The
        // click goes to the box's window, not to the menu's.
        kit::Click(box->GetSafeHwnd(), 5, 7);
        kit::PumpMessages(60);
    }
};

std::vector<Phone> Phones(int n)
{
    std::vector<Phone> out;
    for (int i = 0; i < n; ++i)
        out.push_back({L"13800000000", UINT(32910 + i), i == 0 ? kPhoneAnswers : 0, i < 3 ? 0 : 1});
    return out;
}

} // namespace

// Heights are computed from the items alone, with no window created. Each case builds a fresh
// menu, appends phones, then separators, then the add row, and compares the sum.
TEST(PhoneMenuSize, SetPhoneRowsAre44HighAndTheAddRowIsCut)
{
    struct Case {
        const char* what;
        int phones;
        bool addRow;
        int separators;
        // Eight rows of 44 make 352, and 6 more give 358. Seven phones with the add row reach the
        // same 358, so there the add row counts in full; three phones with it give 165, which is
        // 17 short of 4 x 44 + 6 = 182. Three separators lift 165 to 168, one pixel each.
        int expect;
    } cases[] = {
        {"three phones and the add row", 3, true, 0, 165},
        {"eight phones", 8, false, 0, 358},
        {"seven phones and the add row", 7, true, 0, 358},
        {"three phones, each with its separator, and the add row", 3, true, 3, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetPhoneMenu menu;
        for (int i = 0; i < c.phones; ++i)
            menu.AppendMenuItem(L"p", 32910 + i, eMenuItemType_Item, 0, 0, 0, L"", -1, 1, 0, kEdit, 0, kDelete);
        for (int i = 0; i < c.separators; ++i)
            menu.AppendMenuItem(L"p", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1, 1, 0, 0, 0, 0);
        if (c.addRow)
            menu.AppendMenuItem(L"新增话机", 32918, eMenuItemType_Item, 0, 0, 0, L"", 1, -1, -1, UINT(-1), -1, UINT(-1));
        EXPECT_EQ(menu.ConfigureMenuHeight(), c.expect);
    }
    // The first id given is the origin of the box ids.
    CSetPhoneMenu menu;
    // The leading separator has id 0 and must not become the origin, so the expected value is the
    // id of the first real item, 32911.
    menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1, -1, 0, 0, 0, 0);
    menu.AppendMenuItem(L"p", 32911, eMenuItemType_Item, 0, 0, 0, L"", -1, 1, 0, 0, 0, 0);
    menu.AppendMenuItem(L"p", 32912, eMenuItemType_Item, 0, 0, 0, L"", -1, 1, 0, 0, 0, 0);
    EXPECT_EQ(menu.GetOriginMenuID(), 32911u);

    // The small-row menus keep the base's heights.
    CDOutPhoneMenu out;
    out.AppendMenuItem(L"a", 1, eMenuItemType_Item, 0, 0, 0, L"", -1, 1, -1, 0);
    out.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1, -1, -1, 0);
    out.AppendMenuItem(L"b", 2, eMenuItemType_Item, 0, 0, 0, L"", -1, 1, -1, 0);
    // Rows here are 22 high, so two of them take 44 of the 51 pixels; the separator and the
    // margins make up the remaining 7.
    EXPECT_EQ(out.ConfigureMenuHeight(), 51);
}

// Checks one phone row's rectangles to the pixel, then the boxes created on them, then which
// buttons are really painted.
TEST(PhoneMenuLayout, RowsButtonsAndBoxes)
{
    PhoneMenu m({{L"13800000000", 32910, kPhoneAnswers, 0}, {L"010-1234", 32911, 0, 1}, AddRow()});
    tagMenuItemSetPhone* first = m.Row(32910);
    // The first row starts 5 pixels down and is 44 high, so the next runs from 49 to 93 with no
    // gap between them.
    EXPECT_EQ(first->rcItem, CRect(0, 5, 160, 49));
    EXPECT_EQ(first->rcDetail, CRect(11, 10, 23, 49));
    // The text starts 5 pixels after the detail image ends, 23 + 5 = 28. The same gap separates
    // the two buttons, 129 + 5 = 134.
    EXPECT_EQ(first->rcText, CRect(28, 10, 160, 49));
    EXPECT_EQ(first->rcRight, CRect(117, 11, 129, 49));
    EXPECT_EQ(first->rcDel, CRect(134, 11, 146, 49));
    EXPECT_EQ(first->rcAnswerBox, CRect(11, 27, 76, 42));
    EXPECT_EQ(first->rcSmsBox, CRect(83, 27, 148, 42));
    EXPECT_EQ(m.Row(32911)->rcItem, CRect(0, 49, 160, 93));

    // The boxes come with the first painting: both on a kind-0 phone, the answer box alone on
    // another kind, none on the add row.
    ASSERT_TRUE(kit::PumpUntil([&] { return first->pAnswerBox != nullptr; }, 1000));
    struct Box {
        CCheckBoxEx* box;
        UINT id;
        const wchar_t* caption;
        int checked;
    } boxes[] = {
        {first->pAnswerBox, 32910 + 100, L"接听来电", 1},
        {first->pSmsBox, 32910 + 201, L"接收短信", 0},
        {m.Row(32911)->pAnswerBox, 32911 + 100, L"接听来电", 0},
    };
    for (const Box& b : boxes) {
        ASSERT_NE(b.box, nullptr);
        // Box ids are offset from the row's id, 100 for the answer box and 201 for the
        // receive-message box: row 32910 gives 33010 and 33111.
        EXPECT_EQ(UINT(b.box->GetDlgCtrlID()), b.id);
        CString caption;
        b.box->GetWindowText(caption);
        EXPECT_EQ(std::wstring(caption.GetString()), b.caption);
        EXPECT_EQ(b.box->GetCheck(), b.checked) << b.id;
        EXPECT_TRUE(b.box->IsWindowEnabled());
    }
    EXPECT_EQ(m.Row(32911)->pSmsBox, nullptr);
    EXPECT_EQ(m.Row(32918)->pAnswerBox, nullptr);

    // The answering phone shows no delete button; the other phone shows both.
    EXPECT_TRUE(m.Shows(m.EditAt(32910).x, m.EditAt(32910).y, kEditColour));
    // Read without waiting, which is sound because the line before has already seen the same row's
    // edit button painted.
    EXPECT_NE(m.At(m.DeleteAt(32910).x, m.DeleteAt(32910).y), kDeleteColour);
    EXPECT_TRUE(m.Shows(m.DeleteAt(32911).x, m.DeleteAt(32911).y, kDeleteColour));
    // No image column in this menu.
    EXPECT_TRUE(m.Shows(8, 100, RGB(255, 255, 255)));
}

// The state is one value for a whole combination, not a sum of independent bits. All rows here are
// of kind 0, so the receive-message box exists in each case, and the two NoSms states only disable
// it.
TEST(PhoneMenuBoxes, StatesSetTheBoxes)
{
    struct Case {
        DWORD state;
        int answer, sms;
        bool smsEnabled;
    } cases[] = {
        {kPhoneAnswers, 1, 0, true},
        {kPhoneReceivesSms, 0, 1, true},
        {kPhoneAnswersAndReceives, 1, 1, true},
        {kPhoneAnswersNoSms, 1, 0, false},
        {kPhoneNeitherNoSms, 0, 0, false},
        {0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PhoneMenu m({{L"13800000000", 32910, c.state, 0}});
        tagMenuItemSetPhone* row = m.Row(32910);
        ASSERT_TRUE(kit::PumpUntil([&] { return row->pSmsBox != nullptr; }, 1000));
        EXPECT_EQ(row->pAnswerBox->GetCheck(), c.answer);
        EXPECT_EQ(row->pSmsBox->GetCheck(), c.sms);
        EXPECT_EQ(row->pSmsBox->IsWindowEnabled() != FALSE, c.smsEnabled);
        // The record keeps the same answer as the window, so both have to be right when the menu
        // opens.
        EXPECT_EQ(row->bSmsBoxEnabled != FALSE, c.smsEnabled);
    }
}

// The steps build on each other: answering moves from 32910 to 32911 and then to 32912, and each
// check relies on the boxes and states left by the click before.
TEST(PhoneMenuBoxes, AnswerBoxesAreOneRadioGroup)
{
    PhoneMenu m({{L"13800000000", 32910, kPhoneAnswers, 0}, {L"13900000000", 32911, 0, 0}, {L"010-1", 32912, 0, 1}, AddRow()});
    ASSERT_TRUE(kit::PumpUntil([&] { return m.Row(32912)->pAnswerBox != nullptr; }, 1000));

    // The checked box clicked again stays checked and sends nothing; the menu stays open.
    m.ClickBox(m.Row(32910)->pAnswerBox);
    // As with a radio button, a click can't leave the group with no phone answering.
    EXPECT_EQ(m.Row(32910)->pAnswerBox->GetCheck(), 1);
    EXPECT_TRUE(m.Heard().empty());
    EXPECT_TRUE(m.menu.IsWindowVisible());

    // Another phone answers: its id to the owner, the old box cleared, both states set.
    m.ClickBox(m.Row(32911)->pAnswerBox);
    using M = std::tuple<UINT, WPARAM, LPARAM>;
    // Exactly one message is expected: the phone that gives up answering is cleared without
    // telling the owner.
    EXPECT_EQ(m.Heard(), std::vector<M>{M(WM_COMMAND, 32911, 0)});
    EXPECT_EQ(m.Row(32911)->pAnswerBox->GetCheck(), 1);
    EXPECT_EQ(m.Row(32910)->pAnswerBox->GetCheck(), 0);
    EXPECT_EQ(m.Row(32911)->dwState, kPhoneAnswers);
    EXPECT_EQ(m.Row(32910)->dwState, 0u);
    EXPECT_TRUE(m.menu.IsWindowVisible());

    // A phone without a receive-message box takes 0x80; the one before, receiving messages,
    // keeps them as 0x20.
    m.Row(32911)->pSmsBox->SetCheck(1);
    m.spy.heard.clear();
    m.ClickBox(m.Row(32912)->pAnswerBox);
    EXPECT_EQ(m.Heard(), std::vector<M>{M(WM_COMMAND, 32912, 0)});
    EXPECT_EQ(m.Row(32912)->dwState, kPhoneAnswersNoSms);
    EXPECT_EQ(m.Row(32911)->dwState, kPhoneReceivesSms);

    // Receive-message boxes: one group of their own.
    m.spy.heard.clear();
    m.ClickBox(m.Row(32910)->pSmsBox);
    // Unlike the answer box, this one reports through its own message, with the row's id in wParam
    // and 1 in lParam for checked. The box cleared on 32911 sends nothing.
    EXPECT_EQ(m.Heard(), std::vector<M>{M(WM_MENUEX_SMSCHECK, 32910, 1)});
    EXPECT_EQ(m.Row(32910)->pSmsBox->GetCheck(), 1);
    EXPECT_EQ(m.Row(32911)->pSmsBox->GetCheck(), 0);
    EXPECT_TRUE(m.menu.IsWindowVisible());
}

// CanDelete is asked for every row, so the cases show how one phone's answer depends on the
// others: its state, the number of phones, and whether another of kind 0 remains.
TEST(PhoneMenuDelete, TheRuleFollowsTheAnsweringPhoneAndTheKinds)
{
    struct Case {
        const char* what;
        std::vector<Phone> phones;
        // One flag per phone, in the same order. With kinds 0 and 2 the first phone is kept as the
        // last of kind 0, while two phones of kind 0 can both go, since either leaves one behind.
        std::vector<bool> deletable;
    } cases[] = {
        {"a single phone", {{L"a", 32910, 0, 1}}, {false}},
        {"the answering phone", {{L"a", 32910, kPhoneAnswers, 1}, {L"b", 32911, 0, 1}}, {false, true}},
        {"0x40 and 0x80 answer too",
         {{L"a", 32910, kPhoneAnswersAndReceives, 1}, {L"b", 32911, kPhoneAnswersNoSms, 1}, {L"c", 32912, 0, 1}},
         {false, false, true}},
        {"the only phone of kind 0", {{L"a", 32910, 0, 0}, {L"b", 32911, 0, 2}}, {false, true}},
        {"two of kind 0", {{L"a", 32910, 0, 0}, {L"b", 32911, 0, 0}}, {true, true}},
        {"the add row is no phone", {{L"a", 32910, 0, 1}, AddRow()}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No strips are attached because the rule is queried directly and no pixel is read.
        PhoneMenu m(c.phones, false);
        for (size_t i = 0; i < c.phones.size(); ++i)
            EXPECT_EQ(m.menu.CanDelete(m.Row(c.phones[i].id)), c.deletable[i]) << i;
    }
}

// A click closes the menu, so each case opens a new one. Expected lists are compared whole, which
// fixes the order of the messages as well as their content.
TEST(PhoneMenuClick, ButtonsRowsAndTheAddRow)
{
    using M = std::tuple<UINT, WPARAM, LPARAM>;
    const std::vector<Phone> two = {{L"13800000000", 32910, kPhoneAnswers, 0}, {L"010-1", 32911, 0, 1}, AddRow()};
    struct Case {
        const char* what;
        std::vector<Phone> phones;
        UINT row;
        int where;  // 0 the edit button, 1 the delete button, 2 the caption
        // A button sends two messages: first WM_MENUEX_ITEMBUTTON with the command and the row's
        // id, then a plain WM_COMMAND with the command alone. Only the first tells which phone is
        // meant.
        std::vector<M> heard;
    } cases[] = {
        {"edit button", two, 32911, 0, {M(WM_MENUEX_ITEMBUTTON, kEdit, 32911), M(WM_COMMAND, kEdit, 0)}},
        {"delete button", two, 32911, 1, {M(WM_MENUEX_ITEMBUTTON, kDelete, 32911), M(WM_COMMAND, kDelete, 0)}},
        {"the answering phone's delete place", two, 32910, 1, {}},
        {"a phone row's caption", two, 32911, 2, {}},
        {"the add row", two, 32918, 2, {M(WM_COMMAND, 32918, 0)}},
        {"a single phone's delete place", {{L"13800000000", 32910, 0, 1}}, 32910, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhoneMenu m(c.phones);
        tagMenuItemSetPhone* row = m.Row(c.row);
        // The caption point is left of the buttons, which start at 117, and above the boxes, which
        // start 22 pixels below the row's top, so the menu itself gets the click.
        const CPoint at = c.where == 0 ? m.EditAt(c.row) : c.where == 1 ? m.DeleteAt(c.row) : CPoint(60, row->rcItem.top + 10);
        m.ClickAt(at.x, at.y);
        EXPECT_EQ(m.Heard(), c.heard);
        // Every click on a row closes the menu.
        EXPECT_FALSE(m.menu.IsWindowVisible());
    }
}

// Switches selection off, on and off again through WM_MENUEX_ENABLE, where lParam carries the
// choice, and checks boxes, hover and clicks against it.
TEST(PhoneMenuSelection, ForbiddenSelectionGreysAndClosesWithoutACommand)
{
    PhoneMenu m({{L"13800000000", 32910, kPhoneAnswers, 0}, {L"010-1", 32911, 0, 1}, AddRow()});
    tagMenuItemSetPhone* row = m.Row(32910);
    ASSERT_TRUE(kit::PumpUntil([&] { return row->pSmsBox != nullptr; }, 1000));
    m.menu.SendMessage(WM_MENUEX_ENABLE, 0, 0);
    // SendMessage returns only after the menu has handled it, so the flag and the boxes can be
    // checked at once.
    EXPECT_FALSE(m.menu.IsCanSelect());
    EXPECT_FALSE(row->pAnswerBox->IsWindowEnabled());
    EXPECT_FALSE(row->pSmsBox->IsWindowEnabled());

    // No tip and no hand over the buttons, no highlight on the add row.
    kit::MouseMove(m.hwnd(), m.EditAt(32911).x, m.EditAt(32911).y);
    // Nothing is expected to change, so there is no condition to wait for; a fixed pump gives a
    // wrong hand cursor the chance to appear.
    kit::PumpMessages(30);
    EXPECT_FALSE(m.menu.IsHandCursor());
    kit::MouseMove(m.hwnd(), 60, m.Row(32918)->rcItem.top + 10);
    kit::PumpMessages(30);
    EXPECT_FALSE(m.Row(32918)->dwState & kMenuItemHot);

    // Allowed again: the boxes come back.
    m.menu.SendMessage(WM_MENUEX_ENABLE, 0, 1);
    EXPECT_TRUE(row->pAnswerBox->IsWindowEnabled());
    EXPECT_TRUE(row->pSmsBox->IsWindowEnabled());
    m.menu.SendMessage(WM_MENUEX_ENABLE, 0, 0);

    for (UINT id : {32911u, 32918u}) {
        SCOPED_TRACE(id);
        // The click in the first pass closes the menu, so each pass shows it again. Nothing clears
        // the spy, so the check covers every message since the menu opened.
        m.menu.MoveToFitPosition1(40, 40);
        kit::PumpMessages(30);
        const CPoint at = id == 32911 ? m.EditAt(id) : CPoint(60, m.Row(id)->rcItem.top + 10);
        m.ClickAt(at.x, at.y);
        EXPECT_TRUE(m.Heard().empty());
        EXPECT_FALSE(m.menu.IsWindowVisible());
    }
}

// One menu is used throughout and the mouse moves from place to place, so each step also checks
// that the tip and cursor of the previous place are gone or replaced.
TEST(PhoneMenuHover, TipsHandAndTheAddRowHighlight)
{
    PhoneMenu m({{L"13800000000", 32910, kPhoneAnswers, 0}, {L"010-1", 32911, 0, 1}, AddRow()});
    CString tip;
    kit::MouseMove(m.hwnd(), m.EditAt(32911).x, m.EditAt(32911).y);
    ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.IsHandCursor(); }, 1000));
    m.menu.GetToolTip().GetText(tip, &m.menu);
    // This tip is the text given with the row when it was appended; the delete button's tip below
    // comes from the menu itself.
    EXPECT_EQ(std::wstring(tip.GetString()), L"编辑");
    // Phone rows are not highlighted.
    EXPECT_EQ(m.menu.GetHotItem(), m.Row(32911));
    EXPECT_FALSE(m.Row(32911)->dwState & kMenuItemHot);

    kit::MouseMove(m.hwnd(), m.DeleteAt(32911).x, m.DeleteAt(32911).y);
    kit::PumpMessages(30);
    m.menu.GetToolTip().GetText(tip, &m.menu);
    EXPECT_EQ(std::wstring(tip.GetString()), L"删除");
    EXPECT_TRUE(m.menu.IsHandCursor());

    // The answering phone has no delete button: no hand there.
    kit::MouseMove(m.hwnd(), m.DeleteAt(32910).x, m.DeleteAt(32910).y);
    kit::PumpMessages(30);
    EXPECT_FALSE(m.menu.IsHandCursor());
    // The tool itself is removed, so the tip of the button visited before can't linger here.
    EXPECT_EQ(m.menu.GetToolTip().GetToolCount(), 0);

    kit::MouseMove(m.hwnd(), 60, m.Row(32918)->rcItem.top + 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return (m.Row(32918)->dwState & kMenuItemHot) != 0; }, 1000));
    EXPECT_FALSE(m.menu.IsHandCursor());
    kit::MouseLeave(m.hwnd());
    // Leaving the window clears the highlight, though no other row has taken it over.
    EXPECT_TRUE(kit::PumpUntil([&] { return !(m.Row(32918)->dwState & kMenuItemHot); }, 1000));
}

// Focus going to a child box must be told apart from focus leaving the menu, because only the
// second closes it and notifies the owner.
TEST(PhoneMenuFocus, ABoxTakingTheFocusKeepsTheMenuOpen)
{
    PhoneMenu m({{L"13800000000", 32910, 0, 0}});
    tagMenuItemSetPhone* row = m.Row(32910);
    ASSERT_TRUE(kit::PumpUntil([&] { return row->pAnswerBox != nullptr; }, 1000));
    row->pAnswerBox->SetFocus();
    kit::PumpMessages(40);
    EXPECT_TRUE(m.menu.IsWindowVisible());
    // Asks the spy itself, as Heard filters this message out.
    EXPECT_TRUE(m.spy.Of(WM_MENUEX_NOTIFY).empty());
    // The menu takes the focus back after a box's click; losing it elsewhere then closes it.
    m.menu.SetFocus();
    kit::PumpMessages(20);
    ::SetFocus(m.spy.hwnd());
    EXPECT_TRUE(kit::PumpUntil([&] { return !m.spy.Of(WM_MENUEX_NOTIFY).empty(); }, 1000));
    EXPECT_FALSE(m.menu.IsWindowVisible());
}

// A submenu is created by its parent menu, so the parent decides its class and, through that, the
// type of its row records.
TEST(PhoneMenuSub, SubMenusAreOfTheMenusOwnClass)
{
    CSetPhoneMenu set;
    CDOutPhoneMenu out;
    CModifyBindPhoneMenu modify;
    set.AppendMenuItem(L"s", 5, eMenuItemType_SubMenu, 0, 0, 0, L"", -1, -1, 0, 0, 0, 0);
    out.AppendMenuItem(L"s", 5, eMenuItemType_SubMenu, 0, 0, 0, L"", -1, -1, -1, 0);
    modify.AppendMenuItem(L"s", 5, eMenuItemType_SubMenu, 0, 0, 0, L"", -1, -1, 0, 0, 0, 0);
    // Each submenu is fetched once and kept, because a second request for the same id returns
    // null, as checked below for the first menu.
    CMenuBase* subs[] = {set.GetSubMenu(5), out.GetSubMenu(5), modify.GetSubMenu(5)};
    EXPECT_TRUE(subs[0] && subs[0]->IsKindOf(RUNTIME_CLASS(CSetPhoneMenu)));
    EXPECT_TRUE(subs[1] && subs[1]->IsKindOf(RUNTIME_CLASS(CDOutPhoneMenu)));
    EXPECT_TRUE(subs[2] && subs[2]->IsKindOf(RUNTIME_CLASS(CModifyBindPhoneMenu)));
    for (CMenuBase* s : subs)
        EXPECT_TRUE(s->IsSubMenu());
    EXPECT_EQ(set.GetSubMenu(5), nullptr);
    // Items appended through the base get the menu's own row record.
    subs[0]->AppendMenuItem(L"x", 7, eMenuItemType_Item, 0, 0, 0, L"", -1);
    // The append goes through a CMenuBase pointer and gives no phone details, so the dynamic cast
    // shows that the menu's own class still made the record.
    EXPECT_NE(dynamic_cast<tagMenuItemSetPhone*>(subs[0]->Items().front()), nullptr);
    subs[1]->AppendMenuItem(L"x", 7, eMenuItemType_Item, 0, 0, 0, L"", -1);
    // A row appended without button details gets -1, the same value the tests pass for a row that
    // has no button.
    EXPECT_EQ(static_cast<tagMenuItemOutPhone*>(subs[1]->Items().front())->nRightImage, -1);
}

// The button appears only under the mouse, so the first part follows hover, tip, cursor and
// command on one menu, and the loop then checks plain row clicks on fresh ones.
TEST(OutPhoneMenu, RowsButtonOnTheHotRowAndTheChoice)
{
    using M = std::tuple<UINT, WPARAM, LPARAM>;
    // Builds three rows: a normal one, a disabled one, and one with no detail image or button.
    // Strips and switches go in before Show, as the first painting needs them.
    auto build = [](Shown<OutMenu>& m) {
        m.menu.AppendMenuItem(L"02588880000", 32921, eMenuItemType_Item, 0, 0, 0, L"Velmor直线号", -1, 0, 0, 32940);
        m.menu.AppendMenuItem(L"02588880001", 32922, eMenuItemType_Item, kMenuItemDisabled, 0, 0, L"企业总机", -1, 2, 0, 32941);
        m.menu.AppendMenuItem(L"购买Velmor号", 32952, eMenuItemType_Item, 0, 0, 0, L"", 1, -1, -1, 0);
        m.menu.SetItemDetailImageList(IDB_VX_STRIP, 15, 3, RGB(255, 0, 255));
        m.menu.EnableItemDetailImage(TRUE);
        m.menu.EnableItemRightControlButton(TRUE);
        m.menu.m_bmpRight.Attach(MakeStrip({kEditColour}, 16, 0, 16));
        m.Show();
    };
    {
        Shown<OutMenu> m;
        build(m);
        EXPECT_EQ(m.menu.GetDetailCellWidth(), 15);
        auto* first = static_cast<tagMenuItemOutPhone*>(m.menu.FindItem(32921));
        EXPECT_EQ(first->rcItem, CRect(0, 3, 160, 25));
        // The detail column is as wide as the cell width of 15 set for the image list, from 27 to
        // 42, and the text follows 5 pixels later at 47.
        EXPECT_EQ(first->rcDetail, CRect(27, 8, 42, 25));
        EXPECT_EQ(first->rcText, CRect(47, 3, 160, 25));
        EXPECT_EQ(first->rcRight, CRect(129, 6, 145, 25));
        // The button shows on the hot row only; over it, the hand.
        const CPoint button = first->rcRight.CenterPoint();
        // With no row hot yet the button must be missing. The check comes before the mouse moves,
        // as the move to (60, 10) makes this row hot.
        EXPECT_NE(m.At(button.x, button.y), kEditColour);
        kit::MouseMove(m.hwnd(), 60, 10);
        ASSERT_TRUE(m.Shows(button.x, button.y, kEditColour));
        EXPECT_FALSE(m.menu.IsHandCursor());
        CString tip;
        m.menu.GetToolTip().GetText(tip, &m.menu);
        EXPECT_EQ(std::wstring(tip.GetString()), L"Velmor直线号");
        kit::MouseMove(m.hwnd(), button.x, button.y);
        ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.IsHandCursor(); }, 1000));
        // A disabled row: no highlight, no tip.
        kit::MouseMove(m.hwnd(), 60, 32);
        kit::PumpMessages(30);
        // The point at height 32 lies in the second row, and a disabled row doesn't become the hot
        // item; the first row loses that place too.
        EXPECT_EQ(m.menu.GetHotItem(), nullptr);
        EXPECT_EQ(m.menu.GetToolTip().GetToolCount(), 0);
        EXPECT_FALSE(m.menu.IsHandCursor());
        // The button's command, and the menu closes.
        kit::MouseMove(m.hwnd(), 60, 10);
        // Makes the first row hot again before the click, as its button is shown only then.
        kit::PumpMessages(20);
        m.ClickAt(button.x, button.y);
        // Only WM_COMMAND with the button's own command arrives here. There is no
        // WM_MENUEX_ITEMBUTTON, unlike the menu with edit and delete buttons.
        EXPECT_EQ(m.Heard(), std::vector<M>{M(WM_COMMAND, 32940, 0)});
        EXPECT_FALSE(m.menu.IsWindowVisible());
    }
    for (UINT id : {32922u, 32952u}) {
        SCOPED_TRACE(id);
        Shown<OutMenu> m;
        build(m);
        // Disabled rows are not excluded from clicks in these menus.
        m.ClickAt(60, m.menu.FindItem(id)->rcItem.top + 10);
        // The disabled row 32922, which took no highlight above, still reports its id when
        // clicked.
        EXPECT_EQ(m.Heard(), std::vector<M>{M(WM_COMMAND, id, 0)});
        EXPECT_FALSE(m.menu.IsWindowVisible());
    }
}

// Both rows have state 0 and differ in the detail index: the one with 0 is the bound row, and that
// alone quiets its delete place.
TEST(ModifyBindPhoneMenu, ButtonsStayOpenAndTheBoundRowKeepsItsDeleteQuiet)
{
    using M = std::tuple<UINT, WPARAM, LPARAM>;
    Shown<ModifyPhones> m;
    m.menu.AppendMenuItem(L"13800000000", 32910, eMenuItemType_Item, 0, 0, 0, L"编辑", -1, 0, 0, kEdit, 0, kDelete);
    m.menu.AppendMenuItem(L"010-1", 32911, eMenuItemType_Item, 0, 0, 0, L"编辑", -1, 1, 0, kEdit, 0, kDelete);
    m.menu.EnableItemDetailImage(TRUE);
    m.menu.EnableItemRightControlButton(TRUE);
    m.menu.m_bmpRight.Attach(MakeStrip({kEditColour}, 16, 0, 16));
    m.menu.m_bmpDel.Attach(MakeStrip({kDeleteColour}, 16, 0, 16));
    m.Show();
    auto* bound = static_cast<tagMenuItemPhone*>(m.menu.FindItem(32910));
    auto* other = static_cast<tagMenuItemPhone*>(m.menu.FindItem(32911));
    // The 16-pixel cells place the edit button from 119 to 135 and, after the usual 5 pixels, the
    // delete button from 140 to 156.
    EXPECT_EQ(bound->rcRight, CRect(119, 6, 135, 25));
    EXPECT_EQ(bound->rcDel, CRect(140, 6, 156, 25));

    // Over the bound row's delete place: no tip, no hand; over the other's: both.
    kit::MouseMove(m.hwnd(), bound->rcDel.CenterPoint().x, bound->rcDel.CenterPoint().y);
    kit::PumpMessages(30);
    EXPECT_FALSE(m.menu.IsHandCursor());
    // The bound row's delete image is painted all the same; only the tip and the hand are
    // withheld.
    EXPECT_TRUE(m.Shows(bound->rcDel.CenterPoint().x, bound->rcDel.CenterPoint().y, kDeleteColour));
    kit::MouseMove(m.hwnd(), other->rcDel.CenterPoint().x, other->rcDel.CenterPoint().y);
    ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.IsHandCursor(); }, 1000));
    CString tip;
    m.menu.GetToolTip().GetText(tip, &m.menu);
    EXPECT_EQ(std::wstring(tip.GetString()), L"删除");

    // Button clicks go to the owner and the menu stays; a click on the bound row's delete
    // place still counts.
    m.ClickAt(other->rcRight.CenterPoint().x, other->rcRight.CenterPoint().y);
    m.ClickAt(bound->rcDel.CenterPoint().x, bound->rcDel.CenterPoint().y);
    // One message for each click, with the command first and the row's id second. No WM_COMMAND
    // follows, and the menu stays open, so both clicks can use the same window.
    EXPECT_EQ(m.Heard(), (std::vector<M>{M(WM_MENUEX_ITEMBUTTON, kEdit, 32911), M(WM_MENUEX_ITEMBUTTON, kDelete, 32910)}));
    EXPECT_TRUE(m.menu.IsWindowVisible());
    // The caption: the row's id, and the menu closes.
    m.ClickAt(60, other->rcItem.top + 10);
    // The list still holds the two button messages, so only the last entry is examined; its wParam
    // is the clicked row's id.
    EXPECT_EQ(std::get<1>(m.Heard().back()), 32911u);
    EXPECT_FALSE(m.menu.IsWindowVisible());
}
