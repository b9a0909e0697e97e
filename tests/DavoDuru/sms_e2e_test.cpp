// velmor end to end on an X display against the service double: a conversation opened from
// the personal tree sends to the double and shows the delivery report the double pushes; a
// message the double pushes shows in the open conversation; once it is closed the next push
// is stored and shows when the conversation opens again; with no conversation open a push
// brings the message assistant up; a pushed message is in the database by the time the double
// hears its acknowledgement, and pushed again it is stored and shown once. Pictures of each
// step are kept beside the build (sms-e2e-*.png).
#include "program_database.h"
#include "program_screen.h"

#include <boost/property_tree/ptree.hpp>

namespace {

using namespace programtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";
// The demo account's friend 赵敏 and her mobile.
const char kMobile[] = "13923450001";

std::string PushMessage(long long key, const std::string& content)
{
    return R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":)" + std::to_string(key) +
        R"(,"pstrSendUser":")" + kMobile + R"(","pstrSendTime":"2024-06-01 09:30:00","pstrMsgContent":")" + content +
        R"("}})";
}

class SmsEndToEnd : public ProgramOnX {
protected:
    // The message ids of the sends the double received.
    std::vector<std::string> SentIds(int count, int timeoutMs)
    {
        gltest::Json answer = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000008","count":)" +
            std::to_string(count) + R"(,"timeout_ms":)" + std::to_string(timeoutMs) + "}");
        std::vector<std::string> ids;
        if (auto requests = answer.get_child_optional("requests"))
            for (const auto& r : *requests)
                ids.push_back(r.second.get("pstrMsId", std::string()));
        return ids;
    }
    // The rows of the program's short-message table whose content is `content`, and the
    // status of the last one.
    int Rows(const std::string& content, int* status = nullptr)
    {
        int n = 0;
        if (!QueryProgramDatabase(ProgramFolder(), "SELECT F_STATUSFLAG FROM TSMESSAGE WHERE F_CONTENT LIKE ?",
                "%" + content + "%", [&](sqlite3_stmt* st) {
                    ++n;
                    if (status)
                        *status = sqlite3_column_int(st, 0);
                }))
            return -1;
        return n;
    }
    // The double's acknowledgements of the pushed key, once `count` acknowledgements of any
    // key came in or the time is up.
    size_t Acks(long long key, int count, int timeoutMs)
    {
        gltest::Json answer = dbl.Request(R"({"cmd":"auth_requests","command":"0x80000010","count":)" +
            std::to_string(count) + R"(,"timeout_ms":)" + std::to_string(timeoutMs) + "}");
        size_t n = 0;
        if (auto requests = answer.get_child_optional("requests"))
            for (const auto& r : *requests)
                if (r.second.get("llSMMessageId", std::string()) == std::to_string(key))
                    ++n;
        return n;
    }
};

