// The quick-dial roads through the real stack: the web client against the web double, the
// database server on the test's own folder, the server's end through the server itself, and
// for the call the service manager, the telephony engine and the call-control library against
// the access double, with the demo's call-window stand-in as the call-window server.
#include "qd_fakes.h"

#include "DialFlow.h"
#include "VLQuickDialUI_i.h"

#include "common/fake_call_window.h"
#include "RoadContext.h"

#include "common/double_process.h"
#include "road_support.h"
#include "common/web_double_client.h"

#include "net/http.h"
#include "win/codepage.h"

#include <ctime>

namespace {

using namespace qdtest;
using namespace vlqd;

// The web double's control pages for held requests.
std::string WebControl(vltest::WebDouble& web, const std::string& method, const std::string& path)
{
    // The double builds the URL from the path, so its port stays out of the tests. The ten seconds
    // bound the whole exchange. Callers get the body alone and cannot see the status.
    vl::net::HttpRequest request;
    request.method = method;
    request.url = web.Url(path);
    request.totalTimeout = std::chrono::seconds(10);
    return vl::net::Send(request).body;
}

int Held(vltest::WebDouble& web)
{
    // The count is the number behind the first colon, so a body such as {"held": 1} gives 1, as
    // atoi skips the blank. Without a colon the result is -1, which cannot be mistaken for a
    // count.
    std::string body = WebControl(web, "GET", "/__held");
    auto colon = body.find(':');
    return colon == std::string::npos ? -1 : std::atoi(body.c_str() + colon + 1);
}

std::vector<vltest::RecordedRequest> RequestsTo(vltest::WebDouble& web, const std::string& page)
{
    // The page is matched with its leading slash and its ".do", so a longer page name that merely
    // ends the same way is not taken. The matches keep the order of the double's record, on which
    // the tests that index posts[0] and posts[1] rely.
    std::vector<vltest::RecordedRequest> out;
    for (auto& r : web.Requests())
        if (r.path.find("/" + page + ".do") != std::string::npos)
            out.push_back(r);
    return out;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    // The wait has to pump: the notices of the task data reach the spies as window messages, which
    // a plain sleep would leave in the queue.
    return vl::mfc::test::PumpUntil(done, ms);
}

// Pumps until the key's window received the message.
bool WaitForMessage(Spies& spies, int key, UINT msg, int ms = 10000)
{
    return WaitFor([&] {
        // The key's whole log is searched, so a message received before the call ends the wait at
        // once. Clear the spies first when a fresh message is meant.
        for (auto& r : spies.For(key))
            if (r.msg == msg)
                return true;
        return false;
    }, ms);
}

// The number lists form an array and are handed out one per request, whichever task asks: the
// first asker gets 12, 15 and 20, the second 30 and 31. The order of the fetches therefore decides
// which task owns which numbers.
const char* kTwoTasks = R"({
  "getTaskList": {"body": {"result": 1, "data": [
    {"taskId": 11, "taskName": "九月回访", "createUserName": "王芳", "createTime": "2015-09-01 09:00:00",
     "isPublic": 1, "totalPhoneNum": 120, "totalMemberNum": 3},
    {"taskId": 12, "taskName": "新客户", "createUserName": "李雷", "createTime": "2015-09-15 14:30:00",
     "isPublic": 0, "totalPhoneNum": 40, "totalMemberNum": 1}]}},
  "getPhoneList": [
    {"body": {"result": 1, "datacount": 3, "data": [{"phoneId": 12, "batchId": 7, "userName": "张三", "phoneNo": "13800000012", "desc": "", "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1},
       {"phoneId": 15, "batchId": 7, "userName": "张三", "phoneNo": "13800000015", "desc": "", "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1}, {"phoneId": 20, "batchId": 7, "userName": "张三", "phoneNo": "13800000020", "desc": "", "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1}]}},
    {"body": {"result": 1, "datacount": 2, "data": [{"phoneId": 30, "batchId": 7, "userName": "张三", "phoneNo": "13800000030", "desc": "", "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1},
       {"phoneId": 31, "batchId": 7, "userName": "张三", "phoneNo": "13800000031", "desc": "", "province": "广东", "city": "深圳", "channel": 2, "phoneType": 1, "isPublic": 1}]}}]
})";

// Drives the task data directly, without the COM server. Requests are checked at the web double,
// notices at the spies, which share the fake clock with the data.
class QuickDialWeb : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = std::make_unique<CQuickDialData>();
        data->SetClock(clock);
        data->Init();
        data->SetHttpInfo(L"127.0.0.1", USHORT(web.Port()));
        // The spies are registered before a test sets a user, so the notices of the first task
        // list already find their windows.
        spies.RegisterWith(*data);
    }
    void TearDown() override
    {
        // Held answers are let go first, since a worker still waiting for one could keep Shutdown
        // waiting too.
        WebControl(web, "POST", "/__release");
        data->Shutdown();
        data.reset();
    }
    // The user 1001 of org 2001 with tasks 11 and 12, each holding undialled numbers.
    void WorkWithTwoTasks()
    {
        // The script has to be in place before SetUserInfo, which is what sends the request for
        // the task list.
        web.Script(kTwoTasks);
        data->SetUserInfo(1001, 2001);
        ASSERT_TRUE(WaitFor([&] { return data->GetTaskList().size() == 2; }));
        // cache order: 12 (newer), then 11; each gets the next scripted list
        FetchNumbers(12);
        // The second call is served from the cache. Being handed out does not make 12 dialled: it
        // is still among the numbers returned on a switch.
        ASSERT_EQ(data->GetNextPhoneInfo(12, 0).phoneid, 12u);
        FetchNumbers(11);
        ASSERT_EQ(data->GetNextPhoneInfo(11, 0).phoneid, 30u);
        // Marks 30, so that task 11 keeps just 31 undialled while task 12 keeps 12, 15 and 20. A
        // return that ignored the mark would show up as "30,31".
        data->SetPhoneIsConnected(11, 30, 0);
        // With no request left in flight, a test may reset the double's record and count from
        // zero.
        ASSERT_TRUE(data->WaitWorkersIdle(10000));
    }
    // One request for the task's undialled numbers, waited for.
    void FetchNumbers(int task)
    {
        // An older update message would end the wait below too early, hence the clearing.
        spies.Clear();
        // Works only while the task has no undialled number in the cache: the call then gives
        // phone id 0 and starts the request, and the message tells that the answer can be read.
        ASSERT_EQ(data->GetNextPhoneInfo(task, 0).phoneid, 0u);
        ASSERT_TRUE(WaitForMessage(spies, QD_KEY_DIAL_UNDIAL, WM_QD_UPDATE_PHONE_INFO));
    }

    // Members are destroyed from the bottom up, so the data goes before the spies it notifies and
    // before the double it talks to.
    vltest::WebDouble web;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Spies spies {clock.get()};
    std::unique_ptr<CQuickDialData> data;
};

