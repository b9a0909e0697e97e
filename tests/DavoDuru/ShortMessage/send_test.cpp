// The send operation of a conversation: parts, signature, balance check, and the order of
// store, service, communication record and showing the record.
#include "sms_fixture.h"

#include <thread>

using namespace smstest;

TEST(SMessageParts, CountedByTextKind)
{
    // The part sizes come from a default-constructed tagSMSBalanceInfo, so a change to its
    // defaults shows up in the counts below.
    tagSMSBalanceInfo limits;
    struct Case {
        std::wstring text;
        int parts;
    };
    // 140 plain letters, or 70 characters with Chinese among them, fit one part; longer texts are
    // cut into parts of 67. So 134 = 2 * 67 gives 2, 135 gives 3, and 141 letters also give 3. One
    // Chinese character puts the whole text under the lower limit, and so does one letter among
    // Chinese: 70 + 1 gives 2.
    const Case cases[] = {
        {std::wstring(140, L'a'), 1},
        {std::wstring(141, L'a'), 3},
        {std::wstring(70, L'中'), 1},
        {std::wstring(71, L'中'), 2},
        {std::wstring(134, L'中'), 2},
        {std::wstring(135, L'中'), 3},
        {std::wstring(70, L'中') + L"a", 2},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountSMessageParts(c.text, limits), c.parts) << c.text.size() << " characters";
}

TEST(SMessageSignature, AppendedOnce)
{
    // The text is trimmed before the name goes on in brackets. A text that already ends in the
    // same bracketed name stays as it is, so signing can be repeated; another name in brackets
    // counts as ordinary text and gets the signature behind it.
    EXPECT_EQ(SignSMessageText(L" 你好 ", L"张伟"), L"你好[张伟]");
    EXPECT_EQ(SignSMessageText(L"你好[张伟]", L"张伟"), L"你好[张伟]");
    EXPECT_EQ(SignSMessageText(L"你好[张三]", L"张伟"), L"你好[张三][张伟]");
}

TEST(SMessageBalance, ChecksByBilling)
{
    tagSMSBalanceInfo b;
    std::wstring tip;
    // The balance is not marked valid yet, so the answer is to ask again instead of refusing.
    EXPECT_EQ(CheckSMessageBalance(b, 0, 1, tip), BalanceCheck::AskAgain);
    b.bValid = 1;
    b.llPrice = 100;
    b.bQuotaMode = 1;
    b.llQuota = 1000;
    b.llUsed = 800;
    // In quota mode, used plus cost may equal the quota: 800 + 2 * 100 = 1000 passes, 800 + 3 *
    // 100 = 1100 does not.
    EXPECT_EQ(CheckSMessageBalance(b, 20001, 2, tip), BalanceCheck::Pass) << "quota reached exactly";
    EXPECT_EQ(CheckSMessageBalance(b, 20001, 3, tip), BalanceCheck::Refused);
    EXPECT_EQ(tip, L"您本月的消费额度已用完，请联系企业管理员！");
    b.bQuotaMode = 0;
    b.llBalance = 200;
    // Out of quota mode the cost is held against the balance: 200 covers two parts but not three.
    EXPECT_EQ(CheckSMessageBalance(b, 20001, 2, tip), BalanceCheck::Pass);
    EXPECT_EQ(CheckSMessageBalance(b, 20001, 3, tip), BalanceCheck::Refused);
    EXPECT_EQ(tip, L"您的账户余额不足，请联系企业管理员！");
    b.llCredit = 100;
    // With 0 as the second argument, 200 + 100 of credit pays for three parts but not four. The
    // refusal then tells the user to top up, where the 20001 case points to the administrator.
    EXPECT_EQ(CheckSMessageBalance(b, 0, 3, tip), BalanceCheck::Pass) << "own account: balance and credit";
    EXPECT_EQ(CheckSMessageBalance(b, 0, 4, tip), BalanceCheck::Refused);
    EXPECT_EQ(tip, L"您的账户余额不足，请及时充值！");
}

