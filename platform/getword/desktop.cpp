#include "getword/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <mutex>

namespace vl::getword {

namespace {

std::mutex g_lock;

// Windows vanish between two requests: their errors are answers, not faults.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// One connection for the program's own questions, opened on first use (under g_lock).
Display* TheDisplay()
{
    static Display* display = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d)
            XSetErrorHandler(IgnoreErrors);
        return d;
    }();
    return display;
}

uint32_t WindowPid(Display* d, Window w)
{
    static Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    uint32_t pid = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = uint32_t(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// _NET_WM_PID of the window or of the client window a window manager's frame holds.
uint32_t PidBelow(Display* d, Window w, int depth)
{
    if (uint32_t pid = WindowPid(d, w))
        return pid;
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    uint32_t pid = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = n; i-- > 0 && !pid;)
            pid = PidBelow(d, children[i], depth - 1);
        if (children)
            XFree(children);
    }
    return pid;
}

uint32_t ClientPid(Display* d, Window w)
{
    int eventBase = 0, errorBase = 0;
    if (!w || !XResQueryExtension(d, &eventBase, &errorBase))
        return 0;
    XResClientIdSpec wanted {w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    uint32_t pid = 0;
    if (XResQueryClientIds(d, 1, &wanted, &count, &values) == Success) {
        for (long i = 0; i < count && !pid; ++i) {
            const pid_t p = XResGetClientPid(&values[i]);
            if (p > 0)
                pid = uint32_t(p);
        }
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

} // namespace

bool PointerPosition(int* x, int* y)
{
    std::lock_guard guard(g_lock);
    Display* d = TheDisplay();
    if (!d)
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask) != False;
}

uint32_t ProcessAtPoint(int x, int y)
{
    std::lock_guard guard(g_lock);
    Display* d = TheDisplay();
    if (!d)
        return 0;
    const Window root = DefaultRootWindow(d);
    Window top = 0;
    int dx = 0, dy = 0;
    if (!XTranslateCoordinates(d, root, root, x, y, &dx, &dy, &top) || !top)
        return 0;
    if (uint32_t pid = PidBelow(d, top, 2))
        return pid;
    return ClientPid(d, top);
}

uint32_t ProcessOfWindow(uint32_t window)
{
    std::lock_guard guard(g_lock);
    Display* d = TheDisplay();
    return d ? ClientPid(d, Window(window)) : 0;
}

} // namespace vl::getword
