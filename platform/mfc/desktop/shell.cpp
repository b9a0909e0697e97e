// ShellExecute and the special folders. Outside programs start from an argument vector;
// nothing here builds a shell command line.

#include <QDir>
#include <QStandardPaths>

#include "com/hresult.h"
#include "mfc/desktop.h"
#include "mfc/desktop/desktop_internal.h"
#include "mfc/shellapi.h"
#include "win/codepage.h"
#include "win/process.h"

#include <climits>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vl::mfc::desktop {

namespace {

// Opens files, web addresses and mails in outside programs, and maps CSIDL folder numbers to home
// and XDG paths. ShellExecuteW sorts a request by its scheme: no scheme goes to OpenLocal, http
// and https go to xdg-open, mailto goes through MailArgv to xdg-email. These routes end in Launch,
// which hands the argument vector to the launcher set by SetLauncher or, with none set, starts the
// process itself. That launcher is the shared state here, and it is read and replaced only under
// this lock. The folder calls at the end stand apart from all this.
std::mutex& LauncherLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

Launcher& CurrentLauncher()
{
    // Allocated once and never deleted, so a call made while static objects are being destroyed
    // still finds a live launcher. It starts out empty, which Launch reads as "spawn the process".
    static auto* launcher = new Launcher();
    return *launcher;
}

// True means only that the process was started; its exit code is not looked at. The detached
// thread waits for the child so that it does not stay behind as a zombie.
bool SpawnAndReap(const std::vector<std::wstring>& argv)
{
    const pid_t pid = vl::StartProcess(argv);
    if (pid < 0)
        return false;
    // Openers may stay until the browser or mailer is up; nobody waits for them.
    std::thread([pid] { vl::WaitProcess(pid, INFINITE); }).detach();
    return true;
}

} // namespace

// Swaps under the lock and returns the former launcher, so a caller can put it back later. Passing
// an empty one restores real spawning.
Launcher SetLauncher(Launcher launcher)
{
    std::lock_guard guard(LauncherLock());
    Launcher previous = std::move(CurrentLauncher());
    CurrentLauncher() = std::move(launcher);
    return previous;
}

bool Launch(const std::vector<std::wstring>& argv)
{
    // The launcher is copied under the lock and called after it is released. Called with the lock
    // held, a launcher that itself used Launch or SetLauncher would deadlock, and a slow one would
    // block other threads.
    Launcher launcher;
    {
        std::lock_guard guard(LauncherLock());
        launcher = CurrentLauncher();
    }
    return launcher ? launcher(argv) : SpawnAndReap(argv);
}

} // namespace vl::mfc::desktop

