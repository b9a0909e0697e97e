// The contact searches: the ten fuzzy forms behind the search box, the search by a phone
// number and the search of contacts sharing a name. Child rows are paired with their contact
// on user, organisation and contact id (an id alone can name contacts of two organisations).
#include "ContactDBHelper.h"

#include "ContactSearchIndex.h"
#include "StoreStatement.h"

#include "win/codepage.h"

using vl::contacts::ContactSearchIndex;
using vl::contacts::StoreStatement;

namespace {

// The fuzzy condition between two wildcards; '\' marks a literal character.
constexpr const char* kLikeCondition = " LIKE '%' || ? || '%' ESCAPE '\\'";

} // namespace

// Only the flag changes. The index and its pending changes stay, so the first search after
// switching it on again decides whether the index can be brought up to date or must be rebuilt.
void ContactDBHelper::SetSearchIndexEnabled(bool enabled)
{
    auto lock = Lock();
    m_indexEnabled = enabled;
}

size_t ContactDBHelper::SearchIndexBytes()
{
    auto lock = Lock();
    // An index that is not valid reports 0 bytes, whatever it may still hold.
    return m_index->Valid() ? m_index->MemoryBytes() : 0;
}

// The one entry of the ten search forms. It answers from the in-memory index when that is enabled,
// the database is in memory and the condition reduces to a plain literal; otherwise, or when the
// index cannot be built, it falls back to FuzzySearchSql. orgId counts only with inOrg set and
// must then not be negative.
int ContactDBHelper::FuzzySearch(const wchar_t* userId, bool inOrg, int orgId, const wchar_t* condition,
    unsigned fields, ContactHitList* hits)
{
    auto lock = Lock();
    if (!userId || !*userId || !condition || !*condition || !hits || (inOrg && orgId < 0) || !Connect())
        return 0;
    const std::string user = vl::WideToUtf8(userId);
    const std::string pattern = vl::WideToUtf8(condition);
    if (m_indexEnabled && m_memory) {
        // A condition that gives no literal, such as one with live wildcards, is left to SQL,
        // where LIKE interprets it.
        if (auto literal = vl::contacts::LiteralOfLikeFragment(pattern)) {
            // The rows written since the last search are read again; the whole index only at
            // the first search of a user, and after the database was replaced.
            if (m_index->IsBuiltFor(user, m_generation) && !m_indexChanges->Empty())
                m_index->ApplyChanges(m_db, *m_indexChanges);
            // Asked again because ApplyChanges may have left the index unusable; a different user
            // or a new generation of the database ends up here too. The pending changes are
            // dropped first, since a rebuild reads the current rows anyway.
            if (!m_index->IsBuiltFor(user, m_generation)) {
                m_indexChanges->Clear();
                m_index->Rebuild(m_db, user, m_generation);
            }
            // A failed rebuild does not fail the search: the check misses and the SQL form below
            // runs.
            if (m_index->IsBuiltFor(user, m_generation))
                return m_index->Search(*literal, fields, inOrg, orgId, hits);
        }
    }
    return FuzzySearchSql(user, inOrg, orgId, pattern, fields, hits);
}

