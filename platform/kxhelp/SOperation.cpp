/*
 * Static helpers that keep no state between calls, so they need no set-up or order. Failure shows
 * only in the result: an empty text, 0, or the default the caller passed in. The path helpers copy
 * each view into a std::wstring and leave the disk work to the vl file functions, refusing an
 * empty path before that. The network helpers work on lists that the C library allocates and
 * release them before returning.
 */
#include "SOperation.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// A decimal colour component of 0 to 255, blanks around it allowed.
bool ParseComponent(std::wstring_view text, int& value)
{
    // Only the space character is trimmed; a tab fails the digit test below.
    while (!text.empty() && text.front() == L' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ')
        text.remove_suffix(1);
    // Three digits keep the value at 999 or less, so the sum cannot overflow; it also refuses
    // "0255".
    if (text.empty() || text.size() > 3)
        return false;
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return value <= 255;
}

} // namespace

std::wstring CSOperation::GetModuleExeFullPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A truncated path is reported as the full buffer size, so only a smaller length proves
        // that the whole path fitted; otherwise the buffer doubles and the call is repeated.
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

std::wstring CSOperation::GetModuleExeFolderPath()
{
    std::string folder = vl::ProgramFolder();
    // Stopping at one character keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return vl::Utf8ToWide(folder);
}

std::wstring CSOperation::GetProductVersion(const void*)
{
    return {};
}

BOOL CSOperation::FolderExist(std::wstring_view path)
{
    return !path.empty() && vl::IsDirectory(std::wstring(path)) ? TRUE : FALSE;
}

BOOL CSOperation::CreateFolder(std::wstring_view path)
{
    return !path.empty() && vl::CreateDirectories(std::wstring(path)) ? TRUE : FALSE;
}

BOOL CSOperation::IsPathFileFolder(std::wstring_view path)
{
    return FolderExist(path);
}

BOOL CSOperation::DelFile(std::wstring_view path)
{
    return !path.empty() && vl::DeleteFile(std::wstring(path)) ? TRUE : FALSE;
}

std::wstring CSOperation::ExtractFilePath(std::wstring_view path)
{
    // i stands one past the character tested, so the unsigned count can end at 0 and the separator
    // is kept: "a/b/theme.xml" stops at i = 4 and gives "a/b/".
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1]))
            return std::wstring(path.substr(0, i));
    }
    return {};
}

COLORREF CSOperation::TransTextToColor(std::wstring_view text, COLORREF defaultColor)
{
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The last component takes all the remaining text, so extra parts are refused: "1,2,3,4"
        // leaves "3,4", whose comma is no digit.
        const size_t comma = i < 2 ? text.find(L',') : std::wstring_view::npos;
        if (i < 2 && comma == std::wstring_view::npos)
            return defaultColor;
        if (!ParseComponent(text.substr(0, comma), rgb[i]))
            return defaultColor;
        text = i < 2 ? text.substr(comma + 1) : std::wstring_view();
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

BOOL CSOperation::IsAssignedStringHasHZ1(std::wstring_view text)
{
    for (wchar_t ch : text) {
        const uint32_t c = static_cast<uint32_t>(ch);
        // Ideograph blocks only: kana, Hangul and CJK punctuation do not count. The last range can
        // match only where wchar_t holds a whole code point.
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
            (c >= 0x20000 && c <= 0x3134F))
            return TRUE;
    }
    return FALSE;
}

int CSOperation::SOPT_GetDayCountByYearAndMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // Century years are leap only when divisible by 400: February has 28 days in 1900 and 29 in
    // 2000.
    const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leapYear ? 29 : kDays[month - 1];
}

BOOL CSOperation::CheckNetworkAlive()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return FALSE;
    BOOL alive = FALSE;
    for (ifaddrs* entry = list; entry && !alive; entry = entry->ifa_next) {
        // An interface may be listed without an address, so the null test must precede the reads
        // of sa_family below.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_RUNNING))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            alive = TRUE;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // An IPv6 link-local address is self-assigned and reaches only the local link, so it
            // does not count as a connection.
            alive = IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) ? FALSE : TRUE;
        }
    }
    freeifaddrs(list);
    return alive;
}

BOOL CSOperation::DomainToIPEx(std::wstring_view host, std::wstring& address)
{
    address.clear();
    if (host.empty())
        return FALSE;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(vl::WideToUtf8(host).c_str(), nullptr, &hints, &result) != 0 || !result)
        return FALSE;
    char text[INET_ADDRSTRLEN] = {};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    // v4 points into the result list, so the address is turned into text before the list is freed;
    // only the first entry is used.
    const bool ok = inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(result);
    if (!ok)
        return FALSE;
    address = vl::Utf8ToWide(text);
    return TRUE;
}
