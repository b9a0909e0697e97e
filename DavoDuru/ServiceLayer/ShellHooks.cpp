#include "ShellHooks.h"

#include "kxhelp/KXHelp.h"
#include "VLLogClient.h"
#include "com/runtime.h"
#include "win/format.h"
#include "win/program_folder.h"
#include "win/codepage.h"

#include "NormalTimeouter.h"

#include <cstdarg>
#include <mutex>

namespace shell {

// The main program logs through the log server as its first module.

std::wstring IClientConfig::GetLogPath()
{
    return vl::Utf8ToWide(vl::ProgramFolder()) + L"log/";
}

int IPrompts::MessageBox(const std::wstring& text, UINT type)
{
    AppLogWrite(L"[Velmor]MessageBox: " + text);
    return type == (MB_YESNO | MB_ICONWARNING) ? IDNO : IDOK;
}

void IPrompts::OpenUrl(const std::wstring& url)
{
    CHttpHelper::GotoURLByDefault(nullptr, url, 1);
}

void IShortMessageHost::Initialize()
{
    CNormalTimeouter::GetInstance()->Start();
}

bool IMainWindowHost::CheckNetworkAlive()
{
    return CSOperation::CheckNetworkAlive() != FALSE;
}

void IAppLog::Write(const std::wstring& line)
{
    VLWriteLog(L"%s", line.c_str());
}

namespace {

std::mutex g_hooksLock;
ShellHooks g_hooks;

IClientConfig g_config;
ITrayNotices g_tray;
ISoundPlayer g_sound;
IPrompts g_prompts;
IShortMessageHost g_messages;
IMainWindowHost g_mainWindow;
IWordCapture g_capture;
IAppLog g_log;
ITimerHost g_timers;

ShellHooks WithDefaults(ShellHooks h)
{
    if (!h.config)
        h.config = &g_config;
    if (!h.tray)
        h.tray = &g_tray;
    if (!h.sound)
        h.sound = &g_sound;
    if (!h.prompts)
        h.prompts = &g_prompts;
    if (!h.messages)
        h.messages = &g_messages;
    if (!h.mainWindow)
        h.mainWindow = &g_mainWindow;
    if (!h.capture)
        h.capture = &g_capture;
    if (!h.log)
        h.log = &g_log;
    if (!h.timers)
        h.timers = &g_timers;
    if (!h.create)
        h.create = [](const CLSID& clsid, const IID& iid, void** ppv) {
            return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv);
        };
    return h;
}

ShellHooks& Current()
{
    static bool initialised = [] {
        g_hooks = WithDefaults({});
        return true;
    }();
    (void)initialised;
    return g_hooks;
}

} // namespace

const ShellHooks& Shell()
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return Current();
}

ShellHooks SetShellHooks(const ShellHooks& hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    ShellHooks previous = Current();
    g_hooks = WithDefaults(hooks);
    return previous;
}

void AppLogWrite(const std::wstring& line)
{
    Shell().log->Write(line);
}

void AppLogWriteF(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring line = vl::VFormatW(format, args);
    va_end(args);
    AppLogWrite(line);
}

} // namespace shell

VL_LOG_CLIENT_MODULE(1)
