// The word-capture program. COM starts it with "-Embedding" for the main program's object;
// "/regserver" and "/unregserver" write and remove its registration. Anything else ends it.
#include "GetWordEngine.h"

#include "com/guid.h"
#include "com/local_server.h"
#include "com/registry.h"
#include "win/codepage.h"
#include "win/debug.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <cstdio>
#include <cwctype>
#include <string>

namespace {

// After the last object is released the program serves on this long, then pauses before it
// ends.
constexpr int kIdleShutdownMs = 5000;
constexpr DWORD kPauseBeforeExitMs = 1000;

std::wstring ClassKey()
{
    return L"CLSID\\" + vl::com::GuidToString(CLSID_GetWordEngine);
}

// Gathers the class, ProgID, AppID and type library entries in one batch. The outcome of Commit
// becomes the exit code: 0 for success, 1 for failure.
int Register()
{
    const std::wstring program = vl::Utf8ToWide(vl::ExecutableFolder()) + L"VLPlatform";
    const vl::atl::RegInfo info = CGetWordEngine::GetRegInfo();
    const std::wstring clsid = vl::com::GuidToString(CLSID_GetWordEngine);
    const std::wstring appId = vl::com::GuidToString(APPID_VLPlatform);
    const std::wstring lib = vl::com::GuidToString(LIBID_VLPlatformLib);
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    const std::wstring key = ClassKey();
    hkcr.SetString(key, L"", info.description);
    hkcr.SetString(key, L"AppID", appId);
    hkcr.SetString(key + L"\\LocalServer32", L"", program);
    hkcr.SetString(key + L"\\Programmable", L"", L"");
    hkcr.SetString(key + L"\\ProgID", L"", info.progId);
    hkcr.SetString(key + L"\\VersionIndependentProgID", L"", info.viProgId);
    hkcr.SetString(key + L"\\TypeLib", L"", lib);
    hkcr.SetString(info.progId, L"", info.description);
    // The names lead back to the class id: a client that knows only a ProgID finds the CLSID here,
    // and CurVer leads from the version-independent name to the versioned one.
    hkcr.SetString(std::wstring(info.progId) + L"\\CLSID", L"", clsid);
    hkcr.SetString(info.viProgId, L"", info.description);
    hkcr.SetString(std::wstring(info.viProgId) + L"\\CLSID", L"", clsid);
    hkcr.SetString(std::wstring(info.viProgId) + L"\\CurVer", L"", info.progId);
    hkcr.SetString(L"AppID\\" + appId, L"", info.appIdName);
    hkcr.SetString(L"AppID\\VLPlatform.EXE", L"AppID", appId);
    hkcr.SetString(L"TypeLib\\" + lib + L"\\1.0", L"", L"VLPlatformLib");
    hkcr.SetString(L"TypeLib\\" + lib + L"\\1.0\\0\\linux", L"", program);
    return hkcr.Commit() ? 0 : 1;
}

// Mirrors Register: both take the names from GetRegInfo and the class key from ClassKey, so what
// one writes the other finds again. Deleting a tree takes subkeys such as LocalServer32 and ProgID
// with it.
int Unregister()
{
    const vl::atl::RegInfo info = CGetWordEngine::GetRegInfo();
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    hkcr.DeleteTree(ClassKey());
    hkcr.DeleteTree(info.progId);
    hkcr.DeleteTree(info.viProgId);
    hkcr.DeleteTree(L"AppID\\" + vl::com::GuidToString(APPID_VLPlatform));
    hkcr.DeleteTree(L"AppID\\VLPlatform.EXE");
    hkcr.DeleteTree(L"TypeLib\\" + vl::com::GuidToString(LIBID_VLPlatformLib));
    return hkcr.Commit() ? 0 : 1;
}

int Serve()
{
    CoInitialize(nullptr);
    auto* factory = new vl::atl::ClassFactory(&CGetWordEngine::CreateInstance);
    // This reference keeps the factory alive until the Release after CoRevokeClassObject, whatever
    // the registration holds.
    factory->AddRef();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_GetWordEngine, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // The stub has to be known before serving starts, as it unpacks the incoming calls on
    // IGetWordEngine.
    RegisterGetWordEngineStub();
    const int result = vl::com::ServeLocalServer(kIdleShutdownMs);
    // Shutdown runs in reverse: the class is withdrawn, then the factory is released, and COM is
    // closed last.
    CoRevokeClassObject(cookie);
    factory->Release();
    CoUninitialize();
    ::Sleep(kPauseBeforeExitMs);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    ::OutputDebugStringW(L"启动VLPlatform.");
    if (argc < 2)
        return 0;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // The arguments are compared as one line, so a switch counts only when it stands alone:
        // "/regserver x" matches nothing and the program ends with 0.
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // Reached with a single empty argument; two empty ones already make a line of one space.
    if (line.empty()) {
        // Without a window of its own the program tells the user on its error stream.
        std::fprintf(stderr, "%s: %s\n", "Velmor平台中间件", "错误的运行方式。");
        ::OutputDebugStringW(L"错误的运行方式。");
        return 0;
    }
    std::wstring command = vl::Utf8ToWide(line);
    // COM passes "-Embedding"; lower case makes it equal to the "-embedding" tested below.
    for (auto& c : command)
        c = wchar_t(std::towlower(wint_t(c)));
    ::OutputDebugStringW(command.c_str());
    if (command == L"/regserver")
        return Register();
    if (command == L"/unregserver")
        return Unregister();
    if (command == L"-embedding")
        return Serve();
    return 0;
}
