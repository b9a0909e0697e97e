// The conference logic's members without windows: contacts onto cards and their duplicate
// rules, typed numbers, the look-up behind a number, removing, the menus, and the records the
// page sends to the main program.
#include "mcall_logic_fakes.h"

#include "CallRequest.h"

#include <memory>

using namespace mctest;
using namespace qpui;

namespace {

// A contact of a tree as the loader makes it: the record, its member part and its phones.
struct TreeMember {
    tagTreeItemPMData record;
    tagTreeItemMemberPart part;
    std::vector<tagPhoneInfo> phones;

    TreeMember(const wchar_t* name, LONG id, LONG org, LONG type, std::vector<tagPhoneInfo> p)
        : phones(std::move(p))
    {
        record.nKind = eTreeItemMember;
        lmtree::SetRecordName(record, name);
        record.pMember = &part;
        part.lContactId = id;
        part.lOrgId = org;
        part.nContactType = type;
        part.nPhoneCount = int(phones.size());
        part.pPhones = phones.empty() ? nullptr : phones.data();
    }
};

struct Members : PageFixture {
    std::vector<std::unique_ptr<TreeMember>> owned;

    TreeMember* Contact(const wchar_t* name, LONG id, std::vector<tagPhoneInfo> phones, int tree = 0, LONG type = 2)
    {
        owned.push_back(std::make_unique<TreeMember>(name, id, tree == 1 ? 9 : 0, type, std::move(phones)));
        host.trees[tree].push_back(&owned.back()->record);
        return owned.back().get();
    }
    // The tree has just toggled the mark of the double-clicked member.
    void DoubleClick(TreeMember* m, int markAfterToggle)
    {
        m->record.nMark = markAfterToggle;
        page->OnTreeDoubleClick(&m->record);
    }
    int Used() const
    {
        int n = 0;
        for (int i = 0; i < CMCConference::kCards; ++i)
            n += page->Card(i).m_nMode != kMCEmpty;
        return n;
    }
};

TEST_F(Members, DoubleClickAddsAMemberOnceAndUnmarkingRemovesIt)
{
    Open();
    TreeMember* wang = Contact(L"王五", 21, {Phone(L"13900000001")});
    DoubleClick(wang, 1);
    ASSERT_EQ(kMCIdle, Mode(3));
    EXPECT_EQ("王五", Narrow(page->Card(3).m_strName));
    EXPECT_EQ("13900000001", Narrow(page->Card(3).m_strNumber));
    EXPECT_EQ(21, page->Card(3).m_data.nMemberId);
    EXPECT_EQ(1, wang->record.nMark);
    EXPECT_FALSE(page->Card(3).m_bAddContact);
    // Marked again while on a card: nothing more is added.
    DoubleClick(wang, 1);
    EXPECT_EQ(4, Used());
    EXPECT_TRUE(host.boxes.empty());
    // Unmarked: the card goes.
    DoubleClick(wang, 0);
    EXPECT_EQ(kMCEmpty, Mode(3));
    EXPECT_EQ(3, Used());
}

TEST_F(Members, UnmarkingAMemberInACallIsRefused)
{
    Open();
    TreeMember* wang = Contact(L"王五", 21, {Phone(L"13900000001")});
    DoubleClick(wang, 1);
    page->SetCardMode(3, kMCConnecting);
    DoubleClick(wang, 0);
    EXPECT_EQ(kMCConnecting, Mode(3));
    EXPECT_EQ(1, wang->record.nMark);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("正在通话中无法取消！", host.boxes[0].text);
}

// Which phones of a contact reach its card.
struct PhonesCase {
    const char* what;
    LONGLONG org;
    std::vector<tagPhoneInfo> phones;
    std::vector<std::string> onCard;
};

class ContactPhones : public Members, public ::testing::WithParamInterface<PhonesCase> {};

TEST_P(ContactPhones, ReachTheCard)
{
    const PhonesCase& c = GetParam();
    Open({{"075588880000", L"", 0}});
    page->SetCurrentOrg(c.org);
    TreeMember* m = Contact(L"王五", 21, c.phones);
    ASSERT_EQ(1, page->AddMemberFromRecord(&m->record, nullptr, MCAddSource::Menu)) << c.what;
    std::vector<std::string> onCard;
    for (int k = 0; k < page->Card(1).m_phones.GetCount(); ++k)
        onCard.push_back(CDataProc::WideToAnsi(page->Card(1).m_phones.GetAt(k)->strPhoneNumber.c_str()));
    EXPECT_EQ(c.onCard, onCard) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ContactPhones,
    ::testing::Values(
        PhonesCase {"equal numbers give one entry", 0,
            {Phone(L"13900000001"), Phone(L"13900000001"), Phone(L"13900000002")}, {"13900000001", "13900000002"}},
        PhonesCase {"a personal user gets no extension", 0, {Phone(L"8001", 6), Phone(L"13900000001")},
            {"13900000001"}},
        PhonesCase {"an organisation's user keeps it", 5, {Phone(L"8001", 6), Phone(L"13900000001")},
            {"8001", "13900000001"}}));

TEST_F(Members, PreferredPhoneBecomesTheDefault)
{
    Open({{"075588880000", L"", 0}});
    TreeMember* m = Contact(L"王五", 21, {Phone(L"13900000001"), Phone(L"13900000002")});
    const tagPhoneInfo preferred = Phone(L"13900000002");
    ASSERT_EQ(1, page->AddMemberFromRecord(&m->record, &preferred, MCAddSource::Menu));
    EXPECT_EQ(1, page->Card(1).GetDefaultPhoneIndex());
    // The number shown stays the first phone's.
    EXPECT_EQ("13900000001", Narrow(page->Card(1).m_strNumber));
    const auto menu = page->PhoneMenu(1);
    ASSERT_EQ(2u, menu.size());
    EXPECT_EQ((MCMenuItem {L"13900000001", 30100, 0x10}), menu[0]);
    EXPECT_EQ((MCMenuItem {L"13900000002", 30101, 0x18}), menu[1]);
}

TEST_F(Members, DuplicateDefaultPhoneIsRefused)
{
    Open();
    TreeMember* same = Contact(L"张三二号", 31, {Phone(L"13800138001")});
    DoubleClick(same, 1);
    EXPECT_EQ(3, Used());
    EXPECT_EQ(0, same->record.nMark);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(MCBox::Kind2, host.boxes[0].kind);
    EXPECT_EQ("已有相同号码存在于列表中，添加失败！", host.boxes[0].text);
    EXPECT_FALSE(host.boxes[0].withCancel);
}

TEST_F(Members, FullPageIsRefused)
{
    Open({{"075588880000", L"", 0}, {"13800138001", L"a", 1}, {"13800138002", L"b", 2}, {"13800138003", L"c", 3},
        {"13800138004", L"d", 4}, {"13800138005", L"e", 5}});
    TreeMember* m = Contact(L"王五", 21, {Phone(L"13900000001")});
    DoubleClick(m, 1);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(MCBox::Kind1, host.boxes[0].kind);
    EXPECT_EQ("多方通话已经超过指定人数！", host.boxes[0].text);
    EXPECT_EQ(0, m->record.nMark);
    EXPECT_EQ(6, Used());
}

TEST_F(Members, MemberWithoutPhonesIsRefused)
{
    Open();
    TreeMember* m = Contact(L"王五", 21, {});
    DoubleClick(m, 1);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("电话号码为空，添加失败！", host.boxes[0].text);
    EXPECT_EQ(0, m->record.nMark);
    EXPECT_EQ(3, Used());
}

TEST_F(Members, StrangerShowsItsNumberAndMayBeAdded)
{
    Open();
    TreeMember* s = Contact(L"13900000009", 0, {Phone(L"13900000009")}, 0, 0);
    ASSERT_EQ(3, page->AddMemberFromRecord(&s->record, nullptr, MCAddSource::Search));
    EXPECT_TRUE(page->Card(3).m_strName.IsEmpty());
    EXPECT_EQ("13900000009", Narrow(page->Card(3).m_strNumber));
    EXPECT_TRUE(page->Card(3).m_bAddContact);
    page->OnCardNotify(3, MCN_ADD_CONTACT);
    ASSERT_EQ(1u, host.bus.size());
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_ADDLM_POP, host.bus[0].type);
    EXPECT_EQ(L"13900000009", host.bus[0].phone);
    EXPECT_EQ(ULONG(kMain), host.bus[0].cookie);
    // A contact's card has no add-contact button to press.
    page->OnCardNotify(1, MCN_ADD_CONTACT);
    EXPECT_EQ(1u, host.bus.size());
}

