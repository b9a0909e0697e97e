// Short-message lists, pages and counts for the message windows.
#include "db_visitor.h"
#include "visitor_common.h"

#include <vector>

namespace vl::database {

namespace {

// Reads at most the counted number of rows of a page into one block (the count taken under
// the same hold of the lock bounds the page). nCount is 0 on every failure.
bool ReadPage(int32_t count, Statement& page, tagComSMessageArray* list)
{
    // The count can be larger than the page holds, since it covers every match of the condition.
    // With 50 matches and a limit of 20, the block below has room for 50 records, 20 are filled,
    // and the list ends with nCount 20.
    list->nCount = count;
    if (count <= 0) {
        list->nCount = 0;
        return false;
    }
    // The first row is fetched before anything is allocated, so an offset past the last match ends
    // here without a block to release. pSMessageInfo is not touched on any failing path, so a
    // caller has to go by nCount and not by the pointer.
    if (!page.Step()) {
        list->nCount = 0;
        return false;
    }
    auto* records = AllocRecords<tagComSMessage>(count);
    if (!records) {
        list->nCount = 0;
        return false;
    }
    int32_t filled = 0;
    // The row of the Step above is already waiting, so it is read before the next Step. The test
    // of filled comes first in the condition: once the block is full no further row is fetched,
    // and records[filled] never passes the end.
    do {
        ReadSMessageRow(page, records[filled++]);
    } while (filled < count && page.Step());
    // The pointer and the final count are set only after all rows are read. From here the block
    // belongs to the list, and nothing in this function releases it.
    list->pSMessageInfo = ShrinkRecords(records, filled);
    list->nCount = filled;
    return true;
}

// The number of eGetSMRec_byLMIDandPhone stood in its statements without quotes, so SQLite
// read a number of digits as an integer and compared its decimal text: leading zeros do not
// take part. Bound as that text, it matches what it matched before.
std::wstring UnquotedNumberText(std::wstring_view number)
{
    // Text with any character other than a digit was no plain number and is kept as given: "+0123"
    // stays "+0123".
    if (number.empty() || number.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return std::wstring(number);
    // For "00123" the first other digit is at index 2, giving "123". A number of zeros only has no
    // such digit and becomes "0", not an empty text.
    size_t first = number.find_first_not_of(L'0');
    return first == std::wstring_view::npos ? std::wstring(L"0") : std::wstring(number.substr(first));
}

// The page of a list: its size and the rows skipped before it.
struct Paging {
    // While this is false, ReadCountedPage binds neither size nor offset, so the page statement
    // must then have no limit and offset placeholders. The flag and the SQL text have to be
    // changed together.
    bool paged = false;
    UINT size = 0;
    UINT offset = 0;
};

// A count and a page that share their condition and its values (the page takes its size and
// offset after them); the rows are read as ReadPage reads them.
template <class... A>
bool ReadCountedPage(SqliteStoreHelper& store, tagComSMessageArray* list, const char* countSql, const char* pageSql,
    Paging paging, const A&... where)
{
    // The caller must already hold the store's lock, as this helper takes none. Clearing nCount
    // first makes a failed connection look like an empty list and not like the result of an
    // earlier call.
    list->nCount = 0;
    if (!store.EnsureConnection())
        return false;
    Statement count(store, countSql);
    Statement page(store, pageSql);
    // Both statements get the same values in the same order, so their conditions must list the
    // same placeholders in the same sequence. A condition added to one alone would shift the
    // values or make the count disagree with the page.
    count.Bind(where...);
    page.Bind(where...);
    // Size and offset continue after the values bound above, which is why "limit ? offset ?" has
    // to stand last in each paged statement.
    if (paging.paged)
        page.Bind(int32_t(paging.size), int32_t(paging.offset));
    // A count statement that gives no row is treated as 0, and ReadPage then returns false. No
    // matching rows and a failed count therefore look the same to the caller.
    return ReadPage(count.Step() ? count.Int(0) : 0, page, list);
}

// Turns the date into digits of fixed width, so that comparing texts also compares times:
// 2024-03-05 09:07:01 becomes 20240305090701. The statements put it after the *, which keeps the
// table's own columns at the positions ReadSMessageRow also meets in the plain "select *" lists. A
// date SQLite cannot parse gives NULL, and NULL sorts first in ascending order.
#define SM_ORDER "strftime('%Y%m%d%H%M%S',F_SDATETIME)"

} // namespace

// Works in two passes over eType: the first switch checks the arguments and picks the two
// statements, the second binds the values in the order of their placeholders. A new kind of query
// needs a case in both. Arguments refused in the first pass leave the list as it was; nCount is
// cleared only after a statement pair has been chosen.
bool CDBVisitor::SM_GetRecordList(const tagGetSMRec_Condition* c, tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || !c || !pMessageList)
        return false;
    const char* countSql = nullptr;
    const char* pageSql = nullptr;
    // Set only where the chosen statements have a placeholder for F_MESSAGETYPE, so that the
    // binding further down supplies exactly as many values as the SQL asks for.
    bool kindBound = false;
    switch (c->eType) {
    case eGetSMRec_byPhone:
        if (!c->pOAInternalID || !c->pPhoneNumber || c->lOrgServerId < 0 || c->nStartNum < 0 || c->nEndNum < 0
            || c->lLMServerId < 0)
            return false;
        // Types 0 and 3 are read as one group: asking for either returns the rows of both. Another
        // value, such as 1, matches only its own rows and needs one more bound value.
        if (c->nMessageType == 0 || c->nMessageType == 3) {
            countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                       "F_PHONENUMBER=? and (F_MESSAGETYPE=0 or F_MESSAGETYPE=3) order by F_LDATETIME asc;";
            pageSql = "select * , " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and "
                      "F_ORGSERVERID=? and F_PHONENUMBER=? and (F_MESSAGETYPE=0 or F_MESSAGETYPE=3) order by "
                      "orderfield asc limit ? offset ?;";
        } else {
            countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                       "F_PHONENUMBER=? and F_MESSAGETYPE=? order by F_LDATETIME asc;";
            pageSql = "select * , " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and "
                      "F_ORGSERVERID=? and F_PHONENUMBER=? and F_MESSAGETYPE=? order by orderfield asc limit ? "
                      "offset ?;";
            kindBound = true;
        }
        break;
    // The text is searched for anywhere in the content, in rows of every message type. It becomes
    // part of a LIKE pattern, so % and _ inside it act as wildcards, and SQLite ignores case for
    // ASCII letters by default. Only a null pointer is refused; an empty text gives '%%', which
    // matches any content that is not NULL.
    case eGetSMRec_byContant:
        if (!c->pOAInternalID || !c->pMsgContant || c->lOrgServerId < 0 || c->lLMServerId < 0)
            return false;
        countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                   "F_LMSERVERID=? and F_CONTENT like '%' || ? || '%' ;";
        pageSql = "select *, " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? "
                  "and F_LMSERVERID=? and F_CONTENT like '%' || ? || '%' order by orderfield asc limit ? offset ? ;";
        break;
    // Both ends are exclusive: a message stamped exactly with the minimum or maximum time is left
    // out. The message type plays no part.
    case eGetSMRec_byDataTime:
        if (!c->pOAInternalID || !c->ptMinRecordTime || !c->ptMaxRecordTime || c->lOrgServerId < 0
            || c->lLMServerId < 0)
            return false;
        countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                   "F_LMSERVERID=? and F_LDATETIME > ? and F_LDATETIME < ? order by F_LDATETIME asc;";
        pageSql = "select *, " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? "
                  "and F_LMSERVERID=? and F_LDATETIME > ? and F_LDATETIME < ? order by orderfield asc limit ? "
                  "offset ? ;";
        break;
    case eGetSMRec_byLMID:
        if (!c->pOAInternalID || c->lOrgServerId < 0 || c->nStartNum < 0 || c->nEndNum < 0 || c->lLMServerId < 0)
            return false;
        // The value of nMessageType only picks one of two groups. Zero or less gives types 0 and
        // 3; anything positive gives all types above 0, so 1 and 2 return the same rows. A row of
        // type 3 belongs to both groups.
        if (c->nMessageType <= 0) {
            countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                       "F_LMSERVERID=? and (F_MESSAGETYPE=0 or F_MESSAGETYPE=3) order by F_LDATETIME asc;";
            pageSql = "select * , " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and "
                      "F_ORGSERVERID=? and F_LMSERVERID=? and (F_MESSAGETYPE=0 or F_MESSAGETYPE=3) order by "
                      "orderfield asc limit ? offset ? ;";
        } else {
            countSql = "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                       "F_LMSERVERID=? and F_MESSAGETYPE > 0 order by F_LDATETIME asc;";
            pageSql = "select * , " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and "
                      "F_ORGSERVERID=? and F_LMSERVERID=? and F_MESSAGETYPE > 0 order by orderfield asc limit ? "
                      "offset ? ;";
        }
        break;
    case eGetSMRec_byLMIDandPhone:
        if (!c->pOAInternalID || !c->pPhoneNumber || c->lOrgServerId < 0 || c->nStartNum < 0 || c->nEndNum < 0
            || c->lLMServerId < 0)
            return false;
        // The count applies the kind, the page does not: a page holds rows of every kind, at
        // most as many as the rows of the selected kinds.
        countSql = c->nMessageType <= 0
            ? "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
              "F_LMSERVERID=? and F_PHONENUMBER=? and (F_MESSAGETYPE=0 or F_MESSAGETYPE=3) order by F_LDATETIME asc;"
            : "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
              "F_LMSERVERID=? and F_PHONENUMBER=? and F_MESSAGETYPE > 0 order by F_LDATETIME asc;";
        pageSql = "select * , " SM_ORDER " as orderfield from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? "
                  "and F_LMSERVERID=? and F_PHONENUMBER=? order by orderfield asc limit ? offset ? ;";
        break;
    // An unknown kind has to leave here, because both statement pointers are still null at this
    // point.
    default:
        return false;
    }

