// Memos about contacts and calls.
#include "db_fixture.h"

using namespace dbtest;

namespace {

// Column values of one memo, with defaults for an ordinary contact. Tests name just the fields
// that matter to them; such designated initializers must follow the order of declaration.
// Organisation 5 is also the one List and Count ask for.
struct Memo {
    const wchar_t* account = L"u1";
    LONG org = 5;
    LONG contact = 9;
    int kind = eLinkmanType_Normal;
    const wchar_t* name = L"Ann";
    const wchar_t* number = L"100";
    const wchar_t* text = L"call back";
    const wchar_t* time = L"2015-06-01 10:00:00";
    int64_t session = 0;
};

class MemosTest : public DbTest {
protected:
    // A failed ASSERT here leaves this function, not the test that called it. In a fresh file
    // memos are numbered from 1 in the order of these calls, and tests use those indexes as
    // literals.
    void Add(const Memo& m)
    {
        tagMemoInfo info {};
        info.pOAInternalID = const_cast<LPWSTR>(m.account);
        info.eMemoType = eMemoType_SCall;
        info.nOrgServerID = m.org;
        info.nLMServerID = m.contact;
        info.eLinkmanType = emLinkmanType(m.kind);
        info.pLinkmanName = const_cast<LPWSTR>(m.name);
        info.pPhoneNumber = const_cast<LPWSTR>(m.number);
        info.pMemoText = const_cast<LPWSTR>(m.text);
        info.pDateTime = const_cast<LPWSTR>(m.time);
        info.nSessionID = m.session;
        ASSERT_TRUE(Db().AddMemoInfo(&info));
    }
    // Texts are copied out before the array is freed. The zero fill makes an answer the method
    // never wrote read as an empty list.
    std::vector<std::wstring> List(int64_t session, int kind, LONG contact, const wchar_t* number)
    {
        tagMemoInfoArray a {};
        Db().GetMemoInfoByIDAndTyep(Bstr(L"u1"), session, 5, emLinkmanType(kind), contact, Bstr(number), &a);
        std::vector<std::wstring> texts;
        for (int i = 0; i < a.nCount; ++i)
            texts.push_back(W(a.pMemoInfo[i].pMemoText));
        Free(a);
        return texts;
    }
    // Starts at -1, so an output left unwritten differs from a count of 0.
    LONG Count(int64_t session, int kind, LONG contact, const wchar_t* number)
    {
        LONG n = -1;
        Db().GetMemoCountByIDAndTyep(Bstr(L"u1"), session, 5, emLinkmanType(kind), contact, Bstr(number), &n);
        return n;
    }
};

} // namespace

TEST_F(MemosTest, SingleQuotesAreStoredAsDoubleQuotesAndFoundAsWritten)
{
    Add(Memo {.text = L"don't forget 100% of 'it'"});
    EXPECT_EQ(Raw().Text("select F_MEMOTEXT from TMEMO"), "don\"t forget 100% of \"it\"");
    EXPECT_EQ(Raw().Text("select F_REMINDDTIME from TMEMO"), "2015-06-01 10:00:00");
    // The search text goes in with its single quotes and still finds the row stored with double
    // quotes, so the lookup must apply the same replacement. The match is on the whole text:
    // "don't" alone gives index 0, which means not found.
    LONG index = 0;
    Db().GetMemoSequenceByMemoTextAndAddDateTime(Bstr(L"u1"), Bstr(L"don't forget 100% of 'it'"),
        Bstr(L"2015-06-01 10:00:00"), &index);
    EXPECT_EQ(index, 1);
    Db().GetMemoSequenceByMemoTextAndAddDateTime(Bstr(L"u1"), Bstr(L"don't"), Bstr(L"2015-06-01 10:00:00"), &index);
    EXPECT_EQ(index, 0);

    // With a non-zero index the memo is found by that alone, and account and time may be null. The
    // leading quote is stored as a double quote and the rest stays plain text.
    Db().UpdateMemoText(1, nullptr, 0, 0, nullptr, Bstr(L"'; DROP TABLE TMEMO; --"));
    EXPECT_EQ(Raw().Text("select F_MEMOTEXT from TMEMO"), "\"; DROP TABLE TMEMO; --");
    // Index 0 switches to the other key: account, organisation, contact and time.
    Db().UpdateMemoText(0, Bstr(L"u1"), 5, 9, Bstr(L"2015-06-01 10:00:00"), Bstr(L"by time"));
    EXPECT_EQ(Raw().Text("select F_MEMOTEXT from TMEMO"), "by time");
}

