/*
 * Keeps the import wizard's window-free rules: naming the columns, moving values between them and
 * checking cells. One table ties a column's position to its heading and its email_info field, and
 * the header text, the lookup by name and the remapping all work from it. MappingRowsOf proposes a
 * field for each column that holds data; ApplyColumnMapping takes such choices back as text and
 * rewrites the rows in place. The cell checks return a message, empty when the cell passes:
 * FillRuleMessage takes the stored UTF-8 value, EditRuleMessage the wide text, and both share the
 * phone and email checks.
 */
#include "EduceLMRules.h"

#include "ImportText.h"

#include "kxhelp/ContactOPT.h"
#include "kxhelp/DateTimeOPT.h"
#include "kxhelp/PhoneHelper.h"
#include "win/codepage.h"

#include <array>

namespace contactio {

namespace educe {

namespace {

struct Column {
    const wchar_t* name;
    std::string email_info::*field;
};

// The position in this table is the column number: the standard header, the mapping rows and,
// shifted by one, page 3's fields depend on it. Moving an entry changes all of them together.
const std::array<Column, kColumnCount> kColumns = {{
    {L"分组", &email_info::strGroup},
    {L"姓名", &email_info::strName},
    {L"性别", &email_info::strSex},
    {L"移动电话", &email_info::strMobile},
    {L"办公电话", &email_info::strOfficePhone},
    {L"家庭电话", &email_info::strHomePhone},
    {L"其他电话", &email_info::strOtherPhone},
    {L"QQ", &email_info::strQQ},
    {L"MSN", &email_info::strMSN},
    {L"SKYPE", &email_info::strSkype},
    {L"飞信", &email_info::strFetion},
    {L"企业邮箱", &email_info::strCompanyEmail},
    {L"私人邮箱", &email_info::strPrivateEmail},
    {L"生日", &email_info::strBirthday},
    {L"家庭住址", &email_info::strHomeStreet},
    {L"家庭邮编", &email_info::strHomePostcode},
    {L"公司", &email_info::strCompany},
    {L"行业", &email_info::strIndustry},
    {L"公司地址", &email_info::strCompanyStreet},
    {L"公司邮编", &email_info::strCompanyPostcode},
    {L"部门", &email_info::strDepartment},
    {L"职务", &email_info::strTitle},
    {L"备注", &email_info::strNote},
}};

CString Trimmed(std::wstring_view text)
{
    CString s(std::wstring(text).c_str());
    s.Trim();
    return s;
}

bool IsComma(wchar_t c)
{
    return c == L',' || c == L'，';
}

} // namespace

// An index outside the table gives an empty name, so the result can be used without a null check.
const wchar_t* ColumnName(int k)
{
    return k >= 0 && k < kColumnCount ? kColumns[size_t(k)].name : L"";
}

// Unlike the name, the field of an index outside the table is null, and the caller must test it
// before dereferencing.
std::string email_info::*ColumnField(int k)
{
    return k >= 0 && k < kColumnCount ? kColumns[size_t(k)].field : nullptr;
}

const std::wstring& StandardHeader()
{
    static const std::wstring header = [] {
        std::wstring h;
        for (int k = 0; k < kColumnCount; ++k) {
            if (k)
                h += L',';
            h += kColumns[size_t(k)].name;
        }
        return h;
    }();
    return header;
}

// Case and outer blanks are ignored, but the rest must match a whole heading: " qq " gives 7,
// while "QQ号" gives kNoField.
int FieldChoiceOf(std::wstring_view text)
{
    CString t = Trimmed(text);
    if (t.IsEmpty())
        return kNoField;
    for (int k = 0; k < kColumnCount; ++k)
        if (t.CompareNoCase(kColumns[size_t(k)].name) == 0)
            return k;
    return kNoField;
}

// Lists the columns that hold something in at least one row, with the first row's text as sample
// and as the guess for the field. Without a first record the list is empty, even if later nodes
// have data.
std::vector<MappingRow> MappingRowsOf(const Node* head)
{
    std::vector<MappingRow> rows;
    if (!head || !head->pInfo)
        return rows;
    for (int k = 0; k < kColumnCount; ++k) {
        auto field = kColumns[size_t(k)].field;
        CString value = Trimmed(vl::Utf8ToWide(head->pInfo->*field));
        bool reached = !value.IsEmpty();
        // The raw value is tested here, not the trimmed one, so a column holding only blanks is
        // still listed, with an empty sample and kNoField.
        for (const Node* n = head; n && !reached; n = n->pNext)
            reached = n->pInfo && !(n->pInfo->*field).empty();
        if (!reached)
            continue;
        rows.push_back({k, std::wstring(value.GetString()), FieldChoiceOf(value.GetString())});
    }
    return rows;
}

// Joins the first row's fields with commas and compares that with the standard header, ignoring
// case. All headings must be there in table order; blanks are forgiven only at the two ends of the
// joined line.
int IsStandardHeader(const Node* head)
{
    if (!head || !head->pInfo)
        return 0;
    std::wstring line;
    for (int k = 0; k < kColumnCount; ++k) {
        if (k)
            line += L',';
        line += vl::Utf8ToWide(head->pInfo->*kColumns[size_t(k)].field);
    }
    // Trim works in place, so it needs this copy rather than the shared constant header.
    CString standard(StandardHeader().c_str());
    return Trimmed(line).CompareNoCase(standard.Trim()) == 0 ? 1 : 0;
}

// Returns 0 only for an empty list. A stop is seen between rows: those already done stay remapped,
// the rest keep their old layout, and the result is still 1. A second run would remap the remapped
// values.
int ApplyColumnMapping(Node* head, const std::vector<ColumnMapping>& mapping, const std::atomic<int>* stop)
{
    if (!head)
        return 0;
    for (Node* n = head; n && !(stop && stop->load()); n = n->pNext) {
        if (!n->pInfo)
            continue;
        // Reading from a copy lets columns swap: with 1 to 姓名 and 3 to 移动电话 exchanged, neither
        // overwrites the other's source. The record is emptied first, so a field no mapping line
        // names ends up blank; if two lines name the same field, the later one wins.
        email_info copy = *n->pInfo;
        *n->pInfo = email_info();
        for (const auto& line : mapping) {
            int field = FieldChoiceOf(std::wstring_view(line.fieldName).substr(0, 30));
            auto from = ColumnField(line.column);
            if (field == kNoField || !from)
                continue;
            n->pInfo->*kColumns[size_t(field)].field = copy.*from;
        }
    }
    return 1;
}

std::wstring SkippedLinesText(const std::vector<int>& lines)
{
    if (lines.empty())
        return {};
    std::wstring text = L"已跳过格式错误的行：第 ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += L"、";
        text += std::to_wstring(lines[i]);
    }
    return text + L" 行";
}

// --- page 3 ------------------------------------------------------------------------------------

std::vector<std::wstring> SplitPhoneCell(std::wstring text, const Sleeper& pause)
{
    // Pieces are cut from the right, so they come out last first: "a,|b|c" gives "c", "b", "a".
    // Text without a bar, even empty text, gives one piece. The pause, if there is one, runs after
    // every piece.
    std::vector<std::wstring> numbers;
    for (auto& c : text)
        if (c == L'︱')
            c = L'|';
    for (;;) {
        size_t bar = text.rfind(L'|');
        if (bar == std::wstring::npos) {
            numbers.push_back(text);
            if (pause)
                pause(100);
            break;
        }
        numbers.push_back(text.substr(bar + 1));
        if (pause)
            pause(100);
        // One comma just before the bar belongs to the separator and goes with it.
        size_t cut = bar;
        if (cut > 0 && IsComma(text[cut - 1]))
            --cut;
        text.resize(cut);
    }
    return numbers;
}

// A blank cell passes. Otherwise the text is normalised, split and accepted only with at most
// three numbers that can all be analysed. The split comes before the count, so a cell with four
// numbers pauses four times before it fails.
bool CheckPhoneCell(std::wstring_view cell, const Sleeper& pause)
{
    std::wstring text(Trimmed(cell).GetString());
    if (text.empty())
        return true;
    CPhoneHelper::FormatPhoneNuberVK_BASE(text);
    if (!text.empty() && IsComma(text.back()))
        text.pop_back();
    auto numbers = SplitPhoneCell(text, pause);
    if (numbers.size() > 3)
        return false;
    for (const auto& n : numbers) {
        tagPhoneInfo info;
        if (!CPhoneHelper::AnalyzePhone(n, &info, eImportLinkMan))
            return false;
    }
    return true;
}

// Every non-empty part between bars must be an address. Empty parts are passed over, so a leading,
// doubled or trailing bar does not fail the cell.
bool CheckEmailCell(std::wstring_view text)
{
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(L'|', start);
        std::wstring_view part = text.substr(start, bar == std::wstring_view::npos ? std::wstring_view::npos : bar - start);
        if (!part.empty() && !CEmailOPT::IsEmail(part))
            return false;
        if (bar == std::wstring_view::npos)
            return true;
        start = bar + 1;
    }
}

