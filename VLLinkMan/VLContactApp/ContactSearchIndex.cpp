/*
 * Keeps the searchable texts of one user's contacts in memory and finds the contacts that contain
 * a literal text. Rebuild reads the contact, phone and e-mail rows once; ApplyChanges then takes
 * changed rows out of the index and reads them again. Name and pinyin texts are owned by an entry,
 * numbers and addresses by an (organisation, contact) key, and Search brings the two together
 * through mark arrays indexed by owner. A failed read leaves the index invalid, and Search finds
 * nothing until Rebuild has succeeded. No lock is taken here, so a call that changes the index
 * must not overlap another call on it.
 */
#include "ContactSearchIndex.h"

#include <sqlite3.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace vl::contacts {

namespace {

constexpr char kMark = '\\';

// LIKE folds the case of ASCII letters only; bytes of multi-byte UTF-8 characters are all
// 0x80 or above and stay as they are, so a byte match is a character match.
void LowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// The view points into SQLite's own buffer and dies with the next step, reset or finalize of the
// statement, so callers copy the text or use it up within the row. A NULL column gives an empty
// view.
std::string_view ColumnText(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(st, column))) : std::string_view();
}

// Packs the pair into one number with the organisation in the upper half: (2, 5) becomes
// 0x200000005. The casts through uint32_t keep a negative contact id from spreading its sign bits
// over the organisation.
uint64_t Key(int org, int contact)
{
    return (uint64_t(uint32_t(org)) << 32) | uint32_t(contact);
}

// Steps a statement over the user's rows; false when it does not compile or fails.
template <class Row>
bool ForEachRow(sqlite3* db, const char* sql, std::string_view user, Row&& row)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    // The length is passed, so the view needs no closing zero; SQLITE_TRANSIENT makes SQLite take
    // its own copy.
    sqlite3_bind_text(st, 1, user.data(), int(user.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    // The loop also ends on an error, and only SQLITE_DONE proves that the rows were read to the
    // end.
    return rc == SQLITE_DONE;
}

} // namespace

// Undoes the marking: the fragment 50\% gives the literal "50%", while an unmarked 50% gives
// nothing, as its '%' is a wildcard that a plain byte search cannot answer. An empty fragment
// gives an empty literal, for which Search reports no hits.
std::optional<std::string> LiteralOfLikeFragment(std::string_view fragment)
{
    std::string literal;
    literal.reserve(fragment.size());
    for (size_t i = 0; i < fragment.size(); ++i) {
        const char c = fragment[i];
        if (c == '%' || c == '_')
            return std::nullopt;
        if (c == kMark) {
            if (++i == fragment.size())
                return std::nullopt; // would mark the pattern's closing '%'
            // The character after a mark is taken as it is, without the wildcard test above.
            literal += fragment[i];
            continue;
        }
        literal += c;
    }
    return literal;
}

// Appends the text and returns its index. "Ann" and then "Bo" give the bytes "ann\0bo\0" with
// starts 0 and 4. The zero byte keeps a match from running over from one text into the next, and
// gives even an empty text a start of its own, so the starts rise strictly, which the binary
// search in MarkMatches relies on. The folding must stay the same as LowerAscii's, which Search
// applies to the needle.
uint32_t ContactSearchIndex::Texts::Add(std::string_view text, uint32_t owner)
{
    const auto index = uint32_t(starts.size());
    starts.push_back(uint32_t(bytes.size()));
    owners.push_back(owner);
    for (char c : text)
        bytes += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bytes += '\0';
    return index;
}

// Only cuts the text off from its owner; the bytes stay and are still scanned, but MarkMatches
// ignores hits in them. The early return also covers kNone as an index and keeps a second removal
// from counting the bytes twice.
void ContactSearchIndex::Texts::Remove(uint32_t index)
{
    if (index >= owners.size() || owners[index] == kNone)
        return;
    owners[index] = kNone;
    // A text has no stored length: it ends where the next one starts, so the count includes its
    // zero byte ("ann" counts 4).
    const size_t end = index + 1 < starts.size() ? starts[index + 1] : bytes.size();
    deadBytes += end - starts[index];
}

