// The engine over the scripted call-control library: start and stop, the login, call
// requests, sessions and lines, the action thread, platform events injected from a thread
// of their own, incoming calls, conferences and call tickets.

#include "engine_fixture.h"
#include "QPKernel_records.h"

#include <future>

namespace {

using namespace qpktest;

// Picks the calls of one operation out of the fake library's call log, in the order they were
// made. The match takes in the opening bracket, so an operation whose name merely begins with `op`
// is not counted.
std::vector<std::string> CallsOf(const std::string& op)
{
    std::vector<std::string> out;
    for (const std::string& c : Fake()->Calls())
        if (c.compare(0, op.size() + 1, op + "(") == 0)
            out.push_back(c);
    return out;
}

// Gives the index of the first line equal to `line`, or lines.size() when there is none, so a
// caller must compare the result with the size before relying on it.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Adds the steps that bring a session to a known point: Dialled leaves it with a platform call id,
// and Talking builds on that and answers the call. Both wait for or check the engine's reaction,
// so a test can go on from there without waits of its own.
class Engine : public EngineTest {
protected:
    // A session dialled and answered by the platform with call id `callId` (state 1).
    LONG Dialled(const char* number, USHORT callId, USHORT dialType = 0)
    {
        LONG id = NewSession();
        // The reply is queued before the dial because the engine's action thread makes the library
        // call in its own time. The fields are the library's result, the platform's result, the
        // call id, a further flag and the record id: call 5 gets record id 1005, which tests look
        // for in the "OE" line.
        Fake()->Script("IDialUser", FakeReply {0, 1, callId, 1, ULONG(1000 + callId)});
        EXPECT_EQ(S_OK, Dial(id, number, 0, dialType));
        // In an "AR" line the session id is followed by the library's result, the platform's
        // result and the action. Action 4 is the user dial, 5 the user hang-up and 15 the join to
        // a conference.
        EXPECT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", id)));
        return id;
    }

    // A session in conversation (state 4).
    LONG Talking(const char* number, USHORT callId)
    {
        LONG id = Dialled(number, callId);
        // The answer event names the call by its platform id, which the session has only once the
        // dial's result is handled. Dialled has waited for that, so the event finds its session.
        Inject([&](IEvCall* ev) { ev->EvUserAnswer(callId, "2024-05-01 09:00:00", 4); });
        // Inject returns after the engine's handler has returned, so the new state can be checked
        // at once.
        EXPECT_EQ(SessionState(id), 4);
        return id;
    }

    // Lists the sessions as the engine reports them, with the seat as session 0. The marker texts
    // are copied into strings before the array is freed; string members of the returned records
    // must not be read afterwards.
    std::vector<SESSION_INFO> Sessions(std::vector<std::string>* markers = nullptr)
    {
        SESSION_ARRAY a;
        EXPECT_EQ(S_OK, engine->GetAllSession(&a));
        std::vector<SESSION_INFO> out(a.pSessionInfo, a.pSessionInfo + a.nSessionCount);
        if (markers)
            for (const SESSION_INFO& s : out)
                markers->push_back(Str(s.strTAccount));
        vlqp::FreeSessionArray(&a);
        return out;
    }

    // Builds a party list whose entries live in `store`. The vector has to outlive the returned
    // array, and a further call with the same vector overwrites the entries of the earlier one.
    // Parties are numbered from 0, and a count of 0 gives a null pointer.
    CALL_PARTY_ARRAY Parties(std::vector<CALL_PARTY_INFO>& store, int count, int makeType = 0)
    {
        store.assign(size_t(count), CALL_PARTY_INFO {});
        for (int i = 0; i < count; ++i)
            store[size_t(i)].uWhoIsCall = UINT(i);
        CALL_PARTY_ARRAY a;
        a.iMakeType = makeType;
        a.nCallPartyCount = count;
        a.pCallPartyInfo = count ? store.data() : nullptr;
        return a;
    }
};

// ---- start, stop and the library -----------------------------------------------------------------

TEST_F(Engine, StartsOnceStopsAndStartsAgainWithTheLibraryBoundAnew)
{
    // Fake() is null when the library cannot be loaded. The assertion ends the test there, before
    // the calls below go through that pointer.
    ASSERT_NE(Fake(), nullptr) << "the fake call-control library is not beside the test program";
    EXPECT_EQ(State(), eQPEngineStopped);
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStarted);
    EXPECT_TRUE(ui->gotEngine);
    // A start while already started succeeds without doing the work again: the library's init
    // count stays at 1 and the call windows are set up once.
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(1, Fake()->InitCount());
    EXPECT_EQ(ui->calls.Lines(), std::vector<std::string> {"InitSCallUI"});
    EXPECT_NE(Fake()->Sink(), nullptr);

    EXPECT_EQ(S_OK, engine->StopProto());
    EXPECT_EQ(State(), eQPEngineStopped);
    EXPECT_EQ(1, Fake()->ReleaseCount());
    EXPECT_EQ(ui->calls.Lines(), (std::vector<std::string> {"InitSCallUI", "CloseSCallUI", "FreeUIFactory"}));
    // Stopping an engine that is already stopped is accepted too.
    EXPECT_EQ(S_OK, engine->StopProto());

    // A new start binds again, makes new call windows and a new action thread.
    Connect();
    // The count runs on from the first start, so 2 means that this start bound the library a
    // second time. The window log runs on as well, which is why its last line is looked at and not
    // the whole list.
    EXPECT_EQ(2, Fake()->InitCount());
    EXPECT_TRUE(WaitForState(eQPEngineConnected));
    EXPECT_EQ(ui->calls.Lines().back(), "InitSCallUI");
    const std::string log = LogText();
    EXPECT_NE(log.find("启动协议模块成功。"), std::string::npos);
    EXPECT_NE(log.find("停止协议模块成功。"), std::string::npos);
}

TEST_F(Engine, WithoutCallWindowsTheStartIsRefused)
{
    // With the class registration gone the engine cannot create the call-window object. The start
    // gives up before it binds the library, so the init count stays at 0 and there is nothing to
    // undo.
    uiReg.reset();
    EXPECT_EQ(S_FALSE, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStopped);
    EXPECT_EQ(0, Fake()->InitCount());
    EXPECT_NE(LogText().find("启动协议模块失败,电话界面模块(QPUI.dll)没有注册。"), std::string::npos);

    // The windows are made available again first, so that the next refusal can come from the
    // format server alone.
    uiReg = std::make_unique<ClassRegistration>(CLSID_QPUICom, &FakeQPUI::Create);
    {
        // Nor without the phone-number format server.
        ClassRegistration noFormat(CLSID_PhoneFormat, [](IUnknown*, REFIID, void** ppv) {
            *ppv = nullptr;
            // This registration stands in for the real format class while the block lasts and
            // refuses each request to create it.
            return REGDB_E_CLASSNOTREG;
        });
        EXPECT_EQ(S_FALSE, engine->StartProto(0));
        EXPECT_EQ(State(), eQPEngineStopped);
        EXPECT_NE(LogText().find("启动号码统一格式模块,协议模块(VLPhoneFormat.dll)没有注册。"), std::string::npos);
    }
    // `noFormat` has gone out of scope, so the format class can be created again. The start now
    // works, which shows that the two refused ones left no half-started state behind.
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStarted);
}

TEST_F(Engine, ALibraryThatFailsToStartIsNotBoundAndNoLoginAnswers)
{
    // The library loads but reports a failure from its own init. The engine still counts as
    // started; it just has no library bound, hence the null sink.
    Fake()->SetInitResult(999);
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStarted);
    EXPECT_EQ(nullptr, Fake()->Sink());
    LONG result = -1;
    // The login request is accepted and the state moves to connecting, but with no library bound
    // nothing is called and no answer comes, so it stays there.
    EXPECT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(State(), eQPEngineConnecting);
    EXPECT_TRUE(Fake()->Calls().empty());
    engine->StopProto();
    // What was never bound is not released when the engine stops.
    EXPECT_EQ(0, Fake()->ReleaseCount());
}

// ---- the login -------------------------------------------------------------------------------------

