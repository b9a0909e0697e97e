// The contact searches. Every fuzzy case runs twice, once answered by the in-memory index and
// once by the SQL statements, and both must give the same hits in the same order.
#include "StoreTestSupport.h"

#include <cwctype>
#include <random>

namespace {

using vltest::Ids;
using vltest::kUser;
using vltest::OwnedContact;
using vltest::Phone;
using vltest::StoreTest;
using IdList = std::vector<std::pair<int, int>>;

// Runs contact searches over one fixed set of contacts, with the test parameter choosing between
// index and statements. SetUp fills the in-memory store through Add, and Search turns the hits
// into (organisation, contact id) pairs that are compared in order. The later fixtures cover
// lookup by phone parts and by same name, which take no such parameter. The last test drops the
// fixed set: it makes random writes, asks both ways in each round and compares the answers, so a
// change to either way of searching shows up as a difference.
class SearchTest : public StoreTest, public ::testing::WithParamInterface<bool> {
protected:
    // The expected lists in the tests depend on these exact names, numbers and ids, so a new
    // contact here can add hits to many of them.
    void SetUp() override
    {
        StoreTest::SetUp();
        m_mem.SetSearchIndexEnabled(GetParam());
        Add(0, 1, 1, L"张三", {Phone(0, L"86", nullptr, L"13800138000")}, {L"zhang.san@example.com"});
        Add(0, 1, 2, L"张三丰", {Phone(1, nullptr, L"0755", L"26001380")}, {});
        Add(5, 10, 3, L"李四", {Phone(0, nullptr, nullptr, L"13912345678")}, {L"LISI@example.com"});
        Add(6, 20, 4, L"王五", {Phone(0, nullptr, nullptr, L"13700000000")}, {});
        Add(0, 1, 5, L"张三(2)", {}, {});
        Add(0, 1, 6, L"O'Neil", {}, {L"oneil@x.cn"});
        // This name and number hold real wildcard characters. The next contact differs just where
        // a wildcard would match, so it shows whether they were taken literally.
        Add(5, 10, 7, L"100%_纯", {Phone(0, nullptr, nullptr, L"5_0")}, {});
        Add(5, 10, 8, L"100a纯", {}, {});
        Add(0, 1, 0, L"张零", {Phone(0, nullptr, nullptr, L"13800000000")}, {}); // id 0: never a hit
        // Same contact id as 李四 in another organisation: its phone must not make 李四 a hit.
        Add(6, 20, 3, L"其他", {Phone(0, nullptr, nullptr, L"18888888888")}, {L"other@x.cn"});
        // Another user's contact.
        OwnedContact foreign(0, 1, 9, L"张三");
        ASSERT_EQ(m_mem.InsertContact(L"2002", &foreign.info), 1);
    }

    void Add(int org, int group, int id, const wchar_t* name, std::initializer_list<_structVLLM_PHONEINFO> phones,
        std::initializer_list<const wchar_t*> emails)
    {
        OwnedContact c(org, group, id, name);
        // An empty list leaves the contact without an array instead of giving it one with count 0.
        if (phones.size())
            c.Phones(phones);
        if (emails.size())
            c.Emails(emails);
        ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);
    }

    // By default all organisations are searched; the organisation number limits the hits only when
    // allOrgs is FALSE. Each call starts with a new hit list, so the returned count must equal its
    // size.
    IdList Search(const std::wstring& condition, int kind, BOOL allOrgs = TRUE, int org = 0)
    {
        ContactHitList hits;
        const int n = m_mem.SearchContacts(kUser, org, allOrgs, condition.c_str(), kind, &hits);
        EXPECT_EQ(size_t(n), hits.size());
        return Ids(hits);
    }
};

TEST_P(SearchTest, NameAndPinyin)
{
    // The conditions cover the full spelling, the initials in capitals, a piece running over two
    // syllables (zha-ngsa-n) and the character itself.
    for (const wchar_t* c : {L"zhang", L"ZS", L"ngsa", L"张"})
        EXPECT_EQ(Search(c, eSearch_NameOrPinyin), (IdList {{0, 1}, {0, 2}, {0, 5}})) << vl::WideToUtf8(c);
    // The spelling and the initials are stored in one text with a bar between them. In 张三丰 "feng"
    // stands between "san" and the bar, so only 张三 matches.
    EXPECT_EQ(Search(L"san|z", eSearch_NameOrPinyin), (IdList {{0, 1}})); // across the bar
    EXPECT_EQ(Search(L"张", eSearch_Name), (IdList {{0, 1}, {0, 2}, {0, 5}}));
    // A search by name alone does not look at the pinyin.
    EXPECT_TRUE(Search(L"zhang", eSearch_Name).empty());
    EXPECT_EQ(Search(L"zsf", eSearch_NameOrPinyin), (IdList {{0, 2}}));
    EXPECT_EQ(Search(L"O'Neil", eSearch_Name), (IdList {{0, 6}}));
    EXPECT_EQ(Search(L"o'n", eSearch_Name), (IdList {{0, 6}})); // ASCII letters without regard to case
}

