// Input: Qt's mouse, keyboard and input-method events become Win32 messages (with
// Win32 packing and VK_ codes) for the window the layer says should get them, and run
// through the hooks and the thread's PreTranslateMessage like queued messages. Also the
// key state, mouse tracking (WM_MOUSELEAVE / WM_MOUSEHOVER), cursors and dialog
// navigation.

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "mfc/image/image_object.h"
#include "mfc/core/caret.h"
#include "mfc/core/host_widget.h"

#include "mfc/core/control_core.h"
#include "mfc/core/core.h"
#include "mfc/gdi_object.h"

#include <array>

namespace vl::mfc::core {

namespace {

// Indexed by VK_ code, in GetKeyState's terms: bit 0x80 is set while the key is down, bit 0x01
// while a lock key is toggled on.
std::array<BYTE, 256> g_keys{};
// Screen position from the latest mouse or wheel event or SetCursorPos. It is stamped into each
// input message.
POINT g_lastPos{0, 0};
DWORD g_lastTime = 0;
HWND g_mouseWindow = nullptr;
// The pointer is over g_mouseWindow's frame (caption, borders) rather than its client area.
bool g_mouseNonClient = false;
// The hit-test code from the last PointerOver, kept because a frame hover message needs it after
// the event is over.
LRESULT g_mouseHit = HTCLIENT;
HCURSOR g_cursor = nullptr;
// RunInput clears this before a message runs and reads it afterwards; NoteTranslated sets it in
// between, on the same thread.
thread_local bool t_translate = false;

// What one window asked for through TrackMouseEvent. A window has one entry, so either its client
// area or its frame is tracked, not both.
struct Tracking {
    DWORD flags = 0;
    bool nonClient = false;  // TME_NONCLIENT: the frame is tracked, not the client area
    DWORD hoverTime = 400;
    // Created at the first hover request and without a Qt parent, so DropTracking has to delete
    // it.
    QTimer* hover = nullptr;
};

std::map<HWND, Tracking>& Tracked()
{
    static auto* tracked = new std::map<HWND, Tracking>();
    return *tracked;
}

// Qt's button set on a release no longer holds the released button, which is also what Win32
// expects in the flags of an UP message.
UINT KeyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (buttons & Qt::XButton1)
        f |= MK_XBUTTON1;
    if (buttons & Qt::XButton2)
        f |= MK_XBUTTON2;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// The state is taken afresh from each event, so a Shift let go while another application had the
// keyboard is corrected by the next event here.
void NoteModifiers(Qt::KeyboardModifiers mods)
{
    SetKeyDown(VK_SHIFT, mods & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, mods & Qt::ControlModifier);
    SetKeyDown(VK_MENU, mods & Qt::AltModifier);
}

void NoteButtons(Qt::MouseButtons buttons)
{
    SetKeyDown(VK_LBUTTON, buttons & Qt::LeftButton);
    SetKeyDown(VK_RBUTTON, buttons & Qt::RightButton);
    SetKeyDown(VK_MBUTTON, buttons & Qt::MiddleButton);
}

// Shifted symbols share their unshifted key's code, as on a US keyboard.
int SymbolKey(int key)
{
    switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    }
    return 0;
}

struct KeyCode {
    int vk = 0;
    bool extended = false;
};

// The code is 0 for a key with no counterpart; HandleKey then sends no key message but may still
// send its text. `extended` becomes bit 24 of lParam.
KeyCode VirtualKey(const QKeyEvent* e)
{
    int key = e->key();
    bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {key - Qt::Key_A + 'A'};
    // A 7 on the keypad becomes VK_NUMPAD7, a 7 on the main row becomes '7'.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0)};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return {VK_F1 + (key - Qt::Key_F1)};
    switch (key) {
    case Qt::Key_Return: return {VK_RETURN};
    case Qt::Key_Enter: return {VK_RETURN, true};
    case Qt::Key_Escape: return {VK_ESCAPE};
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return {VK_TAB};
    case Qt::Key_Backspace: return {VK_BACK};
    case Qt::Key_Space: return {VK_SPACE};
    // The separate navigation keys count as extended; the same functions on the keypad, with Num
    // Lock off, do not. Programs tell the two apart by that bit.
    case Qt::Key_Insert: return {VK_INSERT, !keypad};
    case Qt::Key_Delete: return {VK_DELETE, !keypad};
    case Qt::Key_Home: return {VK_HOME, !keypad};
    case Qt::Key_End: return {VK_END, !keypad};
    case Qt::Key_PageUp: return {VK_PRIOR, !keypad};
    case Qt::Key_PageDown: return {VK_NEXT, !keypad};
    case Qt::Key_Left: return {VK_LEFT, !keypad};
    case Qt::Key_Up: return {VK_UP, !keypad};
    case Qt::Key_Right: return {VK_RIGHT, !keypad};
    case Qt::Key_Down: return {VK_DOWN, !keypad};
    case Qt::Key_Shift: return {VK_SHIFT};
    case Qt::Key_Control: return {VK_CONTROL};
    case Qt::Key_Alt: return {VK_MENU};
    case Qt::Key_AltGr: return {VK_MENU, true};
    case Qt::Key_Meta: return {VK_LWIN, true};
    case Qt::Key_Menu: return {VK_APPS, true};
    case Qt::Key_Pause: return {VK_PAUSE};
    case Qt::Key_CapsLock: return {VK_CAPITAL};
    case Qt::Key_NumLock: return {VK_NUMLOCK, true};
    case Qt::Key_ScrollLock: return {VK_SCROLL};
    case Qt::Key_Print: return {VK_SNAPSHOT, true};
    case Qt::Key_Clear: return {VK_CLEAR};
    case Qt::Key_Help: return {VK_HELP};
    case Qt::Key_VolumeMute: return {VK_VOLUME_MUTE, true};
    case Qt::Key_VolumeDown: return {VK_VOLUME_DOWN, true};
    case Qt::Key_VolumeUp: return {VK_VOLUME_UP, true};
    }
    // Has to come before SymbolKey, which knows only the main keys: it would turn the keypad's *
    // into '8', the key that * shares on a US keyboard.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return {VK_MULTIPLY};
        case Qt::Key_Plus: return {VK_ADD};
        case Qt::Key_Minus: return {VK_SUBTRACT};
        case Qt::Key_Period: return {VK_DECIMAL};
        case Qt::Key_Slash: return {VK_DIVIDE, true};
        }
    }
    return {SymbolKey(key)};
}

