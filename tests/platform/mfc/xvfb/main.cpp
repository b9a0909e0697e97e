// The window layer's tests that need a real X server: under CTest they use the run's shared
// Xvfb (its display name in the file VELMOR_TEST_DISPLAY_FILE names; CTest keeps such programs
// from running side by side); run alone, the program starts its own Xvfb on a free display
// (Xvfb picks it and reports it through -displayfd) and ends it on exit. Without Xvfb every
// test is skipped.
#include <QApplication>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "xtest.h"

// The xcb platform leaves its D-Bus and font caches to the end of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\nleak:libQt6XcbQpa.so\n";
}

namespace {

pid_t g_server = 0;

void StopServer()
{
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

// Starts Xvfb and returns its display name, empty when it could not start.
std::string StartServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test program, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    g_server = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        StopServer();
        return {};
    }
    return ":" + number;
}

// The display of the run's shared server, empty when there is none or it has gone.
std::string SharedDisplay()
{
    const char* file = std::getenv("VELMOR_TEST_DISPLAY_FILE");
    if (!file)
        return {};
    std::ifstream in(file);
    std::string display;
    if (!std::getline(in, display) || display.size() < 2 || display[0] != ':')
        return {};
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    return access(socket.c_str(), F_OK) == 0 ? display : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string display = SharedDisplay();
    if (display.empty())
        display = StartServer();
    if (display.empty()) {
        vl::mfc::xtest::SetUnavailable("Xvfb could not be started");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    vl::mfc::xtest::Close();
    StopServer();
    return result;
}
