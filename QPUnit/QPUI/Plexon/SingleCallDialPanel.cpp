/*
 * Runs a picture keypad with a number field: the mouse position is matched against a key table,
 * the key under it is highlighted, and a click types the key's text and posts its value to the
 * owner. Typed keys take another path: PreTranslateMessage catches their release while the field
 * has the focus and sends the same values through Post. The panel's window must exist before
 * LoadDailPanelBitMap can create the field, and a WM_SIZE must follow to give the field its place.
 */
#include "SingleCallDialPanel.h"

#include "SCallSessionList.h"

#include "mfc/memdc.h"

namespace dialpanel {

namespace {
// The pad picture is 278 x 253; the keys as drawn on it.
const tagDialPanelKey kKeys[kKeyCount] = {
    {{4, 47, 97, 86}, L"1", 97},      {{98, 47, 190, 86}, L"2", 98},     {{191, 47, 274, 86}, L"3", 99},
    {{4, 86, 97, 126}, L"4", 100},    {{98, 86, 190, 126}, L"5", 101},   {{191, 86, 274, 126}, L"6", 102},
    {{4, 127, 97, 165}, L"7", 103},   {{98, 127, 190, 165}, L"8", 104},  {{191, 127, 274, 165}, L"9", 105},
    {{4, 166, 97, 205}, L"*", 106},   {{98, 166, 190, 205}, L"0", 96},   {{191, 166, 274, 205}, L"#", 35},
    {{4, 205, 66, 249}, nullptr, 32}, {{67, 205, 210, 249}, nullptr, 13}, {{211, 205, 274, 249}, nullptr, 0},
};
} // namespace

// The index is not checked here, so callers keep it in range: PressKey tests both ends, the
// painting methods skip the -1 that means no key.
const tagDialPanelKey& Key(int index)
{
    return kKeys[index];
}

// A shared edge belongs to the next key: (10, 86) misses "1", whose bottom is 86, and hits "4" at
// index 3. A point in a gap of the table, such as (97, 50) between "1" and "2", gives -1.
int HitTest(POINT pt)
{
    for (int i = 0; i < kKeyCount; ++i) {
        const RECT& r = kKeys[i].rect;
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
            return i;
    }
    return -1;
}

int KeyUpValue(UINT vk, bool shift)
{
    if (vk >= '0' && vk <= '9') {
        // '0' is 48 and VK_NUMPAD0 is 96, so adding 48 gives a top-row digit the numpad's value:
        // '5' is 53 and gives 101, the value of the pad's "5".
        if (!shift)
            return int(vk) + 48;
        // On a US layout Shift with 3 and 8 types # and *, and 35 and 106 are the values of those
        // pad keys. The other shifted digits post nothing.
        if (vk == '3')
            return 35;
        if (vk == '8')
            return 106;
        return 0;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return int(vk);
    if (vk == VK_END)
        return 35;
    if (vk == VK_MULTIPLY)
        return 106;
    return 0;
}

} // namespace dialpanel

IMPLEMENT_DYNAMIC(CSingleCallDialPanel, CWnd)

BEGIN_MESSAGE_MAP(CSingleCallDialPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSingleCallDialPanel::CSingleCallDialPanel() = default;

CSingleCallDialPanel::~CSingleCallDialPanel()
{
    delete m_pTrack;
    if (m_field.GetSafeHwnd())
        m_field.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

int CSingleCallDialPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The call window is meant to show through the pad a little; where the window layer keeps
    // child windows opaque the pad is drawn as it is.
    ModifyStyleEx(0, WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(GetSafeHwnd(), 0, kAlpha, LWA_ALPHA);
    return 0;
}

void CSingleCallDialPanel::LoadDailPanelBitMap(int padId, int hiliteId, int fieldId)
{
    PlexonLoadBitmap(m_bmpPad, UINT(padId));
    PlexonLoadBitmap(m_bmpHilite, UINT(hiliteId));
    // The field is created once, and only when the panel has a window to be its parent; later
    // calls just exchange the pictures.
    if (!GetSafeHwnd() || m_field.GetSafeHwnd())
        return;
    if (!m_field.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, UINT(fieldId)))
        return;
    // A rich edit sends its parent no EN_CHANGE until the event mask asks for it.
    m_field.SetEventMask(m_field.GetEventMask() | ENM_CHANGE);
    m_field.SetTextLimite(kNumberLimit);
}

CString CSingleCallDialPanel::GetPhoneNumber() const
{
    CString text;
    if (m_field.GetSafeHwnd())
        m_field.GetWindowText(text);
    return text;
}

void CSingleCallDialPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_field.GetSafeHwnd()) {
        // The field spans 20 to 212 across and 11 to 37 down whatever the panel's size, clear of
        // the first key row at 47. It takes the focus because typed keys are posted only while it
        // holds it.
        m_field.MoveWindow(20, 11, 192, 26);
        m_field.ShowWindow(SW_SHOW);
        m_field.SetFocus();
    }
}