// Builds the statement from the wanted fields and binds in the order the placeholders were
// written. For name and number inside organisation 7 the binds are the user, 0, 7, then the
// pattern twice. At least one field must be set, or the condition brackets stay empty and the SQL
// is invalid.
int ContactDBHelper::FuzzySearchSql(const std::string& user, bool inOrg, int orgId, const std::string& condition,
    unsigned fields, ContactHitList* hits)
{
    // A join multiplies rows: a contact with 2 phones and 3 e-mails comes out 6 times, and
    // DISTINCT brings it back to one hit. Without a join there is one row per contact, so DISTINCT
    // is spared.
    const bool joined = fields & (kFieldNumber | kFieldEmail);
    std::string sql = joined ? "select DISTINCT TLM.F_ORGSERVERID,TLM.F_GROUPSERVERID,TLM.F_LMSERVERID from TLM"
                             : "select TLM.F_ORGSERVERID,TLM.F_GROUPSERVERID,TLM.F_LMSERVERID from TLM";
    // A left join, so that a contact without any phone can still match on its name.
    if (fields & kFieldNumber)
        sql += " LEFT JOIN TLMPHONE ON TLM.F_OAINTERNALID = TLMPHONE.F_OAINTERNALID and TLM.F_ORGSERVERID = "
               "TLMPHONE.F_ORGSERVERID and TLM.F_LMSERVERID = TLMPHONE.F_LMSERVERID";
    if (fields & kFieldEmail)
        sql += " LEFT JOIN TLMEMAIL ON TLM.F_OAINTERNALID = TLMEMAIL.F_OAINTERNALID and TLM.F_ORGSERVERID = "
               "TLMEMAIL.F_ORGSERVERID and TLM.F_LMSERVERID = TLMEMAIL.F_LMSERVERID";
    sql += " where TLM.F_OAINTERNALID=?";
    // Organisation 0, where the private groups live, is searched along with the chosen one.
    if (inOrg)
        sql += " and (TLM.F_ORGSERVERID=? or TLM.F_ORGSERVERID=?)";
    struct Column {
        unsigned field;
        const char* name;
    };
    static const Column columns[] = {{kFieldName, "TLM.F_NAME"}, {kFieldPinyin, "TLM.F_NAMEPINYIN"},
        {kFieldNumber, "TLMPHONE.F_PHONEPURENUMBER"}, {kFieldEmail, "TLMEMAIL.F_VALUE"}};
    int conditions = 0;
    sql += " and (";
    for (const Column& c : columns) {
        if (!(fields & c.field))
            continue;
        // Counts the conditions while it places "or" before each but the first; the count later
        // says how often the pattern is bound.
        if (conditions++)
            sql += " or ";
        sql += c.name;
        sql += kLikeCondition;
    }
    // The organisation breaks ties between equal contact ids, so the order is always the same.
    sql += ") order by TLM.F_LMSERVERID asc, TLM.F_ORGSERVERID asc;";

    StoreStatement st(*this, std::move(sql));
    if (!st)
        return 0;
    st.Bind(user);
    // These two belong between the user and the patterns, as their placeholders do.
    if (inOrg)
        st.BindAll(0, orgId);
    for (int i = 0; i < conditions; ++i)
        st.Bind(condition);
    int count = 0;
    while (st.Step() == SQLITE_ROW) {
        const tagContactStoreInfo hit {st.Int(0), st.Int(1), st.Int(2)};
        // Rows without a positive contact id are neither appended nor counted.
        if (hit.nLMServerID <= 0)
            continue;
        hits->push_back(hit);
        ++count;
    }
    return count;
}

// Picks one of the ten forms from the kind and the scope; an unknown kind searches by everything.
// orgId must not be negative even with allOrgs set, though it is not used then.
int ContactDBHelper::SearchContacts(const wchar_t* userId, int orgId, BOOL allOrgs, const wchar_t* condition,
    int kind, ContactHitList* hits)
{
    if (!userId || !*userId || orgId < 0 || !condition || !*condition || !Connect())
        return 0;
    switch (kind) {
    case eSearch_Name:
        return allOrgs ? SearchByName(userId, condition, hits) : SearchByNameInOrg(userId, orgId, condition, hits);
    case eSearch_NameOrPinyin:
        return allOrgs ? SearchByNameOrPinyin(userId, condition, hits)
                       : SearchByNameOrPinyinInOrg(userId, orgId, condition, hits);
    case eSearch_Number:
        return allOrgs ? SearchByNumber(userId, condition, hits) : SearchByNumberInOrg(userId, orgId, condition, hits);
    case eSearch_Email:
        return allOrgs ? SearchByEmail(userId, condition, hits) : SearchByEmailInOrg(userId, orgId, condition, hits);
    default:
        return allOrgs ? SearchAll(userId, condition, hits) : SearchAllInOrg(userId, orgId, condition, hits);
    }
}

// The 0 is only a filler: with inOrg false the organisation is not looked at. The other forms
// without an organisation do the same.
int ContactDBHelper::SearchByName(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits)
{
    return FuzzySearch(userId, false, 0, condition, kFieldName, hits);
}

int ContactDBHelper::SearchByNameInOrg(const wchar_t* userId, int orgId, const wchar_t* condition,
    ContactHitList* hits)
{
    return FuzzySearch(userId, true, orgId, condition, kFieldName, hits);
}

int ContactDBHelper::SearchByNameOrPinyin(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits)
{
    return FuzzySearch(userId, false, 0, condition, kFieldName | kFieldPinyin, hits);
}

int ContactDBHelper::SearchByNameOrPinyinInOrg(const wchar_t* userId, int orgId, const wchar_t* condition,
    ContactHitList* hits)
{
    return FuzzySearch(userId, true, orgId, condition, kFieldName | kFieldPinyin, hits);
}

int ContactDBHelper::SearchByNumber(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits)
{
    return FuzzySearch(userId, false, 0, condition, kFieldNumber, hits);
}

int ContactDBHelper::SearchByNumberInOrg(const wchar_t* userId, int orgId, const wchar_t* condition,
    ContactHitList* hits)
{
    return FuzzySearch(userId, true, orgId, condition, kFieldNumber, hits);
}

