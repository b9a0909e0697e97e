// Organisations, groups, trades and strangers of the contact store. Organisations and groups
// come from the server; the objects write back only the user's view settings. Strangers exist
// only here.
#include "ContactDBHelper.h"

#include "ContactRecords.h"
#include "StoreStatement.h"

#include "VLLogClient.h"

#include "win/codepage.h"

using vl::contacts::ForEachRow;
using vl::contacts::QueryInt;
using vl::contacts::RunSql;
using vl::contacts::StoreStatement;
using vl::contactproto::FieldText;
using vl::contactproto::TextToInt;

namespace {

// The department name strangers are filed under.
constexpr const wchar_t* kStrangerGroupName = L"陌生人";

// Reads the columns by position, so a select handed to it must start with F_ORGSERVERID,
// F_GROUPSERVERID, F_NAME, F_SHORTNAME, F_STATUS and F_COLLAPSEOREXPANDFLAG in this order. Further
// columns may follow from index 6: GetActiveOrgs reads the query time there itself, while
// LoadOrgObjects does not select it.
tagOrgInfo ReadOrg(const StoreStatement& st)
{
    tagOrgInfo org;
    org.OrgServerID = st.Int(0); // a 32-bit column value widened with its sign
    org.GroupServerID = st.Int(1);
    org.Name = st.Text(2);
    org.ShortName = st.Text(3);
    org.Status = st.Int(4);
    org.Expanded = st.Int(5);
    return org;
}

// Reads by position in the order of kGroupColumns; a column inserted into that text shifts the
// indexes here. The order differs from the one in InsertGroup, which lists the type ahead of the
// two group ids.
tagGroupInfo ReadGroup(const StoreStatement& st)
{
    tagGroupInfo g;
    g.OrgServerID = st.Int(0);
    g.ParentGroupServerID = st.Int(1);
    g.GroupServerID = st.Int(2);
    g.GroupType = st.Int(3);
    g.GroupName = st.Text(4);
    // The flag is cut to its low byte: -1 becomes 255, and CDepartment::Init turns that byte back
    // into -1.
    g.Expanded = static_cast<BYTE>(st.Int(5));
    g.Order = st.Int(6);
    g.PublicFlag = st.Int(7);
    return g;
}

// Ends in an open where clause, so a caller can append more conditions or the ordering. The user
// is the first placeholder and has to be bound before the values of whatever the caller appends.
constexpr const char* kGroupColumns =
    "select F_ORGSERVERID,F_FGROUPSERVERID,F_GROUPSERVERID,F_GTYPE,F_GROUPNAME,F_COLLAPSEOREXPANDFLAG,"
    "F_GROUPORDER,F_PUBLICFLAG from TLMGROUP where F_OAINTERNALID=?";

} // namespace

// ---- Organisations ---------------------------------------------------------------------------

BOOL ContactDBHelper::DeleteAllOrgs(const wchar_t* userId)
{
    auto lock = Lock();
    return userId && RunSql(*this, "delete from TORG where F_OAINTERNALID=?;", userId);
}

BOOL ContactDBHelper::InsertOrg(const wchar_t* userId, const tagOrgInfo* org)
{
    auto lock = Lock();
    if (!userId || !org)
        return FALSE;
    return RunSql(*this,
        "insert into TORG(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_NAME,F_SHORTNAME,F_STATUS,"
        "F_COLLAPSEOREXPANDFLAG,F_LM_LASTQUERYTIMESTAMP) values(?,?,?,?,?,?,?,?);",
        userId, org->OrgServerID, org->GroupServerID, org->Name, org->ShortName, org->Status, org->Expanded,
        org->LastQueryTime);
}

// Stores the flag as it is given. COrg::put_Expand passes its sign-extended value, so VARIANT_TRUE
// is written as -1.
BOOL ContactDBHelper::UpdateOrgExpand(const wchar_t* userId, int orgId, int flag)
{
    auto lock = Lock();
    return userId && RunSql(*this,
        "UPDATE TORG SET F_COLLAPSEOREXPANDFLAG=? where F_OAINTERNALID=? and F_ORGSERVERID=?;", flag, userId,
        orgId);
}

BOOL ContactDBHelper::UpdateOrgQueryTime(const wchar_t* userId, int orgId, const char* time)
{
    auto lock = Lock();
    // An empty user id is refused like a null one, which the other organisation updates do not do.
    if (!userId || !*userId)
        return FALSE;
    // A null time is stored as an empty text, so a caller can reset the timestamp by passing null.
    if (!RunSql(*this, "UPDATE TORG SET F_LM_LASTQUERYTIMESTAMP=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=?",
            std::string_view(time ? time : ""), userId, orgId)) {
        VLWriteLog(L"更新时间表记录失败");
        return FALSE;
    }
    return TRUE;
}

