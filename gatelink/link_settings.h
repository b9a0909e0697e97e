// Every wait and time-out of the access link in one place. The defaults are the system's;
// tests shorten them (a "second" of 10 ms turns the 30 s heartbeat into 300 ms).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gatelink {

using Ms = std::chrono::milliseconds;

struct LinkSettings {
    // The length of the link's second: the heartbeat and the liveness check count whole
    // seconds of it, as the system does with its tick count.
    Ms second {1000};
    int heartbeatSeconds = 30; // idle sending before a heartbeat goes out
    int silenceSeconds = 60;   // more than this without a received packet loses the link

    Ms waitTime {10000};       // connect to an access server, locate reply, blocking upgrade check
    Ms sendPass {20};          // shortest sleep of the send thread when a heartbeat or the silence check is due
    Ms sendTimeout {60000};    // send time-out of the link socket while a packet goes out
    Ms flushTimeout {2000};    // send time-out of a logout sent as the link stops

    Ms previousRunWait {2000}; // a new locate run waits this long for the previous one
    Ms locatorConnectFirst {10000};
    Ms locatorConnectSecond {20000};
    Ms locatorAnyWait {3000};  // per wait for the first connected locator
    Ms locatorAllWait {5000};  // for the remaining locator connects
    Ms probeAnyWait {2000};    // per wait for the first answered speed probe
    Ms probeReplyWait {1000};  // per probe datagram
    Ms probeResendPause {100};
    Ms upgradeRecvTimeout {2000};

    // Name lookup of a locate reply's host text (IPv4 addresses in the resolver's order).
    std::function<std::vector<std::string>(const char*)> resolve;
};

} // namespace gatelink
