// The personal card page: fills the card list box from the account's user detail, answers its
// notices (day lists, city lists, the calendar switch, the number editor), checks the card
// before the settings window applies, and writes it into the combined update.
#include "SetupCardPages.h"

#include "DataBase_records.h"
#include "AccountConversions.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "VelmorApp.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "kxhelp/CalendarConvert.h"
#include "kxhelp/SOperation.h"
#include "win/kernel.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace shell {

namespace {

const wchar_t kGregorian[] = L"公历";
const wchar_t kLunar[] = L"农历";
// The first year bounds both the year lists and the stored birthdays that BirthdayOf accepts. The
// default year replaces a birthday year outside that range and is also the fallback when a lunar
// date can't be converted.
constexpr int kFirstYear = 1922;
constexpr int kDefaultYear = 1980;

// A failed call of the layer or the database is logged and read as "nothing there": a card
// page never takes the settings window down.
HRESULT Checked(HRESULT hr, const wchar_t* what)
{
    // Only failure codes are logged. S_FALSE passes through silently, which is why callers that
    // use the data test for S_OK rather than for success.
    if (FAILED(hr))
        AppLogWriteF(L"[Velmor]card page: %s failed: 0x%08X", what, unsigned(hr));
    return hr;
}

IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

int Box(CWnd* owner, const std::wstring& text)
{
    return ShowSystemTip(text, 0x40, 340, 151, owner);
}

std::wstring Format(const wchar_t* format, int value)
{
    // The format must hold exactly one %d, as a single int is passed. The result is a string of
    // its own, so c_str() on the temporary stays valid until the end of the calling expression.
    CString text;
    text.Format(format, value);
    return text.GetString();
}

std::wstring TakeBstr(BSTR text)
{
    // Takes over the BSTR: it is freed here and the caller must not free it again. Null gives an
    // empty string, and SysFreeString accepts null.
    std::wstring result = text ? std::wstring(text) : std::wstring();
    SysFreeString(text);
    return result;
}

LPWSTR TaskCopy(const std::wstring& text)
{
    // The size counts the terminator, so four characters take five wchar_t. The caller owns the
    // block, which has to be released with CoTaskMemFree; the result is null when memory runs out.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int CurrentYear()
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    return now.wYear;
}

CString TextOf(CWnd* wnd)
{
    CString text;
    if (wnd && wnd->GetSafeHwnd())
        wnd->GetWindowText(text);
    return text;
}

SYSTEMTIME Date(int year, int month, int day)
{
    // The time fields and wDayOfWeek stay 0; NextDay doesn't set them either.
    SYSTEMTIME d {};
    d.wYear = WORD(year);
    d.wMonth = WORD(month);
    d.wDay = WORD(day);
    return d;
}

SYSTEMTIME NextDay(SYSTEMTIME d)
{
    // Rolls over at the end of a month and of a year: 1980-12-31 fails both tests and becomes
    // 1981-01-01. The argument is a copy, so the caller's date is untouched.
    if (d.wDay < CSOperation::SOPT_GetDayCountByYearAndMonth(d.wYear, d.wMonth)) {
        ++d.wDay;
    } else if (d.wMonth < 12) {
        ++d.wMonth;
        d.wDay = 1;
    } else {
        ++d.wYear;
        d.wMonth = 1;
        d.wDay = 1;
    }
    return d;
}

// A stored birthday: "YYYY-MM-DD[ hh:mm:ss]" or with "/"; false when no date can be read.
bool ParseDate(LPCWSTR text, int& year, int& month, int& day)
{
    if (!text)
        return false;
    // The count of 3 ignores any time after the date. For "1985/7/3" the first format stops after
    // the year and the second starts again from the beginning. A failed read may already have
    // written some of the outputs, so callers must not use them after false.
    return std::swscanf(text, L"%d-%d-%d", &year, &month, &day) == 3 ||
           std::swscanf(text, L"%d/%d/%d", &year, &month, &day) == 3;
}

std::wstring Trim(const CString& text)
{
    std::wstring s = text.GetString();
    // Besides the usual blanks this strips the ideographic space U+3000. That escape has to stay
    // last in the literal, since a hex escape swallows any hex digits that follow it.
    const size_t a = s.find_first_not_of(L" \t\r\n\x3000");
    if (a == std::wstring::npos)
        return {};
    // Both positions are inclusive, hence the + 1: for "  Li " the first is 2 and the last is 3,
    // which gives two characters.
    return s.substr(a, s.find_last_not_of(L" \t\r\n\x3000") - a + 1);
}

} // namespace

