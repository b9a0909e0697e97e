// Group messages (TMSMESSAGE): one row per recipient of a group send, each recipient's
// message copied into the short-message table.
#include "db_visitor.h"
#include "schema.h"
#include "visitor_common.h"

#include <algorithm>
#include <vector>

namespace vl::database {

namespace {

// Hands texts out as a tagStrArray (one task-allocator block of task-allocator strings).
bool HandOut(const std::vector<std::wstring>& texts, tagStrArray* out)
{
    out->nCount = 0;
    if (texts.empty())
        return false;
    auto* block = AllocRecords<LPWSTR>(int32_t(texts.size()));
    if (!block)
        return false;
    for (size_t i = 0; i < texts.size(); ++i)
        block[i] = CopyToTaskMem(texts[i]);
    out->pstrArray = block;
    out->nCount = int32_t(texts.size());
    return true;
}

// The first column of every row, each text once, in the order of its first row.
bool ReadDistinct(Statement& st, tagStrArray* out)
{
    std::vector<std::wstring> texts;
    while (st.Step()) {
        std::wstring text = st.Text(0);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(std::move(text));
    }
    return HandOut(texts, out);
}

// The recipient rows of a send; 0 without an account or a talking id.
int32_t RecipientCount(SqliteStoreHelper& store, BSTR account, BSTR talkingId)
{
    if (IsEmpty(account) || IsEmpty(talkingId))
        return 0;
    return store.QueryCount(
        "select count(*) as RowCount from TMSMESSAGE where F_OAINTERNALID=? and F_TALKINGID=?;", account, talkingId);
}

} // namespace

bool CDBVisitor::MSM_CreateTable()
{
    auto lock = m_store.Lock();
    return lock && m_store.ExecAnsi(schema::kTMsMessage);
}

// The recipient row first, then, only when it was stored, the recipient's message through the
// short-message insert; a failed copy leaves the recipient row. Both go to the file in one
// commit: a group send writes a hundred of these one after the other, and each commit waits
// on the disk. Inside a caller's transaction they are simply part of it.
bool CDBVisitor::MSM_AddRecord(const tagComMoreSMessage* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    const bool own = !m_store.InTransactionOnThisThread() && m_store.ExecAnsi("begin;");
    bool stored = false;
    {
        Statement st(m_store,
            "insert into TMSMESSAGE(F_OAINTERNALID, F_SESSIONID,F_MESSAGEID, F_TALKINGID, F_NAME, F_PHONENUMBER, "
            "F_RESULT)values(?,?,?,?, ?, ?, ?);");
        st.Bind(p->pOAInternalID, p->pSessionID, p->pMessageId, p->pTalkingID,
            QuotesToDoubleQuotes(ArgText(p->pName)), p->pPhoneNumber, p->pResult);
        stored = st.Run();
    }
    if (stored && p->pSMessageNode)
        InsertSMessage(*p->pSMessageNode);
    // A commit that cannot finish (another connection holds the file) takes the row back and
    // leaves no transaction open on the shared connection; the caller sees no row.
    if (own && !m_store.ExecAnsi("commit;")) {
        m_store.ExecAnsi("rollback;");
        stored = false;
    }
    return stored;
}

bool CDBVisitor::MSM_GetTalkingIdByMessageId(BSTR bOAInternalId, BSTR bMessageId, BSTR* pbTalkingId)
{
    std::wstring talkingId;
    bool found = false;
    {
        auto lock = m_store.Lock();
        if (lock && !IsEmpty(bOAInternalId) && !IsEmpty(bMessageId) && m_store.EnsureConnection()) {
            Statement st(m_store, "select F_TALKINGID from TMSMESSAGE where  F_OAINTERNALID=? and F_MESSAGEID=?;");
            if (st.Bind(bOAInternalId, bMessageId).Step()) {
                talkingId = st.Text(0);
                found = true;
            }
        }
    }
    // Always a text, empty when nothing was found.
    if (pbTalkingId)
        *pbTalkingId = SysAllocStringLen(talkingId.data(), UINT(talkingId.size()));
    return found;
}

bool CDBVisitor::MSM_GetMoreSMessageRecordNumByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, int32_t* nCount)
{
    if (nCount)
        *nCount = 0;
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bTalkingId) || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select count(*) from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=?;");
    if (!st.Bind(bOAInternalId, bTalkingId).Step())
        return false;
    if (nCount)
        *nCount = st.Int(0);
    return true;
}

bool CDBVisitor::MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType eFType, BSTR bOAInternalId, BSTR bTalkingId,
    tagStrArray* pMessageArray)
{
    if (!pMessageArray)
        return false;
    pMessageArray->nCount = 0;
    auto lock = m_store.Lock();
    int32_t n = lock ? RecipientCount(m_store, bOAInternalId, bTalkingId) : 0;
    if (n < 1)
        return false;
    const char* sql = eFType == eGetMSMMsgID
        ? "select F_MESSAGEID from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=?;"
        : eFType == eGetMSMName ? "select F_NAME from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=?;"
                                : nullptr;
    if (!sql)
        return false;
    Statement st(m_store, sql);
    st.Bind(bOAInternalId, bTalkingId);
    std::vector<std::wstring> texts; // duplicates are kept
    while (int32_t(texts.size()) < n && st.Step())
        texts.push_back(st.Text(0));
    return HandOut(texts, pMessageArray);
}

