// The date-time field: its edit's stepping and checks, the drop-down calendar's placement,
// closing and notices, and the picker messages it answers itself. The user's locale is a
// fake with the short format "yyyy-M-d" and '-' as separator.
#include "DateLocale.h"
#include "DateTimeEditCtrl.h"
#include "date_notice_parent.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// Drives a real date field with messages, keys and clicks, and checks the edit's text and the
// notices its parent keeps. FieldOnSpy installs the fake locale before creating the field and puts
// the former one back after destroying it, so the format is known throughout a test. Show sets
// text and caret for the stepping tests; Drop opens the calendar for the tests of placement and
// closing. Tests of restored or kept text pump messages until the calendar is gone before they
// read the edit. Two tests build their field by hand, one of them from an existing picker window.
class FakeLocale : public CDateLocale {
public:
    explicit FakeLocale(LPCWSTR format = L"yyyy-M-d") : m_format(format) {}
    CString GetDateSeparator() const override { return L"-"; }
    CString GetShortDateFormat() const override { return m_format; }

private:
    CString m_format;
};

using Parent = DateNoticeParent;

// Does not check the date, so a test can build an impossible one such as 30 February. The time and
// the day of the week stay zero.
SYSTEMTIME Date(int y, int m, int d)
{
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    return st;
}

std::wstring Text(HWND h)
{
    // Zeroed, so a window without text gives an empty string; longer text is cut to 255
    // characters.
    wchar_t buf[256] = {};
    ::GetWindowTextW(h, buf, 256);
    return buf;
}

struct FieldOnSpy {
    // Must stay ahead of oldLocale: members are initialised in declaration order, and SetCurrent
    // is given the address of this object while oldLocale is being set.
    FakeLocale locale;
    CDateLocale* oldLocale;
    Spy spy;
    Parent parent;
    CDateTimeEditCtrl field;
    HWND edit = nullptr;

    // The position and size are those of the host window, which lets the placement test push the
    // field against the edges of the work area.
    explicit FieldOnSpy(LPCWSTR format = L"yyyy-M-d", CPoint at = {100, 100}, int w = 400, int h = 300)
        : locale(format), oldLocale(CDateLocale::SetCurrent(&locale)), spy(w, h, {})
    {
        ::SetWindowPos(spy.hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        parent.SubclassWindow(spy.hwnd());
        field.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 160, 32), &parent, 21);
        edit = field.GetEditControl()->GetSafeHwnd();
        // A new field refuses typing, so the fixture lifts that for the tests that type.
        field.SetNonEditable(FALSE);
        kit::PumpMessages(10);
    }
    ~FieldOnSpy()
    {
        // The field goes first, while its parent is still subclassed and the fake locale is
        // current. The locale is put back last, because the fake dies with this object and must
        // not stay installed.
        field.DestroyWindow();
        parent.UnsubclassWindow();
        CDateLocale::SetCurrent(oldLocale);
    }
    CDateTimeEditCtrlEditCtrl& Edit() { return *field.GetEditControl(); }
    void Show(LPCWSTR text, int caret)
    {
        // The text goes in before the caret is placed, since replacing an edit's text moves its
        // caret. The caret is a character index, so 8 in "2010-3-7" is the end of the text.
        field.SetWindowText(text);
        ::SetFocus(edit);
        Edit().SetSel(caret, caret);
    }
    // This is the month calendar control itself, which takes the keys and clicks; GetCalendar
    // gives the window that CalendarRect measures and that hears WM_ACTIVATEAPP.
    HWND MonthCal() { return reinterpret_cast<HWND>(field.SendMessage(DTM_GETMONTHCAL)); }
    CRect CalendarRect()
    {
        CRect rc;
        if (field.GetCalendar())
            field.GetCalendar()->GetWindowRect(&rc);
        return rc;
    }
    void Drop()
    {
        // Command 2 with a zero high word has the form of a button click (BN_CLICKED is 0), so the
        // calendar opens without a mouse.
        field.SendMessage(WM_COMMAND, 2, 0);
        kit::PumpMessages(10);
    }
};

} // namespace