TEST_F(Engine, LoginResultsSetTheEngineState)
{
    // The reply's first number is the library's result and the second the platform's answer. The
    // last row has an answer of 1, which alone would mean connected, but the library's result of 6
    // takes precedence and the login counts as failed.
    struct Case {
        FakeReply reply;
        SHORT state;
    } cases[] = {
        {{0, 1}, eQPEngineConnected},
        {{0, 3}, eQPEngineIVRInUse},
        {{0, 2}, eQPEngineConnectFailed},
        {{6, 1}, eQPEngineConnectFailed}, // no answer within the wait
    };
    ASSERT_EQ(S_OK, engine->StartProto(0));
    for (const Case& c : cases) {
        // The last two rows expect the same "SV" line. Without clearing, the wait in the fourth
        // round would be met by the line left over from the third.
        serverSink->lines.Clear();
        Fake()->Script("ILoginXrc", c.reply);
        LONG result = -1;
        ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
        EXPECT_TRUE(serverSink->lines.WaitFor(vl::FormatA("SV(1,1,%d,seat01)", c.state)));
        EXPECT_EQ(State(), c.state);
    }
    EXPECT_EQ(CallsOf("ILoginXrc").front(), "ILoginXrc(seat01,secret,PC,77)");
}

TEST_F(Engine, ConnectingRefusesASecondLoginAndKeepsThePassword)
{
    // Before StartProto a login is refused, with 1 as the result. The same value comes back below
    // while a login is under way.
    LONG result = -1;
    EXPECT_EQ(S_FALSE, engine->ConnectServer(InitParam(), &result));
    EXPECT_EQ(result, 1);

    ASSERT_EQ(S_OK, engine->StartProto(0));
    // Holding the library call keeps the first login unanswered, so the engine is sure to be still
    // connecting when the second request comes.
    Fake()->Hold(true);
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
    EXPECT_EQ(State(), eQPEngineConnecting);
    EXPECT_EQ(S_FALSE, engine->ConnectServer(InitParam(), &result));
    EXPECT_EQ(result, 1);
    Fake()->Hold(false);
    ASSERT_TRUE(WaitForState(eQPEngineConnected));

    // Connected: a null password keeps the stored one, and the logout comes first.
    QPENGINE_INIT_PARAM again = InitParam(nullptr);
    ASSERT_EQ(S_OK, engine->ConnectServer(again, &result));
    // Three calls are the first login, the logout and the renewed login. The login refused while
    // connecting has no entry in the list, so it never reached the library.
    ASSERT_TRUE(Fake()->WaitForCalls(3, kWaitMs));
    EXPECT_EQ(Fake()->Calls(), (std::vector<std::string> {"ILoginXrc(seat01,secret,PC,77)", "ILogOutXrc()",
                                   "ILoginXrc(seat01,secret,PC,77)"}));
    const std::string log = LogText();
    // The log shows ten stars for a password of six letters, so neither its text nor its length
    // can be read there.
    EXPECT_NE(log.find("[Velmor]开始连接通话服务器:seat01 ********** 77"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(Engine, DisconnectingClosesTheWindowsLogsOutAndDropsTheSessions)
{
    ASSERT_EQ(S_OK, engine->StartProto(0));
    Fake()->Script("ILoginXrc", FakeReply {0, 2});
    LONG result = -1;
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
    ASSERT_TRUE(WaitForState(eQPEngineConnectFailed));
    EXPECT_EQ(S_OK, engine->DisConnectServer()); // nothing in state 5
    EXPECT_EQ(State(), eQPEngineConnectFailed);
    EXPECT_TRUE(CallsOf("ILogOutXrc").empty());

    // The scripted refusal has been used up by the first login; this one gets the fake's default
    // reply, which connects.
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    Dialled("13912345678", 5);
    EXPECT_EQ(S_OK, engine->DisConnectServer());
    EXPECT_EQ(State(), eQPEngineStarted);
    // The single logout belongs to the disconnect from the connected state. Neither the disconnect
    // after the failed login nor the new login from that state sent one.
    EXPECT_EQ(CallsOf("ILogOutXrc").size(), 1u);
    EXPECT_TRUE(ui->calls.WaitFor("CloseSCallUI"));
    EXPECT_EQ(Sessions().size(), 1u); // the seat only
}

// ---- call requests of the main program ----------------------------------------------------------------

TEST_F(Engine, MakeTelephoneCallChecksPartiesLinesThenTheState)
{
    std::vector<CALL_PARTY_INFO> store;
    LONG result = -1;
    // The party count is checked before the engine state: an empty list gives 2 although the
    // engine is not even started. With two parties the state is what refuses the call, and the
    // result is 1.
    EXPECT_EQ(S_FALSE, engine->MakeTelephoneCall(Parties(store, 0), &result));
    EXPECT_EQ(result, 2); // even stopped
    ASSERT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(S_FALSE, engine->MakeTelephoneCall(Parties(store, 2), &result));
    EXPECT_EQ(result, 1);

    LONG connected = -1;
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &connected));
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    wchar_t name[] = L"王五";
    // Parties resets the entries of `store`, so the name is set after this call. The array points
    // into the vector, and the engine therefore sees the name.
    CALL_PARTY_ARRAY two = Parties(store, 2);
    store[1].pstrUsr = name;
    EXPECT_EQ(S_OK, engine->MakeTelephoneCall(two, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(S_OK, engine->MakeTelephoneCall(Parties(store, 3, 1), &result));
    // The number in the line is the window type: 1 for the two-party call and 4 for this
    // three-party one. Incoming calls open type 2. The windows open in the order of the requests,
    // so waiting for the second covers both.
    ASSERT_TRUE(ui->calls.WaitFor("OpenSCall(4)"));
    auto windows = ui->Windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].type, 1);
    ASSERT_EQ(windows[0].parties.size(), 2u);
    EXPECT_EQ(windows[0].parties[1].name, L"王五");
    EXPECT_EQ(windows[1].parties.size(), 3u);

    // Five busy lines are reported before the engine state is looked at.
    for (USHORT call = 1; call <= 5; ++call)
        Talking("13912345678", call);
    // The hold on the login keeps the engine in a state that would refuse a call with 1, while
    // five calls still fill the lines. Getting 3 shows that the line check comes first.
    Fake()->Hold(true, "ILoginXrc");
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &connected)); // state 4, sessions kept
    EXPECT_EQ(S_FALSE, engine->MakeTelephoneCall(Parties(store, 2), &result));
    EXPECT_EQ(result, 3);
    // The waiting login is let go before TearDown stops the engine.
    Fake()->Hold(false);
}

TEST_F(Engine, InIVRUseTheWindowOpensButNoSessionIsMade)
{
    // A login answer of 3 means the seat's voice menu is in use. The engine is then logged in far
    // enough to open a call window, but not to create a session.
    Connect(3);
    ASSERT_TRUE(WaitForState(eQPEngineIVRInUse));
    std::vector<CALL_PARTY_INFO> store;
    LONG result = -1;
    EXPECT_EQ(S_OK, engine->MakeTelephoneCall(Parties(store, 2), &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ui->calls.WaitFor("OpenSCall(1)"));
    LONG id = 0, detail = 0;
    EXPECT_EQ(S_FALSE, engine->CreateSession(&id, &detail, &result));
    // Result 1 stands for a wrong engine state, and the detail value tells which state it was.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(detail, eQPEngineIVRInUse);
}

// ---- sessions and lines -------------------------------------------------------------------------------

TEST_F(Engine, CreateSessionRules)
{
    ASSERT_EQ(S_OK, engine->StartProto(0));
    LONG id = 0, detail = 0, ret = 0;
    // The meaning of the detail value depends on the refusal: with 1 it is the engine state, with
    // 2 the id of the session that is ringing, with 3 the number of lines.
    EXPECT_EQ(S_FALSE, engine->CreateSession(&id, &detail, &ret));
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(detail, eQPEngineStarted);

    LONG connected = -1;
    ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &connected));
    ASSERT_TRUE(WaitForState(eQPEngineConnected));

    // A session never dialled goes at the first CreateSession more than 30 seconds later.
    LONG idle = NewSession();
    // The engine's clock is the fixture's `now`, in seconds, so no real time passes. At an age of
    // exactly 30 the idle session is still kept.
    now += 30;
    LONG second = NewSession();
    EXPECT_EQ(SessionState(idle), 0);
    // At 31 seconds `idle` is over the limit, while `second`, created at 30, is one second old.
    // The removal happens inside CreateSession, so the NewSession that follows is what clears the
    // idle one.
    now += 1;
    NewSession();
    EXPECT_EQ(SessionState(idle), -1);
    EXPECT_EQ(SessionState(second), 0);

    // The current session ringing back keeps others out.
    LONG ringing = Dialled("13912345678", 9);
    Inject([](IEvCall* ev) { ev->EvUserRing(9, "2024-05-01 09:00:00", 2); });
    EXPECT_EQ(SessionState(ringing), 3);
    EXPECT_EQ(S_FALSE, engine->CreateSession(&id, &detail, &ret));
    EXPECT_EQ(ret, 2);
    EXPECT_EQ(detail, ringing);
    // Answering ends the ringing, so sessions can be created again. The call also takes a line,
    // and together with the three made next it gives the four busy ones.
    Inject([](IEvCall* ev) { ev->EvUserAnswer(9, "2024-05-01 09:00:01", 4); });

    // Four busy lines leave one; five leave none.
    for (USHORT call = 1; call <= 3; ++call)
        Talking("13912345678", call);
    // Two sessions that were never dialled exist at this point as well. They take up no line: 5
    // lines less 4 calls leaves 1.
    LONG free = -1;
    engine->GetFreeLine(&free);
    EXPECT_EQ(free, 1);
    Talking("13912345678", 4);
    EXPECT_EQ(S_FALSE, engine->CreateSession(&id, &detail, &ret));
    EXPECT_EQ(ret, 3);
    EXPECT_EQ(detail, 5);
    engine->GetFreeLine(&free);
    EXPECT_EQ(free, 0);
    LONG lines = 0;
    engine->GetMaxCallLine(&lines);
    EXPECT_EQ(lines, 5);
}

