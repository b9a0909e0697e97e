// velmor's update on an X display, end to end: the access double answers the start-up check
// with "upgrade needed", velmor fetches the updater and its signed manifest from the web double,
// checks it and starts it with the program folder. While the (fake) updater holds, a login
// asked for meets the upgrade gate: the panel says the client needs the upgrade and sends no
// login (kept beside the build as velmor-update-login.png). Then the updater asks velmor to
// exit over its channel and starts it again with "-update.exe msgshow|升级完成". That run is
// velmor-testkey's, velmor with the double's key; velmor itself, built without a key, tells
// the user why it cannot upgrade and fetches nothing (velmor-update-nokey.png).
#include "program_screen.h"
#include "update_test_util.h"

#include "common/double_control.h"
#include "common/web_double_client.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <dirent.h>

#include <vector>

namespace {

using namespace programtest;

// The box around the screen's pixels that `match` picks; empty when none.
template <typename Match>
QRect Inked(const QImage& shot, Match match)
{
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (!match(qRed(c), qGreen(c), qBlue(c)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The error title of the panel's failure, time-out and upgrade states is red, RGB(255,0,0).
bool Red(int r, int g, int b)
{
    return r > 200 && g < 60 && b < 60;
}

// The white fields of the login panel's input form (the account box, then the password
// edit), as bands of rows holding a white run of at least 100 pixels.
std::vector<QRect> WhiteFields(const QImage& shot)
{
    std::vector<QRect> fields;
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0, left = -1, bestLeft = -1, best = 0;
        for (int x = 0; x < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                left = run == 0 ? x : left;
                if (++run > best) {
                    best = run;
                    bestLeft = left;
                }
            } else {
                run = 0;
            }
        }
        if (best < 100)
            continue;
        if (!fields.empty() && fields.back().bottom() == y - 1)
            fields.back().setBottom(y);
        else
            fields.push_back(QRect(bestLeft, y, best, 1));
    }
    return fields;
}

// The processes whose command line holds `needle` (the restarted client is the updater's
// child, not ours).
std::vector<pid_t> ProcessesWith(const std::string& needle)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::string line;
        try {
            line = ReadAll(fs::path("/proc") / e->d_name / "cmdline");
        } catch (const std::exception&) {
            continue;  // it ended between the listing and the read
        }
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(needle) != std::string::npos)
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

class UpdateEndToEnd : public ::testing::Test, public ProgramSandbox {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        SetEnv("QT_QPA_PLATFORM=xcb");
        const fs::path suppressions = ProgramFolder() / "lsan-xcb.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\n"
                                       "leak:libQt6XcbQpa.so\n";
        SetEnv("LSAN_OPTIONS=suppressions=" + suppressions.string());
        std::error_code ec;
        fs::create_directories(ProgramFolder() / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", ProgramFolder() / "skin" / "Default",
                 fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        // The update host: the fake updater, whose manifest the double signs with its test key.
        updtest::WriteFile(m_files / "velmor/pcupdate/file/Update.exe", updtest::ReadFile(updtest::FakeUpdater()));
        vl::net::HttpRequest files;
        files.method = "POST";
        files.url = web.Url("/__files");
        files.body = "{\"root\": \"" + m_files.string() + "\"}";
        ASSERT_EQ(vl::net::Send(files).status, 200);
        Child& prepare = Start("velmor-prepare",
            {dbl.Bind(), std::to_string(dbl.Port("LOCATOR")), "--account", "zhangwei", "--password", "vm123456",
             "--user-id", "10086001", "--update-url", web.Url("/velmor/pcupdate/file/Update.exe")});
        ASSERT_EQ(prepare.Wait(60000), 0) << ReadAll(prepare.out.string() + ".err");
    }
    void TearDown() override
    {
        // The client the updater started again is ended here, by its own pid.
        for (pid_t pid : ProcessesWith("msgshow|")) {
            std::string environment;
            try {
                environment = ReadAll(fs::path("/proc") / std::to_string(pid) / "environ");
            } catch (const std::exception&) {
                continue;  // it ended between the listing and the read
            }
            if (environment.find(ProgramFolder().string()) != std::string::npos)
                ::kill(pid, SIGKILL);
        }
        std::error_code ec;
        fs::remove_all(m_files, ec);
    }
    // The demo scenario, with the checks answered "upgrade needed".
    static std::string UpgradeScenario()
    {
        const char* src = std::getenv("VELMOR_SOURCE_DIR");
        std::string json = ReadAll(fs::path(src ? src : ".") / "testing" / "scenarios" / "demo.json");
        const std::string notNeeded = "\"upgrade\": {\"answer\": true, \"result\": 1}";
        const size_t at = json.find(notNeeded);
        if (at != std::string::npos)
            json.replace(at, notNeeded.size(), "\"upgrade\": {\"answer\": true, \"result\": 0}");
        return json;
    }

