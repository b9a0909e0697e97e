// Start-up of velmor under an X server with the service double running: the time from exec
// to the login panel's first paint (the program reports it on a descriptor the harness
// passes), the memory of the process after 2 s of idling (RSS and PSS) and the processor
// time it takes over the 10 s of idling after that, and over the 10 s after those. Beside it, the
// start a new user makes: a fresh program folder (the build's skin only, no configuration)
// whose built-in servers cannot be reached, made anew for every start; and an empty Qt 6
// Widgets window measured the same way. The harness ends only the children it started, by
// their pids. Runs on $DISPLAY, or on an Xvfb of its own when none is set, and on the session
// bus, or on a dbus-daemon of its own when none is set.
#include "program_stage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace benchstage;

// What the benchmarks share: the display, the double and a readied program folder.
class Stage {
public:
    static Stage& Get()
    {
        static Stage stage;
        return stage;
    }
    bool ok = false;
    std::string error;
    std::vector<std::string> env;

    ~Stage()
    {
        m_double.End();
        m_bus.End();
        m_xvfb.End();
    }

private:
    Stage()
    {
        if (!std::getenv("DISPLAY") && !StartXvfb(m_xvfb, error))
            return;
        // The programs start in a desktop session: with its bus. Where none can start, they
        // are measured without one.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !StartSessionBus(m_bus, error)) {
            std::fprintf(stderr, "startup bench: %s; measured without a session bus\n", error.c_str());
            error.clear();
        }
        const int locator = StartDouble(m_double, error);
        if (locator == 0)
            return;
        Sandbox sandbox("velmor-startup-bench");
        if (!sandbox.Prepare(locator)) {
            error = "velmor-prepare failed";
            return;
        }
        env = sandbox.env;
        // An installed skin's files are old. The picture cache trusts a file's time-stamps
        // once they are older than the coarsest a file system keeps (2 s), and reads the
        // pictures of a skin copied just now in full: the first starts would measure that.
        Sleep(2500);
        ok = true;
    }

    Child m_xvfb, m_bus, m_double;
};

// Starts the program with a report descriptor; the seconds to its first paint, or < 0.
double StartAndWaitForPaint(const std::vector<std::string>& argv, Child& child, std::vector<std::string> env)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // Only the write end goes to the child.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    env.push_back("VELMOR_FIRST_PAINT_FD=" + std::to_string(fds[1]));
    const auto start = std::chrono::steady_clock::now();
    child = Spawn(argv, env);
    ::close(fds[1]);
    pollfd p {fds[0], POLLIN, 0};
    char buffer[16];
    const bool painted = ::poll(&p, 1, 60000) > 0 && ::read(fds[0], buffer, sizeof buffer) > 0;
    const auto end = std::chrono::steady_clock::now();
    ::close(fds[0]);
    return painted ? std::chrono::duration<double>(end - start).count() : -1;
}

// Ends a child and lets the X server and the kernel finish with it. A start right after a kill
// waits on that clean-up: the empty window's first paint took twice as long back to back as
// 50 ms apart, on the same processor time, while velmor's grew by a sixth, so back-to-back
// starts measured the previous run's exit more than the program's start. A user's start
// follows no such kill.
void EndAndSettle(Child& child)
{
    child.End();
    Sleep(250);
}