// Copies the living texts together in their old order, so the starts still rise. With three texts
// of which the second was removed, `moved` becomes {0, kNone, 1}. The owners are carried over
// unchanged, but whoever holds a text index must translate it through `moved` at once.
void ContactSearchIndex::Texts::Compact(std::vector<uint32_t>& moved)
{
    moved.assign(starts.size(), kNone);
    std::string keptBytes;
    keptBytes.reserve(bytes.size() - deadBytes);
    std::vector<uint32_t> keptStarts;
    std::vector<uint32_t> keptOwners;
    for (size_t i = 0; i < starts.size(); ++i) {
        if (owners[i] == kNone)
            continue;
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        moved[i] = uint32_t(keptStarts.size());
        keptStarts.push_back(uint32_t(keptBytes.size()));
        keptOwners.push_back(owners[i]);
        keptBytes.append(bytes, starts[i], end - starts[i]);
    }
    bytes = std::move(keptBytes);
    starts = std::move(keptStarts);
    owners = std::move(keptOwners);
    deadBytes = 0;
}

// The statements belong to the database connection, and sqlite3_close refuses to close a
// connection that still has some, so the index has to give them up first.
ContactSearchIndex::~ContactSearchIndex()
{
    FinalizeStatements();
}

void ContactSearchIndex::FinalizeStatements()
{
    for (sqlite3_stmt*& st : m_statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    m_statementDb = nullptr;
}

// Returns the slot's statement, compiling it on first use. The text of `sql` is looked at only
// then, so a slot must be used with the same SQL each time. Another connection drops the
// statements of the previous one. After a failure the slot stays null and the next call tries
// again.
sqlite3_stmt* ContactSearchIndex::Prepared(sqlite3* db, int slot, const char* sql)
{
    if (db != m_statementDb) {
        FinalizeStatements();
        m_statementDb = db;
    }
    sqlite3_stmt*& st = m_statements[slot];
    if (!st && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    return st;
}

// Invalidate leaves the old user and generation in place, so m_valid has to be part of the test.
bool ContactSearchIndex::IsBuiltFor(std::string_view user, uint64_t generation) const
{
    return m_valid && m_generation == generation && m_user == user;
}

void ContactSearchIndex::Invalidate()
{
    FinalizeStatements();
    m_valid = false;
    // No entries are in order by definition; AddContactRow only ever clears this flag, so here is
    // where it comes back.
    m_sorted = true;
    m_entries = {};
    m_keys = {};
    m_keyIds = {};
    m_entryOfKey = {};
    m_entryOfRow = {};
    m_phoneOfRow = {};
    m_emailOfRow = {};
    m_names = {};
    m_pinyins = {};
    m_numbers = {};
    m_emails = {};
}

// A rowid inside the array is answered by the array alone, where kNone means that nothing is held
// for it; other rowids, negative ones included, are looked up in the hash map.
uint32_t ContactSearchIndex::RowMap::Find(int64_t rowid) const
{
    if (rowid >= 0 && uint64_t(rowid) < m_dense.size())
        return m_dense[size_t(rowid)];
    auto it = m_sparse.find(rowid);
    return it == m_sparse.end() ? kNone : it->second;
}

void ContactSearchIndex::RowMap::Set(int64_t rowid, uint32_t index)
{
    // The array grows to a rowid up to twice what it holds (and at least a million entries);
    // beyond that a rowid is kept by itself.
    const uint64_t limit = std::max<uint64_t>(uint64_t(1) << 20, 2 * uint64_t(m_dense.size()));
    if (rowid >= 0 && uint64_t(rowid) < limit) {
        if (uint64_t(rowid) >= m_dense.size()) {
            // Erasing a rowid the array does not reach must not make the array grow.
            if (index == kNone)
                return;
            // Growing by at least half keeps rising rowids from resizing at each step: with 6
            // entries, rowid 6 makes it 9. The new places hold kNone.
            m_dense.resize(std::max<size_t>(size_t(rowid) + 1, m_dense.size() * 3 / 2), kNone);
        }
        m_dense[size_t(rowid)] = index;
        return;
    }
    if (index == kNone)
        m_sparse.erase(rowid);
    else
        m_sparse[rowid] = index;
}

size_t ContactSearchIndex::RowMap::MemoryBytes() const
{
    return m_dense.capacity() * sizeof(uint32_t) +
        m_sparse.size() * (sizeof(std::pair<int64_t, uint32_t>) + 2 * sizeof(void*)) +
        m_sparse.bucket_count() * sizeof(void*);
}

// Gives the pair a small number, counted up from 0, by which arrays such as the key marks can be
// indexed. m_keys and m_entryOfKey grow together here and must keep the same length. A child row
// may create the key before its contact is known; the entry is then kNone until AddContactRow
// fills it in.
uint32_t ContactSearchIndex::KeyOf(int org, int contact)
{
    const uint64_t key = Key(org, contact);
    auto [it, added] = m_keyIds.try_emplace(key, uint32_t(m_keys.size()));
    if (added) {
        m_keys.push_back(key);
        m_entryOfKey.push_back(kNone);
    }
    return it->second;
}

// Takes the texts away but leaves the entry in m_entries: other entries are referred to by
// position, and the empty place is taken again when the same contact returns. Without a name index
// the entry counts as not alive, and Search passes over it even if its numbers still match.
void ContactSearchIndex::RemoveContactRow(int64_t rowid)
{
    const uint32_t index = m_entryOfRow.Find(rowid);
    if (index == kNone)
        return;
    Entry& e = m_entries[index];
    m_names.Remove(e.name);
    m_pinyins.Remove(e.pinyin);
    e.name = e.pinyin = kNone;
    m_entryOfRow.Erase(rowid);
}

// Expects that the rowid is not in the index at present; ApplyChanges sees to that by removing
// first. A second living row of the same contact gets an entry of its own, and m_entryOfKey then
// points to the newer one.
void ContactSearchIndex::AddContactRow(int64_t rowid, int org, int group, int contact, std::string_view name,
    std::string_view pinyin)
{
    const uint32_t key = KeyOf(org, contact);
    // A contact written again (its row replaced, as a page or an edit does) takes its old
    // place back, which keeps the entries in order.
    uint32_t index = m_entryOfKey[key];
    if (index == kNone || Alive(m_entries[index])) {
        index = uint32_t(m_entries.size());
        if (!m_entries.empty()) {
            const Entry& tail = m_entries.back();
            // Same order as the sort in Rebuild: contact id, then organisation. Equal pairs are
            // still in order.
            if (contact < tail.contact || (contact == tail.contact && org < tail.org))
                m_sorted = false;
        }
        m_entries.push_back({org, group, contact, key, kNone, kNone});
        m_entryOfKey[key] = index;
    }
    // Organisation and contact need no update in a reused entry, since the key is the same; the
    // group is not part of the key and may have changed.
    Entry& e = m_entries[index];
    e.group = group;
    e.name = m_names.Add(name, index);
    e.pinyin = m_pinyins.Add(pinyin, index);
    m_entryOfRow.Set(rowid, index);
}

// Contacts are collected and sorted before they are added, so that Search can give out its hits in
// entry order without sorting. The user and generation are stored only after all three tables were
// read, and a failure on the way leaves the index empty.
bool ContactSearchIndex::Rebuild(sqlite3* db, std::string_view user, uint64_t generation)
{
    Invalidate();
    struct Row {
        int64_t rowid;
        int org, group, contact;
        std::string name;
        std::string pinyin;
    };
    std::vector<Row> rows;
    bool ok = ForEachRow(db,
        "select rowid,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_NAME,F_NAMEPINYIN from TLM where F_OAINTERNALID=?",
        user, [&](sqlite3_stmt* st) {
            const int contact = sqlite3_column_int(st, 3);
            if (contact <= 0)
                return; // never a search hit
            // The texts are copied because the column views do not outlive the row.
            rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2), contact,
                std::string(ColumnText(st, 4)), std::string(ColumnText(st, 5))});
        });
    if (!ok)
        return false;
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.contact != b.contact ? a.contact < b.contact : a.org < b.org;
    });
    m_entries.reserve(rows.size());
    for (const Row& r : rows)
        AddContactRow(r.rowid, r.org, r.group, r.contact, r.name, r.pinyin);
    auto addChildren = [&](const char* sql, Texts& texts, RowMap& ofRow) {
        return ForEachRow(db, sql, user, [&](sqlite3_stmt* st) {
            // Children are tied to the pair and not to an entry, so it does not matter whether the
            // contact has a row, or whether that row comes later.
            const uint32_t key = KeyOf(sqlite3_column_int(st, 1), sqlite3_column_int(st, 2));
            ofRow.Set(sqlite3_column_int64(st, 0), texts.Add(ColumnText(st, 3), key));
        });
    };
    ok = addChildren(
             "select rowid,F_ORGSERVERID,F_LMSERVERID,F_PHONEPURENUMBER from TLMPHONE where F_OAINTERNALID=?",
             m_numbers, m_phoneOfRow) &&
        addChildren("select rowid,F_ORGSERVERID,F_LMSERVERID,F_VALUE from TLMEMAIL where F_OAINTERNALID=?", m_emails,
            m_emailOfRow);
    if (!ok) {
        Invalidate();
        return false;
    }
    m_user = user;
    m_generation = generation;
    m_valid = true;
    return true;
}

