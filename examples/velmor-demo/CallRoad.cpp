// Road 2: a callback call to a contact. The telephone service asks the engine for the call;
// the engine opens the call window, whose controls dial the seat and then the contact, as a
// user at the window would. The double's call-control platform, scripted from the control
// channel, rings the seat, then the contact, answers, and the contact hangs up. The engine's
// states reach the window in order and one call ticket reaches the telephone service.
#include "CallWindows.h"
#include "WindowThread.h"
#include "RoadContext.h"

#include "QPKernel_i.h"
#include "QPUI_i.h"
#include "VLServiceM_records.h"

#include "win/codepage.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <chrono>

namespace vldemo {

namespace {

constexpr const char* kRoad = "call";
constexpr int kWaitMs = 20000;
constexpr UINT kKeypadButton = 361; // the talking window's "拨号盘"
// The talking window's hang-up, hold, transfer and consult-box OK buttons.
constexpr UINT kHangUpButton = 201, kHoldButton = 216, kTransferButton = 217, kTransferOk = 356;
// The transfer chooser's tree, and its command for a transfer after asking the colleague.
constexpr UINT kChooserTree = 222, kChooserAskFirst = 32922;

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
            a(t->pstrSeatPhone) + (t->nConfId ? ", conference " + std::to_string(t->nConfId) : std::string()) +
            (t->bRecord ? ", recorded" : ""));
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
    vlsm::FreeAccountSimpleInfo(&info);
    return seat;
}

// A field of a request a control answer lists ("requests" of xrc_received), the first by default.
std::string RequestField(const Json& answer, const std::string& field, int index = 0)
{
    auto requests = answer.get_child_optional("requests");
    if (!requests || index < 0 || size_t(index) >= requests->size())
        return {};
    auto it = requests->begin();
    std::advance(it, index);
    return it->second.get("fields." + field, std::string());
}

// Waits until the platform received `count` requests of `command`, counting only those the
// double recorded from `since` on (see RequestMark).
Json WaitRequest(Control& control, const char* command, bool& ok, int count = 1, long since = 0)
{
    return control.Ask(std::string(R"({"cmd":"xrc_received","command":")") + command + R"(","count":)" +
            std::to_string(count) + R"(,"since":)" + std::to_string(since) + R"(,"timeout_ms":10000})",
        ok);
}

// A field of the `n`-th packet of `command` the platform sent from `since` on (`since` as
// SentMark gives it), waiting for it; `otherwise` when none came.
std::string SentField(Control& control, const char* command, int n, long since, const std::string& field,
    const std::string& otherwise)
{
    bool ok = false;
    Json sent = control.Ask(std::string(R"({"cmd":"xrc_sent","command":")") + command + R"(","count":)" +
            std::to_string(n) + R"(,"since":)" + std::to_string(since) + R"(,"timeout_ms":10000})",
        ok);
    auto entries = sent.get_child_optional("sent");
    if (!ok || !entries || int(entries->size()) < n)
        return otherwise;
    auto it = entries->begin();
    std::advance(it, n - 1);
    return it->second.get("fields." + field, otherwise);
}

// The record id the platform's answer to the `n`-th dial (0xE005) from `since` on gave the call.
std::string DialRecord(Control& control, int n, long since)
{
    return SentField(control, "0xE005", n, since, "rid", "$rid");
}

// Where the double's list of the packets it sent stands now.
long SentMark(Control& control)
{
    bool ok = false;
    Json all = control.Ask(R"({"cmd":"xrc_sent"})", ok);
    long next = 0;
    if (auto sent = all.get_child_optional("sent"))
        for (const auto& e : *sent)
            next = std::max(next, e.second.get("n", 0L) + 1);
    return next;
}

// Where the double's record of call requests stands now: a later part of the road waits for
// its own requests from here, not for those of the calls before it.
long RequestMark(Control& control)
{
    bool ok = false;
    Json all = control.Ask(R"({"cmd":"xrc_received"})", ok);
    long next = 0;
    if (auto requests = all.get_child_optional("requests"))
        for (const auto& r : *requests)
            next = std::max(next, r.second.get("n", 0L) + 1);
    return next;
}

// Plays steps of the platform on the client's connection.
bool Play(Control& control, const std::string& steps)
{
    bool ok = false;
    control.Ask(R"({"cmd":"xrc_run","timeout_ms":10000,"steps":)" + steps + "}", ok);
    return ok;
}

// Whether the windows are exactly these kinds (0 incoming, 1 outgoing, 2 talking), in any order.
bool Kinds(const std::vector<CallWindowSeen>& windows, std::multiset<int> kinds)
{
    std::multiset<int> seen;
    for (const CallWindowSeen& w : windows)
        seen.insert(w.state.nKind);
    return seen == kinds;
}

const CallWindowSeen* OfKind(const std::vector<CallWindowSeen>& windows, int kind)
{
    for (const CallWindowSeen& w : windows)
        if (w.state.nKind == kind)
            return &w;
    return nullptr;
}

std::string Described(const std::vector<CallWindowSeen>& windows)
{
    std::string text;
    for (const CallWindowSeen& w : windows)
        text += (text.empty() ? "" : "; ") + Describe(w);
    return text.empty() ? "no call window" : text;
}

// Whether `lines` hold lines containing each of `wanted`, in this order.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::string& missing)
{
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line.find(wanted[next]) != std::string::npos)
            ++next;
    missing = next < wanted.size() ? wanted[next] : std::string();
    return next == wanted.size();
}

} // namespace

namespace {

// What the call road's parts share.
struct CallRoad {
    RoadContext& ctx;
    Control& control;
    CallWindowWatch& watch;
    LineLog& tickets;

