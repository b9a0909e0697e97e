// The account store, filled the way the answers fill it: through the protocol event sink,
// with no agent object recorded (so no layer event is raised).
#include "AuthProtoAgent.h"
#include "DataCenter.h"
#include "VLAuthUtilityLayer_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlau;

namespace {

// One store serves the whole test program, so what one test leaves behind is seen by the next
// unless it is cleared.
CDataCenter& Store()
{
    return CDataCenter::GetInstance();
}

CAuthProtoEventSink& Sink()
{
    return CAuthProtoAgent::GetInstance().Sink();
}

// Calls a sink handler directly on the test's own thread, so its effect on the store can be
// checked as soon as it returns. The variant only refers to the record, which must outlive the
// call. The compiler does not tie R to the handler, so the caller has to pass the record type that
// handler expects.
template <class R>
HRESULT Answer(HRESULT (CAuthProtoEventSink::*handler)(VARIANT, ULONG), const R& record, ULONG cookie = 0)
{
    return (Sink().*handler)(vl::com::ByRefVariant(&record), cookie);
}

// The long and the short name share one text. The casts only satisfy the record's LPWSTR fields;
// the literals behind them must not be written to.
tagVLAPOrgDetail Org(LONGLONG id, const wchar_t* name, SHORT status = 1)
{
    return {id, const_cast<LPWSTR>(name), const_cast<LPWSTR>(name), status, 1, nullptr, nullptr};
}

// Takes the vector by value because the record needs a pointer to entries that are not const. A
// failed ASSERT returns from this helper only, so the calling test goes on.
void AnswerOrgs(std::vector<tagVLAPOrgDetail> orgs)
{
    tagVLAPOrgListResponse r {0, {INT(orgs.size()), orgs.data()}};
    ASSERT_EQ(Answer(&CAuthProtoEventSink::OnPullOrgListResponse, r), S_OK);
}

// The organisation is fixed to 7, the one SetUp stores, because an answer for an organisation the
// store does not hold is dropped.
tagVLAPOutPhone OutPhone(LONGLONG key, SHORT type, BYTE bind, const wchar_t* number)
{
    tagVLAPOutPhone p {};
    p.llMainKeyId = key;
    p.llOrgId = 7;
    p.nType = type;
    p.bBind = bind;
    p.pstrPhoneNumber = const_cast<LPWSTR>(number);
    return p;
}

tagVLAPPhoneNode Seat(LONGLONG key, BYTE bind)
{
    tagVLAPPhoneNode p {};
    p.llOrgId = 7;
    p.llMainKeyId = key;
    p.bBind = bind;
    p.pstrPhoneNumber = const_cast<LPWSTR>(L"26543210");
    return p;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first removes what other tests left. The list answer then stores two
        // organisations, the named 7 and the personal one with id 0, and most tests build on that.
        Store().Clear();
        AnswerOrgs({Org(7, L"维摩通信")});
    }
    void TearDown() override { Store().Clear(); }

    // Runs f on organisation 7's entry under the lock.
    template <class F>
    void OnOrg7(F f)
    {
        // The lock is held while f runs, and the organisation pointer is used only under it. If
        // organisation 7 is missing, the ASSERT returns before f is called, so none of its checks
        // run.
        auto lock = Store().Lock();
        COrgData* org = Store().Orgs.FindOrg(7);
        ASSERT_NE(org, nullptr);
        f(*org);
    }
};

