// The digest plug-in: libcrypto is mapped by the first digest, not when the library loads
// (a process of its own, so that nothing has hashed before it looks), and a process whose
// plug-in is missing refuses every digest, decode and signature instead of passing them.
#include "kxhelp/Base64.h"
#include "kxhelp/Crypto.h"
#include "kxhelp/MD5.h"
#include "common/mapped_libraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string FromHex(std::string_view hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// A key made for this test with OpenSSL's command line and its signature of "r".
const std::string kKey = FromHex("5438540de84aa5e36d1d3001855f3a92161120f2fcee241b616ed5018ad681ea");
const std::string kMessage = "r";
const std::string kSignature = FromHex("634081c555efb9668830d2c8641ae9a419862f21ceedb3680326abdfb5edde7c"
                                       "b0f6e058f8746456ca6db59c77e26c0717c65c562357e5905bd23a774a471f0b");

constexpr const char* kChildVariable = "KXHELP_TEST_DIGESTS_WITHOUT_PLUGIN";

TEST(DigestPluginLoading, LibcryptoIsMappedByTheFirstDigestNotBefore)
{
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "the child only checks the refusals";
    EXPECT_FALSE(vltest::LibraryMapped("libcrypto"));
    EXPECT_FALSE(vltest::LibraryMapped("libkxhelpcrypto"));

    EXPECT_EQ(CMD5::EncodeLowerCase("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(vltest::LibraryMapped("libcrypto"));
    EXPECT_TRUE(kxhelp::crypto::Available());

    EXPECT_TRUE(kxhelp::crypto::VerifyEd25519(kKey, kSignature, kMessage));
    std::string tampered = kSignature;
    tampered[10] ^= 1;
    EXPECT_FALSE(kxhelp::crypto::VerifyEd25519(kKey, tampered, kMessage));
    EXPECT_FALSE(kxhelp::crypto::VerifyEd25519(kKey, kSignature, "s"));
    EXPECT_FALSE(kxhelp::crypto::VerifyEd25519(kKey.substr(1), kSignature, kMessage));
}

// Run only in the child below, whose libraries sit in a folder without the plug-in.
TEST(DigestPluginLoading, WithoutThePluginEveryCallIsRefused)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "run by MissingPluginRefusesAndSaysWhy in a process of its own";
    std::string error;
    EXPECT_FALSE(kxhelp::crypto::Available(&error));
    EXPECT_NE(error.find("libkxhelpcrypto.so"), std::string::npos) << error;
    EXPECT_EQ(CMD5::EncodeLowerCase("abc"), "");
    unsigned char buffer[16] = {};
    EXPECT_EQ(Dllbase64_decode("aGVsbG8=", buffer, sizeof buffer), -1);
    unsigned char digest[32];
    EXPECT_FALSE(kxhelp::crypto::Sha256("abc", digest));
    EXPECT_FALSE(kxhelp::crypto::VerifyEd25519(kKey, kSignature, kMessage));
    EXPECT_FALSE(vltest::LibraryMapped("libcrypto"));
}

TEST(DigestPluginLoading, MissingPluginRefusesAndSaysWhy)
{
    if (std::getenv(kChildVariable))
        GTEST_SKIP();
    // The layers' libraries, linked one by one into a folder of their own without the plug-in;
    // the child finds them there first, and so looks for its plug-ins there.
    Dl_info info {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&CMD5::EncodeLowerCase), &info), 0);
    const fs::path libraries = fs::path(info.dli_fname).parent_path();
    std::string name = (fs::temp_directory_path() / "kxhelp-no-plugin-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(name.data()));
    const fs::path folder = name;
    for (const auto& entry : fs::directory_iterator(libraries)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("lib", 0) == 0 && file.find(".so") != std::string::npos && file != "libkxhelpcrypto.so")
            fs::create_symlink(entry.path(), folder / file);
    }
    ASSERT_FALSE(fs::exists(folder / "libkxhelpcrypto.so"));

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + folder.string());
    env.push_back(std::string(kChildVariable) + "=1");
    env.push_back("VELMOR_DEBUG=1"); // the library's notes go to standard error
    std::vector<char*> cenv;
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DigestPluginLoading.WithoutThePluginEveryCallIsRefused";
    std::vector<char*> argv {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    const std::string errors = (folder / "stderr.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), cenv.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::error_code ec;
    fs::remove_all(folder, ec);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("KXHelp: the digest plug-in cannot be loaded"), std::string::npos) << text;
}

} // namespace
