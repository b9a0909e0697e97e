#include "win/format.h"

#include "win/codepage.h"
#include "win/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string_view>
#include <type_traits>

namespace {

enum class Length { None, hh, h, l, ll, L, I64, I32, I, z, j, t, w };

struct Shape {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
};

// One conversion of numbers through the C library, with the shape rewritten for it.
template <typename Value>
std::string CFormat(const Shape& shape, const char* lengthModifier, char conversion, Value value)
{
    std::string f = "%" + shape.flags;
    if (shape.width >= 0)
        f += std::to_string(shape.width);
    if (shape.precision >= 0)
        f += "." + std::to_string(shape.precision);
    f += lengthModifier;
    f += conversion;
    int n = std::snprintf(nullptr, 0, f.c_str(), value);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), f.c_str(), value);
    text.resize(static_cast<size_t>(n));
    return text;
}

int64_t SignedArg(Length length, va_list* ap)
{
    switch (length) {
    case Length::hh:
        return static_cast<signed char>(va_arg(*ap, int));
    case Length::h:
        return static_cast<short>(va_arg(*ap, int));
    case Length::ll:
    case Length::L:
    case Length::I64:
        return va_arg(*ap, long long);
    case Length::I:
    case Length::t:
        return va_arg(*ap, ptrdiff_t);
    case Length::z:
        return static_cast<int64_t>(va_arg(*ap, size_t));
    case Length::j:
        return va_arg(*ap, intmax_t);
    default:
        // Windows' long is 32-bit, so %ld takes a LONG.
        return va_arg(*ap, int);
    }
}

uint64_t UnsignedArg(Length length, va_list* ap)
{
    switch (length) {
    case Length::hh:
        return static_cast<unsigned char>(va_arg(*ap, unsigned));
    case Length::h:
        return static_cast<unsigned short>(va_arg(*ap, unsigned));
    case Length::ll:
    case Length::L:
    case Length::I64:
        return va_arg(*ap, unsigned long long);
    case Length::I:
    case Length::z:
        return va_arg(*ap, size_t);
    case Length::t:
        return static_cast<uint64_t>(va_arg(*ap, ptrdiff_t));
    case Length::j:
        return va_arg(*ap, uintmax_t);
    default:
        return va_arg(*ap, unsigned);
    }
}

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, const std::string& text)
{
    if constexpr (std::is_same_v<Ch, wchar_t>)
        out += vl::Utf8ToWide(text);
    else
        out += text;
}

// Text in the result's own kind: wide for FormatW, UTF-8 for FormatA.
template <typename Ch>
std::basic_string<Ch> FromNarrow(std::string_view s)
{
    if constexpr (std::is_same_v<Ch, wchar_t>)
        return vl::Utf8ToWide(s);
    else
        return std::string(s);
}

template <typename Ch>
std::basic_string<Ch> FromWide(std::wstring_view s)
{
    if constexpr (std::is_same_v<Ch, wchar_t>)
        return std::wstring(s);
    else
        return vl::WideToUtf8(s);
}

// Precision cuts, width pads; a narrow result is not cut inside a UTF-8 sequence.
template <typename Ch>
void AppendPadded(std::basic_string<Ch>& out, std::basic_string<Ch> text, const Shape& shape, bool applyPrecision)
{
    if (applyPrecision && shape.precision >= 0 && text.size() > static_cast<size_t>(shape.precision)) {
        size_t cut = static_cast<size_t>(shape.precision);
        if constexpr (std::is_same_v<Ch, char>)
            cut = vl::Utf8CutLength(text, cut);
        text.resize(cut);
    }
    const bool left = shape.flags.find('-') != std::string::npos;
    // Like the Windows runtime, the 0 flag pads strings and characters with zeros.
    const Ch fill = (!left && shape.flags.find('0') != std::string::npos) ? Ch('0') : Ch(' ');
    size_t pad = shape.width > 0 && text.size() < static_cast<size_t>(shape.width) ? shape.width - text.size() : 0;
    if (left) {
        out += text;
        out.append(pad, Ch(' '));
    } else {
        out.append(pad, fill);
        out += text;
    }
}

