/*
 * Checks the text layout of a hex dump and the masking of a byte range in place. Both are driven
 * by tables of cases, each labelled by SCOPED_TRACE so that a failure names its case. The dump
 * cases build their expected text from one shared full row.
 */
#include "win/hexdump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds n bytes counting up from first; the cast makes the count wrap from 255 to 0.
Bytes Sequence(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

TEST(HexDump, RowsOfSixteenWithTheirCharacters)
{
    const Bytes row = Sequence(16, 0x41); // 'A' to 'P'
    // The character column starts at 62: sixteen bytes take three columns each, 48 in all, and 14
    // blanks follow. A short row is padded to the same column, so three bytes need 62 - 9 = 53
    // blanks and one byte needs 59.
    const std::string rowText = "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 " + std::string(14, ' ')
        + "ABCDEFGHIJKLMNOP";
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {"nothing", {}, ""},
        {"one full row", row, rowText + "|"},
        {"a short row is padded to the full width", {0x00, 0x7A, 0xFF}, "00 7A FF " + std::string(53, ' ') + ".z.#"},
        {"a full row and a short one", [&] { Bytes b = row; b.push_back('0'); return b; }(),
            rowText + "|30 " + std::string(59, ' ') + "0#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument ends a full row and the fourth ends a short last one. Without them,
        // as in the next check, a full row ends in a newline.
        EXPECT_EQ(vl::HexDump(c.bytes.data(), c.bytes.size(), "|", "#"), c.expected);
    }
    EXPECT_EQ(vl::HexDump(row.data(), 16), rowText + "\n");
    EXPECT_EQ(vl::HexDump(nullptr, 5), "");
}

TEST(HexDump, MaskedSecretsKeepTheirLengthOnly)
{
    struct Case {
        const char* name;
        // The range includes from and excludes to, so 1 to 3 masks the bytes at 1 and 2.
        size_t from, to;
        // When set, zero bytes inside the range stay zero instead of becoming asterisks.
        bool keepZeros;
        // Built with an explicit length of 6, as the text would otherwise stop at its first zero
        // byte.
        std::string expected;
    } cases[] = {
        {"a range inside", 1, 3, false, std::string("a**d\0\0", 6)},
        {"zero padding masked too", 2, 6, false, std::string("ab****", 6)},
        {"zero padding kept", 2, 6, true, std::string("ab**\0\0", 6)},
        {"a range past the end is clipped", 4, 99, false, std::string("abcd**", 6)},
        {"an empty range", 3, 3, false, std::string("abcd\0\0", 6)},
        {"a range beyond the bytes", 7, 9, false, std::string("abcd\0\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because the masking changes the buffer itself.
        Bytes b {'a', 'b', 'c', 'd', 0, 0};
        vl::MaskSecret(b.data(), b.size(), c.from, c.to, c.keepZeros);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.expected);
    }
    vl::MaskSecret(nullptr, 4, 0, 4); // nothing to mask, nothing touched
}

} // namespace