BEGIN_MESSAGE_MAP(CSetupLAPersonCardInfoPage, CSetupPageBase)
    ON_MESSAGE(WM_LABASELIST_NOTIFY, OnCardListNotify)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSetupLAPersonCardInfoPage::CSetupLAPersonCardInfoPage(CWnd* parent) : CSetupPageBase(IDD, parent) {}

CSetupLAPersonCardInfoPage::~CSetupLAPersonCardInfoPage() = default;

BOOL CSetupLAPersonCardInfoPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    CreateDataBaseInstance(m_pDataBase);
    // The list box must be attached to its control before InitListBox and the limits below.
    // InitListBox receives this page's window, where the message map routes the box's notices to
    // OnCardListNotify.
    m_lstCard.SubclassDlgItem(IDC_CARD_PERSON_LIST, this);
    tagLALBDisplyAttribute attribute;
    attribute.nAttribute = CVLServiceMAgent::GetInstance()->GetIdentify() == 0 ? 1 : 0;
    m_lstCard.InitListBox(m_hWnd, attribute);
    m_lstCard.SetLADNameEditLimitText(30, 3);
    m_lstCard.SetLADLinkPhoneEditLimitText(33);
    m_lstCard.SetLADLinkIMEditLimitText(30);
    m_lstCard.SetLADLinkEmailEditLimitText(30);
    CSkinResourceManager::SkinControl(eSRT_AMLinkManListBox, &m_lstCard);
    return TRUE;
}

void CSetupLAPersonCardInfoPage::OnDestroy()
{
    // The database reference is dropped while the window is being destroyed. The methods that use
    // it test the pointer first, so they skip the database from then on.
    m_pDataBase.Release();
    CSetupPageBase::OnDestroy();
}

void CSetupLAPersonCardInfoPage::EnableChooserNotify(BOOL on)
{
    // The same set of choosers is tried on both rows, and those a row doesn't have are null and
    // skipped.
    for (tagLALBItemData* row : {m_lstCard.m_pNameItemData, m_lstCard.m_pBirthDayItemData}) {
        if (!row)
            continue;
        for (CComboBoxExx* chooser : {row->pSexCombo, row->pLocusProvinceCombo, row->pLocusCityCombo,
                 row->pCountryProvinceCombo, row->pCountryCityCombo, row->pGregorianCombo, row->pYearCombo,
                 row->pMonthCombo, row->pDateCombo})
            if (chooser)
                chooser->EnableNotify(on);
    }
}

CSetupLAPersonCardInfoPage::BirthdayTexts CSetupLAPersonCardInfoPage::BirthdayOf(const tagVLALayerLADetail& detail)
{
    int year = 0, month = 0, day = 0;
    // All three values are reset because a failed parse may have set some of them. Month and day 0
    // are then turned into 1 below, so unreadable text ends as 1980-01-01.
    if (!ParseDate(detail.pstrBirthdayDT, year, month, day)) {
        year = kDefaultYear;
        month = day = 0;
    }
    // The checks run year, month, day because the number of days depends on the other two. For
    // 1985-02-31 year and month stand, the day is out of range, and the result is 1985-02-01.
    if (year < kFirstYear || year > CurrentYear())
        year = kDefaultYear;
    if (month < 1 || month > 12)
        month = 1;
    if (day < 1 || day > CSOperation::SOPT_GetDayCountByYearAndMonth(year, month))
        day = 1;
    BirthdayTexts texts;
    if (detail.nBirthdayType == eALayer_BirthdayType_Lunar) {
        texts.kind = kLunar;
        SYSTEMTIME lunar {};
        BOOL leap = FALSE;
        std::wstring yearName, animal, monthText, dayText;
        // The stored date is read as Gregorian for a lunar birthday too, and only its display is
        // converted. If the conversion fails, just the calendar kind is returned and the other
        // three texts stay empty.
        if (CCalendarConvert::Gregorian2Lunar(Date(year, month, day), lunar, leap) &&
            CCalendarConvert::Lunar_GetLunarString(lunar.wYear, lunar.wMonth, lunar.wDay, leap, yearName, animal,
                                                   monthText, dayText)) {
            CString y;
            y.Format(L"%d(%s)", int(lunar.wYear), yearName.c_str());
            texts.year = y.GetString();
            texts.month = monthText;
            texts.day = dayText;
        }
        return texts;
    }
    texts.kind = kGregorian;
    texts.year = Format(L"%d年", year);
    texts.month = Format(L"%d月", month);
    texts.day = Format(L"%d日", day);
    return texts;
}