TEST_F(StoreTest, OrgListBringsThePersonalOrgAndKeepsOrgsItNoLongerNames)
{
    {
        // This lock ends with the inner block, before the next answer goes through the sink to the
        // same store.
        auto lock = Store().Lock();
        ASSERT_EQ(Store().Orgs.Size(), 2u);
        COrgData* personal = Store().Orgs.FindOrg(0);
        ASSERT_NE(personal, nullptr);
        EXPECT_EQ(personal->name, L"个人");
        EXPECT_EQ(personal->shortName, L"个人");
        EXPECT_TRUE(Store().Orgs.pull.bLoaded);
    }
    // Gives organisation 7 a cached seat phone, so that the next list has something it could lose.
    std::vector<tagVLAPPhoneNode> seats {Seat(30001, 1)};
    tagVLAPSeatPhoneListResponse list {0, {1, seats.data()}, 7};
    Answer(&CAuthProtoEventSink::OnPullSeatPhoneListResponse, list);

    AnswerOrgs({Org(8, L"云帆贸易", 2)});
    auto lock = Store().Lock();
    // The second list names only 8, yet three remain: the personal 0, the earlier 7 and the new 8.
    // A list adds and updates, and does not remove.
    EXPECT_EQ(Store().Orgs.Size(), 3u);
    COrgData* kept = Store().Orgs.FindOrg(7);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->seatPhones.size(), 1u) << "an organisation left out of a later list keeps its cached lists";
    EXPECT_EQ(Store().Orgs.FindOrg(8)->nStatus, 2);
}

TEST_F(StoreTest, EmptyOrgListLeavesOnlyThePersonalOrg)
{
    // SetUp already stored organisation 7, and since a list does not remove entries, only clearing
    // the store gives an empty start.
    Store().Clear();
    AnswerOrgs({});
    auto lock = Store().Lock();
    EXPECT_EQ(Store().Orgs.Size(), 1u);
    EXPECT_NE(Store().Orgs.FindOrg(0), nullptr);
    EXPECT_TRUE(Store().Orgs.pull.bLoaded);
}

