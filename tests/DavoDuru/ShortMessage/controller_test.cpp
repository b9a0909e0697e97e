// The controller's receive path and status updates: the communication record, the contact
// of the number, the stored row, and where the record goes (an open conversation or the
// assistant).
#include "sms_fixture.h"

#include "MessageRouter.h"

using namespace shell;

using namespace smstest;

namespace {

// Contacts of the test: one member of organisation 20001 owns 13900001111.
class Contacts : public ISMessageContacts {
public:
    // Holds the numbers passed to AddStranger, so a test can see whether the controller took a
    // sender for unknown.
    std::vector<std::wstring> strangers;
    // Unlike FindContactForNumber, which goes by number alone and echoes the organisation it was
    // asked about, this lookup answers 501 only within organisation 20001.
    LONG QueryLMServerIdByPhone(const std::wstring&, LONG org, const std::wstring& number) override
    {
        return org == 20001 && number == L"13900001111" ? 501 : 0;
    }
    bool FindContactForNumber(LONG org, LONG, const std::wstring& number, tagLinkManInfo& contact) override
    {
        if (number != L"13900001111")
            return false;
        contact.strName = L"李四";
        contact.nContactType = 1;
        contact.lOrgServerId = org;
        contact.lLMServerId = 501;
        return true;
    }
    LONG AddStranger(const std::wstring& number) override
    {
        strangers.push_back(number);
        return 1;
    }
    std::wstring ContactName(LONG, LONG id) override { return id == 501 ? L"李四" : L""; }
};

// The controller is a singleton, so the test contacts are installed for one test and removed in
// the destructor. The recorder is emptied after that setup, so a test starts with no recorded
// types.
class ControllerTest : public SmsTest {
protected:
    ControllerTest()
    {
        contacts = std::make_shared<Contacts>();
        controller()->SetContacts(contacts);
        recorder.types.clear();
    }
    ~ControllerTest() override { controller()->SetContacts(nullptr); }
    static CSerMsgController* controller() { return CSerMsgController::GetInstance(); }

    // A push as the sink hands it on, committed first as the acknowledgement path does.
    void Receive(LONGLONG key, const wchar_t* from, LONGLONG org, const wchar_t* time, bool storeFirst = true)
    {
        std::wstring sender = from, content = L"内容" + std::to_wstring(key);
        std::wstring when = time ? time : L"";
        // The structure holds pointers into the local strings above, which therefore have to live
        // until both calls below are done. A missing time is passed as a null pointer, not as
        // empty text.
        tagVLMSG_SHORT_MSG m {key, org, org, sender.data(), time ? when.data() : nullptr, content.data()};
        if (storeFirst) {
            bool fresh = false;
            ASSERT_EQ(StoreReceivedSMessage(m, fresh), S_OK);
            // A key that was stored before would not be fresh and would end the helper before the
            // message is handed on, so each call uses a key of its own.
            ASSERT_TRUE(fresh);
        }
        controller()->HandleReceivedSMessage(m);
    }
    // The leading wildcard is needed because numbers are stored with 86 in front: 13900001111
    // finds 8613900001111. The highest index wins, so an older record for the same number does not
    // get in the way.
    std::wstring CommField(const std::string& field, const std::wstring& number)
    {
        return QueryText("select " + field + " from TXRT_RECORD where F_TALKTOPHONENUMBER like '%" + Narrow(number) +
            "' order by F_INDEX desc limit 1");
    }
    std::shared_ptr<Contacts> contacts;
    Recorder recorder {eObserver_MainWindow};
};

} // namespace

