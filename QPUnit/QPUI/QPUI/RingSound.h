// The call windows' ring tone player: wave files only, through the layer's sound service.
// Each ringing window counts: the ring stops when the last ringing window stops it, so one
// call answered leaves the others ringing.
#pragma once

#include "win/types.h"

#include <functional>
#include <mutex>
#include <string>

namespace qpui {

class CSound {
public:
    static constexpr DWORD kRingFlags = 0x20009; // SND_FILENAME | SND_LOOP | SND_ASYNC

    static CSound& Instance();

    // Plays when the path is not empty, the type is "WAV" (any case) or empty and the player
    // is enabled; the sound service's result, else 0. "MP3" is accepted and not played.
    int PlaySound(const wchar_t* path, const wchar_t* type, DWORD flags);
    // Stops the wave sound playing asynchronously; any type but "WAV" or empty does nothing.
    void StopSound(const wchar_t* type);

    // A ringing window starts and stops the ring through these; the first start plays it,
    // the last stop ends it. Non-zero when the window now counts as ringing.
    int StartRing(const std::wstring& path);
    void StopRing();
    int Ringing() const;

    BOOL m_bEnabled = TRUE;
    DWORD m_dwFlags = 0x20001; // SND_ASYNC | SND_FILENAME

    // What plays the sounds: (file or null to stop, flags) -> result. The layer's service by
    // default; tests put a recorder here.
    using Output = std::function<BOOL(const wchar_t*, DWORD)>;
    void SetOutput(Output output);

private:
    CSound();
    BOOL Out(const wchar_t* file, DWORD flags);
    mutable std::mutex m_lock;
    Output m_output;
    int m_nRinging = 0;
    bool m_bFailureLogged = false;
};

} // namespace qpui
