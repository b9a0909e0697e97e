// The group short-message window's rules that need no window: units, the balance check, the
// result texts, the title and the record panel's pages; the number import on generated
// files; the recipient rules on real picker trees.
#include "MoreShortMessageRules.h"
#include "SMImport.h"
#include "SMLoader.h"
#include "SMRecipients.h"
#include "SMRecordPanes.h"
#include "SMessageText.h"

#include "DownloadTasks.h"
#include "MoreShortMessageResource.h"
#include "ShellHooks.h"
#include "mfc/commdlg.h"

#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace shell;

namespace {

std::string U8(const std::wstring& w)
{
    return vl::WideToUtf8(w);
}

tagSMSBalanceInfo Limits()
{
    return tagSMSBalanceInfo();
}

} // namespace

TEST(GroupRules, UnitsPerRecipient)
{
    struct Case {
        std::wstring text;
        bool signature;
        std::wstring user;
        int units;
    } cases[] = {
        {std::wstring(140, L'a'), false, L"", 1},
        {std::wstring(141, L'a'), false, L"", 3},
        {std::wstring(70, L'中'), false, L"", 1},
        {std::wstring(71, L'中'), false, L"", 2},
        // 137 + 4 counted characters, measured with the brackets: 141 -> 3.
        {std::wstring(137, L'a'), true, L"abcd", 3},
        {std::wstring(136, L'a'), true, L"abcd", 1},
        {L"", false, L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoreSMessageUnits(c.text, c.signature, c.user, Limits()), c.units) << c.text.size();
}

TEST(GroupRules, BalanceCheck)
{
    using V = MoreSMessageBalanceVerdict;
    struct Case {
        LONGLONG org, balance, credit;
        int quotaMode;
        LONGLONG quota, used;
        int recipients, units;
        V::Kind kind;
        int count;
        std::wstring text;
    } cases[] = {
        {0, 1000, 0, 0, 0, 0, 3, 4, V::Confirm, 2, L"本次共发送3条短信,您的余额还可以发送2条短信,是否继续？"},
        {0, 1000, 200, 0, 0, 0, 3, 4, V::All, 3, L""},
        {0, 300, 0, 0, 0, 0, 3, 4, V::Refused, 0, L"您的账户余额不足，请及时充值！"},
        {20001, 400, 0, 0, 0, 0, 3, 4, V::Confirm, 1, L"本次共发送3条短信,您的余额还可以发送1条短信,是否继续？"},
        {20001, 399, 0, 0, 0, 0, 3, 4, V::Refused, 0, L"您的账户余额不足，请联系企业管理员！"},
        {20001, 0, 0, 1, 1000, 700, 3, 4, V::Refused, 0, L"您本月的消费额度已用完，请联系企业管理员！"},
        {20001, 0, 0, 1, 1500, 700, 3, 4, V::Confirm, 2, L"本次共发送3条短信,您的余额还可以发送2条短信,是否继续？"},
        {20001, 0, 0, 1, 1900, 700, 3, 4, V::All, 3, L""},
    };
    for (const Case& c : cases) {
        tagSMSBalanceInfo b;
        b.bValid = 1;
        b.llBalance = c.balance;
        b.llCredit = c.credit;
        b.bQuotaMode = c.quotaMode;
        b.llQuota = c.quota;
        b.llUsed = c.used;
        b.llPrice = 100;
        V v = CheckMoreSMessageBalance(b, c.org, c.recipients, c.units);
        EXPECT_EQ(v.kind, c.kind) << c.org << " " << c.balance;
        EXPECT_EQ(v.count, c.count) << c.org << " " << c.balance;
        EXPECT_EQ(U8(v.text), U8(c.text));
    }
    tagSMSBalanceInfo unknown;
    EXPECT_EQ(CheckMoreSMessageBalance(unknown, 0, 1, 1).kind, V::AskAgain);
}

TEST(GroupRules, ResultTexts)
{
    struct Case {
        int submitted, code, rows;
        std::wstring words, text;
    } cases[] = {
        {2, 2, 3, L"", L"发送总数3条, 提交成功率66.0 %, 失败1条。失败原因:" + GetSMessageErrorText(2)},
        {3, 0, 3, L"", L"发送总数3条, 提交成功率100.0 %, 失败0条。"},
        {10, 13, 10, L"a|b|c|d|e|f|", L"发送总数10条, 提交成功率100.0 %, 失败0条。"},
        {2, 13, 10, L"a|b|c|d|e|f|",
            L"发送总数10条, 提交成功率40.0 %, 失败6条。失败原因:" + GetSMessageErrorText(13) + L"\na,b,c,d,e\nf"},
        {4, 0, 3, L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(MoreSMessageResultText(c.submitted, c.code, c.rows, c.words)), U8(c.text));
}

TEST(GroupRules, TitleAndPages)
{
    EXPECT_EQ(U8(MoreSMessageTitle({})), "多人短信: 共0人");
    EXPECT_EQ(U8(MoreSMessageTitle({L"张三", L"李四"})), "多人短信:张三,李四, 共2人");
    EXPECT_EQ(U8(MoreSMessageTitle({L"张三丰", L"李四光", L"王五", L"赵六"})), "多人短信:张三丰,李四光... 共4人");
    EXPECT_EQ(U8(MoreSMessageHeader(7)), "接收人 (7/100)");
    for (auto [count, pages] : {std::pair {0, 1}, {19, 1}, {20, 2}, {45, 3}})
        EXPECT_EQ(MoreSMessagePageCount(count), pages) << count;
}

// The date filter's bounds are compared as text: the day after is the next day number even
// past the month's end.
TEST(GroupRules, DateFilterBounds)
{
    struct Case {
        int y, m, d;
        const char *first, *last;
    } cases[] = {
        {2026, 3, 5, "2026-03-05", "2026-03-06"},
        {2026, 12, 19, "2026-12-19", "2026-12-20"},
        {2026, 1, 31, "2026-01-31", "2026-01-32"},
        {2026, 2, 9, "2026-02-09", "2026-02-10"},
    };
    for (const auto& c : cases) {
        MoreSMessageDayBounds b = MoreSMessageDayFilter(c.y, c.m, c.d);
        EXPECT_EQ(U8(b.first), c.first);
        EXPECT_EQ(U8(b.last), c.last);
    }
}

// The splitter keeps the view at least 50 pixels tall and the input at least 50 pixels.
TEST(GroupRules, SplitterLimits)
{
    // View from y 22, input bottom at 440, the view 290 tall.
    struct Case {
        int y, height;
    } cases[] = {
        {71, 290},   // 49 below the view's top: nothing changes
        {72, 45},    // 50 below: the height is y - 27
        {200, 173},
        {390, 363},  // 50 above the input's bottom
        {391, 290},  // 49 above: nothing changes
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoreSMessageSplitHeight(c.y, 0, 22, 440, 290), c.height) << c.y;
}

TEST(GroupRules, LowBalanceBar)
{
    struct Case {
        int valid;
        LONGLONG balance, org;
        bool shown;
    } cases[] = {
        {1, 9999, 0, true}, {1, 10000, 0, false}, {1, 0, 0, true}, {1, 500, 77, false}, {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        tagSMSBalanceInfo b;
        b.bValid = c.valid;
        b.llBalance = c.balance;
        EXPECT_EQ(MoreSMessageLowBalance(b, c.org), c.shown) << c.balance << " " << c.org;
    }
}

TEST(GroupRules, RecordPageShowsItsTwentyAndEscapesEverything)
{
    std::vector<SMRecordEntry> entries(45);
    for (size_t i = 0; i < entries.size(); ++i) {
        SMRecordEntry& e = entries[i];
        e.record.strTalkingID = std::wstring(31, L'1') + std::to_wstring(i % 10);
        e.message.bIOFlag = 1;
        e.message.strMessageContent = L"m" + std::to_wstring(i + 1) + L"#";
        e.message.tLocal = CRecordDate(2024, 6, 1 + int(i) / 20, 9, 0, 0);
        e.recipients = {{L"<img src=x>", L"13800138000"}};
    }
    std::wstring page3 = MakeSMRecordPage(entries, 3, L"我", {});
    EXPECT_EQ(page3.find(L"m40#"), std::wstring::npos);
    for (int n = 41; n <= 45; ++n)
        EXPECT_NE(page3.find(L"m" + std::to_wstring(n) + L"#"), std::wstring::npos) << n;
    EXPECT_EQ(page3.find(L"<img src=x>"), std::wstring::npos);
    EXPECT_NE(page3.find(L"&lt;img src=x&gt;(13800138000)"), std::wstring::npos);
    std::wstring page4 = MakeSMRecordPage(entries, 4, L"我", {});
    EXPECT_EQ(page4.find(L"m4"), std::wstring::npos);
    // A day's block closes before the next day's header.
    std::wstring page1 = MakeSMRecordPage(entries, 1, L"我", {});
    EXPECT_EQ(page1.find(L"</DIV><DIV style='margin:5px'></DIV>"), std::wstring::npos);
    std::wstring page2 = MakeSMRecordPage(entries, 2, L"我", {});
    EXPECT_EQ(page2.find(L"</DIV><DIV style='margin:5px'></DIV>"), std::wstring::npos);
    std::vector<SMRecordEntry> twoDays(entries.begin() + 19, entries.begin() + 21);
    EXPECT_NE(MakeSMRecordPage(twoDays, 1, L"我", {}).find(L"</DIV><DIV style='margin:5px'></DIV>"),
        std::wstring::npos);
}

// ---- number import -----------------------------------------------------------------------

namespace {

class GroupImport : public ::testing::Test {
protected:
    ~GroupImport() override { FreeSMImportList(); }
    std::wstring File(const std::wstring& name, const std::string& bytes)
    {
        std::wstring path = vl::Utf8ToWide(vl::ProgramFolder()) + name;
        std::ofstream(vl::WideToUtf8(path), std::ios::binary) << bytes;
        return path;
    }
    SMImportCounts counts;
};

} // namespace

TEST_F(GroupImport, CountsUsableDuplicateAndInvalid)
{
    struct Case {
        std::string bytes;
        int total, usable, duplicates, invalid;
    } cases[] = {
        {"姓名,手机号码\n张三,13800138001\n李四,13800138002\n王五,13800138002\n", 3, 2, 1, 0},
        {"张三,13800138001\n李四,13800138002\n王五,13800138003\n", 3, 3, 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ImportSMNumbers(File(L"counts.csv", c.bytes), counts), L"");
        char expect[160];
        std::snprintf(expect, sizeof expect, "\t共导入 %d 个号码，%d个可用,重复%d个,无效%d个", c.total, c.usable,
            c.duplicates, c.invalid);
        EXPECT_EQ(U8(counts.resultText), expect);
    }
}

TEST_F(GroupImport, NumberForms)
{
    struct Case {
        std::wstring number;
        bool valid;
    } cases[] = {
        {L"13800138000", true},
        {L"＋8613800138000", true},
        {L"13800138000|13900139000", true},
        {L"13800138000|01088886666", false},
        {L"01088886666", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSMImportNumber(c.number), c.valid) << U8(c.number);
}

TEST_F(GroupImport, PathsAndBadFiles)
{
    std::string good = "张三,13800138001\n";
    struct Case {
        std::wstring name;
        std::string bytes;
        std::wstring message;
    } cases[] = {
        {L"upper.CSV", good, L""},
        {L"名单.txt", good, L""},
        {L"sheet.xls", good, L"导入文件格式错误，请确认后重试"},
        {L"binary.csv", std::string("张三,138\0\x01\x02", 12), L"导入的格式有误，请检查或参考模板"},
        {L"long.csv", "张三," + std::string(6000, '1') + "\n", L"导入的格式有误，请检查或参考模板"},
        {L"fixed.csv", "张三,01088886666\n", L"导入的格式有误，请检查或参考模板"},
    };
    for (const Case& c : cases) {
        FreeSMImportList();
        EXPECT_EQ(U8(ImportSMNumbers(File(c.name, c.bytes), counts)), U8(c.message)) << U8(c.name);
        if (!c.message.empty())
            EXPECT_EQ(SMImportList(), nullptr) << U8(c.name);
    }
    EXPECT_EQ(U8(ImportSMNumbers(L"", counts)), "请选择导入文件存放路径");
    EXPECT_EQ(U8(ImportSMNumbers(vl::Utf8ToWide(vl::ProgramFolder()) + L"missing.csv", counts)), "您选择的导入文件不存在");
}

TEST_F(GroupImport, RemainingLabel)
{
    for (auto [existing, shown] : {std::pair {0, 100}, {99, 1}, {100, 0}, {150, 0}})
        EXPECT_EQ(SMImportRemaining(0, existing, 0), shown) << existing;
}

// ---- recipients on real picker trees -------------------------------------------------------

namespace {

class GroupRecipients : public ::testing::Test {
protected:
    GroupRecipients()
    {
        host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 400, 600, nullptr, nullptr);
        const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT;
        personal.Create(style, CRect(0, 0, 200, 300), &host, 2107);
        enterprise.Create(style, CRect(0, 300, 200, 600), &host, 2109);
        recipients.SetTrees(&personal, &enterprise);
        recipients.SetReady(&ready);
        recipients.SetTip([this](const std::wstring& t) { tips.push_back(U8(t)); });
    }
    ~GroupRecipients() override
    {
        recipients.Release();
        FreeSMTreeRecords(personal);
        FreeSMTreeRecords(enterprise);
        personal.DestroyWindow();
        enterprise.DestroyWindow();
        host.DestroyWindow();
        FreeSMImportList();
    }
    static tagPhoneInfoNode Phone(const std::wstring& number)
    {
        tagPhoneInfoNode p;
        p.strPhoneNumber = number;
        return p;
    }
    HTREEITEM Member(HTREEITEM parent, const std::wstring& name, LONG id, std::vector<std::wstring> numbers,
        CSPMTree* tree = nullptr)
    {
        SMLoadContact c;
        c.name = name;
        c.contactId = id;
        for (const auto& n : numbers)
            c.phones.push_back(Phone(n));
        if (c.phones.empty())
            c.phones.push_back(Phone(L"01088886666"));
        return AddSMMemberItem(tree ? *tree : personal, parent, c);
    }
    // What a click on the item's box does before the window hears of it.
    int Click(HTREEITEM item, CSPMTree* tree = nullptr)
    {
        CSPMTree& t = tree ? *tree : personal;
        tagTreeItemData* r = t.GetRecord(item);
        r->checkState = r->checkState ? 0 : 1;
        t.ClickItem(item, r->checkState);
        t.VerifFullParents(item);
        return recipients.TreeClick(&t, r);
    }
    void Fill(int rows)
    {
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(recipients.AddTyped(L"", L"1390000" + std::to_wstring(1000 + i)), 1);
    }
    int State(HTREEITEM item) { return personal.GetRecord(item)->checkState; }
    HTREEITEM GroupOfSix()
    {
        HTREEITEM group = AddSMGroupItem(personal, nullptr, L"同事", 0, 7, 0, 1);
        for (int i = 0; i < 6; ++i)
            Member(group, L"成员" + std::to_wstring(i), 10 + i, {L"1370000000" + std::to_wstring(i)});
        return group;
    }

    CWnd host;
    CSPMTree personal, enterprise;
    CSMRecipients recipients;
    int ready = 1;
    std::vector<std::string> tips;
};

} // namespace

TEST_F(GroupRecipients, TickingAContact)
{
    HTREEITEM a = Member(nullptr, L"张三", 1, {L"13800138001"});
    HTREEITEM b = Member(nullptr, L"李四", 2, {L"13800138001"});
    HTREEITEM none = Member(nullptr, L"王五", 3, {});
    HTREEITEM two = Member(nullptr, L"赵六", 4, {L"13800138004", L"13800138005"});
    EXPECT_EQ(Click(a), CSMRecipients::Done);
    EXPECT_EQ(Click(b), CSMRecipients::Duplicate);
    EXPECT_EQ(State(b), 0);
    EXPECT_EQ(Click(none), CSMRecipients::NoMobile);
    EXPECT_EQ(State(none), 0);
    EXPECT_EQ(Click(two), CSMRecipients::Done);
    EXPECT_EQ(tips, (std::vector<std::string> {U8(kSMTextDuplicate), U8(kSMTextNoMobile)}));
    ASSERT_EQ(recipients.Count(), 2u);
    EXPECT_EQ(U8(recipients.Rows()[1].number), "13800138005");
    auto menu = recipients.NumberMenu(1);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(recipients.ChooseNumber(1, menu[0].first), 1);
    EXPECT_EQ(U8(recipients.Rows()[1].number), "13800138004");
    // Unticking takes the row away.
    EXPECT_EQ(Click(a), CSMRecipients::Done);
    EXPECT_EQ(recipients.Count(), 1u);
}

// 95 rows and a group of 6: the group is refused and unticked; 94 rows: all 6 come.
TEST_F(GroupRecipients, GroupOverTheHundredLimit)
{
    Fill(95);
    HTREEITEM group = GroupOfSix();
    EXPECT_EQ(Click(group), CSMRecipients::Full);
    EXPECT_EQ(State(group), 0);
    EXPECT_EQ(recipients.Count(), 95u);
    EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextFull)});
}

