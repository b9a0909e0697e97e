// Field encodings, the byte buffer, the command-name table and the numbers behind the names of
// answer results and notice kinds.
#include "APByteBuffer.h"
#include "AuthCommand.h"
#include "AuthWire.h"
#include "VLAuthProto_i.h"

#include "com/runtime.h"

#include "wire_bytes.h"

#include "common/fixed_codes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

using namespace vlap;
using authtest::Hex;
using authtest::ToHex;

namespace {

// Copies Length() bytes and not Capacity(), so room left over from earlier use never enters a
// comparison.
std::vector<uint8_t> Contents(const CAPByteBuffer& b)
{
    return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
}

// Takes ownership of p and frees it with CoTaskMemFree, so the caller must not use the pointer
// again. A null becomes the text "(null)", which makes a comparison fail readably, where building
// a wstring from null would be undefined.
std::wstring TakeText(LPWSTR p)
{
    std::wstring s = p ? p : L"(null)";
    CoTaskMemFree(p);
    return s;
}

} // namespace

TEST(AuthWire, SixtyFourBitValuesAreBigEndian)
{
    CAPByteBuffer b;
    // 258 is 0x0102, so its two low bytes differ and show the byte order. The -1 that follows is
    // FF throughout and would look the same in either order; it checks that a negative number
    // survives the round trip.
    PutU64(b, 258);
    PutU64(b, uint64_t(-1));
    EXPECT_EQ(ToHex(Contents(b)), "00 00 00 00 00 00 01 02 FF FF FF FF FF FF FF FF");
    EXPECT_EQ(GetU64(b.Data()), 258u);
    EXPECT_EQ(int64_t(GetU64(b.Data() + 8)), -1);
}

TEST(AuthWire, FixedTextFields)
{
    // Every expected string spells out exactly width bytes, so a missing pad or an overrun fails
    // as well as wrong text. In the last case the text is four bytes: a width of 3 would leave E4
    // B8 of the character, so both bytes go and zeros take their place.
    struct Case {
        const char* name;
        std::string text;
        size_t width;
        const char* bytes;
    } cases[] = {
        {"short text is zero-padded", "755", 10, "37 35 35 00 00 00 00 00 00 00"},
        {"long text is cut to the width", "0755-1234567", 10, "30 37 35 35 2D 31 32 33 34 35"},
        {"empty text is all zeros", "", 4, "00 00 00 00"},
        {"a full field has no terminating zero", "abcd", 4, "61 62 63 64"},
        // "中" is E4 B8 AD: a cut inside it leaves the whole character out.
        {"a cut never splits a character", "a\xE4\xB8\xAD", 3, "61 00 00"},
    };
    for (const Case& c : cases) {
        CAPByteBuffer b;
        // ASSERT ends the test at the first refused write, before the contents are compared.
        ASSERT_TRUE(PutFixedText(b, c.text, c.width)) << c.name;
        EXPECT_EQ(ToHex(Contents(b)), c.bytes) << c.name;
    }
}

TEST(AuthWire, FixedTextReadsUpToTheFirstZeroAndConvertsFromUtf8)
{
    // The 39 39 after the zero is there to be ignored: reading on would add "99" to the text.
    const auto bytes = Hex("37 35 35 00 39 39");
    EXPECT_EQ(TakeText(NewTextFromUtf8(bytes.data(), bytes.size())), L"755");
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
    EXPECT_EQ(TakeText(NewTextFromUtf8(reinterpret_cast<const uint8_t*>(chinese.data()), chinese.size())), L"中文");
    // A field that is full has no zero: all of it is the text.
    EXPECT_EQ(TakeText(NewTextFromUtf8(bytes.data(), 3)), L"755");
}

TEST(AuthWire, DecimalFields)
{
    CAPByteBuffer b;
    // A number too long for its field keeps its leading digits, so 12 in one byte becomes "1". The
    // widths 1, 2, 2 and 5 put the fields at offsets 0, 1, 3 and 5, which the reads below use.
    // "-1" fills its field without a zero, while 7 and 8080 each leave one byte of padding.
    PutDecimal(b, 12, 1);
    PutDecimal(b, 7, 2);
    PutDecimal(b, -1, 2);
    PutDecimal(b, 8080, 5);
    EXPECT_EQ(ToHex(Contents(b)), "31 37 00 2D 31 38 30 38 30 00");
    EXPECT_EQ(ParseDecimal(b.Data(), 1), 1);     // "1" from 12
    EXPECT_EQ(ParseDecimal(b.Data() + 1, 2), 7); // "7\0"
    EXPECT_EQ(ParseDecimal(b.Data() + 3, 2), -1);
    EXPECT_EQ(ParseDecimal(b.Data() + 5, 5), 8080);
}

