// The wizard's rules without windows: the standard header, the column mapping, the rows still
// to correct, the result counts and the summary text, and page 3's cell rules.
#include "EduceLMRules.h"
#include "ImportEngine.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace contactio;
using namespace educe;

namespace {

// A row list built from rows of exchange-file columns (UTF-8), freed with the fixture.
class RowList {
public:
    // Column k of a row lands in the field that ColumnField(k) returns, so a test row is written
    // in exchange-file order. Columns past the end of a short row keep whatever a new email_info
    // holds.
    RowList(std::initializer_list<std::vector<std::string>> rows)
    {
        for (const auto& cols : rows) {
            auto* info = new email_info;
            for (size_t k = 0; k < cols.size(); ++k)
                info->*ColumnField(int(k)) = cols[k];
            m_profile.AddItem(*info, &m_head);
        }
    }
    ~RowList() { m_profile.ClearListIsFull(&m_head); }
    Node* head() { return m_head; }
    // Row 0 is the head. There is no bounds check, so i must be below the number of rows given to
    // the constructor.
    Node* at(int i)
    {
        Node* n = m_head;
        while (i-- > 0)
            n = n->pNext;
        return n;
    }

private:
    CProfile m_profile;
    Node* m_head = nullptr;
};

// Taking the names from ColumnName keeps the expected header in step with the program's own column
// table.
std::vector<std::string> HeaderColumns()
{
    std::vector<std::string> cols;
    for (int k = 0; k < kColumnCount; ++k) {
        std::wstring name = ColumnName(k);
        cols.push_back(vl::WideToUtf8(name));
    }
    return cols;
}

} // namespace

TEST(StandardHeader, FirstRowMatchesOnlyTheExactNamesAsideFromCaseAndOuterBlanks)
{
    struct Case {
        const char* what;
        std::vector<std::string> first;
        int expected;
    };
    auto exact = HeaderColumns();
    auto loose = exact;
    // Blanks go before column 0 and after column 22, and columns 7 and 9 get a spelling that has
    // to match whatever the letter case. All of these together must still count as the standard
    // header.
    loose[0] = "  " + loose[0];
    loose[7] = "qq";
    loose[9] = "Skype";
    loose[22] += " ";
    // One differing name out of the full set is enough to refuse the row. The data row below also
    // differs in just one column, so no partial match is accepted.
    auto changed = exact;
    changed[2] = "性别男";
    auto data = exact;
    data[1] = "张三";
    const Case cases[] = {
        {"exact", exact, 1},
        {"case and outer blanks", loose, 1},
        {"one name changed", changed, 0},
        {"a data row", data, 0},
    };
    for (const auto& c : cases) {
        // The second row is ordinary data and must not affect the verdict, which concerns the
        // first row alone.
        RowList list{c.first, {"朋友", "李四"}};
        EXPECT_EQ(IsStandardHeader(list.head()), c.expected) << c.what;
    }
    EXPECT_EQ(IsStandardHeader(nullptr), 0);
}

// Standard column 0 is the group and column 1 the name, so this mapping swaps two fields of the
// same record. The second row is read as group 张三, name 同学. Writing the name first and then
// fetching column 1 from the changed record would give group 张三, so the source values must be
// taken before any field is overwritten.
TEST(ColumnMapping, RowsKeepOnlyMappedColumnsAndTheLaterOfTwoLinesWins)
{
    RowList list{{"姓名", "分组", "foo", "13900000001"}, {"张三", "同学", "x", "13900000002"}};
    // One column may feed several fields: columns 0 and 3 each do. 备注 is named twice, first from
    // column 0 and then from column 3, so the second row ends with the number and not 张三. A blank
    // field name drops the column, and blanks around a name are ignored.
    std::vector<ColumnMapping> mapping = {
        {0, L"姓名"}, {1, L" 分组 "}, {2, L" "}, {3, L"移动电话"}, {0, L"备注"}, {3, L"备注"},
    };
    ASSERT_EQ(ApplyColumnMapping(list.head(), mapping, nullptr), 1);
    const email_info& second = *list.at(1)->pInfo;
    EXPECT_EQ(second.strName, "张三");
    EXPECT_EQ(second.strGroup, "同学");
    EXPECT_EQ(second.strMobile, "13900000002");
    EXPECT_EQ(second.strNote, "13900000002"); // the later line naming 备注
    EXPECT_EQ(second.strSex, "");            // column 2 went nowhere
    // The first line is mapped like any other. It was read with 分组 in the name field, so finding
    // 姓名 there shows that the swap reached it.
    EXPECT_EQ(list.at(0)->pInfo->strName, "姓名");
}

