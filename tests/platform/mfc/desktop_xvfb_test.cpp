// The desktop services that only a real X server shows: global hot keys grabbed on it,
// the tray icon docked in a tray host, and a StatusNotifierItem host that restarts.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "xvfb/xtest.h"

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// Handed to the spawned tray host so that it inherits DISPLAY and docks icons on the same X server
// as the test.
extern char** environ;

namespace {

using vl::mfc::test::PumpUntil;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would go on.
#define SKIP_WITHOUT_X()                                                   \
    do {                                                                   \
        if (!vl::mfc::xtest::Unavailable().empty())                        \
            GTEST_SKIP() << vl::mfc::xtest::Unavailable();                 \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))       \
            GTEST_SKIP() << "not on X";                                    \
    } while (0)

struct Recorded {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Recorded> g_messages;

LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_HOTKEY lies below WM_USER and needs its own check. Registered messages lie above it and
    // are recorded by the second half.
    if (msg == WM_HOTKEY || msg >= WM_USER)
        g_messages.push_back({msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND RecordingWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc {};
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = L"VelmorDesktopRecorder";
        RegisterClassW(&wc);
        registered = true;
    }
    // The list is shared by the tests of this file, so each new window starts it empty. The caller
    // owns the window and hands it to a guard.
    g_messages.clear();
    return CreateWindowExW(0, L"VelmorDesktopRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

// keysyms
constexpr unsigned long kControlL = 0xFFE3, kAltL = 0xFFE9, kShiftL = 0xFFE1, kPeriod = 0x2E, kF9 = 0xFFC6;

// Presses the keys in order and lets them go in reverse, so modifiers listed first are down for
// the whole press of the last key: Ctrl, Alt, period down, then period, Alt, Ctrl up.
void Chord(std::initializer_list<unsigned long> keys)
{
    for (unsigned long k : keys)
        vl::mfc::xtest::Key(k, true);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        vl::mfc::xtest::Key(*it, false);
}

TEST(GlobalHotKeys, AGrabbedCombinationArrivesAsWmHotkey)
{
    SKIP_WITHOUT_X();
    mfctest::WindowGuard w(RecordingWindow());
    // Ctrl+Alt+'.', the default "oldest message" key.
    ASSERT_TRUE(RegisterHotKey(w, 2, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 0xBE));
    Chord({kControlL, kAltL, kPeriod});
    ASSERT_TRUE(PumpUntil([] { return !g_messages.empty(); }, 5000));
    EXPECT_EQ(g_messages[0].msg, UINT(WM_HOTKEY));
    EXPECT_EQ(g_messages[0].wParam, WPARAM(2));
    // The low word holds the modifiers and the high word the key. MOD_NOREPEAT is a wish about
    // registering and does not come back.
    EXPECT_EQ(g_messages[0].lParam, MAKELPARAM(MOD_CONTROL | MOD_ALT, 0xBE));

    // Another combination on the same key is not ours; once unregistered, nothing comes.
    g_messages.clear();
    // Pressed while Ctrl+Alt+'.' is still registered, so it shows that the modifiers are compared
    // too. The chord after it shows that unregistering works, and the one pump at the end covers
    // both.
    Chord({kControlL, kShiftL, kPeriod});
    EXPECT_TRUE(UnregisterHotKey(w, 2));
    Chord({kControlL, kAltL, kPeriod});
    vl::mfc::test::PumpMessages(300);
    EXPECT_TRUE(g_messages.empty());
}

TEST(GlobalHotKeys, ACombinationAnotherProgramHoldsFails)
{
    SKIP_WITHOUT_X();
    mfctest::WindowGuard w(RecordingWindow());
    // Another X client grabs Ctrl+Shift+F9 first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The grab
    // needs a connection of its own because X refuses a key just when another client holds it.
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Keycodes depend on the keyboard layout, so the one for F9 is looked up in the server's
    // table.
    xcb_get_keyboard_mapping_cookie_t mc = xcb_get_keyboard_mapping(
        other, xcb_get_setup(other)->min_keycode,
        uint8_t(xcb_get_setup(other)->max_keycode - xcb_get_setup(other)->min_keycode + 1));
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(other, mc, nullptr);
    ASSERT_NE(map, nullptr);
    // Zero is free to mean "not found", since X keycodes start at 8.
    xcb_keycode_t f9 = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !f9; ++i) {
        // The table is flat, with keysyms_per_keycode entries for each keycode. With 7 entries
        // each and a lowest keycode of 8, index 470 is 470 / 7 = 67, keycode 75.
        if (syms[i] == kF9)
            f9 = xcb_keycode_t(xcb_get_setup(other)->min_keycode + i / map->keysyms_per_keycode);
    }
    // xcb allocates its replies with malloc and leaves them to the caller.
    free(map);
    ASSERT_NE(f9, 0);
    xcb_void_cookie_t c = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, f9,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The check waits for the server's answer, so the grab is surely in place before
    // RegisterHotKey tries the same keys.
    ASSERT_EQ(xcb_request_check(other, c), nullptr);

    // Cleared so that the error read below must come from this RegisterHotKey.
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, VK_F9));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
    // Free again once the other program lets go.
    xcb_disconnect(other);
    // The server drops a client's grabs when its connection closes, but it handles that in its own
    // time.
    vl::mfc::test::PumpMessages(100);
    EXPECT_TRUE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, VK_F9));
    EXPECT_TRUE(UnregisterHotKey(w, 1));
}

