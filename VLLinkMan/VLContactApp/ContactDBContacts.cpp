// Contacts with their phones, IM accounts and e-mail addresses. A contact's children are
// always replaced as a whole (delete all, insert all).
#include "ContactDBHelper.h"

#include "ContactRecords.h"
#include "PinyinConverter.h"
#include "StoreStatement.h"

#include "VLLogFile/VLLogClient.h"

#include "win/codepage.h"

#include <algorithm>

using vl::contacts::QueryInt;
using vl::contacts::RunSql;
using vl::contacts::StoreStatement;
using vl::contactproto::FieldText;
using vl::contactproto::TextToInt;

namespace {

const wchar_t* OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

// The four parts of a number run together, as F_PHONEPURENUMBER keeps it.
std::wstring PureNumber(const wchar_t* country, const wchar_t* area, const wchar_t* number, const wchar_t* ext)
{
    return std::wstring(OrEmpty(country)) + OrEmpty(area) + OrEmpty(number) + OrEmpty(ext);
}

// One write; 1 when it completed, else 0 and `failure` in the log.
template <class... A>
int RunLogged(ContactDBHelper& store, const wchar_t* failure, const char* sql, const A&... values)
{
    if (RunSql(store, sql, values...))
        return 1;
    VLWriteLog(L"%s", failure);
    return 0;
}

constexpr const char* kInsertPhone =
    "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,"
    "F_EXTENSION,F_PHONEPURENUMBER) values(?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertIm =
    "insert into TLMIM(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE)values(?,?,?,?,?)";
constexpr const char* kInsertEmail =
    "insert into TLMEMAIL(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE,F_ACTIVATION)values(?,?,?,?,?,0)";

constexpr const char* kInsertContactColumns =
    "insert into TLM(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_MAPPED,F_MAPUSERID,F_NAME,"
    "F_NAMEPINYIN,F_SEX, F_BIRTHDAY,F_BIRTHDAYTYPE,F_FAMILYADDRESS,F_FAMILYPOSTCODE,F_COMPANYNAME,F_TRADECODE,"
    "F_COMPANYADDRESS,F_COMPANYPOSTCODE,F_DEPARTMENTNAME,F_HEADSHIP,F_REMARK,F_WEBSITE, F_LMORDER,"
    "F_CONTANTSTAUTS,F_PUBLICFLAG";

} // namespace

// ---- Writing a contact -------------------------------------------------------------------------

template <class Row, class Children>
int ContactDBHelper::WriteContact(Row&& writeRow, Children&& replaceChildren)
{
    auto lock = Lock();
    if (!Connect() || !RunSql(*this, "SAVEPOINT contact_write"))
        return 0;
    bool done = false;
    struct Undo {
        ContactDBHelper& store;
        bool& done;
        ~Undo()
        {
            if (done)
                return;
            RunSql(store, "ROLLBACK TO contact_write");
            RunSql(store, "RELEASE contact_write");
            ++store.m_generation; // a rollback changes rows that no change counter sees
        }
    } undo {*this, done};
    done = writeRow() && replaceChildren() && RunSql(*this, "RELEASE contact_write");
    return done ? 1 : 0;
}

bool ContactDBHelper::ReplaceChildren(const wchar_t* userId, int orgId, int contactId,
    const _structVLLM_CONTACTINFO& content)
{
    bool ok = DeleteContactPhones(userId, orgId, contactId) != 0;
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
    // The protocol item inserts refuse these ids without running, as the list inserts do.
    const bool insertable = orgId >= 0 && contactId > 0;
    bool ok = DeleteContactPhones(userId, orgId, contactId) != 0;
    for (size_t i = 0; insertable && i < record.phones.size(); ++i)
        ok = InsertProtoPhone(userId, orgId, contactId, &record.phones[i]) && ok;
    ok = DeleteContactIMs(userId, orgId, contactId) && ok;
    for (size_t i = 0; insertable && i < record.ims.size(); ++i)
        ok = InsertProtoIM(userId, orgId, contactId, &record.ims[i]) && ok;
    if (insertable)
        ok = DeleteContactEmails(userId, orgId, contactId) && ok;
    for (size_t i = 0; insertable && i < record.emails.size(); ++i)
        ok = InsertProtoEmail(userId, orgId, contactId, &record.emails[i]) && ok;
    return ok;
}

