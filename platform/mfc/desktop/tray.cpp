// The notification area: Shell_NotifyIcon over QSystemTrayIcon (a StatusNotifierItem, or
// an XEmbed icon on X11), balloons as desktop notifications, and "TaskbarCreated" when a
// tray host appears.

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "mfc/core/core.h"
#include "mfc/desktop.h"
#include "mfc/image/image_object.h"
#include "mfc/shellapi.h"

#include <cstdlib>
#include <cstring>
#include <map>

#if VL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vl::mfc::desktop {

namespace {

// --- the default backend ---------------------------------------------------------------------

// Qt shows the icon as a StatusNotifierItem when a host of those is registered, and as an
// XEmbed icon otherwise.
bool StatusNotifierHost()
{
    // A bus without the watcher name answers false before any proxy is made. TrayActivated's
    // caller asks again for each click, because the host can change while the icon exists.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return false;
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    // A failed property read gives an invalid QVariant, which toBool turns into false, so an
    // unanswered question counts as no host.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

#if VL_HAVE_XCB

// An XEmbed tray host announces itself with a MANAGER message on the root window when it
// takes the tray selection, and is gone when the selection's owner window is destroyed.
// Both reach Qt's own X connection once it listens to the root and to that window.
class XEmbedHostWatch final : public QAbstractNativeEventFilter {
public:
    // False when this is no X11 session.
    bool Start(std::function<void()> maybeChanged)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return false;
        // The connection is Qt's own, so the events selected below arrive in nativeEventFilter,
        // and it is never closed here.
        m_conn = x11->connection();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // The selection's name ends in the screen number, 0 here, which matches m_root being the
        // root of the first screen in the setup data.
        m_selection = Atom("_NET_SYSTEM_TRAY_S0");
        m_manager = Atom("MANAGER");
        if (!m_selection || !m_manager)
            return false;
        // Set before the filter is installed, because nativeEventFilter calls m_changed without
        // testing it.
        m_changed = std::move(maybeChanged);
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The root is listened to before the owner is looked up: a host that takes the selection
        // between the two steps still announces itself by MANAGER.
        Listen(m_root);
        WatchOwner();
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Qt passes native events of other kinds through the same filter, so the cast below holds
        // only for this type name.
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, as MANAGER messages are. A client
        // message, type 33, then arrives as 161, and 161 & 0x7F is 33 again; without the mask it
        // would match no case.
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            // In a MANAGER message data32[1] holds the selection that was taken. Other selections
            // are announced the same way, so the atom has to be compared too.
            if (m->window == m_root && m->type == m_manager && m->format == 32 && m->data.data32[1] == m_selection) {
                // The new owner is watched before the change is reported, so that its later
                // destruction is noticed as well.
                WatchOwner();
                m_changed();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            // Destroy events for other windows reach this connection too; only the one remembered
            // by WatchOwner means that the host is gone.
            if (m_owner != XCB_NONE && d->window == m_owner) {
                m_owner = XCB_NONE;
                m_changed();
            }
            break;
        }
        default:
            break;
        }
        return false;  // Qt's own tray code reads the same events
    }

private:
    // Waits for the server's reply. The 0 asks for the atom to be created if it does not exist
    // yet, so XCB_NONE here means that the request failed, and Start then gives up.
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : XCB_NONE;
        free(r);
        return atom;
    }

    // Adds structure events to what this connection (Qt's) already hears from the window.
    void Listen(xcb_window_t window)
    {
        // A host that has already gone again is no error worth a line in the log.
        xcb_generic_error_t* error = nullptr;
        // Changing the event mask replaces everything this client had selected on the window. The
        // current mask is therefore read first and extended; writing the structure bit alone would
        // cut Qt off from the events it relies on.
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), &error);
        free(error);
        if (!a)
            return;
        const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        free(a);
        xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
    }

    // Remembers the window that owns the tray selection now and asks for its destroy event. With
    // no owner m_owner is XCB_NONE, and the next MANAGER message brings another look.
    void WatchOwner()
    {
        xcb_get_selection_owner_reply_t* o =
            xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_selection), nullptr);
        m_owner = o ? o->owner : XCB_NONE;
        free(o);
        if (m_owner != XCB_NONE)
            Listen(m_owner);
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    // The current host's window, or XCB_NONE when there is none.
    xcb_window_t m_owner = XCB_NONE;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_manager = XCB_NONE;
    std::function<void()> m_changed;
};

