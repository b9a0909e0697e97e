// The service manager over fakes of the authentication agent and the telephony engine:
// registration rules, start, login digest, the login relay, engine and message relays,
// the monitor filter and the log.
#include "servicem_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A telephone sink whose call-ticket event runs a hook on the delivering thread.
class HookedTelephoneSink : public TelephoneSink {
public:
    std::function<void()> onTicket;
    HRESULT OnCallTicketNotify(VARIANT* v) override
    {
        if (onTicket)
            onTicket();
        return TelephoneSink::OnCallTicketNotify(v);
    }
};

void FireTicket()
{
    CALL_TICKET ticket;
    ticket.uRID = 7;
    ticket.cDirect = 'I';
    VARIANT t = vl::com::ByRefVariant(&ticket);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->CallTicketNotify(t); });
}

TEST_F(ServiceManager, ServicesNeedAStartedSessionAndOnlyOneSessionExists)
{
    CComPtr<IVLMsgService> early;
    EXPECT_EQ(vl::com::CreateInstance<IVLMsgService>(CLSID_VLMsgService, &early), DISP_E_EXCEPTION);
    EXPECT_EQ(vl::com::TakeErrorText(), L"必须先初始化服务管理模块");

    auto s = StartSession();
    CComPtr<IVLServiceSession> second;
    EXPECT_EQ(vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &second), DISP_E_EXCEPTION);
    EXPECT_EQ(vl::com::TakeErrorText(), L"服务连接点只能建立唯一个");

    CComPtr<IVLMonitorService> monitor;
    ASSERT_EQ(vl::com::CreateInstance<IVLMonitorService>(CLSID_VLMonitorService, &monitor), S_OK);
    LONG c[8] = {};
    monitor->GetHook2ServiceCount(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    // The refused message service did not stay in its list.
    EXPECT_EQ((std::vector<LONG>(c, c + 8)), (std::vector<LONG> {1, 0, 0, 0, 0, 0, 0, 1}));

    monitor.Release();
    s.Release();
    CComPtr<IVLServiceSession> again;
    EXPECT_EQ(vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &again), S_OK);
}

TEST_F(ServiceManager, StartWithoutServersCreatesTheAgentWithoutStartingIt)
{
    auto s = StartSession(false);
    EXPECT_EQ(FakeAgent::created, 1);
    EXPECT_EQ(FakeAgent::last->started, 0);
    LONG res = 0;
    s->StartServiceEngine(0, 0, &res);
    EXPECT_EQ(res, 1);
    EXPECT_EQ(FakeAgent::created, 1);
    emVLSV_MODEL_STATE st;
    s->GetModelState(eVLSV_MODEL_MAINAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_UNKNOWN);
    s->GetModelState(eVLSV_MODEL_VLUSERAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_NOREADY);
    s->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_NOREG);
    EXPECT_NE(ReadLog(folder).find(vl::WideToUtf8(L"认证通讯模块启动失败,DMU服务器数目:0.")), std::string::npos);
}

TEST_F(ServiceManager, LoginSendsTheDigestOfTheGbkBytes)
{
    auto s = StartSession();
    EXPECT_EQ(FakeAgent::last->started, 1);
    struct Case {
        const wchar_t* password;
        LONG reserved;
        const wchar_t* sent;
    } cases[] = {
        {L"", 0, L"d41d8cd98f00b204e9800998ecf8427e"},
        {L"abc", 0, L"900150983cd24fb0d6963f7d28e17f72"},
        {L"密码", 0, L"d2293e30f0c964c5f6242486aa8a483c"},
        {L"900150983cd24fb0d6963f7d28e17f72", 1, L"900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        CComBSTR user(L"alice"), pw(c.password);
        EXPECT_EQ(s->Login(user, pw, c.reserved), S_OK);
        EXPECT_EQ(FakeAgent::last->account, L"alice");
        EXPECT_EQ(FakeAgent::last->password, c.sent) << c.password;
    }
    CComPtr<IVLAccountService> account;
    ASSERT_EQ(vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account), S_OK);
    CComBSTR user(std::wstring(200, L'a').c_str()), pw(L"abc");
    s->Login(user, pw, 0);
    BSTR a = nullptr, p = nullptr;
    account->GetAccAndPassword(&a, &p);
    EXPECT_EQ(WText(a), std::wstring(126, L'a'));
    EXPECT_EQ(WText(p), L"900150983cd24fb0d6963f7d28e17f72");
    SysFreeString(a);
    SysFreeString(p);

    VARIANT_BOOL matched = 7;
    CComBSTR right(L"abc"), wrong(L"ABC");
    account->CheckOldPassWord(right, &matched);
    EXPECT_EQ(matched, 1);
    account->CheckOldPassWord(wrong, &matched);
    EXPECT_EQ(matched, 0);
    BSTR digest = nullptr;
    account->EnCryption(right, 9, &digest);
    EXPECT_EQ(WText(digest), L"900150983cd24fb0d6963f7d28e17f72");
    SysFreeString(digest);
    // The layer's own utility object answers for the account service.
    CComPtr<IVLAuthUtility> utility;
    EXPECT_EQ(account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility)), S_OK);
    EXPECT_NE(ReadLog(folder).find("ConnectSver: Auth Server"), std::string::npos);
    EXPECT_EQ(ReadLog(folder).find("900150983cd24fb0d6963f7d28e17f72"), std::string::npos);
}