TEST_F(QuickDialWeb, ASwitchReturnsTheUndialledNumbersWithTheOldIds)
{
    WorkWithTwoTasks();
    // Drops the requests made while filling the cache, so the counts below belong to the switch
    // alone.
    web.Reset();
    data->SetUserInfo(1001, 2002);
    EXPECT_TRUE(data->GetTaskList().empty()); // cleared at once
    ASSERT_TRUE(data->WaitWorkersIdle(10000));
    auto posts = RequestsTo(web, "phoneCollection");
    ASSERT_EQ(posts.size(), 2u);
    // The numbers go back under org 2001, from which they were taken, although the data already
    // works for 2002. One request carries the three ids of a task, joined by commas.
    EXPECT_NE(posts[0].path.find("taskId=12&userId=1001&orgId=2001&phoneId=12,15,20"), std::string::npos)
        << posts[0].path;
    EXPECT_NE(posts[1].path.find("taskId=11&userId=1001&orgId=2001&phoneId=31"), std::string::npos) << posts[1].path;
    // the new org's task list is asked for after the recycling
    auto all = web.Requests();
    // Two returns and one task list. The list standing last is what proves the order, so the
    // complete record is checked here and not just one page.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2].path.find("getTaskList.do?orgId=2002&userId=1001"), std::string::npos) << all[2].path;

    // connected-only lists send nothing
    web.Script(kTwoTasks);
    FetchNumbers(12);
    for (UINT id : {12, 15, 20})
        data->SetPhoneIsConnected(12, int(id), 0);
    // All three numbers of the refilled list are marked now, which leaves nothing undialled to
    // give back.
    ASSERT_TRUE(data->WaitWorkersIdle(10000));
    web.Reset();
    // This time the user changes and the org stays.
    data->SetUserInfo(1002, 2002);
    ASSERT_TRUE(data->WaitWorkersIdle(10000));
    EXPECT_TRUE(RequestsTo(web, "phoneCollection").empty());
}