void CSetupLAPersonCardInfoPage::FillPersonCard(const tagVLALayerLADetail* detail)
{
    if (!detail || !m_lstCard.GetSafeHwnd())
        return;
    // Notices are off and m_bLoaded is 0 while the card is being filled. OnCardListNotify marks
    // the page as changed only when m_bLoaded is set, so the program's own writes don't count as
    // edits by the user.
    EnableChooserNotify(FALSE);
    m_bLoaded = 0;
    // The two places: city and province names of the stored city codes.
    CString place[2][2]; // [location, hometown][province, city]
    const LONGLONG codes[2] = {detail->llLocation, detail->llHomeTown};
    for (int i = 0; i < 2 && m_pDataBase; ++i) {
        BSTR city = nullptr;
        LONG province = 0;
        // The city lookup also returns the province code, which the second lookup turns into a
        // name. A place that can't be found keeps empty names. Each BSTR is freed on both
        // branches, by TakeBstr or directly.
        const HRESULT found = m_pDataBase->GetCityNameByCityCode(LONG(codes[i]), &city, &province);
        if (Checked(found, L"GetCityNameByCityCode") == S_OK) {
            place[i][1] = TakeBstr(city).c_str();
            BSTR provinceName = nullptr;
            if (Checked(m_pDataBase->GetProvinceNameByCode(province, &provinceName), L"GetProvinceNameByCode") == S_OK)
                place[i][0] = TakeBstr(provinceName).c_str();
            else
                SysFreeString(provinceName);
        } else {
            SysFreeString(city);
        }
    }
    if (tagLALBItemData* name = m_lstCard.m_pNameItemData) {
        // The "Country" choosers show the hometown, place[1], and the "Locus" ones the location,
        // place[0]. FillCities resets its list, so it runs before SetLADBaseInfo puts the names on
        // the card.
        FillCities(name->pCountryCityCombo, place[1][0]);
        FillCities(name->pLocusCityCombo, place[0][0]);
    }
    m_lstCard.SetLADBaseInfo(LONG(detail->llOrgId), detail->pstrName ? detail->pstrName : L"", detail->nSex,
                             place[0][0], place[0][1], place[1][0], place[1][1]);
    const BirthdayTexts birthday = BirthdayOf(*detail);
    // SendMessage returns only after SwitchCalendar has run. As that method resets the choosers
    // and writes its own date texts, the stored birthday has to be set afterwards. The notice code
    // goes in the high word, where the handler looks for it.
    if (birthday.kind == kLunar)
        SendMessage(WM_LABASELIST_NOTIFY, MAKEWPARAM(0, eLABaseNotify_Calendar), 0);
    m_lstCard.SetLAPersonBirthday(birthday.kind.c_str(), birthday.year.c_str(), birthday.month.c_str(),
                                  birthday.day.c_str());

    vlau::COutPhoneArray outs;
    IVLAuthUtility* utility = Utility();
    if (!utility || Checked(utility->GetOutPhoneList(detail->llOrgId, outs.get()), L"GetOutPhoneList") != S_OK)
        return;
    if (outs->nSize > 0) {
        std::list<tagOutPhoneInfoNode*> list;
        LayerOutPhoneArrayToList(outs.get(), &list);
        m_lstCard.SetOutPhoneInfoList(L"Velmor直线号", list);
        FreePointerList(&list);
    }
    // Filled even without numbers, so that those an earlier fill kept without a row go.
    {
        std::list<tagPhoneInfoNode*> list;
        if (detail->PhoneArray.nSize > 0)
            LayerPhoneArrayToList(&detail->PhoneArray, &list);
        m_lstCard.SetLADLinkPhone(list);
        // The nodes made from the layer's array belong to this block and are freed once the list
        // box call has returned.
        FreePhoneInfoList(&list);
    }
    if (detail->IMArray.nSize > 0) {
        std::list<tagIMInfoNode*> list;
        LayerIMArrayToList(&detail->IMArray, &list);
        m_lstCard.SetLADLinkIM(list);
        FreeInfoNodeList(&list);
    }
    if (detail->EmailArray.nSize > 0) {
        std::list<tagEmailInfoNode*> list;
        LayerEmailArrayToList(&detail->EmailArray, &list);
        m_lstCard.SetLADLinkEmail(list);
        FreeInfoNodeList(&list);
    }
    m_lstCard.Invalidate(FALSE);
    m_bLoaded = 1;
    EnableChooserNotify(TRUE);
    if (tagLALBItemData* name = m_lstCard.m_pNameItemData) {
        FillProvinces(name->pLocusProvinceCombo);
        FillProvinces(name->pCountryProvinceCombo);
    }
}

