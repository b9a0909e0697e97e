#include "Desktop.h"
#include "VCard.h"

#include "win/debug.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace profile {

namespace {

bool IsBusy(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

struct Book {
    std::vector<std::string> cards;                                    // in the book's order
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> properties; // by card
    std::map<std::string, std::string> listOfCard;                     // the first list of a card
};

std::string ColumnText(sqlite3_stmt* st, int col)
{
    const unsigned char* text = sqlite3_column_text(st, col);
    if (!text)
        return {};
    return DecodeOutsideText(std::string_view(reinterpret_cast<const char*>(text),
        static_cast<size_t>(sqlite3_column_bytes(st, col))));
}

// Runs `sql` and hands each row to `row`; the SQLite result code of the failure, or SQLITE_OK.
template <class F>
int Query(sqlite3* db, const char* sql, F&& row)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int LoadBook(const std::string& path, int flags, Book& book, std::string& error)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        // A book is outside input: its schema's views and triggers get no unsafe function,
        // and nothing may alter the file behind SQLite's back.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_busy_timeout(db, 250);
        rc = Query(db, "SELECT uid FROM cards ORDER BY rowid", [&](sqlite3_stmt* st) {
            book.cards.push_back(ColumnText(st, 0));
        });
    }
    if (rc == SQLITE_OK) {
        rc = Query(db, "SELECT card, name, value FROM properties ORDER BY rowid", [&](sqlite3_stmt* st) {
            book.properties[ColumnText(st, 0)].emplace_back(ColumnText(st, 1), ColumnText(st, 2));
        });
    }
    if (rc == SQLITE_OK) {
        std::map<std::string, std::string> listNames;
        rc = Query(db, "SELECT uid, name FROM lists ORDER BY rowid", [&](sqlite3_stmt* st) {
            listNames[ColumnText(st, 0)] = ColumnText(st, 1);
        });
        if (rc == SQLITE_OK) {
            rc = Query(db, "SELECT list, card FROM list_cards ORDER BY rowid", [&](sqlite3_stmt* st) {
                auto name = listNames.find(ColumnText(st, 0));
                if (name != listNames.end() && !name->second.empty())
                    book.listOfCard.emplace(ColumnText(st, 1), name->second);
            });
        }
    }
    if (rc != SQLITE_OK)
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return rc;
}

// Copies the book and its write-ahead log into a private folder and reads the copy.
int LoadBookCopy(const std::string& path, Book& book, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor-abook-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a private folder for a copy";
        return SQLITE_CANTOPEN;
    }
    fs::path folder(pattern);
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::path copy = folder / "abook.sqlite";
    int rc = SQLITE_CANTOPEN;
    if (fs::copy_file(path, copy, ec)) {
        if (fs::exists(path + "-wal", ec))
            fs::copy_file(path + "-wal", folder / "abook.sqlite-wal", ec);
        if (!ec)
            rc = LoadBook(copy.string(), SQLITE_OPEN_READWRITE, book, error);
        else
            error = "cannot copy the write-ahead log: " + ec.message();
    } else {
        error = "cannot copy the book: " + ec.message();
    }
    fs::remove_all(folder, ec);
    return rc;
}

const std::string& Prop(const std::vector<std::pair<std::string, std::string>>& props, const char* name)
{
    static const std::string empty;
    for (const auto& [key, value] : props)
        if (key == name)
            return value;
    return empty;
}

void FillEmpty(std::string& field, const std::string& value)
{
    if (field.empty())
        field = Trim(value);
}

std::string JoinStreet(const std::string& a, const std::string& b)
{
    std::string s = Trim(a);
    std::string t = Trim(b);
    if (!s.empty() && !t.empty())
        s += ' ';
    return s + t;
}

