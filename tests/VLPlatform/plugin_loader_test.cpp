// Where the capture plug-in is loaded from, and what is refused: only by absolute path from
// the program folder or its GetWord/ subfolder, never a file or folder another user may
// write, never a library without every export.
#include "CaptureEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace vlplatform;

const fs::path kFake = FAKE_GETWORD_FOLDER "libGetWord.so";
const fs::path kPartial = FAKE_GETWORD_PARTIAL_FOLDER "libGetWord.so";

class PluginLoaderTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmor-getword-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        fs::permissions(root, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Place(const fs::path& from, const fs::path& relative, mode_t mode = 0755)
    {
        const fs::path to = root / relative;
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), mode);
        return to;
    }
    std::string Folder() const { return root.string() + "/"; }

    fs::path root;
};

TEST_F(PluginLoaderTest, TheProgramFolderComesBeforeItsGetWordFolder)
{
    Place(kFake, "GetWord/libGetWord.so");
    CapturePlugin plugin;
    std::string why;
    ASSERT_TRUE(LoadCapturePlugin(Folder(), &plugin, &why)) << why;
    EXPECT_EQ(plugin.path, (root / "GetWord/libGetWord.so").string());
    for (void* entry : plugin.entries)
        EXPECT_NE(entry, nullptr);
    UnloadCapturePlugin(&plugin);
    EXPECT_EQ(plugin.module, nullptr);

    Place(kFake, "libGetWord.so");
    ASSERT_TRUE(LoadCapturePlugin(root.string(), &plugin, &why)) << why;
    EXPECT_EQ(plugin.path, (root / "libGetWord.so").string());
    UnloadCapturePlugin(&plugin);
}

TEST_F(PluginLoaderTest, UnsafeOrIncompletePluginsAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(PluginLoaderTest&)> arrange;
        const char* reason;
    };
    const Case cases[] = {
        {"no plug-in anywhere", [](PluginLoaderTest&) {}, "neither"},
        {"a file others may write",
            [](PluginLoaderTest& t) { t.Place(kFake, "libGetWord.so", 0757); }, "writable by other users"},
        {"a file its group may write",
            [](PluginLoaderTest& t) { t.Place(kFake, "libGetWord.so", 0775); }, "writable by other users"},
        {"a folder others may write",
            [](PluginLoaderTest& t) {
                t.Place(kFake, "libGetWord.so");
                ::chmod(t.root.c_str(), 0777);
            },
            "writable by other users"},
        {"a GetWord folder others may write",
            [](PluginLoaderTest& t) {
                t.Place(kFake, "GetWord/libGetWord.so");
                ::chmod((t.root / "GetWord").c_str(), 0777);
            },
            "writable by other users"},
        {"a link to a file in a folder others may write",
            [](PluginLoaderTest& t) {
                const fs::path open = t.Place(kFake, "open/libGetWord.so");
                ::chmod(open.parent_path().c_str(), 0777);
                fs::create_symlink(open, t.root / "libGetWord.so");
            },
            "writable by other users"},
        {"a folder in place of the file",
            [](PluginLoaderTest& t) { fs::create_directories(t.root / "libGetWord.so"); }, "not a regular file"},
        {"a file that is no library",
            [](PluginLoaderTest& t) {
                std::ofstream(t.root / "libGetWord.so") << "not a library";
                ::chmod((t.root / "libGetWord.so").c_str(), 0644);
            },
            "libGetWord.so: "},
        {"a library without every export",
            [](PluginLoaderTest& t) { t.Place(kPartial, "libGetWord.so"); }, "no export GetPairItem"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
        c.arrange(*this);
        CapturePlugin plugin;
        std::string why;
        EXPECT_FALSE(LoadCapturePlugin(Folder(), &plugin, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(plugin.module, nullptr) << c.name;
    }
}

TEST_F(PluginLoaderTest, ARelativeFolderIsRefused)
{
    CapturePlugin plugin;
    std::string why;
    EXPECT_FALSE(LoadCapturePlugin("bin/", &plugin, &why));
    EXPECT_FALSE(LoadCapturePlugin("", &plugin, &why));
    EXPECT_NE(why.find("absolute"), std::string::npos);
}

} // namespace
