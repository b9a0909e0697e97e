// Memos (TMEMO): notes about a contact or a call. Memo texts are stored, changed and searched
// with every single quote replaced by a double quote, the form stored memos have.
#include "db_visitor.h"
#include "visitor_common.h"

#include <functional>

namespace vl::database {

namespace {

// The order is a contract with GetMemoInfoByIDAndTyep, which reads these columns by position 0 to
// 9, so a column added or moved here needs the same change there. It is a macro so that the
// compiler can join it to the string literals around it. The account is not among the columns.
#define MEMO_COLUMNS \
    "F_INDEX, F_SESSIONID, F_ORGID, F_LMID, F_LMTYPE, F_TYPE, F_LMNAME, F_PHONENUMBER, F_MEMOTEXT, F_ADDDATETIME"

} // namespace

bool CDBVisitor::AddMemoInfo(const tagMemoInfo* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TMEMO(F_OAINTERNALID, F_TYPE, F_PAYORGID, F_ORGID, F_LMID, F_LMTYPE, F_LMNAME, F_PHONENUMBER, "
        "F_MEMOTEXT,F_ADDDATETIME, F_SESSIONID, F_NEEDREMIND, F_REMINDDTIME, F_DETAILID) "
        "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    // The values follow the column list one for one. The memo's own date also fills F_REMINDDTIME,
    // while F_NEEDREMIND and F_DETAILID start at 0.
    st.Bind(p->pOAInternalID, p->eMemoType, p->nPayOrgServerID, p->nOrgServerID, p->nLMServerID, p->eLinkmanType,
        p->pLinkmanName, p->pPhoneNumber, QuotesToDoubleQuotes(ArgText(p->pMemoText)), p->pDateTime, p->nSessionID,
        int32_t(0), p->pDateTime, int32_t(0));
    return st.Run();
}

// A sequence of 1 or more picks the row by F_INDEX alone, and the other key arguments are then
// ignored. Otherwise account, organisation, contact and date together form the key, and every memo
// that shares all four gets the new text.
bool CDBVisitor::UpdateMemoText(LONG nMemoSequence, BSTR bstrOAInternalID, LONG nOrgServerID, LONG nLMServerID,
    BSTR bstrDateTime, BSTR bstrMemoText)
{
    auto lock = m_store.Lock();
    // Only a null text is refused; an empty one passes and replaces the stored text.
    if (!lock || !bstrMemoText || !m_store.EnsureConnection())
        return false;
    std::wstring text = QuotesToDoubleQuotes(ArgText(bstrMemoText));
    if (nMemoSequence >= 1) {
        Statement st(m_store, "update TMEMO set F_MEMOTEXT = ? where F_INDEX = ?;");
        return st.Bind(text, nMemoSequence).Run();
    }
    Statement st(m_store,
        "update TMEMO set F_MEMOTEXT = ? where F_OAINTERNALID = ? and F_ORGID = ? and F_LMID = ? and "
        "F_ADDDATETIME = ?;");
    return st.Bind(text, bstrOAInternalID, nOrgServerID, nLMServerID, bstrDateTime).Run();
}

bool CDBVisitor::DelMemoInfo(LONG nMemoSequence, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || nMemoSequence <= 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "delete from TMEMO where F_INDEX = ?;");
    return Report(bSuccess, st.Bind(nMemoSequence).Run());
}

// Hands the memos of one contact over to another: the old kind and id select the rows, the new
// kind, id and name overwrite them. Text, number and date stay as they were.
bool CDBVisitor::UpdateMemoInfoByLMTypeAndLMId(BSTR bstrOAInternalID, LONG nOrgServerID,
    emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID,
    BSTR bstrNewLMName)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TMEMO SET F_LMTYPE=?,F_LMID=?,F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGID=? and F_LMTYPE=? and "
        "F_LMID=?;");
    // The new values are bound first because the SET placeholders come before those of the WHERE
    // clause.
    st.Bind(eNewLinkmanType, nNewLMServerID, bstrNewLMName, bstrOAInternalID, nOrgServerID, eOldLinkmanType,
        nOldLMServerID);
    return st.Run();
}