    bool Report(const std::string& what, bool ok, const std::string& detail = {})
    {
        return ctx.Report(kRoad, what, ok, detail);
    }
    // Waits until the windows are exactly `kinds`; what they are then.
    bool WindowsAre(std::multiset<int> kinds, std::vector<CallWindowSeen>& seen,
        const CallWindowsTest& also = nullptr)
    {
        bool ok = watch.WaitFor(
            [&](const std::vector<CallWindowSeen>& w) { return Kinds(w, kinds) && (!also || also(w)); }, &seen);
        if (!ok)
            seen = SeeCallWindows();
        return ok;
    }
    // Waits until the watch saw a window of `kind` show `text`, since the road's start.
    bool Shows(int kind, const std::string& text, std::vector<CallWindowSeen>& seen)
    {
        const std::string name = KindName(kind);
        bool ok = !watch.lines
                       .WaitForMatch(
                           [&](const std::string& line) {
                               return line.rfind(name, 0) == 0 && line.find(text) != std::string::npos;
                           },
                           mark, kWaitMs)
                       .empty();
        seen = SeeCallWindows();
        return ok;
    }
    size_t mark = 0; // the watch's lines before this part of the road

    // Hands the window of `kind` (or the screen, for kind -1) to the options' picture taker,
    // on the window thread, once the window has had a moment to paint what it shows.
    void Picture(const std::string& state, int kind, const std::vector<CallWindowSeen>& seen)
    {
        if (!ctx.options.picture)
            return;
        const CallWindowSeen* w = kind < 0 ? nullptr : OfKind(seen, kind);
        if (kind >= 0 && !w)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const HWND hwnd = w ? w->hwnd : nullptr;
        OnWindowThread([&] { ctx.options.picture(state, hwnd); });
    }
    // The same for a window that is no call window (a box the call windows opened).
    void PictureOf(const std::string& state, HWND window)
    {
        if (!ctx.options.picture || !window)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        OnWindowThread([&] { ctx.options.picture(state, window); });
    }

    // Tickets that came after `from`, waiting for the first one; one more within half a
    // second makes `onlyOne` false.
    std::string Ticket(size_t from, bool& onlyOne)
    {
        std::string ticket = tickets.WaitForPrefix("ticket ", from, kWaitMs);
        onlyOne = !tickets.WaitForCount(from + 2, 500);
        return ticket;
    }
};

// A callback call to the contact: the outgoing window, hidden until the double's duration
// answer, dials the seat, then the contact; both legs talking, the talking window takes over.
void OutgoingCall(CallRoad& road)
{
    RoadContext& ctx = road.ctx;
    Control& control = road.control;
    CComPtr<IVLTelephoneService> phone;
    vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &phone);
    std::wstring userName;
    std::unique_ptr<NarrowPhone> seat = SeatPhone(userName);
    std::wstring contactName = Wide(ctx.options.contactName);
    std::wstring contactNumber = Wide(ctx.options.contactNumber);
    NarrowPhone callee(L"86", L"", contactNumber.c_str(), L"");
    // The parties as the main program hands them: the own seat, then the contact.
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

    // The charging service allows the call with a limit (answer code 2) of the scenario's length,
    // after a pause in which the window waits unseen.
    if (!road.Report("the double allows calls with a limit", Control::Ok(control.Request(
            R"({"cmd":"set","key":"auth_answers.0x10000027","value":{"result":2,"data":true,"delay_ms":800}})"))))
        return;

    const size_t tickets = road.tickets.Size(), shown = road.watch.lines.Size();
    road.mark = shown;
    LONG result = -1;
    VARIANT v = vl::com::ByRefVariant(&call);
    HRESULT hr = phone->MakeTelephoneCall(&v, &result);
    road.Report("callback call placed through the telephone service", SUCCEEDED(hr) && result == 0,
        "MakeTelephoneCall answered " + std::to_string(result) + " (0 done)");
    std::vector<CallWindowSeen> seen;
    bool opened = road.WindowsAre({1}, seen);
    const CallWindowSeen* out = OfKind(seen, 1);
    road.Report("outgoing call window opened for the call, hidden during the charge check",
        opened && seat && out && !out->state.bVisible, Described(seen));
    if (!opened)
        return;

    // The window's charge question goes through the telephone service to the double; its
    // answer lets the window dial: one request has the platform call the seat, then the contact.
    bool ok = false;
    Json dial = WaitRequest(control, "0x6005", ok);
    road.Report("after the double's duration answer the window dials the seat and the contact", ok,
        "IDialUser(" + RequestField(dial, "userphone") + ", seat " + RequestField(dial, "phonenumber") +
            ") reached the platform, seat " + (seat ? seat->Text() : "?"));
    bool played = ok &&
        Play(control, R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}}])");
    bool ringing = road.Shows(1, "接听话机振铃中", seen);
    road.Report("the seat rings: the window shows it", played && ringing, Described(seen));
    road.Picture("outgoing_ringing", 1, seen);
    played = Play(control,
        R"([{"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$phonenumber"}}])");
    bool connecting = road.Shows(1, "已接通接听话机，正在接通对方", seen);
    road.Report("the seat answers: the window says the contact is being called", played && connecting,
        Described(seen));
    played = Play(control, R"([{"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
                           R"({"delay_ms":300,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])");
    bool talking = road.WindowsAre({2}, seen, [](const std::vector<CallWindowSeen>& w) {
        return Describe(w[0]).find("通话中") != std::string::npos;
    });
    road.Report("the contact answers: the talking window takes the call over, the outgoing window is gone",
        played && talking, Described(seen));
    road.Picture("talking", 2, seen);
    // The keypad under the talking window, for its picture; closed again before the call goes on.
    if (ctx.options.picture && talking) {
        if (const CallWindowSeen* t = OfKind(seen, 2); t && ClickChild(t->hwnd, kKeypadButton)) {
            road.Picture("keypad", 2, seen);
            ClickChild(t->hwnd, kKeypadButton);
        }
    }

    // The contact hangs up; the engine writes the ticket and, the last call gone, hangs up
    // the seat, which the platform confirms; the talking window closes.
    played = Play(control,
        R"([{"event":"EvUserHook","fields":{"callid":"$callid","account":"$logid","type":1,"time":"$time",)"
        R"("userphone":"$userphone","seatphone":"$phonenumber","seatnum":"8001","callres":"normal","calldur":"30",)"
        R"("isrec":0,"isseathook":0,"rid":"$rid"}}])");
    WaitRequest(control, "0x6004", ok);
    played = played && ok &&
        Play(control,
            R"([{"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal","seatstate":8}}])");
    bool closed = road.Shows(2, "closed", seen) && road.WindowsAre({}, seen);
    road.Report("the contact hangs up, the seat is hung up, the talking window closes", played && closed,
        Described(seen));

    std::vector<std::string> lines = road.watch.lines.Lines();
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(shown, lines.size())));
    std::string missing;
    const bool inOrder = InOrder(lines,
        {"outgoing " + ctx.options.contactNumber + ": 正在获取账户信息 (hidden)", "接听话机振铃中", "已接通接听话机，正在接通对方",
            "talking: 通话中", "talking: closed"},
        missing);
    const bool outClosed = road.watch.lines.Has("outgoing " + ctx.options.contactNumber + ": closed");
    road.Report("the windows showed the call's states in order", inOrder && outClosed,
        !inOrder ? "missing \"" + missing + "\"" : outClosed ? "all states seen" : "the outgoing window never closed");

    bool onlyOne = false;
    std::string ticket = road.Ticket(tickets, onlyOne);
    const std::string expected = "ticket " + U8(contactName) + " 86-" + U8(contactNumber) + ", 30 s, normal, record ";
    road.Report("one call ticket reached the telephone service (OnCallTicketNotify)",
        onlyOne && ticket.rfind(expected, 0) == 0 && ticket.find(", outgoing") != std::string::npos,
        ticket.empty() ? std::string("no ticket") : ticket.substr(7) + (onlyOne ? "" : "; and more tickets"));
}

