// velmor end to end with the real word-capture program on an X display, against the service
// double: after the login capture is on, the pointer rests on a number that a program with
// accessibility on shows, and the floating window appears beside it. Its picture is kept
// beside the build (velmor-capture-float.png). Runs inside a session bus of its own.
#include "program_sandbox.h"

#include "common/capture_session.h"
#include "common/double_control.h"
#include "common/xtest.h"
#include "win/codepage.h"
#include "win/process.h"

#include <QApplication>
#include <QImage>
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

bool WaitForColour(int x, int y, QRgb colour, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        const QImage shot = Screen();
        if (shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class VelmorCaptureEndToEnd : public ::testing::Test, public ProgramSandbox {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "no X display: Xvfb did not start";
        ASSERT_TRUE(xt::Unavailable().empty()) << xt::Unavailable();
        ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "no session bus: dbus-run-session is missing";
        SetEnv("QT_QPA_PLATFORM=xcb");
        std::error_code ec;
        fs::create_directories(ProgramFolder() / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", ProgramFolder() / "skin" / "Default",
                 fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void TearDown() override
    {
        if (numberWindow > 0) {
            vl::TerminateProcess(numberWindow);
            vl::WaitProcess(numberWindow, 5000);
        }
    }
    static std::string DemoScenario()
    {
        const char* src = std::getenv("VELMOR_SOURCE_DIR");
        return ReadAll(fs::path(src ? src : ".") / "testing" / "scenarios" / "demo.json");
    }

    gltest::AccessDouble dbl {DemoScenario(), "127.0.0.2"};
    pid_t numberWindow = -1;
};

TEST_F(VelmorCaptureEndToEnd, ANumberUnderThePointerShowsInTheFloatingWindow)
{
    const fs::path suppressions = ProgramFolder() / "lsan-xcb.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\n"
                                   "leak:libQt6XcbQpa.so\nleak:libQt6Gui.so\nleak:libatspi.so\nleak:libglib-2.0.so\n";
    SetEnv("LSAN_OPTIONS=suppressions=" + suppressions.string());

    // The number, shown with accessibility on, away from where velmor's windows open.
    const fs::path pointFile = ProgramFolder() / "number.point";
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    setenv("VELMOR_WINDOW_AT", "10,540", 1);
    setenv("VELMOR_POINT_FILE", pointFile.c_str(), 1);
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    numberWindow = vl::StartProcess({vl::Utf8ToWide(NUMBER_WINDOW_PROGRAM)});
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    ASSERT_GT(numberWindow, 0);
    int x = 0, y = 0;
    for (int i = 0; i < 200 && !(std::ifstream(pointFile) >> x >> y); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GT(x, 0) << "the number window did not show";

    Child& prepare = Start("velmor-prepare", {dbl.Bind(), std::to_string(dbl.Port("LOCATOR")), "--account", "zhangwei",
                                                 "--password", "vm123456", "--user-id", "10086001", "--auto-login"});
    ASSERT_EQ(prepare.Wait(60000), 0) << ReadAll(prepare.out.string() + ".err");
    Child& reg = Start("VLPlatform", {"/regserver"});
    ASSERT_EQ(reg.Wait(30000), 0);

    xt::MoveTo(20, 740);
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The pointer comes to rest on a digit: the floating window opens with its top left just
    // below the point, its body the window's own fill.
    xt::MoveTo(x, y);
    const int left = x, top = y + 15;
    const bool shown = WaitForColour(left + 100, top + 34, qRgb(240, 248, 248), 30000);
    Screen().save(QString::fromStdString(xt::PngPath("velmor-capture-float.png")), "PNG");
    EXPECT_TRUE(shown) << "no floating window\n" << Log();
    velmor.End();
}

} // namespace

int main(int argc, char** argv)
{
    vltest::RerunInOwnSessionBus(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vltest::UseSharedDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    xt::Close();
    return result;
}