// Works in four steps whose order matters: make the lists unique, add deleted rowids that exist
// again to the written ones, remove what the index holds for both lists, then read the written
// rows. The lists are emptied whatever the result, since after a failure only a Rebuild helps, and
// that reads everything anyway.
bool ContactSearchIndex::ApplyChanges(sqlite3* db, ChangedSearchRows& changed)
{
    using Table = ChangedSearchRows::Table;
    if (!m_valid) {
        changed.Clear();
        return false;
    }
    // A rowid read twice would add its texts twice: a contact would turn up as two hits, and the
    // first copy of a number could no longer be reached through its rowid to be removed.
    for (int t = 0; t < ChangedSearchRows::kTables; ++t) {
        for (std::vector<int64_t>* rows : {&changed.written[t], &changed.deleted[t]}) {
            std::sort(rows->begin(), rows->end());
            rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
        }
    }
    // A deleted row may be back (its delete undone by a rollback, which nothing reports):
    // the deleted rowids are looked for run by run, and those found are read as written.
    static const char* const kRanges[] = {"select rowid from TLM where rowid between ? and ?",
        "select rowid from TLMPHONE where rowid between ? and ?",
        "select rowid from TLMEMAIL where rowid between ? and ?"};
    // Slots 3 to 5 hold the range statements, 0 to 2 the reads by rowid further down. kRanges must
    // follow the order of the Table enum.
    for (int t = 0; t < ChangedSearchRows::kTables; ++t) {
        const std::vector<int64_t>& deleted = changed.deleted[t];
        if (deleted.empty())
            continue;
        sqlite3_stmt* st = Prepared(db, 3 + t, kRanges[t]);
        if (!st) {
            Invalidate();
            changed.Clear();
            return false;
        }
        std::vector<int64_t>& written = changed.written[t];
        const size_t before = written.size();
        // Neighbouring rowids share one query: deleted rows 4, 5, 6 and 9 are asked for as 4 to 6
        // and 9 to 9.
        for (size_t i = 0; i < deleted.size();) {
            size_t j = i + 1;
            while (j < deleted.size() && deleted[j] == deleted[j - 1] + 1)
                ++j;
            sqlite3_bind_int64(st, 1, deleted[i]);
            sqlite3_bind_int64(st, 2, deleted[j - 1]);
            while (sqlite3_step(st) == SQLITE_ROW)
                written.push_back(sqlite3_column_int64(st, 0));
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            sqlite3_reset(st);
            i = j;
        }
        // The rowids found were appended at the end and may be in the list already, so it is
        // sorted and made unique again.
        if (written.size() != before) {
            std::sort(written.begin(), written.end());
            written.erase(std::unique(written.begin(), written.end()), written.end());
        }
    }
    // What the rows were goes first, then what they are: a row replaced under a new rowid
    // then finds its contact's place free.
    auto removeChild = [](int64_t rowid, Texts& texts, RowMap& ofRow) {
        const uint32_t index = ofRow.Find(rowid);
        if (index != kNone) {
            texts.Remove(index);
            ofRow.Erase(rowid);
        }
    };
    for (const std::vector<int64_t>* rows : {&changed.deleted[Table::kContacts], &changed.written[Table::kContacts]})
        for (int64_t rowid : *rows)
            RemoveContactRow(rowid);
    for (const std::vector<int64_t>* rows : {&changed.deleted[Table::kPhones], &changed.written[Table::kPhones]})
        for (int64_t rowid : *rows)
            removeChild(rowid, m_numbers, m_phoneOfRow);
    for (const std::vector<int64_t>* rows : {&changed.deleted[Table::kEmails], &changed.written[Table::kEmails]})
        for (int64_t rowid : *rows)
            removeChild(rowid, m_emails, m_emailOfRow);

    // Reads the rows still there, of this user, one statement per table.
    auto readRows = [&](int slot, const char* sql, const std::vector<int64_t>& rowids, auto&& row) {
        if (rowids.empty())
            return true;
        sqlite3_stmt* st = Prepared(db, slot, sql);
        if (!st)
            return false;
        bool ok = true;
        for (int64_t rowid : rowids) {
            sqlite3_bind_int64(st, 1, rowid);
            const int rc = sqlite3_step(st);
            // A rowid may by now belong to another user's row or to none at all (SQLITE_DONE).
            // Neither is an error: the old texts are already out, and nothing is put in their
            // place.
            if (rc == SQLITE_ROW && ColumnText(st, 0) == m_user)
                row(rowid, st);
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                ok = false;
            // The reset comes before the way out, so that a failed statement is not left open
            // either.
            sqlite3_reset(st);
            if (!ok)
                break;
        }
        return ok;
    };
    bool ok = readRows(0,
        "select F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_NAME,F_NAMEPINYIN from TLM where rowid=?",
        changed.written[Table::kContacts], [&](int64_t rowid, sqlite3_stmt* st) {
            const int contact = sqlite3_column_int(st, 3);
            // As in Rebuild, a contact id of 0 or below gets no entry.
            if (contact > 0)
                AddContactRow(rowid, sqlite3_column_int(st, 1), sqlite3_column_int(st, 2), contact, ColumnText(st, 4),
                    ColumnText(st, 5));
        });
    auto addChild = [&](Texts& texts, RowMap& ofRow) {
        return [&](int64_t rowid, sqlite3_stmt* st) {
            const uint32_t key = KeyOf(sqlite3_column_int(st, 1), sqlite3_column_int(st, 2));
            ofRow.Set(rowid, texts.Add(ColumnText(st, 3), key));
        };
    };
    ok = ok &&
        readRows(1, "select F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_PHONEPURENUMBER from TLMPHONE where rowid=?",
            changed.written[Table::kPhones], addChild(m_numbers, m_phoneOfRow)) &&
        readRows(2, "select F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_VALUE from TLMEMAIL where rowid=?",
            changed.written[Table::kEmails], addChild(m_emails, m_emailOfRow));
    changed.Clear();
    if (!ok) {
        // Old texts are out and only part of the new ones are in, so the index cannot be used as
        // it stands.
        Invalidate();
        return false;
    }
    CompactIfWasteful();
    return true;
}

