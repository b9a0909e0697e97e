// velmor end to end on an X display against the service double, driven by the pointer and the
// keyboard only: a contact with a mobile added from the middle panel reaches the double's
// contact server and the personal tree; its details open from the row's menu; a memo about
// it is written from the memo browser and saved to the program's database; an earlier call to
// it shows in the call log under its name, and its call history opens from the log's row menu;
// a call placed from the log's row opens the outgoing window, the double's call control plays
// it to its end, and the log and the history list it; the history's own redial calls again. A
// conference redialled from its row opens the multi-party window. Pictures of each window are
// kept beside the build (contacts-e2e-*.png).
#include "program_screen.h"

#include <QRegion>

#include <X11/keysym.h>

#include <sqlite3.h>


namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

void Type(const std::string& text)
{
    for (char c : text) {
        xt::Key((unsigned long)(unsigned char)c, true);
        xt::Key((unsigned long)(unsigned char)c, false);
        SleepMs(30);
    }
    SleepMs(200);
}

void Press(unsigned long key)
{
    xt::Key(key, true);
    SleepMs(30);
    xt::Key(key, false);
    SleepMs(200);
}

// A click, then the time the program takes to answer it.
void ClickAndWait(int x, int y, int ms)
{
    ClickAt(x, y);
    SleepMs(ms);
}

// The right button at a row: its menu opens at the pointer, its items at fixed offsets below.
void MenuAt(int x, int y)
{
    xt::MoveTo(x, y);
    SleepMs(200);
    xt::Button(3, true);
    SleepMs(80);
    xt::Button(3, false);
    SleepMs(800);
}

// Two quick clicks where the pointer rests after `settleMs`.
void DoubleClickAt(int x, int y, int settleMs)
{
    MoveTo(x, y, settleMs);
    for (int click = 0; click < 2; ++click) {
        xt::Button(1, true);
        SleepMs(40);
        xt::Button(1, false);
        SleepMs(60);
    }
}

// The window a click opens: the box that changed on the screen, outside `ignore`, `ms` after it.
QRect OpenedBy(int x, int y, int ms, const QRect& ignore = {})
{
    const QImage before = Screen();
    ClickAndWait(x, y, ms);
    return Changed(before, Screen(), ignore);
}

// Whether every pixel of `area` is white (or `colour`).
bool Blank(const QImage& shot, const QRect& area, QRgb colour = 0xFFFFFF)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) != colour)
                return false;
    return true;
}

