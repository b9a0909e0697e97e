// Contacts with their phones, IM accounts and e-mail addresses. A contact's children are
// always replaced as a whole (delete all, insert all).
#include "ContactDBHelper.h"

#include "ContactRecords.h"
#include "PinyinConverter.h"
#include "StoreStatement.h"

#include "VLLogClient.h"

#include "win/codepage.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <unordered_set>

using vl::contacts::ConnectionHold;
using vl::contacts::QueryInt;
using vl::contacts::RunSql;
using vl::contacts::StoreStatement;
using vl::contactproto::FieldText;
using vl::contactproto::TextToInt;

namespace {

// Lets a null text join a concatenation, where building a std::wstring from a null pointer would
// be undefined.
const wchar_t* OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

// The four parts of a number run together, as F_PHONEPURENUMBER keeps it.
std::wstring PureNumber(const wchar_t* country, const wchar_t* area, const wchar_t* number, const wchar_t* ext)
{
    // Country "86", area "010", number "1234567" and extension "8" give "8601012345678"; the
    // borders between the parts are lost, so the parts are stored in columns of their own as well.
    return std::wstring(OrEmpty(country)) + OrEmpty(area) + OrEmpty(number) + OrEmpty(ext);
}

// One write; 1 when it completed, else 0 and `failure` in the log.
template <class... A>
int RunLogged(ContactDBHelper& store, const wchar_t* failure, const char* sql, const A&... values)
{
    // Callers may pass a plain message as `failure`: it is logged through "%s", so a percent sign
    // in it is not read as a format.
    if (RunSql(store, sql, values...))
        return 1;
    VLWriteLog(L"%s", failure);
    return 0;
}

// Shared by the wide and the protocol inserts. Both bind nine values in this column order, the
// run-together number last, so a change of the columns has to be made in InsertContactPhone and
// InsertProtoPhoneRow together.
constexpr const char* kInsertPhone =
    "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,"
    "F_EXTENSION,F_PHONEPURENUMBER) values(?,?,?,?,?,?,?,?,?)";
// Bound by InsertContactIM and InsertProtoIMRow in this order: user, organisation, contact, type,
// account.
constexpr const char* kInsertIm =
    "insert into TLMIM(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE)values(?,?,?,?,?)";
// Five values are bound for six columns; F_ACTIVATION is written as 0 by the statement itself.
constexpr const char* kInsertEmail =
    "insert into TLMEMAIL(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE,F_ACTIVATION)values(?,?,?,?,?,0)";

// The first 24 columns of a contact row, left without the closing bracket so that each insert can
// add columns of its own before ") values(". The three statements built on it differ in which
// columns are literals, so their value lists have to be counted against this list whenever it
// changes.
constexpr const char* kInsertContactColumns =
    "insert into TLM(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_MAPPED,F_MAPUSERID,F_NAME,"
    "F_NAMEPINYIN,F_SEX, F_BIRTHDAY,F_BIRTHDAYTYPE,F_FAMILYADDRESS,F_FAMILYPOSTCODE,F_COMPANYNAME,F_TRADECODE,"
    "F_COMPANYADDRESS,F_COMPANYPOSTCODE,F_DEPARTMENTNAME,F_HEADSHIP,F_REMARK,F_WEBSITE, F_LMORDER,"
    "F_CONTANTSTAUTS,F_PUBLICFLAG";

} // namespace

// The insert statements for a run of rows, each made at its first use and kept for the rows after
// it, with buffers for the texts worked out per row. Private and organisation contacts share the
// `contact` slot though their statements differ, so one object must serve only one of the two
// kinds.
struct ContactDBHelper::RowWriters {
    explicit RowWriters(ContactDBHelper& owner) : store(owner) {}

    // The statement of `sql` (a text that stays at its address), ready for a row's values.
    StoreStatement& Statement(std::optional<StoreStatement>& slot, const char* sql)
    {
        // A filled slot is rewound and `sql` is not looked at again, so a slot has to be asked for
        // with the same text every time. The statement may have failed to prepare; callers test it
        // before binding.
        if (slot)
            slot->Rewind();
        else
            slot.emplace(store, sql);
        return *slot;
    }

    // The store whose connection the statements below are prepared on; it has to outlive this
    // object.
    ContactDBHelper& store;
    // Each slot stays empty until the first row of its kind, so a contact without IM accounts,
    // say, never prepares that insert.
    std::optional<StoreStatement> contact;
    std::optional<StoreStatement> phone;
    std::optional<StoreStatement> im;
    std::optional<StoreStatement> email;
    // Both buffers live as long as the statements' user, so the texts bound from them are still
    // there when the row is run, and their memory is used again for the next row.
    std::string pinyin;     // the row's name as its search text
    std::string pureNumber; // the phone's parts run together
};

// ---- Writing a contact -------------------------------------------------------------------------

template <class Body>
bool ContactDBHelper::InSavepoint(Body&& body)
{
    // Runs the body between SAVEPOINT and RELEASE: either everything it wrote stays or none of it
    // does. The lock is taken first and, being declared before `undo`, released last, so a
    // rollback still happens under it. The methods the body calls take Lock() again on the same
    // thread, which the lock has to allow.
    auto lock = Lock();
    if (!Connect() || !RunSql(*this, "SAVEPOINT contact_write"))
        return false;
    bool done = false;
    // Undoes the savepoint on every way out that did not complete, an exception from the body
    // included.
    struct Undo {
        ContactDBHelper& store;
        bool& done;
        ~Undo()
        {
            if (done)
                return;
            // ROLLBACK TO undoes the writes but leaves the savepoint open in SQLite; the RELEASE
            // after it closes it, without which the connection would stay inside a transaction.
            RunSql(store, "ROLLBACK TO contact_write");
            RunSql(store, "RELEASE contact_write");
        }
    } undo {*this, done};
    // A body that succeeds but whose RELEASE fails leaves `done` false, so that case is rolled
    // back as well.
    done = body() && RunSql(*this, "RELEASE contact_write");
    return done;
}

// Writes the contact row first and its children second, in one savepoint. When the row fails the
// children are not tried, and when a child fails the row goes too.
template <class Row, class Children>
int ContactDBHelper::WriteContact(Row&& writeRow, Children&& replaceChildren)
{
    return InSavepoint([&] { return writeRow() && replaceChildren(); }) ? 1 : 0;
}

bool ContactDBHelper::ReplaceChildren(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_CONTACTINFO& content)
{
    // Deletes each kind of child and inserts the given ones. The deletes run whether or not an
    // array is present, so a null or empty phone array clears the stored phones, in contrast to
    // UpdateContact's texts, where null means keep. A false result makes WriteContact roll
    // everything back.
    bool ok = DeleteContactPhones(userId, orgId, contactId) != 0;
    // The call stands left of `&& ok` here and below, so each remaining item is still tried after
    // a failure and the failed phones and e-mail addresses all reach the log; the other way round,
    // the first failure would skip the rest.
    if (const auto* a = content.pPhoneArray; a && a->nPhoneCount > 0 && a->pPhone) {
        for (int i = 0; i < a->nPhoneCount; ++i)
            ok = InsertContactPhone(userId, orgId, contactId, &a->pPhone[i]) && ok;
    }
    ok = DeleteContactIMs(userId, orgId, contactId) && ok;
    if (const auto* a = content.pImArray; a && a->nIMCount > 0 && a->pIM) {
        for (int i = 0; i < a->nIMCount; ++i)
            ok = InsertContactIM(userId, orgId, contactId, &a->pIM[i]) && ok;
    }
    // The e-mail delete refuses contact ids below 1 without running; that is no failure.
    if (orgId >= 0 && contactId > 0)
        ok = DeleteContactEmails(userId, orgId, contactId) && ok;
    if (const auto* a = content.pEmailArray; a && a->nEmailCount > 0 && a->pEmail) {
        for (int i = 0; i < a->nEmailCount; ++i)
            ok = InsertContactEmail(userId, orgId, contactId, &a->pEmail[i]) && ok;
    }
    return ok;
}

bool ContactDBHelper::ReplaceChildren(const wchar_t* userId, int orgId, int contactId,
    const ProtoContactCommon& record)
{
    // The same replacement for a record from the protocol, with the items inserted through one set
    // of statements instead of one look-up of the statement per item.
    bool ok = DeleteContactPhones(userId, orgId, contactId) != 0;
    ok = DeleteContactIMs(userId, orgId, contactId) && ok;
    // The e-mail delete refuses the ids the item inserts refuse, without running.
    if (orgId >= 0 && contactId > 0)
        ok = DeleteContactEmails(userId, orgId, contactId) && ok;
    RowWriters writers(*this);
    // The inserts are called before `ok` is looked at, so they run even after a failed delete; the
    // result is still false then and the caller's savepoint is undone.
    return InsertProtoChildren(writers, ToUtf8(userId), orgId, contactId, record) && ok;
}

