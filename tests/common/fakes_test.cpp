// The shared fakes answer as the tests that use them rely on: an unset property is not
// implemented rather than a silent zero, a content is a deep copy that keeps missing texts
// missing, the access channel's records read the header and refuse while the link fails, and
// the account hands out its area only when it has one.
#include "common/fake_access_channel.h"
#include "common/fake_account_service.h"
#include "common/fake_contact.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vltest::FakeContact;
using vltest::FakeContactText;

std::wstring Take(BSTR s)
{
    std::wstring text = s ? s : L"";
    SysFreeString(s);
    return text;
}

TEST(FakeContact, UnsetPropertiesAreNotImplementedAndSetOnesAnswer)
{
    CComPtr<FakeContact> c;
    c.Attach(FakeContact::Make());
    LONG value = -1;
    BSTR text = nullptr;
    BYTE sex = 9;
    emContactType type {};
    EXPECT_EQ(c->get_OrgServerID(&value), E_NOTIMPL);
    EXPECT_EQ(c->get_Name(&text), E_NOTIMPL);
    EXPECT_EQ(c->get_Sex(&sex), E_NOTIMPL);
    EXPECT_EQ(c->HasMailBox(&value), E_NOTIMPL);
    EXPECT_EQ(value, -1) << "an unanswered read leaves the caller's value alone";

    c->org = 2001;
    c->name = L"李娜";
    c->sex = 1;
    c->type = emContactType(2);
    c->mailBox = L"";
    ASSERT_EQ(c->get_OrgServerID(&value), S_OK);
    EXPECT_EQ(value, 2001);
    ASSERT_EQ(c->get_Name(&text), S_OK);
    EXPECT_EQ(Take(text), L"李娜");
    ASSERT_EQ(c->get_Sex(&sex), S_OK);
    EXPECT_EQ(sex, 1);
    ASSERT_EQ(c->get_ContactType(&type), S_OK);
    EXPECT_EQ(type, emContactType(2));
    ASSERT_EQ(c->HasMailBox(&value), S_OK);
    EXPECT_EQ(value, 0) << "an empty mailbox is none";
    c->mailBox = L"li@example.com";
    ASSERT_EQ(c->HasMailBox(&value), S_OK);
    EXPECT_EQ(value, 1);

    int reads = 0;
    c->onRead = [&] { ++reads; };
    ASSERT_EQ(c->get_Name(&text), S_OK);
    Take(text);
    EXPECT_EQ(reads, 1);
}

TEST(FakeContact, ContentIsADeepCopyThatKeepsMissingTextsMissing)
{
    CComPtr<FakeContact> c;
    c.Attach(FakeContact::Make());
    _structVLLM_CONTACTINFO info {};
    EXPECT_EQ(c->GetContactContent(&info), E_NOTIMPL) << "no content until one is held";

    c->hasContent = true;
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    EXPECT_EQ(info.pName, nullptr);
    EXPECT_EQ(info.pPhoneArray, nullptr) << "no phones, no array";
    EXPECT_EQ(info.pEmailArray, nullptr);

    c->name = L"王强";
    c->phones = {{1, L"86", L"0755", L"26540001", nullptr}, {6, nullptr, nullptr, L"8002", L""}};
    c->mails = {L"wang@example.com"};
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    ASSERT_NE(info.pName, nullptr);
    EXPECT_EQ(std::wstring(info.pName), L"王强");
    ASSERT_NE(info.pPhoneArray, nullptr);
    ASSERT_EQ(info.pPhoneArray->nPhoneCount, 2);
    const _structVLLM_PHONEINFO& desk = info.pPhoneArray->pPhone[0];
    EXPECT_EQ(desk.Type, 1);
    EXPECT_EQ(std::wstring(desk.CountryCode), L"86");
    EXPECT_EQ(std::wstring(desk.AreaCode), L"0755");
    EXPECT_EQ(std::wstring(desk.PhoneNumber), L"26540001");
    EXPECT_EQ(desk.Extension, nullptr);
    const _structVLLM_PHONEINFO& sub = info.pPhoneArray->pPhone[1];
    EXPECT_EQ(sub.CountryCode, nullptr);
    EXPECT_EQ(sub.AreaCode, nullptr);
    ASSERT_NE(sub.Extension, nullptr) << "an empty extension is not a missing one";
    EXPECT_EQ(std::wstring(sub.Extension), L"");
    ASSERT_NE(info.pEmailArray, nullptr);
    ASSERT_EQ(info.pEmailArray->nEmailCount, 1);
    EXPECT_EQ(std::wstring(info.pEmailArray->pEmail[0].MailAddress), L"wang@example.com");

    // The copy is the caller's: changing the contact leaves it as it was.
    c->phones[0].number = FakeContactText(L"0");
    EXPECT_EQ(std::wstring(desk.PhoneNumber), L"26540001");
    FreeVLLMContactInfo(&info);

    bool filled = false;
    c->fillContent = [&](_structVLLM_CONTACTINFO*) { filled = true; };
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    EXPECT_TRUE(filled) << "a test's own content comes first";
}

