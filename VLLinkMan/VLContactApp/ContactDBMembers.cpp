// Member groups: named lists of contacts with e-mail addresses, kept only in the store.
#include "ContactDBHelper.h"

#include "ContactRecords.h"
#include "StoreStatement.h"

using vl::contacts::FillArray;
using vl::contacts::QueryInt;
using vl::contacts::RunSql;
using vl::contacts::StoreStatement;

// Writes the group row, then one detail row per member through InsertMemberDetail. The lock is
// held across both, so no other thread sees the group without its members; the nested calls take
// it again, which the re-entrant lock allows. The result speaks for the group row alone.
BOOL ContactDBHelper::InsertMemberGroup(const wchar_t* userId, const tagMemberGroup* group)
{
    auto lock = Lock();
    if (!userId || !group)
        return FALSE;
    if (!RunSql(*this, "insert into TMEMBERGROUP(F_ID, F_OAINTERNALID, F_TYPE, F_NAME) values(?, ?, ?, ?);",
            group->pstrID, userId, 0, group->pstrName))
        return FALSE;
    // A group without a member array, or with an empty one, is valid and is stored as a bare row.
    if (const tagMemberDetailArray* members = group->pMDArray; members && members->nCount > 0 && members->pArray) {
        // Each member is stored under the group id in its own pstrMGID, not under group->pstrID,
        // so the caller has to set both to the same id for the members to be found again.
        for (int i = 0; i < members->nCount; ++i)
            InsertMemberDetail(userId, &members->pArray[i]);
    }
    return TRUE;
}

// Renames the group and, when a member array is given, replaces the whole member list by deleting
// and inserting again.
BOOL ContactDBHelper::ModifyMemberGroup(const wchar_t* userId, const tagMemberGroup* group)
{
    auto lock = Lock();
    if (!userId || !group)
        return FALSE;
    // The group is found by its id alone: ids are chosen by the caller and unique.
    if (!RunSql(*this, "update TMEMBERGROUP set F_NAME = ? where F_ID = ?;", group->pstrName, group->pstrID))
        return FALSE;
    // A null array and an empty one differ: null leaves the stored members as they are, while an
    // array with nCount 0 removes them all and inserts none.
    if (const tagMemberDetailArray* members = group->pMDArray) {
        DeleteMemberDetailsOfGroup(userId, group->pstrID ? group->pstrID : L"");
        for (int i = 0; members->pArray && i < members->nCount; ++i)
            InsertMemberDetail(userId, &members->pArray[i]);
    }
    return TRUE;
}

BOOL ContactDBHelper::DeleteMemberGroup(const wchar_t* userId, const wchar_t* groupId)
{
    auto lock = Lock();
    if (!userId || !groupId || !m_opened)
        return FALSE;
    // The outcome is kept while the member rows are deleted too, whatever it was; the caller gets
    // the result of the group row's delete.
    const bool deleted =
        RunSql(*this, "delete from TMEMBERGROUP where F_OAINTERNALID = ? and F_ID = ?;", userId, groupId);
    DeleteMemberDetailsOfGroup(userId, groupId);
    return deleted;
}

int ContactDBHelper::GetMemberGroupCount(const wchar_t* userId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0, "select count(*) from TMEMBERGROUP where F_OAINTERNALID = ?;", userId) : 0;
}

// Counts the groups whose name contains the text. The text is a LIKE fragment: "a_c" also counts
// "abc", and an empty text makes the pattern "%%", which matches every stored name.
int ContactDBHelper::GetMemberGroupCountByName(const wchar_t* userId, const wchar_t* text)
{
    auto lock = Lock();
    if (!userId || !text)
        return 0;
    return QueryInt(*this, 0,
        "select count(*) from TMEMBERGROUP where F_OAINTERNALID= ? and F_NAME LIKE '%' || ? || '%';", userId, text);
}

