// Text flags that differ in the call windows' control library, which builds some of this
// library's classes from these sources (VARNEX_PLEXON_BUILD): its menus and tips underline
// the character after "&", where this library draws every "&" as it stands.
#pragma once

#include "mfc/afx.h"

#ifdef VARNEX_PLEXON_BUILD
inline constexpr UINT kVarnexNoPrefix = 0;
#else
inline constexpr UINT kVarnexNoPrefix = DT_NOPREFIX;
#endif
