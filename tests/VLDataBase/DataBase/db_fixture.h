// A table layer over a fresh file per test, an independent SQLite connection to look at what
// the file holds, and the frees a caller of the interface owes for what it is handed.
#pragma once

#include "DataBase_i.h"
#include "db_visitor.h"

#include "com/runtime.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

// A folder of its own under the test program's folder (VELMOR_HOME), removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        const char* home = std::getenv("VELMOR_HOME");
        std::string base = home && *home ? home : "/tmp/";
        std::string pattern = base + (base.back() == '/' ? "" : "/") + "dbtest.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp");
        m_path = buf.data();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs SQL on the file through a connection of its own, as another program would.
class RawDb {
public:
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    bool Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row as text ("" when none; "<null>" for NULL).
    std::string Text(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = t ? t : "<null>";
        }
        sqlite3_finalize(st);
        return out;
    }
    long long Int(const std::string& sql) { return std::atoll(Text(sql).c_str()); }
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out.push_back(t ? t : "<null>");
            }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// A table layer over a file of its own per test. The file starts as a copy of one made by
// the open step once per test program (creating a file costs a few hundred milliseconds of
// disk syncs); the layer then runs its open step on the copy as on any existing file.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static TempFolder templateFolder;
        static const std::string templatePath = [] {
            std::string path = templateFolder.Path() + "/vuserdat";
            vl::database::CDBVisitor create(path);
            return path;
        }();
        m_path = m_folder.Path() + "/vuserdat";
        std::filesystem::copy_file(templatePath, m_path);
        m_db = std::make_unique<vl::database::CDBVisitor>(m_path);
        m_raw = std::make_unique<RawDb>(m_path);
    }
    void TearDown() override
    {
        m_raw.reset();
        m_db.reset();
    }
    vl::database::CDBVisitor& Db() { return *m_db; }
    RawDb& Raw() { return *m_raw; }
    const std::string& Path() const { return m_path; }

    TempFolder m_folder;
    std::string m_path;
    std::unique_ptr<vl::database::CDBVisitor> m_db;
    std::unique_ptr<RawDb> m_raw;
};

// A BSTR argument (null for a null text).
class Bstr {
public:
    Bstr(const wchar_t* s = nullptr) : m_b(s ? SysAllocString(s) : nullptr) {}
    Bstr(const std::wstring& s) : m_b(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

inline std::wstring TakeBstr(BSTR& b)
{
    std::wstring s = b ? std::wstring(b, SysStringLen(b)) : std::wstring(L"<null>");
    SysFreeString(b);
    b = nullptr;
    return s;
}

inline std::wstring W(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring(L"<null>");
}

std::string Utf8(const std::wstring& s);

// Frees what a method handed out.
void Free(tagComSMessage& m);
void Free(tagComSMessageArray& a);
void Free(tagCommRecord& r);
void Free(tagCommRecordArray& a);
void Free(tagStrArray& a);
void Free(tagMemoInfoArray& a);
void Free(tagAccountInfoArray& a);
void Free(tagAccountConfig& c);
void Free(tagCountryArray& a);
void Free(tagProvinceArray& a);
void Free(tagCityArray& a);
void Free(tagComMoreSMessage& m);
void Free(tagVLOrgDetail& o);
void Free(tagVLOrgArray& a);
void Free(tagVLSoundTipItem& s);
void Free(tagVLSoundTip& t);
void Free(tagQDSMTemplateArray& a);
void Free(tagQDFollowTemplateArray& a);
void Free(tagVLSIMessageArray& a);

inline std::vector<std::wstring> Texts(const tagStrArray& a)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < a.nCount; ++i)
        out.push_back(W(a.pstrArray[i]));
    return out;
}

} // namespace dbtest
