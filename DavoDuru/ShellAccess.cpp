#include "ShellAccess.h"

#include "ShellHooks.h"
#include "win/program_folder.h"
#include "win/codepage.h"

#include <atomic>
#include <mutex>

namespace shell {

namespace {

std::mutex g_lock;
bool g_changeAccountMode = false;

std::wstring Folder()
{
    std::string f = vl::ProgramFolder();
    if (!f.empty() && f.back() == '/')
        f.pop_back();
    return vl::Utf8ToWide(f);
}

} // namespace

bool LoadConfig()
{
    return true;
}

std::wstring LogFolder()
{
    return Folder() + L"/log";
}

std::wstring SelectedThemePath()
{
    return Folder() + L"/skin/Default/theme.xml";
}

std::wstring RegisterUrl()
{
    return L"http://127.0.0.1/qz-website/page/qzuserregister/register.jsp";
}

std::wstring ForgetPasswordUrl()
{
    return L"http://127.0.0.1/qz-website/page/forgetpassword.jsp";
}

bool ChangeAccountMode()
{
    std::lock_guard lock(g_lock);
    return g_changeAccountMode;
}

void SetChangeAccountMode(bool on)
{
    std::lock_guard lock(g_lock);
    g_changeAccountMode = on;
}

std::wstring RestartProgramPath()
{
    return Folder() + L"/velmor-restart";
}

int CaptureMode()
{
    return 4;
}

bool LogOpen(const std::wstring&)
{
    return true;
}

void LogWriteA(const std::string& text)
{
    AppLogWrite(vl::Utf8ToWide(text));
}

void LogWrite(const std::wstring& text)
{
    AppLogWrite(text);
}

void LogClose() {}

} // namespace shell

namespace shell {

namespace {
std::atomic<bool> g_restart {false};
} // namespace

void SetRestartFlag(bool on)
{
    g_restart = on;
}

bool RestartFlag()
{
    return g_restart;
}

} // namespace shell
