// The self-drawn check box and radio button: clicks, Space, the notification to the parent,
// the dialog group, the mark drawn from a skin record, and the captured background.
#include "CheckBoxEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// In order: unchecked, unchecked hovered, checked, checked hovered, unchecked disabled, checked
// disabled. The red value is (index + 1) * 10, so a pixel names its cell.
const std::vector<COLORREF> kMarkCells = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0),
                                          RGB(40, 0, 0), RGB(50, 0, 0), RGB(60, 0, 0)};

// Creates a real BUTTON child first and subclasses it afterwards, so the control starts from the
// style given here. The returned pointer is only the caller's own object, handed back for
// chaining.
template <class Control>
Control* Attach(Spy& spy, Control& c, DWORD style, int x, int y, int id, int w = 100, int h = 20)
{
    c.SubclassWindow(spy.Child(L"BUTTON", style, x, y, w, h, id, L"Option"));
    return &c;
}

// Sent and not posted, so the key has been handled when this returns. The 1 is the repeat count in
// lParam.
void Press(HWND hwnd, UINT msg, WPARAM key)
{
    ::SendMessageW(hwnd, msg, key, 1);
}

} // namespace

TEST(CheckBoxEx, AttachingMakesItOwnerDrawnAndNotesTheWindow)
{
    Spy spy;
    CCheckBoxEx check;
    CRadioBtnEx radio;
    Attach(spy, check, BS_AUTOCHECKBOX, 10, 10, 201);
    Attach(spy, radio, BS_AUTORADIOBUTTON, 10, 40, 202);
    // 0xB is BS_OWNERDRAW. It replaces the automatic type in the style bits, so toggling and
    // clearing the group become the control's own work.
    EXPECT_EQ(check.GetStyle() & 0xF, 0xBu);
    EXPECT_EQ(radio.GetStyle() & 0xF, 0xBu);
    EXPECT_EQ(check.m_hSkinWnd, check.GetSafeHwnd());
    EXPECT_EQ(radio.m_hSkinWnd, radio.GetSafeHwnd());
}

TEST(CheckBoxEx, ReleaseOutsideLeavesTheStateAndSaysNothing)
{
    Spy spy;
    CCheckBoxEx check;
    Attach(spy, check, BS_AUTOCHECKBOX, 10, 10, 201);
    kit::MouseDown(check.GetSafeHwnd(), 5, 5);
    // (250, 150) is well outside the 100 by 20 control, so the press is cancelled; the capture
    // must be let go all the same.
    kit::MouseUp(check.GetSafeHwnd(), 250, 150);
    kit::PumpMessages(20);
    EXPECT_EQ(check.GetCheck(), 0);
    EXPECT_EQ(spy.Clicks(201), 0);
    EXPECT_EQ(::GetCapture(), nullptr);

    kit::Click(check.GetSafeHwnd(), 5, 5);
    ASSERT_TRUE(kit::PumpUntil([&] { return spy.Clicks(201) == 1; }));
    EXPECT_EQ(check.GetCheck(), 1);
    const Message m = spy.Of(WM_COMMAND).back();
    // A control's WM_COMMAND carries its window handle in lParam, and parents use it to find the
    // sender.
    EXPECT_EQ(HWND(m.lParam), check.GetSafeHwnd());
}

TEST(CheckBoxEx, SpaceHeldTogglesOnceAtKeyUp)
{
    Spy spy;
    CCheckBoxEx check;
    Attach(spy, check, BS_AUTOCHECKBOX, 10, 10, 201);
    // Three key-downs with no key-up between them, as auto-repeat sends them. The control only
    // looks pressed until the key is let go.
    for (int i = 0; i < 3; ++i) {
        Press(check.GetSafeHwnd(), WM_KEYDOWN, VK_SPACE);
        EXPECT_TRUE(check.IsPressed());
    }
    EXPECT_EQ(check.GetCheck(), 0);
    EXPECT_EQ(spy.Clicks(201), 0);
    Press(check.GetSafeHwnd(), WM_KEYUP, VK_SPACE);
    EXPECT_EQ(check.GetCheck(), 1);
    // Sent: heard before the loop runs.
    EXPECT_EQ(spy.Clicks(201), 1);
    // The release ends the pressed look as well, or the next paint would still show it.
    EXPECT_FALSE(check.IsPressed());
    // Other keys do nothing.
    Press(check.GetSafeHwnd(), WM_KEYDOWN, 'A');
    Press(check.GetSafeHwnd(), WM_KEYUP, 'A');
    EXPECT_EQ(check.GetCheck(), 1);
    EXPECT_EQ(spy.Clicks(201), 1);
}

