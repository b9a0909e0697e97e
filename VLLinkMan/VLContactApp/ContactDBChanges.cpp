// The memory store reaches its file row by row: every row a write changes is noted by its
// rowid (SQLite's pre-update hook, which also sees the rows the triggers change), and a save
// writes those rows, as the memory database holds them now, into the file in one transaction.
// The search index takes the contacts', phones' and addresses' rows from the same hook.
// The two databases keep the same rowids: the memory one starts as a page copy of the file,
// and every row written back keeps its rowid. A rolled-back write leaves a noted row as it
// was, which is then written unchanged, so the notes need no savepoint bookkeeping.
// Debian's SQLite is built with the pre-update hook (its session extension needs it); the
// header declares it only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "ContactDBHelper.h"
#include "ContactSearchIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// Beyond this many noted rows a whole copy is cheaper than the notes' memory.
constexpr size_t kMaxNotedRows = 2000000;
// Past this many rows unseen, reading the index again is cheaper than reading the rows.
constexpr size_t kMaxIndexRows = 200000;
// Below this many noted rows the rows are written whatever the database's size.
constexpr size_t kWholeCopyMinRows = 1000;

// Every save quotes each changed table's name and all its columns again: the runs between
// quotes are appended whole rather than a character at a time.
std::string Quoted(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    size_t at = 0;
    for (size_t quote; (quote = name.find('"', at)) != std::string_view::npos; at = quote + 1)
        out.append(name, at, quote + 1 - at) += '"';
    out.append(name, at);
    out += '"';
    return out;
}

} // namespace

void ContactDBHelper::NoteChange(void* self, sqlite3*, int op, const char* dbName, const char* table,
    long long oldRow, long long newRow)
{
    auto* store = static_cast<ContactDBHelper*>(self);
    const bool index = store->m_index->Valid();
    // Past the point where the next save copies the whole database, rows are not noted.
    const bool noting = store->m_tracking && !store->m_changesLost;
    if ((!noting && !index) || !dbName || !table || std::strcmp(dbName, "main") != 0 ||
        std::strncmp(table, "sqlite_", 7) == 0)
        return;
    // An insert knows only its new rowid, a delete its old one; an update may move a row.
    const bool moved = op == SQLITE_INSERT || (op == SQLITE_UPDATE && newRow != oldRow);
    if (noting) {
        if (op != SQLITE_INSERT)
            store->NoteChangedRow(table, oldRow);
        if (moved)
            store->NoteChangedRow(table, newRow);
    }
    if (!index)
        return;
    using Changed = vl::contacts::ChangedSearchRows;
    Changed& seen = *store->m_indexChanges;
    const int which = std::strcmp(table, "TLM") == 0 ? Changed::kContacts
        : std::strcmp(table, "TLMPHONE") == 0        ? Changed::kPhones
        : std::strcmp(table, "TLMEMAIL") == 0        ? Changed::kEmails
                                                     : -1;
    if (which < 0)
        return;
    if (op == SQLITE_DELETE || (op == SQLITE_UPDATE && newRow != oldRow))
        seen.deleted[which].push_back(oldRow);
    if (op != SQLITE_DELETE)
        seen.written[which].push_back(op == SQLITE_INSERT || op == SQLITE_UPDATE ? newRow : oldRow);
    if (seen.Count() > kMaxIndexRows) {
        seen.Clear();
        store->m_index->Invalidate();
    }
}

void ContactDBHelper::NoteChangedRow(const char* table, int64_t row)
{
    if (m_changesLost)
        return;
    ChangedTable* found = nullptr;
    for (ChangedTable& t : m_changes) {
        if (t.name == table) {
            found = &t;
            break;
        }
    }
    if (!found)
        found = &m_changes.emplace_back(ChangedTable {table, {}});
    found->rows.push_back(row);
    if (++m_changeCount > kMaxNotedRows) {
        ForgetChanges();
        m_changesLost = true;
    }
}

void ContactDBHelper::ForgetChanges()
{
    m_changes.clear();
    m_changes.shrink_to_fit();
    m_changeCount = 0;
    m_changesLost = false;
}

void ContactDBHelper::WatchChanges()
{
    if (m_memory && m_db)
        sqlite3_preupdate_hook(m_db, &ContactDBHelper::NoteChange, this);
}

void ContactDBHelper::TrackChanges()
{
    std::lock_guard lock(m_storeLock);
    if (!m_memory || !m_db)
        return;
    ForgetChanges();
    m_tracking = true;
}

BOOL ContactDBHelper::BecomeCopyTarget()
{
    std::lock_guard lock(m_storeLock);
    if (m_memory || !Connect())
        return FALSE;
    FinalizeStatements();
    int triggers = 1;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &triggers);
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL;", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        wal = mode && std::strcmp(mode, "wal") == 0;
    }
    sqlite3_finalize(st);
    return (wal && triggers == 0) ? TRUE : FALSE;
}

