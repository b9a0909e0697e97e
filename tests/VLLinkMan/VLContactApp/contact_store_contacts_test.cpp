// Contacts with their phones, IM accounts and e-mail addresses.
#include "common/fake_log_file.h"
#include "StoreTestSupport.h"

#include <map>

namespace {

using vl::contactproto::CopyField;
using vltest::kUser;
using vltest::OwnedContact;
using vltest::Phone;
using vltest::StoreTest;

// Tests write through the typed calls of m_mem or through raw SQL, then read single columns back
// with Text, Scalar and Rows, so a wrong column shows even where a typed read would hide it.
class StoreContactsTest : public StoreTest {
protected:
    // The phones SelectContactPhones hands out, as "type:parts" texts.
    std::vector<std::wstring> StoredPhones(int org, int contact)
    {
        // Starts empty and is filled by the select. It is released after the if, so a read that
        // returns 0 frees it too; the caller then gets an empty vector, just as for an array
        // without phones.
        auto* phones = vl::contacts::NewPhoneArray(0);
        std::vector<std::wstring> out;
        if (m_mem.SelectContactPhones(kUser, org, contact, phones)) {
            for (int i = 0; i < phones->nPhoneCount; ++i) {
                const auto& p = phones->pPhone[i];
                out.push_back(std::to_wstring(p.Type) + L":" + p.CountryCode + L"/" + p.AreaCode + L"/" +
                    p.PhoneNumber + L"/" + p.Extension);
            }
        }
        vl::contacts::FreePhoneArray(phones);
        return out;
    }
};

TEST_F(StoreContactsTest, InsertWritesTheRowItsPinyinAndItsChildren)
{
    // The numbers are organisation 5, group 10 and contact id 7. The apostrophe in the name would
    // end an SQL literal early if the text were pasted into a statement unescaped.
    OwnedContact c(5, 10, 7, L"O'Neil 张三");
    c.Set(&_structVLLM_CONTACTINFO::pRemark, L"it's \"quoted\" %_")
        .Phones({Phone(1, L"86", L"0755", L"26000000", L"801"), Phone(0, L"86", nullptr, L"13800138000")})
        .Emails({L"zs@example.com"})
        .Ims({L"im'1"});
    c.info.nOrder = 4;
    c.info.nPublicFlag = 1;
    ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);

    EXPECT_EQ(Text(m_mem, "select F_NAME from TLM"), "O'Neil 张三");
    // The column holds two forms, each closed by a bar: the full spelling, then the initials.
    // Latin text is copied into both, so 张三 adds "zhangsan" to the first and "zs" to the second.
    EXPECT_EQ(Text(m_mem, "select F_NAMEPINYIN from TLM"), "O'Neil zhangsan|O'Neil zs|");
    EXPECT_EQ(Text(m_mem, "select F_REMARK from TLM"), "it's \"quoted\" %_");
    EXPECT_EQ(Scalar(m_mem, "select F_CONTANTSTAUTS from TLM"), 1);
    EXPECT_EQ(Scalar(m_mem, "select F_MAPPED from TLM"), 0);
    EXPECT_EQ(Scalar(m_mem, "select F_LMORDER from TLM"), 4);
    // A phone without area code and extension: both stored empty, the parts run together.
    EXPECT_EQ(Text(m_mem, "select F_AREACODE || '|' || F_EXTENSION || '|' || F_PHONEPURENUMBER from TLMPHONE "
                          "where F_TYPE=0"),
        "||8613800138000");
    // The parts are joined as country, area, number, extension: 86 + 0755 + 26000000 + 801.
    EXPECT_EQ(Text(m_mem, "select F_PHONEPURENUMBER from TLMPHONE where F_TYPE=1"), "86075526000000801");
    EXPECT_EQ(Text(m_mem, "select F_VALUE from TLMIM"), "im'1");
    EXPECT_EQ(Scalar(m_mem, "select F_ACTIVATION from TLMEMAIL"), 0);
    EXPECT_EQ(m_mem.ContactNameExists(kUser, 5, L"O'Neil 张三"), 1);
    EXPECT_EQ(m_mem.ContactNameExists(kUser, 5, L"o'neil 张三"), 0); // exact comparison

    std::wstring name;
    ASSERT_EQ(m_mem.SelectContactName(kUser, 7, &name), 1);
    EXPECT_EQ(name, L"O'Neil 张三");
    _structVLLM_PHONEINFO lookup = Phone(0, L"86", nullptr, L"13800138000");
    EXPECT_EQ(m_mem.SelectLMIdByPhone(kUser, 5, &lookup), 7); // a missing part matches the empty text
}