TEST(AuthWire, DecimalTextFollowsAtoi)
{
    // Parsing skips a leading space, accepts a sign and stops at the first character that is not a
    // digit; with no digits the result is 0. Numbers beyond the range of int are clamped to its
    // ends. The lowest int is written as a subtraction because 2147483648 does not fit in an int.
    struct Case {
        std::string text;
        int value;
    } cases[] = {
        {"", 0}, {"x1", 0}, {"12ab", 12}, {"+5", 5}, {" 42", 42}, {"-", 0}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    // The length passed leaves out the string's terminator, so the parser must stop at the given
    // size, as it has to for a full wire field.
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.value) << c.text;
}

TEST(AuthWire, FieldReaderStopsAtTheFirstFieldThatDoesNotFit)
{
    // Eleven bytes: two for the U16, eight for the U64 and one left over, too few for the U32 that
    // follows.
    const auto bytes = Hex("00 01 00 00 00 00 00 00 00 02 41");
    FieldReader fr(bytes.data(), bytes.size());
    uint16_t a = 0;
    uint64_t b = 0;
    // A nonzero start shows that a failed read leaves its output alone; a reader that cleared it
    // would turn the 7 into 0.
    uint32_t c = 7;
    uint8_t d = 0;
    EXPECT_TRUE(fr.U16(a));
    EXPECT_TRUE(fr.U64(b));
    EXPECT_FALSE(fr.U32(c)); // 1 byte left
    EXPECT_FALSE(fr.Byte(d)); // it would fit, but reading has stopped
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 7u);
    EXPECT_EQ(d, 0);
    // Neither failed read moves the position: it stays at 2 + 8 = 10, with the last byte unread.
    EXPECT_EQ(fr.Position(), 10u);
}

TEST(AuthWire, ItemsAreCheckedAgainstTheBytesHeld)
{
    // An item is a two-byte type, a four-byte length and the value. Here that is 6 + 2 = 8 bytes,
    // so next is 8, the end of the data.
    const auto whole = Hex("00 33 00 00 00 02 41 42");
    EXPECT_TRUE(ItemAt(whole.data(), whole.size(), 0).whole);
    EXPECT_EQ(ItemAt(whole.data(), whole.size(), 0).next, 8u);
    // The value claims 3 bytes, 2 are held.
    const auto lying = Hex("00 33 00 00 00 03 41 42");
    EXPECT_FALSE(ItemAt(lying.data(), lying.size(), 0).whole);
    // A length near 4 GB must not wrap around the bounds check.
    const auto huge = Hex("00 33 FF FF FF FF 41 42");
    // In 32-bit arithmetic 6 + 0xFFFFFFFF wraps to 5, which would seem to fit in the 8 bytes held.
    EXPECT_FALSE(ItemAt(huge.data(), huge.size(), 0).whole);
    // Only part of the header is there.
    EXPECT_FALSE(ItemAt(whole.data(), 5, 0).whole);
    // One byte remains at offset 7, so the header must be measured from the item's offset and not
    // from the start of the data.
    EXPECT_FALSE(ItemAt(whole.data(), whole.size(), 7).whole);
}

TEST(APByteBuffer, AppendsGrowToExactlyTheLength)
{
    // The writes add 1 + 4 + 3 = 8 bytes, and the capacity must match with nothing to spare. The
    // two empty writes at the end report success, even the one with a null source and a count of
    // 4.
    CAPByteBuffer b;
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
    b.WriteByte(1);
    b.Write32(0x04030201);
    const uint8_t bytes[] = {9, 9, 9};
    b.WriteBytes(bytes, 3);
    EXPECT_EQ(b.Length(), 8u);
    EXPECT_EQ(b.Capacity(), 8u);
    // Nothing to write: nothing changes.
    EXPECT_TRUE(b.WriteBytes(nullptr, 4));
    EXPECT_TRUE(b.WriteBytes(bytes, 0));
    EXPECT_EQ(b.Length(), 8u);
}

TEST(APByteBuffer, PositionedWritesAndReuse)
{
    CAPByteBuffer b;
    // The header is written with a zero total length, because the size of the body is not known
    // yet. PatchTotalLen fills it in from the buffer's length, so it belongs after the last write
    // of a packet; here that gives 12, the header alone.
    PutHeader(b, 0x10000004, 7);
    EXPECT_EQ(ToHex(Contents(b)), "00 00 00 00 10 00 00 04 00 00 00 07");
    PatchTotalLen(b);
    EXPECT_EQ(GetU32(b.Data()), 12u);
    // A write that ends beyond the length extends it, zero-filling any gap.
    b.WriteByte(0xAA, 14);
    // Writing one byte at offset 14 makes the length 15. Offsets 12 and 13 were never written and
    // must read as zero.
    EXPECT_EQ(b.Length(), 15u);
    EXPECT_EQ(ToHex(b.Data() + 12, 3), "00 00 AA");

    // Rewind drops the contents but keeps the block, so the capacity stays 15 and the next write
    // starts again at offset 0.
    b.Rewind();
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), 15u);

    PutU16(b, 0x0102);
    // Detach hands the block to the caller and leaves the buffer empty with a null Data(). The
    // caller releases it with std::free, so the buffer's memory has to come from the malloc
    // family.
    uint8_t* block = b.Detach();
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(block[0], 1);
    std::free(block);
}

