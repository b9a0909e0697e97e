// The access-client log: file name, line layout, hex dump and masked passwords.
#include "access_header.h"
#include "access_log.h"
#include "common/file_mode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gatelink;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the access log from its pure formatting up to what lands on disk. FormatDump is compared
// with literal text, then CAccessLog writes into a fresh TempDir and the file is read back and
// walked piece by piece. The masking tests build whole packets by nesting helpers: AddItem fills a
// body, AuthBody puts the 12-byte inner head before it, and Packet adds the access header.
// MaskPasswords then has to hide the secrets without changing a packet's length, and the last test
// follows a login through to the file.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/vasc-test.XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives the local date as the log file name carries it, such as 20240305: eight characters and a
// terminator, well inside the 16-byte buffer.
std::string Today()
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

// Gives n consecutive byte values beginning at from; the cast would wrap past 255 back to 0.
Bytes Range(int from, int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(from + i));
    return b;
}

} // namespace

TEST(AccessLogDumpTest, TwentyBytesGiveOneFullLineAndOneShortLine)
{
    Bytes b = Range(0x30, 20); // '0'.. '9', ':', ';', '<', '=', '>', '?', '@', 'A'..'C'
    // The character column starts at position 62 on both lines: 16 bytes take 48 characters plus
    // 14 spaces, 4 bytes take 12 plus 50. A full line ends in \r\n, the short last one in a bare
    // \n. The values 0x3A to 0x40 are neither letters nor digits and show as dots.
    std::string expected =
        "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F " + std::string(14, ' ') + "0123456789......\r\n" +
        "40 41 42 43 " + std::string(50, ' ') + ".ABC\n";
    EXPECT_EQ(CAccessLog::FormatDump(b.data(), b.size()), expected);
}

TEST(AccessLogDumpTest, CharacterColumnShowsLettersAndDigitsOnly)
{
    Bytes b = {0x41, 0x20, 0x7A};
    // Three bytes take 9 characters, so 53 spaces lead to position 62. The space 0x20 shows as a
    // dot as well.
    EXPECT_EQ(CAccessLog::FormatDump(b.data(), b.size()), "41 20 7A " + std::string(53, ' ') + "A.z\n");
}

TEST(AccessLogDumpTest, SixteenBytesEndWithAnExtraLineBreak)
{
    Bytes b(16, 0xFF);
    std::string line;
    for (int i = 0; i < 16; ++i)
        line += "FF ";
    // The full line already brings its own \r\n; with no bytes left for a short line, one more
    // \r\n closes the dump instead of the bare \n.
    EXPECT_EQ(CAccessLog::FormatDump(b.data(), b.size()), line + std::string(14, ' ') + std::string(16, '.') + "\r\n\r\n");
}

// Follows one log through two folders: the first existing folder fixes the file, and everything
// written later still goes there.
TEST(AccessLogTest, LinesGoToTheDayFileOfTheFirstGoodFolder)
{
    vltest::UsualUmask umask;
    TempDir dir, other;
    CAccessLog log;
    log.SetFolder(dir.Path().c_str());
    const std::string file = dir.Path() + "/VASC_" + Today() + ".log";
    EXPECT_EQ(log.FilePath(), file);

    log.Line("当前状态:%d ,%s,errno:0x%08x ", 4, "连接接入成功", 0u);
    const Bytes dump = {0x41, 0x20, 0x7A};
    log.Dump(dump.data(), dump.size());
    // A later folder only changes the stored text; the file stays.
    log.SetFolder(other.Path().c_str());
    EXPECT_EQ(log.Folder(), other.Path());
    log.Line("second");

    std::string text = ReadFile(file);
    // Mode 0600 leaves reading and writing to the file's owner alone.
    EXPECT_EQ(vltest::FileMode(file), 0600u) << "the log shows accounts and numbers";
    // "MM-DD hh:mm:ss.ms(thread_id:0xXXXXXXXX) " before each line's text.
    auto prefixEnd = [&](size_t at) {
        // A '0' in the shape stands for one digit of any value; the other characters have to match
        // as they are.
        const std::string shape = "00-00 00:00:00.";
        for (size_t i = 0; i < shape.size(); ++i) {
            if (at + i >= text.size())
                return std::string::npos;
            char c = text[at + i];
            if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i])
                return std::string::npos;
        }
        // The milliseconds are not padded, so one to three digits are counted here before the
        // fixed 13-character text "(thread_id:0x".
        size_t p = at + shape.size();
        size_t digits = 0;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p, ++digits;
        if (digits < 1 || digits > 3 || text.compare(p, 13, "(thread_id:0x") != 0)
            return std::string::npos;
        p += 13;
        // The thread id is eight hex digits with capital letters; islower turns down a to f, which
        // isxdigit alone would accept.
        for (int i = 0; i < 8; ++i, ++p)
            if (p >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[p])) || std::islower(text[p]))
                return std::string::npos;
        // Returns the position where the line's own text begins, or npos when any part of the
        // prefix is off. The checks below chain on that position.
        return text.compare(p, 2, ") ") == 0 ? p + 2 : std::string::npos;
    };
    size_t at = prefixEnd(0);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string first = "当前状态:4 ,连接接入成功,errno:0x00000000 \r\n";
    ASSERT_EQ(text.compare(at, first.size(), first), 0) << text;
    at += first.size();
    // A dump has no time prefix: it follows the line before it directly, and its own \n is
    // followed by the \r\n that the log adds.
    const std::string dumped = "41 20 7A " + std::string(53, ' ') + "A.z\n\r\n";
    ASSERT_EQ(text.compare(at, dumped.size(), dumped), 0) << text;
    at = prefixEnd(at + dumped.size());
    ASSERT_NE(at, std::string::npos) << text;
    // Comparing the rest of the file to its end also shows that nothing was written after the
    // second line.
    EXPECT_EQ(text.substr(at), "second\r\n");
    EXPECT_TRUE(fs::is_empty(other.Path()));
}

