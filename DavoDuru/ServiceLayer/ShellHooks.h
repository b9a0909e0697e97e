// What the service layer needs of the application shell, the tray, the sound scheme, the
// dialogs and prompts, the short-message controller and the main window. Each is a small
// interface with a headless default, so the layer runs before any of those windows exist;
// the shell plugs the real ones in with SetShellHooks.
#pragma once

#include "mfc/afx.h"

#include "GetWordController.h"
#include "VLServiceM_i.h"

#include <functional>
#include <string>
#include <vector>

namespace shell {

// The client configuration (the shell's configuration reader).
class IClientConfig {
public:
    virtual ~IClientConfig() = default;
    virtual std::wstring GetLogPath();
    virtual std::vector<VL_SERVER_INFO> GetAuthServers() { return {}; }
    // An eCaptureMode.
    virtual int GetCaptureMode() { return eCaptureMode_Off; }
    // The URL of a web-API request type (1 "SendRetCodeURL", 2 "ValidRetCodeURL",
    // 3 "SendEmailToValidURL"); empty when not configured.
    virtual std::wstring GetHttpRequestUrl(int type) { return {}; }
    virtual std::wstring GetCompanyWebSite() { return {}; }
    // The portal's signed-on addresses (an organisation's pages for an organisation id, the
    // personal ones for 0); empty when not configured.
    virtual std::wstring GetPersonalHomePageUrl(const std::wstring& account, const std::wstring& digest)
    {
        return {};
    }
    // UTF-8.
    virtual std::string GetClubIndexUrl(const std::wstring& account, const std::wstring& digest,
        const std::wstring& userName, const std::wstring& mobile)
    {
        return {};
    }
    virtual std::wstring GetQuickDialCenterUrl(const std::wstring& account, const std::wstring& digest,
        LONGLONG orgId)
    {
        return {};
    }
    virtual std::wstring GetPayPageUrl(const std::wstring& account, const std::wstring& digest, LONGLONG orgId)
    {
        return {};
    }
    virtual std::wstring GetPhoneNumberManageUrl(const std::wstring& account, const std::wstring& digest,
        LONGLONG orgId)
    {
        return {};
    }
    virtual std::wstring GetHelpFileUrl() { return {}; }
    // The program's version text ("1.2.3").
    virtual std::wstring GetVersionText() { return L"1.0.0"; }
    // Where the group window's number-import templates are downloaded from (.csv or .txt).
    virtual std::wstring GetSMImportTemplateUrl(bool csv) { return {}; }
};

// The tray icon and its notices (CSystemTray, CSystemTrayController).
class ITrayNotices {
public:
    virtual ~ITrayNotices() = default;
    virtual void ShowItemDetail(int type, const std::wstring& text) {}
    virtual void RemoveItemDetail() {}
    virtual void SetActive(bool active, int captureMode) {}
    virtual void SetTooltipText(const std::wstring& text) {}
    virtual void SetWelcomeTip() {}
    // Non-zero only when the icon was missing and has been added.
    virtual bool AddIcon() { return false; }
    virtual void ShowBalloon(const std::wstring& text, UINT timeoutMs, DWORD iconFlags) {}
};

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // "SOUND_SMSG", "SOUND_SYS".
    virtual void PlaySound(const std::wstring& key) {}
    // The scheme of the configuration: the master switch, then each named sound ("SOUND_SYS",
    // "SOUND_CALL", "SOUND_SMSG") with its kind ("WAV"), file and own switch.
    virtual void SetMasterEnable(bool enable) {}
    virtual void AddSound(const std::wstring& name, const std::wstring& kind, const std::wstring& path, bool enable) {}
};

// Modal prompts and outside pages. The headless default writes boxes to the log and
// answers them as closed (IDOK, or IDNO for a question).
class IPrompts {
public:
    virtual ~IPrompts() = default;
    // type 0x30 warning, 0x40 information, 0x34 warning with Yes and No.
    virtual int MessageBox(const std::wstring& text, UINT type);
    virtual void ShowAreaCodeDialog() {}
    // The profile-completion dialog: true when confirmed with OK, with the name and e-mail.
    virtual bool ShowIVRCheckDialog(std::wstring& name, std::wstring& email) { return false; }
    // Opens a web address in the default browser (never logged: sign-on addresses carry the
    // password digest).
    virtual void OpenUrl(const std::wstring& url);
    virtual void BringMainWindowForward() {}
};

