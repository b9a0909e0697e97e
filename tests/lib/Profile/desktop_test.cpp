// The Linux desktop's sources: vCards, Thunderbird books and Outlook data files via readpst.
#include "profile_test_util.h"

#include "Desktop.h"
#include "VCard.h"

#include <sqlite3.h>
#include <sys/stat.h>

using namespace proftest;

namespace {

profile::Records Cards(const std::string& text, std::vector<ProfileReadProblem>* problems = nullptr)
{
    profile::Records out;
    std::vector<ProfileReadProblem> local;
    profile::ParseVCards(text, "test.vcf", out, problems ? *problems : local);
    return out;
}

TEST(VCardTest, Version30FoldedEscapedWithTwoMobiles)
{
    auto out = Cards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zhang\\, San\r\nN:Zhang;San;;;\r\n"
        "TEL;TYPE=CELL:a\r\nTEL;TYPE=CELL,VOICE:b\r\nTEL;TYPE=WORK:010-1\r\nitem1.TEL;TYPE=HOME:010-2\r\n"
        "TEL:010-3\r\nEMAIL;TYPE=INTERNET,HOME:p1@x.cn\r\nEMAIL;TYPE=WORK:w@x.cn\r\nEMAIL:p2@x.cn\r\n"
        "EMAIL:p3@x.cn\r\nEMAIL:p4@x.cn\r\n"
        "ADR;TYPE=WORK:;;1 Long Street;Bei\r\n jing;BJ;100000;China\r\nORG:ACME;Sales\r\nTITLE:Boss\r\n"
        "BDAY:19800115\r\nNOTE:line one\\nline two\r\nCATEGORIES:Friends,Work\r\nEND:VCARD\r\n");
    ASSERT_EQ(out.size(), 1u);
    const email_info& r = *out[0];
    EXPECT_EQ(r.strName, "Zhang, San");
    EXPECT_EQ(r.strLastName, "Zhang");
    EXPECT_EQ(r.strFirstName, "San");
    EXPECT_EQ(r.strMobile, "a,|b,");
    EXPECT_EQ(r.strOfficePhone, "010-1,");
    EXPECT_EQ(r.strHomePhone, "010-2,");
    EXPECT_EQ(r.strOtherPhone, "010-3,");
    EXPECT_EQ(r.strPrivateEmail, "p1@x.cn|p2@x.cn|p3@x.cn");
    EXPECT_EQ(r.strCompanyEmail, "w@x.cn");
    EXPECT_EQ(r.strCompanyStreet, "1 Long Street");
    EXPECT_EQ(r.strCompanyCity, "Beijing");
    EXPECT_EQ(r.strCompanyProvince, "BJ");
    EXPECT_EQ(r.strCompanyPostcode, "100000");
    EXPECT_EQ(r.strCompanyCountry, "China");
    EXPECT_EQ(r.strCompany, "ACME");
    EXPECT_EQ(r.strDepartment, "Sales");
    EXPECT_EQ(r.strTitle, "Boss");
    EXPECT_EQ(r.strBirthday, "1980-01-15");
    EXPECT_EQ(r.strNote, "line one\nline two");
    EXPECT_EQ(r.strGroup, "Friends");
}

TEST(VCardTest, Version21QuotedPrintableAndVersion40)
{
    auto v21 = Cards(
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=\n=B8=89\nTEL;CELL;PREF:139\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=GBK:=C4=E3=BA=C3\nEND:VCARD\n");
    ASSERT_EQ(v21.size(), 1u);
    EXPECT_EQ(v21[0]->strName, "张三");
    EXPECT_EQ(v21[0]->strLastName, "张");
    EXPECT_EQ(v21[0]->strFirstName, "三");
    EXPECT_EQ(v21[0]->strMobile, "139,");
    EXPECT_EQ(v21[0]->strNote, "你好");

    auto v40 = Cards(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:李四\r\nGENDER:F\r\nTEL;VALUE=uri;TYPE=\"cell,voice\":tel:+86-139\r\n"
        "EMAIL;TYPE=work;PREF=1:l@x.cn\r\nADR;TYPE=home:;;路1号;深圳;广东;518000;中国\r\nEND:VCARD\r\n");
    ASSERT_EQ(v40.size(), 1u);
    EXPECT_EQ(v40[0]->strSex, "女");
    EXPECT_EQ(v40[0]->strMobile, "+86-139,");
    EXPECT_EQ(v40[0]->strCompanyEmail, "l@x.cn");
    EXPECT_EQ(v40[0]->strHomeStreet, "路1号");
    EXPECT_EQ(v40[0]->strHomeCity, "深圳");
    EXPECT_EQ(v40[0]->strHomeCountry, "中国");
}

TEST(VCardTest, ACardWithoutEndIsSkippedAndReported)
{
    std::vector<ProfileReadProblem> problems;
    auto out = Cards("BEGIN:VCARD\nFN:one\nEND:VCARD\nBEGIN:VCARD\nFN:broken\nBEGIN:VCARD\nFN:three\nEND:VCARD\n"
                     "BEGIN:VCARD\nFN:tail",
        &problems);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->strName, "one");
    EXPECT_EQ(out[1]->strName, "three");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].line, 4);
    EXPECT_EQ(problems[1].line, 9);
}

