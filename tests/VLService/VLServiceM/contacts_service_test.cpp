// The contact service and the contacts half of the service manager over a fake contacts
// application: creation, the login that waits for the address book, the event relay, the
// number look-ups, the messages that need the address book and the account cards.
#include "servicem_fixture.h"

#include "QPKernel_records.h"
#include <cstdlib>
#include <functional>

namespace {

// The pointer is only borrowed: no reference is added or released. Callers that receive a result
// attach it to a CComPtr, which then releases it.
IContact* ContactIn(const VARIANT& v)
{
    return static_cast<IContact*>(vl::com::ByRefAddress(&v));
}

// A null contact leaves the name unset, and the tests below count on getting an empty string for
// it, so "not found" can be compared like any other name.
std::wstring NameOf(IContact* c)
{
    CComBSTR name;
    if (c)
        c->get_Name(&name);
    return WText(name);
}

// Uses the plain fixture, whose session has no contacts application. Creating the contact service
// must then fail with an error text, while the monitor service can still be created.
TEST_F(ServiceManager, ContactServiceIsRefusedWithoutTheContactsApplication)
{
    auto s = StartSession();
    CComPtr<IVLContactService> contacts;
    EXPECT_EQ(vl::com::CreateInstance<IVLContactService>(CLSID_VLContactService, &contacts), DISP_E_EXCEPTION);
    EXPECT_EQ(vl::com::TakeErrorText(), L"必须先初始化服务管理模块");
    CComPtr<IVLMonitorService> monitor;
    ASSERT_EQ(vl::com::CreateInstance<IVLMonitorService>(CLSID_VLMonitorService, &monitor), S_OK);
    LONG c[8] = {};
    monitor->GetHook2ServiceCount(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    // The second of the eight counters is still 0 after the refused creation.
    EXPECT_EQ(c[1], 0);
}

TEST_F(WithContacts, ContactServiceHandsOnTheOrganisationsOfItsCreation)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    CComPtr<IOrgCollect> orgs;
    // The organisations come from the contact service object itself, through a query for a second
    // interface, not through a separate call.
    ASSERT_EQ(contacts->QueryInterface(__uuidof(IOrgCollect), reinterpret_cast<void**>(&orgs)), S_OK);
    LONG count = 0;
    orgs->get_Count(&count);
    EXPECT_EQ(count, 2);
    SHORT state = 0;
    contacts->GetEngineState(&state);
    EXPECT_EQ(state, eVLLM_RUNNING);
}

// Plays the login one step at a time. The organisation step sets the active organisation,
// InitFinished starts the address book under the account number, and going online only reports the
// download. The ready state follows when the contacts application fires its common event.
TEST_F(WithContacts, LoginWaitsForTheAddressBookThenReportsReady)
{
    auto s = StartWithBook();
    CComBSTR user(L"zhangwei"), pw(L"vm123456");
    s->Login(user, pw, 0);
    FakeAgent::last->LoginStep(eALayer_Action_Login, 0, 10086001);
    FakeAgent::last->LoginStep(eALayer_Action_PullLastOrg, 0, 2001);
    EXPECT_EQ(FakeContactApp::last->activeOrg, 2001);
    FakeAgent::last->LoginStep(eALayer_Action_InitFinished, 0);
    EXPECT_EQ(FakeContactApp::last->startedAs, std::vector<std::wstring> {L"10086001"});
    FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_ONLINE);
    // Online alone is not enough: the session announces the contact download, and the model state
    // below is still NOREADY.
    EXPECT_EQ(session.Lines().back(), L"notify 0 0 正在下载联系人 1");
    emVLSV_MODEL_STATE st;
    s->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_NOREADY);

    // The organisation was already set to 2001 above. Resetting it to -1 makes the later check
    // prove that the ready event sets it again.
    FakeContactApp::last->activeOrg = -1;
    // Event 2 with code 18 is what marks the address book as synchronised; the session then sends
    // its state event and the model becomes RUNNING.
    FakeContactApp::last->Fire([](_IContactAppEvents* e) { e->OnCommonEvent(2, 18, 0); });
    EXPECT_EQ(session.Lines().back(), L"state 0 1 null 2");
    EXPECT_EQ(FakeContactApp::last->activeOrg, 2001);
    s->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_RUNNING);

    // A synchronised address book is not started again, and the next online state is the
    // login state at once.
    FakeAgent::last->LoginStep(eALayer_Action_InitFinished, 0);
    // The list still has its single entry from the first InitFinished, so the second one did not
    // start the book again.
    EXPECT_EQ(FakeContactApp::last->startedAs.size(), 1u);
    FakeAgent::last->WorkMode(VLPROTOLAY_WORKMODE_ONLINE);
    EXPECT_EQ(session.Lines().back(), L"state 0 1 null 2");
    // Neither the plain password nor its digest reaches the log.
    std::string log = ReadLog(folder);
    EXPECT_EQ(log.find("vm123456"), std::string::npos);
    // The digest is worked out with the service's own helper, so this check follows the password
    // used above.
    EXPECT_EQ(log.find(vlsm::MD5Hex(L"vm123456")), std::string::npos);
}

