// System messages (TINSTANTMESSAGE): notices of the service, with a display state each.
#include "db_visitor.h"
#include "visitor_common.h"

#include <cwchar>
#include <iterator>

namespace vl::database {

namespace {

// The order is a contract with ReadSystemMessageRow, which reads by position from F_INDEX at 0 to
// F_STATE at 13. A column inserted in the middle would shift every later field.
#define SYSMSG_COLUMNS                                                                                         \
    "F_INDEX,F_OAINTERNALID,F_TYPE,F_INSTMSGID,F_ORGID,F_USERID,F_USERDETAILID,F_ORGNAME,F_TITLETEXT, F_CONTENT," \
    "F_WEBURL,F_CREATEDTIME,F_RECVDTIME,F_STATE"

// A fixed character field of a caller's record, read no further than the field.
template <size_t N>
std::wstring_view FieldText(const wchar_t (&field)[N])
{
    // A field filled to its last character has no terminator, so the search for one ends at N. The
    // array reference lets the compiler supply N; a plain pointer would not compile.
    return std::wstring_view(field, wcsnlen(field, N));
}

// Position 1, the account, is skipped: the queries here already select by it, and the record gets
// no copy.
void ReadSystemMessageRow(const Statement& st, tagSystemIMessageDetail& m)
{
    m.llIndex = st.Int64(0);
    m.eType = tagESystemIMessageType(st.Int(2));
    m.llMsgId = st.Int64(3);
    m.llOrgId = st.Int64(4);
    m.llAccontInternalId = st.Int64(5);
    m.llAccontDetailId = st.Int64(6);
    CopyToFixed(m.TOrgShortName, std::size(m.TOrgShortName), st.Text(7));
    CopyToFixed(m.TMsgTitle, std::size(m.TMsgTitle), st.Text(8));
    CopyToFixed(m.TMsgContent, std::size(m.TMsgContent), st.Text(9));
    CopyToFixed(m.TWebUrl, std::size(m.TWebUrl), st.Text(10));
    CopyToFixed(m.TCreateDT, std::size(m.TCreateDT), st.Text(11));
    CopyToFixed(m.TRecvDT, std::size(m.TRecvDT), st.Text(12));
    m.eState = tagESystemIMessageState(st.Int(13));
}

} // namespace

bool CDBVisitor::INSTANTMESSAGE_ExistRecord(BSTR bstrOAInternalID, int64_t llMsgId)
{
    auto lock = m_store.Lock();
    if (!lock || llMsgId <= 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select count(*) from TINSTANTMESSAGE where F_OAINTERNALID = ? and F_INSTMSGID = ?;");
    // False means either that no such message is stored or that the query could not run; the
    // caller cannot tell them apart.
    return st.Bind(bstrOAInternalID, llMsgId).Step() && st.Int(0) != 0;
}

bool CDBVisitor::INSTANTMESSAGE_AddRecord(BSTR bstrOAInternalID, const tagSystemIMessageDetail* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || p->llMsgId <= 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TINSTANTMESSAGE(F_OAINTERNALID,F_TYPE,F_INSTMSGID,F_ORGID, F_USERID, F_USERDETAILID,F_ORGNAME,"
        "F_TITLETEXT, F_CONTENT,F_WEBURL,F_CREATEDTIME, F_RECVDTIME,F_STATE) "
        "values(?, ?, ?, ?, ?, ?,?, ?, ?, ?, ?, ?, ?);");
    // Thirteen values in the order of the column list above. F_INDEX is not among them, so
    // p->llIndex is ignored. No search for an existing row with the same id is made here;
    // INSTANTMESSAGE_ExistRecord answers that.
    st.Bind(bstrOAInternalID, p->eType, p->llMsgId, p->llOrgId, p->llAccontInternalId, p->llAccontDetailId,
        QuotesToDoubleQuotes(FieldText(p->TOrgShortName)), QuotesToDoubleQuotes(FieldText(p->TMsgTitle)),
        QuotesToDoubleQuotes(FieldText(p->TMsgContent)), QuotesToDoubleQuotes(FieldText(p->TWebUrl)),
        FieldText(p->TCreateDT), FieldText(p->TRecvDT), p->eState);
    return st.Run();
}

bool CDBVisitor::INSTANTMESSAGE_UpdateRecord(BSTR bstrOAInternalID, int64_t llMsgId, tagESystemIMessageState eState)
{
    auto lock = m_store.Lock();
    if (!lock || llMsgId <= 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "update TINSTANTMESSAGE set F_STATE = ? where F_OAINTERNALID = ? and F_INSTMSGID = ?;");
    // The state is bound first because its placeholder stands in the set clause, ahead of the
    // condition.
    return st.Bind(eState, bstrOAInternalID, llMsgId).Run();
}

bool CDBVisitor::INSTANTMESSAGE_DelRecord(BSTR bstrOAInternalID, int64_t llMsgId)
{
    auto lock = m_store.Lock();
    if (!lock || llMsgId <= 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "delete from TINSTANTMESSAGE where F_OAINTERNALID = ? and F_INSTMSGID = ?;");
    return st.Bind(bstrOAInternalID, llMsgId).Run();
}

// Appends the rows after what the caller's array holds; true when at least one was appended.
bool CDBVisitor::ReadSystemMessages(const char* sql, BSTR account, const int32_t* state, tagVLSIMessageArray* array)
{
    auto lock = m_store.Lock();
    if (!lock || !array || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, sql);
    st.Bind(account);
    // A null state means the statement has only the account placeholder. The pointer and the SQL
    // passed in must agree on this.
    if (state)
        st.Bind(*state);
    bool appended = false;
    while (st.Step()) {
        tagSystemIMessageDetail* rec = AppendRecord(array->uSize, array->pArray);
        // If no record can be added, reading stops but the rows already appended stay, and the
        // result is still true if there was at least one. Since nothing is cleared first, querying
        // 5 messages twice into the same array leaves 10.
        if (!rec)
            break;
        ReadSystemMessageRow(st, *rec);
        appended = true;
    }
    return appended;
}

bool CDBVisitor::INSTANTMESSAGE_QueryAllRecord(BSTR bstrOAInternalID, tagVLSIMessageArray* pSIMessageArray)
{
    return ReadSystemMessages("select " SYSMSG_COLUMNS " from TINSTANTMESSAGE where F_OAINTERNALID=?;",
        bstrOAInternalID, nullptr, pSIMessageArray);
}

bool CDBVisitor::INSTANTMESSAGE_QueryAllRecordByState(BSTR bstrOAInternalID, tagESystemIMessageState eState,
    tagVLSIMessageArray* pSIMessageArray)
{
    // The shared reader takes the state by pointer so that null can mean no filter; this local
    // gives it an int32_t to point at for the length of the call.
    int32_t state = eState;
    return ReadSystemMessages("select " SYSMSG_COLUMNS " from TINSTANTMESSAGE where F_OAINTERNALID=? and F_STATE=?;",
        bstrOAInternalID, &state, pSIMessageArray);
}

bool CDBVisitor::INSTANTMESSAGE_QueryNextNewRecord(BSTR bstrOAInternalID, tagESystemIMessageState eState,
    tagSystemIMessageDetail* pSysIMessage)
{
    auto lock = m_store.Lock();
    if (!lock || !pSysIMessage || !m_store.EnsureConnection())
        return false;
    // "limit 0,1" skips no row and takes one, the earliest by F_RECVDTIME. Reading does not change
    // the state, so the same message is returned again until INSTANTMESSAGE_UpdateRecord or
    // INSTANTMESSAGE_DelRecord takes it out of the selection.
    Statement st(m_store,
        "select " SYSMSG_COLUMNS " from TINSTANTMESSAGE where F_OAINTERNALID=? and F_STATE=? order by F_RECVDTIME asc "
        "limit 0,1;");
    // With no message in that state the result is false and the caller's record is left unchanged.
    if (!st.Bind(bstrOAInternalID, eState).Step())
        return false;
    ReadSystemMessageRow(st, *pSysIMessage);
    return true;
}

// The type takes no part in the choice: the oldest message in the state, of any type.
bool CDBVisitor::INSTANTMESSAGE_QueryNextNewRecordByType(BSTR bstrOAInternalID, tagESystemIMessageType,
    tagESystemIMessageState eState, tagSystemIMessageDetail* pSysIMessage)
{
    return INSTANTMESSAGE_QueryNextNewRecord(bstrOAInternalID, eState, pSysIMessage);
}

} // namespace vl::database
