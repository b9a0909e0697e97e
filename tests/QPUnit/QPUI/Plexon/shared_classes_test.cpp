// The skin library's classes as the call windows have them (plain): the dial pad's number field, the
// radio button, the picture control's tip, the prompt edit, the static under its other name,
// the report list, the tips and the phone menu, each with what it does differently here (its
// own pictures and colours whatever skin record it is given, its own tip text, format scope,
// and hiding rules).
#include "CheckBoxEx.h"
#include "DisplayObj.h"
#include "EditEx.h"
#include "ImageReader.h"
#include "ListCtrlEx.h"
#include "MenuEx.h"
#include "NorToolTip.h"
#include "PhoneMenus.h"
#include "Plain.h"
#include "PromptEdit.h"
#include "StaticExEx.h"
#include "TBkgndREdit.h"
#include "ToolTipEx.h"
#include "plexon_test_util.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace pxtest;

namespace {

// Reads through the Windows call rather than the wrapper class, so it shows what other code would
// see. At most 255 characters come back, and the zeroed buffer makes a failed call read as an
// empty string.
std::wstring Text(HWND hwnd)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(hwnd, buf, 256);
    return buf;
}

// RDW_UPDATENOW has the paint done before the call returns, and RDW_FRAME includes the non-client
// border, which WindowPixel reads. The pump afterwards lets messages posted meanwhile be handled
// before a pixel is checked.
void Repaint(HWND hwnd)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    kit::PumpMessages(30);
}

// A window DC has its origin at the outer corner of the window, so x = 0 is the border itself. A
// client DC would start inside the border and could not see the frame.
COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    HDC dc = ::GetWindowDC(hwnd);
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return c;
}

// --- the dial pad's number field ---------------------------------------------------------------

class NumberField : public ::testing::Test {
protected:
    Spy spy{{WM_COMMAND}};
    // Must stay declared after spy: members are initialised in declaration order, and this one
    // calls spy.Child.
    HWND field = spy.Child(RICHEDIT_CLASSW, 0, 20, 20, 240, 40, 302);
    plexon::Plain<CTBkgndREdit> edit;
    void SetUp() override { ASSERT_TRUE(edit.AttachCtrl(field)); }
    // The field reaches the object through its user data: it goes first.
    void TearDown() override { ::DestroyWindow(field); }
    // Leaves the whole text selected as a side effect. A test that needs a caret position has to
    // set it after this call.
    CHARFORMAT2 FormatOfAll()
    {
        CHARFORMAT2 cf;
        ::SendMessageW(field, EM_SETSEL, 0, -1);
        ::SendMessageW(field, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }
};

TEST_F(NumberField, OnlyNumberCharactersComeThroughTyping)
{
    ::SetFocus(field);
    // The letters, the dot, the slash, the comma and the Chinese numeral are dropped one by one.
    // Digits, minus, blank, star, hash and plus stay, which leaves ten characters.
    for (wchar_t ch : std::wstring(L"a1B2-3 *#+x.9/五,0"))
        ::SendMessageW(field, WM_CHAR, WPARAM(ch), 1);
    EXPECT_EQ(Text(field), L"12-3 *#+90");
    // Ten characters were accepted, so the caret stands after the last of them. Rejected ones must
    // not advance it.
    EXPECT_EQ(edit.GetInsertPos(), 10);
}

TEST_F(NumberField, PasteGoesInWholeAtTheRememberedCaretOrNotAtAll)
{
    // With the caret at 2, 123 splits 4567 into 45 and 67 and gives 4512367. At 4 the result would
    // be 4567123, so the table also tells which caret was used. For 12a even the valid digits 1
    // and 2 must stay out.
    const struct {
        const char* rule;
        QString clipboard;
        const wchar_t* after;
    } cases[] = {
        {"a number goes in at the caret", QStringLiteral("123"), L"4512367"},
        {"a letter spoils the whole paste", QStringLiteral("12a"), L"4567"},
    };
    for (const auto& c : cases) {
        // Each case starts from the same text, since the first paste changes it.
        edit.SetRichEditText(L"4567");
        // The caret is remembered when the field loses the focus and put back when it returns.
        ::SetFocus(field);
        ::SendMessageW(field, EM_SETSEL, 2, 2);
        ::SetFocus(spy.hwnd());
        ::SendMessageW(field, EM_SETSEL, 4, 4);
        ::SetFocus(field);
        QGuiApplication::clipboard()->setText(c.clipboard);
        // The paste goes through the Ctrl+V key path, so the field's own key handling decides what
        // gets in; sending text directly would bypass it.
        kit::KeyPress(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(field), c.after) << c.rule;
    }
}

TEST_F(NumberField, NumberFormatGoesOnTheNewTextAndKeysLeaveTheRestAlone)
{
    edit.SetRichEditText(L"123");
    CHARFORMAT2 cf = FormatOfAll();
    // Rich edit heights are in twips, twenty to a point, so 400 is a 20 point font.
    EXPECT_EQ(cf.yHeight, 400);
    EXPECT_EQ(cf.crTextColor, RGB(1, 102, 187));
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_EQ(std::wstring(cf.szFaceName), L"Arial Rounded MT");

    // Text the owner coloured otherwise keeps its colour through the keys.
    CHARFORMAT2 red;
    // The mask limits the change to the colour, so face, height and weight stay. The effects must
    // be zero because CFE_AUTOCOLOR there would make the control ignore crTextColor.
    red.dwMask = CFM_COLOR;
    red.dwEffects = 0;
    red.crTextColor = RGB(200, 0, 0);
    ::SendMessageW(field, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&red));
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 1, 1);
    // Right and Home only move the caret. If the key handling put the number format back on the
    // whole text, the red would turn into the blue checked above.
    kit::KeyPress(field, Qt::Key_Right);
    kit::KeyPress(field, Qt::Key_Home);
    EXPECT_EQ(FormatOfAll().crTextColor, RGB(200, 0, 0));
}

