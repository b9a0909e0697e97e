// Road 2: a callback call to a contact. The telephone service asks the engine for the call;
// the engine opens the call window, whose controls dial the seat and then the contact, as a
// user at the window would. The double's call-control platform, scripted from the control
// channel, rings the seat, then the contact, answers, and the contact hangs up. The engine's
// states reach the window in order and one call ticket reaches the telephone service.
#include "RoadContext.h"

#include "win/codepage.h"

#include <algorithm>
#include <memory>

namespace vldemo {

namespace {

constexpr const char* kRoad = "call";
constexpr int kWaitMs = 20000;

// A phone's parts joined by "-", the empty ones left out.
std::string Joined(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& p : parts)
        if (!p.empty())
            text += (text.empty() ? "" : "-") + p;
    return text;
}

// The call tickets a telephone service reports, one line each, while the sink lives.
class TicketSink final : public CEmbeddedSink<_IVLTelephoneServiceEvents> {
public:
    explicit TicketSink(IVLTelephoneService* phone) : m_phone(phone)
    {
        AtlAdvise(m_phone, this, __uuidof(_IVLTelephoneServiceEvents), &m_cookie);
    }
    ~TicketSink() { AtlUnadvise(m_phone, __uuidof(_IVLTelephoneServiceEvents), m_cookie); }
    TicketSink(const TicketSink&) = delete;
    TicketSink& operator=(const TicketSink&) = delete;

    LineLog lines;

