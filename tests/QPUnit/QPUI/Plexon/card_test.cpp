// The member card with a spy page: the caption, dial and number-edit rules, the notices and
// their packets, the phone list, the layout per mode, and the close button's visibility.
#include "MultiCallItemCtrl.h"
#include "Plain.h"
#include "plexon_test_util.h"

#include "com/unknown.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// A contact object that counts its references.
struct FakeContact : IUnknown {
    // The count starts at 1, the one reference a test hands over to the card. Release only counts
    // down and deletes nothing, because the object lives on the test's stack and its count is read
    // afterwards.
    int refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
};

// The number is copied out of the packet while the notice is being handled, so a test can compare
// it later without touching the packet again.
struct Sent {
    UINT code;
    std::wstring number;
};

// The spy is declared before the card because the card needs the spy's window as its parent. The
// notice handler keeps a pointer to this object, so a Page must stay where it was built and not be
// copied or moved.
struct Page {
    Spy spy{{WM_MCITEM_NOTIFY}, 300, 200};
    CVLMultiCallItemCtrl card;
    std::vector<Sent> notices;
    Page()
    {
        // Every notice is checked as it arrives: the packet must repeat the code given in wParam
        // and name this card's window. Tests therefore only compare codes and numbers.
        spy.onNotice = [this](const Notice& n) {
            auto* packet = reinterpret_cast<tagMCItemNotify*>(n.lParam);
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ(packet->nCode, UINT(n.wParam));
            EXPECT_EQ(packet->hCard, card.GetSafeHwnd());
            notices.push_back({UINT(n.wParam), packet->szNumber});
        };
        EXPECT_TRUE(card.CreateCtrl(spy.wnd(), 1));
        // With this size the card has the 115 by 104 client area that the layout test uses, so the
        // rectangles listed there also tell where a click lands on this card.
        card.MoveWindow(10, 10, 115, 104);
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return card.GetSafeHwnd(); }
    // The command is sent, not posted, so notices the card sends while handling it are already in
    // the list when this returns.
    void Command(UINT id) { card.SendMessage(WM_COMMAND, id, 0); }
    std::vector<UINT> Codes() const
    {
        // Keeps the order of arrival and drops the numbers, so one comparison checks both which
        // codes came and their sequence.
        std::vector<UINT> out;
        for (const Sent& s : notices)
            out.push_back(s.code);
        return out;
    }
};

} // namespace

TEST(MemberCard, CaptionClickInModeTwoNotifiesANamedMemberOrOpensTheEdit)
{
    Page p;
    p.card.SetWorkMode(2);
    p.card.SetCtrlText(L"张三", L"13800138000");
    // In mode 2 an ordinary card's caption covers (8, 82) to (85, 100), so (20, 90) lies on it.
    kit::Click(p.hwnd(), 20, 90);  // on the caption
    kit::PumpMessages(30);
    // This has to be an assertion that stops the test, since the next line reads the first notice.
    ASSERT_EQ(p.Codes(), std::vector<UINT>{MCN_CHANGE_NUMBER});
    EXPECT_EQ(p.notices[0].number, L"13800138000");
    EXPECT_EQ(p.card.GetWorkMode(), 2u);
    EXPECT_FALSE(p.card.NumberEdit().IsWindowVisible());

    p.notices.clear();
    // Only the name is taken away; the number stays. Without a name the input command opens the
    // edit and sends no notice, where the named member above got a notice and kept its mode.
    p.card.SetCtrlText(L"", L"13800138000");
    p.Command(CVLMultiCallItemCtrl::CMD_INPUT);
    kit::PumpMessages(30);
    EXPECT_TRUE(p.notices.empty());
    EXPECT_EQ(p.card.GetWorkMode(), 1u);
    EXPECT_TRUE(p.card.NumberEdit().IsWindowVisible());
    CString text;
    p.card.NumberEdit().GetWindowText(text);
    EXPECT_EQ(text, CString(L"13800138000"));
    int start = -1, end = -1;
    // The edit opens with the card's number filled in and all 11 digits selected, so the first key
    // typed replaces the whole number.
    p.card.NumberEdit().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 11);
    // The edit must report to the card itself, because that is how the card learns that the number
    // entry has ended.
    EXPECT_EQ(p.card.NumberEdit().GetNotifyWnd(), p.hwnd());
}

