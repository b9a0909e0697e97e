// The searched texts of one user's contacts, held in memory beside the memory store so that
// the search box's fuzzy searches (a literal text anywhere in a name, pinyin text, number or
// e-mail address) answer without scanning every row through SQL. It answers exactly what the
// LIKE statements answer: ASCII letters match without regard to case, everything else
// exactly; child rows belong to the contact of the same user, organisation and contact id.
// It is read from the store once, and from then on follows the rows each write changes.
#pragma once

#include "ContactDBHelper.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl::contacts {

// The literal text of a LIKE fragment whose '%', '_' and '\' are all marked with '\'
// (MarkLikeLiteral); nothing when it holds a live wildcard or ends in a lone mark.
std::optional<std::string> LiteralOfLikeFragment(std::string_view fragment);

// The rows the store changed since the index last saw them, by rowid (they may repeat): those
// written (inserted or updated) and those deleted, per table.
struct ChangedSearchRows {
    enum Table { kContacts, kPhones, kEmails, kTables }; // TLM, TLMPHONE, TLMEMAIL
    std::vector<int64_t> written[kTables];
    std::vector<int64_t> deleted[kTables];
    size_t Count() const
    {
        size_t n = 0;
        for (int t = 0; t < kTables; ++t)
            n += written[t].size() + deleted[t].size();
        return n;
    }
    bool Empty() const { return Count() == 0; }
    void Clear()
    {
        for (int t = 0; t < kTables; ++t) {
            written[t].clear();
            deleted[t].clear();
        }
    }
};

class ContactSearchIndex {
public:
    ContactSearchIndex() = default;
    ~ContactSearchIndex();
    ContactSearchIndex(const ContactSearchIndex&) = delete;
    ContactSearchIndex& operator=(const ContactSearchIndex&) = delete;

    enum Field : unsigned {
        kName = 1,
        kPinyin = 2,
        kNumber = 4,
        kEmail = 8,
    };

    // Whether the index holds `user`'s contacts of the database `generation` (the changed
    // rows it has not seen yet aside).
    bool IsBuiltFor(std::string_view user, uint64_t generation) const;
    bool Valid() const { return m_valid; }
    // Reads the user's rows; false (and empty) when a read fails.
    bool Rebuild(sqlite3* db, std::string_view user, uint64_t generation);
    void Invalidate();
    // Reads the changed rows again and puts them in place of what the index held for them;
    // false (and invalid) when a read fails. The lists are emptied.
    bool ApplyChanges(sqlite3* db, ChangedSearchRows& changed);

    // Appends the contacts (id above 0) whose chosen fields contain `literal`, in ascending
    // contact id, then organisation; with `inOrg` only those of organisation 0 or `orgId`.
    // Returns how many.
    int Search(std::string_view literal, unsigned fields, bool inOrg, int orgId, ContactHitList* hits) const;

    // Bytes the index holds (texts, entries and their lookups), roughly.
    size_t MemoryBytes() const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Entry {
        int org;
        int group;
        int contact;
        uint32_t key;    // the (organisation, contact) pair the children name
        uint32_t name;   // its texts in m_names and m_pinyins; kNone once the row is gone
        uint32_t pinyin;
    };
    // The texts of one field, lowered, each followed by a zero byte, and what each belongs to
    // (an entry for names and pinyin, a key for numbers and addresses; kNone when removed).
    struct Texts {
        std::string bytes;
        std::vector<uint32_t> starts;
        std::vector<uint32_t> owners;
        size_t deadBytes = 0;
        uint32_t Add(std::string_view text, uint32_t owner);
        void Remove(uint32_t index);
        // Drops the removed texts; `moved` receives each old index's new one (kNone: gone).
        void Compact(std::vector<uint32_t>& moved);
    };
    uint32_t KeyOf(int org, int contact);
    bool Alive(const Entry& e) const { return e.name != kNone; }
    void RemoveContactRow(int64_t rowid);
    void AddContactRow(int64_t rowid, int org, int group, int contact, std::string_view name,
        std::string_view pinyin);
    void CompactIfWasteful();
    void MarkMatches(const Texts& texts, std::string_view needle, std::vector<uint8_t>& marks) const;

    // Rowid -> index. The memory database hands out rowids from 1 up, so most are kept in an
    // array; a rowid far beyond the rows goes to a hash map.
    class RowMap {
    public:
        uint32_t Find(int64_t rowid) const;
        void Set(int64_t rowid, uint32_t index);
        void Erase(int64_t rowid) { Set(rowid, kNone); }
        template <class F>
        void ForEach(F&& f)
        {
            for (uint32_t& index : m_dense)
                if (index != kNone)
                    f(index);
            for (auto& [rowid, index] : m_sparse)
                f(index);
        }
        size_t MemoryBytes() const;

    private:
        std::vector<uint32_t> m_dense;
        std::unordered_map<int64_t, uint32_t> m_sparse;
    };

    std::vector<Entry> m_entries; // by contact id, then organisation, while m_sorted
    bool m_sorted = true;
    std::vector<uint64_t> m_keys;
    std::unordered_map<uint64_t, uint32_t> m_keyIds;
    std::vector<uint32_t> m_entryOfKey; // by key: its last entry, alive or not
    RowMap m_entryOfRow;                // TLM rowid
    RowMap m_phoneOfRow;                // TLMPHONE rowid -> text in m_numbers
    RowMap m_emailOfRow;                // TLMEMAIL rowid -> text in m_emails
    Texts m_names;
    Texts m_pinyins;
    Texts m_numbers;
    Texts m_emails;
    // The statements that read changed rows again, kept while the index is: a page of changes
    // is read in about the time preparing them would take.
    sqlite3_stmt* Prepared(sqlite3* db, int slot, const char* sql);
    void FinalizeStatements();
    sqlite3* m_statementDb = nullptr;
    sqlite3_stmt* m_statements[6] = {};

    std::string m_user;
    uint64_t m_generation = 0;
    bool m_valid = false;
};

} // namespace vl::contacts