TEST_F(GroupRecipients, GroupUpToTheHundredLimit)
{
    Fill(94);
    HTREEITEM group = GroupOfSix();
    EXPECT_EQ(Click(group), CSMRecipients::Done);
    EXPECT_EQ(recipients.Count(), 100u);
    EXPECT_TRUE(tips.empty());
    // The list is full now: a typed number says so.
    EXPECT_EQ(recipients.AddTyped(L"", L"13600000000"), 0);
    EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextFull)});
}

TEST_F(GroupRecipients, TypedNumbers)
{
    EXPECT_EQ(recipients.AddTyped(L"座机", L"01088886666"), 0);
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(recipients.AddTyped(std::wstring(35, L'名'), L"13800138001"), 1);
    EXPECT_EQ(recipients.Rows()[0].name.size(), 30u);
    EXPECT_EQ(recipients.AddTyped(L"  ", L"13800138002"), 1);
    EXPECT_EQ(U8(recipients.Rows()[1].name), "--");
    recipients.AddEntryText(L"138 0013 8002");
    EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextDuplicate)});
    EXPECT_EQ(recipients.Count(), 2u);
}

TEST_F(GroupRecipients, ClearingUnticksTheContacts)
{
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(Member(nullptr, L"人" + std::to_wstring(i), 20 + i, {L"1350000000" + std::to_wstring(i)}));
        Click(items.back());
    }
    ASSERT_EQ(recipients.Count(), 3u);
    recipients.Clear();
    EXPECT_EQ(recipients.Count(), 0u);
    for (HTREEITEM item : items)
        EXPECT_EQ(State(item), 0);
    recipients.Clear();
    EXPECT_EQ(tips, std::vector<std::string> {"接收列表已经为空"});
}

