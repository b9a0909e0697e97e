#include "common/file_mode.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/private_file.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = vl::Utf8ToWide(vl::ProgramFolder()) + L"files-" + vl::Utf8ToWide(info->name()) + L"/";
        ASSERT_TRUE(vl::CreateDirectories(m_dir));
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(vl::ToPath(m_dir), ec);
    }

    std::wstring Path(const wchar_t* name) const { return m_dir + name; }

    static std::string Contents(const std::wstring& path)
    {
        std::ifstream in(vl::ToPath(path), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static HANDLE OpenForLog(const std::wstring& path, DWORD share = FILE_SHARE_READ)
    {
        return CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    static void Write(HANDLE h, const std::string& text)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        EXPECT_EQ(written, text.size());
    }

    std::wstring m_dir;
};

TEST_F(Files, LogStyleOpenAppendsAtTheEnd)
{
    const std::wstring log = Path(L"日志.log");
    HANDLE h = OpenForLog(log);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    Write(h, "first\n");
    EXPECT_TRUE(CloseHandle(h));

    h = OpenForLog(log);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 6u);
    Write(h, "second\n");
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 13u);
    EXPECT_EQ(high, 0u);
    CloseHandle(h);

    EXPECT_EQ(Contents(log), "first\nsecond\n");
    // The wide name is stored as UTF-8.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(vl::WideToUtf8(m_dir) + "\xE6\x97\xA5\xE5\xBF\x97.log")));
    EXPECT_EQ(vl::GetFileSize(log), 13);
}

TEST_F(Files, ReadFileReadsBackAndStopsAtTheEnd)
{
    const std::wstring file = Path(L"data.bin");
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Write(h, "0123456789");
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buf[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buf, 4, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), "2345");
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &read, nullptr));
    EXPECT_EQ(std::string(buf, read), "89");
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &read, nullptr));
    EXPECT_EQ(read, 0u);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(h);
}

