// The short-message table: creation, insert, changes by message id, moves between
// correspondents, deletes and single look-ups. Every routine holds the store lock.
#include "db_visitor.h"
#include "schema.h"
#include "visitor_common.h"

namespace vl::database {

bool CDBVisitor::SM_CreateTable()
{
    // On an existing table SQLite refuses the text and nothing changes.
    auto lock = m_store.Lock();
    return lock && m_store.ExecAnsi(schema::kTSMessage);
}

// Does not lock; SM_AddRecord does so before calling. It looks for no duplicate, in contrast to
// SM_AddReceivedRecord.
bool CDBVisitor::InsertSMessage(const tagComSMessage& m)
{
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TSMESSAGE(F_OAINTERNALID,F_MESSAGETYPE,F_IOFLAG,F_MESSAGEID,F_ORGSERVERID,F_LMSERVERID,F_BILLID,"
        "F_PHONENUMBER,F_CONTENT,F_LDATETIME,F_SDATETIME,F_FIXEDDATETIME,F_STATUSFLAG,F_READ)"
        "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Fourteen values for fourteen columns, in the same order. The number is normalised on the way
    // in, so later comparisons with F_PHONENUMBER meet the normalised form.
    st.Bind(m.pOAInternalID, m.nMessageType, m.bIOFlag, m.pMessageId, m.lOrgServerId, m.lLMServerId, m.lBillOrgId,
        NormaliseSMessageNumber(ArgText(m.pPhoneNumber)), m.pMessageContent, m.pLocal, m.pServer, m.pSetTimer,
        m.nStatusFlag, m.bIsReadFlag);
    return st.Run();
}

bool CDBVisitor::SM_AddRecord(const tagComSMessage* pMessageNode)
{
    auto lock = m_store.Lock();
    return lock && pMessageNode && InsertSMessage(*pMessageNode);
}

// Stores a received message at most once per account and key. A message already present gives true
// with bAdded reported as false, so the return value alone does not tell whether a row was
// written.
bool CDBVisitor::SM_AddReceivedRecord(const tagComSMessage* pMessageNode, LONGLONG llMKeyId, LONG* bAdded)
{
    // Reported up front because the early returns below, including the one for a known message, do
    // not touch bAdded again.
    Report(bAdded, false);
    auto lock = m_store.Lock();
    if (!lock || !pMessageNode || IsEmpty(pMessageNode->pOAInternalID) || IsEmpty(pMessageNode->pMessageId)
        || !m_store.EnsureConnection() || !m_store.UpgradeSMessageKey())
        return false;
    std::wstring owner(ArgText(pMessageNode->pOAInternalID));
    {
        // The check and the insert run under one hold of the lock, so two threads bringing the
        // same key cannot both find it missing. The inner scope ends this statement before the
        // insert begins.
        Statement known(m_store, "select count(*) from TSMESSAGE where F_OAINTERNALID=? and F_MKEYID=?;");
        if (!known.Bind(owner, int64_t(llMKeyId)).Step())
            return false;
        if (known.Int(0) > 0)
            return true;
    }
    // The row and its key in one statement: a key is never left without its row.
    const tagComSMessage& m = *pMessageNode;
    Statement st(m_store,
        "insert into TSMESSAGE(F_OAINTERNALID,F_MESSAGETYPE,F_IOFLAG,F_MESSAGEID,F_ORGSERVERID,F_LMSERVERID,F_BILLID,"
        "F_PHONENUMBER,F_CONTENT,F_LDATETIME,F_SDATETIME,F_FIXEDDATETIME,F_STATUSFLAG,F_READ,F_MKEYID)"
        "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The same order as in InsertSMessage with the key added at the end; a new column has to be
    // added in both places.
    st.Bind(m.pOAInternalID, m.nMessageType, m.bIOFlag, m.pMessageId, m.lOrgServerId, m.lLMServerId, m.lBillOrgId,
        NormaliseSMessageNumber(ArgText(m.pPhoneNumber)), m.pMessageContent, m.pLocal, m.pServer, m.pSetTimer,
        m.nStatusFlag, m.bIsReadFlag, int64_t(llMKeyId));
    return Report(bAdded, st.Run());
}

bool CDBVisitor::SM_GetRecordByMKeyId(BSTR bOAInternalId, LONGLONG llMKeyId, tagComSMessage* SMMessage,
    LONG* bSuccess)
{
    auto lock = m_store.Lock();
    // The key upgrade has to come before the query, because the query names F_MKEYID.
    if (!lock || IsEmpty(bOAInternalId) || !SMMessage || !m_store.EnsureConnection()
        || !m_store.UpgradeSMessageKey())
        return Report(bSuccess, false);
    Statement st(m_store, "select * from TSMESSAGE where F_OAINTERNALID=? and F_MKEYID=?;");
    if (!st.Bind(bOAInternalId, int64_t(llMKeyId)).Step())
        return Report(bSuccess, false);
    ReadSMessageRow(st, *SMMessage);
    return Report(bSuccess, true);
}

// Despite the name only the status flag is written; the server time is changed by
// SM_UpdateRecordSendTimer. Negative states are refused, but the message id is not checked for
// being empty.
bool CDBVisitor::SM_SetRecordStatusAndTimerBySMRequest(int32_t nSMessageStatus, BSTR bMessageId, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || nSMessageStatus < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "UPDATE TSMESSAGE SET F_STATUSFLAG=? WHERE F_MESSAGEID=?;");
    return Report(bSuccess, st.Bind(nSMessageStatus, bMessageId).Run());
}

// Rejects a negative read state and leaves the id unchecked. SM_UpdateRecordReadStatusByMessageId
// runs the same update with the opposite checks: it demands an id and takes any read value.
bool CDBVisitor::SM_SetRecordReadByMessageId(int32_t nReadStatus, BSTR bMessageId, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || nReadStatus < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "UPDATE TSMESSAGE SET F_READ=? WHERE F_MESSAGEID=?;");
    return Report(bSuccess, st.Bind(nReadStatus, bMessageId).Run());
}

bool CDBVisitor::SM_UpdateRecordReadStatusByMessageId(BSTR bMessageId, int32_t nReadType, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "UPDATE TSMESSAGE SET F_READ=? WHERE F_MESSAGEID=?;");
    return Report(bSuccess, st.Bind(nReadType, bMessageId).Run());
}