// A number typed on a card: accepted with its digits, or refused.
struct TypedCase {
    const wchar_t* text;
    const wchar_t* name;
    bool accepted;
    const char* number; // the card's phone afterwards ("" when it has none)
    UINT mode;
};

class TypedNumbers : public Members, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNumbers, AreCheckedAndCleaned)
{
    const TypedCase& c = GetParam();
    Open({{"075588880000", L"", 0}});
    page->Card(1).m_nMode = kMCTyping;
    page->Card(1).m_strNumber = c.text;
    page->Card(1).m_strName = c.name;
    EXPECT_EQ(c.accepted, page->CheckTypedNumber(1));
    const tagPhoneInfo* phone = page->Card(1).m_phones.GetAt(0);
    EXPECT_EQ(c.number, phone ? CDataProc::WideToAnsi(phone->strPhoneNumber.c_str()) : std::string());
    EXPECT_EQ(c.mode, Mode(1));
}

INSTANTIATE_TEST_SUITE_P(Table, TypedNumbers,
    ::testing::Values(TypedCase {L"138-0013 8000", L"", true, "13800138000", kMCTyping},
        TypedCase {L"138a0013", L"", false, "", kMCEmpty},
        TypedCase {L"138a0013", L"老王", false, "", kMCTyping},
        TypedCase {L" - ", L"", false, "", kMCTyping}));

