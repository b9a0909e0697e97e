// The searched texts of one user's contacts, held in memory beside the memory store so that
// the search box's fuzzy searches (a literal text anywhere in a name, pinyin text, number or
// e-mail address) answer without scanning every row through SQL. It answers exactly what the
// LIKE statements answer: ASCII letters match without regard to case, everything else
// exactly; child rows belong to the contact of the same user, organisation and contact id.
#pragma once

#include "ContactDBHelper.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::contacts {

// The literal text of a LIKE fragment whose '%', '_' and '\' are all marked with '\'
// (MarkLikeLiteral); nothing when it holds a live wildcard or ends in a lone mark.
std::optional<std::string> LiteralOfLikeFragment(std::string_view fragment);

class ContactSearchIndex {
public:
    enum Field : unsigned {
        kName = 1,
        kPinyin = 2,
        kNumber = 4,
        kEmail = 8,
    };

    // Whether the index holds `user`'s contacts as of `stamp`.
    bool IsCurrent(std::string_view user, uint64_t stamp) const;
    // Reads the user's rows; false (and empty) when a read fails.
    bool Rebuild(sqlite3* db, std::string_view user, uint64_t stamp);
    void Invalidate();

    // Appends the contacts (id above 0) whose chosen fields contain `literal`, in ascending
    // contact id; with `inOrg` only those of organisation 0 or `orgId`. Returns how many.
    int Search(std::string_view literal, unsigned fields, bool inOrg, int orgId, ContactHitList* hits) const;

private:
    struct Entry {
        int org;
        int group;
        int contact;
    };
    // The texts of one field, lowered, each followed by a zero byte; the entry each belongs to.
    struct Texts {
        std::string bytes;
        std::vector<uint32_t> starts;
        std::vector<uint32_t> owners;
        void Add(std::string_view text, uint32_t owner);
    };
    void MarkMatches(const Texts& texts, std::string_view needle, std::vector<uint8_t>& marks) const;

    std::vector<Entry> m_entries; // by contact id, then organisation
    Texts m_names;
    Texts m_pinyins;
    Texts m_numbers;
    Texts m_emails;
    std::string m_user;
    uint64_t m_stamp = 0;
    bool m_valid = false;
};

} // namespace vl::contacts
