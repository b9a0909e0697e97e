/*
 * Passes configuration and log calls on to the CClientConfig and CAppLog singletons and the AppLog
 * functions, and holds a little process-wide state of its own: the restart flag and the mark that
 * the first paint was reported. LoadConfig has to run first, because the log folder and both theme
 * paths come from the configuration. ApplyStartupTheme gets its loader and its message box as
 * callbacks, so it only decides the order of the attempts and logs the failures.
 */
#include "ShellAccess.h"

#include "AppLog.h"
#include "ClientConfig.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace shell {

namespace {

// The codes the start-up failure names: the file is not there, or it is but cannot be read.
constexpr int kThemeMissing = 2;
constexpr int kThemeUnreadable = 13;

} // namespace

bool LoadConfig()
{
    return CClientConfig::Instance().Load();
}

std::wstring LogFolder()
{
    return CClientConfig::Instance().GetLogPath();
}

std::wstring SelectedThemePath()
{
    return CClientConfig::Instance().GetSelectedThemePath();
}

std::wstring InstalledThemePath()
{
    return CClientConfig::Instance().GetInstalledThemePath();
}

bool ApplyStartupTheme(const std::wstring& selected, const std::wstring& installed,
    const std::function<bool(const std::wstring&)>& apply, const std::function<void(const std::wstring&)>& tell)
{
    // An empty selection is never passed to apply; it goes straight to the fallback and is logged
    // as not selected.
    if (!selected.empty() && apply(selected))
        return true;
    // Without a skin every window draws with the theme's colours missing, white on white: the
    // program's own skin takes the place of one that cannot be read.
    LogWrite(vl::FormatW(L"皮肤 %ls 无法读取，改用程序自带的皮肤 %ls", selected.empty() ? L"(未选择)" : selected.c_str(),
        installed.c_str()));
    // When both paths are the same, the skin that just failed is not tried a second time.
    if (installed != selected && apply(installed))
        return true;
    // A file that exists but was refused gives 13, an absent one gives 2.
    const int code = vl::FileExists(installed) ? kThemeUnreadable : kThemeMissing;
    LogWrite(vl::FormatW(L"程序自带的皮肤 %ls 无法读取，错误码 %d，程序退出", installed.c_str(), code));
    tell(vl::FormatW(L"无法读取界面皮肤文件：\n%ls\n错误码 %d。请重新安装Velmor。", installed.c_str(), code));
    return false;
}

std::wstring RegisterUrl()
{
    return CClientConfig::Instance().GetRegisterUrl();
}

std::wstring ForgetPasswordUrl()
{
    return CClientConfig::Instance().GetForgetPasswordUrl();
}

bool ChangeAccountMode()
{
    return CClientConfig::Instance().m_bChangeAccountMode;
}

void SetChangeAccountMode(bool on)
{
    CClientConfig::Instance().SetChangeAccountMode(on);
}

std::wstring RestartProgramPath()
{
    return CClientConfig::Instance().m_strRestartExePath;
}

int CaptureMode()
{
    return CClientConfig::Instance().GetCaptureMode();
}

bool LogOpen(const std::wstring& folder)
{
    return AppLogOpen(folder);
}

void LogWriteA(const std::string& text)
{
    AppLogWriteA(text);
}

void LogWrite(const std::wstring& text)
{
    CAppLog::Instance().WriteW(text);
}

void LogClose()
{
    AppLogClose();
}

namespace {
// Atomic, so one thread may set it and another read it without a lock.
std::atomic<bool> g_restart {false};
std::once_flag g_firstPaint;
} // namespace

void SetRestartFlag(bool on)
{
    g_restart = on;
}

bool RestartFlag()
{
    return g_restart;
}

void ReportFirstPaint()
{
    // The early returns use up the once-flag too, so the variable is looked at on the first call
    // only.
    std::call_once(g_firstPaint, [] {
        const char* fd = std::getenv("VELMOR_FIRST_PAINT_FD");
        if (!fd || !*fd)
            return;
        const int n = std::atoi(fd);
        // atoi gives 0 for text without a number, so this refuses such text along with the
        // standard descriptors 0 to 2.
        if (n <= 2)
            return;
        const char line[] = "painted\n";
        // sizeof counts the closing null: 9 - 1 sends the 8 bytes of the line.
        ssize_t written = ::write(n, line, sizeof line - 1);
        (void)written;
        ::close(n);
    });
}

} // namespace shell
