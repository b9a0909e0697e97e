// MFC's string classes: CString (wide, the one every window uses) and CStringA (narrow,
// UTF-8 in memory). Value semantics over std::basic_string; Format goes through the
// layer's FormatW/FormatA so format strings keep their Windows meaning.
//
// Positions and counts are in characters. Out-of-range arguments are clamped the way
// MFC clamps them (Mid with a start past the end gives an empty string, a negative count
// is taken as zero), never undefined.
#pragma once

#include "win/types.h"

#include <cstdarg>
#include <string>
#include <string_view>

using BSTR = wchar_t*;

namespace vl::mfc {

// Holds a character string of one width and gives it value semantics, converting from the other
// width through Convert on construction and assignment. Nearly all operations go straight to the
// wrapped m_s, with pointers checked for null and positions clamped before they reach it. Code
// that writes directly into the text calls GetBuffer or GetBufferSetLength first, then
// ReleaseBuffer to settle the length. Formatting and width conversion differ per character type,
// so they are declared as specializations below the class and the two instantiations are declared
// extern.
template <typename Ch>
class CStringT {
public:
    using XCHAR = Ch;
    using PXSTR = Ch*;
    using PCXSTR = const Ch*;
    using String = std::basic_string<Ch>;
    using View = std::basic_string_view<Ch>;
    // The other width, converted through UTF-8 when assigned.
    using YCHAR = std::conditional_t<std::is_same_v<Ch, wchar_t>, char, wchar_t>;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    CStringT(PCXSTR s) : m_s(s ? String(s) : String()) {}
    // Copies exactly length characters, so zeros inside the range are kept and the source needs no
    // terminator. A null pointer or a length of zero or less gives an empty string.
    CStringT(PCXSTR s, int length) : m_s(s && length > 0 ? String(s, size_t(length)) : String()) {}
    CStringT(const YCHAR* s) : m_s(Convert(s ? std::basic_string_view<YCHAR>(s) : std::basic_string_view<YCHAR>())) {}
    CStringT(const YCHAR* s, int length)
        : m_s(Convert(s && length > 0 ? std::basic_string_view<YCHAR>(s, size_t(length))
                                      : std::basic_string_view<YCHAR>()))
    {
    }
    CStringT(const CStringT<YCHAR>& other) : m_s(Convert(other.View_())) {}
    // Explicit, so a lone character does not silently become a string in overload resolution.
    // CStringT('x', 3) holds "xxx"; a repeat of zero or less gives an empty string.
    explicit CStringT(Ch ch, int repeat = 1) : m_s(repeat > 0 ? size_t(repeat) : 0, ch) {}
    CStringT(const String& s) : m_s(s) {}
    CStringT(String&& s) : m_s(std::move(s)) {}
    CStringT(View s) : m_s(s) {}

    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    CStringT& operator=(PCXSTR s)
    {
        m_s = s ? String(s) : String();
        return *this;
    }
    CStringT& operator=(const YCHAR* s) { return *this = CStringT(s); }
    CStringT& operator=(const CStringT<YCHAR>& s) { return *this = CStringT(s); }
    CStringT& operator=(Ch ch)
    {
        m_s.assign(1, ch);
        return *this;
    }
    CStringT& operator=(const String& s)
    {
        m_s = s;
        return *this;
    }

    // --- access ---
    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    PCXSTR GetString() const { return m_s.c_str(); }
    // The pointer refers to this object's own storage, so it stops being valid once the string is
    // changed or destroyed.
    operator PCXSTR() const { return m_s.c_str(); }
    // Outside the string this yields a zero character, also for i equal to the length, so loops
    // that run up to a terminator work.
    Ch GetAt(int i) const { return InRange(i) ? m_s[size_t(i)] : Ch(0); }
    void SetAt(int i, Ch ch)
    {
        if (InRange(i))
            m_s[size_t(i)] = ch;
    }
    // Returns by value, so s[i] cannot be assigned to; SetAt is the way to write one character.
    Ch operator[](int i) const { return GetAt(i); }
    const String& str() const { return m_s; }
    String& str() { return m_s; }
    View View_() const { return View(m_s); }