void CSingleCallDialPanel::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    if (m_bmpPad.GetSafeHandle())
        m_bmpPad.DrawPosImage(&mem, 0, 0);
    if (m_nHilite >= 0 && m_bmpHilite.GetSafeHandle()) {
        CRect key(dialpanel::Key(m_nHilite).rect);
        m_bmpHilite.DrawPosImage(&mem, &key, &key);
    }
}

void CSingleCallDialPanel::RepaintKey(int index)
{
    if (index >= 0 && GetSafeHwnd()) {
        CRect key(dialpanel::Key(index).rect);
        InvalidateRect(&key, FALSE);
    }
}

void CSingleCallDialPanel::OnMouseMove(UINT flags, CPoint point)
{
    // TrackMouseEvent reports one leave and then ends, so a non-null m_pTrack doubles as the mark
    // that tracking is on; OnMouseLeave clears it so that the next move asks again.
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(m_pTrack);
    }
    const int key = dialpanel::HitTest(point);
    if (key != m_nHilite) {
        const int old = m_nHilite;
        m_nHilite = key;
        RepaintKey(old);
        RepaintKey(key);
    }
    CWnd::OnMouseMove(flags, point);
}

void CSingleCallDialPanel::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    const int old = m_nHilite;
    m_nHilite = -1;
    RepaintKey(old);
}

void CSingleCallDialPanel::OnLButtonDown(UINT flags, CPoint point)
{
    const int key = dialpanel::HitTest(point);
    if (key >= 0)
        PressKey(key);
    CWnd::OnLButtonDown(flags, point);
}

void CSingleCallDialPanel::PressKey(int index)
{
    if (index < 0 || index >= dialpanel::kKeyCount)
        return;
    const tagDialPanelKey& key = dialpanel::Key(index);
    const HWND field = m_field.GetSafeHwnd();
    // The erase key returns before Post, so the owner hears nothing of it; the posted VK_BACK
    // release also yields 0 in KeyUpValue.
    if (index == dialpanel::kEraseKey) {
        // The field deletes the character before its caret, as if the user pressed Backspace:
        // the key's press, its character and its release, as the keyboard delivers them.
        if (field) {
            ::SetFocus(field);
            ::PostMessageW(field, WM_KEYDOWN, VK_BACK, 0x000E0001);
            ::PostMessageW(field, WM_CHAR, L'\b', 0x000E0001);
            ::PostMessageW(field, WM_KEYUP, VK_BACK, LPARAM(0xC00E0001));
        }
        return;
    }
    // The message and call keys have no text and only post 32 and 13.
    if (key.text && field) {
        ::SetFocus(field);
        m_field.SetRichEditTextAtCursor(key.text);
    }
    Post(key.value);
}

void CSingleCallDialPanel::Post(int value)
{
    // Without a live notify window the parent gets the key.
    HWND target = (m_hNotify && ::IsWindow(m_hNotify)) ? m_hNotify : ::GetParent(GetSafeHwnd());
    if (target)
        ::PostMessageW(target, WM_DIALPANEL_KEY, WPARAM(value), 0);
}

BOOL CSingleCallDialPanel::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYUP && m_field.GetSafeHwnd() && ::GetFocus() == m_field.GetSafeHwnd()) {
        const int value = dialpanel::KeyUpValue(UINT(msg->wParam), (::GetKeyState(VK_SHIFT) & 0x8000) != 0);
        // The press has already gone to the field, so swallowing its release costs no typing. A
        // value of 0 leaves the message to the base class.
        if (value) {
            Post(value);
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}
