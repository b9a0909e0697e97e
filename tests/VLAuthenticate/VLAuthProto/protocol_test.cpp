// The protocol object against a fake access channel: life cycle, login, the common request
// path, answer dispatch, made-up answers (272, 258, 275) and the update-permission queue.
#include "AuthCommand.h"
#include "AuthWire.h"
#include "DataCenter.h"
#include "RPacketTimeouter.h"
#include "VLAuthProtocol.h"

#include "win/codepage.h"

#include "common/fake_access_channel.h"
#include "recording_sink.h"
#include "wire_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace vlap;
using namespace authtest;
using vltest::CFakeVelmorCom;

namespace {

// Atomic because the time-out check reads the clock from its own thread while a test moves it.
std::atomic<int64_t> g_now {1000};

int64_t FakeClock()
{
    return g_now;
}

// Lends a literal to an input record. The protocol does not take such texts over: the same phone
// record is passed to four calls in a row below.
LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// Runs the real protocol object on a fake channel and a fake clock. A test plays the server
// through Channel(), sets the time through g_now and reads the outcome from the recorded events
// and the packets the channel was given.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        SetSecondsClock(&FakeClock);
        CComObject<CVLAuthProtocol>* raw = nullptr;
        ASSERT_EQ(CComObject<CVLAuthProtocol>::CreateInstance(&raw), S_OK);
        // CreateInstance of CComObject returns an object with a reference count of zero. The smart
        // pointer takes the first reference, and the object lives from then on by that count.
        m_proto = static_cast<IVLAuthProtocol*>(raw);
        ASSERT_EQ(AtlAdvise(m_proto, &m_sink, __uuidof(_IVLAuthProtocolEvents), &m_cookie), S_OK);
    }
    void TearDown() override
    {
        // The pointer is null if SetUp failed before setting it. The protocol is released before
        // the clock is put back, so its time-out check does not go on under another time.
        if (m_proto)
            m_proto->ReleaseProto();
        m_proto.Release();
        SetSecondsClock(nullptr);
    }

    // The fake channel exists from the first StartProto or SetLogDirectPath until the protocol
    // releases it, and s_live is null outside that span. Ask for it again after ReleaseProto: a
    // pointer kept from before would be dangling.
    CFakeVelmorCom* Channel() { return CFakeVelmorCom::s_live; }
    void Start()
    {
        // The list is local to this function. The protocol keeps its own copy, as the start with
        // an empty list shows further down.
        VL_AUTHSERVER_INFO server {"127.0.0.1", 8000};
        VL_AUTHSERVER_INFO_ARRAY servers {1, &server};
        ASSERT_EQ(m_proto->StartProto(&servers), S_OK);
        ASSERT_NE(Channel(), nullptr);
    }
    // Started, the link up and the protocol in service; the events so far forgotten.
    void StartConnected()
    {
        Start();
        // State 4 reports the link as up, which puts the started protocol in service. No login has
        // been made, so the first request of a test gets serial 1.
        Channel()->State(4);
        Channel()->TakeSent();
        m_sink.Take();
    }
    // Delivers a packet as if it came from the server. The default body is a 16-bit result code of
    // 0, success. To be matched, the serial has to be that of the pending request.
    void Answer(uint32_t command, uint32_t serial, const Bytes& body = Bytes().u16(0))
    {
        Channel()->Data(Packet(command, serial, body).v);
    }

    // Members are destroyed in reverse order, so the registration of the fake class and the sink
    // outlast the protocol pointer declared after them.
    CFakeVelmorCom::Registration m_fake;
    RecordingSink m_sink;
    CComPtr<IVLAuthProtocol> m_proto;
    DWORD m_cookie = 0;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(ProtocolTest, StartCreatesAdvisesAndLocates)
{
    Start();
    EXPECT_EQ(m_sink.Names(), (Names {"State1", "State3"}));
    EXPECT_EQ(Channel()->m_cpEvents.SinkCount(), 1u);
    ASSERT_EQ(Channel()->Servers().size(), 1u);
    EXPECT_STREQ(Channel()->Servers()[0].ServerIP, "127.0.0.1");
    EXPECT_EQ(Channel()->Servers()[0].Port, 8000);
    EXPECT_EQ(Channel()->m_locates, 1);
    // Started is not yet running: IsModuleRuning answers S_OK once the link is up and the protocol
    // is in service.
    EXPECT_EQ(m_proto->IsModuleRuning(), S_FALSE);

    // A second start keeps the advise and does not locate a link already under way.
    Channel()->m_state = 1;
    m_proto->StopProto();
    Start();
    EXPECT_EQ(Channel()->m_cpEvents.SinkCount(), 1u);
    EXPECT_EQ(Channel()->m_locates, 1);

    // A start with an empty list keeps the list of the one before.
    Channel()->m_state = 0;
    VL_AUTHSERVER_INFO_ARRAY empty {0, nullptr};
    m_proto->StartProto(&empty);
    // The link is idle again, so this start does locate, and it uses the servers remembered from
    // the first start.
    EXPECT_EQ(Channel()->m_locates, 2);
    ASSERT_EQ(Channel()->Servers().size(), 1u);
    EXPECT_EQ(Channel()->Servers()[0].Port, 8000);
}