TEST(FakeAccessChannel, PacketsReadTheHeaderAndAFailingLinkKeepsNothing)
{
    const char bytes[] = {0, 0, 0, 12, 0x00, 0x01, 0x02, 0x03, 0x7f, 0x00, 0x00, 0x09};
    struct Case {
        INT length;
        uint32_t command, serial;
    } cases[] = {{12, 0x00010203u, 0x7f000009u}, {8, 0x00010203u, 0}, {7, 0, 0}};
    for (const Case& c : cases) {
        const vltest::SentPacket p = vltest::SentPacket::Of("request", bytes, c.length);
        EXPECT_EQ(p.command(), c.command) << c.length;
        EXPECT_EQ(p.serial(), c.serial) << c.length;
    }

    vltest::SentPackets sent;
    ULONG result = 0;
    ASSERT_EQ(sent.Record(vltest::SentPacket::Of("Org", bytes, 12, "500", 1, 2), &result, 32), S_OK);
    EXPECT_EQ(result, 32u);
    sent.Fail(E_FAIL);
    result = 0;
    EXPECT_EQ(sent.Record(vltest::SentPacket::Of("Pri", bytes, 12), &result, 32), E_FAIL);
    EXPECT_EQ(result, 0u);
    const auto kept = sent.Take();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].method, "Org");
    EXPECT_EQ(kept[0].orgId, "500");
    EXPECT_EQ(kept[0].requestFlag, 1);
    EXPECT_EQ(kept[0].answerFlag, 2);
    EXPECT_TRUE(sent.Sent().empty()) << "taken packets are gone";
}

TEST(FakeAccountService, AnswersAndTheAreaCodeAreTheTestsOwn)
{
    CComObject<vltest::FakeAccountService>* raw = nullptr;
    ASSERT_EQ(CComObject<vltest::FakeAccountService>::CreateInstance(&raw), S_OK);
    CComPtr<IVLAccountService> account(raw);
    BSTR area = nullptr;
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    EXPECT_EQ(account->SwitchIdentify(1, 0), E_NOTIMPL);
    EXPECT_EQ(account->GetDefaultArea(&area), E_NOTIMPL);

    raw->answers = vltest::FakeAccountService::All(S_OK);
    bool filled = false;
    raw->simpleInfo = [&](tagVLAC_ACCOUNT_SIMPLE_INFO* i) {
        i->curllOrgId = 7;
        filled = true;
    };
    raw->answers.simpleDisplayInfo = S_FALSE;
    EXPECT_EQ(account->GetSimpleDisplayInfo(&info), S_FALSE);
    EXPECT_FALSE(filled) << "only an answered record is filled";
    raw->answers.simpleDisplayInfo = S_OK;
    EXPECT_EQ(account->GetSimpleDisplayInfo(&info), S_OK);
    EXPECT_TRUE(filled);
    EXPECT_EQ(info.curllOrgId, 7);

    raw->defaultArea = L"";
    EXPECT_EQ(account->GetDefaultArea(&area), S_FALSE) << "an empty area is not available";
    raw->defaultArea = L"0591";
    ASSERT_EQ(account->GetDefaultArea(&area), S_OK);
    EXPECT_EQ(Take(area), L"0591");
    EXPECT_EQ(raw->areaAsked, 3);
}

} // namespace