// For the pictures: two calls come in at once and their pop-ups stack at the top right; both
// callers give up before an answer, and the pop-ups close.
void StackedPopUps(CallRoad& road)
{
    Control& control = road.control;
    road.mark = road.watch.lines.Size();
    const long sentSince = SentMark(control);
    const char* callers[] = {"13900000002", "13900000003"};
    std::string steps = "[";
    for (const char* caller : callers)
        steps += std::string(steps.size() > 1 ? "," : "") +
            R"({"delay_ms":100,"event":"EvUserIncoming","fields":{"callid":"$new_callid","userphone":")" + caller +
            R"(","time":"$time","seatphone":"$phonenumber","corpname":"Demo Corp","rid":"$new_rid","seatstate":3}})";
    bool played = Play(control, steps + "]");
    std::vector<CallWindowSeen> seen;
    bool stacked = road.WindowsAre({0, 0}, seen, [](const std::vector<CallWindowSeen>& w) {
        return w[0].state.bVisible && w[1].state.bVisible && w[0].rect.top != w[1].rect.top;
    });
    road.Report("two calls at once: their pop-ups stack at the top right", played && stacked, Described(seen));
    road.Picture("incoming_stacked", -1, seen);

    // Both callers give up: the platform's hook event for each call it announced.
    bool ok = false;
    Json sent = control.Ask(R"({"cmd":"xrc_sent","command":"0xE104","count":2,"since":)" + std::to_string(sentSince) +
            R"(,"timeout_ms":10000})",
        ok);
    std::string hooks = "[";
    if (auto entries = sent.get_child_optional("sent"))
        for (const auto& e : *entries)
            hooks += std::string(hooks.size() > 1 ? "," : "") + R"({"event":"EvUserHook","fields":{"callid":)" +
                e.second.get("fields.callid", std::string("0")) +
                R"(,"account":"$logid","type":1,"time":"$time","userphone":")" +
                e.second.get("fields.userphone", std::string()) +
                R"(","seatphone":"$phonenumber","seatnum":"8001","callres":"noanswer","calldur":"0","isrec":0,)"
                R"("isseathook":0,"rid":)" + e.second.get("fields.rid", std::string("0")) + "}}";
    played = ok && hooks.size() > 1 && Play(control, hooks + "]");
    bool gone = road.WindowsAre({}, seen);
    road.Report("both callers give up: the pop-ups close", played && gone, Described(seen));
    // The engine hangs up the idle seat after the last call; the platform confirms.
    Play(control, R"([{"delay_ms":300,"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal","seatstate":8}}])");
}

// A call from the platform as the road answers it.
struct IncomingLeg {
    std::string callid = "0", rid = "0"; // as the platform announced the call
    std::string conn = "null";           // the client's connection that took it
    HWND talking = nullptr;              // the talking window, once the call talks
};