TEST_F(ProtocolTest, LoginWithTheLinkUpGoesOutAtOnce)
{
    Start();
    // Sets the state without raising an event. Login then has to ask the channel itself, and goes
    // straight to State6 without passing State4.
    Channel()->m_state = 4;
    m_sink.Take();
    EXPECT_EQ(m_proto->Login(CComBSTR(L"user0000001"), CComBSTR(L"0123456789abcdef0123456789abcdef")), S_OK);
    EXPECT_EQ(m_sink.Names(), (Names {"State6"}));
    auto sent = Channel()->Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The login goes through its own channel call and not the one for common requests. The fake
    // records which was used.
    EXPECT_EQ(sent[0].method, "login");
    EXPECT_EQ(sent[0].bytes.size(), 94u);
    EXPECT_EQ(sent[0].command(), cmd::kLogin);
    EXPECT_EQ(sent[0].serial(), 1u);

    // The answer comes with cookie 0.
    Answer(0x80000001, 1, Bytes().u16(0).item(0x33, "QZ1"));
    ASSERT_EQ(m_sink.Events().back().name, "OnLoginResponse");
    EXPECT_EQ(m_sink.Events().back().cookie, 0u);
}

TEST_F(ProtocolTest, LoginWithoutTextsSendsNothing)
{
    Start();
    // State 9, a link already logged in, counts as up just as 4 does. The protocol enters service,
    // but the null texts give the encoder nothing to build a packet from.
    Channel()->m_state = 9;
    m_sink.Take();
    m_proto->Login(nullptr, nullptr);
    EXPECT_EQ(m_sink.Names(), (Names {"State6"}));
    EXPECT_TRUE(Channel()->Sent().empty());
}

TEST_F(ProtocolTest, LoginWaitsForTheLink)
{
    Start();
    m_sink.Take();
    m_proto->Login(CComBSTR(L"u"), CComBSTR(L"p"));
    // With the link down the login is kept and State4 says that the protocol is connecting.
    EXPECT_EQ(m_sink.Names(), (Names {"State4"}));
    EXPECT_TRUE(Channel()->Sent().empty());

    Channel()->State(4);
    EXPECT_EQ(m_proto->IsModuleRuning(), S_OK);
    // The protocol's own State6 is told before the access event that caused it. Passing true
    // includes the access events in the list.
    EXPECT_EQ(m_sink.Names(true), (Names {"State4", "State6", "Access"}));
    auto sent = Channel()->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "login");
}

TEST_F(ProtocolTest, AnAnswerFindsItsRequestCookieAndFields)
{
    StartConnected();
    EXPECT_EQ(m_proto->GetOrgState(7, 55), S_OK);
    auto sent = Channel()->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "request");
    EXPECT_EQ(sent[0].bytes, Packet(cmd::kGetOrgState, 1, Bytes().u64(7)).v);

    LONGLONG orgId = 0;
    SHORT state = 0;
    m_sink.inspect = [&](const std::string&, const void* r, ULONG) {
        orgId = static_cast<const tagVLAPOrgStateResponse*>(r)->llOrgId;
        state = static_cast<const tagVLAPOrgStateResponse*>(r)->nState;
    };
    // The answer's body holds a result code and the state, but no organisation. The 7 seen by the
    // sink was copied from the pending request with serial 1.
    Answer(0x80000005, 1, Bytes().u16(0).item(0x30, "1"));
    ASSERT_EQ(m_sink.Events().size(), 1u);
    EXPECT_EQ(m_sink.Events()[0].name, "OnPullOrgStateResponse");
    EXPECT_EQ(m_sink.Events()[0].cookie, 55u);
    EXPECT_EQ(orgId, 7);
    EXPECT_EQ(state, 1);

    // The request is gone: the same answer again finds none (cookie 0, nothing copied).
    Answer(0x80000005, 1, Bytes().u16(0).item(0x30, "1"));
    EXPECT_EQ(m_sink.Events()[1].cookie, 0u);
    // With no request to copy from, the organisation stays 0. The event is raised all the same.
    EXPECT_EQ(orgId, 0);
}