// --- the radio button ------------------------------------------------------------------------

TEST(PlexonRadio, MarksComeFromItsOwnStripWhateverRecordItHolds)
{
    Spy spy;
    spy.Framework();
    plexon::Plain<CRadioBtnEx> plain, recorded;
    ASSERT_TRUE(plain.Create(L"关机", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, CRect(10, 10, 100, 30),
                             spy.wnd(), 366));
    // WS_GROUP on both buttons puts each in a group of its own. An automatic radio button clears
    // the others of its group when clicked, and here there are none to clear.
    ASSERT_TRUE(recorded.Create(L"占线", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP,
                                CRect(10, 40, 100, 60), spy.wnd(), 367));
    tagRadioBoxResource record;
    ASSERT_TRUE(record.BkImageInUse.LoadBitmapEx(kStrip90));
    // Six states share three cells: k = 0 to 5 gives left edges 0, 30, 60, 0, 30, 60, each cell 12
    // by 12. The record is therefore complete and usable, so ignoring it is a choice of the class
    // and not a result of missing rectangles.
    for (int k = 0; k < 6; ++k)
        record.rcState[k] = CRect(30 * (k % 3), 0, 30 * (k % 3) + 12, 12);
    recorded.InstallSkinResource(eSRT_RadioBox, &record, nullptr);
    CRect client;
    plain.GetClientRect(&client);
    // One point serves both buttons, because both are 90 by 20 and have the same style bits that
    // place the mark.
    const CPoint centre = CRadioBtnEx::MarkRect(client, plain.GetStyle()).CenterPoint();
    // The library's strip: white inside the ring, a blue dot when checked.
    const struct {
        int check;
        COLORREF centre;
    } cases[] = {{0, RGB(255, 255, 255)}, {1, RGB(3, 128, 194)}};
    for (const auto& c : cases) {
        // Both buttons get the same calls in the same order, so the installed record is the only
        // difference between them.
        for (CRadioBtnEx* r : {&plain, &recorded}) {
            r->SetBkgndImage(1058, 6, 1);
            r->SetCheck(c.check);
            Repaint(r->GetSafeHwnd());
        }
        EXPECT_EQ(Pixel(plain.GetSafeHwnd(), centre.x, centre.y), c.centre) << "check " << c.check;
        EXPECT_EQ(Pixel(recorded.GetSafeHwnd(), centre.x, centre.y), c.centre) << "check " << c.check;
    }
    // The main path: a click checks it and tells the parent.
    kit::Click(recorded.GetSafeHwnd(), 5, 5);
    // Waits for the command instead of reading the count at once, so a notice that arrives only
    // while messages are pumped is still counted.
    ASSERT_TRUE(kit::PumpUntil([&] { return spy.Commands(367) == 1; }));
    EXPECT_EQ(recorded.GetCheck(), 1);
}

