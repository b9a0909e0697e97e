// Pages of synchronised contacts written at once, and the tree loader's read of every
// contact's children, checked against the one-contact routines they stand in for.
#include "common/fake_log_file.h"
#include "StoreTestSupport.h"

#include <algorithm>
#include <map>

namespace {

using vl::contactproto::CopyField;
using vltest::kUser;
using vltest::OwnedContact;
using vltest::Phone;
using vltest::StoreTest;

struct PhoneSpec {
    const char* type;
    const char* number;
};

template <class Record>
void AddChildren(Record& r, std::initializer_list<PhoneSpec> phones, std::initializer_list<const char*> emails,
    std::initializer_list<const char*> ims)
{
    for (const PhoneSpec& p : phones) {
        ProtoPhoneItem item;
        CopyField(item.type, p.type);
        CopyField(item.number, p.number);
        r.phones.push_back(item);
    }
    for (const char* address : emails) {
        ProtoEmailItem item;
        CopyField(item.type, "1");
        CopyField(item.address, address);
        r.emails.push_back(item);
    }
    for (const char* account : ims) {
        ProtoIMItem item;
        CopyField(item.type, "2");
        CopyField(item.account, account);
        r.ims.push_back(item);
    }
}

ProtoOrgContactRecord OrgContact(int org, uint32_t id, const char* name, std::initializer_list<PhoneSpec> phones = {},
    std::initializer_list<const char*> emails = {}, std::initializer_list<const char*> ims = {})
{
    ProtoOrgContactRecord r;
    r.orgId = org;
    r.contactId = id;
    CopyField(r.name, name);
    CopyField(r.deptId, "52");
    AddChildren(r, phones, emails, ims);
    return r;
}

ProtoContactRecord PrivateContact(uint32_t id, const char* name, std::initializer_list<PhoneSpec> phones = {},
    std::initializer_list<const char*> emails = {})
{
    ProtoContactRecord r;
    r.contactId = id;
    r.groupId = 31;
    CopyField(r.name, name);
    AddChildren(r, phones, emails, {});
    return r;
}

class StorePagesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        vltest::FakeLogFile::Install();
        vltest::FakeLogFile::Take();
        ASSERT_TRUE(m_other.Open(m_path.c_str(), TRUE));
        ASSERT_TRUE(m_other.LoadFromDb(m_file.Connection()));
    }

    // Every row of the contact tables, as sorted texts: two stores with the same rows compare
    // equal whatever order the rows were written in.
    static std::vector<std::string> Dump(ContactDBHelper& store)
    {
        std::vector<std::string> rows;
        for (const char* table : {"TLM", "TLMPHONE", "TLMIM", "TLMEMAIL", "TMEMBERDETAIL"}) {
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(store.Connection(), (std::string("select * from ") + table).c_str(), -1,
                          &st, nullptr),
                SQLITE_OK);
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                std::string row = table;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    row += "|" + std::string(t ? t : "<null>");
                }
                rows.push_back(row);
            }
            sqlite3_finalize(st);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    void AddMember(ContactDBHelper& store, const wchar_t* id, int contact)
    {
        tagMemberDetail d {};
        d.pstrID = const_cast<LPWSTR>(id);
        d.pstrMGID = const_cast<LPWSTR>(L"g1");
        d.nLMID = contact;
        d.dwState = 1;
        ASSERT_TRUE(store.InsertMemberDetail(kUser, &d));
    }

    // The same starting rows in both stores: stored contacts with children and memberships,
    // and children left behind by a contact that is gone.
    void StoreBoth(const std::function<void(ContactDBHelper&)>& prepare)
    {
        prepare(m_mem);
        prepare(m_other);
        ASSERT_EQ(Dump(m_mem), Dump(m_other));
    }

    ContactDBHelper m_other;
};