// The server numbers its pushes by itself, so its serials can coincide with the client's. A match
// by serial alone would let the push use up the pending request, and the real answer would then
// lose its cookie 77.
TEST_F(ProtocolTest, APushNeverTakesOverAPendingRequestWithTheSameSerial)
{
    StartConnected();
    m_proto->GetOrgBalance(3, 77);
    // A push chosen by the server under serial 1, the serial of the pending request.
    Answer(0x10000069, 1, Bytes().u64(8).u64(9));
    // The reject notice also carries serial 1 and also leaves the pending request alone.
    Answer(0x20000002, 1, Bytes());
    Answer(0x80000007, 1, Bytes().u16(0).u64(100).u64(5));
    auto events = m_sink.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "OnQDNewTask");
    EXPECT_EQ(events[0].cookie, 0u);
    EXPECT_EQ(events[1].name, "OnRequestRejectNotify");
    EXPECT_EQ(events[2].name, "OnPullOrgBalanceResponse");
    EXPECT_EQ(events[2].cookie, 77u);
}

TEST_F(ProtocolTest, NegativeOrganisationsAreRefusedWhereTheRequestForbidsThem)
{
    StartConnected();
    using Method = HRESULT (*)(IVLAuthProtocol*, LONGLONG);
    // These methods share the rule that a negative id is refused with S_FALSE before anything is
    // sent. The lambdas bring their differing parameter lists to one signature.
    const Method refused[] = {
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetOrgState(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetUserDetail(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetSeatPhoneList(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetOutPhoneList(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->SetHideOutPhone(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->PullPhoneOPPermission(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetOrgBalance(id, 1); },
        [](IVLAuthProtocol* p, LONGLONG id) { return p->GetConsumelimit(id, 1, 1); },
    };
    for (Method m : refused)
        EXPECT_EQ(m(m_proto, -1), S_FALSE);
    EXPECT_TRUE(Channel()->Sent().empty());
    // These two accept any id and send -1 as it stands.
    EXPECT_EQ(m_proto->UpdateCurrentOrg(-1, 1), S_OK);
    EXPECT_EQ(m_proto->GetXRCAccountAndPsw(-1, 1), S_OK);
    // No serial was consumed by the refusals.
    EXPECT_EQ(Channel()->Sent().front().serial(), 1u);
}

TEST_F(ProtocolTest, EveryMethodSendsItsCommandWithItsKind)
{
    StartConnected();
    tagVLAPPhoneNode phone {};
    phone.pstrPhoneNumber = W(L"075511");
    tagVLAPOutPhone outPhone {};
    tagVLAPLADetail detail {};
    tagVLAPSendSMRequest sm {};
    sm.pstrMsId = W(L"M1");
    sm.pstrReceiveMoblieNo = W(L"139");
    tagVLAPBalanceEtcRequest balance {};
    tagVLAPMaxCallDurRequest maxCall {};
    maxCall.pstrCallPhoneNo = W(L"1");
    maxCall.pstrCalledPhoneNo = W(L"2");
    CComBSTR text(L"t");
    IVLAuthProtocol* p = m_proto;
    // The calls are made while this table is being built. A braced list is evaluated from left to
    // right, so row i is the i-th packet sent and has serial i + 1. A new row must make exactly
    // one call that sends one packet.
    struct Case {
        uint32_t command;
        HRESULT hr;
    } cases[] = {
        {cmd::kGetOrgList, p->GetOrgList(1)},
        {cmd::kGetOrgState, p->GetOrgState(1, 1)},
        {cmd::kGetUserDetail, p->GetUserDetail(1, 1)},
        {cmd::kUpdateUserDetail, p->UpdateUserDetail(&detail, 1)},
        {cmd::kGetSeatPhoneList, p->GetSeatPhoneList(1, 1)},
        {cmd::kSwitchSeatPhone, p->SwitchSeatPhone(&phone, 1)},
        {cmd::kAddSeatPhone, p->AddSeatPhone(&phone, 1)},
        {cmd::kModifySeatPhone, p->ModifySeatPhone(&phone, 1)},
        {cmd::kDelSeatPhone, p->DelSeatPhone(&phone, 1)},
        {cmd::kGetOutPhoneList, p->GetOutPhoneList(1, 1)},
        {cmd::kSwitchOutPhone, p->SwitchOutPhone(1, &outPhone, 1)},
        {cmd::kSetHideOutPhone, p->SetHideOutPhone(1, 1)},
        {cmd::kPullPhoneOPPermission, p->PullPhoneOPPermission(1, 1)},
        {cmd::kClientInitReady, p->ClientInitReady(1)},
        {cmd::kSendSM, p->SendSM(&sm, 1)},
        {cmd::kAckSMState, p->SMStateRecvNotify(0, text, 1, 1)},
        {cmd::kAckReplySM, p->SMReplyRecvNotify(0, 1, 1)},
        {cmd::kGetXRCAccountAndPsw, p->GetXRCAccountAndPsw(1, 1)},
        {cmd::kPullXrcDistributeAccountAndPsw, p->PullXrcDistributeAccountAndPsw(1, 1)},
        {cmd::kPullXrcDistributeServer, p->PullXrcDistributeServer(1, 1)},
        {cmd::kModifyPassword, p->ModifyPassword(text, text, 1)},
        {cmd::kPullSMMaxLength, p->PullSMMaxLength(1)},
        {cmd::kPullMobilePhoneDetail, p->PullMobilePhoneDetail(text, 1)},
        {cmd::kGetOrgBalance, p->GetOrgBalance(1, 1)},
        {cmd::kGetConsumelimit, p->GetConsumelimit(1, 1, 1)},
        {cmd::kPullBalancETC, p->PullBalancETC(&balance, 1)},
        {cmd::kPullMaxCallDur, p->PullMaxCallDur(&maxCall, 1)},
        {cmd::kCompleteIVRInfo, p->CompleteIVRInfo(text, text, 1)},
        {cmd::kAckIMNotice, p->IMessageRecvNotify(1, 0, 1, 1)},
        {cmd::kAckIMPhoneChange, p->IMessagePhoneChangeRecvNotify(1, 0, 1, 1)},
        {cmd::kAckIVRSwitchSeatPhone, p->IMessageIVRSwitchSeatPhoneRecvNotify(0, 1)},
        {cmd::kAckIMModifyMember, p->IMessageModifyOrgMemberRecvNotify(1, 0, 1, 1)},
        {cmd::kGetAreaCode, p->GetAreaCode(1)},
        {cmd::kUpdateAreaCode, p->UpdateAreaCode(text, 1)},
        {cmd::kGetCurrentOrg, p->GetCurrentOrg(1)},
        {cmd::kUpdateCurrentOrg, p->UpdateCurrentOrg(1, 1)},
        {cmd::kUpdateUPSMRecvMobile, p->UpdateUPSMRecvMobile(1, 2, 1)},
        {cmd::kUpdateUPSMRecvStrategy, p->UpdateUPSMRecvStrategy(1, 1, 1)},
        {cmd::kGetUpdatePermission, p->GetUpdatePermission(text, text, 1, nullptr, 1)},
        {cmd::kSendGroupSM, p->SendGroupSM(&sm, 1)},
        {cmd::kAckSMTmpState, p->SMTmpStateRecvNotify(0, text, 1, 1)},
        {cmd::kAckInternetMessage, p->InternetMSReplyRecvNotify(0, text, 1, 1)},
        {cmd::kAckQDNewTask, p->QDNewTaskResponese(0, 1)},
    };
    const auto sent = Channel()->Sent();
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(cases[i].hr, S_OK) << std::hex << cases[i].command;
        EXPECT_EQ(sent[i].command(), cases[i].command);
        EXPECT_EQ(sent[i].serial(), i + 1);
        // None of these goes through the channel's separate calls for login, logout or upgrade.
        // GetUpdatePermission is called here with mode 1, which makes it a plain request.
        EXPECT_EQ(sent[i].method, "request") << std::hex << cases[i].command;
    }
    // Absent records and texts are refused.
    EXPECT_EQ(p->SendSM(nullptr, 1), S_FALSE);
    EXPECT_EQ(p->AddSeatPhone(nullptr, 1), S_FALSE);
    EXPECT_EQ(p->ModifyPassword(text, nullptr, 1), S_FALSE);
    EXPECT_EQ(p->SMStateRecvNotify(0, nullptr, 1, 1), S_FALSE);
    EXPECT_EQ(p->SMReplyRecvNotify(0, -1, 1), S_FALSE);
    // sent is a copy taken before the refusals, so equal sizes mean that none of them reached the
    // channel.
    EXPECT_EQ(Channel()->Sent().size(), sent.size());
    // The keep-alive is built but not sent.
    EXPECT_EQ(p->LinkPacket(), S_OK);
    EXPECT_EQ(Channel()->Sent().size(), sent.size());
}

// The protocol answers a request itself when the server does not: the usual event, the request's
// cookie and the code 272. The fake clock decides what has expired, and the real sleeps only give
// the polling thread time to look.
TEST_F(ProtocolTest, RequestsWithoutAnswerAreAnsweredWith272AfterTheirDeadline)
{
    StartConnected();
    m_proto->GetOrgList(11); // serial 1, deadline 1030
    m_proto->GetOrgBalance(4, 12); // serial 2, deadline 1030
    g_now = 1010;
    m_proto->ClientInitReady(13); // serial 3, deadline 1040

    // At 1030 nothing has expired: the comparison is strict.
    g_now = 1030;
    // Three polling periods make sure that the check has run at this time before its silence is
    // taken as a result.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CRPacketTimeouter::kPollMs));
    EXPECT_TRUE(m_sink.Events().empty());

    LONGLONG orgId = 0;
    m_sink.inspect = [&](const std::string& name, const void* r, ULONG) {
        if (name == "OnPullOrgBalanceResponse")
            orgId = static_cast<const tagVLAPBalanceResponse*>(r)->llOrgId;
    };
    // One second past the deadline 1030 of the first two requests. The third has until 1040 and
    // stays pending.
    g_now = 1031;
    // Waiting for the balance answer is enough for both, since requests expire in the order of
    // their serials and the list has serial 1.
    ASSERT_TRUE(m_sink.WaitFor("OnPullOrgBalanceResponse"));
    auto events = m_sink.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "OnPullOrgListResponse");
    EXPECT_EQ(events[0].cookie, 11u);
    EXPECT_EQ(events[0].value, 272);
    EXPECT_EQ(events[1].cookie, 12u);
    EXPECT_EQ(events[1].value, 272);
    // There was no server record, so the organisation was filled in from the request.
    EXPECT_EQ(orgId, 4);

    // A real answer arriving after its time-out finds no request.
    Answer(0x80000004, 1, Bytes().u16(0));
    // The late answer is still told, with its own code 0, but its cookie went with the request.
    EXPECT_EQ(m_sink.Events().back().cookie, 0u);
    EXPECT_EQ(m_sink.Events().back().value, 0);

    // The third request is answered in time: no time-out follows it.
    Answer(0x80000016, 3, Bytes().u16(0));
    g_now = 1100;
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CRPacketTimeouter::kPollMs));
    // Two time-outs, one late answer and one answer in time make four. At 1100 the third request
    // would have expired as well if its answer had not removed it.
    EXPECT_EQ(m_sink.Events().size(), 4u);
    EXPECT_EQ(m_sink.Events().back().cookie, 13u);
}

// The caller recognises a failed group message by its message id, so the made-up answer has to
// take that id from the request's record.
TEST_F(ProtocolTest, GroupMessageTimeOutCarriesItsMessageId)
{
    StartConnected();
    tagVLAPSendSMRequest sm {};
    sm.pstrMsId = W(L"GROUP-7");
    sm.pstrReceiveMoblieNo = W(L"139,138");
    m_proto->SendGroupSM(&sm, 21);
    std::wstring msId;
    m_sink.inspect = [&](const std::string&, const void* r, ULONG) {
        auto* rec = static_cast<const tagVLAPSendSMResponse*>(r);
        msId = rec->pstrMsId ? rec->pstrMsId : L"(null)";
    };
    g_now = 1031;
    ASSERT_TRUE(m_sink.WaitFor("OnSendGSMSResponse"));
    EXPECT_EQ(m_sink.Events()[0].value, 272);
    EXPECT_EQ(m_sink.Events()[0].cookie, 21u);
    EXPECT_EQ(msId, L"GROUP-7");
}

// The first two acknowledgements have no event for their answer, and timing out must not invent
// one. The third does have one and shows that the time-out check has run.
TEST_F(ProtocolTest, AcknowledgementsWithoutEventStaySilentEvenOnTimeOut)
{
    StartConnected();
    m_proto->InternetMSReplyRecvNotify(0, CComBSTR(L"SM"), 5, 1);
    m_proto->QDNewTaskResponese(0, 2);
    m_proto->IMessagePhoneChangeRecvNotify(1, 0, 9, 3);
    g_now = 1031;
    ASSERT_TRUE(m_sink.WaitFor("OnIMMessageRecvNotify"));
    // The extra periods leave time for a wrong event of the other two to appear after the expected
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CRPacketTimeouter::kPollMs));
    EXPECT_EQ(m_sink.Names(), (Names {"OnIMMessageRecvNotify"}));
    EXPECT_EQ(m_sink.Events()[0].cookie, 3u);
}

