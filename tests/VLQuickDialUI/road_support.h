// What the quick-dial road tests ask of the doubles: a call-control script played on the
// access double, and a field read from a form body the web double recorded.
#pragma once

#include "common/double_process.h"

#include <string>

namespace qdtest {

inline bool Play(vldemo::Control& control, const std::string& steps)
{
    bool ok = false;
    control.Ask(R"({"cmd":"xrc_run","timeout_ms":10000,"steps":)" + steps + "}", ok);
    return ok;
}

// A field of a form body, its %XX escapes and '+' decoded; "<none>" when it is absent.
inline std::string Field(const std::string& body, const std::string& name)
{
    auto at = body.find(name + "=");
    if (at == std::string::npos)
        return "<none>";
    at += name.size() + 1;
    std::string raw = body.substr(at, body.find('&', at) - at), text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            text += char(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += raw[i] == '+' ? ' ' : raw[i];
        }
    }
    return text;
}

} // namespace qdtest
