// The layered windows' TGA reader: which descriptor bit means "top row first" is the
// caller's, every pixel keeps its alpha byte, and the file form refuses what is no picture.
#include <gtest/gtest.h>

#include "mfc/tga_pixels.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

using vl::mfc::TgaPixels;

// A 2 x 3 uncompressed 32-bit TGA whose stored row i holds pixels 0x10203000 + i*16 + x,
// with `alpha` in every pixel.
std::vector<uint8_t> Tga(uint8_t descriptor, uint8_t alpha = 0x80)
{
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = 2;
    b[14] = 3;
    b[16] = 32;
    b[17] = descriptor;
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 2; ++x) {
            const uint32_t px = 0x102030u + uint32_t(row * 16 + x);
            b.insert(b.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), alpha});
        }
    return b;
}

uint32_t Stored(int row, int x, uint8_t alpha = 0x80)
{
    return (uint32_t(alpha) << 24) | (0x102030u + uint32_t(row * 16 + x));
}

TEST(LayeredTga, TheCallerSaysWhichDescriptorBitPutsTheTopRowFirst)
{
    struct Case {
        const char* what;
        uint8_t descriptor, topFirstBit;
        bool topFirst;
    };
    const Case cases[] = {
        {"format bit set, format convention", 0x28, vl::mfc::kTgaTopFirstBit, true},
        {"format bit set, bit-4 convention", 0x28, vl::mfc::kTgaTopFirstBit4, false},
        {"bit 4 set, bit-4 convention", 0x10, vl::mfc::kTgaTopFirstBit4, true},
        {"bit 4 set, format convention", 0x10, vl::mfc::kTgaTopFirstBit, false},
        {"neither", 0x00, vl::mfc::kTgaTopFirstBit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = Tga(c.descriptor);
        TgaPixels image;
        std::string why;
        ASSERT_TRUE(vl::mfc::ReadLayeredTga(bytes.data(), bytes.size(), c.topFirstBit, image, why)) << why;
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 3);
        // Rows bottom up: index 0 is the bottom row.
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(image.argb[size_t(c.topFirst ? 2 - row : row) * 2 + x], Stored(row, x));
    }
    // No alpha bits in the descriptor: the alpha byte is read all the same.
    const auto bytes = Tga(0x00, 0x33);
    TgaPixels image;
    std::string why;
    ASSERT_TRUE(vl::mfc::ReadLayeredTga(bytes.data(), bytes.size(), vl::mfc::kTgaTopFirstBit, image, why)) << why;
    EXPECT_EQ(image.argb[0], Stored(0, 0, 0x33));
}

TEST(LayeredTga, TheFileFormRefusesWhatIsNoPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const auto good = Tga(0x28);
    std::ofstream(root + "/good.tga", std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
        std::streamsize(good.size()));
    std::ofstream(root + "/empty.tga", std::ios::binary);
    // A picture's header in front of more bytes than any layered picture has.
    std::ofstream(root + "/huge.tga", std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
        std::streamsize(good.size()));
    std::filesystem::resize_file(root + "/huge.tga", (16u << 20) + 1);

    TgaPixels image;
    std::string why;
    EXPECT_TRUE(vl::mfc::ReadLayeredTgaFile(root + "/good.tga", vl::mfc::kTgaTopFirstBit, image, why)) << why;
    EXPECT_EQ(image.argb.size(), 6u);
    for (const std::string name : {"", "/missing.tga", "/empty.tga", "/huge.tga"}) {
        SCOPED_TRACE(name);
        image.width = 7;
        why.clear();
        EXPECT_FALSE(vl::mfc::ReadLayeredTgaFile(name.empty() ? name : root + name, vl::mfc::kTgaTopFirstBit,
            image, why));
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.argb.empty());
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