// Expects the old children to be gone already: ReplaceChildren deletes them per contact,
// SaveContactPage for its whole page beforehand.
bool ContactDBHelper::InsertProtoChildren(RowWriters& w, std::string_view user, int orgId, int contactId,
    const ProtoContactCommon& record)
{
    // The protocol item inserts refuse these ids without running, as the list inserts do.
    if (orgId < 0 || contactId <= 0)
        return true;
    // Ids turned away above count as success, so a contact with id 0 keeps its row and simply gets
    // no child rows.
    bool ok = true;
    for (const ProtoPhoneItem& phone : record.phones)
        ok = InsertProtoPhoneRow(w, user, orgId, contactId, phone) && ok;
    for (const ProtoIMItem& im : record.ims)
        ok = InsertProtoIMRow(w, user, orgId, contactId, im) && ok;
    for (const ProtoEmailItem& email : record.emails)
        ok = InsertProtoEmailRow(w, user, orgId, contactId, email) && ok;
    return ok;
}

// Adds a contact from the client's own structure, with its children, and gives 1 only when all of
// it was written. Existing rows are not looked for here.
int ContactDBHelper::InsertContact(const wchar_t* userId, const tagContactStoreInfo* contact)
{
    if (!userId || !contact)
        return 0;
    const _structVLLM_CONTACTINFO& c = contact->ContactContent;
    // Worked out before the savepoint opens, so the conversion does not lengthen the transaction.
    const std::string pinyin = vl::contacts::NamePinyinText(c.pName);
    return WriteContact(
        [&] {
            // Built once and then kept at one address. F_MAPPED and F_MAPUSERID are literal 0 and
            // F_CONTANTSTAUTS is literal 1, so 21 values are bound for the 24 columns.
            static const std::string sql =
                std::string(kInsertContactColumns) + ") values(?,?,?,?,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?);";
            return RunSql(*this, sql.c_str(),
                userId, contact->nOrgServerID, contact->nGroupServerID, contact->nLMServerID, c.pName, pinyin,
                int(c.bSex), c.pBirthday, int(c.bBirthdayType), c.pHomeAddress, c.pHomeZipcode, c.pCompanyName,
                int(c.nTradeCode), c.pComAddress, c.pComZipcode, c.pDepartmentName, c.pJobTitle, c.pRemark,
                c.pWebSite, contact->nOrder, contact->nPublicFlag);
        },
        [&] { return ReplaceChildren(userId, contact->nOrgServerID, contact->nLMServerID, c); });
}

// Rewrites a contact's row and replaces its children. The statement is put together from the texts
// that are present, so its text, and with it the number of parameters, varies from call to call.
int ContactDBHelper::UpdateContact(const wchar_t* userId, const tagContactStoreInfo* contact)
{
    if (!userId || !contact)
        return 0;
    const _structVLLM_CONTACTINFO& c = contact->ContactContent;
    return WriteContact(
        [&] {
            // Only the present texts are set; an absent one keeps its column.
            std::string sql = "UPDATE TLM SET F_GROUPSERVERID=?";
            std::vector<const wchar_t*> texts;
            // Name and search text are set as a pair: a new name with the old F_NAMEPINYIN would
            // leave the contact findable under its former name only.
            const std::string pinyin = c.pName ? vl::contacts::NamePinyinText(c.pName) : std::string();
            if (c.pName)
                sql += ",F_NAME=?,F_NAMEPINYIN=?";
            sql += ",F_SEX=?";
            if (c.pBirthday)
                sql += ",F_BIRTHDAY=?";
            sql += ",F_BIRTHDAYTYPE=?";
            // A text that may be absent, with the assignment it adds to the statement. The tables
            // are walked once for the SQL and once for the binding, which keeps the two in the
            // same order.
            struct Piece {
                const wchar_t* value;
                const char* text;
            };
            // The optional columns are split in two because F_TRADECODE, which is always set,
            // stands between them.
            const Piece before[] = {{c.pHomeAddress, ",F_FAMILYADDRESS=?"}, {c.pHomeZipcode, ",F_FAMILYPOSTCODE=?"},
                {c.pCompanyName, ",F_COMPANYNAME=?"}};
            const Piece after[] = {{c.pComAddress, ",F_COMPANYADDRESS=?"}, {c.pComZipcode, ",F_COMPANYPOSTCODE=?"},
                {c.pDepartmentName, ",F_DEPARTMENTNAME=?"}, {c.pJobTitle, ",F_HEADSHIP=?"},
                {c.pRemark, ",F_REMARK=?"}, {c.pWebSite, ",F_WEBSITE=?"}};
            for (const Piece& p : before)
                if (p.value)
                    sql += p.text;
            sql += ",F_TRADECODE=?";
            for (const Piece& p : after)
                if (p.value)
                    sql += p.text;
            // The status is set back to 1 with every update. The last five parameters are the
            // order, the public flag and the three parts of the row's key.
            sql += ",F_LMORDER=?,F_CONTANTSTAUTS=1,F_PUBLICFLAG=? WHERE F_OAINTERNALID=?and F_ORGSERVERID=? and "
                   "F_LMSERVERID=?;";

            StoreStatement st(*this, std::move(sql));
            if (!st)
                return false;
            // The binding repeats the building above step by step. With only a name and a web site
            // present it is group, name, search text, sex, birthday type, trade code, web site,
            // order, public flag, user, organisation, contact: 12 values. A condition changed in
            // one place and not in the other shifts every value after it to the wrong column.
            st.Bind(contact->nGroupServerID);
            if (c.pName)
                st.Bind(c.pName).Bind(pinyin);
            st.Bind(int(c.bSex));
            if (c.pBirthday)
                st.Bind(c.pBirthday);
            st.Bind(int(c.bBirthdayType));
            for (const Piece& p : before)
                if (p.value)
                    st.Bind(p.value);
            st.Bind(int(c.nTradeCode));
            for (const Piece& p : after)
                if (p.value)
                    st.Bind(p.value);
            st.BindAll(contact->nOrder, contact->nPublicFlag, userId, contact->nOrgServerID, contact->nLMServerID);
            return st.Run();
        },
        [&] { return ReplaceChildren(userId, contact->nOrgServerID, contact->nLMServerID, c); });
}

// Deletes the TLM row only; the statement names none of the child tables. Contact id 0 is accepted
// here, while the e-mail delete refuses it.
int ContactDBHelper::DeleteContact(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    if (!userId || orgId < 0 || contactId < 0)
        return 0;
    return RunLogged(*this, L"删除联系人记录失败",
        "delete from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and  F_LMSERVERID=?;", userId, orgId, contactId);
}

// Changes the group alone and leaves order, status and children as they are. Unlike DeleteContact
// it does not check the ids' range; an id that is not stored simply matches no row.
int ContactDBHelper::MoveContactToGroup(const wchar_t* userId, int orgId, int contactId, int groupId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return RunSql(*this,
        "UPDATE TLM SET F_GROUPSERVERID=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;", groupId,
        userId, orgId, contactId);
}

bool ContactDBHelper::WritePrivateContactRow(RowWriters& w, std::string_view user, const ProtoContactRecord& r)
{
    // Private contacts are the rows of organisation 0, which is a literal in the statement. Three
    // more literals (0, 0 and 1) fill F_MAPPED, F_MAPUSERID and F_CONTANTSTAUTS, leaving 21 values
    // for 25 columns.
    vl::contacts::NamePinyinTextUtf8(FieldText(r.name), &w.pinyin);
    // The birthday goes through NormalizeDateTime, which works on wide text, whereas the last
    // update time is stored as received. The result needs a name because the statement is run
    // further down.
    const std::wstring birthday = NormalizeDateTime(vl::Utf8ToWide(FieldText(r.birthday)).c_str());
    // Kept in a static because RowWriters wants a text that stays at its address from row to row.
    static const std::string sql = std::string(kInsertContactColumns) +
        ",F_LASTUPDATEDATETIME) values(?,0,?,?,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?);";
    StoreStatement& st = w.Statement(w.contact, sql.c_str());
    return st && st.BindAllInPlace(
        user, int(r.groupId), int(r.contactId), FieldText(r.name), w.pinyin, int(r.sex), birthday,
        int(r.birthdayType), FieldText(r.homeAddress), FieldText(r.homePostCode), FieldText(r.companyName),
        TextToInt(FieldText(r.tradeCode)), FieldText(r.companyAddress), FieldText(r.companyPostCode),
        FieldText(r.departmentName), FieldText(r.jobTitle), std::string_view(r.remark), FieldText(r.webSite),
        int(r.order), int(r.publicFlag), FieldText(r.lastUpdate)).Run();
}