// The short-message controller, its message assistant and the sent-group-message buffer.
class IShortMessageHost {
public:
    virtual ~IShortMessageHost() = default;
    // Registers the controller with the router and starts the time-out list's worker.
    virtual void Initialize();
    virtual int GetSMessageCount() { return 0; }
    // Writes one buffered group-message record; true when one was written.
    virtual bool FlushSentGroupMessage() { return false; }
    // Whether group-message records wait in the buffer.
    virtual bool HasSentGroupMessages() { return false; }
    virtual void RestartInstantMsgTimer() {}
    // Keeps an incoming short message before its push is acknowledged (on the thread of the
    // service's event): S_OK with `fresh` true when it was stored now, S_OK with `fresh`
    // false when the server's key of it was stored before (acknowledged again, shown once),
    // a failure when it could not be stored (not acknowledged; the server sends it again).
    // The default keeps nothing and lets every message through.
    virtual HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh)
    {
        fresh = true;
        return S_OK;
    }
};

// The base of every wrapper of a short-message host: each call goes on to the host the
// wrapper stands in front of (the headless default when there is none), so a wrapper
// overrides only the calls it adds to and a call added here later is never dropped by a
// wrapper written before it.
class ShortMessageHostRelay : public IShortMessageHost {
public:
    explicit ShortMessageHostRelay(IShortMessageHost* next) : m_next(next ? next : &m_default) {}
    void Initialize() override { m_next->Initialize(); }
    int GetSMessageCount() override { return m_next->GetSMessageCount(); }
    bool FlushSentGroupMessage() override { return m_next->FlushSentGroupMessage(); }
    bool HasSentGroupMessages() override { return m_next->HasSentGroupMessages(); }
    void RestartInstantMsgTimer() override { m_next->RestartInstantMsgTimer(); }
    HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh) override
    {
        return m_next->StoreReceivedSMessage(message, fresh);
    }

private:
    IShortMessageHost m_default;
    IShortMessageHost* m_next;
};

// Reading the word under the mouse; the headless default never starts.
class IWordCapture {
public:
    virtual ~IWordCapture() = default;
    // True once capture runs in the mode, reporting through the controller's window.
    virtual bool Start(HWND controller, int mode) { return false; }
    virtual void Stop() {}
};

// The main window, the network check and the update window.
class IMainWindowHost {
public:
    virtual ~IMainWindowHost() = default;
    virtual bool CheckNetworkAlive();
    virtual bool HasMainWindow() { return false; }
    virtual bool HasUpdateData() { return false; }
    virtual std::wstring GetLastUpdateTime() { return {}; }
    virtual bool IsImExportRunning() { return false; }
};

// The application's daily log; the default writes through the log server's client.
class IAppLog {
public:
    virtual ~IAppLog() = default;
    virtual void Write(const std::wstring& line);
};

// The service layer's own window timers; the default sets them on the layer's window.
class ITimerHost {
public:
    virtual ~ITimerHost() = default;
    virtual void SetTimer(HWND owner, UINT_PTR id, UINT ms) { ::SetTimer(owner, id, ms, nullptr); }
    virtual void KillTimer(HWND owner, UINT_PTR id) { ::KillTimer(owner, id); }
};

// Creates the objects of the COM servers the layer starts (CoCreateInstance by default).
using ServiceObjectFactory = std::function<HRESULT(const CLSID&, const IID&, void**)>;

struct ShellHooks {
    IClientConfig* config = nullptr;
    ITrayNotices* tray = nullptr;
    ISoundPlayer* sound = nullptr;
    IPrompts* prompts = nullptr;
    IShortMessageHost* messages = nullptr;
    IMainWindowHost* mainWindow = nullptr;
    IWordCapture* capture = nullptr;
    IAppLog* log = nullptr;
    ITimerHost* timers = nullptr;
    ServiceObjectFactory create;
};

// The hooks in use; members left null fall back to the headless defaults.
const ShellHooks& Shell();
// Installs hooks (null members: the defaults); returns the previous set.
ShellHooks SetShellHooks(const ShellHooks& hooks);

void AppLogWrite(const std::wstring& line);
// printf-style with the Windows meaning of %s.
void AppLogWriteF(const wchar_t* format, ...);

} // namespace shell