TEST_F(QuickDialWeb, ASwitchDoesNotWaitForTheService)
{
    WorkWithTwoTasks();
    // The double keeps back its answer to phoneCollection until it is released, which stands for a
    // slow service.
    web.Script(R"({"phoneCollection": {"hold": true, "body": {"result": 1}}})");
    data->SetUserInfo(1001, 2002);
    // the call has returned while the service still holds the first request
    EXPECT_TRUE(WaitFor([&] { return Held(web) == 1; }));
    // The second task's return is not sent while the first one is unanswered: the requests go out
    // one after the other.
    EXPECT_EQ(RequestsTo(web, "phoneCollection").size(), 1u);
    WebControl(web, "POST", "/__release");
    ASSERT_TRUE(data->WaitWorkersIdle(10000));
    // Both tasks have been returned, so holding the first answer delayed the second request
    // without losing it.
    EXPECT_EQ(RequestsTo(web, "phoneCollection").size(), 2u);
}

TEST_F(QuickDialWeb, ShutdownReturnsTheNumbersAndJoinsTheWorkers)
{
    WorkWithTwoTasks();
    web.Reset();
    data->Shutdown(5000);
    // Checked without any waiting: both requests must have reached the service by the time
    // Shutdown comes back.
    EXPECT_EQ(RequestsTo(web, "phoneCollection").size(), 2u);
    // after the shutdown nothing is asked any more
    data->GetNextPhoneInfo(99, 0);
    data->SetUserInfo(1003, 2003);
    // All pages are counted here, so a number list for task 99 or a task list for the new user
    // would raise the two to three.
    EXPECT_EQ(web.Requests().size(), 2u);
}

// A broken or refused answer leaves the cache as it was and posts nothing.
TEST_F(QuickDialWeb, BadAnswersOfTheServiceChangeNothing)
{
    WorkWithTwoTasks();
    ASSERT_TRUE(spies.WaitCount(0));
    // In turn: a server error, JSON cut off in the middle, a refusal by result 0, an entry without
    // its taskId, and a body that is no JSON. All but the first arrive without an error status, so
    // the content has to be checked as well.
    const char* faults[] = {
        R"({"status": 500, "body": "Internal Server Error"})",
        R"({"body": "{\"result\": 1, \"data\": [{\"taskId\": 13"})",
        R"({"body": {"result": 0, "data": []}})",
        R"({"body": {"result": 1, "data": [{"taskName": "no id"}]}})",
        R"({"body": "<html>not json</html>"})",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        web.Script(std::string(R"({"getTaskList": )") + fault + "}");
        // Messages still queued from the round before are drained into the log before it is
        // cleared, or they would be counted against this fault.
        Spies::Pump(20);
        spies.Clear();
        data->NewTask();
        ASSERT_TRUE(data->WaitWorkersIdle(10000));
        // Idle workers may have left a message in the queue; the extra pumping gives a wrong one
        // the chance to show.
        Spies::Pump(50);
        EXPECT_TRUE(spies.Log().empty()) << spies.Log().size();
        auto tasks = data->GetTaskList();
        ASSERT_EQ(tasks.size(), 2u);
        EXPECT_EQ(tasks[0].taskid, 12u);
        // The numbers survive along with the tasks: 12 is still undialled and comes straight from
        // the cache.
        EXPECT_EQ(data->GetNextPhoneInfo(12, 0).phoneid, 12u);
    }
    // the same for a number list: no number, no message
    web.Script(R"({"getPhoneList": {"status": 500, "body": ""}})");
    spies.Clear();
    // The fixture filled list 0 of this task, which would answer from the cache; list 2 has not
    // been fetched, so the broken answer is really met.
    data->GetNextPhoneInfo(12, 2);
    ASSERT_TRUE(data->WaitWorkersIdle(10000));
    Spies::Pump(50);
    EXPECT_TRUE(spies.Log().empty());
}

// ---- the whole road: task, number, call and result ------------------------------------------

std::string CallScenarioOverride()
{
    // The duration query is answered with code 2 and 600 seconds.
    return R"({"auth_answers": {"0x10000027": {"result": 2, "data": true}},
               "auth": {"call_rates": {"*": {"llPrice": 12, "llMaxCallDur": 600}}}})";
}