    gltest::AccessDouble dbl {UpgradeScenario(), "127.0.0.2"};
    vltest::WebDouble web;
    fs::path m_files = updtest::ScratchFolder();
};

TEST_F(UpdateEndToEnd, TheUpdaterIsFetchedCheckedStartedAndRestartsTheClient)
{
    // "update|cmd|" puts the exit request at offset 11.
    SetEnv("VELMOR_FAKE_UPDATER_SAY=update|cmd|exit");
    // velmor as it is, but with the double's test key: the product carries none.
    SetEnv("VELMOR_FAKE_UPDATER_RESTART=" + BinDir() + "/velmor-testkey");
    const fs::path hold = ProgramFolder() / "updater.hold";
    SetEnv("VELMOR_FAKE_UPDATER_HOLD=" + hold.string());
    Child& velmor = Start("velmor-testkey");
    ASSERT_TRUE(WaitForLog("程序启动前检测升级许可: 需要升级", 1, 90000)) << ReadAll(velmor.out.string() + ".err");

    // The updater runs (it has written its arguments) and holds; the login panel shows.
    const fs::path updaterArgs = ProgramFolder() / "fake_updater.args";
    bool started = false;
    for (int i = 0; i < 600 && !started && velmor.Alive(); ++i) {
        SleepMs(100);
        started = fs::exists(updaterArgs);
    }
    EXPECT_TRUE(started) << "the updater was not started";
    if (!vl::mfc::xtest::Unavailable().empty()) {
        ADD_FAILURE() << "the login cannot be asked for: " << vl::mfc::xtest::Unavailable();
    } else {
        std::vector<QRect> fields;
        for (int i = 0; i < 300 && fields.size() < 2 && velmor.Alive(); ++i) {
            SleepMs(100);
            fields = WhiteFields(Screen());
        }
        ASSERT_GE(fields.size(), 2u) << "no input form on the screen";
        EXPECT_TRUE(Inked(Screen(), Red).isEmpty());
        // A second after it opens, the panel gives the account box the focus; Enter there
        // presses the default button "登 录" as a user would. A loaded machine can give the
        // focus later, so a press that found no focus is repeated, as a user would.
        // The login while an upgrade is needed: the panel's upgrade state, and no login sent.
        // With no window manager the keys go to the window under the pointer, which an
        // earlier run on the same display may have left anywhere.
        vl::mfc::xtest::MoveTo(fields[0].center().x(), fields[0].center().y());
        QRect title;
        for (int attempt = 0; attempt < 5 && title.isEmpty() && velmor.Alive(); ++attempt) {
            SleepMs(1500);
            vl::mfc::xtest::Key(0xff0d /* Return */, true);
            SleepMs(60);
            vl::mfc::xtest::Key(0xff0d, false);
            for (int i = 0; i < 30 && title.isEmpty(); ++i) {
                SleepMs(100);
                title = Inked(Screen(), Red);
            }
        }
        EXPECT_FALSE(title.isEmpty()) << "the panel did not show the upgrade state\n" << Log();
        EXPECT_TRUE(WhiteFields(Screen()).empty()) << "the input form stayed in the upgrade state";
        EXPECT_TRUE(SaveClientShot(PngPath("velmor-update-login.png")));
        auto none = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000001"})");
        EXPECT_EQ(none.get_child("requests").size(), 0u) << "a login went out while an upgrade was needed";
        EXPECT_EQ(Count(Log(), "点击登录按钮."), 0u);
    }
    std::ofstream(hold) << "go";

    // The updater and its manifest were fetched, the manifest held, the updater started with
    // the program folder; it asked velmor to exit, and velmor did.
    const int status = velmor.Wait(60000);
    EXPECT_EQ(status, 0) << ReadAll(velmor.out.string() + ".err") << Log();
    std::vector<std::string> paths;
    for (const auto& r : web.Requests())
        paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/velmor/pcupdate/file/Update.exe",
                                               "/velmor/pcupdate/file/Update.exe.manifest"}));
    const fs::path folder = ProgramFolder();
    EXPECT_EQ(ReadAll(folder / "fake_updater.args"), "-PATH\n" + folder.string() + "\n");
    EXPECT_EQ(Count(Log(), "下载升级文件失败"), 0u);

    // Started again by the updater with the message to show, the client skips the checks.
    bool again = false;
    for (int i = 0; i < 300 && !again; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (pid_t pid : ProcessesWith("-update.exe msgshow|升级完成"))
            again = again || ReadAll(fs::path("/proc") / std::to_string(pid) / "environ")
                                     .find(ProgramFolder().string()) != std::string::npos;
    }
    EXPECT_TRUE(again) << "the updater did not start velmor again";
    EXPECT_TRUE(WaitForLog("启动程序", 2, 60000)) << Log();
}

TEST_F(UpdateEndToEnd, VelmorWithoutAKeyTellsTheUserWhyItCannotUpgrade)
{
    // velmor as built here: no key on the configure line.
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog("程序启动前检测升级许可: 需要升级", 1, 90000)) << ReadAll(velmor.out.string() + ".err");
    EXPECT_TRUE(WaitForLog("没有内置的签名公钥", 1, 30000)) << Log();
    // The application's message box says why; its picture beside the build.
    SleepMs(1500);
    EXPECT_TRUE(SaveClientShot(PngPath("velmor-update-nokey.png")));
    EXPECT_TRUE(web.Requests().empty()) << "something was fetched";
    EXPECT_TRUE(velmor.Alive());
    velmor.End();
}

} // namespace