TEST_F(GroupRecipients, TreeClickBeforeTheContactsAreLoaded)
{
    HTREEITEM a = Member(nullptr, L"张三", 1, {L"13800138001"});
    ready = 0;
    Click(a);
    EXPECT_EQ(State(a), 0);
    EXPECT_EQ(recipients.Count(), 0u);
    EXPECT_EQ(tips, std::vector<std::string> {"联系人树尚未初始化完毕"});
}

TEST_F(GroupRecipients, ImportIntoANearlyFullList)
{
    Fill(95);
    std::string bytes = "姓名,手机号码\n";
    for (int i = 0; i < 10; ++i)
        bytes += "导入" + std::to_string(i) + ",1370000000" + std::to_string(i) + "\n";
    std::wstring path = vl::Utf8ToWide(vl::ProgramFolder()) + L"ten.csv";
    std::ofstream(vl::WideToUtf8(path), std::ios::binary) << bytes;
    SMImportCounts counts;
    ASSERT_EQ(ImportSMNumbers(path, counts), L"");
    recipients.AddImported(SMImportList(), counts.usable, 95);
    EXPECT_EQ(recipients.Count(), 100u);
    EXPECT_EQ(U8(recipients.Rows()[95].name), "导入0");
    EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextFull)});
}

// A number of the file that belongs to a contact is listed as that contact: its name, its
// mobile that the file named, its tree entry ticked; the rest come as typed, and a contact
// already listed is a duplicate.
TEST_F(GroupRecipients, ImportedNumbersOfContactsComeAsThoseContacts)
{
    HTREEITEM zhang = Member(nullptr, L"张三", 41, {L"13912345601", L"13912345602"});
    HTREEITEM li = Member(nullptr, L"李四", 42, {L"13912345603"});
    EXPECT_EQ(Click(li), CSMRecipients::Done);
    ASSERT_EQ(recipients.Count(), 1u) << (tips.empty() ? std::string() : tips[0]);
    std::vector<std::wstring> asked;
    recipients.SetContactLookUp([&](const std::wstring& number, tagLinkManInfo& contact) {
        asked.push_back(number);
        struct Known {
            const wchar_t* name;
            LONG id;
            std::vector<std::wstring> mobiles;
        };
        static const Known known[] = {
            {L"张三", 41, {L"13912345601", L"13912345602"}},
            {L"李四", 42, {L"13912345603"}},
        };
        for (const Known& k : known)
            if (std::find(k.mobiles.begin(), k.mobiles.end(), number) != k.mobiles.end()) {
                contact.lOrgServerId = 0;
                contact.lLMServerId = k.id;
                contact.strName = k.name;
                tagPhoneInfoNode work = Phone(L"01088886666");
                work.nPhoneType = 1;
                contact.Phones.push_back(work);
                for (const auto& m : k.mobiles)
                    contact.Phones.push_back(Phone(m));
                return true;
            }
        return false;
    });
    std::string bytes = "姓名,手机号码\n文件里的名字,13912345602\n,13712345609\n别名,13912345603\n";
    std::wstring path = vl::Utf8ToWide(vl::ProgramFolder()) + L"owned.csv";
    std::ofstream(vl::WideToUtf8(path), std::ios::binary) << bytes;
    SMImportCounts counts;
    ASSERT_EQ(ImportSMNumbers(path, counts), L"");
    recipients.AddImported(SMImportList(), counts.usable, 1);

    ASSERT_EQ(recipients.Count(), 3u);
    const auto& rows = recipients.Rows();
    EXPECT_EQ(U8(rows[1].name), "张三");
    EXPECT_EQ(U8(rows[1].number), "13912345602");
    EXPECT_EQ(rows[1].ext->contactId, 41);
    EXPECT_EQ(rows[1].ext->contactType, 2);
    // Only the mobiles are kept, so the number menu offers both.
    EXPECT_EQ(SMPhoneCount(*rows[1].ext), 2);
    EXPECT_EQ(recipients.NumberMenu(1).size(), 2u);
    EXPECT_EQ(State(zhang), 1);
    EXPECT_EQ(U8(rows[2].name), "--");
    EXPECT_EQ(U8(rows[2].number), "13712345609");
    EXPECT_EQ(rows[2].ext->contactId, -1);
    EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextDuplicate)});
    EXPECT_EQ(asked.size(), 3u);
    // Unticking the contact takes its imported row away like a ticked one.
    Click(zhang);
    EXPECT_EQ(recipients.Count(), 2u);
}

