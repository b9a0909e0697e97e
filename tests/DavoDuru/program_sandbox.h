// A sandbox for runs of the real program as separate processes: its own program folder,
// runtime folder, configuration and home; the children it starts (by pid, ended when the
// sandbox goes) and the daily log they write.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace programtest {

namespace fs = std::filesystem;


inline std::string BinDir()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return bin ? bin : ".";
}

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child we started, by pid; its standard output goes to a file.
struct Child {
    pid_t pid = -1;
    fs::path out;

    bool Alive() const { return pid > 0 && ::kill(pid, 0) == 0 && !Reaped(); }
    bool Reaped() const { return pid <= 0; }
    // Waits up to `ms` for it to end; its exit status, or -1 while it runs.
    int Wait(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void End()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait(5000);
        }
    }
};

class ProgramSandbox {
public:
    ProgramSandbox()
    {
        const char* home = std::getenv("VELMOR_HOME");
        fs::path base = home && *home ? home : fs::temp_directory_path();
        std::string tmpl = (base / "program.XXXXXX").string();
        m_box = mkdtemp(tmpl.data());
        for (const char* d : {"bin", "run", "config", "home"})
            fs::create_directories(m_box / d);
        ::chmod((m_box / "run").c_str(), 0700);
        // The runs' program folder: their logs, configuration, databases and skin.
        m_program = m_box / "bin";
        m_env = {"VELMOR_HOME=" + m_program.string() + "/", "XDG_RUNTIME_DIR=" + (m_box / "run").string(),
                 "XDG_CONFIG_HOME=" + (m_box / "config").string(), "HOME=" + (m_box / "home").string(),
                 "QT_QPA_PLATFORM=offscreen"};
    }
    ~ProgramSandbox()
    {
        for (Child& c : m_children)
            c.End();
    }

    // Starts a program of the build's bin folder in the sandbox; the test ends it if it still runs.
    Child& Start(const std::string& program, const std::vector<std::string>& args = {})
    {
        Child& child = m_children.emplace_back();
        child.out = m_box / (program + "-" + std::to_string(m_started++) + ".out");
        std::vector<std::string> argv = {BinDir() + "/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            bool replaced = false;
            for (const std::string& mine : m_env)
                if (v.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0)
                    replaced = true;
            if (!replaced)
                env.push_back(v);
        }
        env.insert(env.end(), m_env.begin(), m_env.end());
        std::vector<char*> cenv;
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, (child.out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&child.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
            child.pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        return child;
    }
    // Today's daily log of the sandbox's program folder.
    std::string Log()
    {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_program / "log", ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() == 12 && name.compare(8, 4, ".log") == 0)
                all += ReadAll(e.path());
        }
        return all;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    bool WaitForLog(const std::string& part, size_t count, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (Count(Log(), part) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Extra variables for the children (NAME=value), over the sandbox's own.
    void SetEnv(const std::string& entry)
    {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (std::string& e : m_env)
            if (e.compare(0, name.size(), name) == 0) {
                e = entry;
                return;
            }
        m_env.push_back(entry);
    }
    const fs::path& Box() const { return m_box; }
    const fs::path& ProgramFolder() const { return m_program; }
    // The skin folder the build installs beside the program (the program does not start
    // without a skin it can read); the error of the copy, empty when it went well.
    std::string CopyBuildSkin() const
    {
        std::error_code ec;
        fs::create_directories(m_program / "skin", ec);
        fs::copy(fs::path(BinDir()) / "skin", m_program / "skin",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return ec ? ec.message() : std::string();
    }

    fs::path m_box, m_program;
    std::vector<std::string> m_env;
    std::deque<Child> m_children;
    int m_started = 0;
};

} // namespace programtest