TEST(DateTimeField, ClassicLayoutHasItsOwnButtonAsWideAsTheFieldIsHigh)
{
    FieldOnSpy f;
    ASSERT_TRUE(CDateTimeEditCtrl::IsClassicMode());
    ASSERT_TRUE(f.field.GetButton());
    CRect field, button, edit;
    f.field.GetClientRect(&field);
    f.field.GetButton()->GetWindowRect(&button);
    // GetWindowRect answers in screen coordinates; both rectangles are turned into the field's own
    // before they are compared.
    f.field.ScreenToClient(&button);
    EXPECT_EQ(button.Width(), field.Height());
    EXPECT_EQ(button.right, field.right);
    ::GetWindowRect(f.edit, &edit);
    f.field.ScreenToClient(&edit);
    EXPECT_LE(edit.right, button.left);
}

TEST(DateTimeField, NewFieldTakesNoTypingUntilMadeEditable)
{
    FakeLocale locale;
    CDateLocale* old = CDateLocale::SetCurrent(&locale);
    Spy spy;
    CDateTimeEditCtrl field;
    field.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 160, 32), spy.wnd(), 21);
    HWND edit = field.GetEditControl()->GetSafeHwnd();
    EXPECT_TRUE(::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
    field.SetNonEditable(FALSE);
    // The handle taken before the switch is used again, so the edit must change its style in place
    // and not be replaced.
    EXPECT_FALSE(::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
    field.DestroyWindow();
    CDateLocale::SetCurrent(old);
}

TEST(DateTimeField, UpAndDownStepThePartUnderTheCaret)
{
    // A part wraps within its own limits and leaves the others alone: month 1 steps down to 12
    // with the year still 2010, day 31 steps up to 1 with the month still 3, and a two-digit year
    // goes from 99 to 00 and back. The last case shows a four-digit year crossing from 0999 to
    // 1000.
    struct Case {
        LPCWSTR format;
        LPCWSTR text;
        int caret;
        int key;
        LPCWSTR after;
    } cases[] = {
        {L"yyyy-M-d", L"2010-3-7", 1, Qt::Key_Up, L"2011-3-7"},
        {L"yyyy-M-d", L"2010-1-7", 5, Qt::Key_Down, L"2010-12-7"},
        {L"yyyy-M-d", L"2010-3-31", 8, Qt::Key_Up, L"2010-3-1"},
        {L"yyyy-M-d", L"2010-3-7", 8, Qt::Key_Down, L"2010-3-6"},
        {L"yy-M-d", L"99-3-7", 0, Qt::Key_Up, L"00-3-7"},
        {L"yy-M-d", L"00-3-7", 1, Qt::Key_Down, L"99-3-7"},
        {L"d-M-yyyy", L"7-3-0999", 6, Qt::Key_Up, L"7-3-1000"},
    };
    for (const Case& c : cases) {
        // A fresh field for each case, because the format is fixed when the fake locale is
        // constructed.
        FieldOnSpy f(c.format);
        f.Show(c.text, c.caret);
        kit::KeyPress(f.edit, c.key);
        EXPECT_EQ(Text(f.edit), c.after) << c.format << " " << c.text;
        ASSERT_FALSE(f.parent.notices.empty());
        EXPECT_EQ(f.parent.notices.back().code, UINT(DTN_DATETIMECHANGE));
    }
}

TEST(DateTimeField, StepOutOfTheRangePutsTheEndAndKeepsTheCaret)
{
    FieldOnSpy f;
    SYSTEMTIME range[2] = {Date(2009, 1, 1), Date(2010, 12, 31)};
    f.field.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    SYSTEMTIME back[2] = {};
    // The answer names the limits that are set, here both.
    EXPECT_EQ(f.field.SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(back)), LRESULT(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(back[1].wYear, 2010);

    // The caret stands in the year, so Up would give 2011-3-7. That is past the maximum, and the
    // whole date becomes 2010-12-31, not just the year.
    f.Show(L"2010-3-7", 2);
    kit::KeyPress(f.edit, Qt::Key_Up);
    EXPECT_EQ(Text(f.edit), L"2010-12-31");
    int s = -1, e = -1;
    f.Edit().GetSel(s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    ASSERT_FALSE(f.parent.notices.empty());
    // The notice must carry the limited date, month 12, and not the month 3 that was stepped from.
    EXPECT_EQ(f.parent.notices.back().st.wMonth, 12);
}

TEST(DateTimeField, ReadOnlyFieldNeitherStepsNorDrops)
{
    FieldOnSpy f;
    f.field.SetWindowText(L"2010-3-7");
    f.field.SetReadOnly(TRUE);
    EXPECT_TRUE(f.field.GetReadOnly());
    EXPECT_FALSE(f.field.GetButton()->IsWindowEnabled());
    ::SetFocus(f.edit);
    // Both keys go straight to the edit, so the field itself must refuse them; the disabled button
    // does not cover the keyboard.
    kit::KeyPress(f.edit, Qt::Key_Up);
    kit::KeyPress(f.edit, Qt::Key_F4);
    kit::PumpMessages(20);
    EXPECT_EQ(Text(f.edit), L"2010-3-7");
    EXPECT_EQ(f.field.GetCalendar(), nullptr);

    // Non-editable: no typing, but stepping and F4 work.
    f.field.SetReadOnly(FALSE);
    f.field.SetNonEditable(TRUE);
    f.Show(L"2010-3-7", 8);
    kit::KeyPress(f.edit, Qt::Key_Up);
    EXPECT_EQ(Text(f.edit), L"2010-3-8");
    kit::KeyPress(f.edit, Qt::Key_F4);
    kit::PumpMessages(20);
    EXPECT_NE(f.field.GetCalendar(), nullptr);
}

TEST(DateTimeField, ValidCharactersOnlyDropsLettersWithABeep)
{
    // Static because a lambda passed as a plain function pointer cannot capture a local. It is set
    // to 0 separately so that a repeated run in the same process starts afresh.
    static int beeps = 0;
    beeps = 0;
    MessageBeepSink old = ::SetMessageBeepSink([](UINT) { ++beeps; });
    FieldOnSpy f;
    f.field.SetValidCharsOnly(TRUE);
    f.field.SetWindowText(L"");
    ::SetFocus(f.edit);
    // The "a" is refused with the single beep, leaving "20-1". Backspace then removes the 1
    // without a beep, so it must not be taken for an invalid character.
    kit::TypeText(f.edit, L"2a0-1");
    kit::KeyPress(f.edit, Qt::Key_Backspace);
    EXPECT_EQ(Text(f.edit), L"20-");
    EXPECT_EQ(beeps, 1);
    ::SetMessageBeepSink(old);
}

TEST(DateTimeField, EscapeWithTheCalendarClosedReachesTheDialog)
{
    FieldOnSpy f;
    MSG escape{f.edit, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // FALSE leaves the key to the dialog, which can then cancel; TRUE, as below with the calendar
    // open, means the key was used up in closing it.
    EXPECT_FALSE(f.Edit().PreTranslateMessage(&escape));
    f.Drop();
    ASSERT_NE(f.field.GetCalendar(), nullptr);
    EXPECT_TRUE(f.Edit().PreTranslateMessage(&escape));
    EXPECT_EQ(f.field.GetCalendar(), nullptr);
}

TEST(DateTimeField, SystemTimeComesFromTheEdit)
{
    FieldOnSpy f;
    SYSTEMTIME st = Date(1999, 9, 9);
    struct Case {
        LPCWSTR text;
        LRESULT answer;
        int year;
    } cases[] = {{L"", GDT_NONE, 1999}, {L"2010-3-7", GDT_VALID, 2010}, {L"not a date", GDT_ERROR, 1999}};
    for (const Case& c : cases) {
        // Set again for each case, so a year of 1999 afterwards proves that an empty or unreadable
        // text left the caller's structure alone.
        st = Date(1999, 9, 9);
        f.field.SetWindowText(c.text);
        EXPECT_EQ(f.field.SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), c.answer) << c.text;
        EXPECT_EQ(st.wYear, c.year) << c.text;
    }
    // 2012 is a leap year, so 29 February is accepted; 30 February 2011 below is refused with 0.
    SYSTEMTIME set = Date(2012, 2, 29);
    EXPECT_EQ(f.field.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&set)), 1);
    EXPECT_EQ(Text(f.edit), L"2012-2-29");
    wchar_t buf[32] = {};
    // Asks the field, not its edit: the field has to answer WM_GETTEXT with the edit's text.
    f.field.SendMessage(WM_GETTEXT, 32, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, L"2012-2-29");
    SYSTEMTIME bad = Date(2011, 2, 30);
    EXPECT_EQ(f.field.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), 0);
    // GDT_NONE needs no date, hence the null pointer, and empties the text.
    EXPECT_EQ(f.field.SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0), 1);
    EXPECT_EQ(Text(f.edit), L"");
    EXPECT_EQ(f.field.SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"d")), FALSE);
}