    HRESULT OnQueryPhoneMoney(SHORT, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnQueryMaxCallDur(SHORT, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnCallTicketNotify(VARIANT* v) override
    {
        auto* t = static_cast<const CALL_TICKET*>(vl::com::ByRefAddress(v));
        if (!t) {
            lines.Add("ticket without a record");
            return S_OK;
        }
        auto a = [](const char* s) { return vl::GbkToUtf8(s ? s : ""); };
        std::string phone = Joined({a(t->Phone.pstrCountry), a(t->Phone.pstrArea), a(t->Phone.pstrPhone)});
        lines.Add("ticket " + U8(t->pstrContactPersonName ? t->pstrContactPersonName : L"") + " " + phone + ", " +
            a(t->pstrCallDur) + " s, " + a(t->pstrDescription) + ", record " + std::to_string(t->uRID) + ", " +
            (t->cDirect == 'O' ? "outgoing" : t->cDirect == 'I' ? "incoming" : "direction ?") + ", seat " +
            a(t->pstrSeatPhone));
        return S_OK;
    }

private:
    CComPtr<IVLTelephoneService> m_phone;
    DWORD m_cookie = 0;
};

// A phone's narrow texts (the engine reads them in GBK) and the record pointing at them.
struct NarrowPhone {
    std::string country, area, number, extension;
    PHONE_INFO info;
    NarrowPhone(const wchar_t* c, const wchar_t* a, const wchar_t* n, const wchar_t* e, INT type = 0)
        : country(vl::WideToGbk(c ? c : L"")), area(vl::WideToGbk(a ? a : L"")), number(vl::WideToGbk(n ? n : L"")),
          extension(vl::WideToGbk(e ? e : L""))
    {
        info.nPhoneType = type;
        info.pstrCountry = country.data();
        info.pstrArea = area.data();
        info.pstrPhone = number.data();
        info.pstrExtend = extension.data();
    }
    NarrowPhone(const NarrowPhone&) = delete;
    NarrowPhone& operator=(const NarrowPhone&) = delete;
    std::string Text() const { return Joined({country, area, number, extension}); }
};

// The bound seat phone as the account service shows it.
std::unique_ptr<NarrowPhone> SeatPhone(std::wstring& userName)
{
    CComPtr<IVLAccountService> account;
    vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    if (!account || account->GetSimpleDisplayInfo(&info) != S_OK)
        return nullptr;
    auto seat = std::make_unique<NarrowPhone>(info.ListenPhone.pstrCountry, info.ListenPhone.pstrArea,
        info.ListenPhone.pstrPhone, info.ListenPhone.pstrExtend);
    userName = info.Name ? info.Name : L"";
    for (LPWSTR p : {info.Name, info.Identity, info.RegistMobile, info.ListenPhone.pstrCountry,
             info.ListenPhone.pstrArea, info.ListenPhone.pstrPhone, info.ListenPhone.pstrExtend,
             info.DisplayPhone.pstrCountry, info.DisplayPhone.pstrArea, info.DisplayPhone.pstrPhone,
             info.DisplayPhone.pstrExtend})
        SysFreeString(p);
    return seat;
}

// A field of the first request a control answer lists ("requests" of xrc_received).
std::string RequestField(const Json& answer, const std::string& field)
{
    auto requests = answer.get_child_optional("requests");
    if (!requests || requests->empty())
        return {};
    return requests->front().second.get("fields." + field, std::string());
}

// Waits until the platform received `count` requests of `command`.
Json WaitRequest(Control& control, const char* command, bool& ok, int count = 1)
{
    return control.Ask(std::string(R"({"cmd":"xrc_received","command":")") + command + R"(","count":)" +
            std::to_string(count) + R"(,"timeout_ms":10000})",
        ok);
}

// Plays steps of the platform on the client's connection.
bool Play(Control& control, const std::string& steps)
{
    bool ok = false;
    control.Ask(R"({"cmd":"xrc_run","timeout_ms":10000,"steps":)" + steps + "}", ok);
    return ok;
}

// The engine's state events as the window heard them, readable.
std::string Readable(const std::string& line, LONG session, const std::string& contact)
{
    struct Known {
        std::string prefix;
        std::string text;
    };
    const std::string s = std::to_string(session);
    for (const Known& k : std::initializer_list<Known> {
             {"SE(0,2,20,", "seat ringing back"},
             {"SE(0,4,7,", "seat answered"},
             {"SE(" + s + ",1,3,0,", contact + " dialled"},
             {"SE(" + s + ",2,23,0,", contact + " ringing"},
             {"SE(" + s + ",4,21,0,", contact + " answered"},
             {"SE(" + s + ",8,18,0,", contact + " hung up"},
             {"SE(0,9,0,0,", "seat hung up"}})
        if (line.rfind(k.prefix, 0) == 0)
            return k.text;
    return line;
}

} // namespace

void RunCallRoad(RoadContext& ctx)
{
    CallWindow* window = ctx.options.callWindow;
    if (!window) {
        ctx.Report(kRoad, "skipped: no call-window stand-in is registered", true);
        return;
    }
    Control& control = ctx.control;

    // The engine logs in at the call-control platform after the account's post-login pulls.
    std::string connected = ctx.events.WaitForPrefix("state 6 0 4 1", ctx.loginMark, kWaitMs);
    bool ok = false;
    Json login = WaitRequest(control, "0x6001", ok);
    emVLSV_MODEL_STATE engineState = eVLSV_MODEL_STATE_UNKNOWN;
    ctx.session->GetModelState(eVLSV_MODEL_QPKERNEL, &engineState);
    if (!ctx.Report(kRoad, "telephony engine logged in at the call-control platform",
            ok && !connected.empty() && engineState == eVLSV_MODEL_STATE_RUNNING,
            "platform account " + RequestField(login, "logid") + ", engine state " + std::to_string(engineState) +
                " (0 running)"))
        return;

    CComPtr<IVLTelephoneService> phone;
    vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &phone);
    if (!ctx.Report(kRoad, "telephone service created", phone != nullptr))
        return;
    TicketSink ticketSink(phone);
    LineLog& tickets = ticketSink.lines;

    // The parties as the main program hands them: the own seat, then the contact.
    std::wstring userName;
    std::unique_ptr<NarrowPhone> seat = SeatPhone(userName);
    std::wstring contactName = Wide(ctx.options.contactName);
    std::wstring contactNumber = Wide(ctx.options.contactNumber);
    NarrowPhone callee(L"86", L"", contactNumber.c_str(), L"");
    CALL_PARTY_INFO parties[2];
    parties[0].uWhoIsCall = 0;
    parties[0].pstrUsr = userName.data();
    parties[0].pPhone = seat ? &seat->info : nullptr;
    parties[1].uWhoIsCall = 1;
    parties[1].nContactType = 1;
    parties[1].pstrUsr = contactName.data();
    parties[1].pPhone = &callee.info;
    CALL_PARTY_ARRAY call;
    call.nCallPartyCount = 2;
    call.pCallPartyInfo = parties;

    const size_t calls = window->calls.Size(), events = window->Events().Size();
    LONG result = -1;
    VARIANT v = vl::com::ByRefVariant(&call);
    HRESULT hr = phone->MakeTelephoneCall(&v, &result);
    std::string opened = window->calls.WaitForPrefix("OpenSCall(1)", calls, kWaitMs);
    std::string shown;
    auto windows = window->Windows();
    if (!opened.empty() && !windows.empty())
        for (const PartyCopy& p : windows.back().parties)
            shown += (shown.empty() ? "" : ", ") + (p.who == 0 ? std::string("seat ") : U8(p.name) + " ") +
                Joined({p.country, p.area, p.phone});
    ctx.Report(kRoad, "callback call placed through the telephone service", SUCCEEDED(hr) && result == 0,
        "MakeTelephoneCall answered " + std::to_string(result) + " (0 done)");
    if (!ctx.Report(kRoad, "call window opened for the call", !opened.empty() && seat,
            opened.empty() ? std::string("no OpenSCall") : opened + ": " + shown))
        return;

    // The window splits the contact's number as typed, puts it together again for the call
    // server and shows where it is: each question goes through the engine to the host.
    {
        PHONE_INFO split;
        std::string typed = ctx.options.contactNumber;
        VARIANT phoneVar = vl::com::ByRefVariant(&split), textVar = vl::com::ByRefVariant(typed.data());
        HRESULT splitHr = window->TranslatePhoneNumber(0, &phoneVar, &textVar);
        // The parts are the host's; copied at once, as the window does.
        std::string parts = vl::GbkToUtf8(split.pstrCountry ? split.pstrCountry : "") + "|" +
            vl::GbkToUtf8(split.pstrArea ? split.pstrArea : "") + "|" +
            vl::GbkToUtf8(split.pstrPhone ? split.pstrPhone : "");
        ctx.Report(kRoad, "typed number split into parts by the host (TranslatePhoneNumber)",
            splitHr == S_OK && split.pstrPhone && typed == split.pstrPhone,
            "type " + std::to_string(split.nPhoneType) + ", parts " + parts);

        VARIANT joined;
        HRESULT joinHr = window->TranslatePhoneNumber(1, &phoneVar, &joined);
        std::string text = joined.vt == VT_BSTR && joined.bstrVal ? U8(joined.bstrVal) : std::string();
        VariantClear(&joined);
        ctx.Report(kRoad, "parts put together for the call server (TranslatePhoneNumber)",
            joinHr == S_OK && text.find(typed) != std::string::npos, "\"" + text + "\"");

        LPWSTR where = nullptr;
        HRESULT locateHr = window->LocateNumber(&split, &where);
        std::string locate = where ? U8(where) : std::string();
        CoTaskMemFree(where);
        ctx.Report(kRoad, "number located through the phone-locale service (QueryLocateFromPhone)",
            locateHr == S_OK && !locate.empty(), locate.empty() ? std::string("no locality") : locate);
    }

    // The window's controls: a session, the seat dialled first.
    LONG session = 0, detail = 0, created = -1;
    window->CreateSession(&session, &detail, &created);
    CALL_PARTY_ARRAY seatOnly;
    seatOnly.nCallPartyCount = 1;
    seatOnly.pCallPartyInfo = &parties[0];
    VARIANT seatVar = vl::com::ByRefVariant(&seatOnly);
    HRESULT dialled = window->MakeCall(session, &seatVar);
    Json seatDial = WaitRequest(control, "0x6003", ok);
    bool rang = ok && SUCCEEDED(dialled) &&
        Play(control, R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}},)"
                      R"({"delay_ms":50,"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$seatphone"}}])");
    std::string seatRings = window->Events().WaitForPrefix("SE(0,2,20,", events, kWaitMs);
    std::string seatAnswers = window->Events().WaitForPrefix("SE(0,4,7,", events, kWaitMs);
    ctx.Report(kRoad, "the platform rings the seat and the seat answers",
        created == 0 && rang && !seatRings.empty() && !seatAnswers.empty(),
        "session " + std::to_string(session) + ", IDialSeat(" + RequestField(seatDial, "phonenumber") +
            ") reached the platform, seat " + (seat ? seat->Text() : "?"));

    // Then the contact, in the same session.
    CALL_PARTY_ARRAY calleeOnly;
    calleeOnly.nCallPartyCount = 1;
    calleeOnly.pCallPartyInfo = &parties[1];
    VARIANT calleeVar = vl::com::ByRefVariant(&calleeOnly);
    dialled = window->MakeCall(session, &calleeVar);
    Json userDial = WaitRequest(control, "0x6005", ok);
    rang = ok && SUCCEEDED(dialled) &&
        Play(control, R"([{"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
                      R"({"delay_ms":50,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])");
    const std::string s = std::to_string(session);
    std::string answered = window->Events().WaitForPrefix("SE(" + s + ",4,21,0,", events, kWaitMs);
    ctx.Report(kRoad, "the platform rings the contact and the contact answers", rang && !answered.empty(),
        "IDialUser(" + RequestField(userDial, "userphone") + ") reached the platform, " + U8(contactName) +
            " answered");

    // The contact hangs up; the engine writes the ticket and, the last call gone, hangs up
    // the seat, which the platform confirms.
    bool hungUp = Play(control,
        R"([{"event":"EvUserHook","fields":{"callid":"$callid","account":"$logid","type":1,"time":"$time",)"
        R"("userphone":"$userphone","seatphone":"$seatphone","seatnum":"8001","callres":"normal","calldur":"30",)"
        R"("isrec":0,"isseathook":0,"rid":"$rid"}}])");
    std::string userHook = window->Events().WaitForPrefix("SE(" + s + ",8,18,0,", events, kWaitMs);
    WaitRequest(control, "0x6004", ok);
    bool seatHung = ok &&
        Play(control,
            R"([{"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal","seatstate":8}}])");
    std::string seatHook = window->Events().WaitForPrefix("SE(0,9,0,0,", events, kWaitMs);
    ctx.Report(kRoad, "the contact hangs up and the seat is hung up",
        hungUp && !userHook.empty() && seatHung && !seatHook.empty(),
        userHook.empty() ? std::string("no hang-up state") : "call result \"normal\", IHookSeat reached the platform");

    // The states in the order they came; the expected ones must be among them in this order.
    std::vector<std::string> expected {"SE(0,2,20,", "SE(0,4,7,", "SE(" + s + ",1,3,0,", "SE(" + s + ",2,23,0,",
        "SE(" + s + ",4,21,0,", "SE(" + s + ",8,18,0,normal)", "SE(0,9,0,0,"};
    std::vector<std::string> seen = window->Events().Lines();
    seen.erase(seen.begin(), seen.begin() + std::ptrdiff_t(std::min(events, seen.size())));
    size_t next = 0;
    std::string order;
    for (const std::string& line : seen) {
        if (line.rfind("SE(", 0) != 0)
            continue;
        order += (order.empty() ? "" : " → ") + Readable(line, session, U8(contactName));
        if (next < expected.size() && line.rfind(expected[next], 0) == 0)
            ++next;
    }
    ctx.Report(kRoad, "engine states arrived in order", next == expected.size(), order);

    // One ticket, and no second one behind it: the contact's, with the result and length the
    // platform gave and the record id it handed out with the dial (the engine reports that
    // id to the window as OE(0,1,session,record)).
    std::string ticket = tickets.WaitForPrefix("ticket ", 0, kWaitMs);
    bool onlyOne = !tickets.WaitForCount(2, 500);
    std::string record = window->Events().WaitForPrefix("OE(0,1," + s + ",", events, 0);
    record = record.empty() ? "?" : record.substr(record.rfind(',') + 1, record.size() - record.rfind(',') - 2);
    const std::string expectedTicket = "ticket " + U8(contactName) + " 86-" + U8(contactNumber) +
        ", 30 s, normal, record " + record + ", outgoing";
    ctx.Report(kRoad, "one call ticket reached the telephone service (OnCallTicketNotify)",
        onlyOne && ticket.rfind(expectedTicket, 0) == 0,
        ticket.empty() ? std::string("no ticket") : ticket.substr(7) + (onlyOne ? "" : "; and more tickets"));
}

} // namespace vldemo
