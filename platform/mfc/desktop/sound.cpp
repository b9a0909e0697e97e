// PlaySound over Qt Multimedia: one sound at a time for the process. Qt Multimedia and the
// sound libraries under it cost a few megabytes of every process that links them, and most
// runs never play a sound, so they live in a plug-in beside this library that the first
// sound loads.

#include <QCoreApplication>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

#include "mfc/core/core.h"
#include "mfc/desktop.h"
#include "mfc/mmsystem.h"
#include "mfc/resource.h"
#include "win/codepage.h"
#include "win/layer_plugin.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace vl::mfc::desktop {

namespace {

class Silent final : public SoundBackend {
public:
    bool Play(const std::string&, bool, std::function<void(bool)>) override
    {
        qWarning("window layer: sounds are not played (the sound plug-in could not be loaded)");
        return false;
    }
    void Stop() override {}
};

SoundBackend*& Chosen()
{
    static SoundBackend* backend = nullptr;
    return backend;
}

SoundBackend* LoadPlugin()
{
    std::string error;
    using Make = SoundBackend* (*)();
    auto make = reinterpret_cast<Make>(vl::LayerPluginSymbol("libvlmfcsound.so", "vl_mfc_make_sound_backend", &error));
    if (!make) {
        qWarning("window layer: no sound plug-in (%s)", error.c_str());
        return nullptr;
    }
    return make();
}

// The plug-in's backend once something was played; never unloaded.
SoundBackend*& Loaded()
{
    static SoundBackend* backend = nullptr;
    return backend;
}

SoundBackend& Backend()
{
    if (Chosen())
        return *Chosen();
    if (!Loaded()) {
        static SoundBackend* silent = new Silent();
        static SoundBackend* plugin = LoadPlugin();
        Loaded() = plugin ? plugin : silent;
    }
    return *Loaded();
}

// Stops what plays without loading the plug-in to stop nothing.
void StopPlaying()
{
    if (Chosen())
        Chosen()->Stop();
    else if (Loaded())
        Loaded()->Stop();
}

struct Player {
    bool playing = false;
    unsigned generation = 0;  // which Play the end belongs to
    std::unique_ptr<QTemporaryFile> image;  // a WAV from memory or a resource, as a file
};

Player& ThePlayer()
{
    static auto* p = new Player();
    return *p;
}

// A RIFF WAVE image's size from its head; 0 when it is not one.
size_t WaveSize(const void* data, size_t available)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (available < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return 0;
    const size_t size = size_t(p[4]) | (size_t(p[5]) << 8) | (size_t(p[6]) << 16) | (size_t(p[7]) << 24);
    return size + 8 <= available ? size + 8 : 0;
}

bool IsWaveFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// Keeps a WAV image in a private file the player can open.
bool ImageToFile(const void* data, size_t size, std::string* path)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open() || file->write(static_cast<const char*>(data), qint64(size)) != qint64(size) || !file->flush())
        return false;
    *path = file->fileName().toStdString();
    ThePlayer().image = std::move(file);
    return true;
}

// The maximum a WAV image in memory may claim to be: beyond it the head is not believed.
constexpr size_t kMaxWaveImage = size_t(256) << 20;

} // namespace

SoundBackend* SetSoundBackend(SoundBackend* backend)
{
    StopPlaying();
    ThePlayer().playing = false;
    SoundBackend* previous = Chosen();
    Chosen() = backend;
    return previous;
}

} // namespace vl::mfc::desktop

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD flags)
{
    using namespace vl::mfc::desktop;
    if (!vl::mfc::core::RequireGuiThread())
        return FALSE;
    Player& player = ThePlayer();
    if (!pszSound || (flags & SND_PURGE)) {
        StopPlaying();
        player.playing = false;
        // A stopped sound never reports its end, so a synchronous caller on any UI thread
        // learns it from the generation and returns now rather than at its time limit.
        ++player.generation;
        vl::mfc::core::WakeSoon();
        return TRUE;
    }
    if ((flags & SND_NOSTOP) && player.playing)
        return FALSE;
    if ((flags & SND_LOOP) && !(flags & SND_ASYNC)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        HRSRC res = FindResourceW(hmod, pszSound, L"WAVE");
        const void* data = res ? LockResource(LoadResource(hmod, res)) : nullptr;
        const size_t size = res ? SizeofResource(hmod, res) : 0;
        if (!data || !WaveSize(data, size) || !ImageToFile(data, WaveSize(data, size), &path))
            return FALSE;
    } else if (flags & SND_MEMORY) {
        const size_t size = WaveSize(pszSound, kMaxWaveImage);
        if (!size || !ImageToFile(pszSound, size, &path))
            return FALSE;
    } else if ((flags & SND_ALIAS) && !(flags & SND_FILENAME)) {
        // System sound aliases ("SystemAsterisk"...) have no sounds here.
        return FALSE;
    } else {
        QString file = QString::fromStdWString(pszSound);
        if (!IsWaveFile(file)) {
            qWarning("window layer: sound file missing or not a WAV");
            return FALSE;
        }
        path = file.toStdString();
    }

    const unsigned generation = ++player.generation;
    // A UI thread still waiting for the sound this one replaces sees it gone.
    vl::mfc::core::WakeSoon();
    auto done = std::make_shared<int>(0);  // 0 playing, 1 ended, 2 failed
    auto ended = [generation, done](bool ok) {
        *done = ok ? 1 : 2;
        if (ThePlayer().generation == generation)
            ThePlayer().playing = false;
        vl::mfc::core::WakeSoon();
    };
    if (!Backend().Play(path, (flags & SND_LOOP) != 0, ended))
        return FALSE;
    player.playing = true;
    if (flags & SND_ASYNC)
        return TRUE;
    // Synchronous: the caller waits for the end, with the GUI running meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    auto over = [&] {
        return *done != 0 || player.generation != generation || std::chrono::steady_clock::now() >= deadline;
    };
    if (auto fiber = vl::mfc::core::RunningFiberThread()) {
        // On a UI thread's own stack the Qt loop runs meanwhile; the end, a newer sound and
        // the time limit each wake the thread, nothing is looked at on a timer.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { vl::mfc::core::WakeFibers(); });
        limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        while (!over()) {
            if (!vl::mfc::core::RunOneQueued(fiber))
                vl::mfc::core::FiberWait(over, true);
        }
    } else {
        while (!over())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return *done == 1 ? TRUE : FALSE;
}

BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound)
{
    const UINT allowed = SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP;
    const DWORD kind = (fuSound & SND_MEMORY) ? 0 : SND_FILENAME;
    return PlaySoundW(lpszSound, nullptr, (fuSound & allowed) | kind);
}