TEST(AuthCommandName, NamesOnlyWhatTheClientReceives)
{
    // The top digit does not settle the wording: 0x80000027 has a REQ name although answers start
    // with 8. Codes without a name, 0 included, must give the UNKNOWN text and not a null pointer.
    struct Case {
        uint32_t command;
        const char* name;
    } cases[] = {
        {0x80000027, "AUTH_COMMAND_REQ_MAXCALLDUR"},
        {0x80000032, "AUTH_COMMAND_REQ_PHONEOPERATEPERMISSION"},
        {0x80000001, "AUTH_COMMAND_RES_CLIENTLOGIN"},
        {0x80000057, "AUTH_COMMAND_RES_SENDGSM"},
        {0x10000009, "AUTH_COMMAND_REQ_SMSTATUS"},
        {0x10000059, "AUTH_COMMAND_PUSH_INTERNET_MS"},
        {0x10000069, "AUTH_COMMAND_REQ_QDNEWTASK"},
        {0x20000003, "AUTH_COMMAND_REQ_DATAINVALIDRESP"},
        // Requests, acknowledgements and the unnamed sync push.
        {0x10000060, "AUTH_COMMAND_UNKNOWN"},
        {0x10000001, "AUTH_COMMAND_UNKNOWN"},
        {0x80000009, "AUTH_COMMAND_UNKNOWN"},
        {0x80000029, "AUTH_COMMAND_UNKNOWN"},
        {0x80000069, "AUTH_COMMAND_UNKNOWN"},
        {0, "AUTH_COMMAND_UNKNOWN"},
    };
    // std::hex prints a failing command in the same form as the table above.
    for (const Case& c : cases)
        EXPECT_STREQ(AuthCommandName(c.command), c.name) << std::hex << c.command;
}

TEST(AuthCommandName, AnswersAndAcknowledgementsTurnTheTopDigitIntoEight)
{
    // Only the top hex digit changes; the rest carries over, which is how an answer is matched to
    // its request. IsAnswer must reject the same low digits under a leading 1.
    EXPECT_EQ(cmd::AnswerOf(0x10000001), 0x80000001u);
    EXPECT_EQ(cmd::AnswerOf(0x10000058), 0x80000058u);
    EXPECT_TRUE(cmd::IsAnswer(0x80000010));
    EXPECT_FALSE(cmd::IsAnswer(0x10000010));
    EXPECT_FALSE(cmd::IsAnswer(0x20000001));
}

// The names the client compares answers and notices against carry the numbers the server and
// the protocol put on the wire.
TEST(AuthWireNames, ResultsAndKindsHoldTheirWireNumbers)
{
    // The numbers are written out as literals, so renumbering an enum fails here. The same number
    // recurs across groups: 1 is eVLAP_Ret_Failed, eVLAP_Login_Password and
    // eVLAP_BalanceService_ShortMessage, so a value has meaning only within its own group.
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(eVLAP_Ret_Success, 0),
        VL_FIXED_CODE(eVLAP_Ret_Failed, 1),
        VL_FIXED_CODE(eVLAP_Ret_ServerError, 10),
        VL_FIXED_CODE(eVLAP_Ret_LinkBreak, 258),
        VL_FIXED_CODE(eVLAP_Ret_Timeout, 272),
        VL_FIXED_CODE(eVLAP_Ret_LocateFailed, 275),
        VL_FIXED_CODE(eVLAP_Ret_LoginNotCarried, 276),
        VL_FIXED_CODE(eVLAP_Ret_ConnectFailed4, 277),
        VL_FIXED_CODE(eVLAP_Login_Success, 0),
        VL_FIXED_CODE(eVLAP_Login_Password, 1),
        VL_FIXED_CODE(eVLAP_Login_AccountDisabled, 2),
        VL_FIXED_CODE(eVLAP_Login_RegMobile, 3),
        VL_FIXED_CODE(eVLAP_Login_RegEmail, 4),
        VL_FIXED_CODE(eVLAP_Login_IVRRegister, 5),
        VL_FIXED_CODE(eVLAP_Login_HardSeatRegister, 6),
        VL_FIXED_CODE(eVLAP_Update_Approve, 0),
        VL_FIXED_CODE(eVLAP_Update_Forbid, 1),
        VL_FIXED_CODE(eVLAP_Update_DataFormatError, 2),
        VL_FIXED_CODE(eVLAP_Update_NotLogin, 3),
        VL_FIXED_CODE(eVLAP_BalanceService_ShortMessage, 1),
        VL_FIXED_CODE(eVLAP_BalanceService_Call, 2),
        VL_FIXED_CODE(eVLAP_OperSyn_OutPhones, 0),
        VL_FIXED_CODE(eVLAP_OperSyn_SwitchIdentity, 1),
        VL_FIXED_CODE(eVLAP_OperSyn_SeatPhones, 2),
    });
}
