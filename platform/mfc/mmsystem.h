// Sounds: PlaySound and sndPlaySound of WAV files (and WAV resources or memory), one at a
// time for the process, synchronous or not, looping, stopped by PlaySound(NULL). They play
// through Qt Multimedia on the desktop's audio server; with none, a sound fails quietly
// (FALSE, and a log line), as on a machine without a sound card.
#pragma once

#include "mfc/winuser.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_APPLICATION 0x0080u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_ALIAS_ID 0x00110000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// pszSound null stops the sound that plays. SND_LOOP needs SND_ASYNC. SND_NOSTOP fails
// while a sound plays. SND_MEMORY: pszSound points at a WAV image; SND_RESOURCE: a "WAVE"
// resource of hmod. Anything that is not a readable WAV fails (there is no default sound
// to fall back on, and system sound aliases have none here).
BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound);
inline BOOL PlaySound(LPCWSTR s, HMODULE m, DWORD f) { return PlaySoundW(s, m, f); }
// A file name (or alias) with SND_SYNC/ASYNC/NODEFAULT/MEMORY/LOOP/NOSTOP.
BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound);
inline BOOL sndPlaySound(LPCWSTR s, UINT f) { return sndPlaySoundW(s, f); }