TEST_P(SearchTest, NumbersMatchAcrossPartsAndOnlyTheirOwnContact)
{
    // The second hit comes from the middle of a number: 26001380 contains 138. 张零 has a matching
    // number too but is left out for its id 0.
    EXPECT_EQ(Search(L"138", eSearch_Number), (IdList {{0, 1}, {0, 2}}));
    EXPECT_EQ(Search(L"8613", eSearch_Number), (IdList {{0, 1}})); // country code and number run together
    // Area code 0755 and number 26001380 are searched as 075526001380.
    EXPECT_EQ(Search(L"075526", eSearch_Number), (IdList {{0, 2}}));
    EXPECT_EQ(Search(L"1888", eSearch_Number), (IdList {{6, 3}})); // not 李四 of organisation 5
    EXPECT_EQ(Search(L"139", eSearch_Number), (IdList {{5, 3}}));
}

TEST_P(SearchTest, EmailAndCombinedSearches)
{
    EXPECT_EQ(Search(L"lisi@", eSearch_Email), (IdList {{5, 3}}));
    EXPECT_EQ(Search(L"other", eSearch_Email), (IdList {{6, 3}}));
    EXPECT_TRUE(Search(L"张三", eSearch_Email).empty());
    EXPECT_EQ(Search(L"example", eSearch_All), (IdList {{0, 1}, {5, 3}}));
    // An unknown kind searches like eSearch_All.
    EXPECT_EQ(Search(L"example", 99), (IdList {{0, 1}, {5, 3}}));
    // The organisation form never searches e-mail addresses.
    EXPECT_TRUE(Search(L"example", eSearch_All, FALSE, 5).empty());
    // 王五 also has a number with 13, but organisation 6 is outside the scope. The contacts of
    // organisation 0 stay in it.
    EXPECT_EQ(Search(L"13", eSearch_All, FALSE, 5), (IdList {{0, 1}, {0, 2}, {5, 3}}));
}

// Organisation 0 is the personal book, and its contacts are found whichever organisation is asked
// for.
TEST_P(SearchTest, OrganisationScopeKeepsThePersonalBook)
{
    EXPECT_EQ(Search(L"1", eSearch_Number, FALSE, 6), (IdList {{0, 1}, {0, 2}, {6, 3}, {6, 4}}));
    EXPECT_EQ(Search(L"纯", eSearch_Name, FALSE, 5), (IdList {{5, 7}, {5, 8}}));
    EXPECT_TRUE(Search(L"纯", eSearch_Name, FALSE, 6).empty());
}

TEST_P(SearchTest, MarkedWildcardsMatchOnlyThemselves)
{
    const std::wstring percent = ContactDBHelper::MarkLikeLiteral(L"100%");
    EXPECT_EQ(Search(percent, eSearch_Name), (IdList {{5, 7}}));
    EXPECT_EQ(Search(ContactDBHelper::MarkLikeLiteral(L"%_"), eSearch_Name), (IdList {{5, 7}}));
    // Unmarked, "5_" would mean a 5 and any character after it, and would also hit 075526001380
    // and 13912345678.
    EXPECT_EQ(Search(ContactDBHelper::MarkLikeLiteral(L"5_"), eSearch_Number), (IdList {{5, 7}}));
    // Unmarked, they are wildcards (the SQL statements answer those).
    EXPECT_EQ(Search(L"100_", eSearch_Name), (IdList {{5, 7}, {5, 8}}));
    EXPECT_EQ(Search(L"张%丰", eSearch_Name), (IdList {{0, 2}}));
}

