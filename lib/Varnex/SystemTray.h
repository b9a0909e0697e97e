// The program's icon in the notification area: three state icons, tip text, balloons,
// animation through a list of frames, blinking with a flash icon, and the tray's mouse
// notifications routed to the owner's window or handled here (menu on a right click, the
// default command on a double click).
//
// Every request to the shell goes through one call (Shell_NotifyIconL), made on the thread
// of the icon's hidden window: a request from a worker thread is handed over and waited for.
#pragma once

#include "mfc/afx.h"

#include <atomic>
#include <functional>
#include <vector>

class VL_EXPORT CSystemTray : public CWnd {
    DECLARE_DYNAMIC(CSystemTray)
public:
    // The animation timer; the flash timer is kFlashTimer.
    static constexpr UINT_PTR m_nIDEvent = 4567;
    static constexpr UINT_PTR kFlashTimer = 6666;

    // The shell's notify-icon call under the icon; tests put their own in. An empty one
    // restores Shell_NotifyIconW. Returns the previous one.
    using ShellCall = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
    static ShellCall SetShellCall(ShellCall call);

    CSystemTray();
    CSystemTray(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id);
    ~CSystemTray() override;

    void Initialise();
    // The plain forms show the second state icon; the others load the first state icon and
    // show it. Non-zero when the icon was added; -1 from the file form when the file does
    // not load.
    BOOL Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id);
    BOOL Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, int unused1, int unused2, UINT id);
    BOOL Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, LPCWSTR iconPath, int width, int height, UINT id);
    BOOL Create(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT iconResource, UINT id);

    BOOL Enabled() const { return m_bEnabled; }
    BOOL Visible() const { return !m_bHidden; }
    // Whether the shell holds the icon now: added and not deleted since. Readable from any
    // thread, so a worker can tell there is nothing to put back without a round trip.
    bool InShell() const { return m_bInShell.load(); }
    BOOL AddIcon();
    void RemoveIcon();
    void HideIcon();
    void ShowIcon();
    void MoveToRight();

    BOOL SetIcon(HICON icon);
    BOOL SetIcon(LPCWSTR resourceName);
    BOOL SetIcon(UINT resourceId);
    BOOL SetStandardIcon(LPCWSTR name);
    BOOL SetStandardIcon(UINT id);
    HICON GetIcon() const;
    BOOL SetMainIcon(UINT first, UINT second, UINT third);
    void SetActive(BOOL active, int state);
    BOOL GetActive() const { return m_bActive; }

    BOOL SetTooltipText(LPCWSTR text);
    BOOL SetTooltipText(UINT stringId);
    CString GetTooltipText() const;
    BOOL ShowBalloonTip(LPCWSTR text, LPCWSTR title, UINT timeoutMs, DWORD flags);
    BOOL ShowBalloonTip(UINT stringId, LPCWSTR title, UINT timeoutMs, DWORD flags);
    BOOL SetNotificationWnd(CWnd* wnd);
    CWnd* GetNotificationWnd() const;
    BOOL SetMenuDefaultItem(UINT item, BOOL byPosition);
    void GetMenuDefaultItem(UINT& item, BOOL& byPosition) const;

    BOOL SetIconList(UINT id1, UINT id2);
    BOOL SetIconList(HICON* icons, int count);
    BOOL Animate(UINT intervalMs, int durationSeconds = -1);
    BOOL StepAnimation();
    BOOL StopAnimation();
    BOOL SetFlashIcon(HICON icon);
    BOOL SetFlashIcon(UINT id);
    BOOL BeginFlashIcon(UINT intervalMs);
    BOOL DoFlashIcon();
    BOOL StopFlashIcon();

    virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);

    BOOL Shell_NotifyIconL(DWORD message, NOTIFYICONDATAW* data);

    int m_bAnimating = 0;
    int m_bInternalHandling = 0;

    // Read-outs for owners and tests.
    HICON GetStateIcon(int slot) const { return slot >= 0 && slot < 3 ? m_hStateIcon[slot] : nullptr; }
    int GetFrameCount() const { return int(m_icons.size()); }
    int GetCurrentFrame() const { return m_nCurrentIcon; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateWith(CWnd* wnd, UINT callbackMessage, LPCWSTR tip, UINT id, HICON icon);
    BOOL LoadIconFromFile(LPCWSTR path, int width, int height);
    BOOL ShowStateIcon(HICON icon);
    HMENU LoadTrayMenu(HMENU* popup) const;

    BOOL m_bEnabled = FALSE;
    BOOL m_bHidden = FALSE;
    NOTIFYICONDATAW m_tnd;
    std::vector<HICON> m_icons;
    UINT_PTR m_uIDTimer = 0;
    int m_nCurrentIcon = 0;
    DWORD m_startTick = 0;
    int m_nAnimationPeriod = 0;
    HICON m_hSavedIcon = nullptr;
    UINT m_DefaultMenuItemID = 0;
    BOOL m_DefaultMenuItemByPos = TRUE;
    // First (active), second (inactive), third (active in the other states).
    HICON m_hStateIcon[3] = {nullptr, nullptr, nullptr};
    // Set for a slot whose icon came from a file, which this object must free.
    bool m_bOwnIcon[3] = {false, false, false};
    BOOL m_bActive = FALSE;
    HICON m_hFlashIcon = nullptr;
    CRITICAL_SECTION m_lock;
    std::atomic<bool> m_bInShell {false};
};
