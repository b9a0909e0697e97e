// Accounts that signed in on this computer and their settings.
#include "db_fixture.h"

using namespace dbtest;

using AccountsTest = DbTest;

namespace {

tagAccountInfo Account(LPWSTR id, LPWSTR login, LPWSTR time, LPWSTR password = const_cast<LPWSTR>(L"d41d8cd9"))
{
    tagAccountInfo a {};
    a.pOAInternalID = id;
    a.pLoginAccount = login;
    a.pQZID = const_cast<LPWSTR>(L"qz");
    a.pRegEmail = const_cast<LPWSTR>(L"a@b.c");
    a.pRegPhone = const_cast<LPWSTR>(L"13800138000");
    a.pPassword = password;
    a.nRememberPassword = 1;
    a.nAutoLogin = 0;
    a.lLastOrgServerID = 7;
    a.pLastDateTime = time;
    return a;
}

} // namespace

TEST_F(AccountsTest, AccountsComeNewestSignInFirst)
{
    tagAccountInfoArray untouched {5, nullptr};
    EXPECT_FALSE(Db().GetAllAccountInfo(&untouched));
    EXPECT_EQ(untouched.nCount, 5);

    auto older = Account(const_cast<LPWSTR>(L"100"), const_cast<LPWSTR>(L"alice"),
        const_cast<LPWSTR>(L"2015-01-01 08:00:00"));
    auto newer = Account(const_cast<LPWSTR>(L"200"), const_cast<LPWSTR>(L"bob"),
        const_cast<LPWSTR>(L"2015-03-01 08:00:00"));
    ASSERT_TRUE(Db().AddAccountInfo(&older));
    ASSERT_TRUE(Db().AddAccountInfo(&newer));

    tagAccountInfoArray all {};
    ASSERT_TRUE(Db().GetAllAccountInfo(&all));
    ASSERT_EQ(all.nCount, 2);
    EXPECT_EQ(W(all.pAccountInfo[0].pLoginAccount), L"bob");
    EXPECT_EQ(W(all.pAccountInfo[1].pLoginAccount), L"alice");
    EXPECT_EQ(W(all.pAccountInfo[0].pPassword), L"d41d8cd9");
    EXPECT_EQ(all.pAccountInfo[0].nRememberPassword, 1);
    EXPECT_EQ(all.pAccountInfo[0].lLastOrgServerID, 7);
    Free(all);
}

TEST_F(AccountsTest, SameIdTwiceGivesTwoRowsAndAModifyRewritesBoth)
{
    auto a = Account(const_cast<LPWSTR>(L"100"), const_cast<LPWSTR>(L"alice"), const_cast<LPWSTR>(L"t1"));
    ASSERT_TRUE(Db().AddAccountInfo(&a));
    ASSERT_TRUE(Db().AddAccountInfo(&a));
    LONG exists = 0;
    Db().IsAccountExist(Bstr(L"100"), &exists);
    EXPECT_EQ(exists, 1);

    auto changed = Account(const_cast<LPWSTR>(L"100"), const_cast<LPWSTR>(L"alice2"), const_cast<LPWSTR>(L"t2"),
        const_cast<LPWSTR>(L"it's a \"digest\""));
    ASSERT_TRUE(Db().ModifyAccountInfo(&changed));
    EXPECT_EQ(Raw().Column("select F_PASSWORD from TLADETAIL"),
        (std::vector<std::string> {"it's a \"digest\"", "it's a \"digest\""}));
    EXPECT_EQ(Raw().Int("select count(*) from TLADETAIL where F_LOGINACCONT='alice2'"), 2);

    ASSERT_TRUE(Db().ModifyAutoLoginFlag(Bstr(L"100"), 1));
    EXPECT_EQ(Raw().Int("select count(*) from TLADETAIL where F_AUTOLOGIN=1"), 2);
}

