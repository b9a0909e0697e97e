/*
 * Keeps the contact store in SQLite: it opens a file or an in-memory database, builds the schema,
 * copies whole databases in and out of the memory store, and lends out cached prepared statements.
 * A StoreStatement borrows a statement when constructed, numbers its parameters as they are bound,
 * and hands the statement back when destroyed. Open comes first, since it records the path that
 * later reconnections use. Work on the connection runs under the store lock, which must be
 * recursive because Open calls Close, Connect and the table builders while holding it. The cache
 * lock and the module lock are taken inside it.
 */
#include "ContactDBHelper.h"

#include "ContactSearchIndex.h"
#include "StoreStatement.h"

#include "VLLogClient.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>

// The contacts application writes its log lines as module 6 of the log server.
VL_LOG_CLIENT_MODULE(6)

using vl::contacts::StoreStatement;

namespace {

// Serialises trigger changes and the version row across both stores of the process. Taken
// after a store's own lock, never before it.
std::recursive_mutex& ModuleLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Clears a contact's phones, IMs, e-mails and member details before the contact row itself goes.
// TMEMBERDETAIL has no organisation column, so its rows are matched by user and contact number
// alone.
constexpr const char* kLmDeleteTrigger =
    "CREATE TRIGGER [ON_TBL_TLM_DELETE_TRIGGER]  BEFORE DELETE ON [TLM] FOR EACH ROW BEGIN DELETE FROM TLMPHONE "
    "WHERE TLMPHONE.F_LMSERVERID = OLD.F_LMSERVERID and TLMPHONE.F_OAINTERNALID = OLD.F_OAINTERNALID and "
    "TLMPHONE.F_ORGSERVERID = OLD.F_ORGSERVERID; DELETE FROM TLMIM WHERE TLMIM.F_LMSERVERID = OLD.F_LMSERVERID "
    "and TLMIM.F_OAINTERNALID = OLD.F_OAINTERNALID and TLMIM.F_ORGSERVERID = OLD.F_ORGSERVERID; DELETE FROM "
    "TLMEMAIL WHERE TLMEMAIL.F_LMSERVERID = OLD.F_LMSERVERID and TLMEMAIL.F_OAINTERNALID = OLD.F_OAINTERNALID "
    "and TLMEMAIL.F_ORGSERVERID = OLD.F_ORGSERVERID; DELETE FROM TMEMBERDETAIL WHERE TMEMBERDETAIL.F_LMID = "
    "OLD.F_LMSERVERID and TMEMBERDETAIL.F_OAINTERNALID = OLD.F_OAINTERNALID; END";

// Deleting a group deletes its contacts, and each contact deleted this way fires the TLM trigger
// above, so one group delete reaches the child tables too.
constexpr const char* kGroupDeleteTrigger =
    "CREATE TRIGGER [ON_TBL_TLMGROUP_DELETE_TRIGGER]  BEFORE DELETE ON [TLMGROUP] FOR EACH ROW BEGIN DELETE "
    "FROM TLM WHERE TLM.F_GROUPSERVERID = OLD.F_GROUPSERVERID and TLM.F_OAINTERNALID = OLD.F_OAINTERNALID and "
    "TLM.F_ORGSERVERID = OLD.F_ORGSERVERID; END";

// Without IF EXISTS, so dropping a trigger that is not there reports failure.
constexpr const char* kDropGroupDeleteTrigger = "DROP TRIGGER ON_TBL_TLMGROUP_DELETE_TRIGGER; ";

// The child tables have no key and are always looked up by (user, organisation, contact);
// without these indexes replacing one contact's children scans every child row of the store.
constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS IDX_TLMPHONE_LM ON TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID);"
    "CREATE INDEX IF NOT EXISTS IDX_TLMIM_LM ON TLMIM(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID);"
    "CREATE INDEX IF NOT EXISTS IDX_TLMEMAIL_LM ON TLMEMAIL(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID);"
    "CREATE INDEX IF NOT EXISTS IDX_TMEMBERDETAIL_LM ON TMEMBERDETAIL(F_OAINTERNALID,F_LMID);";

} // namespace

// ---- Statements ---------------------------------------------------------------------------

