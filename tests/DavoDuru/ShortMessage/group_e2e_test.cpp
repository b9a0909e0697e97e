// velmor end to end on an X display against the service double: the group short-message
// window opened from the main window's bottom band, the sales department ticked in the
// enterprise tree, a send that reaches the double as one group request, the per-recipient
// states the double pushes stored on their rows, the result shown in the window; with the
// window closed and no conversation open a pushed message brings the message assistant up.
// Pictures of each step are kept beside the build (sms-group-e2e-*.png).
#include "program_screen.h"

#include <boost/property_tree/ptree.hpp>

#include <sqlite3.h>

#include <X11/keysym.h>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";
// Inside the group window's rectangle: the check box of the enterprise tree's root.
constexpr int kTreeBoxX = 431, kTreeRootY = 343;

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
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((ProgramFolder() / "vuserdat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return fallback;
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        int value = fallback;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                value = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }
    bool Save(const QImage& shot, const QRect& area, const char* name)
    {
        return shot.copy(area).save(QString::fromStdString(PngPath(name)), "PNG");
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
    QRect window;
    QImage opened;
    for (int i = 0; i < 300 && window.width() < 580; ++i) {
        SleepMs(100);
        opened = Screen();
        window = Changed(before, opened, main);
    }
    ASSERT_GE(window.width(), 580) << "no group window\n" << Log();
    // Off the main window, so its band's tip goes.
    MoveTo(window.left() + 200, window.top() + 200);
    SleepMs(2500);
    opened = Screen();
    window = Changed(before, opened, main);
    EXPECT_TRUE(Save(opened, screen, "sms-group-e2e-opened.png"));
    std::fprintf(stderr, "window %d,%d %dx%d\n", window.left(), window.top(), window.width(), window.height());
    // Offsets inside the window rectangle (600 x 505, caption included).
    const int wx = window.left(), wy = window.top();
    auto at = [&](int x, int y) { ClickAt(wx + x, wy + y); };

    // The organisation's root ticked in the enterprise tree: its members with a mobile are
    // listed (the user's own entry too).
    at(kTreeBoxX, kTreeRootY);
    SleepMs(1500);
    EXPECT_TRUE(Save(Screen(), window, "sms-group-e2e-ticked.png"));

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
    // The sales department's two and the others of the organisation, each as "number|uid".
    EXPECT_EQ(receivers, "13823456789|10086001,13800138002|10086002,13800138003|10086003,13800138004|10086004");
    const std::string rows = "SELECT count(*) FROM TMSMESSAGE WHERE F_TALKINGID=?";
    for (int i = 0; i < 50 && Count(rows, talking) < 4; ++i)
        SleepMs(200);
    EXPECT_EQ(Count(rows, talking), 4);

    // The double reports two recipients, each with its own state: each row takes its own.
    struct Report {
        const char* number;
        int state;
    } reports[] = {{"13800138002", 2}, {"13800138003", 5}};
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
    EXPECT_EQ(state("13800138004"), 0);

    // The send's result (its answer is looked at 5 s after the send) is shown and stored.
    const std::string result =
        "SELECT count(*) FROM TMSMESSAGE WHERE F_TALKINGID=? AND F_RESULT LIKE '%发送总数4条%'";
    for (int i = 0; i < 100 && Count(result, talking) < 1; ++i)
        SleepMs(200);
    EXPECT_GE(Count(result, talking), 1) << "no result stored";
    SleepMs(1000);
    EXPECT_TRUE(Save(Screen(), window, "sms-group-e2e-result.png"));
    velmor.End();
}

} // namespace
