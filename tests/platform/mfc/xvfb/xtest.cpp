#include "xtest.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::mfc::xtest {

namespace {

using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*)(void*);
using Sync = int (*)(void*, int);
using FakeMotion = int (*)(void*, int, int, int, unsigned long);
using FakeButton = int (*)(void*, unsigned int, int, unsigned long);

struct Api {
    std::string unavailable;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    bool tried = false;
};

Api& TheApi()
{
    static Api api;
    return api;
}

Api& Loaded()
{
    Api& a = TheApi();
    if (a.tried || !a.unavailable.empty())
        return a;
    a.tried = true;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) {
        a.unavailable = "libX11 or libXtst is not installed";
        return a;
    }
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    a.closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    a.sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    a.motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    a.button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (!open || !a.closeDisplay || !a.sync || !a.motion || !a.button) {
        a.unavailable = "XTest functions missing";
        return a;
    }
    a.display = open(getenv("DISPLAY"));
    if (!a.display)
        a.unavailable = "no X display";
    return a;
}

} // namespace

std::string Unavailable()
{
    return Loaded().unavailable;
}

void SetUnavailable(const std::string& why)
{
    TheApi().unavailable = why;
}

void MoveTo(int x, int y)
{
    Api& a = Loaded();
    if (!a.display)
        return;
    a.motion(a.display, -1, x, y, 0);
    a.sync(a.display, 0);
}

void Button(int button, bool down)
{
    Api& a = Loaded();
    if (!a.display)
        return;
    a.button(a.display, unsigned(button), down ? 1 : 0, 0);
    a.sync(a.display, 0);
}

void Close()
{
    Api& a = TheApi();
    if (a.display)
        a.closeDisplay(a.display);
    a.display = nullptr;
}

void Key(unsigned long keysym, bool down)
{
    Api& a = Loaded();
    if (!a.display)
        return;
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using FakeKey = int (*)(void*, unsigned int, int, unsigned long);
    static auto toCode = reinterpret_cast<KeysymToKeycode>(dlsym(RTLD_DEFAULT, "XKeysymToKeycode"));
    static auto fake = reinterpret_cast<FakeKey>(dlsym(dlopen("libXtst.so.6", RTLD_NOW), "XTestFakeKeyEvent"));
    if (!toCode || !fake)
        return;
    fake(a.display, toCode(a.display, keysym), down ? 1 : 0, 0);
    a.sync(a.display, 0);
}

Compositor::Compositor()
{
    pid_t pid = fork();
    if (pid == 0) {
        execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid > 0 ? int(pid) : 0;
}

void Compositor::Stop()
{
    if (m_pid <= 0)
        return;
    kill(pid_t(m_pid), SIGTERM);
    waitpid(pid_t(m_pid), nullptr, 0);
    m_pid = 0;
}

} // namespace vl::mfc::xtest