#endif

// The backend used unless SetTrayBackend chose another. It keeps one QSystemTrayIcon per key and
// turns that object's signals into calls to TrayMouse, TrayActivated and TrayBalloonClicked, which
// find the program's icon by the same key.
class QtTray final : public TrayBackend {
public:
    void WatchHost(std::function<void()> maybeChanged) override
    {
        // A second call keeps the first callback and adds no further watchers.
        if (m_settle)
            return;
        // Reports of one change come in bursts (the watcher's name, then its host); Qt's own
        // tray code reads the same X events, so the layer asks after it had its turn.
        m_settle = new QTimer();
        m_settle->setSingleShot(true);
        // A zero interval fires once control is back in the event loop, and start() on a pending
        // timer only restarts it. Two reports within one event therefore end in one call of
        // maybeChanged.
        m_settle->setInterval(0);
        QObject::connect(m_settle, &QTimer::timeout, std::move(maybeChanged));
        QTimer* settle = m_settle;
        auto report = [settle] { settle->start(); };

        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
            // The timer is the parent and the receiver of these connections, so they end with it.
            auto* names = new QDBusServiceWatcher(watcher, bus, QDBusServiceWatcher::WatchForOwnerChange, settle);
            QObject::connect(names, &QDBusServiceWatcher::serviceOwnerChanged, settle, report);
            // A host may register with a watcher that was already there.
            for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
                bus.connect(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, QString::fromLatin1(signal),
                            settle, SLOT(start()));
        }
#if VL_HAVE_XCB
        // The result is not needed: outside an X11 session the D-Bus watch works alone.
        m_x11.Start(report);
#endif
    }


    bool Available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void Show(uint64_t key, const QIcon& icon, const QString& tip) override
    {
        // Creates an empty slot for a new key. An existing icon is updated in place, so its
        // signals are connected just once.
        QPointer<QSystemTrayIcon>& slot = m_icons[key];
        if (!slot) {
            slot = new QSystemTrayIcon();
            // The lambda holds the key rather than a pointer to the program's icon, so a click
            // that comes after the entry was erased finds nothing and is dropped.
            QObject::connect(slot, &QSystemTrayIcon::activated, [key](QSystemTrayIcon::ActivationReason why) {
                switch (why) {
                case QSystemTrayIcon::Trigger:
                    // With a StatusNotifierItem host a click arrives only as an activation, so
                    // TrayActivated is told to add the double click itself; an XEmbed icon reports
                    // its own.
                    TrayActivated(key, !StatusNotifierHost());
                    break;
                case QSystemTrayIcon::DoubleClick:
                    // The first click of the pair has its own report, so only the second half of
                    // the Windows sequence is sent here.
                    TrayMouse(key, WM_LBUTTONDBLCLK);
                    TrayMouse(key, WM_LBUTTONUP);
                    break;
                case QSystemTrayIcon::Context:
                    TrayMouse(key, WM_RBUTTONDOWN);
                    TrayMouse(key, WM_RBUTTONUP);
                    break;
                case QSystemTrayIcon::MiddleClick:
                    TrayMouse(key, WM_MBUTTONDOWN);
                    TrayMouse(key, WM_MBUTTONUP);
                    break;
                default:
                    break;
                }
            });
            QObject::connect(slot, &QSystemTrayIcon::messageClicked, [key] { TrayBalloonClicked(key); });
        }
        slot->setIcon(icon);
        slot->setToolTip(tip);
        if (!slot->isVisible())
            slot->show();
    }

    void Remove(uint64_t key) override
    {
        auto it = m_icons.find(key);
        if (it == m_icons.end())
            return;
        // Deleting the object takes the icon off the tray; the QPointer may already be null, and
        // deleting null does nothing.
        delete it->second.data();
        m_icons.erase(it);
    }

    void Balloon(uint64_t key, const QString& title, const QString& text, DWORD kind, int ms) override
    {
        // The desktop's notification service when there is one; else the tray's own balloon.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface() &&
            bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))) {
            QDBusInterface notify(QStringLiteral("org.freedesktop.Notifications"),
                                  QStringLiteral("/org/freedesktop/Notifications"),
                                  QStringLiteral("org.freedesktop.Notifications"), bus);
            // The icon kind is a value inside the masked bits, not a set of flags, so it is
            // compared for equality. A kind other than these three is sent with no icon name.
            const char* iconName = (kind & NIIF_ICON_MASK) == NIIF_WARNING ? "dialog-warning"
                : (kind & NIIF_ICON_MASK) == NIIF_ERROR                    ? "dialog-error"
                : (kind & NIIF_ICON_MASK) == NIIF_INFO                     ? "dialog-information"
                                                                           : "";
            // The call does not wait for the service, so a slow one cannot hold up the GUI. The 0
            // means that no earlier notification is replaced.
            notify.asyncCall(QStringLiteral("Notify"), QStringLiteral("Velmor"), uint(0), QString::fromLatin1(iconName),
                             title, text, QStringList(), QVariantMap(), ms);
            return;
        }
        auto it = m_icons.find(key);
        // The tray's own balloon needs an icon to hang on; without one the request is dropped.
        if (it == m_icons.end() || !it->second)
            return;
        QSystemTrayIcon::MessageIcon icon = (kind & NIIF_ICON_MASK) == NIIF_WARNING ? QSystemTrayIcon::Warning
            : (kind & NIIF_ICON_MASK) == NIIF_ERROR                                 ? QSystemTrayIcon::Critical
            : (kind & NIIF_ICON_MASK) == NIIF_INFO                                  ? QSystemTrayIcon::Information
                                                                                    : QSystemTrayIcon::NoIcon;
        it->second->showMessage(title, text, icon, ms);
    }

    bool Geometry(uint64_t key, int* x, int* y, int* width, int* height) override
    {
        auto it = m_icons.find(key);
        if (it == m_icons.end() || !it->second || !it->second->isVisible() || !Available())
            return false;
        // Some hosts do not tell where the icon is. An empty rectangle counts as unknown, and the
        // outputs are then left unwritten.
        QRect r = it->second->geometry();
        if (r.isEmpty())
            return false;
        *x = r.x();
        *y = r.y();
        *width = r.width();
        *height = r.height();
        return true;
    }

