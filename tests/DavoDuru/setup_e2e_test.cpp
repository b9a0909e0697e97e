// The settings window in the real velmor on an X display against the service double: the
// main menu's "设 置" → "系统设置" opens it on the basic settings, "开机自动运行Velmor" is
// ticked and OK pressed; the main window hears router message 312 and writes the XDG autostart
// entry into the sandbox's configuration folder. A picture of the window is kept beside the
// build (velmor-settings.png).
#include "program_sandbox.h"

#include "common/double_control.h"
#include "common/xtest.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

QImage Screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The box around the pixels that differ between two pictures of the screen, leaving out
// those inside `ignore`; empty when none differ.
QRect Changed(const QImage& before, const QImage& after, const QRect& ignore = {})
{
    int left = after.width(), top = after.height(), right = -1, bottom = -1;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (ignore.contains(x, y) || before.pixel(x, y) == after.pixel(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The box around what is not black (the root window).
QRect Shown(const QImage& shot)
{
    QImage black(shot.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    return Changed(black, shot);
}

void MoveTo(int x, int y, int settleMs = 300)
{
    xt::MoveTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
}

void ClickAt(int x, int y)
{
    MoveTo(x, y, 150);
    xt::Button(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    xt::Button(1, false);
}

std::string PngPath(const char* name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

class SettingsEndToEnd : public ::testing::Test, public ProgramSandbox {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        if (!xt::Unavailable().empty())
            GTEST_SKIP() << xt::Unavailable();
        SetEnv("QT_QPA_PLATFORM=xcb");
        std::error_code ec;
        fs::create_directories(ProgramFolder() / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", ProgramFolder() / "skin" / "Default",
                 fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        const fs::path suppressions = ProgramFolder() / "lsan-xcb.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\n"
                                       "leak:libQt6XcbQpa.so\n";
        SetEnv("LSAN_OPTIONS=suppressions=" + suppressions.string());
    }
    void Prepare()
    {
        std::vector<std::string> args = {dbl.Bind(), std::to_string(dbl.Port("LOCATOR")), "--account", "zhangwei",
                                         "--password", "vm123456", "--user-id", "10086001", "--auto-login"};
        Child& prepare = Start("velmor-prepare", args);
        ASSERT_EQ(prepare.Wait(60000), 0) << ReadAll(prepare.out.string() + ".err");
    }
    static std::string DemoScenario()
    {
        const char* src = std::getenv("VELMOR_SOURCE_DIR");
        return ReadAll(fs::path(src ? src : ".") / "testing" / "scenarios" / "demo.json");
    }

    gltest::AccessDouble dbl {DemoScenario(), "127.0.0.2"};
};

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
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const QRect menu = Changed(plain, Screen(), QRect(window.left(), window.bottom() - 32, window.width(), 33));
    ASSERT_FALSE(menu.isEmpty()) << "the main menu did not open";

    // "设 置" opens its submenu beside it; "系统设置" is its second item.
    const int firstItem = menu.top() + 3 + 11;
    MoveTo(menu.left() + 40, firstItem, 800);
    ClickAt(menu.right() + 50, firstItem + 22);

    // The settings window, centred on the screen, on the basic settings.
    ASSERT_TRUE(WaitForLog("设置窗口：", 1, 30000)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    MoveTo(0, 0);
    const QImage opened = Screen();
    const QRect settings = Changed(plain, opened, window);
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_TRUE(opened.copy(settings).save(QString::fromStdString(PngPath("velmor-settings.png")), "PNG"));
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
