// Call records (TXRT_RECORD): storing with the multi-party description rule, deleting a
// conversation, keeping contacts in step, counts, the lists by condition and the party list.
#include "db_visitor.h"
#include "visitor_common.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <set>
#include <string>

namespace vl::database {

namespace {

// Gives the local time as digits, such as 20240131094500, so that sorting the text sorts by time.
// A value SQLite cannot read as a date gives NULL, which comes last in the descending lists.
#define CR_ORDER "strftime('%Y%m%d%H%M%S',F_LDATETIME)"

// Bounds both the multi-party tickets remembered and the entries returned by GetCommRecordByOrgID.
constexpr size_t kPartyListLimit = 150;
// The description that marks a member row of a multi-party call; DelCommRecord compares with it to
// keep such rows.
constexpr wchar_t kMemberDescription[] = L"Mult";

// Frees the texts of one record but not the record, which lies inside a larger block. Setting the
// pointers to null lets the slot be filled again without a stale pointer; CoTaskMemFree accepts
// null.
void FreeCommRecordStrings(tagCommRecord& r)
{
    for (LPWSTR* s : {&r.pOAInternalID, &r.pLinkmanName, &r.pCalledPhone, &r.pSeralise, &r.pSeatPhone,
             &r.pSeatOutPhone, &r.pTalkingResult, &r.pBeginDateTime, &r.pEndDateTime, &r.pLocalDateTime}) {
        CoTaskMemFree(*s);
        *s = nullptr;
    }
}

// These kinds must stay in step with the fixed "F_TYPE=0 or F_TYPE=1 or F_TYPE=4" in the
// statements.
bool IsSingleCall(int32_t type)
{
    return type == eCommType_CallOut || type == eCommType_CallIn || type == eCommType_UnknowCall;
}

// The counterpart of "F_TYPE=2 or F_TYPE=3" in DelCommRecord; sent and received messages belong to
// one conversation.
bool IsShortMessage(int32_t type)
{
    return type == eCommType_SendSM || type == eCommType_ReceiveSM;
}

// A single-call party: number, organisation and contact id as "%s_%08x_%08x".
std::wstring PartyKey(std::wstring_view number, LONG org, LONG contact)
{
    // The suffix takes 18 characters and the terminator, so 32 is enough for any two ids. Number
    // 1001, organisation 5 and contact -1 give "1001_00000005_ffffffff".
    wchar_t ids[32];
    swprintf(ids, 32, L"_%08x_%08x", uint32_t(org), uint32_t(contact));
    return std::wstring(number) + ids;
}

// The condition texts of the lists and counts by condition. The kinds of call and the
// ordering are fixed pieces of the text; every value is bound.
struct CommCondition {
    std::string countSql;
    std::string listSql;
    // Count and list have separate binders because their placeholders can differ. Both hold a
    // reference to the condition, which must therefore outlive this object.
    std::function<void(Statement&)> bindCount;
    std::function<void(Statement&)> bindList;
};

// Chooses texts and binders from the condition without touching the database. False means a kind
// it does not know or a needed value that is null or negative; q is then not to be used.
bool BuildCommCondition(const tagGetCommRec_Condition& c, CommCondition& q)
{
    // Joins the fixed start of a text to its last condition. For single calls it also slips in the
    // filter on the call kinds, so it has to stand between two conditions.
    const std::string connector =
        c.eTXType == eCHTXType_TX_SINGLECALL ? " and (F_TYPE=0 or F_TYPE=1 or F_TYPE=4) and " : " and ";
    // Lists a contact's rows; its three placeholders are account, organisation and contact, in
    // that order. A kind of 0 or less selects kinds 0 and 3, a positive one selects every kind
    // above 0.
    auto byContactList = [&](emLinkmanType kind) {
        return std::string("select * , " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and "
                           "F_ORGSERVERID=? and F_LMSERVERID=?")
            + connector + (kind <= 0 ? "(F_LMTYPE=0 or F_LMTYPE=3)" : "F_LMTYPE > 0") + " order by orderfield desc;";
    };
    switch (c.eType) {
    case eGetCMRec_byPhone:
        if (!c.pOAInternalID || !c.pPhoneNumber)
            return false;
        q.countSql = "select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=?" + connector
            + "F_TALKTOPHONENUMBER=? order by F_LDATETIME asc;";
        q.listSql = "select * , " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=?" + connector
            + "F_TALKTOPHONENUMBER=? order by orderfield desc;";
        q.bindCount = q.bindList = [&c](Statement& st) { st.Bind(c.pOAInternalID, c.pPhoneNumber); };
        return true;
    case eGetCMRec_byLMIDTXType:
        // Zero is accepted for both ids; only negative ones are refused.
        if (!c.pOAInternalID || c.lOrgServerId < 0 || c.lLMServerId < 0)
            return false;
        q.countSql = "select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                     "F_LMSERVERID=?"
            + connector + (c.eLinkmanType <= 0 ? "(F_LMTYPE=0 or F_LMTYPE=3)" : "F_LMTYPE > 0")
            + " order by F_LDATETIME asc;";
        q.listSql = byContactList(c.eLinkmanType);
        q.bindCount = q.bindList = [&c](Statement& st) {
            st.Bind(c.pOAInternalID, c.lOrgServerId, c.lLMServerId);
        };
        return true;
    case eGetCMRec_byLMIDandPhoneTXType:
        if (!c.pOAInternalID || !c.pPhoneNumber || c.lOrgServerId < 0)
            return false;
        if (c.lLMServerId > 0) {
            // Counts the number's rows of the contact, lists every row of the contact.
            q.countSql = "select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and F_ORGSERVERID=? "
                         "and F_TALKTOPHONENUMBER=?"
                + connector + "F_LMSERVERID=? order by F_LDATETIME asc;";
            q.bindCount = [&c](Statement& st) {
                // Follows the placeholders of the count text, where the number comes before the
                // contact. The list below has no number, hence its own binder.
                st.Bind(c.pOAInternalID, c.lOrgServerId, c.pPhoneNumber, c.lLMServerId);
            };
            q.listSql = byContactList(c.eLinkmanType);
            q.bindList = [&c](Statement& st) { st.Bind(c.pOAInternalID, c.lOrgServerId, c.lLMServerId); };
        } else {
            // Without a contact id the number identifies the party. Rows may hold 0 or -1 for "no
            // contact", so both are matched, and count and list can share one binder of three
            // values.
            q.countSql = "select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and F_ORGSERVERID=? "
                         "and F_TALKTOPHONENUMBER=?"
                + connector + "(F_LMSERVERID=0 or F_LMSERVERID=-1) order by F_LDATETIME asc;";
            q.listSql = "select * , " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and "
                        "F_ORGSERVERID=? and F_TALKTOPHONENUMBER=?"
                + connector + "(F_LMSERVERID=0 or F_LMSERVERID=-1)  and (F_LMTYPE=0 or F_LMTYPE=3) order by orderfield desc;";
            q.bindCount = q.bindList = [&c](Statement& st) {
                st.Bind(c.pOAInternalID, c.lOrgServerId, c.pPhoneNumber);
            };
        }
        return true;
    case eGetCMRec_byConfID:
        // The members of the multi-party call, without its own row.
        if (c.bNoRepeat) {
            // Counting distinct numbers agrees with the GROUP BY of the list, which returns one
            // row per number: three rows of one number and one of another count as 2 and list as
            // 2.
            q.countSql = "select count(DISTINCT F_TALKTOPHONENUMBER) as RowCount from TXRT_RECORD where "
                         "F_OAINTERNALID=? and F_TYPE!=? and  F_IORID=? order by F_LDATETIME asc;";
            q.listSql = "select * , " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and F_TYPE!=? "
                        "and  F_IORID=? GROUP BY F_TALKTOPHONENUMBER order by orderfield desc;";
        } else {
            q.countSql = "select count(F_TALKTOPHONENUMBER) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and "
                         "F_TYPE!=? and  F_IORID=? order by F_LDATETIME asc;";
            q.listSql = "select * , " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and F_TYPE!=? "
                        "and  F_IORID=? order by orderfield desc;";
        }
        q.bindCount = q.bindList = [&c](Statement& st) {
            // The multi-party kind is bound to "F_TYPE!=?", which is what leaves out the call's
            // own row while its members share the ticket.
            st.Bind(c.pOAInternalID, int32_t(eCommType_MultipCall), c.nConfID);
        };
        return true;
    default:
        return false;
    }
}

} // namespace

// Stores one record and, for an outgoing call, adds the contact's name to the multi-party row with
// the same ticket. Success is reported through Report on each path, and it follows the insert.
bool CDBVisitor::AddCommRecord(BSTR bstrOAInternalID, const tagCommRecord* r, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !r || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // A member row and the description of its multi-party row are written together.
    bool rule = r->eCommType == eCommType_CallOut;
    // A savepoint works both inside a transaction the caller has begun and outside one, where a
    // plain BEGIN would fail within an open transaction.
    if (rule && !m_store.ExecAnsi("SAVEPOINT add_comm_record"))
        return Report(bSuccess, false);
    bool inserted;
    {
        Statement st(m_store,
            "insert into TXRT_RECORD(F_OAINTERNALID,F_TYPE,F_ORGSERVERID,F_LMSERVERID,F_LMTYPE,F_LMNAME,F_PHONETYPE,"
            "F_TALKTOPHONENUMBER,F_SEATPHONENUMBER,F_SEATOUTPHONENUMBER,F_IORID,F_RECORD,F_DESCRIPTION,"
            "F_BEGINDATETIME,F_ENDDATETIME,F_ALLSECOND,F_LDATETIME) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        st.Bind(bstrOAInternalID, r->eCommType, r->nOrgServerID, r->nLMServerID, r->eLinkmanType, r->pLinkmanName,
            r->nPhoneType, r->pCalledPhone, r->pSeatPhone, r->pSeatOutPhone, r->nCallTicketID, r->bTalkingRecord,
            r->pTalkingResult, r->pBeginDateTime, r->pEndDateTime, r->nTalkingTime, r->pLocalDateTime);
        inserted = st.Run();
    }
    if (inserted && rule) {
        // The multi-party row of the same ticket names each member once, joined by "、".
        Statement st(m_store,
            "select F_INDEX,F_DESCRIPTION  from TXRT_RECORD where F_OAINTERNALID=? and F_TYPE=? and F_IORID=?;");
        st.Bind(bstrOAInternalID, int32_t(eCommType_MultipCall), r->nCallTicketID);
        // No row means that the ticket has no multi-party call stored for this account; the new
        // record then stands alone.
        if (st.Step()) {
            // Index and description are copied out of the row before the update changes that same
            // row.
            LONG index = st.Int(0);
            std::wstring description = st.Text(1);
            std::wstring_view name = ArgText(r->pLinkmanName);
            // A description "A、B" and the name "C" give "A、B、C"; adding "B" again changes nothing.
            // An empty name is found in every text, so a member without a name adds no separator.
            if (description.find(name) == std::wstring::npos) {
                description += L"、";
                description += name;
                Statement update(m_store, "UPDATE TXRT_RECORD SET F_DESCRIPTION=? WHERE F_INDEX=?;");
                update.Bind(description, index).Run();
            }
        }
    }
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow in both
    // cases. Without it the savepoint would stay on the connection after the call.
    if (rule) {
        if (!inserted)
            m_store.ExecAnsi("ROLLBACK TO add_comm_record");
        m_store.ExecAnsi("RELEASE add_comm_record");
    }
    return Report(bSuccess, inserted);
}

// Looks for an exact kind and ticket within the account. QueryCount opens the connection, and a
// query that fails reads as "not there".
bool CDBVisitor::IsComTxRecordExist(BSTR bstrOAInternalID, emCommType eCommType, int64_t lIORID, LONG* bIsExist)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bstrOAInternalID) || lIORID < 0)
        return Report(bIsExist, false);
    int32_t n = m_store.QueryCount(
        "select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and F_TYPE=? and F_IORID=?;",
        bstrOAInternalID, eCommType, lIORID);
    return Report(bIsExist, n >= 1);
}

