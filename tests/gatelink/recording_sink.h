// A channel sink that records what the core fires into it, for the core's tests.
#pragma once

#include "access_core.h"

#include "common/event_recorder.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gltest {

using Bytes = std::vector<uint8_t>;

struct StateEvent {
    int16_t state;
    std::string text;
    int16_t reserved;
};

struct PacketEvent {
    gatelink::AccessHeader header;
    Bytes whole;
    Bytes payload;
};

class RecordingSink : public gatelink::ChannelSink {
public:
    void OnLinkState(int16_t state, const char* text, int16_t reserved) override
    {
        m_states.Add({state, text ? text : "", reserved});
        if (onState)
            onState(state);
    }

    // Called on the firing thread after each state event is recorded (set before use).
    std::function<void(int16_t)> onState;
    void OnPacket(const gatelink::AccessHeader& h, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override
    {
        m_packets.Add({h, Bytes(whole, whole + wholeLen), Bytes(payload, payload + payloadLen)});
    }

    std::vector<StateEvent> States() const { return m_states.Events(); }
    std::vector<PacketEvent> Packets() const { return m_packets.Events(); }
    void Clear()
    {
        m_states.Clear();
        m_packets.Clear();
    }
    // Waits until a state event with `state` (and `text` when given) has come.
    bool WaitState(int16_t state, const char* text = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_states.WaitForAny(
            [&](const StateEvent& e) { return e.state == state && (!text || e.text == text); }, timeout);
    }
    bool WaitPackets(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_packets.WaitUntil([&](const std::vector<PacketEvent>& p) { return p.size() >= n; }, timeout);
    }

private:
    vltest::EventRecorder<StateEvent> m_states;
    vltest::EventRecorder<PacketEvent> m_packets;
};

// A core with a recording sink in each of its four slots.
struct CoreWithSinks {
    explicit CoreWithSinks(gatelink::LinkSettings settings = {})
        : core(std::make_shared<gatelink::CAccessCore>(std::move(settings)))
    {
        // The test's own folder keeps the VASC log for a look after a failure.
        if (const char* home = std::getenv("VELMOR_HOME"))
            core->Log().SetFolder(home);
        core->AttachChannel(gatelink::Channel::Access, &access);
        core->AttachChannel(gatelink::Channel::R5AB, &r5ab);
        core->AttachChannel(gatelink::Channel::Velmor, &velmor);
        core->AttachChannel(gatelink::Channel::Xrc, &xrc);
    }
    ~CoreWithSinks()
    {
        core->Shutdown();
        core->DetachChannel(gatelink::Channel::Access, &access);
        core->DetachChannel(gatelink::Channel::R5AB, &r5ab);
        core->DetachChannel(gatelink::Channel::Velmor, &velmor);
        core->DetachChannel(gatelink::Channel::Xrc, &xrc);
    }
    // Sets the state as the link would, then forgets the events it fired.
    void ForceState(int16_t state)
    {
        core->ReportState(state, "test", 0);
        access.Clear();
        velmor.Clear();
    }

    RecordingSink access, r5ab, velmor, xrc;
    std::shared_ptr<gatelink::CAccessCore> core;
};

} // namespace gltest