// A broken link ends the waiting at once, before any deadline. States 11 and 13 are handled alike,
// so both run through the same steps.
TEST_F(ProtocolTest, ALinkBreakAnswersEveryPendingRequestWith258InSerialOrder)
{
    for (int breakState : {11, 13}) {
        SCOPED_TRACE(breakState);
        StartConnected();
        m_proto->GetOrgList(31);
        m_proto->GetCurrentOrg(32);
        m_proto->SMReplyRecvNotify(0, 5, 33);
        Channel()->State(breakState);
        auto events = m_sink.Take();
        std::vector<std::string> names;
        for (auto& e : events)
            names.push_back(e.name == "State" || e.name == "Access" ? e.name + std::to_string(e.value) : e.name);
        // The order matters to a client: Free comes first, so the protocol is already stopped when
        // the answers arrive, then the answers by serial, then State7, and the access event last.
        EXPECT_EQ(names, (Names {"State0", "OnPullOrgListResponse", "OnPullLastLoginOrgResponse", "OnUPSMRecvNotify",
                             "State7", "Access" + std::to_string(breakState)}));
        EXPECT_EQ(events[1].value, 258);
        EXPECT_EQ(events[1].cookie, 31u);
        EXPECT_EQ(events[2].cookie, 32u);
        EXPECT_EQ(events[3].cookie, 33u);
        EXPECT_EQ(m_proto->IsModuleRuning(), S_FALSE);
        // Nothing is left to time out.
        g_now = 2000;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * CRPacketTimeouter::kPollMs));
        EXPECT_TRUE(m_sink.Events().empty());
        // Back to the starting time, so that deadlines in the second round are again counted from
        // 1000.
        g_now = 1000;
        // Drops the channel and the broken link. The next round then starts with a new one, and
        // TearDown may call ReleaseProto once more.
        m_proto->ReleaseProto();
    }
}

