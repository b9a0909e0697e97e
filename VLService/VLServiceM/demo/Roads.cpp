/*
 * Drives a service session through scripted runs against a service double and returns one Step per
 * check. Two channels meet here: the COM sinks turn each event they record into a line in a shared
 * Recorder, and Control sends JSON commands that make the double push messages or cut the link.
 * Each check takes the Recorder's size first, then acts, then waits for a line with a known prefix
 * from that position on. Without that order a line left over from an earlier step could satisfy a
 * later check. The sinks' line format and the prefixes in RunRoads must therefore change together.
 */
#include "Roads.h"

#include "VLServiceM_i.h"
#include "com/atl.h"
#include "net/socket.h"
#include "win/codepage.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace vldemo {

namespace {

// The double's control channel: one JSON object per line each way.
class Control {
public:
    Control(const std::string& host, int port)
    {
        m_socket = vl::net::TcpSocket();
        // Connect answers 0 on success. The 30 second receive limit has to stay above the longest
        // wait a command asks of the double, which is 10000 ms for auth_requests below, or Request
        // would give up before the reply comes.
        if (vl::net::Connect(m_socket, host.c_str(), uint16_t(port), std::chrono::seconds(5)) != 0)
            vl::net::CloseSocket(m_socket);
        else
            vl::net::SetRecvTimeout(m_socket, std::chrono::seconds(30));
    }
    ~Control() { vl::net::CloseSocket(m_socket); }
    bool Usable() const { return m_socket != vl::net::INVALID_SOCKET; }
    // Sends one line and blocks for one line back. An unusable socket or a failed send gives an
    // empty string; a timeout or a closed connection in mid-reply gives whatever had arrived by
    // then.
    std::string Request(const std::string& json)
    {
        std::string line = json + "\n";
        if (!Usable() || vl::net::SendAll(m_socket, line.data(), line.size()) != 0)
            return {};
        std::string reply;
        char c;
        int err = 0;
        // One byte at a time, so nothing after the newline is consumed and the next Request starts
        // at the beginning of its own reply.
        while (vl::net::Recv(m_socket, &c, 1, &err) == 1 && c != '\n')
            reply += c;
        return reply;
    }
    // A plain text match that includes the single space after the colon: a reply spelled "ok":true
    // would count as a failure, as does an empty one.
    static bool Ok(const std::string& reply) { return reply.find("\"ok\": true") != std::string::npos; }

private:
    vl::net::SOCKET m_socket = vl::net::INVALID_SOCKET;
};

// Lines of events as they arrive, and a wait for one of them.
class Recorder {
public:
    void Add(std::wstring line)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(std::move(line));
        m_wake.notify_all();
    }
    // Waits until a line starting with `prefix` arrives after position `from`; returns it or "".
    std::wstring Wait(const std::wstring& prefix, size_t from, int seconds = 20)
    {
        std::unique_lock<std::mutex> g(m_lock);
        std::wstring found;
        // The condition is tested once before sleeping and again on each wake, so a line recorded
        // between the caller's Size() and this call is found at once. Each test rescans from
        // `from`, and rfind with position 0 matches only at the start of a line.
        m_wake.wait_for(g, std::chrono::seconds(seconds), [&] {
            for (size_t i = from; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) {
                    // Copied while the lock is held, because a later Add may reallocate the
                    // vector.
                    found = m_lines[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    // The position to hand to Wait as `from`: lines already recorded lie below it, later ones at
    // or above it.
    size_t Size()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::wstring> m_lines;
};

// Only a non-null BSTR or a VT_I4 shows its value. Other types and a null BSTR give an empty text,
// while a missing VARIANT gives "null", so the two cases stay apart in the recorded line.
std::wstring Text(const VARIANT* v)
{
    if (v && v->vt == VT_BSTR && v->bstrVal)
        return v->bstrVal;
    if (v && v->vt == VT_I4)
        return std::to_wstring(v->lVal);
    return v ? L"" : L"null";
}

// A null BSTR is a valid empty string, but building a std::wstring from a null pointer is
// undefined.
std::wstring W(BSTR s)
{
    return s ? s : L"";
}

// Base for event sinks that live on the stack. The reference counts are constants and Release
// never deletes, so QueryInterface can hand out the pointer without AddRef; in return, the sink
// and its Recorder must outlive every connection made with it.
template <class Itf>
class Sink : public Itf {
public:
    explicit Sink(Recorder& r) : rec(r) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(Itf)) {
            *ppv = static_cast<Itf*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    Recorder& rec;
};

// Both events are recorded as kind, type, code, source and text, separated by single spaces. A
// state event with type 0, code 0, source 2 and a BSTR becomes "state 0 0 2 " followed by that
// text, which is the form RunRoads waits for.
class SessionSink final : public Sink<_IVLServiceSessionEvents> {
public:
    using Sink::Sink;
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        rec.Add(L"notify " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + std::to_wstring(src) +
            L" " + Text(v));
        return S_OK;
    }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        rec.Add(L"state " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + std::to_wstring(src) +
            L" " + Text(v));
        return S_OK;
    }
};

// Records the message events that RunRoads checks, plus internal messages; the remaining ones are
// accepted with S_OK and leave no line.
class MsgSink final : public Sink<_IVLMsgServiceEvents> {
public:
    using Sink::Sink;
    HRESULT OnQueryShortMessageMoney(SHORT, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to) override
    {
        rec.Add(L"report " + W(id) + L" " + std::to_wstring(status) + L" " + W(report) + L" " + W(to));
        return S_OK;
    }
    HRESULT OnShortMessageStatus(BSTR id, ULONG ret, BSTR time, BSTR, ULONG cookie) override
    {
        rec.Add(L"status " + W(id) + L" " + std::to_wstring(ret) + L" " + (time ? W(time) : L"null") + L" " +
            std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnMessage(LONG type, VARIANT* msg) override
    {
        std::wstring line = L"message " + std::to_wstring(type);
        // For type 0 the VARIANT carries the address of a tagVLMSG_SHORT_MSG that is gone once
        // this call returns, so its texts are copied into the line here. Without an address the
        // line is just "message 0".
        if (type == 0)
            if (auto* m = static_cast<tagVLMSG_SHORT_MSG*>(vl::com::ByRefAddress(msg)))
                line += L" from " + std::wstring(m->pstrSendUser ? m->pstrSendUser : L"") + L": " +
                    std::wstring(m->pstrMsgContent ? m->pstrMsgContent : L"");
        rec.Add(line);
        return S_OK;
    }
    HRESULT OnInternalMessage(LONG type, VARIANT*, ULONG cookie) override
    {
        rec.Add(L"internal " + std::to_wstring(type) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnGroupShortMessageStatus(BSTR, ULONG, BSTR, BSTR, ULONG) override { return S_OK; }
    HRESULT OnShortMessageTmpReport(BSTR, BYTE, BSTR) override { return S_OK; }
    HRESULT OnOperSynMsgPush(INT, LONGLONG, BYTE) override { return S_OK; }
};

std::string U8(const std::wstring& w)
{
    return vl::WideToUtf8(w);
}

} // namespace

std::vector<Step> RunRoads(const DoublePorts& ports, const RoadOptions& options, const Progress& progress)
{
    std::vector<Step> steps;
    // Returns `ok` unchanged so that a caller can record a step and decide whether to stop in one
    // expression. The progress callback runs before the next step starts.
    auto report = [&](const std::string& road, const std::string& what, bool ok, const std::wstring& detail = {}) {
        steps.push_back({road, what, ok, U8(detail)});
        if (progress)
            progress(steps.back());
        return ok;
    };

    // Declared before the service pointers, so on every return path those are released first and
    // the sinks and the Recorder are destroyed after them.
    Recorder events;
    SessionSink sessionSink(events);
    MsgSink msgSink(events);
    Control control(ports.host, ports.control);
    if (!report("setup", "control channel of the service double", control.Usable()))
        return steps;

    // One service session with its engine started; released, it tears the core down.
    auto openSession = [&](CComPtr<IVLServiceSession>& session, DWORD& cookie) {
        // A false result after this point can still leave the session set and advised, which is
        // why the wrong-password run tests the pointer, not the result, before it unadvises.
        HRESULT created = vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &session);
        if (FAILED(created) || !session)
            return false;
        // Advised before the engine starts, so events raised during the start are recorded too.
        AtlAdvise(session, &sessionSink, __uuidof(_IVLServiceSessionEvents), &cookie);
        if (!options.logFolder.empty()) {
            CComBSTR folder(vl::Utf8ToWide(options.logFolder).c_str());
            session->SetLogPath(folder);
        }
        VL_SERVER_INFO server {};
        // The record is zeroed and at most size - 1 characters are copied, so a terminator always
        // remains; a longer host name is cut.
        strncpy(server.ServerIP, ports.host.c_str(), sizeof server.ServerIP - 1);
        server.Port = USHORT(ports.locator);
        VL_SERVER_INFO_ARRAY servers {1, &server};
        session->SetServerParam(eVLSV_SERVER_AUTH, &servers);
        // Stays 0 if the call fails without writing it, so the HRESULT needs no separate test.
        LONG started = 0;
        session->StartServiceEngine(0, 0, &started);
        return started == 1;
    };

    // Road 1: login. A wrong password first, in a session of its own.
    if (options.wrongPassword) {
        CComPtr<IVLServiceSession> first;
        DWORD cookie = 0;
        size_t from = events.Size();
        if (openSession(first, cookie)) {
            CComBSTR user(vl::Utf8ToWide(options.account).c_str()), pw(L"not-the-password");
            first->Login(user, pw, 0);
        }
        std::wstring state = events.Wait(L"state 0 0 2 ", from);
        // The wait accepts any text after the prefix, but the step passes only on this exact one.
        // If the session did not open, the wait runs its full 20 seconds and the step fails with
        // an empty detail.
        report("login", "wrong password refused", state == L"state 0 0 2 用户名或密码错误", state);
        if (first)
            AtlUnadvise(first, __uuidof(_IVLServiceSessionEvents), cookie);
    }

    CComPtr<IVLServiceSession> session;
    DWORD sessionCookie = 0;
    bool started = openSession(session, sessionCookie);
    if (!report("setup", "service session created and its engine started", started))
        return steps;
    HRESULT hr = S_OK;
    emVLSV_MODEL_STATE auth = eVLSV_MODEL_STATE_UNKNOWN, contacts = auth, engine = auth;
    session->GetModelState(eVLSV_MODEL_VLUSERAPP, &auth);
    session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &contacts);
    session->GetModelState(eVLSV_MODEL_QPKERNEL, &engine);
    // Informative only: the step is always recorded as passed, whatever the three states are.
    report("setup", "component states", true,
        L"authentication " + std::to_wstring(auth) + L", contacts " + std::to_wstring(contacts) + L", telephony " +
            std::to_wstring(engine) + L" (0 running, 1 not there, 2 created)");

    CComPtr<IVLMsgService> messages;
    vl::com::CreateInstance<IVLMsgService>(CLSID_VLMsgService, &messages);
    DWORD msgCookie = 0;
    if (messages)
        AtlAdvise(messages, &msgSink, __uuidof(_IVLMsgServiceEvents), &msgCookie);

    // One position serves all the login waits below, so each progress line is looked for
    // independently and their order is not checked.
    size_t from = events.Size();
    CComBSTR user(vl::Utf8ToWide(options.account).c_str()), pw(vl::Utf8ToWide(options.password).c_str());
    session->Login(user, pw, 0);
    // The texts are padded to equal length, from no dots and six blanks to five dots and one
    // blank. The blanks are part of the match: they keep the prefix with two dots from matching
    // the line with three.
    for (const wchar_t* step : {L"notify 0 0 2 正在登录      ", L"notify 0 0 2 正在登录.     ",
             L"notify 0 0 2 正在登录..    ", L"notify 0 0 2 正在登录...   ", L"notify 0 0 2 正在登录....  ",
             L"notify 0 0 2 正在登录..... "}) {
        std::wstring line = events.Wait(step, from);
        // 13 is the length of "notify 0 0 2 ", so the detail shows only the text after it.
        report("login", "progress", !line.empty(), std::wstring(step).substr(13));
    }
    std::wstring online = events.Wait(L"notify 0 0 1 正在下载联系人", from);
    // The alternative sign of a finished login gets just 1 second, since the wait before it has
    // already used up its 20.
    std::wstring ready = online.empty() ? events.Wait(L"state 0 1 2", from, 1) : L"";
    bool loggedIn = !online.empty() || !ready.empty();
    session->GetModelState(eVLSV_MODEL_VLUSERAPP, &auth);
    // Needs both an event and the RUNNING state; either alone fails the step.
    report("login", "account online", loggedIn && auth == eVLSV_MODEL_STATE_RUNNING,
        online.empty() ? ready : L"online; waiting for the contacts application (正在下载联系人)");
    session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &contacts);
    if (contacts == eVLSV_MODEL_STATE_NOREG)
        report("login", "contacts synchronised and session ready: skipped, the contacts application is not built yet",
            true);
    if (!loggedIn)
        return steps;

    // The account as the services show it after the post-login pulls.
    CComPtr<IVLAccountService> account;
    vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account);
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    if (account && account->GetSimpleDisplayInfo(&info) == S_OK) {
        std::wstring who = std::wstring(info.Name ? info.Name : L"") + L" @ " +
            (info.Identity ? info.Identity : L"") + L" (org " + std::to_wstring(info.curllOrgId) + L"), seat " +
            (info.ListenPhone.pstrArea ? info.ListenPhone.pstrArea : L"") + L"-" +
            (info.ListenPhone.pstrPhone ? info.ListenPhone.pstrPhone : L"");
        report("login", "account pulled", info.Name && info.curllOrgId != 0, who);
        // These texts are BSTRs the caller owns, freed only after `who` has copied what it shows.
        // SysFreeString accepts null, so unset fields need no test.
        for (LPWSTR p : {info.Name, info.Identity, info.RegistMobile, info.ListenPhone.pstrCountry,
                 info.ListenPhone.pstrArea, info.ListenPhone.pstrPhone, info.ListenPhone.pstrExtend,
                 info.DisplayPhone.pstrCountry, info.DisplayPhone.pstrArea, info.DisplayPhone.pstrPhone,
                 info.DisplayPhone.pstrExtend})
            SysFreeString(p);
    } else {
        report("login", "account pulled", false);
    }

    // Road 3: short messages.
    if (options.shortMessage && messages) {
        // Shared by the status, report and incoming-message waits of this road.
        size_t mark = events.Size();
        wchar_t id[] = L"demo-sm-1", to[] = L"13912345678", body[] = L"今晚七点开会";
        tagVLMSG_SEND_SM sm {20001, 20001, id, to, body, 0, nullptr, 0};
        hr = messages->SendShortMessage(&sm, 77);
        // Passes as soon as a status for this id arrives; the result code in the line is shown as
        // detail, not judged.
        std::wstring status = events.Wait(L"status demo-sm-1", mark);
        report("message", "short message sent and answered", SUCCEEDED(hr) && !status.empty(), status);
        std::string push = control.Request(
            R"({"cmd":"push","command":"0x10000009","fields":{"pstrSMessageId":"demo-sm-1","nState":1,"pstrToMobile":"13912345678","pstrReport":"DELIVRD"}})");
        // The step needs both the double's confirmation of the push and the resulting event. When
        // no event comes, the double's reply is shown instead, to tell a refused command from a
        // lost message.
        std::wstring state = events.Wait(L"report ", mark);
        report("message", "status report arrived", Control::Ok(push) && !state.empty(),
            state.empty() ? vl::Utf8ToWide(push) : state);
        push = control.Request(
            R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":5001,"pstrSendUser":"13912345678","pstrMsgContent":"收到，准时到"}})");
        std::wstring incoming = events.Wait(L"message 0", mark);
        report("message", "incoming message delivered (OnMessage)", Control::Ok(push) && !incoming.empty(),
            incoming.empty() ? vl::Utf8ToWide(push) : incoming);
        // Asks the double for the acknowledgement it received, waiting up to 10 seconds. The
        // search for 5001 ties it to the llMKeyId pushed just above.
        std::string ack =
            control.Request(R"({"cmd":"auth_requests","command":"0x80000010","count":1,"timeout_ms":10000})");
        report("message", "acknowledgement reached the double", Control::Ok(ack) && ack.find("5001") != std::string::npos);
    }

    // Road 1 ends with a link drop after login.
    if (options.linkDrop) {
        // Taken before the drop, so a notice raised while the command is still being answered is
        // counted. Both lines must arrive, and with neither the two waits take 40 seconds
        // together.
        size_t mark = events.Size();
        std::string drop = control.Request(R"({"cmd":"drop","how":"close"})");
        std::wstring notice = events.Wait(L"notify 0 0 2 连接服务器超时", mark);
        std::wstring state = events.Wait(L"state 2 0 2", mark);
        report("login", "link drop gives the offline notice and state event",
            Control::Ok(drop) && !notice.empty() && !state.empty(), notice.empty() ? vl::Utf8ToWide(drop) : notice);
    }

    if (messages)
        AtlUnadvise(messages, __uuidof(_IVLMsgServiceEvents), msgCookie);
    AtlUnadvise(session, __uuidof(_IVLServiceSessionEvents), sessionCookie);
    return steps;
}

} // namespace vldemo