TEST(MemberCard, DialInNumberEntryChecksTheText)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* tip;      // null: no tip
        std::vector<UINT> codes;
    };
    // An empty text and a text with a letter are refused, each with its own tip. Digits mixed with
    // hyphens, blanks or a plus sign are accepted, and an accepted text sends the number first and
    // the dial second.
    const Case cases[] = {
        {L"", L"请输入电话号码", {}},
        {L"1380013a", L"号码输入不正确", {}},
        {L"138-0013 8000", nullptr, {MCN_NUMBER, MCN_DIAL}},
        {L"+86 10 1234", nullptr, {MCN_NUMBER, MCN_DIAL}},
    };
    for (const Case& c : cases) {
        // A new page per case, because a dial changes the card's state and adds to the notices.
        Page p;
        p.Command(CVLMultiCallItemCtrl::CMD_INPUT);  // mode 0 -> number entry
        ASSERT_EQ(p.card.GetWorkMode(), 1u);
        p.card.NumberEdit().SetWindowText(c.text);
        p.Command(CVLMultiCallItemCtrl::CMD_DIAL);
        EXPECT_EQ(p.Codes(), c.codes) << CString(c.text).GetString();
        if (c.tip) {
            EXPECT_EQ(p.card.GetTipText(), CString(c.tip));
            // A refusal shows its tip in red and sends nothing, so the expected code list of these
            // cases is empty.
            EXPECT_EQ(p.card.Model().m_crTip, RGB(255, 0, 0));
            EXPECT_TRUE(p.card.Model().m_bTipShown);
        } else {
            // Both notices carry the text exactly as typed: "138-0013 8000" keeps its hyphen and
            // its blank.
            for (const Sent& s : p.notices)
                EXPECT_EQ(s.number, std::wstring(c.text));
        }
    }
    // Outside number entry the dial only sends code 2.
    Page p;
    // The same dial command in mode 2 takes the number from the card, not from the edit, so the
    // text check is not involved and no number notice comes first.
    p.card.SetWorkMode(2);
    p.card.SetCtrlText(L"", L"95566");
    p.Command(CVLMultiCallItemCtrl::CMD_DIAL);
    EXPECT_EQ(p.Codes(), std::vector<UINT>{MCN_DIAL});
}

TEST(MemberCard, ALetterTypedIntoACardHoldingAContactEmptiesIt)
{
    Page p;
    FakeContact contact;
    // Number entry is opened while the card is still empty. The member's name, contact, id and
    // phone are filled in afterwards, so that each can be seen to disappear.
    p.Command(CVLMultiCallItemCtrl::CMD_INPUT);
    p.card.SetCtrlText(L"李四", L"010-1234");
    // The pointer is stored directly, without AddRef, so the card takes over the contact's initial
    // reference. One release by the card brings the count from 1 to 0.
    p.card.GetItemMCData().pContact = &contact;
    p.card.SetMemberId(7);
    p.card.AddPhoneNumber(L"86", L"10", L"1234", L"", 1);
    // Setting the text from code reaches the card like typing does, and the reaction is complete
    // when the call returns. That is why no messages are pumped before the checks.
    p.card.NumberEdit().SetWindowText(L"010-1234a");
    // One close notice goes out, and the card falls back to mode 0 with member id -1, no phones,
    // no contact and empty texts.
    EXPECT_EQ(p.Codes(), std::vector<UINT>{MCN_CLOSE});
    EXPECT_EQ(p.card.GetWorkMode(), 0u);
    EXPECT_EQ(p.card.GetMemberId(), -1);
    EXPECT_EQ(p.card.GetPhoneListPtr().GetCount(), 0);
    EXPECT_EQ(p.card.GetItemMCData().pContact, nullptr);
    EXPECT_EQ(contact.refs, 0) << "the card's reference is released";
    CString name, number;
    p.card.GetCtrlText(name, number);
    EXPECT_TRUE(name.IsEmpty() && number.IsEmpty());

    // Digits alone change nothing for a named contact.
    FakeContact other;
    p.notices.clear();
    // The card is given a second contact after it was emptied, so the following checks depend on
    // the contact and not on what the first half left behind.
    p.card.GetItemMCData().pContact = &other;
    p.card.NumberEdit().SetWindowText(L"12345");
    EXPECT_TRUE(p.notices.empty());
    // A stranger's number edited to another number drops the member.
    p.card.GetItemMCData().nContactType = 0;
    // The text is again digits only. With contact type 0, going from 12345 to 123456 is enough to
    // send the close notice.
    p.card.NumberEdit().SetWindowText(L"123456");
    EXPECT_EQ(p.Codes(), std::vector<UINT>{MCN_CLOSE});
}

