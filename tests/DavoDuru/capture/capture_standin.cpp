// A stand-in for the word-capture program. Run with "/regserver" it registers itself as the
// capture object's local server; started for an activation ("-Embedding") it serves the
// engine and, once captions are enabled, sends the captures of its script to the client's
// window over the window layer's private socket, as WM_COPYDATA from the real program would.
//
// The script is the file VELMOR_CAPTURE_SCRIPT names, one capture a line:
//   <delay ms> <data word, hex> <text>
// A missing script sends nothing. VELMOR_CAPTURE_LOG, when set, receives a line per call.
#include "mfc/afx.h"

#include "GetWordEngine_i.h"

#include "com/local_server.h"
#include "com/registry.h"
#include "mfc/ipc.h"
#include "win/codepage.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Opens the file for appending at each call and closes it on return, so the lines of a
// registration run and of later server runs gather in one file, each written out at once.
void Log(const std::string& line)
{
    if (const char* path = std::getenv("VELMOR_CAPTURE_LOG")) {
        std::ofstream out(path, std::ios::app);
        out << line << "\n";
    }
}

// One line of the script. The delay is waited before this capture and after the one before it, so
// delays add up: 100 and then 200 send the second about 300 ms after the start.
struct Capture {
    int delayMs;
    uint32_t word;
    std::wstring text;
};

// No variable, or a file that cannot be opened, gives an empty list, and Play then ends without
// sending.
std::vector<Capture> ReadScript()
{
    std::vector<Capture> out;
    const char* path = std::getenv("VELMOR_CAPTURE_SCRIPT");
    if (!path)
        return out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Capture c {};
        std::string word;
        // A line that lacks the delay or the data word, such as a blank one, is skipped and the
        // reading goes on.
        if (!(fields >> c.delayMs >> word))
            continue;
        // The word is read in base 16, so "10" means 16.
        c.word = uint32_t(std::stoul(word, nullptr, 16));
        std::string rest;
        std::getline(fields, rest);
        // Just the one space that separates the fields is dropped; further leading spaces belong
        // to the captured text.
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        c.text = vl::Utf8ToWide(rest);
        out.push_back(c);
    }
    return out;
}

// The single capture object, held inside the factory. InitGetWord must come before EnableCaption,
// since the sending thread posts to the window that InitGetWord stored.
class Engine final : public IGetWordEngine {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IGetWordEngine)) {
            *ppv = this;
            // The caller receives a counted reference, though the count never decides when the
            // object goes away.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives as long as the program
    HRESULT InitGetWord(UINT hWnd, ULONG processId, ULONG* status) override
    {
        // The client's window belongs to another process, so its number makes a usable handle here
        // only together with that process id. A null handle is reported through status as 1, while
        // the call itself still returns S_OK.
        m_target = vl::mfc::desktop::RemoteWindowHandle(int(processId), uint32_t(hWnd));
        *status = m_target ? 0 : 1;
        Log("InitGetWord " + std::to_string(processId));
        return S_OK;
    }
    HRESULT EnableCaption(VARIANT_BOOL enable) override
    {
        Log(enable ? "EnableCaption 1" : "EnableCaption 0");
        // exchange lets the first enabling call start the thread and no later one, so a client
        // that switches off and on again does not get the script twice. Switching off does not
        // stop a script under way.
        if (enable && !m_started.exchange(true))
            std::thread([this] { Play(); }).detach();
        return S_OK;
    }
    HRESULT SetCaptureMode(short mode) override
    {
        Log("SetCaptureMode " + std::to_string(mode));
        return S_OK;
    }
    HRESULT SetCapHotkey(LONG, LONG) override { return S_OK; }
    HRESULT GetCaptureMode(short* mode) override
    {
        *mode = 0;
        return S_OK;
    }
    HRESULT ReleaseGetWord() override { return S_OK; }

private:
    // Runs on its own thread, so EnableCaption returns to the client before the first capture is
    // sent.
    void Play()
    {
        for (const Capture& c : ReadScript()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
            // c is const, and lpData needs a writable pointer, hence the copy.
            std::wstring text = c.text;
            COPYDATASTRUCT cds {};
            cds.dwData = c.word;
            // The size is in bytes and includes the terminator: "12345" counts six characters, 24
            // bytes where wchar_t has four.
            cds.cbData = DWORD((text.size() + 1) * sizeof(wchar_t));
            cds.lpData = text.data();
            vl::mfc::desktop::RemoteSend(m_target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
            Log("sent " + vl::WideToUtf8(c.text));
        }
    }

    std::atomic<ULONG> m_refs {1};
    std::atomic<bool> m_started {false};
    HWND m_target = nullptr;
};

// Lives as a static in main, so its reference counts are fixed numbers and QueryInterface need not
// add to them.
class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Each activation gets the same Engine, so its target window and the started flag are
        // shared by all clients of this process.
        return m_engine.QueryInterface(iid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    Engine m_engine;
};

// Writes the class entry that lets an activation find and start this program; the result is the
// process exit code.
int RegisterSelf()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminator, so one byte is held back and the path is built from the
    // returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    const std::wstring key = L"CLSID\\" + vl::com::GuidToString(CLSID_GetWordEngine);
    batch.SetString(key, L"", L"GetWordEngine Class");
    // The server's command is the absolute path of the running program, so activation does not
    // depend on the working directory.
    batch.SetString(key + L"\\LocalServer32", L"", vl::Utf8ToWide(std::string(self, size_t(n))));
    Log("regserver");
    return batch.Commit() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A registration switch anywhere among the arguments wins, and the program ends without
    // serving.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/regserver") == 0 || std::strcmp(argv[i], "-regserver") == 0)
            return RegisterSelf();
    // Started by hand, without the activation switch, the program leaves with code 2.
    if (!vl::com::IsEmbeddingLaunch(argc, argv))
        return 2;
    // Static, because COM calls and the detached script thread use the factory and its engine for
    // as long as the process runs.
    static Factory factory;
    DWORD cookie = 0;
    // The class object and the interface stub are registered before the serving starts, so the
    // first call finds both. Multiple use lets one process answer several activations.
    CoRegisterClassObject(CLSID_GetWordEngine, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    RegisterGetWordEngineStub();
    Log("serving");
    return vl::com::ServeLocalServer();
}
