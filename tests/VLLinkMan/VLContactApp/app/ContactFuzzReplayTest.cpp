// Runs the contact fuzz target's seeds through the same function under this build's compiler
// and sanitizers, so every seed stays a regression test without clang.
#include "contact_fuzz_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(ContactFuzzSeeds, PacketsReachTheAnswerHandling)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "contact_packet_fuzz";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(vlcontactfuzz::FuzzContactPacket(bytes.data(), bytes.size()), 0);
        // Every prefix too, and each seed once more under every pending kind its last byte
        // can choose.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            vlcontactfuzz::FuzzContactPacket(bytes.data(), cut);
        if (!bytes.empty()) {
            for (int kind = 0; kind < 16; ++kind) {
                std::vector<uint8_t> variant = bytes;
                variant.push_back(uint8_t(kind));
                vlcontactfuzz::FuzzContactPacket(variant.data(), variant.size());
            }
        }
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}
