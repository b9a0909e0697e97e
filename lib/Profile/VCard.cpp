/*
 * Reads vCard text into contact records in stages. Physical lines are joined into logical ones,
 * each logical line is split into a Property with its value still raw, and the properties between
 * BEGIN and END go to a CardBuilder, whose Finish yields the record. Bytes become text only in
 * CardBuilder::Add, once encoding and charset are known, and separators and escapes are looked at
 * after that. Records and problems are appended to the caller's lists.
 */
#include "VCard.h"

#include "win/codepage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace profile {

namespace {

// Counted separately for work and home addresses; further ones are dropped.
constexpr size_t kMaxEmailsEach = 3;

// rawValue stays undecoded here because how to decode it depends on encoding and charset, and
// where to split it on the name.
struct Property {
    std::string name;            // upper case, without its group
    std::set<std::string> types; // upper case
    std::string encoding;        // upper case
    std::string charset;         // upper case
    std::string rawValue;
};

// toupper is undefined for negative values, so bytes above 127 go through unsigned char.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Unquote(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Splits at `sep` outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep)
{
    // Empty pieces are kept, and there is at least one piece even for empty input, which lets
    // ParseProperty read params[0] unchecked. The pieces are views, so the text behind `s` must
    // outlive them.
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

bool IsQuotedPrintable(std::string_view nameAndParams)
{
    return Upper(nameAndParams).find("QUOTED-PRINTABLE") != std::string::npos;
}

// A quoted parameter may hold colons: in ADR;LABEL="a:b":x the result is 15, the second colon, not
// 12.
size_t ValueColon(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// For item1.TEL;TYPE=cell,voice:123 the name is TEL, the types are CELL and VOICE and the raw
// value is 123. A line without a colon outside quotes gives nullopt.
std::optional<Property> ParseProperty(std::string_view line)
{
    size_t colon = ValueColon(line);
    if (colon == std::string_view::npos)
        return std::nullopt;
    Property p;
    auto params = SplitOutsideQuotes(line.substr(0, colon), ';');
    std::string_view name = params[0];
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    p.name = Upper(TrimView(name));
    for (size_t i = 1; i < params.size(); ++i) {
        std::string_view param = TrimView(params[i]);
        size_t eq = param.find('=');
        // vCard 2.1 writes parameters without a key, as in TEL;CELL:123, so an empty key is read
        // as a type or an encoding.
        std::string key = eq == std::string_view::npos ? std::string() : Upper(TrimView(param.substr(0, eq)));
        std::string_view value = eq == std::string_view::npos ? param : param.substr(eq + 1);
        if (key == "ENCODING") {
            p.encoding = Upper(Unquote(value));
        } else if (key == "CHARSET") {
            p.charset = Upper(Unquote(value));
        } else if (key == "TYPE" || key.empty()) {
            std::string v = Upper(value);
            if (key.empty() && (v == "QUOTED-PRINTABLE" || v == "BASE64" || v == "8BIT")) {
                p.encoding = v;
                continue;
            }
            // A quoted list such as "cell,voice" loses its quotes first, or its comma would not
            // split. It is kept in a variable because the pieces are views into it.
            std::string list = Unquote(value);
            for (std::string_view t : SplitOutsideQuotes(list, ','))
                p.types.insert(Upper(TrimView(Unquote(t))));
        } else if (key == "PREF") {
            p.types.insert("PREF");
        }
    }
    p.rawValue = std::string(line.substr(colon + 1));
    return p;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string DecodeQuotedPrintable(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An equals sign without two hex digits after it is copied as it is; =3D gives 3 * 16 + 13
        // = 61, the equals sign itself.
        if (s[i] == '=' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Quoted-printable comes off first because the charset describes the bytes underneath. The GB
// prefix takes in GB2312, GBK and GB18030.
std::string DecodeValueBytes(const Property& p)
{
    std::string bytes = p.encoding == "QUOTED-PRINTABLE" ? DecodeQuotedPrintable(p.rawValue) : p.rawValue;
    const std::string& cs = p.charset;
    if (cs.rfind("GB", 0) == 0 || cs == "CP936")
        return vl::GbkToUtf8(bytes);
    return DecodeOutsideText(bytes);
}

// Splits at unescaped `sep` and undoes the escapes of each part.
std::vector<std::string> SplitValue(std::string_view v, char sep)
{
    // Starts with one empty part so that back() is valid; an empty value yields that single part.
    // `a\;b;c` gives "a;b" and "c".
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '\\' && i + 1 < v.size()) {
            char e = v[++i];
            parts.back() += (e == 'n' || e == 'N') ? '\n' : e;
        } else if (c == sep) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string Unescaped(std::string_view v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char e = v[++i];
            out += (e == 'n' || e == 'N') ? '\n' : e;
        } else {
            out += v[i];
        }
    }
    return out;
}

std::string Component(const std::vector<std::string>& parts, size_t i)
{
    return i < parts.size() ? Trim(parts[i]) : std::string();
}

void Join(std::string& target, const std::string& value, std::string_view sep)
{
    if (value.empty())
        return;
    if (!target.empty())
        target += sep;
    target += value;
}

// Drops a time part from the first T on, then puts dashes into eight digits: 19850412T080000
// becomes 1985-04-12. Other forms keep their own layout.
std::string Birthday(std::string v)
{
    v = Trim(v);
    if (size_t t = v.find('T'); t != std::string::npos)
        v.erase(t);
    if (v.size() == 8 && std::all_of(v.begin(), v.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2);
    return v;
}

// Collects one card. Repeated phones are joined, e-mails too up to the limit, the first address of
// each kind and the first group win, and for the other fields a later line replaces an earlier
// one.
class CardBuilder {
public:
    void Add(const Property& p)
    {
        if (p.encoding == "B" || p.encoding == "BASE64")
            return;
        // Decoded before any split: the second byte of a GBK character can be 0x5C and would pass
        // for a backslash.
        std::string v = DecodeValueBytes(p);
        email_info& r = m_record;
        const auto& t = p.types;
        if (p.name == "FN") {
            r.strName = Trim(Unescaped(v));
        } else if (p.name == "N") {
            auto parts = SplitValue(v, ';');
            r.strLastName = Component(parts, 0);
            r.strFirstName = Component(parts, 1);
        } else if (p.name == "NICKNAME") {
            r.strNickName = Trim(Unescaped(v));
        } else if (p.name == "TEL") {
            std::string number = Trim(Unescaped(v));
            if (number.rfind("tel:", 0) == 0)
                number.erase(0, 4);
            // The first match wins, so a number marked both WORK and CELL is a mobile one.
            std::string* target = t.count("CELL") ? &r.strMobile
                : t.count("WORK") ? &r.strOfficePhone
                : t.count("HOME") ? &r.strHomePhone
                : &r.strOtherPhone;
            Join(*target, number, ",|");
        } else if (p.name == "EMAIL") {
            bool work = t.count("WORK") > 0;
            size_t& count = work ? m_workEmails : m_homeEmails;
            if (count < kMaxEmailsEach) {
                std::string address = Trim(Unescaped(v));
                // A blank address does not use up one of the places.
                if (!address.empty()) {
                    Join(work ? r.strCompanyEmail : r.strPrivateEmail, address, "|");
                    ++count;
                }
            }
        } else if (p.name == "ADR") {
            bool work = t.count("WORK") > 0;
            bool& seen = work ? m_workAddress : m_homeAddress;
            // The record has one set of address fields for each kind, so a later address of that
            // kind is ignored.
            if (seen)
                return;
            seen = true;
            auto parts = SplitValue(v, ';');
            std::string street;
            // Post office box, extended address and street share one field: ";;1 Main St;Town"
            // gives the street "1 Main St" and the city "Town".
            for (size_t i : {0, 1, 2})
                Join(street, Component(parts, i), " ");
            if (work) {
                r.strCompanyStreet = street;
                r.strCompanyCity = Component(parts, 3);
                r.strCompanyProvince = Component(parts, 4);
                r.strCompanyPostcode = Component(parts, 5);
                r.strCompanyCountry = Component(parts, 6);
            } else {
                r.strHomeStreet = street;
                r.strHomeCity = Component(parts, 3);
                r.strHomeProvince = Component(parts, 4);
                r.strHomePostcode = Component(parts, 5);
                r.strHomeCountry = Component(parts, 6);
            }
        } else if (p.name == "ORG") {
            auto parts = SplitValue(v, ';');
            r.strCompany = Component(parts, 0);
            r.strDepartment = Component(parts, 1);
        } else if (p.name == "TITLE") {
            r.strTitle = Trim(Unescaped(v));
        } else if (p.name == "BDAY") {
            r.strBirthday = Birthday(Unescaped(v));
        } else if (p.name == "NOTE") {
            r.strNote = Unescaped(v);
        } else if (p.name == "GENDER") {
            std::string sex = Upper(Component(SplitValue(v, ';'), 0));
            if (sex == "M")
                r.strSex = "男";
            else if (sex == "F")
                r.strSex = "女";
        } else if (p.name == "CATEGORIES") {
            if (r.strGroup.empty())
                r.strGroup = Component(SplitValue(v, ','), 0);
        }
    }

    // Moves the record out, so the builder must not be used afterwards; ParseVCards resets it at
    // once.
    std::unique_ptr<email_info> Finish()
    {
        auto record = std::make_unique<email_info>(std::move(m_record));
        if (record->strName.empty()) {
            std::string name;
            Join(name, record->strFirstName, " ");
            Join(name, record->strLastName, " ");
            record->strName = name;
        }
        // Runs last because TEL lines may come anywhere in the card.
        FinishPhones(*record);
        return record;
    }

private:
    email_info m_record;
    size_t m_homeEmails = 0;
    size_t m_workEmails = 0;
    bool m_homeAddress = false;
    bool m_workAddress = false;
};

} // namespace

void ParseVCards(std::string_view bytes, const std::string& source, Records& out,
                 std::vector<ProfileReadProblem>& problems)
{
    // With the byte order mark left on, the first line's name would not equal BEGIN and its card
    // would be lost.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    // Logical lines: folded continuations joined, and quoted-printable soft breaks too.
    struct Logical {
        std::string text;
        int line;
    };
    std::vector<Logical> lines;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        std::string_view physical = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
        ++lineNo;
        if (!physical.empty() && physical.back() == '\r')
            physical.remove_suffix(1);
        // Exactly one space or tab is the fold mark; further ones belong to the text.
        if (!lines.empty() && !physical.empty() && (physical.front() == ' ' || physical.front() == '\t')) {
            lines.back().text.append(physical.substr(1));
            continue;
        }
        // Base64 padding also ends in an equals sign, so the head has to say quoted-printable
        // before lines are joined. This stands before the blank-line test because an empty line
        // may be what follows the soft break.
        if (!lines.empty() && !lines.back().text.empty() && lines.back().text.back() == '=') {
            std::string_view prev = lines.back().text;
            size_t colon = ValueColon(prev);
            if (colon != std::string_view::npos && IsQuotedPrintable(prev.substr(0, colon))) {
                lines.back().text.pop_back();
                lines.back().text.append(physical);
                continue;
            }
        }
        if (TrimView(physical).empty())
            continue;
        lines.push_back({std::string(physical), lineNo});
    }

    std::optional<CardBuilder> card;
    int beginLine = 0;
    // Reads beginLine when called, so call it before a new BEGIN overwrites that.
    auto noEnd = [&] {
        problems.push_back({beginLine, "the vCard in " + source + " has no END"});
    };
    for (const Logical& l : lines) {
        std::optional<Property> p = ParseProperty(l.text);
        if (!p)
            continue;
        std::string value = Upper(Trim(p->rawValue));
        if (p->name == "BEGIN" && value == "VCARD") {
            // A BEGIN inside an open card means the earlier one did not end: it is reported and
            // dropped.
            if (card)
                noEnd();
            card.emplace();
            beginLine = l.line;
        } else if (p->name == "END" && value == "VCARD") {
            if (card)
                out.push_back(card->Finish());
            card.reset();
        } else if (card) {
            card->Add(*p);
        }
    }
    if (card)
        noEnd();
}

void ReadVCardPath(const std::string& path, Records& out, std::vector<ProfileReadProblem>& problems)
{
    std::error_code ec;
    std::vector<fs::path> files;
    // A path that does not exist is no directory, so it is taken as a file and reported below when
    // it cannot be read.
    if (fs::is_directory(path, ec)) {
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file(ec) && (EndsWithNoCase(name, ".vcf") || EndsWithNoCase(name, ".vcard")))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const fs::path& file : files) {
        std::optional<std::string> bytes = ReadWholeFile(file);
        if (!bytes) {
            problems.push_back({0, "cannot open " + file.string()});
            continue;
        }
        ParseVCards(*bytes, file.string(), out, problems);
    }
}

} // namespace profile