namespace vl::contacts {

// For SQL text with a fixed address, such as a literal. Only a view of it is kept, so the text
// must outlive this object. The true passed on lets the cache find the statement by address.
StoreStatement::StoreStatement(ContactDBHelper& store, const char* sql) : m_store(store), m_sql(sql)
{
    m_stmt = m_store.AcquireStatement(m_sql, &m_entry, true);
}

// For SQL built at run time: the object owns the text and m_sql views that copy. Its address may
// later belong to another text, so the lookup by address is turned off.
StoreStatement::StoreStatement(ContactDBHelper& store, std::string&& sql)
    : m_store(store), m_ownedSql(std::move(sql)), m_sql(m_ownedSql)
{
    m_stmt = m_store.AcquireStatement(m_sql, &m_entry, false);
}

StoreStatement::~StoreStatement()
{
    // Reset and unbind before the texts the statement points at go.
    if (m_stmt)
        m_store.ReleaseStatement(m_stmt, m_entry);
}

// The parameter number advances even without a statement, so the Bind calls can be chained
// unchecked. Parameters are filled strictly in call order, starting at 1.
StoreStatement& StoreStatement::Bind(int value)
{
    if (m_stmt)
        sqlite3_bind_int(m_stmt, m_nextParam, value);
    ++m_nextParam;
    return *this;
}

StoreStatement& StoreStatement::Bind(int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, m_nextParam, value);
    ++m_nextParam;
    return *this;
}

// Null and empty both become empty text, not SQL NULL, so a comparison such as "F_TABLENAME=?"
// still behaves as an ordinary text match.
StoreStatement& StoreStatement::Bind(const wchar_t* text)
{
    if (!text || !*text)
        return BindKept(std::string());
    return BindKept(vl::WideToUtf8(text));
}

StoreStatement& StoreStatement::Bind(std::string_view utf8)
{
    return BindKept(std::string(utf8));
}

// Binds without copying: the caller's bytes must stay unchanged in memory until the statement is
// released or the parameter is bound again.
StoreStatement& StoreStatement::BindInPlace(std::string_view utf8)
{
    const int param = m_nextParam++;
    // A null pointer would bind SQL NULL, so a view without data is given "" with length 0.
    if (m_stmt)
        sqlite3_bind_text(m_stmt, param, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC);
    return *this;
}