TEST_F(AccountsTest, ExistenceAnswers)
{
    auto a = Account(const_cast<LPWSTR>(L"100"), const_cast<LPWSTR>(L"alice"), const_cast<LPWSTR>(L"t1"));
    ASSERT_TRUE(Db().AddAccountInfo(&a));
    struct Case {
        const wchar_t* id;
        LONG expected;
    } cases[] = {{L"100", 1}, {L"101", 0}, {nullptr, 0}, {L"", 0}, {L"100' or '1'='1", 0}};
    for (const auto& c : cases) {
        LONG exists = -1;
        Db().IsAccountExist(Bstr(c.id), &exists);
        EXPECT_EQ(exists, c.expected) << Utf8(W(c.id));
        exists = -1;
        Db().IsAccountConfigExist(Bstr(c.id), &exists);
        EXPECT_EQ(exists, 0) << Utf8(W(c.id));
    }
}

TEST_F(AccountsTest, LastOrganisationTakesTheAccountThenADecimalText)
{
    auto a = Account(const_cast<LPWSTR>(L"100"), const_cast<LPWSTR>(L"alice"), const_cast<LPWSTR>(L"t1"));
    ASSERT_TRUE(Db().AddAccountInfo(&a));
    EXPECT_TRUE(Db().UpdateLastLoginOrgID(Bstr(L"100"), Bstr(L"4096")));
    EXPECT_EQ(Raw().Int("select F_LASTORGSERVERID from TLADETAIL"), 4096);
    EXPECT_FALSE(Db().UpdateLastLoginOrgID(Bstr(L"100"), Bstr(L"12abc")));
    EXPECT_FALSE(Db().UpdateLastLoginOrgID(Bstr(L"100"), Bstr(L"")));
    EXPECT_FALSE(Db().UpdateLastLoginOrgID(nullptr, Bstr(L"5")));
    EXPECT_EQ(Raw().Int("select F_LASTORGSERVERID from TLADETAIL"), 4096);
}

TEST_F(AccountsTest, SettingsAreWrittenOneColumnAtATime)
{
    tagAccountConfig config {const_cast<LPWSTR>(L"100"), 0, 0, const_cast<LPWSTR>(L"010"), 0};
    ASSERT_TRUE(Db().AddAccountConfig(&config));
    LONG exists = 0;
    Db().IsAccountConfigExist(Bstr(L"100"), &exists);
    EXPECT_EQ(exists, 1);

    Db().UpdateSMSendMode(Bstr(L"100"), 2);
    Db().UpdateSMMsgMode(Bstr(L"100"), 3);
    Db().UpdateChangeCallMode(Bstr(L"100"), 1);
    Db().UpdateAccountAreaCode(Bstr(L"100"), nullptr); // no text: nothing changes
    tagAccountConfig read {};
    ASSERT_TRUE(Db().GetAccountConfig(Bstr(L"100"), &read));
    EXPECT_EQ(W(read.pOAInternalID), L"100");
    EXPECT_EQ(read.nSMSendMode, 2);
    EXPECT_EQ(read.nSMMsgMode, 3);
    EXPECT_EQ(read.nChangeCallMode, 1);
    EXPECT_EQ(W(read.pAreaCode), L"010");
    Free(read);

    Db().UpdateAccountAreaCode(Bstr(L"100"), Bstr(L"0755"));
    // -1 marks a mode as not given: it cannot be stored this way.
    Db().UpdateSMSendMode(Bstr(L"100"), -1);
    ASSERT_TRUE(Db().GetAccountConfig(Bstr(L"100"), &read));
    EXPECT_EQ(W(read.pAreaCode), L"0755");
    EXPECT_EQ(read.nSMSendMode, 2);
    Free(read);

    tagAccountConfig untouched {nullptr, 9, 9, nullptr, 9};
    EXPECT_FALSE(Db().GetAccountConfig(Bstr(L"200"), &untouched));
    EXPECT_EQ(untouched.nSMSendMode, 9);
    EXPECT_EQ(untouched.pOAInternalID, nullptr);
}
