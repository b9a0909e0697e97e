// The scroll bars keep the layer's own look until their skin is drawn: interception and
// skinning succeed at nothing yet.
#include "SkinScrollBar.h"

bool InstallScrollBarHooks()
{
    return false;
}

bool RemoveScrollBarHooks()
{
    return false;
}

bool SkinScrollBar(HWND, CBitmapEx*)
{
    return false;
}

bool UnSkinScrollBar(HWND)
{
    return false;
}
