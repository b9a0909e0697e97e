// Server pushes and notices: the layer events they become and the acknowledgements sent back.
#include "layer_fixture.h"

using namespace vlautest;

namespace {

// Tests push records through the fake object and then read what the sink recorded and what the
// script logged. Push returns only after the handler is done, so both can be read straight after
// it.
class PushTest : public LayerTest {
protected:
    // Fires `record` through `event` on the answering thread and waits until it is handled.
    template <class R>
    void Push(HRESULT (_IVLAuthProtocolEvents::*event)(VARIANT, ULONG), const R& record, ULONG cookie = 0)
    {
        // The record is captured by value, but the copy is shallow: its text and list pointers
        // still lead to the caller's memory. The wait below keeps that memory alive until the
        // handler has read it. Current() is looked up when the posted function runs, not when it
        // is posted.
        ProtoScript::Get().Post([event, record, cookie] { ProtoScript::Get().Current()->Fire(event, record, cookie); });
        ProtoScript::Get().WaitIdle();
    }
    std::vector<LayerEv> Messages(LONG type) const { return Of(LayerEv::Message, type); }
};

TEST_F(PushTest, IncomingShortMessageIsRaisedAndAcknowledged)
{
    LoginOnline();
    // Only the second text is empty. It shows that an empty text reaches the receiver as null,
    // while the filled one arrives unchanged.
    tagVLAPUPSMMessage sms {5001, W(L"13912345678"), W(L""), 20001, 20001, W(L"收到，谢谢")};
    Push(&_IVLAuthProtocolEvents::OnUPSMSResponse, sms);
    auto messages = Messages(eALayer_Message_UPSMS);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].msgId, 5001);
    EXPECT_EQ(messages[0].msgText, L"收到，谢谢");
    EXPECT_TRUE(messages[0].msgTextNull) << "an empty pushed text arrives as a null pointer";
    EXPECT_TRUE(messages[0].wNull);
    auto acks = ProtoScript::Get().Calls("SMReplyRecvNotify");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].id, 5001);
    EXPECT_EQ(acks[0].n, 0);
    // The push was fired with cookie 0 and answers no request, so its acknowledgement is expected
    // to carry none either.
    EXPECT_EQ(acks[0].cookie, 0u);
}

TEST_F(PushTest, NoticesAreAcknowledgedWithTheirTypes)
{
    LoginOnline();
    tagVLAPIMNoticeMessage notice {};
    // The notices carry different ids (71, 72, 88, 99), so an acknowledgement built from the wrong
    // record or field shows up in the checks below.
    notice.IMessageDetail.llMsgId = 71;
    notice.IMessageDetail.nType = 3;
    Push(&_IVLAuthProtocolEvents::OnIMNoticeMessage, notice);
    tagVLAPIMPhoneOPTMessage phone {};
    phone.IMessageDetail.llMsgId = 72;
    phone.IMessageDetail.nType = 30;
    Push(&_IVLAuthProtocolEvents::OnIMPhoneOPMessage, phone);
    tagVLAPSMStateMessage state {2, W(L"MS1"), 88, W(L"139"), W(L"DELIVRD")};
    Push(&_IVLAuthProtocolEvents::OnSMStateResponse, state);
    tagVLAPUPInternetMessage internet {20001, 20001, 7, 99, W(L"IM9"), W(L"139"), W(L"hi")};
    Push(&_IVLAuthProtocolEvents::OnUPInternetMessageResponse, internet);
    tagVLQDNewTask task {20001, 10086001};
    Push(&_IVLAuthProtocolEvents::OnQDNewTask, task);

    // at(0) throws when the message was not raised, which fails the test instead of reading past
    // the end of an empty vector.
    EXPECT_EQ(Messages(eALayer_Message_OrgNotic).at(0).msgId, 71);
    EXPECT_EQ(Messages(eALayer_Message_OrgMemberPhoneChanged).at(0).msgId, 72);
    EXPECT_EQ(Messages(eALayer_Message_UPInternetMS).at(0).msgId, 20001);
    EXPECT_EQ(Messages(eALayer_Message_QDNewTask).at(0).msgId, 20001);
    auto notices = ProtoScript::Get().Calls("IMessageRecvNotify");
    ASSERT_EQ(notices.size(), 1u);
    // ProtoCall has the same few fields for different methods: for this call `org` holds the
    // acknowledged type and `id` the message id. The notice came with type 3, yet 41 goes back.
    EXPECT_EQ(notices[0].org, 41) << "an organisation notice is acknowledged with type 41 whatever its own";
    EXPECT_EQ(notices[0].id, 71);
    // Unlike the organisation notice, a phone change is acknowledged with the type it came with,
    // here 30.
    EXPECT_EQ(ProtoScript::Get().Calls("IMessagePhoneChangeRecvNotify").at(0).org, 30);
    auto smState = ProtoScript::Get().Calls("SMStateRecvNotify").at(0);
    // The state acknowledgement returns both the text id and the number of the pushed record, as
    // does the internet message's below with IM9 and 99.
    EXPECT_EQ(smState.text1, L"MS1");
    EXPECT_EQ(smState.id, 88);
    auto internetAck = ProtoScript::Get().Calls("InternetMSReplyRecvNotify").at(0);
    EXPECT_EQ(internetAck.text1, L"IM9");
    EXPECT_EQ(internetAck.id, 99);
    EXPECT_EQ(ProtoScript::Get().Count("QDNewTaskResponese"), 1u);
}

