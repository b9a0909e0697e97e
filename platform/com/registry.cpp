#include "com/registry.h"

#include "com/winreg.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <wctype.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::reg {

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr auto kLockWait = std::chrono::milliseconds(10000);
// A file changed less than this long before we read it may change again without its
// time stamp moving (coarse file-system clocks), so its cached parse is not trusted.
constexpr auto kSettled = std::chrono::seconds(2);
// Enough messages to find the fault in a damaged hive without flooding the terminal.
constexpr int kMaxLineMessages = 20;

// How long a commit waits for another process's lock: kLockWait, or VELMOR_REGISTRY_LOCK_WAIT_MS
// (1 to kLockWait) so that tests of a lock never let go need not sit through the full wait.
std::chrono::milliseconds LockWait()
{
    if (const char* text = std::getenv("VELMOR_REGISTRY_LOCK_WAIT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms > 0 && ms <= kLockWait.count())
            return std::chrono::milliseconds(ms);
    }
    return kLockWait;
}

const char* RootName(Hive hive)
{
    switch (hive) {
    case Hive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case Hive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Hive::CurrentUser:
        return "HKEY_CURRENT_USER";
    }
    return "HKEY_CLASSES_ROOT";
}

bool IsTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// ---- text ---------------------------------------------------------------------------

// Key and value names compare as Windows compares them: without case, over all of Unicode.
wchar_t Fold(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc ? wchar_t(towupper_l(wint_t(c), loc)) : c;
}

std::wstring Folded(std::wstring_view s)
{
    std::wstring out(s);
    for (auto& c : out)
        c = Fold(c);
    return out;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return Fold(x) == Fold(y);
           });
}

// Strict: a hive line that is not UTF-8 is damaged and is refused rather than guessed at.
bool FromUtf8(std::string_view in, std::wstring& out)
{
    out.clear();
    if (in.empty())
        return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(size_t(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), out.data(), n) == n;
}

// The export format stores the text types as UTF-16LE bytes.
std::vector<BYTE> ToUtf16Le(std::wstring_view s)
{
    std::vector<BYTE> out;
    for (char16_t u : vl::WideToUtf16(s)) {
        out.push_back(BYTE(u & 0xFF));
        out.push_back(BYTE(u >> 8));
    }
    return out;
}