// The reverse order of the login test: the address book is ready while nobody has logged in. The
// model state changes to RUNNING, but the session sends no event.
TEST_F(WithContacts, AddressBookReadyBeforeTheAccountOnlyRecordsIt)
{
    auto s = StartWithBook();
    FakeContactApp::last->Fire([](_IContactAppEvents* e) { e->OnCommonEvent(2, 18, 0); });
    EXPECT_TRUE(session.Lines().empty());
    emVLSV_MODEL_STATE st;
    s->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &st);
    EXPECT_EQ(st, eVLSV_MODEL_STATE_RUNNING);
}

// Two contact services with a sink each get the same contact event and the same department event,
// in the order they were fired.
TEST_F(WithContacts, ContactAnswersReachEveryContactServiceWithTheirResultValue)
{
    ContactServiceSink a, b;
    auto s = StartWithBook();
    auto first = Advised<IVLContactService>(CLSID_VLContactService, a);
    auto second = Advised<IVLContactService>(CLSID_VLContactService, b);
    // The record lives on the test's stack and travels by address, so it has to stay alive while
    // the events are fired.
    tagContactEventInfo info {2001, 11, 0, 101, eContactType_Register, nullptr};
    VARIANT v = vl::com::ByRefVariant(&info);
    FakeContactApp::last->Fire([&](_IContactAppEvents* e) {
        e->OnContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Failed, &v, 9);
    });
    FakeContactApp::last->Fire([&](_IContactAppEvents* e) {
        e->OnDepartmentEvent(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Succeeded, nullptr, 3);
    });
    // The 9 and the 3 given to the two events come back as the third number of each line. The last
    // word tells whether a record came along: the first event has one, the second passes null.
    for (auto* sink : {&a, &b})
        EXPECT_EQ(sink->Lines(), (std::vector<std::wstring> {L"contact 5 11 9 record", L"department 0 0 3 null"}));
}

