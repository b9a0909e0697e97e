#include "Foxmail.h"

#include "win/codepage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace profile {

namespace {

constexpr size_t kHeaderBytes = 64;
constexpr size_t kEntryBytes = 512;
constexpr size_t kBoxPieceBytes = 254;
constexpr size_t kMaxIndexFiles = 99;
constexpr size_t kMaxIndexName = 49;
constexpr size_t kNoteBytes = 50;
const std::string_view kEndMarker("\x10\x10\x10\x10\x10\x10\x10\x11\x11\x11\x11\x11\x11" "S\r\n", 16);

std::string CStringAt(std::string_view bytes, size_t from, size_t maxLen)
{
    if (from >= bytes.size())
        return {};
    std::string_view s = bytes.substr(from, std::min(maxLen, bytes.size() - from));
    size_t nul = s.find('\0');
    if (nul != std::string_view::npos)
        s = s.substr(0, nul);
    return vl::GbkToUtf8(s);
}

// A line of a contact block: the key before the first ':' and the value after it.
struct KeyValue {
    bool hasKey = false;
    std::string key;
    std::string value; // the whole line when there is no key
};

KeyValue SplitKeyValue(std::string_view line)
{
    while (!line.empty() && (line.back() == ';' || line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    KeyValue kv;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        kv.value = std::string(line);
        return kv;
    }
    kv.hasKey = true;
    kv.key = std::string(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    kv.value = std::string(value);
    return kv;
}

void StoreByKey(email_info& r, const std::string& key, const std::string& value)
{
    static const std::pair<const char*, std::string email_info::*> table[] = {
        {"FirstName", &email_info::strFirstName}, {"LastName", &email_info::strLastName},
        {"NickName", &email_info::strNickName}, {"Mobile", &email_info::strMobile}, {"OICQ", &email_info::strQQ},
        {"ICQ", &email_info::strICQ}, {"FmCountry", &email_info::strHomeCountry},
        {"FmProvince", &email_info::strHomeProvince}, {"FmCity", &email_info::strHomeCity},
        {"FmPostcode", &email_info::strHomePostcode}, {"FmStreetAddr", &email_info::strHomeStreet},
        {"HomeTel", &email_info::strHomePhone}, {"FmFax", &email_info::strHomeFax},
        {"Company", &email_info::strCompany}, {"OfCountry", &email_info::strCompanyCountry},
        {"OfProvince", &email_info::strCompanyProvince}, {"OfCity", &email_info::strCompanyCity},
        {"PostCode", &email_info::strCompanyPostcode}, {"HomeAddress", &email_info::strCompanyStreet},
        {"OfPosition", &email_info::strTitle}, {"OfDepartment", &email_info::strDepartment},
        {"OfficeTel", &email_info::strOfficePhone}, {"Fax", &email_info::strBusinessFax},
        {"Birthday", &email_info::strBirthday},
    };
    for (const auto& [name, field] : table) {
        if (key == name) {
            r.*field = value;
            return;
        }
    }
    if (key == "Sex") {
        std::string v = Trim(value);
        r.strSex = v == "1" ? "男" : v == "2" ? "女" : "未知性别";
    } else if (key == "OfficeTel2") {
        std::string v = Trim(value);
        if (r.strOfficePhone.empty())
            r.strOfficePhone = v;
        else
            r.strOfficePhone += ",|" + v;
        r.strOfficePhone = Trim(r.strOfficePhone);
    }
}

void DistributeEmails(email_info& r, const std::string& list)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t bar = list.find('|', pos);
        size_t end = bar == std::string::npos ? list.size() : bar;
        std::string part = Trim(std::string_view(list).substr(pos, end - pos));
        if (!part.empty())
            parts.push_back(std::move(part));
        if (bar == std::string::npos)
            break;
        pos = bar + 1;
    }
    r.strPrivateEmail.clear();
    r.strCompanyEmail.clear();
    for (size_t i = 0; i < parts.size() && i < 6; ++i) {
        std::string& target = i < 3 ? r.strPrivateEmail : r.strCompanyEmail;
        if (!target.empty())
            target += '|';
        target += parts[i];
    }
}

void ReadContact(const std::optional<std::string>& box, size_t offset, const std::string& group,
                 const std::string& name, Records& out)
{
    if (!box)
        return;
    auto record = std::make_unique<email_info>();
    email_info& r = *record;
    std::string_view rest = offset < box->size() ? std::string_view(*box).substr(offset) : std::string_view();
    bool inEmails = false;
    std::string emails;
    while (!rest.empty()) {
        size_t i = 0;
        while (i < rest.size()) {
            size_t len = GbkRawCharLength(rest, i);
            if (i + len > kBoxPieceBytes)
                break;
            bool lf = rest[i] == '\n';
            i += len;
            if (lf)
                break;
        }
        if (i == 0)
            i = 1;
        std::string_view piece = rest.substr(0, i);
        rest.remove_prefix(i);
        if (piece.substr(0, kEndMarker.size()) == kEndMarker)
            break;
        if (piece.size() < 2)
            continue;
        KeyValue kv = SplitKeyValue(vl::GbkToUtf8(piece));
        if (inEmails) {
            if (!kv.hasKey) {
                emails = Trim(emails) + "|" + kv.value;
                continue;
            }
            DistributeEmails(r, emails);
            inEmails = false;
        }
        if (!kv.hasKey) {
            std::string line = Trim(kv.value);
            size_t lead = r.strNote.find_first_not_of("\r\n");
            r.strNote.erase(0, lead == std::string::npos ? r.strNote.size() : lead);
            r.strNote += line + "\r\n";
            if (GbkLength(r.strNote) >= kNoteBytes)
                r.strNote = CutGbk(r.strNote, kNoteBytes);
        } else if (kv.key == "Emails") {
            inEmails = true;
            emails = kv.value;
        } else {
            StoreByKey(r, kv.key, kv.value);
        }
    }
    if (inEmails)
        r.strPrivateEmail = emails;
    r.strGroup = GbkLength(group) > 19 ? CutGbk(group, 20) : group;
    r.strName = GbkLength(name) > 29 ? CutGbk(name, 30) : name;
    FinishPhones(r);
    out.push_back(std::move(record));
}

// A name in `folder` matching `name` without case (the exact one first).
std::optional<fs::path> FindNoCase(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(folder / name, ec))
        return folder / name;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (EqualNoCase(entry.path().filename().string(), name))
            return entry.path();
    }
    return std::nullopt;
}

