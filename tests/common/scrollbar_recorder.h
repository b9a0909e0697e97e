// Stands in for the scroll-bar skin: records every call of its four entry points.
#pragma once

#include "SkinScrollBar.h"

#include <vector>

namespace sbrecord {

struct Call {
    enum Kind { Install, Remove, Skin, UnSkin } kind;
    HWND hwnd = nullptr;
    CBitmapEx* image = nullptr;
};

std::vector<Call>& Calls();
int Count(Call::Kind kind, HWND hwnd = nullptr);

} // namespace sbrecord
