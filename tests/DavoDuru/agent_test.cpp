// The account questions of the windows: display texts, seat-phone kinds, list checks, the
// stored settings and login history (real database), the organisations gained at a login.
#include "layer_fakes.h"
#include "DataBase_records.h"
#include "service_stubs.h"
#include "ServiceMAgent.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace shell;

using namespace svctest;

namespace {

// Plays the authentication utility with answers the tests set in user, seats and orgs. The fields
// are read when a call comes in, so a test may change them between two calls on the agent.
class Utility : public StubAuthUtility {
public:
    LONGLONG user = 0;
    std::vector<tagVLALayerPhoneNode> seats;
    std::vector<std::pair<LONGLONG, std::wstring>> orgs;
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 0;
        return S_OK;
    }
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = user;
        return S_OK;
    }
    HRESULT GetUserQZID(BSTR* p) override
    {
        *p = SysAllocString(L"qz1");
        return S_OK;
    }
    HRESULT GetUserRegisterEmail(BSTR* p) override
    {
        *p = nullptr;
        return S_FALSE;
    }
    HRESULT GetUserRegisteMobilePhone(BSTR* p) override
    {
        *p = nullptr;
        return S_FALSE;
    }
    HRESULT GetSeatPhoneList(LONGLONG, tagVLALayerPhoneArray* a) override
    {
        // The organisation asked for is ignored: whatever seats holds at this moment is the
        // answer.
        FillLayerArray(a, seats);
        return S_OK;
    }
    HRESULT GetOrgList(tagVLALayerOrgArray* a) override
    {
        // Only the id and the name of each organisation are filled in here, the two values the
        // organisation test varies.
        FillLayerArray(a, orgs, [](tagVLALayerOrgDetail& d, const std::pair<LONGLONG, std::wstring>& o) {
            d.llOrgId = o.first;
            d.pstrName = CoTaskText(o.second);
        });
        return S_OK;
    }
};

class Account : public StubAccountService {
public:
    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info) override
    {
        // Every call allocates new strings and keeps no pointer to them, so repeated calls never
        // share memory.
        info->Name = SysAllocString(L"王芳");
        info->Identity = SysAllocString(L"示例公司");
        info->DisplayPhone.pstrCountry = SysAllocString(L"86");
        info->DisplayPhone.pstrPhone = SysAllocString(L"13800138000");
        return S_OK; // the listen phone is empty: it cannot be shown
    }
};


// Builds a phone node with a fixed country and area, so two seats differ only in kind, number and
// extension. The node starts zeroed, and the texts must fit its fixed arrays because wcscpy checks
// no length.
tagVLALayerPhoneNode Seat(INT type, const wchar_t* number, const wchar_t* ext = L"")
{
    tagVLALayerPhoneNode s {};
    s.nType = type;
    wcscpy(s.TCountryCode, L"86");
    wcscpy(s.TAreaCode, L"755");
    wcscpy(s.TPhoneNumber, number);
    wcscpy(s.TExtention, ext);
    return s;
}

// Puts a fresh service layer behind the agent for each test. The agent itself is one shared
// instance, so its organisation lists are emptied both before and after a test.
class AgentTest : public ::testing::Test {
protected:
    AgentTest() : m_guard(Hooks())
    {
        utility = Make<Utility>();
        // Each test in a run gets its own user number, 5001, then 5002 and so on, so that records
        // stored under one user are not taken for those of another test.
        static LONGLONG nextUser = 5001;
        utility->user = nextUser++;
        layer.m_pUtility = utility;
        CVLServiceLayer::SetInstance(&layer);
        agent->ClearOrgLists();
    }
    // The layer stops being the current instance before its database and services are released.
    // The last Release gives up the fixture's own reference, apart from the one the layer held.
    ~AgentTest() override
    {
        agent->ClearOrgLists();
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
        layer.m_pUtility.Release();
        layer.m_pAccount.Release();
        utility->Release();
    }
    ShellHooks Hooks()
    {
        // Runs from the constructor's initialiser list and takes the address of log, so log must
        // stay declared before m_guard.
        ShellHooks h;
        h.log = &log;
        return h;
    }
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    Utility* utility = nullptr;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
};

} // namespace

