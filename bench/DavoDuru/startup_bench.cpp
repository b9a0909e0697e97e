// Start-up of velmor under an X server with the service double running: the time from exec
// to the login panel's first paint (the program reports it on a descriptor the harness
// passes), and the memory of the process after 2 s of idling (RSS and PSS). An empty Qt 6
// Widgets window is measured the same way beside it. The harness ends only the children it
// started, by their pids. Runs on $DISPLAY, or on an Xvfb of its own when none is set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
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

namespace {

std::string BinDir()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // bench/bin/<this> -> bin/
    fs::path p = n > 0 ? fs::path(std::string(self, size_t(n))) : fs::path(".");
    return (p.parent_path().parent_path().parent_path() / "bin").string();
}

std::string SourceDir()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    if (src)
        return src;
    return fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// A child of ours: started with argv and extra environment, ended by its pid.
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

Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int keepFd = -1,
            int stdoutFd = -1)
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
    (void)keepFd; // inherited: it is not close-on-exec
    Child c;
    if (posix_spawnp(&c.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return c;
}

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
        m_xvfb.End();
    }

private:
    Stage()
    {
        if (!std::getenv("DISPLAY") && !StartXvfb())
            return;
        if (!StartDouble())
            return;
        char tmpl[] = "/tmp/velmor-startup-bench.XXXXXX";
        const fs::path box = ::mkdtemp(tmpl);
        for (const char* d : {"home", "run", "config", "user"})
            fs::create_directories(box / d);
        fs::permissions(box / "run", fs::perms::owner_all);
        std::error_code ec;
        fs::create_directories(box / "home" / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", box / "home" / "skin" / "Default",
                 fs::copy_options::recursive, ec);
        const char* registry = std::getenv("VELMOR_REGISTRY_DIR");
        env = {"VELMOR_HOME=" + (box / "home").string() + "/", "XDG_RUNTIME_DIR=" + (box / "run").string(),
               "XDG_CONFIG_HOME=" + (box / "config").string(), "HOME=" + (box / "user").string(),
               "QT_QPA_PLATFORM=xcb",
               "VELMOR_REGISTRY_DIR=" + std::string(registry ? registry : BinDir() + "/registry")};
        Child prepare = Spawn({BinDir() + "/velmor-prepare", "127.0.0.2", std::to_string(m_locator)}, env);
        int status = 0;
        ::waitpid(prepare.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "velmor-prepare failed";
            return;
        }
        ok = true;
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
                         {}, -1, out[1]);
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

    Child m_xvfb, m_double;
    int m_locator = 0;
};

// Starts the program with a report descriptor; the seconds to its first paint, or < 0.
double StartAndWaitForPaint(const std::string& program, Child& child)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // Only the write end goes to the child.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> env = Stage::Get().env;
    env.push_back("VELMOR_FIRST_PAINT_FD=" + std::to_string(fds[1]));
    const auto start = std::chrono::steady_clock::now();
    child = Spawn({program}, env, fds[1]);
    ::close(fds[1]);
    pollfd p {fds[0], POLLIN, 0};
    char buffer[16];
    const bool painted = ::poll(&p, 1, 60000) > 0 && ::read(fds[0], buffer, sizeof buffer) > 0;
    const auto end = std::chrono::steady_clock::now();
    ::close(fds[0]);
    return painted ? std::chrono::duration<double>(end - start).count() : -1;
}

void FirstPaint(benchmark::State& state, const std::string& program)
{
    Stage& stage = Stage::Get();
    if (!stage.ok) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    for (auto _ : state) {
        Child child;
        const double seconds = StartAndWaitForPaint(program, child);
        child.End();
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

void IdleMemory(benchmark::State& state, const std::string& program)
{
    Stage& stage = Stage::Get();
    if (!stage.ok) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    double rss = 0, pss = 0;
    for (auto _ : state) {
        Child child;
        if (StartAndWaitForPaint(program, child) < 0) {
            child.End();
            state.SkipWithError("no first paint reported");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Memory(child.pid, rss, pss);
        child.End();
    }
    state.counters["RSS_MiB"] = rss / 1024.0;
    state.counters["PSS_MiB"] = pss / 1024.0;
}

void BM_VelmorLoginPanelFirstPaint(benchmark::State& state)
{
    FirstPaint(state, BinDir() + "/velmor");
}
void BM_EmptyQtWindowFirstPaint(benchmark::State& state)
{
    FirstPaint(state, BinDir() + "/velmor-empty-qt");
}
void BM_VelmorIdleMemory(benchmark::State& state)
{
    IdleMemory(state, BinDir() + "/velmor");
}
void BM_EmptyQtWindowIdleMemory(benchmark::State& state)
{
    IdleMemory(state, BinDir() + "/velmor-empty-qt");
}

} // namespace

BENCHMARK(BM_VelmorLoginPanelFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyQtWindowFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmorIdleMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyQtWindowIdleMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
