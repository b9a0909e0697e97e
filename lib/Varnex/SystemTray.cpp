#include "SystemTray.h"

#include <algorithm>
#include <cwchar>

IMPLEMENT_DYNAMIC(CSystemTray, CWnd)

BEGIN_MESSAGE_MAP(CSystemTray, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// The request handed to the hidden window's thread: wParam the shell message, lParam the
// record.
constexpr UINT kShellRequest = WM_APP + 0x5A1;

// Shared by every tray icon of the process, as the blinking was made.
int g_flashTick = 2;

CSystemTray::ShellCall& Shell()
{
    static CSystemTray::ShellCall call;
    return call;
}

// Copies `text` into a fixed field, cut to what the field holds (the shell takes no more).
template <size_t N>
void CopyField(WCHAR (&field)[N], LPCWSTR text)
{
    field[0] = 0;
    if (text)
        wcsncpy(field, text, N - 1);
    field[N - 1] = 0;
}

HINSTANCE ModuleOf(LPCWSTR name, LPCWSTR type)
{
    HINSTANCE module = AfxFindResourceHandle(name, type);
    return module ? module : AfxGetResourceHandle();
}

HICON LoadAppIcon(LPCWSTR name)
{
    if (!name)
        return nullptr;
    if (CWinApp* app = AfxGetApp())
        return app->LoadIcon(name);
    return ::LoadIconW(ModuleOf(name, RT_GROUP_ICON), name);
}

HICON LoadAppIcon(UINT id)
{
    return id ? LoadAppIcon(MAKEINTRESOURCEW(id)) : nullptr;
}

CString LoadAppString(UINT id)
{
    WCHAR buffer[512] = {};
    if (::LoadStringW(AfxGetResourceHandle(), id, buffer, int(std::size(buffer))) <= 0)
        return CString();
    return CString(buffer);
}

CWnd* MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->GetSafeHwnd() ? main : nullptr;
}

} // namespace

CSystemTray::ShellCall CSystemTray::SetShellCall(ShellCall call)
{
    ShellCall previous = Shell();
    Shell() = std::move(call);
    return previous;
}

CSystemTray::CSystemTray()
{
    ::InitializeCriticalSection(&m_lock);
    Initialise();
}

CSystemTray::CSystemTray(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id) : CSystemTray()
{
    Create(wnd, callbackMessage, tip, id);
}

CSystemTray::~CSystemTray()
{
    RemoveIcon();
    m_icons.clear();
    if (m_hWnd)
        DestroyWindow();
    for (int i = 0; i < 3; ++i)
        if (m_bOwnIcon[i] && m_hStateIcon[i])
            ::DestroyIcon(m_hStateIcon[i]);
    ::DeleteCriticalSection(&m_lock);
}

void CSystemTray::Initialise()
{
    m_tnd = NOTIFYICONDATAW();
    m_bEnabled = FALSE;
    m_bHidden = FALSE;
    m_bAnimating = 0;
    m_bInternalHandling = 0;
    m_icons.clear();
    m_uIDTimer = 0;
    m_hSavedIcon = nullptr;
    m_DefaultMenuItemID = 0;
    m_DefaultMenuItemByPos = TRUE;
    m_bActive = FALSE;
    m_hFlashIcon = nullptr;
}

// --- creation ------------------------------------------------------------------------------------

BOOL CSystemTray::CreateWith(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id, HICON icon)
{
    if (!m_hWnd) {
        LPCWSTR cls = AfxRegisterWndClass(0);
        if (!CreateEx(0, cls, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
            return FALSE;
    }
    m_tnd = NOTIFYICONDATAW();
    m_tnd.hWnd = (wnd && wnd->GetSafeHwnd()) ? wnd->GetSafeHwnd() : m_hWnd;
    m_tnd.uID = id;
    m_tnd.hIcon = icon;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = callbackMessage;
    CopyField(m_tnd.szTip, tip);
    m_bEnabled = Shell_NotifyIconL(NIM_ADD, &m_tnd);
    return m_bEnabled;
}

BOOL CSystemTray::Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id)
{
    return CreateWith(wnd, callbackMessage, tip, id, m_hStateIcon[1]);
}

BOOL CSystemTray::Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, int, int, UINT id)
{
    return Create(wnd, callbackMessage, tip, id);
}

BOOL CSystemTray::Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, LPCWSTR iconPath, int width, int height,
                         UINT id)
{
    if (!LoadIconFromFile(iconPath, width, height))
        return -1;
    return CreateWith(wnd, callbackMessage, tip, id, m_hStateIcon[0]);
}

