// Deep copy of contact content and the task-allocator ownership of what it hands out.
#include "StoreTestSupport.h"

#include "common/fixed_codes.h"

#include "kxhelp/PhoneHelper.h"

#include <algorithm>
#include <cwchar>
#include <list>
#include <string>
#include <vector>

namespace {

using vltest::OwnedContact;
using vltest::Phone;

std::wstring W(const wchar_t* text)
{
    return text ? text : L"<null>";
}

// Frees a handed-out record the way a receiver does, with the type library's release and
// CoTaskMemFree. The sanitizer build reports anything left or freed twice.
void ReceiverFrees(_structVLLM_CONTACTINFO& c)
{
    FreeVLLMContactInfo(&c);
}

TEST(ContactRecords, DeepCopyOwnsEveryTextAndArray)
{
    OwnedContact source(0, 1, 2, L"张三");
    source.Set(&_structVLLM_CONTACTINFO::pRemark, L"备注")
        .Phones({Phone(0, L"86", nullptr, L"13800138000"), Phone(1, L"86", L"0755", L"26000000", L"801")})
        .Emails({L"zs@example.com"})
        .Ims({L"zs-im"});
    source.info.ContactContent.bSex = 1;
    source.info.ContactContent.nTradeCode = 1099;

    _structVLLM_CONTACTINFO copy {};
    ASSERT_TRUE(vl::contacts::CopyContactInfo(&copy, &source.info.ContactContent));
    const _structVLLM_CONTACTINFO& s = source.info.ContactContent;
    EXPECT_EQ(W(copy.pName), L"张三");
    EXPECT_NE(copy.pName, s.pName);
    EXPECT_EQ(W(copy.pRemark), L"备注");
    EXPECT_EQ(copy.pJobTitle, nullptr);
    EXPECT_EQ(copy.bSex, 1);
    EXPECT_EQ(copy.nTradeCode, 1099);
    ASSERT_NE(copy.pPhoneArray, nullptr);
    ASSERT_EQ(copy.pPhoneArray->nPhoneCount, 2);
    EXPECT_NE(copy.pPhoneArray->pPhone, s.pPhoneArray->pPhone);
    EXPECT_EQ(copy.pPhoneArray->pPhone[1].Type, 1);
    EXPECT_EQ(W(copy.pPhoneArray->pPhone[1].Extension), L"801");
    EXPECT_EQ(copy.pPhoneArray->pPhone[0].AreaCode, nullptr);
    ASSERT_NE(copy.pEmailArray, nullptr);
    EXPECT_EQ(W(copy.pEmailArray->pEmail[0].MailAddress), L"zs@example.com");
    ASSERT_NE(copy.pImArray, nullptr);
    EXPECT_EQ(W(copy.pImArray->pIM[0].ImAccount), L"zs-im");
    ReceiverFrees(copy);
}

TEST(ContactRecords, MissingOrEmptyArraysLeaveNullAndNullTextsKeepTheTarget)
{
    OwnedContact source(0, 1, 2, nullptr);
    source.info.ContactContent.pPhoneArray = vl::contacts::NewPhoneArray(0); // count 0
    source.Set(&_structVLLM_CONTACTINFO::pWebSite, L"www.example.com");

    _structVLLM_CONTACTINFO target {};
    target.pName = vl::contacts::TaskCopy(L"kept");
    ASSERT_TRUE(vl::contacts::CopyContactInfo(&target, &source.info.ContactContent));
    EXPECT_EQ(W(target.pName), L"kept");
    EXPECT_EQ(W(target.pWebSite), L"www.example.com");
    EXPECT_EQ(target.pPhoneArray, nullptr);
    EXPECT_EQ(target.pImArray, nullptr);
    EXPECT_EQ(target.pEmailArray, nullptr);
    ReceiverFrees(target);
}

// The shared empty lists the tree's contacts hold read as empty, copy as no list and are
// never freed (the sanitizer build reports a free of them).
TEST(ContactRecords, SharedEmptyListsCopyAsNoListAndAreNeverFreed)
{
    _structVLLM_CONTACTINFO content {};
    content.pName = vl::contacts::TaskCopy(L"甲");
    content.pPhoneArray = vl::contacts::SharedEmptyPhoneArray();
    content.pEmailArray = vl::contacts::SharedEmptyEmailArray();

    _structVLLM_CONTACTINFO copy {};
    ASSERT_TRUE(vl::contacts::CopyContactInfo(&copy, &content));
    EXPECT_EQ(copy.pPhoneArray, nullptr);
    EXPECT_EQ(copy.pEmailArray, nullptr);
    ReceiverFrees(copy);

    vl::contacts::FreeContactInfo(&content);
    EXPECT_EQ(content.pName, nullptr);
    EXPECT_EQ(content.pPhoneArray, nullptr);
    EXPECT_EQ(content.pEmailArray, nullptr);
    vl::contacts::FreePhoneArray(vl::contacts::SharedEmptyPhoneArray());
    vl::contacts::FreeEmailArray(vl::contacts::SharedEmptyEmailArray());
    EXPECT_EQ(vl::contacts::SharedEmptyPhoneArray()->nPhoneCount, 0);
    EXPECT_EQ(vl::contacts::SharedEmptyPhoneArray()->pPhone, nullptr);
    EXPECT_EQ(vl::contacts::SharedEmptyEmailArray()->nEmailCount, 0);
    EXPECT_EQ(vl::contacts::SharedEmptyEmailArray()->pEmail, nullptr);
}

TEST(ContactRecords, NullRecordsCopyNothing)
{
    _structVLLM_CONTACTINFO record {};
    EXPECT_FALSE(vl::contacts::CopyContactInfo(nullptr, &record));
    EXPECT_FALSE(vl::contacts::CopyContactInfo(&record, nullptr));
}

// The release hands every text to the owner's routine exactly once, frees the blocks and
// leaves the cleared record; null records and arrays are nothing to free.
TEST(ContactRecords, TheReleaseHandsEachTextToTheOwnersRoutineOnce)
{
    OwnedContact source(1, 2, 3, L"张伟");
    source.Phones({Phone(1, L"86", L"10", L"12345678", L"9")}).Emails({L"a@example.com"}).Ims({L"im-account"});
    _structVLLM_CONTACTINFO copy {};
    ASSERT_TRUE(vl::contacts::CopyContactInfo(&copy, &source.info.ContactContent));
    copy.pRemark = vl::contacts::SharedEmptyText();

    static std::vector<std::wstring> freed;
    freed.clear();
    FreeVLLMContactInfo(&copy, [](LPWSTR text) {
        if (text)
            freed.push_back(text);
        vl::contacts::FreeTaskText(text);
    });
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<std::wstring> {L"", L"10", L"12345678", L"86", L"9", L"a@example.com",
                         L"im-account", L"张伟"}));
    EXPECT_EQ(copy.pName, nullptr);
    EXPECT_EQ(copy.pPhoneArray, nullptr);
    EXPECT_EQ(copy.pImArray, nullptr);
    EXPECT_EQ(copy.pEmailArray, nullptr);

    FreeVLLMContactInfo(nullptr);
    FreeVLLMPhoneArray(nullptr);
    FreeVLLMImArray(nullptr);
    FreeVLLMEmailArray(nullptr);
}

} // namespace

