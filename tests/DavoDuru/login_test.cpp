// Login, relogin and the session's events, against a scripted session, with the layer's
// timers fired by hand; and the sinks' translations of service events.
#include "layer_fakes.h"
#include "service_stubs.h"
#include "ServiceMAgent.h"

#include "kxhelp/MD5.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

using namespace shell;

using namespace svctest;

namespace {

// The fixture plugs a scripted session into a real layer. Calls go test, layer, `session`, where
// they are recorded. Events go back through the layer's own sink to the router and end in
// `dialog`, which stands where the login dialog would listen. Timers exist as entries in `timers`
// and nothing fires until a test does it.
class LoginTest : public ::testing::Test {
protected:
    // Hooks() hands out the addresses of `timers`, `log` and `network`, so those three must be
    // declared before `m_guard`. The reverse order of destruction then lets the layer go while the
    // hooks are still installed, and the previous hooks return before the fakes they replaced
    // disappear.
    LoginTest() : m_guard(Hooks())
    {
        CComObject<FakeSession>::CreateInstance(&session);
        // CreateInstance leaves the reference count at zero, so this AddRef is the fixture's own
        // reference. It keeps the session readable by the tests whatever the layer does with its
        // pointer, and the destructor's last Release gives it back.
        session->AddRef();
        layer.CreateHiddenWindow();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pSession = session;
        layer.SetAccount(L"13800000001");
    }
    ~LoginTest() override
    {
        // The singleton pointer is cleared first because `layer` is a member and is destroyed
        // after this body; nothing may find it through the instance from here on.
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pSession.Release();
        session->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.timers = &timers;
        h.log = &log;
        h.mainWindow = &network;
        return h;
    }
    // The session answers the login with its state event, as the service manager does.
    void Answer(int result)
    {
        // The event enters by the sink but the notices travel as messages, so without the Drain a
        // test would check the recorder before anything had reached it. In these tests 1 is a
        // successful login and 0 a failed one.
        layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_LOGIN, result, nullptr, eVLSV_MODEL_VLUSERAPP);
        Drain();
    }
    // Calls OnTimer directly, so a three-minute time-out costs no waiting. The timer must have
    // been started by the layer or the test. Firing does not remove the entry: it stays in
    // `running` until the layer kills it, which is why tests may look at it afterwards.
    void Fire(UINT_PTR id)
    {
        ASSERT_TRUE(timers.running.count(id)) << "timer " << id << " is not running";
        layer.OnTimer(id);
        Drain();
    }

    ManualTimers timers;
    RecordingLog log;
    NetworkUp network;
    HooksGuard m_guard;
    CComObject<FakeSession>* session = nullptr;
    CVLServiceLayer layer;
    Recorder dialog {eObserver_LoginDlg};
};

// The expected digest is taken over the GBK bytes, not the wide characters: "密码abc" is hashed as 2
// + 2 + 3 = 7 bytes. Copying char by char into a wide string is enough because the result holds
// hexadecimal digits, 32 of them for MD5's 16 bytes.
std::wstring Digest(const std::wstring& password)
{
    std::string d = CMD5::EncodeLowerCase(vl::WideToGbk(password));
    return std::wstring(d.begin(), d.end());
}

} // namespace

TEST_F(LoginTest, TypedPasswordGoesPlainOnceAndOnlyTheDigestStays)
{
    layer.SetPassword(L"密码abc");
    EXPECT_EQ(layer.GetPasswordMD5(), Digest(L"密码abc"));
    EXPECT_EQ(layer.GetPasswordMD5().size(), 32u);
    EXPECT_EQ(layer.Login(), 1);
    ASSERT_EQ(session->logins.size(), 1u);
    EXPECT_EQ(session->logins[0].user, L"13800000001");
    EXPECT_EQ(session->logins[0].password, L"密码abc");
    EXPECT_EQ(session->logins[0].reserved, 0);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_LoggingIn);
    // The map's operator[] yields 0 for a timer that was never started, so the comparison fails
    // cleanly in that case. 180000 ms are the three minutes.
    EXPECT_EQ(timers.running[eTimer_LoginTimeout], 180000u);
    // Handed over: the plain password is gone, the digest stays for relogins.
    EXPECT_TRUE(layer.GetPlainPassword().empty());
    EXPECT_EQ(layer.GetPasswordMD5(), Digest(L"密码abc"));
}

