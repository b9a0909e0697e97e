// The date-time picker and the month calendar: formats, ranges, stepping fields, the
// dropped calendar and the notifications.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

// Nothing is validated and wDayOfWeek stays 0, so tests can build impossible dates and can see
// whether a control works out the weekday itself.
SYSTEMTIME Day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wHour = WORD(hh);
    st.wMinute = WORD(mm);
    st.wSecond = WORD(ss);
    return st;
}

TEST(DateTimePicker, SetGetRangeAndFormat)
{
    Parent p;
    HWND dt = p.Create(DATETIMEPICK_CLASSW, DTS_SHOWNONE, 10, 10, 200, 24, 20);
    SYSTEMTIME st = Day(2026, 12, 14, 9, 30, 5);
    EXPECT_TRUE(SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wYear, 2026);
    EXPECT_EQ(got.wMinute, 30);
    // The value set carried weekday 0, so the 1 was computed by the picker.
    EXPECT_EQ(got.wDayOfWeek, 1) << "a Monday";
    SYSTEMTIME bad = Day(2026, 2, 30);
    // February 30 does not exist, and the picker refuses it instead of rolling over into March.
    EXPECT_FALSE(SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    // The empty state is available because of DTS_SHOWNONE; no date is passed with it.
    EXPECT_TRUE(SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EXPECT_EQ(SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);

    // The minimum comes first and the maximum second, and the flags in the message say which of
    // the two are meant.
    SYSTEMTIME range[2] = {Day(2026, 1, 1), Day(2026, 12, 31, 23, 59, 59)};
    EXPECT_TRUE(SendMessageW(dt, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    SYSTEMTIME outside = Day(2027, 1, 1);
    // A date set by message outside the range is refused, whereas a date stepped by keys is
    // clamped, as the next test shows.
    EXPECT_FALSE(SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&outside)));
    SYSTEMTIME back[2];
    // The answer tells which limits are in force.
    EXPECT_EQ(SendMessageW(dt, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(back)), LRESULT(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(back[1].wMonth, 12);
    EXPECT_TRUE(SendMessageW(dt, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd HH:mm:ss")));
    // The setter answers the colour it replaces, here the default taken from the system's caption
    // colour.
    EXPECT_EQ(SendMessageW(dt, DTM_SETMCCOLOR, MCSC_TITLEBK, RGB(1, 2, 3)), LRESULT(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(SendMessageW(dt, DTM_GETMCCOLOR, MCSC_TITLEBK, 0), LRESULT(RGB(1, 2, 3)));
    // 9 is beyond the last calendar colour index, and -1 reports that.
    EXPECT_EQ(SendMessageW(dt, DTM_SETMCCOLOR, 9, 0), -1);
}

TEST(DateTimePicker, ArrowsStepTheFieldWithinTheRangeAndNotify)
{
    Parent p;
    std::vector<SYSTEMTIME> changes;
    p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        // The cast is made for every notification, but st may be read only once the code shows
        // that the larger structure was sent.
        auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(l);
        if (nm->nmhdr.code == DTN_DATETIMECHANGE)
            changes.push_back(nm->st);
        handled = false;
        return 0;
    };
    HWND dt = p.Create(DATETIMEPICK_CLASSW, 0, 10, 10, 200, 24, 21);
    // The format fixes the order of the fields, and so how many presses of Right it takes to get
    // from the year to the day.
    SendMessageW(dt, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd"));
    SYSTEMTIME st = Day(2026, 12, 30);
    SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    SYSTEMTIME range[2] = {Day(2000, 1, 1), Day(2027, 1, 31)};
    SendMessageW(dt, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    SetFocus(dt);
    KeyPress(dt, Qt::Key_Right);  // year -> month
    KeyPress(dt, Qt::Key_Right);  // month -> day
    // The first press goes from December 30 to 31. The second carries over into month and year and
    // gives January 1, 2027, still inside the range.
    KeyPress(dt, Qt::Key_Up);
    KeyPress(dt, Qt::Key_Up);  // past the month's end into January
    // Exactly two: neither the messages that set date and range nor the moves between fields
    // notify. The assertion also guards the indexing below.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].wYear, 2027);
    EXPECT_EQ(changes[1].wMonth, 1);
    EXPECT_EQ(changes[1].wDay, 1);
    KeyPress(dt, Qt::Key_Left);  // month
    // One month on from January 1 would be February 1, 2027. That is past the maximum of January
    // 31, so the picker lands on the maximum itself and the day changes along with it.
    KeyPress(dt, Qt::Key_Up);    // February 2027 lies past the range's end
    SYSTEMTIME got;
    SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.wMonth, 1);
    EXPECT_EQ(got.wDay, 31) << "clamped to the range's end";
}

TEST(DateTimePicker, DroppedCalendarChoosesADay)
{
    Parent p(400, 400);
    std::vector<UINT> codes;
    p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        codes.push_back(reinterpret_cast<NMHDR*>(l)->code);
        handled = false;
        return 0;
    };
    HWND dt = p.Create(DATETIMEPICK_CLASSW, 0, 10, 10, 200, 24, 22);
    SYSTEMTIME st = Day(2026, 12, 14, 8, 15, 0);
    SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    DATETIMEPICKERINFO info;
    SendMessageW(dt, DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The button's place comes from the picker, so the click does not depend on how the control
    // lays itself out.
    Click(dt, (info.rcButton.left + info.rcButton.right) / 2, (info.rcButton.top + info.rcButton.bottom) / 2);
    PumpMessages(20);
    auto cal = reinterpret_cast<HWND>(SendMessageW(dt, DTM_GETMONTHCAL, 0, 0));
    // The handle is used from here on, so the test stops if no calendar has opened.
    ASSERT_TRUE(IsWindow(cal));
    EXPECT_TRUE(IsWindowVisible(cal));
    SYSTEMTIME sel;
    SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&sel));
    EXPECT_EQ(sel.wDay, 14);
    // While it is down the picker's arrow keys move in the calendar; Enter chooses.
    KeyPress(dt, Qt::Key_Right);
    // Right has moved the selection from the 14th to the 15th, and Enter takes that day into the
    // picker.
    KeyPress(dt, Qt::Key_Return);
    PumpMessages(20);
    // The calendar window is destroyed, not hidden, so cal must not be used after this point.
    EXPECT_FALSE(IsWindow(cal)) << "choosing closes the calendar";
    SYSTEMTIME got;
    SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.wDay, 15);
    EXPECT_EQ(got.wHour, 8) << "the time stays";
    // Looks only for presence; neither the order of the codes nor how often each came is checked.
    auto has = [&](UINT code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    EXPECT_TRUE(has(DTN_DROPDOWN));
    EXPECT_TRUE(has(DTN_DATETIMECHANGE));
    EXPECT_TRUE(has(DTN_CLOSEUP));
}

TEST(MonthCalendar, SelectionRangeColoursAndNotifications)
{
    Parent p(400, 400);
    std::vector<std::pair<UINT, int>> heard;
    p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        auto* nm = reinterpret_cast<NMSELCHANGE*>(l);
        // Only these two codes are known to carry the selection structure, so the day is read for
        // them alone.
        if (nm->nmhdr.code == MCN_SELCHANGE || nm->nmhdr.code == MCN_SELECT)
            heard.push_back({nm->nmhdr.code, nm->stSelStart.wDay});
        handled = false;
        return 0;
    };
    HWND mc = p.Create(MONTHCAL_CLASSW, 0, 10, 10, 220, 170, 23);
    SYSTEMTIME st = Day(2026, 12, 14);
    EXPECT_TRUE(SendMessageW(mc, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st)));
    // The selected 14th lies inside this range, and the 20th as its end is what later blocks a
    // move by a whole week.
    SYSTEMTIME range[2] = {Day(2026, 12, 1), Day(2026, 12, 20)};
    EXPECT_TRUE(SendMessageW(mc, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    SYSTEMTIME outside = Day(2026, 12, 25);
    EXPECT_FALSE(SendMessageW(mc, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&outside)));
    EXPECT_EQ(SendMessageW(mc, MCM_SETCOLOR, MCSC_MONTHBK, RGB(250, 250, 200)), LRESULT(GetSysColor(COLOR_WINDOW)));
    // 6 is one past the last colour index.
    EXPECT_EQ(SendMessageW(mc, MCM_SETCOLOR, 6, 0), -1);
    UpdateWindow(mc);
    // The point lies near the left edge, clear of the day numbers, and must be painted before it
    // is read.
    EXPECT_EQ(SurfacePixel(mc, 2, 100), RGB(250, 250, 200));
    SetFocus(mc);
    // Down asks for 14 + 7 = 21, beyond the 20th, so the selection stays and nothing is sent.
    // Right then gives the 15th and Enter confirms it.
    KeyPress(mc, Qt::Key_Down);  // a week on: the 21st lies past the range's end
    KeyPress(mc, Qt::Key_Right);
    KeyPress(mc, Qt::Key_Return);
    // Comparing the whole list also shows that setting the selection, range and colours by message
    // sent neither notification.
    EXPECT_EQ(heard, (std::vector<std::pair<UINT, int>>{{MCN_SELCHANGE, 15}, {MCN_SELECT, 15}}));
    RECT need;
    EXPECT_TRUE(SendMessageW(mc, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need)));
    EXPECT_GT(need.right, 150);
}

} // namespace