bool ContactDBHelper::WriteOrgContactRow(RowWriters& w, std::string_view user, const ProtoOrgContactRecord& r)
{
    // Unlike a private row, this one takes organisation, mapped user and status from the record,
    // and its birthday is stored as received. Of the 26 columns only F_MAPPED is a literal, so 25
    // values are bound.
    vl::contacts::NamePinyinTextUtf8(FieldText(r.name), &w.pinyin);
    // The first sub phone's number (eSYSTEM_PType_SubPhone) is kept with the contact row.
    std::string_view subPhone;
    // With phones of types 1, 6, 6 the second one is taken and the third ignored; without a type 6
    // phone the view stays empty and so does F_SUBPHONE.
    for (const ProtoPhoneItem& p : r.phones) {
        if (TextToInt(FieldText(p.type)) == 6) {
            subPhone = FieldText(p.number);
            break;
        }
    }
    static const std::string sql = std::string(kInsertContactColumns) +
        ",F_SUBPHONE,F_LASTUPDATEDATETIME) values(?,?,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
    StoreStatement& st = w.Statement(w.contact, sql.c_str());
    // The department id arrives as text and becomes the contact's group number, so organisation
    // contacts are found by GetGroupContactIds in the same way as private ones.
    return st && st.BindAllInPlace(
        user, r.orgId, TextToInt(FieldText(r.deptId)), int(r.contactId), TextToInt(FieldText(r.mapUserId)),
        FieldText(r.name), w.pinyin, int(r.sex), FieldText(r.birthday), int(r.birthdayType), FieldText(r.homeAddress),
        FieldText(r.homePostCode), FieldText(r.companyName), TextToInt(FieldText(r.tradeCode)),
        FieldText(r.companyAddress), FieldText(r.companyPostCode), FieldText(r.departmentName), FieldText(r.jobTitle),
        std::string_view(r.remark), FieldText(r.webSite), int(r.order), int(r.status), int(r.publicFlag), subPhone,
        FieldText(r.lastUpdate)).Run();
}

// Writes one private contact with its children. The page save does not go through here but through
// WritePrivateContactRow directly, so a change meant for both belongs in that method.
int ContactDBHelper::InsertPrivateContact(const wchar_t* userId, const ProtoContactRecord* contact)
{
    if (!userId || !contact)
        return 0;
    const std::string user = ToUtf8(userId);
    // Declared outside the savepoint call because the lambda uses it; only its contact slot is
    // filled here, as ReplaceChildren makes writers of its own.
    RowWriters writers(*this);
    return WriteContact([&] { return WritePrivateContactRow(writers, user, *contact); },
        [&] { return ReplaceChildren(userId, 0, int(contact->contactId), *contact); });
}

// The same for one contact of an organisation, with the record's own organisation id for the
// children instead of 0.
int ContactDBHelper::InsertOrgContact(const wchar_t* userId, const ProtoOrgContactRecord* contact)
{
    if (!userId || !contact)
        return 0;
    const std::string user = ToUtf8(userId);
    RowWriters writers(*this);
    return WriteContact([&] { return WriteOrgContactRow(writers, user, *contact); },
        [&] { return ReplaceChildren(userId, contact->orgId, int(contact->contactId), *contact); });
}

// ---- Pages of the synchronisation ------------------------------------------------------------------