// Wine's escapes in system.reg strings: \\ \" \n \r \t \0 and \xHHHH (a UTF-16 unit).
std::string UnescapeReg(std::string_view s, size_t& pos)
{
    std::u16string units;
    std::string ascii;
    auto flushUnits = [&] {
        if (!units.empty()) {
            ascii += vl::WideToUtf8(vl::Utf16ToWide(units));
            units.clear();
        }
    };
    while (pos < s.size() && s[pos] != '"') {
        char c = s[pos++];
        if (c != '\\' || pos >= s.size()) {
            flushUnits();
            ascii += c;
            continue;
        }
        char e = s[pos++];
        if (e == 'x') {
            unsigned v = 0;
            int digits = 0;
            while (digits < 4 && pos < s.size() && std::isxdigit(static_cast<unsigned char>(s[pos]))) {
                v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[pos]), nullptr, 16));
                ++pos, ++digits;
            }
            units.push_back(static_cast<char16_t>(v));
            continue;
        }
        flushUnits();
        ascii += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e;
    }
    flushUnits();
    return ascii;
}

std::string UnescapeKeyName(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\')
            ++i;
        out += s[i];
    }
    return out;
}

std::string FolderOf(std::string path)
{
    size_t slash = path.rfind('\\');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

} // namespace

std::string BoxNameOf(std::string_view indexName, int kind)
{
    std::string_view letters = kind == kFoxmailIndx ? "INDXindx" : "INDind";
    while (!indexName.empty() && letters.find(indexName.back()) != std::string_view::npos)
        indexName.remove_suffix(1);
    return std::string(indexName) + "BOX";
}

void ParseFoxmailIndex(std::string_view indexName, std::string_view index, const std::optional<std::string>& box,
                       int kind, Records& out)
{
    std::string group;
    std::string lower = Lower(indexName);
    if (lower == "address.indx" || lower == "address.ind")
        group = "默认";
    else if (lower == "send.indx" || lower == "send.ind")
        group = "发送邮件";
    if (index.size() < kHeaderBytes)
        return;
    std::string headerName = CStringAt(index, 18, kHeaderBytes - 18);
    if (!headerName.empty())
        group = headerName;

    for (size_t off = kHeaderBytes; off + kEntryBytes <= index.size(); off += kEntryBytes) {
        std::string_view e = index.substr(off, kEntryBytes);
        if (e[17] == 1 || e[4] != 0)
            continue;
        size_t blockOffset = static_cast<unsigned char>(e[5]) | (static_cast<unsigned char>(e[6]) << 8);
        if (blockOffset == 0)
            break;
        std::string name = kind == kFoxmailIndx ? CStringAt(e, 18, 255)
                                                : CStringAt(e, 19, static_cast<unsigned char>(e[18]));
        ReadContact(box, blockOffset, group, name, out);
    }
}