TEST_F(ControllerTest, ReceivedMessagesLoggedResolvedAndHandedOn)
{
    // Called is the number expected in the communication record, linkType and commOrg its link
    // type and organisation, and rowType the type expected in the stored message.
    struct Case {
        const char* what;
        LONGLONG key;
        const wchar_t* from;
        LONGLONG org;
        const wchar_t* time;
        const wchar_t* called;
        int linkType;
        const wchar_t* commOrg;
        const wchar_t* itemName;
        int rowType;
        bool stranger;
    };
    // A number gets 86 in front unless it already starts with it, and a fixed line keeps its
    // leading 0. Organisation 30009 gives link type 3, and its record is filed under organisation
    // 0.
    const Case cases[] = {
        {"member of the identity", 9101, L"13900001111", 20001, L"2024-06-01 09:30:00", L"8613900001111", 1, L"20001",
            L"李四", 1, false},
        {"unknown fixed line", 9102, L"075526543210", 20001, L"2024-06-01 09:31:00", L"86075526543210", 0, L"20001",
            L"未命名", 0, true},
        {"already 86", 9103, L"8613712345678", 0, L"2024-06-01 09:32:00", L"8613712345678", 0, L"0", L"未命名", 0, true},
        {"foreign organisation", 9104, L"13712345678", 30009, L"2024-06-01 09:33:00", L"8613712345678", 3, L"0",
            L"未命名", 3, true},
    };
    for (const Case& c : cases) {
        // The cases share the assistant, the contacts and the recorder. Without these three resets
        // the item and stranger counts would add up, and a type recorded earlier could satisfy the
        // last check.
        CMAssistant::GetInstance()->Clear();
        contacts->strangers.clear();
        recorder.types.clear();
        Receive(c.key, c.from, c.org, c.time);
        EXPECT_EQ(CommField("F_TALKTOPHONENUMBER", c.from), c.called) << c.what;
        EXPECT_EQ(CommField("F_LMTYPE", c.from), std::to_wstring(c.linkType)) << c.what;
        EXPECT_EQ(CommField("F_ORGSERVERID", c.from), c.commOrg) << c.what;
        EXPECT_EQ(CommField("F_TYPE", c.from), L"3") << c.what;
        EXPECT_EQ(contacts->strangers.size(), c.stranger ? 1u : 0u) << c.what;
        auto items = CMAssistant::GetInstance()->Items();
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(items[0].nSubKind, 1) << c.what;
        EXPECT_EQ(items[0].strName, c.itemName) << c.what;
        EXPECT_EQ(items[0].strDateTime, c.time) << c.what;
        // The committed row took the contact.
        tagComSMessage row {};
        // The row is looked up by the id that the assistant's item carries, which proves that the
        // item and the stored row are the same message.
        ASSERT_EQ(DataBase_SM_GetRecordByMessageId(items[0].strMessageId, &row), 1) << c.what;
        EXPECT_EQ(row.nMessageType, c.rowType) << c.what;
        EXPECT_EQ(row.lLMServerId, c.rowType == 1 ? 501 : 0) << c.what;
        // The row read from the database has to be released with this call before the next case
        // reads another.
        vldb::FreeComSMessage(&row);
        // The call log hears of the record.
        Drain();
        // The list is searched instead of compared, because other types may be recorded along with
        // 110.
        EXPECT_NE(std::find(recorder.types.begin(), recorder.types.end(), 110), recorder.types.end()) << c.what;
    }
}

TEST_F(ControllerTest, MissingTimeIsTheLocalTimeZeroPadded)
{
    // The current time has no fixed value to compare with, so the checks look at its shape: 10
    // characters of date, a space and 8 of time make 19. Without zero padding, 2024-6-1 9:30:00
    // would have just 16.
    std::wstring text = CSerMsgController::ReceivedTimeText(nullptr);
    ASSERT_EQ(text.size(), 19u);
    EXPECT_EQ(text.find(L' '), 10u);
    EXPECT_EQ(text.find_first_not_of(L"0123456789-: "), std::wstring::npos);
    // Parsing catches text of the right shape that is no real date, such as month 13.
    EXPECT_EQ(CRecordDate::Parse(text).GetStatus(), CRecordDate::Valid);
    Receive(9201, L"13700000001", 0, nullptr);
    auto items = CMAssistant::GetInstance()->Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].strDateTime.size(), 19u);
    // Also without the acknowledgement path's row the message is stored, once.
    Receive(9202, L"13700000002", 0, L"2024-06-01 10:00:00", false);
    // The total of 2 includes the message received without a time above, so the second one was
    // added once.
    EXPECT_EQ(CMAssistant::GetInstance()->Items().size(), 2u);
}

TEST_F(ControllerTest, OpenConversationGetsTheRecordNotTheAssistant)
{
    // The window is there to supply a live handle. A message-only window does that without showing
    // anything.
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
    // The conversation is opened for a number without its contact, so the contact checked below
    // must have been filled in while the message was received.
    auto conversation = CSMessageConversations::Instance().Open(20001, 3, L"13900001111", 1, 20001, 0);
    CSMessageConversations::Instance().SetWindow(conversation.get(), window.GetSafeHwnd());
    Receive(9301, L"13900001111", 20001, L"2024-06-01 11:00:00");
    EXPECT_TRUE(CMAssistant::GetInstance()->Items().empty());
    EXPECT_EQ(SMessageQueueSize(&conversation->queue), 1u);
    EXPECT_EQ(conversation->nContactType, 1) << "a bare-number conversation takes the contact";
    EXPECT_EQ(conversation->lLMServerId, 501);

    // Its window gone: the next message goes to the assistant, never to the dead queue.
    window.DestroyWindow();
    Receive(9302, L"13900001111", 20001, L"2024-06-01 11:01:00");
    // The test destroys the window without clearing the handle it registered, so the controller
    // has to notice that the handle is dead. The one queued message is the earlier one.
    EXPECT_EQ(SMessageQueueSize(&conversation->queue), 1u);
    EXPECT_EQ(CMAssistant::GetInstance()->Items().size(), 1u);
}