TEST_F(StoreContactsTest, AnExistingKeyFailsAndLeavesTheStoredContactAlone)
{
    OwnedContact first(0, 1, 7, L"原来");
    first.Phones({Phone(0, nullptr, nullptr, L"1")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &first.info), 1);
    // Group, name and phones differ from the first contact, while organisation 0 and id 7 repeat.
    // The insert is still refused, so the group is no part of what makes a contact unique.
    OwnedContact second(0, 2, 7, L"重复");
    second.Phones({Phone(0, nullptr, nullptr, L"2"), Phone(0, nullptr, nullptr, L"3")});
    EXPECT_EQ(m_mem.InsertContact(kUser, &second.info), 0);
    EXPECT_EQ(Text(m_mem, "select F_NAME from TLM"), "原来");
    // One row means that neither were the phones of the first contact deleted nor those of the
    // second added, although a successful insert clears old children.
    EXPECT_EQ(Rows("TLMPHONE"), 1);
}

TEST_F(StoreContactsTest, AFailedChildWriteUndoesTheWholeContact)
{
    vltest::FakeLogFile::Install();
    vltest::FakeLogFile::Take();
    // Without its table the e-mail step has to fail while the contact and phone tables still work,
    // so rows left in those two would show a missing rollback.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("DROP TABLE TLMEMAIL;"));
    OwnedContact c(0, 1, 7, L"半写");
    c.Phones({Phone(0, nullptr, nullptr, L"1")}).Emails({L"a@x.cn"});
    EXPECT_EQ(m_mem.InsertContact(kUser, &c.info), 0);
    EXPECT_EQ(Rows("TLM"), 0);
    EXPECT_EQ(Rows("TLMPHONE"), 0);
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"删除联系人邮箱记录失败"));
}

TEST_F(StoreContactsTest, UpdateSetsThePresentFieldsAndReplacesTheChildren)
{
    OwnedContact c(0, 1, 7, L"张三");
    c.Set(&_structVLLM_CONTACTINFO::pBirthday, L"1980-05-17 00:00:00")
        .Set(&_structVLLM_CONTACTINFO::pCompanyName, L"维尔莫")
        .Phones({Phone(0, nullptr, nullptr, L"1")})
        .Emails({L"a@x.cn"});
    ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);

    // For texts, null and empty mean different things: null keeps the stored value, empty
    // overwrites it. Child lists have no such "keep" state, so an update without arrays removes
    // the stored phones and addresses.
    OwnedContact update(0, 2, 7, nullptr); // no name: name and pinyin stay
    update.Set(&_structVLLM_CONTACTINFO::pCompanyName, L""); // present and empty: cleared
    update.info.ContactContent.nTradeCode = 1099;
    ASSERT_EQ(m_mem.UpdateContact(kUser, &update.info), 1);
    EXPECT_EQ(Text(m_mem, "select F_NAME || '|' || F_NAMEPINYIN from TLM"), "张三|zhangsan|zs|");
    EXPECT_EQ(Text(m_mem, "select F_BIRTHDAY from TLM"), "1980-05-17 00:00:00"); // absent: kept
    EXPECT_EQ(Text(m_mem, "select F_COMPANYNAME from TLM"), "");
    EXPECT_EQ(Scalar(m_mem, "select F_GROUPSERVERID from TLM"), 2);
    EXPECT_EQ(Scalar(m_mem, "select F_TRADECODE from TLM"), 1099);
    EXPECT_EQ(Rows("TLMPHONE"), 0); // no array: no phones
    EXPECT_EQ(Rows("TLMEMAIL"), 0);

    // The same object is sent again, now with a name, so the pinyin is worked out anew. The
    // expected text ends in two bars: one closes "ls" inside the pinyin column, the other is the
    // separator before the emptied birthday.
    update.Set(&_structVLLM_CONTACTINFO::pName, L"李四").Set(&_structVLLM_CONTACTINFO::pBirthday, L"");
    ASSERT_EQ(m_mem.UpdateContact(kUser, &update.info), 1);
    EXPECT_EQ(Text(m_mem, "select F_NAME || '|' || F_NAMEPINYIN || '|' || F_BIRTHDAY from TLM"), "李四|lisi|ls||");

    // A contact without a row: the update changes nothing and still writes the children.
    OwnedContact ghost(0, 1, 8, nullptr);
    ghost.Phones({Phone(0, nullptr, nullptr, L"9")});
    // A result of 1 says the statements ran, not that a contact was found. Callers that need to
    // know must ask ContactExists first.
    EXPECT_EQ(m_mem.UpdateContact(kUser, &ghost.info), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_LMSERVERID=8"), 1);
    // Contact 8 still has no row in TLM, and moving it reports 1 all the same.
    EXPECT_EQ(m_mem.MoveContactToGroup(kUser, 0, 8, 3), 1);
}