int ContactDBHelper::SearchByEmail(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits)
{
    return FuzzySearch(userId, false, 0, condition, kFieldEmail, hits);
}

int ContactDBHelper::SearchByEmailInOrg(const wchar_t* userId, int orgId, const wchar_t* condition,
    ContactHitList* hits)
{
    return FuzzySearch(userId, true, orgId, condition, kFieldEmail, hits);
}

// Searches four fields, e-mail included, so the SQL form needs both joins; SearchAllInOrg gets by
// with the phone join.
int ContactDBHelper::SearchAll(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits)
{
    return FuzzySearch(userId, false, 0, condition, kFieldName | kFieldPinyin | kFieldNumber | kFieldEmail, hits);
}

int ContactDBHelper::SearchAllInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits)
{
    // The organisation form has never searched e-mail addresses.
    return FuzzySearch(userId, true, orgId, condition, kFieldName | kFieldPinyin | kFieldNumber, hits);
}

// Finds contacts owning a phone that matches the given parts; null parts are left out, while an
// empty but non-null text still counts as a condition. The result is 1 or 0 for the success of the
// read, not the number of hits, and the hits carry 0 as their group.
int ContactDBHelper::FindContactsByPhone(const wchar_t* userId, int orgScope, const _structVLLM_PHONEINFO* phone,
    ContactHitList* hits)
{
    auto lock = Lock();
    if (!userId || !phone || !hits)
        return 0;
    // Organisation and contact id are compared as a pair, and the user is asked for in both the
    // outer and the inner select, hence bound twice.
    std::string sql = "select F_ORGSERVERID, F_LMSERVERID from TLM where F_OAINTERNALID=? and "
                      "(F_ORGSERVERID, F_LMSERVERID) in (select F_ORGSERVERID, F_LMSERVERID from TLMPHONE where "
                      "F_OAINTERNALID=?";
    if (phone->CountryCode)
        sql += " and F_COUNTRYCODE=?";
    // Without an area code the phone type takes its place as a condition, so exactly one of the
    // two is used.
    sql += phone->AreaCode ? " and F_AREACODE=?" : " and F_TYPE=?";
    if (phone->PhoneNumber)
        sql += " and F_PHONENUMBER=?";
    if (phone->Extension)
        sql += " and F_EXTENSION=?";
    // A scope of 0 means organisation 0 only, a positive one that organisation together with 0,
    // and a negative one adds no condition.
    if (orgScope == 0)
        sql += " and F_ORGSERVERID=0";
    else if (orgScope > 0)
        sql += " and (F_ORGSERVERID=? or F_ORGSERVERID=0)";
    sql += " );";

    StoreStatement st(*this, std::move(sql));
    if (!st)
        return 0;
    // The tests below repeat those that built the text, in the same order. With a country code, no
    // area code, a number and scope 7 the binds are user, user, country, type, number, 7. A
    // condition changed above must be changed here too.
    st.BindAll(userId, userId);
    if (phone->CountryCode)
        st.Bind(phone->CountryCode);
    if (phone->AreaCode)
        st.Bind(phone->AreaCode);
    else
        st.Bind(int(phone->Type));
    if (phone->PhoneNumber)
        st.Bind(phone->PhoneNumber);
    if (phone->Extension)
        st.Bind(phone->Extension);
    if (orgScope > 0)
        st.Bind(orgScope);
    return vl::contacts::ForEachRow(st, [&] {
        hits->push_back({st.Int(0), 0, st.Int(1)});
        return true;
    }) ? 1 : 0;
}

// Finds the name itself and the name followed by a bracketed part: "Li" finds "Li" and "Li(2)" but
// not "Lina". Wildcards within the name are marked as literal characters first. Only the given
// organisation is searched, without organisation 0.
int ContactDBHelper::FindSameNameContacts(const wchar_t* userId, int orgId, const wchar_t* name, ContactHitList* hits)
{
    auto lock = Lock();
    if (!userId || !name || !hits)
        return 0;
    StoreStatement st(*this,
        "select F_ORGSERVERID, F_LMSERVERID from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and (F_NAME=? or "
        "F_NAME LIKE ? ESCAPE '\\') order by F_NAME asc;");
    if (!st)
        return 0;
    // The name is matched as it is written, then "(", anything, ")".
    st.BindAll(userId, orgId, name, MarkLikeLiteral(name) + L"(%)");
    int count = 0;
    while (st.Step() == SQLITE_ROW) {
        const tagContactStoreInfo hit {st.Int(0), 0, st.Int(1)};
        // Hits without a positive contact id are dropped, so the result may be lower than the
        // number of rows read.
        if (hit.nLMServerID <= 0)
            continue;
        hits->push_back(hit);
        ++count;
    }
    return count;
}
