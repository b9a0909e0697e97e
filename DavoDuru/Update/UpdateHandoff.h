// What the client and the outside updater exchange: the update folder, update.xml, the two
// message files, the command lines both ways, the updater channel (a Unix socket open only
// to this user) and the program's version.
#pragma once

#include "mfc/afx.h"

#include <atomic>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace shell {

namespace update {

// Messages of the update window.
constexpr UINT WM_UPDATER_NOTIFY = 0x501;
constexpr UINT WM_UPDATER_LAUNCHED = 0x502;
constexpr UINT WM_UPGRADE_CHECKED = 0x503;
constexpr UINT WM_DOWNLOAD_PROGRESS = 0x8100;
constexpr WPARAM kNotifyExit = 256;
constexpr WPARAM kNotifyShowMessage = 257;
constexpr WPARAM kNotifyNotNeeded = 258;

extern const wchar_t kUpdaterName[];      // "update.exe"
extern const wchar_t kMessageFile[];      // "_Update_Msg.Tmp"
extern const wchar_t kFinishFile[];       // "_Update_Finish_Msg.Tmp"
extern const wchar_t kStartedByUpdater[]; // "-update.exe"
extern const wchar_t kShowMessagePrefix[]; // "-update.exe msgshow|"

// The Windows version test the hand-off keys on: this system always writes the message file.
int IsWindows7OrLater();

// Chooses the folder the updater works in.
class CAdjustSystemInfo {
public:
    explicit CAdjustSystemInfo(std::wstring folder) : m_strFolder(std::move(folder)) {}
    virtual ~CAdjustSystemInfo() = default;
    // The given folder (or the program's when that is no folder), when a file can be made in it.
    virtual bool GetUpdateFolder(std::wstring& out);

protected:
    std::wstring m_strFolder;
};

// Falls back to the per-user data folder when the program folder cannot be written.
class CAdjustWin7Info : public CAdjustSystemInfo {
public:
    using CAdjustSystemInfo::CAdjustSystemInfo;
    bool GetUpdateFolder(std::wstring& out) override;
};

// The update folder for the program folder; empty when none can be written.
std::wstring ChooseUpdateFolder(const std::wstring& programFolder);

// LastUpdateTime of update.xml, else ReleaseTime, with every CR, LF and space removed;
// empty when the file cannot be read.
std::wstring ReadLastUpdateTime(const std::wstring& updateXml);

// The updater left a finished update: FinishState begins with "FINISH" and FinishTime is a
// date and time.
bool IsUpdateFinished(const std::wstring& updateFolder);
// "SHOW" for mode 0, "HIDE" for mode 1 into the finish file; other modes write nothing.
bool WriteShowInfo(const std::wstring& updateFolder, int mode);
// MainPath, RunCount (old + 1) and RunTime ("YYYY-MM-DD HH:MM:SS", local) into the message file.
bool WriteRunInfo(const std::wstring& updateFolder, const std::wstring& programFolder, std::time_t now);
// "YYYY-MM-DD HH:MM:SS" of a local time.
std::wstring FormatRunTime(std::time_t now);

// The updater's arguments: "-PATH" and the program folder, two arguments.
std::vector<std::wstring> UpdaterArguments(const std::wstring& programFolder);

// How the program was started, from its arguments joined by single spaces.
struct ClientStart {
    bool byUpdater = false;   // "-update.exe": no checks in this run
    bool showMessage = false; // "-update.exe msgshow|...": a balloon after 800 ms
    std::wstring message;
};
ClientStart ParseClientCommandLine(const std::wstring& commandLine);

// One message of the updater channel.
struct UpdaterMessage {
    enum Kind { None, Exit, ShowMessage, NotNeeded } kind = None;
    bool ask = false; // exit after asking the user
    std::wstring text;
};
// At most 1024 bytes are looked at, up to the first zero byte; the text is UTF-8.
UpdaterMessage ParseUpdaterMessage(const char* data, size_t size);

// The channel's socket: "update-pipe" in the per-user runtime folder; empty when that
// folder is not safely ours.
std::string UpdaterSocketPath();

// Only peers of this user may speak on the channel.
bool PeerAllowed(uid_t peer, uid_t self);

// Serves the updater channel on a thread of its own: one message per connection, handed to
// the update window as WM_UPDATER_NOTIFY (texts as a heap std::wstring the window frees).
class CUpdatePipeServer {
public:
    CUpdatePipeServer();
    ~CUpdatePipeServer();
    CUpdatePipeServer(const CUpdatePipeServer&) = delete;
    CUpdatePipeServer& operator=(const CUpdatePipeServer&) = delete;

    void SetWindow(HWND window) { m_hWnd.store(window); }
    // `path` empty: UpdaterSocketPath().
    bool Start(const std::string& path = {});
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    const std::string& Path() const { return m_path; }

private:
    void Serve();
    void HandleConnection(int fd);

    std::atomic<HWND> m_hWnd {nullptr};
    std::string m_path;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    bool m_closed = false;
    ino_t m_inode = 0;
    std::thread m_thread;
};

// The version of a program file: the compiled-in version for this program's own file.
class CExecImageVersion {
public:
    CExecImageVersion(const std::wstring& path, const std::wstring& key);
    std::wstring GetFileVersion() const;
    bool IsValid() const { return m_bValid; }

private:
    std::wstring m_strVersion;
    bool m_bValid = false;
};

// The program's version text.
std::wstring ProgramVersion();

} // namespace update

} // namespace shell