// Runs after the changes are applied, when the row maps and entries name only living texts. A
// field is rewritten when more than 65536 bytes are dead and they make up over half of the total:
// 100000 dead bytes of 180000 are dropped, 100000 of 250000 stay.
void ContactSearchIndex::CompactIfWasteful()
{
    // Removed texts are left in place until they are as many bytes as the living ones.
    auto wasteful = [](const Texts& t) { return t.deadBytes > 65536 && t.deadBytes * 2 > t.bytes.size(); };
    std::vector<uint32_t> moved;
    auto remap = [&](uint32_t& index) { index = index == kNone ? kNone : moved[index]; };
    if (wasteful(m_names) || wasteful(m_pinyins)) {
        // Both calls fill the same `moved`, so the entries' name indexes must be translated before
        // the pinyin texts are compacted.
        m_names.Compact(moved);
        for (Entry& e : m_entries)
            remap(e.name);
        m_pinyins.Compact(moved);
        for (Entry& e : m_entries)
            remap(e.pinyin);
    }
    auto compactChildren = [&](Texts& texts, RowMap& ofRow) {
        if (!wasteful(texts))
            return;
        texts.Compact(moved);
        // ForEach passes the stored indexes by reference, so remap changes them in place.
        ofRow.ForEach(remap);
    };
    compactChildren(m_numbers, m_phoneOfRow);
    compactChildren(m_emails, m_emailOfRow);
}