TEST_F(Engine, GetAllSessionListsSeatSessionsCurrentAndConference)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG a = NewSession();
    LONG b = NewSession();
    // The scripted answer gives call id 3 and record id 77, the values expected in the listed
    // record of `b` below.
    Fake()->Script("IDialUser", FakeReply {0, 1, 3, 1, 77});
    ASSERT_EQ(S_OK, Dial(b, "13912345678", 1));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", b)));

    std::vector<std::string> markers;
    auto all = Sessions(&markers);
    // The list starts with the seat and the two sessions, and then repeats sessions under a
    // marker. `b` was dialled with make type 1, so it comes back once as the current session and
    // once as the conference, which makes five records for two sessions and the seat.
    ASSERT_EQ(all.size(), 5u);
    const LONG ids[] = {0, a, b, b, b};
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].nSessionID, ids[i]) << i;
    EXPECT_EQ(markers[3], "pCurrent");
    EXPECT_EQ(markers[4], "Meeting");
    EXPECT_EQ(all[2].nCallID, 3);
    EXPECT_EQ(all[2].nRID, 77);
    EXPECT_EQ(all[2].state, 1);
    EXPECT_EQ(all[2].cDirect, 'O');
}

TEST_F(Engine, TwoDialActionsRunOneAfterTheOther)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    // With no operation named, the hold applies to whatever library call comes next, here the
    // first dial.
    Fake()->Hold(true);
    LONG a = NewSession();
    ASSERT_EQ(S_OK, Dial(a, "13912345678"));
    ASSERT_TRUE(Fake()->WaitForCalls(2, kWaitMs)); // the login and the first dial
    LONG b = NewSession();
    ASSERT_EQ(S_OK, Dial(b, "13912345679"));
    // The second dial waits behind the first, which waits for its answer.
    EXPECT_FALSE(Fake()->WaitForCalls(3, 200));
    Fake()->Hold(false);
    ASSERT_TRUE(Fake()->WaitForCalls(3, kWaitMs));
    auto dials = CallsOf("IDialUser");
    ASSERT_EQ(dials.size(), 2u);
    EXPECT_NE(dials[0].find("13912345678"), std::string::npos);
    EXPECT_NE(dials[1].find("13912345679"), std::string::npos);
    // The fake counts how many library calls overlapped; 1 means that no call began while another
    // was still running.
    EXPECT_EQ(Fake()->MaxConcurrent(), 1);
}

TEST_F(Engine, ResultHundredMeansTheSessionIsLost)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG a = Talking("13912345678", 5);
    // A library result of 100 is treated like a broken link, not like a failed hang-up. The log
    // line checked at the end names the same EvNetInterrupt that the platform's own event leads
    // to.
    Fake()->Script("IHookUser", FakeReply {100});
    ASSERT_EQ(S_OK, engine->Hook(a));
    ASSERT_TRUE(callSink->lines.WaitFor("OE(1,32,8,-)"));
    EXPECT_EQ(State(), eQPEngineNetInterrupted);
    EXPECT_TRUE(serverSink->lines.Has("SV(1,3,8,-)"));
    // The failed action is still reported to the call window, with the library's 100 and no
    // platform result, besides the news that the engine has lost its link.
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("AR(%d,100,0,5)", a)));
    EXPECT_TRUE(ui->calls.WaitFor("CloseSCallUI"));
    EXPECT_EQ(Sessions().size(), 1u);
    EXPECT_NE(LogText().find("EvNetInterrupt strCode = 会话不存在,需要重新登录."), std::string::npos);
}

TEST_F(Engine, HangingUpTheSeatOnlyWithoutASingleCall)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    // Session 0 is the seat itself. With no call present the request goes through to the library.
    ASSERT_EQ(S_OK, engine->Hook(0));
    // Actions run on the engine's own thread. Drain waits until a marker posted after them has
    // been reached, and only then is a count of library calls final.
    Drain();
    EXPECT_EQ(CallsOf("IHookSeat").size(), 1u);

    LONG a = Dialled("13912345678", 5);
    ASSERT_EQ(S_OK, engine->Hook(0));
    // The request is accepted but not carried out while a single call exists, so the count is
    // still the 1 from before.
    Drain();
    EXPECT_EQ(CallsOf("IHookSeat").size(), 1u);

    // A hang-up already pending: the seat instead (still not with a single call).
    Fake()->Hold(true);
    // The hold keeps the first hang-up unfinished, so the second request finds it pending. It is
    // not sent to the library again, as the one "IHookUser(5)" shows, and the seat hang-up it
    // turns into is dropped because of the single call.
    ASSERT_EQ(S_OK, engine->Hook(a));
    ASSERT_EQ(S_OK, engine->Hook(a));
    Fake()->Hold(false);
    Drain();
    EXPECT_EQ(CallsOf("IHookUser"), std::vector<std::string> {"IHookUser(5)"});
    EXPECT_EQ(CallsOf("IHookSeat").size(), 1u);
}

TEST_F(Engine, ADialResultWithAnotherSessionsCallIdReleasesThatSession)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG a = Dialled("13912345678", 5);
    ASSERT_EQ(S_OK, engine->Hook(a));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,5)", a)));
    // The hang-up was accepted, but no hang-up event from the platform has come. The session stays
    // in state 8 and still holds call id 5.
    EXPECT_EQ(SessionState(a), 8);

    // The platform gives call id 5 to the new dial. Two sessions with one call id could not be
    // told apart by later events, so the older one is removed.
    LONG b = Dialled("13912345679", 5);
    EXPECT_EQ(SessionState(a), -1);
    EXPECT_EQ(SessionState(b), 1);
    const std::string log = LogText();
    EXPECT_NE(log.find(vl::FormatA("[QPKernel] 呼叫动作返回 删除冲突:会话ID %d ,CallID:5", a)), std::string::npos);
    // The removed session had no call result from the platform, so it ends without a ticket, and
    // the log says why.
    EXPECT_NE(log.find(vl::FormatA("没有呼叫结果，不产生话单:会话ID(%d)", a)), std::string::npos);
}