// The local index only names a starting row: its kind, party and ticket decide which rows make up
// the conversation, and those are deleted together.
bool CDBVisitor::DelCommRecord(BSTR bstrOAInternalID, LONG nLocalSequence)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nLocalSequence < 0 || !m_store.EnsureConnection())
        return false;
    int32_t type, org, contact, kind;
    std::wstring number;
    int64_t ticket;
    {
        Statement st(m_store,
            "select F_TYPE,F_ORGSERVERID,F_LMSERVERID,F_LMTYPE,F_TALKTOPHONENUMBER,F_IORID  from TXRT_RECORD where "
            "F_OAINTERNALID=? and F_INDEX=? ;");
        if (!st.Bind(bstrOAInternalID, nLocalSequence).Step())
            return false;
        type = st.Int(0);
        org = st.Int(1);
        contact = st.Int(2);
        kind = st.Int(3);
        number = st.Text(4);
        ticket = st.Int64(5);
    }
    if (IsSingleCall(type)) {
        // Every single call with the same party, except the member rows of multi-party calls.
        Statement st(m_store,
            "delete from TXRT_RECORD where F_OAINTERNALID=? and (F_TYPE=0 or F_TYPE=1 or F_TYPE=4) and "
            "F_ORGSERVERID=? and F_LMSERVERID=? and F_LMTYPE= ? and F_TALKTOPHONENUMBER=? and F_DESCRIPTION!=?;");
        // AddCommRecord stores a null description as an empty text, so such rows pass the "!="
        // test; a NULL column would not, since comparing NULL is never true in SQL.
        return st.Bind(bstrOAInternalID, org, contact, kind, number, kMemberDescription).Run();
    }
    // Both directions go together, narrowed by organisation, contact, kind and number. The
    // description plays no part here.
    if (IsShortMessage(type)) {
        Statement st(m_store,
            "delete from TXRT_RECORD where F_OAINTERNALID=? and (F_TYPE=2 or F_TYPE=3) and F_ORGSERVERID=? and "
            "F_LMSERVERID=? and F_LMTYPE= ? and F_TALKTOPHONENUMBER=?;");
        return st.Bind(bstrOAInternalID, org, contact, kind, number).Run();
    }
    // Selects by ticket alone, so the multi-party row and its member rows disappear in one
    // statement.
    if (type == eCommType_MultipCall) {
        Statement st(m_store, "delete from TXRT_RECORD where F_OAINTERNALID=? and F_IORID=?;");
        return st.Bind(bstrOAInternalID, ticket).Run();
    }
    // For other kinds no conversation is defined: nothing is deleted and the caller gets false.
    return false;
}