// --- the picture control -----------------------------------------------------------------------

TEST(PlexonImageCtrl, TipShowsTheOwnersTextNotTheWindowText)
{
    Spy spy;
    plexon::Plain<CImageCtrl> bar;
    // The window text is deliberately different from the tip text, so a tip that fell back on the
    // window text would read "panel".
    ASSERT_TRUE(bar.Create(L"panel", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 18, 50), spy.wnd(), 220));
    bar.SetBkgndBitmap(1042);
    bar.EnableTransBkgndMode(TRUE);
    bar.SetTipText(L"隐藏");
    // The tool tip is looked at only after a mouse move, since that is the event that brings the
    // owner's text into it.
    kit::MouseMove(bar.GetSafeHwnd(), 4, 20);
    kit::PumpMessages(20);
    ASSERT_NE(bar.GetToolTip().GetSafeHwnd(), nullptr);
    CString tip;
    bar.GetToolTip().GetText(tip, &bar);
    EXPECT_EQ(tip, CString(L"隐藏"));
    // With an initial delay of a second the tip is not expected on screen after such short pumps.
    // That is why the test asks the tip for its text and does not look for a visible window.
    EXPECT_EQ(bar.GetToolTip().GetDelayTime(TTDT_INITIAL), 1000);

    // The page turns the text round when the panel hides; the next move shows it.
    bar.SetTipText(L"展开");
    // The pointer goes to another row, 22 after 20, so this is a real move and not a repeat of the
    // same position, which tip code may disregard.
    kit::MouseMove(bar.GetSafeHwnd(), 4, 22);
    kit::PumpMessages(20);
    bar.GetToolTip().GetText(tip, &bar);
    EXPECT_EQ(tip, CString(L"展开"));
    EXPECT_EQ(bar.GetTipText(), CString(L"展开"));
}

// --- the prompt edit -----------------------------------------------------------------------------

TEST(PlexonPromptEdit, PromptUntilTypedEnterToTheOwnerPromptBackWhenLeftEmpty)
{
    Spy spy({WM_EDIT_NOTIFY});
    spy.Framework();
    // A second window that can take the focus; the prompt's return depends on the edit losing it.
    HWND other = spy.Child(L"BUTTON", BS_PUSHBUTTON, 300, 10, 40, 20, 9);
    plexon::Plain<CPromptEdit> edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 200, 32), spy.wnd(), 1121));
    edit.SetPromptText(L"输入号码或姓名");
    edit.SetNotifyWnd(spy.hwnd());
    CString text;
    // The text is read twice, through the class and through the plain Windows call. Both have to
    // come out empty, so neither kind of caller can mistake the prompt for input.
    edit.GetWindowTextW(text);
    EXPECT_TRUE(text.IsEmpty()) << "the prompt reads as empty";
    EXPECT_EQ(Text(edit.GetSafeHwnd()), L"");

    kit::Click(edit.GetSafeHwnd(), 5, 5);  // a click ends the prompt
    kit::TypeText(edit.GetSafeHwnd(), L"张三");
    edit.GetWindowTextW(text);
    EXPECT_EQ(text, CString(L"张三"));
    // Return is pressed twice because one notice would not show whether the notify window is kept
    // after it has been used.
    for (int k = 0; k < 2; ++k)
        kit::KeyPress(edit.GetSafeHwnd(), Qt::Key_Return);
    kit::PumpMessages(30);
    const auto heard = spy.Of(WM_EDIT_NOTIFY);
    ASSERT_EQ(heard.size(), 2u) << "the owner stays set";
    EXPECT_EQ(heard[0].wParam, WPARAM(eEditEnter));

    // Clearing the text is only half of the condition. The edit still has the focus here, and the
    // prompt is checked once the focus has moved to the other window.
    edit.SetWindowTextW(L"");
    ::SetFocus(other);
    kit::PumpMessages(20);
    EXPECT_TRUE(edit.IsPrompting());
    EXPECT_EQ(edit.GetPromptText(), CString(L"输入号码或姓名"));
}

