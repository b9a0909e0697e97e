/*
 * Edits a contact's birthday, addresses, company and trade, and converts the birthday between the
 * solar and lunar calendars. SetContent fills the controls from a record and GetContent writes
 * them back; the record's birthday text is a solar date in either case, and bBirthdayType tells
 * which calendar to show. A choice in a combo comes to OnComboSelChanged, which rebuilds the lists
 * that depend on it and then calls Changed to tell the owner. Two flags guard this path:
 * m_bRebuilding ignores selection messages while lists are refilled, and m_bNotify keeps filling
 * by the program from counting as a user's edit.
 */
#include "LMOtherInfoPanel.h"
#include "LMGroupDlg.h"

#include "ContactAccess.h"

#include "SkinResourceManager.h"
#include "com/variant.h"
#include "kxhelp/CalendarConvert.h"
#include "kxhelp/SOperation.h"
#include "kxhelp/paint/Painter.h"

#include <cstdio>
#include <cwchar>

namespace shell {

namespace lmedit {

// Reads up to three numbers with any one character between them. "1985-03-12T00:00:00+0800" gives
// five items and the full date; "1985" gives one, and month and day become -1, which CorrectDate
// later turns into 1. Without a positive year the default date is returned.
tagDateParts ParseBirthday(const wchar_t* text)
{
    tagDateParts date;
    if (!text || !*text)
        return date;
    int y = 0, m = 0, d = 0;
    wchar_t sep1 = 0, sep2 = 0;
    const int read = std::swscanf(text, L"%d%lc%d%lc%d", &y, &sep1, &m, &sep2, &d);
    if (read <= 0 || y <= 0)
        return date;
    date.year = y;
    date.month = read >= 3 ? m : -1;
    date.day = read >= 5 ? d : -1;
    return date;
}

int CurrentYear()
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    return now.wYear;
}

// Year and month are put right first, because the day count of the month depends on both. A bad
// part is replaced, not clamped: 1985-02-30 becomes 1985-02-01, not the 28th.
tagDateParts CorrectDate(tagDateParts date, int currentYear)
{
    if (date.year < kFirstBirthdayYear || date.year > currentYear)
        date.year = 1980;
    if (date.month < 1 || date.month > 12)
        date.month = 1;
    if (date.day < 1 || date.day > CSOperation::SOPT_GetDayCountByYearAndMonth(date.year, date.month))
        date.day = 1;
    return date;
}

std::wstring BirthdayText(const tagDateParts& date)
{
    // The text takes 24 characters (10 for the date, 9 for the time, 5 for the zone) and the end
    // mark. Callers pass a corrected date, so the fields keep their widths.
    wchar_t text[25] {};
    std::swprintf(text, 25, L"%04d-%02d-%02dT00:00:00+0800", date.year, date.month, date.day);
    return text;
}

// The year's digits must come first: LeadingNumber reads the year back from this text when the
// combo shows it.
std::wstring LunarYearText(int year)
{
    std::wstring name, animal;
    CCalendarConvert::Lunar_GetLunarYearString(year, name, animal);
    wchar_t text[64] {};
    std::swprintf(text, 64, L"%d(%ls)", year, name.c_str());
    return text;
}

// On failure `shown` is left untouched. The lunar year may be one less than the solar one, since
// days in January come before the lunar new year. The year text is made by LunarYearText, so it
// equals the entry in the year list.
bool ToLunar(const tagDateParts& solar, tagLunarShown& shown)
{
    SYSTEMTIME in {}, out {};
    in.wYear = WORD(solar.year);
    in.wMonth = WORD(solar.month);
    in.wDay = WORD(solar.day);
    BOOL leap = FALSE;
    if (!CCalendarConvert::Gregorian2Lunar(in, out, leap))
        return false;
    shown.year = out.wYear;
    shown.month = out.wMonth;
    shown.day = out.wDay;
    shown.leap = leap != FALSE;
    std::wstring name, animal;
    CCalendarConvert::Lunar_GetLunarString(shown.year, shown.month, shown.day, leap, name, animal, shown.monthText,
        shown.dayText);
    shown.yearText = LunarYearText(shown.year);
    return true;
}

bool ToSolar(int year, int month, bool leap, int day, tagDateParts& solar)
{
    SYSTEMTIME in {}, out {};
    in.wYear = WORD(year);
    in.wMonth = WORD(month);
    in.wDay = WORD(day);
    // LeadingNumber gives 0 for a text without digits, so such parts are refused before the
    // conversion. `solar` then keeps the caller's value.
    if (year <= 0 || month <= 0 || day <= 0 || !CCalendarConvert::Lunar2Gregorian(in, leap, out))
        return false;
    solar = {out.wYear, out.wMonth, out.wDay};
    return true;
}

namespace {

// Walks the Gregorian days from the first day of lunar month (year, month, leap), calling
// `each` with every day's lunar date until it returns false or the conversion fails.
template <class Each>
void WalkLunarDays(int year, int month, bool leap, Each each)
{
    // Only the first day is converted from lunar to solar. From there the walk steps through the
    // solar calendar and converts each day back, so month lengths and leap months come from the
    // conversion and need no table here.
    SYSTEMTIME first {}, solar {};
    first.wYear = WORD(year);
    first.wMonth = WORD(month);
    first.wDay = 1;
    if (!CCalendarConvert::Lunar2Gregorian(first, leap, solar))
        return;
    // A lunar year has at most 385 days, so 400 steps cover a whole one and still end the loop if
    // `each` never returns false.
    for (int guard = 0; guard < 400; ++guard) {
        SYSTEMTIME lunar {};
        BOOL isLeap = FALSE;
        if (!CCalendarConvert::Gregorian2Lunar(solar, lunar, isLeap) || !each(lunar, isLeap != FALSE))
            return;
        // The next Gregorian day.
        const int days = CSOperation::SOPT_GetDayCountByYearAndMonth(solar.wYear, solar.wMonth);
        // The day is raised before the test: 31 January becomes 32, which is over 31, and so 1
        // February. 31 December carries on into the next year.
        if (++solar.wDay > days) {
            solar.wDay = 1;
            if (++solar.wMonth > 12) {
                solar.wMonth = 1;
                ++solar.wYear;
            }
        }
    }
}

} // namespace

// Walks the whole lunar year and adds an entry each time the month's text changes. A leap month
// has the number of the month before it, so the key alone is ambiguous and the leap flag is stored
// too: 2020 has month 4 and a leap month 4, 13 months in all. The list is empty when the year
// cannot be converted.
std::vector<tagLunarItem> LunarMonths(int year)
{
    std::vector<tagLunarItem> months;
    std::wstring previous;
    WalkLunarDays(year, 1, false, [&](const SYSTEMTIME& lunar, bool leap) {
        if (lunar.wYear != year)
            return false;
        std::wstring name, animal, monthText, dayText;
        CCalendarConvert::Lunar_GetLunarString(lunar.wYear, lunar.wMonth, lunar.wDay, leap, name, animal, monthText,
            dayText);
        if (monthText != previous) {
            months.push_back({LONG(lunar.wMonth), monthText, leap ? 1 : 0});
            previous = monthText;
        }
        return true;
    });
    return months;
}

// Gives the days in order from 1, so the list's size is also the month's last day, 29 or 30. It is
// empty when the month cannot be converted.
std::vector<tagLunarItem> LunarDays(int year, int month, bool leap)
{
    std::vector<tagLunarItem> days;
    WalkLunarDays(year, month, leap, [&](const SYSTEMTIME& lunar, bool isLeap) {
        // The leap flag must be compared too: month 4 of 2020 is followed by leap month 4, and
        // without the test both months' days would land in one list.
        if (lunar.wYear != year || lunar.wMonth != month || isLeap != leap)
            return false;
        std::wstring name, animal, monthText, dayText;
        CCalendarConvert::Lunar_GetLunarString(lunar.wYear, lunar.wMonth, lunar.wDay, isLeap, name, animal,
            monthText, dayText);
        days.push_back({LONG(lunar.wDay), dayText, 0});
        return true;
    });
    return days;
}

// Takes the digits up to the first other character, so "1980年" gives 1980. No leading digit gives
// 0, which the callers' range checks treat as invalid.
int LeadingNumber(const CString& text)
{
    int value = 0;
    for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10 + (text[i] - L'0');
    return value;
}

} // namespace lmedit