TEST_F(WithContacts, FormatPhoneToContactFillsTheCallWindowsRecord)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    // The type decides what a caller sees. The number ending in 03 belongs to organisation 3003:
    // type 1 shows it under 2001 with contact type 3, type 0 keeps 3003 and contact type 0. An
    // unknown number gets a placeholder name with type 1, but an empty name and contact type 3
    // with type 0.
    struct Case {
        const wchar_t* number;
        BYTE type;
        LONGLONG org;
        INT contactType;
        const wchar_t* name;
    } cases[] = {
        {L"13700000003", 1, 2001, 3, L"陈刚"}, // another organisation's caller, shown under ours
        {L"13700000003", 0, 3003, 0, L"陈刚"},
        {L"13600000000", 1, 0, 0, L"未命名"},
        {L"13600000000", 0, 0, 3, L""},
        {L"13700000009", 0, 0, 3, L""}, // two contacts: only the type
        {L"13700000001", 1, 2001, eContactType_Register, L"李娜"},
    };
    for (const auto& c : cases) {
        wchar_t* number = const_cast<wchar_t*>(c.number);
        // Phone type 7 is given on purpose: the search recorded after the loop must show 0 in its
        // place.
        VLSV_PHONE_INFO phone {7, nullptr, nullptr, number, nullptr};
        CONTACT_PERSON person;
        VARIANT v = vl::com::ByRefVariant(&person);
        EXPECT_EQ(contacts->FormatPhoneToContact(&phone, c.type, &v), S_OK);
        EXPECT_EQ(person.uOrgID, c.org) << c.number << " " << int(c.type);
        EXPECT_EQ(person.nContactType, c.contactType) << c.number << " " << int(c.type);
        EXPECT_EQ(WText(person.pstrUsr), c.name);
        // Every round fills the record with newly allocated strings and phones, so it is freed
        // before the next case.
        vlqp::FreeContactPerson(&person);
    }
    // The search goes with type 0 whatever the phone's type.
    EXPECT_EQ(FakeContactApp::last->searches.back(), L"1/0///13700000001");

    // The number held as mobile and as home phone: the last matching phone is the default.
    wchar_t twice[] = L"13700000002";
    VLSV_PHONE_INFO phone {0, nullptr, nullptr, twice, nullptr};
    CONTACT_PERSON person;
    VARIANT v = vl::com::ByRefVariant(&person);
    ASSERT_EQ(contacts->FormatPhoneToContact(&phone, 0, &v), S_OK);
    // The default is an index into the phone array. Both entries hold the number, so the second
    // one, index 1, wins; it is the entry with the area code, while entry 0 has none.
    EXPECT_EQ(person.nDefaultPhoneNum, 1);
    EXPECT_EQ(person.uContactPersonID, 102u);
    EXPECT_EQ(person.uDepartmentID, 12u);
    EXPECT_EQ(person.uHeadImageID, 1u);
    EXPECT_EQ(person.uSort, 4);
    ASSERT_NE(person.pPhoneArray, nullptr);
    // Checked before the entries are read, because the lines below use indexes 0 and 1.
    ASSERT_EQ(person.pPhoneArray->nPhoneCount, 2);
    EXPECT_STREQ(person.pPhoneArray->pPhone[1].pstrArea, "0755");
    EXPECT_EQ(person.pPhoneArray->pPhone[0].pstrArea, nullptr);
    vlqp::FreeContactPerson(&person);

    // A by-ref variant with a null address gives the call nowhere to write. It returns S_FALSE, as
    // a null phone does.
    VARIANT none = vl::com::ByRefVariant(nullptr);
    EXPECT_EQ(contacts->FormatPhoneToContact(&phone, 0, &none), S_FALSE);
    EXPECT_EQ(contacts->FormatPhoneToContact(nullptr, 0, &v), S_FALSE);
}

// The single-contact search answers only when one candidate stands out. Two equal candidates, or a
// contact of another organisation alone, give S_OK with no contact, so callers must look at the
// variant and not just at the result code.
TEST_F(WithContacts, OneContactForANumberOnlyWhenTheChoiceIsClear)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    struct Case {
        const wchar_t* number;
        const wchar_t* name;
    } cases[] = {
        {L"13700000006", L"李娜"}, // the organisation's contact before the personal one
        {L"13700000004", L"赵敏"},
        {L"13700000009", L""},   // two personal contacts
        {L"13700000003", L""},   // only another organisation's contact
    };
    for (const auto& c : cases) {
        VLSV_PHONE_INFO phone {0, nullptr, nullptr, const_cast<wchar_t*>(c.number), nullptr};
        VARIANT v;
        // Each case starts from an empty variant, so an earlier contact cannot pass for this one's
        // answer.
        VariantInit(&v);
        EXPECT_EQ(contacts->FindContactByPhoneSp(&phone, &v), S_OK);
        CComPtr<IContact> found;
        // The found contact's reference is taken over here and released at the end of the round.
        // Without a match the pointer stays null and the name compares as empty.
        found.Attach(ContactIn(v));
        EXPECT_EQ(NameOf(found), c.name) << c.number;
    }
}