TEST_F(PushTest, IvrSeatPhoneSwitchIsStoredAndPassedOn)
{
    LoginOnline();
    tagVLAPIVRSwitchSeatPhoneMessage sw {};
    sw.SeatPhone.llOrgId = 20001;
    sw.SeatPhone.llMainKeyId = 30001;
    Push(&_IVLAuthProtocolEvents::OnIVRSwitchSeatPhoneMessage, sw);
    EXPECT_EQ(Messages(eALayer_Message_IVRSwitchSeatPhone).at(0).msgId, 20001);
    EXPECT_EQ(ProtoScript::Get().Count("IMessageIVRSwitchSeatPhoneRecvNotify"), 1u);
    // Reading the bound seat phone back through the interface shows that the push itself changed
    // the store, since the test answers no seat phone list in between.
    tagVLALayerPhoneNode bound {};
    ASSERT_EQ(m_utility->GetBindSeatPhone(&bound), S_OK);
    EXPECT_EQ(bound.llMainKeyId, 30001);
}

TEST_F(PushTest, SynchronisationNotices)
{
    LoginOnline();
    ProtoScript::Get().Reset(); // the refreshes go unanswered until the test answers them

    // Type 1 is raised at once; 3 and a negative organisation do nothing.
    Push(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, tagVLAPOperateSynchronousMessagePush {1, 20001, 0});
    Push(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, tagVLAPOperateSynchronousMessagePush {3, 20001, 0});
    Push(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, tagVLAPOperateSynchronousMessagePush {0, -1, 0});
    // Three notices went in and one message came out: type 3 is dropped for its type, and the
    // third for its organisation -1, although its type 0 is otherwise handled.
    ASSERT_EQ(Messages(eALayer_Message_OperSynMsg).size(), 1u);
    EXPECT_EQ(Messages(eALayer_Message_OperSynMsg)[0].synType, 1);
    EXPECT_EQ(ProtoScript::Get().Count("GetOutPhoneList"), 0u);
    // The message of type 1 has to go, or the check for an empty event list below would fail on
    // it.
    m_sink.Clear();

    // Two notices of type 0 before the refresh answers: one message, with the second's copy.
    Push(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, tagVLAPOperateSynchronousMessagePush {0, 20001, 0});
    Push(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, tagVLAPOperateSynchronousMessagePush {0, 20001, 1});
    // The second notice sends a request of its own although the first is still open, so there are
    // two cookies to answer.
    auto refreshes = ProtoScript::Get().Calls("GetOutPhoneList");
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_TRUE(m_sink.Events().empty()) << "nothing is raised before the list is refreshed";
    // Both requests are answered, each with its own cookie. Leaving one open would not show
    // whether a second answer raises a second message.
    for (const ProtoCall& refresh : refreshes) {
        // The array lives only for this pass of the loop. That is enough because Push waits until
        // the answer has been handled.
        tagVLAPOutPhone phones[1] {};
        phones[0].llMainKeyId = 33002;
        phones[0].llOrgId = 20001;
        phones[0].nType = 2;
        phones[0].bBind = 1;
        phones[0].pstrPhoneNumber = W(L"4008001234");
        tagVLAPOutPhoneListResponse r {0, {1, phones}, 20001};
        Push(&_IVLAuthProtocolEvents::OnPullOrgOutPhoneListResponse, r, refresh.cookie);
    }
    auto messages = Messages(eALayer_Message_OperSynMsg);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].synType, 0);
    EXPECT_EQ(messages[0].synOrg, 20001);
    EXPECT_EQ(messages[0].synResend, 1);
    // The refresh also reports a result for switching the out phone. No caller asked for it, so it
    // comes once, with cookie 0 and code 0.
    auto results = Of(LayerEv::Result, eALayer_Action_SwitchOutPhone);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[0].cookie, 0u);
    tagVLALayerOutPhone bound {};
    ASSERT_EQ(m_utility->GetBindOutPhone(&bound), S_OK);
    EXPECT_STREQ(bound.TPhoneNumber, L"4008001234") << "the refreshed list is stored";
}