// Appends to the vector without clearing it. Only rows with status 1 are taken, in ascending order
// of the organisation id, whereas LoadOrgObjects hands over organisations of any status.
BOOL ContactDBHelper::GetActiveOrgs(const wchar_t* userId, std::vector<std::unique_ptr<tagOrgInfo>>* orgs)
{
    auto lock = Lock();
    if (!userId || !orgs)
        return FALSE;
    StoreStatement st(*this,
        "select F_ORGSERVERID,F_GROUPSERVERID,F_NAME,F_SHORTNAME,F_STATUS,F_COLLAPSEOREXPANDFLAG,"
        "F_LM_LASTQUERYTIMESTAMP from TORG where F_OAINTERNALID=? and F_STATUS=1 order by F_ORGSERVERID asc;");
    if (!st)
        return FALSE;
    st.Bind(userId);
    return ForEachRow(st, [&] {
        auto org = std::make_unique<tagOrgInfo>(ReadOrg(st));
        // Index 6 is the one column this select adds behind the six that ReadOrg takes.
        org->LastQueryTime = st.Text(6);
        orgs->push_back(std::move(org));
        return true;
    });
}

// Builds no list: each row goes to the sink as it is read, with the store's lock held, and the
// sink's answer is passed on to ForEachRow.
BOOL ContactDBHelper::LoadOrgObjects(const wchar_t* userId, const OrgRowSink& sink)
{
    auto lock = Lock();
    if (!userId || !sink)
        return FALSE;
    StoreStatement st(*this,
        "select F_ORGSERVERID,F_GROUPSERVERID,F_NAME,F_SHORTNAME,F_STATUS,F_COLLAPSEOREXPANDFLAG from TORG where "
        "F_OAINTERNALID=? order by F_ORGSERVERID asc;");
    if (!st)
        return FALSE;
    st.Bind(userId);
    return ForEachRow(st, [&] { return sink(ReadOrg(st)); });
}

// ---- Groups -----------------------------------------------------------------------------------

BOOL ContactDBHelper::InsertGroup(const wchar_t* userId, const tagGroupInfo* group)
{
    auto lock = Lock();
    if (!userId || !group)
        return FALSE;
    // The values follow the column list, where the group type stands before the parent id. Both
    // ids are integers, so swapping two of them would compile and file the group in the wrong
    // place.
    return RunSql(*this,
        "insert into TLMGROUP(F_OAINTERNALID,F_ORGSERVERID,F_GTYPE,F_FGROUPSERVERID,F_GROUPSERVERID,F_GROUPNAME,"
        "F_COLLAPSEOREXPANDFLAG,F_GROUPORDER,F_PUBLICFLAG) values(?,?,?,?,?,?,?,?,?)",
        userId, group->OrgServerID, group->GroupType, group->ParentGroupServerID, group->GroupServerID,
        group->GroupName, int(group->Expanded), group->Order, group->PublicFlag);
}

namespace {

// Shared by InsertPrivateGroup and InsertOrgGroup, which each bind twelve values in this order. A
// column added here needs a value at the same position in both.
constexpr const char* kInsertServerGroup =
    "insert into TLMGROUP(F_OAINTERNALID,F_ORGSERVERID,F_GTYPE,F_FGROUPSERVERID,F_GROUPSERVERID,F_GROUPNAME,"
    "F_COLLAPSEOREXPANDFLAG,F_GROUPORDER,F_STATUSFLAG,F_PUBLICFLAG,F_LASTUPDATEDATETIME,F_DELCONTACTTIME) "
    "values(?,?,?,?,?,?,?,?,?,?,?,?)";

} // namespace

// A private group is filed under organisation 0 with parent 0, so it sits at the top level. That
// is the organisation the searches inside one organisation also include.
BOOL ContactDBHelper::InsertPrivateGroup(const wchar_t* userId, const ProtoGroupRecord* group)
{
    auto lock = Lock();
    if (!userId || !group)
        return FALSE;
    return RunSql(*this, kInsertServerGroup, userId, 0, int(group->groupType), 0, int(group->groupId),
        FieldText(group->name), group->collapse, group->order, 0, int(group->publicFlag),
        FieldText(group->lastUpdate), FieldText(group->delContactTime));
}