// A folder that does not exist is not taken over: both the folder and the file path stay empty.
// Two lines then give two reports, while the dump stays silent.
TEST(AccessLogTest, WithoutAFileEachLineReportsOnStandardOutput)
{
    TempDir dir;
    CAccessLog log;
    log.SetFolder((dir.Path() + "/missing").c_str());
    EXPECT_EQ(log.FilePath(), "");
    EXPECT_EQ(log.Folder(), "");
    // Capturing starts after SetFolder, so only what the three writes print is compared.
    testing::internal::CaptureStdout();
    log.Line("one");
    log.Line("two");
    const Bytes dump = {1, 2, 3};
    log.Dump(dump.data(), dump.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LogFile writes failed\nLogFile writes failed\n");
}

TEST(AccessLogTest, LongLinesAreCutTo511BytesWithoutSplittingACharacter)
{
    TempDir dir;
    CAccessLog log;
    log.SetFolder(dir.Path().c_str());
    log.Line("%s", std::string(600, 'x').c_str());
    // 510 bytes and a three-byte character: the character does not fit whole.
    log.Line("%s状", std::string(510, 'y').c_str());
    std::string text = ReadFile(log.FilePath());
    EXPECT_NE(text.find(") " + std::string(511, 'x') + "\r\n"), std::string::npos);
    EXPECT_NE(text.find(") " + std::string(510, 'y') + "\r\n"), std::string::npos);
}

namespace {

// An access packet of class `cls` and command `cmd` around `payload`.
Bytes Packet(uint8_t cls, uint16_t cmd, const Bytes& payload, size_t headerLength = 20)
{
    Bytes p(headerLength, 0);
    AccessHeader h;
    h.cls = cls;
    h.command = cmd;
    // The total length counts the header too: a 20-byte header with a 10-byte payload gives 30.
    // Header bytes that WriteHeader leaves alone stay zero.
    h.totalLength = uint32_t(headerLength + payload.size());
    h.headerLength = uint16_t(headerLength);
    WriteHeader(p.data(), h);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes AuthBody(uint32_t command, const Bytes& body)
{
    // The 12-byte inner head holds the length, which counts the head itself, then the command,
    // then four zero bytes. A 64-byte body gives a length of 76.
    Bytes b(12, 0);
    PutU32(b.data(), uint32_t(12 + body.size()));
    PutU32(b.data() + 4, command);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void AddItem(Bytes& b, uint16_t type, const std::string& value)
{
    // Each item is a two-byte type, a four-byte value length and the value, so "account1" takes 6
    // + 8 = 14 bytes.
    uint8_t head[6];
    PutU16(head, type);
    PutU32(head + 2, uint32_t(value.size()));
    b.insert(b.end(), head, head + 6);
    b.insert(b.end(), value.begin(), value.end());
}

bool Contains(const Bytes& b, const std::string& s)
{
    // Searches raw bytes, because the packets hold zero bytes that would end a C string early.
    return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
}

} // namespace

TEST(AccessLogMaskTest, PasswordsNeverReachTheDump)
{
    const std::string pwd = "S3cretPassw0rdS3cretPassw0rdXXXX"; // 32 bytes

    Bytes login = BuildLoginRecord(1, "ab", pwd);
    login.insert(login.end(), {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}); // login-mode item

    // Two 32-byte fields, the old password and then the new one. Both contain "S3cret", so a
    // single search finds either of them if it is left unmasked.
    Bytes modify(64, 0);
    std::memcpy(modify.data(), "oldS3cret", 9);
    std::memcpy(modify.data() + 32, "newS3cret", 9);

    Bytes xrcAnswer = {0x00, 0x00}; // result
    AddItem(xrcAnswer, 0x31, "account1");
    AddItem(xrcAnswer, 0x32, "S3cretCallPwd");

    // One account record: the account at byte 0 and the password at byte 50 of 89. It travels as
    // the value of a single item.
    Bytes accountRecord(89, 0);
    std::memcpy(accountRecord.data(), "acc", 3);
    std::memcpy(accountRecord.data() + 50, "S3cretRecordPwd", 15);
    Bytes accountList = {0x00, 0x00};
    AddItem(accountList, 0x1009, std::string(accountRecord.begin(), accountRecord.end()));

    Bytes callLogin(136, 0);
    std::memcpy(callLogin.data(), "seat01", 6);
    std::memcpy(callLogin.data() + 32, "S3cretXrcPwd", 12);

    // The secret must be gone from the masked copy. The kept text must still be there, which
    // catches masking that blanks too much; a null means there is nothing to look for.
    struct Case {
        const char* name;
        Bytes packet;
        const char* secret;
        const char* kept;
    } cases[] = {
        {"login with mode item", Packet(3, 0x5001, login), "S3cretPassw0rd", "ab"},
        {"password change", Packet(3, 0x5003, AuthBody(0x10000019, modify), 32), "S3cret", nullptr},
        {"call-server password answer", Packet(3, 0x8017, AuthBody(0x80000017, xrcAnswer)), "S3cretCallPwd",
            "account1"},
        {"call-server account list", Packet(3, 0x8048, AuthBody(0x80000048, accountList)), "S3cretRecordPwd",
            "acc"},
        {"call-control login", Packet(5, 0x6001, callLogin, 32), "S3cretXrcPwd", "seat01"},
    };
    for (const Case& c : cases) {
        auto masked = MaskPasswords(c.packet.data(), c.packet.size());
        ASSERT_TRUE(masked) << c.name;
        // Masking overwrites bytes in place, so lengths and offsets in the dump still fit the
        // packet that was sent.
        EXPECT_EQ(masked->size(), c.packet.size()) << c.name;
        EXPECT_FALSE(Contains(*masked, c.secret)) << c.name;
        if (c.kept) {
            EXPECT_TRUE(Contains(*masked, c.kept)) << c.name;
        }
    }
    // The login's password field is masked whole, its mode item is kept.
    auto m = MaskPasswords(cases[0].packet.data(), cases[0].packet.size());
    // Bytes 82 to 113 are the 32-byte password: the 20-byte header plus offset 62 in the login
    // record.
    EXPECT_EQ(Bytes(m->begin() + 82, m->begin() + 114), Bytes(32, '*'));
    EXPECT_EQ(Bytes(m->end() - 7, m->end()), (Bytes {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}));

    // The outer command and header length are those of the password change, only the inner command
    // differs. An empty result means there was nothing to mask.
    Bytes plain = Packet(3, 0x5003, AuthBody(0x10000013, Bytes(20, 'z')), 32);
    EXPECT_FALSE(MaskPasswords(plain.data(), plain.size()));
    // Cut packets are masked as far as they go and never read beyond their end.
    Bytes cut(cases[2].packet.begin(), cases[2].packet.end() - 5);
    // The item still states 13 value bytes but only 8 are left, "S3cretCa", and those have to be
    // masked too.
    auto mc = MaskPasswords(cut.data(), cut.size());
    ASSERT_TRUE(mc);
    EXPECT_FALSE(Contains(*mc, "S3cretCa"));
}

TEST(AccessLogMaskTest, TheLoggedLoginShowsNoPasswordBytes)
{
    TempDir dir;
    CAccessLog log;
    log.SetFolder(dir.Path().c_str());
    Bytes record = BuildLoginRecord(1, "ab", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    Bytes p = Packet(3, 0x5001, record);
    log.Packet("Send Data:", p.data(), p.size());
    std::string text = ReadFile(log.FilePath());
    EXPECT_NE(text.find("Send Data:"), std::string::npos);
    // The password would show in two places, as hex pairs and in the character column, so both are
    // searched. The 2A pairs are the asterisks put in its place.
    EXPECT_EQ(text.find("41 42 43"), std::string::npos);
    EXPECT_EQ(text.find("ABC"), std::string::npos);
    EXPECT_NE(text.find("2A 2A 2A"), std::string::npos);
}