private:
    // Owns the icons through Remove; a QPointer becomes null if Qt deletes the object first, and
    // Show then makes a new one.
    std::map<uint64_t, QPointer<QSystemTrayIcon>> m_icons;
    QPointer<QTimer> m_settle;
#if VL_HAVE_XCB
    XEmbedHostWatch m_x11;
#endif
};

TrayBackend*& Chosen()
{
    static TrayBackend* backend = nullptr;
    return backend;
}

TrayBackend& Backend()
{
    // Made on the first call even when another backend is chosen, but it creates no icon, timer or
    // watcher until Show or WatchHost is called.
    static auto* qt = new QtTray();
    return Chosen() ? *Chosen() : *qt;
}

// --- the icons the program added -------------------------------------------------------------

struct TrayIcon {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT callback = 0;
    // Only the handle is kept; Present fetches the pixels each time it shows the icon.
    HICON icon = nullptr;
    std::wstring tip;
    bool hidden = false;  // NIS_HIDDEN
    // Chooses the message layout in Notify; 0 until the program sends NIM_SETVERSION.
    UINT version = 0;
    bool shown = false;   // handed to the backend
};

// What the program asked for, kept apart from what the backend shows, so that icons added without
// a host can be presented when one appears.
struct Tray {
    std::map<uint64_t, TrayIcon> icons;
    bool hostKnown = false;
    bool host = false;
    bool toldMissing = false;
    bool watching = false;  // the backend reports host changes
};

Tray& TheTray()
{
    static auto* t = new Tray();
    return *t;
}

uint64_t KeyOf(HWND hwnd, UINT id)
{
    // The window fills the upper half and the id the lower: window 0x10 with id 5 gives
    // 0x1000000005. The same id in two windows stays two icons.
    return (uint64_t(reinterpret_cast<uintptr_t>(hwnd)) << 32) | id;
}

QIcon IconOf(HICON h)
{
    auto icon = image::FindIcon(h);
    return icon ? QIcon(QPixmap::fromImage(icon->pixels)) : QIcon();
}