// The seat is free again after the last call; then a call from `caller` comes in: the pop-up at
// the top right rings with the caller's number; the answer button clicked, the accept reaches
// the platform, the seat rings and answers, and the talking window takes the call over. Each
// is a step named after `leg`; `picture` names the picture of the ringing pop-up. False when
// no pop-up came.
bool AnswerIncoming(CallRoad& road, const std::string& caller, const std::string& leg, IncomingLeg& call,
    const char* picture = nullptr)
{
    Control& control = road.control;
    const long since = RequestMark(control), sentSince = SentMark(control);
    bool played = Play(control, R"([{"event":"EvSeatStateChange","fields":{"seatstate":0,"userphone":"","confid":0,"isrec":0}},)"
                                R"({"delay_ms":100,"event":"EvUserIncoming","fields":{"callid":"$new_callid","userphone":")" +
            caller + R"(","time":"$time","seatphone":"$phonenumber","corpname":"Demo Corp","rid":"$new_rid","seatstate":3}}])");
    std::vector<CallWindowSeen> seen;
    const SIZE screen = ScreenSize();
    bool popped = road.WindowsAre({0}, seen, [&](const std::vector<CallWindowSeen>& w) {
        return w[0].state.bVisible && w[0].state.bAnswerEnabled;
    });
    const CallWindowSeen* in = OfKind(seen, 0);
    const bool placed = in && in->rect.left == screen.cx - 280 && in->rect.top == 0;
    const bool number = in && Describe(*in).find(caller) != std::string::npos;
    if (picture)
        road.Picture(picture, -1, seen);
    road.Report(leg + "an incoming call pops up at the top right with the caller's number", played && popped && placed && number,
        Described(seen) + (in ? " at (" + std::to_string(in->rect.left) + "," + std::to_string(in->rect.top) +
                                    ") on a screen " + std::to_string(screen.cx) + " wide"
                              : std::string()));
    if (!in)
        return false;
    call.callid = SentField(control, "0xE104", 1, sentSince, "callid", call.callid);
    call.rid = SentField(control, "0xE104", 1, sentSince, "rid", call.rid);

    bool clicked = ClickAnswer(in->hwnd);
    bool ok = false;
    Json accept = WaitRequest(control, "0x6008", ok, 1, since);
    road.Report(leg + "the answer button clicked: the accept reaches the platform", clicked && ok,
        "IAcceptUser(" + RequestField(accept, "callid") + ") reached the platform");
    if (auto requests = accept.get_child_optional("requests"); requests && !requests->empty())
        call.conn = requests->front().second.get("conn", call.conn);
    // The platform rings the seat, the seat answers and the caller talks.
    played = ok &&
        Play(control, R"([{"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}},)"
                      R"({"delay_ms":100,"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$phonenumber"}},)"
                      R"({"delay_ms":100,"event":"EvUserStateChange","fields":{"callid":)" + call.callid +
                R"(,"userstate":4,"isrec":0}}])");
    bool talking = road.WindowsAre({2}, seen, [](const std::vector<CallWindowSeen>& w) {
        return Describe(w[0]).find("通话中") != std::string::npos;
    });
    road.Report(leg + "the seat talks: the talking window takes the call over, the pop-up is gone", played && talking,
        Described(seen));
    if (const CallWindowSeen* t = talking ? OfKind(seen, 2) : nullptr)
        call.talking = t->hwnd;
    return true;
}

// A call comes in and is answered in its pop-up (AnswerIncoming). Then the platform's link
// breaks mid-call: the talking window says so and closes by itself, and the cut call still
// gives its one ticket.
void IncomingCall(CallRoad& road)
{
    const std::string caller = "13900000001";
    const size_t tickets = road.tickets.Size();
    road.mark = road.watch.lines.Size();
    IncomingLeg call;
    if (!AnswerIncoming(road, caller, "", call, "incoming"))
        return;
    std::vector<CallWindowSeen> seen;

    // The call-control link breaks: the double's packet on it is beyond any size, so the client
    // drops the link as broken (a socket error, not an orderly close).
    road.ctx.linkBrokenMark = road.ctx.events.Size();
    std::string dropped = road.control.Request(R"({"cmd":"send_oversized","conn":)" + call.conn + "}");
    bool told = road.Shows(2, "网络中断", seen);
    road.Picture("link_lost", 2, seen);
    bool gone = road.Shows(2, "closed", seen) && road.WindowsAre({}, seen);
    road.Report("the link drops mid-call: the talking window shows \"网络中断\", then closes by itself",
        Control::Ok(dropped) && told && gone, told ? Described(seen) : dropped);

    std::string missing;
    std::vector<std::string> lines = road.watch.lines.Lines();
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(road.mark, lines.size())));
    const bool inOrder = InOrder(lines, {"incoming", "talking: 通话中", "talking: 网络中断", "talking: closed"}, missing);
    const bool inClosed = road.watch.lines.WaitForMatch(
        [](const std::string& l) { return l.rfind("incoming", 0) == 0 && l.find(": closed") != std::string::npos; },
        road.mark, 0).size() > 0;
    road.Report("the windows showed the call's states in order", inOrder && inClosed,
        !inOrder ? "missing \"" + missing + "\"" : inClosed ? "all states seen" : "the pop-up never closed");

    bool onlyOne = false;
    std::string ticket = road.Ticket(tickets, onlyOne);
    road.Report("the cut call gives one ticket (OnCallTicketNotify)",
        onlyOne && ticket.find(caller) != std::string::npos && ticket.find(", incoming") != std::string::npos,
        ticket.empty() ? std::string("no ticket") : ticket.substr(7) + (onlyOne ? "" : "; and more tickets"));
}