TEST_F(AgentTest, DisplayTextsOfTheAccount)
{
    // No account service is set yet, and all three texts fall back to the same waiting text.
    EXPECT_EQ(agent->GetListenPhoneText(), L"正在获取...");
    EXPECT_EQ(agent->GetDisplayPhoneText(), L"正在获取...");
    EXPECT_EQ(agent->GetDisplayName(), L"正在获取...");
    Account* account = Make<Account>();
    layer.m_pAccount = account;
    // The layer holds its own reference after the assignment, so the one from Make can go.
    account->Release();
    EXPECT_EQ(agent->GetListenPhoneText(), L"无绑定号码");
    EXPECT_NE(agent->GetDisplayPhoneText().find(L"13800138000"), std::wstring::npos);
    EXPECT_EQ(agent->GetDisplayName(), L"王芳(示例公司)");
}

TEST_F(AgentTest, PhoneKindsOfferedForNewAndEditedSeatPhones)
{
    struct Case {
        std::vector<INT> seatKinds;
        int editedKind;
        std::vector<std::wstring> addable, editable;
    };
    // Three phones of kind 0 take 手机号码 out of the addable list, yet editing a phone of kind 0
    // still offers it. One phone of kind 2 takes out only 家庭电话 for adding, while all four stay
    // open to an edited phone of kind 1.
    const Case cases[] = {
        {{0, 0, 0}, 0, {L"办公电话", L"家庭电话", L"其它电话"}, {L"手机号码", L"办公电话", L"家庭电话", L"其它电话"}},
        {{2}, 1, {L"手机号码", L"办公电话", L"其它电话"}, {L"手机号码", L"办公电话", L"家庭电话", L"其它电话"}},
        {{0, 1, 1, 1, 2, 3}, 0, {L"手机号码"}, {L"手机号码"}},
    };
    for (const Case& c : cases) {
        utility->seats.clear();
        // The counter gives each seat its own number, 26000000, 26000001 and so on, so no two
        // seats are the same phone.
        int n = 0;
        for (INT kind : c.seatKinds)
            utility->seats.push_back(Seat(kind, (L"2600000" + std::to_wstring(n++)).c_str()));
        std::vector<std::wstring> addable, editable;
        agent->GetAddablePhoneTypes(addable);
        agent->GetEditablePhoneTypes(editable, c.editedKind);
        EXPECT_EQ(addable, c.addable);
        EXPECT_EQ(editable, c.editable);
    }
    // A mobile and an office phone together still count as single. Adding a second mobile turns
    // the answer to 0.
    utility->seats = {Seat(0, L"13800138000"), Seat(1, L"26000001")};
    EXPECT_EQ(agent->HasSingleSeatPhone(), 1);
    utility->seats.push_back(Seat(0, L"13800138001"));
    EXPECT_EQ(agent->HasSingleSeatPhone(), 0);
}

TEST_F(AgentTest, DuplicatePhonesAndEmailLists)
{
    // Two extensions differing only in case: different for the edit list, the same seat phone.
    tagPhoneInfoNode a, b;
    a.strCountryCode = b.strCountryCode = L"86";
    a.strAreaCode = b.strAreaCode = L"755";
    a.strPhoneNumber = b.strPhoneNumber = L"26000001";
    a.strExtention = L"8a";
    b.strExtention = L"8A";
    // A null entry between the two phones is tolerated and matches nothing.
    EXPECT_EQ(agent->FindDuplicatePhone({&a, nullptr, &b}), 0);
    EXPECT_EQ(agent->FindDuplicatePhone({&a, &a}), 1);
    EXPECT_EQ(agent->FindDuplicatePhone({}), 0);
    utility->seats = {Seat(1, L"26000001", L"8A")};
    tagVLALayerPhoneNode found {};
    EXPECT_TRUE(agent->FindSeatPhone(a, found));
    // The record handed back is the stored one, with its own spelling 8A, not the 8a that was
    // searched for.
    EXPECT_EQ(std::wstring(found.TExtention), L"8A");

    struct Case {
        std::vector<tagEmailInfoNode> list;
        int result;
    };
    // Result 1 stands for a malformed address and 2 for a repeated one. The same address under
    // first fields 0 and 1 is no repeat, and the list with both a repeat and a later malformed
    // entry gives 2.
    const Case cases[] = {
        {{{0, L"a@example.com"}, {0, L"not an address"}}, 1},
        {{{0, L"a@example.com"}, {0, L"a@example.com"}}, 2},
        {{{0, L"a@example.com"}, {1, L"a@example.com"}}, 0},
        {{{0, L"a@example.com"}, {0, L"a@example.com"}, {0, L"bad"}}, 2},
        {{}, 0},
    };
    for (const Case& c : cases) {
        // The check takes pointers to changeable nodes, so the constant case is copied first. The
        // pointers lead into copy, which must not grow once they are taken.
        std::vector<tagEmailInfoNode> copy = c.list;
        std::vector<tagEmailInfoNode*> pointers;
        for (auto& e : copy)
            pointers.push_back(&e);
        EXPECT_EQ(agent->CheckEmailList(pointers), c.result);
    }
}

