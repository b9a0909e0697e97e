// The "msctls_hotkey32" class: shows the key combination typed into it ("Ctrl + Shift +
// A"), keeps it as a virtual key and HOTKEYF_* modifiers, and replaces modifier sets the
// rules (HKM_SETRULES) forbid. Tells its parent EN_CHANGE.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"

#include <cwchar>

namespace vl::mfc::ctl {

namespace {

// Turns key-down messages into one stored combination and paints it as text. HotKeyProc finds the
// window's state in Keys(), and each key press goes through HeldModifiers and ApplyRules before it
// lands in vk and mods. Until a real key arrives, the held modifiers live in shownMods, so Paint
// picks between a finished combination and a half-typed one by whether vk is zero. Typed changes
// go through Changed, which redraws and tells the parent; HKM_SETHOTKEY stores a value without
// notifying. The state exists from WM_NCCREATE to WM_NCDESTROY.
struct HotKey : StateBase {
    UINT vk = 0;
    // HOTKEYF_* bits. HOTKEYF_EXT may be among them, and it is kept but not shown in the text.
    UINT mods = 0;
    UINT shownMods = 0;  // modifiers held while no key has come yet
    UINT invalid = 0;    // HKCOMB_* combinations not allowed
    UINT fallback = 0;   // modifiers used instead of a forbidden set
    bool focused = false;
};

StateTable<HotKey>& Keys()
{
    // Allocated once and not deleted, so window messages that arrive during static destruction
    // still find a live table.
    static auto* t = new StateTable<HotKey>();
    return *t;
}

UINT HeldModifiers()
{
    UINT m = 0;
    // GetKeyState returns a negative value while the key is down, because the high bit is the
    // "down" flag.
    if (GetKeyState(VK_SHIFT) < 0)
        m |= HOTKEYF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        m |= HOTKEYF_CONTROL;
    if (GetKeyState(VK_MENU) < 0)
        m |= HOTKEYF_ALT;
    return m;
}

// HOTKEYF_* are bits that add up, while HKCOMB_* has one flag for each whole combination, so a set
// must be mapped before it can be tested against a rule mask. Shift with Ctrl gives HKCOMB_SC, not
// HKCOMB_S | HKCOMB_C. HOTKEYF_EXT is masked off first.
UINT CombinationOf(UINT mods)
{
    switch (mods & (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)) {
    case 0: return HKCOMB_NONE;
    case HOTKEYF_SHIFT: return HKCOMB_S;
    case HOTKEYF_CONTROL: return HKCOMB_C;
    case HOTKEYF_ALT: return HKCOMB_A;
    case HOTKEYF_SHIFT | HOTKEYF_CONTROL: return HKCOMB_SC;
    case HOTKEYF_SHIFT | HOTKEYF_ALT: return HKCOMB_SA;
    case HOTKEYF_CONTROL | HOTKEYF_ALT: return HKCOMB_CA;
    default: return HKCOMB_SCA;
    }
}

bool IsModifierKey(UINT vk)
{
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LSHIFT || vk == VK_RSHIFT ||
           vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU || vk == VK_RMENU || vk == VK_LWIN ||
           vk == VK_RWIN;
}

std::wstring KeyName(UINT vk)
{
    // The virtual-key codes of digits and letters equal their ASCII characters, so the code is its
    // own name.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::wstring(1, wchar_t(vk));
    // F keys are numbered from VK_F1, hence the + 1: VK_F5 - VK_F1 is 4 and gives "F5".
    if (vk >= VK_F1 && vk <= VK_F24)
        return L"F" + std::to_wstring(vk - VK_F1 + 1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return L"Num " + std::to_wstring(vk - VK_NUMPAD0);
    struct Name {
        UINT vk;
        const wchar_t* name;
    };
    static const Name names[] = {
        {VK_BACK, L"Backspace"}, {VK_TAB, L"Tab"},      {VK_RETURN, L"Enter"},   {VK_ESCAPE, L"Esc"},
        {VK_SPACE, L"Space"},    {VK_PRIOR, L"Page Up"}, {VK_NEXT, L"Page Down"}, {VK_END, L"End"},
        {VK_HOME, L"Home"},      {VK_LEFT, L"Left"},    {VK_UP, L"Up"},          {VK_RIGHT, L"Right"},
        {VK_DOWN, L"Down"},      {VK_INSERT, L"Insert"}, {VK_DELETE, L"Delete"},  {VK_PAUSE, L"Pause"},
        {VK_MULTIPLY, L"Num *"}, {VK_ADD, L"Num +"},    {VK_SUBTRACT, L"Num -"}, {VK_DECIMAL, L"Num Del"},
        {VK_DIVIDE, L"Num /"},   {VK_OEM_1, L";"},      {VK_OEM_PLUS, L"="},     {VK_OEM_COMMA, L","},
        {VK_OEM_MINUS, L"-"},    {VK_OEM_PERIOD, L"."}, {VK_OEM_2, L"/"},        {VK_OEM_3, L"`"},
        {VK_OEM_4, L"["},        {VK_OEM_5, L"\\"},     {VK_OEM_6, L"]"},        {VK_OEM_7, L"'"},
    };
    for (auto& n : names)
        if (n.vk == vk)
            return n.name;
    // Keys without a name show their number, such as "#255". Sixteen characters hold "#", ten
    // digits and the terminator.
    wchar_t buf[16];
    std::swprintf(buf, 16, L"#%u", vk);
    return buf;
}

// Builds the text in the fixed order Ctrl, Shift, Alt, key. 'A' with Ctrl and Shift gives "Ctrl +
// Shift + A"; Ctrl with vk 0 gives "Ctrl + ", the open end showing that a key is still expected;
// nothing at all gives "None".
std::wstring Describe(UINT vk, UINT mods)
{
    std::wstring s;
    auto add = [&](const wchar_t* part) {
        if (!s.empty())
            s += L" + ";
        s += part;
    };
    if (mods & HOTKEYF_CONTROL)
        add(L"Ctrl");
    if (mods & HOTKEYF_SHIFT)
        add(L"Shift");
    if (mods & HOTKEYF_ALT)
        add(L"Alt");
    if (vk)
        add(KeyName(vk).c_str());
    else if (!s.empty())
        s += L" + ";
    return s.empty() ? L"None" : s;
}

// A forbidden modifier set becomes the rules' replacement.
UINT ApplyRules(const HotKey& h, UINT mods)
{
    // The fallback replaces the whole set, but HOTKEYF_EXT describes the key and is carried over.
    // With HKCOMB_SC forbidden and HOTKEYF_ALT as fallback, Ctrl + Shift + A becomes Alt + A. The
    // fallback itself is not tested against the rules.
    if (h.invalid & CombinationOf(mods))
        return (mods & HOTKEYF_EXT) | h.fallback;
    return mods;
}

void Changed(HotKey& h)
{
    InvalidateRect(h.hwnd, nullptr, TRUE);
    // The notification comes last because the parent's handler may do anything, including
    // destroying this window; callers return right after.
    NotifyCommand(h.hwnd, EN_CHANGE);
}

void Paint(HotKey& h)
{
    HWND hwnd = h.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    bool enabled = IsWindowEnabled(hwnd);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    HBRUSH bg = CtlColor(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    if (!h.alive)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    FillRect(hdc, &c, bg);
    if (!enabled)
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    std::wstring s = h.vk ? Describe(h.vk, h.mods) : Describe(0, h.shownMods);
    RECT tr = c;
    tr.left += 2;
    DrawTextW(hdc, s.c_str(), int(s.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK HotKeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        Keys().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto h = Keys().Find(hwnd);
    if (!h)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        Keys().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*h);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        h->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        h->focused = false;
        // Later key-up messages go to the window that has the focus, so held modifiers would
        // otherwise stay on display.
        h->shownMods = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_KEYDOWN:
    // With Alt held, keys arrive as WM_SYSKEYDOWN, so both messages must record combinations.
    case WM_SYSKEYDOWN: {
        UINT vk = UINT(wParam);
        UINT mods = HeldModifiers();
        if (IsModifierKey(vk)) {
            // Modifiers alone show as typed, and clear a finished combination.
            h->shownMods = mods;
            // Typing Ctrl + A over a finished combination sends EN_CHANGE twice: once here when
            // Ctrl clears the old one, and once when A completes the new one.
            if (h->vk) {
                h->vk = 0;
                h->mods = 0;
                Changed(*h);
            } else {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        // Only the bare keys clear; Ctrl + Delete goes on and is recorded like other combinations.
        if ((vk == VK_BACK || vk == VK_DELETE) && mods == 0) {
            h->vk = 0;
            h->mods = 0;
            h->shownMods = 0;
            Changed(*h);
            return 0;
        }
        if ((vk == VK_TAB || vk == VK_ESCAPE || vk == VK_RETURN) && mods == 0)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        // Bit 24 of lParam marks an extended key, which tells the arrow keys from the same keys on
        // the numeric pad. It is set before ApplyRules, which preserves it.
        if (lParam & (1 << 24))
            mods |= HOTKEYF_EXT;
        h->vk = vk;
        h->mods = ApplyRules(*h, mods);
        h->shownMods = 0;
        Changed(*h);
        return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // While no key is stored, releasing a modifier shortens the text. Once vk is set the
        // combination stays as modifiers come up.
        if (!h->vk && IsModifierKey(UINT(wParam))) {
            h->shownMods = HeldModifiers();
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        return 0;
    case HKM_SETHOTKEY:
        // The low byte is the virtual key and the high byte the modifiers; HKM_GETHOTKEY packs
        // them the same way. Ctrl + A is 0x0241. The rules are not applied to a value set this
        // way.
        h->vk = LOBYTE(LOWORD(wParam));
        h->mods = HIBYTE(LOWORD(wParam));
        h->shownMods = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case HKM_GETHOTKEY:
        return MAKEWORD(h->vk, h->mods);
    case HKM_SETRULES:
        h->invalid = UINT(wParam);
        h->fallback = LOWORD(lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_hotkey(HOTKEY_CLASSW, HotKeyProc, 0);

} // namespace

} // namespace vl::mfc::ctl