StoreStatement& StoreStatement::BindKept(std::string&& utf8)
{
    const int param = m_nextParam++;
    if (!m_stmt)
        return *this;
    // The first m_texts.size() parameters live in this object, and SQLite only points at them.
    // Parameter 1 uses slot 0. Any parameter beyond the slots is copied by SQLite instead.
    if (size_t(param) <= m_texts.size()) {
        std::string& kept = m_texts[size_t(param) - 1];
        // Move first, then take the pointer: a short string may hold its characters inside the
        // string object, so the address in the source would not be the one in the slot.
        kept = std::move(utf8);
        sqlite3_bind_text(m_stmt, param, kept.data(), int(kept.size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_text(m_stmt, param, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

// Prepares for another run of the same statement. Resetting keeps the bound values, so a parameter
// not bound again still has its value from the previous run.
void StoreStatement::Rewind()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_nextParam = 1;
}

// A statement that could not be prepared answers SQLITE_MISUSE, which is neither SQLITE_ROW nor
// SQLITE_DONE, so callers testing for those see a failure.
int StoreStatement::Step()
{
    return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
}

// The view points into SQLite's own memory and ends with the next Step, Rewind or release; use
// Text for a copy that lasts. A NULL column gives an empty view, the same as empty text.
std::string_view StoreStatement::Utf8(int column) const
{
    // The text is fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes must count the converted bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

std::wstring StoreStatement::Text(int column) const
{
    return vl::Utf8ToWide(Utf8(column));
}

} // namespace vl::contacts

// Returns a statement ready to bind, or null. A non-null *entry means the cache owns it and
// release only clears its busy flag; a null *entry means the caller has a private statement that
// release finalizes.
sqlite3_stmt* ContactDBHelper::AcquireStatement(std::string_view sql, CachedStatement** entry, bool fixedText)
{
    *entry = nullptr;
    // The caller holds the store lock, so the open connection can be seen without taking it
    // again; only a missing one goes through Connect.
    if ((!m_opened || !m_db) && !Connect())
        return nullptr;
    {
        std::lock_guard lock(m_cacheLock);
        StatementMap::value_type* found = nullptr;
        // A shortcut that avoids hashing or comparing through the whole map. The text is still
        // compared, because the address alone does not prove that the SQL is the same.
        if (fixedText) {
            auto hint = m_byAddress.find(sql.data());
            if (hint != m_byAddress.end() && hint->second->first == sql)
                found = hint->second;
        }
        // Equal literals at different addresses end up at one cached entry; each address is noted
        // here after its first lookup. These pointers require that map entries stay in place while
        // the map grows.
        if (!found) {
            auto it = m_statements.find(sql);
            if (it != m_statements.end()) {
                found = &*it;
                if (fixedText)
                    m_byAddress[sql.data()] = found;
            }
        }
        // A busy entry is passed over, since two users of one statement would reset each other's
        // rows and bindings. The second user gets a fresh statement below.
        if (found && !found->second.busy) {
            found->second.busy = true;
            *entry = &found->second;
            return found->second.stmt;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    // Preparing can succeed and still yield no statement, for instance when the text holds only a
    // comment; that counts as failure too.
    if (sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    std::lock_guard lock(m_cacheLock);
    // If the same SQL is cached but busy, nothing is inserted and *entry stays null, so this extra
    // statement lives for one use only. A new entry starts out busy because the caller already
    // holds it.
    auto [it, inserted] = m_statements.try_emplace(std::string(sql), CachedStatement {stmt, true});
    if (inserted)
        *entry = &it->second;
    return stmt;
}

void ContactDBHelper::ReleaseStatement(sqlite3_stmt* stmt, CachedStatement* entry)
{
    // Resetting also ends a query left before its last row, which would otherwise keep its read
    // transaction open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!entry) {
        sqlite3_finalize(stmt);
        return;
    }
    // The flag is cleared last, after the reset, so nobody can pick up the statement while it
    // still carries the old run.
    std::lock_guard lock(m_cacheLock);
    entry->busy = false;
}

void ContactDBHelper::FinalizeStatements()
{
    std::lock_guard lock(m_cacheLock);
    // The address table points into m_statements, so it is emptied before entries are erased.
    m_byAddress.clear();
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it->second.busy) {
            ++it; // still in use: it stays until its holder hands it back
            continue;
        }
        sqlite3_finalize(it->second.stmt);
        it = m_statements.erase(it);
    }
}

// ---- Files and connection -------------------------------------------------------------------

ContactDBHelper::ContactDBHelper()
    : m_index(std::make_unique<vl::contacts::ContactSearchIndex>()),
      m_indexChanges(std::make_unique<vl::contacts::ChangedSearchRows>())
{
}

ContactDBHelper::~ContactDBHelper()
{
    Close();
}

// The name is appended without a separator, so the folder text has to end with one.
std::wstring ContactDBHelper::ContactDbPath()
{
    return vl::Utf8ToWide(vl::ProgramFolder()) + L"VLLinkManDate.db";
}

// Replaces whatever store was open. A null or empty path closes the current store and returns
// FALSE. With memory set, the file is still created if missing, but the connection goes to
// ":memory:" and the rows come later through LoadFromDb.
BOOL ContactDBHelper::Open(const wchar_t* path, BOOL memory)
{
    std::lock_guard lock(m_storeLock);
    m_path = path ? path : L"";
    if (m_opened)
        Close();
    if (m_path.empty())
        return FALSE;
    if (!vl::FileExists(m_path) && !EnsureDbFile(m_path.c_str()))
        return FALSE;
    if (memory) {
        // No connection mutex: nothing outside this class reaches the memory database, and
        // every use of its connection here (statements from the cache and their steps, the
        // backups, the search index rebuild) runs under the store lock, which already makes
        // the calls one at a time. The file store keeps its mutex: the memory store's backups
        // use it under this store's lock, not under its own.
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                nullptr) != SQLITE_OK) {
            // SQLite can hand back a connection object even when opening fails, and it has to be
            // closed.
            sqlite3_close(m_db);
            m_db = nullptr;
            return FALSE;
        }
        m_memory = TRUE;
        // Set before the Connect call below, which then returns at once instead of turning to the
        // file.
        m_opened = TRUE;
        WatchChanges();
    }
    if (!Connect())
        return FALSE;

    struct Table {
        const char* name;
        BOOL (ContactDBHelper::*create)();
    };
    // Only missing tables are created. An existing table keeps its columns, so a change to one of
    // the CREATE texts does not reach databases that already have that table.
    static const Table tables[] = {
        {"TVERSION", &ContactDBHelper::CreateVersionTable},
        {"TORG", &ContactDBHelper::CreateOrgTable},
        {"TLMGROUP", &ContactDBHelper::CreateGroupTable},
        {"TLM", &ContactDBHelper::CreateContactTable},
        {"TLMPHONE", &ContactDBHelper::CreatePhoneTable},
        {"TLMIM", &ContactDBHelper::CreateIMTable},
        {"TLMEMAIL", &ContactDBHelper::CreateEmailTable},
        {"TTRADE", &ContactDBHelper::CreateTradeTable},
        {"TSTRANGER", &ContactDBHelper::CreateStrangerTable},
        {"TMEMBERGROUP", &ContactDBHelper::CreateMemberGroupTable},
        {"TMEMBERDETAIL", &ContactDBHelper::CreateMemberDetailTable},
    };
    // One transaction for the whole schema: a new file is written (and synced) once.
    const bool together = sqlite3_exec(m_db, "SAVEPOINT open_store", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const Table& t : tables) {
        if (!IsTableExist(t.name))
            (this->*t.create)(); // a failed creation does not stop the opening
    }
    // Triggers come after the tables, because SQLite refuses a trigger on a table that does not
    // exist. As with tables, an existing trigger keeps its old text.
    if (!IsTriggerExist("ON_TBL_TLMGROUP_DELETE_TRIGGER"))
        CreateGroupDeleteTrigger();
    if (!IsTriggerExist("ON_TBL_TLM_DELETE_TRIGGER"))
        CreateLMDeleteTrigger();
    EnsureIndexes();
    InitTradeData();
    // TVERSION has no key to stop duplicates, so the count decides: a new store gets one TMAIN
    // row, and reopening it finds a count of 1 and adds nothing.
    int count = 0;
    if (GetVersionCount(L"TMAIN", &count) && count == 0)
        InsertVersion(L"TMAIN", L"1.0.1.1");
    // Releasing the outermost savepoint commits. If the savepoint could not be set, each statement
    // above has already committed by itself.
    if (together)
        sqlite3_exec(m_db, "RELEASE open_store", nullptr, nullptr, nullptr);
    m_opened = TRUE;
    ++m_generation;
    m_index->Invalidate();
    m_indexChanges->Clear();
    return TRUE;
}

// m_path is kept, so a file store is reopened by the next call that goes through Connect, without
// the schema steps of Open. A memory store stays closed, as its rows are gone.
BOOL ContactDBHelper::Close()
{
    std::lock_guard lock(m_storeLock);
    // Idle statements go before the connection, since each one would keep it alive.
    FinalizeStatements();
    if (m_db) {
        // A statement still out (none while the store lock is held) keeps the connection until
        // it is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // The notes belonged to the connection's database.
    m_tracking = false;
    m_unsynced = false;
    ForgetChanges();
    m_opened = FALSE;
    ++m_generation;
    m_index->Invalidate();
    m_indexChanges->Clear();
    return TRUE;
}

// Succeeds at once if already connected, so callers may use it as a plain check. It only opens the
// file and creates no tables.
BOOL ContactDBHelper::Connect()
{
    std::lock_guard lock(m_storeLock);
    if (m_opened && m_db)
        return TRUE;
    // A memory store whose connection is gone has nothing to reconnect to: going to the file
    // instead would write past the memory copy that is saved over it later.
    if (m_memory || m_path.empty())
        return FALSE;
    if (sqlite3_open_v2(vl::WideToUtf8(m_path).c_str(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return FALSE;
    }
    m_opened = TRUE;
    return TRUE;
}

// Runs one or more statements outside the cache, stopping at the first error, and reconnects a
// closed file store if needed.
BOOL ContactDBHelper::ExecuteSql(const wchar_t* statement)
{
    std::lock_guard lock(m_storeLock);
    if (!statement || !Connect())
        return FALSE;
    return sqlite3_exec(m_db, vl::WideToUtf8(statement).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Unlike ExecuteSql, this never reconnects: a closed store gives FALSE.
BOOL ContactDBHelper::ExecuteUtf8Sql(const char* statement)
{
    std::lock_guard lock(m_storeLock);
    if (!m_opened || !m_db || !statement)
        return FALSE;
    return sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

// Any row at all means the object exists. The name is compared case-sensitively, so "tlm" does not
// find TLM.
bool IsSchemaObject(ContactDBHelper& store, const char* sql, const char* name)
{
    StoreStatement st(store, sql);
    return st && st.Bind(std::string_view(name)).Step() == SQLITE_ROW;
}

} // namespace

// A closed store answers FALSE rather than being reopened by the query. FALSE can also mean that
// the query failed; Open then tries a CREATE, which SQLite rejects if the table is there.
BOOL ContactDBHelper::IsTableExist(const char* name)
{
    std::lock_guard lock(m_storeLock);
    return name && m_db && IsSchemaObject(*this, "select * from sqlite_master where type='table' and name = ?;", name);
}

BOOL ContactDBHelper::IsTriggerExist(const char* name)
{
    std::lock_guard lock(m_storeLock);
    return name && m_db &&
        IsSchemaObject(*this, "select * from sqlite_master where type='trigger' and name = ?;", name);
}

// The existence test protects the data, because CreateDbFile empties a file that is already there.
BOOL ContactDBHelper::EnsureDbFile(const wchar_t* path)
{
    if (!path)
        return FALSE;
    return vl::FileExists(path) ? TRUE : CreateDbFile(path);
}

BOOL ContactDBHelper::CreateDbFile(const wchar_t* path)
{
    // The path must contain a forward slash, so a bare file name such as "contacts.db" is refused.
    if (!path || !std::wcschr(path, L'/'))
        return FALSE;
    // An empty file is enough, as SQLite treats zero bytes as a new database and writes its header
    // with the first change.
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(file);
    // The address books are the user's alone. The file is still empty here.
    std::error_code ec;
    std::filesystem::permissions(vl::ToPath(path),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    return ec ? FALSE : TRUE;
}

// Overwrites the whole memory database, schema and triggers included, with the source. It works on
// an open memory store only, and the caller keeps the source connection usable meanwhile.
BOOL ContactDBHelper::LoadFromDb(sqlite3* source)
{
    std::lock_guard lock(m_storeLock);
    if (!m_memory || !m_opened || !m_db || !source)
        return FALSE;
    // Cached statements are dropped before their database is replaced and are prepared again on
    // next use. The index is invalidated before the copy as well, so it is rebuilt even if the
    // copy fails.
    FinalizeStatements();
    ++m_generation;
    m_index->Invalidate();
    m_indexChanges->Clear();
    // The copy replaces every row without a note: only a whole copy brings a file up to it.
    if (m_tracking) {
        ForgetChanges();
        m_changesLost = true;
    }
    sqlite3_backup* backup = sqlite3_backup_init(m_db, "main", source, "main");
    if (!backup)
        return FALSE;
    // -1 copies all pages in one call. Finish must run even after a failed step, to free the
    // backup, and both results count: a step stopped by a busy database need not show up in the
    // result of finish.
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    // A file written by an older client lacks the lookup indexes.
    EnsureIndexes();
    return (step == SQLITE_DONE && finish == SQLITE_OK) ? TRUE : FALSE;
}

// The reverse of LoadFromDb: the target's whole content is replaced, not merged. The change notes
// are left untouched here.
BOOL ContactDBHelper::SaveToDb(sqlite3* target)
{
    std::lock_guard lock(m_storeLock);
    if (!m_memory || !m_opened || !m_db || !target)
        return FALSE;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
    if (!backup)
        return FALSE;
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    return (step == SQLITE_DONE && finish == SQLITE_OK) ? TRUE : FALSE;
}

// Can be run repeatedly, since existing indexes are skipped. The result is ignored because a
// missing index costs speed, not correctness.
void ContactDBHelper::EnsureIndexes()
{
    if (m_db)
        sqlite3_exec(m_db, kIndexes, nullptr, nullptr, nullptr);
}

// ---- Triggers, tables, version ---------------------------------------------------------------

BOOL ContactDBHelper::CreateLMDeleteTrigger()
{
    std::lock_guard lock(m_storeLock);
    std::lock_guard module(ModuleLock());
    return Connect() && ExecuteSql(vl::Utf8ToWide(kLmDeleteTrigger).c_str());
}

BOOL ContactDBHelper::CreateGroupDeleteTrigger()
{
    std::lock_guard lock(m_storeLock);
    std::lock_guard module(ModuleLock());
    return Connect() && ExecuteSql(vl::Utf8ToWide(kGroupDeleteTrigger).c_str());
}

// While the trigger is gone, deleting a group leaves its contacts in place. It stays gone until
// CreateGroupDeleteTrigger runs or Open finds it missing, and a backup carries this state along
// with the rows.
BOOL ContactDBHelper::DropGroupDeleteTrigger()
{
    std::lock_guard lock(m_storeLock);
    std::lock_guard module(ModuleLock());
    return Connect() && ExecuteSql(vl::Utf8ToWide(kDropGroupDeleteTrigger).c_str());
}

BOOL ContactDBHelper::CreateVersionTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TVERSION(F_TABLENAME varchar(64),F_TABLEVERSION varchar(64));");
}

BOOL ContactDBHelper::CreateTradeTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TTRADE(F_CODE int,F_DESCRIPTION TEXT,F_PCODE int);");
}

// SQLite does not enforce the lengths in varchar(64), and "Long" is merely a name that gives the
// column numeric affinity. The table has no key, so the schema does not prevent a second row for
// one organisation.
BOOL ContactDBHelper::CreateOrgTable()
{
    return ExecuteUtf8Sql(
        "CREATE TABLE TORG(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_GROUPSERVERID Long,F_NAME TEXT,"
        "F_SHORTNAME TEXT,F_STATUS int, F_COLLAPSEOREXPANDFLAG int, F_LM_LASTQUERYTIMESTAMP varchar(64));");
}

BOOL ContactDBHelper::CreateGroupTable()
{
    return ExecuteUtf8Sql(
        "CREATE TABLE TLMGROUP(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_GTYPE int,F_FGROUPSERVERID Long,"
        "F_GROUPSERVERID Long,F_GROUPNAME varchar(64),F_COLLAPSEOREXPANDFLAG int,F_GROUPORDER int,"
        "F_DELCONTACTTIME varchar(64),F_STATUSFLAG int,F_PUBLICFLAG int,F_SYNCFLAG int,"
        "F_LASTUPDATEDATETIME varchar(64),PRIMARY KEY ([F_OAINTERNALID],[F_ORGSERVERID],[F_GROUPSERVERID]))");
}

// The key leaves out the group, so a contact has one row per user and organisation and therefore
// belongs to one group at a time.
BOOL ContactDBHelper::CreateContactTable()
{
    return ExecuteUtf8Sql(
        "CREATE TABLE TLM(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_GROUPSERVERID Long,F_LMSERVERID Long,"
        "F_CONTACTTYPE int, F_MAPPED int, F_MAPUSERID int,F_NAME varchar(64),F_NAMEPINYIN TEXT,F_SEX int,"
        "F_BIRTHDAY varchar(64),F_BIRTHDAYTYPE int,F_FAMILYADDRESS TEXT,F_FAMILYPOSTCODE varchar(64),"
        "F_COMPANYNAME TEXT,F_TRADECODE int,F_COMPANYADDRESS TEXT,F_COMPANYPOSTCODE varchar(64),"
        "F_DEPARTMENTNAME TEXT,F_HEADSHIP varchar(64),F_REMARK TEXT,F_WEBSITE TEXT, F_LMORDER int,"
        "F_CONTANTSTAUTS int,F_PUBLICFLAG int,F_SUBPHONE varchar(64),F_LASTCONTACTDATETIME varchar(64),"
        "F_LASTUPDATEDATETIME varchar(64),PRIMARY KEY ([F_OAINTERNALID],[F_ORGSERVERID],[F_LMSERVERID]))");
}

BOOL ContactDBHelper::CreatePhoneTable()
{
    return ExecuteUtf8Sql(
        "CREATE TABLE TLMPHONE(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_LMSERVERID Long,F_TYPE int,"
        "F_COUNTRYCODE varchar(8),F_AREACODE varchar(16),F_PHONENUMBER varchar(64),F_EXTENSION varchar(32),"
        "F_PHONEPURENUMBER varchar(64),F_BIND  int,F_VALIDATION int)");
}

BOOL ContactDBHelper::CreateIMTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TLMIM(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_LMSERVERID Long,"
                          "F_TYPE int,F_VALUE varchar(64))");
}

BOOL ContactDBHelper::CreateEmailTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TLMEMAIL(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_LMSERVERID Long,"
                          "F_TYPE int,F_VALUE varchar(64),F_ACTIVATION int)");
}

// AUTOINCREMENT keeps a deleted row's F_LMLOCALID from being given out again.
BOOL ContactDBHelper::CreateStrangerTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TSTRANGER(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,"
                          "F_LMLOCALID INTEGER PRIMARY KEY AUTOINCREMENT,F_TYPE int,F_PHONENUMBER varchar(64))");
}

BOOL ContactDBHelper::CreateMemberGroupTable()
{
    return ExecuteUtf8Sql(
        "CREATE TABLE TMEMBERGROUP(F_ID varchar(32), F_OAINTERNALID varchar(64), F_TYPE Long, F_NAME TEXT);");
}

BOOL ContactDBHelper::CreateMemberDetailTable()
{
    return ExecuteUtf8Sql("CREATE TABLE TMEMBERDETAIL(F_ID varchar(32), F_OAINTERNALID varchar(64), "
                          "F_MGID varchar(30), F_LMID Long, F_INFO TEXT, F_STATE Long);");
}

// Adds a row and never updates one, so a caller that wants a single row per name checks
// GetVersionCount first, as Open does.
BOOL ContactDBHelper::InsertVersion(const wchar_t* tableName, const wchar_t* version)
{
    std::lock_guard lock(m_storeLock);
    std::lock_guard module(ModuleLock());
    if (!tableName || !*tableName || !version || !*version)
        return FALSE;
    return vl::contacts::RunSql(*this, "insert into TVERSION(F_TABLENAME,F_TABLEVERSION) values(?,?);", tableName,
        version);
}

// *count is written only on success. A null name counts the rows whose name is empty, since Bind
// turns null into empty text.
BOOL ContactDBHelper::GetVersionCount(const wchar_t* tableName, int* count)
{
    std::lock_guard lock(m_storeLock);
    if (!count)
        return FALSE;
    StoreStatement st(*this, "select count(*) as RowCount from TVERSION where F_TABLENAME=?;");
    if (!st || st.Bind(tableName).Step() != SQLITE_ROW)
        return FALSE;
    *count = std::max(0, st.Int(0));
    return TRUE;
}

int ContactDBHelper::GetTradeCount()
{
    std::lock_guard lock(m_storeLock);
    return std::max(0, vl::contacts::QueryInt(*this, 0, "select count(*) from TTRADE"));
}

// TTRADE has no key, so inserting the same code twice gives two rows.
BOOL ContactDBHelper::InsertTrade(int code, const wchar_t* name, int parentCode)
{
    std::lock_guard lock(m_storeLock);
    return vl::contacts::RunSql(*this, "insert into TTRADE(F_CODE,F_DESCRIPTION,F_PCODE) values(?,?,?)", code,
        name, parentCode);
}

// ---- Text helpers -----------------------------------------------------------------------------

std::string ContactDBHelper::ToUtf8(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

std::wstring ContactDBHelper::FromUtf8(const char* text)
{
    return text ? vl::Utf8ToWide(text) : std::wstring();
}

// *field changes only once the copy exists, so a failure leaves it as it was. An earlier string in
// it is not freed here, so the field should not still own one.
BOOL ContactDBHelper::CopyToTaskMemString(LPWSTR* field, const wchar_t* text)
{
    if (!field || !text)
        return FALSE;
    LPWSTR copy = vl::com::TaskStrDup(text);
    if (!copy)
        return FALSE;
    *field = copy;
    return TRUE;
}

// Rebuilds the text as date, space, time by position alone: "2024-05-06T07:08:09.123" becomes
// "2024-05-06 07:08:09". The character at index 10 is dropped whatever it is, and nothing checks
// for digits.
std::wstring ContactDBHelper::NormalizeDateTime(const wchar_t* text)
{
    if (!text)
        return {};
    const std::wstring_view s(text);
    std::wstring out(s.substr(0, 10));
    out += L' ';
    // Guards substr, which throws if it starts past the end. A bare date therefore keeps its
    // trailing space: "2024-05-06" becomes "2024-05-06 ".
    if (s.size() > 11)
        out += s.substr(11, 8);
    return out;
}

// Makes user text match literally inside a LIKE pattern: "50%_a" becomes "50\%\_a". The query must
// say ESCAPE '\', because SQLite's LIKE has no escape character by default.
std::wstring ContactDBHelper::MarkLikeLiteral(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // The backslash is escaped too, or one typed by the user would swallow the character after
        // it.
        if (c == L'\\' || c == L'%' || c == L'_')
            out += L'\\';
        out += c;
    }
    return out;
}
