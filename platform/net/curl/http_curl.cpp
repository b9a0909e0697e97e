// The HTTP client's transfers over libcurl, as a plug-in the client loads with its first
// request: one attempt of one request on its own easy handle, driven by a multi handle so
// that the read time-out can be kept to the millisecond.
#include "net/http_attempt.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace vl::net::detail {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init must have run before the first easy handle exists, and several threads may make
// their first request together; call_once lets one do it while the others wait.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Narrower than an HTTP token: just the capitals A to Z pass, so "GET" is accepted while "get",
// "M-SEARCH" and an empty method are refused.
bool IsToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The tail also sheds CR and LF because libcurl hands over header lines with their line ending: "
// text/html\r\n" becomes "text/html". The result is a view into the caller's buffer, so it must be
// copied to outlive it.
std::string_view TrimSpace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// One attempt of one request on its own easy handle, driven by a multi handle so that the
// read time-out can be kept to the millisecond.
class Transfer {
public:
    // The transfer holds references into the attempt, so request, sink, progress function and
    // response must outlive it. A null sink or progress pointer is bound to an empty static
    // function, which leaves the callbacks a single test for "none given".
    explicit Transfer(Attempt& attempt)
        : m_attempt(attempt), m_request(*attempt.request), m_sink(attempt.sink ? *attempt.sink : kNoSink),
          m_progress(attempt.progress ? *attempt.progress : kNoProgress), m_response(*attempt.response),
          m_head(attempt.head)
    {
    }

    void Run()
    {
        // Perform passes the same response to every retry, so whatever the last attempt left is
        // wiped first.
        m_response = HttpResponse {};
        CURL* easy = curl_easy_init();
        if (!easy) {
            Fail(HttpError::Other, "cannot create a transfer");
            return;
        }
        curl_slist* headers = nullptr;
        if (Setup(easy, headers))
            Drive(easy);
        // libcurl keeps a pointer to the header list, not a copy, so the list is freed only after
        // Drive. This also frees what a refused Setup had already appended.
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        m_attempt.connected = m_connected;
    }

private:
    void Fail(HttpError error, std::string text)
    {
        m_response.error = error;
        m_response.errorText = std::move(text);
    }

    bool Setup(CURL* easy, curl_slist*& headers)
    {
        const HttpRequest& r = m_request;
        if (!IsToken(r.method) || HasLineBreak(r.url) || r.url.empty()) {
            Fail(HttpError::InvalidRequest, "bad method or address");
            return false;
        }
        for (const HttpHeader& h : r.headers) {
            // A line break would end the header line early and start another one, and a colon in
            // the name would move the split between name and value.
            if (h.name.empty() || HasLineBreak(h.name) || HasLineBreak(h.value) || h.name.find(':') != std::string::npos) {
                Fail(HttpError::InvalidRequest, "bad header " + h.name);
                return false;
            }
            headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
        }
        // Bodies go out at once; a server that does not know "100-continue" would stall them.
        headers = curl_slist_append(headers, "Expect:");

        // The buffer is a member because libcurl may write to it for as long as the easy handle
        // lives, which is until the end of Run.
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are held to the same two schemes, so an answer cannot lead the transfer to a
        // file or ftp address.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for its time-outs; they act on the whole process and do
        // not mix with requests on several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        if (!r.userAgent.empty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, r.userAgent.c_str());

        if (r.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            // The custom request replaces just the verb. A PUT with a body is thus set up as a
            // POST that says PUT, while a DELETE without one stays a plain request with no body.
            if (r.method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            if (r.method == "POST" || !r.body.empty()) {
                // The explicit size lets a body contain zero bytes, where libcurl would otherwise
                // measure it as a C string. The data is not copied, so the request's body must
                // stay unchanged until the transfer ends.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            }
        }

        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        return true;
    }

    // Alternates between letting libcurl work and waiting for its sockets, checking the silence
    // since the last activity in between. The callbacks run inside curl_multi_perform on this same
    // thread, so the members they share with the loop need no lock.
    void Drive(CURL* easy)
    {
        CURLM* multi = curl_multi_init();
        if (!multi) {
            Fail(HttpError::Other, "cannot create a transfer");
            return;
        }
        curl_multi_add_handle(multi, easy);
        m_start = Clock::now();
        const auto readTimeout = m_request.readTimeout;
        CURLcode code = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            // Nothing running means the transfer has ended, well or badly; which of the two is
            // told only by the message queue.
            if (running == 0) {
                int queued = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                        code = msg->data.result;
                done = true;
                break;
            }
            int waitMs = 100;
            // Until OnConnected has run, m_lastActivity holds no real time, and the connect
            // time-out governs instead.
            if (readTimeout.count() > 0 && m_connected) {
                auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastActivity);
                if (silent >= readTimeout) {
                    m_readTimedOut = true;
                    break;
                }
                // Sleeps no longer than the silence still allowed, and 100 ms at most. With a read
                // time-out of 250 ms and 180 ms of silence the wait is 70 ms; with no silence yet,
                // 250 is cut to 100.
                waitMs = static_cast<int>(std::clamp<int64_t>((readTimeout - silent).count(), 1, 100));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        long status = 0;
        // Asked for even after a failure, so an answer that broke off midway still reports its
        // status. It must come before Run cleans up the easy handle.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status > 0)
            m_response.status = static_cast<int>(status);
        // The easy handle has to leave the multi handle before either is cleaned up.
        curl_multi_remove_handle(multi, easy);
        curl_multi_cleanup(multi);

        // The loop gave up by itself here and code is still CURLE_OK, so the flag has to be tested
        // before the code.
        if (m_readTimedOut)
            Fail(HttpError::ReadTimeout, "no data for " + std::to_string(readTimeout.count()) + " ms");
        else if (code != CURLE_OK)
            Fail(MapError(code), m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));
    }

    HttpError MapError(CURLcode code) const
    {
        // The flags go first: a callback that stops the transfer reaches this point as a general
        // write or abort code, which cannot tell a cancel from a file failure.
        if (m_cancelled)
            return HttpError::Cancelled;
        if (m_attempt.fileFailed)
            return HttpError::File;
        switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return HttpError::InvalidRequest;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::Resolve;
        case CURLE_COULDNT_CONNECT:
            return HttpError::Connect;
        // libcurl has one code for both time-outs. With a total of 5000 ms and a connect limit of
        // 30000 ms, a host that never answers ends at 5000 as Timeout; with no total it ends at
        // 30000 as ConnectTimeout, which Perform may retry.
        case CURLE_OPERATION_TIMEDOUT: {
            auto total = m_request.totalTimeout;
            bool totalRanOut = total.count() > 0 && Clock::now() - m_start >= total;
            return (m_connected || totalRanOut) ? HttpError::Timeout : HttpError::ConnectTimeout;
        }
        case CURLE_SEND_ERROR:
            return HttpError::Send;
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpError::Receive;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::Cancelled;
        default:
            return HttpError::Other;
        }
    }

