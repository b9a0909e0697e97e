/*
 * Plays wave files through one replaceable output function and counts the windows that ring. Ring
 * and single sounds both end in Out, which takes a copy of the output under the lock and calls it
 * unlocked. The same lock guards the count and the failure flag.
 */
#include "RingSound.h"

#include "QPUILog.h"

#include "mfc/afx.h"

#include <wctype.h>

namespace qpui {

namespace {

bool IsWave(const wchar_t* type)
{
    if (!type || !*type)
        return true;
    return wcscasecmp(type, L"WAV") == 0;
}

} // namespace

CSound& CSound::Instance()
{
    // Made on first use, under the lock of the language's static initialisation.
    static CSound sound;
    return sound;
}

CSound::CSound() : m_output([](const wchar_t* file, DWORD flags) { return ::PlaySoundW(file, nullptr, flags); }) {}

void CSound::SetOutput(Output output)
{
    std::lock_guard l(m_lock);
    m_output = std::move(output);
    m_nRinging = 0;
    m_bFailureLogged = false;
}

BOOL CSound::Out(const wchar_t* file, DWORD flags)
{
    // The mutex is not recursive, so an output that calls back into the player would deadlock if
    // it ran under the lock.
    Output out;
    {
        std::lock_guard l(m_lock);
        out = m_output;
    }
    return out ? out(file, flags) : FALSE;
}

int CSound::PlaySound(const wchar_t* path, const wchar_t* type, DWORD flags)
{
    if (!path || !*path || !IsWave(type) || !m_bEnabled)
        return 0;
    const BOOL played = Out(path, flags);
    if (!played) {
        std::lock_guard l(m_lock);
        if (!m_bFailureLogged) {
            // Without a sound device every ring fails alike: once is enough to say so.
            m_bFailureLogged = true;
            LogPrint(L"QPUI.dll 铃声无法播放,来电不响铃 [%s]", path);
        }
    }
    return played;
}

void CSound::StopSound(const wchar_t* type)
{
    if (IsWave(type))
        Out(nullptr, 0x0001 /* SND_ASYNC */);
}

int CSound::StartRing(const std::wstring& path)
{
    if (path.empty() || !m_bEnabled)
        return 0;
    bool first;
    {
        std::lock_guard l(m_lock);
        // With two windows, the count goes from 0 to 1 and plays, then from 1 to 2 and leaves the
        // loop running.
        first = m_nRinging++ == 0;
    }
    if (first)
        PlaySound(path.c_str(), L"wav", kRingFlags);
    return 1;
}

void CSound::StopRing()
{
    bool last;
    {
        std::lock_guard l(m_lock);
        // A stop without a start is ignored; a negative count would keep the next start from being
        // the first.
        if (m_nRinging == 0)
            return;
        last = --m_nRinging == 0;
    }
    if (last)
        StopSound(L"WAV");
}

int CSound::Ringing() const
{
    std::lock_guard l(m_lock);
    return m_nRinging;
}

} // namespace qpui