TEST_F(PushTest, ForcedOfflineAndLinkBreakReplaceTheState)
{
    struct Case {
        const char* name;
        bool forced;
        ULONG state;
    };
    // Both ways of losing the service run in one fixture. The script and the sink are cleared at
    // the top of each round, so that events of the first case cannot satisfy the waits of the
    // second.
    for (Case c : {Case {"forced offline", true, VLPROTOLAY_WORKMODE_FORCEOFFLINE},
             Case {"link break", false, VLPROTOLAY_WORKMODE_OFFLINE}}) {
        SCOPED_TRACE(c.name);
        ProtoScript::Get().Reset();
        m_sink.Clear();
        LoginOnline();
        if (c.forced) {
            Push(&_IVLAuthProtocolEvents::OnForceOffLineMessage, tagVLAPForceOffLineMessage {W(L"QZ755001")});
        } else {
            // A link break arrives as a state change and not as a record, so it cannot go through
            // Push and does its own post and wait.
            ProtoScript::Get().Post([] { ProtoScript::Get().Current()->FireState(EMAState_LinkBreak); });
            ProtoScript::Get().WaitIdle();
        }
        // The whole word is compared, not one bit of it, so an authenticated or online bit left
        // standing would fail here.
        EXPECT_EQ(State(), c.state);
        EXPECT_TRUE(m_sink.WaitWorkState(LONG(c.state)));
        // Neither authenticated nor online is left: a new login is accepted.
        ProtoScript::Get().Reset();
        // Reset also dropped the scripted answers, so the account has to be scripted again before
        // the new login can get through.
        ScriptAccount({});
        EXPECT_EQ(Login(), S_OK);
        EXPECT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
        // The layer is stopped at the end of a round because the next one begins with a fresh
        // LoginOnline.
        m_agent->StopAuthLayer();
    }
}

TEST_F(PushTest, UpdatePermissionIsPassedOnUnchanged)
{
    // The layer is started but no login is made: the permission push needs no account. The events
    // of the start are cleared so that exactly one is left to count.
    Start();
    m_sink.Clear();
    Push(&_IVLAuthProtocolEvents::OnPullUpdatePermission, tagVLAPUpdatePermissionResponse {3});
    auto events = Of(LayerEv::Service, eALayer_Event_UpdatePermission);
    ASSERT_EQ(events.size(), 1u);
    // The number goes out as a 16-bit integer in the first value while the second stays null, so
    // receivers must read it as VT_I2.
    EXPECT_EQ(events[0].wvt, VT_I2);
    EXPECT_EQ(events[0].wval, 3);
    EXPECT_TRUE(events[0].lNull);
}

} // namespace