namespace {

using namespace lmedit;

constexpr COLORREF kPanelColour = 0xFCFAF3;
const wchar_t kSolar[] = L"公历";
const wchar_t kLunar[] = L"农历";
const wchar_t kNoTrade[] = L"--请选择行业--";

CString Printed(const wchar_t* format, int value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// A zeroed buffer of `capacity` characters from the task allocator holding at most
// capacity - 1 characters of the text; null when it cannot be had.
LPWSTR TaskBuffer(const CString& text, int capacity)
{
    auto* buffer = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(wchar_t) * size_t(capacity)));
    if (!buffer)
        return nullptr;
    std::memset(buffer, 0, sizeof(wchar_t) * size_t(capacity));
    const int n = std::min(text.GetLength(), capacity - 1);
    std::wmemcpy(buffer, text.GetString(), size_t(n));
    return buffer;
}

// Switches notifications off so that a text set by the program is not taken for the user's choice.
// They are on afterwards whatever they were before, so it must not be used in the middle of a
// stretch that needs them off.
void ShowQuiet(CComboBoxExx& combo, const CString& text)
{
    combo.EnableNotify(FALSE);
    combo.SetWindowTextW(text);
    combo.EnableNotify(TRUE);
}

CString TextOf(CWnd& wnd)
{
    CString text;
    if (wnd.GetSafeHwnd())
        wnd.GetWindowText(text);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CAMLinkManOtherInfoPanel, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
END_MESSAGE_MAP()

CAMLinkManOtherInfoPanel::CAMLinkManOtherInfoPanel() = default;
CAMLinkManOtherInfoPanel::~CAMLinkManOtherInfoPanel() = default;

BOOL CAMLinkManOtherInfoPanel::Create(CWnd* parent, HWND notify)
{
    // Set before the window is made, because CDialog::Create runs OnInitDialog before it returns.
    m_hNotify = notify;
    return CDialog::Create(IDD_AMLINKMAN_OTHER, parent);
}

BOOL CAMLinkManOtherInfoPanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    const UINT labels[9] = {IDC_OTHER_LBL_BIRTHDAY, IDC_OTHER_LBL_HOMEADDR, IDC_OTHER_LBL_HOMEZIP,
        IDC_OTHER_LBL_COMPANY, IDC_OTHER_LBL_TRADE, IDC_OTHER_LBL_COMADDR, IDC_OTHER_LBL_COMZIP,
        IDC_OTHER_LBL_DEPARTMENT, IDC_OTHER_LBL_JOBTITLE};
    for (int i = 0; i < 9; ++i) {
        m_labels[i].SubclassDlgItem(labels[i], this);
        m_labels[i].SetBkgndModeTrans(TRUE);
    }
    struct {
        CEditEx* edit;
        UINT id;
        int limit;
        bool digits;
    } edits[] = {{&m_edtHomeAddress, IDC_OTHER_HOMEADDR, 50, false}, {&m_edtHomeZip, IDC_OTHER_HOMEZIP, 10, true},
        {&m_edtCompany, IDC_OTHER_COMPANY, 30, false}, {&m_edtComAddress, IDC_OTHER_COMADDR, 50, false},
        {&m_edtComZip, IDC_OTHER_COMZIP, 10, true}, {&m_edtDepartment, IDC_OTHER_DEPARTMENT, 15, false},
        {&m_edtJobTitle, IDC_OTHER_JOBTITLE, 10, false}};
    for (auto& e : edits) {
        e.edit->SubclassDlgItem(e.id, this);
        // The typing limits stay below the buffer sizes in GetContent (50 against 150, 10 against
        // 15, 30 against 45), so typed text is not cut when saved. Raise the two together.
        e.edit->LimitText(e.limit);
        e.edit->EnableNumberMode(e.digits);
        CSkinResourceManager::SkinControl(eSRT_EditControl, e.edit);
    }
    const std::pair<CComboBoxExx*, UINT> combos[] = {{&m_cmbCalendar, IDC_OTHER_CALENDAR}, {&m_cmbYear, IDC_OTHER_YEAR},
        {&m_cmbMonth, IDC_OTHER_MONTH}, {&m_cmbDay, IDC_OTHER_DAY}, {&m_cmbCategory, IDC_OTHER_CATEGORY},
        {&m_cmbTrade, IDC_OTHER_TRADE}};
    for (const auto& [combo, id] : combos) {
        combo->SubclassDlgItem(id, this);
        // The panel itself receives the combos' selection messages and handles them in
        // OnComboSelChanged.
        combo->SetNotifyWnd(m_hWnd);
    }
    // Must come before the category list is filled below, which reads m_trades.
    LoadTrades();
    m_cmbCalendar.AddItemIntoList(0, kSolar, 0);
    m_cmbCalendar.AddItemIntoList(1, kLunar, 0);
    ShowQuiet(m_cmbCalendar, kSolar);
    FillSolarLists({1980, 1, 1});
    // Key 0 marks "no category": FillTrades adds no trades for it.
    m_cmbCategory.AddItemIntoList(0, kNoTrade, 0);
    for (const tagTrade& t : m_trades)
        if (t.parent == 0)
            m_cmbCategory.AddItemIntoList(t.code, t.name.c_str(), 0);
    ShowQuiet(m_cmbCategory, kNoTrade);
    // Switched on last, so that the filling above does not mark the panel as changed.
    m_bNotify = TRUE;
    return TRUE;
}