TEST_F(MemosTest, MemosOfACallOrAContact)
{
    Add(Memo {.account = L"u1", .text = L"s7 of u1", .session = 7});
    Add(Memo {.account = L"u2", .text = L"s7 of u2", .session = 7});
    // The next two memos hold "100" in different columns, one as name with contact 0, one as
    // number with contact 3. The list for a stranger matches either column and finds both; the
    // count by contact id 0 finds just the first.
    Add(Memo {.contact = 0, .kind = eLinkmanType_Stranger, .name = L"100", .number = L"555", .text = L"by name"});
    Add(Memo {.contact = 3, .kind = eLinkmanType_Stranger, .name = L"x", .number = L"100", .text = L"by number"});
    Add(Memo {.contact = 9, .kind = eLinkmanType_Normal, .text = L"contact"});

    // A non-zero session decides alone: kind and contact are passed as 0, and the memo of u2 is
    // returned although u1 asked.
    EXPECT_EQ(List(7, 0, 0, L""), (std::vector<std::wstring> {L"s7 of u1", L"s7 of u2"}));
    EXPECT_EQ(List(0, eLinkmanType_Stranger, 0, L"100"), (std::vector<std::wstring> {L"by name", L"by number"}));
    // Without a session the account counts again: the memo of u2 has the same contact 9 but is
    // left out, while the session memo of u1 qualifies through its default contact.
    EXPECT_EQ(List(0, eLinkmanType_Normal, 9, L""),
        (std::vector<std::wstring> {L"s7 of u1", L"contact"}));
    // The count of kind 0 matches the contact id, not the name or number.
    EXPECT_EQ(Count(0, eLinkmanType_Stranger, 0, L"100"), 1);
    EXPECT_EQ(Count(7, 0, 0, L""), 2);
    EXPECT_EQ(Count(0, 5, 9, L""), 0);

    // For an unknown kind the list leaves its output untouched, so the 6 stays, whereas the count
    // above writes 0. Callers must therefore initialise the array themselves.
    tagMemoInfoArray untouched {6, nullptr};
    Db().GetMemoInfoByIDAndTyep(Bstr(L"u1"), 0, 5, emLinkmanType(5), 9, Bstr(L""), &untouched);
    EXPECT_EQ(untouched.nCount, 6);
}

TEST_F(MemosTest, ExistenceAndDelete)
{
    Add(Memo {.session = 11});
    Add(Memo {.account = L"u2", .session = 12});
    LONG exists = -1;
    // By index: the account and the index alone.
    Db().IsMemoExist(1, Bstr(L"u1"), 0, 0, 0, nullptr, nullptr, &exists);
    EXPECT_EQ(exists, 1);
    // Index 2 exists but belongs to u2, so the answer for u1 is 0.
    Db().IsMemoExist(2, Bstr(L"u1"), 0, 0, 0, nullptr, nullptr, &exists);
    EXPECT_EQ(exists, 0);
    // Without an index: session, organisation, contact, name and time, in any account.
    Db().IsMemoExist(0, Bstr(L"other"), 12, 5, 9, Bstr(L"Ann"), Bstr(L"2015-06-01 10:00:00"), &exists);
    EXPECT_EQ(exists, 1);
    // Session, organisation, contact and time all fit the second memo, so the 0 comes from the
    // name: the quoted condition is compared as text.
    Db().IsMemoExist(0, Bstr(L"u1"), 12, 5, 9, Bstr(L"Ann' or '1'='1"), Bstr(L"2015-06-01 10:00:00"), &exists);
    EXPECT_EQ(exists, 0);

    LONG ok = -1;
    Db().DelMemoInfo(0, &ok);
    EXPECT_EQ(ok, 0);
    // Reports 1 although no memo has index 99: the flag does not tell whether a row was removed.
    // Index 0 is refused with 0.
    Db().DelMemoInfo(99, &ok);
    EXPECT_EQ(ok, 1);
    Db().DelMemoInfo(2, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Raw().Int("select count(*) from TMEMO"), 1);
}

TEST_F(MemosTest, MemosMoveWithTheirContact)
{
    Add(Memo {.contact = 9, .kind = eLinkmanType_Stranger, .number = L"100"});
    Add(Memo {.contact = 9, .kind = eLinkmanType_Stranger, .number = L"200"});
    // Arguments run from the old kind and contact to the new kind, contact and name, then the
    // phone number. The number narrows the move: just the memo with "100" becomes 1,40,Bo, and its
    // neighbour of the same contact stays 0,9,Ann.
    Db().UpdateMemoInfoByLMTypeAndPhone(Bstr(L"u1"), 5, eLinkmanType_Stranger, 9, eLinkmanType_Register, 40,
        Bstr(L"Bo"), Bstr(L"100"));
    EXPECT_EQ(Raw().Column("select F_LMTYPE||','||F_LMID||','||F_LMNAME from TMEMO order by F_INDEX"),
        (std::vector<std::string> {"1,40,Bo", "0,9,Ann"}));
    // This variant takes no number and goes by kind and contact. The first memo has already moved
    // to contact 40 and no longer matches, so just the second becomes 2,41,Cy.
    Db().UpdateMemoInfoByLMTypeAndLMId(Bstr(L"u1"), 5, eLinkmanType_Stranger, 9, eLinkmanType_Normal, 41,
        Bstr(L"Cy"));
    EXPECT_EQ(Raw().Column("select F_LMTYPE||','||F_LMID||','||F_LMNAME from TMEMO order by F_INDEX"),
        (std::vector<std::string> {"1,40,Bo", "2,41,Cy"}));
}
