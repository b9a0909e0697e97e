// Foxmail's index and box files, built here from their byte layout.
#include "profile_test_util.h"

#include "Foxmail.h"

using namespace proftest;

namespace {

// DamagedFilesGiveShortRecords removes this marker by cutting 16 bytes off the box, so a change of
// length here must be made there too.
const std::string kEnd("\x10\x10\x10\x10\x10\x10\x10\x11\x11\x11\x11\x11\x11S\r\n", 16);

struct Entry {
    int kind = 0;     // byte 4
    int offset = 0;   // bytes 5-6
    bool skip = false; // byte 17
    std::string name; // UTF-8, written in GBK
};

// A 64-byte header with the group name at 18, then 512-byte entries.
std::string Index(const std::string& groupName, const std::vector<Entry>& entries, int kind)
{
    std::string bytes(64, '\0');
    // The name may take bytes 18 to 63 of the header, 64 - 18 = 46 bytes. Without the cut a longer
    // one would lengthen the header and push the entries out of place.
    std::string g = Gbk(groupName).substr(0, 46);
    bytes.replace(18, g.size(), g);
    for (const Entry& e : entries) {
        std::string entry(512, '\0');
        entry[4] = static_cast<char>(e.kind);
        // Low byte first: 60000 is 0xEA60, written as 0x60 and then 0xEA.
        entry[5] = static_cast<char>(e.offset & 0xFF);
        entry[6] = static_cast<char>((e.offset >> 8) & 0xFF);
        entry[17] = e.skip ? 1 : 0;
        std::string name = Gbk(e.name);
        // The two layouts store the name differently. This one starts it at byte 18 and lets the
        // zero fill end it; the other puts a byte count at 18 and the text at 19, so 李四 gives a 4
        // and then four GBK bytes.
        if (kind == profile::kFoxmailIndx) {
            entry.replace(18, name.size(), name);
        } else {
            entry[18] = static_cast<char>(name.size());
            entry.replace(19, name.size(), name);
        }
        bytes += entry;
    }
    return bytes;
}

// Box bytes with the blocks at the offsets returned; block text is UTF-8, written in GBK.
struct Box {
    // The filler puts the first block at offset 16, never 0, since an entry with offset 0 ends the
    // index.
    std::string bytes = std::string(16, ' ');
    int Add(const std::string& lines)
    {
        // Taken before the append, so it is the first byte of the new block. After a first block
        // of 10 bytes and its marker, the next one begins at 16 + 10 + 16 = 42.
        int offset = static_cast<int>(bytes.size());
        bytes += Gbk(lines) + kEnd;
        return offset;
    }
};

// A box of nullopt stands for a box file that does not exist. The kind must match the one given to
// Index, because the place of the name depends on it.
profile::Records Parse(const std::string& indexName, const std::string& index, const std::optional<std::string>& box,
                       int kind = profile::kFoxmailIndx)
{
    profile::Records out;
    profile::ParseFoxmailIndex(indexName, index, box, kind, out);
    return out;
}

// With no group name in the header the file name decides: Address gives 默认 and Send gives 发送邮件. A
// name in the header wins over the file name.
TEST(FoxmailTest, GroupsFromTheFileNameOrTheHeader)
{
    Box box;
    int a = box.Add("Mobile:13800000000\r\n");
    auto defaults = Parse("Address.INDX", Index("", {{0, a, false, "张三"}}, 2), box.bytes);
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0]->strGroup, "默认");
    EXPECT_EQ(defaults[0]->strName, "张三");
    EXPECT_EQ(defaults[0]->strMobile, "13800000000,");

    auto sent = Parse("Send.IND", Index("", {{0, a, false, "李四"}}, 3), box.bytes, 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->strGroup, "发送邮件");

    auto named = Parse("Send.IND", Index("客户", {{0, a, false, "李四"}}, 3), box.bytes, 3);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]->strGroup, "客户");
    EXPECT_EQ(named[0]->strName, "李四");
}

TEST(FoxmailTest, SkippedEntriesAndTheEndOfTheIndex)
{
    Box box;
    int a = box.Add("Mobile:1\r\n");
    // Of five entries one is read. Kind 1 and the skip flag each drop an entry, and offset 0 stops
    // the reading, so the last entry is lost although its own fields are good.
    std::string index = Index("g",
        {{1, a, false, "list"}, {0, a, true, "deleted"}, {0, a, false, "kept"}, {0, 0, false, "end"},
         {0, a, false, "after the end"}},
        2);
    auto out = Parse("Other.INDX", index, box.bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->strName, "kept");
}