TEST_F(Engine, RequestsOnSessions)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG a = Talking("13912345678", 5);
    Fake()->Script("IHoldUser", FakeReply {0, 2, 4});
    // Session 99 does not exist. Starting a recording for it is refused, while stopping one is
    // accepted without reaching the library; the count of stop calls below is 0.
    EXPECT_EQ(S_FALSE, engine->TalkRecordStart(99));
    EXPECT_EQ(S_OK, engine->TalkRecordStop(99));
    EXPECT_EQ(S_OK, engine->TalkRecordStart(a));
    // Nine digits are handed in and the library gets the first seven, "1234567".
    EXPECT_EQ(S_OK, engine->SendDTMF(a, const_cast<char*>("123456789")));
    EXPECT_EQ(S_OK, engine->Keep(a));
    // The texts become numbers for the library: AFFIRM is sent as 0 and CANCEL as 1. DIRECT, in
    // the transfer below, becomes the 0 at the end of its call.
    EXPECT_EQ(S_OK, engine->TransferDecide(a, const_cast<char*>("AFFIRM")));
    EXPECT_EQ(S_OK, engine->TransferDecide(a, const_cast<char*>("CANCEL")));
    PHONE_INFO src = Phone(nullptr, nullptr, "13912345678"), dst = Phone(nullptr, nullptr, "13700000000");
    EXPECT_EQ(S_OK, engine->CallInTransfer(a, &src, &dst, const_cast<char*>("DIRECT")));
    // Without a target the transfer is refused at once, so one transfer call is expected in the
    // log and not two.
    EXPECT_EQ(S_FALSE, engine->CallInTransfer(a, &src, nullptr, const_cast<char*>("DIRECT")));
    Drain();
    EXPECT_EQ(CallsOf("IStartCallRec"), std::vector<std::string> {"IStartCallRec(5)"});
    EXPECT_EQ(CallsOf("IStopCallRec").size(), 0u);
    EXPECT_EQ(CallsOf("ISendDTMF"), std::vector<std::string> {"ISendDTMF(5,1234567)"});
    EXPECT_EQ(CallsOf("IHoldUser"), std::vector<std::string> {"IHoldUser(5,1)"});
    EXPECT_NE(LogText().find(vl::FormatA("IHoldUser LFRes=0 nHoldType=1 nSRes=2 nSeatState=4  SessionID=%d", a)),
        std::string::npos);
    EXPECT_EQ(CallsOf("ITransferDecideInd"),
        (std::vector<std::string> {"ITransferDecideInd(0)", "ITransferDecideInd(1)"}));
    ASSERT_EQ(CallsOf("ICallInTransferInd").size(), 1u);
    EXPECT_EQ(CallsOf("ICallInTransferInd")[0].substr(CallsOf("ICallInTransferInd")[0].size() - 3), ",0)");
}

TEST_F(Engine, ActionOutputsLandWhereTheEngineReadsThem)
{
    ASSERT_EQ(S_OK, engine->StartProto(0));
    // ExecuteAction is called directly here, without the action thread, so the raw result record
    // can be compared field by field. The library is bound by StartProto, which therefore has to
    // come first.
    ICallCtrl* ctrl = qpk::BoundCallCtrl();
    ASSERT_NE(ctrl, nullptr);
    // Each row pairs a scripted reply with the record it must turn into. For the user dial {0, 1,
    // 7, 1, 99}, P is the platform's 1, V the call id 7, X the 1 after it and W the record id 99.
    struct Case {
        INT type;
        const char* op;
        FakeReply reply;
        int R, P, V;
        ULONG W;
        int X;
        LONGLONG confId;
    } cases[] = {
        {qpk::eActLoginXrc, "ILoginXrc", {0, 3}, 0, 3, 0, 0, 0, 0},
        {qpk::eActDialSeat, "IDialSeat", {0, 1, 2}, 0, 1, 2, 0, 0, 0},
        {qpk::eActDialUser, "IDialUser", {0, 1, 7, 1, 99}, 0, 1, 7, 99, 1, 0},
        {qpk::eActDialUser, "IDialUser", {6, 1, 7, 1, 99}, 6, 0, 0, 0, 0, 0}, // no answer: outputs stay zero
        // A hold: P is the hold type, V the platform's result, W the seat state.
        {qpk::eActHoldUser, "IHoldUser", {0, 2, 4}, 0, 1, 2, 4, 0, 0},
        {qpk::eActUserJoinConf, "IUserJoinConf", {0, 1, 6, 0, 0, 880}, 0, 1, 6, 0, 0, 880},
        {qpk::eActSeatJoinConf, "ISeatJoinConf", {0, 1, 6, 0, 0, 881}, 0, 1, 6, 0, 0, 881},
        {qpk::eActTransferDecide, "ITransferDecideInd", {1}, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Fake()->Script(c.op, c.reply);
        qpk::QP_ACTION a;
        a.type = c.type;
        a.sessionId = 4;
        // The hold row expects this value in P, which moves the platform's 2 on to V and the seat
        // state 4 to W. The other rows leave it without effect on their results.
        a.holdType = 1;
        qpk::QP_ACTION_RESULT r = qpk::ExecuteAction(*ctrl, a);
        // Kind 0 marks the result of an action. ProcessEvent refuses a record of that kind, as
        // BadRecordsAreRefused checks.
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.sessionId, 4);
        EXPECT_EQ(r.R, c.R);
        EXPECT_EQ(r.P, c.P);
        EXPECT_EQ(r.V, c.V);
        EXPECT_EQ(r.W, c.W);
        EXPECT_EQ(r.X, c.X);
        EXPECT_EQ(r.confId, c.confId);
    }
}

// ---- platform events ----------------------------------------------------------------------------------

TEST_F(Engine, ACallbackCallFromDialToHangUpGivesOneTicket)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG id = Dialled("13912345678", 5);
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("SE(%d,1,3,0,-)", id)));
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("OE(0,1,%d,1005)", id)));

    // Seat events carry no call id, so they change session 0, while user events find their session
    // through call id 5.
    Inject([](IEvCall* ev) { ev->EvSeatRingBack("2024-05-01 09:00:00", 3); });
    EXPECT_EQ(SessionState(0), 3);
    Inject([](IEvCall* ev) { ev->EvSeatAnswer("2024-05-01 09:00:02", 4, "13912345678"); });
    EXPECT_EQ(SessionState(0), 4);
    Inject([](IEvCall* ev) { ev->EvUserRing(5, "2024-05-01 09:00:03", 2); });
    EXPECT_EQ(SessionState(id), 3);
    Inject([](IEvCall* ev) { ev->EvUserAnswer(5, "2024-05-01 09:00:09", 4); });
    EXPECT_EQ(SessionState(id), 4);
    // The hang-up event brings the data for the ticket: times, numbers, duration and record id.
    // The session is gone as soon as the handler returns.
    Inject([](IEvCall* ev) {
        ev->EvUserHook(5, "xrc01", 1, "2024-05-01 09:00:09", "13912345678", "075526012345", "8001", "OK", "00:00:42", 1,
            0, 4242);
    });
    EXPECT_EQ(SessionState(id), -1);
    Inject([](IEvCall* ev) { ev->EvSeatHook("2024-05-01 09:00:52", 1, "OK", 8); });
    EXPECT_EQ(SessionState(0), 8);

    ASSERT_TRUE(serverSink->lines.WaitFor("Ticket"));
    auto tickets = serverSink->Tickets();
    ASSERT_EQ(tickets.size(), 1u);
    const TicketCopy& t = tickets[0];
    EXPECT_EQ(t.description, "OK");
    EXPECT_EQ(t.callDur, "00:00:42");
    EXPECT_EQ(t.beginTime, "2024-05-01 09:00:09");
    EXPECT_EQ(t.seatPhone, "8001");
    EXPECT_EQ(t.outPhone, "075526012345");
    // The dial's answer gave record id 1005; the ticket carries the 4242 from the hang-up event,
    // so the later value wins.
    EXPECT_EQ(t.rid, 4242u);
    EXPECT_EQ(t.direct, 'O');
    EXPECT_EQ(t.makeType, 0);
    EXPECT_EQ(t.record, 1);
    EXPECT_EQ(t.cdrType, 1);
    EXPECT_NE((t.country + t.area + t.phone).find("13912345678"), std::string::npos);

    const auto lines = callSink->lines.Lines();
    // These lines must appear in this order, but others may come between them. The seat's line
    // with state 9 stands before its hang-up line, since the engine sends it when the last session
    // ends and the platform's seat event is injected after that.
    const std::string want[] = {
        "SE(0,3,20," + std::to_string(id) + ",-)",
        "SE(0,4,7," + std::to_string(id) + ",-)",
        vl::FormatA("SE(%d,2,23,0,-)", id),
        vl::FormatA("SE(%d,4,21,0,-)", id),
        vl::FormatA("SE(%d,8,18,0,OK)", id),
        "SE(0,9,0,0,-)",
        "SE(0,8,18,1,OK)",
    };
    size_t last = 0;
    for (const std::string& w : want) {
        size_t at = IndexOf(lines, w);
        // A missing line comes back as lines.size(), so this check has to come before the position
        // is compared and kept.
        ASSERT_LT(at, lines.size()) << w;
        EXPECT_GE(at, last) << w;
        last = at;
    }
    // The last call's end also hangs up the seat.
    Drain();
    EXPECT_EQ(CallsOf("IHookSeat").size(), 1u);
}