// The reserved argument tells the session what the password is: 0 with the typed text, 1 with a
// digest. A digest sent with 0 would be taken for the text itself.
TEST_F(LoginTest, RememberedDigestGoesWithReservedOne)
{
    const std::wstring digest = Digest(L"secret");
    layer.SetPasswordHash(digest);
    layer.Login();
    ASSERT_EQ(session->logins.size(), 1u);
    EXPECT_EQ(session->logins[0].password, digest);
    EXPECT_EQ(session->logins[0].reserved, 1);
}

TEST_F(LoginTest, SuccessPostsTheThreeNoticesInOrderAndTellsTheSessionItIsReady)
{
    layer.SetPassword(L"pw");
    layer.Login();
    Answer(1);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Online);
    EXPECT_EQ(layer.GetLoginCount(), 1);
    // The whole vector is compared, so an extra or reordered notice fails too: 2 is the state
    // event itself, and 301, 302 and 315 are the notices that follow it.
    EXPECT_EQ(dialog.types, (std::vector<INT> {2, 301, 302, 315}));
    EXPECT_EQ(session->ready, 1);
    // The time-out still runs and, once online, ends without effect.
    Fire(eTimer_LoginTimeout);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Online);
    // Online: another Login changes nothing.
    EXPECT_EQ(layer.Login(), 1);
    EXPECT_EQ(session->logins.size(), 1u);
}

// S_FALSE counts as success for the SUCCEEDED macro, so the layer has to look for it explicitly.
// Login() still returns 1; the refusal shows in the idle state and in the absence of a running
// time-out.
TEST_F(LoginTest, RefusedLoginLeavesTheLayerIdle)
{
    session->loginAnswer = S_FALSE;
    layer.SetPassword(L"pw");
    EXPECT_EQ(layer.Login(), 1);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Idle);
    EXPECT_TRUE(timers.running.empty());
}

TEST_F(LoginTest, LoginTimesOutAfterThreeMinutes)
{
    layer.SetPassword(L"pw");
    layer.Login();
    Fire(eTimer_LoginTimeout);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Idle);
    ASSERT_FALSE(dialog.types.empty());
    EXPECT_EQ(dialog.types.back(), eRouterMsg_LoginPanelMode);
    EXPECT_EQ(dialog.values.back(), 3);
}

// Traces one recovery: the lost link makes the layer idle and starts a 2000 ms wait; the wait
// starts over while the network is down; with the network up it leads to a 3000 ms timer, and that
// one logs in again. The relogin flag stays 1 from the loss until the new login succeeds.
TEST_F(LoginTest, DroppedLinkIsReestablished)
{
    layer.SetPassword(L"pw");
    layer.Login();
    Answer(1);
    dialog.types.clear();
    layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_NET, 0, nullptr, eVLSV_MODEL_VLUSERAPP);
    Drain();
    EXPECT_EQ(dialog.types, (std::vector<INT> {101, 303}));
    EXPECT_EQ(layer.GetReloginFlag(), 1);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Idle);
    EXPECT_EQ(timers.running[eTimer_ReloginWait], 2000u);
    // No network yet: the wait repeats.
    network.alive = false;
    Fire(eTimer_ReloginWait);
    EXPECT_EQ(timers.running[eTimer_ReloginWait], 2000u);
    network.alive = true;
    Fire(eTimer_ReloginWait);
    EXPECT_EQ(timers.running[eTimer_Relogin], 3000u);
    Fire(eTimer_Relogin);
    ASSERT_EQ(session->logins.size(), 2u);
    EXPECT_EQ(session->logins[1].reserved, 1); // the digest, the plain password is gone
    Answer(1);
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Online);
    EXPECT_EQ(layer.GetReloginFlag(), 0);
    EXPECT_EQ(layer.GetLoginCount(), 2);
    EXPECT_TRUE(log.Has(L"客户端掉线，重新登录服务器成功"));
}

// The same net event as for a dropped link, but arriving before the login was answered. The
// relogin flag stays 0, and a third message, 314 with value 2, reaches the login dialog in place
// of a wait.
TEST_F(LoginTest, LinkLostWhileLoggingInShowsTheDialogInsteadOfRelogging)
{
    layer.SetPassword(L"pw");
    layer.Login();
    layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_NET, 0, nullptr, eVLSV_MODEL_VLUSERAPP);
    Drain();
    EXPECT_EQ(layer.GetReloginFlag(), 0);
    EXPECT_EQ(dialog.types, (std::vector<INT> {101, 303, 314}));
    EXPECT_EQ(dialog.values.back(), 2);
}