TEST(FoxmailTest, BlockKeysEmailsSexNotesAndCuts)
{
    Box box;
    int a = box.Add(
        "FirstName:三\r\nLastName:张\r\nSex:1\r\nEmails:a@x.cn\r\nb@x.cn\r\nc@x.cn\r\nd@x.cn\r\ne@x.cn\r\n"
        "f@x.cn\r\ng@x.cn\r\nOfficeTel: 010-1 \r\nOfficeTel2:010-2;\r\nHomeTel2:ignored\r\nOICQ:12345\r\n"
        "HomeAddress:长安街\r\n");
    // The lines without a key after Sex become the note, cut at 50 bytes: 20 + 2 + 20 + 2 leaves
    // room for six of the c's, and the d's are lost.
    int b = box.Add("Sex:0\r\n" + std::string(20, 'a') + "\r\n" + std::string(20, 'b') + "\r\n"
        + std::string(20, 'c') + "\r\n" + std::string(20, 'd') + "\r\n");
    int c = box.Add("Emails:p@x.cn\r\nq@x.cn\r\n"); // the marker ends the list: kept whole
    std::string longName = "一二三四五六七八九十一二三四五六七八九十"; // 40 bytes
    std::string longGroup = "abcdefghijklmnopqrs" "组组组"; // 25 bytes
    auto out = Parse("Address.INDX",
        Index(longGroup, {{0, a, false, "张三"}, {0, b, false, longName}, {0, c, false, "x"}}, 2), box.bytes);
    ASSERT_EQ(out.size(), 3u);

    const email_info& r = *out[0];
    EXPECT_EQ(r.strFirstName, "三");
    EXPECT_EQ(r.strLastName, "张");
    EXPECT_EQ(r.strName, "张三");
    EXPECT_EQ(r.strSex, "男");
    EXPECT_EQ(r.strPrivateEmail, "a@x.cn|b@x.cn|c@x.cn");
    EXPECT_EQ(r.strCompanyEmail, "d@x.cn|e@x.cn|f@x.cn");
    // The spaces round 010-1 are trimmed, each number ends in one comma, even the one written with
    // a semicolon, and a bar joins the two.
    EXPECT_EQ(r.strOfficePhone, "010-1,|010-2,");
    EXPECT_EQ(r.strHomePhone, "");
    EXPECT_EQ(r.strQQ, "12345");
    EXPECT_EQ(r.strCompanyStreet, "长安街");

    const email_info& s = *out[1];
    EXPECT_EQ(s.strSex, "未知性别");
    EXPECT_EQ(Gbk(s.strNote).size(), 50u);
    EXPECT_EQ(s.strNote, std::string(20, 'a') + "\r\n" + std::string(20, 'b') + "\r\n" + std::string(6, 'c'));
    EXPECT_EQ(Gbk(s.strName).size(), 30u);
    EXPECT_EQ(s.strName, "一二三四五六七八九十一二三四五");
    EXPECT_EQ(Gbk(s.strGroup).size(), 19u); // 20 bytes would split the first "组"
    EXPECT_EQ(s.strGroup, "abcdefghijklmnopqrs");

    EXPECT_EQ(out[2]->strPrivateEmail, "p@x.cn|q@x.cn");
}

