#include "kxhelp/SOperation.h"

#include "test_folder.h"

#include "win/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;


TEST(CSOperation, ExtractFilePathKeepsTheSeparator)
{
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"/opt/velmor/skin/Phonestyle/theme.xml", L"/opt/velmor/skin/Phonestyle/"},
        {L"C:\\skin\\theme.xml", L"C:\\skin\\"},
        {L"skin/a\\b.xml", L"skin/a\\"},
        {L"/theme.xml", L"/"},
        {L"theme.xml", L""},
        {L"folder/", L"folder/"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSOperation::ExtractFilePath(c.path), c.folder) << c.path;
}

TEST(CSOperation, TransTextToColorReadsThreeDecimalComponents)
{
    const COLORREF kDefault = 255;
    const struct {
        const wchar_t* text;
        COLORREF color;
    } cases[] = {
        {L"1,2,3", RGB(1, 2, 3)},
        {L"255,255,255", RGB(255, 255, 255)},
        {L"0,0,0", RGB(0, 0, 0)},
        {L" 10, 20 ,30 ", RGB(10, 20, 30)},
        {L"", kDefault},
        {L"1,2", kDefault},
        {L"1,2,3,4", kDefault},
        {L"256,0,0", kDefault},
        {L"-1,0,0", kDefault},
        {L"a,b,c", kDefault},
        {L"1,,3", kDefault},
        {L"0x10,0,0", kDefault},
        {L"1000,0,0", kDefault},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSOperation::TransTextToColor(c.text, kDefault), c.color) << c.text;
    EXPECT_EQ(CSOperation::TransTextToColor(L"red", 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(CSOperation, DayCountOfGregorianMonths)
{
    const struct {
        int year, month, days;
    } cases[] = {{2023, 1, 31}, {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
                 {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0}, {2023, 13, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CSOperation::SOPT_GetDayCountByYearAndMonth(c.year, c.month), c.days) << c.year << '-' << c.month;
}

TEST(CSOperation, ChineseCharacterTest)
{
    EXPECT_TRUE(CSOperation::IsAssignedStringHasHZ1(L"abc张"));
    EXPECT_TRUE(CSOperation::IsAssignedStringHasHZ1(L"\U00020000"));
    EXPECT_FALSE(CSOperation::IsAssignedStringHasHZ1(L"qq12345"));
    EXPECT_FALSE(CSOperation::IsAssignedStringHasHZ1(L"，。、Ａ")); // punctuation and full-width letters
    EXPECT_FALSE(CSOperation::IsAssignedStringHasHZ1(L""));
}

TEST(CSOperation, FoldersAndFiles)
{
    const fs::path folder = kxtest::TestFolder("soperation");
    const std::wstring base = vl::Utf8ToWide(folder.string()) + L"/kx 文件夹";
    const std::wstring nested = base + L"/a/b";
    EXPECT_FALSE(CSOperation::FolderExist(nested));
    EXPECT_TRUE(CSOperation::CreateFolder(nested));
    EXPECT_TRUE(CSOperation::FolderExist(nested));
    EXPECT_TRUE(CSOperation::IsPathFileFolder(nested));
    EXPECT_TRUE(CSOperation::CreateFolder(nested)); // already there

    const std::wstring file = nested + L"/x.txt";
    std::ofstream(fs::path(vl::WideToUtf8(file))) << "x";
    EXPECT_FALSE(CSOperation::FolderExist(file));
    EXPECT_FALSE(CSOperation::CreateFolder(file)); // a file stands there
    EXPECT_FALSE(CSOperation::DelFile(nested));    // never a folder
    EXPECT_TRUE(CSOperation::DelFile(file));
    EXPECT_FALSE(fs::exists(fs::path(vl::WideToUtf8(file))));
    EXPECT_TRUE(CSOperation::DelFile(file)); // already gone
    EXPECT_FALSE(CSOperation::DelFile(L""));
    EXPECT_FALSE(CSOperation::FolderExist(L""));
    fs::remove_all(folder);
}

TEST(CSOperation, ProgramPaths)
{
    if (const char* home = std::getenv("VELMOR_HOME")) {
        std::string folder = home;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        EXPECT_EQ(CSOperation::GetModuleExeFolderPath(), vl::Utf8ToWide(folder));
    }
    const std::wstring exe = CSOperation::GetModuleExeFullPath();
    EXPECT_FALSE(exe.empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(vl::WideToUtf8(exe))));
    EXPECT_EQ(CSOperation::GetProductVersion(nullptr), L"");
}

TEST(CSOperation, DomainToIpEx)
{
    std::wstring address = L"stale";
    EXPECT_TRUE(CSOperation::DomainToIPEx(L"127.0.0.1", address));
    EXPECT_EQ(address, L"127.0.0.1");
    address = L"stale";
    EXPECT_FALSE(CSOperation::DomainToIPEx(L"", address));
    EXPECT_EQ(address, L"");
}

} // namespace
