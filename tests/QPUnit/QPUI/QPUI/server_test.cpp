// The server object: its counters, the event routing from the engine to the subscribers, the
// forwarding checks and the telephone service's duration answer.
#include "qpui_fakes.h"

#include "ServiceSink.h"

using namespace qpuitest;
using namespace qpui;

namespace {

using ServerTest = ServerFixture;

TEST_F(ServerTest, BeforeTheEngineComes)
{
    // The three ids must come out consecutive, so the counter moves by one per created session and
    // its first result is 1001.
    LONG ids[3] = {};
    for (LONG& id : ids)
        server->CreateMainSession(&id);
    EXPECT_EQ(1001, ids[0]);
    EXPECT_EQ(1002, ids[1]);
    EXPECT_EQ(1003, ids[2]);
    // Starts at 0 so that the -1 for session 5, which was not created, can only have been written
    // by the call.
    LONG state = 0;
    server->GetSessionState(5, &state);
    EXPECT_EQ(-1, state);
    // A non-null dummy that is only compared: nullptr afterwards proves that the call cleared the
    // pointer. The check is skipped when the process already has a kernel.
    IDispatch* kernel = reinterpret_cast<IDispatch*>(1);
    ASSERT_EQ(S_OK, server->GetQPKernel(&kernel));
    if (!QPUIProcessKernel()) {
        EXPECT_EQ(nullptr, kernel);
    }
    // Forwarding without an engine does nothing and says so with S_OK.
    EXPECT_EQ(S_OK, server->HangUp(3));
    BYTE shown = 7;
    server->GetDisplayState(&shown);
    EXPECT_EQ(7, shown); // no factory: unchanged
}

TEST_F(ServerTest, EngineEventsReachTheSubscribers)
{
    Start();
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 5;
    const char* keyword = "UNoAnswer";
    VARIANT res = vl::com::ByRefVariant(keyword);
    // The first argument of OnOtherEvent picks the subscriber's event: 3 arrives as ME with the
    // two numbers swapped (7, 42 becomes 42,7), 2 as OE in the given order. The last argument of
    // OnStateEvent carries a pointer to the keyword, which has to stay alive during the call.
    engine->FireFromEngine([&](_IQPCallEvents* e) {
        e->OnOtherEvent(3, 7, 42, &v);
        e->OnOtherEvent(2, 7, 42, &v);
        e->OnActionReturn(9, 1, 2, 3);
        e->OnStateEvent(9, 8, 1, 0, &res);
    });
    // Compared as one list and without pumping messages, so both the order and the delivery before
    // FireFromEngine returns are checked.
    EXPECT_EQ((std::vector<std::string> {"ME(42,7)", "OE(7,42)", "AR(9,1,2,3)", "SE(9,8,1,0,UNoAnswer)"}),
        spy->lines.Lines());
    IDispatch* kernel = nullptr;
    server->GetQPKernel(&kernel);
    EXPECT_EQ(static_cast<IDispatch*>(engineRef.p), kernel);
}

TEST_F(ServerTest, ReturnsHeldDuringAMergeFireWhenItEnds)
{
    Start();
    // The merge runs on the GUI thread, which the test holds until a return has come.
    std::thread merger([&] { server->MergeAllSCallDlg(); });
    // Sleeps without pumping messages: the flag is already up while the merge still needs this
    // thread, so the two returns below are certain to fall inside it.
    while (!object->Merging())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->RecvActionReturn(7, 1, 0, 0);
    server->RecvActionReturn(8, 1, 0, 0);
    EXPECT_EQ(0u, spy->lines.Size());
    // Pumping lets the merge run and end; the held returns then come out in the order they
    // arrived, 7 before 8.
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return spy->lines.Size() == 2; }));
    // Joined only after the pump, because the merge needs this thread's messages and an earlier
    // join could wait forever.
    merger.join();
    EXPECT_EQ((std::vector<std::string> {"AR(7,1,0,0)", "AR(8,1,0,0)"}), spy->lines.Lines());
    // With no merge running a return is passed on at once, hence no pump before the check.
    server->RecvActionReturn(9, 0, 0, 0);
    EXPECT_EQ("AR(9,0,0,0)", spy->lines.Lines().back());
}

TEST_F(ServerTest, MakeCallTakesOnlyAPointerVariant)
{
    Start();
    PHONE_INFO phone;
    phone.pstrPhone = const_cast<char*>("13800138000");
    CALL_PARTY_INFO party;
    party.uWhoIsCall = 1;
    party.pPhone = &phone;
    tagSCallMember member {};
    member.lSessionID = 4;
    member.uMaxDur = 3600;
    member.pCallParty = &party;
    // The list, member, party and phone are linked by plain pointers to locals, so they must all
    // outlive the MakeCall below.
    tagSCallMemberList list {0, 1, &member};

    // Holds the right pointer under the wrong type, so the type alone causes the refusal. S_FALSE
    // counts as success for SUCCEEDED, so a caller has to compare the exact value.
    VARIANT wrong;
    wrong.vt = VT_BYREF | VT_DISPATCH;
    wrong.byref = &list;
    EXPECT_EQ(S_FALSE, server->MakeCall(0, &wrong));
    VARIANT empty = vl::com::ByRefVariant(nullptr);
    EXPECT_EQ(S_FALSE, server->MakeCall(0, &empty));
    EXPECT_EQ(S_FALSE, server->MakeCall(0, nullptr));
    EXPECT_EQ(0u, engine->calls.Size());

    VARIANT right = vl::com::ByRefVariant(&list);
    EXPECT_EQ(S_OK, server->MakeCall(0, &right));
    // Session 4 and the limit 3600 come from the member, the number from its party's phone.
    EXPECT_EQ((std::vector<std::string> {"StartDial(0,4:13800138000:3600)"}), engine->calls.Lines());
}