// Enter on a search result with its contact: a mobile typed in the entry picks which of the
// contact's mobiles is listed; any other text leaves the contact's first. The contact is
// ticked in its tree, and a second Enter on it is a duplicate.
TEST_F(GroupRecipients, EnterOnAResultWithItsContact)
{
    tagLinkManInfo zhang;
    zhang.lOrgServerId = 0;
    zhang.lLMServerId = 41;
    zhang.strName = L"张三";
    tagPhoneInfoNode work = Phone(L"01088886666");
    work.nPhoneType = 1;
    zhang.Phones = {work, Phone(L"13912345601"), Phone(L"13912345602")};
    struct Case {
        const wchar_t* typed;
        const char* listed;
    } cases[] = {
        {L"13912345602", "13912345602"},
        {L"139 1234 5602", "13912345602"},
        {L"+8613912345602", "13912345602"},
        {L"张", "13912345601"},
        {L"01088886666", "13912345601"},  // a fixed line is no preferred mobile
    };
    HTREEITEM item = Member(nullptr, L"张三", 41, {L"13912345601", L"13912345602"});
    for (const Case& c : cases) {
        tips.clear();
        EXPECT_EQ(recipients.AddSearchResult(&zhang, L"", c.typed), 1) << U8(c.typed);
        ASSERT_EQ(recipients.Count(), 1u) << U8(c.typed);
        EXPECT_EQ(U8(recipients.Rows()[0].name), "张三");
        EXPECT_EQ(U8(recipients.Rows()[0].number), c.listed) << U8(c.typed);
        EXPECT_EQ(recipients.Rows()[0].ext->contactId, 41);
        EXPECT_EQ(State(item), 1) << U8(c.typed);
        EXPECT_EQ(recipients.AddSearchResult(&zhang, L"", c.typed), 0);
        EXPECT_EQ(tips, std::vector<std::string> {U8(kSMTextDuplicate)});
        recipients.Delete(0);
        EXPECT_EQ(State(item), 0);
    }
    // Without a contact, a result with no phone adds nothing and says nothing.
    tips.clear();
    EXPECT_EQ(recipients.AddSearchResult(nullptr, L"", L"王"), 0);
    EXPECT_TRUE(tips.empty());
}