// Matches the whole name, without wildcards. With no match the result is FALSE and *groupId keeps
// its old value; when several groups share the name, the first row SQLite returns decides.
BOOL ContactDBHelper::GetMemberGroupIdByName(const wchar_t* userId, const wchar_t* name, std::wstring* groupId)
{
    auto lock = Lock();
    if (!userId || !name || !groupId)
        return FALSE;
    StoreStatement st(*this, "select F_ID from TMEMBERGROUP where F_OAINTERNALID= ? and F_NAME=?;");
    if (!st || st.BindAll(userId, name).Step() != SQLITE_ROW)
        return FALSE;
    *groupId = st.Text(0);
    return TRUE;
}

BOOL ContactDBHelper::GetAllMemberGroups(const wchar_t* userId, tagMemberGroupArray* groups)
{
    auto lock = Lock();
    if (!userId || !groups)
        return FALSE;
    StoreStatement st(*this, "select F_ID, F_NAME from TMEMBERGROUP where F_OAINTERNALID= ?;");
    st.Bind(userId);
    // The count query has to keep the same conditions as the select above, since it tells
    // FillArray how many rows to expect. Both run under one lock, so no other thread's write can
    // come between them.
    return FillArray(st, &groups->nCount, &groups->pArray, [&] { return GetMemberGroupCount(userId); },
        [&](tagMemberGroup& g) {
            CopyToTaskMemString(&g.pstrID, st.Text(0).c_str());
            CopyToTaskMemString(&g.pstrName, st.Text(1).c_str());
            // Every group gets its own array header, even one without members; a failed allocation
            // is reported to FillArray as false.
            g.pMDArray = vl::contacts::TaskAllocItems<tagMemberDetailArray>(1);
            if (!g.pMDArray)
                return false;
            GetMemberDetailsOfGroup(userId, g.pstrID ? g.pstrID : L"", g.pMDArray);
            return true;
        });
}

// Returns ids and names only. Unlike GetAllMemberGroups it reads no members;
// GetMemberDetailsOfGroup fetches them by group id.
BOOL ContactDBHelper::FindMemberGroupsByName(const wchar_t* userId, const wchar_t* text, tagMemberGroupArray* groups)
{
    auto lock = Lock();
    if (!userId || !text || !groups)
        return FALSE;
    StoreStatement st(*this,
        "select F_ID, F_NAME from TMEMBERGROUP where F_OAINTERNALID= ? and F_NAME LIKE '%' || ? || '%';");
    st.BindAll(userId, text);
    return FillArray(st, &groups->nCount, &groups->pArray, [&] { return GetMemberGroupCountByName(userId, text); },
        [&](tagMemberGroup& g) {
            CopyToTaskMemString(&g.pstrID, st.Text(0).c_str());
            CopyToTaskMemString(&g.pstrName, st.Text(1).c_str());
            return true;
        });
}

BOOL ContactDBHelper::InsertMemberDetail(const wchar_t* userId, const tagMemberDetail* member)
{
    auto lock = Lock();
    if (!userId || !member)
        return FALSE;
    // The state is an unsigned 32-bit value and is widened before binding, so that one with the
    // top bit set, such as 2147483648, is stored as a positive number. The readers take it back
    // with Int64 and a cast.
    return RunSql(*this,
        "insert into TMEMBERDETAIL(F_ID, F_OAINTERNALID, F_MGID, F_LMID, F_STATE) values(?,?,?,?,?);",
        member->pstrID, userId, member->pstrMGID, member->nLMID, int64_t(member->dwState));
}

BOOL ContactDBHelper::DeleteMemberDetailsOfGroup(const wchar_t* userId, const wchar_t* groupId)
{
    auto lock = Lock();
    if (!userId || !groupId || !m_opened)
        return FALSE;
    return RunSql(*this, "delete from TMEMBERDETAIL where F_OAINTERNALID = ? and F_MGID = ?;", userId, groupId);
}

int ContactDBHelper::GetMemberDetailCountOfGroup(const wchar_t* userId, const wchar_t* groupId)
{
    auto lock = Lock();
    if (!userId || !groupId)
        return 0;
    return QueryInt(*this, 0, "select count(*) from TMEMBERDETAIL where F_OAINTERNALID=? and F_MGID=?;", userId,
        groupId);
}

int ContactDBHelper::GetMemberDetailCountOfContact(const wchar_t* userId, int contactId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return QueryInt(*this, 0, "select count(*) from TMEMBERDETAIL where F_OAINTERNALID=? and F_LMID=?;", userId,
        contactId);
}