TEST_F(ServerTest, ForwardingChecksItsArguments)
{
    Start();
    PHONE_INFO phone;
    VARIANT byRef = vl::com::ByRefVariant(&phone);
    // Points at the same phone as byRef and differs only in its type tag.
    VARIANT other;
    other.vt = VT_BYREF | VT_I4;
    other.byref = &phone;
    char direct[] = "DIRECT";
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
        const char* line; // what reaches the engine, or null
    } cases[] = {
        {"translate, pointer VARIANT", [&] { return server->TranslatePhoneNumber(2, &byRef, nullptr); }, S_OK,
            "TranslatePhoneNumber(2)"},
        {"translate, other type", [&] { return server->TranslatePhoneNumber(2, &other, nullptr); }, S_FALSE, nullptr},
        {"transfer without type", [&] { return server->CallInTransfer(1, &byRef, &byRef, nullptr); }, S_FALSE, nullptr},
        {"transfer", [&] { return server->CallInTransfer(1, &byRef, &byRef, direct); }, S_OK, "CallInTransfer(1,DIRECT)"},
        {"transfer, source of another type", [&] { return server->CallInTransfer(1, &other, &byRef, direct); }, S_FALSE,
            nullptr},
        {"transfer, destination of another type", [&] { return server->CallInTransfer(1, &byRef, &other, direct); },
            S_FALSE, nullptr},
        {"contact query, contact of another type",
            [&] { return server->QueryContactPersonFromPhone(&byRef, &other, 0); }, S_FALSE, nullptr},
        {"contact query, phone of another type",
            [&] { return server->QueryContactPersonFromPhone(&other, &byRef, 0); }, S_FALSE, nullptr},
        {"decide without type", [&] { return server->TransferDecide(1, nullptr); }, S_FALSE, nullptr},
        {"free line without pointer", [&] { return server->GetFreeLine(nullptr); }, S_FALSE, nullptr},
        {"hang up", [&] { return server->HangUp(6); }, S_OK, "Hook(6)"},
        {"accept", [&] { return server->AcceptCall(6); }, S_OK, "Accept(6)"},
        {"organisations, other type", [&] { return server->GetAllOrg(1, &other); }, S_FALSE, nullptr},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the engine's record holds that row's call alone and a refused
        // row must leave it empty.
        engine->calls.Clear();
        EXPECT_EQ(c.result, c.call()) << c.what;
        if (c.line)
            EXPECT_EQ((std::vector<std::string> {c.line}), engine->calls.Lines()) << c.what;
        else
            EXPECT_EQ(0u, engine->calls.Size()) << c.what;
    }
    engine->calls.Clear();
    CComBSTR digits(L"123#");
    server->SendDTMF(3, digits);
    EXPECT_EQ((std::vector<std::string> {"SendDTMF(3,123#)"}), engine->calls.Lines());
}

// The telephone service's answer reaches the window that asked, duration in full.
class DurationTarget : public CWnd {
public:
    // Cookie and packed answer of each message, in order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> got;
    LRESULT OnDuration(WPARAM w, LPARAM l)
    {
        got.push_back({w, l});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DurationTarget, CWnd)
ON_MESSAGE(WM_MAXCALLDUR_RETURN, OnDuration)
END_MESSAGE_MAP()

TEST(ServiceSink, DurationAnswerIsPostedWithTheFullDuration)
{
    DurationTarget target;
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), L"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    CVLQPServiceEventHandler sink;
    sink.m_hTargetWnd = target.m_hWnd;
    // 72000 and 65536 do not fit in 16 bits: cut to a word they would read 6464 and 0. The row
    // with code 1 shows that an answer with zero seconds is posted too.
    const struct {
        SHORT code;
        ULONG seconds;
        ULONG cookie;
    } cases[] = {{2, 90, 5}, {2, 72000, 6}, {2, 65536, 7}, {1, 0, 8}};
    // The answers come from a second thread, while the window belongs to this one.
    std::thread engine([&] {
        for (const auto& c : cases) {
            VARIANT v;
            v.vt = VT_I4;
            v.ulVal = c.seconds;
            sink.OnQueryMaxCallDur(c.code, &v, c.cookie);
        }
    });
    // Joining before any pumping works only because the sink posts: a sent message would wait for
    // this thread, which is blocked here.
    engine.join();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return target.got.size() == std::size(cases); }));
    // Messages posted by one thread to one window keep their order, so answer i belongs to case i.
    // The cookie travels in wParam; code and seconds share lParam and are unpacked by the two
    // helpers.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(WPARAM(cases[i].cookie), target.got[i].first);
        EXPECT_EQ(cases[i].code, MaxCallDurCode(target.got[i].second));
        EXPECT_EQ(cases[i].seconds, MaxCallDurSeconds(target.got[i].second));
    }
    target.DestroyWindow();
}

} // namespace