// The one-contact way of writing a page: look the contact up, replace it, insert it.
void WriteOneByOne(ContactDBHelper& store, const ProtoOrgContactList& page)
{
    for (const auto& r : page) {
        if (store.ContactExists(kUser, r.orgId, int(r.contactId)))
            store.DeleteContact(kUser, r.orgId, int(r.contactId));
        store.InsertOrgContact(kUser, &r);
    }
}

void WriteOneByOne(ContactDBHelper& store, const ProtoContactList& page)
{
    for (const auto& r : page) {
        const int id = int(r.contactId);
        if (store.PrivateContactExists(kUser, id)) {
            auto* members = vl::contacts::TaskAllocItems<tagMemberDetailArray>(1);
            store.GetMemberDetailsOfContact(kUser, id, members);
            store.DeleteContact(kUser, 0, id);
            for (int i = 0; i < members->nCount; ++i)
                store.InsertMemberDetail(kUser, &members->pArray[i]);
            vl::contacts::FreeMemberDetailArray(members);
        }
        store.InsertPrivateContact(kUser, &r);
    }
}

TEST_F(StorePagesTest, AnOrganisationPageWritesWhatContactByContactWritingWould)
{
    StoreBoth([&](ContactDBHelper& store) {
        auto stored = OrgContact(5, 41, "原来", {{"0", "111"}, {"1", "112"}}, {"old@x.cn"}, {"oldim"});
        ASSERT_EQ(store.InsertOrgContact(kUser, &stored), 1);
        auto otherOrg = OrgContact(6, 41, "别处", {{"0", "611"}});
        ASSERT_EQ(store.InsertOrgContact(kUser, &otherOrg), 1);
        AddMember(store, L"m41", 41);
        // Phones and mail of contact 43, whose row is gone.
        ASSERT_TRUE(store.ExecuteUtf8Sql(
            "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_PHONENUMBER) "
            "values('1001',5,43,0,'stale');"
            "insert into TLMEMAIL(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE) "
            "values('1001',5,43,0,'stale@x.cn');"));
    });

    const ProtoOrgContactList page = {
        OrgContact(5, 41, "替换", {{"0", "411"}}),
        OrgContact(5, 42, "新人", {{"6", "sub"}, {"0", "421"}}, {"n@x.cn"}),
        OrgContact(5, 43, "回来", {{"0", "431"}}),
        OrgContact(5, 42, "又来", {{"0", "422"}}), // the same contact twice in one page: the later wins
    };
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, page), 1);
    WriteOneByOne(m_other, page);
    EXPECT_EQ(Dump(m_mem), Dump(m_other));

    EXPECT_EQ(Text(m_mem, "select group_concat(F_NAME, ',') from (select F_NAME from TLM where F_ORGSERVERID=5 "
                          "order by F_LMSERVERID)"),
        "替换,又来,回来");
    EXPECT_EQ(Text(m_mem, "select F_NAME from TLM where F_ORGSERVERID=6"), "别处");
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=5 and F_LMSERVERID=42"), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_PHONENUMBER='stale'"), 0);
    EXPECT_EQ(Rows("TLMEMAIL", "F_LMSERVERID=43"), 0);
    EXPECT_EQ(Rows("TLMIM"), 0);
    EXPECT_EQ(Rows("TMEMBERDETAIL"), 0); // an organisation contact's memberships go with it
}