// A child counts as disabled when any ancestor up to and including its top-level window is. An
// owner above a top-level window is not looked at.
bool IsDisabledTree(const WindowPtr& w)
{
    for (WindowPtr c = w; c; c = c->IsChild() ? Peek(c->parent) : nullptr)
        if (c->style & WS_DISABLED)
            return true;
    return false;
}

// Input for a disabled child goes to its parent; for a disabled top-level window nowhere.
WindowPtr EnabledTarget(WindowPtr w)
{
    while (w && (w->style & WS_DISABLED)) {
        if (!w->IsChild())
            return nullptr;
        w = Peek(w->parent);
    }
    // The climb stops at the first enabled window, but something above it may still be disabled. A
    // disabled button in an enabled panel of a disabled dialog climbs to the panel and then yields
    // null.
    return w && IsDisabledTree(w) ? nullptr : w;
}

// A leave request is good for one message: the whole entry goes, hover included, and the window
// must call TrackMouseEvent again to hear of the next leave.
void PostLeave(HWND hwnd)
{
    auto& tracked = Tracked();
    auto it = tracked.find(hwnd);
    if (it == tracked.end() || !(it->second.flags & TME_LEAVE))
        return;
    // Copied out because DropTracking erases the entry that `it` points to.
    bool nonClient = it->second.nonClient;
    DropTracking(hwnd);
    PostMessageW(hwnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// The pointer is now over `hwnd`, in its frame or its client area: every other tracked
// area has been left.
void PointerOver(HWND hwnd, LRESULT ht)
{
    bool nonClient = ht != HTCLIENT;
    g_mouseWindow = hwnd;
    g_mouseNonClient = nonClient;
    g_mouseHit = ht;
    // Collected first and posted afterwards, since PostLeave erases from the map this loop walks.
    std::vector<HWND> left;
    for (auto& [h, t] : Tracked())
        if ((h != hwnd || t.nonClient != nonClient) && (t.flags & TME_LEAVE))
            left.push_back(h);
    for (HWND h : left)
        PostLeave(h);
    // Each mouse event over the tracked area restarts the timer, so the hover comes only after the
    // pointer has rested for the full time.
    auto it = Tracked().find(hwnd);
    if (it != Tracked().end() && it->second.nonClient == nonClient && (it->second.flags & TME_HOVER) &&
        it->second.hover)
        it->second.hover->start(int(it->second.hoverTime));
}

// Runs an input message like one taken from the queue; true when it was dispatched
// (translated) rather than taken by a hook or PreTranslateMessage.
bool RunInput(MSG& msg, const WindowPtr& w)
{
    t_translate = false;
    msg.time = GetTickCount();
    msg.pt = g_lastPos;
    g_lastTime = msg.time;
    // While its thread sleeps or waits on an object the input waits in its queue.
    PumpOne(msg, w->thread, true);
    return t_translate;
}

void SendChars(const WindowPtr& target, const QString& text, bool sys)
{
    // One message for each code point, so a character beyond 16 bits travels whole in wParam and
    // not as a surrogate pair.
    for (uint cp : text.toUcs4()) {
        // Looked up again for every character, because handling the previous one may have
        // destroyed the window.
        auto w = Peek(target->hwnd);
        if (!w)
            return;
        MSG m;
        m.hwnd = w->hwnd;
        m.message = sys ? WM_SYSCHAR : WM_CHAR;
        m.wParam = WPARAM(cp);
        m.lParam = 1;
        RunInput(m, w);
    }
}

// Finds the target (capture, window shape, then hit test), updates cursor and activation, lets
// hooks see the event and runs the message. True means Qt must not handle the event too. Each call
// into a window procedure can destroy the target, hence the repeated Peek checks.
bool HandleMouse(const WindowPtr& hostWindow, QMouseEvent* e)
{
    QPoint global = e->globalPosition().toPoint();
    g_lastPos = POINT{global.x(), global.y()};
    NoteModifiers(e->modifiers());
    NoteButtons(e->buttons());
    // A running move, resize or scroll-bar drag takes over the mouse entirely. The position and
    // key state above are already up to date for it.
    if (MoveSizeActive())
        return MoveSizeMouse(e);
    if (ScrollTrackActive())
        return ScrollTrackMouse(e);

    WindowPtr target;
    bool captured = false;
    // A captured mouse skips the hit test, PointerOver and WM_SETCURSOR, and its messages are
    // always client messages. If the capturing window no longer exists, the event is treated as
    // uncaptured.
    if (HWND cap = CaptureWindow()) {
        target = Peek(cap);
        captured = target != nullptr;
    }
    if (!target && (!InWindowShape(RootOf(hostWindow)->hwnd, g_lastPos) ||
                    !InWindowShape(hostWindow->hwnd, g_lastPos))) {
        // Outside the window's shape the pointer is over whatever lies beneath.
        HWND beneath = WindowFromPoint(g_lastPos);
        if (!beneath)
            return true;
        target = EnabledTarget(Peek(beneath));
        if (!target)
            return true;
    }
    if (!target)
        target = EnabledTarget(hostWindow);
    if (!target)
        return true;
    HWND hwnd = target->hwnd;

    LRESULT ht = HTCLIENT;
    if (!captured) {
        ht = CallProc(target, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
        // HTTRANSPARENT passes the question on to the parent, level by level. A top-level window
        // has nobody to pass it to, so the loop ends there.
        while (ht == HTTRANSPARENT && target->IsChild()) {
            target = Peek(target->parent);
            if (!target)
                return true;
            ht = CallProc(target, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
        }
        if (!Peek(target->hwnd))
            return true;
        hwnd = target->hwnd;
    }

    // Other buttons stay 0; their presses and releases are swallowed below without a message.
    UINT button = 0;  // 1 left, 2 right, 3 middle
    switch (e->button()) {
    case Qt::LeftButton: button = 1; break;
    case Qt::RightButton: button = 2; break;
    case Qt::MiddleButton: button = 3; break;
    default: break;
    }
    UINT msgId;
    switch (e->type()) {
    case QEvent::MouseMove:
        msgId = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
        if (!button)
            return true;
        msgId = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        break;
    case QEvent::MouseButtonRelease:
        if (!button)
            return true;
        msgId = button == 1 ? WM_LBUTTONUP : button == 2 ? WM_RBUTTONUP : WM_MBUTTONUP;
        break;
    case QEvent::MouseButtonDblClick:
        if (!button)
            return true;
        // Qt reports the second press as a double click in place of a press. A class without
        // CS_DBLCLKS gets it as a second DOWN; with the style WM_LBUTTONDOWN 0x201 becomes
        // WM_LBUTTONDBLCLK 0x203.
        msgId = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        if (target->cls->style & CS_DBLCLKS)
            msgId += 2;  // the DBLCLK message follows each DOWN
        break;
    default:
        return false;
    }

    if (!captured) {
        // Must come before WM_SETCURSOR: a handler's SetCursor applies to g_mouseWindow, which is
        // set here.
        PointerOver(hwnd, ht);
        UINT setCursorFor = msgId == WM_MOUSEMOVE ? WM_MOUSEMOVE : msgId;
        CallProc(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(WORD(ht), setCursorFor));
        if (!Peek(hwnd))
            return true;
    }
    // Only presses and double clicks are left, and only these can activate a window.
    if (msgId != WM_MOUSEMOVE && msgId != WM_LBUTTONUP && msgId != WM_RBUTTONUP && msgId != WM_MBUTTONUP) {
        auto root = RootOf(target);
        if (root->hwnd != ActiveWindow()) {
            // The window under the pointer says whether the click activates its window and
            // whether the click itself is kept.
            UINT asked = (ht == HTCLIENT || captured) ? msgId : msgId - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            LRESULT ma = CallProc(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root->hwnd),
                                  MAKELPARAM(static_cast<WORD>(ht), static_cast<WORD>(asked)));
            if (!Peek(hwnd))
                return true;
            bool activate = ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT;
            // A window with WS_EX_NOACTIVATE stays inactive whatever the answer was, and the click
            // still goes on to the target.
            if (activate && !(root->exStyle & WS_EX_NOACTIVATE)) {
                Activate(root, true);
                if (!Peek(hwnd))
                    return true;
            }
            // The two EAT answers end the click here, after any activation has been done.
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
                return true;
        }
    }

    MOUSEHOOKSTRUCT mhs;
    mhs.pt = g_lastPos;
    mhs.hwnd = hwnd;
    mhs.wHitTestCode = UINT(ht);
    bool any = false;
    // Client and frame messages run in the same order, so a fixed shift converts them:
    // WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 gives WM_NCLBUTTONDOWN 0xA1.
    UINT finalMsg = (ht == HTCLIENT || captured) ? msgId : msgId - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    if (RunHooks(WH_MOUSE, target->thread, HC_ACTION, finalMsg, reinterpret_cast<LPARAM>(&mhs), &any) && any)
        return true;

    MSG m;
    m.hwnd = hwnd;
    // Client messages carry MK_ flags and client coordinates; frame messages carry the hit-test
    // code and screen coordinates.
    if (ht == HTCLIENT || captured) {
        POINT p = g_lastPos;
        ScreenToClient(hwnd, &p);
        m.message = msgId;
        m.wParam = KeyFlags(e->modifiers(), e->buttons());
        m.lParam = MAKELPARAM(p.x, p.y);
    } else {
        m.message = finalMsg;
        m.wParam = WPARAM(ht);
        m.lParam = MAKELPARAM(g_lastPos.x, g_lastPos.y);
    }
    RunInput(m, target);
    // A right button released in the client area asks for the context menu.
    if (m.message == WM_RBUTTONUP && Peek(hwnd))
        CallProc(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(g_lastPos.x, g_lastPos.y));
    return true;
}

// The wheel goes to the focus window if that is in the same top-level window as the event,
// otherwise to the window under the pointer. A disabled focus window is not replaced.
bool HandleWheel(const WindowPtr& hostWindow, QWheelEvent* e)
{
    QPoint global = e->globalPosition().toPoint();
    g_lastPos = POINT{global.x(), global.y()};
    auto target = Peek(FocusWindow());
    if (!target || RootOf(target) != RootOf(hostWindow))
        target = EnabledTarget(hostWindow);
    if (!target)
        return true;
    int delta = e->angleDelta().y();
    // The horizontal movement counts only when there is no vertical one, so an event yields a
    // single message.
    bool horizontal = delta == 0 && e->angleDelta().x() != 0;
    if (horizontal)
        delta = e->angleDelta().x();
    MSG m;
    m.hwnd = target->hwnd;
    m.message = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
    // The delta is signed in the high word: one notch towards the user is -120, stored as 0xFF88.
    m.wParam = MAKEWPARAM(KeyFlags(e->modifiers(), e->buttons()), static_cast<WORD>(static_cast<SHORT>(delta)));
    m.lParam = MAKELPARAM(global.x(), global.y());
    RunInput(m, target);
    return true;
}

// The focus window gets the keys if it shares the host's top-level window, otherwise the host's
// window does. A disabled focus window yields null; the keys do not fall back to the host.
WindowPtr KeyTarget(const WindowPtr& hostWindow)
{
    auto focus = Peek(FocusWindow());
    if (focus && (!hostWindow || RootOf(focus) == RootOf(hostWindow)))
        return IsDisabledTree(focus) ? nullptr : focus;
    return hostWindow && !IsDisabledTree(hostWindow) ? hostWindow : nullptr;
}

// One Qt key event becomes up to two kinds of message: the key message, then, for a press that was
// translated, the characters. True keeps the event from Qt in every case.
bool HandleKey(const WindowPtr& hostWindow, QKeyEvent* e)
{
    auto target = KeyTarget(hostWindow);
    if (!target)
        return true;
    bool down = e->type() == QEvent::KeyPress;
    KeyCode code = VirtualKey(e);
    NoteModifiers(e->modifiers());
    // Alt together with Ctrl does not make a system key: AltGr is reported as that pair on Windows
    // and has to produce ordinary characters.
    bool alt = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
    // Read before SetKeyDown overwrites it, because bit 30 below tells the state before this
    // message.
    bool wasDown = (g_keys[BYTE(code.vk)] & 0x80) != 0;
    if (code.vk)
        SetKeyDown(code.vk, down);
    // The low bit is the on/off state that GetKeyState reports for a lock key; it flips on the
    // press and not on the release.
    if (code.vk == VK_CAPITAL && down)
        g_keys[VK_CAPITAL] ^= 0x01;
    if (code.vk == VK_NUMLOCK && down)
        g_keys[VK_NUMLOCK] ^= 0x01;

    // Win32's key layout: repeat count 1 in the low word, scan code in bits 16 to 23. With scan
    // code 0x1E a first press is 0x001E0001 and its release 0xC01E0001, as bits 30 and 31 are then
    // set.
    DWORD lParam = 1u | ((e->nativeScanCode() & 0xFFu) << 16);
    if (code.extended)
        lParam |= 1u << 24;
    if (alt)
        lParam |= 1u << 29;
    // Bit 30 says that the key was already down, which holds for each release and for auto-repeat.
    if (!down || e->isAutoRepeat() || wasDown)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;

    bool any = false;
    if (code.vk &&
        RunHooks(WH_KEYBOARD, target->thread, HC_ACTION, WPARAM(code.vk), LPARAM(lParam), &any) && any)
        return true;

    // F10 is a system key even without Alt, since it opens the menu bar.
    bool sys = alt || code.vk == VK_F10;
    if (code.vk) {
        MSG m;
        m.hwnd = target->hwnd;
        m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        m.wParam = WPARAM(code.vk);
        m.lParam = LPARAM(lParam);
        // Characters follow only a press that was dispatched. If a hook or PreTranslateMessage
        // took it, as for an accelerator, no WM_CHAR may come after it.
        if (!RunInput(m, target) || !down)
            return true;
    } else if (!down) {
        // A key without a VK_ code has no key message to send, so its release ends here; its press
        // goes on to the text below.
        return true;
    }
    QString text = e->text();
    // Ctrl with a letter gives the control character of that letter: for Ctrl+C, 'C' - 'A' + 1 is
    // 3.
    if (text.isEmpty() && (e->modifiers() & Qt::ControlModifier) && code.vk >= 'A' && code.vk <= 'Z')
        text = QChar(code.vk - 'A' + 1);
    // These keys have a WM_CHAR of their own on Windows, so it is supplied when Qt gives no text
    // for them.
    if (text.isEmpty()) {
        switch (code.vk) {
        case VK_RETURN: text = QStringLiteral("\r"); break;
        case VK_BACK: text = QStringLiteral("\b"); break;
        case VK_ESCAPE: text = QStringLiteral("\x1b"); break;
        case VK_TAB: text = QStringLiteral("\t"); break;
        }
    }
    if (!text.isEmpty())
        SendChars(target, text, sys);
    return true;
}

// Only committed text is passed on, as plain WM_CHAR messages with no key messages around them.
// Text still being composed is not sent from here.
bool HandleInputMethod(const WindowPtr& hostWindow, QInputMethodEvent* e)
{
    auto target = KeyTarget(hostWindow);
    if (target && !e->commitString().isEmpty())
        SendChars(target, e->commitString(), false);
    return true;
}

// Installed on the application object, so it sees events before the widgets do. Returning true
// keeps an event from its receiver; false lets Qt go on with it.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        // The filter is called for every event of the application, so the cheap test on the type
        // comes before the cast.
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::Leave:
        case QEvent::WindowActivate:
            break;
        default:
            return false;
        }
        auto* host = dynamic_cast<HostWidget*>(obj);
        if (!host)
            return false;
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::InputMethod)
            CaretInput();
        auto w = Peek(host->Hwnd());
        // Input for a window that is gone or going is swallowed. Leave and activation still pass
        // to Qt, which needs them for its own state.
        if (!w || w->destroying)
            return e->type() != QEvent::Leave && e->type() != QEvent::WindowActivate;
        switch (e->type()) {
        case QEvent::Wheel:
            return HandleWheel(w, static_cast<QWheelEvent*>(e));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return HandleKey(w, static_cast<QKeyEvent*>(e));
        case QEvent::InputMethod:
            return HandleInputMethod(w, static_cast<QInputMethodEvent*>(e));
        case QEvent::Leave:
            // The window message is posted only if a leave was asked for, and Qt gets the event in
            // either case.
            if (g_mouseWindow == w->hwnd || Tracked().count(w->hwnd)) {
                g_mouseWindow = nullptr;
                PostLeave(w->hwnd);
            }
            return false;
        case QEvent::WindowActivate:
            ActivatedByQt(w);
            return false;
        default:
            return HandleMouse(w, static_cast<QMouseEvent*>(e));
        }
    }
};

} // namespace

