// The second page ("其它") of the add/modify-contact window: birthday in the solar or the
// lunar calendar, home address and postcode, company, industry, company address and
// postcode, department and job title. It shows a contact's content record, writes its
// fields back into the record the window saves, and tells the window of every user edit.
// The birthday rules are shared with the contact detail window.
#pragma once

#include "LMEditResource.h"

#include "ComboBoxExx.h"
#include "EditEx.h"
#include "StaticEx.h"
#include "VLContactApp_i.h"
#include "mfc/afx.h"

#include <string>
#include <vector>

namespace shell {

namespace lmedit {

inline constexpr int kFirstBirthdayYear = 1922;

struct tagDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The date of a stored birthday text ("2001-03-04T00:00:00+0800" and the like); parts that
// cannot be read are -1, a text without a date gives 0s.
tagDateParts ParseBirthday(const wchar_t* text);
// A year before 1922 or after `currentYear` becomes 1980, a month outside 1 to 12 becomes 1,
// a day outside the month becomes 1.
tagDateParts CorrectDate(tagDateParts date, int currentYear);
int CurrentYear();
// The stored form of a birthday.
std::wstring BirthdayText(const tagDateParts& date);

// The lunar calendar's lists and texts. A lunar date: year as the Gregorian number of the
// year it begins in, month 1 to 12 with a leap flag, day 1 to 30.
struct tagLunarItem {
    LONG key = 0;
    std::wstring text;
    int leap = 0;
};
std::wstring LunarYearText(int year);
// The months of a lunar year in order (a leap month after the month it repeats).
std::vector<tagLunarItem> LunarMonths(int year);
std::vector<tagLunarItem> LunarDays(int year, int month, bool leap);
// The texts shown for a solar date in the lunar calendar; false when it cannot be converted.
struct tagLunarShown {
    int year = 0, month = 0, day = 0;
    bool leap = false;
    std::wstring yearText, monthText, dayText;
};
bool ToLunar(const tagDateParts& solar, tagLunarShown& shown);
bool ToSolar(int year, int month, bool leap, int day, tagDateParts& solar);
// The number a shown text starts with ("1980年", "1980(庚申)"); 0 when none.
int LeadingNumber(const CString& text);

} // namespace lmedit

class CAMLinkManOtherInfoPanel : public CDialog {
public:
    enum { IDD = IDD_AMLINKMAN_OTHER };
    CAMLinkManOtherInfoPanel();
    ~CAMLinkManOtherInfoPanel() override;

    BOOL Create(CWnd* parent, HWND notify);
    // Fills the page from a contact's record, its change notices off meanwhile.
    void SetContent(const CString& category, const CString& trade, const _structVLLM_CONTACTINFO& content);
    // Writes this page's fields into the record (texts from the task allocator, the record's).
    void GetContent(_structVLLM_CONTACTINFO& content);
    BOOL IsChanged() const { return m_bChanged; }
    void CancelChanged() { m_bChanged = FALSE; }

    // The controls, for the window's tests.
    CComboBoxExx m_cmbCalendar, m_cmbYear, m_cmbMonth, m_cmbDay, m_cmbCategory, m_cmbTrade;
    CEditEx m_edtHomeAddress, m_edtHomeZip, m_edtCompany, m_edtComAddress, m_edtComZip, m_edtDepartment,
        m_edtJobTitle;

    // Shows a birthday (solar or lunar as the type says), as a stored contact has it.
    void ShowBirthday(BYTE type, const wchar_t* text);
    // A combo's choice as the user makes it: the text shown, then the notice.
    void Choose(CComboBoxExx& combo, const CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    LRESULT OnComboSelChanged(WPARAM wParam, LPARAM lParam);
    void OnEditChanged();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void LoadTrades();
    void FillSolarLists(const lmedit::tagDateParts& date);
    void FillLunarLists(const lmedit::tagLunarShown& shown, bool years);
    void FillTrades(LONG category);
    void Changed();
    bool IsLunarShown();
    lmedit::tagDateParts ShownDate();

    struct tagTrade {
        LONG code;
        LONG parent;
        std::wstring name;
    };
    std::vector<tagTrade> m_trades;
    HWND m_hNotify = nullptr;
    BOOL m_bNotify = FALSE;
    BOOL m_bChanged = FALSE;
    bool m_bRebuilding = false;
    CStaticEx m_labels[9];
};

} // namespace shell
