// Runs the contact fuzz target's seeds through the same function under this build's compiler
// and sanitizers, so every seed stays a regression test without clang.
#include "contact_fuzz_entry.h"

#include "common/fake_access_channel.h"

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
        if (!entry.is_regular_file())
            continue; // the corpus below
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

// The requests an answer makes the application send are dropped with the input: the channel
// kept them all, so a long run grew without end and looked like a leak after each input.
TEST(ContactFuzzSeeds, AnInputLeavesNoSentRequestsBehind)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "contact_packet_fuzz";
    for (auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        for (int kind = 0; kind < 16 && !bytes.empty(); ++kind) {
            bytes.push_back(uint8_t(kind));
            vlcontactfuzz::FuzzContactPacket(bytes.data(), bytes.size());
            EXPECT_TRUE(vltest::FakeR5ABCom::TakeSent().empty()) << kind;
            bytes.pop_back();
        }
    }
}

// What the fuzzer kept from its runs, so that a short run starts deep: each entry once, whole.
TEST(ContactFuzzSeeds, CorpusEntriesReadWithoutAFault)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "contact_packet_fuzz" / "corpus";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(vlcontactfuzz::FuzzContactPacket(bytes.data(), bytes.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}