TEST_F(Members, TypedNumberIsSplitByTheEngine)
{
    Open({{"075588880000", L"", 0}});
    server->translations["075588889999"] = {"86", "0755", "88889999", ""};
    page->Card(1).m_nMode = kMCTyping;
    page->Card(1).m_strNumber = L"0755-8888 9999";
    host.DropPosts();
    page->OnCardNotify(1, MCN_NUMBER);
    const tagPhoneInfo* phone = page->Card(1).m_phones.GetAt(0);
    ASSERT_NE(nullptr, phone);
    EXPECT_EQ(L"0755", phone->strAreaCode);
    EXPECT_EQ(L"88889999", phone->strPhoneNumber);
    EXPECT_EQ(1u, server->Count("TranslatePhoneNumber(075588889999)"));
    // Accepted: the look-up of the number follows.
    ASSERT_EQ(1u, host.PagePosts().size());
    EXPECT_EQ(std::make_tuple(UINT(WM_COMMAND), WPARAM(kMCCmdLookUp), LPARAM(1)), host.PagePosts()[0]);
}

TEST_F(Members, TypedNumberOfAKnownContactTakesItsPhone)
{
    Open({{"075588880000", L"", 0}});
    Contact(L"王五", 21, {Phone(L"13900000001"), Phone(L"8001", 6)});
    host.contactsByNumber["8001"] = {21, 0};
    page->Card(1).m_nMode = kMCTyping;
    page->Card(1).m_strNumber = L"8001";
    ASSERT_TRUE(page->CheckTypedNumber(1));
    const tagPhoneInfo* phone = page->Card(1).m_phones.GetAt(0);
    ASSERT_NE(nullptr, phone);
    EXPECT_EQ(6, phone->nPhoneType);
}