TEST_F(StoreTest, OutPhoneListsGetAHiddenEntryBoundOnlyWhenNothingElseIs)
{
    struct Case {
        const char* name;
        std::vector<tagVLAPOutPhone> phones;
        size_t kept;          // entries after the answer
        LONGLONG boundKey;    // key of the bound entry (0: the hidden one)
        bool hiddenAppended;
    };
    // In the first case the type 5 number is dropped, one is left, and the hidden entry makes two;
    // as nothing is bound, the hidden one with key 0 is. In the second, key 2 is already bound, so
    // the hidden entry is added unbound. In the third, the listed entry of type 0 counts as the
    // hidden one, so nothing is added and the count stays at 2.
    const Case cases[] = {
        {"type 5 left out, hidden appended and bound", {OutPhone(1, 5, 0, L"1"), OutPhone(2, 1, 0, L"2")}, 2, 0, true},
        {"a bound number keeps the hidden entry unbound", {OutPhone(2, 1, 1, L"2")}, 2, 2, true},
        {"a listed hidden entry is not doubled", {OutPhone(3, 0, 0, L"x"), OutPhone(2, 1, 1, L"2")}, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const while the record wants a pointer it could write through, so the
        // phones are copied.
        auto phones = c.phones;
        tagVLAPOutPhoneListResponse r {0, {INT(phones.size()), phones.data()}, 7};
        // The same organisation takes all three answers, and the counts hold only because a new
        // list replaces the one before.
        Answer(&CAuthProtoEventSink::OnPullOrgOutPhoneListResponse, r);
        OnOrg7([&](COrgData& org) {
            EXPECT_TRUE(org.outPull.bLoaded);
            ASSERT_EQ(org.outPhones.size(), c.kept);
            for (const auto& p : org.outPhones)
                EXPECT_NE(p.eType, 5);
            tagVLALayerOutPhone* hidden = org.FindOutPhoneByType(eALayer_OPhoneType_Hide);
            ASSERT_NE(hidden, nullptr);
            // The added entry is known by its fixed text; a hidden entry from the server keeps its
            // own, here "x".
            EXPECT_EQ(std::wstring(hidden->TPhoneNumber) == L"隐藏号码", c.hiddenAppended);
            tagVLALayerOutPhone* bound = org.BoundOutPhone();
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(bound->llMainKeyId, c.boundKey);
            // BoundOutPhone returns a single entry and would not show a second bound one, so the
            // flags are added up.
            int boundCount = 0;
            for (const auto& p : org.outPhones)
                boundCount += p.bBind;
            EXPECT_EQ(boundCount, 1);
        });
    }
}

TEST_F(StoreTest, SeatPhoneEdits)
{
    std::vector<tagVLAPPhoneNode> one {Seat(30001, 1)};
    tagVLAPSeatPhoneListResponse r {0, {1, one.data()}, 7};
    Answer(&CAuthProtoEventSink::OnPullSeatPhoneListResponse, r);
    // Removing the only seat phone is refused without an error. Binding key 99999 returns true and
    // clears the old binding although no entry matches, whereas key 0 is turned down, so a true
    // result does not prove that a phone is bound.
    OnOrg7([](COrgData& org) {
        org.RemoveSeatPhone(30001);
        EXPECT_EQ(org.seatPhones.size(), 1u) << "the last seat phone stays";
        EXPECT_TRUE(org.BindSeatPhone(99999));
        EXPECT_EQ(org.BoundSeatPhone(), nullptr) << "an unknown key leaves nothing bound";
        EXPECT_FALSE(org.BindSeatPhone(0));
    });

    // An added seat phone comes back with its new key and becomes the bound one.
    tagVLAPAddSeatPhoneResponse added {0, 30009, 7, Seat(0, 0)};
    Answer(&CAuthProtoEventSink::OnAddSeatPhoneResponse, added);
    // The echoed phone has key 0 and is unbound; its key 30009 comes from the response itself.
    // Nothing was bound after the edits above, so the binding found here was set by the answer.
    // With two phones stored, removing 30001 now succeeds.
    OnOrg7([](COrgData& org) {
        ASSERT_EQ(org.seatPhones.size(), 2u);
        ASSERT_NE(org.BoundSeatPhone(), nullptr);
        EXPECT_EQ(org.BoundSeatPhone()->llMainKeyId, 30009);
        org.RemoveSeatPhone(30001);
        EXPECT_EQ(org.seatPhones.size(), 1u);
    });

    // A failed answer stores nothing.
    tagVLAPDelSeatPhoneResponse refused {1, 7, 30009};
    Answer(&CAuthProtoEventSink::OnDelSeatPhoneResponse, refused);
    OnOrg7([](COrgData& org) { EXPECT_EQ(org.seatPhones.size(), 1u); });
}

TEST_F(StoreTest, CallServerAccountAndAddressChoice)
{
    tagVLAPXrcDistributeAccountDetail accounts[] = {
        {const_cast<LPWSTR>(L"acc1"), const_cast<LPWSTR>(L"pw1"), 1, 0},
        {const_cast<LPWSTR>(L"acc2"), const_cast<LPWSTR>(L"pw2"), 2, 1},
    };
    tagVLAPPullDistributeXrcAccountResponse a {1, {2, accounts}, 7}; // result 1 also succeeds
    Answer(&CAuthProtoEventSink::OnPullXrcDistributeAccountResponse, a);
    tagVLAPXrcDistributeIpDetail servers[] = {
        {11, const_cast<LPWSTR>(L"10.0.0.1"), 5060, 1},
        {12, const_cast<LPWSTR>(L"10.0.0.2"), 5061, 2},
        {13, const_cast<LPWSTR>(L"10.0.0.3"), 5062, 2},
    };
    tagVLAPPullDistributeXrcIpResponse s {0, {3, servers}, 7};
    Answer(&CAuthProtoEventSink::OnPullXrcDistributeIPResponse, s);

    OnOrg7([](COrgData& org) {
        struct Case {
            LONGLONG server;
            const wchar_t* account;
        };
        // Choice 1 or 2 takes the account whose third field matches. Choice 0 takes acc2, the one
        // whose last field is 1. Choice 9 matches neither account and leaves the result empty.
        for (Case c : {Case {0, L"acc2"}, Case {1, L"acc1"}, Case {2, L"acc2"}, Case {9, nullptr}}) {
            tagVLALayerXrcDistAccountArray out {};
            org.CopyXrcAccount(c.server, &out);
            if (!c.account) {
                EXPECT_EQ(out.nSize, 0);
                EXPECT_EQ(out.pArray, nullptr);
                continue;
            }
            ASSERT_EQ(out.nSize, 1);
            EXPECT_STREQ(out.pArray[0].TAccount, c.account);
            // The copied block belongs to the caller. The account text lies inside the entry, so
            // one free is enough.
            CoTaskMemFree(out.pArray);
        }
        tagVLALayerXrcDistIPArray ips {};
        // Servers are picked by their last field: 2 matches entries 12 and 13, returned in their
        // stored order. Choice 0 has no special meaning here, unlike for accounts, and gives an
        // empty list.
        org.CopyXrcServers(2, &ips);
        ASSERT_EQ(ips.nSize, 2);
        EXPECT_EQ(ips.pArray[0].llIpAddressId, 12);
        EXPECT_EQ(ips.pArray[1].uPort, 5062u);
        CoTaskMemFree(ips.pArray);
        tagVLALayerXrcDistIPArray none {};
        org.CopyXrcServers(0, &none);
        EXPECT_EQ(none.nSize, 0);
    });
}

TEST_F(StoreTest, FailedCallServerListsStayUnloadedWithTheirOwnMappings)
{
    // The address list's 2 is a plain failure, the account list's 2 an unknown result: both
    // leave the item unloaded.
    tagVLAPPullDistributeXrcAccountResponse a {2, {0, nullptr}, 7};
    Answer(&CAuthProtoEventSink::OnPullXrcDistributeAccountResponse, a);
    tagVLAPPullDistributeXrcIpResponse s {2, {0, nullptr}, 7};
    Answer(&CAuthProtoEventSink::OnPullXrcDistributeIPResponse, s);
    OnOrg7([](COrgData& org) {
        EXPECT_FALSE(org.xrcAccountPull.bLoaded);
        EXPECT_FALSE(org.xrcServerPull.bLoaded);
    });
}

TEST_F(StoreTest, LoginAndDetailTextsAreCutToTheirFields)
{
    // Of the 100 characters 63 are kept, and a terminator has to follow them, as the comparison
    // below reads up to the first null.
    std::wstring longQzid(100, L'Q');
    tagVLAPLoginResponse login {0, 10086001, longQzid.data(), const_cast<LPWSTR>(L"0755"),
        const_cast<LPWSTR>(L"13823456789")};
    Answer(&CAuthProtoEventSink::OnLoginResponse, login);
    auto lock = Store().Lock();
    EXPECT_EQ(Store().llUserId, 10086001);
    EXPECT_EQ(std::wstring(Store().szQZID), std::wstring(63, L'Q'));
    EXPECT_STREQ(Store().szAreaCode, L"0755");
    EXPECT_STREQ(Store().szRegMobile, L"13823456789");
}

TEST_F(StoreTest, PersonalUserDetailGivesTheRegisteredEmailAndTheReceiveStrategy)
{
    // Apart from key and address, the two entries differ only in the fourth field, 1 against 0.
    // The one with 0 becomes the registered email although it comes second, so its position does
    // not decide.
    tagVLAPEmailNode emails[] = {
        {0, 1, 31001, 1, const_cast<LPWSTR>(L"work@velmor.example"), 1},
        {0, 1, 31002, 0, const_cast<LPWSTR>(L"me@mail.example"), 1},
    };
    tagVLAPGetLADetailResponse r {};
    r.LADetail.pstrName = const_cast<LPWSTR>(L"张伟");
    r.LADetail.EmailArray = {2, emails};
    r.LADetail.bUPSMessageTransfertype = 3;
    // Organisation 0 is the personal one; its detail is what fills the registered email read
    // below.
    r.llOrgId = 0;
    Answer(&CAuthProtoEventSink::OnPullUserDetailResponse, r);
    auto lock = Store().Lock();
    EXPECT_STREQ(Store().szRegEmail, L"me@mail.example");
    COrgData* personal = Store().Orgs.FindOrg(0);
    EXPECT_TRUE(personal->detail.pull.bLoaded);
    EXPECT_EQ(personal->settings.nUPSMRecvStrategy, 3);
    tagVLALayerLADetail out {};
    // CopyOut hands out copies that the caller owns, which is why the test ends with
    // FreeLayerDetail.
    ASSERT_TRUE(personal->detail.CopyOut(&out));
    EXPECT_STREQ(out.pstrName, L"张伟");
    EXPECT_EQ(out.pstrRemark, nullptr) << "an empty text is handed out as null";
    EXPECT_EQ(out.EmailArray.nSize, 2);
    EXPECT_EQ(out.PhoneArray.pArray, nullptr);
    vlau::FreeLayerDetail(&out);
}

TEST_F(StoreTest, AnswersForAnUncachedOrgStoreNothing)
{
    // The last field names organisation 99, which is not in the store. The handler still returns
    // S_OK, so that result means the record was read and not that anything was kept, and no entry
    // is created for 99.
    tagVLAPBalanceResponse balance {0, 100, 0, 99};
    EXPECT_EQ(Answer(&CAuthProtoEventSink::OnPullOrgBalanceResponse, balance), S_OK);
    auto lock = Store().Lock();
    EXPECT_EQ(Store().Orgs.FindOrg(99), nullptr);
}

TEST_F(StoreTest, MaxCallDurationCountsEveryOtherResultAsFigures)
{
    struct Case {
        SHORT rc;
        bool loaded;
    };
    // Results 10, 258 and 272 leave the figures unloaded, while an unlisted one such as 7 still
    // counts as an answer with figures.
    for (Case c : {Case {1, true}, Case {7, true}, Case {10, false}, Case {258, false}, Case {272, false}}) {
        SCOPED_TRACE(c.rc);
        // Without the drop, the loaded mark of result 7 would still stand when result 10 is
        // checked.
        OnOrg7([](COrgData& org) { org.billing.Drop(); });
        tagVLAPPullMaxCallDurResponse r {};
        r.nRetCode = c.rc;
        r.llOrgId = 7;
        Answer(&CAuthProtoEventSink::OnPullMaxCallDurResponse, r);
        OnOrg7([&](COrgData& org) { EXPECT_EQ(org.billing.bLoaded != FALSE, c.loaded); });
    }
}

TEST_F(StoreTest, NullOrMistypedRecordsAreRefused)
{
    VARIANT empty;
    EXPECT_EQ(Sink().OnPullOrgListResponse(empty, 0), S_FALSE);
    VARIANT wrongType;
    // The pointer is valid and only the type is wrong, so this refusal comes from the type check
    // and not from a null test.
    wrongType.vt = VT_BYREF | VT_I4;
    int x = 0;
    wrongType.byref = &x;
    EXPECT_EQ(Sink().OnLoginResponse(wrongType, 0), S_FALSE);
    // The acknowledgements' own answers are accepted and change nothing.
    EXPECT_EQ(Sink().OnUPSMRecvNotify(empty, 5), S_OK);
}

TEST_F(StoreTest, LinkBreakAndForcedOfflineReplaceTheWholeState)
{
    // 0x827 has several bits set but neither 0x8 nor 0x80. Adding the link break bit would give
    // 0x82F, so reading exactly 0x8 shows that the word is replaced.
    Store().SetState(0x827);
    Sink().OnProtoStateChangeNotify(EMAState_LinkBreak);
    EXPECT_EQ(Store().State(), 0x8u);
    Store().SetState(0x827);
    // The state is set again so that a change would be visible: the in-service notice must leave
    // 0x827 as it is.
    Sink().OnProtoStateChangeNotify(EMAState_InService);
    EXPECT_EQ(Store().State(), 0x827u);
    tagVLAPForceOffLineMessage off {const_cast<LPWSTR>(L"QZ755001")};
    Answer(&CAuthProtoEventSink::OnForceOffLineMessage, off);
    // Adding the bit would have given 0x8A7; exactly 0x80 means that nothing of the earlier state
    // is left.
    EXPECT_EQ(Store().State(), 0x80u);
}

} // namespace