std::wstring FromUtf16Le(const std::vector<BYTE>& b)
{
    std::vector<uint16_t> units(b.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
    return vl::Utf16ToWide(units.data(), units.size());
}

// REG_SZ and REG_EXPAND_SZ end at their first zero, as Windows reads them.
std::wstring CutAtZero(std::wstring s)
{
    if (auto z = s.find(L'\0'); z != std::wstring::npos)
        s.resize(z);
    return s;
}

std::vector<std::wstring_view> SplitPath(std::wstring_view path)
{
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- the hive in memory -------------------------------------------------------------

struct NamedValue {
    std::wstring name;
    Value value;
};

struct Node {
    std::wstring name; // spelled as created
    std::map<std::wstring, std::unique_ptr<Node>> children; // by folded name: the export's order
    std::vector<NamedValue> values;                          // in creation order

    Node* Child(std::wstring_view n) const
    {
        auto it = children.find(Folded(n));
        return it == children.end() ? nullptr : it->second.get();
    }
    Node* ChildOrNew(std::wstring_view n)
    {
        auto& slot = children[Folded(n)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = std::wstring(n);
        }
        return slot.get();
    }
    const NamedValue* FindValue(std::wstring_view n) const
    {
        for (auto& v : values)
            if (SameName(v.name, n))
                return &v;
        return nullptr;
    }
    void SetValue(std::wstring_view n, Value v)
    {
        if (auto* existing = const_cast<NamedValue*>(FindValue(n)))
            existing->value = std::move(v);
        else
            values.push_back({std::wstring(n), std::move(v)});
    }
    void EraseValue(std::wstring_view n)
    {
        std::erase_if(values, [&](const NamedValue& v) { return SameName(v.name, n); });
    }
};

template <class N> // Node or const Node
N* Find(N& root, std::wstring_view path)
{
    N* n = &root;
    for (auto part : SplitPath(path)) {
        n = n->Child(part);
        if (!n)
            return nullptr;
    }
    return n;
}

Node* FindOrCreate(Node& root, std::wstring_view path)
{
    Node* n = &root;
    for (auto part : SplitPath(path))
        n = n->ChildOrNew(part);
    return n;
}

// ---- the export format: reading ---------------------------------------------------------

class Parser {
public:
    // quiet: the same damage was reported already.
    Parser(std::string_view text, std::string_view rootName, std::string file, bool quiet = false)
        : m_text(text), m_root(rootName), m_file(std::move(file)), m_quiet(quiet)
    {
    }

    std::unique_ptr<Node> Run()
    {
        auto root = std::make_unique<Node>();
        Node* current = nullptr;
        bool inBadSection = false;
        bool sawHeader = false;
        size_t pos = 0;
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            pos = 3;
        while (pos < m_text.size()) {
            size_t lineNo = ++m_lineNo;
            std::string_view line = NextLine(pos);
            // Long binary data continues on the next line after a trailing backslash. Only
            // hex digits continue it, so a damaged line cannot swallow the next key.
            std::string joined;
            if (!line.empty() && line.back() == '\\' && line.front() != '[' && line.front() != ';') {
                joined = line;
                while (!joined.empty() && joined.back() == '\\' && pos < m_text.size()) {
                    size_t next = pos;
                    std::string_view more = Trim(NextLine(next));
                    if (more.empty() || !std::isxdigit(static_cast<unsigned char>(more.front())))
                        break;
                    joined.pop_back();
                    joined += more;
                    pos = next;
                    ++m_lineNo;
                }
                line = joined;
            }
            line = Trim(line);
            if (line.empty() || line.front() == ';')
                continue;
            if (!sawHeader) {
                sawHeader = true;
                if (line == kHeader)
                    continue;
                Complain(lineNo, "the file does not start with \"" + std::string(kHeader) + "\"");
            }
            std::wstring wide;
            if (!FromUtf8(line, wide)) {
                Complain(lineNo, "not UTF-8 text, line skipped");
                continue;
            }
            if (wide.front() == L'[') {
                current = Section(wide, *root);
                inBadSection = current == nullptr;
                if (inBadSection)
                    Complain(lineNo, "not a key section of " + std::string(m_root) + ", skipped with its values");
                continue;
            }
            if (inBadSection)
                continue;
            if (!current) {
                Complain(lineNo, "a value outside any key, line skipped");
                continue;
            }
            std::wstring name;
            Value value;
            if (!ValueLine(wide, name, value)) {
                Complain(lineNo, "not a value line, line skipped");
                continue;
            }
            current->SetValue(name, std::move(value));
        }
        if (m_complaints > kMaxLineMessages && !m_quiet)
            std::fprintf(stderr, "registry: %s: %d damaged lines in all\n", m_file.c_str(), m_complaints);
        return root;
    }

    bool Damaged() const { return m_complaints > 0; }

private:
    std::string_view NextLine(size_t& pos)
    {
        size_t end = m_text.find('\n', pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    static std::string_view Trim(std::string_view s)
    {
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string_view::npos)
            return {};
        size_t e = s.find_last_not_of(" \t");
        return s.substr(b, e - b + 1);
    }

    void Complain(size_t lineNo, const std::string& what)
    {
        if (++m_complaints <= kMaxLineMessages && !m_quiet)
            std::fprintf(stderr, "registry: %s:%zu: %s\n", m_file.c_str(), lineNo, what.c_str());
    }

    // "[HKEY_CLASSES_ROOT\CLSID\{...}]": the key, created with every key above it.
    Node* Section(std::wstring_view line, Node& root)
    {
        size_t close = line.rfind(L']');
        if (close == std::wstring_view::npos || line.find_first_not_of(L" \t", close + 1) != std::wstring_view::npos)
            return nullptr;
        std::wstring_view path = line.substr(1, close - 1);
        std::wstring rootWide(m_root.begin(), m_root.end());
        std::wstring_view rest;
        if (SameName(path, rootWide)) {
            rest = {};
        } else if (path.size() > rootWide.size() && path[rootWide.size()] == L'\\' &&
                   SameName(path.substr(0, rootWide.size()), rootWide)) {
            rest = path.substr(rootWide.size() + 1);
            if (rest.empty() || rest.front() == L'\\' || rest.back() == L'\\' || rest.find(L"\\\\") != rest.npos)
                return nullptr;
        } else {
            return nullptr;
        }
        return FindOrCreate(root, rest);
    }

    static bool Quoted(std::wstring_view s, size_t& i, std::wstring& out)
    {
        if (i >= s.size() || s[i] != L'"')
            return false;
        out.clear();
        for (++i; i < s.size(); ++i) {
            wchar_t c = s[i];
            if (c == L'"') {
                ++i;
                return true;
            }
            if (c == L'\\') {
                if (++i >= s.size() || (s[i] != L'\\' && s[i] != L'"'))
                    return false;
                c = s[i];
            }
            out += c;
        }
        return false;
    }

    static int HexDigit(wchar_t c)
    {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    }

    static bool HexBytes(std::wstring_view s, std::vector<BYTE>& out)
    {
        out.clear();
        size_t i = 0;
        auto skipBlank = [&] {
            while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
                ++i;
        };
        skipBlank();
        if (i == s.size())
            return true;
        for (;;) {
            skipBlank();
            if (i + 2 > s.size())
                return false;
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(BYTE(hi * 16 + lo));
            i += 2;
            skipBlank();
            if (i == s.size())
                return true;
            if (s[i] != L',')
                return false;
            ++i;
        }
    }

    static bool ValueLine(std::wstring_view s, std::wstring& name, Value& value)
    {
        size_t i = 0;
        if (s[0] == L'@') {
            name.clear();
            i = 1;
        } else if (!Quoted(s, i, name)) {
            return false;
        }
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
            ++i;
        if (i >= s.size() || s[i] != L'=')
            return false;
        ++i;
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
            ++i;
        std::wstring_view data = s.substr(i);
        auto blankFrom = [&](size_t k) { return data.find_first_not_of(L" \t", k) == std::wstring_view::npos; };
        if (!data.empty() && data[0] == L'"') {
            size_t k = 0;
            if (!Quoted(data, k, value.text) || !blankFrom(k))
                return false;
            value.type = REG_SZ;
            return true;
        }
        if (data.starts_with(L"dword:")) {
            std::wstring_view digits = data.substr(6);
            while (!digits.empty() && (digits.back() == L' ' || digits.back() == L'\t'))
                digits.remove_suffix(1);
            if (digits.empty() || digits.size() > 8)
                return false;
            DWORD n = 0;
            for (wchar_t c : digits) {
                int d = HexDigit(c);
                if (d < 0)
                    return false;
                n = n * 16 + DWORD(d);
            }
            value.type = REG_DWORD;
            value.bytes = {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)};
            return true;
        }
        std::wstring_view list;
        if (data.starts_with(L"hex:")) {
            value.type = REG_BINARY;
            list = data.substr(4);
        } else if (data.starts_with(L"hex(")) {
            size_t close = data.find(L')');
            if (close == std::wstring_view::npos || close == 4 || close > 12 || close + 1 >= data.size() ||
                data[close + 1] != L':')
                return false;
            DWORD type = 0;
            for (wchar_t c : data.substr(4, close - 4)) {
                int d = HexDigit(c);
                if (d < 0)
                    return false;
                type = type * 16 + DWORD(d);
            }
            value.type = type;
            list = data.substr(close + 2);
        } else {
            return false;
        }
        std::vector<BYTE> bytes;
        if (!HexBytes(list, bytes))
            return false;
        if (IsTextType(value.type)) {
            if (bytes.size() % 2 != 0)
                return false;
            value.text = FromUtf16Le(bytes);
            if (value.type != REG_MULTI_SZ)
                value.text = CutAtZero(std::move(value.text));
        } else {
            value.bytes = std::move(bytes);
        }
        return true;
    }

    std::string_view m_text;
    std::string_view m_root;
    std::string m_file;
    size_t m_lineNo = 0;
    int m_complaints = 0;
    bool m_quiet;
};

// ---- the export format: writing ---------------------------------------------------------

void AppendQuoted(std::string& out, std::wstring_view s)
{
    std::wstring escaped;
    escaped.reserve(s.size() + 2);
    for (wchar_t c : s) {
        if (c == L'\\' || c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    out += '"';
    out += vl::WideToUtf8(escaped);
    out += '"';
}

void AppendHex(std::string& out, const std::vector<BYTE>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
}

void AppendValue(std::string& out, const NamedValue& nv)
{
    if (nv.name.empty())
        out += '@';
    else
        AppendQuoted(out, nv.name);
    out += '=';
    const Value& v = nv.value;
    char buf[32];
    // A line break cannot stand inside a quoted string of this format; such text is kept
    // as UTF-16 bytes (hex(1)), which reads back the same.
    if (v.type == REG_SZ && v.text.find_first_of(L"\r\n") == std::wstring::npos) {
        AppendQuoted(out, v.text);
    } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
        DWORD n = DWORD(v.bytes[0]) | DWORD(v.bytes[1]) << 8 | DWORD(v.bytes[2]) << 16 | DWORD(v.bytes[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
    } else if (v.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, v.bytes);
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
        if (IsTextType(v.type)) {
            auto bytes = ToUtf16Le(v.text);
            if (v.type != REG_MULTI_SZ)
                bytes.insert(bytes.end(), {0, 0});
            AppendHex(out, bytes);
        } else {
            AppendHex(out, v.bytes);
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const Node& n, const std::string& path, bool isRoot)
{
    if (!isRoot || !n.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : n.values)
            if (v.name.empty())
                AppendValue(out, v);
        for (const auto& v : n.values)
            if (!v.name.empty())
                AppendValue(out, v);
        out += '\n';
    }
    for (const auto& [folded, child] : n.children)
        AppendKey(out, *child, path + '\\' + vl::WideToUtf8(child->name), false);
}

std::string Serialize(const Node& root, Hive hive)
{
    std::string out = kHeader;
    out += "\n\n";
    AppendKey(out, root, RootName(hive), true);
    return out;
}

// ---- files ------------------------------------------------------------------------------

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileId& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileId IdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool Settled(const FileId& id)
{
    using namespace std::chrono;
    auto mtime = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(id.mtime.tv_sec) + nanoseconds(id.mtime.tv_nsec)));
    return system_clock::now() - mtime > kSettled;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// flock() has no time-out of its own. A helper thread waits in the kernel's queue for us
// (the kernel wakes it the moment the holder lets go; polling could be starved by a busy
// writer) while we wait for the helper with the bound. The lock belongs to the open file,
// which the helper shares through a duplicate descriptor.
bool LockWithin(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool locked = false;
        bool abandoned = false;
    };
    auto wait = std::make_shared<Wait>();
    int helperFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (helperFd < 0)
        return false;
    try {
        std::thread([wait, helperFd] {
            int rc;
            do
                rc = ::flock(helperFd, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            std::lock_guard lock(wait->mutex);
            wait->done = true;
            wait->locked = rc == 0;
            if (wait->abandoned && wait->locked)
                ::flock(helperFd, LOCK_UN);
            ::close(helperFd);
            wait->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        ::close(helperFd);
        return false;
    }
    std::unique_lock lock(wait->mutex);
    if (wait->cv.wait_for(lock, LockWait(), [&] { return wait->done; }))
        return wait->locked;
    wait->abandoned = true;
    return false;
}

struct Snapshot {
    std::shared_ptr<const Node> root;
    FileId id;
};

class HiveStore {
public:
    explicit HiveStore(Hive hive) : m_hive(hive) {}

    std::string Path() const { return RegistryFolder() + RootName(m_hive) + ".reg"; }

    // The hive as it is on disk now; a missing or unreadable file is an empty hive.
    std::shared_ptr<const Node> Read()
    {
        std::string path = Path();
        FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (errno != ENOENT)
                std::fprintf(stderr, "registry: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
            return std::make_shared<Node>();
        }
        struct stat st;
        if (::fstat(fd.Get(), &st) != 0)
            return std::make_shared<Node>();
        FileId id = IdOf(st);
        std::lock_guard lock(m_mutex);
        if (m_cache.root && m_cachePath == path && m_cache.id == id && m_cacheSettled)
            return m_cache.root;
        std::string text;
        if (!vl::ReadAllFrom(fd.Get(), text)) {
            std::fprintf(stderr, "registry: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            return std::make_shared<Node>();
        }
        // A damaged file read again before it is cached is not reported again.
        bool reported = m_damagedPath == path && m_damagedId == id;
        Parser parser(text, RootName(m_hive), path, reported);
        std::shared_ptr<const Node> root = parser.Run();
        if (parser.Damaged()) {
            m_damagedPath = path;
            m_damagedId = id;
        }
        Remember(path, root, id);
        return root;
    }

    // Takes the hive's lock, applies `apply` to the hive as it is on disk and replaces the
    // file in one rename, so readers see the old file or the new one, never a mix.
    bool Commit(const std::function<void(Node&)>& apply);

private:
    void Remember(const std::string& path, std::shared_ptr<const Node> root, const FileId& id)
    {
        m_cachePath = path;
        m_cache = {std::move(root), id};
        m_cacheSettled = Settled(id);
    }

    Hive m_hive;
    std::mutex m_mutex;
    std::string m_cachePath;
    Snapshot m_cache;
    bool m_cacheSettled = false;
    std::string m_damagedPath;
    FileId m_damagedId;
};

HiveStore& Store(Hive hive)
{
    static HiveStore stores[] = {HiveStore(Hive::ClassesRoot), HiveStore(Hive::LocalMachine),
                                 HiveStore(Hive::CurrentUser)};
    return stores[static_cast<int>(hive)];
}

bool Representable(std::wstring_view s)
{
    return s.find_first_of(L"\r\n") == std::wstring_view::npos;
}

bool HiveStore::Commit(const std::function<void(Node&)>& apply)
{
    std::string folder = RegistryFolder();
    std::string path = Path();
    std::string lockPath = path + ".lock";
    FdCloser lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lockFd.Get() < 0) {
        std::fprintf(stderr, "registry: cannot open %s: %s\n", lockPath.c_str(), std::strerror(errno));
        return false;
    }
    if (!LockWithin(lockFd.Get())) {
        std::fprintf(stderr, "registry: %s stayed locked, nothing written\n", lockPath.c_str());
        return false;
    }

    // Under the lock the file on disk is the truth: another process may have committed since
    // we last read it.
    std::string before;
    mode_t mode = 0644;
    bool existed = false;
    FileId beforeId;
    {
        FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() >= 0) {
            struct stat st;
            if (::fstat(fd.Get(), &st) != 0 || !vl::ReadAllFrom(fd.Get(), before)) {
                std::fprintf(stderr, "registry: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
                return false;
            }
            mode = st.st_mode & 07777;
            existed = true;
            beforeId = IdOf(st);
        } else if (errno != ENOENT) {
            std::fprintf(stderr, "registry: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    bool reported;
    {
        std::lock_guard lock(m_mutex);
        reported = m_damagedPath == path && m_damagedId == beforeId;
    }
    Parser parser(before, RootName(m_hive), path, reported);
    std::unique_ptr<Node> root = parser.Run();
    if (existed && parser.Damaged()) {
        // Lines we could not read are dropped by the rewrite; keep the file as it was.
        std::error_code ec;
        std::filesystem::copy_file(path, path + ".bad", std::filesystem::copy_options::overwrite_existing, ec);
        std::fprintf(stderr, "registry: damaged lines of %s kept in %s.bad\n", path.c_str(), path.c_str());
    }

    apply(*root);

    std::string after = Serialize(*root, m_hive);
    if (existed && after == before)
        return true;

    struct stat st;
    if (!vl::ReplaceFileContents(path, after, mode) || ::stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "registry: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }

    std::lock_guard lock(m_mutex);
    Remember(path, std::shared_ptr<const Node>(std::move(root)), IdOf(st));
    return true;
}

} // namespace

// ---- batches ------------------------------------------------------------------------------

struct Batch::Step {
    enum Kind { CreateKey, SetValue, DeleteValue, DeleteTree } kind;
    std::wstring key;
    std::wstring name;
    Value value;
};

Batch::Batch(Hive hive) : m_hive(hive), m_steps(new std::vector<Step>) {}

Batch::~Batch()
{
    delete m_steps;
}

void Batch::CreateKey(std::wstring_view key)
{
    m_steps->push_back({Step::CreateKey, std::wstring(key), {}, {}});
}

void Batch::SetValue(std::wstring_view key, std::wstring_view name, Value value)
{
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
        value.text = CutAtZero(std::move(value.text));
    m_steps->push_back({Step::SetValue, std::wstring(key), std::wstring(name), std::move(value)});
}

void Batch::SetString(std::wstring_view key, std::wstring_view name, std::wstring_view value)
{
    SetValue(key, name, Value{REG_SZ, std::wstring(value), {}});
}

void Batch::SetDword(std::wstring_view key, std::wstring_view name, DWORD value)
{
    SetValue(key, name, Value{REG_DWORD, {}, {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}});
}

void Batch::SetBinary(std::wstring_view key, std::wstring_view name, std::vector<BYTE> value)
{
    SetValue(key, name, Value{REG_BINARY, {}, std::move(value)});
}

void Batch::DeleteValue(std::wstring_view key, std::wstring_view name)
{
    m_steps->push_back({Step::DeleteValue, std::wstring(key), std::wstring(name), {}});
}

void Batch::DeleteTree(std::wstring_view key)
{
    m_steps->push_back({Step::DeleteTree, std::wstring(key), {}, {}});
}

bool Batch::Commit()
{
    for (const Step& s : *m_steps) {
        if (!Representable(s.key) || !Representable(s.name)) {
            std::fprintf(stderr, "registry: refused a key or value name with a line break\n");
            return false;
        }
    }
    auto apply = [this](Node& root) {
        for (const Step& s : *m_steps) {
            switch (s.kind) {
            case Step::CreateKey:
                FindOrCreate(root, s.key);
                break;
            case Step::SetValue:
                FindOrCreate(root, s.key)->SetValue(s.name, s.value);
                break;
            case Step::DeleteValue:
                if (Node* n = Find(root, s.key))
                    n->EraseValue(s.name);
                break;
            case Step::DeleteTree: {
                auto parts = SplitPath(s.key);
                if (parts.empty()) {
                    root.children.clear();
                    root.values.clear();
                    break;
                }
                Node* parent = &root;
                for (size_t i = 0; parent && i + 1 < parts.size(); ++i)
                    parent = parent->Child(parts[i]);
                if (parent)
                    parent->children.erase(Folded(parts.back()));
                break;
            }
            }
        }
    };
    if (!Store(m_hive).Commit(apply))
        return false;
    m_steps->clear();
    return true;
}

// ---- reading ------------------------------------------------------------------------------

std::string RegistryFolder()
{
    std::string dir;
    if (const char* env = std::getenv("VELMOR_REGISTRY_DIR"); env && *env)
        dir = env;
    else
        dir = vl::ProgramFolder() + "registry";
    if (dir.back() != '/')
        dir += '/';
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::optional<Value> GetValue(Hive hive, std::wstring_view key, std::wstring_view name)
{
    auto root = Store(hive).Read();
    const Node* n = Find(*root, key);
    if (!n)
        return std::nullopt;
    if (auto* v = n->FindValue(name))
        return v->value;
    return std::nullopt;
}

std::optional<std::wstring> GetString(Hive hive, std::wstring_view key, std::wstring_view name)
{
    auto v = GetValue(hive, key, name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ))
        return std::nullopt;
    return std::move(v->text);
}

std::optional<DWORD> GetDword(Hive hive, std::wstring_view key, std::wstring_view name)
{
    auto v = GetValue(hive, key, name);
    if (!v || v->type != REG_DWORD || v->bytes.size() != 4)
        return std::nullopt;
    return DWORD(v->bytes[0]) | DWORD(v->bytes[1]) << 8 | DWORD(v->bytes[2]) << 16 | DWORD(v->bytes[3]) << 24;
}

std::optional<std::vector<BYTE>> GetBinary(Hive hive, std::wstring_view key, std::wstring_view name)
{
    auto v = GetValue(hive, key, name);
    if (!v || v->type != REG_BINARY)
        return std::nullopt;
    return std::move(v->bytes);
}

bool KeyExists(Hive hive, std::wstring_view key)
{
    auto root = Store(hive).Read();
    return Find(*root, key) != nullptr;
}

std::vector<std::wstring> SubKeys(Hive hive, std::wstring_view key)
{
    std::vector<std::wstring> out;
    auto root = Store(hive).Read();
    if (const Node* n = Find(*root, key))
        for (const auto& [folded, child] : n->children)
            out.push_back(child->name);
    return out;
}

std::vector<std::wstring> ValueNames(Hive hive, std::wstring_view key)
{
    std::vector<std::wstring> out;
    auto root = Store(hive).Read();
    if (const Node* n = Find(*root, key))
        for (const auto& v : n->values)
            out.push_back(v.name);
    return out;
}

} // namespace vl::reg
