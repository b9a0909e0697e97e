/*
 * Keeps named values in a text file: a title line, then the value's lines up to the next title
 * line or the end. Open comes first and holds the file under an exclusive lock until Close;
 * without an open file the reading and writing methods return false. Reading scans from the start
 * through ReadLine, with line ends stripped. SetValue appends an unknown name, and for a known one
 * rebuilds the whole text, replaces the file and opens it again.
 */
#include "TitleValueFile.h"

#include "win/files.h"
#include "win/codepage.h"

#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

namespace {

const char kTitleStart[] = "<_Title_";
const char kTitleEnd[] = "_>";

std::string Utf8(const std::wstring& text)
{
    return vl::WideToUtf8(text);
}

// Each LF of the text leaves as CR LF, as the updater's text-mode runtime writes it.
std::string ToFileText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    // A CR already in front of an LF is kept, giving two; ReadLine strips all CRs at a line's end,
    // so the value still reads back the same.
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool WriteText(FILE* file, const std::string& text)
{
    const std::string out = ToFileText(text);
    // A full count may mean the text is merely buffered, so AppendValue flushes afterwards to
    // learn of late errors.
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

} // namespace

CTitleValueFile::~CTitleValueFile()
{
    Close();
}

void CTitleValueFile::Close()
{
    if (m_file) {
        // Also closes the descriptor given to fdopen, which releases the lock.
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CTitleValueFile::Open(const std::wstring& path)
{
    // Must come before the new open: flock treats a second open of the same file as another
    // holder, so the object would lock itself out. A failed Open therefore leaves the object
    // closed.
    Close();
    const std::string p = Utf8(path);
    // No O_TRUNC, so existing values survive; O_CLOEXEC keeps a started program from inheriting
    // the descriptor and the lock with it.
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Other writers (the updater) are kept out while the file is open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_file = ::fdopen(fd, "r+b");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    m_strPath = path;
    return true;
}

std::wstring CTitleValueFile::MakeTitle(const std::wstring& name)
{
    return L"<_Title_" + name + L"_>";
}

bool CTitleValueFile::IsTitleLine(const std::string& line)
{
    // The end mark may stand anywhere after the start, so a value line of this shape ends the
    // value before it.
    return line.rfind(kTitleStart, 0) == 0 && line.find(kTitleEnd) != std::string::npos;
}

// False means that the end was reached with nothing read: an empty line returns true, and so does
// a last line without LF. The caller has checked m_file.
bool CTitleValueFile::ReadLine(std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return any;
}

bool CTitleValueFile::FindTitle(const std::wstring& name)
{
    if (!m_file)
        return false;
    const std::string title = Utf8(MakeTitle(name));
    // Each search starts from the top, whatever the stream position was. A title must match the
    // whole line.
    std::rewind(m_file);
    std::string line;
    while (ReadLine(line))
        if (line == title)
            return true;
    return false;
}

bool CTitleValueFile::GetValue(const std::wstring& name, std::wstring& out)
{
    if (!m_file)
        return false;
    const std::string title = Utf8(MakeTitle(name));
    std::vector<std::string> lines;
    std::rewind(m_file);
    for (std::string line; ReadLine(line);)
        lines.push_back(line);
    size_t from = 0;
    for (;;) {
        size_t at = from;
        while (at < lines.size() && lines[at] != title)
            ++at;
        // A title on the very last line has no value line, which counts as not found.
        if (at + 1 >= lines.size())
            return false;
        size_t first = at + 1;
        if (IsTitleLine(lines[first])) {
            // A title without a value line: look for a later one after the line just read.
            from = first + 1;
            continue;
        }
        // Lines are joined with LF, so "x" and "y" under one title give "x\ny". The text is added
        // to whatever `out` holds, so callers pass an empty string.
        for (size_t i = first; i < lines.size() && !IsTitleLine(lines[i]); ++i) {
            if (!out.empty())
                out += L'\n';
            out += vl::Utf8ToWide(lines[i]);
        }
        return true;
    }
}

bool CTitleValueFile::GetIntValue(const std::wstring& name, int& out)
{
    std::wstring text;
    if (!GetValue(name, text))
        return false;
    // Text that does not start with a number gives 0 and still returns true; "42abc" gives 42. A
    // missing name leaves `out` alone.
    out = int(std::wcstol(text.c_str(), nullptr, 10));
    return true;
}

bool CTitleValueFile::AppendValue(const std::wstring& name, const std::wstring& value)
{
    if (!m_file)
        return false;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return false;
    std::string text;
    const long size = std::ftell(m_file);
    // A value rewritten by SetValue already ends its line: a second line end would read back
    // as an empty line of that value.
    bool endsLine = false;
    if (size > 0 && std::fseek(m_file, size - 1, SEEK_SET) == 0) {
        endsLine = std::fgetc(m_file) == '\n';
        // Back to the end after the one-byte read; C also requires a positioning call between
        // reading and writing on such a stream.
        std::fseek(m_file, 0, SEEK_END);
    }
    if (size > 0 && !endsLine)
        text += '\n';
    text += Utf8(MakeTitle(name)) + '\n' + Utf8(value);
    bool ok = WriteText(m_file, text);
    // The flush comes first in the test so that it runs even when the write fell short.
    return std::fflush(m_file) == 0 && ok;
}

bool CTitleValueFile::SetValue(const std::wstring& name, const std::wstring& value)
{
    if (!m_file)
        return false;
    if (!FindTitle(name))
        return AppendValue(name, value);
    const std::string title = Utf8(MakeTitle(name));
    std::string text;
    std::rewind(m_file);
    std::string line;
    bool skipping = false;
    while (ReadLine(line)) {
        // Drops the old value's lines up to the next title. The new value is written below each
        // matching title, so duplicate titles all receive it.
        if (skipping && !IsTitleLine(line))
            continue;
        skipping = false;
        if (line == title) {
            text += line + '\n' + Utf8(value) + '\n';
            skipping = true;
        } else {
            text += line + '\n';
        }
    }
    // The rename replaces the file in one step: the old file stays whole until then.
    if (!vl::ReplaceFileContents(Utf8(m_strPath), ToFileText(text)))
        return false;
    // The stream and its lock still belong to the replaced file, so the path is opened anew. If
    // another writer takes the lock first, this returns false although the new text is already in
    // place.
    const std::wstring path = m_strPath;
    return Open(path);
}

bool CTitleValueFile::SetIntValue(const std::wstring& name, int value)
{
    return SetValue(name, std::to_wstring(value));
}

} // namespace shell