// One statement covers both ways of naming records: the contact's rows of the given kind, and the
// row with the given index. True says that SQLite accepted the delete, not that a row was there.
bool CDBVisitor::DelCommRecordByIDOrLocalSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
    emLinkmanType eLinkmanType, emCommType eCommType, LONG nLocalSequence)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nLocalSequence < 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "delete from TXRT_RECORD where (F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and F_LMTYPE=? and "
        "F_TYPE=?) or F_INDEX=?;");
    return st.Bind(bstrOAInternalID, nOrgServerID, nLMServerID, eLinkmanType, eCommType, nLocalSequence).Run();
}

// Links a single record to a registered contact. Unlike the two routines that follow, it refuses a
// null name.
bool CDBVisitor::UpdateCRLMIdByTXLoaclSequence(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
    LONG nLocalSequence, BSTR bstrLMName)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || nLMServerID <= 0 || nLocalSequence < 0 || !bstrLMName
        || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TXRT_RECORD SET F_LMSERVERID=?,F_LMTYPE=?,F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and "
        "F_INDEX=?;");
    st.Bind(nLMServerID, int32_t(eLinkmanType_Register), bstrLMName, bstrOAInternalID, nOrgServerID, nLocalSequence);
    return st.Run();
}

// For strangers F_LMSERVERID holds the local id, so the rows are found by that id together with
// the stranger kind. With local id 7 and server id 42, rows (7, stranger) become (42, registered),
// and a second call finds none of them.
bool CDBVisitor::UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(BSTR bstrOAInternalID, LONG nOrgServerID,
    LONG nLMLocalID, LONG nLMServerID, BSTR bstrLMName)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || nLMLocalID < 0 || nLMServerID <= 0
        || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TXRT_RECORD SET F_LMSERVERID=?,F_LMTYPE=?,F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and "
        "F_LMSERVERID=? and F_LMTYPE=?;");
    st.Bind(nLMServerID, int32_t(eLinkmanType_Register), bstrLMName, bstrOAInternalID, nOrgServerID, nLMLocalID,
        int32_t(eLinkmanType_Stranger));
    return st.Run();
}

