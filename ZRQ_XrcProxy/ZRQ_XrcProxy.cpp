// The library's exports: start-up of the access objects, the single call-control object,
// and the end of the library's log.

#include "CallCtrl.h"
#include "ProcCtrl.h"
#include "XrcLog.h"

#include "com/runtime.h"
#include "win/codepage.h"
#include "win/debug.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <cstdlib>

namespace {

// One call-control object for the life of the library; destroyed when it is unloaded,
// which releases the access objects.
xrc::CProcCtrl& TheCallCtrl()
{
    static xrc::CProcCtrl ctrl;
    return ctrl;
}

// Both 15000 ms waits can be shortened for tests with VELMOR_XRC_WAIT_MS.
xrc::XrcSettings SettingsFromEnvironment()
{
    xrc::XrcSettings settings;
    if (const char* text = std::getenv("VELMOR_XRC_WAIT_MS")) {
        long ms = std::strtol(text, nullptr, 10);
        if (ms > 0 && ms <= 15000)
            settings.answerWaitMs = settings.linkWaitMs = DWORD(ms);
    }
    return settings;
}

} // namespace

extern "C" VL_EXPORT int IDllInit()
{
    // A crash leaves its dump in the program's log folder, never in whatever the current
    // directory happens to be. The access client's log folder is made here too: it writes
    // nothing into a folder that does not exist.
    const std::string logFolder = vl::ProgramFolder() + "log";
    vl::CreateDirectories(vl::Utf8ToWide(logFolder));
    vl::CreateDirectories(vl::Utf8ToWide(vl::ProgramFolder() + "access"));
    vl::InstallCrashHandler(vl::Utf8ToWide(logFolder + "/ZRQ_XrcProxy.dmp"), "ZRQ_XrcProxy");
    CoInitialize(nullptr);
    xrc::ResumeProcessLog();
    xrc::CProcCtrl& ctrl = TheCallCtrl();
    ctrl.SetSettings(SettingsFromEnvironment());
    return ctrl.InitAccess();
}

extern "C" VL_EXPORT int IGetCallCtrlObj(ICallCtrl** ppCtrl)
{
    if (ppCtrl)
        *ppCtrl = &TheCallCtrl();
    return 0;
}

extern "C" VL_EXPORT int IDllRelease()
{
    xrc::ReleaseProcessLog();
    return 0;
}
