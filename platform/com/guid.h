// GUIDs, interface ids and their text form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
#pragma once

#include "win/types.h"

#include <cstring>
#include <optional>
#include <string>

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    constexpr bool operator==(const GUID& o) const
    {
        if (Data1 != o.Data1 || Data2 != o.Data2 || Data3 != o.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (Data4[i] != o.Data4[i])
                return false;
        return true;
    }
    // Orders by Data1, Data2, Data3 and then Data4 byte by byte; equal ids compare false both
    // ways, as the keys of a std::map must.
    constexpr bool operator<(const GUID& o) const
    {
        if (Data1 != o.Data1)
            return Data1 < o.Data1;
        if (Data2 != o.Data2)
            return Data2 < o.Data2;
        if (Data3 != o.Data3)
            return Data3 < o.Data3;
        for (int i = 0; i < 8; ++i)
            if (Data4[i] != o.Data4[i])
                return Data4[i] < o.Data4[i];
        return false;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace vl::com {

namespace detail {
// -1 marks a character that is not a hex digit; 'c' and 'C' both give 12.
constexpr int HexDigit(char c)
{
    return (c >= '0' && c <= '9') ? c - '0'
        : (c >= 'a' && c <= 'f')  ? c - 'a' + 10
        : (c >= 'A' && c <= 'F')  ? c - 'A' + 10
                                  : -1;
}
// Reads n digits, most significant first: "1a" gives 1, then 1 * 16 + 10 = 26. A bad digit counts
// as 0 and clears ok, which is never set back to true, so one flag can serve several fields. The
// caller must guarantee n readable characters.
constexpr uint64_t HexField(const char* s, int n, bool& ok)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = HexDigit(s[i]);
        if (d < 0)
            ok = false;
        v = (v << 4) | uint64_t(d < 0 ? 0 : d);
    }
    return v;
}
} // namespace detail

// Parses "{8-4-4-4-12}" (braces optional). Compile-time when given a literal.
constexpr std::optional<GUID> ParseGuid(const char* s, size_t len)
{
    // 38 characters means braces; stepping past the first leaves the same 36 (32 digits and 4
    // hyphens) as the bare form.
    if (len == 38) {
        if (s[0] != '{' || s[37] != '}')
            return std::nullopt;
        ++s;
        len = 36;
    }
    if (len != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    bool ok = true;
    GUID g;
    g.Data1 = uint32_t(detail::HexField(s, 8, ok));
    g.Data2 = uint16_t(detail::HexField(s + 9, 4, ok));
    g.Data3 = uint16_t(detail::HexField(s + 14, 4, ok));
    // The fourth group fills Data4[0] and [1]; the last group, from offset 24, fills [2] to [7],
    // its final pair at offsets 34 and 35.
    g.Data4[0] = uint8_t(detail::HexField(s + 19, 2, ok));
    g.Data4[1] = uint8_t(detail::HexField(s + 21, 2, ok));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = uint8_t(detail::HexField(s + 24 + 2 * i, 2, ok));
    if (!ok)
        return std::nullopt;
    return g;
}

template <size_t N>
consteval GUID MakeGuid(const char (&s)[N])
{
    // N counts the literal's terminator, hence N - 1. Reaching the throw during constant
    // evaluation is a compile error, so a malformed literal does not build.
    auto g = ParseGuid(s, N - 1);
    if (!g)
        throw "malformed GUID literal";
    return *g;
}

// "{41393B3D-CE9B-4D14-BD3F-DEF2C8B96415}": upper-case hex, braces, as the registry keeps it.
std::wstring GuidToString(const GUID& g);
std::optional<GUID> GuidFromString(const std::wstring& s);

// The id an interface type declares with VL_DEFINE_IID.
template <class T>
struct InterfaceId;

} // namespace vl::com

// Declares the IID of interface type I (at namespace scope, outside any namespace).
#define VL_DEFINE_IID(I, str)                                         \
    template <>                                                       \
    struct vl::com::InterfaceId<I> {                                  \
        static constexpr GUID value = ::vl::com::MakeGuid(str);       \
    }

// Drops a pointer and const before the lookup, so IMine, IMine* and const IMine* give the same id.
#define __uuidof(I) (::vl::com::InterfaceId<std::remove_cv_t<std::remove_pointer_t<I>>>::value)

// A named CLSID/LIBID constant: VL_DEFINE_GUID(CLSID_LogFile, "{...}");
#define VL_DEFINE_GUID(name, str) inline constexpr GUID name = ::vl::com::MakeGuid(str)

inline constexpr GUID GUID_NULL {};
inline constexpr GUID IID_NULL {};
inline constexpr GUID CLSID_NULL {};

#include <type_traits>
