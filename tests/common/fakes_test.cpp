// The shared fakes answer as the tests that use them rely on: an unset property is not
// implemented rather than a silent zero, a content is a deep copy that keeps missing texts
// missing, the access channel's records read the header and refuse while the link fails, and
// the account hands out its area only when it has one, and the call-window server answers
// from its script first, then from the engine it was given, then as an idle engine would.
#include "common/fake_access_channel.h"
#include "common/fake_account_service.h"
#include "common/fake_call_window.h"
#include "common/fake_contact.h"
#include "common/qpui_fake_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vltest::FakeContact;
using vltest::FakeContactText;

// Takes ownership of the string and frees it, so the caller's pointer must not be used afterwards.
// A null comes back as empty text, which means a test that cares about the difference has to check
// the pointer first.
std::wstring Take(BSTR s)
{
    std::wstring text = s ? s : L"";
    SysFreeString(s);
    return text;
}

// Walks one contact from unset to set, so the same getters are seen to refuse first and to answer
// afterwards.
TEST(FakeContact, UnsetPropertiesAreNotImplementedAndSetOnesAnswer)
{
    CComPtr<FakeContact> c;
    // Attach adopts the reference Make already took. Assigning the pointer instead would add a
    // second one, and the contact would never be freed.
    c.Attach(FakeContact::Make());
    // None of the answers below is -1, so a getter that wrote a value while refusing would show
    // up.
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
    // Set but empty is a third case beside unset and filled: HasMailBox succeeds and answers 0,
    // where the unset property gave E_NOTIMPL.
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
    // Installed after the earlier name reads, so the one read below brings the count to exactly 1.
    // The lambda refers to the local counter, which is in scope until the test ends.
    c->onRead = [&] { ++reads; };
    ASSERT_EQ(c->get_Name(&text), S_OK);
    Take(text);
    EXPECT_EQ(reads, 1);
}

// Goes from no content through an empty one to a full one, then checks who owns the copy and which
// source of content wins.
TEST(FakeContact, ContentIsADeepCopyThatKeepsMissingTextsMissing)
{
    CComPtr<FakeContact> c;
    c.Attach(FakeContact::Make());
    _structVLLM_CONTACTINFO info {};
    EXPECT_EQ(c->GetContactContent(&info), E_NOTIMPL) << "no content until one is held";

    // The name is still unset here, so the call succeeds with a record whose three pointers are
    // all null. Nothing was allocated, and the later call may overwrite info without freeing it
    // first.
    c->hasContent = true;
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    EXPECT_EQ(info.pName, nullptr);
    EXPECT_EQ(info.pPhoneArray, nullptr) << "no phones, no array";
    EXPECT_EQ(info.pEmailArray, nullptr);

    c->name = L"王强";
    // A nullptr text stays a null pointer in the record, while L"" becomes an allocated empty
    // string. The second phone has both: no country or area, but an empty extension.
    c->phones = {{1, L"86", L"0755", L"26540001", nullptr}, {6, nullptr, nullptr, L"8002", L""}};
    c->mails = {L"wang@example.com"};
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    ASSERT_NE(info.pName, nullptr);
    EXPECT_EQ(std::wstring(info.pName), L"王强");
    ASSERT_NE(info.pPhoneArray, nullptr);
    ASSERT_EQ(info.pPhoneArray->nPhoneCount, 2);
    // This reference, like the one for the second phone, points into the array owned by info and
    // is valid only until the content is freed.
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
    // Still the old number although the contact's own phone now holds 0, so the record does not
    // share the contact's text.
    EXPECT_EQ(std::wstring(desk.PhoneNumber), L"26540001");
    // Frees the strings and arrays of the copy. It has to follow the last use of desk and sub, and
    // info is not read again after it.
    FreeVLLMContactInfo(&info);

    bool filled = false;
    // hasContent is still true and the name, phones and mails are still set, so the flag can only
    // turn true if the callback is asked before them. The callback writes nothing into info.
    c->fillContent = [&](_structVLLM_CONTACTINFO*) { filled = true; };
    ASSERT_EQ(c->GetContactContent(&info), S_OK);
    EXPECT_TRUE(filled) << "a test's own content comes first";
}