TEST(MemberCard, NumberEditFocusLossEntersTheNumber)
{
    Page p;
    // A second child of the parent gives the focus somewhere to go. It starts at x 200, clear of
    // the card, which ends at x 125.
    HWND other = p.spy.Child(L"BUTTON", BS_PUSHBUTTON, 200, 10, 40, 20, 9);
    p.Command(CVLMultiCallItemCtrl::CMD_INPUT);
    p.card.NumberEdit().SetWindowText(L"95566");
    ::SetFocus(other);
    // The relayout that hides the edit is posted, so without pumping the edit would still be
    // visible at the last check.
    kit::PumpMessages(40);
    // Leaving the edit enters the number and moves the card from mode 1 to mode 2, but it does not
    // dial: MCN_DIAL is absent.
    EXPECT_EQ(p.Codes(), std::vector<UINT>{MCN_NUMBER});
    EXPECT_EQ(p.notices[0].number, L"95566");
    EXPECT_EQ(p.card.GetWorkMode(), 2u);
    EXPECT_FALSE(p.card.NumberEdit().IsWindowVisible()) << "the posted relayout hides the edit";
}

TEST(MemberCard, ButtonsAndRightClickSendTheirCodes)
{
    Page p;
    p.Command(CVLMultiCallItemCtrl::CMD_HANGUP);
    p.Command(CVLMultiCallItemCtrl::CMD_TALK);
    p.Command(CVLMultiCallItemCtrl::CMD_ADD);
    p.Command(CVLMultiCallItemCtrl::CMD_CLOSE);
    // The administrator command sends no notice, so five commands give four codes.
    p.Command(CVLMultiCallItemCtrl::CMD_ADMIN);
    // Sent, not posted: each is heard before the command returns.
    EXPECT_EQ(p.Codes(), (std::vector<UINT>{MCN_HANGUP, MCN_TALK_CONTROL, MCN_ADD_CONTACT, MCN_CLOSE}));
    // The point lies in the card's inner area, (8, 8) to (108, 78), away from the caption and the
    // buttons below it.
    kit::Click(p.hwnd(), 50, 40, Qt::RightButton);
    kit::PumpMessages(20);
    EXPECT_EQ(p.Codes().back(), UINT(MCN_RIGHT_CLICK));

    // An image button posts its command on the press; a second press takes the look off.
    p.notices.clear();
    p.card.SetWorkMode(3);
    // The rectangle is read after the mode is set, because the hang-up button's place depends on
    // the mode; mode 4 puts it further left to make room for the talk button.
    const CRect hangup = p.card.GetLayout().hangup;
    kit::MouseDown(p.hwnd(), hangup.left + 3, hangup.top + 3);
    kit::PumpMessages(20);
    // Checked before the mouse button is released: the press alone has to produce the one hang-up
    // notice.
    EXPECT_EQ(p.Codes(), std::vector<UINT>{MCN_HANGUP});
    kit::MouseUp(p.hwnd(), hangup.left + 3, hangup.top + 3);
}

TEST(MemberCard, LongNumbersAreCutToThePacket)
{
    Page p;
    p.card.SetWorkMode(2);
    // Mode 2 dials without checking the text, so the 80 digits reach the packet step. They are cut
    // to the first 63, and the call still goes out.
    p.card.SetCtrlText(L"", CString(std::wstring(80, L'9').c_str()));
    p.Command(CVLMultiCallItemCtrl::CMD_DIAL);
    ASSERT_EQ(p.notices.size(), 1u);
    EXPECT_EQ(p.notices[0].number, std::wstring(63, L'9'));
}

