// The import wizard's rules that need no window: the exchange file's columns, the standard
// header, the column mapping of page 2, the rows page 3 still needs, the result counts and
// the summary, and the checks page 3 applies to a cell.
#pragma once

#include "Profile.h"
#include "mfc/afx.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace contactio {

namespace educe {

constexpr int kColumnCount = 23;
// The choice of page 2's drop-down that imports a column nowhere.
constexpr int kNoField = kColumnCount;

// Column k (0..22) of the exchange file: its header name and the record field it fills.
const wchar_t* ColumnName(int k);
std::string email_info::*ColumnField(int k);
// The header line of the exchange file, the 23 names joined with ",".
const std::wstring& StandardHeader();

// Page 2's column-name lookup: the text trimmed and compared without regard to case with
// the 23 names gives its position; an empty text or any other text gives kNoField.
int FieldChoiceOf(std::wstring_view text);

// One line of page 2's mapping list: the exchange column it stands for and the field name
// chosen for it.
struct ColumnMapping {
    int column = 0;
    std::wstring fieldName;
};

// One row of page 2's list as filled from a read list: the column and the first line's
// trimmed value in it, and the initial choice.
struct MappingRow {
    int column = 0;
    std::wstring firstValue;
    int initialChoice = kNoField;
};
// The rows page 2 offers: a column gets one unless its first-line value is empty and no
// line of the list has anything in it (a value of one blank counts as something).
std::vector<MappingRow> MappingRowsOf(const Node* head);

// 1 when the first row of the list is the standard header line (blanks around it and case
// aside).
int IsStandardHeader(const Node* head);
// Rewrites every row through the mapping, the first row included, until `stop` is set: a
// row keeps only the columns a line maps to a field (the later of two lines naming one
// field wins). 0 for no list.
int ApplyColumnMapping(Node* head, const std::vector<ColumnMapping>& mapping, const std::atomic<int>* stop);
// The line the summary gains for the lines of the file the reader left out as malformed
// ("已跳过格式错误的行：第 3、17 行"); empty when none was.
std::wstring SkippedLinesText(const std::vector<int>& lines);

// --- page 3's cell rules ---------------------------------------------------------------------

// Page 3's list column c (1..23) shows exchange column c - 1.
constexpr int kPage3Columns = kColumnCount + 1;
enum Page3Column {
    kColNumber = 0, kColGroup, kColName, kColSex, kColMobile, kColOffice, kColHome, kColOther, kColQQ, kColMSN,
    kColSkype, kColFetion, kColCompanyEmail, kColPrivateEmail, kColBirthday, kColHomeStreet, kColHomePostcode,
    kColCompany, kColIndustry, kColCompanyStreet, kColCompanyPostcode, kColDepartment, kColTitle, kColNote,
};

// The pause taken after each number a telephone list check splits off.
using Sleeper = std::function<void(DWORD ms)>;

// The numbers of a telephone cell, last first, as the check splits them ("︱" counts as "|",
// a "," or "，" before a "|" goes with it). `pause` runs after each split-off number.
std::vector<std::wstring> SplitPhoneCell(std::wstring text, const Sleeper& pause = {});
// A telephone cell: empty, or at most three numbers each of which the phone analysis takes.
bool CheckPhoneCell(std::wstring_view text, const Sleeper& pause = {});
// An e-mail cell: empty, or "|"-separated parts each empty or an address.
bool CheckEmailCell(std::wstring_view text);

// The rule message of a cell of page 3 when the list is filled from a record (lengths in
// GBK bytes); empty when the cell passes or the column has no rule.
std::wstring FillRuleMessage(int column, const std::string& value, const Sleeper& pause = {});
// The same for a text typed into the cell (lengths in characters).
std::wstring EditRuleMessage(int column, std::wstring_view text, const Sleeper& pause = {});
// The record field page 3 stores an edit of `column` into (null for columns never edited).
std::string email_info::*EditField(int column);

} // namespace educe

} // namespace contactio