// Copies the trades into m_trades and releases the service's memory: each name once it is copied,
// then the array. Without a service the list stays empty and the panel works with no trades to
// choose.
void CAMLinkManOtherInfoPanel::LoadTrades()
{
    m_trades.clear();
    CComPtr<IVLContactService> service;
    if (FAILED(CreateContactService(service)) || !service)
        return;
    tagTradeInfoArray header {};
    VARIANT v;
    VariantInit(&v);
    // The variant only points at the local header and owns nothing, so it is not cleared. If the
    // header stays zeroed, the loop is skipped and CoTaskMemFree gets null, which it accepts.
    v.vt = VT_BYREF;
    v.byref = &header;
    service->GetAllTradeInfo(&v);
    for (int i = 0; i < header.nCount && header.pTradeInfo; ++i) {
        const tagTradeInfo& t = header.pTradeInfo[i];
        m_trades.push_back({t.nCode, t.nPCode, t.pName ? t.pName : L""});
        CoTaskMemFree(t.pName);
    }
    CoTaskMemFree(header.pTradeInfo);
}

// Refills all three lists and shows `date`. The flag stays set and the combos stay quiet until the
// end, so the texts written here do not come back as selections.
void CAMLinkManOtherInfoPanel::FillSolarLists(const tagDateParts& date)
{
    m_bRebuilding = true;
    for (CComboBoxExx* c : {&m_cmbYear, &m_cmbMonth, &m_cmbDay})
        c->EnableNotify(FALSE), c->ResetData();
    for (int y = kFirstBirthdayYear; y <= CurrentYear(); ++y)
        m_cmbYear.AddItemIntoList(y, Printed(L"%d年", y), 0);
    for (int m = 1; m <= 12; ++m)
        m_cmbMonth.AddItemIntoList(m, Printed(L"%d月", m), 0);
    // The day list follows the month shown: February gives 29 entries in 1980 and 28 in 1981.
    const int days = CSOperation::SOPT_GetDayCountByYearAndMonth(date.year, date.month);
    for (int d = 1; d <= days; ++d)
        m_cmbDay.AddItemIntoList(d, Printed(L"%d日", d), 0);
    m_cmbYear.SetWindowTextW(Printed(L"%d年", date.year));
    m_cmbMonth.SetWindowTextW(Printed(L"%d月", date.month));
    m_cmbDay.SetWindowTextW(Printed(L"%d日", date.day));
    for (CComboBoxExx* c : {&m_cmbYear, &m_cmbMonth, &m_cmbDay})
        c->EnableNotify(TRUE);
    m_bRebuilding = false;
}

