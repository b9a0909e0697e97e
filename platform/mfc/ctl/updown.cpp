// The "msctls_updown32" class: two arrow buttons over a range and a position, a buddy
// window that shows the position (UDS_SETBUDDYINT), UDN_DELTAPOS before each change and
// WM_VSCROLL/WM_HSCROLL after it, with auto-repeat while a button is held.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace vl::mfc::ctl {

namespace {

// Implements the up-down control as a window procedure with per-window state, created at
// WM_NCCREATE and dropped at WM_NCDESTROY. Mouse presses, the repeat timer and arrow keys in a
// hooked buddy lead to Step, which reads the buddy's number, asks the parent, wraps or clamps the
// new position, shows it and sends the scroll message. Releasing the button or key leads to
// EndScroll. Messages sent on the way can destroy the control, so the code holds a shared pointer
// to the state and tests alive before going on. SetBuddy hooks the buddy's window procedure and
// must also be the one to unhook it.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 100;

// State of one control. lower may be greater than upper, as in the defaults, so code that needs
// ordered bounds has to sort them first.
struct UpDown : StateBase {
    int lower = 100;  // Windows' defaults: a range from 100 down to 0
    int upper = 0;
    int pos = 0;
    // Either 10 or 16; UDM_SETBASE refuses other values.
    int base = 10;
    HWND buddy = nullptr;
    // The procedure that BuddyHook replaced, or null while the buddy is not hooked.
    WNDPROC buddyProc = nullptr;
    std::vector<UDACCEL> accel{{0, 1}};
    int pressed = 0;  // +1 the up (or right) button, -1 the other, 0 none
};

StateTable<UpDown>& Spins()
{
    // Never deleted, so windows destroyed during program exit still find a valid table.
    static auto* t = new StateTable<UpDown>();
    return *t;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

int Clamp(const UpDown& u, int v)
{
    // std::clamp needs its low bound first. With the default range of 100 down to 0, a value of
    // 120 is clamped between 0 and 100 and gives 100.
    return std::clamp(v, std::min(u.lower, u.upper), std::max(u.lower, u.upper));
}

std::wstring Format(const UpDown& u, int v)
{
    wchar_t buf[40];
    if (u.base == 16) {
        // Hexadecimal text has at least four digits, so 255 shows as 0x00FF.
        std::swprintf(buf, 40, L"0x%04X", unsigned(v));
        return buf;
    }
    std::swprintf(buf, 40, L"%d", v);
    std::wstring s = buf;
    if (StyleOf(u.hwnd) & UDS_NOTHOUSANDS)
        return s;
    // Thousands grouped from the right.
    std::wstring out;
    int n = 0;
    for (size_t i = s.size(); i-- > 0;) {
        out.insert(out.begin(), s[i]);
        // A comma goes in after three digits only if another digit stands to the left: 1234567
        // becomes 1,234,567, while -123 gets no comma after its sign.
        if (std::iswdigit(wint_t(s[i])) && ++n % 3 == 0 && i > 0 && std::iswdigit(wint_t(s[i - 1])))
            out.insert(out.begin(), L',');
    }
    return out;
}

void ShowInBuddy(UpDown& u)
{
    if (!u.buddy || !(StyleOf(u.hwnd) & UDS_SETBUDDYINT))
        return;
    SetWindowTextW(u.buddy, Format(u, u.pos).c_str());
}

// The buddy's number, when UDS_SETBUDDYINT asks for one; false when its text is none.
bool ReadBuddy(UpDown& u)
{
    // With no text to read, the stored position stands and counts as valid.
    if (!u.buddy || !(StyleOf(u.hwnd) & UDS_SETBUDDYINT))
        return true;
    wchar_t buf[64] = {};
    GetWindowTextW(u.buddy, buf, 64);
    std::wstring s;
    // Removes the commas that Format inserts, so that 1,234 reads back as 1234.
    for (wchar_t* c = buf; *c; ++c)
        if (*c != L',' && *c != L' ')
            s += *c;
    if (s.empty())
        return false;
    wchar_t* end = nullptr;
    long v = std::wcstol(s.c_str(), &end, u.base == 16 ? 16 : 10);
    // wcstol stops at the first character it can't use. Text such as 12a therefore fails and
    // leaves the position unchanged; in base 16 the 0x prefix is accepted.
    if (!end || *end)
        return false;
    u.pos = Clamp(u, int(v));
    return true;
}

// One click's worth of change: UDN_DELTAPOS may refuse or change the delta.
void Step(const std::shared_ptr<UpDown>& u, int direction)
{
    HWND hwnd = u->hwnd;
    // Picks up a number typed since the last step, so the change starts from what the user sees.
    // If the text is no number, the previous position is used.
    ReadBuddy(*u);
    // In the default range of 100 down to 0, a press on the up button gives +1, which is then
    // negated to -1, so the position moves towards 0.
    int delta = int(u->accel.empty() ? 1 : u->accel[0].nInc) * direction;
    // "Up" moves towards the upper end of the range, whichever way it runs.
    if (u->upper < u->lower)
        delta = -delta;
    NMUPDOWN nm;
    nm.iPos = u->pos;
    nm.iDelta = delta;
    // A nonzero answer from the parent cancels the step. The handler may also destroy the control,
    // hence the test of alive.
    if (NotifyParent(hwnd, &nm.hdr, UDN_DELTAPOS) || !u->alive)
        return;
    // Uses nm.iDelta and not delta, because the parent may have changed it.
    int next = u->pos + nm.iDelta;
    int lo = std::min(u->lower, u->upper), hi = std::max(u->lower, u->upper);
    // Wrapping jumps to the opposite end and drops the excess: in a range of 0 to 100, 99 plus 5
    // gives 0. Without UDS_WRAP it stops at 100.
    if (next < lo || next > hi) {
        if (StyleOf(hwnd) & UDS_WRAP)
            next = next < lo ? hi : lo;
        else
            next = std::clamp(next, lo, hi);
    }
    u->pos = next;
    ShowInBuddy(*u);
    // Setting the buddy's text can run the parent's change handler, which may destroy this
    // control.
    if (!u->alive)
        return;
    HWND parent = GetParent(hwnd);
    // The position is cut to 16 bits in the message, so 70000 arrives as 4464. A parent using a
    // larger range has to ask with UDM_GETPOS32.
    UINT scroll = (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (parent)
        SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, WORD(u->pos)), reinterpret_cast<LPARAM>(hwnd));
}

void EndScroll(UpDown& u)
{
    HWND parent = GetParent(u.hwnd);
    UINT scroll = (StyleOf(u.hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (parent)
        SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, WORD(u.pos)), reinterpret_cast<LPARAM>(u.hwnd));
}

// Which button a client point is on: +1 up (or right), -1 down (or left).
int ButtonAt(HWND hwnd, POINT p)
{
    RECT c;
    GetClientRect(hwnd, &c);
    // The middle belongs to the right or lower button: at a height of 21 the split is 10, so y = 9
    // is up and y = 10 is down.
    if (StyleOf(hwnd) & UDS_HORZ)
        return p.x >= c.right / 2 ? 1 : -1;
    return p.y < c.bottom / 2 ? 1 : -1;
}

// Sits beside the buddy and takes its width from it (UDS_ALIGNRIGHT / UDS_ALIGNLEFT).
void Align(UpDown& u)
{
    DWORD style = StyleOf(u.hwnd);
    if (!u.buddy || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)))
        return;
    HWND parent = GetParent(u.hwnd);
    RECT br, mine;
    GetWindowRect(u.buddy, &br);
    GetWindowRect(u.hwnd, &mine);
    // MoveWindow expects the parent's client coordinates. The control's own rectangle stays in
    // screen coordinates, as only its width is used.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
    int w = std::min<int>(mine.right - mine.left, br.right - br.left);
    if (w <= 0)
        w = 16;
    // The control takes its width out of the buddy: with a buddy from 10 to 110 and a width of 16,
    // the buddy becomes 84 wide and the control starts at 94.
    if (style & UDS_ALIGNRIGHT) {
        MoveWindow(u.buddy, br.left, br.top, br.right - br.left - w, br.bottom - br.top, TRUE);
        MoveWindow(u.hwnd, br.right - w, br.top, w, br.bottom - br.top, TRUE);
    } else {
        MoveWindow(u.buddy, br.left + w, br.top, br.right - br.left - w, br.bottom - br.top, TRUE);
        MoveWindow(u.hwnd, br.left, br.top, w, br.bottom - br.top, TRUE);
    }
}

