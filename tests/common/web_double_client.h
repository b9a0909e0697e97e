// The quick-dial web service double (testing/web_double.py) as a test sees it: started for
// the test, scripted at run time and asked what it received.
#pragma once

#include "common/double_process.h"
#include "net/http.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vltest {

struct RecordedRequest {
    std::string method;
    std::string path; // path and query as sent
    std::map<std::string, std::string> headers;
    std::string body;    // decoded as UTF-8
    std::string bodyHex; // the exact bytes
};

class WebDouble {
public:
    WebDouble() : m_process("web_double.py") {}

    int Port() const { return m_process.Port(); }
    std::string Url(const std::string& pathAndQuery) const
    {
        return "http://127.0.0.1:" + std::to_string(Port()) + pathAndQuery;
    }
    // The address of a page of the service, e.g. Page("probe") for /qz-website/client/probe.do.
    std::string Page(const std::string& page) const { return Url("/qz-website/client/" + page + ".do"); }

    // Sets answers: a JSON object mapping page names to an answer or a list of answers.
    void Script(const std::string& scenarioJson) { Control("POST", "/__script", scenarioJson); }
    // Forgets what was received and the answers scripted so far.
    void Reset() { Control("POST", "/__reset", ""); }

    std::vector<RecordedRequest> Requests()
    {
        std::istringstream in(Control("GET", "/__requests", ""));
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        std::vector<RecordedRequest> out;
        for (const auto& item : tree) {
            const auto& r = item.second;
            RecordedRequest rec {r.get<std::string>("method"), r.get<std::string>("path"), {},
                r.get<std::string>("body"), r.get<std::string>("body_hex")};
            for (const auto& h : r.get_child("headers"))
                rec.headers[h.first] = h.second.data();
            out.push_back(std::move(rec));
        }
        return out;
    }

    // The only request recorded since the last Reset (fails the test when there is not one).
    RecordedRequest OnlyRequest()
    {
        auto all = Requests();
        if (all.size() != 1)
            throw std::runtime_error("expected one request, the double saw " + std::to_string(all.size()));
        return all.front();
    }

private:
    std::string Control(const std::string& method, const std::string& path, const std::string& body)
    {
        vl::net::HttpRequest request;
        request.method = method;
        request.url = Url(path);
        request.body = body;
        request.totalTimeout = std::chrono::seconds(10);
        vl::net::HttpResponse response = vl::net::Send(request);
        if (response.status != 200)
            throw std::runtime_error("the web double refused " + path + ": " + response.body + response.errorText);
        return response.body;
    }

    DoubleProcess m_process;
};

} // namespace vltest