// Follows the two stages of the typed search. The text is first looked up as a sub phone, type 6;
// only when that fails is it analysed and looked up as a full number.
TEST_F(WithContacts, TypedNumbersAreFoundAsSubPhonesThenAsAnalysedNumbers)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    // A reference to the fake's own list, so clearing it below starts a new record for the next
    // search.
    auto& searches = FakeContactApp::last->searches;

    // A sub phone of the current organisation: only its type and number are written.
    CComBSTR sub(L"8002");
    wchar_t keep[] = L"keep";
    // The country starts with a marker so that an unwanted write shows up. The check below
    // compares the pointer itself, not the text.
    VLSV_PHONE_INFO out {0, keep, nullptr, nullptr, nullptr};
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(contacts->FindContactByInputPhone(0, sub, &out, &v), S_OK);
    CComPtr<IContact> found;
    found.Attach(ContactIn(v));
    EXPECT_EQ(NameOf(found), L"李娜");
    EXPECT_EQ(out.nPhoneType, 6);
    EXPECT_EQ(WText(out.pstrPhone), L"8002");
    EXPECT_EQ(out.pstrCountry, keep);
    // One entry only: the sub phone matched, so the second stage did not run. The entry holds type
    // 6 and the number as typed.
    EXPECT_EQ(searches, std::vector<std::wstring> {L"0/6///8002"});
    // Only the number was allocated by the call. The country still points to a local array and
    // must not be passed to CoTaskMemFree.
    CoTaskMemFree(out.pstrPhone);

    // A mobile typed without anything else is found through its analysed form.
    searches.clear();
    CComBSTR mobile(L"13700000003");
    VLSV_PHONE_INFO analysed {};
    VariantInit(&v);
    ASSERT_EQ(contacts->FindContactByInputPhone(1, mobile, &analysed, &v), S_OK);
    // The first contact is let go before the pointer takes over the next one.
    found.Release();
    found.Attach(ContactIn(v));
    EXPECT_EQ(NameOf(found), L"陈刚");
    // The first search is the sub-phone attempt that found nothing, the second the analysed
    // number. Only the start of the second is compared, which shows that it went out with phone
    // type 0.
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].substr(0, 4), L"1/0/");
    EXPECT_EQ(WText(analysed.pstrPhone), L"13700000003");
    // No country was typed; the analysis supplied 86, and all the parts it wrote are the caller's
    // to free.
    EXPECT_EQ(WText(analysed.pstrCountry), L"86");
    for (LPWSTR p : {analysed.pstrCountry, analysed.pstrArea, analysed.pstrPhone, analysed.pstrExtend})
        CoTaskMemFree(p);

    // Nothing found: the outputs stay as they were.
    CComBSTR unknown(L"13600000000");
    VLSV_PHONE_INFO untouched {};
    VariantInit(&v);
    EXPECT_EQ(contacts->FindContactByInputPhone(0, unknown, &untouched, &v), S_OK);
    // S_OK is returned here too, so the empty variant is the only sign that nothing was found.
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(untouched.pstrPhone, nullptr);
}

