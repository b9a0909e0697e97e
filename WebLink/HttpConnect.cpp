#include "HttpConnect.h"

#include "VLLogClient.h"
#include "net/http.h"
#include "win/codepage.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace weblink {

namespace {

std::mutex g_settingsLock;
HttpConnect::Settings g_settings;

// The body as the system reads it: in reads of at most 1023 bytes, each piece ending at its
// first zero byte, appended to one narrow text that is decoded only when complete (so a
// character split between two reads comes out whole).
class AnswerPieces {
public:
    static constexpr size_t kPiece = 1023;

    void Feed(const char* data, size_t size)
    {
        while (size > 0) {
            size_t take = std::min(size, kPiece - m_piece.size());
            m_piece.append(data, take);
            data += take;
            size -= take;
            if (m_piece.size() == kPiece)
                Flush();
        }
    }
    std::string Take()
    {
        Flush();
        return std::move(m_text);
    }

private:
    void Flush()
    {
        m_text.append(m_piece.data(), strnlen(m_piece.data(), m_piece.size()));
        m_piece.clear();
    }
    std::string m_piece;
    std::string m_text;
};

// A host that would change the meaning of the address ("a@b", "a/b") is refused.
bool UsableHost(const std::wstring& host)
{
    if (host.empty())
        return false;
    for (wchar_t c : host)
        if (c <= L' ' || c == 0x7F || std::wcschr(L"/\\?#@", c))
            return false;
    return true;
}

std::string Address(const std::wstring& host, USHORT port, const std::wstring& path)
{
    std::string h = vl::WideToUtf8(host);
    if (h.find(':') != std::string::npos && h.front() != '[')
        h = "[" + h + "]";
    return "http://" + h + ":" + std::to_string(port) + vl::WideToUtf8(path);
}

struct FailurePoints {
    const wchar_t* name;
    int sendFailed;
    int status;
    int exception;
};

bool Exchange(const FailurePoints& fp, const std::wstring& host, USHORT port, const std::wstring& path,
    const std::wstring* body, std::wstring& answer)
{
    if (!UsableHost(host)) {
        VLWriteLog(L"func %s deal failed at %d", fp.name, fp.exception);
        return false;
    }
    HttpConnect::Settings settings = HttpConnect::GetSettings();
    vl::net::HttpRequest request;
    request.method = body ? "POST" : "GET";
    request.url = Address(host, port, path);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "*/*"}};
    if (body)
        request.body = vl::WideToUtf8(*body);
    request.connectTimeout = settings.connectTimeout;
    request.connectRetries = settings.connectRetries;
    request.readTimeout = settings.readTimeout;
    request.followRedirects = true;
    request.userAgent = program_invocation_short_name;

    AnswerPieces pieces;
    vl::net::HttpResponse response = vl::net::Send(request, [&pieces](const char* data, size_t size) {
        pieces.Feed(data, size);
        return true;
    });
    if (!response.Completed()) {
        // Nothing came back: the request did not get through. Anything later, or an
        // address that could not be used, counts as the exception of the exchange.
        bool unsent = response.status == 0 && response.error != vl::net::HttpError::InvalidRequest;
        VLWriteLog(L"func %s deal failed at %d", fp.name, unsent ? fp.sendFailed : fp.exception);
        return false;
    }
    if (response.status != 200) {
        VLWriteLog(L"func %s deal failed at %d", fp.name, fp.status);
        return false;
    }
    answer = vl::Utf8ToWide(pieces.Take());
    return true;
}

} // namespace

HttpConnect::Settings HttpConnect::GetSettings()
{
    std::lock_guard lock(g_settingsLock);
    return g_settings;
}

void HttpConnect::SetSettings(const Settings& settings)
{
    std::lock_guard lock(g_settingsLock);
    g_settings = settings;
}

bool HttpConnect::HttpGetMsg(const std::wstring& host, USHORT port, const std::wstring& path, std::wstring& answer)
{
    static const FailurePoints fp {L"HttpConnect::HttpGetMsg", 37, 48, 75};
    VLWriteLog(L"enter func %s, url = %s", fp.name, path.c_str());
    return Exchange(fp, host, port, path, nullptr, answer);
}

bool HttpConnect::HttpPostMsg(const std::wstring& host, USHORT port, const std::wstring& path,
    const std::wstring& body, std::wstring& answer)
{
    static const FailurePoints fp {L"HttpConnect::HttpPostMsg", 107, 118, 145};
    VLWriteLog(L"enter func %s, url = %s, urlparam = ", fp.name, path.c_str());
    VLWriteLongLog(fp.name, body.c_str());
    return Exchange(fp, host, port, path, &body, answer);
}

std::wstring HttpConnect::UrlEncode(const std::wstring& text)
{
    // Every byte, letters and digits included: the service decodes the values this way.
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : vl::WideToUtf8(text)) {
        encoded += '%';
        encoded += hex[c >> 4];
        encoded += hex[c & 0x0F];
    }
    return std::wstring(encoded.begin(), encoded.end());
}

std::wstring HttpConnect::EncodeValue(const std::wstring& text, bool keepSpaces)
{
    std::string encoded = vl::net::PercentEncode(vl::WideToUtf8(text), keepSpaces ? "-._~:,/ " : "-._~:,/");
    return std::wstring(encoded.begin(), encoded.end());
}

} // namespace weblink
