// Countries, provinces and cities: the reference tables, their caches and the place text of
// a fixed-line area code.
#include "db_visitor.h"
#include "visitor_common.h"

namespace vl::database {

namespace {

// A whole-table list: the rows first (no row: the array stays untouched), then the count
// that sizes one zero-filled block, filled row by row up to that count.
template <class Rec, class Bind, class Fill>
bool ReadCountedList(SqliteStoreHelper& store, std::string_view listSql, std::string_view countSql, Bind bind,
    int32_t& count, Rec*& block, Fill fill)
{
    // No lock is taken here; the three list routines below hold it across the whole call, so that
    // no other thread using the store changes the table between the list and the count.
    if (!store.EnsureConnection())
        return false;
    Statement st(store, listSql);
    // The same bind is applied to both statements, so their conditions must take the same
    // parameters. Otherwise the count would not belong to the list.
    bind(st);
    if (!st.Step())
        return false;
    Statement countSt(store, countSql);
    bind(countSt);
    int32_t n = countSt.Step() ? countSt.Int(0) : 0;
    Rec* records = AllocRecords<Rec>(n);
    if (!records)
        return false;
    int32_t filled = 0;
    do {
        // A do loop, because the first row was already fetched by the Step above; a plain while
        // would lose it. The test of filled comes before Step, so a row beyond n is neither
        // fetched nor written.
        fill(st, records[filled++]);
    } while (filled < n && st.Step());
    // The caller's fields are set only at the end, so each earlier return leaves them alone. The
    // count is n even if the rows ran out sooner; the remaining records then stay zero-filled.
    count = n;
    block = records;
    return true;
}

// The length is passed along, so the view need not end in a zero. The string is newly allocated
// and the receiver has to free it with SysFreeString.
BSTR NewBstr(std::wstring_view text)
{
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// Leading decimal digits as a number (what the system's text-to-number reading gives).
int32_t LeadingNumber(std::wstring_view text)
{
    // 64 bits wide, so the step past the 32-bit limit can be seen before it overflows. "12ab"
    // gives 12, "ab" gives 0, and "2147483648" gives 0 because it is one too large.
    int64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        v = v * 10 + (c - L'0');
        if (v > INT32_MAX)
            return 0;
    }
    return int32_t(v);
}

void RemoveAll(std::wstring& text, wchar_t c)
{
    std::erase(text, c);
}

} // namespace

bool CDBVisitor::GetAllCountry(tagCountryArray* pCountryArray)
{
    if (!pCountryArray)
        return false;
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    return ReadCountedList(
        m_store, "select * from TCOUNTRY order by F_CODE asc;", "select count(*) from TCOUNTRY", [](Statement&) {},
        pCountryArray->nCount, pCountryArray->pCountry, [](const Statement& st, tagCountry& c) {
            // With "select *" the indexes follow the column order of the table itself, so a column
            // added in front would shift them.
            c.nCode = st.Int(0);
            c.pName = st.TaskText(1);
        });
}

bool CDBVisitor::GetAllProvince(tagProvinceArray* pProvinceArray)
{
    if (!pProvinceArray)
        return false;
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    return ReadCountedList(
        m_store, "select * from TPROVINCE order by F_CODE asc;", "select count(*) from TPROVINCE",
        [](Statement&) {}, pProvinceArray->nCount, pProvinceArray->pProvince,
        [](const Statement& st, tagProvince& p) {
            p.nCode = st.Int(0);
            p.pName = st.TaskText(1);
        });
}

bool CDBVisitor::GetAllCityByProvinceCode(LONG nProvinceCode, tagCityArray* pCityArray)
{
    // A province code below 1 is refused before the store is locked or queried.
    if (!pCityArray || nProvinceCode <= 0)
        return false;
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    return ReadCountedList(
        m_store, "select * from TCITY where F_PCODE=?;", "select count(*) from TCITY where F_PCODE=?;",
        [&](Statement& st) { st.Bind(nProvinceCode); }, pCityArray->nCount, pCityArray->pCity,
        [](const Statement& st, tagCity& c) {
            c.nCode = st.Int(0);
            c.nProvinceCode = st.Int(1);
            c.pName = st.TaskText(2);
            c.pAreaCode = st.TaskText(3);
        });
}

namespace {

// A name by its code: from the cache, else from the table (then kept in the cache).
bool NameByCode(SqliteStoreHelper& store, std::map<LONG, std::wstring>& cache, const char* sql, LONG code,
    BSTR* pName)
{
    auto lock = store.Lock();
    if (!lock)
        return false;
    // The cache is asked before the code is checked, so an entry already held is served even when
    // the store cannot be opened.
    auto it = cache.find(code);
    if (it == cache.end()) {
        if (code <= 0 || !store.EnsureConnection())
            return false;
        Statement st(store, sql);
        // An unknown code is not remembered, so each later call for it queries the table again.
        if (!st.Bind(code).Step())
            return false;
        it = cache.emplace(code, st.Text(0)).first;
    }
    // The name is optional: with a null pName the call only tells whether the code is known, and
    // still fills the cache.
    if (pName)
        *pName = NewBstr(it->second);
    return true;
}

} // namespace

bool CDBVisitor::GetCountryNameByCode(LONG nCode, BSTR* pName)
{
    return NameByCode(m_store, m_countryNames, "select F_DESCRIPTION from TCOUNTRY where F_CODE=?;", nCode, pName);
}

bool CDBVisitor::GetProvinceNameByCode(LONG nCode, BSTR* pName)
{
    return NameByCode(
        m_store, m_provinceNames, "select F_PROVINCE_NAME from TPROVINCE where F_CODE=?;", nCode, pName);
}

bool CDBVisitor::GetProvinceCodeByName(BSTR bstrName, LONG* pCode)
{
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    std::wstring_view wanted = ArgText(bstrName);
    // The map is keyed by code, so finding a name means walking it. Case is ignored here, while
    // the query below leaves the comparison to SQLite.
    for (const auto& [code, name] : m_provinceNames) {
        if (code > 0 && EqualsNoCase(name, wanted)) {
            if (pCode)
                *pCode = code;
            return true;
        }
    }
    if (wanted.empty() || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select F_CODE from TPROVINCE where F_PROVINCE_NAME=?;");
    st.Bind(wanted);
    if (!st.Step())
        return false;
    LONG code = st.Int(0);
    m_provinceNames.emplace(code, std::wstring(wanted)); // an entry held under that code stays
    if (pCode)
        *pCode = code;
    return true;
}

// Finds one city by whichever of the three values is given: a code counts from 1 up, a name when
// it is not empty. The caller holds the lock. If several cities match, the first row SQLite
// returns is used.
bool CDBVisitor::CityQuery(LONG cityCode, LONG provinceCode, const wchar_t* name, LONG& code, CityEntry& entry)
{
    // The condition is put together from fixed pieces, one per value given.
    bool byCode = cityCode >= 1, byProvince = provinceCode >= 1, byName = !IsEmpty(name);
    if (!byCode && !byProvince && !byName)
        return false;
    std::string sql = "select * from TCITY where";
    const char* joiner = " ";
    // For province 5 and a name, the text becomes "select * from TCITY where F_PCODE = ? and
    // F_CITY_NAME = ?". The joiner is a blank before the first condition and " and " before later
    // ones.
    for (auto [given, column] : {std::pair{byCode, "F_CODE = ?"}, std::pair{byProvince, "F_PCODE = ?"},
             std::pair{byName, "F_CITY_NAME = ?"}}) {
        if (!given)
            continue;
        sql += joiner;
        sql += column;
        joiner = " and ";
    }
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store, sql);
    // The binds go in the order in which the loop above added the conditions. Swapping either side
    // alone would put values under the wrong columns.
    if (byCode)
        st.Bind(cityCode);
    if (byProvince)
        st.Bind(provinceCode);
    if (byName)
        st.Bind(name);
    if (!st.Step())
        return false;
    code = st.Int(0);
    entry.provinceCode = st.Int(1);
    entry.name = st.Text(2);
    entry.areaCode = st.Text(3);
    return true;
}

bool CDBVisitor::GetCityCodeByNameAndProvinceCode(BSTR bstrCityName, LONG nProvinceCode, LONG* pCityCode)
{
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    std::wstring_view wanted = ArgText(bstrCityName);
    for (const auto& [code, city] : m_cities) {
        // The province has to match exactly here, whereas CityQuery leaves the condition out for a
        // code below 1.
        if (code > 0 && city.provinceCode == nProvinceCode && EqualsNoCase(city.name, wanted)) {
            if (pCityCode)
                *pCityCode = code;
            return true;
        }
    }
    LONG code = 0;
    CityEntry entry;
    if (!CityQuery(0, nProvinceCode, bstrCityName, code, entry))
        return false;
    m_cities.emplace(code, entry);
    if (pCityCode)
        *pCityCode = code;
    return true;
}

bool CDBVisitor::GetCityNameByCityCode(LONG nCityCode, BSTR* pCityName, LONG* pProvinceCode)
{
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    CityEntry entry;
    // The entry is copied, so both branches end with the same local value and the output code
    // below serves either.
    if (auto it = m_cities.find(nCityCode); it != m_cities.end()) {
        entry = it->second;
    } else {
        LONG code = 0;
        if (nCityCode < 1 || !CityQuery(nCityCode, 0, nullptr, code, entry))
            return false;
        m_cities.emplace(code, entry);
    }
    if (pCityName)
        *pCityName = NewBstr(entry.name);
    if (pProvinceCode)
        *pProvinceCode = entry.provinceCode;
    return true;
}

bool CDBVisitor::GetFixPhoneLocaleByArea(BSTR bstrCountry, BSTR bstrArea, BSTR* ppLocale)
{
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    std::wstring_view country = ArgText(bstrCountry);
    // Takes off the international prefix as well as padding: "0086" becomes "86" and "0044"
    // becomes "44". "00" ends up empty and is then treated like 86.
    while (country.starts_with(L'0'))
        country.remove_prefix(1);

    // For other countries the area code plays no part and the answer is just the country's name.
    // An unknown or non-numeric country gives true with an empty text; only a store or statement
    // failure gives false.
    if (!country.empty() && !EqualsNoCase(country, L"86")) {
        int32_t code = LeadingNumber(country);
        std::wstring name;
        if (code > 0) {
            if (!m_store.EnsureConnection())
                return false;
            Statement st(m_store, "select F_DESCRIPTION from TCOUNTRY where F_CODE=?;");
            st.Bind(code);
            if (st.Step())
                name = st.Text(0);
            else if (st.Failed())
                return false;
        }
        if (ppLocale)
            *ppLocale = NewBstr(name);
        return true;
    }

    std::wstring_view area = ArgText(bstrArea);
    // An absent area code falls back to this one, so the domestic branch always has something to
    // look up.
    if (area.empty())
        area = L"0755";
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select TPROVINCE.F_PROVINCE_NAME,TCITY.F_CITY_NAME from TPROVINCE,TCITY where TCITY.F_AREACODE=? and "
        "TPROVINCE.F_CODE = TCITY.F_PCODE;");
    st.Bind(area);
    if (!st.Step())
        return false;
    std::wstring place = st.Text(0) + L"-" + st.Text(1);
    // Both characters go wherever they occur, not only at the end of a name: "广东省-深圳市" becomes
    // "广东-深圳".
    RemoveAll(place, L'省');
    RemoveAll(place, L'市');
    if (ppLocale)
        *ppLocale = NewBstr(place);
    return true;
}

} // namespace vl::database
