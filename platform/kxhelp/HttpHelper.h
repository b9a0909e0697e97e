// Opening a web address in the user's browser.
#pragma once

#include "win/types.h"

#include <string_view>

class CHttpHelper {
public:
    // Hands an http or https address to the desktop's opener (xdg-open) as one argument,
    // never through a shell; any other scheme is refused. The window and the show flag of
    // the callers are accepted; the browser places its own window. Non-zero when the
    // opener was started.
    static BOOL GotoURLByDefault(HWND window, std::wstring_view address, int show);
};