TEST_F(ControllerTest, FailedSendWithoutWindowBecomesAnItemSuccessNever)
{
    // Puts an outgoing message into the database first, because a status carries just the message
    // id and the name and number for an item have to come from the stored row.
    auto store = [&](const std::wstring& id, const std::wstring& number) {
        tagSMessage m = NewSMessage();
        m.strOAInternalID = owner;
        m.strMessageId = id;
        m.strPhoneNumber = number;
        m.lOrgServerId = 20001;
        m.lLMServerId = 501;
        m.nMessageType = 1;
        m.bIOFlag = 1;
        m.strMessageContent = L"明天见";
        tagComSMessage com {};
        CStructProc::SMessageToCom(&m, &com);
        DataBase_SM_AddRecord(&com);
        // The converted structure is needed until the row has been added, so it is freed after
        // that call.
        vldb::FreeComSMessage(&com);
    };
    std::wstring ok = MakeSMessageId(), failed = MakeSMessageId();
    store(ok, L"13900001111");
    store(failed, L"13900001111");
    // The status takes a writable pointer, so copies are passed and the original ids stay intact
    // for the comparisons below.
    std::wstring okText = ok, failedText = failed;
    // Zero initialisation leaves the status code at 0, which stands for success.
    tagSMStatusInfo s {};
    s.pstrMessageId = okText.data();
    controller()->OnSMessageStatus(s, false);
    EXPECT_TRUE(CMAssistant::GetInstance()->Items().empty()) << "code 0 opens nothing";
    s.pstrMessageId = failedText.data();
    s.nStatus = 2;
    controller()->OnSMessageStatus(s, false);
    auto items = CMAssistant::GetInstance()->Items();
    ASSERT_EQ(items.size(), 1u);
    // Sub-kind 2 marks a failed send, where a received message has 1. Both stored messages go to
    // the same number, so the id check below shows which one failed.
    EXPECT_EQ(items[0].nSubKind, 2);
    EXPECT_EQ(items[0].strName, L"李四");
    EXPECT_EQ(items[0].strMessageId, failed);
    int32_t state = 0;
    DataBase_SM_GetSMessageRecordStateByMessageId(failed, &state);
    // The status code must also reach the stored row, not just the assistant.
    EXPECT_EQ(state, 2);
    // A status without a message id is ignored.
    tagSMStatusInfo none {};
    // Code 2 opened an item a moment ago, so the unchanged count comes from the missing id and not
    // from the code.
    none.nStatus = 2;
    controller()->OnSMessageStatus(none, false);
    EXPECT_EQ(CMAssistant::GetInstance()->Items().size(), 1u);
}

TEST_F(ControllerTest, SendWithoutServiceIsRecordedAsFailed)
{
    tagSMessage m = NewSMessage();
    m.strOAInternalID = owner;
    m.strMessageId = MakeSMessageId();
    m.strPhoneNumber = L"13900001111";
    m.bIOFlag = 1;
    m.strMessageContent = L"hi";
    tagComSMessage com {};
    CStructProc::SMessageToCom(&m, &com);
    DataBase_SM_AddRecord(&com);
    vldb::FreeComSMessage(&com);

    // With the service present, the message goes out once as a single send under the id it was
    // stored with.
    ASSERT_EQ(controller()->SendSMessage(m, 0), 1);
    ASSERT_EQ(messages->sent.size(), 1u);
    EXPECT_FALSE(messages->sent[0].group);
    EXPECT_EQ(messages->sent[0].id, m.strMessageId);
    // Type 2 marks a sent message, where the receive path writes 3. The record keeps the number
    // twice: once with 86 in front and once as it was entered.
    EXPECT_EQ(CommField("F_TYPE", L"13900001111"), L"2");
    EXPECT_EQ(CommField("F_TALKTOPHONENUMBER", L"13900001111"), L"8613900001111");
    EXPECT_EQ(CommField("F_SEATOUTPHONENUMBER", L"13900001111"), L"13900001111");

    // Releasing the service pointer makes the next send find no service.
    layer.m_pMessage.Release();
    // A new id keeps this row apart from the first one, so the state read at the end belongs to
    // the send without a service.
    m.strMessageId = MakeSMessageId();
    CStructProc::SMessageToCom(&m, &com);
    DataBase_SM_AddRecord(&com);
    vldb::FreeComSMessage(&com);
    controller()->SendSMessage(m, 0);
    int32_t state = 0;
    DataBase_SM_GetSMessageRecordStateByMessageId(m.strMessageId, &state);
    // State 10 differs from the 2 that a reported failure stores, so a message that found no
    // service can be told from one that was refused later.
    EXPECT_EQ(state, 10);
}