    // --- buffers ---
    // A writable buffer of at least minLength characters (plus the terminator). The
    // string's length is settled by ReleaseBuffer.
    PXSTR GetBuffer(int minLength = 0)
    {
        // The buffer only grows, and GetLength reports the grown size until ReleaseBuffer runs.
        // Added characters are zero: "abc" with minLength 10 becomes "abc" plus seven zeros, and
        // writing "hello" over it releases to length 5.
        if (minLength > int(m_s.size()))
            m_s.resize(size_t(minLength));
        return m_s.data();
    }
    PXSTR GetBufferSetLength(int length)
    {
        // Unlike GetBuffer this also shrinks, cutting off text beyond length.
        m_s.resize(length > 0 ? size_t(length) : 0);
        return m_s.data();
    }
    // newLength -1: up to the first terminator written into the buffer.
    void ReleaseBuffer(int newLength = -1)
    {
        // A buffer filled to its last character is still measured correctly, because c_str() has a
        // terminator just past the end where the scan stops.
        if (newLength < 0)
            newLength = int(std::char_traits<Ch>::length(m_s.c_str()));
        // Releasing can shorten the string but not lengthen it; a larger newLength is cut to the
        // size the buffer was given.
        if (newLength > int(m_s.size()))
            newLength = int(m_s.size());
        m_s.resize(size_t(newLength));
    }
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void Preallocate(int length)
    {
        if (length > 0)
            m_s.reserve(size_t(length));
    }
    void FreeExtra() { m_s.shrink_to_fit(); }
    void Truncate(int length)
    {
        // A length at or beyond the current one leaves the text alone, so no padding is ever
        // added.
        if (length >= 0 && length < int(m_s.size()))
            m_s.resize(size_t(length));
    }

