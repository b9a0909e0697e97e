// Global hot keys: the registrations, and the X11 backend that grabs them on the root
// window through xcb.

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include "mfc/core/core.h"
#include "mfc/desktop.h"
#include "mfc/hotkeys.h"

#include <algorithm>
#include <vector>

#if VL_HAVE_XCB_KEYSYMS
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace vl::mfc::desktop {

namespace {

// Bits outside this mask, such as MOD_NOREPEAT, are removed before combinations are stored or
// compared, so equality is enough to match them.
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

#if VL_HAVE_XCB_KEYSYMS

// The X keysym of a virtual key; 0 for keys without one here.
uint32_t KeysymOf(UINT vk)
{
    // X names a letter key by its lower-case symbol: 'A' (0x41) becomes 'a' (0x61).
    if (vk >= 'A' && vk <= 'Z')
        return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9')
        return vk;
    // Both ranges run in step: F5 is 0x74, which gives 0xFFBE + 4 = 0xFFC2.
    if (vk >= 0x70 && vk <= 0x87)  // F1..F24
        return 0xFFBE + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)  // numeric keypad 0..9
        return 0xFFB0 + (vk - 0x60);
    static const std::pair<UINT, uint32_t> table[] = {
        {0x08, 0xFF08}, {0x09, 0xFF09}, {0x0D, 0xFF0D}, {0x13, 0xFF13}, {0x1B, 0xFF1B}, {0x20, 0x0020},
        {0x21, 0xFF55}, {0x22, 0xFF56}, {0x23, 0xFF57}, {0x24, 0xFF50}, {0x25, 0xFF51}, {0x26, 0xFF52},
        {0x27, 0xFF53}, {0x28, 0xFF54}, {0x2C, 0xFF61}, {0x2D, 0xFF63}, {0x2E, 0xFFFF}, {0x6A, 0xFFAA},
        {0x6B, 0xFFAB}, {0x6D, 0xFFAD}, {0x6E, 0xFFAE}, {0x6F, 0xFFAF}, {0xBA, 0x003B}, {0xBB, 0x003D},
        {0xBC, 0x002C}, {0xBD, 0x002D}, {0xBE, 0x002E}, {0xBF, 0x002F}, {0xC0, 0x0060}, {0xDB, 0x005B},
        {0xDC, 0x005C}, {0xDD, 0x005D}, {0xDE, 0x0027},
    };
    // Keys outside the regular runs are looked up singly. One missing here yields 0, and Grab then
    // refuses it.
    for (auto [v, sym] : table) {
        if (v == vk)
            return sym;
    }
    return 0;
}

// Alt is taken as Mod1 and the Windows key as Mod4, the usual X assignment. Ctrl+Alt gives 0x04 |
// 0x08 = 0x0C.
uint16_t XModifiers(UINT mods)
{
    uint16_t x = 0;
    if (mods & MOD_ALT)
        x |= XCB_MOD_MASK_1;
    if (mods & MOD_CONTROL)
        x |= XCB_MOD_MASK_CONTROL;
    if (mods & MOD_SHIFT)
        x |= XCB_MOD_MASK_SHIFT;
    if (mods & MOD_WIN)
        x |= XCB_MOD_MASK_4;
    return x;
}

// Caps Lock and Num Lock do not change a combination.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Grab and Release keep the key grabs on the root window, and the native event filter turns the
// key presses they bring into HotKeyPressed calls. The X connection is taken from Qt on first use.
class X11HotKeys final : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    // Grabs the combination in all lock-key variants or in none. On failure *why holds the reason,
    // so it must not be null.
    bool Grab(UINT mods, UINT vk, std::string* why) override
    {
        if (!Connect(why))
            return false;
        uint32_t sym = KeysymOf(vk);
        xcb_keycode_t* codes = sym ? xcb_key_symbols_get_keycode(m_symbols, sym) : nullptr;
        // The list ends with XCB_NO_SYMBOL, so an empty one starts with it. It is malloc'ed and is
        // freed on both paths.
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            free(codes);
            *why = "the key has no key code on this keyboard";
            return false;
        }
        // Only the first key code that carries the symbol is grabbed.
        const xcb_keycode_t code = codes[0];
        free(codes);
        const uint16_t xmods = XModifiers(mods);
        std::vector<uint16_t> done;
        for (uint16_t lock : kLockVariants) {
            // The checked form, with xcb_request_check, waits for the server's answer, so a
            // refusal is known here and not later as a stray error event.
            xcb_void_cookie_t c = xcb_grab_key_checked(m_conn, 1, m_root, uint16_t(xmods | lock), code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // X error 10 is BadAccess, which a key grab gets when another client already holds
            // that combination.
            if (xcb_generic_error_t* e = xcb_request_check(m_conn, c)) {
                *why = e->error_code == 10 ? "another program holds the combination" : "the X server refused the grab";
                free(e);
                // Undoes the variants that succeeded: if the third is refused, the first two are
                // released. The flush is needed because ungrabs are only queued.
                for (uint16_t d : done)
                    xcb_ungrab_key(m_conn, code, m_root, uint16_t(xmods | d));
                xcb_flush(m_conn);
                return false;
            }
            done.push_back(lock);
        }
        m_grabs.push_back({code, xmods, mods, vk});
        return true;
    }

    // Tries to connect, so a first successful call also installs the event filter.
    bool Available() override
    {
        std::string why;
        return Connect(&why);
    }

    // Does nothing for a combination that was not grabbed. A record in m_grabs implies a
    // successful Connect, so m_conn is valid in the loop.
    void Release(UINT mods, UINT vk) override
    {
        const uint16_t xmods = XModifiers(mods);
        for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
            if (it->mods == mods && it->vk == vk) {
                for (uint16_t lock : kLockVariants)
                    xcb_ungrab_key(m_conn, it->code, m_root, uint16_t(xmods | lock));
                xcb_flush(m_conn);
                m_grabs.erase(it);
                return;
            }
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || m_grabs.empty())
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events made by SendEvent and is not part of the type.
        if ((e->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
        // Grabs are made on the root window, so their events name it; key presses in the client's
        // own windows pass on.
        if (key->event != m_root)
            return false;
        // Caps Lock and Num Lock are taken out: Ctrl with Num Lock arrives as 0x14 and becomes
        // 0x04, the stored modifiers. The mask below also drops mouse buttons and the remaining
        // modifier bits.
        const uint16_t state = key->state & uint16_t(~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        for (const auto& g : m_grabs) {
            if (g.code == key->detail && g.xmods == (state & (XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL |
                                                               XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4))) {
                HotKeyPressed(g.mods, g.vk);
                return true;
            }
        }
        return false;
    }

private:
    // Succeeds at once after the first success. A failure leaves m_conn null, so the next call
    // tries again.
    bool Connect(std::string* why)
    {
        if (m_conn)
            return true;
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("xcb")) {
            *why = platform.startsWith(QLatin1String("wayland"))
                ? "global hot keys need X11 or XWayland; this is a pure Wayland session"
                : "global hot keys need an X server; this platform is " + platform.toStdString();
            return false;
        }
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) {
            *why = "no X connection";
            return false;
        }
        m_conn = x11->connection();
        // The root of the first screen, where all grabs are made.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_conn);
        // Reached only once, as m_conn is set from here on; the filter is not installed twice.
        QCoreApplication::instance()->installNativeEventFilter(this);
        return true;
    }

    // One grab in both forms: code and xmods match X events, mods and vk are what is reported and
    // released by.
    struct GrabRecord {
        xcb_keycode_t code;
        uint16_t xmods;
        UINT mods;
        UINT vk;
    };
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
    std::vector<GrabRecord> m_grabs;
};

