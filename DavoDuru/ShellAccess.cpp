#include "ShellAccess.h"

#include "AppLog.h"
#include "ClientConfig.h"

#include "win/codepage.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace shell {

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
    std::call_once(g_firstPaint, [] {
        const char* fd = std::getenv("VELMOR_FIRST_PAINT_FD");
        if (!fd || !*fd)
            return;
        const int n = std::atoi(fd);
        if (n <= 2)
            return;
        const char line[] = "painted\n";
        ssize_t written = ::write(n, line, sizeof line - 1);
        (void)written;
        ::close(n);
    });
}

} // namespace shell