// An estimate: arrays count with their reserved capacity, hash maps with an assumed node layout.
size_t ContactSearchIndex::MemoryBytes() const
{
    auto texts = [](const Texts& t) {
        return t.bytes.capacity() + (t.starts.capacity() + t.owners.capacity()) * sizeof(uint32_t);
    };
    // A hash map node: the pair, the next pointer and its bucket.
    auto map = [](const auto& m) {
        using Node = typename std::decay_t<decltype(m)>::value_type;
        return m.size() * (sizeof(Node) + 2 * sizeof(void*)) + m.bucket_count() * sizeof(void*);
    };
    return texts(m_names) + texts(m_pinyins) + texts(m_numbers) + texts(m_emails) +
        m_entries.capacity() * sizeof(Entry) + m_keys.capacity() * sizeof(uint64_t) + map(m_keyIds) +
        m_entryOfKey.capacity() * sizeof(uint32_t) + m_entryOfRow.MemoryBytes() + m_phoneOfRow.MemoryBytes() +
        m_emailOfRow.MemoryBytes();
}

namespace {

// Calls found(pos) for matches of `needle` in `hay` in increasing order; found returns where
// to look on from (at least pos + 1). A block of bytes is tested on the needle's first and last
// byte at once, and only the positions where both agree are compared in full. The block scan
// returns where it stopped; the rest is compared byte by byte.

#if defined(__SSE2__)
struct Sse2Blocks {
    static constexpr size_t kWidth = 16;
    // Bit i: position i of the block holds `first` and position i + k - 1 holds `last`.
    static unsigned Candidates(const char* at, size_t k, char first, char last)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k - 1));
        return unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_set1_epi8(first), a), _mm_cmpeq_epi8(_mm_set1_epi8(last), b))));
    }
};
#endif

