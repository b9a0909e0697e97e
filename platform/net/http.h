// The project's one HTTP client (over libcurl): a request in, a status, headers and body
// out, or the body streamed to a sink or a file with progress and cancel. Every call is
// synchronous and opens its own connection; nothing is shared between calls, so threads
// may call at will. Only http and https addresses are fetched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::net {

// How a transfer ended. `None` means a complete answer arrived, whatever its status.
enum class HttpError {
    None,
    InvalidRequest, // malformed address, unsupported scheme or method
    Resolve,        // host name not found
    Connect,        // refused or unreachable
    ConnectTimeout, // no connection within the connect time-out (after the retries)
    Timeout,        // the total time-out ran out
    ReadTimeout,    // connected, but nothing moved for the read time-out
    Send,           // the request could not be sent
    Receive,        // the connection failed while the answer arrived
    Cancelled,      // a progress callback or body sink asked to stop
    File,           // the download's target file could not be written
    Other,
};
std::string_view ErrorName(HttpError error);

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method = "GET"; // GET, POST, PUT, DELETE, HEAD
    std::string url;            // "http://host:port/path?query"
    std::vector<HttpHeader> headers;
    std::string body;           // sent as is (form posts: the encoded form); POST sends it even when empty
    std::chrono::milliseconds connectTimeout {30000};
    std::chrono::milliseconds totalTimeout {0}; // 0: none
    std::chrono::milliseconds readTimeout {0};  // longest silence once connected; 0: none
    int connectRetries = 0;                     // further attempts when no connection was made
    bool followRedirects = false;
    std::string userAgent;                      // empty: no User-Agent header
};

// The statuses the clients read by name.
enum HttpStatus : int {
    kHttpNoStatus = 0, // no status line arrived
    kHttpOk = 200,
    kHttpPartialContent = 206,
};

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string errorText; // why it failed, for the log
    int status = kHttpNoStatus;
    std::vector<HttpHeader> headers; // of the final answer, in arrival order
    std::string body;      // empty when the body went to a sink or a file

    bool Completed() const { return error == HttpError::None; }
    bool Ok() const { return error == HttpError::None && status >= 200 && status < 300; }
    // The first header of that name (compared without case).
    std::optional<std::string> Header(std::string_view name) const;
};

// Bytes of the body received so far and the announced total (0 when unknown); false cancels.
using ProgressFn = std::function<bool(uint64_t received, uint64_t total)>;
// The body as it arrives, in pieces of any size; false cancels.
using BodySink = std::function<bool(const char* data, size_t size)>;

// Sends the request and keeps the whole body in the response.
HttpResponse Send(const HttpRequest& request);

// Sends the request and hands the body to `sink` as it arrives.
HttpResponse Send(const HttpRequest& request, const BodySink& sink, const ProgressFn& progress = {});

// Streams the body of a 2xx answer into `path` through a temporary file beside it, which
// replaces `path` only when the whole body arrived; on any failure, cancel or other status
// `path` is left as it was. The body of a non-2xx answer is kept in the response instead.
HttpResponse Download(const HttpRequest& request, const std::string& path, const ProgressFn& progress = {});

// The answer's status and headers, handed over once as its body starts to arrive (before
// the first piece; an answer without a body never calls it); false cancels.
using HeadFn = std::function<bool(int status, const std::vector<HttpHeader>& headers)>;
// As Send with a sink, with the head of the answer before its body.
HttpResponse Send(const HttpRequest& request, const HeadFn& head, const BodySink& sink, const ProgressFn& progress = {});

} // namespace vl::net