TEST_F(StorePagesTest, APrivatePageKeepsTheMembershipsOfTheContactsItReplaces)
{
    StoreBoth([&](ContactDBHelper& store) {
        auto stored = PrivateContact(21, "旧名", {{"0", "211"}}, {"old@x.cn"});
        ASSERT_EQ(store.InsertPrivateContact(kUser, &stored), 1);
        AddMember(store, L"m21a", 21);
        AddMember(store, L"m21b", 21);
        AddMember(store, L"m99", 99); // a membership of a contact not on the page
    });

    const ProtoContactList page = {
        PrivateContact(21, "新名", {{"0", "212"}}),
        PrivateContact(22, "新人", {{"0", "221"}}, {"n@x.cn"}),
    };
    ASSERT_EQ(m_mem.SavePrivateContactPage(kUser, page), 1);
    WriteOneByOne(m_other, page);
    EXPECT_EQ(Dump(m_mem), Dump(m_other));

    EXPECT_EQ(Text(m_mem, "select F_NAME from TLM where F_LMSERVERID=21"), "新名");
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_LMID=21"), 2);
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_LMID=99"), 1);
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_LMID=22"), 0);
    EXPECT_EQ(Rows("TLMEMAIL", "F_LMSERVERID=21"), 0);
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"登录保存私有联系人重复，联系人ID：21"));
    EXPECT_FALSE(vltest::FakeLogFile::Logged(L"登录保存私有联系人重复，联系人ID：22"));
}

TEST_F(StorePagesTest, AFailedPageLeavesTheStoredContactsAsTheyWere)
{
    auto stored = OrgContact(5, 41, "原来", {{"0", "111"}}, {"old@x.cn"});
    ASSERT_EQ(m_mem.InsertOrgContact(kUser, &stored), 1);
    auto kept = PrivateContact(21, "私人", {{"0", "211"}});
    ASSERT_EQ(m_mem.InsertPrivateContact(kUser, &kept), 1);
    AddMember(m_mem, L"m21", 21);
    const auto before = Dump(m_mem);
    // The store refuses one contact of each page, after others of the page were written.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("CREATE TRIGGER refuse BEFORE INSERT ON TLM WHEN NEW.F_NAME='坏' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

    const ProtoOrgContactList orgPage = {
        OrgContact(5, 41, "替换", {{"0", "411"}}),
        OrgContact(5, 42, "新人", {{"0", "421"}}),
        OrgContact(5, 43, "坏", {{"0", "431"}}),
    };
    EXPECT_EQ(m_mem.SaveOrgContactPage(kUser, orgPage), 0);
    const ProtoContactList privatePage = {PrivateContact(21, "替换"), PrivateContact(22, "坏")};
    EXPECT_EQ(m_mem.SavePrivateContactPage(kUser, privatePage), 0);
    EXPECT_EQ(Dump(m_mem), before);
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"保存联系人页失败，本页 3 个联系人未写入"));

    // The store takes the next page.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("DROP TRIGGER refuse;"));
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, {OrgContact(5, 42, "新人")}), 1);
    EXPECT_EQ(Rows("TLM"), 3);
    EXPECT_EQ(m_mem.SaveOrgContactPage(kUser, {}), 1);
}

TEST_F(StorePagesTest, PagesLongerThanOneIdListAndUnusualIds)
{
    ProtoOrgContactList page;
    for (uint32_t id = 1; id <= 250; ++id)
        page.push_back(OrgContact(5, id, "甲", {{"0", "1"}}));
    page.push_back(OrgContact(7, 0, "零")); // id 0: no e-mail delete, no children
    StoreBoth([&](ContactDBHelper& store) {
        ProtoOrgContactList some(page.begin() + 90, page.begin() + 110);
        for (auto& r : some)
            ASSERT_EQ(store.InsertOrgContact(kUser, &r), 1);
    });
    for (auto& r : page)
        CopyField(r.name, "乙");
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, page), 1);
    WriteOneByOne(m_other, page);
    EXPECT_EQ(Dump(m_mem), Dump(m_other));
    EXPECT_EQ(Rows("TLM", "F_NAME='乙'"), 251);
    EXPECT_EQ(Rows("TLMPHONE"), 250);
}