// --- the static under its other name -----------------------------------------------------------

TEST(PlexonStaticExEx, TakesItsFontAndNoticesAndPaintsItsColours)
{
    Spy spy;
    CStaticExEx label;
    ASSERT_TRUE(label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), spy.wnd(), 370));
    // The runtime class name is that of CStaticEx although the object is a CStaticExEx, so code
    // that compares runtime names sees the former.
    EXPECT_STREQ(label.GetRuntimeClass()->m_lpszClassName, "CStaticEx");
    // The style passed to Create has no SS_NOTIFY, so the class must have added it. Without that
    // bit a static does not report clicks to its parent.
    EXPECT_EQ(label.GetStyle() & SS_NOTIFY, DWORD(SS_NOTIFY));
    auto font = reinterpret_cast<HFONT>(label.SendMessage(WM_GETFONT));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ::GetObjectW(font, sizeof lf, &lf);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"宋体");
    // A negative LOGFONT height means character height and a positive one cell height. The
    // absolute value accepts either form of 12.
    EXPECT_EQ(std::abs(lf.lfHeight), 12);

    label.SetBkgndColor(RGB(240, 240, 240));
    Repaint(label.GetSafeHwnd());
    // The label was created with empty text, so no glyph can cover the point that is read.
    EXPECT_EQ(Pixel(label.GetSafeHwnd(), 1, 1), RGB(240, 240, 240));
}

// --- the report list ------------------------------------------------------------------------------

struct ReportList {
    // Declared before the list, so the host window object is still there when the list object is
    // destroyed.
    Spy spy{{}, 420, 320};
    plexon::Plain<CListCtrlEx> list;
    ReportList()
    {
        spy.Framework();
        // WS_BORDER supplies the one pixel edge whose colour the test reads.
        list.SubclassWindow(spy.Child(L"SysListView32", LVS_REPORT | LVS_OWNERDRAWFIXED | WS_BORDER, 10, 10, 360, 200, 369));
        list.SetRowHeight(20);
        list.InsertColumn(0, L"时间", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"号码", LVCFMT_LEFT, 120);
        list.InsertItem(0, L"10:00");
        kit::PumpMessages(20);
    }
    // Destroys the window while the list object is whole, so the last messages still find the
    // class that subclassed it.
    ~ReportList() { list.DestroyWindow(); }
};

TEST(PlexonReportList, FrameAndHeaderInTheOwnersColoursWhateverRecordTheyHold)
{
    for (bool recorded : {false, true}) {
        // A fresh list for each round, so nothing from the round without records can carry over
        // into the one with them.
        ReportList b;
        tagListControlResource listRecord;
        // A blue that the owner never asks for: if the record won, the frame pixel would show it.
        listRecord.crFrameInUse = RGB(10, 120, 200);
        tagHeadControlResource headRecord;
        ASSERT_TRUE(headRecord.ItemBkImageInUse.LoadBitmapEx(kStrip90));
        if (recorded) {
            b.list.InstallSkinResource(eSRT_ListControl, &listRecord, nullptr);
            b.list.GetHeader().InstallSkinResource(eSRT_HeadControl, &headRecord, nullptr);
        }
        // The owner's colours are set after the records are installed, and the same way in both
        // rounds, so the expected pixels are the same for both.
        b.list.SetFrameBorderColor(RGB(212, 208, 200));
        b.list.SetBorderColorCustom(false);  // stored only
        b.list.SetHeadBkgndColor(RGB(240, 240, 240));
        b.list.SetHeadBkgndColor(COLORREF(-1));  // ignored
        Repaint(b.list.GetSafeHwnd());
        EXPECT_EQ(WindowPixel(b.list.GetSafeHwnd(), 0, 100), RGB(212, 208, 200)) << "record " << recorded;
        const HWND header = b.list.GetHeader().GetSafeHwnd();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(Pixel(header, 3, 3), RGB(240, 240, 240)) << "record " << recorded;
        // The columns are 120 wide, so x = 123 lies three pixels into the second one, as x = 3
        // does in the first. Both header items are covered.
        EXPECT_EQ(Pixel(header, 123, 3), RGB(240, 240, 240)) << "record " << recorded;
    }
}