TEST(VCardTest, AFolderOfCardsThroughLoadContents)
{
    fs::path folder = Folder("vcards");
    for (int i = 1; i <= 3; ++i)
        WriteBytes(folder / ("c" + std::to_string(i) + ".vcf"),
            "BEGIN:VCARD\nVERSION:3.0\nFN:card " + std::to_string(i) + "\nTEL;TYPE=CELL: 13" + std::to_string(i)
                + " \nEND:VCARD\n");
    WriteBytes(folder / "notes.txt", "BEGIN:VCARD\nFN:not a card file\nEND:VCARD\n");
    CProfile profile;
    std::string path = folder.string();
    profile.SetFileName(&path);
    Node* list = profile.LoadContents(eProfileSourceVCard, nullptr);
    ListGuard guard(profile, list);
    auto nodes = Nodes(list);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->pInfo->strName, "card 1");
    EXPECT_EQ(nodes[0]->pInfo->strMobile, "131,");
    EXPECT_EQ(nodes[0]->bFirst, 1);
    EXPECT_EQ(nodes[2]->bGroupPending, 1);
}

// ---- Thunderbird -------------------------------------------------------------------------

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

const char* kSchema =
    "CREATE TABLE cards (uid TEXT PRIMARY KEY, localId INTEGER);"
    "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
    "CREATE TABLE lists (uid TEXT PRIMARY KEY, localId INTEGER, name TEXT, nickName TEXT, description TEXT);"
    "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));";

const char* kContacts =
    "INSERT INTO cards VALUES ('c1', 1), ('c2', 2), ('c3', 3);"
    "INSERT INTO properties VALUES ('c1', 'DisplayName', '王芳'), ('c1', 'CellularNumber', '13800000000'),"
    " ('c1', 'PrimaryEmail', 'w@x.cn'), ('c1', 'SecondEmail', 'w2@x.cn'), ('c1', 'WorkPhone', '010-1'),"
    " ('c1', 'BirthYear', '1990'), ('c1', 'BirthMonth', '2'), ('c1', 'BirthDay', '3'), ('c1', 'Company', 'ACME'),"
    " ('c2', 'FirstName', 'Li'), ('c2', 'LastName', 'Lei'), ('c2', 'HomePhone', 12345),"
    " ('c3', '_vCard', 'BEGIN:VCARD\r\nVERSION:4.0\r\nFN:赵六\r\nTEL;TYPE=cell:139\r\nEND:VCARD\r\n'),"
    " ('c3', 'PrimaryEmail', 'z@x.cn');"
    "INSERT INTO lists VALUES ('l1', 1, '同事', '', '');"
    "INSERT INTO list_cards VALUES ('l1', 'c2');";

fs::path ThunderbirdHome(const std::string& name)
{
    fs::path home = Folder(name);
    WriteBytes(home / ".thunderbird" / "profiles.ini",
        "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n");
    WriteBytes(home / ".thunderbird" / "abc.default" / "prefs.js",
        "user_pref(\"ldap_2.servers.work.description\", \"工作\");\n"
        "user_pref(\"ldap_2.servers.work.filename\", \"abook-1.sqlite\");\n");
    return home;
}

class HomeGuard {
public:
    explicit HomeGuard(const fs::path& home) : m_old(std::getenv("HOME") ? std::getenv("HOME") : "")
    {
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeGuard() { setenv("HOME", m_old.c_str(), 1); }

private:
    std::string m_old;
};

TEST(ThunderbirdTest, BooksAreReadWhileThunderbirdHoldsThemInWalMode)
{
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive lock" : "shared");
        fs::path home = ThunderbirdHome(exclusive ? "tb-exclusive" : "tb-shared");
        fs::path book = home / ".thunderbird" / "abc.default" / "abook.sqlite";
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(book.c_str(), &holder), SQLITE_OK);
        if (exclusive)
            Exec(holder, "PRAGMA locking_mode=EXCLUSIVE;");
        Exec(holder, "PRAGMA journal_mode=WAL;");
        Exec(holder, std::string(kSchema) + kContacts);
        // The holder keeps a read open, and in exclusive mode its lock too.
        Exec(holder, "BEGIN; SELECT count(*) FROM cards;");

