// Opening the settings window in velmor, logged in against the service double, on an X
// server: the time from the click on the main menu's "系统设置" (which posts command 32779)
// to the window painted with the account's data (its own 100 ms load timer included), which
// velmor reports on the descriptor VELMOR_SETTINGS_PAINT_FD names. Ten openings, each closed
// with Cancel before the next; the median is the figure. Runs on $DISPLAY, or on an Xvfb of
// its own when none is set; ends only the children it started, by their pids.
#include "program_stage.h"

#include "common/xtest.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace xt = vl::mfc::xtest;

namespace {

using namespace benchstage;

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
        if (!std::getenv("DISPLAY") && !StartXvfb(m_xvfb, error))
            return;
        const int locator = StartDouble(m_double, error);
        if (locator == 0)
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
        Sandbox sandbox("velmor-settings-bench");
        if (!sandbox.Prepare(locator, {"--account", "zhangwei", "--password", "vm123456", "--user-id", "10086001",
                                          "--auto-login"})) {
            error = "velmor-prepare failed";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        reports = fds[0];
        std::vector<std::string> env = sandbox.env;
        env.push_back("VELMOR_SETTINGS_PAINT_FD=" + std::to_string(fds[1]));
        m_velmor = Spawn({BinDir() + "/velmor"}, env);
        ::close(fds[1]);
        if (!sandbox.WaitForLog("主界面：", 120000)) {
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

    Child m_xvfb, m_double, m_velmor;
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