// The record carries its organisation, parent and department ids as text, so they are turned into
// numbers before they are bound. The group type is 0 for a department; the private groups bring
// their own.
BOOL ContactDBHelper::InsertOrgGroup(const wchar_t* userId, const ProtoDeptRecord* dept)
{
    auto lock = Lock();
    if (!userId || !dept)
        return FALSE;
    return RunSql(*this, kInsertServerGroup, userId, TextToInt(FieldText(dept->orgId)), 0,
        TextToInt(FieldText(dept->parentId)), TextToInt(FieldText(dept->deptId)), FieldText(dept->name),
        dept->collapse, int(dept->order), 0, int(dept->publicFlag), FieldText(dept->lastUpdate),
        FieldText(dept->delContactTime));
}

BOOL ContactDBHelper::DeleteAllGroups(const wchar_t* userId)
{
    auto lock = Lock();
    return userId && RunSql(*this, "delete from TLMGROUP where F_OAINTERNALID=?", userId);
}

// Needs the organisation as well as the group id, since the row is picked by both. The contacts
// and sub-groups of the group are not touched here.
BOOL ContactDBHelper::DeleteGroup(const wchar_t* userId, int orgId, int groupId)
{
    auto lock = Lock();
    return userId && RunSql(*this,
        "delete from TLMGROUP where F_OAINTERNALID=? and F_ORGSERVERID=? and F_GROUPSERVERID=?", userId, orgId,
        groupId);
}

BOOL ContactDBHelper::RenameGroup(const wchar_t* userId, int orgId, int groupId, const wchar_t* name)
{
    auto lock = Lock();
    if (!userId || !name)
        return FALSE;
    return RunSql(*this,
        "UPDATE TLMGROUP SET F_GROUPNAME=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and F_GROUPSERVERID=?", name,
        userId, orgId, groupId);
}

BOOL ContactDBHelper::UpdateGroupOrder(const wchar_t* userId, int orgId, int groupId, int order)
{
    auto lock = Lock();
    return userId && RunSql(*this,
        "UPDATE TLMGROUP SET F_GROUPORDER=? where F_OAINTERNALID=? and F_ORGSERVERID=? and F_GROUPSERVERID=?;",
        order, userId, orgId, groupId);
}

// CDepartment::put_Expand passes the sign-extended flag, so -1 reaches the column; ReadGroup later
// keeps only its low byte.
BOOL ContactDBHelper::UpdateGroupExpand(const wchar_t* userId, int orgId, int groupId, int flag)
{
    auto lock = Lock();
    return userId && RunSql(*this,
        "UPDATE TLMGROUP SET F_COLLAPSEOREXPANDFLAG=? where F_OAINTERNALID=? and F_ORGSERVERID=? and "
        "F_GROUPSERVERID=?;",
        flag, userId, orgId, groupId);
}

// Reads just the two view settings, order and expansion, with the ids that identify their group.
// Appends to the vector and leaves what it already held.
BOOL ContactDBHelper::GetGroupViewStates(const wchar_t* userId, std::vector<tagGroupViewState>* states)
{
    auto lock = Lock();
    if (!userId || !states)
        return FALSE;
    StoreStatement st(*this,
        "select F_ORGSERVERID,F_GROUPSERVERID,F_GROUPORDER,F_COLLAPSEOREXPANDFLAG from TLMGROUP where "
        "F_OAINTERNALID=?;");
    if (!st)
        return FALSE;
    st.Bind(userId);
    return ForEachRow(st, [&] {
        // The braces fill the state by position: organisation, group, order, expand flag, the same
        // order as in the select.
        states->push_back({st.Int(0), st.Int(1), st.Int(2), st.Int(3)});
        return true;
    });
}

// Finds the group by its stored name, so renaming that group makes the lookup miss. -1 is the
// answer for a null user and the fallback handed to QueryInt; LoadStrangerObjects puts it into its
// rows as it comes.
int ContactDBHelper::GetStrangerGroupId(const wchar_t* userId)
{
    auto lock = Lock();
    if (!userId)
        return -1;
    return QueryInt(*this, -1,
        "select F_GROUPSERVERID from TLMGROUP where F_OAINTERNALID=? and F_GROUPNAME=?;", userId,
        kStrangerGroupName);
}

