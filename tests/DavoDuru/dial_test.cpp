// The dial request against a scripted telephone service: the parties handed to the engine,
// and what the user is told when the call cannot go.
#include "layer_fakes.h"
#include "service_stubs.h"
#include "ServiceMAgent.h"

#include "win/codepage.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace shell;

using namespace svctest;

namespace {

// The engine's view of one party, copied while the call lasts.
struct SeenParty {
    // The strings and counts are copied out because the engine's structures are only read while
    // MakeTelephoneCall runs, and the tests check them after DialRequest has returned.
    UINT whoIsCall, contactId, headImage;
    INT contactType, defaultPhone, phoneCount;
    std::wstring name;
    // True only when the party has a phone whose area pointer is null. A party without any phone
    // gives false and an empty number, so a test has to check the number as well.
    bool areaNull;
    std::string number;
};

// Answers with the state and result a test sets, and keeps what DialRequest handed over. The
// parties are those of the latest call only, while calls counts on across a whole test.
class Telephone : public StubTelephoneService {
public:
    SHORT state = 1;
    LONG answer = 0;
    // When false, the call still returns S_OK but leaves *result as the caller had it, so the
    // caller's own starting value decides the outcome.
    bool setsResult = true;
    std::vector<SeenParty> parties;
    int calls = 0;
    // Starts at -1 so that a call made with type 0 can be told from no call at all.
    INT makeType = -1;

    HRESULT GetEngineState(SHORT* s) override
    {
        *s = state;
        return S_OK;
    }
    HRESULT MakeTelephoneCall(VARIANT* v, LONG* result) override
    {
        ++calls;
        // The VARIANT carries the party array by address, so this reads the caller's own structure
        // in place.
        auto* call = static_cast<CALL_PARTY_ARRAY*>(vl::com::ByRefAddress(v));
        makeType = call->iMakeType;
        parties.clear();
        for (INT i = 0; i < call->nCallPartyCount; ++i) {
            const CALL_PARTY_INFO& p = call->pCallPartyInfo[i];
            // Null pointers become a count of 0 or an empty string, so a party without phones or a
            // name is recorded like the others.
            parties.push_back({p.uWhoIsCall, p.uContactPersonID, p.uHeadImageID, p.nContactType, p.nDefaultPhoneNum,
                p.pPhoneArray ? p.pPhoneArray->nPhoneCount : 0, p.pstrUsr ? p.pstrUsr : L"",
                p.pPhone && !p.pPhone->pstrArea, p.pPhone && p.pPhone->pstrPhone ? p.pPhone->pstrPhone : ""});
        }
        if (setsResult)
            *result = answer;
        return S_OK;
    }
};

// Supplies the own side of a call: user 1001, named and of sex 1, with whatever seat phones the
// test puts in seats.
class Utility : public StubAuthUtility {
public:
    std::vector<tagVLALayerPhoneNode> seats;
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 7;
        return S_OK;
    }
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = 1001;
        return S_OK;
    }
    HRESULT GetUserDetail(LONGLONG, tagVLALayerLADetail* d) override
    {
        d->nSex = 1;
        // Room for two characters and the terminator. The string comes from the COM task
        // allocator, as a COM out string does, and the fake keeps no pointer to it.
        d->pstrName = static_cast<LPWSTR>(CoTaskMemAlloc(3 * sizeof(wchar_t)));
        wcscpy(d->pstrName, L"王芳");
        return S_OK;
    }
    // S_FALSE passes a SUCCEEDED check although nothing is filled in, so the detail stays as the
    // caller prepared it.
    HRESULT GetOrgDetail(LONGLONG, tagVLALayerOrgDetail*) override { return S_FALSE; }
    HRESULT GetSeatPhoneList(LONGLONG, tagVLALayerPhoneArray* a) override
    {
        // Filled anew from seats at each request, so a test can change the seat phones between two
        // dials.
        FillLayerArray(a, seats);
        return S_OK;
    }
};

class Contacts : public StubContactService {
public:
    HRESULT FindDepartment(LONG, LONG, VARIANT*) override { return S_FALSE; }
};