    void Touch() { m_lastActivity = Clock::now(); }

    // libcurl calls this once the connection stands, TLS handshake included, and before it sends
    // the request. From here on the read time-out counts, and Perform no longer retries.
    static int OnConnected(void* self, char*, char*, int, int)
    {
        auto* t = static_cast<Transfer*>(self);
        t->m_connected = true;
        t->Touch();
        return CURL_PREREQFUNC_OK;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        size_t n = size * count;
        t->Touch();
        std::string_view line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line: headers of an interim or redirected answer are dropped.
            t->m_response.headers.clear();
            // Takes the three characters after the first space: "HTTP/1.1 404 Not Found" and
            // "HTTP/2 404" both give 404. A line without a space gives 0.
            size_t sp = line.find(' ');
            t->m_status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            t->m_response.headers.push_back(
                {std::string(TrimSpace(line.substr(0, colon))), std::string(TrimSpace(line.substr(colon + 1)))});
        }
        // Any other count would make libcurl abort the transfer, so lines that are neither a
        // status nor a header, such as the blank one, are accepted too.
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        size_t n = size * count;
        t->Touch();
        if (!t->m_sink) {
            t->m_response.body.append(data, n);
            return n;
        }
        // Waiting for the first piece of body means the final answer's headers are in place. The
        // head function is reached only when there is a sink, as the branch above returns first.
        if (t->m_head && !t->m_headSeen) {
            t->m_headSeen = true;
            if (!(*t->m_head)(t->m_status, t->m_response.headers)) {
                t->m_cancelled = true;
                return 0;
            }
        }
        if (!t->m_sink(data, n, t->m_status)) {
            // A sink returns false both for a cancel and for a failed write; Download sets
            // fileFailed for the latter, and MapError would report Cancelled if both flags were
            // set.
            if (!t->m_attempt.fileFailed)
                t->m_cancelled = true;
            return 0;
        }
        return n;
    }

    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
    {
        auto* t = static_cast<Transfer*>(self);
        // libcurl also calls this while nothing moves, so only changed counters count as activity;
        // otherwise the read time-out could never run out.
        if (dlnow != t->m_lastDown || ulnow != t->m_lastUp) {
            t->m_lastDown = dlnow;
            t->m_lastUp = ulnow;
            t->Touch();
        }
        if (t->m_progress && !t->m_progress(static_cast<uint64_t>(dlnow), static_cast<uint64_t>(dltotal))) {
            t->m_cancelled = true;
            return 1;
        }
        return 0;
    }

    static inline const StatusSink kNoSink {};
    static inline const ProgressFn kNoProgress {};

    Attempt& m_attempt;
    const HttpRequest& m_request;
    const StatusSink& m_sink;
    const ProgressFn& m_progress;
    HttpResponse& m_response;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    Clock::time_point m_start {};
    Clock::time_point m_lastActivity {};
    curl_off_t m_lastDown = 0;
    curl_off_t m_lastUp = 0;
    // The status as the callbacks need it during the transfer; m_response.status is filled only
    // after the loop in Drive.
    int m_status = 0;
    bool m_connected = false;
    bool m_readTimedOut = false;
    bool m_cancelled = false;
    const HeadFn* m_head = nullptr;
    bool m_headSeen = false;
};

} // namespace

} // namespace vl::net::detail

// C linkage and default visibility keep the symbol findable by its plain name when the plug-in is
// loaded. Failures come back through the attempt's response.
extern "C" __attribute__((visibility("default"))) void vl_net_run_attempt(vl::net::detail::Attempt& attempt)
{
    vl::net::detail::GlobalInit();
    vl::net::detail::Transfer(attempt).Run();
}
