// The import through the real program on an X display against the access double: velmor
// logged in with the demo account, whose address book gains a "我的好友" group, opens the import
// wizard from the personal tab's menu (the wizard and its pages built from the import server's
// own templates), and page 1's chooser, the layer's file dialog, takes the 50-contact GBK file.
// Next sends the 48 good rows to the double and shows the two that wait for a correction.
// Pictures of the menu, page 1, the chooser, the chosen file and page 3 are kept beside the build.
#include "program_screen.h"

#include "common/fifty_contacts.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

class ImportThroughVelmor : public ProgramOnX {
protected:
    // The personal groups of the demo book and "我的好友", before the program logs in.
    void AddMyFriends()
    {
        gltest::Json groups = dbl.Do(R"({"cmd":"get","key":"contacts.groups"})");
        std::string list;
        char item[256];
        for (auto& kv : groups.get_child("value")) {
            std::snprintf(item, sizeof item, R"({"id": %ld, "name": "%s", "public": %ld, "type": %ld},)",
                kv.second.get("id", 0L), kv.second.get("name", std::string()).c_str(), kv.second.get("public", 0L),
                kv.second.get("type", 0L));
            list += item;
        }
        list += R"({"id": 100, "name": "我的好友", "public": 0, "type": 0})";
        dbl.Do(R"({"cmd":"set","key":"contacts.groups","value":[)" + list + "]}");
    }
    static void Press(unsigned long keysym)
    {
        xt::Key(keysym, true);
        xt::Key(keysym, false);
        SleepMs(30);
    }
    // Keys to the window under the pointer: ASCII only, with the shift for "_" and the capitals.
    static void Type(const std::string& text)
    {
        for (char c : text) {
            const bool shift = c == '_' || (c >= 'A' && c <= 'Z');
            if (shift)
                xt::Key(XK_Shift_L, true);
            Press((unsigned long)(shift && c != '_' ? c - 'A' + 'a' : c));
            if (shift)
                xt::Key(XK_Shift_L, false);
        }
    }
    // The box of a window that shows after `before` was taken, outside `ignore`, once it is at
    // least `minWidth` wide and has stopped changing.
    static QRect WaitForWindow(const QImage& before, const QRect& ignore, int minWidth, int ms)
    {
        QRect box;
        for (int waited = 0; waited < ms; waited += 200) {
            SleepMs(200);
            box = Changed(before, Screen(), ignore);
            if (box.width() >= minWidth) {
                SleepMs(800);
                return FromCaption(Screen(), Changed(before, Screen(), ignore));
            }
        }
        return box;
    }
    // What changed can reach above the window (the menu that opened it, closing): the box starts
    // at the first row whose both ends are the caption's dark colour.
    static QRect FromCaption(const QImage& screen, QRect box)
    {
        auto dark = [&](int x, int y) {
            const QColor c = screen.pixelColor(x, y);
            // The root window's black around it is no caption.
            return c.red() < 90 && c.green() < 90 && c.blue() >= 40 && c.blue() < 120;
        };
        for (int y = box.top(); y < std::min(box.top() + 60, box.bottom()); ++y)
            if (dark(box.left() + 40, y) && dark(box.right() - 40, y)) {
                box.setTop(y);
                break;
            }
        return box;
    }
    void SaveArea(const QRect& box, const char* name)
    {
        EXPECT_TRUE(Screen().copy(box).save(QString::fromStdString(PngPath(name)), "PNG")) << name;
    }
};

TEST_F(ImportThroughVelmor, TheWizardOpensFromThePersonalTabTakesTheFileAndSendsTheGoodRows)
{
    const fs::path file = Box() / "import50.csv";
    std::ofstream(file, std::ios::binary) << FiftyContactsWithTwoBadLines();
    AddMyFriends();
    Prepare(true);
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(3000);
    const QRect main = ClientArea();
    ASSERT_FALSE(main.isEmpty());

    // The personal tab, then the arrow at its right: the tab's menu fits above the tab, over
    // the search box, "导入联系人" first.
    ClickAt(main.left() + 125, main.top() + 145);
    SleepMs(1500);
    ClickAt(main.left() + 160, main.top() + 145);
    SleepMs(1000);
    SaveArea(main, "velmor-import-menu.png");
    const QImage beforeWizard = Screen();
    ClickAt(main.left() + 140, main.top() + 125);
    const QRect wizard = WaitForWindow(beforeWizard, main, 400, 20000);
    if (wizard.width() < 400) {
        Screen().save(QString::fromStdString(PngPath("velmor-import-missing.png")), "PNG");
        FAIL() << "no import wizard showed\n" << Log() << ReadAll(velmor.out.string() + ".err");
    }
    SaveArea(wizard, "velmor-import-page1.png");

    // Page 1's chooser is the layer's file dialog: the path typed into it shows on page 1.
    const QImage beforeChooser = Screen();
    ClickAt(wizard.left() + 495, wizard.top() + 74);
    const QRect chooser = WaitForWindow(beforeChooser, main, 300, 20000);
    ASSERT_GE(chooser.width(), 300) << "no file dialog showed";
    SaveArea(chooser, "velmor-import-chooser.png");
    MoveTo(chooser.center().x(), chooser.top() + 10);
    Type(file.string());
    Press(XK_Return);
    SleepMs(1500);
    const QImage chosen = Screen();
    chosen.copy(wizard).save(QString::fromStdString(PngPath("velmor-import-chosen.png")), "PNG");
    EXPECT_TRUE(Changed(beforeChooser, chosen, main).intersects(
        QRect(wizard.left() + 40, wizard.top() + 60, 400, 30)))
        << "the path did not reach page 1";

    // Next: the 48 good contacts go up one at a time, then page 3 shows the two rows that wait
    // for their correction. The upload runs on the wizard's worker while the wizard's own UI
    // thread waits in the program's window loop.
    ClickAt(wizard.left() + 481, wizard.top() + 425);
    size_t adds = 0;
    for (int waited = 0; waited < 90000 && adds < 48; waited += 500) {
        SleepMs(500);
        adds = 0;
        for (auto& p : dbl.Received(R"(,"class":2)"))
            adds += p.get("contact.command_hex", std::string()) == "0x11000206";
    }
    EXPECT_EQ(adds, 48u) << Log();
    SleepMs(1500);
    SaveArea(wizard, "velmor-import-page3.png");
    velmor.End();
}

} // namespace
