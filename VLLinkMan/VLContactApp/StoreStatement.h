// A prepared statement of the contact store, borrowed from the store's statement cache for
// one use: values are bound in placeholder order, and the statement is reset and handed back
// when the object goes.
#pragma once

#include "ContactDBHelper.h"
#include "ContactRecords.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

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

    // Binds a narrow text where it is, without a copy: the caller keeps it alive and unchanged
    // until the statement is handed back. A null text binds as the empty text.
    StoreStatement& BindInPlace(std::string_view utf8);

    // BindAll for values that outlive the statement's use (the arguments of one call):
    // narrow texts are bound in place, everything else as Bind does.
    template <class... A>
    StoreStatement& BindAllInPlace(const A&... values)
    {
        (BindOneInPlace(values), ...);
        return *this;
    }

    // Makes the statement ready to run again with values bound afresh from the first
    // placeholder: a writer of many rows keeps one statement instead of borrowing one per row.
    // Every placeholder must be bound again before the next step.
    void Rewind();

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs a write to its end; true when it completed.
    bool Run() { return Step() == SQLITE_DONE; }

    int Int(int column) const { return sqlite3_column_int(m_stmt, column); }
    int64_t Int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // The value's storage class: SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL and so on.
    int Type(int column) const { return sqlite3_column_type(m_stmt, column); }
    std::string_view Utf8(int column) const;
    std::wstring Text(int column) const;

private:
    template <class V>
    void BindOneInPlace(const V& value)
    {
        if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>)
            BindInPlace(value);
        else if constexpr (std::is_same_v<std::decay_t<V>, const char*> || std::is_same_v<std::decay_t<V>, char*>)
            BindInPlace(value ? std::string_view(value) : std::string_view());
        else
            Bind(value);
    }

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

// Holds the connection's own mutex over a run of calls the store lock already serialises, so
// that each call inside re-enters it instead of taking it afresh. Only around store code: the
// connection must stay open while it is held. On a connection without a mutex of its own (the
// memory store) it does nothing.
class ConnectionHold {
public:
    explicit ConnectionHold(sqlite3* db) : m_mutex(db ? sqlite3_db_mutex(db) : nullptr) { Enter(); }
    ~ConnectionHold() { Leave(); }
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

    void Enter()
    {
        if (m_mutex && !m_held)
            sqlite3_mutex_enter(m_mutex);
        m_held = m_mutex != nullptr;
    }
    void Leave()
    {
        if (m_held)
            sqlite3_mutex_leave(m_mutex);
        m_held = false;
    }

private:
    sqlite3_mutex* m_mutex;
    bool m_held = false;
};

// One write with its values; true when it completed.
template <class... A>
bool RunSql(ContactDBHelper& store, const char* sql, const A&... values)
{
    StoreStatement st(store, sql);
    return st && st.BindAllInPlace(values...).Run();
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

// Calls row() for each row of the statement; false when row() refuses one (which stops the
// walk) or when there was no row.
template <class Row>
bool ForEachRow(StoreStatement& st, Row&& row)
{
    bool any = false;
    while (st.Step() == SQLITE_ROW) {
        if (!row())
            return false;
        any = true;
    }
    return any;
}

// Copies the rows of a statement whose first step gave a row into a new zero-filled task-memory
// block of `count` items, one row per item, through fill(item) (false stops the copy); never
// more rows than the block holds. Null when the block cannot be had.
template <class Item, class Fill>
Item* ReadRows(StoreStatement& st, int count, Fill&& fill)
{
    auto* items = TaskAllocItems<Item>(count);
    if (!items)
        return nullptr;
    int i = 0;
    do {
        if (!fill(items[i]))
            break;
    } while (++i < count && st.Step() == SQLITE_ROW);
    return items;
}

// The rows of a bound statement into a caller's array (count and item block): when the first
// step gives no row, true with the array untouched; else a block of count() items filled row
// by row. False when the statement did not compile, the block cannot be had or fill refuses.
template <class Item, class CountFn, class FillFn>
bool FillArray(StoreStatement& st, INT* arrayCount, Item** arrayItems, CountFn&& count, FillFn&& fill)
{
    if (!st)
        return false;
    if (st.Step() != SQLITE_ROW)
        return true;
    const int n = count();
    bool ok = true;
    Item* items = ReadRows<Item>(st, n, [&](Item& item) { return ok = fill(item); });
    if (!items)
        return false;
    *arrayCount = n;
    *arrayItems = items;
    return ok;
}

} // namespace vl::contacts
