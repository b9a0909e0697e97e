// The level of the deliverables' log lines and the process's setting that drops lines below a
// level. Every line the log client and the day log write is of level 1 (information), as the
// system has always written them. VELMOR_LOG_LEVEL, read once when the process first logs,
// names the lowest level written: a number, or "off" for none. Unset, empty or unreadable,
// every line of level 1 and above is written. Below the level nothing is formatted: a line
// costs one comparison.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vllog {

inline constexpr int kInfo = 1;
inline constexpr int kOff = INT_MAX;

// The level from the setting's text (null: not set).
inline int ParseLevel(const char* text)
{
    if (!text || !*text)
        return kInfo;
    if (std::strcmp(text, "off") == 0)
        return kOff;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0)
        return kInfo;
    return value > INT_MAX ? kOff : int(value);
}

// Whether a line of `level` is written.
inline bool Writes(int level)
{
    static const int lowest = ParseLevel(std::getenv("VELMOR_LOG_LEVEL"));
    return level >= lowest;
}

} // namespace vllog