BOOL ContactDBHelper::GetMemberDetailsOfGroup(const wchar_t* userId, const wchar_t* groupId,
    tagMemberDetailArray* members)
{
    auto lock = Lock();
    if (!userId || !groupId || !members)
        return FALSE;
    StoreStatement st(*this, "select F_ID, F_LMID, F_STATE from TMEMBERDETAIL where F_OAINTERNALID=? and F_MGID=?;");
    st.BindAll(userId, groupId);
    return FillArray(st, &members->nCount, &members->pArray,
        [&] { return GetMemberDetailCountOfGroup(userId, groupId); },
        [&](tagMemberDetail& d) {
            CopyToTaskMemString(&d.pstrID, st.Text(0).c_str());
            // The group id is not selected, as the where clause already fixes it to the argument.
            CopyToTaskMemString(&d.pstrMGID, groupId);
            d.nLMID = st.Int(1);
            // Name and address are not kept in the member row but looked up by contact id for each
            // row, so they follow later changes of the contact. The strings start empty for each
            // member, so nothing carries over from the previous one.
            std::wstring name;
            std::wstring mailbox;
            SelectContactName(userId, d.nLMID, &name);
            SelectDefaultEmail(userId, d.nLMID, &mailbox);
            CopyToTaskMemString(&d.pstrLMName, name.c_str());
            CopyToTaskMemString(&d.pstrMailBox, mailbox.c_str());
            d.dwState = static_cast<DWORD>(st.Int64(2));
            return true;
        });
}

// The reverse lookup: one entry per group membership of the contact. Contact name and mail address
// are not looked up here.
BOOL ContactDBHelper::GetMemberDetailsOfContact(const wchar_t* userId, int contactId, tagMemberDetailArray* members)
{
    auto lock = Lock();
    if (!userId || !members)
        return FALSE;
    StoreStatement st(*this, "select F_ID, F_MGID, F_STATE from TMEMBERDETAIL where F_OAINTERNALID=? and F_LMID=?;");
    st.BindAll(userId, contactId);
    return FillArray(st, &members->nCount, &members->pArray,
        [&] { return GetMemberDetailCountOfContact(userId, contactId); },
        [&](tagMemberDetail& d) {
            CopyToTaskMemString(&d.pstrID, st.Text(0).c_str());
            CopyToTaskMemString(&d.pstrMGID, st.Text(1).c_str());
            d.nLMID = contactId;
            d.dwState = static_cast<DWORD>(st.Int64(2));
            return true;
        });
}

// Appends to the list without clearing it. A contact that is in three groups comes once because of
// the distinct.
BOOL ContactDBHelper::GetMemberContactIds(const wchar_t* userId, std::vector<int>* ids)
{
    auto lock = Lock();
    if (!userId || !ids)
        return FALSE;
    StoreStatement st(*this, "select distinct F_LMID from TMEMBERDETAIL where F_OAINTERNALID=?;");
    if (!st)
        return FALSE;
    st.Bind(userId);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        ids->push_back(st.Int(0));
    // Only SQLITE_DONE means that all rows were read; after an error the list may hold part of the
    // ids.
    return rc == SQLITE_DONE;
}

// Removes the memberships, in every group, of contacts for which SelectDefaultEmail yields no
// address. The ids are collected first, so the select has finished before the deletes change the
// table it reads.
BOOL ContactDBHelper::PurgeMemberDetails(const wchar_t* userId)
{
    auto lock = Lock();
    std::vector<int> ids;
    if (!GetMemberContactIds(userId, &ids))
        return FALSE;
    bool ok = true;
    for (int id : ids) {
        std::wstring mailbox;
        SelectDefaultEmail(userId, id, &mailbox);
        // RunSql stands before "&& ok" so that a failed delete does not keep the remaining
        // contacts from being handled; one failure still makes the final result FALSE.
        if (mailbox.empty() && m_opened)
            ok = RunSql(*this, "delete from TMEMBERDETAIL where F_OAINTERNALID = ? and F_LMID = ?;", userId, id) && ok;
    }
    return ok;
}
