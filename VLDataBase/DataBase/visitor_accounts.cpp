// Accounts that signed in on this computer (TLADETAIL) and their settings (TLACONFIGURE).
#include "db_visitor.h"
#include "visitor_common.h"

#include <cwchar>

namespace vl::database {

namespace {

// A whole decimal number with an optional sign; false for anything else.
bool ParseDecimal(std::wstring_view text, LONG& value)
{
    if (text.empty())
        return false;
    bool negative = false;
    if (text.front() == L'-' || text.front() == L'+') {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    // A lone "-" or "+" is refused here; without this test the loop would run zero times and yield
    // 0.
    if (text.empty())
        return false;
    int64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        v = v * 10 + (c - L'0');
        // Testing after each digit keeps v far below the int64 limit however long the text is. The
        // bound is one above INT32_MAX because the sign is applied later: "-2147483648" has to get
        // through with v at 2147483648.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    // Settles the one value the loop let through: 2147483648 without a minus is refused, with a
    // minus it is exactly INT32_MIN. On refusal value keeps what it held.
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = LONG(v);
    return true;
}

} // namespace

// The values are bound in the order of the column list, so a column added to the text needs its
// value at the same place in Bind. Null texts are stored as empty ones.
bool CDBVisitor::AddAccountInfo(const tagAccountInfo* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TLADETAIL(F_OAINTERNALID,F_LOGINACCONT,F_QZID,F_REGISTEREMAIL,F_REGISTEPHONE,F_PASSWORD,"
        "F_REMEMBERPASSWORD,F_AUTOLOGIN,F_LASTORGSERVERID,F_LASTLOGINDATETIME) values(?,?,?,?,?,?,?,?,?,?);");
    st.Bind(p->pOAInternalID, p->pLoginAccount, p->pQZID, p->pRegEmail, p->pRegPhone, p->pPassword,
        p->nRememberPassword, p->nAutoLogin, p->lLastOrgServerID, p->pLastDateTime);
    return st.Run();
}

// Hands out one record block whose texts are separate task-allocator copies, so both the block and
// its texts pass to the caller. An empty table gives false and leaves pArray as it was.
bool CDBVisitor::GetAllAccountInfo(tagAccountInfoArray* pArray)
{
    auto lock = m_store.Lock();
    if (!lock || !pArray || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select F_OAINTERNALID,F_LOGINACCONT,F_QZID,F_REGISTEREMAIL,F_REGISTEPHONE,F_PASSWORD,F_REMEMBERPASSWORD,"
        "F_AUTOLOGIN,F_LASTORGSERVERID,F_LASTLOGINDATETIME from TLADETAIL order by F_LASTLOGINDATETIME desc;");
    // The first step comes before the count and the allocation, so without a row there is nothing
    // to free. The loop below is a do-while because this row is already loaded.
    if (!st.Step())
        return false;
    // Runs while the select stands on its first row. The store lock is held over both, so no other
    // thread's table routine can add or delete accounts between the count and the reading.
    int32_t n = m_store.QueryCount("select count(*) from TLADETAIL");
    auto* records = AllocRecords<tagAccountInfo>(n);
    if (!records)
        return false;
    int32_t filled = 0;
    do {
        tagAccountInfo& a = records[filled++];
        a.pOAInternalID = st.TaskText(0);
        a.pLoginAccount = st.TaskText(1);
        a.pQZID = st.TaskText(2);
        a.pRegEmail = st.TaskText(3);
        a.pRegPhone = st.TaskText(4);
        a.pPassword = st.TaskText(5);
        a.nRememberPassword = st.Int(6);
        a.nAutoLogin = st.Int(7);
        a.lLastOrgServerID = st.Int(8);
        a.pLastDateTime = st.TaskText(9);
    } while (filled < n && st.Step());
    pArray->nCount = n;
    pArray->pAccountInfo = records;
    return true;
}

// The flag is cleared before the first test, so a failed call reads as "not there". No
// EnsureConnection is needed because QueryCount opens the connection itself; a failing query also
// counts as 0.
bool CDBVisitor::IsAccountExist(BSTR bstrOAInternalID, LONG* pIsExist)
{
    SetOut(pIsExist, 0);
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bstrOAInternalID))
        return false;
    bool exists = m_store.QueryCount("select count(*) from TLADETAIL where F_OAINTERNALID=?;", bstrOAInternalID) >= 1;
    SetOut(pIsExist, exists ? 1 : 0);
    return exists;
}