// Debian's trayer as the tray host, started and ended by the test.
class TrayHost {
public:
    // Ends the host also when a failed assertion or a skip leaves the test early.
    ~TrayHost() { Stop(); }

    bool Start()
    {
        // The edge and the height matter to the test: a 32-pixel bar at the top is why the docked
        // icon's top must be below 40.
        char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"),
                        const_cast<char*>("--align"), const_cast<char*>("left"), const_cast<char*>("--widthtype"),
                        const_cast<char*>("request"), const_cast<char*>("--height"), const_cast<char*>("32"),
                        const_cast<char*>("--SetDockType"), const_cast<char*>("false"),
                        const_cast<char*>("--SetPartialStrut"), const_cast<char*>("false"),
                        const_cast<char*>("--transparent"), const_cast<char*>("false"), nullptr};
        if (posix_spawnp(&m_pid, "trayer", nullptr, nullptr, argv, environ) != 0) {
            m_pid = 0;
            return false;
        }
        // A started process is not a host yet. It becomes one when it owns the tray selection, so
        // that is what is waited for, up to 10 s.
        return PumpUntil([] { return HasOwner(); }, 10000);
    }

    void Stop()
    {
        // Makes a second Stop harmless. With a zero id, kill would signal the test's own process
        // group.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        // Waits for the process to be gone and reaps it, so the id cannot linger for a later
        // signal.
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    // Whether a tray host holds the tray selection of screen 0.
    static bool HasOwner()
    {
        // Asks over a short connection of its own, so the answer comes from the server and not
        // from anything Qt remembers.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        bool owned = false;
        if (!xcb_connection_has_error(c)) {
            const char name[] = "_NET_SYSTEM_TRAY_S0";
            // The length leaves out the terminating null. The zero lets the server create the name
            // when no host has used it yet, so there is still an atom to ask about and the owner
            // is then none.
            xcb_intern_atom_reply_t* atom =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
            if (atom) {
                xcb_get_selection_owner_reply_t* owner =
                    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
                owned = owner && owner->owner != XCB_NONE;
                free(owner);
                free(atom);
            }
        }
        // Needed for a failed connection as well, since that object has to be freed too.
        xcb_disconnect(c);
        return owned;
    }

private:
    pid_t m_pid = 0;
};