void CSetupLAPersonCardInfoPage::FillProvinces(CComboBoxExx* chooser)
{
    if (!m_pDataBase || !chooser || !chooser->GetSafeHwnd())
        return;
    // Zero-initialised because the array is freed at the end whether or not the query succeeded.
    tagProvinceArray provinces {};
    if (Checked(m_pDataBase->GetAllProvince(&provinces), L"GetAllProvince") == S_OK && provinces.nCount > 0 &&
        provinces.pProvince) {
        // Key 0 with "---" comes ahead of the provinces from the database. A province without a
        // name is added with an empty text instead of a null pointer.
        chooser->AddItemIntoList(0, L"---", 0);
        for (int32_t i = 0; i < provinces.nCount; ++i)
            chooser->AddItemIntoList(provinces.pProvince[i].nCode,
                                     provinces.pProvince[i].pName ? provinces.pProvince[i].pName : L"", 0);
    }
    vldb::FreeProvinceArray(&provinces);
}

void CSetupLAPersonCardInfoPage::FillCities(CComboBoxExx* chooser, const CString& province)
{
    if (!m_pDataBase || !chooser || !chooser->GetSafeHwnd())
        return;
    // The chooser only has the province's name, so it is first looked up as a code, and that code
    // selects the cities.
    LONG code = 0;
    CComBSTR name(province.GetString());
    Checked(m_pDataBase->GetProvinceCodeByName(name, &code), L"GetProvinceCodeByName");
    tagCityArray cities {};
    if (Checked(m_pDataBase->GetAllCityByProvinceCode(code, &cities), L"GetAllCityByProvinceCode") == S_OK) {
        // The reset happens only after a successful query; otherwise the previous cities stay in
        // the list.
        chooser->ResetData();
        chooser->AddItemIntoList(0, L"---", 0);
        for (int32_t i = 0; i < cities.nCount && cities.pCity; ++i)
            chooser->AddItemIntoList(cities.pCity[i].nCode, cities.pCity[i].pName ? cities.pCity[i].pName : L"", 0);
    }
    vldb::FreeCityArray(&cities);
}

void CSetupLAPersonCardInfoPage::FillDays()
{
    tagLALBItemData* row = m_lstCard.m_pBirthDayItemData;
    if (!row || !row->pYearCombo || !row->pMonthCombo || !row->pDateCombo)
        return;
    // All three values are read from the shown texts before the reset below empties the day list.
    const int year = row->pYearCombo->GetKeyByDescription(TextOf(row->pYearCombo));
    const int month = row->pMonthCombo->GetKeyByDescription(TextOf(row->pMonthCombo));
    const int day = row->pDateCombo->GetKeyByDescription(TextOf(row->pDateCombo));
    const int days = CSOperation::SOPT_GetDayCountByYearAndMonth(year, month);
    row->pDateCombo->ResetData();
    for (int d = 1; d <= days; ++d)
        row->pDateCombo->AddItemIntoList(d, Format(L"%d日", d).c_str(), 0);
    if (days > 0)
        row->pDateCombo->SetCurrentSelItem(day >= 1 && day <= days ? day - 1 : days - 1);
}

LRESULT CSetupLAPersonCardInfoPage::OnCardListNotify(WPARAM wParam, LPARAM lParam)
{
    // The high word carries the notice and lParam, for the phone notice, the row. Codes above the
    // calendar notice are ignored.
    const int code = HIWORD(wParam);
    if (code > eLABaseNotify_Calendar)
        return 0;
    tagLALBItemData* birthday = m_lstCard.m_pBirthDayItemData;
    // Read from the calendar chooser itself, not from the message, so the switch follows what is
    // selected there now; -1 means there is no such chooser.
    const int kind = birthday && birthday->pGregorianCombo ? birthday->pGregorianCombo->GetCurrentSelItemData() : -1;
    tagLALBItemData* name = m_lstCard.m_pNameItemData;
    switch (code) {
    case eLABaseNotify_Changed:
        FillDays();
        // Notices that arrive while FillPersonCard is working, or before the page has an owner
        // window, refresh the days but leave the page unmarked.
        if (m_hOwnerWnd && m_bLoaded)
            MarkChanged();
        break;
    case eLABaseNotify_ModifyPhone:
        EditPhone(reinterpret_cast<tagLALBItemData*>(lParam));
        break;
    case eLABaseNotify_Locus:
        if (name)
            FillCities(name->pLocusCityCombo, TextOf(name->pLocusProvinceCombo));
        break;
    case eLABaseNotify_Country:
        if (name)
            FillCities(name->pCountryCityCombo, TextOf(name->pCountryProvinceCombo));
        break;
    case eLABaseNotify_Calendar:
        SwitchCalendar(kind);
        break;
    default:
        break;
    }
    return 0;
}

