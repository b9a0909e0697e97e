#include "HttpHelper.h"

#include "Log.h"

#include "win/codepage.h"
#include "win/process.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

std::atomic<long long> g_pageLifetimeMs {60000};

// The portal's sign-in check takes the password digest in this field.
constexpr std::string_view kSecretField = "j_password=";

std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A query value as the server reads it: %XX decoded, '+' a space. A value that would not
// decode to UTF-8 text (the club link's ANSI user name) stays as it was.
std::string QueryValue(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
            out += char(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += raw[i] == '+' ? ' ' : raw[i];
        }
    }
    return vl::WideToUtf8(vl::Utf8ToWide(out)) == out ? out : raw;
}

// The page that posts a sign-on address's fields; its target j_url runs to the end of the
// address, since its own "?" and "=" stand unencoded in it.
std::string SignOnPage(const std::string& address)
{
    const size_t query = address.find('?');
    std::string fields;
    size_t at = query + 1;
    while (at <= address.size()) {
        size_t end = address.find('&', at);
        if (address.compare(at, 6, "j_url=") == 0 || end == std::string::npos)
            end = address.size();
        const std::string pair = address.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (!pair.empty())
            fields += "<input type=\"hidden\" name=\"" + HtmlEscaped(QueryValue(pair.substr(0, equals))) + "\" value=\""
                + HtmlEscaped(equals == std::string::npos ? std::string() : QueryValue(pair.substr(equals + 1)))
                + "\">\n";
        at = end + 1;
    }
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Velmor</title></head>\n"
           "<body onload=\"document.forms[0].submit()\">\n<form method=\"post\" action=\""
        + HtmlEscaped(address.substr(0, query)) + "\">\n" + fields
        + "<noscript><input type=\"submit\" value=\"继续\"></noscript>\n</form>\n</body></html>\n";
}

// Writes the sign-on page into a new 0700 folder of the user's runtime (or temporary)
// folder; the page's path, empty when it could not be written.
std::string WriteSignOnPage(const std::string& address)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    std::string base = runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)
        ? std::string(runtime)
        : std::filesystem::temp_directory_path().string();
    std::string folder = base + "/velmor-signon-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string page = folder + "/signon.html";
    const std::string text = SignOnPage(address);
    const int fd = ::open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(page.c_str());
        ::rmdir(folder.c_str());
        return {};
    }
    return page;
}

} // namespace

void CHttpHelper::SetSignOnPageLifetime(std::chrono::milliseconds lifetime)
{
    g_pageLifetimeMs = lifetime.count();
}

BOOL CHttpHelper::GotoURLByDefault(HWND, std::wstring_view address, int)
{
    if (!IsWebAddress(address)) {
        // The address itself is not logged: sign-on addresses carry the password hash.
        kxhelp::Log("an address that is not http or https was not opened");
        return FALSE;
    }
    std::wstring handed(address);
    std::string page;
    const std::string narrow = vl::WideToUtf8(handed);
    const size_t query = narrow.find('?');
    if (query != std::string::npos && narrow.find(kSecretField, query) != std::string::npos) {
        page = WriteSignOnPage(narrow);
        if (page.empty()) {
            kxhelp::Log("the sign-on page could not be written; the portal was not opened");
            return FALSE;
        }
        handed = vl::Utf8ToWide("file://" + page);
    }
    const pid_t pid = vl::StartProcess({L"xdg-open", handed});
    if (pid < 0) {
        kxhelp::Log("xdg-open could not be started");
        if (!page.empty()) {
            ::unlink(page.c_str());
            ::rmdir(page.substr(0, page.rfind('/')).c_str());
        }
        return FALSE;
    }
    // The opener may stay until the browser is up (or gone); reap it without holding the
    // caller, who is usually a window's thread. The browser reads the page in its own time,
    // so the page goes a while after the opener.
    std::thread([pid, page] {
        vl::WaitProcess(pid, INFINITE);
        if (page.empty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_pageLifetimeMs.load()));
        ::unlink(page.c_str());
        ::rmdir(page.substr(0, page.rfind('/')).c_str());
    }).detach();
    return TRUE;
}