class ContactsEndToEnd : public ProgramOnX {
protected:
    // The value of the first column of the first row `sql` gives from the program's database.
    std::string Query(const std::string& sql)
    {
        sqlite3* db = nullptr;
        std::string value;
        if (sqlite3_open_v2((ProgramFolder() / "vuserdat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                sqlite3_column_text(st, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }
    // A call of the signed-in user as the program stores it: communication type 0 (out) or 5
    // (a multi-party call, whose members carry its id as their ticket id).
    struct Call {
        int type, contactId, contactType;
        std::string name, number;
        long long ticket;
        std::string begin;
        int seconds;
        std::string title = {}; // a multi-party call's
    };
    bool AddCall(const Call& c)
    {
        return Exec("insert into TXRT_RECORD(F_OAINTERNALID,F_TYPE,F_ORGSERVERID,F_LMSERVERID,F_LMTYPE,F_LMNAME,"
                    "F_PHONETYPE,F_TALKTOPHONENUMBER,F_SEATPHONENUMBER,F_SEATOUTPHONENUMBER,F_IORID,F_RECORD,"
                    "F_DESCRIPTION,F_BEGINDATETIME,F_ENDDATETIME,F_ALLSECOND,F_LDATETIME) values('10086001'," +
                    std::to_string(c.type) + ",0," + std::to_string(c.contactId) + "," +
                    std::to_string(c.contactType) + ",'" + c.name + "',0,'" + c.number + "','',''," +
                    std::to_string(c.ticket) + ",0,'" + c.title + "','" + c.begin + "','" + c.begin + "'," +
                    std::to_string(c.seconds) + ",'" + c.begin + "')");
    }
    // Runs one statement on the program's database beside the program's own connection.
    bool Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        bool done = false;
        if (sqlite3_open_v2((ProgramFolder() / "vuserdat").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        return done;
    }
    // The first request `command` of the call windows from the double's record `since` on
    // (empty if none came): its number in the record ("n"), access connection ("conn") and fields.
    gltest::Json CallRequest(const char* command, int since = 0)
    {
        const gltest::Json got = dbl.Request(std::string(R"({"cmd":"xrc_received","command":")") + command +
                                             R"(","count":1,"timeout_ms":20000,"since":)" + std::to_string(since) +
                                             "}");
        if (auto requests = got.get_child_optional("requests"))
            for (auto& r : *requests)
                return r.second;
        return {};
    }
    // The platform's side of a call the call windows dialled (`dial`, its request): the seat
    // rings; then it answers and the contact rings and answers; then the contact hangs up after
    // `seconds` (the platform's type 2, an outgoing call) and the seat is put down when the
    // window asks for it.
    bool SeatRings(const gltest::Json& dial)
    {
        return Play(dial.get("conn", 0), R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}}])");
    }
    bool BothAnswer(const gltest::Json& dial)
    {
        return Play(dial.get("conn", 0),
            R"([{"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$phonenumber"}},)"
            R"({"delay_ms":300,"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
            R"({"delay_ms":300,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])");
    }
    bool ContactHangsUp(const gltest::Json& dial, int seconds)
    {
        const int conn = dial.get("conn", 0);
        if (!Play(conn, R"([{"event":"EvUserHook","fields":{"callid":"$callid","account":"$logid","type":2,)"
                        R"("time":"$time","userphone":"$userphone","seatphone":"$phonenumber","seatnum":"8001",)"
                        R"("callres":"normal","calldur":")" +
                            std::to_string(seconds) + R"(","isrec":0,"isseathook":0,"rid":"$rid"}}])"))
            return false;
        if (CallRequest("0x6004", dial.get("n", 0)).empty())
            return false;
        return Play(conn, R"([{"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal",)"
                          R"("seatstate":8}}])");
    }
    // Waits until the program stored `n` outgoing calls of `seconds` to the contact `id`.
    bool Stored(int id, int seconds, int n = 1)
    {
        const std::string sql = "SELECT count(*) FROM TXRT_RECORD WHERE F_LMSERVERID=" + std::to_string(id) +
            " AND F_ALLSECOND=" + std::to_string(seconds) + " AND F_TYPE=0";
        for (int i = 0; i < 75; ++i) {
            if (Query(sql) == std::to_string(n))
                return true;
            SleepMs(200);
        }
        return false;
    }
    // Plays the platform's steps on the access connection `conn`, waiting until they are sent.
    bool Play(int conn, const std::string& steps)
    {
        const gltest::Json sent = dbl.Request(R"({"cmd":"xrc_run","timeout_ms":10000,"conn":)" +
                                              std::to_string(conn) + R"(,"steps":)" + steps + "}");
        return sent.get("ok", std::string("true")) == "true";
    }
    // The id the double's contact server gave the personal contact named `name` (0 if none)
    // and its first number.
    int ContactId(const std::string& name, std::string* number = nullptr)
    {
        const gltest::Json contacts = dbl.Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
        if (auto value = contacts.get_child_optional("value"))
            for (auto& kv : *value)
                if (kv.second.get("name", std::string()) == name) {
                    if (number)
                        if (auto phones = kv.second.get_child_optional("phones"))
                            for (auto& phone : *phones) {
                                *number = phone.second.get("number", std::string());
                                break;
                            }
                    return std::stoi(kv.second.get("id", std::string("0")));
                }
        return 0;
    }
};