// A page writes its rows one after another through the same statements: each row gets its
// own values, never one left from the row before (a longer name, more parts of a number, more
// children).
TEST_F(StorePagesTest, EachRowOfAPageHasItsOwnValues)
{
    ProtoOrgContactList page = {
        OrgContact(5, 51, "张三丰", {{"0", "5551"}, {"1", "5552"}}, {"a@x.cn", "b@x.cn"}, {"im1", "im2"}),
        OrgContact(5, 52, "Li"),
        OrgContact(5, 53, "王", {{"6", "800"}, {"0", "5553"}}),
    };
    CopyField(page[0].phones[0].countryCode, "86");
    CopyField(page[0].phones[0].areaCode, "10");
    CopyField(page[0].phones[0].extension, "7");
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, page), 1);
    WriteOneByOne(m_other, page);
    EXPECT_EQ(Dump(m_mem), Dump(m_other));

    auto column = [&](const char* sql) { return Text(m_mem, sql); };
    EXPECT_EQ(column("select group_concat(F_NAMEPINYIN, ',') from (select F_NAMEPINYIN from TLM order by "
                     "F_LMSERVERID)"),
        "zhangsanfeng|zsf|,Li|Li|,wang|w|");
    EXPECT_EQ(column("select group_concat(F_PHONEPURENUMBER, ',') from (select F_PHONEPURENUMBER from TLMPHONE "
                     "order by F_LMSERVERID, rowid)"),
        "861055517,5552,800,5553");
    EXPECT_EQ(column("select group_concat(F_SUBPHONE, ',') from (select F_SUBPHONE from TLM order by "
                     "F_LMSERVERID)"),
        ",,800");
    EXPECT_EQ(Rows("TLMPHONE", "F_LMSERVERID=52"), 0);
    EXPECT_EQ(Rows("TLMIM", "F_LMSERVERID=51"), 2);
    EXPECT_EQ(Rows("TLMEMAIL", "F_LMSERVERID=51"), 2);
    EXPECT_EQ(Rows("TLMEMAIL", "F_LMSERVERID<>51"), 0);
}

// A page only looks for stored rows among the ids from its least to its greatest: rows at
// both ends are met, rows just outside are left alone.
TEST_F(StorePagesTest, RowsAtTheEndsOfAPagesIdRangeAreReplaced)
{
    struct Case {
        int org;
        uint32_t low, high; // the page's ids for the organisation
        std::vector<uint32_t> contacts, phones, ims, emails; // stored rows (children without contacts)
    };
    const Case cases[] = {
        {5, 10, 20, {}, {10, 9}, {}, {}},
        {6, 30, 40, {}, {}, {40, 41}, {}},
        {7, 50, 60, {60}, {}, {}, {49, 61, 50}},
        {8, 70, 80, {70}, {81}, {69}, {}},
    };
    ProtoOrgContactRecord items = OrgContact(0, 0, "", {{"0", "stored"}}, {"stored@x.cn"}, {"stored"});
    StoreBoth([&](ContactDBHelper& store) {
        for (const Case& c : cases) {
            for (uint32_t id : c.contacts) {
                auto r = OrgContact(c.org, id, "旧", {{"0", "old"}}, {"old@x.cn"}, {"old"});
                ASSERT_EQ(store.InsertOrgContact(kUser, &r), 1);
            }
            for (uint32_t id : c.phones)
                ASSERT_EQ(store.InsertProtoPhone(kUser, c.org, int(id), &items.phones[0]), 1);
            for (uint32_t id : c.ims)
                ASSERT_EQ(store.InsertProtoIM(kUser, c.org, int(id), &items.ims[0]), 1);
            for (uint32_t id : c.emails)
                ASSERT_EQ(store.InsertProtoEmail(kUser, c.org, int(id), &items.emails[0]), 1);
        }
    });
    ProtoOrgContactList page;
    for (const Case& c : cases) {
        page.push_back(OrgContact(c.org, c.high, "新", {{"0", "new"}}));
        page.push_back(OrgContact(c.org, c.low, "新"));
    }
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, page), 1);
    WriteOneByOne(m_other, page);
    EXPECT_EQ(Dump(m_mem), Dump(m_other));
    EXPECT_EQ(Rows("TLM"), 8);
    EXPECT_EQ(Rows("TLMPHONE", "F_PHONENUMBER='new'"), 4);
    // Left: what lies outside the ranges.
    EXPECT_EQ(Rows("TLMPHONE", "F_PHONENUMBER<>'new'"), 2);
    EXPECT_EQ(Rows("TLMIM"), 2);
    EXPECT_EQ(Rows("TLMEMAIL"), 2);
}