    // --- appending ---
    CStringT& operator+=(const CStringT& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CStringT& operator+=(PCXSTR s)
    {
        if (s)
            m_s += s;
        return *this;
    }
    CStringT& operator+=(const YCHAR* s) { return *this += CStringT(s); }
    CStringT& operator+=(Ch ch)
    {
        m_s += ch;
        return *this;
    }
    void Append(PCXSTR s)
    {
        if (s)
            m_s += s;
    }
    void Append(PCXSTR s, int length)
    {
        if (s && length > 0)
            m_s.append(s, size_t(length));
    }
    void Append(const CStringT& s) { m_s += s.m_s; }
    void AppendChar(Ch ch) { m_s += ch; }

    // --- comparison ---
    int Compare(PCXSTR s) const { return Sign(View_().compare(View(s ? s : Empty_()))); }
    int CompareNoCase(PCXSTR s) const;
    // Collation here is the same as Compare: order by character value, with no locale rules.
    int Collate(PCXSTR s) const { return Compare(s); }
    int CollateNoCase(PCXSTR s) const { return CompareNoCase(s); }

    // --- extraction ---
    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const
    {
        // A negative start moves to zero but the count is kept, so Mid(-2, 3) on "abcdef" gives
        // "abc". A count reaching past the end is cut by substr.
        if (first < 0)
            first = 0;
        if (count < 0)
            count = 0;
        // substr throws when its position is past the end, so that case must return before the
        // call.
        if (first >= GetLength())
            return CStringT();
        return CStringT(m_s.substr(size_t(first), size_t(count)));
    }
    CStringT Left(int count) const { return count <= 0 ? CStringT() : CStringT(m_s.substr(0, size_t(count))); }
    CStringT Right(int count) const
    {
        if (count <= 0)
            return CStringT();
        // Without this return the subtraction below would wrap around for a count larger than the
        // length. For "report.txt" and 3 the copy starts at 10 - 3 = 7 and gives "txt".
        if (count >= GetLength())
            return *this;
        return CStringT(m_s.substr(m_s.size() - size_t(count)));
    }
    // The leading run of characters that are (are not) in the set.
    CStringT SpanIncluding(PCXSTR set) const
    {
        // n is the length of the leading run; npos means the whole string consists of characters
        // from the set. A null set matches nothing and gives an empty result.
        size_t n = set ? m_s.find_first_not_of(set) : 0;
        return Left(n == String::npos ? GetLength() : int(n));
    }
    CStringT SpanExcluding(PCXSTR set) const
    {
        // With a null set there is nothing to stop at, so the whole string comes back, the reverse
        // of SpanIncluding.
        size_t n = set ? m_s.find_first_of(set) : String::npos;
        return Left(n == String::npos ? GetLength() : int(n));
    }

    // --- searching; -1 when absent ---
    int Find(Ch ch, int start = 0) const { return FindAt(m_s.find(ch, StartPos(start)), start); }
    int Find(PCXSTR sub, int start = 0) const
    {
        if (!sub)
            return -1;
        return FindAt(m_s.find(sub, StartPos(start)), start);
    }
    int ReverseFind(Ch ch) const { return Pos(m_s.rfind(ch)); }
    int FindOneOf(PCXSTR set) const { return set ? Pos(m_s.find_first_of(set)) : -1; }

    // --- changing ---
    CStringT& MakeUpper();
    CStringT& MakeLower();
    CStringT& MakeReverse()
    {
        // assign builds a temporary from the iterators before it replaces the text, which is why
        // the string can be its own source.
        m_s.assign(m_s.rbegin(), m_s.rend());
        return *this;
    }
    // Returns how many were replaced. An empty pattern replaces nothing.
    int Replace(Ch from, Ch to)
    {
        int n = 0;
        for (auto& c : m_s)
            if (c == from) {
                c = to;
                ++n;
            }
        return n;
    }
    int Replace(PCXSTR from, PCXSTR to)
    {
        // An empty pattern would match at every position without moving pos forward, and the loop
        // below would not end.
        if (!from || !*from)
            return 0;
        // A null replacement counts as empty, so the matches are deleted.
        View f(from), t(to ? to : Empty_());
        String out;
        int n = 0;
        size_t pos = 0;
        // Each round copies the text before the hit and then the replacement. The search runs over
        // the old text, so inserted text is not searched again: "a-b-c" with "-" replaced by "+-"
        // gives "a+-b+-c" and n = 2. Since m_s is untouched until the swap, from and to may point
        // into this string.
        for (size_t hit; (hit = m_s.find(f, pos)) != String::npos; pos = hit + f.size(), ++n)
            out.append(m_s, pos, hit - pos).append(t);
        // The tail after the last hit is still missing from out. Without a hit the string is left
        // as it was.
        if (n) {
            out.append(m_s, pos, String::npos);
            m_s.swap(out);
        }
        return n;
    }
    int Remove(Ch ch)
    {
        size_t before = m_s.size();
        std::erase(m_s, ch);
        return int(before - m_s.size());
    }
    // Returns the new length. A position past the end appends.
    int Insert(int index, Ch ch) { return Insert(index, CStringT(ch).GetString()); }
    int Insert(int index, PCXSTR s)
    {
        if (index < 0)
            index = 0;
        if (index > GetLength())
            index = GetLength();
        if (s)
            m_s.insert(size_t(index), s);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        // Only the index is clamped, not the count: Delete(-1, 2) on "abcd" removes "ab" and
        // returns 2. A count past the end removes the rest.
        if (index < 0)
            index = 0;
        if (count > 0 && index < GetLength())
            m_s.erase(size_t(index), size_t(count));
        return GetLength();
    }

    // --- trimming (white space is space, tab, CR, LF, VT, FF) ---
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    // The right end goes first, so TrimLeft has fewer characters to move down.
    CStringT& Trim(Ch ch) { return TrimRight(ch).TrimLeft(ch); }
    CStringT& Trim(PCXSTR set) { return TrimRight(set).TrimLeft(set); }
    CStringT& TrimLeft() { return TrimLeft(Spaces()); }
    CStringT& TrimLeft(Ch ch)
    {
        // Builds a terminated one-character set. For ch 0 the set is empty and nothing is trimmed.
        Ch set[2] = {ch, 0};
        return TrimLeft(set);
    }
    CStringT& TrimLeft(PCXSTR set)
    {
        size_t n = set ? m_s.find_first_not_of(set) : 0;
        // npos means every character is in the set, so the whole text goes.
        m_s.erase(0, n == String::npos ? m_s.size() : n);
        return *this;
    }
    CStringT& TrimRight() { return TrimRight(Spaces()); }
    CStringT& TrimRight(Ch ch)
    {
        Ch set[2] = {ch, 0};
        return TrimRight(set);
    }
    CStringT& TrimRight(PCXSTR set)
    {
        if (!set)
            return *this;
        size_t n = m_s.find_last_not_of(set);
        // n is the last character to keep: for "ab" followed by two spaces it is 1, and erasing
        // starts at 2.
        m_s.erase(n == String::npos ? 0 : n + 1);
        return *this;
    }

    // The next token after `start` delimited by any of `delims`; start becomes -1 at the end.
    CStringT Tokenize(PCXSTR delims, int& start) const
    {
        if (start < 0 || start >= GetLength() || !delims) {
            start = -1;
            return CStringT();
        }
        // Leading delimiters are skipped, so runs of them yield no empty tokens. For "a,,b" the
        // first call returns "a" and sets start to 2, the second skips the comma there and returns
        // "b".
        size_t b = m_s.find_first_not_of(delims, size_t(start));
        if (b == String::npos) {
            start = -1;
            return CStringT();
        }
        size_t e = m_s.find_first_of(delims, b);
        if (e == String::npos)
            e = m_s.size();
        // The last token leaves start past the end, not at -1; the following call sets -1 and
        // returns an empty string. Callers must therefore use a token before testing the start
        // that the next call produces.
        start = int(e) + 1;
        return CStringT(m_s.substr(b, e - b));
    }

    // --- formatting ---
    void Format(PCXSTR fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        FormatV(fmt, args);
        va_end(args);
    }
    void FormatV(PCXSTR fmt, va_list args);
    void AppendFormat(PCXSTR fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        // Formatting into a separate string lets the arguments point into this one, which changes
        // only after the result is ready.
        CStringT tail;
        tail.FormatV(fmt, args);
        va_end(args);
        m_s += tail.m_s;
    }

    // A BSTR copy the caller frees with SysFreeString.
    BSTR AllocSysString() const;

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
    friend CStringT operator+(const CStringT& a, PCXSTR b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(PCXSTR a, const CStringT& b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(const CStringT& a, Ch b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend CStringT operator+(Ch a, const CStringT& b)
    {
        CStringT r(a);
        r += b;
        return r;
    }
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
    // The pointer overloads spare a temporary and keep comparisons with a literal from being
    // ambiguous, since a CStringT also converts to a pointer. A null pointer equals an empty
    // string.
    friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CStringT& a, PCXSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(PCXSTR a, const CStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.m_s > b.m_s; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return a.m_s <= b.m_s; }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return a.m_s >= b.m_s; }

private:
    static String Convert(std::basic_string_view<YCHAR> other);
    // A shared empty text used where a caller passes null, so views can be built without a null
    // check.
    static PCXSTR Empty_()
    {
        static const Ch zero = 0;
        return &zero;
    }
    static PCXSTR Spaces()
    {
        static const Ch spaces[] = {' ', '\t', '\r', '\n', '\v', '\f', 0};
        return spaces;
    }
    static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
    bool InRange(int i) const { return i >= 0 && i < GetLength(); }
    // Only negative starts are clamped here; FindAt turns a start beyond the length into -1. An
    // empty pattern with start equal to the length is still found there.
    static size_t StartPos(int start) { return start < 0 ? 0 : size_t(start); }
    int FindAt(size_t pos, int start) const { return start > GetLength() ? -1 : Pos(pos); }
    static int Pos(size_t pos) { return pos == String::npos ? -1 : int(pos); }

    // The object's only state. Its size is the length, so zeros inside the text count, as does
    // padding between GetBuffer and ReleaseBuffer.
    String m_s;
};

// These specializations have to be declared before anything instantiates the members, so they
// stand ahead of the extern templates below.
template <> void CStringT<wchar_t>::FormatV(PCXSTR fmt, va_list args);
template <> void CStringT<char>::FormatV(PCXSTR fmt, va_list args);
template <> std::wstring CStringT<wchar_t>::Convert(std::string_view utf8);
template <> std::string CStringT<char>::Convert(std::wstring_view wide);
template <> BSTR CStringT<wchar_t>::AllocSysString() const;
template <> BSTR CStringT<char>::AllocSysString() const;

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

} // namespace vl::mfc

using CString = vl::mfc::CStringT<wchar_t>;
using CStringW = vl::mfc::CStringT<wchar_t>;
using CStringA = vl::mfc::CStringT<char>;

template <typename Ch>
struct std::hash<vl::mfc::CStringT<Ch>> {
    // Hashes the same characters that operator== compares, so equal strings hash alike and can
    // serve as keys; case matters.
    size_t operator()(const vl::mfc::CStringT<Ch>& s) const noexcept { return std::hash<std::basic_string<Ch>>()(s.str()); }
};