std::unique_ptr<email_info> CardRecord(const std::vector<std::pair<std::string, std::string>>& props)
{
    std::unique_ptr<email_info> record;
    const std::string& vcard = Prop(props, "_vCard");
    if (!vcard.empty()) {
        Records parsed;
        std::vector<ProfileReadProblem> ignored;
        ParseVCards(vcard, "the card", parsed, ignored);
        if (!parsed.empty())
            record = std::move(parsed.front());
    }
    if (!record)
        record = std::make_unique<email_info>();
    email_info& r = *record;
    FillEmpty(r.strName, Prop(props, "DisplayName"));
    FillEmpty(r.strFirstName, Prop(props, "FirstName"));
    FillEmpty(r.strLastName, Prop(props, "LastName"));
    FillEmpty(r.strNickName, Prop(props, "NickName"));
    if (r.strPrivateEmail.empty()) {
        std::string emails = Trim(Prop(props, "PrimaryEmail"));
        std::string second = Trim(Prop(props, "SecondEmail"));
        if (!second.empty())
            emails += (emails.empty() ? "" : "|") + second;
        r.strPrivateEmail = emails;
    }
    FillEmpty(r.strMobile, Prop(props, "CellularNumber"));
    FillEmpty(r.strOfficePhone, Prop(props, "WorkPhone"));
    FillEmpty(r.strHomePhone, Prop(props, "HomePhone"));
    FillEmpty(r.strOtherPhone, Prop(props, "PagerNumber"));
    FillEmpty(r.strBusinessFax, Prop(props, "FaxNumber"));
    FillEmpty(r.strHomeStreet, JoinStreet(Prop(props, "HomeAddress"), Prop(props, "HomeAddress2")));
    FillEmpty(r.strHomeCity, Prop(props, "HomeCity"));
    FillEmpty(r.strHomeProvince, Prop(props, "HomeState"));
    FillEmpty(r.strHomePostcode, Prop(props, "HomeZipCode"));
    FillEmpty(r.strHomeCountry, Prop(props, "HomeCountry"));
    FillEmpty(r.strCompanyStreet, JoinStreet(Prop(props, "WorkAddress"), Prop(props, "WorkAddress2")));
    FillEmpty(r.strCompanyCity, Prop(props, "WorkCity"));
    FillEmpty(r.strCompanyProvince, Prop(props, "WorkState"));
    FillEmpty(r.strCompanyPostcode, Prop(props, "WorkZipCode"));
    FillEmpty(r.strCompanyCountry, Prop(props, "WorkCountry"));
    FillEmpty(r.strTitle, Prop(props, "JobTitle"));
    FillEmpty(r.strDepartment, Prop(props, "Department"));
    FillEmpty(r.strCompany, Prop(props, "Company"));
    FillEmpty(r.strNote, Prop(props, "Notes"));
    if (r.strBirthday.empty()) {
        int year = std::atoi(Prop(props, "BirthYear").c_str());
        int month = std::atoi(Prop(props, "BirthMonth").c_str());
        int day = std::atoi(Prop(props, "BirthDay").c_str());
        if (year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            char text[40];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            r.strBirthday = text;
        }
    }
    if (r.strName.empty()) {
        r.strName = JoinStreet(r.strFirstName, r.strLastName);
        if (r.strName.empty())
            r.strName = r.strPrivateEmail.substr(0, r.strPrivateEmail.find('|'));
    }
    if (GbkLength(r.strName) >= 30)
        r.strName = CutGbk(r.strName, 30);
    FinishPhones(r);
    return record;
}

// The book names of prefs.js: ldap_2.servers.<id>.filename and .description.
std::map<std::string, std::string> BookNames(const fs::path& profile)
{
    std::ifstream in(profile / "prefs.js");
    std::map<std::string, std::string> fileOf, descriptionOf, names;
    std::string line;
    auto quoted = [](const std::string& s, size_t& pos) {
        std::string out;
        size_t open = s.find('"', pos);
        if (open == std::string::npos) {
            pos = s.size();
            return out;
        }
        size_t i = open + 1;
        for (; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\' && i + 1 < s.size())
                ++i;
            out += s[i];
        }
        pos = i + 1;
        return out;
    };
    while (std::getline(in, line)) {
        if (line.rfind("user_pref(", 0) != 0)
            continue;
        size_t pos = 0;
        std::string key = quoted(line, pos);
        std::string value = quoted(line, pos);
        const std::string prefix = "ldap_2.servers.";
        if (key.rfind(prefix, 0) != 0)
            continue;
        size_t dot = key.rfind('.');
        std::string id = key.substr(prefix.size(), dot - prefix.size());
        if (key.compare(dot, std::string::npos, ".filename") == 0)
            fileOf[id] = value;
        else if (key.compare(dot, std::string::npos, ".description") == 0)
            descriptionOf[id] = value;
    }
    // A description Thunderbird keeps as a reference to its own translations is no name.
    for (const auto& [id, file] : fileOf)
        if (!descriptionOf[id].empty() && descriptionOf[id].rfind("chrome://", 0) != 0)
            names[file] = descriptionOf[id];
    return names;
}