// A first synchronisation writes more rows than the database has pages, so its save copies
// the database whole: the store stops noting rows once that is certain, the save still
// brings the file up to the memory copy, and the writes after it are noted again.
TEST_F(StorePagesTest, PagesThatMakeTheSaveAWholeCopyStopTheRowNotes)
{
    ASSERT_TRUE(m_file.BecomeCopyTarget());
    m_mem.TrackChanges();
    auto pageFrom = [](uint32_t first, size_t count) {
        ProtoOrgContactList page;
        for (uint32_t id = first; id < first + count; ++id)
            page.push_back(OrgContact(5, id, "员工", {{"0", "13800000000"}}));
        return page;
    };
    // A page of a few contacts stays with the notes: its save writes the rows alone.
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, pageFrom(1, 3)), 1);
    EXPECT_EQ(m_mem.NotedRows(), 6u);

    uint32_t next = 100;
    for (int i = 0; i < 20; ++i, next += 100)
        ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, pageFrom(next, 100)), 1);
    EXPECT_EQ(m_mem.NotedRows(), 0u);
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, pageFrom(next, 100)), 1);
    EXPECT_EQ(m_mem.NotedRows(), 0u) << "rows noted after the notes were dropped";
    ASSERT_EQ(Rows("TLM"), 2103);

    ASSERT_TRUE(m_mem.SaveChangesTo(m_file, true));
    EXPECT_EQ(Dump(m_file), Dump(m_mem));

    // After the save, a change is noted and written row by row again.
    ASSERT_EQ(m_mem.SaveOrgContactPage(kUser, {OrgContact(5, 1, "改名", {{"0", "139"}})}), 1);
    EXPECT_GT(m_mem.NotedRows(), 0u);
    ASSERT_TRUE(m_mem.SaveChangesTo(m_file, true));
    EXPECT_EQ(m_mem.NotedRows(), 0u);
    EXPECT_EQ(Dump(m_file), Dump(m_mem));
}