TEST_F(ServiceManager, LoginFailuresFireTheirTextTwiceOrNothing)
{
    auto s = StartSession();
    FakeAgent::last->LoginStep(eALayer_Action_Login, 514);
    FakeAgent::last->LoginStep(eALayer_Action_Login, 600);
    EXPECT_EQ(session.Lines(), (std::vector<std::wstring> {L"notify 0 0 用户名或密码错误 2", L"state 0 0 用户名或密码错误 2"}));
}

TEST_F(ServiceManager, LoginStepsConnectTheEngineAndOfflineIsReported)
{
    auto s = StartSession();
    CComBSTR user(L"alice"), pw(L"abc");
    s->Login(user, pw, 0);
    FakeAgent::last->LoginStep(eALayer_Action_Login, 0, 1001);
    FakeAgent::last->LoginStep(eALayer_Action_PullLastOrg, 0, 2001);
    FakeAgent::last->LoginStep(eALayer_Action_PullSeatPhoneList, 0);
    FakeAgent::last->LoginStep(eALayer_Action_PullOutPhoneList, 0);
    FakeAgent::last->LoginStep(eALayer_Action_PullXrcAccountList, 0);
    FakeAgent::last->LoginStep(eALayer_Action_PullXrcIPAddrList, 0);
    FakeAgent::last->LoginStep(eALayer_Action_InitFinished, 0);
    FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_ONLINE);
    ASSERT_EQ(FakeEngine::last->connects.size(), 1u);
    EXPECT_EQ(FakeEngine::last->connects[0], "xrc-1001/xrc-secret/7/87654321");
    // The engine's login answer for the stored account reports it connected.
    char xrcAccount[] = "xrc-1001";
    VARIANT detail = vl::com::ByRefVariant(xrcAccount);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->OnServerEvent(1, 1, 1, &detail); });
    // Without the contacts application the login waits on the contacts.
    FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_OFFLINE);
    EXPECT_EQ(session.Lines(), (std::vector<std::wstring> {
                                   L"notify 0 0 正在登录       2",
                                   L"notify 0 0 正在登录.      2",
                                   L"notify 0 0 正在登录..     2",
                                   L"notify 0 0 正在登录...    2",
                                   L"notify 0 0 正在登录....   2",
                                   L"notify 0 0 正在登录.....  2",
                                   L"notify 0 0 正在下载联系人 1",
                                   L"state 6 0 1 4",
                                   L"notify 0 0 连接服务器超时，请重试！\r\n（错误码：0x00001） 2",
                                   L"state 2 0 null 2",
                               }));
    emVLSV_MODEL_STATE st;
    s->GetModelState(eVLSV_MODEL_VLUSERAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_NOREADY);
    std::string log = ReadLog(folder);
    EXPECT_NE(log.find("psw:******** ,"), std::string::npos);
    EXPECT_EQ(log.find("xrc-secret"), std::string::npos);
}