TEST_F(ProtocolTest, LinkStatesOfTheChannel)
{
    Start();
    m_sink.Take();
    // The starting value differs from both possible results, so a forced-offline event that did
    // not arrive would be noticed.
    std::wstring qzid = L"unset";
    m_sink.inspect = [&](const std::string& name, const void* r, ULONG) {
        if (name != "OnForceOffLineMessage")
            return;
        auto* m = static_cast<const tagVLAPForceOffLineMessage*>(r);
        qzid = m->pstrQZID ? m->pstrQZID : L"(null)";
    };
    // State 2 means that the login failed: a made-up login answer with 275 and cookie 0 goes out
    // before the access event.
    Channel()->State(2);
    Channel()->State(12, "账号在别处登录");
    Channel()->State(12);
    Channel()->State(5);
    auto events = m_sink.Events();
    // State 2 gives two events, each of the two states 12 gives two, and state 5 gives its access
    // event alone: 2 + 2 + 2 + 1 = 7.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].name, "OnLoginResponse");
    EXPECT_EQ(events[0].value, 275);
    EXPECT_EQ(events[0].cookie, 0u);
    EXPECT_EQ(events[1].name, "Access");
    EXPECT_EQ(events[1].value, 2);
    EXPECT_EQ(events[2].name, "OnForceOffLineMessage");
    EXPECT_EQ(events[4].name, "OnForceOffLineMessage");
    // Left by the second state 12, which had no description. The text is then null, not empty.
    EXPECT_EQ(qzid, L"(null)");
    EXPECT_EQ(events[6].name, "Access");
    EXPECT_EQ(events[6].value, 5);
}

