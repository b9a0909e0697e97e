// The screen-text capture plug-in over X11 and the accessibility bus (AT-SPI2).
//
// One thread of the plug-in watches the desktop while a capture kind is on: it polls the
// pointer and, once it has rested for the delay on one spot, calls the cursor callback; it
// listens for new owners of the PRIMARY selection (XFixes) and calls the highlight callback
// with the owner's window. GetString asks the accessibility bus for the text object under a
// point; GetHighlightText converts PRIMARY to UTF-8 text. Programs that expose no
// accessibility (xterm and its kind) give no cursor text.
#include "getword/GetWord.h"

#include "win/codepage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>

#define GW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The pointer is polled this often: a rest is seen to begin and to end up to one poll late,
// and both delays add to the time a capture takes. A pointer query is one round trip.
constexpr int kPollMs = 10;
constexpr int kSelectionWaitMs = 1000;
// Characters read on each side of the one under the pointer.
constexpr int kNearChars = 64;

// ---- text ---------------------------------------------------------------------------------

wchar_t* DupWide(const std::wstring& s)
{
    auto* out = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
    if (out)
        std::wmemcpy(out, s.c_str(), s.size() + 1);
    return out;
}

std::wstring Widen(const char* s, size_t n)
{
    return vl::Utf8ToWide(std::string(s, n));
}

// ---- the session's accessibility -----------------------------------------------------------

// Most programs (Qt, GTK 4, browsers, office suites) put their text on the accessibility bus
// only while the session's accessibility is on: the bus launcher's org.a11y.Status
// IsEnabled. Cursor capture reads that text, so while it is on the plug-in turns the switch
// on when it finds it off, and back off when cursor capture ends. The questions go over a
// private connection of libdbus, which keeps no thread of its own behind after an unload.
class AccessibilitySwitch {
public:
    // Called by the watcher thread (and by the unload once the watcher ended).
    void Want(bool on)
    {
        if (on == m_wanted)
            return;
        m_wanted = on;
        if (on) {
            DBusConnection* bus = Open();
            if (!bus)
                return;
            const int enabled = Read(bus);
            if (enabled == 0 && Write(bus, true))
                m_turnedOn = true;
            Close(bus);
        } else if (m_turnedOn) {
            m_turnedOn = false;
            if (DBusConnection* bus = Open()) {
                Write(bus, false);
                Close(bus);
            }
        }
    }

private:
    static DBusConnection* Open()
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (bus)
            dbus_connection_set_exit_on_disconnect(bus, FALSE);
        return bus;
    }
    static void Close(DBusConnection* bus)
    {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    static DBusMessage* PropertyCall(const char* method)
    {
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
            "org.freedesktop.DBus.Properties", method);
        const char* iface = "org.a11y.Status";
        const char* name = "IsEnabled";
        if (call)
            dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        return call;
    }
    static DBusMessage* Ask(DBusConnection* bus, DBusMessage* call)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &error);
        dbus_error_free(&error);
        dbus_message_unref(call);
        return reply;
    }
    // 1 on, 0 off, -1 unknown (no accessibility bus).
    static int Read(DBusConnection* bus)
    {
        DBusMessage* call = PropertyCall("Get");
        if (!call)
            return -1;
        DBusMessage* reply = Ask(bus, call);
        if (!reply)
            return -1;
        int enabled = -1;
        DBusMessageIter top, value;
        if (dbus_message_iter_init(reply, &top) && dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&top, &value);
            if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
                dbus_bool_t on = FALSE;
                dbus_message_iter_get_basic(&value, &on);
                enabled = on ? 1 : 0;
            }
        }
        dbus_message_unref(reply);
        return enabled;
    }
    static bool Write(DBusConnection* bus, bool on)
    {
        DBusMessage* call = PropertyCall("Set");
        if (!call)
            return false;
        DBusMessageIter top, value;
        dbus_message_iter_init_append(call, &top);
        dbus_bool_t flag = on ? TRUE : FALSE;
        if (!dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &value) ||
            !dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &flag) ||
            !dbus_message_iter_close_container(&top, &value)) {
            dbus_message_unref(call);
            return false;
        }
        DBusMessage* reply = Ask(bus, call);
        const bool ok = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (reply)
            dbus_message_unref(reply);
        return ok;
    }

    bool m_wanted = false;
    bool m_turnedOn = false;
};

