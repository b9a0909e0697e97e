// velmor end to end on an X display against the service double, driven by the pointer and the
// keyboard only: a contact with a mobile added from the middle panel reaches the double's
// contact server and the personal tree; its details open from the row's menu; a memo about
// it is written from the memo browser and saved to the program's database; an earlier call to
// it shows in the call log under its name, and its call history opens from the log's row menu.
// Pictures of each window are kept beside the build (contacts-e2e-*.png).
#include "program_screen.h"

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

// Whether every pixel of `area` is white.
bool Blank(const QImage& shot, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}

bool SaveScreen(const QRect& area, const char* name)
{
    return Screen().copy(area).save(QString::fromStdString(PngPath(name)), "PNG");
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

TEST_F(ContactsEndToEnd, AddAContactOpenItsDetailsSaveAMemoAndFindItsCallInTheLog)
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
    ASSERT_TRUE(Exec("insert into TXRT_RECORD(F_OAINTERNALID,F_TYPE,F_ORGSERVERID,F_LMSERVERID,F_LMTYPE,F_LMNAME,"
                     "F_PHONETYPE,F_TALKTOPHONENUMBER,F_SEATPHONENUMBER,F_SEATOUTPHONENUMBER,F_IORID,F_RECORD,"
                     "F_DESCRIPTION,F_BEGINDATETIME,F_ENDDATETIME,F_ALLSECOND,F_LDATETIME) values('10086001',0,0," +
                     std::to_string(nextId) +
                     ",2,'fengba',0,'13700000088','','',0,0,'','2026-12-14 10:20:30','2026-12-14 10:22:05',95,"
                     "'2026-12-14 10:20:30')"));
    const QRect main = ClientArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(SaveScreen(main, "contacts-e2e-main.png"));
    // The personal tab as it is before the add.
    ClickAt(main.left() + 125, main.top() + 145);
    SleepMs(1500);
    const QRect tree(main.left() + 2, main.top() + 165, main.width() - 4, 300);
    const QImage treeBefore = Screen();

    // The add button beside the search field, its menu's first item "添加联系人": the add
    // window, centred. Keys go to the window under the pointer, so each field is clicked.
    ClickAt(main.left() + 242, main.top() + 118);
    SleepMs(1000);
    ClickAt(main.left() + 307, main.top() + 98);
    SleepMs(2500);
    const QRect add((screen.width() - 526) / 2, (screen.height() - 376) / 2, 526, 376);
    ClickAt(add.left() + 129, add.top() + 70);
    Type("fengba");
    ClickAt(add.left() + 299, add.top() + 96);
    Type("13700000088");
    // The group drop-down: 朋友.
    ClickAt(add.left() + 341, add.top() + 70);
    SleepMs(800);
    ClickAt(add.left() + 323, add.top() + 111);
    SleepMs(500);
    EXPECT_TRUE(SaveScreen(add, "contacts-e2e-add.png"));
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
    ClickAt(main.left() + 40, main.top() + 203);
    SleepMs(1000);
    EXPECT_TRUE(SaveScreen(main, "contacts-e2e-tree.png"));

    // Its details, from its row's menu ("查看资料"): a window in the middle of the screen. The
    // menu opens at the pointer; its items sit at fixed offsets below it.
    const int row = main.top() + 230;
    auto menuAt = [&](int y) {
        xt::MoveTo(main.left() + 100, y);
        SleepMs(200);
        xt::Button(3, true);
        SleepMs(80);
        xt::Button(3, false);
        SleepMs(800);
    };
    auto rowMenu = [&] { menuAt(row); };
    rowMenu();
    EXPECT_TRUE(SaveScreen(screen, "contacts-e2e-menu.png"));
    const QImage beforeDetail = Screen();
    ClickAt(main.left() + 151, row + 168);
    SleepMs(2500);
    const QRect detail((screen.width() - 522) / 2, (screen.height() - 368) / 2, 522, 368);
    const QRect shown = Changed(beforeDetail, Screen());
    EXPECT_TRUE(shown.contains(detail.center()) && shown.width() > 400) << "no details window";
    EXPECT_TRUE(SaveScreen(detail, "contacts-e2e-detail.png"));
    Press(XK_Escape);
    SleepMs(1000);

    // A memo: the memo browser from the row's menu ("查看备忘录", centred), its 新增 opens the
    // add window a little lower and to the right; the text typed and saved.
    rowMenu();
    ClickAt(main.left() + 160, row + 101);
    SleepMs(2500);
    const QRect memos((screen.width() - 340) / 2, (screen.height() - 190) / 2, 340, 190);
    EXPECT_TRUE(SaveScreen(memos, "contacts-e2e-memos.png"));
    ClickAt(memos.left() + 38, memos.top() + 172);
    SleepMs(2500);
    const QRect memo = memos.translated(30, 30);
    ClickAt(memo.left() + 173, memo.top() + 91);
    Type("call back friday");
    EXPECT_TRUE(SaveScreen(memo, "contacts-e2e-memo-add.png"));
    ClickAt(memo.left() + 296, memo.top() + 169);
    std::string saved;
    const std::string query = "SELECT F_LMID FROM TMEMO WHERE F_MEMOTEXT='call back friday'";
    for (int i = 0; i < 50 && (saved = Query(query)).empty(); ++i)
        SleepMs(200);
    EXPECT_EQ(saved, std::to_string(id)) << "the memo was not saved for the contact";
    SleepMs(800);
    EXPECT_TRUE(SaveScreen(memo, "contacts-e2e-memo-saved.png"));
    // Both memo windows closed by their close boxes.
    ClickAt(memo.right() - 17, memo.top() + 14);
    SleepMs(800);
    ClickAt(memos.right() - 17, memos.top() + 14);
    SleepMs(800);

    // The call log: the earlier call now under the contact's name; its row's menu opens the
    // contact's call history.
    ClickAt(main.left() + 212, main.top() + 145);
    SleepMs(1500);
    EXPECT_TRUE(SaveScreen(main, "contacts-e2e-calllog.png"));
    const int logRow = main.top() + 190;
    EXPECT_FALSE(Blank(Screen(), QRect(main.left() + 30, logRow - 15, 150, 30))) << "the call log lists no call";
    menuAt(logRow);
    EXPECT_TRUE(SaveScreen(screen, "contacts-e2e-calllog-menu.png"));
    // "查看通话记录", the fourth item: the contact's history window, away from the main window.
    const QImage beforeHistory = Screen();
    ClickAt(main.left() + 161, logRow + 79);
    SleepMs(2500);
    const QRect history = Changed(beforeHistory, Screen(), main);
    ASSERT_TRUE(history.width() > 200 && history.height() > 150) << "no history window";
    EXPECT_TRUE(SaveScreen(history, "contacts-e2e-history.png"));
    // Its first row shows the call; the middle, where "暂无通话记录" would stand, is empty.
    const QImage shownHistory = Screen();
    EXPECT_FALSE(Blank(shownHistory, QRect(history.left() + 30, history.top() + 30, 150, 30))) << "no row";
    EXPECT_TRUE(Blank(shownHistory, QRect(history.center().x() - 60, history.center().y() - 15, 120, 30)))
        << "the history says it has no calls";
    velmor.End();
}

} // namespace