    pMessageList->nCount = 0;
    if (!m_store.EnsureConnection())
        return false;
    Statement count(m_store, countSql);
    Statement page(m_store, pageSql);
    // One lambda serves both statements, so the count and the page cannot drift apart in their
    // values. Account and organisation come first in every condition; each case adds the rest in
    // the order of its SQL.
    auto bindWhere = [&](Statement& st) {
        st.Bind(c->pOAInternalID, c->lOrgServerId);
        switch (c->eType) {
        case eGetSMRec_byPhone:
            st.Bind(c->pPhoneNumber);
            if (kindBound)
                st.Bind(c->nMessageType);
            break;
        case eGetSMRec_byContant:
            st.Bind(c->lLMServerId, c->pMsgContant);
            break;
        case eGetSMRec_byDataTime:
            st.Bind(c->lLMServerId, c->ptMinRecordTime, c->ptMaxRecordTime);
            break;
        case eGetSMRec_byLMID:
            st.Bind(c->lLMServerId);
            break;
        case eGetSMRec_byLMIDandPhone:
            st.Bind(c->lLMServerId, UnquotedNumberText(ArgText(c->pPhoneNumber)));
            break;
        }
    };
    bindWhere(count);
    bindWhere(page);
    // nEndNum is the number of rows and nStartNum the number of rows skipped, not a first and last
    // index. With nStartNum 40 and nEndNum 20 the page holds at most rows 41 to 60.
    page.Bind(c->nEndNum, c->nStartNum);
    return ReadPage(count.Step() ? count.Int(0) : 0, page, pMessageList);
}

bool CDBVisitor::SM_GetRecordListByPhone(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
    BSTR bPhoneInfo, int32_t nIsLocalServerId, tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bPhoneInfo) || lOrgServerId < 0 || !pMessageList)
        return false;
    Paging paging {true, nEndNum, nStartNum};
    // Despite its name, nIsLocalServerId is compared with F_MESSAGETYPE. Only when it and the
    // organisation are both 0 is the type left out of the condition, giving every type for that
    // number. With organisation 5 and value 0, only rows of type 0 are returned.
    if (lOrgServerId == 0 && nIsLocalServerId == 0) {
        return ReadCountedPage(m_store, pMessageList,
            "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?;",
            "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=? order by "
            "F_LDATETIME asc limit ? offset ?;",
            paging, bOAInternalId, lOrgServerId, bPhoneInfo);
    }
    return ReadCountedPage(m_store, pMessageList,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=? and "
        "F_MESSAGETYPE=?;",
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?and F_MESSAGETYPE=? "
        "order by F_LDATETIME asc limit ? offset ?;",
        paging, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId);
}

