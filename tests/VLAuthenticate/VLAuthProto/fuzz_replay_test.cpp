// Runs the fuzz targets' seeds through the same functions under this build's compiler and
// sanitizers, so every seed stays a regression test without clang.
#include "VLAuthProto/fuzz_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Replay(const char* target, int (*fn)(const uint8_t*, size_t))
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / target;
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(fn(bytes.data(), bytes.size()), 0);
        // Every prefix too: cut input is the commonest bad input.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            fn(bytes.data(), cut);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}

} // namespace

TEST(AuthProtoFuzzSeeds, Receive)
{
    Replay("authproto_receive_fuzz", &vlapfuzz::FuzzReceive);
}

TEST(AuthProtoFuzzSeeds, Decoder)
{
    Replay("authproto_decoder_fuzz", &vlapfuzz::FuzzDecoder);
}

TEST(AuthProtoFuzzSeeds, Items)
{
    Replay("authproto_item_fuzz", &vlapfuzz::FuzzItems);
}
