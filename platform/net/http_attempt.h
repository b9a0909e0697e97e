// Inside the HTTP client: one attempt of one request, as the client hands it to the transfer
// plug-in (libvlnetcurl.so, beside vlnet), which holds everything that needs libcurl so that
// libcurl and its TLS libraries are mapped only by a process that fetches something.
#pragma once

#include "net/http.h"

namespace vl::net::detail {

// Receives the body with the status known so far (from the status line already read).
using StatusSink = std::function<bool(const char* data, size_t size, int status)>;

struct Attempt {
    const HttpRequest* request = nullptr;
    const StatusSink* sink = nullptr;     // null or empty: the body goes to the response
    const ProgressFn* progress = nullptr;
    const HeadFn* head = nullptr;         // null: no head handed over
    HttpResponse* response = nullptr;     // reset, then filled
    // Set by the sink's owner before the sink refuses: the refusal is a file error.
    bool fileFailed = false;
    // Out: whether a connection was made (a failure before it may be retried safely).
    bool connected = false;
};

// The plug-in's one entry point.
using RunAttemptFn = void (*)(Attempt& attempt);
inline constexpr const char* kTransferPlugin = "libvlnetcurl.so";
inline constexpr const char* kRunAttempt = "vl_net_run_attempt";

} // namespace vl::net::detail
