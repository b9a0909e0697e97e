#include "HttpHelper.h"

#include "Log.h"

#include "win/process.h"

#include <cwctype>
#include <thread>

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// http:// or https:// followed by a host, and no control characters anywhere.
bool IsWebAddress(std::wstring_view address)
{
    size_t hostAt = 0;
    if (StartsWithNoCase(address, L"http://"))
        hostAt = 7;
    else if (StartsWithNoCase(address, L"https://"))
        hostAt = 8;
    else
        return false;
    if (address.size() == hostAt || address[hostAt] == L'/')
        return false;
    for (wchar_t c : address) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

BOOL CHttpHelper::GotoURLByDefault(HWND, std::wstring_view address, int)
{
    if (!IsWebAddress(address)) {
        // The address itself is not logged: sign-on addresses carry the password hash.
        kxhelp::Log("an address that is not http or https was not opened");
        return FALSE;
    }
    const pid_t pid = vl::StartProcess({L"xdg-open", std::wstring(address)});
    if (pid < 0) {
        kxhelp::Log("xdg-open could not be started");
        return FALSE;
    }
    // The opener may stay until the browser is up (or gone); reap it without holding the
    // caller, who is usually a window's thread.
    std::thread([pid] { vl::WaitProcess(pid, INFINITE); }).detach();
    return TRUE;
}