void ReadFoxmailFolder(const std::string& addressFolder, int kind, Records& out,
                       std::vector<ProfileReadProblem>& problems)
{
    std::string_view suffix = kind == kFoxmailIndx ? "INDX" : "IND";
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(addressFolder, ec);
    if (ec) {
        problems.push_back({0, "cannot list the Foxmail address folder " + addressFolder + ": " + ec.message()});
        return;
    }
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory(ec) || !EndsWithNoCase(name, suffix) || name.size() > kMaxIndexName)
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxIndexFiles)
        names.resize(kMaxIndexFiles);
    for (const std::string& name : names) {
        if (name.size() <= 4)
            break;
        std::optional<std::string> index = ReadWholeFile(fs::path(addressFolder) / name);
        if (!index) {
            problems.push_back({0, "cannot open the Foxmail index " + addressFolder + "/" + name});
            return;
        }
        std::optional<std::string> box;
        if (auto boxPath = FindNoCase(addressFolder, BoxNameOf(name, kind)))
            box = ReadWholeFile(*boxPath);
        if (!box)
            problems.push_back({0, "cannot open the Foxmail box file of " + name});
        ParseFoxmailIndex(name, *index, box, kind, out);
    }
}

FoxmailInstallPaths ReadWineFoxmailPaths(const std::string& wineprefix)
{
    std::ifstream in(fs::path(wineprefix) / "system.reg", std::ios::binary);
    std::map<std::string, std::string> foxmail, foxmailIs1;
    std::map<std::string, std::string>* section = nullptr;
    std::string line;
    const std::string uninstall = "software\\microsoft\\windows\\currentversion\\uninstall\\";
    const std::string uninstall32 = "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            size_t close = line.find(']');
            std::string key = Lower(UnescapeKeyName(line.substr(1, close == std::string::npos ? 0 : close - 1)));
            section = nullptr;
            for (const std::string& base : {uninstall, uninstall32}) {
                if (key == base + "foxmail")
                    section = &foxmail;
                else if (key == base + "foxmail_is1")
                    section = &foxmailIs1;
            }
            continue;
        }
        if (!section || line.size() < 2 || line.front() != '"')
            continue;
        size_t pos = 1;
        std::string name = UnescapeReg(line, pos);
        if (pos >= line.size() || line.compare(pos, 2, "\"=") != 0)
            continue;
        pos += 2;
        if (line.compare(pos, 7, "str(2):") == 0)
            pos += 7;
        if (pos >= line.size() || line[pos] != '"')
            continue;
        ++pos;
        (*section)[Lower(name)] = UnescapeReg(line, pos);
    }

    FoxmailInstallPaths paths;
    paths.first = foxmail["displayicon"];
    paths.second = foxmailIs1["uninstallstring"];
    size_t slash = paths.second.rfind('\\');
    if (slash != std::string::npos)
        paths.second.erase(slash);
    const std::string& name1 = foxmail["displayname"];
    const std::string& name2 = foxmailIs1["displayname"];
    if (!name2.empty() && name2 != name1) {
        std::string folder = Trim(paths.second);
        while (!folder.empty() && folder.back() == '\\')
            folder.pop_back();
        if (!folder.empty())
            paths.second = folder + "\\Foxmail.exe";
    }
    return paths;
}

std::string WineToLinuxPath(const std::string& wineprefix, const std::string& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(windowsPath[0])))
        return {};
    fs::path current = fs::path(wineprefix) / "dosdevices" / (Lower(windowsPath.substr(0, 1)) + ":");
    std::error_code ec;
    if (!fs::exists(current, ec))
        return {};
    size_t pos = 2;
    while (pos < windowsPath.size()) {
        size_t next = windowsPath.find('\\', pos);
        std::string part = windowsPath.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? windowsPath.size() : next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        current = FindNoCase(current, part).value_or(current / part);
    }
    return current.string();
}

void ReadFoxmail(const std::string* givenFolder, Records& out, std::vector<ProfileReadProblem>& problems)
{
    std::error_code ec;
    if (givenFolder && !givenFolder->empty() && fs::is_directory(*givenFolder, ec)) {
        fs::path folder = FindNoCase(*givenFolder, "Address").value_or(fs::path(*givenFolder));
        if (!fs::is_directory(folder, ec))
            folder = *givenFolder;
        ReadFoxmailFolder(folder.string(), kFoxmailIndx, out, problems);
        ReadFoxmailFolder(folder.string(), kFoxmailInd, out, problems);
        return;
    }
    std::string prefix;
    if (const char* env = std::getenv("WINEPREFIX"); env && *env)
        prefix = env;
    else if (const char* home = std::getenv("HOME"); home && *home)
        prefix = std::string(home) + "/.wine";
    if (prefix.empty() || !fs::is_directory(prefix, ec)) {
        problems.push_back({0, "no Wine prefix with Foxmail"});
        return;
    }
    FoxmailInstallPaths paths = ReadWineFoxmailPaths(prefix);
    std::string first = Trim(paths.first), second = Trim(paths.second);
    if (first.empty() && second.empty()) {
        problems.push_back({0, "Foxmail is not installed in the Wine prefix " + prefix});
        return;
    }
    if (!first.empty())
        ReadFoxmailFolder(WineToLinuxPath(prefix, FolderOf(first) + "\\Address"), kFoxmailIndx, out, problems);
    if (!second.empty() && second != first)
        ReadFoxmailFolder(WineToLinuxPath(prefix, FolderOf(second) + "\\Address"), kFoxmailInd, out, problems);
}

} // namespace profile