// The main program lets go of the server (its exit releases it first): the server's window
// closes and the undialled numbers its task data holds go back to the service before the
// process may end.
TEST_F(QuickDialWeb, TheServersLastObjectGoneReturnsItsNumbers)
{
    web.Script(kTwoTasks);
    CComPtr<IQuickDialUI> server;
    ASSERT_EQ(vl::com::CreateInstance<IQuickDialUI>(CLSID_QuickDialUI, &server), S_OK);
    // The address must be known before OpenDialog, which sets off the first requests.
    ASSERT_EQ(server->SetHttpInfo(CComBSTR(L"127.0.0.1"), USHORT(web.Port())), S_OK);
    // The window's dial page asks for the first task's numbers.
    ASSERT_EQ(server->OpenDialog(1001, 2001), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !RequestsTo(web, "getPhoneList").empty(); }, 20000)) << web.Requests().size();
    // The request is recorded before its answer has been taken in. This second lets the numbers
    // reach the cache; without it the release could find nothing to return.
    vl::mfc::test::PumpMessages(1000);
    EXPECT_TRUE(RequestsTo(web, "phoneCollection").empty());
    // Drops the only reference the test holds, which sets off the closing and the return checked
    // below.
    server.Release();
    EXPECT_TRUE(WaitFor([&] { return !RequestsTo(web, "phoneCollection").empty(); }, 20000));
    // A second return would still arrive in this time and break the count of one.
    vl::mfc::test::PumpMessages(300);
    const auto posts = RequestsTo(web, "phoneCollection");
    // One request, because only the first task's numbers were fetched; the other task has none to
    // give back.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].path.find("userId=1001&orgId=2001&phoneId="), std::string::npos) << posts[0].path;
}