TEST_F(ServiceManager, SameCallServerAccountOnlySwitchesPhones)
{
    auto s = StartSession();
    FakeAgent::last->LoginStep(eALayer_Action_PullXrcIPAddrList, 0);
    ASSERT_TRUE(FakeEngine::last->WaitConnects(1));
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->OnServerEvent(1, 2, 1, nullptr); });
    FakeAgent::last->LoginStep(eALayer_Action_PullXrcIPAddrList, 0);
    EXPECT_EQ(FakeEngine::last->connects.size(), 1u);
    EXPECT_EQ(FakeEngine::last->switches, 1);
    // A broken call-control link reconnects on the engine's message thread.
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->OnServerEvent(1, 3, 8, nullptr); });
    EXPECT_TRUE(FakeEngine::last->WaitConnects(2));
}

TEST_F(ServiceManager, MessageAndTelephoneRelays)
{
    MsgSink msgs; // outlives the services it is advised on
    TelephoneSink tels;
    auto s = StartSession();
    auto msg = Advised<IVLMsgService>(CLSID_VLMsgService, msgs);
    auto tel = Advised<IVLTelephoneService>(CLSID_VLTelephoneService, tels);

    wchar_t to[] = L"13900000000", text[] = L"hello", id[] = L"m1";
    tagVLMSG_SEND_SM sm {2001, 2001, id, to, text, 0, nullptr, 0};
    EXPECT_EQ(msg->SendShortMessage(&sm, 5), S_OK);
    EXPECT_EQ(FakeAgent::last->sentTo, L"13900000000");

    wchar_t when[] = L"2026-01-01 10:00:00";
    tagVLALayerSMSResponse answer {0, when, nullptr, id};
    struct Case {
        USHORT requestError;
        const wchar_t* line;
    } cases[] = {{0, L"status m1 0 2026-01-01 10:00:00 5"}, {1, L"status m1 0 null 5"}};
    for (const auto& c : cases) {
        tagVLALayerRequestResultDetail request {eALayer_Action_SendSM, c.requestError, nullptr, 5};
        VARIANT w = vl::com::ByRefVariant(&request), l = vl::com::ByRefVariant(&answer);
        FakeAgent::last->Result(eALayer_Action_SendSM, &w, &l);
        EXPECT_EQ(msgs.Lines().back(), c.line);
    }

    wchar_t report[] = L"DELIVRD";
    tagVLALayerSMStateMessage state {1, id, 9, to, report};
    VARIANT l = vl::com::ByRefVariant(&state);
    FakeAgent::last->Message(eALayer_Message_SMState, &l);
    EXPECT_EQ(msgs.Lines().back(), L"report m1 1 DELIVRD 13900000000");

    wchar_t sender[] = L"13800000000", body[] = L"你好";
    tagVLALayerUPSMMessage up {77, sender, when, 2001, 2001, body};
    l = vl::com::ByRefVariant(&up);
    FakeAgent::last->Message(eALayer_Message_UPSMS, &l);
    EXPECT_EQ(msgs.Lines().back(), L"message 0 13800000000 你好");

    // Balance answers go by service type: 1 messages, 2 telephone.
    for (SHORT type : {1, 2}) {
        tagVLALayerPullBalanceEtcResponse money {};
        money.nServiceType = type;
        tagVLALayerRequestResultDetail request {eALayer_Action_PullOrgBalanceEtc, 0, nullptr, 3};
        VARIANT w = vl::com::ByRefVariant(&request), a = vl::com::ByRefVariant(&money);
        FakeAgent::last->Result(eALayer_Action_PullOrgBalanceEtc, &w, &a);
    }
    EXPECT_EQ(msgs.Lines().back(), L"money 0 3");
    EXPECT_EQ(tels.Lines(), (std::vector<std::wstring> {L"money 0 3"}));

    CALL_TICKET ticket;
    ticket.uRID = 42;
    ticket.cDirect = 'O';
    VARIANT t = vl::com::ByRefVariant(&ticket);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->CallTicketNotify(t); });
    EXPECT_EQ(tels.Lines().back(), L"ticket 42 O");

    // The engine's pop-up requests reach the message services over the bus.
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->DisplayUserDetail(); });
    EXPECT_EQ(msgs.Lines().back(), L"internal 13 0");
}