void CSetupLAPersonCardInfoPage::EditPhone(tagLALBItemData* row)
{
    if (!row || !row->pPhoneNode || !row->pInfoEdit)
        return;
    tagPhoneInfoNode* phone = row->pPhoneNode;
    // The node receives the text now in the row, which may differ from the number it was loaded
    // with. If the dialog is cancelled, the row's text stays as it was.
    phone->strOldPhone = TextOf(row->pInfoEdit).GetString();
    if (shell::RunEditLinkPhoneDialog(this, phone) != IDOK)
        return;
    emPHONE_NUMBER_TYPE type {};
    // The type is valid only when GetPhoneNodeType returns true, so it is compared second. A
    // foreign number is shown by its full description without the flag, any other by its short
    // form.
    const bool foreign = GetPhoneNodeType(*phone, type) && type == eForeignPhone;
    row->pInfoEdit->SetWindowText(foreign ? phone->strPhoneFullDescriptionWithoutFlag.c_str()
                                          : phone->strShowNumber.c_str());
    m_lstCard.SendContentChnagedNotifyMessage();
}

void CSetupLAPersonCardInfoPage::SwitchCalendar(int kind)
{
    tagLALBItemData* row = m_lstCard.m_pBirthDayItemData;
    if (!row || !row->pYearCombo || !row->pMonthCombo || !row->pDateCombo)
        return;
    CComboBoxExx& years = *row->pYearCombo;
    CComboBoxExx& months = *row->pMonthCombo;
    CComboBoxExx& days = *row->pDateCombo;
    const int lastYear = CurrentYear();
    if (kind == eALayer_BirthdayType_Lunar) {
        // The Gregorian date must be taken from the choosers and converted before ResetData clears
        // their items.
        const SYSTEMTIME solar = Date(years.GetCurrentSelItemData(), months.GetCurrentSelItemData(),
                                      days.GetCurrentSelItemData());
        SYSTEMTIME lunar {};
        BOOL leap = FALSE;
        const bool converted = CCalendarConvert::Gregorian2Lunar(solar, lunar, leap) != FALSE;
        for (CComboBoxExx* c : {&years, &months, &days})
            c->ResetData();
        std::wstring yearName, animal, monthText, dayText;
        if (converted && CCalendarConvert::Lunar_GetLunarString(lunar.wYear, lunar.wMonth, lunar.wDay, leap, yearName,
                                                                animal, monthText, dayText)) {
            CString y;
            y.Format(L"%d(%s)", int(lunar.wYear), yearName.c_str());
            years.SetWindowTextW(y);
            months.SetWindowTextW(monthText.c_str());
            days.SetWindowTextW(dayText.c_str());
        }
        // The year list is filled even if the date could not be converted; the months and days
        // need a converted date and are skipped in that case.
        for (int year = kFirstYear; year <= lastYear; ++year) {
            std::wstring name, sign;
            CCalendarConvert::Lunar_GetLunarYearString(year, name, sign);
            CString text;
            text.Format(L"%d(%s)", year, name.c_str());
            years.AddItemIntoList(year, text, 0);
        }
        if (!converted)
            return;
        // The months of that lunar year, and the days of the birthday's month.
        SYSTEMTIME day {};
        // The walk starts at the Gregorian day of the first day of the lunar year. For lunar 1980
        // that is 16 February 1980, and the last day that still belongs to it is 4 February 1981.
        if (!CCalendarConvert::Lunar2Gregorian(Date(lunar.wYear, 1, 1), FALSE, day))
            return;
        std::wstring lastMonth;
        // The loop normally ends when the converted day falls in another lunar year. Such a year
        // has at most 385 days, so the bound of 400 never cuts one short and only stops an endless
        // walk.
        for (int guard = 0; guard < 400; ++guard, day = NextDay(day)) {
            SYSTEMTIME l {};
            BOOL isLeap = FALSE;
            std::wstring yn, an, mt, dt;
            if (!CCalendarConvert::Gregorian2Lunar(day, l, isLeap) || l.wYear != lunar.wYear ||
                !CCalendarConvert::Lunar_GetLunarString(l.wYear, l.wMonth, l.wDay, isLeap, yn, an, mt, dt))
                break;
            if (mt != lastMonth) {
                // A month is added on its first day, when its text changes. A leap month has the
                // same number as the month it follows, so the flag 1 keeps the two apart.
                months.AddItemIntoList(l.wMonth, mt.c_str(), isLeap ? 1 : 0);
                lastMonth = mt;
            }
            // Number and leap flag must both match; by number alone, a year with a leap month
            // would list the days of two months.
            if (l.wMonth == lunar.wMonth && isLeap == leap)
                days.AddItemIntoList(l.wDay, dt.c_str(), 0);
        }
    } else if (kind == eALayer_BirthdayType_Gregorian) {
        const CString monthShown = TextOf(&months);
        // The leap flag is found from the month's text and then used twice: to look up the month's
        // key and to convert the date. All of this has to be read before the lists are reset.
        const int leap = months.GetEmbolismByValue(monthShown);
        const SYSTEMTIME lunar = Date(years.GetKeyByDescription(TextOf(&years)),
                                      months.GetKeyByDescription(monthShown, leap),
                                      days.GetKeyByDescription(TextOf(&days)));
        SYSTEMTIME solar {};
        // A lunar date that can't be converted is replaced by 1 January 1980, so the choosers get
        // a complete date in any case.
        if (!CCalendarConvert::Lunar2Gregorian(lunar, leap, solar))
            solar = Date(kDefaultYear, 1, 1);
        for (CComboBoxExx* c : {&years, &months, &days})
            c->ResetData();
        years.SetWindowTextW(Format(L"%d年", solar.wYear).c_str());
        months.SetWindowTextW(Format(L"%d月", solar.wMonth).c_str());
        days.SetWindowTextW(Format(L"%d日", solar.wDay).c_str());
        for (int year = kFirstYear; year <= lastYear; ++year)
            years.AddItemIntoList(year, Format(L"%d年", year).c_str(), 0);
        for (int month = 1; month <= 12; ++month)
            months.AddItemIntoList(month, Format(L"%d月", month).c_str(), 0);
        const int count = CSOperation::SOPT_GetDayCountByYearAndMonth(solar.wYear, solar.wMonth);
        for (int d = 1; d <= count; ++d)
            days.AddItemIntoList(d, Format(L"%d日", d).c_str(), 0);
    }
}