// The channel's description of the forced logout is handed on in pstrQZID, converted to wide
// characters. A client has to read that field as a message text here.
TEST_F(ProtocolTest, ForcedOfflineDescriptionBecomesTheQZID)
{
    Start();
    std::wstring qzid;
    m_sink.inspect = [&](const std::string&, const void* r, ULONG) {
        qzid = static_cast<const tagVLAPForceOffLineMessage*>(r)->pstrQZID;
    };
    Channel()->State(12, "账号在别处登录");
    EXPECT_EQ(qzid, L"账号在别处登录");
}

TEST_F(ProtocolTest, AQueuedUpdateCheckGoesBeforeTheLogin)
{
    // Mode 0 waits in a queue for the link, and a protocol that has not been started has no queue
    // to offer, so the call is refused.
    EXPECT_EQ(m_proto->GetUpdatePermission(CComBSTR(L"1.0"), CComBSTR(L"2026"), 0, nullptr, 41), S_FALSE);
    Start();
    m_sink.Take();
    EXPECT_EQ(m_proto->GetUpdatePermission(CComBSTR(L"1.0"), CComBSTR(L"2026"), 0, nullptr, 41), S_OK);
    m_proto->Login(CComBSTR(L"u"), CComBSTR(L"p"));
    Channel()->State(4);
    auto sent = Channel()->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Both the check and the login were waiting. When the link comes up, only the check is sent,
    // through the channel's upgrade call, and the login stays back until the answer.
    EXPECT_EQ(sent[0].method, "upgrade");
    EXPECT_EQ(sent[0].command(), cmd::kGetUpdatePermission);
    EXPECT_EQ(m_sink.Names(), (Names {"State4"})); // no InService yet

    // Permission granted while the login waits: the login follows.
    Answer(0x80000051, sent[0].serial(), Bytes().u16(1));
    // Index 2 because State4 and the access event for the link come before it.
    EXPECT_EQ(m_sink.Events()[2].name, "OnPullUpdatePermission");
    EXPECT_EQ(m_sink.Events()[2].cookie, 41u);
    EXPECT_EQ(m_sink.Names().back(), "State6");
    sent = Channel()->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "login");

    // Another grant with the login sent already changes nothing.
    Answer(0x80000051, 99, Bytes().u16(1));
    // The waiting login was used up by the first grant. Serial 99 matches no request, and a grant
    // without a waiting login sends nothing.
    EXPECT_TRUE(Channel()->Sent().empty());
}

