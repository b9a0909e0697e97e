// The web client's transport: one GET or form POST per call on a connection of its own,
// the answer body as a wide string when the server answered 200, and the text conversions
// applied to what goes out and comes back.
#pragma once

#include "win/types.h"

#include <chrono>
#include <string>

namespace weblink {

class HttpConnect {
public:
    // Process-wide; every request reads them when it starts.
    struct Settings {
        std::chrono::milliseconds connectTimeout {5000};
        int connectRetries = 1;
        // Longest silence of a connected server before the request is given up.
        std::chrono::milliseconds readTimeout {30000};
    };
    static Settings GetSettings();
    static void SetSettings(const Settings& settings);

    // True and the answer when the server answered 200; false (answer untouched) otherwise.
    // `path` includes the query text.
    static bool HttpGetMsg(const std::wstring& host, USHORT port, const std::wstring& path, std::wstring& answer);
    // The same for a POST whose form body is `body`, sent as UTF-8.
    static bool HttpPostMsg(const std::wstring& host, USHORT port, const std::wstring& path,
        const std::wstring& body, std::wstring& answer);

    // Every UTF-8 byte of the text as "%" and two upper-case hexadecimal digits.
    static std::wstring UrlEncode(const std::wstring& text);
    // Characters that would end or split a query or form value ("&", "=", "#", "+", "%",
    // control characters, non-ASCII; spaces too unless `keepSpaces`) as "%XX"; ids, digits
    // and date-times go out unchanged.
    static std::wstring EncodeValue(const std::wstring& text, bool keepSpaces);
};

} // namespace weblink