TEST_F(SmsEndToEnd, SendReceiveCloseReopenAndTheAssistant)
{
    namespace xt = vl::mfc::xtest;
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    const QRect main = ClientArea();
    EXPECT_TRUE(SaveShot(main, "sms-e2e-main.png"));
    // The personal tab, the group 朋友 opened, and 赵敏 (one mobile) double-clicked: her
    // conversation opens in the middle of the screen.
    ClickAt(main.left() + 125, main.top() + 145);
    SleepMs(1500);
    ClickAt(main.left() + 40, main.top() + 204);
    SleepMs(1000);
    EXPECT_TRUE(SaveShot(main, "sms-e2e-tree.png"));
    auto openConversation = [&] {
        MoveTo(main.left() + 150, main.top() + 230, 150);
        for (int i = 0; i < 2; ++i) {
            xt::Button(1, true);
            SleepMs(40);
            xt::Button(1, false);
            SleepMs(60);
        }
        SleepMs(2500);
    };
    openConversation();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect window((screen.width() - 570) / 2, (screen.height() - 523) / 2, 570, 523);
    EXPECT_TRUE(SaveShot(window, "sms-e2e-opened.png"));

    // Typed and sent: the double receives the send; its report is stored with the message.
    ClickAt(window.left() + 190, window.top() + 400);
    SleepMs(300);
    for (char c : std::string("e2eout1")) {
        xt::Key((unsigned long)c, true);
        xt::Key((unsigned long)c, false);
        SleepMs(30);
    }
    SleepMs(300);
    ClickAt(window.left() + 318, window.top() + 494);
    std::vector<std::string> ids = SentIds(1, 20000);
    ASSERT_EQ(ids.size(), 1u) << "no send reached the double\n" << Log();
    ASSERT_FALSE(ids[0].empty());
    ASSERT_TRUE(dbl.Do(R"({"cmd":"push","command":"0x10000009","fields":{"pstrSMessageId":")" + ids[0] +
        R"(","nState":0,"pstrToMobile":")" + kMobile + R"("}})").get("ok", std::string()) == "true");
    int status = -1;
    for (int i = 0; i < 50 && !(Rows("e2eout1", &status) == 1 && status == 0); ++i)
        SleepMs(200);
    EXPECT_EQ(Rows("e2eout1", &status), 1);
    EXPECT_EQ(status, 0) << "the report did not reach the stored message";

    // A message pushed while the conversation is open shows in it.
    dbl.Do(PushMessage(880001, "e2ein1"));
    for (int i = 0; i < 50 && Rows("e2ein1") < 1; ++i)
        SleepMs(200);
    EXPECT_EQ(Rows("e2ein1"), 1);
    SleepMs(1500);
    EXPECT_TRUE(SaveShot(window, "sms-e2e-conversation.png"));

    // Closed (its 关闭 button), the next push is stored; reopened, the conversation shows it.
    ClickAt(window.left() + 256, window.top() + 494);
    SleepMs(1500);
    dbl.Do(PushMessage(880002, "e2ein2"));
    for (int i = 0; i < 50 && Rows("e2ein2") < 1; ++i)
        SleepMs(200);
    EXPECT_EQ(Rows("e2ein2"), 1);
    SleepMs(1000);
    EXPECT_TRUE(SaveClientShot(PngPath("sms-e2e-closed.png")));
    // With no conversation open the message went to the assistant: the message hot key
    // (Ctrl+Alt+.) opens its oldest entry, which is that conversation.
    const QImage before = Screen();
    const unsigned long keys[] = {0xffe3, 0xffe9, 0x2e};
    for (unsigned long k : keys)
        xt::Key(k, true);
    SleepMs(80);
    for (int i = 2; i >= 0; --i)
        xt::Key(keys[i], false);
    SleepMs(2500);
    EXPECT_FALSE(Changed(before, Screen()).intersected(window).isEmpty()) << "the assistant's entry opened nothing";
    EXPECT_TRUE(SaveShot(window, "sms-e2e-from-assistant.png"));
    openConversation();
    EXPECT_TRUE(SaveShot(window, "sms-e2e-reopened.png"));
    velmor.End();
}

// The program as it starts: a pushed message is in the database by the time the double
// hears its acknowledgement, and the same push again (its acknowledgement lost on the way) is
// acknowledged again without a second row, a second call-log line or a second showing.
TEST_F(SmsEndToEnd, ReceivedMessageStoredBeforeItsAcknowledgementAndARepeatShownOnce)
{
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(2000);
    const std::string push = R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":880101,"pstrSendUser":")" +
        std::string(kMobile) + R"(","pstrSendTime":"2024-06-02 10:15:00","pstrMsgContent":"e2eonce"}})";
    auto callLogLines = [&] {
        return ProgramDatabaseValue(
            ProgramFolder(), "SELECT count(*) FROM TXRT_RECORD WHERE F_TYPE=3 AND F_BEGINDATETIME LIKE ?", "%10:15:00%");
    };

    dbl.Do(push);
    ASSERT_EQ(Acks(880101, 1, 20000), 1u) << Log();
    EXPECT_EQ(Rows("e2eonce"), 1) << "acknowledged before it was stored";
    for (int i = 0; i < 50 && callLogLines() < 1; ++i)
        SleepMs(200);
    EXPECT_EQ(callLogLines(), 1);

    dbl.Do(push);
    ASSERT_EQ(Acks(880101, 2, 20000), 2u) << "the repeat was not acknowledged again";
    // Whatever the repeat would show has reached the window thread by now.
    SleepMs(3000);
    EXPECT_EQ(Rows("e2eonce"), 1);
    EXPECT_EQ(callLogLines(), 1) << "the repeat was shown a second time";
    EXPECT_TRUE(SaveClientShot(PngPath("sms-e2e-once.png")));
    velmor.End();
}

} // namespace