bool CDBVisitor::SM_GetRecordListByStrangerDataTime(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId,
    LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_tMinRecordTime, BSTR b_tMaxRecordTime,
    tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bPhoneInfo) || lOrgServerId < 0 || !pMessageList)
        return false;
    // nIsLocalServerId selects the message type here too, with no special case for 0. Both time
    // limits are exclusive. The bound values follow the placeholders: type first, then minimum and
    // maximum, with size and offset added by ReadCountedPage.
    return ReadCountedPage(m_store, pMessageList,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?and "
        "F_MESSAGETYPE=?  and F_LDATETIME > ? and F_LDATETIME < ?;",
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?and F_MESSAGETYPE=?  "
        "and F_LDATETIME > ? and F_LDATETIME < ? limit ? offset ?;",
        Paging {true, nEndNum, nStartNum}, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId,
        b_tMinRecordTime, b_tMaxRecordTime);
}

bool CDBVisitor::SM_GetRecordListByStrangerCantant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId,
    LONG lOrgServerId, BSTR bPhoneInfo, int32_t nIsLocalServerId, BSTR b_SMContant, tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bPhoneInfo) || lOrgServerId < 0 || !pMessageList)
        return false;
    // The searched text is not checked for being empty, unlike in SM_GetRecordByContant. An empty
    // text matches every row of this number and type whose content is not NULL.
    return ReadCountedPage(m_store, pMessageList,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?and "
        "F_MESSAGETYPE=? and F_CONTENT like '%' || ? || '%';",
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=?and F_MESSAGETYPE=? "
        "and F_CONTENT like '%' || ? || '%' limit ? offset ?;",
        Paging {true, nEndNum, nStartNum}, bOAInternalId, lOrgServerId, bPhoneInfo, nIsLocalServerId, b_SMContant);
}