TEST_F(ContactsEndToEnd, AddAContactOpenItsDetailsSaveAMemoAndCallItFromTheLog)
{
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    // An earlier call to the contact about to be added, under the id the contact server will
    // give it: the call log shows it once the contact is there, and so does its history.
    // (The double keeps the last id it gave.)
    const int nextId =
        std::stoi(dbl.Do(R"({"cmd":"get","key":"contacts.next_id"})").get("value", std::string("0"))) + 1;
    ASSERT_TRUE(AddCall({0, nextId, 2, "fengba", "13700000088", 0, "2026-12-14 10:20:30", 95}));
    const QRect main = ClientArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(SaveShot(main, "contacts-e2e-main.png"));
    // The personal tab as it is before the add.
    ClickAndWait(main.left() + 125, main.top() + 145, 1500);
    const QRect tree(main.left() + 2, main.top() + 165, main.width() - 4, 300);
    const QImage treeBefore = Screen();

    // The add button beside the search field, its menu's first item "添加联系人": the add
    // window, centred. Keys go to the window under the pointer, so each field is clicked.
    ClickAndWait(main.left() + 242, main.top() + 118, 1000);
    ClickAndWait(main.left() + 307, main.top() + 98, 2500);
    const QRect add((screen.width() - 526) / 2, (screen.height() - 376) / 2, 526, 376);
    ClickAt(add.left() + 129, add.top() + 70);
    Type("fengba");
    ClickAt(add.left() + 299, add.top() + 96);
    Type("13700000088");
    // The group drop-down: 朋友.
    ClickAndWait(add.left() + 341, add.top() + 70, 800);
    ClickAndWait(add.left() + 323, add.top() + 111, 500);
    EXPECT_TRUE(SaveShot(add, "contacts-e2e-add.png"));
    // 确定: the contact server records it with its mobile.
    ClickAt(add.left() + 329, add.top() + 356);
    int id = 0;
    std::string number;
    for (int i = 0; i < 100 && !(id = ContactId("fengba", &number)); ++i)
        SleepMs(200);
    ASSERT_GT(id, 0) << "the contact server did not record the new contact\n" << Log();
    EXPECT_EQ(id, nextId);
    EXPECT_EQ(number, "13700000088");
    SleepMs(1500);
    // The personal tree counts it in 朋友, and lists it there once the group is opened.
    const QImage treeAfter = Screen();
    EXPECT_FALSE(Changed(treeBefore.copy(tree), treeAfter.copy(tree)).isEmpty()) << "the tree did not change";
    ClickAndWait(main.left() + 40, main.top() + 203, 1000);
    EXPECT_TRUE(SaveShot(main, "contacts-e2e-tree.png"));

    // Its details, from its row's menu ("查看资料"): a window in the middle of the screen. The
    // menu opens at the pointer; its items sit at fixed offsets below it.
    const int row = main.top() + 230;
    auto menuAt = [&](int y) { MenuAt(main.left() + 100, y); };
    auto rowMenu = [&] { menuAt(row); };
    rowMenu();
    EXPECT_TRUE(SaveShot(screen, "contacts-e2e-menu.png"));
    const QRect shown = OpenedBy(main.left() + 151, row + 168, 2500);
    const QRect detail((screen.width() - 522) / 2, (screen.height() - 368) / 2, 522, 368);
    EXPECT_TRUE(shown.contains(detail.center()) && shown.width() > 400) << "no details window";
    EXPECT_TRUE(SaveShot(detail, "contacts-e2e-detail.png"));
    Press(XK_Escape);
    SleepMs(1000);

    // A memo: the memo browser from the row's menu ("查看备忘录", centred), its 新增 opens the
    // add window a little lower and to the right; the text typed and saved.
    rowMenu();
    ClickAndWait(main.left() + 160, row + 101, 2500);
    const QRect memos((screen.width() - 340) / 2, (screen.height() - 190) / 2, 340, 190);
    EXPECT_TRUE(SaveShot(memos, "contacts-e2e-memos.png"));
    ClickAndWait(memos.left() + 38, memos.top() + 172, 2500);
    const QRect memo = memos.translated(30, 30);
    ClickAt(memo.left() + 173, memo.top() + 91);
    Type("call back friday");
    EXPECT_TRUE(SaveShot(memo, "contacts-e2e-memo-add.png"));
    ClickAt(memo.left() + 296, memo.top() + 169);
    std::string saved;
    const std::string query = "SELECT F_LMID FROM TMEMO WHERE F_MEMOTEXT='call back friday'";
    for (int i = 0; i < 50 && (saved = Query(query)).empty(); ++i)
        SleepMs(200);
    EXPECT_EQ(saved, std::to_string(id)) << "the memo was not saved for the contact";
    SleepMs(800);
    EXPECT_TRUE(SaveShot(memo, "contacts-e2e-memo-saved.png"));
    // Both memo windows closed by their close boxes.
    ClickAndWait(memo.right() - 17, memo.top() + 14, 800);
    ClickAndWait(memos.right() - 17, memos.top() + 14, 800);

    // The call log: the earlier call now under the contact's name; its row's menu opens the
    // contact's call history.
    ClickAndWait(main.left() + 212, main.top() + 145, 1500);
    EXPECT_TRUE(SaveShot(main, "contacts-e2e-calllog.png"));
    const int logRow = main.top() + 190;
    EXPECT_FALSE(Blank(Screen(), QRect(main.left() + 30, logRow - 15, 150, 30))) << "the call log lists no call";
    menuAt(logRow);
    EXPECT_TRUE(SaveShot(screen, "contacts-e2e-calllog-menu.png"));
    // "查看通话记录", the fourth item: the contact's history window, away from the main window.
    const QRect history = OpenedBy(main.left() + 161, logRow + 79, 2500, main);
    ASSERT_TRUE(history.width() > 200 && history.height() > 150) << "no history window";
    EXPECT_TRUE(SaveShot(history, "contacts-e2e-history.png"));
    // Its first row shows the call; the middle, where "暂无通话记录" would stand, is empty.
    const QImage shownHistory = Screen();
    EXPECT_FALSE(Blank(shownHistory, QRect(history.left() + 30, history.top() + 30, 150, 30))) << "no row";
    EXPECT_TRUE(Blank(shownHistory, QRect(history.center().x() - 60, history.center().y() - 15, 120, 30)))
        << "the history says it has no calls";
    // Closed by its close box: the history read when it opened; a new call shows on reopening.
    ClickAndWait(history.right() - 17, history.top() + 14, 1000);
    // Where it stood beside the main window the root window shows again.
    const QImage afterHistory = Screen();
    for (const QRect& part : QRegion(history).subtracted(QRegion(main.adjusted(-4, -4, 4, 4))))
        EXPECT_TRUE(Blank(afterHistory, part.adjusted(4, 4, -4, -4), 0)) << "the history window did not close";

    // A call placed from the log's row: a double-click redials the contact through the call
    // windows. The charging service allows it, with a limit; the platform plays the call.
    dbl.Do(R"({"cmd":"set","key":"auth_answers.0x10000027","value":{"result":2,"data":true}})");
    const QPoint aside(main.left() + 60, main.top() + 12);
    MoveTo(aside.x(), aside.y(), 800);
    const QImage beforeCall = Screen();
    const int firstCall = std::stoi(Query("SELECT count(*) FROM TXRT_RECORD"));
    DoubleClickAt(main.left() + 100, logRow, 300);
    // Away from the row, so its hover card goes.
    MoveTo(aside.x(), aside.y(), 300);
    const gltest::Json dial = CallRequest("0x6005");
    ASSERT_GT(dial.get("conn", 0), 0) << "the outgoing window dialled nothing\n" << Log();
    EXPECT_NE(dial.get("fields.userphone", std::string()).find("13700000088"), std::string::npos)
        << "the call went to " << dial.get("fields.userphone", std::string());
    ASSERT_TRUE(SeatRings(dial));
    SleepMs(1500);
    const QRect outgoing = Changed(beforeCall, Screen(), main);
    EXPECT_TRUE(outgoing.width() > 200 && outgoing.height() > 100) << "no outgoing window";
    EXPECT_TRUE(SaveShot(outgoing, "contacts-e2e-outgoing.png"));
    // The seat answers, then the contact; the contact hangs up, the window hangs the seat up.
    ASSERT_TRUE(BothAnswer(dial));
    SleepMs(1500);
    EXPECT_TRUE(SaveShot(Changed(beforeCall, Screen(), main), "contacts-e2e-talking.png"));
    EXPECT_TRUE(ContactHangsUp(dial, 42)) << "the seat was not put down";
    // The call's ticket is stored for the contact as an outgoing call.
    EXPECT_TRUE(Stored(id, 42)) << "the call was not stored for the contact\n" << Log();
    EXPECT_EQ(std::stoi(Query("SELECT count(*) FROM TXRT_RECORD")), firstCall + 1);
    SleepMs(2000);
    EXPECT_TRUE(Changed(beforeCall, Screen(), main).isEmpty()) << "a call window stayed open";

    // The log's entry for the contact is its newest call now (one entry per party); the
    // history lists the new call above the earlier one.
    MoveTo(aside.x(), aside.y(), 800);
    EXPECT_TRUE(SaveShot(main, "contacts-e2e-calllog-after-call.png"));
    const QRect firstRow(main.left() + 30, logRow - 15, 180, 30);
    EXPECT_FALSE(Blank(Screen(), firstRow)) << "the log lists no call";
    EXPECT_FALSE(Changed(beforeCall.copy(firstRow), Screen().copy(firstRow)).isEmpty())
        << "the log does not show the new call";
    menuAt(logRow);
    const QRect historyAgain = OpenedBy(main.left() + 161, logRow + 79, 2500, main);
    ASSERT_TRUE(historyAgain.width() > 200 && historyAgain.height() > 150) << "no history window";
    EXPECT_TRUE(SaveShot(historyAgain, "contacts-e2e-history-after-call.png"));
    const QImage historyShot = Screen();
    EXPECT_FALSE(Blank(historyShot, QRect(historyAgain.left() + 30, historyAgain.top() + 30, 150, 30)));
    EXPECT_FALSE(Blank(historyShot, QRect(historyAgain.left() + 30, historyAgain.top() + 70, 150, 30)))
        << "the history does not list the new call";

    // The history's own redial (a double-click on its newest row) closes the history and
    // places the call again.
    DoubleClickAt(historyAgain.left() + 100, historyAgain.top() + 45, 300);
    MoveTo(aside.x(), aside.y(), 300);
    const gltest::Json again = CallRequest("0x6005", dial.get("n", 0) + 1);
    ASSERT_GT(again.get("conn", 0), 0) << "the history's redial dialled nothing\n" << Log();
    EXPECT_NE(again.get("fields.userphone", std::string()).find("13700000088"), std::string::npos);
    SleepMs(1000);
    // Its caption band beside the main window is gone (the outgoing window opens lower down).
    const QImage redialled = Screen();
    const QRect caption(historyAgain.topLeft(), QSize(historyAgain.width(), 24));
    for (const QRect& part : QRegion(caption).subtracted(QRegion(main.adjusted(-4, -4, 4, 4))))
        EXPECT_TRUE(Blank(redialled, part.adjusted(4, 4, -4, -4), 0)) << "the history stayed open";
    ASSERT_TRUE(SeatRings(again));
    ASSERT_TRUE(BothAnswer(again));
    SleepMs(1000);
    EXPECT_TRUE(ContactHangsUp(again, 17)) << "the seat was not put down";
    EXPECT_TRUE(Stored(id, 17)) << "the history's redial was not stored\n" << Log();
    velmor.End();
}

