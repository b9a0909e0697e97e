// The desktop services under the layer's Win32 calls, each behind a small interface that
// tests (or a program without a desktop) replace: the shell's launcher, the clipboard,
// sounds, global hot keys, the tray, and the peer check of messages between the client's
// own processes. Setting a null/empty service restores the default one.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class QIcon;
class QMimeData;
class QString;

namespace vl::mfc::desktop {

// --- shell -------------------------------------------------------------------------------------
// Starts an outside program from an argument vector (never a shell line); true when it
// started. The default spawns it and reaps it in the background.
using Launcher = std::function<bool(const std::vector<std::wstring>& argv)>;
Launcher SetLauncher(Launcher launcher);

// --- clipboard ---------------------------------------------------------------------------------
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // Takes the data over; it becomes what the clipboard holds.
    virtual void Publish(QMimeData* data) = 0;
    // What the clipboard holds now (null when empty); valid until the next Publish.
    virtual const QMimeData* Current() = 0;
};
// The default is the desktop's clipboard (QClipboard). Returns the previous backend; the
// caller keeps ownership of what it sets.
ClipboardBackend* SetClipboardBackend(ClipboardBackend* backend);

// --- sounds ------------------------------------------------------------------------------------
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Starts playing a WAV file, replacing whatever plays. `ended(ok)` runs on the GUI
    // thread when the sound ends by itself (never for a looping one) or fails. False when
    // it cannot start at all.
    virtual bool Play(const std::string& utf8Path, bool loop, std::function<void(bool ok)> ended) = 0;
    virtual void Stop() = 0;
};
// The default plays through Qt Multimedia when the build has it.
SoundBackend* SetSoundBackend(SoundBackend* backend);

// --- global hot keys ---------------------------------------------------------------------------
class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // Takes the combination (MOD_* and a virtual key) for the whole desktop. False, with
    // `why` for the log, when another program holds it or it cannot be grabbed here.
    virtual bool Grab(UINT modifiers, UINT vk, std::string* why) = 0;
    virtual void Release(UINT modifiers, UINT vk) = 0;
    // Whether this desktop can grab keys at all (an X server is there); a refusal on a
    // desktop that can is a combination held by another program.
    virtual bool Available() { return true; }
};
// The default grabs keys on the X server (X11 or XWayland); under pure Wayland it refuses.
HotKeyBackend* SetHotKeyBackend(HotKeyBackend* backend);
// A backend's report that a grabbed combination was pressed (GUI thread): the window
// that registered it gets WM_HOTKEY.
void HotKeyPressed(UINT modifiers, UINT vk);
// Whether the backend in use can grab global keys on this desktop.
bool HotKeysAvailable();

// --- tray --------------------------------------------------------------------------------------
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // Whether a tray host is there to show icons.
    virtual bool Available() = 0;
    // Shows or updates the icon known by `key`; hides and forgets it.
    virtual void Show(uint64_t key, const QIcon& icon, const QString& tip) = 0;
    virtual void Remove(uint64_t key) = 0;
    // A balloon as a desktop notification; NIIF_* kind in `kind`.
    virtual void Balloon(uint64_t key, const QString& title, const QString& text, DWORD kind, int ms) = 0;
    // Where the icon shows on the screen (x, y, width, height); false when it does not.
    virtual bool Geometry(uint64_t key, int* x, int* y, int* width, int* height) = 0;
    // From now on calls `maybeChanged` (GUI thread) when a tray host may have come or gone;
    // the layer then asks Available(). Nothing is checked on a timer, so an idle program with
    // an icon sleeps. A backend whose host never changes needs none.
    virtual void WatchHost(std::function<void()> maybeChanged) { (void)maybeChanged; }
};
// The default is QSystemTrayIcon (StatusNotifierItem, or XEmbed on X11).
TrayBackend* SetTrayBackend(TrayBackend* backend);
// A backend's reports (GUI thread): mouse input on an icon as the Win32 mouse message
// (WM_LBUTTONDOWN...), a click on a balloon, and a tray host that came (the program is
// told "TaskbarCreated") or went.
void TrayMouse(uint64_t key, UINT mouseMessage);
// A left click on an icon as the host reports it: one activation on a host that sends
// nothing else for a double click (a StatusNotifierItem host) stands for the whole
// sequence, double click included, since that is what the program restores its window
// on; a host that reports clicks as they come (XEmbed) gives the single click.
void TrayActivated(uint64_t key, bool hostReportsDoubleClicks);
void TrayBalloonClicked(uint64_t key);
void TrayHostChanged(bool available);

// --- messages between the client's own processes -----------------------------------------------
// The uid and pid of the process at the other end of a connected Unix socket; false when
// they cannot be known. The default asks the kernel (SO_PEERCRED).
using PeerCredentials = std::function<bool(int fd, uid_t* uid, pid_t* pid)>;
PeerCredentials SetPeerCredentials(PeerCredentials credentials);

} // namespace vl::mfc::desktop