bool ContactDBHelper::WholeCopyCheaper()
{
    // Written one by one, a row costs about what a page costs copied: past as many rows as
    // the database has pages (a first synchronisation), the whole copy is the cheaper.
    if (m_changeCount <= kWholeCopyMinRows)
        return false;
    sqlite3_stmt* st = nullptr;
    bool cheaper = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA page_count;", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        cheaper = m_changeCount > size_t(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return cheaper;
}

void ContactDBHelper::StopNotingIfCopiedWhole()
{
    std::lock_guard lock(m_storeLock);
    // Each further row adds a note and, rows being smaller than pages, less than a page: once
    // the notes outnumber the pages the save copies the whole database, and keeping them (and
    // taking more) is work thrown away.
    if (m_tracking && !m_changesLost && m_db && WholeCopyCheaper()) {
        ForgetChanges();
        m_changesLost = true;
    }
}

size_t ContactDBHelper::NotedRows()
{
    std::lock_guard lock(m_storeLock);
    return m_changeCount;
}

bool ContactDBHelper::WriteChangedRows(ContactDBHelper& file)
{
    // A borrowed statement of either store, handed back (reset) on every path.
    struct Borrowed {
        ContactDBHelper& store;
        sqlite3_stmt* stmt = nullptr;
        CachedStatement* entry = nullptr;
        Borrowed(ContactDBHelper& s, std::string_view sql) : store(s) { stmt = s.AcquireStatement(sql, &entry, false); }
        ~Borrowed()
        {
            if (stmt)
                store.ReleaseStatement(stmt, entry);
        }
    };
    for (ChangedTable& t : m_changes) {
        if (t.rows.empty())
            continue;
        std::sort(t.rows.begin(), t.rows.end());
        t.rows.erase(std::unique(t.rows.begin(), t.rows.end()), t.rows.end());
        const std::string table = Quoted(t.name);
        Borrowed read(*this, "SELECT * FROM main." + table + " WHERE rowid=?1;");
        if (!read.stmt)
            return false;
        // The file's table has the memory table's columns (one schema, one page copy): a file
        // that differs fails the insert and is copied whole instead.
        const int columns = sqlite3_column_count(read.stmt);
        std::string insert = "INSERT OR REPLACE INTO main." + table + "(rowid";
        std::string values = ") VALUES(?1";
        for (int i = 0; i < columns; ++i) {
            insert += "," + Quoted(sqlite3_column_name(read.stmt, i));
            values += ",?" + std::to_string(i + 2);
        }
        Borrowed write(file, insert + values + ");");
        Borrowed erase(file, "DELETE FROM main." + table + " WHERE rowid=?1;");
        if (!write.stmt || !erase.stmt)
            return false;
        for (int64_t row : t.rows) {
            sqlite3_reset(read.stmt);
            sqlite3_bind_int64(read.stmt, 1, row);
            const int found = sqlite3_step(read.stmt);
            sqlite3_stmt* out = nullptr;
            if (found == SQLITE_ROW) {
                out = write.stmt;
                sqlite3_bind_int64(out, 1, row);
                for (int i = 0; i < columns; ++i)
                    sqlite3_bind_value(out, i + 2, sqlite3_column_value(read.stmt, i));
            } else if (found == SQLITE_DONE) {
                out = erase.stmt;
                sqlite3_bind_int64(out, 1, row);
            } else {
                return false;
            }
            const int done = sqlite3_step(out);
            sqlite3_reset(out);
            if (done != SQLITE_DONE)
                return false;
        }
    }
    return true;
}

BOOL ContactDBHelper::SaveChangesTo(ContactDBHelper& file, bool durable)
{
    std::lock_guard lock(m_storeLock);
    if (!m_memory || !m_opened || !m_db || &file == this)
        return FALSE;
    std::lock_guard fileLock(file.m_storeLock);
    sqlite3* target = file.m_db;
    if (!file.m_opened || !target)
        return FALSE;
    sqlite3_exec(target, durable ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;", nullptr, nullptr,
        nullptr);
    bool whole = !m_tracking || m_changesLost || WholeCopyCheaper();
    if (!whole && m_changeCount == 0) {
        // Nothing new; what earlier saves left with the system goes to the disk now.
        if (durable && m_unsynced &&
            sqlite3_wal_checkpoint_v2(target, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
            m_unsynced = false;
        return TRUE;
    }
    if (!whole) {
        int triggers = 0;
        sqlite3_db_config(target, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers);
        if (triggers)
            sqlite3_db_config(target, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        bool written = sqlite3_exec(target, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (written) {
            written = WriteChangedRows(file) && sqlite3_exec(target, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!written)
                sqlite3_exec(target, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        if (triggers)
            sqlite3_db_config(target, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        whole = !written;
    }
    if (whole && !SaveToDb(target))
        return FALSE; // the notes stay: the next save tries again
    ForgetChanges();
    m_unsynced = !durable;
    return TRUE;
}