HICON BlueIcon()
{
    std::vector<DWORD> blue(22 * 22, 0x000000FF);
    ICONINFO info;
    info.hbmColor = CreateBitmap(22, 22, 1, 32, blue.data());
    // A mask row of 22 bits needs 3 bytes and is padded to a 16-bit boundary, which makes 4.
    std::vector<BYTE> mask(4 * 22, 0);
    info.hbmMask = CreateBitmap(22, 22, 1, 1, mask.data());
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

// An icon with a callback message and the tip "Velmor", as NIM_ADD takes it.
NOTIFYICONDATAW IconData(HWND hwnd, UINT id, UINT callback, HICON icon)
{
    NOTIFYICONDATAW nid {};
    nid.hWnd = hwnd;
    nid.uID = id;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = callback;
    nid.hIcon = icon;
    wcscpy(nid.szTip, L"Velmor");
    return nid;
}

// Whether a recorded message has this number and, unless lParam is left at -1, this lParam. -1
// means "any", so a message that really carries -1 cannot be asked for by value.
bool Got(UINT msg, LPARAM lParam = -1)
{
    for (const auto& m : g_messages) {
        if (m.msg == msg && (lParam == -1 || m.lParam == lParam))
            return true;
    }
    return false;
}

TEST(Tray, TheIconDocksInATrayHostAndItsClicksComeBack)
{
    SKIP_WITHOUT_X();
    // The selection has one owner at a time, so a host already running would keep trayer from
    // taking it and the icon would dock elsewhere.
    if (TrayHost::HasOwner())
        GTEST_SKIP() << "another tray host runs on this display";
    TrayHost host;
    if (!host.Start())
        GTEST_SKIP() << "trayer could not be started";
    mfctest::WindowGuard w(RecordingWindow());
    HICON icon = BlueIcon();
    NOTIFYICONDATAW nid = IconData(w, 7, WM_USER + 200, icon);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));

    NOTIFYICONIDENTIFIER which;
    which.hWnd = w;
    which.uID = 7;
    RECT r {};
    // Docking goes through the X server and another process, so the rectangle is polled until it
    // has a width.
    ASSERT_TRUE(PumpUntil([&] { return Shell_NotifyIconGetRect(&which, &r) == S_OK && r.right > r.left; }, 10000));
    // Docked in the host at the top of the screen, not a window of its own elsewhere.
    EXPECT_LT(r.top, 40);
    vl::mfc::test::PumpMessages(300);

    vl::mfc::xtest::MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    vl::mfc::xtest::Button(1, true);
    vl::mfc::xtest::Button(1, false);
    // The release comes last, so once it is recorded the press checked next must be there already.
    // The version was not set, so lParam is the bare mouse message.
    ASSERT_TRUE(PumpUntil([] { return Got(WM_USER + 200, WM_LBUTTONUP); }, 5000));
    EXPECT_TRUE(Got(WM_USER + 200, WM_LBUTTONDOWN));
    for (const auto& m : g_messages) {
        if (m.msg == WM_USER + 200) {
            EXPECT_EQ(m.wParam, WPARAM(7));
        }
    }

    // The host goes and comes back: the program hears "TaskbarCreated", the icon is there.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    host.Stop();
    // HasOwner must be false first, or the second Start would take the dying host's selection for
    // that of the new one.
    ASSERT_TRUE(PumpUntil([] { return !TrayHost::HasOwner(); }, 5000));
    vl::mfc::test::PumpMessages(1500);
    // After the old host is gone, so the announcement awaited below belongs to the new one.
    g_messages.clear();
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(PumpUntil([&] { return Got(taskbarCreated); }, 10000));
    // Adding it again, as programs do on that message, finds it already there.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_TRUE(PumpUntil([&] { return Shell_NotifyIconGetRect(&which, &r) == S_OK; }, 10000));

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_EQ(Shell_NotifyIconGetRect(&which, &r), E_FAIL);
    host.Stop();
    DestroyIcon(icon);
}

// A StatusNotifierWatcher with a host registered, on the private session bus of the test
// (run under dbus-run-session): it counts the items that register with it. It answers on a
// thread of its own, since Qt's tray code calls it with blocking calls from the GUI thread.
class FakeWatcher final : public QDBusVirtualObject {
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kPath = "/StatusNotifierWatcher";

