// Small contact packets per second from IR5ABCom::SendPriCommand, through the link's send
// queue and send thread, to a loopback access server that counts them as they arrive.
#include "gatelink_i.h"

#include "com/atl.h"
#include "net/socket.h"
#include "win/bytes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace vl::net;
using namespace std::chrono_literals;

namespace {

using vl::be::GetU32;
using vl::be::PutU16;
using vl::be::PutU32;

// Times batches of sends until a thread at the other end of the loopback connection has counted
// them all. Packet frames the replies, Sink serves the locate and access connections in turn on
// one thread, and StateSink holds the benchmark back until the link reports the state it needs.
// The order is fixed: listen, subscribe to events, locate, wait for state 4, log in, wait for
// state 9, then send. The contact total is the state shared by the receiving and the timing
// thread.
std::vector<uint8_t> Packet(uint8_t cls, uint16_t cmd, const std::vector<uint8_t>& payload)
{
    // The length at offset 4 includes the 20 header bytes: a 14-byte payload gives 34, an empty
    // one 20.
    std::vector<uint8_t> p(20 + payload.size(), 0);
    p[0] = cls;
    p[1] = 0x10;
    PutU16(&p[2], cmd);
    PutU32(&p[4], uint32_t(p.size()));
    PutU16(&p[18], 20);
    std::copy(payload.begin(), payload.end(), p.begin() + 20);
    return p;
}

// The locator and the access server in one: names itself in the locate reply, answers the
// login, then counts every contact packet that reaches it.
class Sink {
public:
    Sink()
    {
        // Port 0 lets the system pick a free port. Both sockets listen before the thread starts,
        // so an early connection waits to be accepted.
        m_locator = TcpListen("127.0.0.2", 0, &m_locatorPort);
        m_access = TcpListen("127.0.0.2", 0, &m_accessPort);
        m_thread = std::thread([this] { Run(); });
    }
    ~Sink()
    {
        m_stop = true;
        // The read loop polls m_stop about every 20 ms, but a pending Accept can hold the join for
        // up to 10 s. The listeners close only afterwards, because Run uses them.
        m_thread.join();
        CloseSocket(m_locator);
        CloseSocket(m_access);
    }
    uint16_t LocatorPort() const { return m_locatorPort; }
    uint64_t Contacts() const { return m_contacts.load(); }
    bool WaitContacts(uint64_t n)
    {
        std::unique_lock lock(m_mutex);
        // n is a running total since the start, not a batch size. The condition is tested before
        // sleeping, so packets already counted are enough; false means 60 s passed.
        return m_cv.wait_for(lock, 60s, [&] { return m_contacts.load() >= n; });
    }

private:
    void Run()
    {
        SOCKET loc = Accept(m_locator, 10s);
        uint8_t req[27];
        int err = 0;
        size_t got = 0;
        // TCP may deliver the 27-byte request in pieces, so reading goes on until it is complete
        // or the connection ends.
        while (loc != INVALID_SOCKET && got < sizeof req) {
            int n = Recv(loc, req + got, sizeof req - got, &err);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        std::vector<uint8_t> entry(74, 0);
        entry[0] = 1;
        std::memcpy(&entry[1], "127.0.0.2", 9);
        // This is how the link learns the access server's port; the benchmark gives it only the
        // locator's.
        PutU16(&entry[65], m_accessPort);
        std::vector<uint8_t> body = {1};
        body.insert(body.end(), entry.begin(), entry.end());
        std::vector<uint8_t> reply = Packet(4, 0xA002, body);
        SendAll(loc, reply.data(), reply.size());
        CloseSocket(loc);

        SOCKET s = Accept(m_access, 10s);
        std::vector<uint8_t> buf(1 << 20);
        size_t held = 0;
        while (!m_stop && s != INVALID_SOCKET) {
            if (WaitReadable(s, 20ms) != 1)
                continue;
            int n = Recv(s, buf.data() + held, buf.size() - held, &err);
            if (n <= 0)
                break;
            held += size_t(n);
            size_t pos = 0;
            uint64_t counted = 0;
            // A read can end inside a packet. With 50 bytes held and a first packet of 34, one
            // packet is handled and the other 16 bytes move to the front for the next read.
            while (held - pos >= 20 && held - pos >= GetU32(&buf[pos + 4])) {
                const uint8_t* p = &buf[pos];
                if (p[0] == 3 && p[2] == 0x50 && p[3] == 0x01) {
                    std::vector<uint8_t> answer(14, 0);
                    PutU32(&answer[0], 14);
                    PutU32(&answer[4], 0x80000001);
                    std::vector<uint8_t> a = Packet(3, 0xD001, answer);
                    SendAll(s, a.data(), a.size());
                } else if (p[0] == 2) {
                    ++counted;
                } else if (p[0] == 0xE8) {
                    std::vector<uint8_t> a = Packet(0xE8, 0x8001, {});
                    SendAll(s, a.data(), a.size());
                }
                pos += GetU32(&buf[pos + 4]);
            }
            std::memmove(buf.data(), buf.data() + pos, held - pos);
            held -= pos;
            if (counted) {
                // Although the total is atomic, it changes under the mutex so that a waiter
                // between its test and its sleep cannot miss the notification. Adding once per
                // read avoids a lock per packet.
                std::lock_guard lock(m_mutex);
                m_contacts += counted;
                m_cv.notify_all();
            }
        }
        CloseSocket(s);
    }

    SOCKET m_locator = INVALID_SOCKET, m_access = INVALID_SOCKET;
    uint16_t m_locatorPort = 0, m_accessPort = 0;
    std::atomic<bool> m_stop {false};
    std::atomic<uint64_t> m_contacts {0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};

// Waits until the link reports a state.
class StateSink final : public CEmbeddedSink<_IAccessComEvents> {
public:
    HRESULT OnStateChangeNotify(INT eState, VARIANT, SHORT) override
    {
        std::lock_guard lock(m_mutex);
        m_state = eState;
        m_cv.notify_all();
        return S_OK;
    }
    bool Wait(int state)
    {
        std::unique_lock lock(m_mutex);
        // Only the latest state is kept: a state already current ends the wait at once, one that
        // has since been replaced does not count.
        return m_cv.wait_for(lock, 20s, [&] { return m_state == state; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_state = 0;
};

void SmallPacketsPerSecond(benchmark::State& state)
{
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner block releases the COM pointers before CoUninitialize. They are declared after
        // the two sinks, so they also go first.
        Sink sink;
        StateSink states;
        CComPtr<IAccessCom> access;
        CComPtr<IR5ABCom> r5ab;
        if (FAILED(vl::com::CreateInstance(CLSID_AccessCom, &access))
            || FAILED(vl::com::CreateInstance(CLSID_R5ABCom, &r5ab))) {
            state.SkipWithError("gatelink is not registered");
            return;
        }
        DWORD cookie = 0;
        AtlAdvise(access, &states, __uuidof(_IAccessComEvents), &cookie);
        std::string folder = (std::filesystem::temp_directory_path() / "gatelink-bench").string();
        std::filesystem::create_directories(folder);
        access->SetLogPath(folder.data());
        std::string locator = "127.0.0.2";
        access->SetServer(locator.data(), sink.LocatorPort());
        access->LocateAccessServer();
        if (!states.Wait(4)) {
            state.SkipWithError("no link");
            return;
        }
        std::string account = "bench", password = "pw";
        LONG queued = 0;
        access->LogIn(account.data(), password.data(), &queued);
        if (!states.Wait(9)) {
            state.SkipWithError("no login");
            return;
        }

        constexpr int kBatch = 10000;
        // Fifteen characters and the terminating zero make exactly 16 bytes.
        char payload[16] = "contact-packet!";
        uint64_t sent = 0;
        for (auto _ : state) {
            for (int i = 0; i < kBatch; ++i) {
                ULONG ret = 0;
                r5ab->SendPriCommand(payload, sizeof payload, &ret);
            }
            sent += kBatch;
            // The timed part ends on arrival, not on queueing: the second batch waits for a total
            // of 20,000.
            if (!sink.WaitContacts(sent)) {
                state.SkipWithError("packets lost");
                break;
            }
        }
        state.SetItemsProcessed(int64_t(sent));
        access->Disconnect();
        AtlUnadvise(access, __uuidof(_IAccessComEvents), cookie);
        // The log is written as in use, a dump per packet; it is not kept.
        std::filesystem::remove_all(folder);
    }
    CoUninitialize();
}
// Wall time is needed because the sending and counting happen on other threads while this one
// sleeps.
BENCHMARK(SmallPacketsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
