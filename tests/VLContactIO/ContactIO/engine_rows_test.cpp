// Row checks and contact records: what a row must hold to be sent, and what the record the
// contact service receives carries.
#include "engine_fixture.h"

#include "win/codepage.h"

using contactio::AnsiLength;

namespace {

// Here n counts characters, not bytes: Repeat("张", 45) takes 90 bytes in GBK, the measure the
// limits below use. An n of zero gives an empty string.
std::string Repeat(const char* piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

using RowsTest = EngineTest;

TEST_F(RowsTest, RowChecksRejectWhatTheServiceCannotTake)
{
    const struct {
        const char* what;
        void (*change)(email_info&);
        int32_t checkState;
    } cases[] = {
        {"a valid row", [](email_info&) {}, eRowAccepted},
        {"an empty name", [](email_info& i) { i.strName = "  "; }, eRowRejected},
        {"a name of 90 bytes", [](email_info& i) { i.strName = Repeat("张", 45); }, eRowAccepted},
        {"a name of 92 bytes", [](email_info& i) { i.strName = Repeat("张", 46); }, eRowRejected},
        {"sex of 4 bytes", [](email_info& i) { i.strSex = "男女"; }, eRowAccepted},
        {"sex of 6 bytes", [](email_info& i) { i.strSex = "男女男"; }, eRowRejected},
        {"a refused mobile", [](email_info& i) { i.strMobile = "abc,"; }, eRowRejected},
        {"a mobile split by commas", [](email_info& i) { i.strMobile = "138,1234,5678,"; }, eRowAccepted},
        {"two mobiles", [](email_info& i) { i.strMobile = "13812345678|13987654321,"; }, eRowAccepted},
        {"a refused office phone", [](email_info& i) { i.strOfficePhone = "12,"; }, eRowRejected},
        {"two valid mailboxes", [](email_info& i) { i.strPrivateEmail = "a@b.cn||d@e.cn"; }, eRowAccepted},
        {"a piece that is no mailbox", [](email_info& i) { i.strCompanyEmail = "a@b.cn|nomail"; }, eRowRejected},
        {"a birthday that is no date", [](email_info& i) { i.strBirthday = "tomorrow"; }, eRowRejected},
        {"a postcode with letters", [](email_info& i) { i.strHomePostcode = "10a"; }, eRowRejected},
        {"a company postcode of digits", [](email_info& i) { i.strCompanyPostcode = "100080"; }, eRowAccepted},
        {"an industry of 31 bytes", [](email_info& i) { i.strIndustry = std::string(31, 'x'); }, eRowRejected},
        {"a note of 1000 bytes", [](email_info& i) { i.strNote = Repeat("备", 500); }, eRowAccepted},
        {"a note of 1002 bytes", [](email_info& i) { i.strNote = Repeat("备", 501); }, eRowRejected},
    };
    for (const auto& c : cases) {
        email_info info = Person("张三");
        c.change(info);
        Node row;
        // The row only borrows info, which lives on this pass's stack. The pointer is taken back
        // below, before the row is destroyed.
        row.pInfo = &info;
        // The row stands alone, outside g_pImportList, and is checked even though the fixture has
        // set g_bSkipFirstRow.
        engine.CheckRows(&row);
        EXPECT_EQ(row.nCheckState, c.checkState) << c.what;
        row.pInfo = nullptr;
    }
}

TEST_F(RowsTest, PhoneChecksWriteTheFieldsBack)
{
    // The reader's trailing comma goes; commas inside stay in the field but not in the check.
    email_info info = Person("张三", " 138,1234,5678, ");
    // The full-width hyphen and comma are folded to their ASCII forms before the check. The
    // trailing comma then goes as it does for the mobile, which leaves "010-12345678".
    info.strHomePhone = "010－12345678，";
    Node row;
    row.pInfo = &info;
    engine.CheckRows(&row);
    EXPECT_EQ(row.nCheckState, eRowAccepted);
    EXPECT_EQ(info.strMobile, "138,1234,5678");
    EXPECT_EQ(info.strHomePhone, "010-12345678");

    // A row whose only phone is the other phone is not phone-checked, nor changed.
    email_info other = Person("李四", "");
    // The comma at the end is the evidence here: a phone check that ran would have taken it off,
    // or rejected the row.
    other.strOtherPhone = "not a number,";
    Node row2;
    row2.pInfo = &other;
    engine.CheckRows(&row2);
    EXPECT_EQ(row2.nCheckState, eRowAccepted);
    EXPECT_EQ(other.strOtherPhone, "not a number,");
    row.pInfo = row2.pInfo = nullptr;
}

TEST_F(RowsTest, ChecksRunInSlicesAndStop)
{
    // BookRows adds no header line, so index 0 is already a row to check.
    std::vector<email_info> rows(2000, Person("王五"));
    BookRows(rows);
    // One call covers 999 rows and returns the node where the next call must start. With 2000 rows
    // the first call ends before index 999 and the second before index 1998, and the third takes
    // the last two rows and returns null.
    Node* next = engine.CheckRows(g_pImportList);
    EXPECT_EQ(next, RowAt(g_pImportList, 999));
    next = engine.CheckRows(next);
    EXPECT_EQ(next, RowAt(g_pImportList, 1998));
    EXPECT_EQ(engine.CheckRows(next), nullptr);

    // A stopped check also returns null, so null alone does not tell a caller that every row was
    // checked; m_bStop has to be read as well.
    engine.m_bStop = 1;
    EXPECT_EQ(engine.CheckRows(g_pImportList), nullptr);
}

// The record of one row, built with the fake book as the contact service.
struct Built {
    // The record starts zeroed, and the destructor hands back what BuildContactInfo hung on it.
    // Strings and arrays taken from the record are therefore valid only while this object lives.
    _structVLLM_CONTACTINFO record {};
    ~Built() { FreeVLLMContactInfo(&record); }
};

// BuildContactInfo is called without CheckRows before it, so the conversion is tested alone. It
// shortens or substitutes where the row check would accept or reject: a name of 45 to 90 bytes
// passes the check and is still cut in the record.
TEST_F(RowsTest, RecordFieldsFollowTheirLimits)
{
    const struct {
        const char* what;
        void (*change)(email_info&);
        bool (*check)(const _structVLLM_CONTACTINFO&);
    } cases[] = {
        {"a 45-byte name cut on a character boundary", [](email_info& i) { i.strName = Repeat("张", 22) + "a"; },
         [](const _structVLLM_CONTACTINFO& r) { return std::wstring(r.pName) == vl::Utf8ToWide(Repeat("张", 22)); }},
        {"a cut that would split a character", [](email_info& i) { i.strName = "a" + Repeat("张", 22); },
         [](const _structVLLM_CONTACTINFO& r) {
             // The name is held to 44 bytes. One "a" and 22 characters make 45, and a cut at 44
             // would fall inside the last character, so that character goes whole and 1 + 21 * 2 =
             // 43 bytes remain.
             return std::wstring(r.pName) == vl::Utf8ToWide("a" + Repeat("张", 21)) && AnsiLength(r.pName) == 43;
         }},
        {"男", [](email_info& i) { i.strSex = "男"; }, [](const _structVLLM_CONTACTINFO& r) { return r.bSex == 0; }},
        {"女", [](email_info& i) { i.strSex = "女"; }, [](const _structVLLM_CONTACTINFO& r) { return r.bSex == 1; }},
        {"M", [](email_info& i) { i.strSex = "M"; }, [](const _structVLLM_CONTACTINFO& r) { return r.bSex == 2; }},
        {"no sex", [](email_info&) {}, [](const _structVLLM_CONTACTINFO& r) { return r.bSex == 2; }},
        {"no birthday", [](email_info&) {},
         [](const _structVLLM_CONTACTINFO& r) { return std::wstring(r.pBirthday) == L"1980-01-01"; }},
        {"a birthday of 25 bytes", [](email_info& i) { i.strBirthday = "1980-01-01 00:00:00.12345"; },
         [](const _structVLLM_CONTACTINFO& r) { return std::wstring(r.pBirthday) == L"1980-01-01 00:00:00.1234"; }},
        {"no industry", [](email_info&) {}, [](const _structVLLM_CONTACTINFO& r) { return r.nTradeCode == 20; }},
        {"a known industry", [](email_info& i) { i.strIndustry = "软件"; },
         [](const _structVLLM_CONTACTINFO& r) { return r.nTradeCode == 7; }},
        {"home address parts joined", [](email_info& i) {
             // The parts are joined from country down to street with nothing between them.
             i.strHomeCountry = "中国";
             i.strHomeProvince = "北京";
             i.strHomeCity = "海淀";
             i.strHomeStreet = "中关村";
         },
         [](const _structVLLM_CONTACTINFO& r) { return std::wstring(r.pHomeAddress) == L"中国北京海淀中关村"; }},
        {"a company address cut to 149 bytes", [](email_info& i) {
             // The joined text is 4 + 160 = 164 bytes. All its characters take two bytes, so the
             // odd limit of 149 cannot be filled and 148 remain.
             i.strCompanyCountry = "中国";
             i.strCompanyStreet = Repeat("路", 80);
         },
         [](const _structVLLM_CONTACTINFO& r) { return AnsiLength(r.pComAddress) == 148; }},
        {"two mobiles are two mobile entries", [](email_info& i) { i.strMobile = "13812345678|13987654321"; },
         [](const _structVLLM_CONTACTINFO& r) {
             return r.pPhoneArray && r.pPhoneArray->nPhoneCount == 2 && r.pPhoneArray->pPhone[0].Type == 0 &&
                    r.pPhoneArray->pPhone[1].Type == 0 &&
                    std::wstring(r.pPhoneArray->pPhone[1].PhoneNumber) == L"13987654321";
         }},
        {"an other phone the analysis refuses adds nothing", [](email_info& i) {
             // With no usable phone the array pointer stays null instead of pointing to an empty
             // array, so readers must test it before the count.
             i.strMobile = "";
             i.strOtherPhone = "abc";
         },
         [](const _structVLLM_CONTACTINFO& r) { return r.pPhoneArray == nullptr; }},
        {"phones keep their field's type", [](email_info& i) {
             // The type tells which field a number came from, not what the number looks like: a
             // mobile number in the other-phone field keeps type 3. The area code is split off at
             // the hyphen.
             i.strMobile = "";
             i.strOfficePhone = "0755-12345678";
             i.strOtherPhone = "13812345678";
         },
         [](const _structVLLM_CONTACTINFO& r) {
             return r.pPhoneArray && r.pPhoneArray->nPhoneCount == 2 && r.pPhoneArray->pPhone[0].Type == 1 &&
                    std::wstring(r.pPhoneArray->pPhone[0].AreaCode) == L"0755" && r.pPhoneArray->pPhone[1].Type == 3;
         }},
        {"accounts and mailboxes in field order", [](email_info& i) {
             // The fields are filled here in a different order from the one expected back: the
             // private mailbox comes first in the record although the company one is set before
             // it. The two QQ numbers become two entries, which makes three accounts with the MSN
             // one.
             i.strMSN = "m@live.cn";
             i.strQQ = "12345|67890";
             i.strCompanyEmail = "c@corp.cn";
             i.strPrivateEmail = "p@home.cn";
         },
         [](const _structVLLM_CONTACTINFO& r) {
             return r.pImArray && r.pImArray->nIMCount == 3 && r.pImArray->pIM[2].Type == 1 && r.pEmailArray &&
                    r.pEmailArray->nEmailCount == 2 && r.pEmailArray->pEmail[0].Type == 0 &&
                    std::wstring(r.pEmailArray->pEmail[1].MailAddress) == L"c@corp.cn";
         }},
        {"the blank the file reader leaves in an empty account column is no account", [](email_info& i) {
             // Blankness is judged for each piece after the split, so " |  " yields two blank
             // pieces and no entry. A piece that is kept is not trimmed, and " 123" goes out with
             // its leading blank.
             i.strQQ = " ";
             i.strMSN = " ";
             i.strSkype = " |  ";
             i.strFetion = " 123";
         },
         [](const _structVLLM_CONTACTINFO& r) {
             return r.pImArray && r.pImArray->nIMCount == 1 && r.pImArray->pIM[0].Type == 3 &&
                    std::wstring(r.pImArray->pIM[0].ImAccount) == L" 123";
         }},
    };
    for (const auto& c : cases) {
        // The mobile is left empty so that the phone cases start without any phone entry.
        email_info info = Person("张三", "");
        c.change(info);
        Built b;
        engine.BuildContactInfo(info, &b.record);
        EXPECT_TRUE(c.check(b.record)) << c.what;
    }
}

TEST_F(RowsTest, WithoutTheServiceNoNameRuleAndDefaultIndustry)
{
    // With the service connected, this namesake would turn the new row's name into "张三(2)". Both
    // the numbering and the industry codes depend on the service, and without it the name goes out
    // as written and the industry falls back to 20.
    book->AddContactNow(1, L"张三");
    engine.m_pContactService.Release();
    email_info info = Person("张三");
    info.strIndustry = "软件";
    Built b;
    engine.BuildContactInfo(info, &b.record);
    EXPECT_EQ(std::wstring(b.record.pName), L"张三");
    EXPECT_EQ(b.record.nTradeCode, 20);
}

TEST(ImportText, AnsiCutsNeverSplitACharacter)
{
    // The number is an upper limit in GBK bytes, not a character count. "张三" cut at 3 keeps only
    // "张", since the second character would need bytes 3 and 4; a limit beyond the text's length
    // returns it whole.
    const struct {
        const wchar_t* text;
        size_t bytes;
        const wchar_t* cut;
    } cases[] = {
        {L"abc", 5, L"abc"}, {L"张三", 4, L"张三"}, {L"张三", 3, L"张"}, {L"a张", 2, L"a"}, {L"", 0, L""},
        {L"abcdef", 3, L"abc"}, {L"abc", 3, L"abc"}, {L"abc", 0, L""}, {L"ab张", 3, L"ab"},
        {L"abc张", 4, L"abc"}, {L"abc张", 5, L"abc张"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contactio::CutAnsi(c.text, c.bytes), c.cut) << c.text << " " << c.bytes;
}

// Byte counts are GBK's: one byte for ASCII, two for a Chinese character, whichever form
// the text comes in.
TEST(ImportText, AnsiLengthCountsGbkBytes)
{
    const struct {
        const char* utf8;
        size_t bytes;
    } cases[] = {
        {"", 0}, {"13800000005", 11}, {"a@b.cn", 6}, {"张三", 4}, {"a张b", 4}, {"\x7f", 1},
    };
    // The UTF-8 and the wide overload must agree for the same text. "张三" occupies 6 bytes in UTF-8
    // but has to count as 4 in both.
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiLength(std::string_view(c.utf8)), c.bytes) << c.utf8;
        EXPECT_EQ(AnsiLength(std::wstring_view(vl::Utf8ToWide(c.utf8))), c.bytes) << c.utf8;
    }
}

} // namespace