TEST(DateTimeCalendar, OpensBelowTheFieldOrAboveItNearTheBottom)
{
    CRect work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        CPoint spyAt;
        bool above;
    } cases[] = {{{work.left + 100, work.top + 50}, false}, {{work.left + 100, work.bottom - 60}, true}};
    // In the second case the host's top is 60 pixels above the bottom of the work area, which
    // leaves too little room under the field for a calendar more than 100 pixels high.
    for (const Case& c : cases) {
        FieldOnSpy f(L"yyyy-M-d", c.spyAt, 300, 60);
        f.Drop();
        ASSERT_NE(f.field.GetCalendar(), nullptr);
        CRect field, cal;
        f.field.GetWindowRect(&field);
        cal = f.CalendarRect();
        EXPECT_GT(cal.Height(), 100);
        if (c.above) {
            EXPECT_EQ(cal.bottom, field.top) << "opens above";
        } else {
            EXPECT_EQ(cal.top, field.bottom);
            EXPECT_EQ(cal.left, field.left);
        }
        EXPECT_EQ(f.parent.Codes().back(), UINT(DTN_DROPDOWN));
    }
    // Near the left edge it moves right onto the work area.
    FieldOnSpy f(L"yyyy-M-d", {work.left - 100, work.top + 50}, 300, 60);
    // The host starts 100 pixels left of the work area and the field 10 pixels into it, so a
    // calendar aligned with the field would begin outside.
    f.Drop();
    EXPECT_EQ(f.CalendarRect().left, work.left);
}