// Works like UpdateMemoInfoByLMTypeAndLMId, but moves only the memos stored with the given number;
// the old contact's memos under other numbers stay with it.
bool CDBVisitor::UpdateMemoInfoByLMTypeAndPhone(BSTR bstrOAInternalID, LONG nOrgServerID,
    emLinkmanType eOldLinkmanType, LONG nOldLMServerID, emLinkmanType eNewLinkmanType, LONG nNewLMServerID,
    BSTR bstrNewLMName, BSTR bstrPhoneNumber)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || nOrgServerID < 0 || !bstrPhoneNumber || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TMEMO SET F_LMTYPE=?,F_LMID=?,F_LMNAME=? WHERE F_OAINTERNALID=? and F_ORGID=? and F_LMTYPE=? and "
        "F_LMID=? and (F_PHONENUMBER=? or F_PHONENUMBER=? or F_PHONENUMBER=?);");
    st.Bind(eNewLinkmanType, nNewLMServerID, bstrNewLMName, bstrOAInternalID, nOrgServerID, eOldLinkmanType,
        nOldLMServerID, bstrPhoneNumber, bstrPhoneNumber, bstrPhoneNumber);
    return st.Run();
}

// With a sequence of 1 or more, the row must also belong to the account. Without one, the session,
// organisation, contact id, name and date must all match, and the account is not compared.
bool CDBVisitor::IsMemoExist(LONG nMemoSequence, BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
    LONG nLMServerID, BSTR bstrLMName, BSTR bstrDateTime, LONG* bIsExist)
{
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return Report(bIsExist, false); // an unreadable store never answers "exists"
    int32_t n = nMemoSequence >= 1
        ? m_store.QueryCount("select count(*) from TMEMO where F_OAINTERNALID = ? and F_INDEX = ?;", bstrOAInternalID,
              nMemoSequence)
        : m_store.QueryCount("select count(*) from TMEMO where F_SESSIONID = ? and F_ORGID = ? and F_LMID = ? and "
                             "F_LMNAME = ? and F_ADDDATETIME = ?;",
              nSessionID, nOrgServerID, nLMServerID, bstrLMName, bstrDateTime);
    return Report(bIsExist, n != 0);
}

bool CDBVisitor::GetMemoSequenceByMemoTextAndAddDateTime(BSTR bstrOAInternalID, BSTR bstrMemoText,
    BSTR bstrDateTime, LONG* pMemoSequence)
{
    SetOut(pMemoSequence, 0);
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !bstrMemoText || !bstrDateTime || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select F_INDEX from TMEMO where F_OAINTERNALID=? and F_MEMOTEXT = ? and F_ADDDATETIME = ?;");
    // The text gets the same quote replacement as on storing, or a memo holding a single quote
    // would never match: it's is stored, and so looked up, as it"s.
    st.Bind(bstrOAInternalID, QuotesToDoubleQuotes(ArgText(bstrMemoText)), bstrDateTime);
    if (!st.Step())
        return false;
    SetOut(pMemoSequence, st.Int(0));
    return true;
}