std::vector<fs::path> ThunderbirdProfiles(const fs::path& root)
{
    std::ifstream in(root / "profiles.ini");
    std::vector<fs::path> profiles;
    std::string line, path;
    bool inProfile = false, relative = true;
    auto flush = [&] {
        if (inProfile && !path.empty())
            profiles.push_back(relative ? root / path : fs::path(path));
        path.clear();
        relative = true;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            flush();
            inProfile = line.rfind("[Profile", 0) == 0;
        } else if (line.rfind("Path=", 0) == 0) {
            path = line.substr(5);
        } else if (line.rfind("IsRelative=", 0) == 0) {
            relative = line.substr(11) != "0";
        }
    }
    flush();
    return profiles;
}

} // namespace

bool ReadThunderbirdBook(const std::string& path, const std::string& bookName, Records& out,
                         std::vector<ProfileReadProblem>& problems)
{
    Book book;
    std::string error;
    int rc = LoadBook(path, SQLITE_OPEN_READONLY, book, error);
    if (IsBusy(rc)) {
        OutputDebugStringA(("address book " + path + " is busy; reading a private copy\n").c_str());
        book = Book {};
        rc = LoadBookCopy(path, book, error);
    }
    if (rc != SQLITE_OK) {
        problems.push_back({0, "cannot read the address book " + path + ": " + error,
                            "无法读取 Thunderbird 通讯录 " + fs::path(path).filename().string() + "（文件损坏或正被占用）"});
        return false;
    }
    for (const std::string& card : book.cards) {
        auto record = CardRecord(book.properties[card]);
        auto list = book.listOfCard.find(card);
        record->strGroup = list != book.listOfCard.end() ? list->second : bookName;
        out.push_back(std::move(record));
    }
    return true;
}

std::vector<fs::path> ThunderbirdRoots(const fs::path& home)
{
    return {home / ".thunderbird", home / "snap" / "thunderbird" / "common" / ".thunderbird",
            home / ".var" / "app" / "org.mozilla.Thunderbird" / ".thunderbird"};
}

void ReadThunderbird(Records& out, std::vector<ProfileReadProblem>& problems)
{
    static const char* const kNotFound = "未找到 Thunderbird 通讯录";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        problems.push_back({0, "no home folder", kNotFound});
        return;
    }
    // The same profile may be reached twice: the Snap package links the home's profile
    // folder into its own.
    std::vector<fs::path> profiles;
    std::set<fs::path> seen;
    for (const fs::path& root : ThunderbirdRoots(home)) {
        for (const fs::path& profile : ThunderbirdProfiles(root)) {
            std::error_code ec;
            fs::path real = fs::canonical(profile, ec);
            if (ec || !fs::is_directory(real, ec) || !seen.insert(real).second)
                continue;
            profiles.push_back(real);
        }
    }
    if (profiles.empty()) {
        problems.push_back({0, "no Thunderbird profile in ~/.thunderbird, its Snap or its Flatpak folder", kNotFound});
        return;
    }
    for (const fs::path& profile : profiles) {
        std::map<std::string, std::string> names = BookNames(profile);
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(profile, ec)) {
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file(ec) && name.rfind("abook", 0) == 0 && name.size() > 7
                && name.compare(name.size() - 7, 7, ".sqlite") == 0)
                files.push_back(name);
        }
        // The personal book first, then the others by name.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            return a == "abook.sqlite" ? b != a : b == "abook.sqlite" ? false : a < b;
        });
        for (const std::string& file : files) {
            std::string bookName = names.count(file) ? names[file]
                : file == "abook.sqlite" ? kPersonalBookName
                : file.substr(0, file.size() - 7);
            ReadThunderbirdBook((profile / file).string(), bookName, out, problems);
        }
    }
}

} // namespace profile