TEST_F(Files, CreationDispositions)
{
    const std::wstring file = Path(L"f.txt");
    const std::wstring missing = Path(L"missing.txt");
    {
        std::ofstream(vl::ToPath(file)) << "old contents";
    }
    struct Case {
        const std::wstring* path;
        DWORD disposition;
        DWORD error; // ERROR_SUCCESS: opens
        const char* contentsAfter;
    } cases[] = {
        {&file, CREATE_NEW, ERROR_FILE_EXISTS, "old contents"},
        {&missing, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, nullptr},
        {&file, OPEN_EXISTING, ERROR_SUCCESS, "old contents"},
        {&file, OPEN_ALWAYS, ERROR_ALREADY_EXISTS, "old contents"},
        {&file, CREATE_ALWAYS, ERROR_ALREADY_EXISTS, ""},
    };
    for (const auto& c : cases) {
        SetLastError(12345);
        HANDLE h = CreateFileW(c.path->c_str(), GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(GetLastError(), c.error) << c.disposition;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        bool opened = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, opened) << c.disposition;
        if (c.contentsAfter) {
            EXPECT_EQ(Contents(*c.path), c.contentsAfter) << c.disposition;
        }
    }
    EXPECT_FALSE(vl::FileExists(missing));
    HANDLE dir = CreateFileW(m_dir.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(dir, INVALID_HANDLE_VALUE);
}

TEST_F(Files, SecondWriterIsRefusedUnlessBothShareWriting)
{
    const std::wstring log = Path(L"shared.log");
    HANDLE first = OpenForLog(log);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    Write(first, "kept");

    SetLastError(0);
    EXPECT_EQ(OpenForLog(log), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A refused CREATE_ALWAYS must not have emptied the file on its way.
    EXPECT_EQ(CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Contents(log), "kept");
    // Readers are let in.
    HANDLE reader = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    CloseHandle(first);

    HANDLE again = OpenForLog(log);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);

    HANDLE a = OpenForLog(log, FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE b = OpenForLog(log, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenForLog(log), INVALID_HANDLE_VALUE);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(Files, ClosedFileHandleIsRefused)
{
    HANDLE h = OpenForLog(Path(L"closed.log"));
    ASSERT_TRUE(CloseHandle(h));
    DWORD written = 7;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, CreatedFilesAreTheOwnersOnly)
{
    vltest::UsualUmask umask;
    auto viaHandle = [](DWORD access, DWORD share, DWORD disposition) {
        return [=](const std::wstring& p) {
            HANDLE h = CreateFileW(p.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            return h != INVALID_HANDLE_VALUE && CloseHandle(h);
        };
    };
    auto viaFopen = [](const char* mode) {
        return [=](const std::wstring& p) {
            FILE* f = vl::OpenPrivateFile(vl::WideToUtf8(p), mode);
            return f && std::fclose(f) == 0;
        };
    };
    const struct {
        const wchar_t* name;
        std::function<bool(const std::wstring&)> create;
    } cases[] = {
        {L"new.log", viaHandle(GENERIC_WRITE, 0, CREATE_NEW)},
        {L"always.log", viaHandle(GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS)},
        {L"contacts.db", viaHandle(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS)},
        {L"day.log", viaFopen("ab")},
        {L"run.log", viaFopen("w")},
        {L"both.log", viaFopen("a+")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.create(Path(c.name))) << vl::WideToUtf8(c.name);
        EXPECT_EQ(vltest::FileMode(vl::WideToUtf8(Path(c.name))), 0600u) << vl::WideToUtf8(c.name);
    }
}

TEST_F(Files, PrivateFopenKeepsTheModesOfFopen)
{
    const std::string path = vl::WideToUtf8(Path(L"day.log"));
    EXPECT_EQ(vl::OpenPrivateFile(path, "r"), nullptr) << "nothing to read yet";
    EXPECT_EQ(vl::OpenPrivateFile(path, "x"), nullptr);
    for (const char* line : {"one\n", "two\n"}) {
        FILE* f = vl::OpenPrivateFile(path, "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(line, f);
        std::fclose(f);
    }
    EXPECT_EQ(Contents(Path(L"day.log")), "one\ntwo\n");
    FILE* f = vl::OpenPrivateFile(path, "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(Contents(Path(L"day.log")), "new");
    f = vl::OpenPrivateFile(path, "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
    std::fclose(f);
}

TEST_F(Files, ReplacedContentsGoThroughAUniqueSyncedFileAndARename)
{
    vltest::UsualUmask umask;
    const std::string path = vl::WideToUtf8(Path(L"setup.xml"));
    // New: the mode a plain write would give; replaced: the mode it had.
    ASSERT_TRUE(vl::ReplaceFileContents(path, "one"));
    EXPECT_EQ(Contents(Path(L"setup.xml")), "one");
    EXPECT_EQ(vltest::FileMode(path), 0644u);
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(vl::ReplaceFileContents(path, "two"));
    EXPECT_EQ(Contents(Path(L"setup.xml")), "two");
    EXPECT_EQ(vltest::FileMode(path), 0600u);
    ASSERT_TRUE(vl::ReplaceFileContents(vl::WideToUtf8(Path(L"new.reg")), "x", 0640));
    EXPECT_EQ(vltest::FileMode(vl::WideToUtf8(Path(L"new.reg"))), 0640u);
    // Links planted at the temporary names writers used are left alone.
    { std::ofstream(vl::ToPath(Path(L"victim"))) << "keep"; }
    for (const char* suffix : {".tmp", ".kxtmp", ".XXXXXX"})
        std::filesystem::create_symlink(vl::ToPath(Path(L"victim")), path + suffix);
    ASSERT_TRUE(vl::ReplaceFileContents(path, "three"));
    EXPECT_EQ(Contents(Path(L"victim")), "keep");
    EXPECT_EQ(Contents(Path(L"setup.xml")), "three");
    // Nothing else is left behind, and a folder that is not there fails cleanly.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vl::ToPath(m_dir)))
        entries += !entry.is_symlink();
    EXPECT_EQ(entries, 3u) << "setup.xml, new.reg and victim";
    EXPECT_FALSE(vl::ReplaceFileContents(vl::WideToUtf8(Path(L"missing/setup.xml")), "x"));
}

TEST_F(Files, WholeFileIsReadUpToItsCapAndNeverFromAFolder)
{
    // Longer than one read of the descriptor, with bytes a text stream would have changed.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 % 251);
    const std::string path = vl::WideToUtf8(Path(L"主题.xml"));
    { std::ofstream(path, std::ios::binary) << big; }
    std::string read = "left over";
    ASSERT_TRUE(vl::ReadWholeFile(path, read));
    EXPECT_EQ(read, big);
    EXPECT_TRUE(vl::ReadWholeFile(path, read, big.size()));
    EXPECT_FALSE(vl::ReadWholeFile(path, read, big.size() - 1)) << "one byte over the cap";
    { std::ofstream(path, std::ios::trunc); }
    EXPECT_TRUE(vl::ReadWholeFile(path, read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(vl::ReadWholeFile(vl::WideToUtf8(m_dir), read)) << "a folder";
    EXPECT_FALSE(vl::ReadWholeFile(vl::WideToUtf8(Path(L"missing.xml")), read));
    EXPECT_TRUE(read.empty());
}

// A descriptor is read from where it stands to its end, whether or not it knows its size.
TEST_F(Files, ADescriptorIsReadFromWhereItStands)
{
    std::string big(150000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 253);
    const std::string path = vl::WideToUtf8(Path(L"part.bin"));
    { std::ofstream(path, std::ios::binary) << big; }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 1000, SEEK_SET), 1000);
    std::string read;
    EXPECT_TRUE(vl::ReadAllFrom(fd, read));
    EXPECT_EQ(read, big.substr(1000));
    EXPECT_TRUE(vl::ReadAllFrom(fd, read)) << "at the end";
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(::lseek(fd, 1000, SEEK_SET), 1000);
    EXPECT_FALSE(vl::ReadAllFrom(fd, read, big.size() - 1001)) << "one byte over the cap";
    ::close(fd);
    // A pipe has no size to read into.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::thread writer([&] {
        EXPECT_TRUE(vl::WriteAllTo(pipeFds[1], big));
        ::close(pipeFds[1]);
    });
    EXPECT_TRUE(vl::ReadAllFrom(pipeFds[0], read));
    writer.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(read, big);
}

// The start of a file: as many bytes as asked, the whole of a shorter file, nothing of what
// cannot be read.
TEST_F(Files, TheStartOfAFileIsReadUpToTheCountAsked)
{
    const std::string path = vl::WideToUtf8(Path(L"start.bin"));
    { std::ofstream(path, std::ios::binary) << std::string("0123456789"); }
    struct Case {
        const char* name;
        std::string path;
        size_t count;
        bool ok;
        std::string read;
    };
    const Case cases[] = {
        {"fewer than the file holds", path, 4, true, "0123"},
        {"exactly the file", path, 10, true, "0123456789"},
        {"more than the file holds", path, 4096, true, "0123456789"},
        {"none", path, 0, true, ""},
        {"a missing file", vl::WideToUtf8(Path(L"missing.bin")), 4, false, ""},
        {"a folder", vl::WideToUtf8(Path(L"")), 4, false, ""},
    };
    for (const Case& c : cases) {
        std::string read = "left over";
        EXPECT_EQ(vl::ReadFileStart(c.path, read, c.count), c.ok) << c.name;
        EXPECT_EQ(read, c.read) << c.name;
    }
}

TEST_F(Files, DirectoryHelpers)
{
    const std::wstring nested = Path(L"a/b/c");
    EXPECT_FALSE(vl::IsDirectory(nested));
    EXPECT_TRUE(vl::CreateDirectories(nested));
    EXPECT_TRUE(vl::IsDirectory(nested));
    EXPECT_TRUE(vl::CreateDirectories(nested)); // already there is fine
    EXPECT_EQ(GetFileAttributesW(nested.c_str()), FILE_ATTRIBUTE_DIRECTORY);

    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(nested.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(Path(L"x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(CreateDirectoryW(Path(L"x").c_str(), nullptr));

    const std::wstring file = Path(L"a/file.txt");
    EXPECT_FALSE(vl::FileExists(file));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(vl::GetFileSize(file), -1);
    { std::ofstream(vl::ToPath(file)) << "12345"; }
    EXPECT_TRUE(vl::FileExists(file));
    EXPECT_FALSE(vl::IsDirectory(file));
    EXPECT_EQ(vl::GetFileSize(file), 5);
    EXPECT_EQ(vl::GetFileSize(nested), -1);
    EXPECT_TRUE(vl::DeleteFile(file));
    EXPECT_FALSE(vl::FileExists(file));
    EXPECT_TRUE(vl::DeleteFile(file)); // gone already
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(nested.c_str())); // not for folders
}

TEST(ModuleFileName, NamesTheTestExecutable)
{
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileName(nullptr, buf, MAX_PATH * 4);
    ASSERT_GT(n, 0u);
    std::wstring path(buf, n);
    EXPECT_EQ(path, vl::FromPath(std::filesystem::read_symlink("/proc/self/exe")));
    EXPECT_EQ(path.substr(path.rfind(L'/') + 1), L"WinKernelTest");
    EXPECT_EQ(vl::Utf8ToWide(vl::ExecutableFolder()), path.substr(0, path.rfind(L'/') + 1));

    wchar_t small[5];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileName(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(small), path.substr(0, 4));

    char narrow[MAX_PATH * 4];
    DWORD nn = GetModuleFileNameA(nullptr, narrow, sizeof(narrow));
    EXPECT_EQ(vl::Utf8ToWide(std::string(narrow, nn)), path);
}

TEST(ModuleFileName, NamesALoadedLibrary)
{
    Dl_info info {};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&GetModuleFileNameW), &info));
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(lib, buf, 4096);
    ASSERT_GT(n, 0u);
    std::wstring path(buf, n);
    EXPECT_EQ(path.substr(path.rfind(L'/') + 1), L"libvlwin.so");
    dlclose(lib);

    // An address inside the library names it too.
    n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&GetModuleFileNameW), buf, 4096);
    EXPECT_EQ(std::wstring(buf, n), path);

    // A value that is no module fails instead of being followed.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(uintptr_t{0x1234}), buf, 4096), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
