// The capture engine of the word-capture program: one per process, shared by the COM objects
// of the program and owned by the newest of them. It binds the screen-text capture plug-in,
// receives its callbacks on the plug-in's thread, cuts a telephone number out of the text
// and sends it, or a failure with a message for the user, to the owner's client window.
#pragma once

#include "VLPlatform_i.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vlplatform {

// The plug-in's file name and the exports it must offer, in the order they are looked up.
inline constexpr const char* kCapturePluginFile = "libGetWord.so";
inline constexpr int kCapturePluginExports = 22;
extern const char* const kCapturePluginExportNames[kCapturePluginExports];

// The entry points of a loaded plug-in; empty when none is loaded.
struct CapturePlugin {
    void* module = nullptr;
    void* entries[kCapturePluginExports] = {};
    std::string path;
};

// Loads the plug-in of `programFolder` (absolute, ending in '/'): the file in the folder, else
// in its GetWord/ subfolder. Refused: no such file, a file or folder that another user may
// write, a library that does not load, a missing export. `why` says which.
bool LoadCapturePlugin(const std::string& programFolder, CapturePlugin* plugin, std::string* why = nullptr);
void UnloadCapturePlugin(CapturePlugin* plugin);

// Number characters of the cursor capture: digits, '#', '*', '-', '/', '\', round and square
// brackets and the full-width brackets U+3010 and U+3011.
bool IsNumberCharacter(wchar_t c);

// The message that goes with a result code (empty for the two successes).
const wchar_t* CaptureResultText(DWORD code);

struct CaptureOutcome {
    DWORD code;
    std::wstring text; // the number, or the message for the user
};
// The cursor capture of `text` with the character under the cursor at `index`: the run of
// number characters holding it, when the text and the run pass the basic check.
CaptureOutcome CursorCaptureOutcome(const wchar_t* text, int index);
// The highlight capture: from the first '+' or digit through the last digit after it.
// `text` null or empty: the plug-in gave none.
CaptureOutcome HighlightCaptureOutcome(const wchar_t* text);

// What the engine needs of the desktop and of the client; tests replace it.
class ICaptureDesktop {
public:
    virtual ~ICaptureDesktop() = default;
    virtual POINT CursorPos();
    virtual DWORD ProcessAtPoint(POINT pt);
    virtual DWORD ProcessOfWindow(uint32_t window);
    // WM_COPYDATA to window `window` of process `pid`, waiting at most `timeoutMs` for the
    // receiver; false when it was not handled in that time.
    virtual bool SendResult(uint32_t window, DWORD pid, DWORD code, const std::wstring& text, UINT timeoutMs);
    virtual void Pause(DWORD milliseconds);
};

class CCaptureEngine {
public:
    // How long a result may wait for the client window; a later answer is dropped.
    static constexpr UINT kSendTimeoutMs = 5000;

    // The process-wide engine, created on first use.
    static std::shared_ptr<CCaptureEngine> GetInstance();
    // Whether this is still the process-wide engine (not shut down by a newer object).
    bool IsCurrent() const;

    LONG AddRef();
    // At zero the engine stops capture and stops being the process-wide engine.
    LONG Release();
    // Stop, then forget the process-wide instance (when it is this one).
    void Shutdown();

    // The owner receives the results at the client window it names with SetClient.
    void SetOwner(const void* owner);
    void ClearOwner(const void* owner);
    void SetClient(const void* owner, uint32_t window, DWORD pid);

    // 0 when the plug-in is loaded (now or before) and its callbacks registered, else 1.
    int Start();
    void Stop();
    void Enable(bool on);
    bool IsLoaded() const { return m_loaded.load(); }
    bool IsEnabled() const { return m_enabled.load(); }

    void SetMode(short mode) { m_mode = mode; }
    short Mode() const { return m_mode; }
    void SetHotkey(LONG modifiers, LONG key)
    {
        m_hotkeyModifiers = modifiers;
        m_hotkeyKey = key;
    }

    // The plug-in's callbacks.
    static int OnCursorCaptureReady(uint32_t, uint32_t);
    static int OnHighlightCaptureReady(uint32_t, uint32_t window);

    // Null restores the desktop's own.
    static void SetDesktop(ICaptureDesktop* desktop);
    // The folder the plug-in is loaded from (ending in '/'); empty restores the program's own.
    static void SetPluginFolder(const std::string& folder);

    CCaptureEngine() = default;
    CCaptureEngine(const CCaptureEngine&) = delete;
    CCaptureEngine& operator=(const CCaptureEngine&) = delete;

private:
    struct Client {
        bool owned = false;
        uint32_t window = 0;
        DWORD pid = 0;
    };
    Client CopyClient() const;
    void CursorCapture();
    void HighlightCapture(uint32_t window);
    void Send(const Client& client, DWORD code, const std::wstring& text);
    template <class Fn>
    Fn Entry(int index) const
    {
        return reinterpret_cast<Fn>(m_plugin.entries[index]);
    }

    std::atomic<LONG> m_refs {0};
    // The owner and its client, read by the plug-in's thread.
    mutable std::mutex m_ownerLock;
    const void* m_owner = nullptr;
    Client m_client;
    // Held shared by a callback that calls the plug-in, exclusively while unloading it.
    std::shared_mutex m_pluginLock;
    CapturePlugin m_plugin;
    std::atomic<bool> m_loaded {false};
    std::atomic<bool> m_enabled {false};
    std::atomic<short> m_mode {1};
    std::atomic<LONG> m_hotkeyModifiers {0};
    std::atomic<LONG> m_hotkeyKey {0};
};

} // namespace vlplatform