template <typename Ch>
std::basic_string<Ch> Format(const Ch* fmt, va_list args)
{
    constexpr bool wideResult = std::is_same_v<Ch, wchar_t>;
    std::basic_string<Ch> out;
    if (!fmt)
        return out;
    va_list ap;
    va_copy(ap, args);

    const Ch* p = fmt;
    while (*p) {
        if (*p != Ch('%')) {
            out += *p++;
            continue;
        }
        const Ch* start = p++;
        if (*p == Ch('%')) {
            out += Ch('%');
            ++p;
            continue;
        }
        Shape shape;
        while (*p == Ch('-') || *p == Ch('+') || *p == Ch(' ') || *p == Ch('#') || *p == Ch('0'))
            shape.flags += static_cast<char>(*p++);
        if (*p == Ch('*')) {
            int w = va_arg(ap, int);
            if (w < 0) {
                shape.flags += '-';
                w = -w;
            }
            shape.width = w;
            ++p;
        } else if (*p >= Ch('0') && *p <= Ch('9')) {
            shape.width = 0;
            while (*p >= Ch('0') && *p <= Ch('9'))
                shape.width = shape.width * 10 + (*p++ - Ch('0'));
        }
        if (*p == Ch('.')) {
            ++p;
            shape.precision = 0;
            if (*p == Ch('*')) {
                int prec = va_arg(ap, int);
                shape.precision = prec < 0 ? -1 : prec;
                ++p;
            } else {
                while (*p >= Ch('0') && *p <= Ch('9'))
                    shape.precision = shape.precision * 10 + (*p++ - Ch('0'));
            }
        }
        if (p[0] == Ch('h') && p[1] == Ch('h')) {
            shape.length = Length::hh, p += 2;
        } else if (p[0] == Ch('l') && p[1] == Ch('l')) {
            shape.length = Length::ll, p += 2;
        } else if (p[0] == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) {
            shape.length = Length::I64, p += 3;
        } else if (p[0] == Ch('I') && p[1] == Ch('3') && p[2] == Ch('2')) {
            shape.length = Length::I32, p += 3;
        } else if (*p == Ch('h')) {
            shape.length = Length::h, ++p;
        } else if (*p == Ch('l')) {
            shape.length = Length::l, ++p;
        } else if (*p == Ch('L')) {
            shape.length = Length::L, ++p;
        } else if (*p == Ch('q')) {
            shape.length = Length::ll, ++p;
        } else if (*p == Ch('I')) {
            shape.length = Length::I, ++p;
        } else if (*p == Ch('z')) {
            shape.length = Length::z, ++p;
        } else if (*p == Ch('j')) {
            shape.length = Length::j, ++p;
        } else if (*p == Ch('t')) {
            shape.length = Length::t, ++p;
        } else if (*p == Ch('w')) {
            shape.length = Length::w, ++p;
        }

        const Ch conv = *p;
        if (conv == Ch('\0')) {
            out.append(start, p);
            break;
        }
        ++p;
        switch (conv) {
        case Ch('d'):
        case Ch('i'):
            AppendAscii(out, CFormat(shape, "ll", 'd', static_cast<long long>(SignedArg(shape.length, &ap))));
            break;
        case Ch('u'):
        case Ch('o'):
        case Ch('x'):
        case Ch('X'):
            AppendAscii(out, CFormat(shape, "ll", static_cast<char>(conv),
                                     static_cast<unsigned long long>(UnsignedArg(shape.length, &ap))));
            break;
        case Ch('f'):
        case Ch('F'):
        case Ch('e'):
        case Ch('E'):
        case Ch('g'):
        case Ch('G'):
        case Ch('a'):
        case Ch('A'):
            if (shape.length == Length::L)
                AppendAscii(out, CFormat(shape, "L", static_cast<char>(conv), va_arg(ap, long double)));
            else
                AppendAscii(out, CFormat(shape, "", static_cast<char>(conv), va_arg(ap, double)));
            break;
        case Ch('p'): {
            Shape hex;
            hex.flags = "0";
            hex.width = static_cast<int>(2 * sizeof(void*));
            auto value = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            AppendAscii(out, CFormat(hex, "ll", 'X', static_cast<unsigned long long>(value)));
            break;
        }
        case Ch('c'):
        case Ch('C'): {
            // Which kind the character is depends on the result's kind, as on Windows.
            bool wide = shape.length == Length::l || shape.length == Length::w ||
                        (shape.length != Length::h && ((conv == Ch('c')) == wideResult));
            std::basic_string<Ch> text;
            if (wide) {
                wchar_t c = static_cast<wchar_t>(va_arg(ap, wint_t));
                text = FromWide<Ch>(std::wstring_view(&c, 1));
            } else {
                char c = static_cast<char>(va_arg(ap, int));
                text = FromNarrow<Ch>(std::string_view(&c, 1));
            }
            AppendPadded(out, std::move(text), shape, false);
            break;
        }
        case Ch('s'):
        case Ch('S'): {
            bool wide = shape.length == Length::l || shape.length == Length::w ||
                        (shape.length != Length::h && ((conv == Ch('s')) == wideResult));
            std::basic_string<Ch> text;
            if (wide) {
                auto s = va_arg(ap, const wchar_t*);
                text = s ? FromWide<Ch>(s) : FromNarrow<Ch>("(null)");
            } else {
                auto s = va_arg(ap, const char*);
                text = FromNarrow<Ch>(s ? s : "(null)");
            }
            AppendPadded(out, std::move(text), shape, true);
            break;
        }
        case Ch('n'):
            // Writing through an argument is a classic exploit; the Windows runtime refuses it too.
            (void)va_arg(ap, void*);
            break;
        default:
            out.append(start, p);
            break;
        }
    }
    va_end(ap);
    return out;
}

} // namespace

namespace vl {

std::wstring VFormatW(const wchar_t* fmt, va_list args)
{
    return Format<wchar_t>(fmt, args);
}

std::wstring FormatW(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring s = Format<wchar_t>(fmt, args);
    va_end(args);
    return s;
}

std::string VFormatA(const char* fmt, va_list args)
{
    return Format<char>(fmt, args);
}

std::string FormatA(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = Format<char>(fmt, args);
    va_end(args);
    return s;
}

} // namespace vl