TEST_F(ServiceManager, MonitorsSeeOnlyTheirModelAndLevel)
{
    MonitorSink a, e;
    auto s = StartSession();
    auto all = Advised<IVLMonitorService>(CLSID_VLMonitorService, a);
    auto engineOnly = Advised<IVLMonitorService>(CLSID_VLMonitorService, e);
    engineOnly->SetMonitorModel(eVLSV_MODEL_QPKERNEL);
    engineOnly->SetMonitorLevel(eVLSV_MONITOR_DEBUG);
    FakeAgent::last->LoginStep(eALayer_Action_Login, 600);
    CComBSTR text(L"ring");
    all->PutMsg2MonitorService(eVLSV_MODEL_QPKERNEL, eVLSV_MONITOR_DEBUG, text);
    all->PutMsg2MonitorService(eVLSV_MODEL_QPKERNEL, eVLSV_MONITOR_ERROR, text);
    EXPECT_EQ(a.Lines(), (std::vector<std::wstring> {L"4 0 ring"}));
    EXPECT_EQ(e.Lines(), (std::vector<std::wstring> {L"4 2 ring", L"4 0 ring"}));
}

TEST_F(ServiceManager, LogLinesCarryTimeThreadAndACutMessage)
{
    auto s = StartSession();
    auto* log = vlsm::ServiceLog::GetInstance();
    std::wstring long600(600, L'x');
    log->Write(L"%s", long600.c_str());
    // A folder that is not a directory keeps the old one.
    log->SetFolder(L"/nonexistent/velmor");
    log->Write(L"after");
    log->Release();
    std::string all = ReadLog(folder);
    EXPECT_NE(all.find(" ThreadId:0x"), std::string::npos);
    EXPECT_NE(all.find(std::string(511, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(all.find(std::string(512, 'x')), std::string::npos);
    EXPECT_NE(all.find("after\r\n"), std::string::npos);
}

} // namespace

namespace {

// Work modes and login codes that end in one state event each.
TEST_F(ServiceManager, WorkModesAndRegistrationCodesGiveTheirStateEvents)
{
    auto s = StartSession();
    struct Case {
        std::function<void()> fire;
        std::vector<std::wstring> lines;
    } cases[] = {
        {[] { FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_FORCEOFFLINE); }, {L"state 7 1 null 2"}},
        {[] { FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_IVRREGISTER); }, {L"state 3 0 null 2"}},
        {[] { FakeAgent::last->LoginStep(eALayer_Action_Login, ALAYER_ERROR_IVRREGISTER); }, {L"state 3 0 record 2"}},
        {[] { FakeAgent::last->LoginStep(eALayer_Action_Login, ALAYER_ERROR_HARDSEATREGISTER); },
            {L"state 4 0 record 2"}},
        {[] { FakeAgent::last->LoginStep(eALayer_Action_Login, 274); },
            {L"notify 0 0 服务器内部错误 2", L"state 0 0 服务器内部错误 2"}},
        {[] {
             tagVLALayerEventDetail d {eALayer_Action_Logout, 3, nullptr, 0};
             VARIANT l = vl::com::ByRefVariant(&d);
             FakeAgent::last->Event(3, nullptr, &l);
         },
            {L"state 1 3 record 2"}},
    };
    size_t seen = 0;
    for (auto& c : cases) {
        c.fire();
        auto lines = session.Lines();
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + seen, lines.end()), c.lines);
        seen = lines.size();
    }
    emVLSV_MODEL_STATE st;
    s->GetModelState(eVLSV_MODEL_VLUSERAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_NOREADY);
}

} // namespace

namespace {

TEST_F(ServiceManager, MobileNumbersAreLocatedByTheServerFixedLinesLocally)
{
    auto s = StartSession();
    CComPtr<IVLPNLocaleService> locale;
    ASSERT_EQ(vl::com::CreateInstance<IVLPNLocaleService>(CLSID_VLPNLocaleService, &locale), S_OK);
    BSTR text = nullptr;
    BYTE async = 9;
    CComBSTR mobile(L"13823456789");
    EXPECT_EQ(locale->GetPhoneLocale(mobile, &text, &async, 1), S_OK);
    EXPECT_EQ(async, 0);
    EXPECT_EQ(FakeAgent::last->mobileAsked, L"13823456789");
    EXPECT_EQ(WText(text), L"广东-深圳");
    SysFreeString(text);
    text = nullptr;

    // A fixed line is not asked of the server.
    FakeAgent::last->mobileAsked.clear();
    wchar_t country[] = L"86", area[] = L"0755", number[] = L"26543210";
    VLSV_PHONE_INFO fixed {0, country, area, number, nullptr};
    EXPECT_EQ(locale->GetPhoneLocale2(&fixed, &text, &async, 1), S_OK);
    EXPECT_EQ(FakeAgent::last->mobileAsked, L"");
    SysFreeString(text);
}

} // namespace