// What LoadContacts hands over against what the one-contact reads give: for rows as the
// store writes them, for a contact whose rows were written at two times (read in the order
// of the ids instead), and for ids stored as texts.
TEST_F(StorePagesTest, LoadContactsGivesEachContactTheChildrenItsOwnReadsGive)
{
    struct Case {
        int org;
        int id;
        std::initializer_list<_structVLLM_PHONEINFO> phones;
        std::initializer_list<const wchar_t*> emails;
    };
    const Case cases[] = {
        {5, 7, {Phone(1, L"86", L"10", L"w1"), Phone(0, nullptr, nullptr, L"m1"), Phone(1, nullptr, nullptr, L"分机w2"),
                   Phone(6, nullptr, nullptr, L"s1"), Phone(0, nullptr, nullptr, L"m2"),
                   Phone(6, nullptr, nullptr, L"s2")},
            {L"b@x.cn", L"甲@x.cn"}},
        {6, 7, {Phone(0, nullptr, nullptr, L"other org")}, {}}, // the same id in another organisation
        {0, 8, {}, {L"only@x.cn"}},
        {5, 9, {}, {}},
    };
    struct Variant {
        const char* name;
        const char* sql;       // run after the contacts are written
        const wchar_t* phones57; // what contact 5/7 then reads
    };
    const Variant variants[] = {
        {"as written", nullptr, L"6://s2/;6://s1/;0://m1/;0://m2/;1:86/10/w1/;1://分机w2/;"},
        // A phone of 5/7 added after the others: its rows come in two runs.
        {"a phone added later",
            "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_PHONENUMBER) "
            "values('1001',5,7,0,'m3');",
            L"6://s2/;6://s1/;0://m1/;0://m2/;0://m3/;1:86/10/w1/;1://分机w2/;"},
        // A phone row whose ids are spelled as texts reads as contact 5/7 again, after the
        // rows of 6/7: the contact keeps what its own read gives, and no array is lost or
        // freed twice.
        {"ids spelled as texts",
            "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_PHONENUMBER) "
            "values('1001','5x','7x',0,'stray');",
            L"6://s2/;6://s1/;0://m1/;0://m2/;1:86/10/w1/;1://分机w2/;"},
    };

    auto phonesText = [](const _structVLLM_PHONEINFO_ARRAY* a) {
        std::wstring out;
        for (int i = 0; a && i < a->nPhoneCount; ++i)
            out += std::to_wstring(a->pPhone[i].Type) + L":" + a->pPhone[i].CountryCode + L"/" +
                a->pPhone[i].AreaCode + L"/" + a->pPhone[i].PhoneNumber + L"/" + a->pPhone[i].Extension + L";";
        return out;
    };
    auto emailsText = [](const _structVLLM_EMAILINFO_ARRAY* a) {
        std::wstring out;
        for (int i = 0; a && i < a->nEmailCount; ++i)
            out += std::to_wstring(a->pEmail[i].Type) + L":" + a->pEmail[i].MailAddress + L";";
        return out;
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        ContactDBHelper store;
        ASSERT_TRUE(store.Open(m_path.c_str(), TRUE));
        ASSERT_TRUE(store.LoadFromDb(m_file.Connection()));
        for (const Case& c : cases) {
            OwnedContact contact(c.org, 10, c.id, L"名");
            if (c.phones.size())
                contact.Phones(c.phones);
            if (c.emails.size())
                contact.Emails(c.emails);
            ASSERT_EQ(store.InsertContact(kUser, &contact.info), 1);
        }
        // Two e-mail addresses of one type, stored in the order the later read must keep.
        ASSERT_TRUE(store.ExecuteUtf8Sql("update TLMEMAIL set F_TYPE=3 where F_LMSERVERID=7;"));
        if (v.sql)
            ASSERT_TRUE(store.ExecuteUtf8Sql(v.sql));

        std::map<std::pair<int, int>, std::pair<std::wstring, std::wstring>> loaded;
        store.LoadContacts(kUser, [&](tagContactLoadRow& row) {
            const auto& content = row.Info.ContactContent;
            EXPECT_NE(content.pPhoneArray, nullptr);
            EXPECT_NE(content.pEmailArray, nullptr);
            loaded[{row.Info.nOrgServerID, row.Info.nLMServerID}] = {
                phonesText(content.pPhoneArray), emailsText(content.pEmailArray)};
            return true;
        });
        ASSERT_EQ(loaded.size(), std::size(cases));
        for (const Case& c : cases) {
            auto* phones = vl::contacts::NewPhoneArray(0);
            auto* emails = vl::contacts::NewEmailArray(0);
            store.SelectContactPhones(kUser, c.org, c.id, phones);
            store.SelectContactEmails(kUser, c.org, c.id, emails);
            const auto& got = loaded[std::make_pair(c.org, c.id)];
            EXPECT_EQ(got.first, phonesText(phones)) << c.org << "/" << c.id;
            EXPECT_EQ(got.second, emailsText(emails)) << c.org << "/" << c.id;
            vl::contacts::FreePhoneArray(phones);
            vl::contacts::FreeEmailArray(emails);
        }
        EXPECT_EQ(loaded[std::make_pair(5, 7)].first, v.phones57);
    }
}

} // namespace