TEST_F(ProtocolTest, ARefusedUpdateLeavesTheLoginWaiting)
{
    Start();
    // Mode 2 is queued before the login just as mode 0 is.
    m_proto->GetUpdatePermission(CComBSTR(L"1.0"), CComBSTR(L"2026"), 2, nullptr, 41);
    m_proto->Login(CComBSTR(L"u"), CComBSTR(L"p"));
    Channel()->State(4);
    auto sent = Channel()->TakeSent();
    Answer(0x80000051, sent[0].serial(), Bytes().u16(0));
    // Code 0 is a refusal. The login is neither sent nor given an answer and simply goes on
    // waiting.
    EXPECT_TRUE(Channel()->Sent().empty());

    // Mode 1 goes out at once as a plain request, whatever the link; without its texts
    // there is no packet, and still S_OK.
    EXPECT_EQ(m_proto->GetUpdatePermission(CComBSTR(L"1.0"), CComBSTR(L"2026"), 1, nullptr, 42), S_OK);
    sent = Channel()->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "request");
    // S_OK tells that the call was taken, not that a packet left: the encoder needs both texts and
    // makes none here.
    EXPECT_EQ(m_proto->GetUpdatePermission(CComBSTR(L"1.0"), nullptr, 1, nullptr, 43), S_OK);
    EXPECT_TRUE(Channel()->Sent().empty());
}

TEST_F(ProtocolTest, LogoutStopsTheProtocolButNotTheLink)
{
    Start();
    // Without a link there is nobody to log out from. The call still succeeds and sends nothing.
    EXPECT_EQ(m_proto->Logout(5), S_OK);
    EXPECT_TRUE(Channel()->Sent().empty());

    Channel()->State(4);
    Channel()->TakeSent();
    m_sink.Take();
    EXPECT_EQ(m_proto->Logout(5), S_OK);
    auto sent = Channel()->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "logout");
    Answer(0x80000003, sent[0].serial(), Bytes().u16(0).item(0x33, "QZ"));
    // The answer is told first, with its cookie, and then stops the protocol.
    EXPECT_EQ(m_sink.Names(), (Names {"OnLogoutResponse", "State0"}));
    EXPECT_EQ(m_sink.Events()[0].cookie, 5u);
    EXPECT_EQ(m_proto->IsModuleRuning(), S_FALSE);
    // The link stays connected after a logout. Closing it is a separate step, DisConnectServer
    // below.
    EXPECT_EQ(Channel()->m_disconnects, 0);

    // A second stop only reports Free again.
    m_sink.Take();
    m_proto->StopProto();
    EXPECT_EQ(m_sink.Names(), (Names {"State0"}));
    m_proto->DisConnectServer();
    EXPECT_EQ(Channel()->m_disconnects, 1);
}