TEST_F(Members, LookUpOfATypedNumberFindsTheContact)
{
    Open({{"075588880000", L"", 0}});
    TreeMember* wang = Contact(L"王五", 21, {Phone(L"13900000002"), Phone(L"13900000001"), Phone(L"13900000001")});
    page->Card(1).m_nMode = kMCIdle;
    page->Card(1).m_phones.AddPhone(Phone(L"13900000001"));
    page->OnCommand(kMCCmdLookUp, 1);
    EXPECT_EQ("王五", Narrow(page->Card(1).m_strName));
    EXPECT_EQ(21, page->Card(1).m_data.nMemberId);
    EXPECT_EQ(1, wang->record.nMark);
    EXPECT_EQ(2, page->Card(1).m_phones.GetCount());
    EXPECT_EQ(1, page->Card(1).GetDefaultPhoneIndex());
    EXPECT_FALSE(page->Card(1).m_bAddContact);
}

TEST_F(Members, LookUpOfAnUnknownOrTakenNumber)
{
    Open();
    page->Card(3).m_nMode = kMCIdle;
    page->Card(3).m_phones.AddPhone(Phone(L"13900000007"));
    page->OnCommand(kMCCmdLookUp, 3);
    EXPECT_TRUE(page->Card(3).m_bAddContact);
    EXPECT_EQ(kMCIdle, Mode(3));
    page->Card(4).m_nMode = kMCIdle;
    page->Card(4).m_phones.AddPhone(Phone(L"13800138001"));
    page->OnCommand(kMCCmdLookUp, 4);
    EXPECT_EQ(kMCEmpty, Mode(4));
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("已有相同号码存在于列表中，添加失败！", host.boxes[0].text);
}

TEST_F(Members, RemovingOneOfTwoCardsOfAContactKeepsTheMark)
{
    Open({{"075588880000", L"", 0}});
    TreeMember* wang = Contact(L"王五", 21, {Phone(L"13900000001"), Phone(L"13900000002")});
    const tagPhoneInfo second = Phone(L"13900000002");
    ASSERT_EQ(1, page->AddMemberFromRecord(&wang->record, nullptr, MCAddSource::Menu));
    ASSERT_EQ(2, page->AddMemberFromRecord(&wang->record, &second, MCAddSource::Menu));
    page->OnCardNotify(2, MCN_CLOSE);
    EXPECT_EQ(kMCEmpty, Mode(2));
    EXPECT_EQ(1, wang->record.nMark);
    page->OnCommand(kMCCmdRemove, 1);
    EXPECT_EQ(kMCEmpty, Mode(1));
    EXPECT_EQ(0, wang->record.nMark);
    // The seat is never removed.
    page->OnCommand(kMCCmdRemove, 0);
    EXPECT_EQ(kMCIdle, Mode(0));
}

TEST_F(Members, ClearingParticipantsWaitsForTheLoaderThenEmptiesIdleMembers)
{
    Open();
    host.loading = true;
    page->OnCommand(kMCBtnClear);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("未初始化完成，请稍后...", host.boxes[0].text);
    EXPECT_EQ(3, Used());
    host.loading = false;
    page->OnCommand(kMCBtnClear);
    EXPECT_EQ(1, Used());
    EXPECT_EQ(kMCIdle, Mode(0));
}

TEST_F(Members, ChoosingAPhoneAnotherCardHasIsRefused)
{
    Open();
    page->Card(2).m_phones.AddPhone(Phone(L"13800138001"));
    EXPECT_FALSE(page->ChoosePhone(2, 1));
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("已有相同号码存在于列表中，切换失败！", host.boxes[0].text);
    EXPECT_EQ(0, page->Card(2).GetDefaultPhoneIndex());
    page->Card(2).m_phones.AddPhone(Phone(L"13800138009"));
    EXPECT_TRUE(page->ChoosePhone(2, 2));
    EXPECT_EQ(2, page->Card(2).GetDefaultPhoneIndex());
}