TEST_F(LoginTest, ThreeFailedReloginsWithoutAnyLoginRestartTheProgram)
{
    Recorder mainWindow(eObserver_MainWindow);
    // Online once in this session's eyes, but no login ever succeeded in this program.
    layer.SetPassword(L"pw");
    // Setting the state directly skips the login answer, so the layer is online while its count of
    // successful logins is still zero. That combination is what this case needs.
    layer.SetLoginState(eLoginState_Online);
    layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_NET, 0, nullptr, eVLSV_MODEL_VLUSERAPP);
    Drain();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        Fire(eTimer_ReloginWait);
        Fire(eTimer_Relogin);
        if (attempt < 3) {
            Answer(0); // failed: the main window logs out and schedules the next step
            layer.Logout();
            layer.StartRelogin();
        }
    }
    // Two logins for three rounds: the first two reach the session, the third ends in the restart
    // message without another call.
    EXPECT_EQ(session->logins.size(), 2u);
    ASSERT_FALSE(mainWindow.types.empty());
    EXPECT_EQ(mainWindow.types.back(), eRouterMsg_Restart);
}

TEST_F(LoginTest, ForcedOfflineLogsOutAndRestarts)
{
    Recorder mainWindow(eObserver_MainWindow);
    layer.SetLoginState(eLoginState_Online);
    layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_FORCE_OFFLINE, 77, nullptr, eVLSV_MODEL_VLUSERAPP);
    Drain();
    EXPECT_EQ(layer.GetLoginState(), eLoginState_Idle);
    EXPECT_TRUE(log.Has(L"您的帐号在另一地点登录，您被迫下线，错误码 77"));
    EXPECT_EQ(mainWindow.types.back(), eRouterMsg_Restart);
}

TEST(SinkTest, StateAndAccountEventsBecomeTheirRouterTypes)
{
    struct Case {
        std::function<void()> fire;
        INT type, param;
        LONG_PTR value;
        INT source;
    };
    CVLServiceMEventSink session;
    CVLAccountServiceMEventSink account;
    // Each row gives the event to fire, then the type, param, value and source expected on the
    // router. VARIANT_TRUE is -1 in COM yet must arrive as param 1, and a code without a
    // translation, such as 99, arrives as type 0. The account's last argument is carried through
    // as the value, 42 in the first such row.
    const Case cases[] = {
        {[&] { session.OnServiceStateEvent(1, 5, nullptr, eVLSV_MODEL_VLUSERAPP); }, 3, 5, 0, 2},
        {[&] { session.OnServiceStateEvent(8, 1, nullptr, eVLSV_MODEL_QPKERNEL); }, 0, 1, 0, 4},
        {[&] { account.OnAccountOperatResponse(5, VARIANT_TRUE, nullptr, 42); }, 4, 1, 42, 6},
        {[&] { account.OnAccountOperatResponse(12, VARIANT_FALSE, nullptr, 7); }, 9, 0, 7, 6},
        {[&] { account.OnAccountOperatResponse(99, VARIANT_TRUE, nullptr, 1); }, 0, 1, 1, 6},
        {[&] { account.OnAccountNotifyEvent(2, 3, nullptr); }, 108, 3, 0, 6},
        {[&] { account.OnAccountNotifyEvent(1, 4, nullptr); }, 109, 4, 0, 6},
    };
    Recorder r(4);
    INT source = -1;
    r.onMessage = [&](tagRouterMessage* m) { source = m->nSource; };
    for (const Case& c : cases) {
        r.types.clear();
        r.params.clear();
        r.values.clear();
        c.fire();
        Drain(50);
        ASSERT_EQ(r.types.size(), 1u);
        EXPECT_EQ(r.types[0], c.type);
        EXPECT_EQ(r.params[0], c.param);
        EXPECT_EQ(r.values[0], c.value);
        EXPECT_EQ(source, c.source);
    }
}

TEST(SinkTest, ShortMessageStatusesAreRemapped)
{
    struct Case {
        int event; // 0 report, 1 status, 2 group status
        ULONG in;
        INT type, status;
    };
    // Codes are remapped per event: a report's 4 becomes 11 and its 7 becomes 12, while a status's
    // 9 becomes 14 and its 11 becomes 13, for single and group messages alike. The rows with 3 and
    // 2 show that other codes pass through unchanged.
    const Case cases[] = {
        {0, 4, 402, 11}, {0, 7, 402, 12}, {0, 3, 402, 3},
        {1, 9, 404, 14}, {1, 11, 404, 13}, {1, 2, 404, 2},
        {2, 9, 407, 14}, {2, 11, 407, 13},
    };
    CVLSerMessageSink sink;
    Recorder r(4);
    INT status = -1;
    std::wstring id;
    // The payload has to be read inside the callback, and the id is copied into a string of its
    // own, because the message is gone by the time the checks below run.
    r.onMessage = [&](tagRouterMessage* m) {
        auto* info = static_cast<tagSMStatusInfo*>(m->pPayload);
        status = info->nStatus;
        id = info->pstrMessageId ? info->pstrMessageId : L"";
    };
    CComBSTR msgId(L"sms-1"), time(L"2015-09-30 10:00:00"), none(L""), to(L"13800138000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        r.types.clear();
        if (c.event == 0)
            sink.OnShortMessageReport(msgId, BYTE(c.in), none, to);
        else if (c.event == 1)
            sink.OnShortMessageStatus(msgId, c.in, time, none, 5);
        else
            sink.OnGroupShortMessageStatus(msgId, c.in, time, none, 5);
        Drain(50);
        ASSERT_EQ(r.types.size(), 1u);
        EXPECT_EQ(r.types[0], c.type);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(id, L"sms-1");
    }
}