// ---- loader: records and tree orders -----------------------------------------------------

TEST_F(GroupRecipients, SelfEntryAndTreeOrders)
{
    SMLoadSnapshot snap;
    snap.ok = true;
    snap.self.present = true;
    snap.self.name = L"我自己";
    snap.self.phones = {Phone(L"13900000001")};
    snap.self.number = L"13900000001";
    SMLoadOrg personalOrg;
    personalOrg.orgId = 0;
    for (auto [name, order] : {std::pair {L"陌生人", 0}, {L"二组", 2}, {L"我的好友", 9}, {L"一组", 1}}) {
        SMLoadGroup g;
        g.name = name;
        g.order = order;
        personalOrg.departments.push_back(g);
    }
    for (const wchar_t* name : {L"9号", L"张三", L"bob", L"Alice", L"Zed"}) {
        SMLoadContact c;
        c.name = name;
        c.contactId = int(std::wstring(name).size()) + 100;
        personalOrg.contacts.push_back(c);
    }
    SMLoadOrg company;
    company.orgId = 20001;
    company.shortName = L"公司";
    for (auto [name, order] : {std::pair {L"未分配部门", 0}, {L"研发", 5}, {L"市场", 3}}) {
        SMLoadGroup g;
        g.name = name;
        g.order = order;
        g.orgId = 20001;
        company.departments.push_back(g);
    }
    snap.orgs = {personalOrg, company};
    SMFillResult filled = FillSMTrees(personal, enterprise, snap, recipients, -5, -5);
    SortSMTree(personal, true);
    SortSMTree(enterprise, false);

    EXPECT_EQ(filled.self, nullptr); // the fixed id of a personal account is no self item
    ASSERT_EQ(recipients.Count(), 1u);
    EXPECT_EQ(U8(recipients.Rows()[0].name), "我自己");
    EXPECT_EQ(recipients.Rows()[0].ext->contactId, kSMSelfContactId);

    std::vector<std::string> order;
    for (HTREEITEM i = personal.GetChildItem(TVI_ROOT); i; i = personal.GetNextSiblingItem(i))
        order.push_back(U8(personal.GetRecord(i)->name));
    EXPECT_EQ(order, (std::vector<std::string> {"Alice", "bob", "我自己", "张三", "9号", "Zed", "我的好友", "一组",
                         "二组", "陌生人"}));
    HTREEITEM root = enterprise.GetChildItem(TVI_ROOT);
    order.clear();
    for (HTREEITEM i = enterprise.GetChildItem(root); i; i = enterprise.GetNextSiblingItem(i))
        order.push_back(U8(enterprise.GetRecord(i)->name));
    EXPECT_EQ(order, (std::vector<std::string> {"市场", "研发", "未分配部门"}));
}

