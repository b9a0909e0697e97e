#include "kxhelp/Registry.h"

#include <gtest/gtest.h>

namespace {

// Every test program has a registry of its own (VELMOR_REGISTRY_DIR).
TEST(CRegistry, WritesReadsAndDeletesStringValues)
{
    CRegistry missing;
    EXPECT_FALSE(missing.Open(L"Software\\velmor-test\\none"));

    CRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.CreateKey(L"Software\\velmor-test\\app"));
    EXPECT_TRUE(reg.Write(L"AppFolder", L"/opt/velmor 程序"));
    EXPECT_TRUE(reg.Write(L"Empty", L""));
    reg.Close();

    CRegistry other;
    ASSERT_TRUE(other.Open(L"software\\VELMOR-TEST\\app")); // paths compare without case
    std::wstring value = L"stale";
    ASSERT_TRUE(other.Read(L"AppFolder", value));
    EXPECT_EQ(value, L"/opt/velmor 程序");
    ASSERT_TRUE(other.Read(L"Empty", value));
    EXPECT_EQ(value, L"");
    value = L"stale";
    EXPECT_FALSE(other.Read(L"Missing", value));
    EXPECT_EQ(value, L"stale");

    EXPECT_TRUE(other.DeleteValue(L"AppFolder"));
    EXPECT_FALSE(other.Read(L"AppFolder", value));
    EXPECT_FALSE(other.DeleteValue(L"AppFolder"));
}

TEST(CRegistry, OnlyTextValuesAreRead)
{
    CRegistry reg;
    ASSERT_TRUE(reg.CreateKey(L"Software\\velmor-test\\types"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\velmor-test\\types", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(key);

    std::wstring value = L"stale";
    EXPECT_FALSE(reg.Read(L"Number", value));
    EXPECT_EQ(value, L"stale");
}

TEST(CRegistry, NothingWithoutAnOpenKey)
{
    CRegistry reg(HKEY_CURRENT_USER);
    std::wstring value;
    EXPECT_FALSE(reg.Read(L"x", value));
    EXPECT_FALSE(reg.Write(L"x", L"y"));
    EXPECT_FALSE(reg.DeleteValue(L"x"));
    ASSERT_TRUE(reg.CreateKey(L"Software\\velmor-test"));
    ASSERT_TRUE(reg.Write(L"x", L"y"));
    EXPECT_FALSE(reg.Open(L"Software\\velmor-test\\absent")); // a failed open closes the key before
    EXPECT_FALSE(reg.Write(L"x", L"z"));
    reg.Close();
    reg.Close();
}

} // namespace