// A conference of the seat and two contacts in the multi-party window: the cards go from
// connecting to talking, one member is hung up from its card, then the conference is ended.
// Each member's call gives one ticket, all under one conference id.
void ConferenceCall(CallRoad& road)
{
    Control& control = road.control;
    CComPtr<IVLTelephoneService> phone;
    vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &phone);
    std::wstring userName;
    std::unique_ptr<NarrowPhone> seat = SeatPhone(userName);
    std::wstring first = L"李娜", second = L"王强";
    NarrowPhone one(L"86", L"", L"13800138002", L""), two(L"86", L"", L"13800138003", L"");
    PHONE_ARRAY arrays[2];
    arrays[0].nPhoneCount = 1;
    arrays[0].pPhone = &one.info;
    arrays[1].nPhoneCount = 1;
    arrays[1].pPhone = &two.info;
    CALL_PARTY_INFO parties[3];
    parties[0].uWhoIsCall = 0;
    parties[0].pstrUsr = userName.data();
    parties[0].pPhone = seat ? &seat->info : nullptr;
    for (int i = 1; i < 3; ++i) {
        parties[i].uWhoIsCall = 1;
        parties[i].nContactType = 1;
        parties[i].uOrgID = 20001;
        parties[i].uContactPersonID = i == 1 ? 60002 : 60003;
        parties[i].pstrUsr = i == 1 ? first.data() : second.data();
        parties[i].pPhone = i == 1 ? &one.info : &two.info;
        parties[i].pPhoneArray = &arrays[i - 1];
    }
    CALL_PARTY_ARRAY call;
    call.iMakeType = 1;
    call.nCallPartyCount = 3;
    call.pCallPartyInfo = parties;
    Control::Ok(control.Request(
        R"({"cmd":"set","key":"auth_answers.0x10000027","value":{"result":2,"data":true,"delay_ms":0}})"));

    const size_t tickets = road.tickets.Size();
    road.mark = road.watch.lines.Size();
    // The outgoing call before made requests of the same commands.
    const long since = RequestMark(control), sentSince = SentMark(control);
    std::string records[2]; // each member's record id, from the platform's answer to its dial
    LONG result = -1;
    VARIANT v = vl::com::ByRefVariant(&call);
    HRESULT hr = phone->MakeTelephoneCall(&v, &result);
    std::vector<CallWindowSeen> seen;
    bool opened = road.WindowsAre({3}, seen, [](const std::vector<CallWindowSeen>& w) {
        const std::string d = Describe(w[0]);
        return d.find("李娜 2") != std::string::npos && d.find("王强 2") != std::string::npos;
    });
    road.Report("a conference placed through the telephone service opens the multi-party window, its cards idle",
        SUCCEEDED(hr) && result == 0 && opened, Described(seen));
    const CallWindowSeen* conf = OfKind(seen, 3);
    if (!opened || !conf)
        return;
    const HWND window = conf->hwnd;

    // "发起呼叫": the duration answers come, the seat is dialled first, then each member.
    road.Report("the start button clicked", ClickChild(window, 226));
    // The seat is called with the first member (the platform rings the seat, then the member).
    bool ok = false;
    bool members = true;
    for (int n = 1; n <= 2 && members; ++n) {
        WaitRequest(control, "0x6005", ok, n, since);
        records[n - 1] = DialRecord(control, n, sentSince);
        std::string steps = "[";
        if (n == 1)
            steps += R"({"event":"EvSeatRingBack","fields":{"time":"$time","seatstate":2}},)"
                     R"({"delay_ms":100,"event":"EvSeatAnswer","fields":{"time":"$time","userstate":4,"userphone":"$phonenumber"}},)";
        steps += R"({"delay_ms":100,"event":"EvUserRing","fields":{"callid":"$callid","time":"$time","userstate":2}},)"
                 R"({"delay_ms":100,"event":"EvUserAnswer","fields":{"callid":"$callid","time":"$time","userstate":4}}])";
        members = ok && Play(control, steps);
        road.Report(n == 1 ? "the seat is called with the first member; both answer" : "the second member is called and answers",
            members);
        Json join = WaitRequest(control, "0x6009", ok, n, since);
        if (ok)
            Play(control, R"([{"event":"EvUserStateChange","fields":{"callid":)" + RequestField(join, "callid", n - 1) +
                    R"(,"userstate":6,"isrec":0}}])");
    }
    bool talking = road.WindowsAre({3}, seen, [](const std::vector<CallWindowSeen>& w) {
        const std::string d = Describe(w[0]);
        return d.find("李娜 4") != std::string::npos && d.find("王强 4") != std::string::npos;
    });
    road.Report("both members are dialled in turn and join: their cards go from connecting to talking",
        members && talking, Described(seen));
    road.Picture("conference_talking", 3, seen);

    // The second member hung up from its card.
    bool pressed = PressCard(window, 2, 3);
    Json hook = WaitRequest(control, "0x6006", ok, 1, since);
    bool played = ok &&
        Play(control, R"([{"event":"EvUserHook","fields":{"callid":)" + RequestField(hook, "callid") +
                R"(,"account":"$logid","type":1,"time":"$time","userphone":"8613800138003","seatphone":"$phonenumber",)"
                R"("seatnum":"8001","callres":"normal","calldur":"20","isrec":0,"isseathook":1,"rid":")" + records[1] + R"("}}])");
    bool gone = road.WindowsAre({3}, seen, [](const std::vector<CallWindowSeen>& w) {
        const std::string d = Describe(w[0]);
        return d.find("王强 2") != std::string::npos && d.find("李娜 4") != std::string::npos;
    });
    road.Report("one member hung up from its card: its card shows it gone, the other talks on",
        pressed && played && gone, Described(seen));
    road.Picture("conference", 3, seen);

    // The conference ended: the other member and the seat are hung up.
    bool ended = ClickChild(window, 210);
    // A slow hook event lets the page ask again for the member already hung up: the other
    // member's hang-up is the first request for another call.
    const std::string goneCall = RequestField(hook, "callid");
    std::string otherCall;
    for (int k = 2; k <= 4 && otherCall.empty(); ++k) {
        hook = WaitRequest(control, "0x6006", ok, k, since);
        if (ok && RequestField(hook, "callid", k - 1) != goneCall)
            otherCall = RequestField(hook, "callid", k - 1);
    }
    ok = !otherCall.empty();
    played = ok &&
        Play(control, R"([{"event":"EvUserHook","fields":{"callid":)" + otherCall +
                R"(,"account":"$logid","type":1,"time":"$time","userphone":"8613800138002","seatphone":"$phonenumber",)"
                R"("seatnum":"8001","callres":"normal","calldur":"40","isrec":0,"isseathook":1,"rid":")" + records[0] + R"("}}])");
    WaitRequest(control, "0x6004", ok, 1, since);
    played = played && ok &&
        Play(control, R"([{"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal","seatstate":8}}])");
    const std::string seatCard = U8(userName) + " 2";
    bool over = road.WindowsAre({3}, seen, [&](const std::vector<CallWindowSeen>& w) {
        const std::string d = Describe(w[0]);
        return d.find("多方通话结束") != std::string::npos && d.find(seatCard) != std::string::npos &&
            d.find("李娜 2") != std::string::npos && d.find("王强 2") != std::string::npos;
    });
    road.Report("the conference ended from its button: \"多方通话结束\", every card idle", ended && played && over,
        Described(seen));
    road.Picture("conference_ended", 3, seen);

    // Two tickets, one per member, under one conference id.
    std::string a = road.tickets.WaitForPrefix("ticket ", tickets, kWaitMs);
    std::string b = road.tickets.WaitForPrefix("ticket ", tickets + 1, kWaitMs);
    const bool third = road.tickets.WaitForCount(tickets + 3, 500);
    const auto confOf = [](const std::string& t) {
        const size_t at = t.find(", conference ");
        return at == std::string::npos ? std::string() : t.substr(at + 13);
    };
    road.Report("one ticket per member under one conference id",
        !third && !confOf(a).empty() && confOf(a) == confOf(b) &&
            (a + b).find("13800138002") != std::string::npos && (a + b).find("13800138003") != std::string::npos,
        a + " / " + b + (third ? "; and more tickets" : ""));

    // Nothing connected any more: the close button closes it at once.
    OnWindowThread([&] { ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); });
    bool closed = road.WindowsAre({}, seen);
    road.Report("the multi-party window closes", closed, Described(seen));
}
} // namespace