namespace {

class TemplateConfig : public IClientConfig {
public:
    std::wstring GetSMImportTemplateUrl(bool csv) override
    {
        // Nothing listens there: the download ends at once, with its task handed back.
        return csv ? L"http://127.0.0.1:9/msm.csv" : L"http://127.0.0.1:9/msm.txt";
    }
};

} // namespace

// The template links ask where to save (a new file may be named) and download the
// configured template there in the background; the dialog frees the task when it ends.
TEST_F(GroupImport, TemplateDownloads)
{
    TemplateConfig config;
    ShellHooks hooks = Shell();
    hooks.config = &config;
    ShellHooks previous = SetShellHooks(hooks);
    std::vector<vl::mfc::FileQuestion> asked;
    std::wstring answer;
    vl::mfc::CommonDialogScript script;
    script.file = [&](const vl::mfc::FileQuestion& q) -> std::optional<vl::mfc::FileAnswer> {
        asked.push_back(q);
        return vl::mfc::FileAnswer {{answer}, 0};
    };
    vl::mfc::CommonDialogScript* old = vl::mfc::SetCommonDialogScript(&script);
    CMoreShortMessageExportFile dialog;
    ASSERT_TRUE(dialog.Create(IDD_MORESMS_IMPORT));
    struct Case {
        UINT id;
        const char *pattern, *url;
    } cases[] = {{2115, "*.csv", "http://127.0.0.1:9/msm.csv"}, {2116, "*.txt", "http://127.0.0.1:9/msm.txt"}};
    for (const Case& c : cases) {
        asked.clear();
        answer = vl::Utf8ToWide(vl::ProgramFolder()) + L"模板" + vl::Utf8ToWide(c.pattern + 1);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
        ASSERT_EQ(asked.size(), 1u) << c.pattern;
        EXPECT_TRUE(asked[0].save);
        ASSERT_EQ(asked[0].filters.size(), 1u);
        EXPECT_EQ(U8(asked[0].filters[0].second), c.pattern);
        EXPECT_TRUE(asked[0].flags & OFN_OVERWRITEPROMPT);
        EXPECT_FALSE(asked[0].flags & OFN_FILEMUSTEXIST);
        tagHttpDownloadTask* task = FindDownloadTask(0);
        ASSERT_NE(task, nullptr) << c.pattern;
        EXPECT_EQ(U8(task->m_strUrl), c.url);
        EXPECT_EQ(task->m_strFile, answer);
        EXPECT_TRUE(vl::mfc::test::PumpUntil([] { return FindDownloadTask(0) == nullptr; }, 10000))
            << "the ended task was not freed";
    }
    dialog.DestroyWindow();
    vl::mfc::SetCommonDialogScript(old);
    SetShellHooks(previous);
}