// ---- state --------------------------------------------------------------------------------

struct Plugin {
    std::mutex stateLock;
    std::atomic<int> delayMs {300};
    std::atomic<bool> cursorOn {false};
    std::atomic<bool> highlightOn {false};
    // Held while a callback runs, so that a removal waits for it.
    std::mutex callbackLock;
    GetWordCallback cursorCallback = nullptr;
    GetWordCallback highlightCallback = nullptr;
    std::thread watcher;
    std::atomic<bool> stopping {false};
    // The accessibility bus is used from one thread at a time.
    std::mutex atspiLock;
    bool atspiReady = false;
    // Asked by the watcher thread only, and by the unload after it.
    AccessibilitySwitch accessibility;

    ~Plugin()
    {
        StopWatcher();
        accessibility.Want(false);
    }

    void EnsureWatcher()
    {
        std::lock_guard guard(stateLock);
        if (!watcher.joinable()) {
            stopping = false;
            watcher = std::thread([this] { Watch(); });
        }
    }
    void StopWatcher()
    {
        std::lock_guard guard(stateLock);
        if (watcher.joinable()) {
            stopping = true;
            watcher.join();
        }
    }

    void Fire(bool cursor, uint32_t window)
    {
        std::lock_guard guard(callbackLock);
        GetWordCallback callback = cursor ? cursorCallback : highlightCallback;
        if (callback)
            callback(0, window);
    }

    void Watch();
};

bool AccessibilityReady(Plugin& p);

Plugin& ThePlugin()
{
    // Destroyed when the library is unloaded: the watcher ends before its code goes.
    static Plugin plugin;
    return plugin;
}

