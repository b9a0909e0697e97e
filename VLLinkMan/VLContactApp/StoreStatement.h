// A prepared statement of the contact store, borrowed from the store's statement cache for
// one use: values are bound in placeholder order, and the statement is reset and handed back
// when the object goes.
#pragma once

#include "ContactDBHelper.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

namespace vl::contacts {

class StoreStatement {
public:
    // `sql` is a text that outlives the statement (a literal), or one the statement keeps.
    StoreStatement(ContactDBHelper& store, const char* sql);
    StoreStatement(ContactDBHelper& store, std::string&& sql);
    ~StoreStatement();
    StoreStatement(const StoreStatement&) = delete;
    StoreStatement& operator=(const StoreStatement&) = delete;

    // False when the statement did not compile (or the store has no connection).
    explicit operator bool() const { return m_stmt != nullptr; }

    StoreStatement& Bind(int value);
    StoreStatement& Bind(int64_t value);
    // A missing text binds as the empty text.
    StoreStatement& Bind(const wchar_t* text);
    StoreStatement& Bind(const std::wstring& text) { return Bind(text.c_str()); }
    StoreStatement& Bind(std::string_view utf8);
    StoreStatement& Bind(const char* utf8) { return Bind(std::string_view(utf8 ? utf8 : "")); }
    StoreStatement& Bind(const std::string& utf8) { return Bind(std::string_view(utf8)); }

    template <class... A>
    StoreStatement& BindAll(const A&... values)
    {
        (Bind(values), ...);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs a write to its end; true when it completed.
    bool Run() { return Step() == SQLITE_DONE; }

    int Int(int column) const { return sqlite3_column_int(m_stmt, column); }
    int64_t Int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string_view Utf8(int column) const;
    std::wstring Text(int column) const;

private:
    // Binds a text the statement keeps until it is handed back.
    StoreStatement& BindKept(std::string&& utf8);

    ContactDBHelper& m_store;
    std::string m_ownedSql;
    std::string_view m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    ContactDBHelper::CachedStatement* m_entry = nullptr;
    int m_nextParam = 1;
    std::array<std::string, 32> m_texts; // the bound texts, by parameter number
};

// One write with its values; true when it completed.
template <class... A>
bool RunSql(ContactDBHelper& store, const char* sql, const A&... values)
{
    StoreStatement st(store, sql);
    return st && st.BindAll(values...).Run();
}

// The first column of the first row as a number; `fallback` when there is no row or the
// statement fails.
template <class... A>
int QueryInt(ContactDBHelper& store, int fallback, const char* sql, const A&... values)
{
    StoreStatement st(store, sql);
    if (!st || st.BindAll(values...).Step() != SQLITE_ROW)
        return fallback;
    return st.Int(0);
}

} // namespace vl::contacts