bool CDBVisitor::SM_UpdateRecordSendTimer(BSTR bMessageId, BSTR bSMServerDT, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "UPDATE TSMESSAGE SET F_SDATETIME=? WHERE F_MESSAGEID=?;");
    // The time is stored as the text given; nothing here checks its format.
    return Report(bSuccess, st.Bind(bSMServerDT, bMessageId).Run());
}

// Sets the type and F_LMSERVERID of one account's message and leaves its F_ORGSERVERID as it is.
// The account is part of the condition here, unlike in the updates above that go by message id
// alone.
bool CDBVisitor::SM_UpdateOtherMsgToLMMsg(BSTR bOAInternalId, LONG nMessageType, LONG LMServerId, BSTR bMessageId)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "UPDATE TSMESSAGE SET F_MESSAGETYPE=?,F_LMSERVERID=? WHERE F_OAINTERNALID=? and F_MESSAGEID=?;");
    return st.Bind(nMessageType, LMServerId, bOAInternalId, bMessageId).Run();
}

bool CDBVisitor::SM_UpdateLMMsgRecordToOtherMsg(BSTR bOAInternalId, LONG lLMId, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store,
        "UPDATE TSMESSAGE SET F_MESSAGETYPE=?,F_ORGSERVERID=?,F_LMSERVERID=? WHERE F_OAINTERNALID=? and "
        "F_LMSERVERID=?;");
    // The rows change to type 2 and lose both server ids. Afterwards lLMId no longer finds them,
    // so this call cannot be reversed by that id.
    return Report(bSuccess, st.Bind(int32_t(2), int32_t(0), int32_t(0), bOAInternalId, lLMId).Run());
}

