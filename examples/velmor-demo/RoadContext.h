// What the roads share: the double's control channel, the session and its event lines, and
// the list of steps. Each road is a function of its own over this context (LoginRoad.cpp,
// CallRoad.cpp, MessageRoad.cpp); RunRoads (Roads.cpp) runs them in order.
#pragma once

#include "common/line_log.h"
#include "Roads.h"
#include "VLServiceM_i.h"

#include "com/atl.h"
#include "net/socket.h"

#include <boost/property_tree/ptree.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vldemo {

using Json = boost::property_tree::ptree;

// The double's control channel: one JSON object per line each way.
class Control {
public:
    Control(const std::string& host, int port);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    bool Usable() const;
    // Sends one request; the answer line as it came (empty on a broken channel).
    std::string Request(const std::string& json);
    // The same, parsed; `ok` tells whether the double answered "ok": true.
    Json Ask(const std::string& json, bool& ok);
    static bool Ok(const std::string& reply);

private:
    vl::net::SOCKET m_socket = vl::net::INVALID_SOCKET;
};

std::string U8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);

// Records the session's events as lines: "notify|state <type> <code> <source> <text>".
class SessionSink final : public CEmbeddedSink<_IVLServiceSessionEvents> {
public:
    explicit SessionSink(LineLog& lines) : m_lines(lines) {}
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override;
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override;

private:
    LineLog& m_lines;
};

struct RoadContext {
    RoadContext(const DoublePorts& p, const RoadOptions& o, std::vector<Step>& s, const Progress& pr);

    // Adds a step (and hands it to the progress callback); returns `ok`.
    bool Report(const std::string& road, const std::string& what, bool ok, const std::string& detail = {});
    // Creates a service session pointed at the double and starts its engine; the session's
    // events go to `events`. True when the engine started.
    bool OpenSession(CComPtr<IVLServiceSession>& session, DWORD& cookie);

    const DoublePorts& ports;
    const RoadOptions& options;
    std::vector<Step>& steps;
    Progress progress;
    Control control;
    LineLog events;
    SessionSink sessionSink {events};
    CComPtr<IVLServiceSession> session; // the logged-in session the later roads use
    DWORD sessionCookie = 0;
    size_t loginMark = 0;               // events before the login of `session`
    // Events before the call road broke the link to the double under a call; none when it did not.
    std::optional<size_t> linkBrokenMark;
};

// Road 1: a wrong password, then the login with its progress and the account pull; false
// when the account did not come online (the later roads need it).
bool RunLoginRoad(RoadContext& ctx);
// Road 1 ends with a link drop after login.
void RunLinkDropRoad(RoadContext& ctx);
// Road 2: a callback call to a contact through the telephone service.
void RunCallRoad(RoadContext& ctx);
// Road 3: short messages out and in.
void RunMessageRoad(RoadContext& ctx);

} // namespace vldemo