BOOL CSystemTray::Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT iconResource, UINT id)
{
    if (HICON icon = LoadAppIcon(iconResource)) {
        if (m_bOwnIcon[0] && m_hStateIcon[0])
            ::DestroyIcon(m_hStateIcon[0]);
        m_hStateIcon[0] = icon;
        m_bOwnIcon[0] = false;
    }
    return CreateWith(wnd, callbackMessage, tip, id, m_hStateIcon[0]);
}

BOOL CSystemTray::LoadIconFromFile(LPCWSTR path, int width, int height)
{
    if (!path)
        return FALSE;
    HICON icon = static_cast<HICON>(::LoadImageW(nullptr, path, IMAGE_ICON, width, height,
                                                 LR_LOADFROMFILE | (width || height ? 0 : LR_DEFAULTSIZE)));
    if (!icon)
        return FALSE;
    if (m_bOwnIcon[0] && m_hStateIcon[0])
        ::DestroyIcon(m_hStateIcon[0]);
    m_hStateIcon[0] = icon;
    m_bOwnIcon[0] = true;
    return TRUE;
}

// --- the shell -----------------------------------------------------------------------------------

BOOL CSystemTray::Shell_NotifyIconL(DWORD message, NOTIFYICONDATAW* data)
{
    // Through the hidden window: on its own thread a direct call, from a worker a request
    // the GUI thread carries out while the worker waits.
    BOOL ok = FALSE;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ok = BOOL(::SendMessageW(m_hWnd, kShellRequest, WPARAM(message), LPARAM(data)));
    } else {
        ::EnterCriticalSection(&m_lock);
        ok = Shell() ? Shell()(message, data) : ::Shell_NotifyIconW(message, data);
        ::LeaveCriticalSection(&m_lock);
    }
    if (ok && message == NIM_ADD)
        m_bInShell = true;
    else if (ok && message == NIM_DELETE)
        m_bInShell = false;
    return ok;
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kShellRequest) {
        ::EnterCriticalSection(&m_lock);
        auto* data = reinterpret_cast<NOTIFYICONDATAW*>(lParam);
        const BOOL ok = Shell() ? Shell()(DWORD(wParam), data) : ::Shell_NotifyIconW(DWORD(wParam), data);
        ::LeaveCriticalSection(&m_lock);
        return ok;
    }
    if (message == m_tnd.uCallbackMessage && m_tnd.uCallbackMessage && m_tnd.hWnd == m_hWnd) {
        if (m_bInternalHandling)
            return OnTrayNotification(wParam, lParam);
        if (CWnd* main = MainWindow())
            main->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- presence ------------------------------------------------------------------------------------

BOOL CSystemTray::AddIcon()
{
    if (!m_tnd.hWnd) {
        CWnd* main = MainWindow();
        m_tnd.hWnd = main ? main->GetSafeHwnd() : m_hWnd;
    }
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    return Shell_NotifyIconL(NIM_ADD, &m_tnd);
}

void CSystemTray::RemoveIcon()
{
    if (!m_bEnabled)
        return;
    m_tnd.uFlags = 0;
    Shell_NotifyIconL(NIM_DELETE, &m_tnd);
    m_bEnabled = FALSE;
    // The desktop's tray host redraws itself; there is no tray window of ours to repaint.
}

void CSystemTray::HideIcon()
{
    if (!m_bEnabled || m_bHidden)
        return;
    m_tnd.uFlags = NIF_ICON;
    Shell_NotifyIconL(NIM_DELETE, &m_tnd);
    m_bHidden = TRUE;
}

void CSystemTray::ShowIcon()
{
    if (!m_bEnabled || !m_bHidden)
        return;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIconL(NIM_ADD, &m_tnd);
    m_bHidden = FALSE;
}

void CSystemTray::MoveToRight()
{
    HideIcon();
    ShowIcon();
}

// --- icons ---------------------------------------------------------------------------------------

BOOL CSystemTray::SetIcon(HICON icon)
{
    if (!m_bEnabled)
        return FALSE;
    m_tnd.uFlags = NIF_ICON;
    m_tnd.hIcon = icon;
    return Shell_NotifyIconL(NIM_MODIFY, &m_tnd);
}

BOOL CSystemTray::SetIcon(LPCWSTR resourceName)
{
    return SetIcon(LoadAppIcon(resourceName));
}

BOOL CSystemTray::SetIcon(UINT resourceId)
{
    return SetIcon(LoadAppIcon(resourceId));
}

BOOL CSystemTray::SetStandardIcon(LPCWSTR name)
{
    return SetIcon(::LoadIconW(nullptr, name));
}

BOOL CSystemTray::SetStandardIcon(UINT id)
{
    return SetIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(id)));
}

HICON CSystemTray::GetIcon() const
{
    return m_bEnabled ? m_tnd.hIcon : nullptr;
}

