/*
 * Appends an entry to one shared list for each call of the four scroll-bar entry points and
 * reports success without touching a window. The list is never emptied here, so entries pile up
 * until a caller clears it through the reference Calls returns.
 */
#include "scrollbar_recorder.h"

#include <algorithm>

namespace sbrecord {

std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// A null window counts the calls of that kind for all windows; Install and Remove entries hold no
// window, so they are found only that way.
int Count(Call::Kind kind, HWND hwnd)
{
    return int(std::count_if(Calls().begin(), Calls().end(),
                             [&](const Call& c) { return c.kind == kind && (!hwnd || c.hwnd == hwnd); }));
}

} // namespace sbrecord

bool InstallScrollBarHooks()
{
    sbrecord::Calls().push_back({sbrecord::Call::Install});
    return true;
}

bool RemoveScrollBarHooks()
{
    sbrecord::Calls().push_back({sbrecord::Call::Remove});
    return true;
}

bool SkinScrollBar(HWND hwnd, CBitmapEx* image)
{
    sbrecord::Calls().push_back({sbrecord::Call::Skin, hwnd, image});
    return true;
}

bool UnSkinScrollBar(HWND hwnd)
{
    sbrecord::Calls().push_back({sbrecord::Call::UnSkin, hwnd});
    return true;
}
