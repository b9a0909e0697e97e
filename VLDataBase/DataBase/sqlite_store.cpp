#include "sqlite_store.h"

#include "schema.h"
#include "seed_data.h"

#include "VLLogClient.h"
#include "VLLogFile_i.h"
#include "win/kernel.h"

#include <sqlite3.h>

#include <cerrno>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The database server's lines go to its own day log of the log server.
VL_LOG_CLIENT_MODULE(eDataBaseModle)

namespace vl::database {

namespace {

// Another process (a second client program on the same file) may hold the file's lock for
// a moment; wait for it rather than fail at once.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBeginAttempts = 3;
constexpr auto kBeginRetryPause = std::chrono::milliseconds(8);

} // namespace

// ---- Statement -------------------------------------------------------------------------

Statement::Statement(SqliteStoreHelper& store, std::string_view sql) : m_store(store)
{
    m_stmt = store.Acquire(sql, m_inUse);
    m_failed = m_stmt == nullptr;
}

Statement::~Statement()
{
    if (m_stmt)
        m_store.Return(m_stmt, m_inUse);
}

void Statement::BindValue(int index, int32_t value)
{
    if (m_stmt && sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK)
        m_failed = true;
}

void Statement::BindValue(int index, int64_t value)
{
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_failed = true;
}

void Statement::BindValue(int index, const std::string& utf8)
{
    if (m_stmt && sqlite3_bind_text(m_stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
}

void Statement::BindValue(int index, std::wstring_view value)
{
    BindValue(index, ToUtf8(value));
}

void Statement::BindValue(int index, const wchar_t* value)
{
    BindValue(index, ArgText(value));
}

bool Statement::Step()
{
    if (!m_stmt || m_failed)
        return false;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_failed = true;
    return false;
}

bool Statement::Run()
{
    while (Step()) {
    }
    return !m_failed;
}

int32_t Statement::Int(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

int64_t Statement::Int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::wstring Statement::Text(int column) const
{
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return FromUtf8(std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column))));
}

LPWSTR Statement::TaskText(int column) const
{
    return CopyToTaskMem(Text(column));
}

// ---- connection --------------------------------------------------------------------------

SqliteStoreHelper::~SqliteStoreHelper()
{
    CloseConnection();
}

sqlite3_stmt* SqliteStoreHelper::Acquire(std::string_view sql, bool*& inUse)
{
    inUse = nullptr;
    if (!m_db)
        return nullptr;
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.inUse) {
        it->second.inUse = true;
        inUse = &it->second.inUse;
        return it->second.stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    unsigned flags = it == m_cache.end() ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), flags, &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (it == m_cache.end()) {
        auto& entry = m_cache.emplace(std::string(sql), CachedStatement{stmt, true}).first->second;
        inUse = &entry.inUse;
    }
    // Otherwise the same text is in use further up the stack: this copy serves one use only.
    return stmt;
}

void SqliteStoreHelper::Return(sqlite3_stmt* stmt, bool* inUse)
{
    if (!inUse) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    *inUse = false;
}

void SqliteStoreHelper::FinalizeCache()
{
    for (auto& [text, entry] : m_cache)
        sqlite3_finalize(entry.stmt);
    m_cache.clear();
}

