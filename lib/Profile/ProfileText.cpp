#include "ProfileText.h"

#include "win/codepage.h"
#include "win/gbk_cut.h"

#include <fstream>

#include <algorithm>
#include <atomic>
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

size_t GbkCharBytes(std::string_view s, size_t i)
{
    const std::wstring c = vl::Utf8ToWide(s.substr(i, Utf8CharLength(s, i)));
    return c.empty() ? 1 : vl::GbkWidth(c[0]);
}

size_t GbkLength(std::string_view utf8)
{
    return vl::Utf8ToGbk(utf8).size();
}

std::string CutGbk(std::string_view utf8, size_t maxBytes)
{
    return vl::CutUtf8ToGbkWidth(utf8, maxBytes);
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

namespace {

// Memos of the layer's GBK codec, one answer per character, filled as characters are met;
// a whole file then costs one table look-up per character instead of a codec call per
// line. Entries are (length << 24) | bytes, 0 while unknown; racing threads store the
// same value.
constexpr uint32_t kInvalid = 0xFFFFFFFFu;
std::atomic<uint32_t> g_encode[0x10000];
std::atomic<uint32_t> g_decodePair[126 * 191]; // lead 0x81-0xFE, trail 0x40-0xFE
std::atomic<uint32_t> g_decodeSingle[2];       // 0x80 and 0xFF

uint32_t Pack(const std::string& bytes)
{
    uint32_t v = static_cast<uint32_t>(bytes.size()) << 24;
    for (size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (bytes.size() - 1 - i));
    return v;
}

void Unpack(uint32_t v, std::string& out)
{
    size_t n = v >> 24;
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF));
}

uint32_t DecodeUnit(const char* bytes, int size)
{
    wchar_t wide[2] = {};
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, size, wide, 2);
    if (n != 1)
        return kInvalid;
    std::string utf8 = vl::WideToUtf8(std::wstring_view(wide, 1));
    return utf8.size() <= 3 ? Pack(utf8) : kInvalid;
}

} // namespace

std::string EncodeGbk(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        size_t len = Utf8CharLength(utf8, i);
        uint32_t cp = 0xFFFD; // a stray byte
        if (len > 1) {
            cp = b & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            out += vl::WideToGbk(std::wstring(1, static_cast<wchar_t>(cp)));
            continue;
        }
        uint32_t v = g_encode[cp].load(std::memory_order_relaxed);
        if (v == 0) {
            v = Pack(vl::WideToGbk(std::wstring(1, static_cast<wchar_t>(cp))));
            g_encode[cp].store(v, std::memory_order_relaxed);
        }
        Unpack(v, out);
    }
    return out;
}

bool DecodeGbkStrict(std::string_view gbk, std::string& utf8)
{
    utf8.clear();
    utf8.reserve(gbk.size() + gbk.size() / 2);
    for (size_t i = 0; i < gbk.size();) {
        auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            utf8.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::atomic<uint32_t>* slot = nullptr;
        int size = 1;
        if (b == 0x80 || b == 0xFF) {
            slot = &g_decodeSingle[b == 0xFF];
        } else {
            if (i + 1 >= gbk.size())
                return false;
            auto t = static_cast<unsigned char>(gbk[i + 1]);
            if (t < 0x40 || t == 0xFF)
                return false;
            slot = &g_decodePair[(b - 0x81) * 191 + (t - 0x40)];
            size = 2;
        }
        uint32_t v = slot->load(std::memory_order_relaxed);
        if (v == 0) {
            v = DecodeUnit(gbk.data() + i, size);
            slot->store(v, std::memory_order_relaxed);
        }
        if (v == kInvalid)
            return false;
        Unpack(v, utf8);
        i += static_cast<size_t>(size);
    }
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

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    constexpr std::streamsize kMaxFileBytes = 64 << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buf[65536];
    while (in && static_cast<std::streamsize>(bytes.size()) < kMaxFileBytes) {
        in.read(buf, sizeof buf);
        bytes.append(buf, static_cast<size_t>(in.gcount()));
    }
    return bytes;
}

} // namespace profile