TEST_P(SearchTest, RefusedArgumentsRunNothing)
{
    ContactHitList hits;
    EXPECT_EQ(m_mem.SearchContacts(kUser, 0, TRUE, L"", 1, &hits), 0);
    EXPECT_EQ(m_mem.SearchContacts(L"", 0, TRUE, L"zhang", 1, &hits), 0);
    // A negative organisation is refused even though all organisations are asked for.
    EXPECT_EQ(m_mem.SearchContacts(kUser, -1, TRUE, L"zhang", 1, &hits), 0);
    EXPECT_EQ(m_mem.SearchByNameInOrg(kUser, -1, L"张", &hits), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_P(SearchTest, ChangesAreSeenByTheNextSearch)
{
    // Searching before the first write matters: whatever the index has gathered by now lacks 赵钱,
    // so the next search passes only if the insert is taken up.
    EXPECT_EQ(Search(L"zhao", eSearch_NameOrPinyin), IdList {});
    Add(0, 1, 11, L"赵钱", {}, {});
    EXPECT_EQ(Search(L"zhao", eSearch_NameOrPinyin), (IdList {{0, 11}}));
    ASSERT_EQ(m_mem.DeleteContact(kUser, 0, 11), 1);
    EXPECT_EQ(Search(L"zhao", eSearch_NameOrPinyin), IdList {});
    // A group delete removes contacts through the trigger.
    tagGroupInfo g;
    // The trigger fires for a deleted group row, so the group has to exist before it can take
    // contact 3 of organisation 6 with it.
    g.OrgServerID = 6;
    g.GroupServerID = 20;
    ASSERT_TRUE(m_mem.InsertGroup(kUser, &g));
    ASSERT_TRUE(m_mem.DeleteGroup(kUser, 6, 20));
    EXPECT_EQ(Search(L"1888", eSearch_Number), IdList {});
    // A reload replaces everything.
    ASSERT_TRUE(m_mem.LoadFromDb(m_file.Connection()));
    // The contacts were added to the in-memory store only, so none are left after loading from the
    // file.
    EXPECT_EQ(Search(L"张", eSearch_Name), IdList {});
}

// Each test above runs as .../Index and .../Sql, so a failure names the side that went wrong.
INSTANTIATE_TEST_SUITE_P(IndexAndSql, SearchTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "Index" : "Sql"; });

// The same fixed-line number is held by one contact each in organisations 0, 5 and 6, so the scope
// alone decides which of them are found.
class PhoneSearchTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        OwnedContact mine(0, 1, 1, L"私人");
        mine.Phones({Phone(2, L"86", L"0755", L"26000000")});
        OwnedContact org5(5, 10, 2, L"组织5");
        org5.Phones({Phone(2, L"86", L"0755", L"26000000"), Phone(0, L"86", nullptr, L"13800138000")});
        OwnedContact org6(6, 20, 3, L"组织6");
        org6.Phones({Phone(2, L"86", L"0755", L"26000000")});
        // Has id 1 like the personal contact but no phone. It would turn up as a hit if phones
        // were joined to contacts by id without the organisation.
        OwnedContact sameId(6, 20, 1, L"同号");
        ASSERT_EQ(m_mem.InsertContact(kUser, &mine.info), 1);
        ASSERT_EQ(m_mem.InsertContact(kUser, &org5.info), 1);
        ASSERT_EQ(m_mem.InsertContact(kUser, &org6.info), 1);
        ASSERT_EQ(m_mem.InsertContact(kUser, &sameId.info), 1);
    }
    // expectedResult says whether anything was found and is not a count: three hits still give 1.
    IdList Find(int scope, _structVLLM_PHONEINFO phone, int expectedResult)
    {
        ContactHitList hits;
        EXPECT_EQ(m_mem.FindContactsByPhone(kUser, scope, &phone, &hits), expectedResult);
        IdList ids = Ids(hits);
        std::sort(ids.begin(), ids.end()); // the statement has no order
        return ids;
    }
};

TEST_F(PhoneSearchTest, Scopes)
{
    const auto fixed = Phone(2, L"86", L"0755", L"26000000");
    // Scope -1 covers all organisations, 0 the personal book alone, and a positive number that
    // organisation together with the personal book.
    EXPECT_EQ(Find(-1, fixed, 1), (IdList {{0, 1}, {5, 2}, {6, 3}}));
    EXPECT_EQ(Find(0, fixed, 1), (IdList {{0, 1}}));
    EXPECT_EQ(Find(5, fixed, 1), (IdList {{0, 1}, {5, 2}}));
    EXPECT_EQ(Find(7, Phone(2, L"86", L"0755", L"99"), 0), IdList {});
}