// Keeps the text of each message box and answers OK at once, so no dialog holds up the test run.
class Prompts : public IPrompts {
public:
    int MessageBox(const std::wstring& text, UINT) override
    {
        boxes.push_back(text);
        return IDOK;
    }
    void BringMainWindowForward() override { ++forward; }
    std::vector<std::wstring> boxes;
    int forward = 0;
};


tagVLALayerPhoneNode Seat(const wchar_t* area, const wchar_t* number, bool bound)
{
    tagVLALayerPhoneNode s {};
    wcscpy(s.TCountryCode, L"86");
    wcscpy(s.TAreaCode, area);
    wcscpy(s.TPhoneNumber, number);
    // One argument sets both flags, so a seat here is either bound and validated or neither of the
    // two.
    s.bBind = s.bValidation = bound ? 1 : 0;
    return s;
}

// A request with one filled member. Contact type 2 gives a named contact, and 0 is the stranger of
// the unnamed test.
tagCallRequest OneCall(const wchar_t* number, INT contactType = 2)
{
    tagCallRequest r {};
    r.nRequestType = 0;
    r.nMemberCount = 1;
    r.Members[0].nContactType = contactType;
    r.Members[0].nOrgId = 7;
    wcscpy(r.Members[0].TName, L"张三");
    wcscpy(r.Members[0].TOrgName, L"示例公司");
    wcscpy(r.Members[0].TDepartment, L"销售部");
    wcscpy(r.Members[0].TPhoneNumber, number);
    return r;
}

class DialTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so prompts and log exist before Hooks()
    // takes their addresses for m_guard. In reverse, the guard goes before the two objects it
    // points to; keep m_guard declared after them.
    DialTest() : m_guard(Hooks())
    {
        telephone = Make<Telephone>();
        utility = Make<Utility>();
        contacts = Make<Contacts>();
        // The layer's pointers hold references of their own beside the one from Make, which is why
        // the destructor releases each service twice.
        layer.m_pTelephone = telephone;
        layer.m_pUtility = utility;
        layer.m_pContact = contacts;
        layer.SetLoginState(eLoginState_Online);
        CVLServiceLayer::SetInstance(&layer);
        // Only the second seat is bound and validated, so a default phone of index 1 shows that
        // the flags were looked at and not just the first entry taken.
        utility->seats = {Seat(L"755", L"26000001", false), Seat(L"755", L"26000002", true)};
    }
    ~DialTest() override
    {
        // The instance is withdrawn first, so the global pointer never leads to a layer whose
        // services are already released.
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pTelephone.Release();
        layer.m_pUtility.Release();
        layer.m_pContact.Release();
        telephone->Release();
        utility->Release();
        contacts->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.prompts = &prompts;
        h.log = &log;
        return h;
    }
    Prompts prompts;
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    Telephone* telephone = nullptr;
    Utility* utility = nullptr;
    Contacts* contacts = nullptr;
};

} // namespace

TEST_F(DialTest, OneMobileMemberGivesTheOwnSideAndTheMember)
{
    tagCallRequest r = OneCall(L"13800138000");
    EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&r), 1);
    EXPECT_TRUE(prompts.boxes.empty());
    ASSERT_EQ(telephone->parties.size(), 2u);
    const SeenParty& own = telephone->parties[0];
    EXPECT_EQ(own.whoIsCall, 0u);
    EXPECT_EQ(own.contactId, 1001u);
    EXPECT_EQ(own.contactType, 2);
    EXPECT_EQ(own.headImage, 2u); // sex 1
    EXPECT_EQ(own.name, L"王芳");
    EXPECT_EQ(own.phoneCount, 2);
    EXPECT_EQ(own.defaultPhone, 1); // the bound and validated seat phone
    EXPECT_EQ(own.number, "26000002");
    EXPECT_FALSE(own.areaNull);
    const SeenParty& member = telephone->parties[1];
    EXPECT_EQ(member.whoIsCall, 1u);
    EXPECT_EQ(member.phoneCount, 1);
    EXPECT_EQ(member.name, L"张三");
    EXPECT_EQ(member.number, "13800138000");
    EXPECT_TRUE(member.areaNull); // a mobile number carries no area code
    EXPECT_EQ(telephone->makeType, 0);
}