namespace {

// The platform's hook event for a call of the road: the other party, `phone` as the platform
// writes numbers (with the country code), gone with `result`.
std::string UserHook(const IncomingLeg& call, const std::string& phone, const char* result, int recorded)
{
    return R"({"event":"EvUserHook","fields":{"callid":)" + call.callid +
        R"(,"account":"$logid","type":1,"time":"$time","userphone":")" + phone +
        R"(","seatphone":"$phonenumber","seatnum":"8001","callres":")" + result +
        R"(","calldur":"20","isrec":)" + std::to_string(recorded) + R"(,"isseathook":0,"rid":)" + call.rid + "}}";
}

// The talking window's hang-up button ends `call` from `caller`: the engine asks the platform
// to hang the caller up, the platform reports the caller gone and, the last call over, the
// engine hangs up the seat, which the platform confirms; the window closes.
bool HangUpFromWindow(CallRoad& road, const IncomingLeg& call, const std::string& caller, int recorded,
    std::string& detail)
{
    Control& control = road.control;
    const long since = RequestMark(control);
    road.mark = road.watch.lines.Size();
    const bool clicked = ClickChild(call.talking, kHangUpButton);
    bool ok = false;
    Json hook = WaitRequest(control, "0x6006", ok, 1, since);
    bool played = ok && RequestField(hook, "callid") == call.callid &&
        Play(control, "[" + UserHook(call, "86" + caller, "normal", recorded) + "]");
    WaitRequest(control, "0x6004", ok, 1, since);
    played = played && ok &&
        Play(control, R"([{"event":"EvSeatHook","fields":{"time":"$time","isseathook":1,"callres":"normal","seatstate":8}}])");
    std::vector<CallWindowSeen> seen;
    const bool closed = road.Shows(2, "closed", seen) && road.WindowsAre({}, seen);
    detail = "IHookUser(" + RequestField(hook, "callid") + ") for call " + call.callid + "; " + Described(seen);
    return clicked && played && closed;
}

// The tickets after `from` that name `number`, waiting for the first and then half a second
// for any more.
std::vector<std::string> TicketsOf(CallRoad& road, size_t from, const std::string& number)
{
    road.tickets.WaitForMatch([&](const std::string& l) { return l.find(number) != std::string::npos; }, from, kWaitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::string> found, lines = road.tickets.Lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(number) != std::string::npos)
            found.push_back(lines[i]);
    return found;
}

// Exactly one ticket after `from` naming `who`, with the record id `record` the platform gave
// the call and `wanted` in it; a step named `what`.
void OneTicket(CallRoad& road, const std::string& what, size_t from, const std::string& who, const std::string& record,
    const std::string& wanted)
{
    const std::vector<std::string> tickets = TicketsOf(road, from, who);
    const bool one = tickets.size() == 1 && tickets[0].find(", record " + record + ",") != std::string::npos &&
        tickets[0].find(wanted) != std::string::npos;
    std::string detail;
    for (const std::string& t : tickets)
        detail += (detail.empty() ? "" : " / ") + t.substr(7);
    road.Report(what, one, (detail.empty() ? std::string("no ticket") : detail) + "; the platform's record " + record);
}

