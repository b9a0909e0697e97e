// Starts the service double (or one of its parts) as a child process for one test and
// stops it when the test ends. The double prints "PORT <n>" (and optionally more
// "NAME <n>" lines, e.g. "UDP 40123") on its standard output once it listens.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vltest {

class DoubleProcess {
public:
    // script: path relative to the source tree's testing/ folder; args: its arguments.
    explicit DoubleProcess(const std::string& script, std::vector<std::string> args = {})
    {
        const char* src = std::getenv("VELMOR_SOURCE_DIR");
        std::string path = std::string(src ? src : ".") + "/testing/" + script;
        std::vector<std::string> argv = {"python3", "-u", path};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        int rc = posix_spawnp(&m_pid, "python3", &fa, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start the service double");
        }
        m_out = fdopen(out[0], "r");
        // Read "KEY value" lines until the first "PORT" line.
        char line[256];
        while (m_out && fgets(line, sizeof line, m_out)) {
            char key[64] = {};
            int value = 0;
            if (sscanf(line, "%63s %d", key, &value) == 2) {
                m_ports[key] = value;
                if (std::string(key) == "PORT")
                    break;
            }
        }
        if (!m_ports.count("PORT")) {
            Stop();
            throw std::runtime_error("the service double did not report its port");
        }
    }
    ~DoubleProcess() { Stop(); }
    DoubleProcess(const DoubleProcess&) = delete;
    DoubleProcess& operator=(const DoubleProcess&) = delete;

    int Port(const std::string& name = "PORT") const
    {
        auto it = m_ports.find(name);
        return it == m_ports.end() ? 0 : it->second;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out) {
            fclose(m_out);
            m_out = nullptr;
        }
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::map<std::string, int> m_ports;
};

} // namespace vltest