bool CDBVisitor::UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(BSTR bstrOAInternalID, LONG nOrgServerID,
    LONG nLMServerID, BSTR bstrLMName, BSTR bstrCalledPhone)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || nLMServerID <= 0 || !bstrCalledPhone
        || !m_store.EnsureConnection())
        return false;
    // The rows of that number without a contact (contact id 0, kind 3) take the contact.
    Statement st(m_store,
        "UPDATE TXRT_RECORD SET F_ORGSERVERID=?,F_LMSERVERID=?,F_LMTYPE=?,F_LMNAME=? WHERE F_OAINTERNALID=? and "
        "F_LMSERVERID=? and F_LMTYPE=? and (F_TALKTOPHONENUMBER=? or F_TALKTOPHONENUMBER=? or "
        "F_TALKTOPHONENUMBER=?);");
    // The number is bound three times, once for each of its placeholders. The organisation is
    // among the values set, not among the conditions, so matching rows move to the given one.
    st.Bind(nOrgServerID, nLMServerID, int32_t(eLinkmanType_Register), bstrLMName, bstrOAInternalID, int32_t(0),
        int32_t(eLinkmanType_Other), bstrCalledPhone, bstrCalledPhone, bstrCalledPhone);
    return st.Run();
}

// The name is kept in each record, so a renamed contact needs this update over its rows. The kind
// is part of the match because ids of different kinds may coincide.
bool CDBVisitor::UpdateCRLMNameByLMID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
    emLinkmanType eLinkmanType, BSTR bstrLMName)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || nLMServerID <= 0 || !bstrLMName
        || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TXRT_RECORD SET F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and "
        "F_LMTYPE=?;");
    return st.Bind(bstrLMName, bstrOAInternalID, nOrgServerID, nLMServerID, eLinkmanType).Run();
}