TEST_F(PhoneSearchTest, AMissingAreaCodeMatchesTheTypeAndAbsentPartsAreNotCompared)
{
    // Without an area code the type must agree: type 0 finds the mobile number, while type 1 with
    // the same digits finds nothing.
    EXPECT_EQ(Find(-1, Phone(0, nullptr, nullptr, L"13800138000"), 1), (IdList {{5, 2}}));
    EXPECT_EQ(Find(-1, Phone(1, nullptr, nullptr, L"13800138000"), 0), IdList {});
    // The absent number is not compared, so the area code 0755 is enough to find all three.
    EXPECT_EQ(Find(-1, Phone(2, nullptr, L"0755", nullptr), 1), (IdList {{0, 1}, {5, 2}, {6, 3}}));
    // Present but empty is compared: no stored extension is missing here, all are empty.
    EXPECT_EQ(Find(0, Phone(2, nullptr, L"0755", L"26000000", L""), 1), (IdList {{0, 1}}));
}

// A same-name hit is the name itself or the name followed by a suffix in ASCII parentheses, within
// one organisation.
TEST_F(StoreTest, SameNameSearch)
{
    // For 张三 only ids 1 and 2 qualify. The others fail by a longer name, full-width parentheses, a
    // missing closing one or id 0. 500(1) would match 50%(1) if the percent sign acted as a
    // wildcard.
    for (auto [id, name] : {std::pair {1, L"张三"}, {2, L"张三(2)"}, {3, L"张三丰"}, {4, L"张三（全角）"},
             {5, L"张三(x"}, {0, L"张三(0)"}, {6, L"50%"}, {7, L"50%(1)"}, {8, L"500(1)"}}) {
        OwnedContact c(0, 1, id, name);
        ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);
    }
    OwnedContact otherOrg(5, 1, 9, L"张三");
    ASSERT_EQ(m_mem.InsertContact(kUser, &otherOrg.info), 1);

    ContactHitList hits;
    EXPECT_EQ(m_mem.FindSameNameContacts(kUser, 0, L"张三", &hits), 2);
    EXPECT_EQ(Ids(hits), (IdList {{0, 1}, {0, 2}}));
    hits.clear();
    EXPECT_EQ(m_mem.FindSameNameContacts(kUser, 0, L"50%", &hits), 2); // the name is matched as written
    EXPECT_EQ(Ids(hits), (IdList {{0, 6}, {0, 7}}));
    EXPECT_EQ(m_mem.FindSameNameContacts(kUser, 0, nullptr, &hits), 0);
}

} // namespace

