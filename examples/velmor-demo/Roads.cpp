/*
 * Runs the roads against the service double and holds the helpers they share. RunRoads builds a
 * RoadContext, whose constructor connects the control channel at once, and hands it from road to
 * road; results pass through Report into the step list. Control trades request and answer lines
 * with the double, while SessionSink turns session events into text lines in the context's log. An
 * unusable channel ends the run after its first step, and a failed login leaves out the other
 * roads.
 */
#include "RoadContext.h"

#include "win/codepage.h"

#include <boost/property_tree/json_parser.hpp>

#include <cstring>
#include <sstream>

namespace vldemo {

// ---- the control channel ------------------------------------------------------------------------

Control::Control(const std::string& host, int port)
{
    m_socket = vl::net::TcpSocket();
    if (vl::net::Connect(m_socket, host.c_str(), uint16_t(port), std::chrono::seconds(5)) != 0)
        vl::net::CloseSocket(m_socket);
    else
        vl::net::SetRecvTimeout(m_socket, std::chrono::seconds(30));
}

Control::~Control()
{
    vl::net::CloseSocket(m_socket);
}

bool Control::Usable() const
{
    return m_socket != vl::net::INVALID_SOCKET;
}

std::string Control::Request(const std::string& json)
{
    std::string line = json + "\n";
    if (!Usable() || vl::net::SendAll(m_socket, line.data(), line.size()) != 0)
        return {};
    std::string reply;
    char c;
    int err = 0;
    // Reads one byte per call, so nothing behind the newline is taken off the stream and a later
    // request starts at a line boundary.
    while (vl::net::Recv(m_socket, &c, 1, &err) == 1 && c != '\n')
        reply += c;
    return reply;
}

Json Control::Ask(const std::string& json, bool& ok)
{
    Json answer;
    std::istringstream in(Request(json));
    try {
        boost::property_tree::read_json(in, answer);
    } catch (const std::exception&) {
        ok = false;
        return answer;
    }
    // The property tree keeps JSON values as text, so a JSON true compares equal to "true"; an
    // answer without the key gives an empty string and counts as not ok.
    ok = answer.get("ok", std::string()) == "true";
    return answer;
}

bool Control::Ok(const std::string& reply)
{
    // Searches the raw line without parsing it, so the match depends on exactly one space after
    // the colon.
    return reply.find("\"ok\": true") != std::string::npos;
}

// ---- texts and the session's events -------------------------------------------------------------

std::string U8(const std::wstring& w)
{
    return vl::WideToUtf8(w);
}

std::wstring Wide(const std::string& utf8)
{
    return vl::Utf8ToWide(utf8);
}

namespace {

std::string Text(const VARIANT* v)
{
    // A null BSTR and other variant types end as empty text; "null" stands only for a missing
    // variant.
    if (v && v->vt == VT_BSTR && v->bstrVal)
        return U8(v->bstrVal);
    if (v && v->vt == VT_I4)
        return std::to_string(v->lVal);
    return v ? "" : "null";
}

std::string EventLine(const char* kind, LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    return std::string(kind) + " " + std::to_string(type) + " " + std::to_string(code) + " " + std::to_string(src) +
        " " + Text(v);
}

} // namespace

HRESULT SessionSink::OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    m_lines.Add(EventLine("notify", type, code, v, src));
    return S_OK;
}

HRESULT SessionSink::OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    m_lines.Add(EventLine("state", type, code, v, src));
    return S_OK;
}

// ---- the context --------------------------------------------------------------------------------

RoadContext::RoadContext(const DoublePorts& p, const RoadOptions& o, std::vector<Step>& s, const Progress& pr)
    : ports(p), options(o), steps(s), progress(pr), control(p.host, p.control)
{
}

bool RoadContext::Report(const std::string& road, const std::string& what, bool ok, const std::string& detail)
{
    steps.push_back({road, what, ok, detail});
    // The callback gets the stored step by reference, which holds only until the vector next
    // grows.
    if (progress)
        progress(steps.back());
    return ok;
}

bool RoadContext::OpenSession(CComPtr<IVLServiceSession>& s, DWORD& cookie)
{
    HRESULT created = vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &s);
    if (FAILED(created) || !s)
        return false;
    // Advised before the engine starts, so that events raised during the start already reach the
    // sink.
    AtlAdvise(s, &sessionSink, __uuidof(_IVLServiceSessionEvents), &cookie);
    if (!options.logFolder.empty()) {
        CComBSTR folder(Wide(options.logFolder).c_str());
        s->SetLogPath(folder);
    }
    VL_SERVER_INFO server {};
    // Copies one byte less than the field holds; the structure was zeroed above, so a long host
    // name is cut but still terminated.
    strncpy(server.ServerIP, ports.host.c_str(), sizeof server.ServerIP - 1);
    server.Port = USHORT(ports.locator);
    VL_SERVER_INFO_ARRAY servers {1, &server};
    s->SetServerParam(eVLSV_SERVER_AUTH, &servers);
    LONG started = 0;
    s->StartServiceEngine(0, 0, &started);
    return started == 1;
}

// ---- the roads in order -------------------------------------------------------------------------

std::vector<Step> RunRoads(const DoublePorts& ports, const RoadOptions& options, const Progress& progress)
{
    // Declared before the context, which keeps a reference to it and so must be destroyed first.
    std::vector<Step> steps;
    RoadContext ctx(ports, options, steps, progress);
    if (!ctx.Report("setup", "control channel of the service double", ctx.control.Usable()))
        return steps;
    if (RunLoginRoad(ctx)) {
        if (options.shortMessage)
            RunMessageRoad(ctx);
        // The call road ends with the link broken under a call.
        if (options.call)
            RunCallRoad(ctx);
        if (options.linkDrop)
            RunLinkDropRoad(ctx);
    }
    // The sink is a member of the context, so the session must let go of it before the context is
    // destroyed on return.
    if (ctx.session)
        AtlUnadvise(ctx.session, __uuidof(_IVLServiceSessionEvents), ctx.sessionCookie);
    return steps;
}

} // namespace vldemo