TEST(ColumnMapping, StopFlagLeavesLaterRowsAsReadAndNoListGivesZero)
{
    RowList list{{"a", "b"}, {"c", "d"}};
    // The flag is already set when the call starts, so not even the first row is converted and "a"
    // stays in the group field. The call still returns 1; 0 is the answer for a missing list.
    std::atomic<int> stop{1};
    ASSERT_EQ(ApplyColumnMapping(list.head(), {{0, L"姓名"}}, &stop), 1);
    EXPECT_EQ(list.at(0)->pInfo->strGroup, "a");
    EXPECT_EQ(ApplyColumnMapping(nullptr, {{0, L"姓名"}}, nullptr), 0);
}

TEST(MappingRows, ThreeColumnFilePreselectsByTheFirstLinesNames)
{
    RowList list{{"姓名", "分组", "foo"}, {"张三", "同学", "x"}};
    auto rows = MappingRowsOf(list.head());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].column, 0);
    // A choice is the index of the standard field, not of the file's column: 姓名 in file column 0
    // selects field 1, and 分组 in file column 1 selects field 0.
    EXPECT_EQ(rows[0].initialChoice, 1);
    EXPECT_EQ(rows[1].initialChoice, 0);
    EXPECT_EQ(rows[2].initialChoice, kNoField);
    EXPECT_EQ(rows[2].firstValue, L"foo");
}

TEST(MappingRows, ColumnNoLineReachesHasNoRowButABlankMiddleColumnHasOne)
{
    // Column 1 is one blank in every line (an empty middle field); column 3 is reached by
    // the second line only; column 4 and later by none.
    RowList list{{"张三", " ", "男"}, {"李四", " ", "女", "13900000001"}};
    auto rows = MappingRowsOf(list.head());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].column, 1);
    EXPECT_EQ(rows[1].firstValue, L"");
    EXPECT_EQ(rows[3].column, 3);
    // The row exists because the second line has a value there, but the preselection looks at the
    // first line, which has none.
    EXPECT_EQ(rows[3].initialChoice, kNoField);
    EXPECT_TRUE(MappingRowsOf(nullptr).empty());
}

// Only outer blanks are dropped. A blank inside the name, as in 姓 名, makes it unknown, and empty
// text selects no field.
TEST(FieldChoice, NamesAreFoundAsideFromCaseAndBlanks)
{
    EXPECT_EQ(FieldChoiceOf(L" msn "), 8);
    EXPECT_EQ(FieldChoiceOf(L"备注"), 22);
    EXPECT_EQ(FieldChoiceOf(L""), kNoField);
    EXPECT_EQ(FieldChoiceOf(L"姓 名"), kNoField);
}

// The context a count reads, set for one case and put back after it.
struct ContextScope {
    ContextScope(int fromFile, int skipFirst)
    {
        g_bImportFromFile = fromFile;
        g_bSkipFirstRow = skipFirst;
    }
    // The destructor writes fixed values, 0 and 1, whatever the globals held before. Scopes
    // therefore must not be nested, since the inner one would not bring back the outer one's
    // settings.
    ~ContextScope()
    {
        g_bImportFromFile = 0;
        g_bSkipFirstRow = 1;
    }
};

// Row 1 (rejected) and row 3 (unanswered) always count and row 2 (added) does not, which gives the
// base of 2. The first row makes it 3 only if it is rejected and is data. The skip flag matters
// only for a file: with the address book it is set, yet the rejected first row still counts.
TEST(RowsToCorrect, FirstRowCountsOnlyWhenItIsData)
{
    struct Case {
        const char* what;
        int fromFile, skipFirst;
        int firstImport, firstCheck;
        int expected;
    };
    // The list: a first row as given, a rejected row, an added row and one whose add is
    // unanswered.
    const Case cases[] = {
        {"file, header skipped, first rejected", 1, 1, 1, 1, 2},
        {"file, header skipped, first not imported", 1, 1, 0, 0, 2},
        {"file, first line imported and rejected", 1, 0, 1, 1, 3},
        {"file, first line imported, fine", 1, 0, 1, 0, 2},
        {"address book, first rejected", 0, 1, 1, 1, 3},
        {"address book, first fine", 0, 1, 1, 0, 2},
    };
    for (const auto& c : cases) {
        ContextScope scope(c.fromFile, c.skipFirst);
        RowList list{{"a"}, {"b"}, {"c"}, {"d"}};
        list.at(0)->bImport = c.firstImport;
        list.at(0)->nCheckState = c.firstCheck;
        list.at(1)->nCheckState = 1;
        list.at(2)->nUploadState = 1;
        list.at(3)->nUploadState = 3;
        CImportEngine engine;
        EXPECT_EQ(engine.CountRowsToCorrect(list.head()), c.expected) << c.what;
    }
}