TEST_F(StoreContactsTest, SubPhonesComeFirstTheLastOneReadLeading)
{
    OwnedContact c(5, 10, 7, L"A");
    // Type 6 marks a sub-phone. Each one read is put at the front, so subA goes before work and
    // subB then goes before subA, which reverses the sub-phones among themselves.
    c.Phones({Phone(1, nullptr, nullptr, L"work"), Phone(6, nullptr, nullptr, L"subA"),
        Phone(6, nullptr, nullptr, L"subB")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);
    const auto phones = StoredPhones(5, 7);
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0], L"6://subB/");
    EXPECT_EQ(phones[1], L"6://subA/");
    EXPECT_EQ(phones[2], L"1://work/");

    auto* ims = vl::contacts::NewImArray(0);
    EXPECT_EQ(m_mem.SelectContactIMs(kUser, 5, 7, ims), 0); // no row: untouched
    EXPECT_EQ(ims->nIMCount, 0);
    vl::contacts::FreeImArray(ims);
}

TEST_F(StoreContactsTest, ChildDeletesAndTheirGuards)
{
    OwnedContact zero(0, 1, 0, L"零");
    zero.Phones({Phone(0, nullptr, nullptr, L"1")}).Emails({L"z@x.cn"});
    ASSERT_EQ(m_mem.InsertContact(kUser, &zero.info), 1);
    EXPECT_EQ(Rows("TLMEMAIL"), 1); // never deleted before the insert: id 0 has no e-mail delete
    // Id 0 is refused for e-mail addresses, and the row stays, while the phone delete below
    // accepts the same id and removes its row.
    EXPECT_EQ(m_mem.DeleteContactEmails(kUser, 0, 0), 0);
    EXPECT_EQ(Rows("TLMEMAIL"), 1);
    EXPECT_EQ(m_mem.DeleteContactPhones(kUser, 0, 0), 1);
    EXPECT_EQ(Rows("TLMPHONE"), 0);
    // A negative organisation and a null user are each turned away with 0.
    EXPECT_EQ(m_mem.DeleteContact(kUser, -1, 0), 0);
    EXPECT_EQ(m_mem.DeleteContact(nullptr, 0, 0), 0);
}

TEST_F(StoreContactsTest, LookUps)
{
    OwnedContact member(5, 10, 7, L"成员");
    ASSERT_EQ(m_mem.InsertContact(kUser, &member.info), 1);
    // The look-up compares the user's number with F_MAPUSERID, so the column is set to the number
    // kUser stands for. A user text that is no number finds nothing and gives 0, the same answer
    // as no match.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("update TLM set F_MAPUSERID=1001"));
    EXPECT_EQ(m_mem.SelectLMIdByMapUser(kUser, 5), 7);
    EXPECT_EQ(m_mem.SelectLMIdByMapUser(L"not a number", 5), 0);
    EXPECT_EQ(m_mem.ContactExists(kUser, 5, 7), 1);
    EXPECT_EQ(m_mem.ContactExists(kUser, 6, 7), 0);
    // Private contacts are those stored under organisation 0; id 7 exists here only under
    // organisation 5.
    EXPECT_EQ(m_mem.PrivateContactExists(kUser, 7), 0);
    // A marker value shows that the output text is not written, not even emptied, when there is no
    // address.
    std::wstring mail = L"untouched";
    EXPECT_EQ(m_mem.SelectDefaultEmail(kUser, 7, &mail), 0);
    EXPECT_EQ(mail, L"untouched");
}

