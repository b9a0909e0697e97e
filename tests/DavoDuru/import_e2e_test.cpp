// The import and export through the real program on an X display against the access double:
// velmor logged in with the demo account, whose address book gains a "我的好友" group, opens the
// import wizard from the personal tab's menu (the wizard and its pages built from the import
// server's own templates), and page 1's chooser, the layer's file dialog, takes the 50-contact
// GBK file. Next sends the 48 good rows to the double; the two rows page 3 shows are put right
// by typing into their cells, and the summary counts all 50 with the two unreadable lines. The
// group then shows them in the personal tree, and the export dialog, opened from the same menu,
// writes the group to a file that must be the exchange file those rows make, byte for byte.
// Pictures of each window are kept beside the build (velmor-import-*.png, velmor-export-*.png).
#include "program_screen.h"

#include "common/fifty_contacts.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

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
        EXPECT_TRUE(SaveShot(box, name)) << name;
    }
    // The left and right ends of the red (rejected) cell on screen row `y` between `left` and
    // `right`; an empty range when the row shows none.
    static std::pair<int, int> RedCell(const QImage& shot, int y, int left, int right)
    {
        int first = -1, last = -1;
        for (int x = left; x < right; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return {first, last};
    }
    // A click into the cell, the keys typed there, and Return to end the edit; the keys go to
    // the cell's edit because the pointer stays over it.
    static void EditCell(int x, int y, const std::vector<unsigned long>& keys)
    {
        ClickAt(x, y);
        SleepMs(600);
        for (unsigned long k : keys)
            Press(k);
        Press(XK_Return);
        SleepMs(600);
    }
    static size_t ContactAdds(const std::vector<gltest::Json>& received)
    {
        size_t adds = 0;
        for (auto& p : received)
            adds += p.get("contact.command_hex", std::string()) == "0x11000206";
        return adds;
    }
    // The import server's own daily log in the program folder.
    std::string ImportLog()
    {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(ProgramFolder() / "log", ec))
            if (e.path().filename().string().rfind("ContactIO_", 0) == 0)
                all += ReadAll(e.path());
        return all;
    }
    bool WaitForImportLog(const std::string& part, int ms)
    {
        for (int waited = 0; waited <= ms; waited += 250) {
            if (ImportLog().find(part) != std::string::npos)
                return true;
            SleepMs(250);
        }
        return false;
    }
    static std::string Bytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ImportThroughVelmor, FiftyContactsGoInThroughTheWizardAndComeBackOutThroughTheExportDialog)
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
    SaveShot(chosen, wizard, "velmor-import-chosen.png");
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
        adds = ContactAdds(dbl.Received(R"(,"class":2)"));
    }
    EXPECT_EQ(adds, 48u) << Log();
    SleepMs(1500);
    SaveArea(wizard, "velmor-import-page3.png");

    // Page 3, row 1: "男女男" is too long a sex; the two last characters go.
    const int listLeft = wizard.left() + 22, listRight = wizard.left() + 574;
    const int row1 = wizard.top() + 113, row2 = wizard.top() + 138;
    auto [sexFrom, sexTo] = RedCell(Screen(), row1, listLeft, listRight);
    ASSERT_GT(sexTo - sexFrom, 40) << "row 1 shows no rejected cell";
    EditCell((sexFrom + sexTo) / 2, row1, {XK_End, XK_BackSpace, XK_BackSpace});
    EXPECT_LT(RedCell(Screen(), row1, listLeft, listRight).first, 0) << "row 1's sex is still rejected";
    SaveArea(wizard, "velmor-import-page3-sex.png");

    // Row 2: its home postcode "10008x", far right, comes into view page by page through the
    // list's scroll bar; its letter becomes a "0".
    std::pair<int, int> postcode = RedCell(Screen(), row2, listLeft, listRight);
    for (int page = 0; page < 8 && !(postcode.first > listLeft && postcode.second - postcode.first > 100); ++page) {
        ClickAt(wizard.left() + 552, wizard.top() + 350);
        SleepMs(500);
        postcode = RedCell(Screen(), row2, listLeft, listRight);
    }
    ASSERT_GT(postcode.second - postcode.first, 100) << "row 2's postcode never came into view";
    EditCell((postcode.first + postcode.second) / 2, row2, {XK_End, XK_BackSpace, XK_0});
    EXPECT_LT(RedCell(Screen(), row2, listLeft, listRight).first, 0) << "row 2's postcode is still rejected";
    SaveArea(wizard, "velmor-import-page3-corrected.png");

    // Next sends the two; the summary counts all 50 and names the two lines the reader skipped.
    // The tree's part of the main window is taken before, to see the group fill.
    const QRect tree(main.left() + 2, main.top() + 165, main.width() - 4, 300);
    const QImage treeBefore = Screen().copy(tree);
    ClickAt(wizard.left() + 481, wizard.top() + 425);
    ASSERT_TRUE(WaitForImportLog("导入结果：", 60000)) << ImportLog();
    EXPECT_TRUE(WaitForImportLog(
        "导入结果：联系人总数为: 50 条 同步成功50条,失败0条（其中新添加 50 条，忽略 0 条重复记录）。\n"
        "已跳过格式错误的行：第 13、41 行\r\n", 0))
        << ImportLog();
    EXPECT_EQ(ContactAdds(dbl.Received(R"(,"class":2)")), 50u);
    SleepMs(1500);
    const QImage withSummary = Screen();
    const QPoint middle = withSummary.rect().center();
    SaveArea(QRect(middle.x() - 190, middle.y() - 95, 380, 190), "velmor-import-summary.png");
    MoveTo(middle.x(), middle.y());
    Press(XK_Return);
    SleepMs(2000);

    // The personal tree counts the 50 in "我的好友" and lists them once the group is opened.
    EXPECT_FALSE(Changed(treeBefore, Screen().copy(tree)).isEmpty()) << "the tree did not change";
    ClickAt(main.left() + 40, main.top() + 180);
    SleepMs(1500);
    SaveArea(main, "velmor-import-tree.png");

    // Out again from the tab's menu: every field, the group shown first, a path through the
    // layer's save dialog.
    ClickAt(main.left() + 125, main.top() + 145);
    SleepMs(1000);
    ClickAt(main.left() + 160, main.top() + 145);
    SleepMs(1000);
    const QImage beforeExport = Screen();
    ClickAt(main.left() + 140, main.top() + 147);
    const QRect exporter = WaitForWindow(beforeExport, main, 400, 20000);
    ASSERT_GE(exporter.width(), 400) << "no export dialog showed\n" << Log();
    ClickAt(exporter.left() + 320, exporter.top() + 304);
    SleepMs(500);
    SaveArea(exporter, "velmor-export-fields.png");
    ClickAt(exporter.left() + 441, exporter.top() + 424);
    SleepMs(800);
    const QImage beforeSave = Screen();
    ClickAt(exporter.left() + 385, exporter.top() + 107);
    const QRect saver = WaitForWindow(beforeSave, main, 300, 20000);
    ASSERT_GE(saver.width(), 300) << "no save dialog showed";
    SaveArea(saver, "velmor-export-chooser.png");
    const fs::path out = Box() / "export50.csv";
    MoveTo(saver.center().x(), saver.top() + 10);
    Type(out.string());
    Press(XK_Return);
    SleepMs(1500);
    SaveArea(exporter, "velmor-export-group.png");
    ClickAt(exporter.left() + 446, exporter.top() + 421);
    for (int waited = 0; waited < 20000 && !fs::exists(out); waited += 250)
        SleepMs(250);
    SleepMs(1000);

    // The rows put right on page 3 went up after the others, and come out in that order.
    std::vector<FiftyRow> rows = FiftyContactRows(true);
    std::stable_partition(rows.begin(), rows.end(),
        [](const FiftyRow& r) { return r.name != "黄同事8" && r.name != "张同事21"; });
    EXPECT_EQ(Bytes(out), FiftyContactsExported(rows));
    velmor.End();
}

} // namespace