// Turns rows of type 0 into type 1 and swaps the local id held in F_LMSERVERID for the server's.
// With local id 7 and server id 900, a row of type 0 with 7 becomes type 1 with 900.
bool CDBVisitor::SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMLocalId, LONG lLMServerId, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || lLMLocalId < 0 || lLMServerId <= 0
        || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store,
        "UPDATE TSMESSAGE SET F_MESSAGETYPE=?,F_ORGSERVERID=?,F_LMSERVERID=? WHERE F_OAINTERNALID=? and "
        "F_LMSERVERID=? and F_MESSAGETYPE=?;");
    // The last value restricts the update to type 0. Without it a row of type 1 whose server id
    // happens to equal the local id would be moved too.
    st.Bind(int32_t(1), lOrgServerId, lLMServerId, bOAInternalId, lLMLocalId, int32_t(0));
    return Report(bSuccess, st.Run());
}

bool CDBVisitor::SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(BSTR bOAInternalId, LONG lOrgServerId,
    LONG lLMServerId, const tagComPhoneInfoNode* pPhoneItem, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || lLMServerId <= 0 || !pPhoneItem
        || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    std::wstring_view full = ArgText(pPhoneItem->pPhoneFullDescriptionWithoutFlag);
    // One leading "86" is cut off. For "8655501" the statement looks for "8655501" and "55501";
    // for "55501" it looks for "55501" and, through the joined text, "8655501". Either spelling
    // thus finds rows stored in the other.
    std::wstring_view shortNumber = full.starts_with(L"86") ? full.substr(2) : full;
    // The brackets around the phone conditions are needed: "and" binds tighter than "or", so
    // without them the later alternatives would reach other accounts and other message types.
    Statement st(m_store,
        "UPDATE TSMESSAGE SET F_MESSAGETYPE=?,F_ORGSERVERID=?,F_LMSERVERID=? WHERE F_OAINTERNALID=? and "
        "F_MESSAGETYPE=? and (F_PHONENUMBER=? or F_PHONENUMBER=? or F_PHONENUMBER='86' || ?);");
    st.Bind(int32_t(1), lOrgServerId, lLMServerId, bOAInternalId, int32_t(0), full, shortNumber, shortNumber);
    return Report(bSuccess, st.Run());
}

bool CDBVisitor::SM_DeleteRecordByLMServer(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    // Zero is accepted for both ids and compared like any other value, so two zeros delete the
    // account's rows that carry no server id.
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || lLMServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "delete from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;");
    return Report(bSuccess, st.Bind(bOAInternalId, lOrgServerId, lLMServerId).Run());
}

// Runs in a savepoint of its own: atomic by itself, and inside a transaction the calling
// thread began it neither commits nor ends that transaction.
bool CDBVisitor::SM_DeleteRecordByMessageId(BSTR bMessageId)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return false;
    // Nothing is deleted without the savepoint, as there would be no point to roll back to.
    if (!m_store.ExecAnsi("SAVEPOINT sm_delete_by_message_id"))
        return false;
    bool ok;
    {
        // The scope ends the delete statement before the savepoint is rolled back or released.
        Statement st(m_store, "delete from TSMESSAGE where F_MESSAGEID=?;");
        ok = st.Bind(bMessageId).Run();
    }
    // ROLLBACK TO undoes the work but leaves the savepoint open, which is why the RELEASE below
    // runs in both cases.
    if (!ok)
        m_store.ExecAnsi("ROLLBACK TO sm_delete_by_message_id");
    m_store.ExecAnsi("RELEASE sm_delete_by_message_id");
    return ok;
}

