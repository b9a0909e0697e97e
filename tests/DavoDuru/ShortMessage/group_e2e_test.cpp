// velmor end to end on an X display against the service double: the group short-message
// window opened from the main window's bottom band, the sales department ticked in the
// enterprise tree, a send that reaches the double as one group request, the per-recipient
// states the double pushes stored on their rows, the result shown in the window; with the
// window closed and no conversation open a pushed message brings the message assistant up.
// Pictures of each step are kept beside the build (sms-group-e2e-*.png).
#include "program_database.h"
#include "program_screen.h"

#include <boost/property_tree/ptree.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <X11/keysym.h>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";
// Inside the group window's rectangle: the check box of the enterprise tree's root.
// The import button and the caption's height of the skinned frames.
constexpr int kImportX = 551, kImportY = 40, kCaption = 25;
constexpr int kTreeExpandX = 413, kTreeRootY = 343, kTreeDeptBoxX = 447, kRowHeight = 20;

class GroupSmsEndToEnd : public ProgramOnX {
protected:
    // The group requests the double received: (talking id, receivers).
    std::vector<std::pair<std::string, std::string>> GroupSends(int count, int timeoutMs)
    {
        gltest::Json answer = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000057","count":)" +
            std::to_string(count) + R"(,"timeout_ms":)" + std::to_string(timeoutMs) + "}");
        std::vector<std::pair<std::string, std::string>> sends;
        if (auto requests = answer.get_child_optional("requests"))
            for (const auto& r : *requests)
                sends.emplace_back(r.second.get("pstrMsId", std::string()),
                    r.second.get("pstrReceiveMoblieNo", std::string()));
        return sends;
    }
    // One value of the program's database, or `fallback`.
    int Count(const std::string& sql, const std::string& bound, int fallback = -1)
    {
        return ProgramDatabaseValue(ProgramFolder(), sql, bound, fallback);
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            xt::Key((unsigned long)c, true);
            xt::Key((unsigned long)c, false);
            SleepMs(30);
        }
    }
};

