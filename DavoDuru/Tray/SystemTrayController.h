// The one object through which the program uses its icon in the notification area: it
// creates the icon on the main window, sets its tip from a table of status codes, shows
// balloons (with the system sound) and keeps the current notice: while something waits for
// the user (a short message, a call, a system message, a login problem) a detail of that
// kind is kept and the icon blinks between two icons until the notice is removed.
//
// The service layer's threads and its time-out thread call it as well as the main window.
// Every call is carried out on the window thread, in the order the calling thread made it,
// so a detail is never replaced under a reader; a record passed in is copied at the call.
#pragma once

#include "Singleton.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CSystemTray;

namespace shell {

class ITrayNotices;

// The callback message of the icon (WM_USER + 200); its lParam is the mouse message.
#define WM_TRAYICON_NOTIFY (WM_USER + 200)

// A notice as callers pass it.
struct tagTrayItemInfo {
    LONG nKind = 0;      // 0 system, 1 short message, 2 telephony, 3 login
    LONG nValue1 = 0;    // the values that name the notified item for the caller
    LONG nValue2 = 0;
    LONG nValue3 = 0;
    wchar_t szText[64] = {};
    LONG nExtra = 0;     // a further value, kept and handed back
};

enum eTrayItemKind { eTrayItem_System = 0, eTrayItem_SMessage = 1, eTrayItem_Telephony = 2, eTrayItem_Login = 3 };

// The detail of the current notice; one class per kind.
class CTrayItem {
public:
    virtual ~CTrayItem() = default;
    // Takes the kind, the text and the values the kind keeps.
    virtual void Init(const tagTrayItemInfo& info) = 0;
    // Writes them back (the text cut to 63 characters); 0 for a null record.
    virtual int GetData(tagTrayItemInfo* info) const = 0;
    // A new record of the same item; no kind changes anything.
    virtual int Update(const tagTrayItemInfo& info) = 0;
    virtual bool IsSameItem(const tagTrayItemInfo& info) const = 0;
};

// Kind 0: one system notice at a time.
class CSystemTrayItemDetail : public CTrayItem {
public:
    void Init(const tagTrayItemInfo& info) override;
    int GetData(tagTrayItemInfo* info) const override;
    int Update(const tagTrayItemInfo&) override { return 1; }
    bool IsSameItem(const tagTrayItemInfo& info) const override { return info.nKind == m_nKind; }

protected:
    LONG m_nKind = 0;
    std::wstring m_strText;
    LONG m_nExtra = 0;
};

// Kind 3: the login notice; same rule as kind 0.
class CLoginTrayItemDetail : public CSystemTrayItemDetail {};

// Kind 1: a short message, named by the three values.
class CSMTrayItemDetail : public CSystemTrayItemDetail {
public:
    void Init(const tagTrayItemInfo& info) override;
    int GetData(tagTrayItemInfo* info) const override;
    bool IsSameItem(const tagTrayItemInfo& info) const override;

private:
    LONG m_nValue1 = 0, m_nValue2 = 0, m_nValue3 = 0;
};

// Kind 2: a call, named by the first two values.
class CQPTrayItemDetail : public CSystemTrayItemDetail {
public:
    void Init(const tagTrayItemInfo& info) override;
    int GetData(tagTrayItemInfo* info) const override;
    bool IsSameItem(const tagTrayItemInfo& info) const override;

private:
    LONG m_nValue1 = 0, m_nValue2 = 0;
};

class CSystemTrayController : public CSingleton<CSystemTrayController> {
    friend class CSingleton<CSystemTrayController>;

public:
    // Icon resources: the state icons and the blinking pairs by notice kind.
    static constexpr UINT kIconActive = 277, kIconInactive = 205, kIconActiveOther = 208;
    static constexpr UINT kBlinkStepMs = 500;
    static void BlinkIcons(LONG kind, UINT* first, UINT* second);

    // The texts of a status code: its tip, and its balloon with time and icon flags
    // (1 information, 0 none). A code without a row of its own takes the last row.
    struct CodeTexts {
        const wchar_t* tip;
        const wchar_t* balloon;
        UINT balloonMs;
        DWORD balloonIcon;
    };
    static CodeTexts TextsOfCode(int code);
    static constexpr const wchar_t* kBalloonTitle = L"Velmor提示您:";

    // On the main window (a null or dead window: false). Adds the icon with the inactive
    // state icon, tip "Velmor", callback WM_TRAYICON_NOTIFY and icon id 0.
    bool CreateTrayIcon(CWnd* wnd);
    // At exit: the detail goes, the icon is removed and its window destroyed.
    void DestroyTrayIcon();

    void SetTipText(int code);
    // 0 always; a null record changes nothing.
    int ShowItemDetail(const tagTrayItemInfo* info);
    void RemoveItemDetail();
    // The system sound, then (when the icon's window exists) the balloon.
    void ShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags);
    void ShowBalloonByCode(int code);

    // The tray icon's own operations, carried out on the window thread as well.
    void SetActive(BOOL active, int captureMode);
    void SetTooltipText(const std::wstring& text);
    // True when the icon was missing and is back. From another thread the answer is
    // waited for a short while; false when it did not come in time. An icon the shell
    // still holds is answered at once, without asking the window thread.
    bool AddIcon();

    // Read-outs for the main window and tests (window thread).
    CSystemTray* GetTray() const { return m_tray.get(); }
    // False when there is no current detail.
    bool GetCurrentDetail(tagTrayItemInfo* info) const;

    // The controller as the service layer's hooks see it.
    static ITrayNotices* Notices();

protected:
    CSystemTrayController();
    ~CSystemTrayController();

private:
    // Runs now on the window thread, else is handed to it.
    static void CallOnGuiThread(std::function<void()> call);

    void DoShowItemDetail(const tagTrayItemInfo& info);
    void DoRemoveItemDetail();
    void DoShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags);
    void StartItemAnimation(const CTrayItem* detail);
    bool HasWindow() const;

    // Held by the window thread while it makes or drops the icon, and by a worker while it
    // looks at it.
    mutable std::mutex m_trayLock;
    std::unique_ptr<CSystemTray> m_tray;
    std::unique_ptr<CTrayItem> m_pCurrentDetail;
};

} // namespace shell