TEST(FakeAccessChannel, PacketsReadTheHeaderAndAFailingLinkKeepsNothing)
{
    // The command sits in bytes 4 to 7 and the serial in bytes 8 to 11, both high byte first.
    const char bytes[] = {0, 0, 0, 12, 0x00, 0x01, 0x02, 0x03, 0x7f, 0x00, 0x00, 0x09};
    struct Case {
        // The lengths sit on the edges of the two fields: 12 bytes hold both, 8 hold the command
        // but no serial, and 7 are one short of the command, so both read as 0.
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
    // The last argument is the count to report on success, so result becomes 32 although the
    // packet has 12 bytes.
    ASSERT_EQ(sent.Record(vltest::SentPacket::Of("Org", bytes, 12, "500", 1, 2), &result, 32), S_OK);
    EXPECT_EQ(result, 32u);
    sent.Fail(E_FAIL);
    // Reset so that the 32 of the first send cannot hide whether the failing one wrote to it.
    result = 0;
    EXPECT_EQ(sent.Record(vltest::SentPacket::Of("Pri", bytes, 12), &result, 32), E_FAIL);
    EXPECT_EQ(result, 0u);
    // Two sends were made but one is kept: the refused "Pri" packet was not recorded, and the
    // earlier "Org" packet survived the failure.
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
    // The raw pointer sets the script, while the calls go through the interface as a client's
    // would. A new object starts without a reference, so the account pointer below takes the first
    // one and keeps raw valid.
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
    // S_FALSE counts as success to SUCCEEDED, so this case shows that the record is filled on S_OK
    // alone, not on every non-failing code.
    raw->answers.simpleDisplayInfo = S_FALSE;
    EXPECT_EQ(account->GetSimpleDisplayInfo(&info), S_FALSE);
    EXPECT_FALSE(filled) << "only an answered record is filled";
    raw->answers.simpleDisplayInfo = S_OK;
    EXPECT_EQ(account->GetSimpleDisplayInfo(&info), S_OK);
    EXPECT_TRUE(filled);
    EXPECT_EQ(info.curllOrgId, 7);

    // An empty area answers S_FALSE, apart from the E_NOTIMPL given while it was unset.
    raw->defaultArea = L"";
    EXPECT_EQ(account->GetDefaultArea(&area), S_FALSE) << "an empty area is not available";
    raw->defaultArea = L"0591";
    ASSERT_EQ(account->GetDefaultArea(&area), S_OK);
    EXPECT_EQ(Take(area), L"0591");
    // Every request counts, including the unanswered ones: the unset area, the empty one and
    // "0591" make 3.
    EXPECT_EQ(raw->areaAsked, 3);
}

// A one-member list as the call windows hand it to MakeCall: 张三 at 13800138001 in session 101.
struct OneMember {
    // Sized exactly for the terminator: 11 digits plus one here, and two characters plus one in
    // the name below.
    char number[12] = "13800138001";
    wchar_t name[3] = L"张三";
    PHONE_INFO phone;
    CALL_PARTY_INFO party;
    qpui::tagSCallMember member {};
    qpui::tagSCallMemberList list {};
    // Links the parts from the inside out: the list points at the member, the member at the party,
    // the party at the name and the phone, the phone at the number. The pointers lead into this
    // same object, so a copy would still refer to the original; use it in place.
    OneMember()
    {
        phone.pstrPhone = number;
        party.pstrUsr = name;
        party.pPhone = &phone;
        member.lSessionID = 101;
        member.uMaxDur = 300;
        member.pCallParty = &party;
        list.iMakeType = 1;
        list.nCount = 1;
        list.pMembers = &member;
    }
};

// Spells out a null pointer so that a missing text and an empty one differ in the compared
// strings, and so that no null reaches a %s.
std::string Text(const char* s)
{
    return s ? s : "(null)";
}

// Joins the lines from index `from` on, which leaves out what was recorded earlier. With the lines
// a, b and c, from 1 gives "b;c"; from equal to the size gives an empty string.
std::string Join(const std::vector<std::string>& lines, size_t from)
{
    std::string all;
    for (size_t i = from; i < lines.size(); ++i)
        all += (all.empty() ? "" : ";") + lines[i];
    return all;
}

// Runs a table of requests against a new window and engine each time, comparing the answer, the
// line the window recorded and the lines the engine recorded.
TEST(FakeCallWindow, AScriptAnswersFirstThenTheEngineThenAnIdleEngine)
{
    using Window = vltest::FakeCallWindow;
    using Engine = qpuitest::FakeEngine;
    // Each request returns what the window answered; the case also names the window's line and
    // the lines the engine recorded meanwhile (none where it was not asked).
    auto session = [](IQPSUI* w) {
        // The -1 values would appear in the text if the window left one of the three results
        // unwritten.
        LONG id = -1, detail = -1, ret = -1;
        // The call takes detail before ret, while the text prints ret first; the scripted pair {3,
        // 5} therefore reads "ret 3 detail 5".
        const HRESULT hr = w->CreateSession(&id, &detail, &ret);
        return vl::FormatA("%x id %d ret %d detail %d", unsigned(hr), id, ret, detail);
    };
    auto state = [](LONG s) {
        // The session number is captured by value because the inner lambda runs long after the
        // outer one has returned. The same holds for the other request builders.
        return [s](IQPSUI* w) {
            LONG st = -9;
            const HRESULT hr = w->GetSessionState(s, &st);
            return vl::FormatA("%x state %d", unsigned(hr), st);
        };
    };
    auto translate = [](const char* typed, VARTYPE phoneType = VT_BYREF) {
        return [typed, phoneType](IQPSUI* w) {
            PHONE_INFO phone;
            VARIANT p {}, t {};
            // The pointer is valid in every case and only the type varies, so the VT_I4 case is
            // refused for its type alone.
            p.vt = phoneType;
            p.byref = &phone;
            t.vt = VT_BYREF;
            t.byref = const_cast<char*>(typed);
            const HRESULT hr = w->TranslatePhoneNumber(2, &p, &t);
            // The temporary strings from Text live until the whole expression ends, so their c_str
            // pointers hold while FormatA reads them.
            return vl::FormatA("%x %s/%s/%s/%s", unsigned(hr), Text(phone.pstrCountry).c_str(),
                Text(phone.pstrArea).c_str(), Text(phone.pstrPhone).c_str(), Text(phone.pstrExtend).c_str());
        };
    };
    auto dial = [](bool whole) {
        return [whole](IQPSUI* w) {
            OneMember m;
            // Only the count changes: with 0 the list still points at a valid member, so the
            // refusal comes from the count and not from a null pointer.
            m.list.nCount = whole ? 1 : 0;
            VARIANT v {};
            v.vt = VT_BYREF;
            v.byref = &m.list;
            return vl::FormatA("%x", unsigned(w->MakeCall(0, &v)));
        };
    };
    // Wraps a request whose only result is its HRESULT, printed in hex: S_OK reads "0" and S_FALSE
    // reads "1".
    auto hr = [](std::function<HRESULT(IQPSUI*)> f) {
        return [f](IQPSUI* w) { return vl::FormatA("%x", unsigned(f(w))); };
    };
    // `engine` says whether the window is given one, `script` prepares both objects, `ask` makes
    // the request. The last three texts are the expected answer, the window's new lines and the
    // engine's new lines; an empty one means that nothing may be recorded.
    struct Case {
        const char* what;
        bool engine;
        std::function<void(Window&, Engine&)> script;
        std::function<std::string(IQPSUI*)> ask;
        std::string answer, line, engineLines;
    };
    const auto none = [](Window&, Engine&) {};
    // Scripted cases with an engine expect no engine line, which shows that the script came first.
    // Unscripted ones expect the engine's own line: HangUp(5) is recorded by the window and
    // arrives at the engine as Hook(5). Cases without an engine expect fixed answers, such as
    // state 0 for session 0 and state 2 for session 7.
    const Case cases[] = {
        {"a session without an engine is new", false, none, session, "0 id 101 ret 0 detail 0", "CreateSession=101",
            ""},
        {"a scripted refusal has no session", true, [](Window& w, Engine&) { w.createResults = {{3, 5}}; }, session,
            "0 id 0 ret 3 detail 5", "CreateSession=0", ""},
        {"the engine opens the session", true, none, session, "0 id 1 ret 0 detail 0", "CreateSession=1",
            "CreateSession=1"},
        {"the seat is idle without an engine", false, none, state(0), "0 state 0", "", ""},
        {"a member is being called without an engine", false, none, state(7), "0 state 2", "", ""},
        {"a scripted state", true, [](Window& w, Engine&) { w.states[7] = 6; }, state(7), "0 state 6", "", ""},
        {"the engine's state", true, [](Window&, Engine& e) { e.states[7] = 5; }, state(7), "0 state 5", "", ""},
        {"a scripted number", true,
            [](Window& w, Engine&) { w.translations["8001"] = {"86", "0755", "26540001", ""}; }, translate("8001"),
            "0 86/0755/26540001/", "TranslatePhoneNumber(8001)", ""},
        {"the engine reads an unscripted number", true, none, translate("8002"), "0 (null)/(null)/(null)/(null)",
            "TranslatePhoneNumber(8002)", "TranslatePhoneNumber(2)"},
        {"a phone not by reference is refused", true, none, translate("8003", VT_I4),
            "1 (null)/(null)/(null)/(null)", "TranslatePhoneNumber(8003)", ""},
        {"the members are dialled by the engine", true, none, dial(true), "0",
            "MakeCall(0,type 1,session 101,dur 300,13800138001,张三)", "StartDial(1,101:13800138001:300)"},
        {"the members are only recorded without an engine", false, none, dial(true), "0",
            "MakeCall(0,type 1,session 101,dur 300,13800138001,张三)", ""},
        {"an empty list is refused", true, none, dial(false), "1", "MakeCall(0,bad)", ""},
        {"hanging up hooks the session", true, none, hr([](IQPSUI* w) { return w->HangUp(5); }), "0", "HangUp(5)",
            "Hook(5)"},
        {"a member's conference state goes on", true, none,
            hr([](IQPSUI* w) { return w->ChangeUserConfState(5, 1); }), "0", "ChangeUserConfState(5,1)",
            "ChangeUserConfState(5)"},
        {"a session is closed", true, none, hr([](IQPSUI* w) { return w->CloseSession(5); }), "0",
            "CloseSession(5)", "CloseSession(5)"},
    };
    for (const Case& c : cases) {
        CComObject<Window>* window = nullptr;
        CComObject<Engine>* engine = nullptr;
        ASSERT_EQ(CComObject<Window>::CreateInstance(&window), S_OK);
        ASSERT_EQ(CComObject<Engine>::CreateInstance(&engine), S_OK);
        // These take the first references, which keep the raw window and engine pointers usable
        // until the end of the pass.
        CComPtr<IQPSUI> ui(window);
        CComPtr<IQPCall> call(engine);
        // The engine is created even when it is not handed over, so that its record can be checked
        // to be empty in those cases too.
        if (c.engine)
            ASSERT_EQ(ui->InitSCallUI(engine), S_OK) << c.what;
        c.script(*window, *engine);
        // Counted after the engine was handed over and the script ran, so lines recorded by the
        // setup are not mistaken for those of the request.
        const size_t lines = window->calls.Size(), engineLines = engine->calls.Size();
        // The request runs here and has to precede the two comparisons below, which read what it
        // recorded.
        EXPECT_EQ(c.ask(ui), c.answer) << c.what;
        EXPECT_EQ(Join(window->calls.Lines(), lines), c.line) << c.what;
        EXPECT_EQ(Join(engine->calls.Lines(), engineLines), c.engineLines) << c.what;
        ui->FreeUIFactory();
    }
}

// PHONE_INFO carries plain pointers, so the texts behind an answer must stay valid while the
// window answers others and even after its script is emptied.
TEST(FakeCallWindow, AnsweredNumbersOutliveLaterAnswersAndTheMainSessionIsScripted)
{
    CComObject<vltest::FakeCallWindow>* window = nullptr;
    ASSERT_EQ(CComObject<vltest::FakeCallWindow>::CreateInstance(&window), S_OK);
    CComPtr<IQPSUI> ui(window);
    window->translations["8001"] = {"86", "0755", "26540001", ""};
    window->translations["8002"] = {"86", "010", "62001234", "9"};
    PHONE_INFO first, second;
    VARIANT p {}, t {};
    p.vt = t.vt = VT_BYREF;
    p.byref = &first;
    t.byref = const_cast<char*>("8001");
    ASSERT_EQ(ui->TranslatePhoneNumber(0, &p, &t), S_OK);
    // A second record is used so that the first keeps the pointers it was given, to be read after
    // this later answer.
    p.byref = &second;
    t.byref = const_cast<char*>("8002");
    ASSERT_EQ(ui->TranslatePhoneNumber(0, &p, &t), S_OK);
    // Destroys the scripted strings, so the checks below hold only if the answers do not point
    // into this table.
    window->translations.clear();
    EXPECT_EQ(Text(first.pstrPhone), "26540001") << "the caller reads its number after later requests";
    EXPECT_EQ(Text(second.pstrExtend), "9");

    LONG main = 0;
    ASSERT_EQ(ui->CreateMainSession(&main), S_OK);
    // The value answered before a test sets mainSession; the next request shows that a change
    // takes effect at once on the same window.
    EXPECT_EQ(main, 1001);
    window->mainSession = 7;
    ASSERT_EQ(ui->CreateMainSession(&main), S_OK);
    EXPECT_EQ(main, 7);
}

} // namespace