namespace {

// Random contacts and random literal conditions (pieces of the stored texts with their letters'
// case changed, and texts that are nowhere), with random writes between the searches (new,
// edited, moved and deleted contacts, children changed by hand, another user's contacts, a
// write undone): the index, kept up to date with the changed rows, must answer what the
// statements answer.
TEST_F(StoreTest, TheIndexAnswersWhatTheStatementsAnswer)
{
    // The fixed seed repeats the same draws in each run, so the round number in a failure message
    // can be looked up again. SQLite's random() in the statements below draws separately.
    std::mt19937 rng(7);
    // Includes the LIKE wildcards, the backslash, the quote and the pinyin bar, so that marking
    // and quoting are exercised as well as plain letters.
    const std::wstring letters = L"abcxyzABCXYZ0123456789张三李四王五赵钱'%_\\|@.";
    auto randomText = [&](size_t length) {
        std::wstring t;
        for (size_t i = 0; i < length; ++i)
            t += letters[rng() % letters.size()];
        return t;
    };
    // Collects written texts as a source of conditions. Texts of refused, changed or deleted
    // contacts stay in, so a condition may also look for something that is gone.
    std::vector<std::wstring> texts;
    auto write = [&](const wchar_t* user, int org, int id, bool update) {
        OwnedContact c(org, 1 + int(rng() % 3), id, randomText(1 + rng() % 12).c_str());
        const std::wstring number = randomText(5 + rng() % 15);
        const std::wstring number2 = randomText(5 + rng() % 15);
        const std::wstring mail = randomText(3 + rng() % 20);
        c.Phones({Phone(0, nullptr, nullptr, number.c_str()), Phone(1, nullptr, nullptr, number2.c_str())})
            .Emails({mail.c_str()});
        texts.push_back(c.info.ContactContent.pName);
        texts.push_back(number);
        texts.push_back(mail);
        // Some keys repeat and are refused.
        update ? m_mem.UpdateContact(user, &c.info) : m_mem.InsertContact(user, &c.info);
    };
    // Ids wrap at 250: 250 becomes 0, which is never a hit, and 251 to 300 become 1 to 50 again,
    // in a random organisation, so some keys collide.
    for (int id = 1; id <= 300; ++id)
        write(kUser, int(rng() % 3) * 5, id % 250, false);
    // Writes past the store's own methods, so the index has to notice changes it was not told
    // about by a method call.
    auto sql = [&](const std::string& statement) {
        sqlite3_exec(m_mem.Connection(), statement.c_str(), nullptr, nullptr, nullptr);
    };
    for (int round = 0; round < 600; ++round) {
        // The first 200 rounds search unchanged data; from then on one random write comes before
        // each search.
        if (round >= 200) {
            const int org = int(rng() % 3) * 5;
            // Ids reach 320 while the first fill stops at 249, so some writes aim at contacts that
            // do not exist.
            const int id = 1 + int(rng() % 320);
            switch (rng() % 9) {
            case 0: write(kUser, org, id, false); break;
            case 1: write(kUser, org, id, true); break;
            case 2: m_mem.DeleteContact(kUser, org, id); break;
            case 3: m_mem.MoveContactToGroup(kUser, org, id, 1 + int(rng() % 3)); break;
            case 4: write(L"2002", org, id, false); break;
            case 5:
                sql("delete from TLMPHONE where rowid in (select rowid from TLMPHONE order by random() limit 1);");
                break;
            case 6:
                sql("update TLMEMAIL set F_VALUE='" + vl::WideToUtf8(randomText(6)) +
                    "' where rowid in (select rowid from TLMEMAIL order by random() limit 1);");
                break;
            case 7:
                // The rows change and are restored before the search, so the index must not keep
                // the undone name or drop the phones.
                sql("savepoint undone; update TLM set F_NAME='zz' where F_LMSERVERID=" + std::to_string(id) +
                    "; delete from TLMPHONE where F_LMSERVERID=" + std::to_string(id) +
                    "; rollback to undone; release undone;");
                break;
            default:
                // The pinyin no longer follows from the name afterwards; the index must use the
                // stored column and not work it out again.
                sql("update TLM set F_NAMEPINYIN='" + vl::WideToUtf8(randomText(4)) +
                    "' where F_LMSERVERID=" + std::to_string(id) + ";");
                break;
            }
        }
        std::wstring condition;
        if (round % 4 == 3) {
            condition = randomText(1 + rng() % 4);
        } else {
            const std::wstring& source = texts[rng() % texts.size()];
            const size_t at = rng() % source.size();
            // Takes at least one character and never runs past the end: with 5 characters and a
            // start at 3, the length is 1 or 2.
            condition = source.substr(at, 1 + rng() % (source.size() - at));
            for (wchar_t& ch : condition)
                if (rng() % 2)
                    ch = wchar_t(std::towupper(ch));
        }
        // Without marking, a wildcard in the condition would send both searches to the statements,
        // and the comparison would prove nothing.
        const std::wstring marked = ContactDBHelper::MarkLikeLiteral(condition);
        const int kind = int(rng() % 5);
        const BOOL allOrgs = rng() % 2;
        const int org = int(rng() % 3) * 5;
        ContactHitList byIndex;
        ContactHitList bySql;
        // The index was left switched off by the previous round, so this round's write happened
        // while it was off and must still show in its answer. Nothing is written between the two
        // searches.
        m_mem.SetSearchIndexEnabled(true);
        m_mem.SearchContacts(kUser, org, allOrgs, marked.c_str(), kind, &byIndex);
        m_mem.SetSearchIndexEnabled(false);
        m_mem.SearchContacts(kUser, org, allOrgs, marked.c_str(), kind, &bySql);
        ASSERT_EQ(Ids(byIndex), Ids(bySql)) << vl::WideToUtf8(condition) << " kind " << kind << " round " << round;
        // The pairs compared above leave out the group, which is all that a move changes, so it is
        // checked separately.
        for (size_t i = 0; i < byIndex.size(); ++i)
            ASSERT_EQ(byIndex[i].nGroupServerID, bySql[i].nGroupServerID) << "round " << round;
    }
    // Shows that an index was really built; otherwise the statements could have answered both
    // sides and agreed with themselves.
    EXPECT_GT(m_mem.SearchIndexBytes(), 0u);
}

} // namespace