// Compares what the contact service is given with what the fake application receives: the phone
// type in searches, the variant kind for member groups, and null arguments.
TEST_F(WithContacts, PhoneSearchesAndMemberGroupsForwardAsTheyShould)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    wchar_t number[] = L"13700000004";
    VLSV_PHONE_INFO phone {2, nullptr, nullptr, number, nullptr};
    VARIANT v;
    VariantInit(&v);
    contacts->FindContactByPhone(1, &phone, &v);
    // The phone was given as type 2, yet this search goes out with type 0. The search for all
    // contacts below keeps the 2.
    EXPECT_EQ(FakeContactApp::last->searches.back(), L"1/0///13700000004");
    CComPtr<IContactCollect> collect;
    // The collection's reference moves into the pointer. It is attached before the check, so it is
    // released even if the test stops early.
    collect.Attach(static_cast<IContactCollect*>(vl::com::ByRefAddress(&v)));
    LONG count = 0;
    ASSERT_NE(collect, nullptr);
    collect->get_Count(&count);
    EXPECT_EQ(count, 1);
    VariantInit(&v);
    contacts->GetAllContactByPhone(&phone, &v);
    EXPECT_EQ(FakeContactApp::last->searches.back(), L"0/2///13700000004");
    collect.Release();
    // Nothing is asked of the second collection; attaching it just releases the reference the
    // search handed out.
    collect.Attach(static_cast<IContactCollect*>(vl::com::ByRefAddress(&v)));

    tagMemberGroup group {};
    VARIANT wrong;
    // The same address with the wrong variant type is refused, so the type is checked before the
    // address is used.
    wrong.vt = VT_BYREF | VT_VARIANT;
    wrong.byref = &group;
    EXPECT_EQ(contacts->AddNormalGroup(&wrong), S_FALSE);
    VARIANT right = vl::com::ByRefVariant(&group);
    EXPECT_EQ(contacts->AddNormalGroup(&right), S_OK);
    // Counts one group after two calls, so the refused variant did not reach the application.
    EXPECT_EQ(FakeContactApp::last->groupsAdded, 1);
    // Null arguments give S_FALSE and not a failure code, so SUCCEEDED alone would not notice
    // them.
    EXPECT_EQ(contacts->DelStranger(nullptr), S_FALSE);
    EXPECT_EQ(contacts->FuzzyQueryDepartment(nullptr, &v), S_FALSE);
}

TEST_F(WithContacts, AllTradesFillTheCallersOwnArray)
{
    auto s = StartWithBook();
    auto contacts = ContactService();
    tagTradeInfoArray trades {};
    VARIANT v = vl::com::ByRefVariant(&trades);
    ASSERT_EQ(contacts->GetAllTradeInfo(&v), S_OK);
    // The service must fill the caller's header in place. Swapping the variant's address for a
    // record of its own would leave this local struct empty.
    EXPECT_EQ(vl::com::ByRefAddress(&v), &trades) << "the caller's header stays where it was";
    ASSERT_EQ(trades.nCount, 2);
    ASSERT_NE(trades.pTradeInfo, nullptr);
    EXPECT_EQ(trades.pTradeInfo[0].nCode, 1);
    EXPECT_EQ(WText(trades.pTradeInfo[1].pName), L"互联网/电子商务");
    EXPECT_EQ(trades.pTradeInfo[1].nPCode, 1);
    // The header is on the stack, but the names and the array were allocated for the caller. The
    // names are freed while the array that holds their pointers still exists.
    for (INT i = 0; i < trades.nCount; ++i)
        CoTaskMemFree(trades.pTradeInfo[i].pName);
    CoTaskMemFree(trades.pTradeInfo);
    // A null variant counts as success here, unlike the null arguments of DelStranger and
    // FuzzyQueryDepartment, which give S_FALSE.
    EXPECT_EQ(contacts->GetAllTradeInfo(nullptr), S_OK);
}