// Text of a fixed field up to its NUL, at most `max` characters.
std::wstring Field(const WCHAR* text, size_t size, size_t max)
{
    // The bounds are tested before the character is read, so a field filled to its end without a
    // NUL is not overrun.
    size_t n = 0;
    while (n < size && n < max && text[n])
        ++n;
    return std::wstring(text, n);
}

// Brings the backend in line with one entry. It can be repeated, because Show updates an icon that
// is already there.
void Present(uint64_t key, TrayIcon& icon)
{
    Tray& t = TheTray();
    if (icon.hidden) {
        if (icon.shown)
            Backend().Remove(key);
        icon.shown = false;
        return;
    }
    if (!Backend().Available()) {
        if (!t.toldMissing) {
            qWarning("window layer: no tray host: the tray icon stays hidden until one appears");
            t.toldMissing = true;
        }
        // The entry stays in the map, and TrayHostChanged presents it once a host is there.
        return;
    }
    Backend().Show(key, IconOf(icon.icon), QString::fromStdWString(icon.tip));
    icon.shown = true;
}

void HostMaybeChanged()
{
    Tray& t = TheTray();
    const bool now = Backend().Available();
    // Reports that change nothing stop here. With the host known as absent, a first "present"
    // calls TrayHostChanged(true), and a second one returns at once.
    if (t.hostKnown && now == t.host)
        return;
    // Without a known earlier state a present host is only recorded; icons are not rebuilt and no
    // "TaskbarCreated" is sent.
    const bool came = t.hostKnown && now;
    t.hostKnown = true;
    t.host = now;
    if (came)
        TrayHostChanged(true);
    else if (!now)
        TrayHostChanged(false);
}

// Watches for a tray host coming or going, from the first call on.
void Watch()
{
    Tray& t = TheTray();
    // The state is taken before watching starts, so that the first report has something to be
    // compared with.
    if (!t.hostKnown) {
        t.hostKnown = true;
        t.host = Backend().Available();
    }
    if (t.watching)
        return;
    t.watching = true;
    Backend().WatchHost(HostMaybeChanged);
}

// Posted, not sent: the program's handler runs later from its queue, so it may delete the icon
// without doing so inside the icon's own signal.
void Notify(const TrayIcon& icon, UINT event, int x = 0, int y = 0)
{
    if (!icon.callback)
        return;
    // For id 7 and WM_LBUTTONUP (0x0202), the older layout has wParam 7 and lParam 0x0202. Version
    // 4 puts x and y in wParam and 0x00070202 in lParam, where only the low 16 bits of the id fit.
    if (icon.version >= NOTIFYICON_VERSION_4)
        PostMessageW(icon.hwnd, icon.callback, MAKEWPARAM(x, y), MAKELPARAM(event, icon.id));
    else
        PostMessageW(icon.hwnd, icon.callback, WPARAM(icon.id), LPARAM(event));
}

} // namespace

TrayBackend* SetTrayBackend(TrayBackend* backend)
{
    TrayBackend* previous = Chosen();
    Chosen() = backend;
    // The old backend's answers do not hold for the new one; the next Shell_NotifyIconW call asks
    // it and starts watching again. A null backend brings back Qt's.
    TheTray().hostKnown = false;
    TheTray().watching = false;
    return previous;
}

void TrayMouse(uint64_t key, UINT mouseMessage)
{
    auto& icons = TheTray().icons;
    auto it = icons.find(key);
    if (it == icons.end())
        return;
    POINT p {};
    GetCursorPos(&p);
    // The position is the cursor's at the time of the report; only the version 4 layout carries
    // it.
    Notify(it->second, mouseMessage, p.x, p.y);
}

void TrayActivated(uint64_t key, bool hostReportsDoubleClicks)
{
    TrayMouse(key, WM_LBUTTONDOWN);
    TrayMouse(key, WM_LBUTTONUP);
    if (hostReportsDoubleClicks)
        return;
    // Programs that open on a double click would otherwise never react under such a host, so one
    // activation yields down, up, double click, up.
    TrayMouse(key, WM_LBUTTONDBLCLK);
    TrayMouse(key, WM_LBUTTONUP);
}

void TrayBalloonClicked(uint64_t key)
{
    auto& icons = TheTray().icons;
    auto it = icons.find(key);
    if (it != icons.end())
        Notify(it->second, NIN_BALLOONUSERCLICK);
}

