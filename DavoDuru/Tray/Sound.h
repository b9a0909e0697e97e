// The main program's sound player: a list of named sounds (key, WAV file, format, on/off)
// and a master switch, played by key or by the small type number of the sound scheme
// (1 short message, 2 incoming call, 4 system notice).
//
// Any thread may use it: the list is locked, and a sound asked for off the window thread is
// handed to that thread (the desktop's player lives there) and plays asynchronously.
#pragma once

#include "Singleton.h"

#include "win/types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shell {

class ISoundPlayer;

class CSound : public CSingleton<CSound> {
    friend class CSingleton<CSound>;

public:
    struct SoundInfo {
        std::wstring strKey;    // compared ignoring case
        std::wstring strPath;
        std::wstring strFormat; // "WAV" for every sound the client registers
        LONG bEnable = 1;
    };

    // Asynchronous, file name, and a sound already playing is not cut off.
    static constexpr UINT kPlayFlags = 0x20011;

    // The player's type numbers of its three sounds.
    enum eSoundType : int { eSound_SMessage = 1, eSound_Call = 2, eSound_System = 4 };

    // The key of a type number ("SOUND_SMSG", "SOUND_CALL", "SOUND_SYS"); null for any other.
    static const wchar_t* KeyOfType(int type);

    // 1, or 0 when the key is empty. A known key (ignoring case) is updated in place.
    int RegisterSound(const std::wstring& key, const std::wstring& path, const std::wstring& format, LONG enabled);
    // As RegisterSound; 0 for a type number other than 1, 2 and 4.
    int RegisterSoundByType(int type, const std::wstring& path, const std::wstring& format, LONG enabled);
    // Sets path, format and switch of every sound with the key.
    void UpdateSound(const std::wstring& key, const std::wstring& path, const std::wstring& format, LONG enabled);

    // What the desktop's player answered, or 0 when nothing was played: an empty path, a
    // format other than "WAV" or empty (an "MP3" is never played), or the master switch off.
    // Off the window thread: 1 once the sound has been handed over.
    BOOL PlayFile(const std::wstring& path, const std::wstring& format, UINT flags);
    // As PlayFile with the sound's file; 0 for an unknown key or a sound switched off.
    BOOL PlaySound(const std::wstring& key, UINT flags);
    // As PlaySound with kPlayFlags; 0 for an unknown type number.
    BOOL PlaySoundByType(int type);

    void SetMasterEnable(LONG enable) { m_bMasterEnable = enable; }
    LONG GetMasterEnable() const { return m_bMasterEnable; }

    // A copy of the list, in the order the sounds were added.
    std::vector<SoundInfo> GetSounds() const;
    // Empties the list and switches the master back on (a fresh player).
    void Reset();

    // The player as the service layer's hooks see it (master switch, named sounds, play by key).
    static ISoundPlayer* Player();

protected:
    CSound() = default;
    ~CSound() = default;

private:
    std::shared_ptr<SoundInfo> FindLocked(const std::wstring& key) const;

    mutable std::mutex m_lock;
    std::atomic<LONG> m_bMasterEnable {1};
    std::vector<std::shared_ptr<SoundInfo>> m_sounds;
};

} // namespace shell