// Traced by row: 1 is added, 2 and 4 are updated, 3 and 4 are duplicates. Synchronised is 1 added
// plus 2 updated, so the duplicate that was skipped in row 3 is not part of it, while the
// overwritten one in row 4 counts both as duplicate and as updated.
TEST(Results, CountsOnlyAcceptedAndDuplicateRowsAsSynchronised)
{
    RowList list{{"h"}, {"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}};
    list.at(1)->nUploadState = 1;
    list.at(2)->nUploadState = 2;
    list.at(3)->nCheckState = 2;                                // duplicate skipped
    list.at(4)->nCheckState = 2, list.at(4)->nUploadState = 2; // duplicate overwritten
    // The check state outranks the upload state here: without the rejection, upload state 1 would
    // have made this a second added row.
    list.at(5)->nCheckState = 1, list.at(5)->nUploadState = 1; // rejected: total only
    list.at(6)->nUploadState = 4;
    CImportEngine engine;
    ImportResultCounts r = engine.CountResults(list.head());
    EXPECT_EQ(r.nTotal, 7);
    EXPECT_EQ(r.nDuplicates, 2);
    EXPECT_EQ(r.nAdded, 1);
    EXPECT_EQ(r.nUpdated, 2);
    EXPECT_EQ(r.nSynchronised, 3);
}

// Success is 3 added plus 2 updated (rows 4 and 6), and failure is the total less success. With
// the header left out that is 8 - 5 = 3: rows 5, 7 and 8, so a skipped duplicate lands among the
// failures. When the first row is data, it has no result either, giving 9 - 5 = 4.
TEST(Summary, TextsWithExactNumbers)
{
    struct Case {
        const char* what;
        int fromFile, skipFirst, skipDuplicates;
        const wchar_t* expected;
    };
    // A header, three added rows, one updated, two duplicates (one of them overwritten), one
    // failed and one rejected.
    const Case cases[] = {
        {"file with header, overwrite", 1, 1, 0,
         L"联系人总数为: 8 条 同步成功5条,失败3条（其中新添加 3 条，更新 2 条记录）。"},
        {"file with header, skip duplicates", 1, 1, 1,
         L"联系人总数为: 8 条 同步成功5条,失败3条（其中新添加 3 条，忽略 2 条重复记录）。"},
        {"first line imported", 1, 0, 0,
         L"联系人总数为: 9 条 同步成功5条,失败4条（其中新添加 3 条，更新 2 条记录）。"},
        {"address book", 0, 1, 0,
         L"联系人总数为: 9 条 同步成功5条,失败4条（其中新添加 3 条，更新 2 条记录）。"},
    };
    for (const auto& c : cases) {
        ContextScope scope(c.fromFile, c.skipFirst);
        RowList list{{"h"}, {"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"i"}};
        for (int i : {1, 2, 3})
            list.at(i)->nUploadState = 1;
        list.at(4)->nUploadState = 2;
        list.at(5)->nCheckState = 2;
        list.at(6)->nCheckState = 2, list.at(6)->nUploadState = 2;
        list.at(7)->nUploadState = 4;
        list.at(8)->nCheckState = 1;
        CImportEngine engine;
        // This flag picks the closing clause: updated rows (4 and 6) when overwriting, ignored
        // duplicates (5 and 6) when skipping. Both come to 2 here, so it is the wording that tells
        // the cases apart.
        engine.m_bSkipDuplicates = c.skipDuplicates;
        EXPECT_EQ(engine.FormatImportSummary(list.head()), c.expected) << c.what;
    }
}

TEST(Summary, EveryRowAddedGivesNoFailureAndNothingIgnored)
{
    ContextScope scope(1, 1);
    RowList list{{"h"}, {"a"}, {"b"}};
    list.at(1)->nUploadState = list.at(2)->nUploadState = 1;
    CImportEngine engine;
    engine.m_bSkipDuplicates = 1;
    EXPECT_EQ(engine.FormatImportSummary(list.head()),
              L"联系人总数为: 2 条 同步成功2条,失败0条（其中新添加 2 条，忽略 0 条重复记录）。");
}

TEST(Summary, LinesTheReaderSkippedAreListedInFileOrder)
{
    EXPECT_EQ(SkippedLinesText({3, 17}), L"已跳过格式错误的行：第 3、17 行");
    EXPECT_EQ(SkippedLinesText({5}), L"已跳过格式错误的行：第 5 行");
    // With no skipped lines the text is empty, not a sentence without numbers.
    EXPECT_EQ(SkippedLinesText({}), L"");
}

// The result runs from the last number to the first. Both the ASCII and the full-width comma are
// stripped, and both forms of the vertical bar separate numbers.
TEST(PhoneCell, SplitTakesNumbersOffTheEndWithTheirCommas)
{
    int pauses = 0;
    // The callback stands in for the wait, so the test can count one 100 ms pause per number
    // without actually waiting.
    auto count = [&](DWORD ms) {
        EXPECT_EQ(ms, 100u);
        ++pauses;
    };
    auto parts = SplitPhoneCell(L"A，|B", count);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"B", L"A"}));
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(SplitPhoneCell(L"a,︱b,|c"), (std::vector<std::wstring>{L"c", L"b", L"a"}));
}

// A trailing comma does not start another number, so three numbers each ending in one still pass.
// An empty cell is valid, and full-width digits are accepted alongside ASCII ones.
TEST(PhoneCell, AtMostThreeNumbersEachAPhone)
{
    struct Case {
        const wchar_t* text;
        bool ok;
    };
    const Case cases[] = {
        {L"", true},
        {L"13900000001,", true},
        {L"13900000001,|13900000002,|13900000003,", true},
        {L"13900000001,|13900000002,|13900000003,|13900000004,", false},
        {L"１３９００００００01", true},
        {L"no number", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPhoneCell(c.text), c.ok) << vl::WideToUtf8(c.text);
}

// A Chinese character takes two bytes in the Chinese ANSI code page. A name of 90 bytes passes,
// while 46 characters make 92 bytes and fail, although the character count is far lower. An empty
// part between two e-mail separators is tolerated, and a well-formed birthday is still refused
// when it lies in the future.
TEST(Page3Rules, MessagesWhenFillingCountAnsiBytes)
{
    struct Case {
        int column;
        std::string value;
        const wchar_t* message;
    };
    const Case cases[] = {
        {kColName, "", L"姓名不能为空!"},
        {kColName, std::string(45 * 3, 'x').substr(0, 90), L""},
        {kColName, [] { std::string s; for (int i = 0; i < 46; ++i) s += "张"; return s; }(), L"姓名超长!"},
        {kColSex, "男", L""},
        {kColSex, "男女男", L"性别超长!"},
        {kColMobile, "13900000001,|13900000002,|13900000003,|13900000004,", L"电话号码格式错误!"},
        {kColCompanyEmail, "a@b.cn||c@d.cn", L""},
        {kColPrivateEmail, "a@b.cn|nomail", L"邮箱格式错误!"},
        {kColBirthday, "1980-01-01", L""},
        {kColBirthday, "2999-01-01", L"生日格式错误或超前!"},
        {kColHomePostcode, "10a", L"家庭邮编格式错误!"},
        {kColCompanyPostcode, "100080", L""},
        {kColIndustry, std::string(31, 'i'), L"行业超长!"},
        {kColNote, std::string(1001, 'n'), L"备注超长!"},
        {kColQQ, std::string(500, 'q'), L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillRuleMessage(c.column, c.value), c.message) << c.column << " " << c.value;
}

// Here 45 characters pass for a name and 46 do not, whatever their byte length. The message for an
// empty name has no exclamation mark, unlike the one given when filling, so the two sets of texts
// cannot simply be shared.
TEST(Page3Rules, MessagesWhenEditedCountCharacters)
{
    struct Case {
        int column;
        std::wstring text;
        const wchar_t* message;
    };
    const Case cases[] = {
        {kColName, L"", L"姓名不能为空"},
        {kColName, std::wstring(45, L'张'), L""},
        {kColName, std::wstring(46, L'张'), L"姓名超长!"},
        {kColSex, L"男女", L""},
        {kColSex, L"男女男", L"性别超长!"},
        {kColNote, std::wstring(500, L'注'), L""},
        {kColNote, std::wstring(600, L'注'), L"备注超长!"},
        {kColDepartment, std::wstring(31, L'部'), L"部门超长!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditRuleMessage(c.column, c.text), c.message) << c.column << " " << c.text.size();
}

TEST(Page3Rules, EditedColumnsGoToTheirOwnFields)
{
    EXPECT_EQ(EditField(kColSex), &email_info::strSex);
    EXPECT_EQ(EditField(kColNote), &email_info::strNote);
    EXPECT_EQ(EditField(kColHomeStreet), &email_info::strHomeStreet);
    // A null member pointer marks a column with no field to edit, so a caller has to test the
    // result before using it on a record.
    for (int c : {int(kColNumber), int(kColGroup), int(kColQQ), int(kColMSN), int(kColSkype), int(kColFetion)})
        EXPECT_EQ(EditField(c), nullptr) << c;
}
