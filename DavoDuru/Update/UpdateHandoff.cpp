/*
 * Carries what the client and the updater program tell each other: small text files of titled
 * values in the update folder, command lines, and a local socket that takes messages from the same
 * user only. ChooseUpdateFolder finds a folder that can be written, and the file functions work on
 * the path they are given. CUpdatePipeServer runs one thread: Start opens the socket, Serve takes
 * connections one by one, and HandleConnection parses a message and posts it to the window. Stop
 * wakes and joins that thread, after which the same server cannot be started again.
 */
#include "UpdateHandoff.h"

#include "kxhelp/Markup.h"
#include "TitleValueFile.h"

#include "AppLog.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/process.h"
#include "win/program_folder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef VELMOR_UPDATE_VERSION
#define VELMOR_UPDATE_VERSION L"1.0.0"
#endif

namespace shell {

namespace update {

const wchar_t kUpdaterName[] = L"update.exe";
const wchar_t kMessageFile[] = L"_Update_Msg.Tmp";
const wchar_t kFinishFile[] = L"_Update_Finish_Msg.Tmp";
const wchar_t kStartedByUpdater[] = L"-update.exe";
const wchar_t kShowMessagePrefix[] = L"-update.exe msgshow|";

namespace {

constexpr size_t kMessageLimit = 1024;

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'/')
        return folder + name;
    return folder + L'/' + name;
}

// Whether a file can be made (and removed again) in the folder.
bool CanWriteIn(const std::wstring& folder, const std::wstring& probe)
{
    const std::string path = vl::WideToUtf8(Join(folder, probe));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

std::wstring PerUserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Only an absolute XDG_DATA_HOME is used; otherwise HOME=/home/x gives
    // /home/x/.local/share/velmor, and with neither set the result is empty.
    if (data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        return {};
    return vl::Utf8ToWide(base + "/velmor");
}

// A date and time as the updater writes it: "YYYY-MM-DD HH:MM:SS" or "YYYY/MM/DD H:M:S",
// the time part optional.
bool IsDateTime(const std::wstring& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    wchar_t sep1 = 0, sep2 = 0;
    std::wstring t = text;
    while (!t.empty() && iswspace(t.back()))
        t.pop_back();
    // The count of fields read tells the forms apart: 5 for a date alone, 8 with a full time. A
    // time without seconds gives 7 and is refused.
    int n = std::swscanf(t.c_str(), L"%d%lc%d%lc%d %d:%d:%d", &y, &sep1, &mo, &sep2, &d, &h, &mi, &s);
    if (n != 5 && n != 8)
        return false;
    if ((sep1 != L'-' && sep1 != L'/') || sep2 != sep1)
        return false;
    return y >= 1900 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0
        && mi < 60 && s >= 0 && s < 60;
}

} // namespace

int IsWindows7OrLater()
{
    // Constant here, so ChooseUpdateFolder takes the CAdjustWin7Info chooser.
    return 1;
}

bool CAdjustSystemInfo::GetUpdateFolder(std::wstring& out)
{
    out = m_strFolder;
    if (!vl::IsDirectory(out))
        out = vl::Utf8ToWide(vl::ExecutableFolder());
    while (out.size() > 1 && out.back() == L'/')
        out.pop_back();
    // The tried folder stays in out even when this is false, so callers go by the result;
    // CAdjustWin7Info then puts its own folder there.
    return CanWriteIn(out, L"update_tmp_.exe");
}

bool CAdjustWin7Info::GetUpdateFolder(std::wstring& out)
{
    if (CAdjustSystemInfo::GetUpdateFolder(out))
        return true;
    // No redirected copy of a write-protected folder here: the per-user data folder stands in.
    const std::wstring data = PerUserDataFolder();
    if (data.empty())
        return false;
    out = data;
    if (!vl::IsDirectory(out) && !vl::CreateDirectories(out))
        return false;
    return CanWriteIn(out, L"update_tmp_.exe");
}

std::wstring ChooseUpdateFolder(const std::wstring& programFolder)
{
    std::unique_ptr<CAdjustSystemInfo> chooser;
    if (IsWindows7OrLater())
        chooser = std::make_unique<CAdjustWin7Info>(programFolder);
    else
        chooser = std::make_unique<CAdjustSystemInfo>(programFolder);
    std::wstring folder;
    // An empty string is how callers learn that no folder can be written; the controller then
    // makes no update window.
    if (!chooser->GetUpdateFolder(folder))
        folder.clear();
    return folder;
}

std::wstring ReadLastUpdateTime(const std::wstring& updateXml)
{
    CMarkup xml;
    std::wstring text;
    if (xml.Load(updateXml) && xml.FindElem(L"updateload")) {
        xml.IntoElem();
        std::wstring release, last;
        if (xml.FindElem(L"ReleaseTime"))
            release = xml.GetData();
        if (xml.FindElem(L"LastUpdateTime"))
            last = xml.GetData();
        // The last update wins over the release time. Spaces and line ends are then dropped, so
        // "YYYY-MM-DD HH:MM:SS" comes out as "YYYY-MM-DDHH:MM:SS".
        text = !last.empty() ? last : release;
        xml.OutOfElem();
    }
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n' && c != L' ')
            out += c;
    return out;
}

bool IsUpdateFinished(const std::wstring& updateFolder)
{
    const std::wstring path = Join(updateFolder, kFinishFile);
    // Tested first because CTitleValueFile::Open creates a missing file.
    if (!vl::FileExists(path))
        return false;
    CTitleValueFile file;
    if (!file.Open(path))
        return false;
    std::wstring time, state;
    file.GetValue(L"FinishTime", time);
    file.GetValue(L"FinishState", state);
    // Both values must hold: a state beginning with FINISH and a time that IsDateTime accepts. An
    // empty value fails either test.
    return state.rfind(L"FINISH", 0) == 0 && IsDateTime(time);
}

bool WriteShowInfo(const std::wstring& updateFolder, int mode)
{
    // Any other mode is refused before the file is opened, and so before it could be created.
    if (mode != 0 && mode != 1)
        return false;
    CTitleValueFile file;
    if (!file.Open(Join(updateFolder, kFinishFile)))
        return false;
    return file.SetValue(L"ShowInfo", mode == 0 ? L"SHOW" : L"HIDE");
}

std::wstring FormatRunTime(std::time_t now)
{
    std::tm local {};
    localtime_r(&now, &local);
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool WriteRunInfo(const std::wstring& updateFolder, const std::wstring& programFolder, std::time_t now)
{
    CTitleValueFile file;
    if (!file.Open(Join(updateFolder, kMessageFile)))
        return false;
    std::wstring main = programFolder;
    while (main.size() > 1 && main.back() == L'/')
        main.pop_back();
    // GetIntValue leaves count alone when there is no value, so a first run writes 1.
    int count = 0;
    file.GetIntValue(L"RunCount", count);
    bool ok = file.SetValue(L"MainPath", main);
    // The call stands before && ok, so each value is written even if an earlier one failed, while
    // the result still reports the failure.
    ok = file.SetIntValue(L"RunCount", count + 1) && ok;
    ok = file.SetValue(L"RunTime", FormatRunTime(now)) && ok;
    return ok;
}

std::vector<std::wstring> UpdaterArguments(const std::wstring& programFolder)
{
    std::wstring folder = programFolder;
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return {L"-PATH", folder};
}

ClientStart ParseClientCommandLine(const std::wstring& commandLine)
{
    ClientStart start;
    if (commandLine.rfind(kStartedByUpdater, 0) != 0)
        return start;
    start.byUpdater = true;
    const std::wstring prefix = kShowMessagePrefix;
    // "-update.exe msgshow|Done" gives the message "Done"; "-update.exe" alone sets byUpdater
    // only.
    if (commandLine.rfind(prefix, 0) == 0) {
        start.showMessage = true;
        start.message = commandLine.substr(prefix.size());
    }
    return start;
}

UpdaterMessage ParseUpdaterMessage(const char* data, size_t size)
{
    UpdaterMessage message;
    size = std::min(size, kMessageLimit);
    const size_t end = std::find(data, data + size, '\0') - data;
    const std::wstring text = vl::Utf8ToWide(std::string_view(data, end));
    // The exit request is looked for first, beginning at positions 11 to 19.
    for (size_t at = 11; at <= 19 && at < text.size(); ++at) {
        // With "exit" at position 12, ask depends on position 16 being '?'. The bounds test covers
        // text that ends right after "exit".
        if (text.compare(at, 4, L"exit") == 0) {
            message.kind = UpdaterMessage::Exit;
            message.ask = at + 4 < text.size() && text[at + 4] == L'?';
            return message;
        }
    }
    // The words matched below take 14 characters and a separator one more, so
    // "update|showmsg|Hello" yields "Hello".
    auto rest = [&]() { return text.size() > 15 ? text.substr(15) : std::wstring(); };
    if (text.rfind(L"update|showmsg", 0) == 0) {
        message.kind = UpdaterMessage::ShowMessage;
        message.text = rest();
    } else if (text.rfind(L"update|notneed", 0) == 0) {
        message.kind = UpdaterMessage::NotNeeded;
        message.text = rest();
    }
    return message;
}

std::string UpdaterSocketPath()
{
    const std::string folder = vl::RuntimeFolder();
    // No slash is added, so the runtime folder has to end with one. An empty result makes Start
    // fail with a log line.
    return folder.empty() ? std::string() : folder + "update-pipe";
}

bool PeerAllowed(uid_t peer, uid_t self)
{
    return peer == self;
}

CUpdatePipeServer::CUpdatePipeServer() = default;

CUpdatePipeServer::~CUpdatePipeServer()
{
    Stop();
}

bool CUpdatePipeServer::Start(const std::string& path)
{
    if (m_closed || m_thread.joinable())
        return false;
    m_path = path.empty() ? UpdaterSocketPath() : path;
    sockaddr_un address {};
    // The path and its ending zero must fit sun_path, 108 bytes on Linux, so 107 characters are
    // the most.
    if (m_path.empty() || m_path.size() >= sizeof(address.sun_path)) {
        AppLogWrite(L"升级通道: 没有可用的运行目录");
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    ::unlink(m_path.c_str());
    // The mask gives the socket mode 0600 from the moment bind creates it. It belongs to the whole
    // process, so it is put back at once.
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(old);
    if (!bound || ::chmod(m_path.c_str(), 0600) != 0 || ::listen(m_listen, 4) != 0
        || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        AppLogWriteF(L"升级通道: 无法建立 (%d)", errno);
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    struct stat info {};
    // Kept so that Serve can tell at its end whether the path still names this socket.
    if (::stat(m_path.c_str(), &info) == 0)
        m_inode = info.st_ino;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CUpdatePipeServer::Stop()
{
    // The byte wakes the endless poll in Serve. The pipe is closed after the join, since the
    // thread polls it until then. Closed ends become -1, so a second Stop, as from the destructor,
    // does nothing.
    if (m_thread.joinable()) {
        char one = 1;
        (void)!::write(m_stop[1], &one, 1);
        m_thread.join();
    }
    for (int& fd : m_stop)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void CUpdatePipeServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        HandleConnection(fd);
        ::close(fd);
    }
    ::close(m_listen);
    m_listen = -1;
    // Only our own socket goes: a client started meanwhile may have made a new one there.
    struct stat info {};
    if (::stat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode)
        ::unlink(m_path.c_str());
    m_closed = true;
}

void CUpdatePipeServer::HandleConnection(int fd)
{
    ucred peer {};
    socklen_t length = sizeof(peer);
    // The kernel supplies the peer's user id, so the sender cannot state a false one. Nothing is
    // read before this test.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !PeerAllowed(peer.uid, ::getuid())) {
        AppLogWriteF(L"升级通道: 拒绝用户 %d 的连接", int(peer.uid));
        return;
    }
    char buffer[kMessageLimit] = {};
    size_t used = 0;
    // One message per connection: up to 1024 bytes, ended by a zero byte or the end of the data.
    while (used < kMessageLimit) {
        pollfd p {fd, POLLIN, 0};
        // A sender silent for 1 s is cut off, since Serve takes no other connection meanwhile;
        // what has arrived by then is still parsed.
        if (::poll(&p, 1, 1000) <= 0)
            break;
        ssize_t n = ::read(fd, buffer + used, kMessageLimit - used);
        if (n <= 0)
            break;
        if (std::memchr(buffer + used, 0, size_t(n))) {
            used += size_t(n);
            break;
        }
        used += size_t(n);
    }
    if (used == 0)
        return;
    const UpdaterMessage message = ParseUpdaterMessage(buffer, used);
    // Read once, as the main thread may clear it at any time; without a window the message is
    // dropped.
    HWND window = m_hWnd.load();
    if (!window)
        return;
    switch (message.kind) {
    case UpdaterMessage::Exit:
        ::PostMessage(window, WM_UPDATER_NOTIFY, kNotifyExit, message.ask ? 1 : 0);
        break;
    case UpdaterMessage::ShowMessage:
    case UpdaterMessage::NotNeeded: {
        auto* text = new std::wstring(message.text);
        const WPARAM what = message.kind == UpdaterMessage::ShowMessage ? kNotifyShowMessage : kNotifyNotNeeded;
        // After a successful post the window owns the string and frees it in OnUpdaterNotify;
        // after a failed one it is still ours.
        if (!::PostMessage(window, WM_UPDATER_NOTIFY, what, reinterpret_cast<LPARAM>(text)))
            delete text;
        break;
    }
    case UpdaterMessage::None:
        break;
    }
}

CExecImageVersion::CExecImageVersion(const std::wstring& path, const std::wstring&)
{
    // Programs carry no version resource here: the program's own file answers with the
    // version it was built as, any other file with nothing.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    // Links in the given path are resolved, so a link to this program matches too.
    const auto file = std::filesystem::weakly_canonical(vl::ToPath(path), error);
    if (!error && file == self) {
        m_strVersion = VELMOR_UPDATE_VERSION;
        m_bValid = true;
    }
}

std::wstring CExecImageVersion::GetFileVersion() const
{
    return m_bValid ? m_strVersion : std::wstring();
}

std::wstring ProgramVersion()
{
    return VELMOR_UPDATE_VERSION;
}

} // namespace update

} // namespace shell