// Shows the three texts in `shown` as they are, so the caller must have filled them to match its
// numbers. The months depend on the year, and the days on the month and its leap flag.
void CAMLinkManOtherInfoPanel::FillLunarLists(const tagLunarShown& shown, bool years)
{
    m_bRebuilding = true;
    for (CComboBoxExx* c : {&m_cmbYear, &m_cmbMonth, &m_cmbDay})
        c->EnableNotify(FALSE);
    // The year list is the same whichever year is chosen, so it is rebuilt only when the calendar
    // changes.
    if (years) {
        m_cmbYear.ResetData();
        for (int y = kFirstBirthdayYear; y <= CurrentYear(); ++y)
            m_cmbYear.AddItemIntoList(y, LunarYearText(y).c_str(), 0);
    }
    m_cmbMonth.ResetData();
    for (const tagLunarItem& m : LunarMonths(shown.year))
        m_cmbMonth.AddItemIntoList(m.key, m.text.c_str(), m.leap);
    m_cmbDay.ResetData();
    for (const tagLunarItem& d : LunarDays(shown.year, shown.month, shown.leap))
        m_cmbDay.AddItemIntoList(d.key, d.text.c_str(), 0);
    m_cmbYear.SetWindowTextW(shown.yearText.c_str());
    m_cmbMonth.SetWindowTextW(shown.monthText.c_str());
    m_cmbDay.SetWindowTextW(shown.dayText.c_str());
    for (CComboBoxExx* c : {&m_cmbYear, &m_cmbMonth, &m_cmbDay})
        c->EnableNotify(TRUE);
    m_bRebuilding = false;
}