LRESULT CALLBACK BuddyHook(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam);

void SetBuddy(UpDown& u, HWND buddy)
{
    // The old buddy gets its procedure back while buddyProc still holds it; otherwise it would go
    // on calling BuddyHook.
    if (u.buddy && u.buddyProc) {
        SetWindowLongPtrW(u.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(u.buddyProc));
        RemovePropW(u.buddy, L"VlUpDown");
    }
    u.buddy = buddy;
    u.buddyProc = nullptr;
    if (!buddy)
        return;
    if (StyleOf(u.hwnd) & UDS_ARROWKEYS) {
        // Set before the procedure is swapped, so that BuddyHook can find its control from the
        // first message on.
        SetPropW(buddy, L"VlUpDown", u.hwnd);
        u.buddyProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyHook)));
    }
    Align(u);
    ShowInBuddy(u);
}

// Up and Down in the buddy step the control (UDS_ARROWKEYS).
LRESULT CALLBACK BuddyHook(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto spin = static_cast<HWND>(GetPropW(buddy, L"VlUpDown"));
    auto u = Spins().Find(spin);
    WNDPROC next = u ? u->buddyProc : nullptr;
    // The arrow keys are consumed here, so the buddy's own procedure never sees them. A held key
    // repeats WM_KEYDOWN and steps each time, without the timer.
    if (u && msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        Step(u, wParam == VK_UP ? 1 : -1);
        return 0;
    }
    if (u && msg == WM_KEYUP && (wParam == VK_UP || wParam == VK_DOWN)) {
        EndScroll(*u);
        return 0;
    }
    // If the control's state can't be found, the saved procedure is unknown too, and the default
    // one takes over.
    return next ? CallWindowProcW(next, buddy, msg, wParam, lParam) : DefWindowProcW(buddy, msg, wParam, lParam);
}