namespace {

// The engine asks where a number is: the phone-locale service answers and the text lands
// where the engine's VARIANT points.
TEST_F(ServiceManager, EngineLocatesANumberThroughThePhoneLocaleService)
{
    auto s = StartSession();
    char country[] = "86", mobile[] = "13823456789";
    PHONE_INFO phone {0, country, nullptr, mobile, nullptr};
    LPWSTR locate = nullptr;
    VARIANT p = vl::com::ByRefVariant(&phone), where = vl::com::ByRefVariant(&locate);
    HRESULT hr = E_FAIL;
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { hr = e->QueryLocateFromPhone(p, &where, 7); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(FakeAgent::last->mobileAsked, L"13823456789");
    EXPECT_EQ(WText(locate), L"广东-深圳");
    CoTaskMemFree(locate);

    // No record: nothing is asked and nothing stored.
    FakeAgent::last->mobileAsked.clear();
    locate = nullptr;
    VARIANT none;
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { hr = e->QueryLocateFromPhone(none, &where, 7); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(locate, nullptr);
    EXPECT_EQ(FakeAgent::last->mobileAsked, L"");
}

// Typed numbers become parts for the call windows, and parts become the call server's text.
TEST_F(ServiceManager, EngineTranslatesNumbersBothWays)
{
    auto s = StartSession();
    auto translate = [](ULONG to, PHONE_INFO& phone, VARIANT* text) {
        HRESULT hr = E_FAIL;
        VARIANT p = vl::com::ByRefVariant(&phone);
        FakeEngine::last->Fire([&](_IQPServerEvents* e) { hr = e->TranslatePhoneNumber(to, p, text); });
        return hr;
    };
    auto str = [](const char* t) { return std::string(t ? t : "(null)"); };

    // Text to parts, for both sources; the texts outlive the handler and stay the sink's.
    for (ULONG to : {0u, 2u}) {
        char typed[] = "13823456789";
        VARIANT text = vl::com::ByRefVariant(typed);
        PHONE_INFO phone {9, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(translate(to, phone, &text), S_OK);
        EXPECT_EQ(phone.nPhoneType, eChineMobile);
        EXPECT_EQ(str(phone.pstrCountry), "86");
        EXPECT_EQ(str(phone.pstrPhone), "13823456789");
        std::memset(typed, 'x', sizeof typed - 1); // the caller's text is gone after the call
        EXPECT_EQ(str(phone.pstrPhone), "13823456789");
    }
    // A fixed line typed with its area code; the text's VARIANT type is not looked at.
    char fixed[] = "075526543210";
    VARIANT text;
    text.vt = VT_I4;
    text.byref = fixed;
    PHONE_INFO phone {};
    ASSERT_EQ(translate(0, phone, &text), S_OK);
    EXPECT_EQ(phone.nPhoneType, eChinaFixPhone);
    EXPECT_EQ(str(phone.pstrArea), "0755");
    EXPECT_EQ(str(phone.pstrPhone), "26543210");

    // A text that is no number leaves the number null, which the windows test for.
    char letters[] = "abc";
    VARIANT lettersText = vl::com::ByRefVariant(letters);
    PHONE_INFO unsplit {};
    ASSERT_EQ(translate(0, unsplit, &lettersText), S_OK);
    EXPECT_EQ(unsplit.pstrPhone, nullptr);

    // An empty or missing text clears the four texts and keeps the type.
    char empty[] = "";
    std::string tooLong(200, '1');
    VARIANT emptyText = vl::com::ByRefVariant(empty), longText = vl::com::ByRefVariant(tooLong.data());
    for (VARIANT* t : {&emptyText, static_cast<VARIANT*>(nullptr), &longText}) {
        char c[] = "86", n[] = "8002";
        PHONE_INFO kept {6, c, nullptr, n, nullptr};
        ASSERT_EQ(translate(0, kept, t), S_OK);
        EXPECT_EQ(kept.nPhoneType, 6);
        EXPECT_EQ(kept.pstrCountry, nullptr);
        EXPECT_EQ(kept.pstrPhone, nullptr);
    }

    // Parts to text: a new BSTR the caller frees.
    char country[] = "86", area[] = "0755", number[] = "26543210";
    PHONE_INFO parts {1, country, area, number, nullptr};
    VARIANT out;
    ASSERT_EQ(translate(1, parts, &out), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(WText(out.bstrVal).find(L"26543210"), std::wstring::npos) << WText(out.bstrVal);
    VariantClear(&out);
}

// Call queries fill the calling and display numbers from the bound phones; a short number
// is dialled through the user's area.
TEST_F(ServiceManager, CallQueriesBuildTheirNumbers)
{
    auto s = StartSession();
    CComPtr<IVLTelephoneService> tel;
    ASSERT_EQ(vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &tel), S_OK);
    wchar_t shortNo[] = L"8001", mobile[] = L"13912345678";
    VLSV_PHONE_INFO inOrg {6, nullptr, nullptr, shortNo, nullptr};
    VLSV_PHONE_INFO cell {0, nullptr, nullptr, mobile, nullptr};
    EXPECT_EQ(tel->GetMaxCallDur2(nullptr, &inOrg, nullptr, 1), S_OK);
    EXPECT_EQ(FakeAgent::last->asked.substr(FakeAgent::last->asked.find(L'|')), L"|865918001|864008001234");
    EXPECT_EQ(tel->QueryPhoneMoney2(nullptr, &cell, nullptr, 1), S_OK);
    EXPECT_EQ(FakeAgent::last->asked.substr(0, 2), L"2|");
    EXPECT_NE(FakeAgent::last->asked.find(L"13912345678"), std::wstring::npos);
    VLSV_PHONE_INFO none {0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(tel->QueryPhoneMoney2(nullptr, &none, nullptr, 1), S_FALSE);
}

// Events reach the services without the core's lock held: a listener may wait on another
// thread that asks the core something while it handles the event.
TEST_F(ServiceManager, AListenerMayWaitOnAThreadThatCallsTheCore)
{
    HookedTelephoneSink tels;
    auto s = StartSession();
    auto tel = Advised<IVLTelephoneService>(CLSID_VLTelephoneService, tels);
    bool answered = false;
    std::thread asker;
    std::promise<void> done; // outlives the hook: the asker may finish after it gave up
    tels.onTicket = [&] {
        auto finished = done.get_future();
        asker = std::thread([&] {
            emVLSV_MODEL_STATE state {};
            s->GetModelState(eVLSV_MODEL_QPKERNEL, &state);
            done.set_value();
        });
        answered = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    FireTicket();
    asker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(tels.Lines().back(), L"ticket 7 I");
}

// A service let go on one thread while another thread is inside its event call is freed
// only once that call has returned; a service let go from inside its own call goes at once.
TEST_F(ServiceManager, AServiceLeavingWaitsForItsCallInProgress)
{
    HookedTelephoneSink tels;
    auto s = StartSession();
    auto tel = Advised<IVLTelephoneService>(CLSID_VLTelephoneService, tels);
    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> g(orderLock);
        order.push_back(what);
    };
    std::promise<void> entered, proceed;
    auto proceedFuture = proceed.get_future().share();
    tels.onTicket = [&] {
        entered.set_value();
        proceedFuture.wait();
        note("call returned");
    };
    std::thread deliverer(FireTicket);
    entered.get_future().wait();
    std::thread leaver([&] {
        tel.Release();
        note("service let go");
    });
    // Give an unguarded release every chance to finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    proceed.set_value();
    deliverer.join();
    leaver.join();
    EXPECT_EQ(order, (std::vector<std::string> {"call returned", "service let go"}));

    // Let go from inside its own event call: no wait on itself.
    HookedTelephoneSink again;
    auto tel2 = Advised<IVLTelephoneService>(CLSID_VLTelephoneService, again);
    again.onTicket = [&] { tel2.Release(); };
    FireTicket();
    EXPECT_FALSE(tel2);
}

} // namespace