BOOL CSystemTray::SetMainIcon(UINT first, UINT second, UINT third)
{
    const UINT ids[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        HICON icon = LoadAppIcon(ids[i]);
        if (!icon)
            continue;
        if (m_bOwnIcon[i] && m_hStateIcon[i] && m_hStateIcon[i] != icon)
            ::DestroyIcon(m_hStateIcon[i]);
        m_hStateIcon[i] = icon;
        m_bOwnIcon[i] = false;
    }
    return FALSE;
}

BOOL CSystemTray::ShowStateIcon(HICON icon)
{
    m_tnd.uFlags = NIF_ICON;
    m_tnd.hIcon = icon;
    return Shell_NotifyIconL(NIM_MODIFY, &m_tnd);
}

void CSystemTray::SetActive(BOOL active, int state)
{
    m_bActive = active;
    if (active) {
        ShowStateIcon((state == 0 || state == 2 || state == 3) ? m_hStateIcon[0] : m_hStateIcon[2]);
        return;
    }
    if (m_hStateIcon[1])
        ShowStateIcon(m_hStateIcon[1]);
}

// --- tip, balloon, notification window, menu -----------------------------------------------------

BOOL CSystemTray::SetTooltipText(LPCWSTR text)
{
    if (!m_bEnabled)
        return FALSE;
    m_tnd.uFlags = NIF_TIP;
    CopyField(m_tnd.szTip, text);
    return Shell_NotifyIconL(NIM_MODIFY, &m_tnd);
}

BOOL CSystemTray::SetTooltipText(UINT stringId)
{
    return SetTooltipText(LoadAppString(stringId).GetString());
}

CString CSystemTray::GetTooltipText() const
{
    return m_bEnabled ? CString(m_tnd.szTip) : CString();
}

BOOL CSystemTray::ShowBalloonTip(LPCWSTR text, LPCWSTR title, UINT timeoutMs, DWORD flags)
{
    m_tnd.cbSize = sizeof(NOTIFYICONDATAW);
    m_tnd.uFlags = NIF_INFO;
    m_tnd.uTimeout = timeoutMs;
    m_tnd.dwInfoFlags = flags;
    CopyField(m_tnd.szInfo, text);
    CopyField(m_tnd.szInfoTitle, title);
    return Shell_NotifyIconL(NIM_MODIFY, &m_tnd);
}

BOOL CSystemTray::ShowBalloonTip(UINT stringId, LPCWSTR title, UINT timeoutMs, DWORD flags)
{
    const CString text = LoadAppString(stringId);
    if (text.IsEmpty())
        return FALSE;
    return ShowBalloonTip(text.GetString(), title, timeoutMs, flags);
}

BOOL CSystemTray::SetNotificationWnd(CWnd* wnd)
{
    if (!m_bEnabled)
        return FALSE;
    m_tnd.hWnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    m_tnd.uFlags = 0;
    return Shell_NotifyIconL(NIM_MODIFY, &m_tnd);
}

CWnd* CSystemTray::GetNotificationWnd() const
{
    return CWnd::FromHandle(m_tnd.hWnd);
}