// Overwrites the whole row of the account, so p must carry the values that are to stay as well.
// The id stands last in the text and is therefore bound last. An account without a row still gives
// true, since SQLite reports no error for an update that matches nothing.
bool CDBVisitor::ModifyAccountInfo(const tagAccountInfo* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TLADETAIL SET F_LOGINACCONT=?,F_QZID=?,F_REGISTEREMAIL=?,F_REGISTEPHONE=?,F_PASSWORD=?,"
        "F_REMEMBERPASSWORD=?,F_AUTOLOGIN=?,F_LASTORGSERVERID=?,F_LASTLOGINDATETIME=? WHERE F_OAINTERNALID=?;");
    st.Bind(p->pLoginAccount, p->pQZID, p->pRegEmail, p->pRegPhone, p->pPassword, p->nRememberPassword,
        p->nAutoLogin, p->lLastOrgServerID, p->pLastDateTime, p->pOAInternalID);
    return st.Run();
}

// The arguments are taken in the order the interface declares them: the account, then the
// organisation id as a decimal text.
bool CDBVisitor::UpdateLastLoginOrgID(BSTR bstrOAInternalID, BSTR bstrOrgID)
{
    LONG orgId = 0;
    auto lock = m_store.Lock();
    // The organisation text is parsed before any statement is made: "12" is written as 12, while
    // "12a" or a null text fails and leaves the row alone.
    if (!lock || IsEmpty(bstrOAInternalID) || !ParseDecimal(ArgText(bstrOrgID), orgId) || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "UPDATE TLADETAIL SET F_LASTORGSERVERID=? WHERE F_OAINTERNALID=?;");
    st.Bind(orgId, bstrOAInternalID);
    return st.Run();
}

bool CDBVisitor::ModifyAutoLoginFlag(BSTR bstrOAInternalID, LONG nAutoLoginFlag)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bstrOAInternalID) || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "UPDATE TLADETAIL SET F_AUTOLOGIN=? WHERE F_OAINTERNALID=?;");
    st.Bind(nAutoLoginFlag, bstrOAInternalID);
    return st.Run();
}

bool CDBVisitor::AddAccountConfig(const tagAccountConfig* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TLACONFIGURE(F_OAINTERNALID,F_SMSENDMODE,F_SMMESSAGEMODE,F_PERSONALAREACODE,F_CHCALLMODE) "
        "values(?,?,?,?,?);");
    st.Bind(p->pOAInternalID, p->nSMSendMode, p->nSMMsgMode, p->pAreaCode, p->nChangeCallMode);
    return st.Run();
}

// Fills p only once a row is found; on false it is unchanged. The two texts put into p are new
// task-allocator copies that pass to the caller.
bool CDBVisitor::GetAccountConfig(BSTR bstrOAInternalID, tagAccountConfig* p)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bstrOAInternalID) || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select F_SMSENDMODE,F_SMMESSAGEMODE,F_PERSONALAREACODE,F_CHCALLMODE from TLACONFIGURE where F_OAINTERNALID=?;");
    st.Bind(bstrOAInternalID);
    if (!st.Step())
        return false;
    // The select does not fetch the id, so it is copied from the argument that found the row.
    p->pOAInternalID = CopyToTaskMem(ArgText(bstrOAInternalID));
    p->nSMSendMode = st.Int(0);
    p->nSMMsgMode = st.Int(1);
    p->pAreaCode = st.TaskText(2);
    p->nChangeCallMode = st.Int(3);
    return true;
}