namespace {

// Callers tell success by a value above 32, as ShellExecuteExW does below; the exact number
// carries no further meaning.
constexpr INT_PTR kShellOk = 42;

HINSTANCE ShellResult(INT_PTR code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

bool HasControlCharacters(std::wstring_view text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// "scheme:" at the start (letters, digits, + - . after a first letter), lower-cased;
// empty when the text does not start with one. One letter followed by ':' reads as a
// Windows drive, not a scheme.
std::wstring SchemeOf(std::wstring_view text)
{
    size_t colon = text.find(L':');
    // A colon at index 1, as in "C:\x", gives no scheme, and neither does a leading colon;
    // ShellExecuteW then treats the text as a local file.
    if (colon == std::wstring_view::npos || colon < 2 || !std::iswalpha(wint_t(text[0])))
        return {};
    std::wstring scheme;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = text[i];
        // One unfit character rejects the whole prefix, so "dir/a:b" stays a file name because of
        // the slash. The test against 0x7F is needed since iswalnum may accept letters outside
        // ASCII.
        if (!(std::iswalnum(wint_t(c)) || c == L'+' || c == L'-' || c == L'.') || c > 0x7F)
            return {};
        scheme += wchar_t(std::towlower(wint_t(c)));
    }
    return scheme;
}

// Arguments of a Windows-style parameter line: blanks separate them, double quotes group
// (a quote is taken literally after a backslash). No shell ever reads it.
std::vector<std::wstring> SplitParameters(std::wstring_view line)
{
    std::vector<std::wstring> args;
    std::wstring current;
    bool inQuotes = false;
    // Tells an empty argument from no argument: "" in quotes sets it and yields an empty string,
    // while a run of blanks leaves it false and adds nothing.
    bool any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        wchar_t c = line[i];
        // Only a backslash directly before a quote is special; others are kept, so C:\x passes
        // unchanged. The line a "b c" \"d gives three arguments: a, then b c, then "d.
        if (c == L'\\' && i + 1 < line.size() && line[i + 1] == L'"') {
            current += L'"';
            any = true;
            ++i;
        } else if (c == L'"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (!inQuotes && (c == L' ' || c == L'\t')) {
            if (any)
                args.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // argument is collected.
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args.push_back(std::move(current));
    return args;
}

// Runs an executable file with the split parameters, and hands other regular files and folders to
// xdg-open, where the parameters are ignored. Returns kShellOk or an SE_ERR code.
INT_PTR OpenLocal(std::wstring_view file, LPCWSTR parameters, LPCWSTR directory)
{
    std::string path = vl::WideToUtf8(file);
    if (!path.empty() && path[0] != '/' && directory && *directory)
        path = vl::WideToUtf8(directory) + "/" + path;
    char resolved[PATH_MAX];
    // Resolves links and makes the path absolute, and fails if the target does not exist. As the
    // result starts with a slash, xdg-open cannot take a file name such as "-x" for an option.
    if (!::realpath(path.c_str(), resolved)) {
        // A missing folder on the way reads as "path not found", a missing last part as
        // "file not found".
        std::string parent = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
        struct stat st {};
        // The parent is empty for a bare name and for a name directly under the root, such as
        // "/x"; both report "file not found".
        if (!parent.empty() && ::stat(parent.c_str(), &st) != 0)
            return SE_ERR_PNF;
        return SE_ERR_FNF;
    }
    struct stat st {};
    if (::stat(resolved, &st) != 0)
        return SE_ERR_FNF;
    const std::wstring canonical = vl::Utf8ToWide(resolved);
    std::vector<std::wstring> argv;
    // The regular-file test matters because folders usually carry the execute bit too, and must go
    // to xdg-open instead.
    if (S_ISREG(st.st_mode) && ::access(resolved, X_OK) == 0) {
        argv.push_back(canonical);
        for (auto& a : SplitParameters(parameters ? parameters : L""))
            argv.push_back(std::move(a));
    } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        argv = {L"xdg-open", canonical};
    } else {
        return SE_ERR_ACCESSDENIED;
    }
    return vl::mfc::desktop::Launch(argv) ? kShellOk : SE_ERR_NOASSOC;
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT)
{
    if (!lpFile || !*lpFile)
        return ShellResult(SE_ERR_FNF);
    std::wstring verb = lpOperation ? lpOperation : L"";
    for (auto& c : verb)
        c = wchar_t(std::towlower(wint_t(c)));
    // A null or empty verb counts as "open". Case was folded above, so "Open" passes as well.
    if (!verb.empty() && verb != L"open" && verb != L"explore") {
        qWarning("window layer: ShellExecute: only \"open\" is done here");
        return ShellResult(SE_ERR_NOASSOC);
    }
    std::wstring_view file = lpFile;
    if (HasControlCharacters(file)) {
        qWarning("window layer: ShellExecute: a name with control characters was refused");
        return ShellResult(SE_ERR_FNF);
    }
    const std::wstring scheme = SchemeOf(file);
    if (scheme.empty())
        return ShellResult(OpenLocal(file, lpParameters, lpDirectory));
    if (scheme == L"http" || scheme == L"https") {
        // An address names a host: "http:" alone or "http:///x" is no address.
        const size_t hostAt = scheme.size() + 3;
        if (file.substr(scheme.size(), 3) != L"://" || file.size() <= hostAt || file[hostAt] == L'/')
            return ShellResult(SE_ERR_FNF);
        return ShellResult(vl::mfc::desktop::Launch({L"xdg-open", std::wstring(file)}) ? kShellOk : SE_ERR_NOASSOC);
    }
    if (scheme == L"mailto") {
        // Checked ahead of OpenMail to keep two failures apart: an address without a recipient
        // gives SE_ERR_FNF, a mailer that does not start gives SE_ERR_NOASSOC.
        if (vl::mfc::MailArgv(file).empty())
            return ShellResult(SE_ERR_FNF);
        return ShellResult(vl::mfc::OpenMail(file) ? kShellOk : SE_ERR_NOASSOC);
    }
    // The scheme is named (it tells what a page tried) but not the whole address.
    qWarning("window layer: ShellExecute: the scheme \"%s\" is not opened", vl::WideToUtf8(scheme).c_str());
    return ShellResult(SE_ERR_NOASSOC);
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info)
{
    if (!info)
        return FALSE;
    HINSTANCE r = ShellExecuteW(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                info->nShow);
    info->hInstApp = r;
    // No process handle is passed on, so a caller has nothing to wait on or close.
    info->hProcess = nullptr;
    return reinterpret_cast<INT_PTR>(r) > 32 ? TRUE : FALSE;
}

// --- a new mail ------------------------------------------------------------------------------------

namespace vl::mfc {

namespace {

// Takes the text after "mailto:", which must not be empty. Anything before the "?" counts as a
// recipient; otherwise a to, cc or bcc field with a value is needed. So "?subject=x&cc=a@b" passes
// on its second field, and "?to=" fails.
bool NamesRecipient(std::wstring_view rest)
{
    const size_t query = rest.find(L'?');
    if (query != 0)
        return true;
    std::wstring_view fields = rest.substr(1);
    while (!fields.empty()) {
        const size_t amp = fields.find(L'&');
        const std::wstring_view field = fields.substr(0, amp);
        const size_t eq = field.find(L'=');
        if (eq != std::wstring_view::npos && eq + 1 < field.size()) {
            std::wstring name(field.substr(0, eq));
            for (auto& c : name)
                c = wchar_t(std::towlower(wint_t(c)));
            if (name == L"to" || name == L"cc" || name == L"bcc")
                return true;
        }
        if (amp == std::wstring_view::npos)
            break;
        fields.remove_prefix(amp + 1);
    }
    return false;
}

} // namespace

// Builds the xdg-email argument vector, or returns an empty one when the text is refused. OpenMail
// and StartMail both rely on it. An embedded zero is refused because a process argument ends at
// the first zero.
std::vector<std::wstring> MailArgv(std::wstring_view mailto)
{
    constexpr std::wstring_view kScheme = L"mailto:";
    if (mailto.size() <= kScheme.size() || mailto.find(L'\0') != std::wstring_view::npos)
        return {};
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (wchar_t(std::towlower(wint_t(mailto[i]))) != kScheme[i])
            return {};
    }
    if (!NamesRecipient(mailto.substr(kScheme.size())))
        return {};
    return {L"xdg-email", std::wstring(mailto)};
}

bool OpenMail(std::wstring_view mailto)
{
    const std::vector<std::wstring> argv = MailArgv(mailto);
    if (argv.empty()) {
        qWarning("window layer: a mail hand-off without a mailto: recipient was refused");
        return false;
    }
    return desktop::Launch(argv);
}

// Unlike OpenMail this goes straight to StartProcess, so a launcher set with SetLauncher is not
// asked. The process id goes to the caller and no thread here waits for it; -1 means the address
// was refused.
pid_t StartMail(std::wstring_view mailto)
{
    const std::vector<std::wstring> argv = MailArgv(mailto);
    if (argv.empty()) {
        qWarning("window layer: a mail hand-off without a mailto: recipient was refused");
        return -1;
    }
    return vl::StartProcess(argv);
}

} // namespace vl::mfc

// --- special folders ------------------------------------------------------------------------------

namespace {

QString EnvFolder(const char* name, const QString& fallbackUnderHome)
{
    // A variable that is unset, empty or relative is passed over. With home /home/u and no
    // XDG_CACHE_HOME the result is /home/u/.cache.
    if (const char* v = std::getenv(name); v && *v == '/')
        return QString::fromUtf8(v);
    return QDir::homePath() + "/" + fallbackUnderHome;
}

// Empty for a CSIDL that has no folder here.
QString FolderOf(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case CSIDL_TEMPLATES:
        return QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation);
    case CSIDL_PROFILE:
        return QDir::homePath();
    case CSIDL_APPDATA:
        return EnvFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        return EnvFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_INTERNET_CACHE:
        return EnvFolder("XDG_CACHE_HOME", ".cache");
    case CSIDL_STARTUP:
        return EnvFolder("XDG_CONFIG_HOME", ".config") + "/autostart";
    case CSIDL_FONTS:
        return EnvFolder("XDG_DATA_HOME", ".local/share") + "/fonts";
    case CSIDL_PROGRAMS:
        return EnvFolder("XDG_DATA_HOME", ".local/share") + "/applications";
    case CSIDL_RECENT:
        return EnvFolder("XDG_DATA_HOME", ".local/share") + "/recently-used";
    case CSIDL_FAVORITES:
        return EnvFolder("XDG_DATA_HOME", ".local/share") + "/favorites";
    default:
        return {};
    }
}

} // namespace