#endif

// Stands in for builds without xcb-keysyms: each registration fails with a reason.
class NoHotKeys final : public HotKeyBackend {
public:
    bool Grab(UINT, UINT, std::string* why) override
    {
        *why = "this build has no X11 key grabs (xcb-keysyms was missing)";
        return false;
    }
    void Release(UINT, UINT) override {}
    bool Available() override { return false; }
};

// Null means the built-in backend; returned by reference so that SetHotKeyBackend can replace it.
HotKeyBackend*& Chosen()
{
    static HotKeyBackend* backend = nullptr;
    return backend;
}

HotKeyBackend& HotKeys()
{
#if VL_HAVE_XCB_KEYSYMS
    static auto* fallback = new X11HotKeys();
#else
    static auto* fallback = new NoHotKeys();
#endif
    // Creating the fallback costs little even when another backend is chosen, since the X11 one
    // connects only on Grab or Available.
    return Chosen() ? *Chosen() : *fallback;
}

// No two entries share a window and id, or a combination; RegisterHotKey refuses both.
struct Registration {
    HWND hwnd;
    int id;
    UINT mods;  // MOD_* without MOD_NOREPEAT
    UINT vk;
};

std::vector<Registration>& Registrations()
{
    static auto* list = new std::vector<Registration>();
    return *list;
}

} // namespace

// The backend is not owned, and null restores the built-in one. Existing grabs are not carried
// over: UnregisterHotKey releases through the backend in use at that time, so switch while nothing
// is registered.
HotKeyBackend* SetHotKeyBackend(HotKeyBackend* backend)
{
    HotKeyBackend* previous = Chosen();
    Chosen() = backend;
    return previous;
}

bool HotKeysAvailable()
{
    return HotKeys().Available();
}

// Backends call this on a press. At most one registration can match. The combination is packed in
// lParam: Ctrl+F5 gives 0x00740002, the key in the high word and the modifiers in the low one.
void HotKeyPressed(UINT modifiers, UINT vk)
{
    for (const auto& r : Registrations()) {
        if (r.mods == (modifiers & kModifierMask) && r.vk == vk) {
            PostMessageW(r.hwnd, WM_HOTKEY, WPARAM(r.id), MAKELPARAM(r.mods, r.vk));
            return;
        }
    }
}

} // namespace vl::mfc::desktop

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk)
{
    using namespace vl::mfc::desktop;
    if (!vl::mfc::core::RequireGuiThread())
        return FALSE;
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const UINT mods = fsModifiers & kModifierMask;
    auto& list = Registrations();
    for (const auto& r : list) {
        // Either the id is taken on this window or the combination is taken by any window of this
        // process.
        if ((r.hwnd == hWnd && r.id == id) || (r.mods == mods && r.vk == vk)) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    std::string why;
    // The caller gets the same error code whatever the backend's reason; only the log tells them
    // apart.
    if (!HotKeys().Grab(mods, vk, &why)) {
        qWarning("window layer: hot key (modifiers 0x%X, key 0x%02X) refused: %s", mods, vk, why.c_str());
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return FALSE;
    }
    // Recorded only after the grab succeeded, so each entry has one to release.
    list.push_back({hWnd, id, mods, vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hWnd, int id)
{
    using namespace vl::mfc::desktop;
    if (!vl::mfc::core::RequireGuiThread())
        return FALSE;
    auto& list = Registrations();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->hwnd == hWnd && it->id == id) {
            // Released before the erase, which would invalidate the iterator.
            HotKeys().Release(it->mods, it->vk);
            list.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
}