// The receivers' wrappers: a copy received into CContactInfo, and a copy taken over from a
// filled record, each freed once by the record's routine when the holder goes (the sanitizer
// build reports a leak or a second free).
TEST(ContactRecords, OwningWrapperFreesWhatItReceivedOrAdopted)
{
    OwnedContact source(0, 1, 2, L"李四");
    source.Phones({Phone(0, L"86", nullptr, L"13900139000")}).Emails({L"ls@example.com"});

    vl::contacts::CContactInfo received;
    ASSERT_TRUE(vl::contacts::CopyContactInfo(received.Receive(), &source.info.ContactContent));
    EXPECT_EQ(W(received->pName), L"李四");
    ASSERT_TRUE(vl::contacts::CopyContactInfo(received.Receive(), &source.info.ContactContent));
    EXPECT_EQ(W(received->pPhoneArray->pPhone[0].PhoneNumber), L"13900139000");

    _structVLLM_CONTACTINFO filled {};
    ASSERT_TRUE(vl::contacts::CopyContactInfo(&filled, &source.info.ContactContent));
    auto adopted = vl::contacts::CContactInfo::Adopt(filled);
    EXPECT_EQ(filled.pName, nullptr);
    EXPECT_EQ(W(adopted->pEmailArray->pEmail[0].MailAddress), L"ls@example.com");

    vl::contacts::TradeInfoArrayPtr none;
    EXPECT_EQ(none.get(), nullptr);
}