// Undoes the link to a contact whatever kind the rows had. Contact 0, kind "other" and an empty
// name are the state UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero searches for, so the rows can
// be linked again by number.
bool CDBVisitor::ResetCommRecord(BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || nLMServerID <= 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TXRT_RECORD SET F_LMSERVERID=?,F_LMTYPE=?,F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and "
        "F_LMSERVERID=?;");
    st.Bind(int32_t(0), int32_t(eLinkmanType_Other), L"", bstrOAInternalID, nOrgServerID, nLMServerID);
    return st.Run();
}

// A null account counts the records of all accounts, whereas an empty text is taken as an account
// id and matched as such.
bool CDBVisitor::GetCommRecordCountByID(BSTR bstrOAInternalID, LONG* pCount)
{
    if (!bstrOAInternalID)
        return GetAllCommRecordCount(pCount);
    SetOut(pCount, 0);
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    // QueryCount gives 0 for a failed query too, so true with a count of 0 does not prove that the
    // table is empty.
    SetOut(pCount,
        m_store.QueryCount("select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=?;", bstrOAInternalID));
    return true;
}

bool CDBVisitor::GetAllCommRecordCount(LONG* pCount)
{
    SetOut(pCount, 0);
    auto lock = m_store.Lock();
    if (!lock)
        return false;
    SetOut(pCount, m_store.QueryCount("select count(*) from TXRT_RECORD"));
    return true;
}

// A condition that cannot be built returns before pCount is written; later failures leave it at 0.
// A count of 0 is a success here, unlike in GetCommRecord.
bool CDBVisitor::GetCommRecordCount(const tagGetCommRec_Condition* pCondition, LONG* pCount)
{
    CommCondition q;
    if (!pCondition || !BuildCommCondition(*pCondition, q))
        return false;
    SetOut(pCount, 0);
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, q.countSql);
    q.bindCount(st);
    if (!st.Step())
        return false;
    SetOut(pCount, st.Int(0));
    return true;
}