// Hold and resume from the talking window's hold button: a talking call is held, the platform
// says so and the window shows "保持"; a second call rings meanwhile and the window shows it in
// its list (the picture "held"); that caller gives up; the hold button resumes the call, which
// talks again, and the hang-up button ends it.
void HoldAndResume(CallRoad& road)
{
    Control& control = road.control;
    const std::string leg = "hold: ", caller = "13900000011", waiting = "13900000012";
    const size_t tickets = road.tickets.Size();
    road.mark = road.watch.lines.Size();
    IncomingLeg call;
    if (!AnswerIncoming(road, caller, leg, call) || !call.talking)
        return;

    long since = RequestMark(control);
    bool clicked = ClickChild(call.talking, kHoldButton);
    bool ok = false;
    Json hold = WaitRequest(control, "0x6007", ok, 1, since);
    bool played = ok && RequestField(hold, "callid") == call.callid &&
        Play(control, R"([{"event":"EvUserStateChange","fields":{"callid":)" + call.callid + R"(,"userstate":5,"isrec":0}}])");
    std::vector<CallWindowSeen> seen;
    bool held = road.WindowsAre({2}, seen, [](const std::vector<CallWindowSeen>& w) {
        return Describe(w[0]).find(": 保持") != std::string::npos;
    });
    road.Report(leg + "the hold button: IHoldUser reaches the platform, the window shows the call held",
        clicked && played && held, "IHoldUser(" + RequestField(hold, "callid") + ", type " +
            RequestField(hold, "holdtype") + "); " + Described(seen));

    // A second call while the first is held: the talking window lists it.
    const long sentSince = SentMark(control);
    played = Play(control, R"([{"event":"EvUserIncoming","fields":{"callid":"$new_callid","userphone":")" + waiting +
        R"(","time":"$time","seatphone":"$phonenumber","corpname":"Demo Corp","rid":"$new_rid","seatstate":3}}])");
    IncomingLeg second;
    second.callid = SentField(control, "0xE104", 1, sentSince, "callid", second.callid);
    second.rid = SentField(control, "0xE104", 1, sentSince, "rid", second.rid);
    const int listed = 450; // the window's height with its list shown
    bool withList = road.watch.WaitFor([&](const std::vector<CallWindowSeen>& w) {
        const CallWindowSeen* t = OfKind(w, 2);
        return t && t->rect.bottom - t->rect.top >= listed;
    }, &seen);
    const CallWindowSeen* t = OfKind(seen, 2);
    road.Report(leg + "a second call rings meanwhile: the talking window grows to list it",
        played && withList, Described(seen) + (t ? ", window " + std::to_string(t->rect.bottom - t->rect.top) +
                                                       " high" : std::string()));
    road.Picture("held", 2, seen);
    played = Play(control, "[" + UserHook(second, "86" + waiting, "noanswer", 0) + "]");
    bool left = road.WindowsAre({2}, seen, [&](const std::vector<CallWindowSeen>& w) {
        return Describe(w[0]).find(": 保持") != std::string::npos;
    });
    road.Report(leg + "the second caller gives up: the held call stays in the window", played && left, Described(seen));

    since = RequestMark(control);
    road.mark = road.watch.lines.Size();
    clicked = ClickChild(call.talking, kHoldButton);
    Json resume = WaitRequest(control, "0x6008", ok, 1, since);
    played = ok && RequestField(resume, "callid") == call.callid &&
        Play(control, R"([{"event":"EvUserStateChange","fields":{"callid":)" + call.callid + R"(,"userstate":4,"isrec":0}}])");
    bool talking = road.Shows(2, "通话中", seen);
    road.Report(leg + "the hold button again: IAcceptUser resumes the call, the window shows it talking",
        clicked && played && talking, "IAcceptUser(" + RequestField(resume, "callid") + "); " + Described(seen));

    std::string detail;
    const bool ended = HangUpFromWindow(road, call, caller, 0, detail);
    road.Report(leg + "the hang-up button ends the call, the talking window closes", ended, detail);
    OneTicket(road, leg + "the call gives exactly one ticket, under the platform's record id", tickets, caller, call.rid,
        ", normal,");
}

// Recording a talking call. The call windows have no record button of their own (the talking
// window offers none; the multi-party page's never takes clicks), so the recording is asked
// through the engine's call interface that the call-window server hands out (GetQPKernel), as
// the quick-dial server reaches the engine. The platform starts and stops recording; the
// talking window shows the call on; the hang-up button ends it with one ticket marked recorded.
void Recording(CallRoad& road)
{
    Control& control = road.control;
    const std::string leg = "recording: ", caller = "13900000013";
    const size_t tickets = road.tickets.Size();
    road.mark = road.watch.lines.Size();
    IncomingLeg call;
    if (!AnswerIncoming(road, caller, leg, call) || !call.talking)
        return;
    std::vector<CallWindowSeen> seen = SeeCallWindows();
    const CallWindowSeen* shown = OfKind(seen, 2);
    const LONG session = shown ? shown->state.lSessionID : 0;

    CComPtr<IQPCall> engine;
    {
        CComPtr<IQPSUI> server;
        vl::com::CreateInstance<IQPSUI>(CLSID_QPUICom, &server);
        IDispatch* kernel = nullptr; // the server's process-wide reference, not one of ours
        if (server && server->GetQPKernel(&kernel) == S_OK && kernel)
            kernel->QueryInterface(__uuidof(IQPCall), reinterpret_cast<void**>(&engine));
    }
    const long since = RequestMark(control);
    const HRESULT started = engine ? engine->TalkRecordStart(session) : E_NOINTERFACE;
    bool ok = false;
    Json start = WaitRequest(control, "0x6011", ok, 1, since);
    bool played = ok && Play(control, R"([{"event":"EvUserStateChange","fields":{"callid":)" + call.callid +
        R"(,"userstate":4,"isrec":1}}])");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    seen = SeeCallWindows();
    road.Report(leg + "recording started for the talking call: IStartCallRec reaches the platform",
        started == S_OK && played && RequestField(start, "callid") == call.callid && Kinds(seen, {2}),
        "session " + std::to_string(session) + ", IStartCallRec(" + RequestField(start, "callid") +
            "); the window shows " + Described(seen));

    const HRESULT stopped = engine ? engine->TalkRecordStop(session) : E_NOINTERFACE;
    Json stop = WaitRequest(control, "0x6012", ok, 1, since);
    played = ok && Play(control, R"([{"event":"EvCallRecStop","fields":{"callid":)" + call.callid + "}}]");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    seen = SeeCallWindows();
    road.Report(leg + "recording stopped: IStopCallRec reaches the platform, the call talks on",
        stopped == S_OK && played && RequestField(stop, "callid") == call.callid &&
            Kinds(seen, {2}) && Described(seen).find("通话中") != std::string::npos,
        "IStopCallRec(" + RequestField(stop, "callid") + "); the window shows " + Described(seen));
    engine.Release();

    std::string detail;
    const bool ended = HangUpFromWindow(road, call, caller, 1, detail);
    road.Report(leg + "the hang-up button ends the call, the talking window closes", ended, detail);
    OneTicket(road, leg + "the call gives exactly one ticket, marked recorded, under the platform's record id", tickets,
        caller, call.rid, ", recorded");
}