TEST(MemberCard, DefaultPhoneIndexFallsBackToTheFirstOrNone)
{
    struct Case {
        int stored, phones, expected;
    };
    // A stored index counts while it is at least 0 and below the number of phones, so 1 of 2 stays
    // 1. Otherwise the result is 0 when there are phones, as for 3 of 2 or -2 of 1, and -1 when
    // there are none.
    for (const Case& c : {Case{3, 2, 0}, Case{3, 0, -1}, Case{1, 2, 1}, Case{-2, 1, 0}, Case{0, 0, -1}}) {
        CVLMultiCallCardModel model;
        for (int i = 0; i < c.phones; ++i)
            model.m_phones.AddPhone(tagPhoneInfo{i, L"86", L"10", L"1234", L""});
        model.m_nDefaultPhone = c.stored;
        EXPECT_EQ(model.GetDefaultPhoneIndex(), c.expected) << c.stored << " of " << c.phones;
    }
    CPhonePtrList list;
    // An index outside the list gives null, so callers can pass on a default index of -1 and test
    // the result.
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(MemberCardLayout, PartsPerModeForOrdinaryAndAdministratorCards)
{
    const CRect client(0, 0, 115, 104);
    struct Case {
        UINT mode;
        BOOL admin;
        const wchar_t* captionTool;  // null: none
        bool edit, dial, hangup, talk;
        CRect caption;
    };
    // Ordinary cards give the caption the full width up to 108 and take 23 pixels from its right
    // end for each button: 85 with one button, 62 with two. In mode 1 the edit replaces the
    // caption, whose rectangle is empty. An administrator card keeps its caption at 28 to 92 in
    // modes 2 to 4 and offers at most the hang-up button.
    const Case cases[] = {
        {0, FALSE, L"号码输入", false, false, false, false, {8, 82, 108, 100}},
        {1, FALSE, nullptr, true, true, false, false, {}},
        {2, FALSE, L"更改呼叫号码", false, true, false, false, {8, 82, 85, 100}},
        {3, FALSE, L"参会方", false, false, true, false, {8, 82, 85, 100}},
        {4, FALSE, L"参会方", false, false, true, true, {8, 82, 62, 100}},
        {2, TRUE, nullptr, false, false, false, false, {28, 82, 92, 100}},
        {3, TRUE, nullptr, false, false, true, false, {28, 82, 92, 100}},
        {4, TRUE, nullptr, false, false, true, false, {28, 82, 92, 100}},
    };
    for (const Case& c : cases) {
        CVLMultiCallCardModel model;
        model.m_nMode = c.mode;
        model.m_bAdmin = c.admin;
        // The layout comes from the model and a client rectangle alone, so no window is needed
        // here.
        const CMCItemLayout l = model.Layout(client);
        const std::string name = std::to_string(c.mode) + (c.admin ? " admin" : " ordinary");
        EXPECT_EQ(l.inner, CRect(8, 8, 108, 78)) << name;
        EXPECT_EQ(l.editShown != FALSE, c.edit) << name;
        EXPECT_EQ(l.dialShown != FALSE, c.dial) << name;
        EXPECT_EQ(l.hangupShown != FALSE, c.hangup) << name;
        EXPECT_EQ(l.talkShown != FALSE, c.talk) << name;
        EXPECT_EQ(l.caption, c.caption) << name;
        // The tip's presence is checked by count first, because at() throws for a missing entry.
        EXPECT_EQ(l.tools.count(MCT_CAPTION) != 0, c.captionTool != nullptr) << name;
        if (c.captionTool)
            EXPECT_EQ(l.tools.at(MCT_CAPTION), CString(c.captionTool)) << name;
        EXPECT_EQ(l.tools.count(MCT_ADMIN) != 0, c.admin != FALSE) << name;
    }
    CVLMultiCallCardModel model;
    // With two buttons the talk button takes the right-hand place, 85 to 108, and the hang-up
    // button moves left to 62.
    model.m_nMode = 4;
    EXPECT_EQ(model.Layout(client).hangup, CRect(62, 82, 85, 100));
    EXPECT_EQ(model.Layout(client).talk, CRect(85, 82, 108, 100));
    EXPECT_EQ(model.Layout(client).tools.at(MCT_TALK), CString(L"会议禁言"));
    // The talk button's tip names what a click would do, so changing the conference mode swaps the
    // text while the button stays the same.
    model.SetConfMode(1);
    EXPECT_EQ(model.Layout(client).tools.at(MCT_TALK), CString(L"会议发言"));
    model.m_nMode = 3;
    model.m_bAdmin = TRUE;
    EXPECT_EQ(model.Layout(client).tools.at(MCT_HANGUP), CString(L"挂断接听话机"));
}

TEST(MemberCard, CloseButtonShowsOnlyOnAHoveredOrdinaryCardInModeTwo)
{
    // The close button's middle pixel: the cross of bitmap 1003.
    const COLORREF cross = RGB(43, 82, 113);
    struct Case {
        BOOL admin;
        UINT mode;
        bool shownWhenHovered;
    };
    // The first case is the one that shows the button. Each of the other two changes a single
    // condition, the administrator flag or the mode.
    for (const Case& c : {Case{FALSE, 2, true}, Case{TRUE, 2, false}, Case{FALSE, 3, false}}) {
        Page p;
        p.card.SetWorkMode(c.mode);
        p.card.SetAdministratorFlag(c.admin);
        p.card.Invalidate();
        kit::PumpMessages(30);
        // The point is worked out once, before the hover, and used for all three readings, so they
        // differ only by the mouse's state.
        const CPoint middle = p.card.GetLayout().close.TopLeft() + CPoint(3, 3);
        EXPECT_NE(Pixel(p.hwnd(), middle.x, middle.y), cross) << "not hovered";
        kit::MouseMove(p.hwnd(), 50, 50);
        kit::PumpMessages(40);
        // The pixel on the screen and the layout's closeShown flag must agree, so both the
        // painting and the state behind it are tested.
        EXPECT_EQ(Pixel(p.hwnd(), middle.x, middle.y) == cross, c.shownWhenHovered) << c.admin << " " << c.mode;
        EXPECT_EQ(p.card.GetLayout().closeShown != FALSE, c.shownWhenHovered);
        // The leave message is sent by hand, so the test does not depend on where the real cursor
        // is.
        p.card.SendMessage(WM_MOUSELEAVE);
        kit::PumpMessages(30);
        EXPECT_NE(Pixel(p.hwnd(), middle.x, middle.y), cross) << "left";
    }
}

TEST(NumberEdit, FocusLostNoticeOnlyWithNotifyOnEnterAlways)
{
    Spy spy({WM_EDIT_NOTIFY});
    spy.Framework();
    HWND other = spy.Child(L"BUTTON", BS_PUSHBUTTON, 200, 10, 40, 20, 9);
    plexon::Plain<CEditEx> edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 150, 34), spy.wnd(), 1024));
    // The edit must have the focus before it can lose it. The pump afterwards delivers a notice
    // that was posted rather than sent.
    auto leave = [&] {
        edit.SetFocus();
        ::SetFocus(other);
        kit::PumpMessages(30);
    };
    edit.SetNotifyWnd(spy.hwnd());
    leave();
    EXPECT_TRUE(spy.Of(WM_EDIT_NOTIFY).empty());
    EXPECT_EQ(edit.GetNotifyWnd(), spy.hwnd()) << "kept for the next notice";

    // The owner set before the first round is still in place, so switching the notice on is the
    // only change.
    edit.EnableNotify(TRUE);
    leave();
    auto heard = spy.Of(WM_EDIT_NOTIFY);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, WPARAM(8));
    EXPECT_EQ(heard[0].lParam, 0);
    EXPECT_EQ(edit.GetNotifyWnd(), nullptr) << "each notice needs a new owner";

    // The notice is off again and the owner is set anew, since the last notice used it up. Enter
    // reports with 13 all the same, where losing the focus reported 8.
    edit.EnableNotify(FALSE);
    edit.SetNotifyWnd(spy.hwnd());
    edit.SetFocus();
    kit::KeyPress(edit.GetSafeHwnd(), Qt::Key_Return);
    kit::PumpMessages(30);
    heard = spy.Of(WM_EDIT_NOTIFY);
    // The spy's record is not cleared between the rounds, so the Enter notice is the second entry.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].wParam, WPARAM(13));
}