namespace {

// A length rule: the limit in bytes when filling (characters when edited are half of it) and
// the message.
struct LengthRule {
    int column;
    size_t bytes;
    const wchar_t* message;
};

const LengthRule kLengthRules[] = {
    {kColSex, 4, L"性别超长!"},          {kColHomeStreet, 300, L"家庭住址超长!"},
    {kColCompany, 90, L"公司超长!"},     {kColIndustry, 30, L"行业超长!"},
    {kColCompanyStreet, 300, L"公司地址超长!"}, {kColDepartment, 60, L"部门超长!"},
    {kColTitle, 60, L"职务超长!"},       {kColNote, 1000, L"备注超长!"},
};

const LengthRule* LengthRuleOf(int column)
{
    for (const auto& r : kLengthRules)
        if (r.column == column)
            return &r;
    return nullptr;
}

// Relies on the phone columns being numbered without a gap from kColMobile to kColOther.
bool IsPhoneColumn(int column)
{
    return column >= kColMobile && column <= kColOther;
}

bool IsEmailColumn(int column)
{
    return column == kColCompanyEmail || column == kColPrivateEmail;
}

const wchar_t* PostcodeMessage(int column)
{
    return column == kColHomePostcode ? L"家庭邮编格式错误!" : L"公司邮编格式错误!";
}

} // namespace