// Rows arrive by ascending group id, not parent before child, so the sink cannot count on having
// seen a department's parent.
BOOL ContactDBHelper::LoadGroupObjects(const wchar_t* userId, const GroupRowSink& sink)
{
    auto lock = Lock();
    if (!userId || !sink)
        return FALSE;
    StoreStatement st(*this, std::string(kGroupColumns) + " order by F_GROUPSERVERID asc;");
    if (!st)
        return FALSE;
    st.Bind(userId);
    return ForEachRow(st, [&] { return sink(ReadGroup(st)); });
}

// Matches the text anywhere in the name. The result counts the groups appended by this call, not
// the size of the vector.
int ContactDBHelper::FindGroupsByName(const wchar_t* userId, const wchar_t* text, std::vector<tagGroupInfo>* groups)
{
    auto lock = Lock();
    if (!userId || !text || !groups)
        return 0;
    StoreStatement st(*this,
        std::string(kGroupColumns) + " and F_GROUPNAME LIKE '%' || ? || '%' order by F_GROUPSERVERID asc;");
    if (!st)
        return 0;
    st.BindAll(userId, text);
    int count = 0;
    while (st.Step() == SQLITE_ROW) {
        tagGroupInfo g = ReadGroup(st);
        // Groups without a positive id are neither appended nor counted.
        if (g.GroupServerID <= 0)
            continue;
        groups->push_back(std::move(g));
        ++count;
    }
    return count;
}

// ---- Trades -----------------------------------------------------------------------------------

BOOL ContactDBHelper::GetAllTrades(tagTradeInfoArray* trades)
{
    auto lock = Lock();
    if (!trades)
        return FALSE;
    StoreStatement st(*this, "select F_CODE,F_DESCRIPTION,F_PCODE from TTRADE;");
    // An empty trade table ends here with FALSE, and *trades stays as the caller passed it.
    if (!st || st.Step() != SQLITE_ROW)
        return FALSE;
    const int count = GetTradeCount();
    auto* items = vl::contacts::ReadRows<tagTradeInfo>(st, count, [&](tagTradeInfo& t) {
        t.nCode = st.Int(0);
        // The name goes into memory of its own, since the text returned by st.Text is a temporary
        // that is gone after this statement.
        CopyToTaskMemString(&t.pName, st.Text(1).c_str());
        t.nPCode = st.Int(2);
        return true;
    });
    if (!items)
        return FALSE;
    // The result is filled in only after the read succeeded, so a failure leaves no half-set
    // array.
    trades->nCount = count;
    trades->pTradeInfo = items;
    return TRUE;
}

// An empty string stands for a negative code, a failed query and an unknown code alike; a trade
// with an empty description looks the same.
std::wstring ContactDBHelper::GetTradeName(int code)
{
    auto lock = Lock();
    if (code < 0)
        return {};
    StoreStatement st(*this, "select F_DESCRIPTION from TTRADE where F_CODE=?;");
    if (!st || st.Bind(code).Step() != SQLITE_ROW)
        return {};
    return st.Text(0);
}

// Codes below 1 get -1 without a query, so 0 is refused here although GetTradeName looks it up.
int ContactDBHelper::GetTradeParentCode(int code)
{
    auto lock = Lock();
    if (code < 1)
        return -1;
    return QueryInt(*this, -1, "select F_PCODE from TTRADE where F_CODE=?;", code);
}

// Matches part of the description, and only among trades that have a parent code above 0;
// top-level trades are left out. 0 means nothing was found.
int ContactDBHelper::FindTradeCodeByName(const wchar_t* name)
{
    auto lock = Lock();
    if (!name)
        return 0;
    return QueryInt(*this, 0,
        "select F_CODE from TTRADE where F_DESCRIPTION LIKE '%' || ? || '%' and F_PCODE > 0;", name);
}

// ---- Strangers --------------------------------------------------------------------------------

int ContactDBHelper::InsertStranger(const wchar_t* userId, int orgId, int phoneType, const wchar_t* number)
{
    auto lock = Lock();
    if (!userId || !number)
        return 0;
    if (!RunSql(*this, "insert into TSTRANGER(F_OAINTERNALID,F_ORGSERVERID,F_TYPE,F_PHONENUMBER) values(?,?,?,?)",
            userId, orgId, phoneType, number))
        return 0;
    // The lock is still held from the insert, so no other insert made through this lock can come
    // in between and have its id returned instead. GetMaxStrangerId locks again on the same
    // thread, which requires a re-entrant lock.
    return GetMaxStrangerId();
}