namespace {

class SendTest : public SmsTest {
protected:
    // Hides SmsTest::Hooks, which builds the ShellHooks; the base constructor still calls its own
    // one. The lambdas hold this, so a sender must not outlive the fixture.
    CSMessageSender::Hooks Hooks()
    {
        CSMessageSender::Hooks h;
        h.online = [] { return true; };
        h.tip = [this](const std::wstring& t) { tips.push_back(t); };
        h.askBalance = [this] { ++asked; };
        // Looks at the database and the service from inside the callback, because checks made
        // after Send returned could not tell which step came first.
        h.showSent = [this](const tagSMessage& r) {
            // By now the row is stored, the service asked and the call log written.
            int32_t state = -1;
            // Starting at -1 keeps an untouched value from passing for the stored state 0.
            DataBase_SM_GetSMessageRecordStateByMessageId(r.strMessageId, &state);
            order.push_back(state == 0 ? "stored" : "missing");
            order.push_back(messages->sent.empty() ? "not sent" : "sent");
            // The call log keeps the number with 86 in front while the record has it bare, and the
            // logged time must equal the record's server time.
            order.push_back(QueryText("select count(*) from TXRT_RECORD where F_TYPE=2 and "
                                      "F_TALKTOPHONENUMBER='86" +
                                Narrow(r.strPhoneNumber) + "' and F_LDATETIME='" + Narrow(r.tServer.Format()) +
                                "'") != L"0"
                    ? "logged"
                    : "not logged");
            shown.push_back(r);
        };
        h.userName = [] { return std::wstring(L"张伟"); };
        return h;
    }
    // Leaves the phone number out, as Send gets it as its own argument. A new message id per call
    // keeps two records from sharing one.
    tagSMessage Record(const std::wstring& text)
    {
        tagSMessage m = NewSMessage();
        m.strOAInternalID = owner;
        m.strMessageId = MakeSMessageId();
        m.bIOFlag = 1;
        m.nMessageType = 1;
        m.lLMServerId = 501;
        m.strMessageContent = text;
        return m;
    }
    std::vector<std::wstring> tips;
    std::vector<std::string> order;
    std::vector<tagSMessage> shown;
    int asked = 0;
};

} // namespace

TEST_F(SendTest, StoredSentLoggedThenShown)
{
    CSMessageSender sender(Hooks());
    tagSMSBalanceInfo b;
    EXPECT_EQ(sender.Send(Record(L"你好"), L"13900001111", true, 20001, 0, 77, b), 0);
    EXPECT_EQ(asked, 1) << "no balance answer yet: asked again, nothing sent";
    EXPECT_TRUE(messages->sent.empty());

    b.bValid = 1;
    // The price stays at its default. The signed text has six characters, one part, and the
    // balance falls from 1000 to 900, so Send takes the cost off the caller's own b.
    b.llBalance = 1000;
    ASSERT_EQ(sender.Send(Record(L"你好"), L"13900001111", true, 20001, 0, 77, b), 1);
    EXPECT_EQ(order, (std::vector<std::string> {"stored", "sent", "logged"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strMessageContent, L"你好[张伟]");
    EXPECT_EQ(shown[0].lToUserId, 77);
    ASSERT_EQ(messages->sent.size(), 1u);
    EXPECT_EQ(messages->sent[0].receivers, L"13900001111");
    EXPECT_EQ(b.llBalance, 900);
    EXPECT_FALSE(sender.Sending());

    struct Case {
        const wchar_t* text;
        const wchar_t* number;
        const wchar_t* tip;
    };
    const Case refused[] = {{L"   ", L"139", L"不能发送空数据！"}, {L"x", L"", L"接收电话号码不能为空！"}};
    for (const Case& c : refused) {
        // The hook appends to tips, so the list is emptied for each case; the size check then
        // proves one tip per refusal.
        tips.clear();
        EXPECT_EQ(sender.Send(Record(c.text), c.number, false, 20001, 0, 0, b), 0);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], c.tip);
    }
}

TEST_F(SendTest, TwoFastRequestsMakeOneSend)
{
    tagSMSBalanceInfo b;
    b.bValid = 1;
    b.llBalance = 100000;
    // The hook needs the sender, but the sender is built from the hooks, so this pointer is filled
    // in afterwards.
    CSMessageSender* self = nullptr;
    // -1 tells a hook that did not run from a nested Send refused with 0.
    int nested = -1;
    CSMessageSender::Hooks h = Hooks();
    // The second press arrives while the first is still in the service call.
    h.showSent = [&](const tagSMessage& r) { nested = self->Send(Record(L"again"), L"139", false, 0, 0, 0, b); };
    CSMessageSender sender(h);
    self = &sender;
    EXPECT_EQ(sender.Send(Record(L"once"), L"13900001111", false, 0, 0, 0, b), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(messages->sent.size(), 1u);
    // Once it returned, the next send goes.
    EXPECT_EQ(sender.Send(Record(L"next"), L"13900001111", false, 0, 0, 0, b), 1);
    // The hook ran again during this send and its nested call was turned away too, so the count is
    // two, not three.
    EXPECT_EQ(messages->sent.size(), 2u);
}