TEST_F(StoreContactsTest, SynchronisedPrivateContact)
{
    ProtoContactRecord r;
    CopyField(r.name, "王五");
    r.contactId = 21;
    r.groupId = 31;
    r.sex = 1;
    CopyField(r.birthday, "1980-05-17T08:30:00.000");
    // Numbers arrive as texts and are read up to the first character that is no digit, so "1099x"
    // is stored as 1099.
    CopyField(r.tradeCode, "1099x");
    CopyField(r.lastUpdate, "2024-01-02 03:04:05");
    r.remark = "它's";
    r.order = 2;
    r.publicFlag = 1;
    ProtoPhoneItem p;
    CopyField(p.type, "0");
    CopyField(p.countryCode, "86");
    CopyField(p.number, "13900000000");
    r.phones.push_back(p);
    ProtoIMItem im;
    CopyField(im.type, "2");
    CopyField(im.account, "ww");
    r.ims.push_back(im);
    ProtoEmailItem e;
    CopyField(e.type, "1");
    CopyField(e.address, "ww@x.cn");
    r.emails.push_back(e);
    ASSERT_EQ(m_mem.InsertPrivateContact(kUser, &r), 1);

    EXPECT_EQ(Text(m_mem, "select F_ORGSERVERID || '|' || F_GROUPSERVERID || '|' || F_NAMEPINYIN || '|' || "
                          "F_BIRTHDAY || '|' || F_TRADECODE || '|' || F_LASTUPDATEDATETIME from TLM"),
        "0|31|wangwu|ww||1980-05-17 08:30:00|1099|2024-01-02 03:04:05");
    EXPECT_EQ(Text(m_mem, "select F_PHONEPURENUMBER from TLMPHONE where F_ORGSERVERID=0 and F_LMSERVERID=21"),
        "8613900000000");
    EXPECT_EQ(Scalar(m_mem, "select F_TYPE from TLMIM"), 2);
    EXPECT_EQ(Scalar(m_mem, "select F_TYPE from TLMEMAIL"), 1);

    // The stored birthday is the date, a space, then the time without its fraction. The space is
    // added even if a part is missing, so an empty text becomes one space and a bare date gains a
    // trailing one.
    const std::pair<const char*, const char*> birthdays[] = {{"", " "}, {"1975-02-03", "1975-02-03 "}};
    for (auto [in, stored] : birthdays) {
        // The stored contact has to go first, because inserting an id that is already there fails.
        ASSERT_EQ(m_mem.DeleteContact(kUser, 0, 21), 1);
        CopyField(r.birthday, in);
        ASSERT_EQ(m_mem.InsertPrivateContact(kUser, &r), 1);
        EXPECT_EQ(Text(m_mem, "select F_BIRTHDAY from TLM"), stored);
    }
}

TEST_F(StoreContactsTest, SynchronisedOrganisationContactKeepsItsFirstSubPhone)
{
    ProtoOrgContactRecord r;
    CopyField(r.name, "赵六");
    r.contactId = 41;
    r.orgId = 5;
    CopyField(r.deptId, "52");
    CopyField(r.mapUserId, "1001");
    CopyField(r.birthday, "1980-05-17T08:30:00");
    r.status = 3;
    for (const char* number : {"main", "sub1", "sub2"}) {
        ProtoPhoneItem p;
        // Only sub1 and sub2 get type 6; main gets 7. F_SUBPHONE takes the first type 6 number
        // met, sub1, whereas SelectContactPhones puts the last one in front. All three remain rows
        // of TLMPHONE.
        CopyField(p.type, number[0] == 's' ? "6" : "7");
        CopyField(p.number, number);
        r.phones.push_back(p);
    }
    ASSERT_EQ(m_mem.InsertOrgContact(kUser, &r), 1);
    // Unlike a private contact's, this birthday is stored as received, with its T. The texts "52"
    // and "1001" become the group and the mapped user, and the latter lets SelectLMIdByMapUser
    // find contact 41.
    EXPECT_EQ(Text(m_mem, "select F_ORGSERVERID || '|' || F_GROUPSERVERID || '|' || F_MAPUSERID || '|' || "
                          "F_SUBPHONE || '|' || F_CONTANTSTAUTS || '|' || F_BIRTHDAY from TLM"),
        "5|52|1001|sub1|3|1980-05-17T08:30:00");
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=5 and F_LMSERVERID=41"), 3);
    EXPECT_EQ(m_mem.SelectLMIdByMapUser(kUser, 5), 41);
}

TEST_F(StoreContactsTest, LoadContactsHandsOverPhonesAndMailButNoIms)
{
    int calls = 0;
    // The expression counts the call and yields true at once; with no contacts stored the callback
    // must not run.
    m_mem.LoadContacts(kUser, [&](tagContactLoadRow&) { return ++calls > 0; });
    EXPECT_EQ(calls, 0);

    OwnedContact c(5, 10, 7, L"A");
    c.Phones({Phone(0, nullptr, nullptr, L"1")}).Ims({L"im"});
    c.info.nOrder = 3;
    ASSERT_EQ(m_mem.InsertContact(kUser, &c.info), 1);
    m_mem.LoadContacts(kUser, [&](tagContactLoadRow& row) {
        ++calls;
        const _structVLLM_CONTACTINFO& content = row.Info.ContactContent;
        EXPECT_EQ(row.Info.nOrgServerID, 5);
        EXPECT_EQ(row.Info.nGroupServerID, 10);
        EXPECT_EQ(row.Info.nOrder, 3);
        EXPECT_EQ(row.ContactStatus, 1);
        EXPECT_EQ(std::wstring(content.pName), L"A");
        EXPECT_EQ(content.pPhoneArray->nPhoneCount, 1);
        EXPECT_NE(content.pEmailArray, nullptr);
        EXPECT_EQ(content.pEmailArray->nEmailCount, 0);
        // The contact was stored with an IM account, so null here means the loader does not read
        // IMs, not that there are none. Code that needs them has to call SelectContactIMs.
        EXPECT_EQ(content.pImArray, nullptr);
        return true;
    });
    EXPECT_EQ(calls, 1);
}