// Expects the lock held, the connection ready and message not null; SM_GetRecordByMessageId sees
// to all three. Without a row the caller's record stays untouched.
bool CDBVisitor::FillSMessageByMessageId(std::wstring_view messageId, tagComSMessage* message)
{
    Statement st(m_store, "select * from TSMESSAGE where F_MESSAGEID=?;");
    st.Bind(messageId);
    if (!st.Step())
        return false;
    ReadSMessageRow(st, *message);
    return true;
}

bool CDBVisitor::SM_GetRecordByMessageId(BSTR bSMessageId, tagComSMessage* SMMessage, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bSMessageId) || !SMMessage || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    return Report(bSuccess, FillSMessageByMessageId(ArgText(bSMessageId), SMMessage));
}

// No message id takes part: the row is chosen by account, both server ids and the read flag given.
// With several matches the first one SQLite returns is used.
bool CDBVisitor::SM_GetNoReadRecordByMessageId(BSTR bOAInternalId, LONG lOrgServerId, LONG lLMServerId,
    int32_t nReadFlag, tagComSMessage* node)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || !node || !m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=? and F_READ=?;");
    st.Bind(bOAInternalId, lOrgServerId, lLMServerId, nReadFlag);
    if (!st.Step())
        return false;
    ReadSMessageRow(st, *node);
    return true;
}

bool CDBVisitor::SM_GetSMessageRecordStateByMessageId(BSTR bMessageId, int32_t* nState, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store, "select F_STATUSFLAG from TSMESSAGE where F_MESSAGEID=?;");
    if (!st.Bind(bMessageId).Step())
        return Report(bSuccess, false);
    // nState may be null, in which case the call only tells whether the message exists.
    if (nState)
        *nState = st.Int(0);
    return Report(bSuccess, true);
}

bool CDBVisitor::SM_FindPhoneNumRecord(BSTR bOAInternalId, LONG lOrgServerId, LONG* lLMServerId, BSTR bPhoneNum,
    int32_t nStatusType, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || lOrgServerId < 0 || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // The number is compared as given, while the inserts store it normalised. The caller therefore
    // has to pass the form that NormaliseSMessageNumber produces.
    Statement st(m_store,
        "select F_LMSERVERID from TSMESSAGE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_PHONENUMBER=? and "
        "F_STATUSFLAG=?;");
    if (!st.Bind(bOAInternalId, lOrgServerId, bPhoneNum, nStatusType).Step())
        return Report(bSuccess, false);
    SetOut(lLMServerId, st.Int(0));
    return Report(bSuccess, true);
}

// The search text stays a pattern of the like comparison: '%' and '_' in it match any text
// and any one character, as the message windows' searches always did.
bool CDBVisitor::SM_GetSMessageRecordByContent(BSTR bOAInternalId, BSTR bMessageId, BSTR bSearchText, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    Statement st(m_store,
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_MESSAGEID=? and F_CONTENT like '%' || ? || '%';");
    // Only whether a row exists counts and no column is read. "ab" becomes the pattern '%ab%', and
    // an empty text becomes '%%', which fits any content that is not null.
    return Report(bSuccess, st.Bind(bOAInternalId, bMessageId, bSearchText).Step());
}

bool CDBVisitor::SM_GetSMessageRecordByTimer(BSTR bOAInternalId, BSTR bMessageId, BSTR btMinRecordTime,
    BSTR btMaxRecordTime, LONG* bSuccess)
{
    auto lock = m_store.Lock();
    if (!lock || IsEmpty(bOAInternalId) || IsEmpty(bMessageId) || !m_store.EnsureConnection())
        return Report(bSuccess, false);
    // Both bounds are exclusive, so a message stamped exactly with the minimum or maximum time
    // does not count. As in the search by content, the answer is only whether this one message
    // fits.
    Statement st(m_store,
        "select * from TSMESSAGE where F_OAINTERNALID=? and F_MESSAGEID=? and F_LDATETIME > ? and F_LDATETIME < ?;");
    return Report(bSuccess, st.Bind(bOAInternalId, bMessageId, btMinRecordTime, btMaxRecordTime).Step());
}

} // namespace vl::database