bool CDBVisitor::SM_GetRecordByContant(UINT nStartNum, UINT nEndNum, BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMServerId, int32_t nMessageType, BSTR bSMContant, tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bSMContant) || lOrgServerId < 0 || lLMServerId < 0
        || !pMessageList)
        return false;
    // The type must match exactly here, so 0 does not bring in type 3 as it does for the grouped
    // types in SM_GetRecordList. The search covers all phone numbers under the given F_LMSERVERID.
    return ReadCountedPage(m_store, pMessageList,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and "
        "F_MESSAGETYPE=? and F_CONTENT like '%' || ? || '%' ;",
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and F_MESSAGETYPE=? "
        "and F_CONTENT like '%' || ? || '%' limit ? offset ? ;",
        Paging {true, nEndNum, nStartNum}, bOAInternalId, lOrgServerId, lLMServerId, nMessageType, bSMContant);
}

bool CDBVisitor::SM_GetNoReadRecordListByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
    BSTR bPhoneInfo, int32_t nNoRead, tagComSMessageArray* pMessageList)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bPhoneInfo) || lOrgServerId < 0 || !pMessageList)
        return false;
    // The number as given, without a leading "86" and without a leading "0"; every matching
    // row, no paging.
    std::wstring_view number = ArgText(bPhoneInfo);
    // Both forms are cut from the number as given, not one from the other. "86123" is looked up as
    // "86123" and "123", "0123" as "0123" and "123", while "860123" gives "0123" but never "123".
    // A prefix that is absent just repeats the same value, which cannot return a row twice because
    // the three are joined by or.
    std::wstring_view no86 = number.starts_with(L"86") ? number.substr(2) : number;
    std::wstring_view no0 = number.starts_with(L'0') ? number.substr(1) : number;
    return ReadCountedPage(m_store, pMessageList,
        "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMServerId=? "
        "and (F_PHONENUMBER=? or F_PHONENUMBER=? or F_PHONENUMBER=?) and F_READ=? order by F_LDATETIME asc;",
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMServerId=? and "
        "(F_PHONENUMBER=? or F_PHONENUMBER=? or F_PHONENUMBER=?) and F_READ=? order by F_LDATETIME asc;",
        Paging {}, bOAInternalId, lOrgServerId, lLMServerId, number, no86, no0, nNoRead);
}

