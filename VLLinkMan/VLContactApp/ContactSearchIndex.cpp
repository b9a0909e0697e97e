#include "ContactSearchIndex.h"

#include <sqlite3.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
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

template <class Blocks, class Found>
[[gnu::always_inline]] inline size_t ScanBlocks(std::string_view hay, std::string_view needle, Found& found)
{
    const char* h = hay.data();
    const size_t k = needle.size();
    size_t i = 0;
    while (i + k - 1 + Blocks::kWidth <= hay.size()) {
        size_t next = i + Blocks::kWidth;
        for (unsigned mask = Blocks::Candidates(h + i, k, needle[0], needle[k - 1]); mask; mask &= mask - 1) {
            const size_t pos = i + size_t(__builtin_ctz(mask));
            if (std::memcmp(h + pos + 1, needle.data() + 1, k > 2 ? k - 2 : 0) == 0) {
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
    while (i + k <= hay.size()) {
        if (h[i] == needle[0] && std::memcmp(h + i, needle.data(), k) == 0)
            i = found(i);
        else
            ++i;
    }
}

} // namespace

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
        while (low + step < starts.size() && starts[low + step] <= pos) {
            low += step;
            step *= 2;
        }
        const size_t high = std::min(starts.size(), low + step);
        index = size_t(std::upper_bound(starts.begin() + std::ptrdiff_t(low), starts.begin() + std::ptrdiff_t(high),
                           uint32_t(pos)) -
                    starts.begin()) -
            1;
        marks[texts.owners[index]] = 1;
        // One match per text is enough: go on with the next text.
        return index + 1 < starts.size() ? size_t(starts[index + 1]) : hay.size();
    });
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
        hits->push_back({e.org, e.group, e.contact});
        ++count;
    }
    return count;
}

} // namespace vl::contacts