// A transfer after asking: the talking window's transfer button opens the chooser with the
// organisation's tree (the picture "chooser"); asking first is chosen, the colleague's
// department opened and the colleague double-clicked. The window asks the platform to
// transfer and dials the colleague; the colleague answers and the consult box takes the OK
// (the picture "consult"); OK affirms: the platform hands the caller to the colleague, so
// both the caller's call and the call to the colleague leave the seat "transferred", and
// the seat is free. The caller's call gives one ticket, the call to the colleague its own,
// and no call window is left.
void Transfer(CallRoad& road)
{
    Control& control = road.control;
    const std::string leg = "transfer: ", caller = "13900000014";
    const std::wstring department = L"技术部", colleague = L"王强(8003)";
    const size_t tickets = road.tickets.Size();
    road.mark = road.watch.lines.Size();
    IncomingLeg call;
    if (!AnswerIncoming(road, caller, leg, call) || !call.talking)
        return;
    const long since = RequestMark(control), sentSince = SentMark(control);

    // The chooser is a modal box: the click is posted, and the box's loop runs what follows.
    const bool clicked = ClickChildLater(call.talking, kTransferButton);
    HWND chooser = nullptr, tree = nullptr;
    const bool loaded = clicked && road.watch.WaitFor([&](const std::vector<CallWindowSeen>&) {
        chooser = WindowHolding(kChooserTree);
        tree = chooser ? ChildOf(chooser, kChooserTree) : nullptr;
        return tree && TreeHas(tree, department) && TreeHas(tree, colleague);
    });
    road.Report(leg + "the transfer button opens the chooser with the organisation's tree", loaded,
        loaded ? "the tree holds " + U8(department) + " and " + U8(colleague)
               : std::string(chooser ? "the chooser's tree lacks the colleague" : "no chooser"));
    road.PictureOf("chooser", chooser);
    // A chooser left open would keep its modal loop running under the rest of the road.
    const auto closeChooser = [] {
        if (HWND left = WindowHolding(kChooserTree))
            OnWindowThread([left] { ::PostMessageW(left, WM_CLOSE, 0, 0); });
    };
    if (!loaded) {
        closeChooser();
        return;
    }
    OnWindowThread([&] { ::SendMessageW(chooser, WM_COMMAND, kChooserAskFirst, 0); });
    const bool opened = ClickTreeRow(tree, department) &&
        road.watch.WaitFor([&](const std::vector<CallWindowSeen>&) { return ClickTreeRow(tree, colleague, true); });
    const bool closed = road.watch.WaitFor([](const std::vector<CallWindowSeen>&) { return !WindowHolding(kChooserTree); });
    if (!closed)
        closeChooser();
    bool ok = false;
    Json asked = WaitRequest(control, "0x6016", ok, 1, since);
    road.Report(leg + "asking first, the colleague double-clicked: the chooser closes, the transfer reaches the platform",
        opened && closed && ok && RequestField(asked, "destphone") == "8003" &&
            RequestField(asked, "srcphone").find(caller) != std::string::npos && RequestField(asked, "type") == "1",
        "ICallInTransfer(" + RequestField(asked, "srcphone") + " to " + RequestField(asked, "destphone") + ", type " +
            RequestField(asked, "type") + ")");

    // The window dials the colleague; the colleague answers and the consult box lets OK go.
    Json dial = WaitRequest(control, "0x6005", ok, 1, since);
    IncomingLeg consult;
    consult.callid = SentField(control, "0xE005", 1, sentSince, "callid", consult.callid);
    consult.rid = SentField(control, "0xE005", 1, sentSince, "rid", consult.rid);
    bool played = ok &&
        Play(control, R"([{"event":"EvUserRing","fields":{"callid":)" + consult.callid + R"(,"time":"$time","userstate":2}},)"
                      R"({"delay_ms":100,"event":"EvUserAnswer","fields":{"callid":)" + consult.callid +
                R"(,"time":"$time","userstate":4}}])");
    const bool okReady = road.watch.WaitFor(
        [&](const std::vector<CallWindowSeen>&) { return ChildEnabled(call.talking, kTransferOk); });
    std::vector<CallWindowSeen> seen = SeeCallWindows();
    road.Report(leg + "the colleague is dialled and answers: the consult box takes the OK", played && okReady,
        "IDialUser(" + RequestField(dial, "userphone") + "), call " + consult.callid + "; " + Described(seen));
    road.Picture("consult", 2, seen);

    const bool affirmed = ClickChild(call.talking, kTransferOk);
    Json decided = WaitRequest(control, "0x6017", ok, 1, since);
    played = ok && RequestField(decided, "type") == "0" &&
        Play(control, "[" + UserHook(call, "86" + caller, "transferred", 0) + "," +
                UserHook(consult, RequestField(dial, "userphone"), "transferred", 0) + R"(,{"delay_ms":100,"event":"EvSeatHook","fields":)"
                                                                      R"({"time":"$time","isseathook":0,"callres":"transferred","seatstate":8}}])");
    const bool gone = road.WindowsAre({}, seen);
    road.Report(leg + "OK affirms: the caller is handed over, no call window is left",
        affirmed && played && gone, "ITransferDecide(" + RequestField(decided, "type") + "); " + Described(seen));
    OneTicket(road, leg + "the caller's call gives exactly one ticket, \"transferred\", under the platform's record id",
        tickets, caller, call.rid, ", transferred,");
    OneTicket(road, leg + "the call that asked the colleague gives one ticket of its own", tickets,
        U8(colleague.substr(0, colleague.find(L'('))) + " ", consult.rid, ", outgoing");
}

} // namespace

void RunCallRoad(RoadContext& ctx)
{
    if (!ctx.options.callWindows) {
        ctx.Report(kRoad, "skipped: no call windows run beside the roads", true);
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
    CallWindowWatch watch(ctx.options.windowObserver);
    CallRoad road {ctx, control, watch, ticketSink.lines};
    OutgoingCall(road);
    if (ctx.options.conference)
        ConferenceCall(road);
    if (ctx.options.picture)
        StackedPopUps(road);
    HoldAndResume(road);
    Recording(road);
    Transfer(road);
    IncomingCall(road);
}

} // namespace vldemo