void InstallInputFilter()
{
    // The application owns the filter and deletes it with itself. The QPointer then turns null, so
    // a later application object gets a new filter. An application object must exist before this
    // is called.
    static QPointer<InputFilter> filter;
    if (filter)
        return;
    filter = new InputFilter();
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Touches only the down bit, so the toggle state of a lock key survives its press and release.
void SetKeyDown(int vk, bool down)
{
    BYTE& k = g_keys[BYTE(vk)];
    k = down ? BYTE(k | 0x80) : BYTE(k & ~0x80);
}

void DropTracking(HWND hwnd)
{
    auto& tracked = Tracked();
    auto it = tracked.find(hwnd);
    if (it == tracked.end())
        return;
    // A timeout still on its way does no harm: the timer's handler looks the window up by handle
    // and returns when there is no entry.
    if (it->second.hover)
        it->second.hover->deleteLater();
    tracked.erase(it);
    // Dropping a live window's tracking does not move the pointer, so g_mouseWindow is cleared
    // only when the window itself no longer exists.
    if (g_mouseWindow == hwnd && !Peek(hwnd))
        g_mouseWindow = nullptr;
}

HWND PointerWindow()
{
    return g_mouseWindow;
}

void NoteTranslated()
{
    t_translate = true;
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

SHORT GetKeyState(int nVirtKey)
{
    // The table follows the events handled so far, not the physical keyboard. A lock key held down
    // and switched on is stored as 0x81 and returned as 0x8001, which is negative, so callers can
    // test for < 0.
    BYTE k = g_keys[BYTE(nVirtKey)];
    SHORT r = (k & 0x80) ? SHORT(0x8000) : 0;
    if (k & 0x01)
        r |= 1;
    return r;
}

SHORT GetAsyncKeyState(int vKey)
{
    return GetKeyState(vKey) & SHORT(0x8000);
}

BOOL GetCursorPos(LPPOINT p)
{
    if (!p)
        return FALSE;
    // QCursor may be asked only on the GUI thread and with a GUI application; elsewhere the last
    // position from input is the answer.
    if (OnGuiThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPoint q = QCursor::pos();
        // Offscreen platforms keep no pointer: the last position input gave is the one.
        if (q != QPoint(0, 0) || (g_lastPos.x == 0 && g_lastPos.y == 0)) {
            *p = POINT{q.x(), q.y()};
            // Offscreen this falls through, and the position from input replaces the one just
            // stored.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                return TRUE;
        }
    }
    *p = g_lastPos;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    // Stored first, so GetCursorPos and GetMessagePos give the new position even where QCursor
    // cannot be used.
    g_lastPos = POINT{X, Y};
    if (OnGuiThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QCursor::setPos(X, Y);
    return TRUE;
}

DWORD GetMessagePos()
{
    // Each coordinate keeps its low 16 bits, so callers must read them back as signed: -5 is
    // stored as 0xFFFB.
    return DWORD(MAKELONG(WORD(g_lastPos.x), WORD(g_lastPos.y)));
}

LONG GetMessageTime()
{
    return LONG(g_lastTime);
}

UINT GetDoubleClickTime()
{
    // In milliseconds. HandleMouse does not use it; it relies on Qt's own double-click events.
    return 500;
}

// Answers a query, cancels, or records a request for the area under the pointer. PointerOver,
// PostLeave and the hover timer then act on the recorded entry.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT t)
{
    if (!t || t->cbSize < sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!RequireGuiThread())
        return FALSE;
    auto& tracked = Tracked();
    // A query is about the window under the pointer; the handle passed in is not used.
    if (t->dwFlags & TME_QUERY) {
        auto it = tracked.find(g_mouseWindow);
        TRACKMOUSEEVENT out;
        if (it != tracked.end()) {
            out.dwFlags = it->second.flags | (it->second.nonClient ? TME_NONCLIENT : 0);
            out.hwndTrack = it->first;
            out.dwHoverTime = it->second.hoverTime;
        }
        *t = out;
        return TRUE;
    }
    auto w = Get(t->hwndTrack);
    if (!w)
        return FALSE;
    HWND hwnd = t->hwndTrack;
    DWORD flags = t->dwFlags & (TME_HOVER | TME_LEAVE);
    bool nonClient = (t->dwFlags & TME_NONCLIENT) != 0;
    // Removes only the flags named, and only if the entry is for the same area, client or frame.
    // The entry goes when no flag is left.
    if (t->dwFlags & TME_CANCEL) {
        auto it = tracked.find(hwnd);
        if (it != tracked.end() && it->second.nonClient == nonClient) {
            it->second.flags &= ~flags;
            if (!it->second.flags)
                DropTracking(hwnd);
        }
        return TRUE;
    }
    // Tracking an area the pointer is not over ends at once, as on Windows.
    if (g_mouseWindow != hwnd || g_mouseNonClient != nonClient) {
        // Only the leave is answered at once; a hover request for such an area is dropped.
        if (flags & TME_LEAVE)
            PostMessageW(hwnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    Tracking& tr = tracked[hwnd];
    // Changing between client area and frame discards what was asked for the other area; asking
    // again for the same area adds to it.
    if (tr.nonClient != nonClient)
        tr.flags = 0;
    tr.nonClient = nonClient;
    tr.flags |= flags;
    if (flags & TME_HOVER) {
        tr.hoverTime = (t->dwHoverTime == HOVER_DEFAULT || t->dwHoverTime == 0) ? 400 : t->dwHoverTime;
        if (!tr.hover) {
            tr.hover = new QTimer();
            tr.hover->setSingleShot(true);
            // Captures the handle and not the entry, which may have been erased by the time the
            // timer fires.
            QObject::connect(tr.hover, &QTimer::timeout, [hwnd]() {
                auto& all = Tracked();
                auto it = all.find(hwnd);
                // The request may have been cancelled, or the pointer may have moved to another
                // window or area, since the timer was started.
                if (it == all.end() || !(it->second.flags & TME_HOVER) || g_mouseWindow != hwnd ||
                    g_mouseNonClient != it->second.nonClient)
                    return;
                // A hover is reported once for each request. The entry and its timer stay, ready
                // for the next one.
                it->second.flags &= ~TME_HOVER;
                if (it->second.nonClient) {
                    PostMessageW(hwnd, WM_NCMOUSEHOVER, WPARAM(g_mouseHit), MAKELPARAM(g_lastPos.x, g_lastPos.y));
                    return;
                }
                POINT p = g_lastPos;
                ScreenToClient(hwnd, &p);
                UINT keys = 0;
                if (GetKeyState(VK_LBUTTON) < 0)
                    keys |= MK_LBUTTON;
                if (GetKeyState(VK_RBUTTON) < 0)
                    keys |= MK_RBUTTON;
                if (GetKeyState(VK_SHIFT) < 0)
                    keys |= MK_SHIFT;
                if (GetKeyState(VK_CONTROL) < 0)
                    keys |= MK_CONTROL;
                PostMessageW(hwnd, WM_MOUSEHOVER, keys, MAKELPARAM(p.x, p.y));
            });
        }
        // Also restarts a running timer, so a repeated request begins the wait anew.
        tr.hover->start(int(tr.hoverTime));
    }
    return TRUE;
}

// --- cursors -------------------------------------------------------------------------------------------

namespace {

// The standard cursors' handles are their IDC_ numbers, so the handle's value picks the shape. The
// arrow covers its own number and every value not listed.
Qt::CursorShape ShapeOf(HCURSOR h)
{
    switch (reinterpret_cast<uintptr_t>(h)) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

namespace vl::mfc::core {
void SyncHostCursor(const WindowPtr& w, HCURSOR cursor)
{
    // Only a window with its own Qt widget can carry a cursor; for others nothing is changed.
    if (!w->host)
        return;
    // Cursors made from pictures (files, resources) carry their own pixels and hot spot.
    if (QCursor own; vl::mfc::image::CustomCursor(cursor, own))
        w->host->setCursor(own);
    else if (cursor)
        w->host->setCursor(QCursor(ShapeOf(cursor)));
    else
        w->host->setCursor(QCursor(Qt::BlankCursor));
}
} // namespace vl::mfc::core

// The cursor is remembered even when the pointer is over none of the windows; it is then not put
// on a widget. A null cursor hides the pointer.
HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = g_cursor;
    g_cursor = hCursor;
    if (auto w = Peek(g_mouseWindow))
        SyncHostCursor(w, hCursor);
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

// Dialog navigation (GetNextDlgTabItem, GetNextDlgGroupItem, IsDialogMessage) lives with
// the dialog manager in dialog.cpp.
