// What the benchmarks of the real program share: its children started by argument vector and
// ended by their pids, an Xvfb of their own when no display is set, the access double with the
// demo scenario, and a sandboxed program folder readied by velmor-prepare.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchstage {

namespace fs = std::filesystem;

// bench/bin/<this> → bin/
inline std::string BinDir()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    fs::path p = n > 0 ? fs::path(std::string(self, size_t(n))) : fs::path(".");
    return (p.parent_path().parent_path().parent_path() / "bin").string();
}

inline std::string SourceDir()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    return src ? src : fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

inline void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A child of ours, ended by its pid.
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
    // Its exit status once it ended by itself, -1 otherwise.
    int Wait()
    {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Starts argv[0] (looked up on PATH) with the environment and `extraEnv` after it; its
// standard output to `stdoutFd` when given, its errors to /dev/null. Descriptors that are not
// close-on-exec are inherited.
inline Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd = -1)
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

// The first line a child writes to the pipe `fd` (without its line break), waiting up to 10 s
// for each byte; what came before a silence or the end.
inline std::string FirstLineOf(int fd)
{
    std::string line;
    pollfd p {fd, POLLIN, 0};
    char c;
    while (::poll(&p, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// An Xvfb of our own (1024 × 768), ending with us; DISPLAY names it.
inline bool StartXvfb(Child& xvfb, std::string& error)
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
    xvfb.pid = pid;
    const std::string number = FirstLineOf(fds[0]);
    ::close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// The access double with the demo scenario on 127.0.0.2; its locator port, 0 when it did
// not start.
inline int StartDouble(Child& dbl, std::string& error)
{
    int out[2];
    if (::pipe(out) != 0)
        return 0;
    dbl = Spawn({"python3", "-u", SourceDir() + "/testing/access_double.py", "--scenario-name", "demo", "--bind",
                    "127.0.0.2"},
        {}, out[1]);
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[256];
    int locator = 0;
    while (f && std::fgets(line, sizeof line, f)) {
        char key[64] = {};
        int value = 0;
        if (std::sscanf(line, "%63s %d", key, &value) == 2) {
            if (std::string(key) == "LOCATOR")
                locator = value;
            if (std::string(key) == "PORT")
                break;
        }
    }
    if (locator == 0)
        error = "the service double did not start";
    return locator;
}

// A session bus of our own, as a desktop session has one; DBUS_SESSION_BUS_ADDRESS names it.
// Without one, the first text field of a Qt program (its accessibility bridge) had the D-Bus
// library look for a bus through the X server and then fork the whole program to start one,
// which no desktop start does. False, with the environment as it was, when none could start.
inline bool StartSessionBus(Child& bus, std::string& error)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, out[1]);
    ::close(out[1]);
    const std::string address = bus.pid > 0 ? FirstLineOf(out[0]) : std::string();
    ::close(out[0]);
    if (address.empty()) {
        bus.End();
        error = "dbus-daemon did not start";
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

// A program folder of its own under /tmp with the skin, the runtime, configuration and home
// folders; the environment that points the program at them.
struct Sandbox {
    fs::path box;
    std::vector<std::string> env;

    explicit Sandbox(const char* name)
    {
        std::string tmpl = std::string("/tmp/") + name + ".XXXXXX";
        box = ::mkdtemp(tmpl.data());
        for (const char* d : {"home", "run", "config", "user"})
            fs::create_directories(box / d);
        fs::permissions(box / "run", fs::perms::owner_all);
        std::error_code ec;
        fs::create_directories(box / "home" / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin" / "Default", box / "home" / "skin" / "Default",
            fs::copy_options::recursive, ec);
        const char* registry = std::getenv("VELMOR_REGISTRY_DIR");
        env = {"VELMOR_HOME=" + (box / "home").string() + "/", "XDG_RUNTIME_DIR=" + (box / "run").string(),
            "XDG_CONFIG_HOME=" + (box / "config").string(), "HOME=" + (box / "user").string(), "QT_QPA_PLATFORM=xcb",
            "VELMOR_REGISTRY_DIR=" + std::string(registry ? registry : BinDir() + "/registry")};
    }
    fs::path LogFolder() const { return box / "home" / "log"; }

    // velmor-prepare for the double at `locator`, with its own arguments after the address.
    bool Prepare(int locator, const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = {BinDir() + "/velmor-prepare", "127.0.0.2", std::to_string(locator)};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv, env).Wait() == 0;
    }

    // Waits until a log file of the folder holds `part`.
    bool WaitForLog(const std::string& part, int ms) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(LogFolder(), ec)) {
                std::ifstream in(e.path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), {});
                if (text.find(part) != std::string::npos)
                    return true;
            }
            Sleep(200);
        }
        return false;
    }
};

} // namespace benchstage