// Works like IsAccountExist, on the settings table: flag and return value agree, and a failure
// reads as "not there".
bool CDBVisitor::IsAccountConfigExist(BSTR bstrOAInternalID, LONG* bIsExist)
{
    SetOut(bIsExist, 0);
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bstrOAInternalID))
        return false;
    bool exists =
        m_store.QueryCount("select count(*) from TLACONFIGURE where F_OAINTERNALID=?;", bstrOAInternalID) >= 1;
    SetOut(bIsExist, exists ? 1 : 0);
    return exists;
}

// The setting writer: -1 marks a mode as not given and a null text the area code; the first
// value given is written.
bool CDBVisitor::WriteSetting(std::wstring_view account, const tagAccountConfig& v)
{
    auto lock = m_store.Lock();
    if (!lock || account.empty() || !m_store.EnsureConnection())
        return false;
    // At most one column is written per call, tested in the order send mode, message mode, area
    // code, call mode. With send mode 2 and an area code both given, only the send mode is stored.
    if (v.nSMSendMode != -1) {
        Statement st(m_store, "UPDATE TLACONFIGURE SET F_SMSENDMODE=? WHERE F_OAINTERNALID=?");
        return st.Bind(v.nSMSendMode, account).Run();
    }
    if (v.nSMMsgMode != -1) {
        Statement st(m_store, "UPDATE TLACONFIGURE SET F_SMMESSAGEMODE=? WHERE F_OAINTERNALID=?");
        return st.Bind(v.nSMMsgMode, account).Run();
    }
    // Only a null pointer means "not given"; an empty text is a value and clears the stored area
    // code.
    if (v.pAreaCode) {
        Statement st(m_store, "UPDATE TLACONFIGURE SET F_PERSONALAREACODE=? WHERE F_OAINTERNALID=?");
        return st.Bind(std::wstring_view(v.pAreaCode), account).Run();
    }
    if (v.nChangeCallMode != -1) {
        Statement st(m_store, "UPDATE TLACONFIGURE SET F_CHCALLMODE=? WHERE F_OAINTERNALID=?");
        return st.Bind(v.nChangeCallMode, account).Run();
    }
    return true; // nothing given: nothing to change
}

namespace {
// The modes need -1 because the zeroes of the initialiser would count as given: WriteSetting would
// then stop at the send mode and write 0. The area code stays null, its own mark for "not given".
tagAccountConfig NothingGiven()
{
    tagAccountConfig v {};
    v.nSMSendMode = -1;
    v.nSMMsgMode = -1;
    v.nChangeCallMode = -1;
    return v;
}
} // namespace

// Sets one field and leaves the choice of column to WriteSetting. A mode of -1 looks like "not
// given", so it writes nothing and returns true. A null account becomes an empty text and fails.
bool CDBVisitor::UpdateSMSendMode(BSTR bstrOAInternalID, LONG nMode)
{
    tagAccountConfig v = NothingGiven();
    v.nSMSendMode = nMode;
    return WriteSetting(ArgText(bstrOAInternalID), v);
}

bool CDBVisitor::UpdateSMMsgMode(BSTR bstrOAInternalID, LONG nMode)
{
    tagAccountConfig v = NothingGiven();
    v.nSMMsgMode = nMode;
    return WriteSetting(ArgText(bstrOAInternalID), v);
}

// A null area code changes nothing and returns true, an empty one is stored.
bool CDBVisitor::UpdateAccountAreaCode(BSTR bstrOAInternalID, BSTR bstrAreaCode)
{
    tagAccountConfig v = NothingGiven();
    v.pAreaCode = bstrAreaCode;
    return WriteSetting(ArgText(bstrOAInternalID), v);
}

// The call mode is tested last in WriteSetting, so it is reached only because the other three
// fields are marked as not given.
bool CDBVisitor::UpdateChangeCallMode(BSTR bstrOAInternalID, LONG nMode)
{
    tagAccountConfig v = NothingGiven();
    v.nChangeCallMode = nMode;
    return WriteSetting(ArgText(bstrOAInternalID), v);
}

} // namespace vl::database