void Paint(UpDown& u)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(u.hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(u.hwnd, &c);
    bool horz = StyleOf(u.hwnd) & UDS_HORZ;
    RECT first = c, second = c;  // up / right first
    if (horz) {
        second.right = first.left = c.right / 2;
        std::swap(first, second);  // second is the left one
    } else {
        first.bottom = second.top = c.bottom / 2;
    }
    bool enabled = IsWindowEnabled(u.hwnd);
    RaisedBox(hdc, first, u.pressed == 1);
    DrawArrow(hdc, first, horz ? Arrow::Right : Arrow::Up, enabled);
    RaisedBox(hdc, second, u.pressed == -1);
    DrawArrow(hdc, second, horz ? Arrow::Left : Arrow::Down, enabled);
    EndPaint(u.hwnd, &ps);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state has to exist before the later creation messages; any that come earlier take the
    // default path below.
    if (msg == WM_NCCREATE) {
        Spins().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // This local reference keeps the state valid until the handler returns, even if the window is
    // destroyed meanwhile.
    auto u = Spins().Find(hwnd);
    if (!u)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // The automatic buddy is the previous window in the z-order, usually the sibling created
        // just before.
        if (StyleOf(hwnd) & UDS_AUTOBUDDY)
            SetBuddy(*u, GetWindow(hwnd, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        // Unhooks the buddy, which may outlive the control.
        SetBuddy(*u, nullptr);
        return 0;
    case WM_NCDESTROY:
        Spins().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*u);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair can arrive as a double-click and has to step as well.
    case WM_LBUTTONDBLCLK: {
        int b = ButtonAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        u->pressed = b;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Capture brings the button release here even when the mouse has left the control.
        SetCapture(hwnd);
        Step(u, b);
        // Step may have destroyed the window, so the timer starts only if it still exists.
        if (u->alive && IsWindow(hwnd))
            SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && u->pressed) {
            // Reusing the timer id replaces the first delay of 400 ms with 100 ms. This comes
            // before Step, which may destroy the window.
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
            Step(u, u->pressed);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (u->pressed) {
            // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back into this same
            // case. The nested call then finds nothing pressed, and EndScroll runs once.
            u->pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            InvalidateRect(hwnd, nullptr, TRUE);
            if (msg == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            if (u->alive)
                EndScroll(*u);
        }
        return 0;
    case UDM_SETRANGE:
        // The low word is the upper end and the high word the lower. SHORT restores the sign, so
        // 0xFFF6 becomes -10.
        u->upper = SHORT(LOWORD(lParam));
        u->lower = SHORT(HIWORD(lParam));
        u->pos = Clamp(*u, u->pos);
        return 0;
    case UDM_GETRANGE:
        return MAKELRESULT(WORD(u->upper), WORD(u->lower));
    case UDM_SETRANGE32:
        u->lower = int(wParam);
        u->upper = int(lParam);
        u->pos = Clamp(*u, u->pos);
        return 0;
    case UDM_GETRANGE32:
        // Either pointer may be null when the caller wants only one end.
        if (auto* lo = reinterpret_cast<int*>(wParam))
            *lo = u->lower;
        if (auto* hi = reinterpret_cast<int*>(lParam))
            *hi = u->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = u->pos;
        // UDM_SETPOS carries a signed 16-bit value in the low word, UDM_SETPOS32 the full number.
        // Both are clamped, and the previous position is returned.
        int v = msg == UDM_SETPOS ? SHORT(LOWORD(lParam)) : int(lParam);
        u->pos = Clamp(*u, v);
        ShowInBuddy(*u);
        return old;
    }
    case UDM_GETPOS: {
        bool ok = ReadBuddy(*u);
        // A high word of 1 says the buddy's text was no number; the low word then holds the last
        // valid position.
        return MAKELRESULT(WORD(u->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = ReadBuddy(*u);
        if (auto* err = reinterpret_cast<BOOL*>(lParam))
            *err = ok ? FALSE : TRUE;
        return u->pos;
    }
    case UDM_SETBUDDY: {
        // Read before SetBuddy overwrites it, as the message returns the previous buddy.
        HWND old = u->buddy;
        SetBuddy(*u, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETBASE: {
        // Zero reports a refused base, which can't be confused with a previous base of 10 or 16.
        if (wParam != 10 && wParam != 16)
            return 0;
        int old = u->base;
        u->base = int(wParam);
        ShowInBuddy(*u);
        return old;
    }
    case UDM_GETBASE:
        return u->base;
    case UDM_SETACCEL: {
        auto* a = reinterpret_cast<UDACCEL*>(lParam);
        if (!a || wParam == 0)
            return FALSE;
        // Copies the caller's array, which need not outlive the message.
        u->accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* a = reinterpret_cast<UDACCEL*>(lParam);
        // Copies no more than the caller's room or the table's size, but returns the full count,
        // so a caller can learn how much room it needs.
        size_t n = std::min<size_t>(wParam, u->accel.size());
        if (a)
            std::copy_n(u->accel.begin(), n, a);
        return LRESULT(u->accel.size());
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_updown(UPDOWN_CLASSW, UpDownProc, 0);

} // namespace

} // namespace vl::mfc::ctl