TEST_F(Engine, AQuickDialCallEndsWithoutTicket)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG id = Dialled("13912345678", 5, 1);
    // The last two values of the dial are the duration limit, 60, and the dial type, 1 for a quick
    // dial.
    EXPECT_NE(CallsOf("IDialUser")[0].find(",60,1)"), std::string::npos);
    Inject([](IEvCall* ev) { ev->EvUserAnswer(5, "t", 4); });
    Inject([](IEvCall* ev) { ev->EvUserHook(5, "a", 1, "t", "13912345678", "s", "n", "OK", "1", 0, 0, 1); });
    EXPECT_EQ(SessionState(id), -1);
    // The hang-up has been handled by now and the session is gone. The log line below gives the
    // reason, so the empty list does not just mean that a ticket is late.
    EXPECT_TRUE(serverSink->Tickets().empty());
    EXPECT_NE(LogText().find("快拨呼叫不产生话单"), std::string::npos);
}

TEST_F(Engine, AnIncomingCallFromTheSeatItselfOpensNothing)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    // Caller and called number are the same here. The engine takes this for a call from the seat
    // to itself and makes no lookup, no window and no session.
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075526012345", "t", "075526012345", "corp", 55, 1); });
    EXPECT_TRUE(ui->Windows().empty());
    EXPECT_TRUE(serverSink->Queries().empty());
    EXPECT_EQ(Sessions().size(), 1u);
    EXPECT_NE(LogText().find("[QPKernel]呼叫自己不弹屏。"), std::string::npos);
}

TEST_F(Engine, AnUnknownCallerIsShownAsAStrangerAfterTwoLookups)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075512345678", "2024-05-01 10:00:00", "075526012345", "corp", 55, 1); });
    ASSERT_TRUE(ui->calls.WaitFor("OpenSCall(2)"));
    auto queries = serverSink->Queries();
    ASSERT_EQ(queries.size(), 2u);
    // The first lookup uses the number as the platform sent it, with country and area left empty.
    // When nobody is found, the second one uses it split up: 075512345678 becomes 86, 0755 and
    // 12345678.
    EXPECT_EQ(queries[0], "1:--075512345678");
    EXPECT_EQ(queries[1], "1:86-0755-12345678");
    EXPECT_EQ(account->areaAsked, 1);

    auto w = ui->Windows().at(0);
    ASSERT_EQ(w.parties.size(), 2u);
    EXPECT_EQ(w.makeType, 0);
    // The window gets the session id in this field, and tests read it from there to follow the
    // incoming call.
    const LONG id = w.reserved;
    EXPECT_GT(id, 0);
    // Party 0 is the seat with the number given at the login; party 1 is the caller.
    EXPECT_EQ(w.parties[0].who, 0u);
    EXPECT_EQ(w.parties[0].phone, seatNumber);
    EXPECT_EQ(w.parties[1].who, 1u);
    EXPECT_EQ(w.parties[1].name, L"未命名");
    EXPECT_EQ(w.parties[1].department, L"陌生人");
    EXPECT_EQ(w.parties[1].contactType, 0);
    EXPECT_EQ(w.parties[1].area, "0755");
    EXPECT_EQ(w.parties[1].phone, "12345678");

    EXPECT_EQ(SessionState(id), 1);
    EXPECT_TRUE(callSink->lines.WaitFor(vl::FormatA("SE(%d,1,14,0,-)", id)));
    EXPECT_TRUE(callSink->lines.WaitFor(vl::FormatA("OE(0,1,%d,55)", id)));
    CALL_TICKET detail;
    EXPECT_EQ(S_OK, engine->GetSessionDetailInfo(id, &detail));
    EXPECT_EQ(detail.llOrgId, 0);
    EXPECT_EQ(detail.uContactPersonID, 0u);
    EXPECT_EQ(detail.cDirect, 'I');
    // The session keeps the caller's number whole, as it was received, although the window shows
    // it split into area and number.
    EXPECT_STREQ(detail.Phone.pstrPhone, "075512345678");
    EXPECT_STREQ(detail.pstrOutPhone, "075526012345");
}

TEST_F(Engine, TheCallersAreaCodeComesFromTheAccountServiceWhenThereIsOne)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    account->defaultArea = L"0591";
    // The number has no area code of its own, so the service's 0591 has to fill it in for the
    // second lookup.
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "26012345", "t", "075526012345", "corp", 55, 1); });
    // Without the service the last area code stays in use.
    accountReg.reset();
    Inject([](IEvCall* ev) { ev->EvUserIncoming(8, "26012346", "t", "075526012345", "corp", 56, 1); });
    // One line comes from setting up the windows at the start and one from each of the two calls.
    ASSERT_TRUE(ui->calls.WaitForCount(3));
    auto queries = serverSink->Queries();
    // Each unknown caller is looked up twice, so entries 1 and 3 are the second tries, the ones
    // with the area code.
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[1], "1:86-0591-26012345");
    EXPECT_EQ(queries[3], "1:86-0591-26012346");
    EXPECT_EQ(account->areaAsked, 1);
}

TEST_F(Engine, AKnownCallerIsShownWithTheContactsDefaultPhone)
{
    // The last value of a contact is the index of the default phone. Here 1 picks the second of
    // two phones; the 7 of the next contact lies outside its list of one.
    serverSink->contacts.push_back(
        {"075512345678", 5, 42, 1, L"李四", L"销售部", {"13700000000", "075512345678"}, 1});
    serverSink->contacts.push_back({"075587654321", 5, 43, 1, L"赵六", L"", {"13600000000"}, 7});
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075512345678", "t", "075526012345", "corp", 55, 1); });
    Inject([](IEvCall* ev) { ev->EvUserIncoming(8, "075587654321", "t", "075526012345", "corp", 56, 1); });
    ASSERT_TRUE(ui->calls.WaitForCount(3));
    EXPECT_EQ(serverSink->Queries().size(), 2u); // one each: found at once

    auto windows = ui->Windows();
    ASSERT_EQ(windows.size(), 2u);
    const PartyCopy& p = windows[0].parties.at(1);
    EXPECT_EQ(p.name, L"李四");
    EXPECT_EQ(p.department, L"销售部");
    EXPECT_EQ(p.contactId, 42u);
    EXPECT_EQ(p.orgId, 5);
    EXPECT_EQ(p.phoneCount, 2);
    // Default index 1 leads to the second phone in the list, which is the number the call came
    // from.
    EXPECT_EQ(p.phone, "075512345678");
    // A default index that names no phone keeps the caller's number.
    const PartyCopy& q = windows[1].parties.at(1);
    EXPECT_EQ(q.name, L"赵六");
    EXPECT_EQ(q.phone, "075587654321");
    EXPECT_EQ(q.phoneType, 6);

    // The second incoming call leaves the first one current.
    std::vector<std::string> markers;
    auto all = Sessions(&markers);
    // Four records: the seat, the two calls, and the current session repeated under its marker.
    // There is no conference record, as neither call belongs to one.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(markers[3], "pCurrent");
    EXPECT_EQ(all[3].nSessionID, windows[0].reserved);
    CALL_TICKET detail;
    ASSERT_EQ(S_OK, engine->GetSessionDetailInfo(windows[0].reserved, &detail));
    // The contact found by the lookup is kept with the session, so it can be asked for after the
    // window has opened.
    EXPECT_EQ(detail.uContactPersonID, 42u);
    EXPECT_EQ(detail.llOrgId, 5);
    EXPECT_STREQ(detail.pstrContactPersonName, L"李四");
}