        fs::path second = home / ".thunderbird" / "abc.default" / "abook-1.sqlite";
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(second.c_str(), &other), SQLITE_OK);
        Exec(other, std::string(kSchema) + "INSERT INTO cards VALUES ('k', 1);"
                                           "INSERT INTO properties VALUES ('k', 'DisplayName', 'Kate');");
        sqlite3_close(other);

        HomeGuard guard(home);
        CProfile profile;
        for (int type : {3, 0, 7}) {
            SCOPED_TRACE(type);
            Node* list = profile.LoadContents(type, nullptr);
            ListGuard lg(profile, list);
            auto nodes = Nodes(list);
            ASSERT_EQ(nodes.size(), 4u);
            const email_info& a = *nodes[0]->pInfo;
            EXPECT_EQ(a.strName, "王芳");
            EXPECT_EQ(a.strGroup, "个人通讯录");
            EXPECT_EQ(a.strMobile, "13800000000,");
            EXPECT_EQ(a.strOfficePhone, "010-1,");
            EXPECT_EQ(a.strPrivateEmail, "w@x.cn|w2@x.cn");
            EXPECT_EQ(a.strBirthday, "1990-02-03");
            EXPECT_EQ(a.strCompany, "ACME");
            const email_info& b = *nodes[1]->pInfo;
            EXPECT_EQ(b.strGroup, "同事");
            EXPECT_EQ(b.strName, "Li Lei");
            EXPECT_EQ(b.strHomePhone, "12345,");
            const email_info& c = *nodes[2]->pInfo;
            EXPECT_EQ(c.strName, "赵六");
            EXPECT_EQ(c.strMobile, "139,");
            EXPECT_EQ(c.strPrivateEmail, "z@x.cn");
            EXPECT_EQ(nodes[3]->pInfo->strName, "Kate");
            EXPECT_EQ(nodes[3]->pInfo->strGroup, "工作");
            EXPECT_EQ(nodes[3]->bGroupPending, 1);
        }
        Exec(holder, "COMMIT;");
        sqlite3_close(holder);
    }
}

void MakeBook(const fs::path& path, const std::string& name)
{
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db, std::string(kSchema) + "INSERT INTO cards VALUES ('k', 1);"
                                    "INSERT INTO properties VALUES ('k', 'DisplayName', '" + name + "');");
    sqlite3_close(db);
}

std::vector<std::string> GroupsAndNames(const Node* list)
{
    std::vector<std::string> seen;
    for (const Node* n : Nodes(list))
        seen.push_back(n->pInfo->strGroup + ":" + n->pInfo->strName);
    return seen;
}