void TrayHostChanged(bool available)
{
    Tray& t = TheTray();
    if (!available) {
        for (auto& [key, icon] : t.icons)
            icon.shown = false;
        qWarning("window layer: the tray host went away: tray icons are hidden until one appears");
        return;
    }
    // Lets Present warn again if it later finds no host.
    t.toldMissing = false;
    for (auto& [key, icon] : t.icons) {
        // Made anew, so that the new host docks it.
        Backend().Remove(key);
        // Remove was called without looking at this flag, since the loss of the host had cleared
        // it while the backend still held its object.
        icon.shown = false;
        Present(key, icon);
    }
    // Programs add their icons again on this, as they do when the Windows taskbar restarts.
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
}

} // namespace vl::mfc::desktop

BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW data)
{
    using namespace vl::mfc::desktop;
    if (!vl::mfc::core::RequireGuiThread())
        return FALSE;
    // The window must still exist for every message, NIM_DELETE included, so a program removes its
    // icon before it destroys the window.
    if (!data || !IsWindow(data->hWnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The first valid call starts the host watch; a program without a tray icon never pays for it.
    Watch();
    auto& icons = TheTray().icons;
    const uint64_t key = KeyOf(data->hWnd, data->uID);
    auto it = icons.find(key);
    switch (dwMessage) {
    case NIM_ADD:
    case NIM_MODIFY: {
        // Equal sides are the two wrong cases: adding a key that exists (true, true) and modifying
        // one that does not (false, false).
        if ((dwMessage == NIM_ADD) == (it != icons.end())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        TrayIcon& icon = icons[key];
        icon.hwnd = data->hWnd;
        icon.id = data->uID;
        // A field whose flag is not set keeps its earlier value, so a program can change the tip
        // alone.
        if (data->uFlags & NIF_MESSAGE)
            icon.callback = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON)
            icon.icon = data->hIcon;
        if (data->uFlags & NIF_TIP)
            icon.tip = Field(data->szTip, std::size(data->szTip), 127);
        if (data->uFlags & NIF_STATE) {
            // The mask says which state bits are meant; without NIS_HIDDEN in it, dwState leaves
            // the visibility alone.
            if (data->dwStateMask & NIS_HIDDEN)
                icon.hidden = (data->dwState & NIS_HIDDEN) != 0;
        }
        Present(key, icon);
        // Tested after Present, which sets shown, so an icon can be added with its balloon in one
        // call. A hidden icon gets none.
        if ((data->uFlags & NIF_INFO) && data->szInfo[0] && icon.shown) {
            // Windows keeps a balloon 10 to 30 seconds.
            const int ms = int(std::clamp<UINT>(data->uTimeout, 10000, 30000));
            Backend().Balloon(key, QString::fromStdWString(Field(data->szInfoTitle, std::size(data->szInfoTitle), 63)),
                              QString::fromStdWString(Field(data->szInfo, std::size(data->szInfo), 255)),
                              data->dwInfoFlags, ms);
            // Told once the balloon was requested; whether the desktop displayed it is not known
            // here.
            Notify(icon, NIN_BALLOONSHOW);
        }
        // Success also without a tray host: the icon is recorded and appears later.
        return TRUE;
    }
    case NIM_DELETE:
        if (it == icons.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (it->second.shown)
            Backend().Remove(key);
        icons.erase(it);
        return TRUE;
    case NIM_SETVERSION:
        if (it == icons.end() || data->uVersion > NOTIFYICON_VERSION_4) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Applies to messages posted from now on; those already queued keep the older layout.
        it->second.version = data->uVersion;
        return TRUE;
    case NIM_SETFOCUS:
        // Only tells whether the icon exists; no focus is moved.
        return it != icons.end() ? TRUE : FALSE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* location)
{
    using namespace vl::mfc::desktop;
    if (!identifier || !location)
        return E_INVALIDARG;
    auto& icons = TheTray().icons;
    const uint64_t key = KeyOf(identifier->hWnd, identifier->uID);
    auto it = icons.find(key);
    int x, y, w, h;
    // The four values are read only after Geometry answered true, since it leaves them unset
    // otherwise.
    if (it == icons.end() || !it->second.shown || !Backend().Geometry(key, &x, &y, &w, &h))
        return E_FAIL;
    *location = RECT {x, y, x + w, y + h};
    return S_OK;
}