TEST(DateTimeCalendar, EscapeAndLeavingTheApplicationRestoreTheText)
{
    for (bool byEscape : {true, false}) {
        FieldOnSpy f;
        f.field.SetWindowText(L"2010-3-7");
        f.Drop();
        HWND cal = f.MonthCal();
        ASSERT_TRUE(cal);
        // Browsing puts each selection into the edit at once.
        ::SendMessageW(cal, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(Text(f.edit), L"2010-3-8");
        // Drops the notices of opening and browsing, so that only those caused by closing are
        // compared below.
        f.parent.notices.clear();
        if (byEscape) {
            ::SetFocus(f.edit);
            kit::KeyPress(f.edit, Qt::Key_Escape);
        } else {
            ::SendMessageW(f.field.GetCalendar()->GetSafeHwnd(), WM_ACTIVATEAPP, FALSE, 0);
        }
        kit::PumpUntil([&] { return f.field.GetCalendar() == nullptr; }, 2000);
        EXPECT_EQ(f.field.GetCalendar(), nullptr);
        EXPECT_EQ(Text(f.edit), L"2010-3-7");
        // The change back to the old date is told before the close-up, so an owner that acts on
        // DTN_CLOSEUP already knows the restored date.
        ASSERT_EQ(f.parent.Codes(), (std::vector<UINT>{DTN_DATETIMECHANGE, DTN_CLOSEUP})) << byEscape;
        EXPECT_EQ(f.parent.notices[0].flags, DWORD(GDT_VALID));
        EXPECT_EQ(f.parent.notices[0].st.wDay, 7);
    }
}

TEST(DateTimeCalendar, DayClickClosesAndKeepsTheDate)
{
    FieldOnSpy f;
    f.field.SetWindowText(L"2010-3-7");
    f.Drop();
    // The click's y is 24 + 18 + 36 + 5 = 83: 42 pixels above the first row of days, two rows of
    // 18, then 5 pixels into the third row.
    HWND cal = f.MonthCal();
    ASSERT_TRUE(cal);
    // March 2010 starts on a Monday: the third row's first cell is the 15th.
    kit::Click(cal, 10, 24 + 18 + 2 * 18 + 5);
    kit::PumpUntil([&] { return f.field.GetCalendar() == nullptr; }, 2000);
    EXPECT_EQ(f.field.GetCalendar(), nullptr);
    EXPECT_EQ(Text(f.edit), L"2010-3-15");
    EXPECT_EQ(f.parent.Codes().back(), UINT(DTN_CLOSEUP));
}

TEST(DateTimeCalendar, ClickOutsideClosesAndKeepsTheLastSelection)
{
    FieldOnSpy f;
    f.field.SetWindowText(L"2010-3-7");
    f.Drop();
    // Down moves the selection a week on, from the 7th to the 14th. The press at (-20, -20) lies
    // outside the calendar and closes it, but unlike Escape it keeps the browsed date.
    HWND cal = f.MonthCal();
    ::SendMessageW(cal, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(cal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
    kit::PumpUntil([&] { return f.field.GetCalendar() == nullptr; }, 2000);
    EXPECT_EQ(f.field.GetCalendar(), nullptr);
    EXPECT_EQ(Text(f.edit), L"2010-3-14");
}

TEST(DateTimeCalendar, SettingsMadeWhileClosedApplyToTheNextCalendar)
{
    FieldOnSpy f;
    // With no colour set the answer is -1, and setting one returns the colour it replaces, so the
    // first set returns -1 as well.
    const COLORREF previous = COLORREF(f.field.SendMessage(DTM_GETMCCOLOR, MCSC_MONTHBK));
    EXPECT_EQ(previous, COLORREF(-1));
    EXPECT_EQ(COLORREF(f.field.SendMessage(DTM_SETMCCOLOR, MCSC_MONTHBK, RGB(1, 2, 3))), previous);
    EXPECT_EQ(COLORREF(f.field.SendMessage(DTM_GETMCCOLOR, MCSC_MONTHBK)), RGB(1, 2, 3));
    SYSTEMTIME range[2] = {Date(2010, 1, 1), Date(2010, 1, 31)};
    f.field.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    f.field.SetWindowText(L"");
    f.Drop();
    HWND cal = f.MonthCal();
    ASSERT_TRUE(cal);
    EXPECT_EQ(COLORREF(::SendMessageW(cal, MCM_GETCOLOR, MCSC_MONTHBK, 0)), RGB(1, 2, 3));
    EXPECT_EQ(COLORREF(f.field.SendMessage(DTM_GETMCCOLOR, MCSC_MONTHBK)), RGB(1, 2, 3));
    // An empty text shows today, limited to the range.
    SYSTEMTIME sel{};
    ::SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&sel));
    // Today lies after January 2010, so it is limited to the end of the range. Only year and month
    // are checked.
    EXPECT_EQ(sel.wYear, 2010);
    EXPECT_EQ(sel.wMonth, 1);
    EXPECT_EQ(f.parent.Codes().back(), UINT(DTN_DROPDOWN));
}

TEST(DateTimeField, PickerFromADialogIsRebuiltInItsPlace)
{
    FakeLocale locale;
    CDateLocale* old = CDateLocale::SetCurrent(&locale);
    Spy spy;
    HWND first = spy.Child(L"Edit", WS_TABSTOP, 10, 10, 80, 20, 1);
    // Created between two edits, so that its neighbours show whether the rebuilt window takes the
    // same place in the order.
    HWND picker = spy.Child(L"SysDateTimePick32", WS_TABSTOP, 10, 40, 150, 22, 2);
    HWND last = spy.Child(L"Edit", WS_TABSTOP, 10, 70, 80, 20, 3);
    CFont font;
    font.CreatePointFont(110, L"Tahoma");
    ::SendMessageW(picker, WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), FALSE);
    ::SetFocus(picker);

    CDateTimeEditCtrl field;
    ASSERT_TRUE(field.SubclassWindow(picker));
    // The edit need not exist when SubclassWindow returns, so messages are pumped until it does.
    // The field's handle is read only after that, because the picker's window has been replaced by
    // then.
    kit::PumpUntil([&] { return field.GetEditControl() != nullptr; }, 2000);
    ASSERT_NE(field.GetEditControl(), nullptr);
    HWND rebuilt = field.GetSafeHwnd();
    EXPECT_EQ(::GetDlgCtrlID(rebuilt), 2);
    EXPECT_EQ(::GetWindow(rebuilt, GW_HWNDPREV), first) << "keeps its place in the tab order";
    EXPECT_EQ(::GetWindow(rebuilt, GW_HWNDNEXT), last);
    // The very font handle given to the old picker must reach the new edit, so the font object has
    // to outlive the field.
    EXPECT_EQ(reinterpret_cast<HFONT>(field.GetEditControl()->SendMessage(WM_GETFONT)),
              static_cast<HFONT>(font.GetSafeHandle()));
    EXPECT_EQ(::GetFocus(), field.GetEditControl()->GetSafeHwnd()) << "the focus comes back to it";
    // Gives a second rebuild the chance to happen before the handle is compared.
    kit::PumpMessages(20);
    EXPECT_EQ(field.GetSafeHwnd(), rebuilt) << "rebuilt once";
    field.DestroyWindow();
    CDateLocale::SetCurrent(old);
}