namespace {

class IVRPrompts : public IPrompts {
public:
    bool confirm = true;
    // IDNO is what turns the "save failed, continue?" box of code 1 into a logout in the table
    // below.
    int answer = IDNO;
    std::vector<std::wstring> boxes;
    int MessageBox(const std::wstring& text, UINT) override
    {
        boxes.push_back(text);
        return answer;
    }
    bool ShowIVRCheckDialog(std::wstring& name, std::wstring& email) override
    {
        name = L"王芳";
        email = L"wf@example.com";
        return confirm;
    }
};

} // namespace

TEST_F(LoginTest, ProfileCompletionAnswers)
{
    struct Case {
        bool confirm;
        USHORT code;
        std::wstring box;
        bool timeoutRuns;
        bool loggedOut;
    };
    // Code 0 goes on with the time-out still running. Codes 547 and 546 show their box and stop
    // the time-out but stay in the login. Code 1 is answered with IDNO and logs out, as does a
    // cancelled dialog, which shows no box.
    const Case cases[] = {
        {true, 0, L"", true, false},
        {true, 547, L"邮箱已经被使用，请重新输入！", false, false},
        {true, 546, L"非IVR注册或注册信息已完善！", false, false},
        {true, 1, L"基本资料保存失败，是否继续！", false, true},
        {false, 0, L"", false, true},
    };
    IVRPrompts prompts;
    ShellHooks h = Hooks();
    h.prompts = &prompts;
    // A second guard on top of the fixture's: it adds the prompts for this test and puts the
    // fixture's hooks back at its end. `prompts` is declared before it and so outlives it.
    HooksGuard guard(h);
    CComObject<StubAccountService>* account = nullptr;
    CComObject<StubAccountService>::CreateInstance(&account);
    layer.m_pAccount = account;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.boxes.clear();
        prompts.confirm = c.confirm;
        session->ivrCode = c.code;
        dialog.types.clear();
        // Earlier rows may have left the layer idle and the time-out stopped, so both are set up
        // again for each row.
        layer.SetLoginState(eLoginState_LoggingIn);
        timers.running[eTimer_LoginTimeout] = 180000;
        layer.m_SessionSink.OnServiceStateEvent(eVLSS_STATE_EVENT_IVRREG, 0, nullptr, eVLSV_MODEL_VLUSERAPP);
        Drain();
        if (c.box.empty())
            EXPECT_TRUE(prompts.boxes.empty());
        else
            EXPECT_EQ(prompts.boxes, std::vector<std::wstring> {c.box});
        EXPECT_EQ(timers.running.count(eTimer_LoginTimeout) == 1, c.timeoutRuns);
        EXPECT_EQ(layer.GetLoginState() == eLoginState_Idle, c.loggedOut);
        if (c.loggedOut) {
            EXPECT_EQ(dialog.types.back(), eRouterMsg_LoginPanelMode);
            EXPECT_EQ(dialog.values.back(), 0);
        }
    }
    layer.m_pAccount.Release();
}

TEST_F(LoginTest, EditedUserDetailsFanOutInOrder)
{
    layer.m_pUtility.Release();
    Recorder setup(eObserver_SetupDlg);
    tagRouterMessage edited;
    edited.nType = eRouterMsg_UserDetailEdited;
    // Six bits, together 0x15B. The check below compares the complete sequence seen by the setup
    // dialog's observer, so both the order and the absence of further messages matter.
    edited.lValue = 1 | 2 | 8 | 0x10 | 0x40 | 0x100;
    PostRouterMessage(edited);
    Drain();
    EXPECT_EQ(setup.types, (std::vector<INT> {312, 305, 306, 316, 317, 318, 319, 313}));
}