bool CDBVisitor::SM_GetOtherMessageIdByMobileNumber(BSTR bOAInternalId, BSTR bMobileNumber,
    tagStrArray* pMessageIdArry)
{
    // Cleared before the lock and the other checks, so every false return leaves an empty array
    // when the caller passed one.
    if (pMessageIdArry)
        pMessageIdArry->nCount = 0;
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bMobileNumber) || !pMessageIdArry || !m_store.EnsureConnection())
        return false;
    // The count sizes the pointer block and is taken under the same lock as the reading below.
    int32_t n = m_store.QueryCount(
        "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_PHONENUMBER=?;", bOAInternalId,
        bMobileNumber);
    if (n <= 0)
        return false;
    auto* ids = AllocRecords<LPWSTR>(n);
    if (!ids)
        return false;
    Statement st(m_store, "select F_MESSAGEID from TSMESSAGE where  F_OAINTERNALID=? and F_PHONENUMBER=?;");
    st.Bind(bOAInternalId, bMobileNumber);
    int32_t filled = 0;
    while (filled < n && st.Step())
        ids[filled++] = st.TaskText(0);
    // No id was read although the count was positive. The block is already allocated, so it is
    // wrapped in a temporary array that FreeStrArray can release; the caller's array stays empty.
    if (filled == 0) {
        tagStrArray gone {filled, ids};
        FreeStrArray(gone);
        return false;
    }
    // Handed over only once filled. The block and its strings now belong to the caller's array.
    pMessageIdArry->pstrArray = ids;
    pMessageIdArry->nCount = filled;
    return true;
}

namespace {

// Runs one count for the functions below, which must hold the lock and have the connection open
// before calling. A count of 0 is a success. On failure *out is not written, and a null out is
// accepted. The return value is what Report gives for the outcome.
template <class... A>
bool CountInto(SqliteStoreHelper& store, UINT* out, LONG* bSuccess, std::string_view sql, const A&... values)
{
    Statement st(store, sql);
    st.Bind(values...);
    if (!st.Step())
        return Report(bSuccess, false);
    if (out)
        *out = UINT(st.Int(0));
    return Report(bSuccess, true);
}

} // namespace

bool CDBVisitor::SM_GetAllRecordNumByLMServerId(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMServerId, int32_t nMessageType, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Zero or less counts type 0 alone, anything positive counts all types above 0. Type 3
    // therefore falls only in the second group here, whereas the eGetSMRec_byLMID list has it in
    // both.
    return CountInto(m_store, uAllRecordNum, bSuccess,
        nMessageType <= 0 ? "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                            "F_LMSERVERID=? and F_MESSAGETYPE = 0 order by F_LDATETIME asc;"
                          : "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                            "F_LMSERVERID=? and F_MESSAGETYPE > 0 order by F_LDATETIME asc;",
        bOAInternalId, lOrgServerId, lLMServerId);
}

bool CDBVisitor::SM_GetAllRecordNumByPhone(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
    BSTR bPhoneInfo, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bPhoneInfo) || lOrgServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Counts the messages of every type for the number, which is matched exactly as given, without
    // the variants tried for unread messages.
    return CountInto(m_store, ulAllRecordNum, bSuccess,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=? order by "
        "F_LDATETIME asc;",
        bOAInternalId, lOrgServerId, bPhoneInfo);
}

bool CDBVisitor::SM_GetAllGroupRecordNum(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
    int32_t nMessageType, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Counts one exact type across the whole organisation, whatever the phone number or
    // F_LMSERVERID of the rows.
    return CountInto(m_store, uAllRecordNum, bSuccess,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_MESSAGETYPE=? order by "
        "F_LDATETIME asc;",
        bOAInternalId, lOrgServerId, nMessageType);
}

bool CDBVisitor::SM_GetRecordCountByContant(UINT* uAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMServerId, BSTR bSMContant, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bSMContant) || lOrgServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Uses the condition of the eGetSMRec_byContant list, without a type, so its result is the
    // total behind those pages. SM_GetRecordByContant also filters by type and can have fewer
    // rows.
    return CountInto(m_store, uAllRecordNum, bSuccess,
        "select count(*) as RowCount from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? "
        "and F_CONTENT like '%' || ? || '%' ;",
        bOAInternalId, lOrgServerId, lLMServerId, bSMContant);
}

bool CDBVisitor::SM_GetRecordCountByDateTime(UINT* ulAllRecordNum, BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMServerId, BSTR btMinRecordTime, BSTR btMaxRecordTime, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(btMinRecordTime) || IsEmpty(btMaxRecordTime) || lOrgServerId < 0
        || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Same exclusive time limits as the eGetSMRec_byDataTime list, so the number is the total
    // behind its pages.
    return CountInto(m_store, ulAllRecordNum, bSuccess,
        "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and "
        "F_LDATETIME > ? and F_LDATETIME < ?;",
        bOAInternalId, lOrgServerId, lLMServerId, btMinRecordTime, btMaxRecordTime);
}

} // namespace vl::database
