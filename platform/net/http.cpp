/*
 * Turns the client's calls into attempts that a plug-in loaded at run time carries out. The Send
 * variants and Download all go through Perform, which repeats an attempt only while no connection
 * was made. Download splits the body by status: a 2xx answer goes to a temporary file that is
 * renamed over the target at the end, other answers into the response. The loaded entry and its
 * error text are the only state kept between calls.
 */
#include "net/http.h"
#include "net/http_attempt.h"
#include "win/layer_plugin.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::net {

namespace {

using detail::Attempt;
using detail::StatusSink;

// The transfer plug-in's entry, loaded by the first request of the process.
detail::RunAttemptFn RunAttempt(std::string& error)
{
    static std::string loadError;
    // Initialised once, even with several threads arriving together, and loadError is written only
    // during that step. A failed load is remembered too: later calls get the same null and the
    // same text without another try.
    static const auto run = reinterpret_cast<detail::RunAttemptFn>(
        vl::LayerPluginSymbol(detail::kTransferPlugin, detail::kRunAttempt, &loadError));
    error = loadError;
    return run;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

HttpResponse Perform(const HttpRequest& request, const StatusSink& sink, const ProgressFn& progress,
    const std::function<void()>& beforeAttempt = {}, Attempt** current = nullptr, const HeadFn* head = nullptr)
{
    HttpResponse response;
    std::string error;
    const detail::RunAttemptFn run = RunAttempt(error);
    if (!run) {
        response.error = HttpError::Other;
        response.errorText = "no HTTP transfers: " + error;
        return response;
    }
    // connectRetries counts the further attempts: 2 allows three in all, and a negative value
    // still allows one.
    for (int attempt = 0; attempt <= std::max(0, request.connectRetries); ++attempt) {
        if (beforeAttempt)
            beforeAttempt();
        Attempt one;
        one.request = &request;
        one.sink = &sink;
        one.progress = &progress;
        one.head = head;
        one.response = &response;
        // Lets Download's sink mark the running attempt as a file failure. The pointer is valid
        // only during run, since the attempt is local to this pass.
        if (current)
            *current = &one;
        run(one);
        if (current)
            *current = nullptr;
        bool connectFailed = response.error == HttpError::Connect || response.error == HttpError::ConnectTimeout
            || response.error == HttpError::Resolve;
        // A connect failure after a connection was made, as when a redirect leads to a dead host,
        // is not retried: a server has already been sent the request.
        if (!connectFailed || one.connected)
            break;
    }
    return response;
}

} // namespace

std::string_view ErrorName(HttpError error)
{
    switch (error) {
    case HttpError::None: return "none";
    case HttpError::InvalidRequest: return "invalid request";
    case HttpError::Resolve: return "host not found";
    case HttpError::Connect: return "cannot connect";
    case HttpError::ConnectTimeout: return "connect timed out";
    case HttpError::Timeout: return "timed out";
    case HttpError::ReadTimeout: return "read timed out";
    case HttpError::Send: return "send failed";
    case HttpError::Receive: return "receive failed";
    case HttpError::Cancelled: return "cancelled";
    case HttpError::File: return "file error";
    case HttpError::Other: return "failed";
    }
    return "failed";
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const
{
    for (const HttpHeader& h : headers)
        if (EqualNoCase(h.name, name))
            return h.value;
    return std::nullopt;
}

HttpResponse Send(const HttpRequest& request)
{
    return Perform(request, {}, {});
}

HttpResponse Send(const HttpRequest& request, const BodySink& sink, const ProgressFn& progress)
{
    StatusSink s;
    // An empty sink must stay empty rather than be wrapped, for that is how the transfer knows to
    // keep the body in the response.
    if (sink)
        s = [&sink](const char* data, size_t size, int) { return sink(data, size); };
    return Perform(request, s, progress);
}

HttpResponse Download(const HttpRequest& request, const std::string& path, const ProgressFn& progress)
{
    std::string tempPath;
    FILE* file = nullptr;
    std::string errorBody;
    Attempt* current = nullptr;

    // May be called at any time and more than once, as it clears what it released. Perform also
    // runs it before each attempt, so no attempt appends to the file of an earlier one.
    auto discard = [&] {
        if (file)
            std::fclose(file);
        file = nullptr;
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
    };
    auto openTemp = [&]() -> bool {
        // The temporary file lies in the target's own directory because rename replaces a file in
        // one step only within one file system.
        std::string pattern = path + ".XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return false;
        ::fchmod(fd, 0644);
        // Noted before fdopen, so that discard removes the file even if fdopen fails.
        tempPath = pattern;
        file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            return false;
        }
        return true;
    };

    StatusSink sink = [&](const char* data, size_t size, int status) {
        if (status < 200 || status >= 300) {
            errorBody.append(data, size);
            return true;
        }
        // Opened with the first 2xx piece, so a refused connection or a 404 never creates a file.
        if (!file && !openTemp()) {
            current->fileFailed = true;
            return false;
        }
        if (std::fwrite(data, 1, size, file) != size) {
            current->fileFailed = true;
            return false;
        }
        return true;
    };

    HttpResponse response = Perform(request, sink, progress, discard, &current);
    response.body = std::move(errorBody);
    if (!response.Ok()) {
        if (response.error == HttpError::File && response.errorText.empty())
            response.errorText = std::strerror(errno);
        discard();
        return response;
    }
    bool written = false;
    // A 2xx answer without a body never reached the sink, so its empty file is made here.
    if (file || openTemp()) {
        // The data is forced to disk before the rename, so a crash cannot leave the target's name
        // on unwritten content. In the next line fclose stands first so that the file is closed
        // even when flushing failed.
        written = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        written = std::fclose(file) == 0 && written;
        file = nullptr;
    }
    if (!written || std::rename(tempPath.c_str(), path.c_str()) != 0) {
        response.error = HttpError::File;
        response.errorText = "cannot write " + path + ": " + std::strerror(errno);
        discard();
        return response;
    }
    return response;
}

// Letters and digits stay, along with the characters in keep; the other bytes are encoded one by
// one. A space (0x20) becomes "%20", "/" becomes "%2F" unless kept, and a two-byte UTF-8 character
// gives two groups. A zero byte is encoded whatever keep holds.
std::string PercentEncode(std::string_view text, std::string_view keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || (c != 0 && keep.find(ch) != std::string_view::npos);
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

HttpResponse Send(const HttpRequest& request, const HeadFn& head, const BodySink& sink, const ProgressFn& progress)
{
    // Always a real sink, even when the caller gave none: without one the transfer would gather
    // the body and never call head.
    StatusSink s = [&sink](const char* data, size_t size, int) { return sink ? sink(data, size) : true; };
    return Perform(request, s, progress, {}, nullptr, head ? &head : nullptr);
}

} // namespace vl::net