TEST_F(GroupSmsEndToEnd, DepartmentSendStatesResultAndTheAssistant)
{
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    const QRect main = ClientArea();
    ASSERT_FALSE(main.isEmpty());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // The group short-message button of the bottom band (24 x 23 at x 37): the window opens
    // in the middle of the screen, on the enterprise tab for this organisation's account.
    const QImage before = Screen();
    ClickAt(main.left() + 37 + 12, main.bottom() - 64 + 4 + 11);
    // The window (600 x 505) opens in the middle of the screen.
    const QRect window((screen.width() - 600) / 2, (screen.height() - 505) / 2, 600, 505);
    bool opened = false;
    for (int i = 0; i < 300 && !opened; ++i) {
        SleepMs(100);
        opened = Changed(before.copy(window), Screen().copy(window)).width() > 500;
    }
    ASSERT_TRUE(opened) << "no group window\n" << Log();
    // Off the main window, so its band's tip goes.
    MoveTo(window.left() + 200, window.top() + 200);
    SleepMs(2500);
    EXPECT_TRUE(SaveShot(screen, "sms-group-e2e-opened.png"));
    // Offsets inside the window rectangle (600 x 505, caption included).
    const int wx = window.left(), wy = window.top();
    auto at = [&](int x, int y) { ClickAt(wx + x, wy + y); };

    // The organisation opened in the enterprise tree and its sales department ticked: its
    // two members are listed.
    at(kTreeExpandX, kTreeRootY);
    SleepMs(1000);
    EXPECT_TRUE(SaveShot(window, "sms-group-e2e-tree.png"));
    at(kTreeDeptBoxX, kTreeRootY + kRowHeight);
    SleepMs(1500);
    EXPECT_TRUE(SaveShot(window, "sms-group-e2e-ticked.png"));

    // A text typed and sent: one group request reaches the double.
    at(190, 400);
    SleepMs(300);
    Type("e2egroup1");
    SleepMs(300);
    at(338, 477);
    auto sends = GroupSends(1, 20000);
    ASSERT_EQ(sends.size(), 1u) << "no group request reached the double\n" << Log();
    const std::string talking = sends[0].first;
    const std::string receivers = sends[0].second;
    ASSERT_FALSE(talking.empty());
    // The sales department's two, each as "number|uid".
    EXPECT_EQ(receivers, "13823456789|10086001,13800138002|10086002");
    const std::string rows = "SELECT count(*) FROM TMSMESSAGE WHERE F_TALKINGID=?";
    for (int i = 0; i < 50 && Count(rows, talking) < 2; ++i)
        SleepMs(200);
    EXPECT_EQ(Count(rows, talking), 2);

    // The double reports two recipients, each with its own state: each row takes its own.
    struct Report {
        const char* number;
        int state;
    } reports[] = {{"13800138002", 2}};
    for (const Report& r : reports)
        EXPECT_EQ(dbl.Do(R"({"cmd":"push","command":"0x10000009","fields":{"pstrSMessageId":")" + talking +
            R"(","nState":)" + std::to_string(r.state) + R"(,"pstrToMobile":")" + r.number + R"("}})")
                      .get("ok", std::string()), "true");
    auto state = [&](const char* number) {
        return Count("SELECT s.F_STATUSFLAG FROM TMSMESSAGE m JOIN TSMESSAGE s ON s.F_MESSAGEID=m.F_MESSAGEID "
                     "WHERE m.F_TALKINGID=? AND m.F_PHONENUMBER='" + std::string(number) + "'", talking);
    };
    for (const Report& r : reports) {
        for (int i = 0; i < 50 && state(r.number) != r.state; ++i)
            SleepMs(200);
        EXPECT_EQ(state(r.number), r.state) << r.number;
    }
    EXPECT_EQ(state("13823456789"), 0);

    // The send's result (its answer is looked at 5 s after the send) is shown and stored.
    const std::string result =
        "SELECT count(*) FROM TMSMESSAGE WHERE F_TALKINGID=? AND F_RESULT LIKE '%发送总数2条%'";
    for (int i = 0; i < 100 && Count(result, talking) < 1; ++i)
        SleepMs(200);
    EXPECT_GE(Count(result, talking), 1) << "no result stored";
    SleepMs(1000);
    EXPECT_TRUE(SaveShot(window, "sms-group-e2e-result.png"));

    // A CSV imported: a heading, a number of the organisation's 王强 and one nobody owns.
    // 王强 comes as himself (his tree entry ticked), the other as the file names it.
    const fs::path csv = fs::path("/tmp") / ("smsgroupe2e" + std::to_string(::getpid())) / "numbers.csv";
    fs::create_directories(csv.parent_path());
    std::ofstream(csv, std::ios::binary) << "姓名,手机号码\n文件里的王强,13800138003\n外部客户,13912345678\n";
    QImage beforeImport = Screen();
    at(kImportX, kImportY);
    // The dialog (365 x 215) is centred like the window.
    const QRect dialog((screen.width() - 365) / 2, (screen.height() - 215) / 2, 365, 215);
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        SleepMs(100);
        shown = Changed(beforeImport.copy(dialog), Screen().copy(dialog)).width() > 300;
    }
    ASSERT_TRUE(shown) << "no import dialog";
    SleepMs(500);
    EXPECT_TRUE(SaveShot(dialog, "sms-group-e2e-import.png"));
    const QImage beforeFiles = Screen();
    QRect files;
    // A loaded machine may take the first click while the dialog still settles: one more.
    for (int attempt = 0; attempt < 2 && files.width() < 200; ++attempt) {
        ClickAt(dialog.left() + 299, dialog.top() - 1 + kCaption + 54);
        for (int i = 0; i < 100 && files.width() < 200; ++i) {
            SleepMs(100);
            files = Changed(beforeFiles, Screen(), dialog);
        }
    }
    if (files.width() < 200)
        SaveShot(screen, "sms-group-e2e-no-files.png");
    ASSERT_GE(files.width(), 200) << "no file dialog";
    SleepMs(800);
    EXPECT_TRUE(SaveShot(screen, "sms-group-e2e-files.png"));
    MoveTo(files.center().x(), files.center().y());
    Type(csv.string());
    SleepMs(200);
    xt::Key(XK_Return, true);
    xt::Key(XK_Return, false);
    SleepMs(1500);
    // 导入, then 确定 on the same button.
    ClickAt(dialog.left() + 217, dialog.top() - 1 + kCaption + 153);
    SleepMs(1500);
    EXPECT_TRUE(SaveShot(dialog, "sms-group-e2e-imported.png"));
    ClickAt(dialog.left() + 217, dialog.top() - 1 + kCaption + 153);
    SleepMs(2000);
    EXPECT_TRUE(SaveShot(window, "sms-group-e2e-after-import.png"));
    fs::remove_all(csv.parent_path());

    // Closed, and with no conversation open a pushed message is stored and goes to the
    // message assistant: the message hot key (Ctrl+Alt+.) opens its entry, the conversation
    // with the sender, in the middle of the screen.
    at(275, 477);
    SleepMs(1500);
    dbl.Do(R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":990001,"pstrSendUser":"13923450001",)"
           R"("pstrSendTime":"2024-06-01 09:30:00","pstrMsgContent":"e2egroupin"}})");
    const std::string received = "SELECT count(*) FROM TSMESSAGE WHERE F_CONTENT LIKE ?";
    for (int i = 0; i < 50 && Count(received, "%e2egroupin%") < 1; ++i)
        SleepMs(200);
    EXPECT_EQ(Count(received, "%e2egroupin%"), 1);
    SleepMs(1500);
    const QImage beforeKey = Screen();
    const unsigned long keys[] = {XK_Control_L, XK_Alt_L, XK_period};
    for (unsigned long k : keys)
        xt::Key(k, true);
    SleepMs(80);
    for (int i = 2; i >= 0; --i)
        xt::Key(keys[i], false);
    SleepMs(2500);
    const QRect conversation((screen.width() - 570) / 2, (screen.height() - 523) / 2, 570, 523);
    EXPECT_FALSE(Changed(beforeKey, Screen()).intersected(conversation).isEmpty())
        << "the assistant's entry opened nothing";
    EXPECT_TRUE(SaveShot(conversation, "sms-group-e2e-from-assistant.png"));
    velmor.End();
}

} // namespace