void CSetupLAPersonCardInfoPage::AnalysePhones(std::list<tagPhoneInfoNode*>& phones)
{
    for (tagPhoneInfoNode* phone : phones) {
        // Numbers already analysed are skipped, so calling this again on the same nodes changes
        // nothing for them. A number that fails is not marked as analysed and is tried again next
        // time.
        if (!phone || phone->bValidation)
            continue;
        const LONG kind = phone->nPhoneType;
        if (!AnalyzePhoneToNode(phone->strOldPhone, phone)) {
            phone->bValidationPhone = 0;
            continue;
        }
        // AnalyzePhoneToNode receives the whole node, so the type chosen in the row is saved
        // beforehand and put back here. ValidateInput later compares that type with the kind of
        // the number typed.
        phone->nPhoneType = kind;
        phone->bValidation = 1;
        phone->bValidationPhone = 1;
        phone->strShowNumber =
            FormatPhoneNumberText(phone->strCountryCode, phone->strAreaCode, phone->strPhoneNumber,
                                  phone->strExtention);
        CPhoneHelper::ShowPhoneNumber(phone, phone->strPhoneFullDescription, eToPhoneStringResult);
        CPhoneHelper::ShowPhoneNumber(phone, phone->strPhoneFullDescriptionWithoutFlag, eToPurePhoneStringResult);
    }
}

namespace {

// The first `rows` records are the box's rows; the numbers after them are the ones it keeps
// without a row (faxes, exclusive numbers, numbers past its last row), handed back unchanged.
size_t RowCount(const CLABaseListBox& box)
{
    size_t rows = 0;
    // Rows without a node or with empty text are left out. With three rows, one of them empty, the
    // result is 2, and the callers treat the first two nodes of the box's list as rows.
    for (tagLALBItemData* row : box.PhoneRows())
        if (row && row->pPhoneNode && !TextOf(row->pInfoEdit).IsEmpty())
            ++rows;
    return rows;
}

} // namespace