// An internet message names its sender by an id, while the message service's line shows a phone
// number. The number has to come from the address book, so a sender who is not in it cannot be
// shown.
TEST_F(WithContacts, InternetMessagesTakeTheirSenderFromTheAddressBook)
{
    MsgSink msgs;
    auto s = StartWithBook();
    auto msg = Advised<IVLMsgService>(CLSID_VLMsgService, msgs);
    wchar_t text[] = L"明天开会", receiver[] = L"13823456789", id[] = L"i1";
    // Sender 9001 is in the book. The line expected below carries that contact's number, not the
    // receiver's number given here.
    tagVLALayerUPInternetMessage known {2001, 2001, 9001, 5, id, receiver, text};
    VARIANT l = vl::com::ByRefVariant(&known);
    FakeAgent::last->Message(eALayer_Message_UPInternetMS, &l);
    // Differs from the first message only in the sender, 4242, and the number after it, so the
    // sender alone explains the different outcome.
    tagVLALayerUPInternetMessage unknown {2001, 2001, 4242, 6, id, receiver, text};
    l = vl::com::ByRefVariant(&unknown);
    FakeAgent::last->Message(eALayer_Message_UPInternetMS, &l);
    // The unknown sender's message is dropped.
    EXPECT_EQ(msgs.Lines(), std::vector<std::wstring> {L"message 0 13700000001 明天开会"});
}

// Pushes and request results from the authentication layer are fired one after another, and the
// account sink, the message sink, the engine and the address book are checked for their effects.
TEST_F(WithContacts, PhoneChangePushesReachTheAccountServices)
{
    AccountSink accounts;
    MsgSink msgs;
    auto s = StartWithBook();
    auto account = Advised<IVLAccountService>(CLSID_VLAccountService, accounts);
    auto msg = Advised<IVLMsgService>(CLSID_VLMsgService, msgs);
    // Sets 2001 as the organisation of the login; the switch messages and the identity switch
    // below both depend on it.
    FakeAgent::last->LoginStep(eALayer_Action_PullLastOrg, 0, 2001);

    // Seat-phone switches by IVR count only for the organisation of the login.
    for (LONGLONG org : {3003LL, 2001LL}) {
        // The message for 3003 comes first and must leave no line, so the single "record" line
        // below belongs to 2001.
        tagVLALayerIVRSwitchSeatPhoneMessage ivr {org, 30001};
        VARIANT l = vl::com::ByRefVariant(&ivr);
        FakeAgent::last->Message(eALayer_Message_IVRSwitchSeatPhone, &l);
    }
    tagVLALayerIMPhoneOPMessage changed {};
    // Both flags are set, and the account sink gets two lines without a record from this one
    // message. The message service is told as well.
    changed.bListenPhoneFlag = 1;
    changed.bDisplayPhoneFlag = 1;
    VARIANT l = vl::com::ByRefVariant(&changed);
    FakeAgent::last->Message(eALayer_Message_OrgMemberPhoneChanged, &l);
    EXPECT_EQ(accounts.Lines(), (std::vector<std::wstring> {L"notify 2 0 record", L"notify 0 0 null", L"notify 1 0 null"}));
    EXPECT_EQ(msgs.Lines().back(), L"message 3");

    // A done seat-phone change moves the engine's answering phone; a failed one does not.
    int before = FakeEngine::last->switches;
    // Error 1 goes first and error 0 second. If the failed result moved the phone too, the count
    // would rise by 2 and not by 1.
    for (USHORT error : {1, 0}) {
        tagVLALayerRequestResultDetail request {eALayer_Action_SwitchSeatPhone, error, nullptr, 4};
        VARIANT w = vl::com::ByRefVariant(&request);
        FakeAgent::last->Result(eALayer_Action_SwitchSeatPhone, &w, nullptr);
    }
    EXPECT_EQ(FakeEngine::last->switches, before + 1);
    // The 4 is the last field of the request above, which lets the caller match the answer to its
    // request.
    EXPECT_EQ(accounts.Lines().back(), L"answer 6 -1 4");
    EXPECT_NE(ReadLog(folder).find("ProcessAuthServerOperResponse: Operate SeatPhone 17"), std::string::npos);

    // A done identity switch shows the new organisation in the address book.
    FakeContactApp::last->activeOrg = -1;
    tagVLALayerRequestResultDetail request {eALayer_Action_SwitchIndentify, 0, nullptr, 8};
    VARIANT w = vl::com::ByRefVariant(&request);
    FakeAgent::last->Result(eALayer_Action_SwitchIndentify, &w, nullptr);
    EXPECT_EQ(FakeContactApp::last->activeOrg, 2001);
    EXPECT_EQ(accounts.Lines().back(), L"answer 0 -1 8");
}

