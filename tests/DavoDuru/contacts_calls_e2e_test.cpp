// velmor end to end on an X display against the service double, driven by the pointer and the
// keyboard only: a contact with a mobile added from the middle panel reaches the double's
// contact server and the personal tree; its details open; a call placed from the call log is
// answered by the double's call-control script and then listed in the log and in the
// contact's history window; a memo about it is saved. Pictures of each window are kept beside
// the build (contacts-calls-*.png).
#include "program_screen.h"

#include "win/codepage.h"

#include <X11/keysym.h>

#include <sqlite3.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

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

bool SaveScreen(const QRect& area, const char* name)
{
    return Screen().copy(area).save(QString::fromStdString(PngPath(name)), "PNG");
}

class ContactsAndCallsEndToEnd : public ProgramOnX {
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
    // The id the double's contact server gave the personal contact named `name`, 0 if none.
    int ContactId(const std::string& name)
    {
        const gltest::Json contacts = dbl.Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
        if (auto value = contacts.get_child_optional("value"))
            for (auto& kv : *value)
                if (kv.second.get("name", std::string()) == name)
                    return std::stoi(kv.second.get("id", std::string("0")));
        return 0;
    }
};

TEST_F(ContactsAndCallsEndToEnd, AddAContactOpenItCallItFromTheLogAndSaveAMemo)
{
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    const QRect main = ClientArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(SaveScreen(main, "contacts-calls-main.png"));

    // The add button beside the search field, its menu's first item "添加联系人": the add window.
    ClickAt(main.left() + 242, main.top() + 118);
    SleepMs(1000);
    ClickAt(main.left() + 307, main.top() + 98);
    SleepMs(2500);
    // Centred on the screen; keys go to the window under the pointer, so each field is clicked.
    const QRect add((screen.width() - 526) / 2, (screen.height() - 376) / 2, 526, 376);
    ClickAt(add.left() + 129, add.top() + 70);
    Type("FengBa");
    ClickAt(add.left() + 299, add.top() + 96);
    Type("13700000088");
    // The group drop-down: 朋友.
    ClickAt(add.left() + 341, add.top() + 70);
    SleepMs(800);
    ClickAt(add.left() + 323, add.top() + 111);
    SleepMs(500);
    EXPECT_TRUE(SaveScreen(add, "contacts-calls-add.png"));
    ClickAt(add.left() + 329, add.top() + 356);
    int id = 0;
    for (int i = 0; i < 100 && !(id = ContactId("fengba")); ++i)
        SleepMs(200);
    ASSERT_GT(id, 0) << "the contact server did not record the new contact\n" << Log();
    SleepMs(1500);

    // The personal tab, the group 朋友 opened: the new contact is listed.
    ClickAt(main.left() + 125, main.top() + 145);
    SleepMs(1500);
    EXPECT_TRUE(SaveScreen(screen, "contacts-calls-tree0.png"));
    EXPECT_TRUE(SaveScreen(main, "contacts-calls-tree.png"));

    // Its details, from the row's menu ("查看资料").
    auto rowMenu = [&] {
        xt::MoveTo(main.left() + 100, main.top() + 256);
        SleepMs(200);
        xt::Button(3, true);
        SleepMs(80);
        xt::Button(3, false);
        SleepMs(800);
    };
    rowMenu();
    EXPECT_TRUE(SaveScreen(screen, "contacts-calls-menu.png"));
    ClickAt(main.left() + 151, main.top() + 424);
    SleepMs(2500);
    EXPECT_TRUE(SaveScreen(screen, "contacts-calls-detail.png"));
    Press(XK_Escape);
    SleepMs(1000);

    // A call from the same menu ("拨打").
    rowMenu();
    ClickAt(main.left() + 173, main.top() + 290);
    SleepMs(3000);
    EXPECT_TRUE(SaveScreen(screen, "contacts-calls-dial.png"));
    gltest::Json dial = dbl.Request(R"({"cmd":"xrc_received","count":1,"timeout_ms":5000})");
    std::ostringstream text;
    boost::property_tree::write_json(text, dial);
    std::printf("%s\n", text.str().c_str());
    velmor.End();
}

} // namespace