#if defined(__x86_64__)
struct Avx2Blocks {
    static constexpr size_t kWidth = 32;
    __attribute__((target("avx2"))) static unsigned Candidates(const char* at, size_t k, char first, char last)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k - 1));
        return unsigned(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_set1_epi8(first), a), _mm256_cmpeq_epi8(_mm256_set1_epi8(last), b))));
    }
};
#endif

// Scans while a whole block fits and returns the first position not yet tested. With 40 bytes, a
// needle of 3 and blocks of 16 it tests the positions from 0 and from 16, then returns 32. It is
// forced inline so that ScanAvx2 compiles the loop, and Candidates within it, for AVX2.
template <class Blocks, class Found>
[[gnu::always_inline]] inline size_t ScanBlocks(std::string_view hay, std::string_view needle, Found& found)
{
    const char* h = hay.data();
    const size_t k = needle.size();
    size_t i = 0;
    // Candidates also loads a block that starts k - 1 bytes further on; this bound keeps that
    // second load inside the text.
    while (i + k - 1 + Blocks::kWidth <= hay.size()) {
        size_t next = i + Blocks::kWidth;
        // Takes the candidates from the lowest bit up; mask &= mask - 1 clears the one just tried.
        for (unsigned mask = Blocks::Candidates(h + i, k, needle[0], needle[k - 1]); mask; mask &= mask - 1) {
            const size_t pos = i + size_t(__builtin_ctz(mask));
            // First and last byte are known to agree, so only the k - 2 bytes between them are
            // compared, and none for a needle of one or two bytes.
            if (std::memcmp(h + pos + 1, needle.data() + 1, k > 2 ? k - 2 : 0) == 0) {
                // The caller may skip far ahead, so the other candidates of this block are dropped
                // and the next block starts at the returned position. That must lie beyond pos, or
                // the scan would not end.
                next = found(pos);
                break;
            }
        }
        i = next;
    }
    return i;
}

#if defined(__x86_64__)
template <class Found>
__attribute__((target("avx2"))) size_t ScanAvx2(std::string_view hay, std::string_view needle, Found& found)
{
    return ScanBlocks<Avx2Blocks>(hay, needle, found);
}

