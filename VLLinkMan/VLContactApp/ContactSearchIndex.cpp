#include "ContactSearchIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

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

std::string_view ColumnText(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(st, column))) : std::string_view();
}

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
    sqlite3_bind_text(st, 1, user.data(), int(user.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

} // namespace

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
            literal += fragment[i];
            continue;
        }
        literal += c;
    }
    return literal;
}

void ContactSearchIndex::Texts::Add(std::string_view text, uint32_t owner)
{
    starts.push_back(uint32_t(bytes.size()));
    owners.push_back(owner);
    for (char c : text)
        bytes += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bytes += '\0';
}

bool ContactSearchIndex::IsCurrent(std::string_view user, uint64_t stamp) const
{
    return m_valid && m_stamp == stamp && m_user == user;
}

void ContactSearchIndex::Invalidate()
{
    m_valid = false;
    m_entries.clear();
    m_names = {};
    m_pinyins = {};
    m_numbers = {};
    m_emails = {};
}

bool ContactSearchIndex::Rebuild(sqlite3* db, std::string_view user, uint64_t stamp)
{
    Invalidate();
    struct Row {
        Entry entry;
        std::string name;
        std::string pinyin;
    };
    std::vector<Row> rows;
    bool ok = ForEachRow(db,
        "select F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_NAME,F_NAMEPINYIN from TLM where F_OAINTERNALID=?",
        user, [&](sqlite3_stmt* st) {
            const int contact = sqlite3_column_int(st, 2);
            if (contact <= 0)
                return; // never a search hit
            rows.push_back({{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), contact},
                std::string(ColumnText(st, 3)), std::string(ColumnText(st, 4))});
        });
    if (!ok)
        return false;
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.entry.contact != b.entry.contact ? a.entry.contact < b.entry.contact : a.entry.org < b.entry.org;
    });

    std::unordered_map<uint64_t, uint32_t> byKey;
    byKey.reserve(rows.size());
    m_entries.reserve(rows.size());
    for (const Row& r : rows) {
        const auto owner = uint32_t(m_entries.size());
        m_entries.push_back(r.entry);
        byKey.emplace(Key(r.entry.org, r.entry.contact), owner);
        m_names.Add(r.name, owner);
        m_pinyins.Add(r.pinyin, owner);
    }
    auto addChildren = [&](const char* sql, Texts& texts) {
        return ForEachRow(db, sql, user, [&](sqlite3_stmt* st) {
            auto it = byKey.find(Key(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)));
            if (it != byKey.end())
                texts.Add(ColumnText(st, 2), it->second);
        });
    };
    ok = addChildren("select F_ORGSERVERID,F_LMSERVERID,F_PHONEPURENUMBER from TLMPHONE where F_OAINTERNALID=?",
             m_numbers) &&
        addChildren("select F_ORGSERVERID,F_LMSERVERID,F_VALUE from TLMEMAIL where F_OAINTERNALID=?", m_emails);
    if (!ok) {
        Invalidate();
        return false;
    }
    m_user = user;
    m_stamp = stamp;
    m_valid = true;
    return true;
}

void ContactSearchIndex::MarkMatches(const Texts& texts, std::string_view needle, std::vector<uint8_t>& marks) const
{
    const std::string_view hay(texts.bytes);
    auto mark = [&](size_t pos) {
        // The text the match starts in; the needle holds no zero byte, so it ends there too.
        const size_t index = size_t(std::upper_bound(texts.starts.begin(), texts.starts.end(), uint32_t(pos)) -
                                 texts.starts.begin()) -
            1;
        marks[texts.owners[index]] = 1;
        // Go on after this text: one match per text is enough.
        return index + 1 < texts.starts.size() ? size_t(texts.starts[index + 1]) : hay.size();
    };
    if (needle.size() <= 2) {
        for (size_t pos = hay.find(needle); pos != std::string_view::npos; pos = hay.find(needle, mark(pos))) {
        }
        return;
    }
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    auto it = hay.begin();
    while (it != hay.end()) {
        auto [first, last] = searcher(it, hay.end());
        if (first == hay.end())
            break;
        it = hay.begin() + std::ptrdiff_t(mark(size_t(first - hay.begin())));
    }
}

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
    if (fields & kNumber)
        MarkMatches(m_numbers, needle, marks);
    if (fields & kEmail)
        MarkMatches(m_emails, needle, marks);
    int count = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (!marks[i] || (inOrg && e.org != 0 && e.org != orgId))
            continue;
        tagContactStoreInfo hit;
        hit.nOrgServerID = e.org;
        hit.nGroupServerID = e.group;
        hit.nLMServerID = e.contact;
        hits->push_back(hit);
        ++count;
    }
    return count;
}

} // namespace vl::contacts