TEST_F(AgentTest, ShortMessageModesNeedAUser)
{
    utility->user = 0;
    // The value 7 differs from the 1 asked for below, so a refused update that still wrote its
    // value would show.
    layer.AccountConfig().nSMSendMode = 7;
    EXPECT_EQ(agent->UpdateSMSendMode(1), 0);
    EXPECT_EQ(layer.AccountConfig().nSMSendMode, 7);
    utility->user = 5999;
    EXPECT_EQ(agent->UpdateSMSendMode(1), 1);
    EXPECT_EQ(agent->UpdateSMMsgMode(1), 1);
    EXPECT_EQ(layer.AccountConfig().nSMSendMode, 1);
    EXPECT_EQ(layer.AccountConfig().nSMMsgMode, 1);
}

TEST_F(AgentTest, TheLoginHistoryKeepsTheDigestOnlyWhenAskedTo)
{
    layer.SetAccount(L"13800000001");
    layer.SetPassword(L"secret");
    const std::wstring digest = layer.GetPasswordMD5();
    auto storedPassword = [&]() {
        tagAccountInfoArray all {};
        layer.GetDataBase()->GetAllAccountInfo(&all);
        std::wstring password = L"<none>";
        std::wstring id = std::to_wstring(utility->user);
        for (int32_t i = 0; i < all.nCount; ++i) {
            tagAccountInfo& a = all.pAccountInfo[i];
            if (a.pOAInternalID && id == a.pOAInternalID)
                password = a.pPassword ? a.pPassword : L"";
        }
        // The password was copied into a wstring before this, so it outlives the array.
        vldb::FreeAccountInfoArray(&all);
        return password;
    };
    // Without the remember flag the record is still written, only with an empty password.
    layer.SetRememberPassword(0);
    EXPECT_EQ(agent->SaveLoginAccount(), 1);
    EXPECT_EQ(storedPassword(), L"");
    layer.SetRememberPassword(1);
    EXPECT_EQ(agent->SaveLoginAccount(), 1); // the second save modifies the record
    EXPECT_EQ(storedPassword(), digest);
}

TEST_F(AgentTest, OrganisationsGainedSinceTheLastLoginAreAnnouncedEscaped)
{
    utility->orgs = {{0, L"个人"}};
    agent->LoadKnownOrgs();
    // On a first login with nothing stored, organisation 0 alone does not count as gained.
    EXPECT_EQ(agent->FindNewOrgs(), 0);
    agent->StoreOrgList();
    EXPECT_EQ(agent->GetOrgMembershipText(), L"");

    utility->orgs = {{0, L"个人"}, {11, L"A&B<script>"}, {12, L"C"}};
    // Emptying the lists in memory forces the known organisations to come from what StoreOrgList
    // saved, as after a restart.
    agent->ClearOrgLists();
    agent->LoadKnownOrgs();
    EXPECT_EQ(agent->FindNewOrgs(), 2);
    agent->StoreOrgList();
    // Names are escaped one by one, so A&B<script> becomes A&amp;B&lt;script&gt;, while the <br>
    // after the heading stays real markup.
    EXPECT_EQ(agent->GetOrgMembershipText(), L"您现在已经是以下组织的成员:<br>A&amp;B&lt;script&gt;、C");

    // The next login knows them.
    agent->ClearOrgLists();
    agent->LoadKnownOrgs();
    EXPECT_EQ(agent->FindNewOrgs(), 0);
}