TEST_F(Engine, AnIncomingCallWithAKnownCallIdReplacesTheOldSession)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075512345678", "t", "075526012345", "corp", 55, 1); });
    // The platform uses call id 7 again although the first session with it still exists. The new
    // call gets its own window and session, and the old session is dropped so that later events
    // for 7 have one target.
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075512345679", "t", "075526012345", "corp", 56, 1); });
    ASSERT_TRUE(ui->calls.WaitForCount(3));
    auto windows = ui->Windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(SessionState(windows[0].reserved), -1);
    EXPECT_EQ(SessionState(windows[1].reserved), 1);
}

TEST_F(Engine, LoginConflictAndIVRNews)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    Talking("13912345678", 5);
    // The news of the voice menu ends the running call as well: only the seat stays in the list.
    Inject([](IEvCall* ev) { ev->EvIVRStateChange(true); });
    EXPECT_EQ(State(), eQPEngineIVRInUse);
    EXPECT_TRUE(serverSink->lines.WaitFor("SV(1,2,7,-)"));
    EXPECT_TRUE(callSink->lines.WaitFor("OE(1,33,7,-)"));
    EXPECT_EQ(Sessions().size(), 1u);
    // When the menu is free again the engine returns to connected without a new login.
    Inject([](IEvCall* ev) { ev->EvIVRStateChange(false); });
    EXPECT_EQ(State(), eQPEngineConnected);

    Talking("13912345678", 6);
    Inject([](IEvCall* ev) { ev->EvLoginConflict(); });
    EXPECT_EQ(State(), eQPEngineLoginConflict);
    EXPECT_TRUE(serverSink->lines.WaitFor("SV(1,4,6,-)"));
    EXPECT_TRUE(callSink->lines.WaitFor("OE(1,31,0,-)"));
    EXPECT_TRUE(ui->calls.WaitFor("CloseSCallUI"));
    EXPECT_EQ(Sessions().size(), 1u);
}

TEST_F(Engine, AFailedDialOfOneMemberDialsTheNext)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    LONG ids[3] = {NewSession(), NewSession(), NewSession()};
    const char* numbers[3] = {"13911111111", "13922222222", "13933333333"};
    PHONE_INFO phones[3];
    MAKE_CALL_INFO infos[3];
    for (int i = 0; i < 3; ++i) {
        phones[i] = Phone(nullptr, nullptr, numbers[i]);
        infos[i].iSessionID = ids[i];
        infos[i].uMaxDur = 60;
        infos[i].pPhone = &phones[i];
    }
    MAKE_CALL_ARRAY call;
    call.iMakeType = 1;
    call.nMakeCallCount = 3;
    call.pMakeCallInfo = infos;
    // Replies for one operation are used in the order they are queued, so these go to members 1, 2
    // and 3. The join has a queue of its own, with conference id 9001 as its last value.
    Fake()->Script("IDialUser", FakeReply {0, 1, 1, 1, 501});
    Fake()->Script("IDialUser", FakeReply {0, 2}); // the platform refuses member 2
    Fake()->Script("IDialUser", FakeReply {0, 1, 3, 1, 503});
    Fake()->Script("IUserJoinConf", FakeReply {0, 1, 6, 0, 0, 9001});
    // All three members are handed over at once, but the engine dials just the first. The others
    // follow from the events below.
    ASSERT_EQ(S_OK, engine->StartDial(call));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", ids[0])));

    // The seat answers, then member 1: it joins the conference and member 2 is dialled.
    Inject([](IEvCall* ev) { ev->EvSeatAnswer("t", 4, ""); });
    Inject([](IEvCall* ev) { ev->EvUserAnswer(1, "t", 4); });
    // The platform's 2 is a refusal. It is reported for member 2, and the engine goes on to member
    // 3 without a further event.
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,2,4)", ids[1])));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", ids[2])));
    auto dials = CallsOf("IDialUser");
    ASSERT_EQ(dials.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dials[size_t(i)].find(numbers[i]), std::string::npos) << dials[size_t(i)];
    EXPECT_EQ(CallsOf("IUserJoinConf"), std::vector<std::string> {"IUserJoinConf(1)"});
    // After the join the window is told the conference id 9001, not the record id 501 from the
    // dial.
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("OE(0,1,%d,9001)", ids[0])));
    // State 6 is a member in the conference, 0 is the refused member, back to not dialled, and 1
    // is the member whose dial was accepted and who has not answered yet.
    EXPECT_EQ(SessionState(ids[0]), 6);
    EXPECT_EQ(SessionState(ids[1]), 0);
    EXPECT_EQ(SessionState(ids[2]), 1);
}

// The platform may report a member in the conference before the engine has its join answer:
// the answer's conference id still goes with the member, whose hang-up gives its ticket.
TEST_F(Engine, AMemberReportedInTheConferenceBeforeItsJoinAnswerKeepsItsTicket)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    const LONG id = NewSession();
    Fake()->Script("IDialUser", FakeReply {0, 1, 1, 1, 501});
    Fake()->Script("IUserJoinConf", FakeReply {0, 1, 6, 0, 0, 9001});
    ASSERT_EQ(S_OK, Dial(id, "13911111111", 1));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", id)));

    // The join waits for its answer while the platform reports the member in the conference.
    Fake()->Hold(true, "IUserJoinConf");
    // The count is taken before the events, so that one more call than this is the join they set
    // off.
    const size_t before = Fake()->Calls().size();
    Inject([](IEvCall* ev) { ev->EvSeatAnswer("t", 4, ""); });
    Inject([](IEvCall* ev) { ev->EvUserAnswer(1, "t", 4); });
    ASSERT_TRUE(Fake()->WaitForCalls(before + 1, kWaitMs));
    ASSERT_EQ(CallsOf("IUserJoinConf").size(), 1u);
    Inject([](IEvCall* ev) { ev->EvUserStateChange(1, 6, 0); });
    EXPECT_EQ(SessionState(id), 6);
    Fake()->Hold(false);
    // The join's answer is handled before the hang-up is injected. The order under test is
    // conference report first, answer second, hang-up last.
    Drain();

    Inject([](IEvCall* ev) {
        ev->EvUserHook(1, "xrc01", 1, "t", "13911111111", "075526012345", "8001", "normal", "20", 0, 1, 501);
    });
    ASSERT_TRUE(serverSink->lines.WaitFor("Ticket"));
    const auto tickets = serverSink->Tickets();
    ASSERT_EQ(tickets.size(), 1u);
    // The hang-up event carries no conference id. The 9001 can have come only from the join answer
    // that arrived after the report.
    EXPECT_EQ(tickets[0].confId, 9001);
    EXPECT_EQ(tickets[0].rid, 501u);
}

// The multi-party window dials the next member as soon as the first one's join is answered;
// the platform's report of that member in the conference, coming later, must not dial the next
// member a second time while its first dial is still waiting for the platform.
TEST_F(Engine, AMembersLateConferenceReportDoesNotDialTheNextMemberAgain)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    const LONG first = NewSession(), second = NewSession();
    Fake()->Script("IDialUser", FakeReply {0, 1, 1, 1, 501});
    Fake()->Script("IDialUser", FakeReply {0, 1, 2, 1, 502});
    Fake()->Script("IUserJoinConf", FakeReply {0, 1, 6, 0, 0, 9001});
    ASSERT_EQ(S_OK, Dial(first, "13911111111", 1));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", first)));
    Inject([](IEvCall* ev) { ev->EvSeatAnswer("t", 4, ""); });
    Inject([](IEvCall* ev) { ev->EvUserAnswer(1, "t", 4); });
    // Action 15 is the join: its answer has been handled, and member 1 is in the conference before
    // the second dial starts.
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,15)", first)));
    EXPECT_EQ(SessionState(first), 6);

    // The window dials the second member; the platform has not answered that dial yet when it
    // reports the first member in the conference.
    Fake()->Hold(true, "IDialUser");
    const size_t before = Fake()->Calls().size();
    ASSERT_EQ(S_OK, Dial(second, "13922222222", 1));
    // The dial has to be inside the library, and unanswered, when the report comes; this wait
    // makes sure of it.
    ASSERT_TRUE(Fake()->WaitForCalls(before + 1, kWaitMs));
    Inject([](IEvCall* ev) { ev->EvUserStateChange(1, 6, 0); });
    Fake()->Hold(false);
    // A wrongly repeated dial would be queued ahead of Drain's marker, so it would show up in the
    // count that follows.
    Drain();

    const auto dials = CallsOf("IDialUser");
    ASSERT_EQ(dials.size(), 2u) << "the second member is dialled once";
    EXPECT_NE(dials[1].find("13922222222"), std::string::npos) << dials[1];
    // Its dial's answer gave it its call: the platform's events for that call reach it.
    EXPECT_EQ(SessionState(second), 1);
    Inject([](IEvCall* ev) { ev->EvUserAnswer(2, "t", 4); });
    EXPECT_TRUE(callSink->lines.WaitFor(vl::FormatA("SE(%d,4,21,0,-)", second)));
}