// A contact without phones or e-mail addresses gets the shared empty lists, one with them
// lists of its own.
TEST_F(StoreContactsTest, LoadContactsHandsTheSharedEmptyListsToContactsWithoutChildren)
{
    OwnedContact bare(5, 10, 7, L"无");
    OwnedContact full(5, 10, 8, L"有");
    full.Phones({Phone(0, nullptr, nullptr, L"1")}).Emails({L"a@x.cn"});
    ASSERT_EQ(m_mem.InsertContact(kUser, &bare.info), 1);
    ASSERT_EQ(m_mem.InsertContact(kUser, &full.info), 1);
    // Only the addresses of the lists are kept, for comparison after the load; nothing reads
    // through them later. A callback must not write into a shared list, as the change would reach
    // other contacts holding it.
    std::map<int, std::pair<const void*, const void*>> lists;
    m_mem.LoadContacts(kUser, [&](tagContactLoadRow& row) {
        const _structVLLM_CONTACTINFO& c = row.Info.ContactContent;
        lists[row.Info.nLMServerID] = {c.pPhoneArray, c.pEmailArray};
        return true;
    });
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[7].first, vl::contacts::SharedEmptyPhoneArray());
    EXPECT_EQ(lists[7].second, vl::contacts::SharedEmptyEmailArray());
    EXPECT_NE(lists[8].first, vl::contacts::SharedEmptyPhoneArray());
    EXPECT_NE(lists[8].second, vl::contacts::SharedEmptyEmailArray());
}

// The loader widens names itself; whatever bytes a stored name holds, it must read as the
// general conversion reads them.
TEST_F(StoreContactsTest, LoadContactsReadsAnyStoredNameAsTheGeneralConversionDoes)
{
    const struct {
        const char* label;
        // Hex lets malformed UTF-8 reach the database unchanged. Each text needs an even number of
        // digits, since the decoding loop below moves two at a time and looks for the terminator
        // only at even positions.
        const char* hex; // the name's bytes
    } cases[] = {
        {"ASCII", "416E6E61"},
        {"two CJK characters", "E794B2E4B999"},
        {"outside the basic plane", "F09F9880"},
        {"mixed", "41E794B242"},
        {"a lone lead byte", "41C3"},
        {"a lone continuation byte", "8041"},
        {"an overlong slash", "C0AF"},
        {"an encoded surrogate", "EDA080"},
        {"past U+10FFFF", "F4908080"},
        {"a cut three-byte sequence", "E79441"},
        {"a lead byte 0xF5", "F5808080"},
    };
    int id = 1;
    for (const auto& c : cases) {
        // SQLite's cast from blob to text keeps the bytes without checking them. Raw SQL is needed
        // because InsertContact takes wide text, which cannot carry such byte sequences.
        const std::string sql = "insert into TLM(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_NAME) "
                                "values('1001',5,10," +
            std::to_string(id++) + ",CAST(X'" + c.hex + "' AS TEXT));";
        ASSERT_TRUE(m_mem.ExecuteUtf8Sql(sql.c_str())) << c.label;
    }
    std::map<int, std::wstring> names;
    m_mem.LoadContacts(kUser, [&](tagContactLoadRow& row) {
        names[row.Info.nLMServerID] = row.Info.ContactContent.pName;
        return true;
    });
    // Ids were given out from 1 in the order of the cases, so counting again from 1 pairs each
    // loaded name with its case.
    id = 1;
    for (const auto& c : cases) {
        std::string bytes;
        for (size_t i = 0; c.hex[i]; i += 2)
            bytes += char(std::stoi(std::string(c.hex + i, 2), nullptr, 16));
        // The expected text comes from Utf8ToWide itself, so the test demands agreement between
        // the two conversions and does not fix what a malformed byte turns into. For "41C3" the
        // bytes compared are 0x41 and 0xC3.
        EXPECT_EQ(names[id++], vl::Utf8ToWide(bytes)) << c.label;
    }
}

} // namespace