// The windows' rows of a contact: each phone, messenger account and e-mail address in order,
// with its type and texts, a missing text read as "", into a list or a vector alike; a contact
// without a list, or a list whose items are missing, gives no rows.
TEST(ContactRecords, ContentTurnsIntoPhoneMessengerAndMailRows)
{
    OwnedContact source(0, 1, 2, L"王五");
    source.Phones({Phone(0, L"86", nullptr, L"13700137000"), Phone(7, L"86", L"0755", L"26000000", L"801")})
        .Emails({L"ww@example.com", nullptr})
        .Ims({L"ww-im"});
    const _structVLLM_CONTACTINFO& c = source.info.ContactContent;
    c.pEmailArray->pEmail[0].Type = 2;

    std::list<tagPhoneInfoNode> phones;
    vl::contacts::AppendPhoneRows(c.pPhoneArray, phones);
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_EQ(phones.front().nPhoneType, 0);
    EXPECT_EQ(phones.front().strCountryCode, L"86");
    EXPECT_EQ(phones.front().strAreaCode, L"");
    EXPECT_EQ(phones.front().strPhoneNumber, L"13700137000");
    EXPECT_EQ(phones.back().nPhoneType, 7);
    EXPECT_EQ(phones.back().strAreaCode, L"0755");
    EXPECT_EQ(phones.back().strExtention, L"801");
    EXPECT_EQ(phones.back().strShowNumber, L"");
    EXPECT_EQ(phones.back().lPhoneMainKeyId, 0);

    std::vector<tagEmailInfoNode> emails {{1, L"first@example.com", 5}};
    vl::contacts::AppendEmailRows(c.pEmailArray, emails);
    ASSERT_EQ(emails.size(), 3u);
    EXPECT_EQ(emails[0].strEmail, L"first@example.com"); // rows are appended to what was there
    EXPECT_EQ(emails[1].nType, 2);
    EXPECT_EQ(emails[1].strEmail, L"ww@example.com");
    EXPECT_EQ(emails[1].lValue, 0);
    EXPECT_EQ(emails[2].strEmail, L"");

    std::list<tagIMInfoNode> ims;
    vl::contacts::AppendImRows(c.pImArray, ims);
    ASSERT_EQ(ims.size(), 1u);
    EXPECT_EQ(ims.front().strAccount, L"ww-im");

    std::vector<tagPhoneInfoNode> none;
    vl::contacts::AppendPhoneRows(nullptr, none);
    _structVLLM_PHONEINFO_ARRAY counted {3, nullptr}; // a count without its items
    vl::contacts::AppendPhoneRows(&counted, none);
    vl::contacts::AppendPhoneRows(vl::contacts::SharedEmptyPhoneArray(), none);
    EXPECT_TRUE(none.empty());
}

// The birthday's calendar as the store's column and the server's records hold it.
TEST(ContactRecordCodes, BirthdayCalendarsKeepTheirStoredNumbers)
{
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(eVLLM_Birthday_Solar, 0),
        VL_FIXED_CODE(eVLLM_Birthday_Lunar, 1),
    });
}