// The engine asks through its own event, with narrow strings and a record to fill, where the
// contact service takes wide strings. The first look-up finds a sub phone, the second an unknown
// number.
TEST_F(WithContacts, CallWindowLookupsOfTheEngine)
{
    auto s = StartWithBook();
    char sub[] = "8002", unknown[] = "13600000000";
    PHONE_INFO shortPhone {6, nullptr, nullptr, sub, nullptr};
    CONTACT_PERSON person;
    VARIANT p = vl::com::ByRefVariant(&shortPhone), c = vl::com::ByRefVariant(&person);
    // Starts as a failure, so S_OK below proves that the handler ran and set it.
    HRESULT hr = E_FAIL;
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { hr = e->QueryContactPersonFromPhone(1, p, c, 0); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(WText(person.pstrUsr), L"李娜");
    EXPECT_EQ(person.uOrgID, 2001);
    EXPECT_EQ(person.uHeadImageID, 2u);
    ASSERT_NE(person.pPhoneArray, nullptr);
    ASSERT_EQ(person.pPhoneArray->nPhoneCount, 1);
    // The phone goes back to the engine in its own form, type 6 with a narrow number.
    EXPECT_EQ(person.pPhoneArray->pPhone[0].nPhoneType, 6);
    EXPECT_STREQ(person.pPhoneArray->pPhone[0].pstrPhone, "8002");
    vlqp::FreeContactPerson(&person);

    PHONE_INFO plain {0, nullptr, nullptr, unknown, nullptr};
    // Only the phone changes; the second variant still points to the same record, which was freed
    // above and is filled again.
    p = vl::com::ByRefVariant(&plain);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { hr = e->QueryContactPersonFromPhone(1, p, c, 0); });
    EXPECT_EQ(hr, S_OK);
    // An unknown caller is still answered with S_OK. It gets the placeholder name and contact type
    // 0, as FormatPhoneToContact gives for type 1.
    EXPECT_EQ(WText(person.pstrUsr), L"未命名");
    EXPECT_EQ(person.nContactType, 0);
    vlqp::FreeContactPerson(&person);
}

// The card's strings are released with SysFreeString, unlike phone and trade strings, which need
// CoTaskMemFree. Null fields are allowed, and the final reset lets a test fill the same card
// again.
void FreeCard(tagVLAC_ENTERPRISE_CARD& c)
{
    for (LPWSTR s : {c.Name, c.OrgName, c.Department, c.Situation, c.VLNumber, c.SubNumber, c.MainNumber, c.Mobile,
             c.Phone, c.Fax, c.IM, c.Email, c.WebSite, c.AddressDetail})
        SysFreeString(s);
    c = {};
}