// Asked at run time, since the program may run on an x86-64 processor without AVX2, where these
// instructions would fault. The answer is kept after the first call.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <class Found>
void FindEach(std::string_view hay, std::string_view needle, Found&& found)
{
    const size_t k = needle.size();
    // An empty needle has no first or last byte, and k - 1 would wrap around.
    if (k == 0 || hay.size() < k)
        return;
#if defined(__x86_64__)
    size_t i = HasAvx2() ? ScanAvx2(hay, needle, found) : ScanBlocks<Sse2Blocks>(hay, needle, found);
#elif defined(__SSE2__)
    size_t i = ScanBlocks<Sse2Blocks>(hay, needle, found);
#else
    size_t i = 0;
#endif
    const char* h = hay.data();
    // Compares the last positions, which no longer fill a block, or all of them when no block scan
    // was compiled in.
    while (i + k <= hay.size()) {
        if (h[i] == needle[0] && std::memcmp(h + i, needle.data(), k) == 0)
            i = found(i);
        else
            ++i;
    }
}

} // namespace

// Searches all texts of a field as one run of bytes and sets the mark of each text's owner.
// `marks` must have a place for each possible owner: the number of entries for names and pinyin,
// of keys for numbers and addresses.
void ContactSearchIndex::MarkMatches(const Texts& texts, std::string_view needle, std::vector<uint8_t>& marks) const
{
    const std::string_view hay(texts.bytes);
    const std::vector<uint32_t>& starts = texts.starts;
    size_t index = 0; // the text the last match was in; matches come in increasing order
    FindEach(hay, needle, [&](size_t pos) {
        // Gallop from the last text to the one the match starts in. The needle holds no zero
        // byte, so the match ends in that text too.
        size_t step = 1;
        size_t low = index;
        // Doubling steps keep this short when matches are close together. With starts 0, 4, 7, 12
        // and a match at 8 from text 0, low moves to 1, the next probe finds 12 and stops, and the
        // search between 1 and 3 gives text 2, which covers 7 to 11.
        while (low + step < starts.size() && starts[low + step] <= pos) {
            low += step;
            step *= 2;
        }
        const size_t high = std::min(starts.size(), low + step);
        index = size_t(std::upper_bound(starts.begin() + std::ptrdiff_t(low), starts.begin() + std::ptrdiff_t(high),
                           uint32_t(pos)) -
                    starts.begin()) -
            1;
        // Removed texts are still among the bytes; their matches count for nobody.
        if (texts.owners[index] != kNone)
            marks[texts.owners[index]] = 1;
        // One match per text is enough: go on with the next text.
        return index + 1 < starts.size() ? size_t(starts[index + 1]) : hay.size();
    });
}

// Marks first and collects afterwards, so a contact found in several fields is reported once per
// entry. Hits already in the list are kept and are neither counted nor sorted again.
int ContactSearchIndex::Search(std::string_view literal, unsigned fields, bool inOrg, int orgId,
    ContactHitList* hits) const
{
    if (!m_valid || literal.empty() || !hits)
        return 0;
    std::string needle(literal);
    LowerAscii(needle);
    std::vector<uint8_t> marks(m_entries.size(), 0);
    if (fields & kName)
        MarkMatches(m_names, needle, marks);
    if (fields & kPinyin)
        MarkMatches(m_pinyins, needle, marks);
    // Stays empty when neither numbers nor addresses are searched, and the loop below tests for
    // that before it looks up a key.
    std::vector<uint8_t> keyMarks;
    if (fields & (kNumber | kEmail)) {
        keyMarks.assign(m_keys.size(), 0);
        if (fields & kNumber)
            MarkMatches(m_numbers, needle, keyMarks);
        if (fields & kEmail)
            MarkMatches(m_emails, needle, keyMarks);
    }
    const size_t first = hits->size();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // The alive test must stand beside the marks, because numbers left behind by a removed
        // contact still mark its key. With inOrg set, entries of organisation 0 pass whatever
        // orgId is.
        if (!Alive(e) || !(marks[i] || (!keyMarks.empty() && keyMarks[e.key])) ||
            (inOrg && e.org != 0 && e.org != orgId))
            continue;
        hits->push_back({e.org, e.group, e.contact});
    }
    // Contacts added since the index was read stand behind the others until sorted here.
    if (!m_sorted)
        std::stable_sort(hits->begin() + std::ptrdiff_t(first), hits->end(),
            [](const tagContactStoreInfo& a, const tagContactStoreInfo& b) {
                return a.nLMServerID != b.nLMServerID ? a.nLMServerID < b.nLMServerID
                                                      : a.nOrgServerID < b.nOrgServerID;
            });
    return int(hits->size() - first);
}

} // namespace vl::contacts