TEST(CheckBoxEx, AnswersTheCheckMessagesWithItsOwnState)
{
    // Dialog code reads and sets a check box by message (IsDlgButtonChecked, CheckDlgButton, a CButton
    // pointer): it must see the state the control draws, not the plain button's own.
    Spy spy;
    CCheckBoxEx check;
    HWND h = Attach(spy, check, BS_AUTOCHECKBOX, 10, 10, 201)->GetSafeHwnd();
    struct Case {
        int set;
    };
    // 2 is the indeterminate state and must be stored as it is. The list ends on 1 so the click
    // further down has a checked box to clear.
    for (const Case& c : {Case{1}, Case{2}, Case{0}, Case{1}}) {
        ::SendMessageW(h, BM_SETCHECK, WPARAM(c.set), 0);
        EXPECT_EQ(check.GetCheck(), c.set);
        EXPECT_EQ(int(::SendMessageW(h, BM_GETCHECK, 0, 0)), c.set);
        // The qualified call skips the control's own GetCheck and asks by BM_GETCHECK, as code
        // holding a plain CButton would.
        EXPECT_EQ(int(static_cast<CButton&>(check).CButton::GetCheck()), c.set);
    }
    // A click is heard through the message too.
    kit::Click(h, 5, 5);
    ASSERT_TRUE(kit::PumpUntil([&] { return spy.Clicks(201) == 1; }));
    EXPECT_EQ(int(::SendMessageW(h, BM_GETCHECK, 0, 0)), BST_UNCHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(spy.hwnd(), 201), UINT(BST_UNCHECKED));
    ::CheckDlgButton(spy.hwnd(), 201, BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    // Still the one click from above: setting the state by message must not notify the parent.
    EXPECT_EQ(spy.Clicks(201), 1);
}

TEST(RadioBtnEx, CheckedRadioClickedStaysCheckedAndStillNotifies)
{
    Spy spy;
    CRadioBtnEx radio;
    Attach(spy, radio, BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 301);
    radio.SetCheck(1);
    kit::Click(radio.GetSafeHwnd(), 5, 5);
    ASSERT_TRUE(kit::PumpUntil([&] { return spy.Clicks(301) >= 1; }));
    // Pumps on after the first notification, so that a second one would be counted too.
    kit::PumpMessages(20);
    EXPECT_EQ(radio.GetCheck(), 1);
    EXPECT_EQ(spy.Clicks(301), 1);
}

TEST(RadioBtnEx, ChoosingOneClearsItsDialogGroupOnly)
{
    Spy spy;
    CRadioBtnEx a, b, c, other;
    // WS_GROUP opens a group that runs until the next control with that style: a, b and c belong
    // together, and other starts a new one.
    Attach(spy, a, BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 301);
    Attach(spy, b, BS_AUTORADIOBUTTON, 10, 35, 302);
    Attach(spy, c, BS_AUTORADIOBUTTON, 10, 60, 303);
    Attach(spy, other, BS_AUTORADIOBUTTON | WS_GROUP, 10, 85, 304);
    // SetCheck leaves the neighbours alone, so all four can be checked at once. Clearing the group
    // is a separate step.
    for (CRadioBtnEx* r : {&a, &b, &c, &other})
        r->SetCheck(1);
    b.UncheckOtherRadios();
    EXPECT_EQ(a.GetCheck(), 0);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(c.GetCheck(), 0);
    EXPECT_EQ(other.GetCheck(), 1);

    // Space on c: c checked, the rest of the group cleared, one notification.
    Press(c.GetSafeHwnd(), WM_KEYDOWN, VK_SPACE);
    Press(c.GetSafeHwnd(), WM_KEYUP, VK_SPACE);
    EXPECT_EQ(c.GetCheck(), 1);
    // b was the one left checked, so it shows that Space cleared the group.
    EXPECT_EQ(b.GetCheck(), 0);
    EXPECT_EQ(spy.Clicks(303), 1);
}

TEST(CheckMarks, SkinRecordMarkFollowsCheckHoverAndDisabled)
{
    FakeSkin skin;
    Spy spy;
    CCheckBoxEx check;
    CRadioBtnEx radio;
    Attach(spy, check, BS_AUTOCHECKBOX, 10, 10, 201);
    Attach(spy, radio, BS_AUTORADIOBUTTON, 10, 40, 202);
    FakeSkin::Install(check, eSRT_CheckBox, skin.CheckBox(kMarkCells));
    FakeSkin::Install(radio, eSRT_RadioBox, skin.RadioBox(kMarkCells));
    // One state of the control, and the index of the cell in kMarkCells that has to appear.
    struct Case {
        int check;
        bool hover;
        UINT itemState;
        int cell;  // -1: no mark
    };
    // Enabled, the cell is check * 2 plus 1 when hovered, for check 0 and 1. Disabled, hover no
    // longer counts: unchecked gives 4, anything else 5. So the indeterminate 2 shows the checked
    // mark when disabled and none when enabled.
    const Case cases[] = {
        {0, false, 0, 0}, {0, true, 0, 1}, {1, false, 0, 2}, {1, true, 0, 3},
        {0, true, ODS_DISABLED, 4}, {1, false, ODS_DISABLED, 5}, {2, false, ODS_DISABLED, 5},
        {2, false, 0, -1},
    };
    for (const Case& c : cases) {
        check.SetCheck(c.check);
        radio.SetCheck(c.check);
        if (c.hover) {
            check.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
            radio.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        } else {
            // The controls are reused from case to case, so a hover left by the one before has to
            // be ended.
            check.SendMessage(WM_MOUSELEAVE);
            radio.SendMessage(WM_MOUSELEAVE);
        }
        for (CButton* b : {static_cast<CButton*>(&check), static_cast<CButton*>(&radio)}) {
            // DrawItem is called directly on a fresh white surface, so neither window painting nor
            // the case before can affect the result.
            Surface s(100, 20, RGB(255, 255, 255));
            DRAWITEMSTRUCT dis{};
            dis.hDC = s.dc.GetSafeHdc();
            dis.rcItem = CRect(0, 0, 100, 20);
            dis.itemState = c.itemState;
            b->DrawItem(&dis);
            // The mark's top-left: x 0 (check) or 1 (radio), y (20 - 12) / 2 - 1 = 3.
            const int x = b == &check ? 0 : 1;
            // The probe lies 5 pixels inside the mark in both directions, so it hits the cell and
            // not its edge. Without a mark, the test rules out the checked cell's colour, 30.
            if (c.cell < 0)
                EXPECT_NE(s.At(x + 5, 8), RGB(30, 0, 0));
            else
                EXPECT_EQ(s.At(x + 5, 8), kMarkCells[c.cell]) << c.check << c.hover << c.itemState;
        }
    }
}

TEST(CheckMarks, MarkAndTextPlaceFollowTheStyle)
{
    struct Case {
        DWORD style;
        CRect check, radio;
    };
    const CRect r(0, 0, 100, 30);
    // The check mark is 14 by 12, the radio mark 12 by 12. Centred in height 30 the top is (30 -
    // 12) / 2 - 1 = 8; at the bottom it is 30 - 12 - 3 = 15. BS_LEFTTEXT moves the mark flush to
    // the right edge: 100 - 14 = 86 and 100 - 12 = 88. BS_VCENTER is BS_TOP and BS_BOTTOM
    // together, so a test of one bit alone would misplace it.
    const Case cases[] = {
        {0, {0, 8, 14, 20}, {1, 8, 13, 20}},
        {BS_LEFTTEXT, {86, 8, 100, 20}, {88, 8, 100, 20}},
        {BS_TOP, {0, 1, 14, 13}, {1, 1, 13, 13}},
        {BS_BOTTOM, {0, 15, 14, 27}, {1, 15, 13, 27}},
        {BS_VCENTER, {0, 8, 14, 20}, {1, 8, 13, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCheckBoxEx::MarkRect(r, c.style), c.check) << std::hex << c.style;
        EXPECT_EQ(CRadioBtnEx::MarkRect(r, c.style), c.radio) << std::hex << c.style;
    }
}

TEST(CheckBoxEx, FirstCaptureIsKeptAfterAMove)
{
    Spy spy;
    // The parent: red on the left half, blue on the right.
    spy.paint = [](CDC* dc, const CRect& rc) {
        dc->FillSolidRect(0, 0, rc.Width() / 2, rc.Height(), RGB(220, 0, 0));
        dc->FillSolidRect(rc.Width() / 2, 0, rc.Width() - rc.Width() / 2, rc.Height(), RGB(0, 0, 220));
    };
    ::InvalidateRect(spy.hwnd(), nullptr, TRUE);
    // The parent must have painted its colours before the control captures them as its background.
    kit::PumpMessages(30);
    CCheckBoxEx check;
    check.SetTextColor(RGB(0, 0, 0));
    Attach(spy, check, BS_AUTOCHECKBOX, 20, 20, 201, 60, 20);
    // With no caption, the pixel at x = 40 is pure background: the mark ends at 14.
    check.SetWindowText(L"");
    ::InvalidateRect(check.GetSafeHwnd(), nullptr, TRUE);
    ASSERT_TRUE(kit::PumpUntil([&] { return check.IsCaptured(); }));
    ASSERT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(check.GetSafeHwnd(), 40, 10) == RGB(220, 0, 0); }));

    check.MoveWindow(300, 20, 60, 20);
    ::InvalidateRect(check.GetSafeHwnd(), nullptr, TRUE);
    kit::PumpMessages(50);
    // Still red at the new place: the background taken at the first paint is reused, not captured
    // again.
    EXPECT_EQ(kit::SurfacePixel(check.GetSafeHwnd(), 40, 10), RGB(220, 0, 0));

    // With the transparent mode off it fills with its background colour instead.
    check.SetTransBkgndMode(FALSE);
    check.SetBkgndColor(RGB(0, 200, 0));
    ::InvalidateRect(check.GetSafeHwnd(), nullptr, TRUE);
    EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(check.GetSafeHwnd(), 40, 10) == RGB(0, 200, 0); }));
}

TEST(RadioBtnEx, RegionIsSetOncePerSizeSoRepaintsComeToRest)
{
    Spy spy;
    CRadioBtnEx radio;
    Attach(spy, radio, BS_AUTORADIOBUTTON, 10, 10, 301);
    // Setting a window region can itself cause a repaint. Done on each paint it would never
    // settle, so three forced repaints must leave the count at one.
    for (int i = 0; i < 3; ++i) {
        ::InvalidateRect(radio.GetSafeHwnd(), nullptr, TRUE);
        kit::PumpMessages(20);
    }
    EXPECT_TRUE(radio.IsCaptured());
    EXPECT_EQ(radio.RegionSets(), 1);
    // The same position with a new size, so the size alone is what calls for a second region.
    radio.MoveWindow(10, 10, 120, 24);
    ::InvalidateRect(radio.GetSafeHwnd(), nullptr, TRUE);
    kit::PumpMessages(30);
    EXPECT_EQ(radio.RegionSets(), 2);
}