bool CSetupLAPersonCardInfoPage::ValidateInput()
{
    // The result true lets the settings be applied, and an unchanged card passes at once.
    // Otherwise name, phones and e-mails are checked in that order, and the first problem shows
    // one message and gives false.
    if (!m_lstCard.CheckChanged())
        return true;
    CString name, locusProvince, locusCity, countryProvince, countryCity;
    int sex = 0;
    m_lstCard.GetLADBaseInfo(name, sex, locusProvince, locusCity, countryProvince, countryCity);
    // The name is tested only if it was edited. Trimming makes a name of nothing but spaces count
    // as empty.
    if (m_lstCard.m_bNameChanged && Trim(name).empty()) {
        Box(this, L"姓名不能为空！");
        return false;
    }
    std::list<tagPhoneInfoNode*> all;
    m_lstCard.GetLADLinkPhone(all);
    bool ok = true;
    if (!all.empty()) {
        std::list<tagPhoneInfoNode*> rows;
        auto end = all.begin();
        // The minimum keeps the iterator within the list if the box reports more rows than it
        // returned nodes, since advancing past the end is undefined.
        std::advance(end, std::min(RowCount(m_lstCard), all.size()));
        rows.assign(all.begin(), end);
        AnalysePhones(rows);
        // The ok flag lets only the first invalid number raise a message.
        for (tagPhoneInfoNode* phone : rows)
            if (ok && phone && !phone->bValidationPhone) {
                Box(this, L"您输入的电话号码 " + phone->strOldPhone + L" 无效，请重新输入！");
                ok = false;
            }
        for (tagPhoneInfoNode* phone : rows) {
            if (!ok || !phone)
                break;
            emPHONE_NUMBER_TYPE type {};
            if (!GetPhoneNodeType(*phone, type))
                continue;
            const bool mobile = type == eChineMobile;
            const bool mobileRow = phone->nPhoneType == eSYSTEM_PType_MobilePhone;
            // A mobile number is accepted only in a mobile row, and a fixed or foreign number only
            // outside one. Other recognised types pass, and a number whose type can't be found is
            // skipped.
            if ((mobile && !mobileRow) || ((type == eChinaFixPhone || type == eForeignPhone) && mobileRow)) {
                Box(this, L"您输入的电话号码 " + phone->strOldPhone + L" 与电话号码类型不符合，请重新输入！");
                ok = false;
            }
        }
        if (ok) {
            m_lstCard.UpdateLADLinkPhone(rows);
            // The duplicate check covers all numbers, including those without a row, so a typed
            // number can also clash with a kept fax. It runs after the analysed rows have been
            // handed back to the box.
            std::vector<tagPhoneInfoNode*> list(all.begin(), all.end());
            if (CVLServiceMAgent::GetInstance()->FindDuplicatePhone(list)) {
                Box(this, L"联系电话不能相同！");
                ok = false;
            }
        }
    }
    // The lists rows and list hold the same pointers as all, so the nodes are freed once, through
    // all, and before either way out.
    FreePhoneInfoList(&all);
    if (!ok)
        return false;
    std::list<tagEmailInfoNode*> emails;
    m_lstCard.GetLADLinkEmail(emails);
    if (!emails.empty()) {
        std::vector<tagEmailInfoNode*> list(emails.begin(), emails.end());
        // The result 0 means the list is good, 1 a malformed address and 2 a repeated one; only 0
        // lets the page pass.
        const int check = CVLServiceMAgent::GetInstance()->CheckEmailList(list);
        if (check == 2)
            Box(this, L"邮箱地址不能相同！");
        else if (check == 1)
            Box(this, L"邮箱地址格式错误，请输入正确的邮箱地址！");
        ok = check == 0;
    }
    FreeInfoNodeList(&emails);
    return ok;
}