HMENU CSystemTray::LoadTrayMenu(HMENU* popup) const
{
    *popup = nullptr;
    if (!m_tnd.uID)
        return nullptr;
    LPCWSTR name = MAKEINTRESOURCEW(m_tnd.uID);
    HMENU menu = ::LoadMenuW(ModuleOf(name, RT_MENU), name);
    if (!menu)
        return nullptr;
    *popup = ::GetSubMenu(menu, 0);
    if (!*popup) {
        ::DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

BOOL CSystemTray::SetMenuDefaultItem(UINT item, BOOL byPosition)
{
    if (m_DefaultMenuItemID == item && m_DefaultMenuItemByPos == byPosition)
        return TRUE;
    m_DefaultMenuItemID = item;
    m_DefaultMenuItemByPos = byPosition;
    HMENU popup = nullptr;
    HMENU menu = LoadTrayMenu(&popup);
    if (!menu)
        return FALSE;
    ::SetMenuDefaultItem(popup, item, byPosition);
    ::DestroyMenu(menu);
    return TRUE;
}

void CSystemTray::GetMenuDefaultItem(UINT& item, BOOL& byPosition) const
{
    item = m_DefaultMenuItemID;
    byPosition = m_DefaultMenuItemByPos;
}

LRESULT CSystemTray::OnTrayNotification(WPARAM wParam, LPARAM lParam)
{
    if (UINT(wParam) != m_tnd.uID)
        return 0;
    CWnd* main = MainWindow();
    if (!main)
        return 0;
    const UINT mouse = LOWORD(lParam);
    if (mouse == WM_RBUTTONUP) {
        HMENU popup = nullptr;
        HMENU menu = LoadTrayMenu(&popup);
        if (!menu)
            return 0;
        ::SetMenuDefaultItem(popup, m_DefaultMenuItemID, m_DefaultMenuItemByPos);
        POINT pos{};
        ::GetCursorPos(&pos);
        main->SetForegroundWindow();
        ::TrackPopupMenu(popup, TPM_LEFTALIGN, pos.x, pos.y, 0, main->GetSafeHwnd(), nullptr);
        main->PostMessage(WM_NULL, 0, 0);
        ::DestroyMenu(menu);
    } else if (mouse == WM_LBUTTONDBLCLK) {
        main->SetForegroundWindow();
        UINT command = m_DefaultMenuItemID;
        if (m_DefaultMenuItemByPos) {
            HMENU popup = nullptr;
            HMENU menu = LoadTrayMenu(&popup);
            if (!menu)
                return 0;
            command = ::GetMenuItemID(popup, int(m_DefaultMenuItemID));
            ::DestroyMenu(menu);
        }
        main->SendMessage(WM_COMMAND, command, 0);
    }
    return 1;
}

// --- animation and flash -------------------------------------------------------------------------

BOOL CSystemTray::SetIconList(UINT id1, UINT id2)
{
    m_icons.clear();
    m_icons.push_back(LoadAppIcon(id1));
    m_icons.push_back(LoadAppIcon(id2));
    return TRUE;
}

BOOL CSystemTray::SetIconList(HICON* icons, int count)
{
    m_icons.clear();
    if (!icons || count <= 0)
        return TRUE;
    m_icons.assign(icons, icons + count);
    return TRUE;
}

BOOL CSystemTray::Animate(UINT intervalMs, int durationSeconds)
{
    StopAnimation();
    m_nCurrentIcon = 0;
    m_startTick = ::GetTickCount();
    m_nAnimationPeriod = durationSeconds;
    m_hSavedIcon = GetIcon();
    m_uIDTimer = m_hWnd ? SetTimer(m_nIDEvent, intervalMs, nullptr) : 0;
    m_bAnimating = 1;
    return m_uIDTimer != 0;
}

BOOL CSystemTray::StepAnimation()
{
    if (m_icons.empty())
        return FALSE;
    m_nCurrentIcon = (m_nCurrentIcon + 1) % int(m_icons.size());
    return SetIcon(m_icons[size_t(m_nCurrentIcon)]);
}

BOOL CSystemTray::StopAnimation()
{
    BOOL stopped = FALSE;
    if (m_uIDTimer && m_hWnd)
        stopped = KillTimer(m_uIDTimer);
    if (m_hSavedIcon)
        SetIcon(m_hSavedIcon);
    m_hSavedIcon = nullptr;
    m_uIDTimer = 0;
    m_bAnimating = 0;
    return stopped;
}

BOOL CSystemTray::SetFlashIcon(HICON icon)
{
    if (!icon)
        return FALSE;
    m_hFlashIcon = icon;
    return TRUE;
}

BOOL CSystemTray::SetFlashIcon(UINT id)
{
    m_hFlashIcon = LoadAppIcon(id);
    return TRUE;
}

BOOL CSystemTray::BeginFlashIcon(UINT intervalMs)
{
    StopFlashIcon();
    m_nCurrentIcon = 0;
    m_hSavedIcon = GetIcon();
    m_uIDTimer = m_hWnd ? SetTimer(kFlashTimer, intervalMs, nullptr) : 0;
    m_bAnimating = 1;
    return m_uIDTimer != 0;
}

BOOL CSystemTray::DoFlashIcon()
{
    // Even ticks show the flash icon, odd ones the icon that was there before: the icon
    // blinks and stays counted as added, so RemoveIcon still takes it away.
    if (g_flashTick % 2 == 0)
        SetIcon(m_hFlashIcon);
    else if (m_hSavedIcon)
        SetIcon(m_hSavedIcon);
    ++g_flashTick;
    return TRUE;
}

BOOL CSystemTray::StopFlashIcon()
{
    BOOL stopped = FALSE;
    if (m_uIDTimer == kFlashTimer && m_hWnd)
        stopped = KillTimer(kFlashTimer);
    if (m_hSavedIcon)
        SetIcon(m_hSavedIcon);
    m_hSavedIcon = nullptr;
    if (m_uIDTimer == kFlashTimer)
        m_uIDTimer = 0;
    m_bAnimating = 0;
    return stopped;
}

void CSystemTray::OnTimer(UINT_PTR id)
{
    if (id == m_nIDEvent) {
        StepAnimation();
    } else if (id == kFlashTimer) {
        DoFlashIcon();
    } else {
        const int elapsed = int((::GetTickCount() - m_startTick + 500) / 1000);
        if (m_nAnimationPeriod > 0 && elapsed > m_nAnimationPeriod)
            StopAnimation();
        else
            StepAnimation();
    }
}