// The right-click menu of a card.
struct MenuCase {
    int card;
    UINT mode;
    int allowSpeak;
    int firstRun;
    const wchar_t* number;
    LONG contactType;
    std::vector<std::pair<std::wstring, UINT>> items;
};

class CardMenus : public Members, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(CardMenus, OfferWhatTheCardAllows)
{
    const MenuCase& c = GetParam();
    Open({{"075588880000", L"", 0}});
    CVLMultiCallCardModel& card = page->Card(c.card);
    card.m_nMode = c.mode;
    card.m_nAllowSpeak = c.allowSpeak;
    card.m_nFirstRun = c.firstRun;
    card.m_strName = L"王五";
    card.m_data.nContactType = c.contactType;
    card.m_phones.RemoveAllPhone();
    card.m_phones.AddPhone(Phone(c.number));
    std::vector<std::pair<std::wstring, UINT>> items;
    for (auto& m : page->CardMenu(c.card))
        items.emplace_back(m.text, m.id);
    EXPECT_EQ(c.items, items);
}

INSTANTIATE_TEST_SUITE_P(Table, CardMenus,
    ::testing::Values(MenuCase {1, kMCConnected, 1, 0, L"13900000001", 2,
                          {{L"挂断", 31500}, {L"禁止对方发言", 31504}, {L"发送短信", 31505}, {L"查看个人名片", 31506}}},
        MenuCase {1, kMCConnected, 0, 0, L"075588881111", 0, {{L"挂断", 31500}, {L"允许对方发言", 31504}}},
        MenuCase {2, kMCConnecting, 1, 0, L"88881111", 2, {{L"挂断", 31500}, {L"查看个人名片", 31506}}},
        MenuCase {3, kMCIdle, 1, 1, L"13900000001", 0, {{L"发起呼叫", 31501}, {L"移除", 31507}, {L"发送短信", 31505}}},
        MenuCase {3, kMCIdle, 1, 0, L"88881111", 0, {{L"重新呼叫", 31501}, {L"移除", 31507}}},
        MenuCase {0, kMCConnected, 1, 0, L"13900000001", 2, {{L"挂断", 31500}}},
        MenuCase {0, kMCIdle, 1, 0, L"13900000001", 2, {}},
        MenuCase {4, kMCEmpty, 1, 0, L"13900000001", 2, {}}));

// The search panel's call request for a member.
struct RequestCase {
    const char* what;
    INT contactId;
    INT contactType;
    const wchar_t* name;
    const wchar_t* number;
    int card;             // the card taken, 0 for none
    const char* box;      // nullptr: no box
    int expandedTree;     // -1: no tree group expanded
};