void Plugin::Watch()
{
    Display* d = nullptr;
    while (!stopping && !(d = XOpenDisplay(nullptr)))
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!d)
        return;
    // No error handler of our own: the process's handler outlives this library, and nothing
    // asked here concerns a window of another client.
    if (cursorOn) {
        accessibility.Want(true);
        // The accessibility bus is asked from this thread only: connect before the first rest.
        std::lock_guard guard(atspiLock);
        AccessibilityReady(*this);
    }
    const Window root = DefaultRootWindow(d);
    int fixesEvent = 0, fixesError = 0;
    const bool fixes = XFixesQueryExtension(d, &fixesEvent, &fixesError);
    if (fixes)
        XFixesSelectSelectionInput(d, root, XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    int lastX = INT_MIN, lastY = INT_MIN;
    auto restingSince = std::chrono::steady_clock::now();
    bool fired = true;
    while (!stopping) {
        accessibility.Want(cursorOn);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (fixes && ev.type == fixesEvent + XFixesSelectionNotify) {
                const auto* sel = reinterpret_cast<XFixesSelectionNotifyEvent*>(&ev);
                if (sel->owner != None && highlightOn)
                    Fire(false, uint32_t(sel->owner));
            }
        }
        Window r = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (XQueryPointer(d, root, &r, &child, &x, &y, &wx, &wy, &mask)) {
            const auto now = std::chrono::steady_clock::now();
            if (x != lastX || y != lastY) {
                lastX = x;
                lastY = y;
                restingSince = now;
                fired = false;
            } else if (!fired && cursorOn &&
                       now - restingSince >= std::chrono::milliseconds(delayMs.load())) {
                fired = true;
                Fire(true, 0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    XCloseDisplay(d);
}

// ---- the accessibility bus ----------------------------------------------------------------

template <class T>
void Unref(T* object)
{
    if (object)
        g_object_unref(object);
}

// The text object under the point in `window` (a top-level accessible), deepest first.
bool TextAt(AtspiAccessible* window, int x, int y, std::wstring* text, int* index)
{
    GError* error = nullptr;
    AtspiAccessible* current = window;
    g_object_ref(current);
    AtspiAccessible* best = nullptr;
    for (int depth = 0; current && depth < 64; ++depth) {
        if (AtspiText* t = atspi_accessible_get_text_iface(current)) {
            Unref(best);
            best = current;
            g_object_ref(best);
            g_object_unref(t);
        }
        AtspiComponent* component = atspi_accessible_get_component_iface(current);
        if (!component)
            break;
        AtspiAccessible* child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        g_clear_error(&error);
        g_object_unref(component);
        g_object_unref(current);
        current = (child && child != current) ? child : nullptr;
        if (child && !current)
            g_object_unref(child);
    }
    Unref(current);
    if (!best)
        return false;
    // A password field is never read, whatever its program exposes.
    const AtspiRole role = atspi_accessible_get_role(best, &error);
    g_clear_error(&error);
    if (role == ATSPI_ROLE_PASSWORD_TEXT) {
        g_object_unref(best);
        return false;
    }
    bool ok = false;
    if (AtspiText* t = atspi_accessible_get_text_iface(best)) {
        const int offset = atspi_text_get_offset_at_point(t, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        g_clear_error(&error);
        const int count = atspi_text_get_character_count(t, &error);
        g_clear_error(&error);
        // Only the text around the pointer is read: a number is short, and the rest of a
        // document is none of the capture's business.
        const int first = std::max(0, offset - kNearChars), last = std::min(count, offset + kNearChars + 1);
        gchar* near = offset >= 0 && offset < count ? atspi_text_get_text(t, first, last, &error) : nullptr;
        g_clear_error(&error);
        if (near) {
            *text = Widen(near, std::strlen(near));
            *index = offset - first;
            ok = *index < int(text->size());
        }
        g_free(near);
        g_object_unref(t);
    }
    g_object_unref(best);
    return ok;
}

// Connects to the accessibility bus once (with p.atspiLock held); the first question also
// starts the bus's registry when nothing has yet.
bool AccessibilityReady(Plugin& p)
{
    if (!p.atspiReady) {
        if (atspi_init() < 0)
            return false;
        atspi_set_timeout(1000, 5000);
        p.atspiReady = true;
        if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
            GError* error = nullptr;
            atspi_accessible_get_child_count(desktop, &error);
            g_clear_error(&error);
            g_object_unref(desktop);
        }
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return true;
}

bool AccessibleTextAt(int x, int y, std::wstring* text, int* index)
{
    Plugin& p = ThePlugin();
    std::lock_guard guard(p.atspiLock);
    if (!AccessibilityReady(p))
        return false;
    GError* error = nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return false;
    atspi_accessible_clear_cache(desktop);
    bool found = false;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (int a = apps - 1; a >= 0 && !found; --a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, &error);
        g_clear_error(&error);
        if (!app)
            continue;
        const int windows = atspi_accessible_get_child_count(app, &error);
        g_clear_error(&error);
        for (int w = 0; w < windows && !found; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, &error);
            g_clear_error(&error);
            if (!window)
                continue;
            AtspiStateSet* states = atspi_accessible_get_state_set(window);
            const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
            Unref(states);
            AtspiComponent* component = atspi_accessible_get_component_iface(window);
            if (showing && component && atspi_component_contains(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error))
                found = TextAt(window, x, y, text, index);
            g_clear_error(&error);
            Unref(component);
            g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// ---- PRIMARY ------------------------------------------------------------------------------

bool SelectionText(std::wstring* text)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "VELMOR_GETWORD", False);
    XConvertSelection(d, XA_PRIMARY, utf8, property, me, CurrentTime);
    XFlush(d);
    bool ok = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSelectionWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent ev;
        if (!XCheckTypedWindowEvent(d, me, SelectionNotify, &ev)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (ev.xselection.property == None)
            break;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, me, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after,
                &data) == Success &&
            data) {
            if (format == 8 && (type == utf8 || type == XA_STRING)) {
                *text = Widen(reinterpret_cast<const char*>(data), count);
                ok = true;
            }
            XFree(data);
        }
        break;
    }
    XDestroyWindow(d, me);
    XCloseDisplay(d);
    return ok;
}

} // namespace