bool SqliteStoreHelper::CreateFileIfMissing()
{
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0)
        return true;
    size_t slash = m_path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string folder = m_path.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    // The file keeps the remembered password digests: only its owner may read it. SQLite
    // gives its journal the same mode.
    int fd = ::open(m_path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool SqliteStoreHelper::EnsureConnection()
{
    if (m_open && m_db)
        return true;
    if (m_path.empty() || !CreateFileIfMissing())
        return false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    m_db = db;
    m_open = true;
    return true;
}

void SqliteStoreHelper::CloseConnection()
{
    Guard guard(m_lock);
    if (m_db) {
        // A transaction its thread never ended is rolled back by the close.
        FinalizeCache();
        sqlite3_close(m_db);
        // The library itself stays initialised: other connections of the process may be open.
        m_db = nullptr;
    }
    if (m_txnOwner.load() == std::this_thread::get_id()) {
        m_txnOwner.store(std::thread::id());
        m_txnOwnerTid.store(0);
        m_lock.unlock();
    }
    m_open = false;
}

bool SqliteStoreHelper::ExecAnsi(const char* sql)
{
    if (!IsOpen() || !sql)
        return false;
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteStoreHelper::IsTableExist(const char* table)
{
    if (!table || !m_db)
        return false;
    Statement st(*this, "select * from sqlite_master where type='table' and name = ?;");
    st.Bind(std::string(table));
    return st.Step();
}

bool SqliteStoreHelper::IsColumnExist(const char* table, const char* column)
{
    if (!IsOpen() || !table || !column)
        return false;
    Statement st(*this, "select sql from sqlite_master where tbl_name=? and type='table';");
    st.Bind(std::string(table));
    if (!st.Step() || st.IsNull(0))
        return false;
    return st.Text(0).find(FromUtf8(column)) != std::wstring::npos;
}

// ---- the open step -----------------------------------------------------------------------

bool SqliteStoreHelper::Open(const std::string& path)
{
    Guard guard(m_lock);
    if (path.empty())
        return false;
    if (m_open)
        CloseConnection();
    m_path = path;
    if (!CreateFileIfMissing())
        return false;
    if (!EnsureConnection())
        return false;
    CreateTables();
    WriteSeedRows();
    WriteTableVersions();
    m_open = true;
    return true;
}

void SqliteStoreHelper::CreateTables()
{
    // The tables there are, read once: a look for each table scanned the schema each time,
    // on every start.
    std::set<std::wstring> present;
    {
        Statement st(*this, "select name from sqlite_master where type='table';");
        while (st.Step())
            present.insert(st.Text(0));
    }
    // The results are not checked: a table SQLite refuses stays missing, the rest go on.
    for (const auto& table : schema::kTables) {
        if (!present.count(FromUtf8(table.name))) {
            ExecAnsi(table.create);
        } else if (std::string_view(table.name) == schema::kUpgradeTable
                   && !IsColumnExist(schema::kUpgradeTable, schema::kUpgradeColumn)) {
            ExecAnsi(schema::kUpgradeStatement);
        }
    }
    ExecAnsi(schema::kTicketIndex);
    ExecAnsi(schema::kSMessageIdIndex);
}

bool SqliteStoreHelper::UpgradeSMessageKey()
{
    if (!IsTableExist(schema::kSMessageKeyTable))
        return false;
    if (!IsColumnExist(schema::kSMessageKeyTable, schema::kSMessageKeyColumn)
        && !ExecAnsi(schema::kSMessageKeyUpgrade))
        return false;
    return ExecAnsi(schema::kSMessageKeyIndex);
}

// Each kind of reference row is written in one transaction, and only into an empty table.
template <class Row, size_t N, class Bind>
void SqliteStoreHelper::WriteSeed(const char* countSql, const char* insertSql, const Row (&rows)[N], Bind bind)
{
    ExecAnsi("begin transaction");
    if (QueryCount(countSql) < 1) {
        for (const Row& row : rows) {
            Statement st(*this, insertSql);
            bind(st, row);
            st.Run();
        }
    }
    ExecAnsi("commit transaction");
}

void SqliteStoreHelper::WriteSeedRows()
{
    WriteSeed("select count(*) from TCOUNTRY", "insert into TCOUNTRY(F_CODE,F_DESCRIPTION) values(?,?)",
        kSeedCountries, [](Statement& st, const SeedCountry& c) { st.Bind(int32_t(c.code), c.name); });
    WriteSeed("select count(*) from TPROVINCE", "insert into TPROVINCE(F_CODE, F_PROVINCE_NAME) values(?, ?);",
        kSeedProvinces, [](Statement& st, const SeedProvince& p) { st.Bind(int32_t(p.code), p.name); });
    WriteSeed("select count(*) from TCITY",
        "insert into TCITY (F_CODE, F_PCODE, F_CITY_NAME, F_AREACODE)values (?, ?, ?, ?);", kSeedCities,
        [](Statement& st, const SeedCity& c) {
            st.Bind(int32_t(c.code), int32_t(c.provinceCode), c.name, c.areaCode);
        });
}

void SqliteStoreHelper::WriteTableVersions()
{
    static constexpr char kInsert[] = "insert into TVERSION(F_TABLENAME,F_TABLEVERSION) values(?,?);";
    ExecAnsi("begin transaction");
    if (QueryCount("select count(*) as RowCount from TVERSION;") < 1) {
        for (const auto& v : schema::kTableVersions) {
            Statement st(*this, kInsert);
            st.Bind(std::string(v.table), std::string(v.version)).Run();
        }
    }
    ExecAnsi("commit transaction");

    if (!EnsureConnection())
        return;
    Statement count(*this, "select count(*) as RowCount from TVERSION where F_TABLENAME=?;");
    count.Bind(std::string(schema::kMainVersion.table));
    if (!count.Step())
        return; // the query failed: nothing is inserted
    int32_t n = count.Int(0);
    if (n < 1) {
        Statement st(*this, kInsert);
        st.Bind(std::string(schema::kMainVersion.table), std::string(schema::kMainVersion.version)).Run();
    }
}

// ---- transactions ------------------------------------------------------------------------

SqliteStoreHelper::Guard SqliteStoreHelper::WaitForLock(const char* caller)
{
    const uint64_t start = GetTickCount64();
    // Only a transaction holds the lock for long: a routine that merely runs is waited for
    // without a word.
    const uint32_t owner = m_txnOwnerTid.load();
    if (owner != 0) {
        VLWriteLog(L"DataBase: %S waits for the store, held by the transaction of thread 0x%x (open for %llu ms)",
            caller, unsigned(owner), static_cast<unsigned long long>(start - m_txnSince.load()));
    }
    Guard guard(m_lock, m_lockWait);
    if (!guard) {
        const uint32_t holder = m_txnOwnerTid.load();
        if (holder != 0) {
            VLWriteLog(L"DataBase: %S gave up after %llu ms: the transaction of thread 0x%x is still open (for %llu ms)",
                caller, static_cast<unsigned long long>(GetTickCount64() - start), unsigned(holder),
                static_cast<unsigned long long>(GetTickCount64() - m_txnSince.load()));
        } else {
            VLWriteLog(L"DataBase: %S gave up after %llu ms waiting for the store",
                caller, static_cast<unsigned long long>(GetTickCount64() - start));
        }
    }
    return guard;
}

bool SqliteStoreHelper::BeginTransaction(const char* caller)
{
    if (InTransactionOnThisThread())
        return true;
    Guard guard = Lock(caller);
    if (!guard)
        return false;
    // The lock stays held beyond this call when the transaction begins.
    guard.release();
    // The transaction goes on the connection as it is; it is not opened here.
    bool begun = false;
    for (int attempt = 0; attempt < kBeginAttempts && m_db; ++attempt) {
        if (sqlite3_exec(m_db, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK) {
            begun = true;
            break;
        }
        std::this_thread::sleep_for(kBeginRetryPause);
    }
    if (!begun) {
        m_lock.unlock();
        return false;
    }
    // The lock stays held by this thread until EndTransaction.
    m_txnSince.store(GetTickCount64());
    m_txnOwnerTid.store(GetCurrentThreadId());
    m_txnOwner.store(std::this_thread::get_id());
    return true;
}

void SqliteStoreHelper::EndTransaction()
{
    if (!InTransactionOnThisThread())
        return;
    if (m_db && sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK && !sqlite3_get_autocommit(m_db)) {
        // A commit that cannot finish must not leave the shared connection inside this
        // thread's transaction once the lock is given up.
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    }
    m_txnOwner.store(std::thread::id());
    m_txnOwnerTid.store(0);
    m_lock.unlock();
}

} // namespace vl::database
