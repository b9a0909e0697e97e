// velmor end to end on an X display against the service double with the demo scenario: the
// login panel of a stored account, then the demo account marked for automatic login logging
// in by itself. The double records the login and the ready notice; the main window switches
// to its logged-in layout. Screenshots of both are kept beside the build.
#include "program_screen.h"

#include <QPixmap>

#include <fstream>

namespace {

using namespace programtest;

const char kReady[] = "对话框初始化完毕。";
const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

using VelmorEndToEnd = ProgramOnX;

TEST_F(VelmorEndToEnd, StoredAccountThenAutomaticLoginReachesTheLoggedInLayout)
{
    // The login panel with the stored account, not marked for automatic login: no login.
    Prepare(false);
    Child& first = Start("velmor");
    ASSERT_TRUE(WaitForLog(kReady, 1, 90000)) << ReadAll(first.out.string() + ".err");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(SaveClientShot(PngPath("velmor-login.png")));
    EXPECT_EQ(Count(Log(), "点击登录按钮."), 0u);
    auto none = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000001"})");
    EXPECT_EQ(none.get_child("requests").size(), 0u);
    first.End();

    // Marked for automatic login: the panel logs in by itself through the whole stack.
    Prepare(true);
    Child& second = Start("velmor");
    ASSERT_TRUE(WaitForLog(kReady, 2, 90000)) << ReadAll(second.out.string() + ".err");
    auto login = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000001","count":1,"timeout_ms":60000})");
    ASSERT_EQ(login.get<std::string>("ok", ""), "true") << "no login reached the double";
    const auto& request = login.get_child("requests").front().second;
    EXPECT_EQ(request.get<std::string>("method", ""), "Login");
    EXPECT_EQ(request.get<std::string>("sAccount", ""), "zhangwei");
    auto ready = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000016","count":1,"timeout_ms":60000})");
    EXPECT_EQ(ready.get<std::string>("ok", ""), "true") << "no ready notice reached the double";
    EXPECT_TRUE(WaitForLog(kLoggedIn, 1, 30000)) << "the main window kept the login panel";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(SaveClientShot(PngPath("velmor-main.png")));
    // The demo scenario answers the upgrade checks with "not needed": the client logs in
    // without entering the upgrade path.
    EXPECT_TRUE(WaitForLog("不需要升级", 1, 30000)) << "no upgrade answer reached the update window";
    EXPECT_EQ(Count(Log(), "检测升级许可: 需要升级"), 0u);
    EXPECT_EQ(Count(Log(), "下载升级文件"), 0u);
    // Nothing of the credentials reached the daily log.
    const std::string log = Log();
    EXPECT_EQ(log.find("vm123456"), std::string::npos);
    EXPECT_EQ(log.find("f97b38a115d1763e44afe7b35c4103c8"), std::string::npos);
    second.End();
}

TEST_F(VelmorEndToEnd, LoggedInFieldsThenExitFromTheMainMenu)
{
    if (!vl::mfc::xtest::Unavailable().empty())
        GTEST_SKIP() << vl::mfc::xtest::Unavailable();
    // A program that ends by itself on the xcb platform leaves the D-Bus, font and xcb
    // caches to the end of the process, as the X test programs do.
    const fs::path suppressions = ProgramFolder() / "lsan-xcb.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\nleak:libQt6XcbQpa.so\n";
    SetEnv("LSAN_OPTIONS=suppressions=" + suppressions.string());
    Prepare(true);
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    // The top area shows the demo account: its name, its bound answer phone and direct line.
    ASSERT_TRUE(WaitForLog("主界面：张伟", 1, 30000)) << Log();
    const std::string log = Log();
    const size_t shown = log.rfind("主界面：张伟");
    const std::string fields = log.substr(shown, log.find('\n', shown) - shown);
    EXPECT_NE(fields.find("张伟"), std::string::npos) << fields;
    EXPECT_NE(fields.find("26543210"), std::string::npos) << fields;
    EXPECT_NE(fields.find("26543200"), std::string::npos) << fields;
    // No quick-dial server is registered in this folder: the window goes on without it.
    EXPECT_NE(log.find("加载快拨模块失败"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const QRect window = ClientArea();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(SaveClientShot(PngPath("velmor-main-window.png")));

    // The main-menu button at the bottom left, then its last item "退 出", just above it.
    ClickAt(window.left() + 40, window.bottom() - 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(SaveClientShot(PngPath("velmor-main-menu.png")));
    ClickAt(window.left() + 40, window.bottom() - 34 - 12);
    ASSERT_EQ(velmor.Wait(30000), 0) << "command 32777 ends the program\n" << ReadAll(velmor.out.string() + ".err");
    const std::string after = Log();
    // The last line is "退出程序" and an empty line follows it.
    const size_t at = after.rfind("退出程序");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(after.substr(at + std::string("退出程序").size()), "\r\n\r\n")
        << after.substr(after.size() > 300 ? after.size() - 300 : 0);
}

} // namespace