// A conference redialled from its row in the call log ("发起多方通话"): the multi-party window
// opens inside velmor with the conference's members.
TEST_F(ContactsEndToEnd, AConferenceRedialledFromTheLogOpensTheMultiPartyWindow)
{
    Prepare();
    // The first run makes the program's database; the conference is stored while the program
    // is down, and the second run's log-in lists it.
    Child& first = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(first.out.string() + ".err");
    SleepMs(2000);
    first.End();
    const long long conference = 880123;
    ASSERT_TRUE(AddCall({0, 50001, 2, "赵敏", "13923450001", conference, "2026-12-14 09:00:05", 300}));
    ASSERT_TRUE(AddCall({0, 50002, 2, "钱进", "13923450002", conference, "2026-12-14 09:00:20", 285}));
    ASSERT_TRUE(AddCall({5, 50001, 2, "", "", conference, "2026-12-14 09:00:00", 0, "赵敏、钱进"}));
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 2, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    const QRect main = ClientArea();
    ClickAndWait(main.left() + 212, main.top() + 145, 1500);
    const int logRow = main.top() + 190;
    // The log comes from the service after the log-in and the list fills when it arrives: on a
    // loaded machine that was later than the tab's first paint.
    const QRect firstRow(main.left() + 30, logRow - 15, 150, 30);
    for (int waited = 0; waited < 15000 && Blank(Screen(), firstRow); waited += 250)
        SleepMs(250);
    EXPECT_FALSE(Blank(Screen(), firstRow)) << "the call log lists no call";
    EXPECT_TRUE(SaveShot(main, "contacts-e2e-conference-log.png"));
    const QPoint aside(main.left() + 60, main.top() + 12);
    MoveTo(aside.x(), aside.y(), 800);
    const QImage before = Screen();
    // The row's menu; its second item "发起多方通话".
    MenuAt(main.left() + 100, logRow);
    EXPECT_TRUE(SaveShot(QGuiApplication::primaryScreen()->geometry(), "contacts-e2e-conference-menu.png"));
    ClickAt(main.left() + 161, logRow + 34);
    MoveTo(aside.x(), aside.y(), 4000);
    const QRect window = Changed(before, Screen(), main);
    EXPECT_TRUE(window.width() > 400 && window.height() > 400) << "no multi-party window\n" << Log();
    EXPECT_TRUE(SaveShot(window, "contacts-e2e-conference.png"));
    velmor.End();
}

} // namespace