int ContactDBHelper::GetMaxStrangerId()
{
    auto lock = Lock();
    StoreStatement st(*this, "select max(F_LMLOCALID) from TSTRANGER;");
    // On an empty table max() still yields one row, holding NULL. The empty text tells that case
    // apart from a real id, and the result is then -1.
    if (!st || st.Step() != SQLITE_ROW || st.Utf8(0).empty())
        return -1;
    return st.Int(0);
}

int ContactDBHelper::GetStrangerId(const wchar_t* userId, const wchar_t* number)
{
    auto lock = Lock();
    if (!userId || !number)
        return 0;
    return QueryInt(*this, 0, "select F_LMLOCALID from TSTRANGER where F_OAINTERNALID=? and F_PHONENUMBER=?;",
        userId, number);
}

BOOL ContactDBHelper::DeleteStrangerById(const wchar_t* userId, int orgId, int localId)
{
    auto lock = Lock();
    return userId && RunSql(*this,
        "delete from TSTRANGER where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMLOCALID=?", userId, orgId,
        localId);
}

// Looks the id up before the delete, because the row that holds it is gone afterwards; *localId
// becomes 0 when the number is unknown. The delete names no organisation, so it removes the user's
// rows with this number in any of them.
BOOL ContactDBHelper::DeleteStrangerByNumber(const wchar_t* userId, const wchar_t* number, int* localId)
{
    auto lock = Lock();
    if (!userId || !localId)
        return FALSE;
    *localId = GetStrangerId(userId, number ? number : L"");
    return RunSql(*this, "delete from TSTRANGER where F_OAINTERNALID=? and F_PHONENUMBER=?;", userId, number);
}

BOOL ContactDBHelper::FindStrangersByNumber(const wchar_t* userId, const wchar_t* number, ContactHitList* hits)
{
    auto lock = Lock();
    if (!userId || !number || !hits)
        return FALSE;
    StoreStatement st(*this,
        "select F_ORGSERVERID, F_LMLOCALID from TSTRANGER where F_OAINTERNALID=? and F_PHONENUMBER=?;");
    if (!st)
        return FALSE;
    st.BindAll(userId, number);
    return ForEachRow(st, [&] {
        // The table has no group column, so the hit carries 0 there, and the local id takes the
        // place of the server's contact id.
        hits->push_back({st.Int(0), 0, st.Int(1)});
        return true;
    });
}

// Turns each stored number into a contact row whose name and single phone are both that number.
// Rows with an empty number are filtered out by the select. Returns FALSE when there was no row,
// and stops at the first allocation failure or refusal by the sink.
BOOL ContactDBHelper::LoadStrangerObjects(const wchar_t* userId, int orgId, const ContactRowSink& sink)
{
    auto lock = Lock();
    if (!userId || !sink)
        return FALSE;
    const int groupId = GetStrangerGroupId(userId);
    StoreStatement st(*this,
        "select F_LMLOCALID, F_TYPE, F_PHONENUMBER from TSTRANGER where F_OAINTERNALID=? and F_ORGSERVERID=? "
        "and F_PHONENUMBER<>'';");
    if (!st)
        return FALSE;
    st.BindAll(userId, orgId);
    bool any = false;
    while (st.Step() == SQLITE_ROW) {
        // Declared inside the loop, so each row starts fresh and carries no pointers over from the
        // previous one.
        tagContactLoadRow row;
        row.Info.nOrgServerID = orgId;
        row.Info.nGroupServerID = groupId;
        row.Info.nLMServerID = st.Int(0);
        const std::wstring number = st.Text(2);
        _structVLLM_CONTACTINFO& content = row.Info.ContactContent;
        content.pName = vl::contacts::TaskCopy(number);
        content.pPhoneArray = vl::contacts::NewPhoneArray(1);
        if (content.pPhoneArray) {
            content.pPhoneArray->pPhone[0].Type = static_cast<BYTE>(st.Int(1));
            content.pPhoneArray->pPhone[0].PhoneNumber = vl::contacts::TaskCopy(number);
        }
        // Any of the three allocations may have failed alone, so what did succeed is freed before
        // leaving.
        if (!content.pName || !content.pPhoneArray || !content.pPhoneArray->pPhone[0].PhoneNumber) {
            vl::contacts::FreeContactInfo(&content);
            return FALSE;
        }
        const bool made = sink(row);
        // A sink may move the content out, as CContact::Init does; the record is then zeroed and
        // nothing is freed twice. What the sink left behind is freed here, also when it refused
        // the row.
        vl::contacts::FreeContactInfo(&row.Info.ContactContent);
        if (!made)
            return FALSE;
        any = true;
    }
    return any;
}
