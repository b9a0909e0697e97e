#include "ProfileText.h"

#include "win/codepage.h"

#include <algorithm>
#include <cctype>

namespace profile {

size_t Utf8CharLength(std::string_view s, size_t i)
{
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

size_t GbkLength(std::string_view utf8)
{
    size_t bytes = 0;
    for (size_t i = 0; i < utf8.size(); i += Utf8CharLength(utf8, i))
        bytes += GbkCharBytes(static_cast<unsigned char>(utf8[i]));
    return bytes;
}

std::string CutGbk(std::string_view utf8, size_t maxBytes)
{
    size_t bytes = 0, i = 0;
    while (i < utf8.size()) {
        size_t w = GbkCharBytes(static_cast<unsigned char>(utf8[i]));
        if (bytes + w > maxBytes)
            break;
        bytes += w;
        i += Utf8CharLength(utf8, i);
    }
    return std::string(utf8.substr(0, i));
}

size_t GbkRawCharLength(std::string_view s, size_t i)
{
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = 1;
    if (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) {
        auto t = static_cast<unsigned char>(s[i + 1]);
        n = (t >= 0x30 && t <= 0x39) ? 4 : 2;
    }
    return std::min(n, s.size() - i);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Trim(std::string_view s)
{
    return std::string(TrimView(s));
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
               0) > 0;
}

bool DecodeGbkStrict(std::string_view gbk, std::string& utf8)
{
    if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        utf8.assign(gbk);
        return true;
    }
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
    utf8 = vl::WideToUtf8(wide);
    return true;
}

std::string DecodeOutsideText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return vl::GbkToUtf8(bytes);
}

void FinishPhones(email_info& info)
{
    for (std::string* phone : {&info.strMobile, &info.strOfficePhone, &info.strHomePhone, &info.strOtherPhone}) {
        *phone = Trim(*phone);
        if (!phone->empty() && phone->back() != ',')
            phone->push_back(',');
    }
}

Node* AppendRecords(Node* head, Records& records, int32_t groupPending)
{
    Node* tail = head;
    while (tail && tail->pNext)
        tail = tail->pNext;
    for (auto& record : records) {
        Node* node = new Node;
        node->bGroupPending = groupPending;
        node->pInfo = record.release();
        if (!tail) {
            node->bFirst = 1;
            head = node;
        } else {
            tail->pNext = node;
        }
        tail = node;
    }
    records.clear();
    return head;
}

} // namespace profile
