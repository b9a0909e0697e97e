// The "SysMonthCal32" and "SysDateTimePick32" classes. The calendar shows a month, moves
// between months, selects a day by click or arrow keys (MCN_SELCHANGE, MCN_SELECT) within
// a range, with its six colours. The picker shows a date and time in a format
// (DTM_SETFORMAT), steps the field under its caret with Up and Down, drops a calendar
// pop-up, and tells DTN_DATETIMECHANGE, DTN_DROPDOWN and DTN_CLOSEUP.

#include <QDate>
#include <QTime>

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace vl::mfc::ctl {

namespace {

// Builds the date from the three fields alone, ignoring `wDayOfWeek`. Impossible fields such as
// month 13 give an invalid QDate rather than an error, so callers test isValid() before they store
// it.
QDate DateOf(const SYSTEMTIME& st)
{
    return QDate(st.wYear, st.wMonth, st.wDay);
}

QDateTime DateTimeOf(const SYSTEMTIME& st)
{
    return QDateTime(DateOf(st), QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME ToSystemTime(const QDateTime& dt)
{
    SYSTEMTIME st{};
    st.wYear = WORD(dt.date().year());
    st.wMonth = WORD(dt.date().month());
    st.wDay = WORD(dt.date().day());
    // Qt numbers Monday 1 to Sunday 7 and SYSTEMTIME Sunday 0 to Saturday 6, so the remainder
    // changes Sunday alone.
    st.wDayOfWeek = WORD(dt.date().dayOfWeek() % 7);  // Sunday 0
    st.wHour = WORD(dt.time().hour());
    st.wMinute = WORD(dt.time().minute());
    st.wSecond = WORD(dt.time().second());
    st.wMilliseconds = WORD(dt.time().msec());
    return st;
}

// Both halves must be good: a proper date with hour 24 is refused. The calendar's MCM_SETCURSEL
// tests the date alone instead, since it keeps no time.
bool ValidTime(const SYSTEMTIME& st)
{
    return DateOf(st).isValid() && QTime::isValid(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// An optional lower and upper bound, both inclusive. `flags` tells which of `min` and `max` mean
// anything; with neither flag set every value passes.
struct Range {
    DWORD flags = 0;
    QDateTime min, max;
    QDateTime Clamp(QDateTime v) const
    {
        if ((flags & GDTR_MIN) && v < min)
            v = min;
        if ((flags & GDTR_MAX) && v > max)
            v = max;
        return v;
    }
    bool Contains(const QDateTime& v) const
    {
        return !((flags & GDTR_MIN) && v < min) && !((flags & GDTR_MAX) && v > max);
    }
    // Compares dates without times: with a minimum of 10 March 15:00, 10 March can still be picked
    // in the calendar, while Contains refuses 10 March 09:00.
    bool ContainsDay(const QDate& d) const
    {
        return !((flags & GDTR_MIN) && d < min.date()) && !((flags & GDTR_MAX) && d > max.date());
    }
    // `st` points to two entries, the minimum first and the maximum second. An entry is checked
    // and read only if its flag is in `which`, and a failed check leaves the old range as it was.
    bool Set(WPARAM which, const SYSTEMTIME* st)
    {
        if (!st)
            return false;
        if (((which & GDTR_MIN) && !ValidTime(st[0])) || ((which & GDTR_MAX) && !ValidTime(st[1])))
            return false;
        // The flags are replaced, not merged: setting just a maximum drops an earlier minimum, and
        // a `which` of 0 removes both bounds, though `st` must still be non-null.
        flags = DWORD(which) & (GDTR_MIN | GDTR_MAX);
        if (flags & GDTR_MIN)
            min = DateTimeOf(st[0]);
        if (flags & GDTR_MAX)
            max = DateTimeOf(st[1]);
        return true;
    }
    // A bound that is not set comes back as a zeroed SYSTEMTIME, so the caller must go by the
    // returned flags. With a null `st` the flags are still returned.
    DWORD Get(SYSTEMTIME* st) const
    {
        if (st) {
            st[0] = (flags & GDTR_MIN) ? ToSystemTime(min) : SYSTEMTIME{};
            st[1] = (flags & GDTR_MAX) ? ToSystemTime(max) : SYSTEMTIME{};
        }
        return flags;
    }
};

QDateTime Now()
{
    return QDateTime::currentDateTime();
}

// --- month calendar ---------------------------------------------------------------------------------

struct MonthCal : StateBase {
    QDate sel;
    QDate today;
    // GridStart takes the weekday of this date, so whoever sets it must keep it on day 1.
    QDate shown;  // first of the month on view
    Range range;
    // Indexed by the MCSC_ constants. There is no initialiser, so DefaultColors has to run before
    // anything reads them; WM_NCCREATE does that.
    COLORREF colors[6];
    int firstDay = 0;  // 0 Monday .. 6 Sunday
    // Null for a calendar that stands alone. When set, the calendar leaves focus and activation
    // alone and hands a chosen day to PickerChose.
    HWND picker = nullptr;  // the date-time picker whose drop-down this is
};

StateTable<MonthCal>& Cals()
{
    // Built at the first call and never deleted, so windows that are destroyed late in the
    // program's exit still find a live table.
    static auto* t = new StateTable<MonthCal>();
    return *t;
}

// Pixel sizes of the title row, the weekday row and one day cell. With the margins of 4 a calendar
// takes 8 + 7 * 28 = 204 by 24 + 18 + 6 * 18 + 4 = 154.
constexpr int kTitle = 24, kHeader = 18, kCellW = 28, kCellH = 18;

void DefaultColors(MonthCal& m)
{
    m.colors[MCSC_BACKGROUND] = GetSysColor(COLOR_WINDOW);
    m.colors[MCSC_TEXT] = GetSysColor(COLOR_WINDOWTEXT);
    m.colors[MCSC_TITLEBK] = GetSysColor(COLOR_ACTIVECAPTION);
    m.colors[MCSC_TITLETEXT] = GetSysColor(COLOR_CAPTIONTEXT);
    m.colors[MCSC_MONTHBK] = GetSysColor(COLOR_WINDOW);
    m.colors[MCSC_TRAILINGTEXT] = GetSysColor(COLOR_GRAYTEXT);
}

// The first day shown in the grid (the week's start on or before the first of the month).
QDate GridStart(const MonthCal& m)
{
    int dow = m.shown.dayOfWeek() - 1;  // Monday 0
    // Adding 7 keeps the remainder from going negative. For May 2024, whose first is a Wednesday
    // (`dow` 2), weeks from Monday go back 2 days to 29 April, and weeks from Sunday (`firstDay`
    // 6) go back (2 - 6 + 7) % 7 = 3 days to 28 April.
    int back = (dow - m.firstDay + 7) % 7;
    return m.shown.addDays(-back);
}

// Painting and the click test both take cells from here, so they agree. Index 10 is row 1, column
// 3: left 4 + 3 * 28 = 88, top 24 + 18 + 18 = 60.
RECT CellRect(int index)
{
    int row = index / 7, col = index % 7;
    int top = kTitle + kHeader + row * kCellH;
    return RECT{4 + col * kCellW, top, 4 + (col + 1) * kCellW, top + kCellH};
}

// Fills the whole client area itself, because WM_ERASEBKGND erases nothing. The title goes over
// the month background, then the weekday names, then the 42 days counted on from GridStart.
void PaintCal(MonthCal& m)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m.hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(m.hwnd, &c);
    Fill(hdc, c, m.colors[MCSC_MONTHBK]);
    HGDIOBJ old = SelectObject(hdc, ControlFont(m.hwnd));
    SetBkMode(hdc, TRANSPARENT);
    RECT title{0, 0, c.right, kTitle};
    Fill(hdc, title, m.colors[MCSC_TITLEBK]);
    SetTextColor(hdc, m.colors[MCSC_TITLETEXT]);
    std::wstring heading = m.shown.toString(QStringLiteral("yyyy-MM")).toStdWString();
    DrawTextW(hdc, heading.c_str(), -1, &title, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // The month arrows are squares as wide as the title is high; WM_LBUTTONDOWN tests the same two
    // areas and must change with them.
    RECT prev{0, 0, kTitle, kTitle}, next{c.right - kTitle, 0, c.right, kTitle};
    DrawArrow(hdc, prev, Arrow::Left, true);
    DrawArrow(hdc, next, Arrow::Right, true);
    static const wchar_t* const kDays[] = {L"一", L"二", L"三", L"四", L"五", L"六", L"日"};
    SetTextColor(hdc, m.colors[MCSC_TEXT]);
    for (int col = 0; col < 7; ++col) {
        // Takes just the left and right edges from the first row of cells; the top and bottom are
        // replaced by those of the weekday row.
        RECT r = CellRect(col);
        r.top = kTitle;
        r.bottom = kTitle + kHeader;
        // The names start at Monday, so the index is shifted by `firstDay`: with 6, column 0 shows
        // the last name, Sunday's.
        DrawTextW(hdc, kDays[(col + m.firstDay) % 7], -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    QDate day = GridStart(m);
    // Six full weeks hold any month: at most 6 days come before the first, and 6 + 31 = 37 fits in
    // 42 but not in 35.
    for (int i = 0; i < 42; ++i, day = day.addDays(1)) {
        RECT r = CellRect(i);
        // The month number is enough without the year, since 42 days cannot reach the same month
        // of another year.
        bool inMonth = day.month() == m.shown.month();
        if (day == m.sel) {
            Fill(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // Days of the month that lie outside the range share the colour of the neighbouring
            // months' days, which marks them as not selectable.
            SetTextColor(hdc, inMonth && m.range.ContainsDay(day) ? m.colors[MCSC_TEXT] : m.colors[MCSC_TRAILINGTEXT]);
        }
        std::wstring n = std::to_wstring(day.day());
        DrawTextW(hdc, n.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        // Drawn after the fill and the number, so today keeps its frame even when it is the
        // selected day.
        if (day == m.today && !(GetWindowLongPtrW(m.hwnd, GWL_STYLE) & MCS_NOTODAYCIRCLE)) {
            HBRUSH b = CreateSolidBrush(RGB(0xC0, 0x20, 0x20));
            FrameRect(hdc, &r, b);
            DeleteObject(b);
        }
    }
    SelectObject(hdc, old);
    EndPaint(m.hwnd, &ps);
}

// The control selects a single day, so start and end are the same midnight. The parent may destroy
// the calendar while it handles this; callers check `alive` before going on.
void NotifySel(const std::shared_ptr<MonthCal>& m, UINT code)
{
    NMSELCHANGE nm;
    nm.stSelStart = ToSystemTime(QDateTime(m->sel, QTime(0, 0)));
    nm.stSelEnd = nm.stSelStart;
    NotifyParent(m->hwnd, &nm.nmhdr, code);
}

// Declared ahead because the calendar reports to the picker, whose state is defined further down.
void PickerChose(HWND picker, const QDate& day);

// The user moves the selection; true when the control is still there.
bool UserSelect(const std::shared_ptr<MonthCal>& m, QDate day, bool select)
{
    // A day that cannot be selected is ignored without a notification; the control is untouched,
    // hence true.
    if (!day.isValid() || !m->range.ContainsDay(day))
        return true;
    // Taken before `sel` is overwritten. Clicking the day already selected sends MCN_SELECT
    // without MCN_SELCHANGE.
    bool changed = day != m->sel;
    m->sel = day;
    // Selecting a day of the previous or next month in the grid also turns the view to that month.
    m->shown = QDate(day.year(), day.month(), 1);
    InvalidateRect(m->hwnd, nullptr, TRUE);
    if (changed)
        NotifySel(m, MCN_SELCHANGE);
    if (!m->alive)
        return false;
    if (select) {
        NotifySel(m, MCN_SELECT);
        // The check is repeated because MCN_SELECT may have ended the control as well. PickerChose
        // normally closes the drop-down, which destroys this very calendar, so the final `alive`
        // is then false.
        if (m->alive && m->picker)
            PickerChose(m->picker, day);
    }
    return m->alive;
}

LRESULT CALLBACK MonthCalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto m = Cals().Create(hwnd);
        m->today = Now().date();
        m->sel = m->today;
        m->shown = QDate(m->today.year(), m->today.month(), 1);
        DefaultColors(*m);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // This shared pointer keeps the state in memory until the handler returns, even if a
    // notification destroys the window and Drop removes it from the table. Messages that arrive
    // before WM_NCCREATE find no state and get the default handling.
    auto m = Cals().Find(hwnd);
    if (!m)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        Cals().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        PaintCal(*m);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_MOUSEACTIVATE:
        // A dropped calendar must not take activation: the picker would lose the focus, and its
        // WM_KILLFOCUS closes the drop-down.
        return m->picker ? MA_NOACTIVATE : DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if (!m->picker && GetFocus() != hwnd)
            SetFocus(hwnd);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT c;
        GetClientRect(hwnd, &c);
        // The corner squares turn the view by a month and leave the selection alone. `shown` stays
        // on day 1, because addMonths keeps the day of the month.
        if (p.y < kTitle) {
            if (p.x < kTitle)
                m->shown = m->shown.addMonths(-1);
            else if (p.x >= c.right - kTitle)
                m->shown = m->shown.addMonths(1);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        for (int i = 0; i < 42; ++i) {
            RECT r = CellRect(i);
            if (PtInRect(&r, p)) {
                // A click is a final choice, so `select` is true: MCN_SELECT follows, and a
                // drop-down closes.
                UserSelect(m, GridStart(*m).addDays(i), true);
                return 0;
            }
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int days = 0;
        switch (wParam) {
        case VK_LEFT: days = -1; break;
        case VK_RIGHT: days = 1; break;
        case VK_UP: days = -7; break;
        case VK_DOWN: days = 7; break;
        // Enter confirms the day already selected, so it sends MCN_SELECT alone.
        case VK_RETURN: UserSelect(m, m->sel, true); return 0;
        default: return 0;
        }
        // Arrow keys move the selection without MCN_SELECT, so a drop-down stays open while the
        // user moves. Left from 1 March goes to the last of February and turns the month.
        UserSelect(m, m->sel.addDays(days), false);
        return 0;
    }
    case MCM_GETCURSEL:
        if (auto* st = reinterpret_cast<SYSTEMTIME*>(lParam)) {
            *st = ToSystemTime(QDateTime(m->sel, QTime(0, 0)));
            return TRUE;
        }
        return FALSE;
    case MCM_SETCURSEL: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        // A day outside the range is refused, not moved to the nearest bound. Setting the
        // selection by message sends the parent no notification.
        if (!st || !DateOf(*st).isValid() || !m->range.ContainsDay(DateOf(*st)))
            return FALSE;
        m->sel = DateOf(*st);
        m->shown = QDate(m->sel.year(), m->sel.month(), 1);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case MCM_SETRANGE: {
        if (!m->range.Set(wParam, reinterpret_cast<SYSTEMTIME*>(lParam)))
            return FALSE;
        // A new range may leave the selection outside: with 20 May selected and a maximum of 15
        // May, the selection becomes 15 May, without a notification.
        if (!m->range.ContainsDay(m->sel))
            m->sel = m->range.Clamp(QDateTime(m->sel, QTime(0, 0))).date();
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case MCM_GETRANGE:
        return m->range.Get(reinterpret_cast<SYSTEMTIME*>(lParam));
    case MCM_SETCOLOR: {
        // `wParam` is unsigned, so one comparison keeps the index inside the six colours.
        if (wParam > MCSC_TRAILINGTEXT)
            return LRESULT(-1);
        COLORREF old = m->colors[wParam];
        m->colors[wParam] = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case MCM_GETCOLOR:
        return wParam > MCSC_TRAILINGTEXT ? LRESULT(-1) : LRESULT(m->colors[wParam]);
    case MCM_SETTODAY:
        // A null `lParam` goes back to the clock's date.
        m->today = lParam ? DateOf(*reinterpret_cast<SYSTEMTIME*>(lParam)) : Now().date();
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case MCM_GETTODAY:
        if (auto* st = reinterpret_cast<SYSTEMTIME*>(lParam)) {
            *st = ToSystemTime(QDateTime(m->today, QTime(0, 0)));
            return TRUE;
        }
        return FALSE;
    case MCM_GETMINREQRECT:
        // The same size, 204 by 154, that DropCal gives the pop-up before adding its border.
        if (auto* r = reinterpret_cast<RECT*>(lParam)) {
            *r = RECT{0, 0, 8 + 7 * kCellW, kTitle + kHeader + 6 * kCellH + 4};
            return TRUE;
        }
        return FALSE;
    case MCM_SETFIRSTDAYOFWEEK: {
        LRESULT old = MAKELRESULT(m->firstDay, 0);
        // GridStart and the weekday names rely on 0 to 6, so other values are pulled in: 9 becomes
        // 6.
        m->firstDay = std::clamp(int(lParam), 0, 6);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case MCM_GETFIRSTDAYOFWEEK:
        return m->firstDay;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_monthCal(MONTHCAL_CLASSW, MonthCalProc, CS_DBLCLKS);

// --- date-time picker -----------------------------------------------------------------------------------

enum class Field { Year, Month, Day, Hour, Minute, Second, AmPm, Literal };

// One run of the format string: either a field that can be stepped or text that is drawn as it
// stands. The pieces are drawn from left to right in their order.
struct Piece {
    Field field;
    std::wstring text;  // the token, or the literal text
};

struct Picker : StateBase {
    QDateTime value;
    // While false, `value` is kept and drawn greyed, and it is still filled in for
    // DTM_GETSYSTEMTIME beside the GDT_NONE answer.
    bool valid = true;  // GDT_NONE with DTS_SHOWNONE
    std::wstring format;
    std::vector<Piece> pieces;
    // Stays 0 when the format has no field at all; Step then meets a literal, or an empty list,
    // and does nothing.
    int focusField = 0;  // index into pieces of the field Up/Down change
    Range range;
    COLORREF mcColors[6];
    HFONT mcFont = nullptr;
    // Null while nothing is dropped. It also decides whether the button is drawn pressed and
    // whether keys go to the calendar.
    HWND cal = nullptr;  // the dropped calendar
};

StateTable<Picker>& Pickers()
{
    static auto* t = new StateTable<Picker>();
    return *t;
}

std::wstring DefaultFormat(DWORD style)
{
    // DTS_TIMEFORMAT is more than one bit and shares one with DTS_UPDOWN, so the whole mask is
    // compared; a plain non-zero test would turn an up-down date picker into a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return L"HH:mm:ss";
    if (style & DTS_LONGDATEFORMAT)
        return L"yyyy'年'M'月'd'日'";
    return L"yyyy-MM-dd";
}

// Cuts the format into quoted text and runs of one repeated character. "yyyy-MM-dd" gives Year
// "yyyy", literal "-", Month "MM", literal "-", Day "dd".
std::vector<Piece> Parse(const std::wstring& f)
{
    std::vector<Piece> out;
    for (size_t i = 0; i < f.size();) {
        wchar_t c = f[i];
        if (c == L'\'') {
            size_t end = f.find(L'\'', i + 1);
            // A quote without a partner takes the rest of the string as literal text, and `i` then
            // moves to the end so that the loop stops.
            std::wstring lit = f.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
            out.push_back({Field::Literal, lit});
            i = end == std::wstring::npos ? f.size() : end + 1;
            continue;
        }
        size_t j = i;
        while (j < f.size() && f[j] == c)
            ++j;
        std::wstring tok = f.substr(i, j - i);
        Field field = Field::Literal;
        switch (c) {
        case L'y': field = Field::Year; break;
        case L'M': field = Field::Month; break;
        case L'd': field = tok.size() <= 2 ? Field::Day : Field::Literal; break;
        case L'H':
        case L'h': field = Field::Hour; break;
        case L'm': field = Field::Minute; break;
        case L's': field = Field::Second; break;
        case L't': field = Field::AmPm; break;
        }
        out.push_back({field, tok});
        i = j;
    }
    return out;
}

std::wstring PieceText(const Piece& p, const QDateTime& v)
{
    if (p.field == Field::Literal)
        return p.text;
    QString fmt = QString::fromStdWString(p.text);
    if (p.field == Field::AmPm)
        return v.time().hour() < 12 ? L"AM" : L"PM";
    // Relies on Year, Month and Day coming first in Field: up to Day the token is a date format,
    // after it a time format. A new field must be placed with this comparison in mind.
    return (p.field <= Field::Day ? v.date().toString(fmt) : v.time().toString(fmt)).toStdWString();
}

// `focusField` is an index into `pieces`, so the two are replaced together; the caret goes to the
// first piece that is not literal text.
void SetFormat(Picker& p, const std::wstring& fmt)
{
    p.format = fmt;
    p.pieces = Parse(fmt);
    p.focusField = 0;
    for (size_t i = 0; i < p.pieces.size(); ++i)
        if (p.pieces[i].field != Field::Literal) {
            p.focusField = int(i);
            break;
        }
}

void NotifyChange(const std::shared_ptr<Picker>& p)
{
    NMDATETIMECHANGE nm;
    nm.dwFlags = p->valid ? GDT_VALID : GDT_NONE;
    nm.st = ToSystemTime(p->value);
    NotifyParent(p->hwnd, &nm.nmhdr, DTN_DATETIMECHANGE);
}

// Works on a copy and lets Qt carry over: minute 59 plus one moves the hour on, and 31 January
// plus a month gives the last day of February.
void Step(const std::shared_ptr<Picker>& p, int delta)
{
    if (p->focusField < 0 || p->focusField >= int(p->pieces.size()))
        return;
    QDateTime v = p->value;
    switch (p->pieces[size_t(p->focusField)].field) {
    case Field::Year: v = v.addYears(delta); break;
    case Field::Month: v = v.addMonths(delta); break;
    case Field::Day: v = v.addDays(delta); break;
    case Field::Hour: v = v.addSecs(3600 * delta); break;
    case Field::Minute: v = v.addSecs(60 * delta); break;
    case Field::Second: v = v.addSecs(delta); break;
    case Field::AmPm: v = v.addSecs(12 * 3600 * delta); break;
    case Field::Literal: return;
    }
    // Clamping comes before the comparison, so a step against a bound changes nothing and sends no
    // notification.
    v = p->range.Clamp(v);
    if (v == p->value)
        return;
    p->value = v;
    InvalidateRect(p->hwnd, nullptr, TRUE);
    NotifyChange(p);
}

// Skips literal pieces and does not wrap. In "yyyy-MM-dd" Right goes from piece 0 to piece 2; from
// piece 4 it finds nothing and the field stays.
void MoveField(Picker& p, int dir)
{
    for (int i = p.focusField + dir; i >= 0 && i < int(p.pieces.size()); i += dir)
        if (p.pieces[size_t(i)].field != Field::Literal) {
            p.focusField = i;
            InvalidateRect(p.hwnd, nullptr, TRUE);
            return;
        }
}

// A strip 17 pixels wide inside the two-pixel edge; a client area of 100 by 24 gives left 81, top
// 2, right 98, bottom 22. Painting, clicks and DTM_GETDATETIMEPICKERINFO share it.
RECT ButtonRect(HWND hwnd)
{
    RECT c;
    GetClientRect(hwnd, &c);
    return RECT{c.right - 2 - 17, c.top + 2, c.right - 2, c.bottom - 2};
}

void CloseCal(const std::shared_ptr<Picker>& p)
{
    if (!p->cal)
        return;
    HWND cal = p->cal;
    // Cleared before the window goes, so a message that comes back to the picker during the
    // destruction finds nothing left to close and DTN_CLOSEUP is sent once.
    p->cal = nullptr;
    if (GetCapture() == cal)
        ReleaseCapture();
    DestroyWindow(cal);
    NMHDR hdr;
    NotifyParent(p->hwnd, &hdr, DTN_CLOSEUP);
}

// The pop-up is created hidden, given the picker's colours, range, date and font, announced with
// DTN_DROPDOWN and shown last, so the parent can still adjust it before it appears.
void DropCal(const std::shared_ptr<Picker>& p)
{
    if (p->cal)
        return;
    RECT wr;
    GetWindowRect(p->hwnd, &wr);
    RECT need{0, 0, 8 + 7 * kCellW, kTitle + kHeader + 6 * kCellH + 4};
    // The extra 2 in each direction makes room for the one-pixel border on both sides, giving a
    // window of 206 by 156.
    HWND cal = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, MONTHCAL_CLASSW, L"",
                               WS_POPUP | WS_BORDER, wr.left, wr.bottom, need.right + 2, need.bottom + 2, p->hwnd,
                               nullptr, nullptr, nullptr);
    if (!cal)
        return;
    auto m = Cals().Find(cal);
    m->picker = p->hwnd;
    std::copy(std::begin(p->mcColors), std::end(p->mcColors), std::begin(m->colors));
    m->range = p->range;
    m->sel = p->value.date();
    m->shown = QDate(m->sel.year(), m->sel.month(), 1);
    if (p->mcFont)
        SendMessageW(cal, WM_SETFONT, reinterpret_cast<WPARAM>(p->mcFont), FALSE);
    // Stored before the notification, so a parent that handles DTN_DROPDOWN gets the calendar from
    // DTM_GETMONTHCAL.
    p->cal = cal;
    NMHDR hdr;
    NotifyParent(p->hwnd, &hdr, DTN_DROPDOWN);
    // While handling DTN_DROPDOWN the parent may have destroyed the picker or closed the calendar
    // again.
    if (!p->alive || !IsWindow(cal))
        return;
    SetWindowPos(cal, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void PaintPicker(Picker& p)
{
    HWND hwnd = p.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    bool enabled = IsWindowEnabled(hwnd);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    HBRUSH bg = CtlColor(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    if (!p.alive)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    FillRect(hdc, &c, bg);
    Edge(hdc, c, true);
    // Read before the loop below sets text colours of its own: it is the colour the parent chose
    // in answer to CtlColor.
    COLORREF text = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(hdc, TRANSPARENT);
    int x = 4;
    bool focused = GetFocus() == hwnd;
    for (size_t i = 0; i < p.pieces.size(); ++i) {
        std::wstring s = PieceText(p.pieces[i], p.value);
        SIZE sz{0, 0};
        GetTextExtentPoint32W(hdc, s.c_str(), int(s.size()), &sz);
        RECT r{x, 2, x + sz.cx, c.bottom - 2};
        if (focused && int(i) == p.focusField) {
            Fill(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(hdc, p.valid ? text : GetSysColor(COLOR_GRAYTEXT));
        }
        // DT_NOPREFIX draws an ampersand in the format's literal text as it is instead of
        // underlining the next letter.
        DrawTextW(hdc, s.c_str(), int(s.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        x += sz.cx;
    }
    RECT b = ButtonRect(hwnd);
    bool updown = GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_UPDOWN;
    if (updown) {
        RECT up = b, down = b;
        // The halves meet at the same midpoint that WM_LBUTTONDOWN uses to tell up from down.
        up.bottom = down.top = (b.top + b.bottom) / 2;
        RaisedBox(hdc, up, false);
        DrawArrow(hdc, up, Arrow::Up, enabled);
        RaisedBox(hdc, down, false);
        DrawArrow(hdc, down, Arrow::Down, enabled);
    } else {
        RaisedBox(hdc, b, p.cal != nullptr);
        DrawArrow(hdc, b, Arrow::Down, enabled);
    }
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto p = Pickers().Create(hwnd);
        QDateTime now = Now();
        // Milliseconds are dropped, so the picker starts on a whole second.
        p->value = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetFormat(*p, DefaultFormat(cs ? DWORD(cs->style) : 0));
        // A temporary state that belongs to no window, used just to get the calendar's default
        // colours.
        MonthCal defaults;
        DefaultColors(defaults);
        std::copy(std::begin(defaults.colors), std::end(defaults.colors), std::begin(p->mcColors));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto p = Pickers().Find(hwnd);
    if (!p)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // Destroys the pop-up directly instead of through CloseCal, so a picker that is going away
        // sends no DTN_CLOSEUP.
        if (p->cal) {
            HWND cal = p->cal;
            p->cal = nullptr;
            DestroyWindow(cal);
        }
        return 0;
    case WM_NCDESTROY:
        Pickers().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        PaintPicker(*p);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS: {
        // Focus that moves into the picker's own calendar does not count as leaving, so the
        // drop-down stays.
        if (p->cal && reinterpret_cast<HWND>(wParam) == p->cal)
            return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR hdr;
        NotifyParent(hwnd, &hdr, NM_KILLFOCUS);
        // The parent may destroy the picker in answer to NM_KILLFOCUS, hence the check before
        // closing.
        if (p->alive)
            CloseCal(p);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
            // Moving the focus runs other windows' handlers, and one of them may destroy the
            // picker.
            if (!p->alive)
                return 0;
        }
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT b = ButtonRect(hwnd);
        if (!PtInRect(&b, pt))
            return 0;
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_UPDOWN)
            Step(p, pt.y < (b.top + b.bottom) / 2 ? 1 : -1);
        else if (p->cal)
            CloseCal(p);
        else
            DropCal(p);
        if (p->alive)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_KEYDOWN:
        // The calendar does not take the focus, so the picker passes these keys on. Escape and F4
        // are not in the list and reach the switch below, where they close the drop-down.
        if (p->cal && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_RIGHT ||
                       wParam == VK_RETURN)) {
            // While the calendar is down, the keys move in it.
            SendMessageW(p->cal, WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        switch (wParam) {
        case VK_UP: Step(p, 1); break;
        case VK_DOWN: Step(p, -1); break;
        case VK_LEFT: MoveField(*p, -1); break;
        case VK_RIGHT: MoveField(*p, 1); break;
        case VK_F4: p->cal ? CloseCal(p) : DropCal(p); break;
        case VK_ESCAPE: CloseCal(p); break;
        }
        return 0;
    case DTM_GETSYSTEMTIME: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!st)
            return GDT_ERROR;
        *st = ToSystemTime(p->value);
        return p->valid ? GDT_VALID : GDT_NONE;
    }
    case DTM_SETSYSTEMTIME: {
        // "No date" is accepted only with DTS_SHOWNONE. `value` is kept, and a later GDT_VALID or
        // a day chosen in the calendar makes the picker valid again.
        if (wParam == GDT_NONE) {
            if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE))
                return FALSE;
            p->valid = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        // A time outside the range is refused, unlike DTM_SETRANGE, which moves the current value
        // into the new range. Neither sends DTN_DATETIMECHANGE.
        if (wParam != GDT_VALID || !st || !ValidTime(*st) || !p->range.Contains(DateTimeOf(*st)))
            return FALSE;
        p->value = DateTimeOf(*st);
        p->valid = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case DTM_SETRANGE: {
        if (!p->range.Set(wParam, reinterpret_cast<SYSTEMTIME*>(lParam)))
            return FALSE;
        p->value = p->range.Clamp(p->value);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case DTM_GETRANGE:
        return p->range.Get(reinterpret_cast<SYSTEMTIME*>(lParam));
    case DTM_SETFORMATW: {
        auto* f = reinterpret_cast<LPCWSTR>(lParam);
        // A null format brings back the default for the window's present style, not the one it was
        // created with.
        SetFormat(*p, f ? std::wstring(f) : DefaultFormat(DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case DTM_SETMCCOLOR: {
        if (wParam > MCSC_TRAILINGTEXT)
            return LRESULT(-1);
        COLORREF old = p->mcColors[wParam];
        p->mcColors[wParam] = COLORREF(lParam);
        // The picker's copy serves later drop-downs; a calendar already open has its own colours
        // and must be told.
        if (p->cal)
            SendMessageW(p->cal, MCM_SETCOLOR, wParam, lParam);
        return LRESULT(old);
    }
    case DTM_GETMCCOLOR:
        return wParam > MCSC_TRAILINGTEXT ? LRESULT(-1) : LRESULT(p->mcColors[wParam]);
    case DTM_GETMONTHCAL:
        return reinterpret_cast<LRESULT>(p->cal);
    case DTM_SETMCFONT:
        // Just the handle is kept, and DropCal passes it to the next calendar it creates.
        p->mcFont = reinterpret_cast<HFONT>(wParam);
        return 0;
    case DTM_GETMCFONT:
        return reinterpret_cast<LRESULT>(p->mcFont);
    case DTM_CLOSEMONTHCAL:
        CloseCal(p);
        return 0;
    case DTM_GETDATETIMEPICKERINFO: {
        auto* info = reinterpret_cast<DATETIMEPICKERINFO*>(lParam);
        if (!info)
            return 0;
        info->rcButton = ButtonRect(hwnd);
        info->stateButton = p->cal ? STATE_SYSTEM_PRESSED : 0;
        info->hwndDropDown = p->cal;
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_picker(DATETIMEPICK_CLASSW, PickerProc, CS_DBLCLKS);

// A day chosen in the dropped calendar: the date changes, the time stays.
void PickerChose(HWND picker, const QDate& day)
{
    auto p = Pickers().Find(picker);
    if (!p)
        return;
    // The day was checked without its time, so the joined value may still fall outside: with a
    // minimum of 10 March 08:00 and a time of 07:00, choosing 10 March gives 08:00.
    QDateTime v = p->range.Clamp(QDateTime(day, p->value.time()));
    // Going from "no date" to a date counts as a change even when the value itself is the same.
    bool changed = v != p->value || !p->valid;
    p->value = v;
    p->valid = true;
    InvalidateRect(picker, nullptr, TRUE);
    if (changed)
        NotifyChange(p);
    // Closing comes after the notification, whose handler may have destroyed the picker. It
    // destroys the calendar while its UserSelect is still running, which holds its own pointer to
    // the state.
    if (p->alive)
        CloseCal(p);
}

} // namespace

} // namespace vl::mfc::ctl
