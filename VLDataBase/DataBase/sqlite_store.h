// SqliteStoreHelper: the one connection of the general database, the open step that creates
// the file, its tables and its reference rows, the store lock and the transactions.
//
// Every statement is a fixed text with '?' placeholders; values only ever reach SQLite as
// bound parameters. Compiled statements are kept per connection and reused.
#pragma once

#include "text.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vl::database {

class SqliteStoreHelper;

// One compiled statement of the store, borrowed for the life of this object. Values are
// bound in placeholder order with Bind(); the statement is reset when this object goes.
class Statement {
public:
    Statement(SqliteStoreHelper& store, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the text did not compile or there is no connection.
    bool Prepared() const { return m_stmt != nullptr; }

    // Binds the next placeholders in order; successive calls go on where the last stopped.
    template <class... A>
    Statement& Bind(const A&... values)
    {
        (BindValue(++m_bound, values), ...);
        return *this;
    }

    // Steps once: true on a row; false at the end of the rows or on an error (see Failed).
    bool Step();
    // Steps until the statement is done: true when SQLite reported no error.
    bool Run();
    bool Failed() const { return m_failed; }

    int32_t Int(int column) const;
    int64_t Int64(int column) const;
    bool IsNull(int column) const;
    std::wstring Text(int column) const;     // NULL reads as an empty text
    LPWSTR TaskText(int column) const;       // a new task-allocator copy of Text(column)

private:
    void BindValue(int index, int32_t value);
    void BindValue(int index, int64_t value);
    void BindValue(int index, std::wstring_view value);
    void BindValue(int index, const wchar_t* value); // null binds an empty text
    void BindValue(int index, const std::string& utf8);

    SqliteStoreHelper& m_store;
    sqlite3_stmt* m_stmt = nullptr;
    bool* m_inUse = nullptr; // the cache entry's flag; null for a statement used once
    bool m_failed = false;
    int m_bound = 0;
};

class SqliteStoreHelper {
public:
    SqliteStoreHelper() = default;
    ~SqliteStoreHelper();
    SqliteStoreHelper(const SqliteStoreHelper&) = delete;
    SqliteStoreHelper& operator=(const SqliteStoreHelper&) = delete;

    // The open step: creates the file (mode 0600) and its folder when missing, opens the
    // connection, creates the missing tables, upgrades TLACONFIGURE, writes the reference
    // rows into empty tables and the table-version list.
    bool Open(const std::string& path);
    // Opens the connection when it is not open (no tables are created).
    bool EnsureConnection();
    void CloseConnection();
    bool IsOpen() const { return m_open && m_db; }
    const std::string& Path() const { return m_path; }

    bool IsTableExist(const char* table);
    bool IsColumnExist(const char* table, const char* column);
    // Runs a fixed text on the connection as it is (never opens it).
    bool ExecAnsi(const char* sql);
    // Gives the short-message table its push-key column and index when it lacks them (on the
    // first use of the push key, so that a file nobody received a message in keeps the table
    // as it was made); false when the table is missing or SQLite refused.
    bool UpgradeSMessageKey();
    // Counts with a fixed text and bound values: the first column of the first row, 0 when
    // the statement fails or yields no row.
    template <class... A>
    int32_t QueryCount(std::string_view sql, const A&... values)
    {
        if (!EnsureConnection())
            return 0;
        Statement st(*this, sql);
        st.Bind(values...);
        return st.Step() ? st.Int(0) : 0;
    }

    // The store lock: one recursive lock every table routine holds for its whole run. A
    // thread waits at most the lock wait (kLockWait) for it (it is only held that long by a
    // transaction that was begun and not ended); on time-out the routine fails. A caller
    // that finds another thread's transaction open logs that it waits, and logs again when
    // it gives up, naming the routine that waits and the thread that owns the transaction.
    using Guard = std::unique_lock<std::recursive_timed_mutex>;
    // The default argument names the routine that calls (std::source_location needs a
    // builtin that clang 14 lacks).
    Guard Lock(const char* caller = __builtin_FUNCTION())
    {
        Guard guard(m_lock, std::try_to_lock);
        if (!guard)
            guard = WaitForLock(caller);
        return guard;
    }

    // A transaction belongs to the thread that begins it: that thread keeps the store lock
    // until it ends the transaction, so no other thread's statement falls into it. A second
    // begin on the same thread changes nothing; an end on a thread without a transaction
    // does nothing.
    bool BeginTransaction(const char* caller = __builtin_FUNCTION());
    void EndTransaction();
    bool InTransactionOnThisThread() const { return m_txnOwner.load() == std::this_thread::get_id(); }

    static constexpr std::chrono::seconds kLockWait{30};
    // Tests shorten the wait to see a caller give up.
    void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

private:
    friend class Statement;
    sqlite3_stmt* Acquire(std::string_view sql, bool*& inUse);
    void Return(sqlite3_stmt* stmt, bool* inUse);
    void FinalizeCache();
    bool CreateFileIfMissing();
    void CreateTables();
    void WriteSeedRows();
    template <class Row, size_t N, class Bind>
    void WriteSeed(const char* countSql, const char* insertSql, const Row (&rows)[N], Bind bind);
    void WriteTableVersions();

    Guard WaitForLock(const char* caller);

    std::recursive_timed_mutex m_lock;
    std::chrono::milliseconds m_lockWait{kLockWait};
    std::atomic<std::thread::id> m_txnOwner{};
    // The owner's kernel thread id and when its transaction began (tick count), for the log.
    std::atomic<uint32_t> m_txnOwnerTid{0};
    std::atomic<uint64_t> m_txnSince{0};
    bool m_open = false;
    std::string m_path;
    sqlite3* m_db = nullptr;
    struct CachedStatement {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> m_cache;
};

} // namespace vl::database
