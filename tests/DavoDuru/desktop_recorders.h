// Recorders in place of the desktop's sound player and tray host, and of the tray icon's
// calls to the shell, for the tray controller's and the sound player's tests. Each notes
// whether it was called on the window thread.
#pragma once

#include "SystemTray.h"
#include "mfc/desktop.h"
#include "mfc/gui_calls.h"

#include <QIcon>
#include <QString>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace traytest {

// Plays nothing: every sound "plays" until Stop or End.
class SoundRecorder : public vl::mfc::desktop::SoundBackend {
public:
    struct Sound {
        std::string path;
        bool loop;
        bool onGui;
    };
    SoundRecorder() { m_previous = vl::mfc::desktop::SetSoundBackend(this); }
    ~SoundRecorder() override { vl::mfc::desktop::SetSoundBackend(m_previous); }

    bool Play(const std::string& path, bool loop, std::function<void(bool)> ended) override
    {
        std::lock_guard lock(m_lock);
        m_played.push_back({path, loop, vl::mfc::IsGuiThread()});
        m_ended = std::move(ended);
        return true;
    }
    void Stop() override { m_ended = nullptr; }
    // The sound that plays comes to its end.
    void End()
    {
        auto ended = std::move(m_ended);
        m_ended = nullptr;
        if (ended)
            ended(true);
    }
    std::vector<Sound> Played() const
    {
        std::lock_guard lock(m_lock);
        return m_played;
    }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& p : Played())
            paths.push_back(p.path);
        return paths;
    }
    void Clear()
    {
        End();
        std::lock_guard lock(m_lock);
        m_played.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Sound> m_played;
    std::function<void(bool)> m_ended;
    vl::mfc::desktop::SoundBackend* m_previous = nullptr;
};

// A tray host, there unless a test takes it away.
class TrayRecorder : public vl::mfc::desktop::TrayBackend {
public:
    struct Shown {
        uint64_t key;
        std::wstring title, text;
        DWORD kind;
        int ms;
    };
    TrayRecorder() { m_previous = vl::mfc::desktop::SetTrayBackend(this); }
    ~TrayRecorder() override { vl::mfc::desktop::SetTrayBackend(m_previous); }

    bool Available() override { return host; }
    void Show(uint64_t key, const QIcon&, const QString& tip) override
    {
        shown[key] = tip.toStdWString();
        lastKey = key;
        ++shows;
        offGui += !vl::mfc::IsGuiThread();
    }
    void Remove(uint64_t key) override
    {
        shown.erase(key);
        ++removes;
    }
    void Balloon(uint64_t key, const QString& title, const QString& text, DWORD kind, int ms) override
    {
        balloons.push_back({key, title.toStdWString(), text.toStdWString(), kind, ms});
        offGui += !vl::mfc::IsGuiThread();
    }
    bool Geometry(uint64_t, int*, int*, int*, int*) override { return false; }

    bool host = true;
    std::map<uint64_t, std::wstring> shown;
    std::vector<Shown> balloons;
    uint64_t lastKey = 0;
    int shows = 0, removes = 0, offGui = 0;

private:
    vl::mfc::desktop::TrayBackend* m_previous = nullptr;
};

// The tray icon's requests to the shell, passed on to it.
class ShellCallRecorder {
public:
    struct Call {
        DWORD message;
        UINT flags;
        std::wstring tip, info, title;
        UINT timeout;
        DWORD infoFlags;
        HICON icon;
        bool onGui;
        std::chrono::steady_clock::time_point at;
    };
    ShellCallRecorder()
    {
        CSystemTray::SetShellCall([this](DWORD message, NOTIFYICONDATAW* data) {
            {
                std::lock_guard lock(m_lock);
                m_calls.push_back({message, data->uFlags, data->szTip, data->szInfo, data->szInfoTitle, data->uTimeout,
                    data->dwInfoFlags, data->hIcon, vl::mfc::IsGuiThread(), std::chrono::steady_clock::now()});
            }
            return ::Shell_NotifyIconW(message, data);
        });
    }
    ~ShellCallRecorder() { CSystemTray::SetShellCall({}); }

    std::vector<Call> Calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    // The calls that carried the flag, in order.
    std::vector<Call> With(UINT flag) const
    {
        std::vector<Call> out;
        for (const Call& c : Calls())
            if (c.flags & flag)
                out.push_back(c);
        return out;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_calls.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

// The smallest WAV file the desktop's player takes: a RIFF head and a few silent samples.
inline void WriteWav(const std::string& path)
{
    auto le32 = [](uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string {char(v), char(v >> 8)}; };
    const std::string samples(16, '\0');
    std::string fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    std::string body = "WAVE" + fmt + "data" + le32(uint32_t(samples.size())) + samples;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "RIFF" << le32(uint32_t(body.size())) << body;
}

} // namespace traytest