// --- the tips ---------------------------------------------------------------------------------------

TEST(PlexonTips, SearchListTipNeedsNoParent)
{
    plexon::Plain<CToolTipCtrolEx> tip;
    ASSERT_TRUE(tip.Create());
    CRect rc;
    tip.GetWindowRect(&rc);
    // The size is read before any text is given, so it is the one the tip is created with and not
    // one fitted to a name.
    EXPECT_EQ(rc.Size(), CSize(130, 21));
    EXPECT_TRUE(tip.GetExStyle() & WS_EX_TOPMOST);
    tip.ShowTipText(L"张三", 40, 40);
    EXPECT_TRUE(tip.IsWindowVisible());
}

// The delayed tip of the bitmap buttons: once up, a move onto a window without a tip takes it
// down at once.
TEST(PlexonTips, ButtonTipGoesWhenThePointerLeavesEveryTool)
{
    Spy spy({}, 400, 300);
    HWND tool = spy.Child(L"STATIC", 0, 50, 50, 100, 40, 11, L"tool");
    HWND other = spy.Child(L"STATIC", 0, 200, 50, 100, 40, 12, L"other");
    plexon::Plain<CNorToolTip> tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));
    tip.AddTool(CWnd::FromHandle(tool), L"保持", nullptr);
    tip.Activate(TRUE);
    auto relay = [&](HWND hwnd, int x, int y) {
        ::SetCursorPos(x, y);
        // The message is built by hand and passed straight to the tip, so the test decides exactly
        // which window each move belongs to.
        MSG m{};
        m.hwnd = hwnd;
        m.message = WM_MOUSEMOVE;
        m.lParam = MAKELPARAM(x, y);
        tip.RelayEvent(&m);
    };
    // Reads the tip's own visible bit. IsWindowVisible would also depend on the windows above it.
    auto visible = [&] { return (::GetWindowLongW(tip.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0; };
    relay(tool, 60, 60);
    relay(tool, 70, 60);
    // The tip is delayed, so the test polls for up to 1300 and goes on as soon as it is up.
    ASSERT_TRUE(kit::PumpUntil(visible, 800 + 500));
    relay(other, 210, 60);
    // No messages are pumped after the move, so the tip has to be hidden inside RelayEvent itself.
    // A timer would come too late for this check.
    EXPECT_FALSE(visible());
}

// --- menus -------------------------------------------------------------------------------------------

// White in a grey frame whichever menu it is and whatever menu record it was given.
TEST(PlexonMenus, GreyFrameAndWhiteFaceIgnoreTheMenuRecord)
{
    tagMeunResource record;
    // Red and blue appear in none of the expected pixels, so any use of the record would be
    // noticed.
    record.crFrameInUse = RGB(200, 0, 0);
    record.crBkgndInUse = RGB(0, 0, 200);
    for (bool recorded : {false, true}) {
        Spy owner;
        plexon::Plain<CMenuEx> plain;
        plexon::Plain<CModifyBindPhoneMenu> phones;
        for (CMenuBase* menu : {static_cast<CMenuBase*>(&plain), static_cast<CMenuBase*>(&phones)}) {
            if (recorded)
                menu->InstallSkinResource(eSRT_Menu, &record, nullptr);
            // The record is installed before the window is created, so it is already there for
            // anything the menu sets up at creation.
            ASSERT_TRUE(menu->CreateMeun(owner.hwnd(), owner.hwnd()));
        }
        plain.AppendMenuItem(L"接通", 101, eMenuItemType_Item, 0, 0, 0, L"", -1);
        phones.AppendMenuItem(L"13800138000", 102, eMenuItemType_Item, 0, 0, 0, L"", -1, -1, 0, 103, 0, 104);
        for (CMenuBase* menu : {static_cast<CMenuBase*>(&plain), static_cast<CMenuBase*>(&phones)}) {
            menu->MoveToFitPosition1(50, 50);
            menu->Invalidate();
            const HWND hwnd = menu->GetSafeHwnd();
            EXPECT_TRUE(Shows(hwnd, 0, 14, RGB(181, 181, 181))) << "record " << recorded;
            // Both points are in row 2, and only x tells the band at 10 from the face at 90.
            EXPECT_EQ(Pixel(hwnd, 10, 2), RGB(237, 237, 237)) << "the left band, record " << recorded;
            EXPECT_EQ(Pixel(hwnd, 90, 2), RGB(255, 255, 255)) << "record " << recorded;
            menu->DestroyWindow();
        }
    }
}

// The rightmost column with dark ink in the item band of a menu showing `text`.
int RightmostInk(const wchar_t* text)
{
    Spy owner;
    plexon::Plain<CMenuEx> menu;
    EXPECT_TRUE(menu.CreateMeun(owner.hwnd(), owner.hwnd()));
    menu.AppendMenuItem(text, 101, eMenuItemType_Item, 0, 0, 0, L"", -1);
    menu.MoveToFitPosition1(50, 50);
    menu.Invalidate();
    kit::PumpMessages(40);
    CRect rc;
    menu.GetClientRect(&rc);
    int right = -1;
    for (int y = 4; y < 26; ++y)
        for (int x = 23; x < rc.right - 2; ++x)
            if (GetRValue(Pixel(menu.GetSafeHwnd(), x, y)) < 128)
                right = std::max(right, x);
    menu.DestroyWindow();
    return right;
}

// "&" marks the next character (underlined) and takes no room of its own.
TEST(PlexonMenus, AmpersandUnderlinesTheNextCharacter)
{
    const int plain = RightmostInk(L"AB");
    // Rules out a blank menu: without this, two empty drawings would both give -1 and compare as
    // equal.
    ASSERT_GT(plain, 23);
    // If the ampersand were drawn or given room, B would end further to the right than in the
    // plain text.
    EXPECT_EQ(RightmostInk(L"A&B"), plain);
}

// --- the edit ----------------------------------------------------------------------------------

TEST(PlexonEditEx, BackgroundModeDrawsNoSkinPicture)
{
    Spy spy;
    spy.Framework();
    plexon::Plain<CEditEx> edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 34), spy.wnd(), 368));
    tagEditControlResource record;
    ASSERT_TRUE(record.EditImageInUse.LoadBitmapEx(kStrip90));
    edit.InstallSkinResource(eSRT_EditControl, &record, nullptr);
    edit.EnableBkgndBitmap(TRUE);
    // As large as the control, 140 by 24, and black, so the erase message can draw into memory and
    // be read back without the screen.
    Surface s(140, 24, RGB(0, 0, 0));
    edit.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(s.dc.GetSafeHdc()), 0);
    // Only the picture's first cell colour is ruled out; the test does not fix which background
    // takes its place.
    EXPECT_NE(s.At(5, 5), kCells[0]);
    // Done by hand while the record still exists. It is declared after the edit and so is
    // destroyed before it.
    edit.DestroyWindow();
}