// Lists the trades whose parent is `category` and shows the first of them, so a new category does
// not keep a trade of the old one. A key of 0 or less adds nothing.
void CAMLinkManOtherInfoPanel::FillTrades(LONG category)
{
    m_cmbCategory.EnableNotify(FALSE);
    m_cmbTrade.EnableNotify(FALSE);
    m_cmbTrade.ResetData();
    if (category > 0) {
        bool first = true;
        for (const tagTrade& t : m_trades) {
            if (t.parent != category)
                continue;
            m_cmbTrade.AddItemIntoList(t.code, t.name.c_str(), 0);
            if (first)
                m_cmbTrade.SetWindowTextW(t.name.c_str());
            first = false;
        }
    }
    m_cmbCategory.EnableNotify(TRUE);
    m_cmbTrade.EnableNotify(TRUE);
}

bool CAMLinkManOtherInfoPanel::IsLunarShown()
{
    // Any text but the solar word counts as lunar.
    return TextOf(m_cmbCalendar).CompareNoCase(kSolar) != 0;
}

// The date the combos show, as a solar date, corrected.
tagDateParts CAMLinkManOtherInfoPanel::ShownDate()
{
    if (!IsLunarShown()) {
        tagDateParts date {LeadingNumber(TextOf(m_cmbYear)), LeadingNumber(TextOf(m_cmbMonth)),
            LeadingNumber(TextOf(m_cmbDay))};
        return CorrectDate(date, CurrentYear());
    }
    const CString monthText = TextOf(m_cmbMonth), dayText = TextOf(m_cmbDay);
    int year = LeadingNumber(TextOf(m_cmbYear));
    // The month and day numbers are looked up by their texts in the lists, since lunar entries are
    // matched by name; only the year is read from its digits.
    int month = m_cmbMonth.GetKeyByDescription(monthText);
    const bool leap = m_cmbMonth.GetEmbolismByValue(monthText) != 0;
    int day = m_cmbDay.GetKeyByDescription(dayText);
    if (year < kFirstBirthdayYear || year > CurrentYear())
        year = 1980;
    if (month < 1 || month > 12)
        month = 1;
    // The list holds the days of the month shown, so its length is the upper limit: day 30 in a
    // month of 29 becomes 1.
    if (day < 1 || day > m_cmbDay.GetAllCout())
        day = 1;
    tagDateParts solar {1980, 1, 1};
    if (!ToSolar(year, month, leap, day, solar))
        solar = {1980, 1, 1};
    // A late lunar month falls in the next solar year, so the converted date needs a range check
    // of its own.
    return CorrectDate(solar, CurrentYear());
}

