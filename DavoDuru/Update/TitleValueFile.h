// The small text files of named values that the client and the outside updater exchange in
// the update folder. Each value follows a title line "<_Title_" + name + "_>" and runs to the
// next title line or the end of the file. Lines are stored with CR LF ends, as the updater
// writes them; text is UTF-8.
#pragma once

#include <cstdio>
#include <string>

namespace shell {

class CTitleValueFile {
public:
    CTitleValueFile() = default;
    ~CTitleValueFile();
    CTitleValueFile(const CTitleValueFile&) = delete;
    CTitleValueFile& operator=(const CTitleValueFile&) = delete;

    // Opens `path` for reading and writing, creating it when missing and keeping what it
    // holds; an open file is closed first.
    bool Open(const std::wstring& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    static std::wstring MakeTitle(const std::wstring& name);
    bool FindTitle(const std::wstring& name);
    // Appends the value's lines (joined by LF) to `out`; false when the title has no line.
    bool GetValue(const std::wstring& name, std::wstring& out);
    // The leading decimal number of the value; `out` is left alone when there is no value.
    bool GetIntValue(const std::wstring& name, int& out);
    // Replaces every value of the title, or appends one. The file is rewritten beside itself
    // and renamed over the old one in one step, so a failure leaves the old file whole.
    bool SetValue(const std::wstring& name, const std::wstring& value);
    bool SetIntValue(const std::wstring& name, int value);
    // A new title and value at the end, without looking for an existing one.
    bool AppendValue(const std::wstring& name, const std::wstring& value);

private:
    // The next line without its line end; false at the end of the file.
    bool ReadLine(std::string& line);
    static bool IsTitleLine(const std::string& line);

    std::wstring m_strPath;
    FILE* m_file = nullptr;
};

} // namespace shell
