// The picture fuzz target's seeds, replayed through the same function in this build: GIFs
// whole, cut and with comments, a BMP, a PNG and Base64 text, each whole and cut short.
#include "lib/Varnex/picture_fuzz_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(PictureFuzzSeeds, EachSeedAndEveryCutReadsWithoutAFault)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "varnex_picture_fuzz";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue; // the corpus below
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            EXPECT_EQ(varnexfuzz::FuzzPicture(bytes.data(), cut), 0);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}

// What the fuzzer kept from its runs, so that a short run starts deep: each entry once, whole.
TEST(PictureFuzzSeeds, CorpusEntriesReadWithoutAFault)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "varnex_picture_fuzz" / "corpus";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(varnexfuzz::FuzzPicture(bytes.data(), bytes.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}