bool CDBVisitor::MSM_GetAllTalking(BSTR bOAInternalId, BSTR bSessionID, tagStrArray* pTalkingIdArray)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bSessionID) || !pTalkingIdArray)
        return false;
    pTalkingIdArray->nCount = 0;
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select F_TALKINGID from TMSMESSAGE where  F_OAINTERNALID=? and F_SESSIONID=?;");
    st.Bind(bOAInternalId, bSessionID);
    return ReadDistinct(st, pTalkingIdArray);
}

bool CDBVisitor::MSM_GetAllMessageIdbyTalking(BSTR bOAInternalId, BSTR bTalkingId, BSTR bPhoneNum,
    tagStrArray* pMessageIdArray)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bTalkingId) || !pMessageIdArray)
        return false;
    pMessageIdArray->nCount = 0;
    if (!m_store.EnsureConnection())
        return false;
    bool byNumber = !IsEmpty(bPhoneNum);
    Statement st(m_store,
        byNumber ? "select F_MESSAGEID from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=? and F_PHONENUMBER=?;"
                 : "select F_MESSAGEID from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=?;");
    st.Bind(bOAInternalId, bTalkingId);
    if (byNumber)
        st.Bind(bPhoneNum);
    return ReadDistinct(st, pMessageIdArray);
}

bool CDBVisitor::MSM_GetAllNameByTalkingId(BSTR bOAInternalId, BSTR bTalkingId, tagStrArray* pNameArray,
    tagStrArray* pPhoneNumberArray, LONG* bSuccess)
{
    SetOut(bSuccess, 0);
    if (!pNameArray || !pPhoneNumberArray)
        return false;
    pNameArray->nCount = 0;
    pPhoneNumberArray->nCount = 0;
    auto lock = m_store.Lock();
    int32_t n = lock ? RecipientCount(m_store, bOAInternalId, bTalkingId) : 0;
    if (n < 1)
        return false;
    Statement st(m_store, "select F_NAME, F_PHONENUMBER from TMSMESSAGE where  F_OAINTERNALID=? and F_TALKINGID=?;");
    st.Bind(bOAInternalId, bTalkingId);
    std::vector<std::wstring> names, numbers;
    while (int32_t(names.size()) < n && st.Step()) {
        names.push_back(st.Text(0));
        numbers.push_back(st.Text(1));
    }
    if (!HandOut(names, pNameArray))
        return false;
    if (!HandOut(numbers, pPhoneNumberArray)) {
        FreeStrArray(*pNameArray);
        return false;
    }
    SetOut(bSuccess, pNameArray->nCount);
    return true;
}

bool CDBVisitor::MSM_GetAllMoreSMRecordListWhereRepeatLeave(BSTR bOAInternalId, BSTR bSessionID, BSTR bTalkingId,
    tagComMoreSMessage* p)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bSessionID) || !p)
        return false;
    p->nCount = 0;
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select F_OAINTERNALID, F_SESSIONID, F_MESSAGEID, F_TALKINGID, F_NAME ,F_PHONENUMBER, F_RESULT from "
        "TMSMESSAGE where  F_OAINTERNALID=? and F_SESSIONID=? and F_TALKINGID=?;");
    if (!st.Bind(bOAInternalId, bSessionID, bTalkingId).Step())
        return false;
    p->pOAInternalID = st.TaskText(0);
    p->pSessionID = st.TaskText(1);
    p->pMessageId = st.TaskText(2);
    p->pTalkingID = st.TaskText(3);
    p->pName = st.TaskText(4);
    p->pPhoneNumber = st.TaskText(5);
    p->pResult = st.TaskText(6);
    // The recipient's message, zero-filled when the short-message table has no copy.
    p->pSMessageNode = AllocRecords<tagComSMessage>(1);
    if (p->pSMessageNode)
        FillSMessageByMessageId(st.Text(2), p->pSMessageNode);
    p->nCount = 1;
    return true;
}

bool CDBVisitor::MSM_SaveMoreSMessageIdResult(BSTR bOAInternalId, BSTR bTalkingId, BSTR bResult, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bTalkingId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "UPDATE TMSMESSAGE SET F_RESULT=? WHERE F_OAINTERNALID=? and F_TALKINGID=?;");
    return Report(bSuccess, st.Bind(bResult, bOAInternalId, bTalkingId).Run());
}

// The second argument is matched against the talking id: all recipient rows of that send go;
// the message copies stay.
bool CDBVisitor::MSM_DeleteMoreSMessageRecordByTalkingID(BSTR bOAInternalId, BSTR bSessionID, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bSessionID) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "delete from TMSMESSAGE where F_OAINTERNALID=? and F_TALKINGID=?;");
    return Report(bSuccess, st.Bind(bOAInternalId, bSessionID).Run());
}

} // namespace vl::database
