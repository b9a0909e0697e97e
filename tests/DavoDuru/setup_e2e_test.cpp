// The settings window in the real velmor on an X display against the service double: the
// main menu's "设 置" → "系统设置" opens it on the basic settings, "开机自动运行Velmor" is
// ticked and OK pressed; the main window hears router message 312 and writes the XDG autostart
// entry into the sandbox's configuration folder. A picture of the window is kept beside the
// build (velmor-settings.png).
#include "program_screen.h"

#include <QPixmap>

#include <fstream>

namespace {

using namespace programtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

using SettingsEndToEnd = ProgramOnX;

TEST_F(SettingsEndToEnd, SystemSettingsAutostartAndOkWriteTheAutostartEntry)
{
    Prepare();
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    ASSERT_TRUE(WaitForLog("主界面：张伟", 1, 30000)) << Log();
    // The main window's tip on the account's organisations goes with a click; one in the
    // middle of the window, so the tip lies neither in the way of the menus nor over the
    // settings window in its picture.
    MoveTo(0, 0);
    const QRect withTip = Shown(Screen());
    ASSERT_FALSE(withTip.isEmpty());
    ClickAt(withTip.center().x(), withTip.center().y());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const fs::path entry = Box() / "config" / "autostart" / "velmor.desktop";
    EXPECT_FALSE(fs::exists(entry));

    // The main menu above its button at the bottom left of the main window.
    MoveTo(0, 0);
    const QImage plain = Screen();
    const QRect window = Shown(plain);
    ASSERT_FALSE(window.isEmpty());
    ClickAt(window.left() + 40, window.bottom() - 16);
    // The menu opens above its button, over the rest of the window.
    const QRect menu = WaitForChange(plain, QRect(0, 0, plain.width(), window.bottom() - 32), 10000);
    ASSERT_FALSE(menu.isEmpty()) << "the main menu did not open";

    // "设 置" opens its submenu beside it; "系统设置" is its second item.
    const int firstItem = menu.top() + 3 + 11;
    const QImage withMenu = Screen();
    // The submenu opens on the pointer's motion over the item; a busy machine can drop the
    // motion that arrived while the menu was still taking the pointer, so move again a pixel on.
    QRect submenu;
    for (int nudge = 0; nudge < 3 && submenu.isEmpty(); ++nudge) {
        MoveTo(menu.left() + 40 + nudge, firstItem, 0);
        submenu = WaitForChange(withMenu, QRect(menu.right() + 1, 0, withMenu.width(), withMenu.height()), 6000);
    }
    ASSERT_FALSE(submenu.isEmpty()) << "the settings submenu did not open";
    ClickAt(menu.right() + 50, firstItem + 22);

    // The settings window, centred on the screen, on the basic settings.
    ASSERT_TRUE(WaitForLog("设置窗口：", 1, 30000)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    MoveTo(0, 0);
    const QImage opened = Screen();
    const QRect settings = Changed(plain, opened, window);
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_TRUE(SaveShot(opened, settings, "velmor-settings.png"));
    const std::string log = Log();
    EXPECT_NE(log.find("设置窗口：基本设置"), std::string::npos) << log.substr(log.rfind("设置窗口"));

    // The box "开机自动运行Velmor" lies just under the heading's separator line, the first
    // thing that is not white above the middle of the page (right of the 130-pixel bar).
    const int column = settings.left() + 130 + 300;
    int line = -1;
    for (int y = settings.bottom() - 80; y > settings.top() && line < 0; --y)
        if ((opened.pixel(column, y) & 0xFFFFFF) != 0xFFFFFF)
            line = y;
    ASSERT_GT(line, 0) << "no separator line on the basic settings page";
    ClickAt(settings.left() + 130 + 100, line + 31);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // OK, the first of the three buttons at the bottom right.
    ClickAt(settings.right() - 195, settings.bottom() - 18);

    for (int i = 0; i < 100 && !fs::exists(entry); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(entry)) << Log();
    const std::string desktop = ReadAll(entry);
    EXPECT_NE(desktop.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(desktop.find("velmor"), std::string::npos);
    EXPECT_TRUE(WaitForLog("设置已应用：0x4", 1, 10000)) << Log();
    velmor.End();
}

} // namespace