// Counts first to size the block, then reads the list into it and cuts it to the rows read. Having
// no rows is reported as false with nCount 0.
bool CDBVisitor::GetCommRecord(const tagGetCommRec_Condition* pCondition, tagCommRecordArray* pArray)
{
    CommCondition q;
    if (!pCondition || !pArray || !BuildCommCondition(*pCondition, q))
        return false;
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false;
    int32_t n;
    {
        Statement count(m_store, q.countSql);
        q.bindCount(count);
        n = count.Step() ? count.Int(0) : 0;
    }
    pArray->nCount = n;
    if (n <= 0)
        return false;
    Statement list(m_store, q.listSql);
    q.bindList(list);
    // Steps before allocating, so when the list is empty no block exists that would have to be
    // freed.
    auto* records = list.Step() ? AllocRecords<tagCommRecord>(n) : nullptr;
    if (!records) {
        pArray->nCount = 0;
        return false;
    }
    int32_t read = 0;
    do {
        ReadCommRecordRow(list, records[read++]);
    } while (read < n && list.Step());
    pArray->pCommRecord = ShrinkRecords(records, read);
    pArray->nCount = read;
    return true;
}

bool CDBVisitor::GetCommRecordByOrgID(BSTR bstrOAInternalID, LONG nOrgServerID, tagCommRecordArray* pArray)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !pArray || !m_store.EnsureConnection())
        return false;
    // With an organisation, its rows and those of organisation 0.
    bool byOrg = nOrgServerID > 0;
    // Bind goes on at the next placeholder, so the account is bound first and the two organisation
    // values follow only when the text has places for them.
    auto bindScope = [&](Statement& st) {
        st.Bind(bstrOAInternalID);
        if (byOrg)
            st.Bind(nOrgServerID, int32_t(0));
    };

    // 1. The newest multi-party calls: their member rows are never listed.
    std::set<int64_t> knownMultiParty;
    {
        Statement st(m_store,
            byOrg ? "select F_INDEX,F_IORID," CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and "
                    "F_TYPE=5 and (F_ORGSERVERID=? or F_ORGSERVERID=?) order by orderfield desc ;"
                  : "select F_INDEX,F_IORID," CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and "
                    "F_TYPE=5 order  by orderfield desc ;");
        if (!st.Prepared())
            return false;
        bindScope(st);
        // The size is tested before the step, and the set counts distinct tickets, so several rows
        // of one ticket use up one place.
        while (knownMultiParty.size() < kPartyListLimit && st.Step())
            knownMultiParty.insert(st.Int64(1));
        // Step returns false for an error as well as at the end. Going on with half a set would
        // let member rows appear as calls of their own.
        if (st.Failed())
            return false;
    }

    // 2. The count sizes the block, at most 150 records.
    int32_t n = byOrg ? m_store.QueryCount("select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=? and "
                                           "(F_ORGSERVERID=? or F_ORGSERVERID=?);",
                            bstrOAInternalID, nOrgServerID, int32_t(0))
                      : m_store.QueryCount("select count(*) as RowCount from TXRT_RECORD where F_OAINTERNALID=?;",
                            bstrOAInternalID);
    // Already visible to the caller while no block exists yet; it is 0 or less on the return
    // below, and is cleared again before the allocation is tested.
    pArray->nCount = n;
    if (n <= 0)
        return false;
    // The count is of rows, not conversations, so it is an upper limit for the entries: 400 rows
    // give a block of 150, 20 rows one of 20.
    n = std::min<int32_t>(n, int32_t(kPartyListLimit));
    auto* records = AllocRecords<tagCommRecord>(n);
    pArray->nCount = 0;
    if (!records)
        return false;

    // 3. The rows, newest first.
    Statement rows(m_store,
        byOrg ? "select *, " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? and (F_ORGSERVERID=? or "
                "F_ORGSERVERID=?) order by orderfield desc ;"
              : "select *, " CR_ORDER " as orderfield from TXRT_RECORD where F_OAINTERNALID=? order  by orderfield "
                "desc ;");
    bindScope(rows);
    // From here on onRow means that the statement stands on a row not yet dealt with. Each later
    // step updates it.
    bool onRow = rows.Step();
    if (!onRow) {
        CoTaskMemFree(records);
        return false;
    }

    // 4. What the list already holds.
    std::set<int64_t> multiPartyEntries;
    std::set<std::wstring> partyKeys;
    std::set<std::wstring> singleCallNumbers;
    std::set<std::wstring> shortMessageParties;

    // 5. Each entry is the newest row of its conversation; the older rows of the same
    // conversation that follow it directly are absorbed.
    int32_t entries = 0;
    while (entries < n && onRow) {
        tagCommRecord& r = records[entries];
        ReadCommRecordRow(rows, r);
        // Moves on at once, so the code below can compare the following row with the entry just
        // read. r has its own copies of the texts, and number is a view into one of them, valid as
        // long as r is not freed.
        onRow = rows.Step();
        std::wstring_view number = ArgText(r.pCalledPhone);
        if (r.eCommType == eCommType_MultipCall) {
            multiPartyEntries.insert(r.nCallTicketID);
        } else if (IsSingleCall(r.eCommType)) {
            // Reached only by rows before the first entry, since later member rows are absorbed
            // below. The slot is not counted, so it is reused, and the sets are still empty, so
            // the next row cannot be a repeat. A ticket of 0 names no multi-party call.
            if (r.nCallTicketID > 0 && knownMultiParty.count(r.nCallTicketID)) {
                FreeCommRecordStrings(r); // a member row: the record takes the next row
                std::memset(static_cast<void*>(&r), 0, sizeof(r));
                continue;
            }
            partyKeys.insert(PartyKey(number, r.nOrgServerID, r.nLMServerID));
            // Kept beside the full key so that a stranger's row can be matched by number alone.
            singleCallNumbers.insert(std::wstring(number));
        } else if (IsShortMessage(r.eCommType)) {
            shortMessageParties.insert(std::wstring(number));
        }
        // The sets grow over the whole list, so repeats are caught even with others in between:
        // rows from parties A, B, A give two entries, the last row being absorbed after B. The
        // first row that is not absorbed stays current and becomes the next entry.
        while (onRow) {
            // The columns are read by position from "select *", so these numbers depend on the
            // column order of the table.
            int32_t type = rows.Int(2);
            LONG org = rows.Int(3);
            LONG contact = rows.Int(4);
            int32_t kind = rows.Int(5);
            std::wstring rowNumber = rows.Text(8);
            int64_t ticket = rows.Int64(12);
            bool absorbed;
            if (type == eCommType_MultipCall) {
                absorbed = multiPartyEntries.count(ticket) != 0;
            } else if (IsSingleCall(type)) {
                // A single call is dropped when its ticket is listed, when it is a member row,
                // when its party is listed, or when it is a stranger's row with a listed number.
                // After an entry for 1001 with contact 7, an older stranger's row for 1001 has
                // another key but is still absorbed.
                absorbed = multiPartyEntries.count(ticket) || (ticket > 0 && knownMultiParty.count(ticket))
                    || partyKeys.count(PartyKey(rowNumber, org, contact))
                    || (singleCallNumbers.count(rowNumber) && kind == eLinkmanType_Stranger);
            } else if (IsShortMessage(type)) {
                // Messages are grouped by number alone; organisation and contact do not separate
                // them.
                absorbed = shortMessageParties.count(rowNumber) != 0;
            } else {
                // Other kinds have no set and are compared with the current entry only, so a
                // repeat behind a different entry is listed again.
                absorbed = EqualsNoCase(rowNumber, number) && contact == r.nLMServerID && type == r.eCommType
                    && kind == r.eLinkmanType;
            }
            if (!absorbed)
                break;
            onRow = rows.Step();
        }
        ++entries;
    }
    // Happens when the rows were all member rows. Their texts are already freed, so only the block
    // is left to free, and the result is a valid empty list.
    if (entries == 0) {
        CoTaskMemFree(records);
        return true;
    }
    // Gives back the unused end of the block; entries is often well below n because absorbed rows
    // take no slot.
    pArray->pCommRecord = ShrinkRecords(records, entries);
    pArray->nCount = entries;
    return true;
}

} // namespace vl::database