// ---- relays and odds --------------------------------------------------------------------------------

TEST_F(Engine, RelaysReachTheHostWithTheirArguments)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    PHONE_INFO user = Phone(nullptr, nullptr, "13912345678");
    LONG maxDur = 0;
    VARIANT_BOOL enough = VARIANT_FALSE;
    EXPECT_EQ(S_OK, engine->IsEnoughMoney(&user, &maxDur, &enough, 9));
    // The host is asked with the seat's number first, which the engine adds itself; the caller of
    // the method passes just the user's phone.
    EXPECT_TRUE(serverSink->lines.Has("IsEnoughMoney(13800000000,13912345678,9)"));
    EXPECT_EQ(maxDur, 3600);
    EXPECT_EQ(enough, VARIANT_TRUE);

    LPWSTR locate = nullptr;
    EXPECT_EQ(S_OK, engine->QueryLocateFromPhone(&user, &locate, 0));
    ASSERT_NE(locate, nullptr);
    EXPECT_STREQ(locate, L"广东深圳");
    // The returned text belongs to the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(locate);
    EXPECT_NE(LogText().find("查询号码归属地:广东深圳"), std::string::npos);

    EXPECT_EQ(S_FALSE, engine->DisplayUserDetail()); // the host's answer comes back
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 3;
    EXPECT_EQ(S_OK, engine->SendQPUIMessage(12, &v, 4));
    // The variant arrives with its type intact: VT_I4 has the value 3.
    EXPECT_TRUE(callSink->lines.Has("OE(3,12,4,vt3)"));
    EXPECT_EQ(S_OK, engine->SendCBMessage(13, &v, 5));
    EXPECT_TRUE(serverSink->lines.Has("SV(2,13,5,-)"));

    // The preset 9 makes it visible that the engine writes the 0 itself.
    ULONG speed = 9;
    EXPECT_EQ(S_OK, engine->GetNetSpeek(const_cast<char*>("127.0.0.1"), 80, &speed));
    EXPECT_EQ(speed, 0u);
}

TEST_F(Engine, LineUseCountsSessionsTheSeatAndTheWindows)
{
    LONG used = -1;
    INT any = -1;
    EXPECT_EQ(S_OK, engine->IsLineUsed(&used, &any));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(any, 0);
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    EXPECT_EQ(S_OK, engine->IsLineUsed(&used, &any));
    // Being logged in is not enough: the seat is in the session list but idle, so nothing counts
    // as used.
    EXPECT_EQ(any, 0);
    ui->displayState = 1;
    EXPECT_EQ(S_OK, engine->IsLineUsed(&used, &any));
    // An open call window sets the general flag while the number of used lines stays 0. The two
    // outputs therefore have to be read separately.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(any, 1);
    ui->displayState = 0;
    Dialled("13912345678", 5);
    EXPECT_EQ(S_OK, engine->IsLineUsed(&used, &any));
    EXPECT_EQ(used, 1);
    EXPECT_EQ(any, 1);
}

TEST_F(Engine, TheDayLogAndItsFolder)
{
    EXPECT_EQ(S_FALSE, engine->SetLogPath(nullptr));
    EXPECT_EQ(S_FALSE, engine->SetLogPath(const_cast<char*>("")));
    // The limit lies between 259 and 260 characters, which leaves room for the terminating zero in
    // a buffer of 260.
    std::string tooLong(260, 'a');
    EXPECT_EQ(S_FALSE, engine->SetLogPath(tooLong.data()));
    std::string longest(259, 'a');
    EXPECT_EQ(S_OK, engine->SetLogPath(longest.data()));

    engine->SwitchCallingParty(Phone("86", "0755", "13811112222"));
    SYSTEMTIME t;
    GetLocalTime(&t);
    const std::string path = engine->LogFilePath();
    // The day log is named after the local date and is still in logFolder, even though another
    // path has just been accepted.
    EXPECT_EQ(path, logFolder + "/" + vl::FormatA("QPK_%04d%02d%02d.txt", t.wYear, t.wMonth, t.wDay));
    const std::string text = LogText();
    // A ctime stamp, the thread, the text, CR LF.
    ASSERT_GT(text.size(), 26u);
    // A ctime stamp is 24 characters and a line feed. The feed is at index 24, and the thread part
    // starts at 25.
    EXPECT_EQ(text[24], '\n');
    EXPECT_EQ(text.compare(25, 12, " ThreadId:0x"), 0);
    EXPECT_NE(text.find(" 切换接听话机:13811112222\r\n"), std::string::npos);
}

TEST_F(Engine, BadRecordsAreRefused)
{
    VARIANT none;
    EXPECT_EQ(S_FALSE, engine->ProcessActionResponse(&none));
    EXPECT_EQ(S_FALSE, engine->ProcessEvent(nullptr));
    qpk::QP_EVENT e;
    e.kind = 0;
    VARIANT wrong = vl::com::ByRefVariant(&e);
    // The record is well formed as a variant but has the kind of an action result, so it is
    // refused as an event.
    EXPECT_EQ(S_FALSE, engine->ProcessEvent(&wrong));
    EXPECT_EQ(S_FALSE, engine->GetSessionDetailInfo(0, nullptr));
}

// ---- soundness: nothing is delivered under the engine lock ----------------------------------------------

TEST_F(Engine, SinksMayWaitForOtherThreadsThatUseTheEngine)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    // A call window that, on news of the engine, waits for its own thread to ask the engine
    // something: possible only if the news does not come under the engine lock.
    class WaitingSink : public CComObjectRootEx<CComMultiThreadModel>, public _IQPCallEvents {
    public:
        BEGIN_COM_MAP(WaitingSink)
            COM_INTERFACE_ENTRY(_IQPCallEvents)
        END_COM_MAP()
        qpk::CQPEngine* engine = nullptr;
        // The counters are atomic because news reaches the sink from different threads, the action
        // thread and the one that injects an event.
        std::atomic<int> answered {0}, timedOut {0};
        HRESULT OnActionReturn(LONG, LONG, USHORT, LONG) override { return Ask(); }
        HRESULT OnStateEvent(LONG, SHORT, LONG, LONG, VARIANT*) override { return Ask(); }
        HRESULT OnOtherEvent(ULONG, ULONG, LONG, VARIANT*) override { return Ask(); }
        // Has another thread call the engine and waits up to two seconds for it. If the news were
        // delivered with the engine lock held, that thread could not get on while the sink waits,
        // and the try would count as timed out.
        HRESULT Ask()
        {
            auto done = std::async(std::launch::async, [this] {
                LONG free = 0;
                engine->GetFreeLine(&free);
            });
            if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
                ++answered;
            else
                ++timedOut;
            return S_OK;
        }
    };
    auto* sink = NewObject<WaitingSink>();
    // This is a plain pointer without a reference. It holds because the sink is unadvised before
    // the fixture lets the engine go.
    sink->engine = engine;
    DWORD cookie = 0;
    // The sink is added beside the fixture's own, so callSink goes on recording and Dialled can
    // still wait for its line.
    ASSERT_EQ(S_OK, AtlAdvise(engine->GetUnknown(), sink->GetUnknown(), DIID__IQPCallEvents, &cookie));
    // Contact lookups too: the host answers only after its own thread asked the engine.
    serverSink->beforeAnswer = [sink] { sink->Ask(); };
    Dialled("13912345678", 5);
    Inject([](IEvCall* ev) { ev->EvUserIncoming(7, "075512345678", "t", "075526012345", "corp", 55, 1); });
    // The window opens after both lookups, so by now the host's answers have run through Ask as
    // well.
    ASSERT_TRUE(ui->calls.WaitFor("OpenSCall(2)"));
    AtlUnadvise(engine->GetUnknown(), DIID__IQPCallEvents, cookie);
    // The callback holds the bare sink pointer, so it is cleared before the sink is released.
    serverSink->beforeAnswer = nullptr;
    EXPECT_EQ(serverSink->Queries().size(), 2u);
    EXPECT_GT(sink->answered, 2);
    EXPECT_EQ(sink->timedOut, 0);
    sink->Release();
}

