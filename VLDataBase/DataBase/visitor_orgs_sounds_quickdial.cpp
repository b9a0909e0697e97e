// Organisations of an account (TORG), sound tips (TSOUND) and the quick-dial templates and
// current task (TQDSMTEMPLATE, TQDFOLLOWTEMPLATE, TQDCURTASKRECORD). Lists are appended to
// what the caller's uSize-counted array already holds.
#include "db_visitor.h"
#include "visitor_common.h"

namespace vl::database {

namespace {

// ReadOrgRow reads these columns by position, so the order here and the indexes there have to
// change together. It is a macro so that it can be pasted between string literals at compile time.
#define ORG_COLUMNS "F_ORGSERVERID, F_NAME, F_SHORTNAME, F_STATUS, F_AUTHORITY, F_WEBSITE, F_ADDRESS"

// Expects the row of a select built on ORG_COLUMNS, already stepped onto. The fields are plainly
// assigned: nothing here releases text that a reused record already holds.
void ReadOrgRow(const Statement& st, tagVLOrgDetail& o)
{
    o.llOrgId = st.Int64(0);
    o.pstrName = st.TaskText(1);
    o.pstrShortName = st.TaskText(2);
    o.nStatus = SHORT(st.Int(3));
    // F_AUTHORITY is kept as a byte, so only its low 8 bits reach bHasRole.
    o.bHasRole = BYTE(st.Int(4));
    o.pstrWebsite = st.TaskText(5);
    o.pstrOrgAddress = st.TaskText(6);
}

// Both selects that feed this, in Sound_GetDetail and Sound_GetAll, name the columns in the order
// type, own switch, system switch, path. The indexes below rely on that order.
void ReadSoundRow(const Statement& st, tagVLSoundTipItem& s)
{
    s.eType = tagEVLSoundTipType(st.Int(0));
    s.bIEnable = BYTE(st.Int(1));
    s.bSystemEnable = BYTE(st.Int(2));
    s.pstrFilePath = st.TaskText(3);
}

// A template id names its row by its lower 32 bits.
int32_t TemplateId(UINT64 recordid)
{
    // The upper half is dropped first and the rest is then taken as signed: 0x100000005 gives 5,
    // and 0xFFFFFFFF gives -1. The result fits the 32-bit id that ReadTemplates hands out.
    return int32_t(uint32_t(recordid));
}

} // namespace

// ---- organisations -----------------------------------------------------------------------

bool CDBVisitor::ORGT_GetCount(BSTR bstrOAInternalID, UINT* puCount)
{
    // Cleared before any check, so a caller who ignores the result finds 0 after a failure.
    if (puCount)
        *puCount = 0;
    auto lock = m_store.Lock();
    if (!lock || !bstrOAInternalID || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select count(*) from TORG where F_OAINTERNALID = ?;");
    if (!st.Bind(bstrOAInternalID).Step())
        return false;
    if (puCount)
        *puCount = UINT(st.Int(0));
    return true;
}

// Takes no lock itself: ORGT_AddRecord and ORGT_AddRecordArray hold it around the call. The
// account is a separate argument because the record does not carry it.
bool CDBVisitor::InsertOrg(BSTR account, const tagVLOrgDetail& o)
{
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store,
        "insert into TORG(F_OAINTERNALID, F_ORGSERVERID, F_NAME, F_SHORTNAME, F_STATUS, F_AUTHORITY, F_WEBSITE, "
        "F_ADDRESS) values(?, ?, ?, ?, ?,  ?, ?, ?);");
    // The values follow the column list above one for one, with the account first. Status and role
    // are widened to 32 bits for binding, and ReadOrgRow narrows them again.
    st.Bind(account, o.llOrgId, o.pstrName, o.pstrShortName, int32_t(o.nStatus), int32_t(o.bHasRole), o.pstrWebsite,
        o.pstrOrgAddress);
    return st.Run();
}

bool CDBVisitor::ORGT_AddRecord(BSTR bstrOAInternalID, const tagVLOrgDetail* pORGDetail)
{
    auto lock = m_store.Lock();
    // The order of the tests matters: the record is dereferenced only once the lock is held and
    // the pointer is known to be set.
    return lock && pORGDetail && InsertOrg(bstrOAInternalID, *pORGDetail);
}

// The whole list goes in at once: one savepoint around the records, so another thread's
// rows never come between them and a crash leaves all or none. A record SQLite refuses is
// skipped; the others stay.
bool CDBVisitor::ORGT_AddRecordArray(BSTR bstrOAInternalID, const tagVLOrgArray* pORGArray)
{
    auto lock = m_store.Lock();
    if (!lock || !pORGArray || !m_store.EnsureConnection())
        return false;
    // Without the savepoint the inserts still run, each on its own. The flag keeps the RELEASE
    // below from naming a savepoint that was never opened.
    bool savepoint = m_store.ExecAnsi("SAVEPOINT orgt_add_record_array");
    // A null pArray ends the loop at once, even when uSize is not zero. The result of InsertOrg is
    // dropped on purpose, as a refused record must not stop the rest.
    for (USHORT i = 0; i < pORGArray->uSize && pORGArray->pArray; ++i)
        InsertOrg(bstrOAInternalID, pORGArray->pArray[i]);
    if (savepoint)
        m_store.ExecAnsi("RELEASE orgt_add_record_array");
    // True means the list was gone through, not that each record was stored.
    return true;
}

bool CDBVisitor::ORGT_ReadAll(BSTR bstrOAInternalID, tagVLOrgArray* pORGArray)
{
    auto lock = m_store.Lock();
    if (!lock || !pORGArray || !m_store.EnsureConnection())
        return false;
    // There is no order by, so the records come in whatever order SQLite delivers them.
    Statement st(m_store, "select " ORG_COLUMNS " from TORG where F_OAINTERNALID= ?;");
    if (!st.Prepared())
        return false;
    st.Bind(bstrOAInternalID);
    while (st.Step()) {
        // AppendRecord grows the caller's array by one and updates both the count and the pointer,
        // so neither may be cached across this call. When it yields no record the reading stops,
        // and what was appended before stays.
        tagVLOrgDetail* rec = AppendRecord(pORGArray->uSize, pORGArray->pArray);
        if (!rec)
            break;
        ReadOrgRow(st, *rec);
    }
    // Step ends the loop both at the last row and on an error, and Failed tells the two apart. An
    // account without organisations therefore gives true and an unchanged array.
    return !st.Failed();
}

bool CDBVisitor::ORGT_ReadRecord(BSTR bstrOAInternalID, LONG lOrgId, tagVLOrgDetail* pORGDetail)
{
    auto lock = m_store.Lock();
    if (!lock || !pORGDetail || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select " ORG_COLUMNS " from TORG where F_OAINTERNALID= ? and F_ORGSERVERID = ?;");
    // A missing organisation and a failed statement both give false here, and the caller's record
    // is left as it was.
    if (!st.Bind(bstrOAInternalID, lOrgId).Step())
        return false;
    ReadOrgRow(st, *pORGDetail);
    return true;
}

bool CDBVisitor::ORGT_CheckOrgExist(BSTR bstrOAInternalID, LONG lOrgId)
{
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false; // an unreadable store never answers "exists"
    Statement st(m_store, "select count(*) from TORG where F_OAINTERNALID = ? and  F_ORGSERVERID = ?;");
    // The count query yields a row even when nothing matches, so a successful Step alone proves
    // nothing. The count itself has to be tested.
    return st.Bind(bstrOAInternalID, lOrgId).Step() && st.Int(0) != 0;
}

bool CDBVisitor::ORGT_Del(BSTR bstrOAInternalID)
{
    auto lock = m_store.Lock();
    // Asks IsOpen where the reading and inserting routines call EnsureConnection, so with a closed
    // store this delete just returns false.
    if (!lock || !m_store.IsOpen())
        return false;
    Statement st(m_store, "delete from TORG where F_OAINTERNALID = ?;");
    return st.Bind(bstrOAInternalID).Run();
}

// ---- sound tips --------------------------------------------------------------------------

bool CDBVisitor::Sound_GetCount(UINT* pSize)
{
    if (pSize)
        *pSize = 0;
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select count(*) from TSound;");
    if (!st.Step())
        return false;
    // The number passes through 16 bits before it is widened, so it stays within 0 to 65535; 65537
    // rows would read as 1.
    if (pSize)
        *pSize = UINT(uint16_t(st.Int(0)));
    return true;
}

bool CDBVisitor::Sound_Reset()
{
    auto lock = m_store.Lock();
    // SQLite accepts a name in single quotes where a table name is expected. The rows go but the
    // table stays, so InsertSound can fill it again straight away.
    return lock && m_store.ExecAnsi("delete from 'TSound';");
}

bool CDBVisitor::Sound_IsExist(tagEVLSoundTipType eType)
{
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false; // an unreadable store never answers "exists"
    Statement st(m_store, "select count(*) from TSound where F_TYPE = ?;");
    return st.Bind(eType).Step() && st.Int(0) != 0;
}

// Needs the store lock held by the caller, as Sound_Add and Sound_AddArray do. It always inserts
// and never replaces; a change to an existing type goes through Sound_Update.
bool CDBVisitor::InsertSound(const tagVLSoundTipItem& s)
{
    if (!m_store.EnsureConnection())
        return false;
    Statement st(m_store, "insert into TSound(F_TYPE, F_IENABLE, F_SYSENABLE, F_PATH) values(?, ?, ?, ?);");
    return st.Bind(s.eType, int32_t(s.bIEnable), int32_t(s.bSystemEnable), s.pstrFilePath).Run();
}

bool CDBVisitor::Sound_Add(const tagVLSoundTipItem* pDetail)
{
    auto lock = m_store.Lock();
    return lock && pDetail && InsertSound(*pDetail);
}

// As the organisations: the scheme is written in one savepoint.
bool CDBVisitor::Sound_AddArray(const tagVLSoundItemArray* pTSoundArray)
{
    auto lock = m_store.Lock();
    if (!lock || !pTSoundArray || !m_store.EnsureConnection())
        return false;
    bool savepoint = m_store.ExecAnsi("SAVEPOINT sound_add_array");
    for (USHORT i = 0; i < pTSoundArray->uSize && pTSoundArray->pArray; ++i)
        InsertSound(pTSoundArray->pArray[i]);
    if (savepoint)
        m_store.ExecAnsi("RELEASE sound_add_array");
    return true;
}

bool CDBVisitor::Sound_Update(const tagVLSoundTipItem* p)
{
    auto lock = m_store.Lock();
    if (!lock || !p || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "update TSound set F_IENABLE = ?, F_SYSENABLE = ?, F_PATH = ? where F_TYPE = ?;");
    // The type is bound last because its placeholder stands in the where clause, after the three
    // new values. The type itself is the key and is not changed.
    return st.Bind(int32_t(p->bIEnable), int32_t(p->bSystemEnable), p->pstrFilePath, p->eType).Run();
}

bool CDBVisitor::Sound_GetDetail(tagEVLSoundTipType eType, tagVLSoundTipItem* pDetail)
{
    auto lock = m_store.Lock();
    if (!lock || !pDetail || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select F_TYPE, F_IENABLE, F_SYSENABLE, F_PATH from TSound where F_TYPE= ?;");
    if (!st.Bind(eType).Step())
        return false;
    ReadSoundRow(st, *pDetail);
    return true;
}

bool CDBVisitor::Sound_Del(tagEVLSoundTipType eType)
{
    auto lock = m_store.Lock();
    if (!lock || !m_store.IsOpen())
        return false;
    Statement st(m_store, "delete from TSound where F_TYPE = ?;");
    return st.Bind(eType).Run();
}

// The result tells whether at least one row was appended, so an empty table gives false here,
// unlike in ORGT_ReadAll. bEnable is set in either case, as long as pTSound is not null.
bool CDBVisitor::Sound_GetAll(tagVLSoundTip* pTSound)
{
    if (!pTSound)
        return false;
    // The inner block limits the lock to the database work. The flag below is worked out from the
    // caller's array alone.
    bool appended = false;
    {
        auto lock = m_store.Lock();
        if (lock && m_store.EnsureConnection()) {
            Statement st(m_store, "select F_TYPE, F_IENABLE, F_SYSENABLE, F_PATH from TSound;");
            while (st.Step()) {
                tagVLSoundTipItem* rec = AppendRecord(pTSound->Array.uSize, pTSound->Array.pArray);
                if (!rec)
                    break;
                ReadSoundRow(st, *rec);
                appended = true;
            }
        }
    }
    // The overall flag is the system flag of the first item, whatever was read.
    pTSound->bEnable = pTSound->Array.uSize >= 1 && pTSound->Array.pArray && pTSound->Array.pArray[0].bSystemEnable
        ? 1
        : 0;
    return appended;
}

bool CDBVisitor::Sound_SystemEnable(BYTE bEnable)
{
    auto lock = m_store.Lock();
    if (!lock || !m_store.EnsureConnection())
        return false;
    // No where clause: each row gets the same system flag. That is what lets Sound_GetAll take the
    // flag of the first item as the overall one.
    Statement st(m_store, "update TSound set F_SYSENABLE = ?;");
    return st.Bind(int32_t(bEnable)).Run();
}

// ---- quick-dial templates and current task -------------------------------------------------

namespace {

// Serves both template tables. The record types differ in the name of their text field, so the
// caller passes a pointer to that member. The SQL has to select the id first and the text second,
// and take the user id as its only parameter.
template <class Rec>
bool ReadTemplates(SqliteStoreHelper& store, const char* sql, UINT64 userid, USHORT& size, Rec*& array,
    LPWSTR Rec::*text)
{
    auto lock = store.Lock();
    if (!lock || !store.EnsureConnection())
        return false;
    Statement st(store, sql);
    if (!st.Prepared())
        return false;
    // The 64-bit user id is bound as signed because SQLite integers are signed. AddTemplate casts
    // it the same way, so even ids from 2^63 up, which become negative, match their rows.
    st.Bind(int64_t(userid));
    while (st.Step()) {
        Rec* rec = AppendRecord(size, array);
        if (!rec)
            break;
        rec->id = st.Int(0);
        rec->*text = st.TaskText(1);
    }
    return !st.Failed();
}

// Locks, connects, binds the values in the order given and runs a statement that returns no rows.
// The argument order at each call must therefore be that of the question marks in the SQL.
template <class... A>
bool ExecWith(SqliteStoreHelper& store, const char* sql, const A&... values)
{
    auto lock = store.Lock();
    if (!lock || !store.EnsureConnection())
        return false;
    Statement st(store, sql);
    return st.Bind(values...).Run();
}

// The statements of one template table.
struct TemplateTable {
    // Takes the user id and yields id and text, as ReadTemplates expects.
    const char* list;
    // Parameters are the user id, then the text.
    const char* add;
    // The only parameter is the row id; the user is not checked.
    const char* remove;
    // Parameters are the text, then the row id, the reverse of what one might expect.
    const char* update;
};

constexpr TemplateTable kSmTemplates {
    "select ID, SM_TEMPLATE from TQDSMTEMPLATE where USERID = ? ;",
    "insert into TQDSMTEMPLATE(USERID, SM_TEMPLATE) values(?, ?);",
    "delete from TQDSMTEMPLATE where ID = ?;",
    "update TQDSMTEMPLATE set SM_TEMPLATE = ? where ID = ?;",
};
constexpr TemplateTable kFollowTemplates {
    "select ID, FOLLOW_TEMPLATE from TQDFOLLOWTEMPLATE where USERID = ? ;",
    "insert into TQDFOLLOWTEMPLATE(USERID, FOLLOW_TEMPLATE) values(?, ?);",
    "delete from TQDFOLLOWTEMPLATE where ID = ?;",
    "update TQDFOLLOWTEMPLATE set FOLLOW_TEMPLATE = ? where ID = ?;",
};

// A null text is refused before the store is touched, while an empty one is passed on and stored.
bool AddTemplate(SqliteStoreHelper& store, const TemplateTable& t, UINT64 userid, LPCWSTR text)
{
    return text && ExecWith(store, t.add, int64_t(userid), text);
}

bool DeleteTemplate(SqliteStoreHelper& store, const TemplateTable& t, UINT64 recordid)
{
    return ExecWith(store, t.remove, TemplateId(recordid));
}

bool UpdateTemplate(SqliteStoreHelper& store, const TemplateTable& t, UINT64 recordid, LPCWSTR text)
{
    return text && ExecWith(store, t.update, text, TemplateId(recordid));
}

} // namespace

bool CDBVisitor::QD_SmTemp_GetAll(UINT64 userid, tagQDSMTemplateArray* pArray)
{
    // The null test comes first because the next arguments already reach into pArray.
    return pArray
        && ReadTemplates(m_store, kSmTemplates.list, userid, pArray->uSize, pArray->pArray,
            &tagQDSMTemplate::pstrSmTemplate);
}

bool CDBVisitor::QD_SmTemp_AddRecord(UINT64 userid, LPCWSTR lpszSmTemp)
{
    return AddTemplate(m_store, kSmTemplates, userid, lpszSmTemp);
}

bool CDBVisitor::QD_SmTemp_DeleteRecord(UINT64 recordid)
{
    return DeleteTemplate(m_store, kSmTemplates, recordid);
}

bool CDBVisitor::QD_SmTemp_UpdateRecord(UINT64 recordid, LPCWSTR lpszSmTemp)
{
    return UpdateTemplate(m_store, kSmTemplates, recordid, lpszSmTemp);
}

bool CDBVisitor::QD_FollowTemp_GetAll(UINT64 userid, tagQDFollowTemplateArray* pArray)
{
    return pArray
        && ReadTemplates(m_store, kFollowTemplates.list, userid, pArray->uSize, pArray->pArray,
            &tagQDFollowTemplate::pstrFollowTemplate);
}

bool CDBVisitor::QD_FollowTemp_AddRecord(UINT64 userid, LPCWSTR lpszTemp)
{
    return AddTemplate(m_store, kFollowTemplates, userid, lpszTemp);
}

bool CDBVisitor::QD_FollowTemp_DeleteRecord(UINT64 recordid)
{
    return DeleteTemplate(m_store, kFollowTemplates, recordid);
}

bool CDBVisitor::QD_FollowTemp_UpdateRecord(UINT64 recordid, LPCWSTR lpszTemp)
{
    return UpdateTemplate(m_store, kFollowTemplates, recordid, lpszTemp);
}

// Adds a row without looking for an existing one with the same user and organisation.
// QD_CurTaskRecord_UpdateRecord is the way to change a task already recorded.
bool CDBVisitor::QD_CurTaskRecord_AddRecord(UINT64 userid, UINT64 orgid, UINT taskid)
{
    return ExecWith(m_store, "insert into TQDCURTASKRECORD(USERID, ORGID, TASKID) values(?, ?, ?);", int64_t(userid),
        int64_t(orgid), int32_t(taskid));
}

bool CDBVisitor::QD_CurTaskRecord_UpdateRecord(UINT64 userid, UINT64 orgid, UINT taskid)
{
    // All rows of this user and organisation get the task id, so afterwards it does not matter
    // which of them QD_CurTaskRecord_GetRecord reads last.
    return ExecWith(m_store, "update TQDCURTASKRECORD set TASKID = ? where USERID = ? and ORGID = ?;",
        int32_t(taskid), int64_t(userid), int64_t(orgid));
}

// Every row writes the task id, so the last row read wins; without a row the caller's value
// stays.
bool CDBVisitor::QD_CurTaskRecord_GetRecord(UINT64 userid, UINT64 orgid, UINT* taskid)
{
    auto lock = m_store.Lock();
    if (!lock || !taskid || !m_store.EnsureConnection())
        return false;
    Statement st(m_store, "select TASKID from TQDCURTASKRECORD where USERID = ? and ORGID = ?;");
    if (!st.Prepared())
        return false;
    st.Bind(int64_t(userid), int64_t(orgid));
    while (st.Step())
        *taskid = UINT(st.Int(0));
    // True also when there was no row, so a caller who must tell the two apart should preset
    // *taskid with a value no task uses.
    return !st.Failed();
}

} // namespace vl::database