TEST_F(DialTest, StrangersAreUnnamedAndEmptyRequestsCallOnlyTheOwnSide)
{
    // The request still carries a name. With contact type 0 the engine gets the fixed text for
    // unnamed parties in its place.
    tagCallRequest r = OneCall(L"13800138000", 0);
    CVLServiceMAgent::GetInstance()->DialRequest(&r);
    ASSERT_EQ(telephone->parties.size(), 2u);
    EXPECT_EQ(telephone->parties[1].name, L"未命名");

    // The member's entry stays filled in; the count alone keeps it out of the call.
    r.nMemberCount = 0;
    utility->seats.clear();
    EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&r), 1);
    ASSERT_EQ(telephone->parties.size(), 1u);
    EXPECT_EQ(telephone->parties[0].phoneCount, 0); // no seat phones: the call still goes
}

// The engine's state is judged first: 3 and 4 ask the user to wait, 2 and 7 report a failed call.
// With state 1 the call's result decides: 0 is placed, 3 means the lines are full, and 1 is a
// plain failure.
TEST_F(DialTest, TheUserIsToldWhyACallCannotGo)
{
    struct Case {
        SHORT state;
        LONG answer;
        bool setsResult;
        std::wstring box;
        int result;
    };
    const Case cases[] = {
        {1, 0, true, L"", 1},
        {4, 0, true, L"正在连接服务器，请稍后！", 0},
        {3, 0, true, L"正在连接服务器，请稍后！", 0},
        {7, 0, true, L"呼叫失败，请重试！", 0},
        {2, 0, true, L"呼叫失败，请重试！", 0},
        {1, 3, true, L"呼叫线路已满，呼叫失败！", 0},
        {1, 1, true, L"呼叫失败，请重试！", 0},
        // A service without an engine answers without a result: not reported as placed.
        {1, 0, false, L"呼叫失败，请重试！", 0},
    };
    for (const Case& c : cases) {
        // Names the failing row, for example 103 for state 1 with answer 3. The first and the last
        // row both give 100 and differ only in setsResult.
        SCOPED_TRACE(c.state * 100 + c.answer);
        // The recorder gathers boxes across calls, so without this a row would also see those of
        // the rows before it.
        prompts.boxes.clear();
        telephone->state = c.state;
        telephone->answer = c.answer;
        telephone->setsResult = c.setsResult;
        tagCallRequest r = OneCall(L"13800138000");
        EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&r), c.result);
        if (c.box.empty())
            EXPECT_TRUE(prompts.boxes.empty());
        else
            EXPECT_EQ(prompts.boxes, std::vector<std::wstring> {c.box});
    }
}

TEST_F(DialTest, RefusedRequestsNeverReachTheEngine)
{
    tagCallRequest tooMany = OneCall(L"13800138000");
    // Only the count is raised and the other entries stay zeroed; the request is refused on the
    // count, which the log then names.
    tooMany.nMemberCount = 6;
    EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&tooMany), 0);
    EXPECT_TRUE(log.Has(L"nMemberCount 6"));

    // With both flags set the logged-out one decides: the refusal goes to the log and the user
    // sees no box.
    layer.SetLoginState(eLoginState_Idle | eLoginState_LoggedOut);
    tagCallRequest r = OneCall(L"13800138000");
    EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&r), 0);
    EXPECT_TRUE(log.Has(L"CheckLogoutFlag"));
    EXPECT_TRUE(prompts.boxes.empty());

    // Idle without the logged-out flag is the case the user is told about. The same request is
    // used again, so only the login state differs.
    layer.SetLoginState(eLoginState_Idle);
    EXPECT_EQ(CVLServiceMAgent::GetInstance()->DialRequest(&r), 0);
    EXPECT_EQ(prompts.boxes, std::vector<std::wstring> {L"客户端掉线，请上线后再次尝试！"});
    // Covers all three refusals above, since calls is never reset.
    EXPECT_EQ(telephone->calls, 0);
}
