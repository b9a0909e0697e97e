// The running program's database read by its end-to-end tests, read-only and waiting out the
// program's own writes.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

namespace programtest {

// Runs `sql` with one text bound on the program folder's user database; `row` sees each row.
// False when the database could not be read.
inline bool QueryProgramDatabase(const std::filesystem::path& folder, const std::string& sql, const std::string& bound,
    const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder / "vuserdat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    const bool read = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    if (read) {
        sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return read;
}

// The first column of the first row of `sql`, or `fallback`.
inline int ProgramDatabaseValue(const std::filesystem::path& folder, const std::string& sql, const std::string& bound,
    int fallback = -1)
{
    int value = fallback;
    bool first = true;
    QueryProgramDatabase(folder, sql, bound, [&](sqlite3_stmt* st) {
        if (first)
            value = sqlite3_column_int(st, 0);
        first = false;
    });
    return value;
}

} // namespace programtest
