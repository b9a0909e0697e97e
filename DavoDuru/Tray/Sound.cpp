/*
 * Keeps a list of named sounds and turns a request by key or type number into a call of the
 * Windows player. A type number is first mapped to its key; the key is looked up under the lock,
 * path and format are copied out, and PlayFile then applies the format and master-switch checks.
 * The playing itself happens on the window thread, directly when the caller is already there and
 * through a posted call otherwise. The service layer reaches the same singleton through a small
 * stateless adapter.
 */
#include "Sound.h"

#include "ShellHooks.h"

#include "mfc/afx.h"
#include "mfc/gui_calls.h"
#include "mfc/mmsystem.h"

namespace shell {

namespace {

bool SameKey(const std::wstring& a, const std::wstring& b)
{
    return CString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// Only WAV files play; an empty format is taken for one.
bool PlayableFormat(const std::wstring& format)
{
    return format.empty() || SameKey(format, L"WAV");
}

// The service layer's view of the player.
class HookedPlayer : public ISoundPlayer {
public:
    void PlaySound(const std::wstring& key) override { CSound::GetInstance()->PlaySound(key, CSound::kPlayFlags); }
    void SetMasterEnable(bool enable) override { CSound::GetInstance()->SetMasterEnable(enable ? 1 : 0); }
    void AddSound(const std::wstring& name, const std::wstring& kind, const std::wstring& path, bool enable) override
    {
        // The argument order changes here: the interface passes kind before path, while
        // RegisterSound takes path before format.
        CSound::GetInstance()->RegisterSound(name, path, kind, enable ? 1 : 0);
    }
};

} // namespace

const wchar_t* CSound::KeyOfType(int type)
{
    switch (type) {
    case eSound_SMessage:
        return L"SOUND_SMSG";
    case eSound_Call:
        return L"SOUND_CALL";
    case eSound_System:
        return L"SOUND_SYS";
    default:
        return nullptr;
    }
}

// The caller must already hold m_lock. The mutex is not recursive, so locking again here would
// deadlock. The result points at the live entry, so its fields may only be read or written while
// the lock is held.
std::shared_ptr<CSound::SoundInfo> CSound::FindLocked(const std::wstring& key) const
{
    for (const auto& sound : m_sounds)
        if (SameKey(sound->strKey, key))
            return sound;
    return nullptr;
}

int CSound::RegisterSound(const std::wstring& key, const std::wstring& path, const std::wstring& format,
                          LONG enabled)
{
    if (key.empty())
        return 0;
    std::lock_guard lock(m_lock);
    // Search and insertion happen under one lock, so two threads registering the same key cannot
    // both append it. "sound_call" finds an entry stored as "SOUND_CALL", which keeps its original
    // spelling.
    if (auto known = FindLocked(key)) {
        if (known->strPath != path || known->strFormat != format || known->bEnable != enabled) {
            for (auto& sound : m_sounds) {
                if (SameKey(sound->strKey, key)) {
                    sound->strPath = path;
                    sound->strFormat = format;
                    sound->bEnable = enabled;
                }
            }
        }
        return 1;
    }
    auto sound = std::make_shared<SoundInfo>();
    sound->strKey = key;
    sound->strPath = path;
    sound->strFormat = format;
    sound->bEnable = enabled;
    m_sounds.push_back(std::move(sound));
    return 1;
}

int CSound::RegisterSoundByType(int type, const std::wstring& path, const std::wstring& format, LONG enabled)
{
    const wchar_t* key = KeyOfType(type);
    return key ? RegisterSound(key, path, format, enabled) : 0;
}

// Unlike RegisterSound, this adds nothing: an unknown key leaves the list unchanged.
void CSound::UpdateSound(const std::wstring& key, const std::wstring& path, const std::wstring& format,
                         LONG enabled)
{
    std::lock_guard lock(m_lock);
    for (auto& sound : m_sounds) {
        if (SameKey(sound->strKey, key)) {
            sound->strPath = path;
            sound->strFormat = format;
            sound->bEnable = enabled;
        }
    }
}

BOOL CSound::PlayFile(const std::wstring& path, const std::wstring& format, UINT flags)
{
    // The master switch is read here, at the time of the request; a sound already posted to the
    // window thread is not checked again.
    if (path.empty() || !PlayableFormat(format) || !m_bMasterEnable)
        return 0;
    // On the window thread the caller's flags are used as they are, so without SND_ASYNC the call
    // lasts as long as the sound.
    if (vl::mfc::IsGuiThread())
        return ::sndPlaySound(path.c_str(), flags);
    // The desktop's player belongs to the window thread; a worker does not wait for it.
    vl::mfc::PostToGuiThread([path, flags] { ::sndPlaySound(path.c_str(), flags | SND_ASYNC); });
    return 1;
}

BOOL CSound::PlaySound(const std::wstring& key, UINT flags)
{
    if (key.empty())
        return 0;
    // The values are copied out so that the lock is released before PlayFile runs. A synchronous
    // sound would otherwise block every other user of the list while it plays.
    std::wstring path, format;
    {
        std::lock_guard lock(m_lock);
        auto sound = FindLocked(key);
        if (!sound || !sound->bEnable)
            return 0;
        path = sound->strPath;
        format = sound->strFormat;
    }
    return PlayFile(path, format, flags);
}

BOOL CSound::PlaySoundByType(int type)
{
    const wchar_t* key = KeyOfType(type);
    return key ? PlaySound(key, kPlayFlags) : 0;
}

std::vector<CSound::SoundInfo> CSound::GetSounds() const
{
    std::lock_guard lock(m_lock);
    std::vector<SoundInfo> copy;
    copy.reserve(m_sounds.size());
    // Copies the entries, not the shared pointers, so the caller can read the result without the
    // lock and cannot change the player through it.
    for (const auto& sound : m_sounds)
        copy.push_back(*sound);
    return copy;
}

void CSound::Reset()
{
    std::lock_guard lock(m_lock);
    m_sounds.clear();
    m_bMasterEnable = 1;
}

ISoundPlayer* CSound::Player()
{
    // One instance, created on the first call and owned by this function; callers must not delete
    // it.
    static HookedPlayer player;
    return &player;
}

} // namespace shell