// Chooses one condition, then runs it twice: once to count the rows and size the block, once to
// fill it. The store lock is held across both runs.
bool CDBVisitor::GetMemoInfoByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
    emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, tagMemoInfoArray* pArray)
{
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !pArray || !m_store.EnsureConnection())
        return false;
    // The memos of a call (in every account), or of a contact by kind.
    const char* condition;
    // Keeps the values beside the condition they belong to, so that both statements are bound
    // alike. The lambdas capture the parameters by reference and are called only within this
    // method.
    std::function<void(Statement&)> bind;
    // A session id above 0 takes precedence, and the kind and contact arguments are then ignored.
    if (nSessionID > 0) {
        condition = " where F_SESSIONID = ?;";
        bind = [&](Statement& st) { st.Bind(nSessionID); };
    } else if (eLinkmanType == eLinkmanType_Stranger || eLinkmanType == eLinkmanType_Other) {
        // The number is compared with the name too.
        condition = " where F_OAINTERNALID = ? and F_ORGID = ? and F_LMTYPE = ? and (F_LMNAME=? or F_PHONENUMBER=?);";
        // The contact id plays no part for these two kinds; the number alone identifies the
        // contact.
        bind = [&](Statement& st) {
            st.Bind(bstrOAInternalID, nOrgServerID, eLinkmanType, bstrPhoneNumber, bstrPhoneNumber);
        };
    } else if (eLinkmanType == eLinkmanType_Register || eLinkmanType == eLinkmanType_Normal
               || eLinkmanType == eLinkmanType_Self) {
        condition = " where F_OAINTERNALID = ? and F_ORGID = ? and F_LMTYPE = ? and F_LMID = ?;";
        bind = [&](Statement& st) { st.Bind(bstrOAInternalID, nOrgServerID, eLinkmanType, nLMServerID); };
    } else {
        return false;
    }
    int32_t n;
    {
        Statement count(m_store, std::string("select count(*) from TMEMO") + condition);
        bind(count);
        n = count.Step() ? count.Int(0) : 0;
    }
    Statement rows(m_store, std::string("select " MEMO_COLUMNS " from TMEMO") + condition);
    bind(rows);
    // The first step comes before the allocation, so an empty result leaves no block to free. The
    // loop below therefore reads a row before it steps again.
    if (!rows.Step())
        return false;
    auto* records = AllocRecords<tagMemoInfo>(n);
    pArray->nCount = records ? n : 0;
    if (!records)
        return false;
    int32_t read = 0;
    // The count bounds the loop, so rows that another connection adds after counting cannot
    // overrun the block. Fields that are not read here stay zero from AllocRecords.
    do {
        tagMemoInfo& m = records[read++];
        m.nMemoSequence = rows.Int(0);
        m.nSessionID = rows.Int64(1);
        m.nOrgServerID = rows.Int(2);
        m.nLMServerID = rows.Int(3);
        m.eLinkmanType = emLinkmanType(rows.Int(4));
        m.eMemoType = emMemoType(rows.Int(5));
        m.pLinkmanName = rows.TaskText(6);
        m.pPhoneNumber = rows.TaskText(7);
        m.pMemoText = rows.TaskText(8);
        m.pDateTime = rows.TaskText(9);
    } while (read < n && rows.Step());
    // Fewer rows than counted may arrive: with 5 counted and 3 read, the block shrinks to 3
    // records. If shrinking fails the larger block is kept, and the count below still says 3.
    pArray->pMemoInfo = ShrinkRecords(records, read);
    pArray->nCount = read;
    return true;
}

// Uses conditions of its own, which differ from those of GetMemoInfoByIDAndTyep for strangers and
// for the Other kind, so this count must not be used to size that method's result.
bool CDBVisitor::GetMemoCountByIDAndTyep(BSTR bstrOAInternalID, int64_t nSessionID, LONG nOrgServerID,
    emLinkmanType eLinkmanType, LONG nLMServerID, BSTR bstrPhoneNumber, LONG* pMemoCount)
{
    SetOut(pMemoCount, 0);
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !m_store.EnsureConnection())
        return false;
    int32_t n;
    if (nSessionID > 0) {
        n = m_store.QueryCount("select count(*) from TMEMO where F_SESSIONID = ?;", nSessionID);
    } else if (eLinkmanType == eLinkmanType_Other) {
        // Tested ahead of the range below, so this kind is always matched by contact id and number
        // together.
        n = m_store.QueryCount("select count(*) from TMEMO where F_OAINTERNALID = ? and F_ORGID = ? and F_LMTYPE = ? "
                               "and F_LMID = ? and F_PHONENUMBER=?;",
            bstrOAInternalID, nOrgServerID, int32_t(eLinkmanType_Other), nLMServerID, bstrPhoneNumber);
    } else if (eLinkmanType >= eLinkmanType_Stranger && eLinkmanType <= eLinkmanType_Self) {
        // The range relies on the numeric order of the enum: a kind added between Stranger and
        // Self would be accepted here without further change.
        n = m_store.QueryCount("select count(*) from TMEMO where F_OAINTERNALID = ? and F_ORGID = ? and F_LMTYPE = ? "
                               "and F_LMID = ?;",
            bstrOAInternalID, nOrgServerID, eLinkmanType, nLMServerID);
    } else {
        return false;
    }
    // A count of 0 is still a success, whereas GetMemoInfoByIDAndTyep returns false when no memo
    // matches.
    SetOut(pMemoCount, n);
    return true;
}

} // namespace vl::database