// ---- exports ------------------------------------------------------------------------------

GW_EXPORT GetWordBool SetNotifyWnd(uint32_t)
{
    return 0;
}

GW_EXPORT GetWordBool UnSetNotifyWnd(uint32_t)
{
    return 0;
}

GW_EXPORT GetWordBool SetDelay(int milliseconds)
{
    if (milliseconds < 0)
        return 0;
    ThePlugin().delayMs = milliseconds;
    return 1;
}

GW_EXPORT GetWordBool EnableCursorCapture(GetWordBool enable)
{
    Plugin& p = ThePlugin();
    p.cursorOn = enable != 0;
    if (enable)
        p.EnsureWatcher();
    return 1;
}

GW_EXPORT GetWordBool EnableHotkeyCapture(GetWordBool, uint32_t, uint32_t)
{
    return 0;
}

GW_EXPORT GetWordBool EnableHighlightCapture(GetWordBool enable)
{
    Plugin& p = ThePlugin();
    p.highlightOn = enable != 0;
    if (enable)
        p.EnsureWatcher();
    return 1;
}

GW_EXPORT GetWordBool GetString(int x, int y, wchar_t** text, int* index)
{
    if (!text || !index)
        return 0;
    std::wstring found;
    int at = -1;
    if (!AccessibleTextAt(x, y, &found, &at))
        return 0;
    *text = DupWide(found);
    *index = at;
    return *text != nullptr;
}

GW_EXPORT GetWordBool GetString2(int, int, wchar_t**, int*, int*)
{
    return 0;
}

GW_EXPORT GetWordBool FreeString(wchar_t** text)
{
    if (!text)
        return 0;
    std::free(*text);
    *text = nullptr;
    return 1;
}

GW_EXPORT GetWordBool GetRectString(uint32_t, int, int, int, int, wchar_t**)
{
    return 0;
}

GW_EXPORT GetWordBool GetRectStringPairs(uint32_t, int, int, int, int, void**)
{
    return 0;
}

GW_EXPORT GetWordBool GetPointStringPairs(int, int, void**)
{
    return 0;
}

GW_EXPORT GetWordBool FreePairs(void**)
{
    return 0;
}

GW_EXPORT GetWordBool GetPairItem(void*, int, wchar_t**, int*, int*)
{
    return 0;
}

GW_EXPORT GetWordBool GetHighlightText(uint32_t, wchar_t** text)
{
    if (!text)
        return 0;
    std::wstring found;
    if (!SelectionText(&found))
        return 0;
    *text = DupWide(found);
    return *text != nullptr;
}

GW_EXPORT GetWordBool GetHighlightText2(uint32_t, wchar_t**, int*, int*)
{
    return 0;
}

GW_EXPORT GetWordBool SetCaptureReadyCallback(GetWordCallback callback)
{
    Plugin& p = ThePlugin();
    std::lock_guard guard(p.callbackLock);
    p.cursorCallback = callback;
    return 1;
}

GW_EXPORT GetWordBool RemoveCaptureReadyCallback(GetWordCallback callback)
{
    Plugin& p = ThePlugin();
    std::lock_guard guard(p.callbackLock);
    if (p.cursorCallback != callback)
        return 0;
    p.cursorCallback = nullptr;
    return 1;
}

GW_EXPORT GetWordBool SetHighlightReadyCallback(GetWordCallback callback)
{
    Plugin& p = ThePlugin();
    std::lock_guard guard(p.callbackLock);
    p.highlightCallback = callback;
    return 1;
}

GW_EXPORT GetWordBool RemoveHighlightReadyCallback(GetWordCallback callback)
{
    Plugin& p = ThePlugin();
    std::lock_guard guard(p.callbackLock);
    if (p.highlightCallback != callback)
        return 0;
    p.highlightCallback = nullptr;
    return 1;
}

GW_EXPORT GetWordBool SetMouseMonitorCallback(GetWordCallback)
{
    return 0;
}

GW_EXPORT GetWordBool RemoveMouseMonitorCallback(GetWordCallback)
{
    return 0;
}
