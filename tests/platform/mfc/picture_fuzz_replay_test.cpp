// The picture fuzz target's seeds, replayed through the same function in this build: each
// seed of fuzz/vlmfc/make_seeds.py is a picture the layer reads, the regress_ ones are
// inputs that once took the loaders too long; every cut of each is refused or read without
// a fault.
#include "vlmfc/image_fuzz_entry.h"

#include "mfc/image_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(PictureFuzzSeeds, EachSeedReadsAndEveryCutFailsCleanly)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "mfc_picture_fuzz";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        vl::mfc::image::Picture picture;
        std::string why;
        const std::string name = entry.path().filename().string();
        bool packedDib = name.rfind("dib_", 0) == 0;
        bool read = packedDib ? vl::mfc::image::DecodeDib(bytes.data(), bytes.size(), picture, why)
                              : vl::mfc::image::Decode(bytes.data(), bytes.size(), picture, why);
        if (name.rfind("regress_", 0) != 0)
            EXPECT_TRUE(read) << why;
        EXPECT_EQ(vlmfcfuzz::FuzzPicture(bytes.data(), bytes.size()), 0);
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            vlmfcfuzz::FuzzPicture(bytes.data(), cut);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}