// Damage in the box still leaves a record with the name from the index. A missing box, or an index
// too short for its header or for one whole entry, leaves none.
TEST(FoxmailTest, DamagedFilesGiveShortRecords)
{
    Box box;
    int a = box.Add("Mobile:1\r\nCompany:c\r\n");
    std::string unterminated(512, 'm'); // an entry whose name has no NUL
    unterminated[4] = 0;
    unterminated[5] = static_cast<char>(a & 0xFF);
    unterminated[6] = static_cast<char>(a >> 8);
    unterminated[17] = 0;
    std::string noEnd = box.bytes.substr(0, box.bytes.size() - 16) + std::string(600, 'z'); // no marker, long line
    // The cut to a + 5 leaves just "Mobil" of the block, and the cut to 64 + 300 leaves an entry
    // short of its 512 bytes. Rows 0 and 6 are used again by position below, so new rows belong at
    // the end.
    struct Case {
        const char* what;
        std::string index;
        std::optional<std::string> box;
        size_t records;
    } cases[] = {
        {"offset past the end", Index("g", {{0, 60000, false, "far"}}, 2), box.bytes, 1},
        {"box cut short", Index("g", {{0, a, false, "cut"}}, 2), box.bytes.substr(0, a + 5), 1},
        {"no end marker", Index("g", {{0, a, false, "open"}}, 2), noEnd, 1},
        {"no box file", Index("g", {{0, a, false, "gone"}}, 2), std::nullopt, 0},
        {"index shorter than its header", std::string(30, '\x01'), box.bytes, 0},
        {"entry cut short", Index("g", {{0, a, false, "x"}}, 2).substr(0, 64 + 300), box.bytes, 0},
        {"names without NUL", std::string(64, 'n') + unterminated,
         box.bytes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = Parse("Address.INDX", c.index, c.box);
        EXPECT_EQ(out.size(), c.records);
    }
    auto far = Parse("Address.INDX", cases[0].index, cases[0].box);
    EXPECT_EQ(far[0]->strName, "far");
    EXPECT_EQ(far[0]->strMobile, "");
    auto longNames = Parse("Address.INDX", cases[6].index, cases[6].box);
    // All bytes are ASCII here, so no character is split at the cut and the full limits of 20 and
    // 30 bytes are reached.
    EXPECT_EQ(longNames[0]->strGroup.size(), 20u);
    EXPECT_EQ(longNames[0]->strName.size(), 30u);
}

TEST(FoxmailTest, BoxNames)
{
    EXPECT_EQ(profile::BoxNameOf("Address.INDX", 2), "Address.BOX");
    EXPECT_EQ(profile::BoxNameOf("Send.IND", 3), "Send.BOX");
    // The letters of the ending are stripped from the back in either case: D, N, I, d and n go,
    // and the e stops it. In Send.IND the dot stops it.
    EXPECT_EQ(profile::BoxNameOf("friendIND", 3), "frieBOX"); // the whole trailing run goes
}

// An install under a Wine prefix, found through system.reg and read through CProfile.
TEST(FoxmailTest, WinePrefixInstallIsFound)
{
    fs::path prefix = Folder("wine");
    fs::path drive = prefix / "drive_c";
    fs::create_directories(prefix / "dosdevices");
    fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
    Box box;
    int a = box.Add("Mobile:13900000000\r\n");
    WriteBytes(drive / "Program Files" / "Foxmail" / "Address" / "Address.INDX", Index("", {{0, a, false, "甲"}}, 2));
    WriteBytes(drive / "Program Files" / "Foxmail" / "Address" / "Address.BOX", box.bytes);
    WriteBytes(drive / "Foxmail7" / "address" / "send.ind", Index("", {{0, a, false, "乙"}}, 3));
    WriteBytes(drive / "Foxmail7" / "address" / "send.box", box.bytes);
    // The argument is raw registry text: it brings its own quotes, and a type such as str(2): if
    // it has one.
    auto systemReg = [&](const std::string& uninstallValue) {
        WriteBytes(prefix / "system.reg",
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Foxmail] 1700000000\n"
            "#time=1d9\n"
            "\"DisplayIcon\"=\"C:\\\\Program Files\\\\Foxmail\\\\Foxmail.exe\"\n"
            "\"DisplayName\"=\"Foxmail 6.5\"\n\n"
            "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Foxmail_is1] 1700000000\n"
            "\"DisplayName\"=\"Foxmail 7\"\n"
            "\"UninstallString\"=" + uninstallValue + "\n");
    };
    // A quoted uninstall string leaves a path Windows could not use either.
    systemReg("str(2):\"\\\"C:\\\\Foxmail7\\\\uninst.exe\\\"\"");
    profile::FoxmailInstallPaths paths = profile::ReadWineFoxmailPaths(prefix.string());
    EXPECT_EQ(paths.first, "C:\\Program Files\\Foxmail\\Foxmail.exe");
    // Foxmail.exe replaces what follows the last backslash, so the closing quote goes with
    // uninst.exe while the opening one stays.
    EXPECT_EQ(paths.second, "\"C:\\Foxmail7\\Foxmail.exe");

    systemReg("\"C:\\\\Foxmail7\\\\uninst.exe\"");
    paths = profile::ReadWineFoxmailPaths(prefix.string());
    EXPECT_EQ(paths.second, "C:\\Foxmail7\\Foxmail.exe");
    // The parts of the path are matched without regard to case and come back as spelled on disk.
    // The drive stays the c: link and is not resolved to drive_c.
    EXPECT_EQ(profile::WineToLinuxPath(prefix.string(), "C:\\FOXMAIL7\\ADDRESS"),
        (prefix / "dosdevices" / "c:" / "Foxmail7" / "address").string());

    // No file name is set yet, so LoadContents finds both installs through this prefix, whose
    // registry by now holds the unquoted path.
    setenv("WINEPREFIX", prefix.string().c_str(), 1);
    CProfile profile;
    Node* list = profile.LoadContents(eProfileSourceFoxmail, nullptr);
    ListGuard guard(profile, list);
    auto nodes = Nodes(list);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->pInfo->strName, "甲");
    EXPECT_EQ(nodes[0]->pInfo->strGroup, "默认");
    EXPECT_EQ(nodes[0]->bGroupPending, 1);
    EXPECT_EQ(nodes[1]->pInfo->strName, "乙");
    EXPECT_EQ(nodes[1]->pInfo->strGroup, "发送邮件");
    unsetenv("WINEPREFIX");

    // The folder the user names is read instead.
    std::string folder = (drive / "Program Files" / "Foxmail").string();
    profile.SetFileName(&folder);
    Node* given = profile.LoadContents(eProfileSourceFoxmail, nullptr);
    ListGuard guard2(profile, given);
    ASSERT_EQ(Nodes(given).size(), 1u);
    EXPECT_EQ(given->pInfo->strName, "甲");
}

} // namespace