// --- display objects ------------------------------------------------------------------------------

// A transparent colour object without a colour of its own: type 1 clears its area to the
// DC's background colour, any other type leaves what was drawn there.
TEST(PlexonColourObject, TransparentWithoutColourClearsOnlyForTypeOne)
{
    // Supplies a fixed 20 by 10 client area, so the object can be drawn without any window.
    struct Target : CAttachObj {
        void GetClientRect(CRect* rect) override { *rect = CRect(0, 0, 20, 10); }
    } target;
    const struct {
        BYTE type;
        COLORREF inside;
    } cases[] = {{1, RGB(9, 9, 9)}, {0, RGB(0, 0, 0)}, {2, RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        // A new black surface per type, so an area cleared by type 1 cannot be mistaken for the
        // work of type 0 or 2.
        Surface s(30, 20, RGB(0, 0, 0));
        s.dc.SetBkColor(RGB(9, 9, 9));
        plexon::Plain<CColorObj> face;
        face.InitInfo(&s.dc, &target, CRect(0, 0, 20, 10));
        face.DrawTransparent(FALSE);
        face.SetTransColor(COLORREF(-1), 0);
        face.SetTransparentType(c.type);
        face.Display(&s.dc, nullptr, nullptr);
        EXPECT_EQ(s.At(5, 5), c.inside) << "type " << int(c.type);
        // The surface is 30 by 20 and the object 20 by 10, so this point shows whether the
        // clearing stays within the object's area.
        EXPECT_EQ(s.At(25, 15), RGB(0, 0, 0)) << "outside, type " << int(c.type);
    }
}

} // namespace
