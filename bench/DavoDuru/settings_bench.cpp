// Opening the settings window in velmor, logged in against the service double, on an X
// server: the time from the click on the main menu's "系统设置" (which posts command 32779)
// to the window painted with the account's data (its own 100 ms load timer included), which
// velmor reports on the descriptor VELMOR_SETTINGS_PAINT_FD names. Ten openings, each closed
// with Cancel before the next; the median is the figure. Runs on $DISPLAY, or on an Xvfb of
// its own when none is set; ends only the children it started, by their pids.
#include "common/xtest.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
namespace xt = vl::mfc::xtest;

namespace {

std::string BinDir()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    fs::path p = n > 0 ? fs::path(std::string(self, size_t(n))) : fs::path(".");
    return (p.parent_path().parent_path().parent_path() / "bin").string();
}

std::string SourceDir()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    return src ? src : fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

struct Child {
    pid_t pid = -1;
    void End()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd = -1)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> cargv, cenv;
    std::vector<std::string> args = argv;
    for (auto& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    if (posix_spawnp(&c.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return c;
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QImage Screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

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

void MoveTo(int x, int y, int settleMs = 300)
{
    xt::MoveTo(x, y);
    Sleep(settleMs);
}

void Click(int x, int y)
{
    MoveTo(x, y, 150);
    xt::Button(1, true);
    Sleep(60);
    xt::Button(1, false);
}

// The stage: a display, the double, velmor logged in, the report pipe.
class Stage {
public:
    static Stage& Get()
    {
        static Stage stage;
        return stage;
    }
    bool ok = false;
    std::string error;
    int reports = -1;  // read end of the paint reports
    QRect mainWindow;
    QImage plain;

    ~Stage()
    {
        m_velmor.End();
        m_double.End();
        m_xvfb.End();
    }

private:
    Stage()
    {
        if (!std::getenv("DISPLAY") && !StartXvfb())
            return;
        if (!StartDouble())
            return;
        static int argc = 1;
        static char name[] = "velmor_settings_bench";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        m_app = new QGuiApplication(argc, argv);
        if (!xt::Unavailable().empty()) {
            error = xt::Unavailable();
            return;
        }
        char tmpl[] = "/tmp/velmor-settings-bench.XXXXXX";
        const fs::path box = ::mkdtemp(tmpl);
        for (const char* d : {"home", "run", "config", "user"})
            fs::create_directories(box / d);
        fs::permissions(box / "run", fs::perms::owner_all);
        std::error_code ec;
        fs::create_directories(box / "home" / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", box / "home" / "skin" / "Default",
                 fs::copy_options::recursive, ec);
        const char* registry = std::getenv("VELMOR_REGISTRY_DIR");
        std::vector<std::string> env = {"VELMOR_HOME=" + (box / "home").string() + "/",
            "XDG_RUNTIME_DIR=" + (box / "run").string(), "XDG_CONFIG_HOME=" + (box / "config").string(),
            "HOME=" + (box / "user").string(), "QT_QPA_PLATFORM=xcb",
            "VELMOR_REGISTRY_DIR=" + std::string(registry ? registry : BinDir() + "/registry")};
        Child prepare = Spawn({BinDir() + "/velmor-prepare", "127.0.0.2", std::to_string(m_locator), "--account",
                                  "zhangwei", "--password", "vm123456", "--user-id", "10086001", "--auto-login"},
            env);
        int status = 0;
        ::waitpid(prepare.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "velmor-prepare failed";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        reports = fds[0];
        env.push_back("VELMOR_SETTINGS_PAINT_FD=" + std::to_string(fds[1]));
        m_velmor = Spawn({BinDir() + "/velmor"}, env);
        ::close(fds[1]);
        if (!WaitForLog(box / "home" / "log", "主界面：", 120000)) {
            error = "velmor did not log in";
            return;
        }
        Sleep(2000);
        MoveTo(0, 0);
        plain = Screen();
        QImage black(plain.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        mainWindow = Changed(black, plain);
        ok = !mainWindow.isEmpty();
        if (!ok)
            error = "no main window on the screen";
    }

    static bool WaitForLog(const fs::path& folder, const std::string& part, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec)) {
                std::ifstream in(e.path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), {});
                if (text.find(part) != std::string::npos)
                    return true;
            }
            Sleep(200);
        }
        return false;
    }

    bool StartXvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_xvfb.pid = pid;
        std::string number;
        pollfd p {fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            error = "Xvfb did not start";
            return false;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    bool StartDouble()
    {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        m_double = Spawn({"python3", "-u", SourceDir() + "/testing/access_double.py", "--scenario-name", "demo",
                             "--bind", "127.0.0.2"},
            {}, out[1]);
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[256];
        while (f && std::fgets(line, sizeof line, f)) {
            char key[64] = {};
            int value = 0;
            if (std::sscanf(line, "%63s %d", key, &value) == 2) {
                if (std::string(key) == "LOCATOR")
                    m_locator = value;
                if (std::string(key) == "PORT")
                    break;
            }
        }
        if (m_locator == 0) {
            error = "the service double did not start";
            return false;
        }
        return true;
    }

    Child m_xvfb, m_double, m_velmor;
    int m_locator = 0;
    QGuiApplication* m_app = nullptr;
};

// One opening: the menu, its submenu, the click that posts the command, the report.
double OpenOnce(Stage& stage)
{
    const QRect& window = stage.mainWindow;
    Click(window.left() + 40, window.bottom() - 16);
    Sleep(800);
    const QRect menu = Changed(stage.plain, Screen(), QRect(window.left(), window.bottom() - 32, window.width(), 33));
    if (menu.isEmpty())
        return -1;
    const int firstItem = menu.top() + 3 + 11;
    MoveTo(menu.left() + 40, firstItem, 800);
    MoveTo(menu.right() + 50, firstItem + 22, 300);
    const auto start = std::chrono::steady_clock::now();
    xt::Button(1, true);
    xt::Button(1, false);
    pollfd p {stage.reports, POLLIN, 0};
    char buffer[16];
    const bool painted = ::poll(&p, 1, 30000) > 0 && ::read(stage.reports, buffer, sizeof buffer) > 0;
    const auto end = std::chrono::steady_clock::now();
    if (!painted)
        return -1;
    // Closed with Cancel, the second of the three buttons at its bottom right.
    Sleep(500);
    MoveTo(0, 0);
    const QRect settings = Changed(stage.plain, Screen(), window);
    if (settings.isEmpty())
        return -1;
    Click(settings.right() - 118, settings.bottom() - 18);
    Sleep(800);
    return std::chrono::duration<double>(end - start).count();
}

void BM_SettingsWindowOpening(benchmark::State& state)
{
    Stage& stage = Stage::Get();
    if (!stage.ok) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = OpenOnce(stage);
        if (seconds < 0) {
            state.SkipWithError("the settings window did not report its paint");
            return;
        }
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = 1000.0 * (times.size() % 2 ? times[times.size() / 2]
                                                                   : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2);
}

} // namespace

BENCHMARK(BM_SettingsWindowOpening)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
