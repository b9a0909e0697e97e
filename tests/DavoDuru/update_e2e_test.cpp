// velmor's update on an X display, end to end: the access double answers the start-up check
// with "upgrade needed", the login panel says so, velmor fetches the updater and its signature
// from the web double, checks it and starts it with the program folder; the (fake) updater asks
// velmor to exit over its channel and starts it again with "-update.exe msgshow|升级完成".
// The login panel during the update is kept beside the build (velmor-update-login.png).
#include "program_sandbox.h"
#include "update_test_util.h"

#include "common/double_control.h"
#include "common/web_double_client.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

using namespace programtest;

// The screen cut to what the client shows (the root window is black).
bool SaveClientShot(const std::string& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right >= 0 && shot.copy(left, top, right - left + 1, bottom - top + 1)
                             .save(QString::fromStdString(path), "PNG");
}

std::string PngPath(const char* name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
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
        std::string line = ReadAll(fs::path("/proc") / e->d_name / "cmdline");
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
        // The update host: the fake updater and its signature under the double's test key.
        updtest::PlaceSigned(updtest::FakeUpdater(), m_files / "velmor/pcupdate/file/Update.exe");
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
        for (pid_t pid : ProcessesWith("msgshow|"))
            if (ReadAll(fs::path("/proc") / std::to_string(pid) / "environ").find(ProgramFolder().string()) !=
                std::string::npos)
                ::kill(pid, SIGKILL);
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
    SetEnv("VELMOR_FAKE_UPDATER_RESTART=" + BinDir() + "/velmor");
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog("程序启动前检测升级许可: 需要升级", 1, 90000)) << ReadAll(velmor.out.string() + ".err");
    // The login panel while the updater is fetched and started.
    bool shot = false;
    for (int i = 0; i < 100 && !shot && velmor.Alive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        shot = SaveClientShot(PngPath("velmor-update-login.png"));
    }
    EXPECT_TRUE(shot);

    // The updater and its signature were fetched, the signature held, the updater started with
    // the program folder; it asked velmor to exit, and velmor did.
    const int status = velmor.Wait(60000);
    EXPECT_EQ(status, 0) << ReadAll(velmor.out.string() + ".err") << Log();
    std::vector<std::string> paths;
    for (const auto& r : web.Requests())
        paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/velmor/pcupdate/file/Update.exe",
                                               "/velmor/pcupdate/file/Update.exe.sig"}));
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

} // namespace