void FirstPaint(benchmark::State& state, const std::vector<std::string>& argv)
{
    Stage& stage = Stage::Get();
    if (!stage.ok) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    for (auto _ : state) {
        Child child;
        const double seconds = StartAndWaitForPaint(argv, child, stage.env);
        EndAndSettle(child);
        if (seconds < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Kilobytes of "Rss:" and "Pss:" of a process.
void Memory(pid_t pid, double& rss, double& pss)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    rss = pss = 0;
    while (std::getline(in, line)) {
        double value = 0;
        if (std::sscanf(line.c_str(), "Rss: %lf kB", &value) == 1)
            rss = value;
        else if (std::sscanf(line.c_str(), "Pss: %lf kB", &value) == 1)
            pss = value;
    }
}

// Seconds of processor time (user and system) a process has taken, in clock ticks: the
// threads that ended are counted too, but the count steps by 10 ms.
double CpuTickSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name may hold spaces and parentheses: the fields count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// The same from the scheduler's own count in nanoseconds, summed over the threads the process
// has now: a tenth of a percent of the idle window is one tick, too coarse to tell a quiet
// process from one that wakes now and then.
double CpuSeconds(pid_t pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    unsigned long long ns = 0;
    bool any = false;
    for (const auto& t : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(t.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (in >> onCpu) {
            ns += onCpu;
            any = true;
        }
    }
    return any ? double(ns) / 1e9 : -1;
}

// Processor time between two readings of both counts: the fine one, unless threads that ended
// in between took more than a tick of their own.
double CpuBetween(double fineBefore, double fineAfter, double ticksBefore, double ticksAfter)
{
    const double fine = fineAfter - fineBefore, ticks = ticksAfter - ticksBefore;
    const double tick = 1.0 / double(::sysconf(_SC_CLK_TCK));
    return ticks > fine + tick ? ticks : std::max(fine, 0.0);
}

void Idle(benchmark::State& state, const std::string& program)
{
    Stage& stage = Stage::Get();
    if (!stage.ok) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    constexpr int kIdleSeconds = 10;
    double rss = 0, pss = 0, cpu = 0, cpuLater = 0;
    for (auto _ : state) {
        Child child;
        if (StartAndWaitForPaint({program}, child, stage.env) < 0) {
            child.End();
            state.SkipWithError("no first paint reported");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Memory(child.pid, rss, pss);
        const double before = CpuSeconds(child.pid), beforeTicks = CpuTickSeconds(child.pid);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double after = CpuSeconds(child.pid), afterTicks = CpuTickSeconds(child.pid);
        // The next 10 s: a text field's caret stops blinking a few seconds after the last
        // input, so the first window holds its blinks and this one what is left.
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double later = CpuSeconds(child.pid), laterTicks = CpuTickSeconds(child.pid);
        child.End();
        if (before < 0 || after < 0 || later < 0 || beforeTicks < 0 || afterTicks < 0 || laterTicks < 0) {
            state.SkipWithError("the program ended while idling");
            return;
        }
        cpu = CpuBetween(before, after, beforeTicks, afterTicks) / kIdleSeconds * 100.0;
        cpuLater = CpuBetween(after, later, afterTicks, laterTicks) / kIdleSeconds * 100.0;
    }
    state.counters["RSS_MiB"] = rss / 1024.0;
    state.counters["PSS_MiB"] = pss / 1024.0;
    state.counters["IdleCPU_pct"] = cpu;
    state.counters["IdleCPULater_pct"] = cpuLater;
}

void BM_VelmorLoginPanelFirstPaint(benchmark::State& state)
{
    FirstPaint(state, {BinDir() + "/velmor"});
}
// A fresh program folder for every start; the service it names by default is not there.
void BM_VelmorFreshFolderUnreachableFirstPaint(benchmark::State& state)
{
    if (!Stage::Get().ok) {
        state.SkipWithError(Stage::Get().error.c_str());
        return;
    }
    for (auto _ : state) {
        Sandbox fresh("velmor-fresh-bench");
        Child child;
        const double seconds = StartAndWaitForPaint({BinDir() + "/velmor"}, child, fresh.env);
        EndAndSettle(child);
        std::error_code ec;
        fs::remove_all(fresh.box, ec);
        if (seconds < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
void BM_EmptyQtWindowFirstPaint(benchmark::State& state)
{
    FirstPaint(state, {BinDir() + "/velmor-empty-qt"});
}
// Plain Qt with the login panel's text and fields: what text alone costs a Qt window.
void BM_QtLoginFormFirstPaint(benchmark::State& state)
{
    FirstPaint(state, {BinDir() + "/velmor-empty-qt", "--form"});
}
void BM_VelmorIdle(benchmark::State& state)
{
    Idle(state, BinDir() + "/velmor");
}
void BM_EmptyQtWindowIdle(benchmark::State& state)
{
    Idle(state, BinDir() + "/velmor-empty-qt");
}

} // namespace

BENCHMARK(BM_VelmorLoginPanelFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmorFreshFolderUnreachableFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(10)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyQtWindowFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtLoginFormFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmorIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyQtWindowIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