// `text` is a solar date whatever `type` says; it is corrected first and only then converted for
// display. If the conversion fails, the date is shown in the solar calendar.
void CAMLinkManOtherInfoPanel::ShowBirthday(BYTE type, const wchar_t* text)
{
    const tagDateParts date = CorrectDate(ParseBirthday(text), CurrentYear());
    tagLunarShown shown;
    if (type == eVLLM_Birthday_Lunar && ToLunar(date, shown)) {
        ShowQuiet(m_cmbCalendar, kLunar);
        FillLunarLists(shown, true);
        return;
    }
    ShowQuiet(m_cmbCalendar, kSolar);
    FillSolarLists(date);
}

void CAMLinkManOtherInfoPanel::SetContent(const CString& category, const CString& trade,
    const _structVLLM_CONTACTINFO& content)
{
    // Setting an edit's text sends EN_CHANGE at once, which leads through OnCommand to Changed.
    // With the flag off, loading a contact does not count as an edit.
    m_bNotify = FALSE;
    ShowBirthday(content.bBirthdayType, content.pBirthday);
    m_edtHomeAddress.SetWindowText(content.pHomeAddress ? content.pHomeAddress : L"");
    m_edtHomeZip.SetWindowText(content.pHomeZipcode ? content.pHomeZipcode : L"");
    m_edtCompany.SetWindowText(content.pCompanyName ? content.pCompanyName : L"");
    m_edtComAddress.SetWindowText(content.pComAddress ? content.pComAddress : L"");
    m_edtComZip.SetWindowText(content.pComZipcode ? content.pComZipcode : L"");
    m_edtDepartment.SetWindowText(content.pDepartmentName ? content.pDepartmentName : L"");
    m_edtJobTitle.SetWindowText(content.pJobTitle ? content.pJobTitle : L"");
    if (!category.IsEmpty()) {
        ShowQuiet(m_cmbCategory, category);
        FillTrades(m_cmbCategory.GetKeyByDescription(category));
    }
    if (!trade.IsEmpty())
        ShowQuiet(m_cmbTrade, trade);
    m_bNotify = TRUE;
}

