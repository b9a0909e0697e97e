// A library that uses the call windows' controls the way the call-window server does, loaded
// by a program that already holds the skin library. It hands out the classes its references
// were bound to at load time.
#include "ButtonSEx.h"
#include "EditEx.h"

extern "C" __attribute__((visibility("default"))) void* PlexonProbeButtonClass()
{
    return reinterpret_cast<void*>(&plexon::CButtonSEx::GetThisClass);
}

extern "C" __attribute__((visibility("default"))) void* PlexonProbeEditClass()
{
    return reinterpret_cast<void*>(&CEditEx::GetThisClass);
}