void CSetupLAPersonCardInfoPage::WriteUserDetail(tagVLALayerLADetail* detail)
{
    if (!detail)
        return;
    CString name, locusProvince, locusCity, countryProvince, countryCity;
    int sex = 0;
    m_lstCard.GetLADBaseInfo(name, sex, locusProvince, locusCity, countryProvince, countryCity);
    // The texts and arrays stored here are allocated with CoTaskMemAlloc and belong to the detail
    // from now on. Pointers are overwritten without being freed, so the detail passed in should
    // not own any in these fields yet.
    detail->pstrName = TaskCopy(name.GetString());
    detail->nSex = sex;
    if (m_pDataBase) {
        // The city query takes a province code along with the city name, so the province is
        // resolved first. Both codes start at 0, and failed lookups are logged without stopping
        // the update.
        auto cityCode = [this](const CString& city, const CString& province) {
            LONG provinceCode = 0, code = 0;
            CComBSTR p(province.GetString()), c(city.GetString());
            Checked(m_pDataBase->GetProvinceCodeByName(p, &provinceCode), L"GetProvinceCodeByName");
            Checked(m_pDataBase->GetCityCodeByNameAndProvinceCode(c, provinceCode, &code),
                    L"GetCityCodeByNameAndProvinceCode");
            return LONGLONG(int32_t(code));
        };
        detail->llLocation = cityCode(locusCity, locusProvince);
        detail->llHomeTown = cityCode(countryCity, countryProvince);
    }
    int kind = 0;
    SYSTEMTIME date {};
    m_lstCard.GetLAPersonBirthday(kind, date);
    detail->nBirthdayType = kind;
    CString stamp;
    // Zero-padded in the dashed form that ParseDate reads first: 3 July 1980 with no time becomes
    // "1980-07-03 00:00:00".
    stamp.Format(L"%04d-%02d-%02d %02d:%02d:%02d", int(date.wYear), int(date.wMonth), int(date.wDay), int(date.wHour),
                 int(date.wMinute), int(date.wSecond));
    detail->pstrBirthdayDT = TaskCopy(stamp.GetString());

    // The rows' numbers, analysed, then the numbers the box keeps without a row, unchanged:
    // a fax, an exclusive number or a number past the last row stays on the server.
    std::list<tagPhoneInfoNode*> phones;
    m_lstCard.GetLADLinkPhone(phones);
    if (!phones.empty()) {
        std::list<tagPhoneInfoNode*> rows;
        auto end = phones.begin();
        std::advance(end, std::min(RowCount(m_lstCard), phones.size()));
        rows.assign(phones.begin(), end);
        // Only the row part is analysed, but the whole list is converted below. Both lists share
        // their nodes, so the results are already in phones.
        AnalysePhones(rows);
        const size_t bytes = sizeof(tagVLALayerPhoneNode) * phones.size();
        detail->PhoneArray.pArray = static_cast<tagVLALayerPhoneNode*>(CoTaskMemAlloc(bytes));
        if (detail->PhoneArray.pArray) {
            // Zeroing leaves null pointers in fields the conversion doesn't set. The count is
            // stored only after the allocation has succeeded, so it never promises entries without
            // an array behind it.
            std::memset(detail->PhoneArray.pArray, 0, bytes);
            detail->PhoneArray.nSize = INT(phones.size());
            PhoneListToLayerPhoneArray(&phones, &detail->PhoneArray);
        }
    }
    FreePhoneInfoList(&phones);
    std::list<tagIMInfoNode*> ims;
    m_lstCard.GetLADLinkIM(ims);
    if (!ims.empty()) {
        const size_t bytes = sizeof(tagVLALayerIMNode) * ims.size();
        detail->IMArray.pArray = static_cast<tagVLALayerIMNode*>(CoTaskMemAlloc(bytes));
        if (detail->IMArray.pArray) {
            std::memset(detail->IMArray.pArray, 0, bytes);
            detail->IMArray.nSize = INT(ims.size());
            InfoListToLayerArray(&ims, &detail->IMArray);
        }
    }
    // The temporary nodes are freed whether or not the array could be allocated; the same holds
    // for the phones above and the e-mails below.
    FreeInfoNodeList(&ims);
    std::list<tagEmailInfoNode*> emails;
    m_lstCard.GetLADLinkEmail(emails);
    if (!emails.empty()) {
        const size_t bytes = sizeof(tagVLALayerEmailNode) * emails.size();
        detail->EmailArray.pArray = static_cast<tagVLALayerEmailNode*>(CoTaskMemAlloc(bytes));
        if (detail->EmailArray.pArray) {
            std::memset(detail->EmailArray.pArray, 0, bytes);
            detail->EmailArray.nSize = INT(emails.size());
            InfoListToLayerArray(&emails, &detail->EmailArray);
        }
    }
    FreeInfoNodeList(&emails);
}

} // namespace shell