// The buffer must hold MAX_PATH characters. S_OK means the folder exists or was just created;
// S_FALSE means it does not exist, though its path is still written.
HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath)
{
    if (!pszPath)
        return E_INVALIDARG;
    pszPath[0] = 0;
    // The flag bits are removed only for the lookup; csidl keeps them for the create test further
    // down.
    QString folder = FolderOf(csidl & ~CSIDL_FLAG_MASK);
    if (folder.isEmpty())
        return E_INVALIDARG;
    folder = QDir::cleanPath(folder);
    const std::wstring wide = folder.toStdWString();
    // Equality is refused too, because the closing zero needs one more place. The buffer then
    // holds the empty string set above.
    if (wide.size() >= MAX_PATH)
        return E_FAIL;
    wide.copy(pszPath, wide.size());
    pszPath[wide.size()] = 0;
    if (QDir(folder).exists())
        return S_OK;
    if ((csidl & CSIDL_FLAG_CREATE) && QDir().mkpath(folder))
        return S_OK;
    return S_FALSE;
}

BOOL SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate)
{
    // S_FALSE becomes FALSE here, so a missing folder counts as failure even though its path is in
    // the buffer.
    return SHGetFolderPathW(hwnd, csidl | (fCreate ? CSIDL_FLAG_CREATE : 0), nullptr, 0, pszPath) == S_OK ? TRUE
                                                                                                        : FALSE;
}
