// A channel sink that records what the core fires into it, for the core's tests.
#pragma once

#include "access_core.h"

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
        {
            std::lock_guard lock(m_mutex);
            m_states.push_back({state, text ? text : "", reserved});
            m_cv.notify_all();
        }
        if (onState)
            onState(state);
    }

    // Called on the firing thread after each state event is recorded (set before use).
    std::function<void(int16_t)> onState;
    void OnPacket(const gatelink::AccessHeader& h, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) override
    {
        std::lock_guard lock(m_mutex);
        m_packets.push_back({h, Bytes(whole, whole + wholeLen), Bytes(payload, payload + payloadLen)});
        m_cv.notify_all();
    }

    std::vector<StateEvent> States() const
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    std::vector<PacketEvent> Packets() const
    {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_states.clear();
        m_packets.clear();
    }
    // Waits until a state event with `state` (and `text` when given) has come.
    bool WaitState(int16_t state, const char* text = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            for (const StateEvent& e : m_states)
                if (e.state == state && (!text || e.text == text))
                    return true;
            return false;
        });
    }
    bool WaitPackets(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_packets.size() >= n; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<StateEvent> m_states;
    std::vector<PacketEvent> m_packets;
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