class CallRequests : public Members, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(CallRequests, PutTheMemberOnACard)
{
    const RequestCase& c = GetParam();
    Open();
    Contact(L"王五", 21, {Phone(L"13900000001"), Phone(L"13900000002")}, 1);
    tagCallRequest request;
    ClearCallRequest(request);
    request.nMemberCount = 1;
    request.Members[0].nContactId = c.contactId;
    request.Members[0].nContactType = c.contactType;
    vl::CopyText(request.Members[0].TName, c.name);
    vl::CopyText(request.Members[0].TPhoneNumber, c.number);
    EXPECT_EQ(c.card, page->AddFromCallRequest(request)) << c.what;
    if (c.box) {
        ASSERT_EQ(1u, host.boxes.size());
        EXPECT_EQ(c.box, host.boxes[0].text);
    } else {
        EXPECT_TRUE(host.boxes.empty());
    }
    if (c.expandedTree >= 0) {
        ASSERT_EQ(1u, host.expanded.size());
        EXPECT_EQ(c.expandedTree, host.expanded[0].second);
    } else {
        EXPECT_TRUE(host.expanded.empty());
    }
    if (c.card) {
        EXPECT_EQ(Narrow(CString(c.number)), CDataProc::WideToAnsi(
                                                  page->Card(c.card).m_phones.GetAt(page->Card(c.card).GetDefaultPhoneIndex())
                                                      ->strPhoneNumber.c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CallRequests,
    ::testing::Values(RequestCase {"an enterprise contact with its chosen phone", 21, 2, L"王五", L"13900000002", 3,
                          nullptr, 1},
        RequestCase {"a number without a contact", 0, 0, L"13900000007", L"13900000007", 3, nullptr, -1},
        RequestCase {"a text the engine cannot split", 0, 0, L"abc", L"", 0, "无效电话号码 abc ！", -1}));

// ---- records to the main program ------------------------------------------------------------

TEST_F(Members, ShortMessageCarriesTheCardsContactAndPhone)
{
    Open();
    page->OnCommand(kMCCmdSms, 1);
    ASSERT_EQ(1u, host.bus.size());
    const BusCopy& b = host.bus[0];
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_SMS_POP, b.type);
    EXPECT_EQ(11, b.lLMServerId);
    EXPECT_EQ(2, b.nLMType);
    EXPECT_EQ(L"13800138001", b.phone);
    EXPECT_EQ(ULONG(kMain), b.cookie);
}

TEST_F(Members, ContactCardCarriesTheContactObject)
{
    Open({{"075588880000", L"", 0}});
    TreeMember* wang = Contact(L"王五", 21, {Phone(L"13900000001")});
    wang->part.pContact = serverRef.p; // any automation object stands for the contact
    ASSERT_EQ(1, page->AddMemberFromRecord(&wang->record, nullptr, MCAddSource::Menu));
    page->OnCommand(kMCCmdContactCard, 1);
    ASSERT_EQ(1u, host.bus.size());
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_LKMINFO_POP, host.bus[0].type);
    EXPECT_EQ(static_cast<IDispatch*>(serverRef.p), host.bus[0].pObject);
    page->RemoveMember(1);
}

TEST_F(Members, MemoAndCallRecordNameTheMembersBounded)
{
    const std::wstring longName(60, L'名');
    Open({{"075588880000", L"", 0}, {"13800138001", longName, 11}, {"13800138002", longName, 12},
        {"13800138003", L"", 0}});
    page->OnCommand(kMCBtnMemo);
    ASSERT_EQ(1u, host.bus.size());
    const BusCopy& memo = host.bus[0];
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_MEMO, memo.type);
    EXPECT_EQ(2, memo.eType);
    EXPECT_EQ(4, memo.nLMType);
    EXPECT_EQ(63u, memo.names.size());
    EXPECT_EQ(L"075588880000", memo.phone);

    page->SendCallRecord();
    ASSERT_EQ(2u, host.bus.size());
    const BusCopy& record = host.bus[1];
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_MCR, record.type);
    EXPECT_EQ(127u, record.names.size());
    EXPECT_EQ((longName + L"、" + longName + L"、13800138003").substr(0, 127), record.names);
}

TEST_F(Members, MemberNamesSkipTheSeatAndTypingCards)
{
    Open({{"075588880000", L"", 0}, {"13800138001", L"张三", 11}, {"13800138002", L"", 0},
        {"13800138003", L"王五", 13}});
    page->Card(3).m_nMode = kMCTyping;
    EXPECT_EQ(L"张三、13800138002", std::wstring(LPCWSTR(page->MemberNames(false))));
    page->Card(2).m_strName.Empty();
    page->Card(2).m_strNumber.Empty();
    EXPECT_EQ(L"张三、未命名", std::wstring(LPCWSTR(page->MemberNames(true))));
}

} // namespace