TEST(QuickDialRoad, ATaskNumberIsDialledAndItsResultPosted)
{
    setenv("VELMOR_XRC_WAIT_MS", "5000", 1);
    vltest::WebDouble web;
    // The two setDialedInfo answers are played in turn: the first submission is accepted, the
    // second refused.
    web.Script(R"({
      "getTaskList": {"body": {"result": 1, "data": [{"taskId": 11, "taskName": "九月回访", "createUserName": "王芳",
          "createTime": "2015-09-01 09:00:00", "isPublic": 1, "totalPhoneNum": 1, "totalMemberNum": 1}]}},
      "getPhoneList": {"body": {"result": 1, "datacount": 1, "data": [{"phoneId": 501, "batchId": 7,
          "userName": "张三", "phoneNo": "13800138000", "desc": "老客户", "province": "广东", "city": "深圳",
          "channel": 2, "phoneType": 1, "isPublic": 1}]}},
      "setDialedInfo": [{"body": {"result": 1}}, {"body": {"result": 0}}]
    })");
    vltest::DoubleProcess access("access_double.py",
        {"--scenario-name", "demo", "--override", CallScenarioOverride(), "--bind", "127.0.0.2"});
    // mkdtemp writes the final name over the X's, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vlqd-road-XXXXXX";
    std::string folder = mkdtemp(tmpl);

    // Stands ready before the login road runs; gotEngine below shows that the engine was handed to
    // it.
    vltest::CallWindowServer callWindows;
    vldemo::DoublePorts ports;
    ports.locator = access.Port("LOCATOR");
    ports.control = access.Port("CONTROL");
    vldemo::RoadOptions options;
    options.logFolder = folder;
    options.wrongPassword = false;
    std::vector<vldemo::Step> steps;
    vldemo::RoadContext ctx(ports, options, steps, nullptr);
    ASSERT_TRUE(ctx.control.Usable());
    ASSERT_TRUE(vldemo::RunLoginRoad(ctx));
    // Each step is asserted by itself, so a failure names the road and the step that broke.
    for (auto& s : steps)
        ASSERT_TRUE(s.ok) << s.road << ": " << s.what << ": " << s.detail;
    // The login at the platform may finish after the road has returned, so it is waited for.
    // Searching from loginMark keeps earlier events from counting.
    ASSERT_FALSE(ctx.events.WaitForPrefix("state 6 0 4 1", ctx.loginMark, 20000).empty())
        << "the engine did not log in at the call-control platform";
    ASSERT_TRUE(callWindows.Window().gotEngine);

    CComPtr<IVLAccountService> account;
    ASSERT_EQ(vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account), S_OK);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    ASSERT_EQ(account->GetSimpleDisplayInfo(&info), S_OK);
    // The web requests below use the ids of the account logged in here, so the calls and the task
    // data belong to the same user.
    const ULONGLONG user = ULONGLONG(info.llUserId), org = ULONGLONG(info.curllOrgId);
    // The strings belong to the caller and are freed one by one. Fields left null are harmless,
    // since SysFreeString ignores null.
    for (LPWSTR p : {info.Name, info.Identity, info.RegistMobile, info.ListenPhone.pstrCountry,
             info.ListenPhone.pstrArea, info.ListenPhone.pstrPhone, info.ListenPhone.pstrExtend,
             info.DisplayPhone.pstrCountry, info.DisplayPhone.pstrArea, info.DisplayPhone.pstrPhone,
             info.DisplayPhone.pstrExtend})
        SysFreeString(p);
    ASSERT_NE(user, 0u);

    // The task list, then the number.
    Spies spies;
    {
        // The dial flow further down reads the org through a reference to this object. It is
        // declared later and so destroyed first; the spies outside the block outlive both.
        CQuickDialData data;
        data.Init();
        data.SetHttpInfo(L"127.0.0.1", USHORT(web.Port()));
        spies.RegisterWith(data);
        data.SetUserInfo(user, org);
        ASSERT_TRUE(WaitForMessage(spies, QD_KEY_MAINFRAME, WM_QD_UPDATE_TASK_LIST));
        EXPECT_EQ(spies.For(QD_KEY_MAINFRAME)[0].msg, WM_QD_UPDATE_TASK_LIST);
        auto tasks = data.GetTaskList();
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].taskname, L"九月回访");
        // Nothing is cached yet: this call returns 0 and only starts the request, and the call
        // after the message gets the number.
        EXPECT_EQ(data.GetNextPhoneInfo(11, 0).phoneid, 0u);
        ASSERT_TRUE(WaitForMessage(spies, QD_KEY_DIAL_UNDIAL, WM_QD_UPDATE_PHONE_INFO));
        QDPhoneBrief number = data.GetNextPhoneInfo(11, 0);
        ASSERT_EQ(number.phoneid, 501u);
        auto lists = RequestsTo(web, "getPhoneList");
        // Two calls for a number, but one request: the second was met from the cache.
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_NE(lists[0].path.find("taskId=11"), std::string::npos);

        // The dial: duration query, session, dial; the platform rings the seat and the called party.
        CDialFlow flow([&] { return data.GetOrgId(); });
        flow.Init();
        flow.SetNotifyWnd(spies.Window(QD_KEY_DIAL_UNDIAL), QD_KEY_DIAL_UNDIAL);
        // The dial states go to the same window as the number notices; clearing leaves this call's
        // states alone in the log.
        spies.Clear();
        const size_t events = callWindows.Window().Events().Size();
        ASSERT_EQ(flow.StartDial(number.phonenum, 0), 1);
        bool ok = false;
        auto query = ctx.control.Ask(
            R"({"cmd":"wait_received","class":3,"command":"0xD003","count":1,"timeout_ms":10000})", ok);
        // 600 is the llMaxCallDur of the scenario override, so the value shows that the access
        // double's answer came through.
        ASSERT_TRUE(WaitFor([&] { return flow.MaxDuration() == 600; }, 15000)) << "no duration answer";
        auto dial = ctx.control.Ask(R"({"cmd":"xrc_received","command":"0x6005","count":1,"timeout_ms":10000})", ok);
        // The events below answer this call and may be played only once its dial has arrived.
        ASSERT_TRUE(ok) << "the dial did not reach the platform";
        ASSERT_TRUE(Play(ctx.control,
            R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}},)"
            R"({"delay_ms":50,"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"075526543210"}},)"
            R"({"delay_ms":50,"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
            R"({"delay_ms":50,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])"));
        // State 3 is awaited after the called party has answered; the seat's own ringing and
        // answer come before it in the script.
        ASSERT_TRUE(WaitFor([&] { return flow.DialState() == 3; }, 15000))
            << "dial state " << flow.DialState();
        // From here 501 no longer counts as undialled, so the shutdown at the end has no number to
        // return.
        data.SetPhoneIsConnected(11, 501, 0);
        ASSERT_TRUE(Play(ctx.control,
            R"([{"event":"EvUserHook","fields":{"callid":"$callid","account":"$logid","type":1,"time":"$time",)"
            R"("userphone":"$userphone","seatphone":"075526543210","seatnum":"8001","callres":"normal","calldur":"30",)"
            R"("isrec":0,"isseathook":0,"rid":"$rid"}}])"));
        ASSERT_TRUE(WaitFor([&] { return flow.DialState() == 4; }, 15000));
        Spies::Pump(50);
        std::vector<LPARAM> states;
        for (auto& r : spies.For(QD_KEY_DIAL_UNDIAL))
            if (r.msg == WM_QD_DIAL_UPDATE_STATE)
                states.push_back(r.lParam);
        // Repeats next to each other are folded, so 2, 2, 3, 4 passes as 2, 3, 4. The order still
        // counts: 2, 3, 2, 4 would fail.
        states.erase(std::unique(states.begin(), states.end()), states.end());
        EXPECT_EQ(states, (std::vector<LPARAM> {2, 3, 4}));

        // The result.
        char when[32];
        std::time_t now = std::time(nullptr);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        // The result structure takes plain pointers into these two strings, so they must stay
        // alive and unchanged through both submissions.
        std::wstring dialedtime = vl::Utf8ToWide(when), description = L"有意向，下周回访";
        // The values are matched by position: phone 501, task 11, user, org, duration 30, connect
        // status 1 and dialled status 5, as the form fields below confirm.
        ST_QDCallResult result {0, 0, 501, 11, user, org, 30, 1, 5, dialedtime.data(), description.data()};
        spies.Clear();
        ASSERT_TRUE(data.SetDialedInfo(result, 0, spies.Window(QD_KEY_DIAL_UNDIAL)));
        ASSERT_TRUE(WaitForMessage(spies, QD_KEY_DIAL_UNDIAL, WM_QD_SET_DIALED_INFO_RESULT));
        // The message carries the phone id and the service's verdict, 1 for accepted.
        EXPECT_EQ(spies.For(QD_KEY_DIAL_UNDIAL)[0], (Received {QD_KEY_DIAL_UNDIAL, WM_QD_SET_DIALED_INFO_RESULT, 501, 1}));
        auto submitted = RequestsTo(web, "setDialedInfo");
        ASSERT_EQ(submitted.size(), 1u);
        const std::string& body = submitted[0].body;
        EXPECT_EQ(Field(body, "phoneId"), "501");
        EXPECT_EQ(Field(body, "taskId"), "11");
        EXPECT_EQ(Field(body, "userId"), std::to_string(user));
        EXPECT_EQ(Field(body, "orgId"), std::to_string(org));
        EXPECT_EQ(Field(body, "duration"), "30");
        EXPECT_EQ(Field(body, "connectStatus"), "1");
        EXPECT_EQ(Field(body, "dialedStatus"), "5");
        EXPECT_EQ(Field(body, "dialedTime"), when) << body;
        // Field decodes the escapes byte by byte, so the text matches only if the form was sent in
        // UTF-8.
        EXPECT_EQ(Field(body, "desc"), "有意向，下周回访") << body;
        EXPECT_EQ(data.GetPhoneInfoById(11, 0, 501).phoneid, 0u);

        // The service refuses the next one.
        spies.Clear();
        // The same result again. The call still returns true, since the refusal is known only when
        // the service has answered; the message then brings 0.
        ASSERT_TRUE(data.SetDialedInfo(result, 0, spies.Window(QD_KEY_DIAL_UNDIAL)));
        ASSERT_TRUE(WaitForMessage(spies, QD_KEY_DIAL_UNDIAL, WM_QD_SET_DIALED_INFO_RESULT));
        EXPECT_EQ(spies.For(QD_KEY_DIAL_UNDIAL)[0], (Received {QD_KEY_DIAL_UNDIAL, WM_QD_SET_DIALED_INFO_RESULT, 501, 0}));
        (void)query;
        (void)dial;
        (void)events;
        // Ends the workers while the web double and the spy windows still exist.
        data.Shutdown();
    }
    // The session's events are disconnected before ctx goes, so the session does not keep calling
    // a sink that is being torn down.
    if (ctx.session)
        AtlUnadvise(ctx.session, __uuidof(_IVLServiceSessionEvents), ctx.sessionCookie);
    unsetenv("VELMOR_XRC_WAIT_MS");
}

} // namespace
