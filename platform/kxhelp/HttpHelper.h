// Opening a web address in the user's browser.
#pragma once

#include "win/types.h"

#include <chrono>
#include <string_view>

class CHttpHelper {
public:
    // Hands an http or https address to the desktop's opener (xdg-open) as one argument,
    // never through a shell; any other scheme is refused. The window and the show flag of
    // the callers are accepted; the browser places its own window. Non-zero when the
    // opener was started.
    //
    // A portal sign-on address carries the password digest in its query, and a command
    // line is readable by every local user: the opener gets instead a page of its own (0600,
    // in a 0700 folder) that posts the same fields to the same address, and the page is
    // removed a while after the opener has ended.
    static BOOL GotoURLByDefault(HWND window, std::wstring_view address, int show);
    // How long a sign-on page stays after its opener has ended (tests shorten it).
    static void SetSignOnPageLifetime(std::chrono::milliseconds lifetime);
};