    FakeWatcher() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-watcher")))
    {
        // Moved before the thread starts, so calls from the bus are handled there and can be
        // answered while the GUI thread is blocked waiting for them.
        moveToThread(&m_thread);
        m_thread.start();
    }
    ~FakeWatcher() override
    {
        // Leaves the bus first so that no further call comes in, then ends the thread and waits
        // for it; the object must not be destroyed while its thread could still run handleMessage.
        Stop();
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-watcher"));
    }

    bool Start()
    {
        // The object goes on the bus before the name does: clients call as soon as the name
        // appears, and by then it can answer.
        return m_bus.isConnected() && m_bus.registerVirtualObject(QString::fromLatin1(kPath), this) &&
            m_bus.registerService(QString::fromLatin1(kService));
    }
    void Stop()
    {
        // Giving up the name is what clients see as the host leaving. Connection and thread stay,
        // so Start can bring the watcher back.
        m_bus.unregisterService(QString::fromLatin1(kService));
        m_bus.unregisterObject(QString::fromLatin1(kPath));
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    // Called on the watcher's thread. Returning true claims the message, and each such path sends
    // its reply first, because a blocking caller would otherwise sit until its timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QVariantMap all = Properties();
            if (member == QLatin1String("GetAll")) {
                connection.send(message.createReply(QVariant::fromValue(all)));
                return true;
            }
            if (member == QLatin1String("Get") && message.arguments().size() == 2) {
                const QString name = message.arguments()[1].toString();
                if (!all.contains(name))
                    return false;
                // The property interface returns a value of type variant, so the value is wrapped
                // in a QDBusVariant; sent bare it would have the wrong signature.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all[name]))));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            ++registered;
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Raised on the watcher's thread and read by the test's. Stop does not reset it, so it goes on
    // counting across a restart.
    std::atomic<int> registered {0};

private:
    // The host is reported as registered whenever the watcher answers, so an icon has a
    // StatusNotifierItem host to go to.
    static QVariantMap Properties()
    {
        return {{QStringLiteral("RegisteredStatusNotifierItems"), QStringList()},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    QThread m_thread;
    QDBusConnection m_bus;
};

TEST(TraySni, AHostThatRestartsGetsTheIconBackAndTheProgramHearsTaskbarCreated)
{
    SKIP_WITHOUT_X();
    // The fake claims a well-known name, which on a user's real session bus would collide with the
    // desktop's own watcher. The variable is the runner's word that the bus is private.
    if (!std::getenv("VELMOR_PRIVATE_SESSION_BUS") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "runs on a private session bus of its own (dbus-run-session)";
    if (TrayHost::HasOwner())
        GTEST_SKIP() << "an XEmbed tray host runs on this display";
    // Started before the icon is added, so that there is a watcher to register with from the
    // start.
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    mfctest::WindowGuard w(RecordingWindow());
    HICON icon = BlueIcon();
    NOTIFYICONDATAW nid = IconData(w, 9, WM_USER + 201, icon);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    ASSERT_TRUE(PumpUntil([&] { return watcher.registered == 1; }, 5000)) << "the icon is a StatusNotifierItem";

    // The host goes (its watcher leaves the bus) and comes back: nothing polls, the bus says so.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    watcher.Stop();
    // Lets the loss of the name reach the tray code before the name comes back, so that the two
    // are seen as a departure and an arrival.
    vl::mfc::test::PumpMessages(300);
    g_messages.clear();
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(PumpUntil([&] { return Got(taskbarCreated); }, 5000));
    // The count goes on from the 1 seen before the restart, so 2 is the first registration with
    // the returned watcher; more than one is accepted.
    EXPECT_TRUE(PumpUntil([&] { return watcher.registered >= 2; }, 5000)) << "the icon registered with the new host";

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    DestroyIcon(icon);
}

} // namespace