namespace {

// The page statements take their ids in lists of this many; a shorter list is filled up with
// its own first id, so each statement has one text.
constexpr size_t kIdChunk = 100;

// Makes "head in (?,...,?);" with 100 marks. With the user and the organisation in the head, each
// such statement takes 102 parameters.
std::string WithIdList(const char* head)
{
    std::string sql(head);
    sql += " in (";
    for (size_t i = 0; i < kIdChunk; ++i)
        sql += i ? ",?" : "?";
    sql += ");";
    return sql;
}

// Runs `sql` (parameters: user, organisation, a list of ids) over `ids`, list by list, handing
// each row to row(); false when a step fails.
template <class Row>
bool RunOverIds(ContactDBHelper& store, const std::string& sql, std::string_view user, int orgId,
    const std::vector<int>& ids, Row&& row)
{
    // For 250 ids this runs three times: ids 0 to 99, 100 to 199, then 200 to 249 followed by
    // ids[200] fifty times. An id repeated in an IN list neither returns nor deletes a row twice.
    // An empty list runs nothing and counts as success.
    for (size_t at = 0; at < ids.size(); at += kIdChunk) {
        StoreStatement st(store, sql.c_str());
        if (!st)
            return false;
        st.BindInPlace(user).Bind(orgId);
        for (size_t i = 0; i < kIdChunk; ++i)
            st.Bind(ids[at + i < ids.size() ? at + i : at]);
        int rc = 0;
        while ((rc = st.Step()) == SQLITE_ROW)
            row(st);
        // Anything but SQLITE_DONE after the rows is an error; lists already run are not undone
        // here, that is left to the caller's savepoint.
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

bool RunOverIds(ContactDBHelper& store, const std::string& sql, std::string_view user, int orgId,
    const std::vector<int>& ids)
{
    // For the deletes, which return no rows.
    return RunOverIds(store, sql, user, orgId, ids, [](StoreStatement&) {});
}

// Whether a table may hold rows of the user and organisation for some of `ids`: false only
// when it has none with a contact id from the least of them to the greatest, so that nothing
// run over the list could meet a row (a page of new contacts costs one look each instead of a
// search per id). True when the look fails. `sql` takes the user, the organisation and the
// two bounds.
bool MayHoldAnyOf(ContactDBHelper& store, const char* sql, std::string_view user, int orgId, const std::vector<int>& ids)
{
    // Besides having nothing to find, an empty list has no least or greatest element: the bounds
    // below would be read from the end iterator.
    if (ids.empty())
        return false;
    // For ids 5, 9 and 7 the range is 5 to 9. A stored 6 gives true although it was not asked for,
    // which costs one needless run over the ids but never a wrong result.
    const auto bounds = std::minmax_element(ids.begin(), ids.end());
    StoreStatement st(store, sql);
    if (!st)
        return true;
    st.BindInPlace(user).BindAll(orgId, *bounds.first, *bounds.second);
    // Both a row and an error differ from SQLITE_DONE, so an error also sends the caller to the
    // full statement, which then reports it.
    return st.Step() != SQLITE_DONE;
}

// The four texts differ only in the table. They bind user, organisation, least id and greatest id,
// and stop at the first row met.
constexpr const char* kAnyContactInRange = "select 1 from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                                           "F_LMSERVERID between ? and ? limit 1;";
constexpr const char* kAnyPhoneInRange = "select 1 from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                                         "F_LMSERVERID between ? and ? limit 1;";
constexpr const char* kAnyImInRange = "select 1 from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                                      "F_LMSERVERID between ? and ? limit 1;";
constexpr const char* kAnyEmailInRange = "select 1 from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                                         "F_LMSERVERID between ? and ? limit 1;";

} // namespace

// Saves one page of synchronised contacts, all of it or nothing. orgOf tells a record's
// organisation, replaced removes the stored row of a record about to be written again, and
// writeRow inserts the new one. The order inside is fixed: find which contacts are stored, drop
// the children of all the page's ids, then write record by record.
template <class Record, class OrgOf, class Replaced, class WriteRow>
int ContactDBHelper::SaveContactPage(const wchar_t* userId, const std::vector<Record>& page, OrgOf&& orgOf,
    Replaced&& replaced, WriteRow&& writeRow)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    // An empty page is a success: there was nothing to write.
    if (page.empty())
        return 1;
    // Kept as statics so that the long texts are built once and not for every page.
    static const std::string findStored =
        WithIdList("select F_LMSERVERID from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID");
    static const std::string dropPhones =
        WithIdList("delete from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID");
    static const std::string dropIms =
        WithIdList("delete from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID");
    static const std::string dropEmails =
        WithIdList("delete from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID");

    // Converted once; each statement of the page is given a view of this text, so it has to live
    // until the savepoint is closed.
    const std::string user = ToUtf8(userId);
    // The id statements take a single organisation, so the ids are sorted by it first. Private
    // pages have one entry, for organisation 0.
    std::map<int, std::vector<int>> idsByOrg;
    for (const Record& r : page)
        idsByOrg[orgOf(r)].push_back(int(r.contactId));

    // Held around the whole savepoint and let go before the notes are looked at below.
    ConnectionHold hold(m_db);
    const bool written = InSavepoint([&] {
        // (organisation, contact) of the rows stored, and then of those the page wrote.
        std::unordered_set<uint64_t> stored;
        // Room for one key per record; a duplicate in the page shares its key, so the set does not
        // grow past this.
        stored.reserve(page.size());
        // Puts both ids in one number: organisation 2, contact 7 gives 2 * 2^32 + 7 = 8589934599.
        // The casts to uint32_t come first because a negative id, widened with its sign, would
        // fill the other half with ones.
        auto keyOf = [](int org, int id) { return uint64_t(uint32_t(org)) << 32 | uint32_t(id); };
        for (const auto& [org, ids] : idsByOrg) {
            // A named copy for the lambda below, since a structured binding cannot be captured
            // before C++20.
            const int orgId = org;
            if (MayHoldAnyOf(*this, kAnyContactInRange, user, orgId, ids) &&
                !RunOverIds(*this, findStored, user, orgId, ids,
                    [&](StoreStatement& st) { stored.insert(keyOf(orgId, st.Int(0))); }))
                return false;
        }
        // A contact's children are replaced whole, also those left behind by a contact that
        // is gone; e-mail addresses only for the ids that may have them.
        for (const auto& [org, ids] : idsByOrg) {
            // These statements go by the contact ids alone, so children are removed whether or not
            // `stored` has the contact.
            if (MayHoldAnyOf(*this, kAnyPhoneInRange, user, org, ids) && !RunOverIds(*this, dropPhones, user, org, ids))
                return false;
            if (MayHoldAnyOf(*this, kAnyImInRange, user, org, ids) && !RunOverIds(*this, dropIms, user, org, ids))
                return false;
            // For a negative organisation the list stays empty, and MayHoldAnyOf then answers
            // false without a query.
            std::vector<int> withEmails;
            if (org >= 0)
                std::copy_if(ids.begin(), ids.end(), std::back_inserter(withEmails), [](int id) { return id > 0; });
            if (MayHoldAnyOf(*this, kAnyEmailInRange, user, org, withEmails) &&
                !RunOverIds(*this, dropEmails, user, org, withEmails))
                return false;
        }
        // One borrowing of each insert statement for the whole page.
        RowWriters writers(*this);
        // Goes in the page's order, which decides between duplicates: the later record replaces
        // the earlier one's row.
        for (const Record& r : page) {
            const int org = orgOf(r);
            const int id = int(r.contactId);
            const uint64_t key = keyOf(org, id);
            // Any false return leaves the savepoint's body and takes back the whole page, the
            // deletes above included.
            if (stored.count(key) && !replaced(r))
                return false;
            if (!writeRow(writers, std::string_view(user), r) || !InsertProtoChildren(writers, user, org, id, r))
                return false;
            // Noted after the write, so that a second record with the same ids finds its row
            // stored and has it replaced instead of adding another.
            stored.insert(key);
        }
        return true;
    });
    hold.Leave();
    // Asked once per page and not per row, because the answer may take a query for the database's
    // page count.
    StopNotingIfCopiedWhole();
    // The count is that of the whole page, as a single failing record leaves none of it written.
    if (!written)
        VLWriteLog(L"保存联系人页失败，本页 %d 个联系人未写入", int(page.size()));
    return written ? 1 : 0;
}

int ContactDBHelper::SavePrivateContactPage(const wchar_t* userId, const ProtoContactList& page)
{
    // Private contacts have no organisation in their record; 0 is given for all of them, matching
    // the literal in WritePrivateContactRow.
    return SaveContactPage(
        userId, page, [](const ProtoContactRecord&) { return 0; },
        [&](const ProtoContactRecord& r) {
            // The member groups the user put the contact in are local: they survive its
            // replacement.
            const int id = int(r.contactId);
            // Read before the delete, since afterwards they are inserted again from this copy. If
            // they cannot be read the page fails, and the stored contact keeps its groups through
            // the rollback.
            auto* members = vl::contacts::TaskAllocItems<tagMemberDetailArray>(1);
            if (!members || !GetMemberDetailsOfContact(userId, id, members)) {
                vl::contacts::FreeMemberDetailArray(members);
                return false;
            }
            VLWriteLog(L"登录保存私有联系人重复，联系人ID：%d", id);
            bool ok = DeleteContact(userId, 0, id) != 0;
            // Stops at the first member that cannot be put back. `ok` is then false, which undoes
            // the page, so a contact is not left with part of its groups.
            for (int i = 0; ok && i < members->nCount; ++i)
                ok = InsertMemberDetail(userId, &members->pArray[i]) != FALSE;
            vl::contacts::FreeMemberDetailArray(members);
            return ok;
        },
        [&](RowWriters& w, std::string_view user, const ProtoContactRecord& r) {
            return WritePrivateContactRow(w, user, r);
        });
}

int ContactDBHelper::SaveOrgContactPage(const wchar_t* userId, const ProtoOrgContactList& page)
{
    // Replacing an organisation contact needs only the delete of its row; no member details are
    // carried over here. A refused delete, such as for a negative organisation id, fails the page.
    return SaveContactPage(
        userId, page, [](const ProtoOrgContactRecord& r) { return int(r.orgId); },
        [&](const ProtoOrgContactRecord& r) { return DeleteContact(userId, r.orgId, int(r.contactId)) != 0; },
        [&](RowWriters& w, std::string_view user, const ProtoOrgContactRecord& r) {
            return WriteOrgContactRow(w, user, r);
        });
}

// ---- Look-ups ------------------------------------------------------------------------------------

int ContactDBHelper::ContactNameExists(const wchar_t* userId, int orgId, const wchar_t* name)
{
    auto lock = Lock();
    if (!userId || !name)
        return 0;
    // The name has to match in full, and only within the one organisation.
    return QueryInt(*this, 0, "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_NAME=?;",
               userId, orgId, name) > 0;
}

// Finds the entry that stands for the user in an organisation's contacts. The same id is used
// twice: as text for the owner of the rows and as a number for the mapped user.
int ContactDBHelper::SelectLMIdByMapUser(const wchar_t* userId, int orgId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    // F_MAPUSERID is written from a number, so the text is turned into one before it is compared.
    const int mapUser = TextToInt(vl::WideToUtf8(userId));
    return QueryInt(*this, 0,
        "select F_LMSERVERID from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_MAPUSERID=?;", userId, orgId,
        mapUser);
}

// Compares the four parts one by one and not the run-together number. Area "010" with number
// "1234" therefore does not meet a row stored with an empty area and number "0101234", although
// both have the same F_PHONEPURENUMBER.
int ContactDBHelper::SelectLMIdByPhone(const wchar_t* userId, int orgId, const _structVLLM_PHONEINFO* phone)
{
    auto lock = Lock();
    if (!userId || !phone)
        return 0;
    return QueryInt(*this, 0,
        "select F_LMSERVERID from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_COUNTRYCODE=? and "
        "F_AREACODE=? and F_PHONENUMBER=? and F_EXTENSION=?;",
        userId, orgId, phone->CountryCode, phone->AreaCode, phone->PhoneNumber, phone->Extension);
}

// ContactExists with the organisation fixed to 0, under which private contacts are stored.
int ContactDBHelper::PrivateContactExists(const wchar_t* userId, int contactId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return QueryInt(*this, 0,
               "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=0 and F_LMSERVERID=?;", userId,
               contactId) > 0;
}

// Counts rows of the full key of user, organisation and contact; more than one row still gives 1.
int ContactDBHelper::ContactExists(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return QueryInt(*this, 0,
               "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;", userId,
               orgId, contactId) > 0;
}

// Looks by contact id without the organisation. Where the same id exists in several organisations,
// the first row the store returns decides. On 0 the caller's text is left as it was.
int ContactDBHelper::SelectContactName(const wchar_t* userId, int contactId, std::wstring* name)
{
    auto lock = Lock();
    if (!userId || !name)
        return 0;
    StoreStatement st(*this, "select F_NAME from TLM where F_OAINTERNALID=? and F_LMSERVERID=?;");
    if (!st || st.BindAll(userId, contactId).Step() != SQLITE_ROW)
        return 0;
    *name = st.Text(0);
    return 1;
}

// Appends to the caller's list and returns its whole length, not the number found: a list that
// came with 2 ids and gains 3 gives 5.
int ContactDBHelper::GetGroupContactIds(const wchar_t* userId, int orgId, int groupId, std::vector<int>* ids)
{
    auto lock = Lock();
    if (!ids)
        return 0;
    // Ids out of range are no error here; the list's present length is returned, so a caller
    // cannot tell this from an empty group.
    if (!userId || orgId < 0 || groupId < 0)
        return int(ids->size());
    StoreStatement st(*this,
        "select F_LMSERVERID from TLM where  F_OAINTERNALID=? and F_ORGSERVERID=? and F_GROUPSERVERID=?;");
    if (!st)
        return int(ids->size());
    st.BindAll(userId, orgId, groupId);
    while (st.Step() == SQLITE_ROW)
        ids->push_back(st.Int(0));
    return int(ids->size());
}

// The three values are written together or not at all: on 0 none of the outputs has been touched.
int ContactDBHelper::SelectContactPlacement(const wchar_t* userId, int orgId, int contactId, int* group, int* order,
    int* publicFlag)
{
    auto lock = Lock();
    if (!userId || !group || !order || !publicFlag)
        return 0;
    StoreStatement st(*this,
        "select F_GROUPSERVERID, F_LMORDER, F_PUBLICFLAG from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and "
        "F_LMSERVERID=?;");
    if (!st || st.BindAll(userId, orgId, contactId).Step() != SQLITE_ROW)
        return 0;
    *group = st.Int(0);
    *order = st.Int(1);
    *publicFlag = st.Int(2);
    return 1;
}

// The default is the address with the lowest type. Only the first row of the ordered read is used,
// and the organisation is not part of the search.
int ContactDBHelper::SelectDefaultEmail(const wchar_t* userId, int contactId, std::wstring* address)
{
    auto lock = Lock();
    if (!userId || !address)
        return 0;
    StoreStatement st(*this,
        "select F_VALUE from TLMEMAIL where F_OAINTERNALID=? and F_LMSERVERID=? order by F_TYPE asc;");
    if (!st || st.BindAll(userId, contactId).Step() != SQLITE_ROW)
        return 0;
    *address = st.Text(0);
    return 1;
}

// ---- Child rows ------------------------------------------------------------------------------------

int ContactDBHelper::DeleteContactPhones(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    // A null user gives 0, the same as a failed delete, and ReplaceChildren takes either for a
    // failure.
    return userId ? RunLogged(*this, L"删除联系人联系电话记录失败",
                        "delete from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?", userId,
                        orgId, contactId)
                  : 0;
}

int ContactDBHelper::DeleteContactIMs(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? RunLogged(*this, L"删除联系人IM记录失败",
                        "delete from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?", userId,
                        orgId, contactId)
                  : 0;
}

// 0 stands for refused ids as well as for a failed delete, which is why callers that must tell
// them apart test the ids themselves first.
int ContactDBHelper::DeleteContactEmails(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return (userId && orgId >= 0 && contactId > 0)
        ? RunLogged(*this, L"删除联系人邮箱记录失败",
              "delete from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?", userId, orgId,
              contactId)
        : 0;
}

// Gives SelectContactPhones the size of its item block, so its conditions have to stay the same as
// those of that read.
int ContactDBHelper::CountContactPhones(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

// Sizes the block of SelectContactIMs in the same way.
int ContactDBHelper::CountContactIMs(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

// Sizes the block of SelectContactEmails in the same way.
int ContactDBHelper::CountContactEmails(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

// Adds one phone without looking at the ids' range, whereas InsertProtoPhone turns away a negative
// organisation and a contact id below 1.
int ContactDBHelper::InsertContactPhone(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_PHONEINFO* phone)
{
    auto lock = Lock();
    if (!userId || !phone)
        return 0;
    return RunLogged(*this, L"插入联系人联系电话失败", kInsertPhone, userId, orgId, contactId, int(phone->Type),
        phone->CountryCode, phone->AreaCode, phone->PhoneNumber, phone->Extension,
        PureNumber(phone->CountryCode, phone->AreaCode, phone->PhoneNumber, phone->Extension));
}

int ContactDBHelper::InsertContactIM(const wchar_t* userId, int orgId, int contactId, const _structVLLM_IMINFO* im)
{
    auto lock = Lock();
    if (!userId || !im)
        return 0;
    // The one child insert that leaves nothing in the log when it fails; the result is all the
    // caller learns.
    return RunSql(*this, kInsertIm, userId, orgId, contactId, int(im->Type), im->ImAccount);
}

int ContactDBHelper::InsertContactEmail(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_EMAILINFO* email)
{
    auto lock = Lock();
    if (!userId || !email)
        return 0;
    return RunLogged(*this, L"插入联系人邮箱记录失败", kInsertEmail, userId, orgId, contactId, int(email->Type),
        email->MailAddress);
}

// Inserts a list without a savepoint and without looking at the single results. 1 says only that
// the arguments were there; an empty array gives 1 too. ReplaceChildren does not use it, as it
// needs to know of every failure.
int ContactDBHelper::InsertContactPhones(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_PHONEINFO_ARRAY* phones)
{
    auto lock = Lock();
    if (!userId || !phones)
        return 0;
    for (int i = 0; phones->pPhone && i < phones->nPhoneCount; ++i)
        InsertContactPhone(userId, orgId, contactId, &phones->pPhone[i]);
    return 1;
}

int ContactDBHelper::InsertContactIMs(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_IMINFO_ARRAY* ims)
{
    auto lock = Lock();
    if (!userId || !ims)
        return 0;
    for (int i = 0; ims->pIM && i < ims->nIMCount; ++i)
        InsertContactIM(userId, orgId, contactId, &ims->pIM[i]);
    return 1;
}

int ContactDBHelper::InsertContactEmails(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_EMAILINFO_ARRAY* emails)
{
    auto lock = Lock();
    if (!userId || !emails)
        return 0;
    for (int i = 0; emails->pEmail && i < emails->nEmailCount; ++i)
        InsertContactEmail(userId, orgId, contactId, &emails->pEmail[i]);
    return 1;
}

// For a single phone outside a contact's replacement. It makes writers for this one row; a run of
// rows should share them through InsertProtoChildren.
int ContactDBHelper::InsertProtoPhone(const wchar_t* userId, int orgId, int contactId, const ProtoPhoneItem* phone)
{
    auto lock = Lock();
    if (!userId || !phone || orgId < 0 || contactId <= 0)
        return 0;
    RowWriters writers(*this);
    return InsertProtoPhoneRow(writers, ToUtf8(userId), orgId, contactId, *phone) ? 1 : 0;
}

bool ContactDBHelper::InsertProtoPhoneRow(RowWriters& w, std::string_view user, int orgId, int contactId,
    const ProtoPhoneItem& item)
{
    const std::string_view country = FieldText(item.countryCode);
    const std::string_view area = FieldText(item.areaCode);
    const std::string_view number = FieldText(item.number);
    const std::string_view ext = FieldText(item.extension);
    // Joined in the writers' buffer and not in a local one: after the first rows it seldom needs
    // new memory, and its text is still in place when the statement runs.
    w.pureNumber.assign(country).append(area).append(number).append(ext);
    StoreStatement& st = w.Statement(w.phone, kInsertPhone);
    // A statement that could not be prepared and one that failed to run end in the same log line.
    if (st && st.BindAllInPlace(user, orgId, contactId, TextToInt(FieldText(item.type)), country, area, number, ext,
                  w.pureNumber).Run())
        return true;
    VLWriteLog(L"插入联系人联系电话失败");
    return false;
}

int ContactDBHelper::InsertProtoIM(const wchar_t* userId, int orgId, int contactId, const ProtoIMItem* im)
{
    auto lock = Lock();
    if (!userId || !im || orgId < 0 || contactId <= 0)
        return 0;
    RowWriters writers(*this);
    return InsertProtoIMRow(writers, ToUtf8(userId), orgId, contactId, *im) ? 1 : 0;
}

bool ContactDBHelper::InsertProtoIMRow(RowWriters& w, std::string_view user, int orgId, int contactId,
    const ProtoIMItem& im)
{
    // The type arrives as text and is stored as a number, which the ordering by F_TYPE in the
    // reads relies on.
    StoreStatement& st = w.Statement(w.im, kInsertIm);
    return st && st.BindAllInPlace(user, orgId, contactId, TextToInt(FieldText(im.type)), FieldText(im.account)).Run();
}

int ContactDBHelper::InsertProtoEmail(const wchar_t* userId, int orgId, int contactId, const ProtoEmailItem* email)
{
    auto lock = Lock();
    if (!userId || !email || orgId < 0 || contactId <= 0)
        return 0;
    RowWriters writers(*this);
    return InsertProtoEmailRow(writers, ToUtf8(userId), orgId, contactId, *email) ? 1 : 0;
}

bool ContactDBHelper::InsertProtoEmailRow(RowWriters& w, std::string_view user, int orgId, int contactId,
    const ProtoEmailItem& email)
{
    // The activation column is not bound; the shared statement writes it as 0.
    StoreStatement& st = w.Statement(w.email, kInsertEmail);
    if (st && st.BindAllInPlace(user, orgId, contactId, TextToInt(FieldText(email.type)), FieldText(email.address))
                  .Run())
        return true;
    VLWriteLog(L"插入联系人邮箱记录失败");
    return false;
}

namespace {

// Common to the three list inserts. The organisation is not checked here but by the insert of each
// item, so a negative one gives 1 with nothing inserted. The single inserts' results are dropped.
template <class Item, class InsertOne>
int InsertProtoList(const wchar_t* userId, int contactId, const std::vector<Item>* items, InsertOne insertOne)
{
    if (!userId || !items || items->empty() || contactId <= 0)
        return 0;
    for (const Item& item : *items)
        insertOne(&item);
    return 1;
}

} // namespace

int ContactDBHelper::InsertProtoPhones(const wchar_t* userId, int orgId, int contactId,
    const std::vector<ProtoPhoneItem>* phones)
{
    auto lock = Lock();
    return InsertProtoList(userId, contactId, phones,
        [&](const ProtoPhoneItem* p) { InsertProtoPhone(userId, orgId, contactId, p); });
}

int ContactDBHelper::InsertProtoIMs(const wchar_t* userId, int orgId, int contactId,
    const std::vector<ProtoIMItem>* ims)
{
    auto lock = Lock();
    return InsertProtoList(userId, contactId, ims,
        [&](const ProtoIMItem* p) { InsertProtoIM(userId, orgId, contactId, p); });
}

int ContactDBHelper::InsertProtoEmails(const wchar_t* userId, int orgId, int contactId,
    const std::vector<ProtoEmailItem>* emails)
{
    auto lock = Lock();
    return InsertProtoList(userId, contactId, emails,
        [&](const ProtoEmailItem* p) { InsertProtoEmail(userId, orgId, contactId, p); });
}

// ---- Reading the children ---------------------------------------------------------------------------

namespace {

// A phone row as read, before it becomes a task-memory item.
struct PhoneRow {
    // Kept as the byte it becomes in the item; GatherPhone compares it with 6.
    BYTE type = 0;
    std::wstring parts[4]; // country, area, number, extension
};

// Adds a phone row of one contact's rows read in type order: sub phones go in front of what
// was gathered so far, so the one read last leads.
void GatherPhone(std::vector<PhoneRow>& rows, PhoneRow&& row)
{
    // Rows read with types 1, 6 (A), 6 (B), 7 end up as B, A, 1, 7.
    if (row.type == 6)
        rows.insert(rows.begin(), std::move(row));
    else
        rows.push_back(std::move(row));
}

// `first` is the column of the type; the four texts have to follow it in the order of
// PhoneRow::parts.
PhoneRow ReadPhoneRow(const StoreStatement& st, int first)
{
    return {static_cast<BYTE>(st.Int(first)),
        {st.Text(first + 1), st.Text(first + 2), st.Text(first + 3), st.Text(first + 4)}};
}

// At most `count` of the gathered rows as a task-memory item block; null when it cannot be had.
_structVLLM_PHONEINFO* PhoneItems(const std::vector<PhoneRow>& rows, int count)
{
    auto* items = vl::contacts::TaskAllocItems<_structVLLM_PHONEINFO>(count);
    if (!items)
        return nullptr;
    // The smaller of the two sizes wins, so neither the rows nor the block are overrun. A negative
    // count is raised to 0 first, since as a size_t it would turn into a huge number.
    const size_t n = std::min(rows.size(), size_t(std::max(count, 0)));
    for (size_t i = 0; i < n; ++i) {
        items[i].Type = rows[i].type;
        items[i].CountryCode = vl::contacts::TaskCopy(rows[i].parts[0]);
        items[i].AreaCode = vl::contacts::TaskCopy(rows[i].parts[1]);
        items[i].PhoneNumber = vl::contacts::TaskCopy(rows[i].parts[2]);
        items[i].Extension = vl::contacts::TaskCopy(rows[i].parts[3]);
    }
    return items;
}

} // namespace

int ContactDBHelper::SelectContactPhones(const wchar_t* userId, int orgId, int contactId,
    _structVLLM_PHONEINFO_ARRAY* phones)
{
    auto lock = Lock();
    if (!userId || !phones)
        return 0;
    StoreStatement st(*this,
        "select F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,F_EXTENSION from TLMPHONE where F_OAINTERNALID=? and "
        "F_ORGSERVERID=? and F_LMSERVERID=? order by F_TYPE asc;");
    // This first step also answers whether there are phones at all: without a row the result is 0
    // and the caller's array is untouched.
    if (!st || st.BindAll(userId, orgId, contactId).Step() != SQLITE_ROW)
        return 0;
    // Counted by a second query while the first is still open. The lock is held over both, so the
    // number belongs to the same rows.
    const int count = CountContactPhones(userId, orgId, contactId);
    std::vector<PhoneRow> rows;
    // The first row is already there from the test above, so it is taken before the next step; a
    // plain while loop would lose it.
    do {
        GatherPhone(rows, ReadPhoneRow(st, 0));
    } while (st.Step() == SQLITE_ROW);
    auto* items = PhoneItems(rows, count);
    if (!items)
        return 0;
    phones->nPhoneCount = count;
    phones->pPhone = items;
    return 1;
}

namespace {

// Reads (F_TYPE, F_VALUE) rows into a zero-filled item block of `count` items.
template <class Item>
Item* ReadValueItems(StoreStatement& st, int count, LPWSTR Item::*value)
{
    // The member pointer names the text field, which is ImAccount for one item type and
    // MailAddress for the other. Both callers have already stepped to the first row and checked
    // that it exists.
    return vl::contacts::ReadRows<Item>(st, count, [&](Item& item) {
        item.Type = static_cast<BYTE>(st.Int(0));
        item.*value = vl::contacts::TaskCopy(st.Text(1));
        return true;
    });
}

} // namespace

int ContactDBHelper::SelectContactIMs(const wchar_t* userId, int orgId, int contactId, _structVLLM_IMINFO_ARRAY* ims)
{
    auto lock = Lock();
    if (!userId || !ims)
        return 0;
    StoreStatement st(*this, "select F_TYPE,F_VALUE from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                             "F_LMSERVERID=? order by F_TYPE asc;");
    // As with the phones, no row means 0 and an untouched array, and the statement stands on its
    // first row when it is handed on.
    if (!st || st.BindAll(userId, orgId, contactId).Step() != SQLITE_ROW)
        return 0;
    const int count = CountContactIMs(userId, orgId, contactId);
    auto* items = ReadValueItems(st, count, &_structVLLM_IMINFO::ImAccount);
    if (!items)
        return 0;
    ims->nIMCount = count;
    ims->pIM = items;
    return 1;
}

int ContactDBHelper::SelectContactEmails(const wchar_t* userId, int orgId, int contactId,
    _structVLLM_EMAILINFO_ARRAY* emails)
{
    auto lock = Lock();
    if (!userId || !emails)
        return 0;
    StoreStatement st(*this, "select F_TYPE,F_VALUE from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and "
                             "F_LMSERVERID=? order by F_TYPE asc;");
    // Same course as the IM accounts: the first row proves there is something, the count sizes the
    // block, and the array is set only once the items are there.
    if (!st || st.BindAll(userId, orgId, contactId).Step() != SQLITE_ROW)
        return 0;
    const int count = CountContactEmails(userId, orgId, contactId);
    auto* items = ReadValueItems(st, count, &_structVLLM_EMAILINFO::MailAddress);
    if (!items)
        return 0;
    emails->nEmailCount = count;
    emails->pEmail = items;
    return 1;
}

// ---- The tree loader's read ---------------------------------------------------------------------------

namespace {

// Decodes well-formed UTF-8 of `count` characters into `out`; false, with `out` partly
// written, for anything else (a broken, overlong or surrogate sequence, a code point past
// U+10FFFF), whose reading the general conversion decides.
bool DecodeWellFormed(std::string_view utf8, size_t count, wchar_t* out)
{
    size_t n = 0;
    // Each round takes one character. For the bytes E4 BD A0 the lead gives 4 and a length of 3,
    // and the trailing bytes make it 0x13D and then 0x4F60.
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        size_t len = 1;
        // Leads 80 to BF are trailing bytes, C0 and C1 could only begin overlong forms, and F5 and
        // above lie past the last code point; all of them fall through to the false at the end.
        if (lead < 0x80)
            cp = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            cp = lead & 0x1F, len = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            cp = lead & 0x0F, len = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            cp = lead & 0x07, len = 4;
        else
            return false;
        // Tested before anything is read or written: a sequence cut off by the end of the text is
        // not read past it, and `out` never gets more than `count` characters.
        if (len > utf8.size() - i || n >= count)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto trail = static_cast<unsigned char>(utf8[i + k]);
            if ((trail & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (trail & 0x3F);
        }
        // The lengths are checked on the result: E0 80 80 gives 0, which is below 0x800, and F4 90
        // 80 80 gives 0x110000, which is past the end. Two-byte forms need no check, as their
        // leads start at C2.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // One element holds a whole code point, which takes the 32-bit wchar_t of Linux.
        out[n++] = static_cast<wchar_t>(cp);
        i += len;
    }
    return n == count;
}

// A text of a read row as task memory, widened straight into its block (well-formed UTF-8, as
// the store writes it); an empty one is the shared empty text.
LPWSTR TaskText(std::string_view utf8)
{
    // Because an empty text is shared and not a block of its own, texts made here are given back
    // through FreeTaskText or FreeContactInfo and not directly with CoTaskMemFree.
    if (utf8.empty())
        return vl::contacts::SharedEmptyText();
    // A character of well-formed UTF-8 is one byte that does not continue another.
    const size_t count = size_t(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // One element more than the characters, for the end mark. The letter "a" followed by E4 BD A0
    // is 4 bytes but 2 characters, so 3 elements are taken.
    auto* text = static_cast<wchar_t*>(CoTaskMemAlloc((count + 1) * sizeof(wchar_t)));
    if (!text)
        return nullptr;
    // The half-written block is freed before the general conversion makes its own, whose length
    // may differ from `count`.
    if (!DecodeWellFormed(utf8, count, text)) {
        CoTaskMemFree(text);
        return vl::contacts::TaskCopy(vl::Utf8ToWide(utf8));
    }
    text[count] = L'\0';
    return text;
}

// The phones and e-mail addresses of every contact of a user, read in two statements and
// kept as the arrays the contacts take over, by (organisation, contact).
class ChildArrays {
public:
    // Used in two steps: ReadPhones and ReadEmails fill the sorted lists, then each contact takes
    // its arrays out by key. What nobody takes stays owned here.
    ChildArrays() = default;
    // The lists hold raw pointers that the destructor frees, so a copy would free them a second
    // time.
    ChildArrays(const ChildArrays&) = delete;
    ChildArrays& operator=(const ChildArrays&) = delete;
    ~ChildArrays()
    {
        // Frees the arrays of contacts that never came, for instance child rows whose contact is
        // gone or a load the sink ended early. Take has set the others to null.
        for (auto& kept : m_phones)
            Phones::Free(kept.array);
        for (auto& kept : m_emails)
            Emails::Free(kept.array);
    }

    // Organisation in the upper half, contact in the lower, both unsigned. Organisation -1
    // therefore sorts after all positive ones, while the store's ORDER BY puts it first; the lists
    // are sorted by this key for that reason.
    static uint64_t Key(int orgId, int contactId) { return uint64_t(uint32_t(orgId)) << 32 | uint32_t(contactId); }

    bool ReadPhones(ContactDBHelper& store, const wchar_t* userId)
    {
        // Both statements must return the same columns, as Phones::Row reads them by position:
        // type at 2, texts at 3 to 6. "not indexed" makes SQLite scan the table, and rowid at the
        // end of the second order settles equal types by the order stored.
        return Read(store, userId,
            "select F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,F_EXTENSION from "
            "TLMPHONE not indexed where F_OAINTERNALID=?;",
            "select F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,F_EXTENSION from "
            "TLMPHONE where F_OAINTERNALID=? order by F_ORGSERVERID,F_LMSERVERID,F_TYPE,rowid;",
            m_phones, Phones {});
    }

    bool ReadEmails(ContactDBHelper& store, const wchar_t* userId)
    {
        // The same pair of reads for addresses, with a single text at column 3.
        return Read(store, userId,
            "select F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE from TLMEMAIL not indexed where F_OAINTERNALID=?;",
            "select F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE from TLMEMAIL where F_OAINTERNALID=? order by "
            "F_ORGSERVERID,F_LMSERVERID,F_TYPE,rowid;",
            m_emails, Emails {});
    }

    // The contact's arrays, taken out of the reader; the shared empty array for none, so a
    // contact without e-mail addresses (most of a synchronised book) costs no block for them.
    _structVLLM_PHONEINFO_ARRAY* TakePhones(uint64_t key) { return Take(key, m_phones, m_phoneHint, Phones {}); }
    // Gives each contact's array once; a second call with the same key gets the shared empty one.
    _structVLLM_EMAILINFO_ARRAY* TakeEmails(uint64_t key) { return Take(key, m_emails, m_emailHint, Emails {}); }

private:
    // How each kind of array is made, filled and freed, and how a row of it is read and
    // placed among the contact's rows gathered so far.
    struct Phones {
        using Array = _structVLLM_PHONEINFO_ARRAY;
        using Item = _structVLLM_PHONEINFO;
        // Counts the rows of all users, which is an upper limit for the arrays of one.
        static constexpr const char* kRowCount = "select count(*) from TLMPHONE;";
        static Array* Make() { return vl::contacts::NewPhoneArray(0); }
        static Array* Empty() { return vl::contacts::SharedEmptyPhoneArray(); }
        // Hands the item block to the array, which from then on owns it along with the texts in
        // it.
        static void Fill(Array* a, Item* items, int n) { a->pPhone = items; a->nPhoneCount = n; }
        static void Free(Array* a) { vl::contacts::FreePhoneArray(a); }
        // For rows that have not reached an array yet; once in one, their texts are freed with it
        // by Free.
        static void FreeTexts(Item& p)
        {
            for (LPWSTR text : {p.CountryCode, p.AreaCode, p.PhoneNumber, p.Extension})
                vl::contacts::FreeTaskText(text);
        }
        static Item Row(const StoreStatement& st)
        {
            // Filled by position, so the order of the columns has to follow the order of the
            // item's fields.
            return {static_cast<BYTE>(st.Int(2)), TaskText(st.Utf8(3)), TaskText(st.Utf8(4)), TaskText(st.Utf8(5)),
                TaskText(st.Utf8(6))};
        }
        // Sub phones go in front of what was gathered so far, so the one read last leads.
        static void Add(std::vector<Item>& rows, const Item& phone)
        {
            // Relies on the rows coming in type order, like GatherPhone, so that this read and
            // SelectContactPhones give the same sequence.
            rows.insert(phone.Type == 6 ? rows.begin() : rows.end(), phone);
        }
    };
    struct Emails {
        using Array = _structVLLM_EMAILINFO_ARRAY;
        using Item = _structVLLM_EMAILINFO;
        static constexpr const char* kRowCount = "select count(*) from TLMEMAIL;";
        static Array* Make() { return vl::contacts::NewEmailArray(0); }
        static Array* Empty() { return vl::contacts::SharedEmptyEmailArray(); }
        static void Fill(Array* a, Item* items, int n) { a->pEmail = items; a->nEmailCount = n; }
        static void Free(Array* a) { vl::contacts::FreeEmailArray(a); }
        static void FreeTexts(Item& e) { vl::contacts::FreeTaskText(e.MailAddress); }
        // The same positions as for phones: type at 2, the address at 3.
        static Item Row(const StoreStatement& st) { return {static_cast<BYTE>(st.Int(2)), TaskText(st.Utf8(3))}; }
        static void Add(std::vector<Item>& rows, const Item& email) { rows.push_back(email); }
    };

    template <class Array>
    struct Kept {
        // Made by Key; the list is sorted by it before anything is taken.
        uint64_t key;
        // Owned until Take hands it out, and null from then on.
        Array* array;
    };

    // The rows come in the order the contact's own look-up gives them: by organisation,
    // contact, type and then as stored, so one contact's rows are together.
    //
    // A scan of the table in stored order is several times cheaper than walking the index and
    // sorting each contact's rows by type in the store. A contact's rows are written together,
    // so in the scan they come in one run, which is put in order by type here. Where that does
    // not hold (an id or type stored as anything but an integer of the ids' range, a contact
    // whose rows come in two runs), the store's own ordered read is taken instead.
    template <class Kind>
    bool Read(ContactDBHelper& store, const wchar_t* userId, const char* scanSql, const char* orderedSql,
        std::vector<Kept<typename Kind::Array>>& kept, Kind)
    {
        // No more arrays than rows: the room is taken once rather than grown (fresh memory
        // each time), and what is not filled is never touched.
        if (StoreStatement count(store, Kind::kRowCount); count && count.Step() == SQLITE_ROW)
            kept.reserve(size_t(std::max<int64_t>(count.Int64(0), 0)));
        // Tells a finished scan from one that met a row it could not order; the latter is no error
        // but the sign to use the ordered read.
        bool placed = false;
        if (!Scan(store, userId, scanSql, kept, placed, Kind {}))
            return false;
        ByKey(kept);
        const auto sameKey = [](const auto& a, const auto& b) { return a.key == b.key; };
        // After sorting, two entries with one key mean the contact's rows lay in two runs. With
        // rows of contacts 7, 9, 7 there are two arrays for 7, each with only a part of its rows,
        // so the scan's result is given up.
        if (placed && std::adjacent_find(kept.begin(), kept.end(), sameKey) == kept.end())
            return true;
        // The scan's arrays are freed before the list is filled again; clear() alone would drop
        // the pointers and leak them.
        for (auto& k : kept)
            Kind::Free(k.array);
        kept.clear();
        if (!ReadOrdered(store, userId, orderedSql, kept, Kind {}))
            return false;
        ByKey(kept);
        // Of the rows of one key that come apart (another spelling of the same ids, which the
        // contact's own look-up would not find), the first keep theirs.
        size_t out = 0;
        // Closes the gaps in place: keys 5, 5, 8 keep the first 5, free the second and move 8 to
        // index 1, and the list is cut to 2.
        for (size_t i = 0; i < kept.size(); ++i) {
            if (out > 0 && kept[out - 1].key == kept[i].key)
                Kind::Free(kept[i].array);
            else
                kept[out++] = kept[i];
        }
        kept.resize(out);
        return true;
    }

    // Rows in their contacts' order, each contact's rows made into its array when the next
    // contact's come.
    template <class Kind>
    class Gatherer {
    public:
        // Rows of one contact have to be added one after another; rows of a key that comes back
        // later become a second array.
        explicit Gatherer(std::vector<Kept<typename Kind::Array>>& kept) : m_kept(kept) {}
        // Frees rows that were added but not made into an array, as happens when the scan stops
        // before End.
        ~Gatherer()
        {
            for (auto& row : m_rows)
                Kind::FreeTexts(row);
        }
        void Add(uint64_t key, const typename Kind::Item& item)
        {
            // At the first row nothing is gathered yet and Flush returns at once, so the starting
            // key 0 needs no special case, even if it is the first real key.
            if (key != m_current)
                Flush(m_current, m_rows, m_kept, Kind {});
            m_current = key;
            Kind::Add(m_rows, item);
        }
        // Needed after the last row, because no further key comes to flush the last contact;
        // without it the destructor would throw those rows away.
        void End() { Flush(m_current, m_rows, m_kept, Kind {}); }

    private:
        std::vector<Kept<typename Kind::Array>>& m_kept;
        std::vector<typename Kind::Item> m_rows;
        // The key the rows in m_rows belong to; it means nothing while they are empty.
        uint64_t m_current = 0;
    };

    // The table in stored order, each contact's run of rows put in order by type. `placed` is
    // false, with what was gathered left unfinished, at a row whose ids or type the scan
    // cannot order as the store does.
    template <class Kind>
    static bool Scan(ContactDBHelper& store, const wchar_t* userId, const char* sql,
        std::vector<Kept<typename Kind::Array>>& kept, bool& placed, Kind)
    {
        StoreStatement st(store, sql);
        if (!st)
            return false;
        st.Bind(userId);
        Gatherer<Kind> gather(kept);
        // The type is kept beside the item in full width, since the item has only a byte of it: a
        // stored 262 becomes 6 there but must still sort after 7, as it does in the store.
        std::vector<std::pair<int64_t, typename Kind::Item>> run; // the contact's rows with their types
        uint64_t runKey = 0;
        auto endRun = [&] {
            // Stable, so rows of the same type stay as stored, which is what ordering by rowid
            // gives in the other read.
            std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [type, item] : run)
                gather.Add(runKey, item);
            // The items' texts now belong to the gatherer, so the run is emptied without freeing
            // them.
            run.clear();
        };
        auto isId = [&](int column) {
            // A larger number would be cut to 32 bits and could fall on another contact's key.
            return st.Type(column) == SQLITE_INTEGER && st.Int64(column) >= INT32_MIN && st.Int64(column) <= INT32_MAX;
        };
        placed = false;
        while (st.Step() == SQLITE_ROW) {
            // Frees the run it holds, while the gatherer's destructor frees the rows added there.
            // Arrays already finished stay in `kept` for Read to free.
            if (!isId(0) || !isId(1) || st.Type(2) != SQLITE_INTEGER) {
                for (auto& [type, item] : run)
                    Kind::FreeTexts(item);
                return true;
            }
            const uint64_t key = Key(st.Int(0), st.Int(1));
            // A change of key ends the run; the test for empty covers the first row, whose key
            // differs from the starting 0 without a run before it.
            if (key != runKey && !run.empty())
                endRun();
            runKey = key;
            run.emplace_back(st.Int64(2), Kind::Row(st));
        }
        // The last run has no following row to end it, and it must reach the gatherer before End
        // makes the last array.
        if (!run.empty())
            endRun();
        gather.End();
        // Set only here, after the last row, so that any earlier way out leaves it false.
        placed = true;
        return true;
    }

    // The store's own ordered read.
    template <class Kind>
    static bool ReadOrdered(ContactDBHelper& store, const wchar_t* userId, const char* sql,
        std::vector<Kept<typename Kind::Array>>& kept, Kind)
    {
        StoreStatement st(store, sql);
        if (!st)
            return false;
        st.Bind(userId);
        Gatherer<Kind> gather(kept);
        // The statement's own order brings each contact's rows together and sorts them by type, so
        // they go to the gatherer without a run of their own.
        while (st.Step() == SQLITE_ROW)
            gather.Add(Key(st.Int(0), st.Int(1)), Kind::Row(st));
        gather.End();
        return true;
    }

    // By key, for the contacts' look-ups; rows of one key stay in the order they came. A book
    // the synchronisation wrote page by page is often in key order already: one pass sees it.
    template <class Array>
    static void ByKey(std::vector<Kept<Array>>& kept)
    {
        // The sort has to be stable: Read keeps the first of several entries with one key, and
        // that must be the one read first.
        const auto byKey = [](const auto& a, const auto& b) { return a.key < b.key; };
        if (!std::is_sorted(kept.begin(), kept.end(), byKey))
            std::stable_sort(kept.begin(), kept.end(), byKey);
    }

    // Makes the gathered rows of a contact into its array.
    template <class Kind>
    static void Flush(uint64_t key, std::vector<typename Kind::Item>& rows,
        std::vector<Kept<typename Kind::Array>>& kept, Kind)
    {
        if (rows.empty())
            return;
        // Both blocks are asked for before either is tested, so the failure branch below gives
        // back whichever one was had.
        auto* array = Kind::Make();
        auto* items = vl::contacts::TaskAllocItems<typename Kind::Item>(int(rows.size()));
        if (array && items) {
            // Copies the items with their text pointers, so the texts change owner and must not be
            // freed from `rows` afterwards.
            std::copy(rows.begin(), rows.end(), items);
            Kind::Fill(array, items, int(rows.size()));
            kept.push_back({key, array});
        } else {
            // Without memory the contact's rows are dropped and the reading goes on; Take then
            // finds no entry and gives the empty array.
            CoTaskMemFree(items);
            for (auto& row : rows)
                Kind::FreeTexts(row);
            Kind::Free(array);
        }
        rows.clear();
    }

    // Contacts are read mostly in the order of their keys, so the one after the last found is
    // tried before a search.
    template <class Kind>
    static typename Kind::Array* Take(uint64_t key, std::vector<Kept<typename Kind::Array>>& kept, size_t& hint, Kind)
    {
        // The search needs the list sorted by key, as Read leaves it. After a find at index 4 the
        // next call tries index 5 first, and a miss there costs only the binary search.
        auto it = kept.end();
        if (hint < kept.size() && kept[hint].key == key)
            it = kept.begin() + ptrdiff_t(hint);
        else
            it = std::lower_bound(kept.begin(), kept.end(), key, [](const auto& k, uint64_t v) { return k.key < v; });
        // No entry, or one already taken, gives the shared empty array; a contact row stored twice
        // thus cannot make two owners of one array.
        if (it == kept.end() || it->key != key || !it->array)
            return Kind::Empty();
        hint = size_t(it - kept.begin()) + 1;
        // Passes the array to the caller and leaves null behind, so the destructor does not free
        // what the contact now owns.
        return std::exchange(it->array, nullptr);
    }

    std::vector<Kept<_structVLLM_PHONEINFO_ARRAY>> m_phones;
    std::vector<Kept<_structVLLM_EMAILINFO_ARRAY>> m_emails;
    // The index after the last one found, separate for each list because a contact may have
    // entries in one and not in the other.
    size_t m_phoneHint = 0;
    size_t m_emailHint = 0;
};

} // namespace

// Reads all contacts of a user and hands them to the sink one at a time, each with its texts,
// phones and e-mail addresses; IM accounts are not read. There is no result: a load that cannot
// start just delivers nothing, and the sink ends it early by returning false.
void ContactDBHelper::LoadContacts(const wchar_t* userId, const ContactRowSink& sink)
{
    // Kept until the method returns, so also while the sink runs; only the connection's hold is
    // let go around the sink.
    auto lock = Lock();
    if (!userId || !sink)
        return;
    // The row reads hold the connection; the sink runs without it.
    ConnectionHold hold(m_db);
    // Two reads for the children of all the contacts instead of two per contact.
    ChildArrays children;
    // Without the children no contact is delivered at all, as it would look like one that has
    // none.
    if (!children.ReadPhones(*this, userId) || !children.ReadEmails(*this, userId))
        return;

    // The columns are read below by position, 0 to 21, so a new one belongs at the end or all the
    // numbers after it change.
    StoreStatement st(*this,
        "select F_ORGSERVERID, F_GROUPSERVERID, F_LMSERVERID, F_MAPUSERID, F_NAME, F_SEX, F_HEADSHIP, "
        "F_BIRTHDAYTYPE, F_BIRTHDAY, F_FAMILYADDRESS, F_FAMILYPOSTCODE, F_TRADECODE, F_COMPANYNAME, "
        "F_COMPANYADDRESS, F_COMPANYPOSTCODE, F_DEPARTMENTNAME, F_REMARK, F_LMORDER, F_CONTANTSTAUTS, "
        "F_PUBLICFLAG, F_WEBSITE, F_SUBPHONE from TLM where F_OAINTERNALID=?;");
    if (!st)
        return;
    st.Bind(userId);
    while (st.Step() == SQLITE_ROW) {
        tagContactLoadRow row;
        tagContactStoreInfo& info = row.Info;
        info.nOrgServerID = st.Int(0);
        info.nGroupServerID = st.Int(1);
        info.nLMServerID = st.Int(2);
        row.MapUserID = st.Int(3);
        _structVLLM_CONTACTINFO& c = info.ContactContent;
        // The texts of the row are task memory from here on and are owned by the row's content
        // until FreeContactInfo below.
        c.pName = TaskText(st.Utf8(4));
        c.bSex = static_cast<BYTE>(st.Int(5));
        c.pJobTitle = TaskText(st.Utf8(6));
        c.bBirthdayType = static_cast<BYTE>(st.Int(7));
        c.pBirthday = TaskText(st.Utf8(8));
        c.pHomeAddress = TaskText(st.Utf8(9));
        c.pHomeZipcode = TaskText(st.Utf8(10));
        c.nTradeCode = st.Int(11);
        c.pCompanyName = TaskText(st.Utf8(12));
        c.pComAddress = TaskText(st.Utf8(13));
        c.pComZipcode = TaskText(st.Utf8(14));
        c.pDepartmentName = TaskText(st.Utf8(15));
        c.pRemark = TaskText(st.Utf8(16));
        info.nOrder = st.Int(17);
        row.ContactStatus = st.Int(18);
        info.nPublicFlag = st.Int(19);
        c.pWebSite = TaskText(st.Utf8(20));
        row.SubPhone = st.Text(21);
        // Built from the same two ids the child rows carry, through the same function, so the keys
        // agree.
        const uint64_t key = ChildArrays::Key(info.nOrgServerID, info.nLMServerID);
        c.pPhoneArray = children.TakePhones(key);
        c.pEmailArray = children.TakeEmails(key);
        // This contact was not handed on, so its texts and whichever array it has are freed here
        // before the load ends.
        if (!c.pPhoneArray || !c.pEmailArray) {
            vl::contacts::FreeContactInfo(&c);
            return;
        }
        // Let go after everything has been read from the row and before the sink is called.
        hold.Leave();
        const bool made = sink(row);
        // Done whatever the sink returned: what is still in the row's content is gone after this,
        // so a sink must not keep pointers into it.
        vl::contacts::FreeContactInfo(&row.Info.ContactContent);
        if (!made)
            return;
        // Taken again before the loop's next step reads from the connection.
        hold.Enter();
    }
}