int ContactDBHelper::InsertContact(const wchar_t* userId, const tagContactStoreInfo* contact)
{
    if (!userId || !contact)
        return 0;
    const _structVLLM_CONTACTINFO& c = contact->ContactContent;
    const std::string pinyin = vl::contacts::NamePinyinText(c.pName);
    return WriteContact(
        [&] {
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
            const std::string pinyin = c.pName ? vl::contacts::NamePinyinText(c.pName) : std::string();
            if (c.pName)
                sql += ",F_NAME=?,F_NAMEPINYIN=?";
            sql += ",F_SEX=?";
            if (c.pBirthday)
                sql += ",F_BIRTHDAY=?";
            sql += ",F_BIRTHDAYTYPE=?";
            struct Piece {
                const wchar_t* value;
                const char* text;
            };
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
            sql += ",F_LMORDER=?,F_CONTANTSTAUTS=1,F_PUBLICFLAG=? WHERE F_OAINTERNALID=?and F_ORGSERVERID=? and "
                   "F_LMSERVERID=?;";

            StoreStatement st(*this, std::move(sql));
            if (!st)
                return false;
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

int ContactDBHelper::DeleteContact(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    if (!userId || orgId < 0 || contactId < 0)
        return 0;
    return RunLogged(*this, L"删除联系人记录失败",
        "delete from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and  F_LMSERVERID=?;", userId, orgId, contactId);
}

int ContactDBHelper::MoveContactToGroup(const wchar_t* userId, int orgId, int contactId, int groupId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return RunSql(*this,
        "UPDATE TLM SET F_GROUPSERVERID=? WHERE F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;", groupId,
        userId, orgId, contactId);
}

int ContactDBHelper::InsertPrivateContact(const wchar_t* userId, const ProtoContactRecord* contact)
{
    if (!userId || !contact)
        return 0;
    const ProtoContactRecord& r = *contact;
    const std::string pinyin = vl::contacts::NamePinyinTextUtf8(FieldText(r.name));
    const std::wstring birthday = NormalizeDateTime(vl::Utf8ToWide(FieldText(r.birthday)).c_str());
    return WriteContact(
        [&] {
            static const std::string sql = std::string(kInsertContactColumns) +
                ",F_LASTUPDATEDATETIME) values(?,0,?,?,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?);";
            return RunSql(*this, sql.c_str(),
                userId, int(r.groupId), int(r.contactId), FieldText(r.name), pinyin, int(r.sex), birthday,
                int(r.birthdayType), FieldText(r.homeAddress), FieldText(r.homePostCode), FieldText(r.companyName),
                TextToInt(FieldText(r.tradeCode)), FieldText(r.companyAddress), FieldText(r.companyPostCode),
                FieldText(r.departmentName), FieldText(r.jobTitle), std::string_view(r.remark),
                FieldText(r.webSite), int(r.order), int(r.publicFlag), FieldText(r.lastUpdate));
        },
        [&] { return ReplaceChildren(userId, 0, int(r.contactId), r); });
}

int ContactDBHelper::InsertOrgContact(const wchar_t* userId, const ProtoOrgContactRecord* contact)
{
    if (!userId || !contact)
        return 0;
    const ProtoOrgContactRecord& r = *contact;
    const std::string pinyin = vl::contacts::NamePinyinTextUtf8(FieldText(r.name));
    // The first sub phone's number (eSYSTEM_PType_SubPhone) is kept with the contact row.
    std::string_view subPhone;
    for (const ProtoPhoneItem& p : r.phones) {
        if (TextToInt(FieldText(p.type)) == 6) {
            subPhone = FieldText(p.number);
            break;
        }
    }
    return WriteContact(
        [&] {
            static const std::string sql = std::string(kInsertContactColumns) +
                ",F_SUBPHONE,F_LASTUPDATEDATETIME) values(?,?,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
            return RunSql(*this, sql.c_str(),
                userId, r.orgId, TextToInt(FieldText(r.deptId)), int(r.contactId),
                TextToInt(FieldText(r.mapUserId)), FieldText(r.name), pinyin, int(r.sex), FieldText(r.birthday),
                int(r.birthdayType), FieldText(r.homeAddress), FieldText(r.homePostCode), FieldText(r.companyName),
                TextToInt(FieldText(r.tradeCode)), FieldText(r.companyAddress), FieldText(r.companyPostCode),
                FieldText(r.departmentName), FieldText(r.jobTitle), std::string_view(r.remark),
                FieldText(r.webSite), int(r.order), int(r.status), int(r.publicFlag), subPhone,
                FieldText(r.lastUpdate));
        },
        [&] { return ReplaceChildren(userId, r.orgId, int(r.contactId), r); });
}

// ---- Look-ups ------------------------------------------------------------------------------------

int ContactDBHelper::ContactNameExists(const wchar_t* userId, int orgId, const wchar_t* name)
{
    auto lock = Lock();
    if (!userId || !name)
        return 0;
    return QueryInt(*this, 0, "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_NAME=?;",
               userId, orgId, name) > 0;
}

int ContactDBHelper::SelectLMIdByMapUser(const wchar_t* userId, int orgId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    const int mapUser = TextToInt(vl::WideToUtf8(userId));
    return QueryInt(*this, 0,
        "select F_LMSERVERID from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_MAPUSERID=?;", userId, orgId,
        mapUser);
}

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

int ContactDBHelper::PrivateContactExists(const wchar_t* userId, int contactId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return QueryInt(*this, 0,
               "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=0 and F_LMSERVERID=?;", userId,
               contactId) > 0;
}

int ContactDBHelper::ContactExists(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    if (!userId)
        return 0;
    return QueryInt(*this, 0,
               "select count(*) from TLM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;", userId,
               orgId, contactId) > 0;
}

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

int ContactDBHelper::DeleteContactEmails(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return (userId && orgId >= 0 && contactId > 0)
        ? RunLogged(*this, L"删除联系人邮箱记录失败",
              "delete from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?", userId, orgId,
              contactId)
        : 0;
}

int ContactDBHelper::CountContactPhones(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMPHONE where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

int ContactDBHelper::CountContactIMs(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMIM where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

int ContactDBHelper::CountContactEmails(const wchar_t* userId, int orgId, int contactId)
{
    auto lock = Lock();
    return userId ? QueryInt(*this, 0,
                        "select count(*) from TLMEMAIL where F_OAINTERNALID=? and F_ORGSERVERID=? and F_LMSERVERID=?;",
                        userId, orgId, contactId)
                  : 0;
}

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

int ContactDBHelper::InsertProtoPhone(const wchar_t* userId, int orgId, int contactId, const ProtoPhoneItem* phone)
{
    auto lock = Lock();
    if (!userId || !phone || orgId < 0 || contactId <= 0)
        return 0;
    const std::string_view country = FieldText(phone->countryCode);
    const std::string_view area = FieldText(phone->areaCode);
    const std::string_view number = FieldText(phone->number);
    const std::string_view ext = FieldText(phone->extension);
    const std::string pure = std::string(country) + std::string(area) + std::string(number) + std::string(ext);
    return RunLogged(*this, L"插入联系人联系电话失败", kInsertPhone, userId, orgId, contactId,
        TextToInt(FieldText(phone->type)), country, area, number, ext, pure);
}

int ContactDBHelper::InsertProtoIM(const wchar_t* userId, int orgId, int contactId, const ProtoIMItem* im)
{
    auto lock = Lock();
    if (!userId || !im || orgId < 0 || contactId <= 0)
        return 0;
    return RunSql(*this, kInsertIm, userId, orgId, contactId, TextToInt(FieldText(im->type)), FieldText(im->account));
}

int ContactDBHelper::InsertProtoEmail(const wchar_t* userId, int orgId, int contactId, const ProtoEmailItem* email)
{
    auto lock = Lock();
    if (!userId || !email || orgId < 0 || contactId <= 0)
        return 0;
    return RunLogged(*this, L"插入联系人邮箱记录失败", kInsertEmail, userId, orgId, contactId,
        TextToInt(FieldText(email->type)), FieldText(email->address));
}

namespace {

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

int ContactDBHelper::SelectContactPhones(const wchar_t* userId, int orgId, int contactId,
    _structVLLM_PHONEINFO_ARRAY* phones)
{
    auto lock = Lock();
    if (!userId || !phones)
        return 0;
    StoreStatement st(*this,
        "select F_TYPE,F_COUNTRYCODE,F_AREACODE,F_PHONENUMBER,F_EXTENSION from TLMPHONE where F_OAINTERNALID=? and "
        "F_ORGSERVERID=? and F_LMSERVERID=? order by F_TYPE asc;");
    if (!st || st.BindAll(userId, orgId, contactId).Step() != SQLITE_ROW)
        return 0;
    const int count = CountContactPhones(userId, orgId, contactId);
    auto* items = vl::contacts::TaskAllocItems<_structVLLM_PHONEINFO>(count);
    if (!items)
        return 0;
    struct Row {
        BYTE type;
        std::wstring parts[4];
    };
    // Sub phones go in front of what was gathered so far, so the one read last leads.
    std::vector<Row> rows;
    do {
        Row row {static_cast<BYTE>(st.Int(0)), {st.Text(1), st.Text(2), st.Text(3), st.Text(4)}};
        if (row.type == 6)
            rows.insert(rows.begin(), std::move(row));
        else
            rows.push_back(std::move(row));
    } while (st.Step() == SQLITE_ROW);
    const size_t n = std::min(rows.size(), size_t(count));
    for (size_t i = 0; i < n; ++i) {
        items[i].Type = rows[i].type;
        items[i].CountryCode = vl::contacts::TaskCopy(rows[i].parts[0]);
        items[i].AreaCode = vl::contacts::TaskCopy(rows[i].parts[1]);
        items[i].PhoneNumber = vl::contacts::TaskCopy(rows[i].parts[2]);
        items[i].Extension = vl::contacts::TaskCopy(rows[i].parts[3]);
    }
    phones->nPhoneCount = count;
    phones->pPhone = items;
    return 1;
}

namespace {

// Reads (F_TYPE, F_VALUE) rows into a zero-filled item block of `count` items.
template <class Item>
Item* ReadValueItems(StoreStatement& st, int count, LPWSTR Item::*value)
{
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

void ContactDBHelper::LoadContacts(const wchar_t* userId, const ContactRowSink& sink)
{
    auto lock = Lock();
    if (!userId || !sink)
        return;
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
        c.pName = vl::contacts::TaskCopy(st.Text(4));
        c.bSex = static_cast<BYTE>(st.Int(5));
        c.pJobTitle = vl::contacts::TaskCopy(st.Text(6));
        c.bBirthdayType = static_cast<BYTE>(st.Int(7));
        c.pBirthday = vl::contacts::TaskCopy(st.Text(8));
        c.pHomeAddress = vl::contacts::TaskCopy(st.Text(9));
        c.pHomeZipcode = vl::contacts::TaskCopy(st.Text(10));
        c.nTradeCode = st.Int(11);
        c.pCompanyName = vl::contacts::TaskCopy(st.Text(12));
        c.pComAddress = vl::contacts::TaskCopy(st.Text(13));
        c.pComZipcode = vl::contacts::TaskCopy(st.Text(14));
        c.pDepartmentName = vl::contacts::TaskCopy(st.Text(15));
        c.pRemark = vl::contacts::TaskCopy(st.Text(16));
        info.nOrder = st.Int(17);
        row.ContactStatus = st.Int(18);
        info.nPublicFlag = st.Int(19);
        c.pWebSite = vl::contacts::TaskCopy(st.Text(20));
        row.SubPhone = st.Text(21);
        c.pPhoneArray = vl::contacts::NewPhoneArray(0);
        c.pEmailArray = vl::contacts::NewEmailArray(0);
        if (!c.pPhoneArray || !c.pEmailArray) {
            vl::contacts::FreeContactInfo(&c);
            return;
        }
        SelectContactPhones(userId, info.nOrgServerID, info.nLMServerID, c.pPhoneArray);
        SelectContactEmails(userId, info.nOrgServerID, info.nLMServerID, c.pEmailArray);
        const bool made = sink(row);
        vl::contacts::FreeContactInfo(&row.Info.ContactContent);
        if (!made)
            return;
    }
}
