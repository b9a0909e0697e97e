// Contact content to the protocol library's request record.
#include "ContactConvert.h"

#include "StoreTestSupport.h"

namespace {

using vl::contactproto::FieldText;
using vltest::OwnedContact;
using vltest::Phone;

// Checks how contact content becomes the request record: texts turn into UTF-8, type and trade
// codes into decimal text, and each array into a list. The first test follows a filled record from
// conversion to release. The second covers absent or empty arrays and null arguments.
TEST(ContactConvert, FieldsListsAndWidths)
{
    OwnedContact c(0, 1, 7, L"张三");
    c.Set(&_structVLLM_CONTACTINFO::pWebSite, L"www.example.com")
        .Set(&_structVLLM_CONTACTINFO::pRemark, std::wstring(700, L'备').c_str())
        .Set(&_structVLLM_CONTACTINFO::pCompanyName, std::wstring(40, L'维').c_str())
        .Phones({Phone(6, L"86", L"0755", L"26000000", L"801")})
        .Emails({L"zs@example.com"})
        .Ims({L"zs-im"});
    // The value 2 must arrive unchanged, so the field is not reduced to a yes or no.
    c.info.ContactContent.bSex = 2;
    // The item exists only once Ims() has built the array, so this must follow the chain above.
    c.info.ContactContent.pImArray->pIM[0].Type = 3;

    // On the heap, because FreeProtoContact at the end takes over the record and clears the
    // pointer.
    auto* record = new ProtoContactRecord {};
    ASSERT_EQ(ComToProtoContact(record, &c.info.ContactContent), 1);
    EXPECT_EQ(FieldText(record->name), "张三");
    EXPECT_EQ(record->sex, 2);
    EXPECT_EQ(FieldText(record->tradeCode), "0");
    EXPECT_EQ(FieldText(record->webSite), "www.example.com");
    EXPECT_EQ(record->remark.size(), 2100u); // kept whole; the encoder cuts it
    EXPECT_EQ(FieldText(record->companyName).size(), 87u); // 29 characters of 3 bytes fit in 89
    EXPECT_EQ(FieldText(record->title2), "");
    // The contact was built with id 7, but only its ContactContent is converted, so the ids stay
    // 0.
    EXPECT_EQ(record->contactId, 0u);
    EXPECT_EQ(record->groupId, 0u);
    ASSERT_EQ(record->phones.size(), 1u);
    EXPECT_EQ(FieldText(record->phones[0].type), "6");
    EXPECT_EQ(FieldText(record->phones[0].extension), "801");
    ASSERT_EQ(record->ims.size(), 1u);
    EXPECT_EQ(FieldText(record->ims[0].type), "3");
    EXPECT_EQ(FieldText(record->ims[0].account), "zs-im");
    ASSERT_EQ(record->emails.size(), 1u);
    EXPECT_EQ(FieldText(record->emails[0].address), "zs@example.com");

    EXPECT_EQ(FreeProtoContact(&record), 1);
    EXPECT_EQ(record, nullptr);
    // The pointer is null by now, so a repeated release finds nothing and returns 0.
    EXPECT_EQ(FreeProtoContact(&record), 0);
}

TEST(ContactConvert, NoArraysGiveNoLists)
{
    OwnedContact c(0, 1, 7, nullptr);
    // Phones have an array with count 0 while messengers and e-mails have none; both forms must
    // give an empty list.
    c.info.ContactContent.pPhoneArray = vl::contacts::NewPhoneArray(0);
    c.info.ContactContent.nTradeCode = 1099;
    ProtoContactRecord record;
    ASSERT_EQ(ComToProtoContact(&record, &c.info.ContactContent), 1);
    EXPECT_TRUE(record.phones.empty());
    EXPECT_TRUE(record.ims.empty());
    EXPECT_TRUE(record.emails.empty());
    EXPECT_EQ(FieldText(record.name), "");
    EXPECT_EQ(FieldText(record.tradeCode), "1099");
    // A null on either side is refused with 0.
    EXPECT_EQ(ComToProtoContact(nullptr, &c.info.ContactContent), 0);
    EXPECT_EQ(ComToProtoContact(&record, nullptr), 0);
}

} // namespace