// Replaces the record's strings with new task-allocator buffers, which the record's owner must
// free. The old ones are freed first, so each field must be null or come from that allocator. A
// field is left null when its buffer cannot be had.
void CAMLinkManOtherInfoPanel::GetContent(_structVLLM_CONTACTINFO& content)
{
    const tagDateParts date = ShownDate();
    content.bBirthdayType = IsLunarShown() ? eVLLM_Birthday_Lunar : eVLLM_Birthday_Solar;
    CoTaskMemFree(content.pBirthday);
    // The solar date is stored even when the lunar calendar is shown; 25 is the 24 characters of
    // BirthdayText and the end mark.
    content.pBirthday = TaskBuffer(BirthdayText(date).c_str(), 25);
    const struct {
        LPWSTR* field;
        CEditEx* edit;
        int capacity;
    } texts[] = {{&content.pHomeAddress, &m_edtHomeAddress, 150}, {&content.pHomeZipcode, &m_edtHomeZip, 15},
        {&content.pCompanyName, &m_edtCompany, 45}, {&content.pComAddress, &m_edtComAddress, 150},
        {&content.pComZipcode, &m_edtComZip, 15}, {&content.pDepartmentName, &m_edtDepartment, 30},
        {&content.pJobTitle, &m_edtJobTitle, 30}};
    for (const auto& t : texts) {
        CoTaskMemFree(*t.field);
        *t.field = TaskBuffer(TextOf(*t.edit), t.capacity);
    }
    const CString trade = TextOf(m_cmbTrade);
    // No trade chosen is saved as code 0.
    content.nTradeCode = trade.IsEmpty() ? 0 : m_cmbTrade.GetKeyByDescription(trade);
}

// Does what a user's pick does: the text is set quietly, then the message is sent, not posted, so
// the dependent lists are ready on return.
void CAMLinkManOtherInfoPanel::Choose(CComboBoxExx& combo, const CString& text)
{
    ShowQuiet(combo, text);
    SendMessage(WM_COMBOBOX_SELCHANGED, WPARAM(combo.GetDlgCtrlID()), 0);
}

LRESULT CAMLinkManOtherInfoPanel::OnComboSelChanged(WPARAM wParam, LPARAM)
{
    if (m_bRebuilding)
        return 0;
    switch (UINT(wParam)) {
    case IDC_OTHER_CALENDAR:
        // The calendar combo already shows the new choice while the other three still hold the old
        // calendar's date. So they are read as solar numbers when lunar was just chosen, and as
        // lunar keys otherwise. If the conversion fails, the lists stay as they are.
        if (IsLunarShown()) {
            tagDateParts solar {LeadingNumber(TextOf(m_cmbYear)), LeadingNumber(TextOf(m_cmbMonth)),
                LeadingNumber(TextOf(m_cmbDay))};
            tagLunarShown shown;
            if (ToLunar(CorrectDate(solar, CurrentYear()), shown))
                FillLunarLists(shown, true);
        } else {
            const CString monthText = TextOf(m_cmbMonth);
            tagDateParts solar;
            if (ToSolar(LeadingNumber(TextOf(m_cmbYear)), m_cmbMonth.GetKeyByDescription(monthText),
                    m_cmbMonth.GetEmbolismByValue(monthText) != 0, m_cmbDay.GetKeyByDescription(TextOf(m_cmbDay)),
                    solar))
                FillSolarLists(CorrectDate(solar, CurrentYear()));
        }
        break;
    case IDC_OTHER_YEAR:
    case IDC_OTHER_MONTH:
        if (!IsLunarShown()) {
            const int year = LeadingNumber(TextOf(m_cmbYear)), month = LeadingNumber(TextOf(m_cmbMonth));
            const int shownDay = LeadingNumber(TextOf(m_cmbDay));
            const int days = CSOperation::SOPT_GetDayCountByYearAndMonth(year, month);
            // Keeps the day if the new month has it: 15 January goes to 15 February, but 31
            // January goes to 1 February.
            FillSolarLists({year, month, shownDay <= days && shownDay > 0 ? shownDay : 1});
        } else {
            tagLunarShown shown;
            shown.year = LeadingNumber(TextOf(m_cmbYear));
            shown.yearText = TextOf(m_cmbYear).GetString();
            const CString monthText = TextOf(m_cmbMonth);
            if (UINT(wParam) == IDC_OTHER_YEAR) {
                // The new year's months: the same month when it has one, else its first.
                const std::vector<tagLunarItem> months = LunarMonths(shown.year);
                const tagLunarItem* pick = months.empty() ? nullptr : &months.front();
                // The match goes by text and not by number, so that a leap month is not mistaken
                // for the ordinary month with the same number.
                for (const tagLunarItem& m : months)
                    if (monthText == m.text.c_str()) {
                        pick = &m;
                        break;
                    }
                // Leaves the switch with the lists untouched; Changed still runs below.
                if (!pick)
                    break;
                shown.month = pick->key;
                shown.leap = pick->leap != 0;
                shown.monthText = pick->text;
            } else {
                shown.month = m_cmbMonth.GetKeyByDescription(monthText);
                shown.leap = m_cmbMonth.GetEmbolismByValue(monthText) != 0;
                shown.monthText = monthText.GetString();
            }
            const std::vector<tagLunarItem> days = LunarDays(shown.year, shown.month, shown.leap);
            if (days.empty())
                break;
            const int day = m_cmbDay.GetKeyByDescription(TextOf(m_cmbDay));
            // The days run from 1 without gaps, so the size is the last valid day. Day 30 falls
            // back to the first entry when the new month has 29 days.
            shown.dayText = day >= 1 && day <= int(days.size()) ? TextOf(m_cmbDay).GetString() : days.front().text;
            FillLunarLists(shown, false);
        }
        break;
    case IDC_OTHER_CATEGORY:
        // The new category's first trade is selected along with the list, so the saved trade code
        // changes too.
        FillTrades(m_cmbCategory.GetKeyByDescription(TextOf(m_cmbCategory)));
        break;
    default:
        break;
    }
    Changed();
    return 0;
}