TEST_F(ServiceManager, CardsOfTheAccount)
{
    auto s = StartSession();
    CComPtr<IVLAccountService> account;
    ASSERT_EQ(vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account), S_OK);
    // Each pair is a phone type and a number: 0 goes to the mobile field, 1 to the office phone
    // and 2 to the home phone. With two mobiles the first is shown.
    FakeAgent::last->userPhones = {{0, L"13823456789"}, {1, L"26543210"}, {2, L"83330002"}, {0, L"13900000001"}};
    tagVLAC_PERSON_CARD person {};
    ASSERT_EQ(account->GetPersonCard(&person), S_OK);
    EXPECT_EQ(WText(person.Name), L"张伟");
    EXPECT_EQ(person.lSex, 1);
    EXPECT_EQ(WText(person.Mobile), L"13823456789");
    // The number is searched for inside the field and not compared with all of it, because the
    // card may show it with other parts.
    EXPECT_NE(WText(person.OfficePhone).find(L"26543210"), std::wstring::npos);
    EXPECT_NE(WText(person.HomePhone).find(L"83330002"), std::wstring::npos);
    EXPECT_NE(WText(person.VLNumber).find(L"4008001234"), std::wstring::npos);
    EXPECT_EQ(WText(person.Email), L"zhangwei@velmor.example");
    EXPECT_EQ(WText(person.Address), L"深圳市福田区莲花路88号");
    EXPECT_EQ(person.AddressCode, 440300);
    // The list has no phone of type 6, so the sub number stays null and not an empty string.
    EXPECT_EQ(person.SubNumber, nullptr);
    EXPECT_EQ(person.Department, nullptr);
    for (LPWSTR t : {person.Name, person.VLNumber, person.Mobile, person.OfficePhone, person.HomePhone, person.Email,
             person.Address})
        SysFreeString(t);
    EXPECT_EQ(account->GetPersonCard(nullptr), S_FALSE);

    // The card's one phone: work before home, a later work phone after a home phone, an
    // "other" phone only when it comes first.
    struct Case {
        // Phones are given in the order the card meets them. With types 3, 2, 1 each later one
        // replaces the last, so work is shown. With 1, 2 the home phone does not replace work, but
        // with 1, 2, 1 the second work phone wins. With 3, 3 the first stays.
        std::vector<std::pair<INT, std::wstring>> phones;
        const wchar_t* shown;
    } cases[] = {
        {{{3, L"66660003"}, {2, L"83330002"}, {1, L"26540001"}}, L"26540001"},
        {{{1, L"26540001"}, {2, L"83330002"}}, L"26540001"},
        {{{1, L"26540001"}, {2, L"83330002"}, {1, L"26540004"}}, L"26540004"},
        {{{3, L"66660003"}, {3, L"66660005"}}, L"66660003"},
    };
    for (const auto& c : cases) {
        FakeAgent::last->userPhones = c.phones;
        tagVLAC_ENTERPRISE_CARD card {};
        ASSERT_EQ(account->GetEnterpriseCard(2001, &card), S_OK);
        EXPECT_NE(WText(card.Phone).find(c.shown), std::wstring::npos) << WText(card.Phone) << " " << c.shown;
        // Frees the strings of this round; the next case starts with a new card.
        FreeCard(card);
    }

    // Another organisation gives only its main number; everything else is the current one's.
    FakeAgent::last->userPhones = {{4, L"26549999"}, {6, L"8001"}, {6, L"8009"}, {0, L"13823456789"}};
    tagVLAC_ENTERPRISE_CARD card {};
    ASSERT_EQ(account->GetEnterpriseCard(3003, &card), S_OK);
    // Organisation 3003 was asked for, yet the name is that of the current organisation. Only the
    // main number below comes from 3003.
    EXPECT_EQ(WText(card.OrgName), L"维摩通信");
    EXPECT_NE(WText(card.MainNumber).find(L"26543200"), std::wstring::npos);
    // Of the two type 6 numbers the later one is shown, the opposite of the mobile, where the
    // first is kept.
    EXPECT_EQ(WText(card.SubNumber), L"8009");
    EXPECT_NE(WText(card.Fax).find(L"26549999"), std::wstring::npos);
    EXPECT_EQ(WText(card.Mobile), L"13823456789");
    EXPECT_EQ(WText(card.IM), L"88661234");
    EXPECT_EQ(card.imType, 1);
    EXPECT_EQ(WText(card.Department), L"销售部");
    EXPECT_EQ(WText(card.Situation), L"销售经理");
    // The list has no work, home or "other" phone, and the fax, sub and mobile numbers do not
    // stand in for one.
    EXPECT_EQ(card.Phone, nullptr);
    FreeCard(card);
    ASSERT_EQ(account->GetEnterpriseCard(2001, &card), S_OK);
    // For the current organisation the main number stays null. FreeCard had cleared the card, so
    // this is not a leftover from the 3003 card.
    EXPECT_EQ(card.MainNumber, nullptr);
    FreeCard(card);
}

} // namespace