// ---- the registered class ------------------------------------------------------------------------------

TEST(EngineClass, CreatedByItsClassIdWithAllItsInterfaces)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The pointers live in an inner block so that they are released before CoUninitialize. The
        // test does not use the fixture and has to do both COM calls itself.
        CComPtr<IQPServer> server;
        ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_QPEngine, &server));
        SHORT state = 0;
        EXPECT_EQ(S_OK, server->GetQPEngineState(&state));
        EXPECT_EQ(state, eQPEngineStopped);
        CComPtr<IQPCall> call;
        CComPtr<IContactPerson> contacts;
        CComPtr<IUserInfor> user;
        CComPtr<IQPProtoStub> stub;
        CComPtr<IQPMonitor> monitor;
        CComPtr<ISupportErrorInfo> errors;
        EXPECT_EQ(S_OK, server->QueryInterface(&call));
        EXPECT_EQ(S_OK, server->QueryInterface(&contacts));
        EXPECT_EQ(S_OK, server->QueryInterface(&user));
        EXPECT_EQ(S_OK, server->QueryInterface(&stub));
        EXPECT_EQ(S_OK, server->QueryInterface(&monitor));
        ASSERT_EQ(S_OK, server->QueryInterface(&errors));
        EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IQPMonitor));
        CComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(S_OK, server->QueryInterface(&cpc));
        CComPtr<IConnectionPoint> a, b;
        EXPECT_EQ(S_OK, cpc->FindConnectionPoint(DIID__IQPServerEvents, &a));
        EXPECT_EQ(S_OK, cpc->FindConnectionPoint(DIID__IQPCallEvents, &b));
        CLSID byName {};
        // The name registered for the class has to lead to the same class id that created the
        // object above.
        EXPECT_EQ(S_OK, CLSIDFromProgID(L"QPKernel.QPEngine", &byName));
        EXPECT_EQ(byName, CLSID_QPEngine);
    }
    CoUninitialize();
}

} // namespace

namespace {

// The platform's duration field is 16 bits: a longer limit saturates instead of wrapping.
TEST_F(Engine, ALongDurationLimitSaturatesInTheDial)
{
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    // Cut down to 16 bits, 72000 would become 6464 and 65536 would become 0, far too short a limit
    // or a different one. Both are sent as 65535, and so is -1, while 0 passes unchanged. The 0 at
    // the end of each text is the dial type.
    const struct {
        LONG seconds;
        const char* field;
    } cases[] = {{72000, ",65535,0)"}, {65536, ",65535,0)"}, {65535, ",65535,0)"}, {3600, ",3600,0)"}, {0, ",0,0)"},
        {-1, ",65535,0)"}};
    size_t n = 0;
    for (const auto& c : cases) {
        LONG id = NewSession();
        PHONE_INFO phone = Phone(nullptr, nullptr, "13912345678");
        MAKE_CALL_INFO info;
        info.iSessionID = id;
        info.uMaxDur = c.seconds;
        info.pPhone = &phone;
        MAKE_CALL_ARRAY a;
        a.nMakeCallCount = 1;
        a.pMakeCallInfo = &info;
        // Each round has its own call id, from 10 to 15. A repeated id would make the engine drop
        // the earlier session as a conflict.
        Fake()->Script("IDialUser", FakeReply {0, 1, USHORT(10 + n), 1, ULONG(2000 + n)});
        ASSERT_EQ(S_OK, engine->StartDial(a));
        ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", id)));
        auto dials = CallsOf("IDialUser");
        ASSERT_EQ(++n, dials.size());
        EXPECT_NE(dials.back().find(c.field), std::string::npos) << c.seconds << ": " << dials.back();
        // There are six rounds and five lines, so each call is hung up before the next session is
        // asked for.
        engine->Hook(id);
    }
}

} // namespace

namespace {

using namespace qpktest;

// A broken link (event 32) or a login elsewhere (event 31) ends every call without a hang-up
// from the platform; the calls it had taken still give their tickets, once.
TEST_F(Engine, CallsCutByALostLinkGiveTheirTicketsOnce)
{
    const struct {
        const char* name;
        // The event that cuts the calls, injected like any other platform event.
        std::function<void(IEvCall*)> cut;
        std::string news; // the host's server event for it
    } cases[] = {
        {"link lost", [](IEvCall* ev) { ev->EvNetInterrupt("gone"); }, "SV(1,3,8,-)"},
        {"login elsewhere", [](IEvCall* ev) { ev->EvLoginConflict(); }, "SV(1,4,6,-)"},
    };
    Connect();
    ASSERT_TRUE(WaitForState(eQPEngineConnected));
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serverSink->lines.Clear();
        // A quick-dial call in conversation, an ordinary one talking for 75 s, a session the
        // platform never took, and a call it took that was never answered.
        LONG quick = Dialled("13700000001", 7, 1);
        Inject([](IEvCall* ev) { ev->EvUserAnswer(7, "2024-05-01 08:59:00", 4); });
        ASSERT_EQ(SessionState(quick), 4);
        Talking("13912345678", 5);
        // The clock moves on after the answer and before the last dial: the talking call gets 75
        // seconds, and the unanswered one gets "0".
        now += 75;
        NewSession();
        Dialled("13800138000", 6);

        Inject(c.cut);
        ASSERT_TRUE(serverSink->lines.WaitFor(c.news));
        auto tickets = serverSink->Tickets();
        // Four sessions are cut and two tickets come: the quick-dial call and the session never
        // dialled give none. The sink's tickets pile up over both rounds, so `before` marks where
        // this round's start.
        ASSERT_EQ(tickets.size(), before + 2);
        const TicketCopy& talked = tickets[before];
        const TicketCopy& unanswered = tickets[before + 1];
        EXPECT_EQ(talked.description, "NetInterrupt");
        // No hang-up event has brought a duration, so the engine works it out from its own clock.
        // The begin time is the one from the answer event.
        EXPECT_EQ(talked.callDur, "75");
        EXPECT_EQ(talked.beginTime, "2024-05-01 09:00:00");
        EXPECT_NE((talked.area + talked.phone).find("13912345678"), std::string::npos);
        EXPECT_EQ(talked.direct, 'O');
        EXPECT_EQ(unanswered.description, "NetInterrupt");
        EXPECT_EQ(unanswered.callDur, "0");
        EXPECT_NE((unanswered.area + unanswered.phone).find("13800138000"), std::string::npos);
        EXPECT_EQ(Sessions().size(), 1u); // the seat only
        before = tickets.size();

        // Back on line, the platform's late hang-ups find no session and give no ticket.
        serverSink->lines.Clear();
        LONG result = -1;
        ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
        ASSERT_TRUE(WaitForState(eQPEngineConnected));
        // The lines were cleared before the new login, so this one can only come from it and not
        // from an earlier round.
        ASSERT_TRUE(serverSink->lines.WaitFor("SV(1,1,1,seat01)"));
        for (int id : {5, 6, 7})
            Inject([id](IEvCall* ev) {
                // With a live session this event would give a ticket, as in the tests above. The
                // sessions for 5, 6 and 7 went when the link was cut, so the ticket count must not
                // change.
                ev->EvUserHook(USHORT(id), "xrc01", 1, "2024-05-01 09:00:00", "13912345678", "075526012345", "8001", "OK",
                    "80", 0, 0, 4242);
            });
        Inject([](IEvCall* ev) { ev->EvSeatHook("2024-05-01 09:01:20", 1, "OK", 8); });
        EXPECT_EQ(serverSink->Tickets().size(), before);
    }
    EXPECT_NE(LogText().find("快拨呼叫不产生话单"), std::string::npos);
}

} // namespace