// Turns the edits' EN_CHANGE into Changed and opens a combo's list when the combo is clicked. What
// is not matched here goes on to the base class.
BOOL CAMLinkManOtherInfoPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        switch (id) {
        case IDC_OTHER_HOMEADDR:
        case IDC_OTHER_HOMEZIP:
        case IDC_OTHER_COMPANY:
        case IDC_OTHER_COMADDR:
        case IDC_OTHER_COMZIP:
        case IDC_OTHER_DEPARTMENT:
        case IDC_OTHER_JOBTITLE:
            Changed();
            return TRUE;
        default:
            break;
        }
    }
    if (code == BN_CLICKED) {
        for (CComboBoxExx* c : {&m_cmbCalendar, &m_cmbYear, &m_cmbMonth, &m_cmbDay, &m_cmbCategory, &m_cmbTrade})
            if (c->GetSafeHwnd() && UINT(c->GetDlgCtrlID()) == id) {
                // A combo with no entries, such as the trades before a category is chosen, opens
                // nothing, but the click still counts as handled.
                if (c->GetAllCout() > 0)
                    c->PopDropDowList();
                return TRUE;
            }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Every edit by the user ends here. While m_bNotify is off nothing is recorded or announced.
void CAMLinkManOtherInfoPanel::Changed()
{
    if (!m_bNotify)
        return;
    m_bChanged = TRUE;
    if (m_hNotify)
        ::PostMessageW(m_hNotify, 0x1792, 0, 0);
}

void CAMLinkManOtherInfoPanel::OnPaint()
{
    PaintEditPageBackground(this);
}

HBRUSH CAMLinkManOtherInfoPanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        // Transparent text and a hollow brush let the fading page background show behind the
        // labels.
        dc->SetBkMode(TRANSPARENT);
        dc->SetBkColor(kPanelColour);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CAMLinkManOtherInfoPanel::OnDestroy()
{
    m_trades.clear();
    CDialog::OnDestroy();
}

} // namespace shell