// Thunderbird from Debian keeps its profiles in ~/.thunderbird, the Snap package in
// ~/snap/thunderbird/common/.thunderbird (which may link the home's profile), the Flatpak in
// ~/.var/app/org.mozilla.Thunderbird/.thunderbird; each place has its own profiles.ini.
TEST(ThunderbirdTest, ProfilesOfTheDebianSnapAndFlatpakPackagesAreEachReadOnce)
{
    fs::path home = Folder("tb-places");
    const fs::path plain = home / ".thunderbird";
    const fs::path snap = home / "snap/thunderbird/common/.thunderbird";
    const fs::path flatpak = home / ".var/app/org.mozilla.Thunderbird/.thunderbird";
    WriteBytes(plain / "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=d.default\n");
    MakeBook(plain / "d.default/abook.sqlite", "Deb");
    // The Snap's second profile lies outside its folder and is the home's one again.
    WriteBytes(snap / "profiles.ini",
        "[Profile1]\nName=old\nIsRelative=0\nPath=" + (plain / "d.default").string() + "\n\n"
        "[Profile0]\nName=default\nIsRelative=1\nPath=s.default\n");
    MakeBook(snap / "s.default/abook.sqlite", "Snap");
    // Thunderbird's own translated default name is a reference, not a name.
    WriteBytes(snap / "s.default/prefs.js",
        "user_pref(\"ldap_2.servers.pab.description\", \"chrome://messenger/locale/addressbook/addressBook.properties\");\n"
        "user_pref(\"ldap_2.servers.pab.filename\", \"abook.sqlite\");\n");
    WriteBytes(flatpak / "profiles.ini", "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=f.default\r\n");
    MakeBook(flatpak / "f.default/abook-2.sqlite", "Flat");
    // A profile folder that is gone is no problem of the others.
    WriteBytes(flatpak / "profiles.ini",
        ReadBytes(flatpak / "profiles.ini") + "[Profile1]\r\nName=gone\r\nIsRelative=1\r\nPath=gone\r\n");

    HomeGuard guard(home);
    CProfile profile;
    Node* list = profile.LoadContents(eProfileSourceAddressBook, nullptr);
    ListGuard lg(profile, list);
    EXPECT_EQ(GroupsAndNames(list),
        (std::vector<std::string>{"个人通讯录:Deb", "个人通讯录:Snap", "abook-2:Flat"}));
    EXPECT_TRUE(profile.GetReadProblems().empty());

    // Each place alone is found too.
    for (const char* place : {"snap/thunderbird/common/.thunderbird", ".var/app/org.mozilla.Thunderbird/.thunderbird"}) {
        SCOPED_TRACE(place);
        fs::path alone = Folder("tb-alone");
        WriteBytes(alone / place / "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
        MakeBook(alone / place / "p/abook.sqlite", "Only");
        HomeGuard g(alone);
        Node* one = profile.LoadContents(eProfileSourceAddressBook, nullptr);
        ListGuard l(profile, one);
        EXPECT_EQ(GroupsAndNames(one), std::vector<std::string>{"个人通讯录:Only"});
    }
}

TEST(ThunderbirdTest, NoProfileAnywhereIsSaidInPlainWords)
{
    fs::path home = Folder("tb-none");
    HomeGuard guard(home);
    CProfile profile;
    Node* list = profile.LoadContents(eProfileSourceAddressBook, nullptr);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(profile.GetReadProblems().size(), 1u);
    EXPECT_EQ(profile.GetReadProblems()[0].notice, "未找到 Thunderbird 通讯录");
}

TEST(ThunderbirdTest, BrokenBooksAreRefusedAndLeaveTheListAlone)
{
    fs::path folder = Folder("tb-broken");
    auto make = [&](const std::string& name, const std::string& sql) {
        fs::path path = folder / name;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        Exec(db, sql);
        sqlite3_close(db);
        return path;
    };
    fs::path good = make("good.sqlite", std::string(kSchema) + kContacts);
    std::string bytes = ReadBytes(good);
    fs::path truncated = folder / "truncated.sqlite";
    WriteBytes(truncated, bytes.substr(0, 1500));
    fs::path garbage = folder / "garbage.sqlite";
    WriteBytes(garbage, std::string(4096, '\x5A'));
    fs::path missing = make("missing.sqlite", "CREATE TABLE cards (uid TEXT PRIMARY KEY);");
    fs::path types = make("types.sqlite",
        "CREATE TABLE cards (uid BLOB, localId TEXT); CREATE TABLE properties (card INTEGER, name BLOB, value REAL);"
        "CREATE TABLE lists (uid, localId, name, nickName, description); CREATE TABLE list_cards (list, card);"
        "INSERT INTO cards VALUES (X'FF00', 'x'), (7, NULL);"
        "INSERT INTO properties VALUES (7, 'DisplayName', 3.5), (X'FF00', X'FF', X'C0C1');");
    // A view that would hand out an address of the reading process.
    fs::path hostile = make("hostile.sqlite",
        "CREATE TABLE t (x); INSERT INTO t VALUES (1);"
        "CREATE VIEW cards AS SELECT hex(fts3_tokenizer('simple')) AS uid FROM t;"
        "CREATE TABLE properties (card, name, value); CREATE TABLE lists (uid, localId, name, nickName, description);"
        "CREATE TABLE list_cards (list, card);");

    struct Case {
        fs::path path;
        bool ok;
        size_t records;
    } cases[] = {{truncated, false, 0}, {garbage, false, 0}, {missing, false, 0}, {types, true, 2},
        {hostile, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        profile::Records out;
        std::vector<ProfileReadProblem> problems;
        EXPECT_EQ(profile::ReadThunderbirdBook(c.path.string(), "book", out, problems), c.ok);
        EXPECT_EQ(out.size(), c.records);
        EXPECT_EQ(problems.size(), c.ok ? 0u : 1u);
    }
    profile::Records out;
    std::vector<ProfileReadProblem> problems;
    profile::ReadThunderbirdBook(types.string(), "book", out, problems);
    EXPECT_EQ(out[1]->strName, "3.5");
}

// ---- Outlook data files through readpst ----------------------------------------------------

class PathGuard {
public:
    explicit PathGuard(const std::string& path) : m_old(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

TEST(OutlookFileTest, ReadpstFoldersBecomeGroups)
{
    fs::path folder = Folder("readpst");
    fs::path bin = folder / "bin";
    fs::path argsFile = folder / "args";
    // A stand-in that records its arguments and writes what readpst -r -cv writes.
    WriteBytes(bin / "readpst",
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > '" + argsFile.string() + "'\n"
        "while [ $# -gt 1 ]; do if [ \"$1\" = -o ]; then out=\"$2\"; fi; shift; done\n"
        "mkdir -p \"$out/Personal/Contacts\" \"$out/Personal/Contacts/Sub\" \"$out/Zed/Contacts\" "
        "\"$out/Personal/一二三四五六七八九十X\"\n"
        "printf 'BEGIN:VCARD\\nFN:A\\nTEL;TYPE=CELL:1\\nEND:VCARD\\nBEGIN:VCARD\\nFN:B\\nEND:VCARD\\n' "
        "> \"$out/Personal/Contacts/contacts\"\n"
        "printf 'BEGIN:VCARD\\nFN:C\\nEND:VCARD\\n' > \"$out/Personal/Contacts/Sub/contacts\"\n"
        "printf 'BEGIN:VCARD\\nFN:same name\\nEND:VCARD\\n' > \"$out/Zed/Contacts/contacts\"\n"
        "printf 'BEGIN:VCARD\\nFN:D\\nEND:VCARD\\n' > \"$out/Personal/一二三四五六七八九十X/contacts\"\n");
    fs::permissions(bin / "readpst", fs::perms::owner_all);
    fs::path pst = folder / "我的 outlook.pst";
    WriteBytes(pst, "not read by the stand-in");

    PathGuard path(bin.string() + ":/usr/bin:/bin");
    CProfile profile;
    std::string name = pst.string();
    profile.SetFileName(&name);
    Node* list = profile.LoadContents(eProfileSourceOutlook, nullptr);
    ListGuard guard(profile, list);

    std::string args = ReadBytes(argsFile);
    EXPECT_EQ(args.substr(0, args.find("-o\n")), "-q\n-r\n-tc\n-cv\n");
    EXPECT_NE(args.find("\n--\n" + pst.string() + "\n"), std::string::npos) << "the file after the options' end";

    std::vector<std::string> seen;
    for (const Node* n : Nodes(list))
        seen.push_back(n->pInfo->strGroup + ":" + n->pInfo->strName);
    // The second "Contacts" folder is not read: its name is taken.
    std::vector<std::string> expected = {"Contacts:A", "Contacts:B", "Sub:C", "一二三四五六七八九十:D"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(list->pInfo->strMobile, "1,");
}

TEST(OutlookFileTest, WithoutReadpstTheListIsUnchangedAndAProblemRecorded)
{
    fs::path folder = Folder("noreadpst");
    fs::path pst = folder / "a.pst";
    WriteBytes(pst, "x");
    fs::create_directories(folder / "empty");
    PathGuard path((folder / "empty").string());

    CProfile profile;
    Node* list = nullptr;
    profile.AddItem(*new email_info, &list);
    ListGuard guard(profile, list);
    std::string name = pst.string();
    profile.SetFileName(&name);
    EXPECT_EQ(profile.LoadContents(eProfileSourceOutlook, list), list);
    EXPECT_EQ(Nodes(list).size(), 1u);
    ASSERT_EQ(profile.GetReadProblems().size(), 1u);
    EXPECT_NE(profile.GetReadProblems()[0].reason.find("readpst"), std::string::npos);
}

TEST(ProfileLoadsTest, TwoLoadsKeepTheFirstList)
{
    fs::path folder = Folder("twoloads");
    WriteBytes(folder / "a.vcf", "BEGIN:VCARD\nFN:first\nEND:VCARD\n");
    CProfile profile;
    std::string name = (folder / "a.vcf").string();
    profile.SetFileName(&name);
    Node* first = profile.LoadContents(eProfileSourceVCard, nullptr);
    ListGuard g1(profile, first);
    Node* second = profile.LoadContents(eProfileSourceVCard, nullptr);
    ListGuard g2(profile, second);
    profile.Release();
    ASSERT_EQ(Nodes(first).size(), 1u);
    EXPECT_EQ(first->pInfo->strName, "first");
    EXPECT_NE(first, second);
    // Chained loads append behind the given list.
    Node* chained = profile.LoadContents(eProfileSourceVCard, first);
    EXPECT_EQ(chained, first);
    EXPECT_EQ(Nodes(first).size(), 2u);
    EXPECT_EQ(first->pNext->bFirst, 0);
}

} // namespace