// Stopping on purpose differs from a link break: the pending requests are dropped without the 258
// answers.
TEST_F(ProtocolTest, StopClearsPendingRequestsWithoutEvents)
{
    StartConnected();
    m_proto->GetOrgList(1);
    m_proto->StopProto();
    g_now = 2000;
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CRPacketTimeouter::kPollMs));
    Answer(0x80000004, 1);
    auto events = m_sink.Events();
    // One event is the change to Free. The other is the answer to the dropped request, which the
    // still connected channel delivers and which is told with cookie 0.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, EMAState_Free);
    EXPECT_EQ(events[1].cookie, 0u);
}

TEST_F(ProtocolTest, TimeOutsWorkAgainAfterReleaseAndANewStart)
{
    StartConnected();
    m_proto->ReleaseProto();
    EXPECT_EQ(Channel(), nullptr); // released with its last reference
    EXPECT_EQ(m_sink.Names(), (Names {"State0"}));

    // The start after a release has to create a new channel, advise it once and bring the time-out
    // check back to life. Without the last, the request below would stay unanswered.
    StartConnected();
    EXPECT_EQ(Channel()->m_cpEvents.SinkCount(), 1u);
    m_proto->GetOrgList(9);
    g_now = 1031;
    ASSERT_TRUE(m_sink.WaitFor("OnPullOrgListResponse"));
    EXPECT_EQ(m_sink.Events()[0].value, 272);
}

// The channel delivers a packet in two pieces, the 12-byte header and then the body. The header
// alone raises no event, since its length field says that more is to come.
TEST_F(ProtocolTest, ReceivedDataIsPutTogetherFromHeaderAndRest)
{
    StartConnected();
    m_proto->GetCurrentOrg(6);
    const auto packet = Packet(0x80000045, 1, Bytes().u16(0).u64(12)).v;
    Channel()->Data(packet.data(), 12);
    EXPECT_TRUE(m_sink.Events().empty());
    Channel()->Data(packet.data() + 12, packet.size() - 12);
    ASSERT_EQ(m_sink.Events().size(), 1u);
    EXPECT_EQ(m_sink.Events()[0].cookie, 6u);

    // Two packets in one chunk are dropped whole.
    auto two = Packet(0x80000016, 7, Bytes().u16(0)).v;
    two.insert(two.end(), packet.begin(), packet.end());
    Channel()->Data(two);
    // The count is still 1: neither the first nor the second packet of the joined chunk is told.
    EXPECT_EQ(m_sink.Events().size(), 1u);
}

TEST_F(ProtocolTest, SetLogDirectPathPointsTheLogAndTheChannelThere)
{
    const std::string folder = ::testing::TempDir() + "vlap_protocol_log";
    std::filesystem::create_directories(folder);
    // Setting the folder creates the channel if there is none yet, so that it logs to the same
    // place from its first step. The path reaches the channel as UTF-8.
    m_proto->SetLogDirectPath(CComBSTR(vl::Utf8ToWide(folder).c_str()));
    ASSERT_NE(Channel(), nullptr);
    EXPECT_EQ(Channel()->LogPath(), folder);
    EXPECT_EQ(Channel()->m_cpEvents.SinkCount(), 0u); // advised by StartProto only
    Start();
    EXPECT_EQ(Channel()->m_cpEvents.SinkCount(), 1u);

    // Nothing secret reaches the log: the login's texts are not written.
    Channel()->State(4);
    m_proto->Login(CComBSTR(L"alice"), CComBSTR(L"S3cretDigest0000S3cretDigest0000"));
    bool found = false;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        // The files are read while the protocol is still running, so its lines have to be in the
        // file by the time Login returns.
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("S3cret"), std::string::npos);
        // This line is written at the login and shows that the step was logged. Without it the
        // search for the digest would also pass on an empty log.
        found = found || text.find("开始登录2") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

// Events go to all connected sinks. An exception from one must be caught around that one call, or
// the remaining sinks would miss the event and the protocol's own steps would break off.
TEST_F(ProtocolTest, ASinkThatThrowsDoesNotStopTheOthers)
{
    RecordingSink second;
    DWORD cookie = 0;
    AtlAdvise(m_proto, &second, __uuidof(_IVLAuthProtocolEvents), &cookie);
    m_sink.inspect = [](const std::string&, const void*, ULONG) { throw std::runtime_error("sink failure"); };
    Start();
    Channel()->State(2);
    // The second sink saw the start and the login answer made up for state 2, although the first
    // one threw.
    EXPECT_EQ(second.Names(), (Names {"State1", "State3", "OnLoginResponse"}));
    // This sink ends with the test body, before TearDown releases the protocol, so it must be
    // disconnected here.
    AtlUnadvise(m_proto, __uuidof(_IVLAuthProtocolEvents), cookie);
}
