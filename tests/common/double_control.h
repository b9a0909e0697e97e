// The access double for a test: started on loopback, scripted over its control channel
// (one JSON object per line each way).
#pragma once

#include "common/double_process.h"
#include "net/socket.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gltest {

using Json = boost::property_tree::ptree;

class AccessDouble {
public:
    // `scenario`: the double's scenario as JSON text; `bind`: the loopback address it uses.
    explicit AccessDouble(const std::string& scenario = "{}", const std::string& bind = "127.0.0.1")
        : m_bind(bind),
          m_process(std::make_unique<vltest::DoubleProcess>(
              "access_double.py", std::vector<std::string> {"--scenario-json", scenario, "--bind", bind}))
    {
        m_control = vl::net::TcpSocket();
        if (vl::net::Connect(m_control, bind.c_str(), uint16_t(Port("CONTROL")), std::chrono::seconds(5)) != 0)
            throw std::runtime_error("cannot reach the double's control channel");
        vl::net::SetRecvTimeout(m_control, std::chrono::seconds(30));
    }
    ~AccessDouble() { vl::net::CloseSocket(m_control); }

    const std::string& Bind() const { return m_bind; }
    int Port(const std::string& name = "PORT") const { return m_process->Port(name); }

    // Sends one request line and returns the parsed answer (empty on a broken channel).
    Json Request(const std::string& json)
    {
        std::string line = json + "\n";
        if (vl::net::SendAll(m_control, line.data(), line.size()) != 0)
            return {};
        std::string reply;
        char c;
        int err = 0;
        while (vl::net::Recv(m_control, &c, 1, &err) == 1 && c != '\n')
            reply += c;
        Json j;
        std::istringstream in(reply);
        try {
            boost::property_tree::read_json(in, j);
        } catch (const std::exception&) {
            ADD_FAILURE() << "bad control answer: " << reply;
        }
        return j;
    }
    // A request that must succeed.
    Json Do(const std::string& json)
    {
        Json j = Request(json);
        EXPECT_EQ(j.get("ok", std::string()), "true") << json << " -> " << j.get("error", std::string());
        return j;
    }
    // The recorded packets of an answer, in order.
    static std::vector<Json> Packets(const Json& answer)
    {
        std::vector<Json> out;
        if (auto p = answer.get_child_optional("packets"))
            for (auto& kv : *p)
                out.push_back(kv.second);
        return out;
    }
    // Waits until `count` packets of class/command were received; returns them.
    std::vector<Json> WaitReceived(int cls, const std::string& command, int count = 1, int timeoutMs = 10000)
    {
        std::ostringstream req;
        req << R"({"cmd":"wait_received","class":)" << cls;
        if (!command.empty())
            req << R"(,"command":")" << command << '"';
        req << R"(,"count":)" << count << R"(,"timeout_ms":)" << timeoutMs << "}";
        return Packets(Do(req.str()));
    }
    std::vector<Json> Received(const std::string& filter = "")
    {
        return Packets(Do(R"({"cmd":"received")" + filter + "}"));
    }

private:
    std::string m_bind;
    std::unique_ptr<vltest::DoubleProcess> m_process;
    vl::net::SOCKET m_control = vl::net::INVALID_SOCKET;
};

// A number of a control answer (0 when missing).
inline int Int(const Json& j, const std::string& path)
{
    return std::stoi(j.get(path, std::string("0")));
}

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const std::vector<uint8_t>& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

} // namespace gltest