std::wstring FillRuleMessage(int column, const std::string& value, const Sleeper& pause)
{
    if (column == kColName) {
        if (value.empty())
            return L"姓名不能为空!";
        // Exactly 90 still passes. The edit check refuses from 46 characters, so 45, half of 90,
        // is its longest name.
        return contactio::AnsiLength(std::string_view(value)) > 90 ? L"姓名超长!" : L"";
    }
    if (const LengthRule* r = LengthRuleOf(column))
        return contactio::AnsiLength(std::string_view(value)) > r->bytes ? r->message : L"";
    std::wstring wide = vl::Utf8ToWide(value);
    if (IsPhoneColumn(column))
        return CheckPhoneCell(wide, pause) ? L"" : L"电话号码格式错误!";
    if (IsEmailColumn(column))
        return CheckEmailCell(wide) ? L"" : L"邮箱格式错误!";
    if (column == kColBirthday)
        return value.empty() || CDateTimeOPT::IsDate(wide) ? L"" : L"生日格式错误或超前!";
    if (column == kColHomePostcode || column == kColCompanyPostcode)
        return value.empty() || CStringOPT::IsNumber(wide) ? L"" : PostcodeMessage(column);
    return L"";
}

std::wstring EditRuleMessage(int column, std::wstring_view text, const Sleeper& pause)
{
    if (column == kColName) {
        if (text.empty())
            return L"姓名不能为空";
        return text.size() >= 46 ? L"姓名超长!" : L"";
    }
    if (const LengthRule* r = LengthRuleOf(column))
        return text.size() > r->bytes / 2 ? r->message : L"";
    // The limit is halved because it is in bytes: sex, with 4, allows two characters here, and a
    // company, with 90, allows 45.
    if (IsPhoneColumn(column))
        return CheckPhoneCell(text, pause) ? L"" : L"电话号码格式错误!";
    if (IsEmailColumn(column))
        return CheckEmailCell(text) ? L"" : L"邮箱格式错误!";
    if (column == kColBirthday)
        return text.empty() || CDateTimeOPT::IsDate(text) ? L"" : L"生日格式错误或超前!";
    if (column == kColHomePostcode || column == kColCompanyPostcode)
        return text.empty() || CStringOPT::IsNumber(text) ? L"" : PostcodeMessage(column);
    return L"";
}

// Null marks a column that has no field to edit here, so callers must test for it.
std::string email_info::*EditField(int column)
{
    switch (column) {
    case kColNumber:
    case kColGroup:
    case kColQQ:
    case kColMSN:
    case kColSkype:
    case kColFetion:
        return nullptr;
    default:
        // Page 3's columns sit one higher than the table's, so column 2 reads entry 1, 姓名.
        return column > 0 && column < kPage3Columns ? ColumnField(column - 1) : nullptr;
    }
}

} // namespace educe

} // namespace contactio
