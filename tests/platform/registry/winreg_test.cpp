#include "registry_fixture.h"

#include "com/winreg.h"

#include <cstring>

using namespace vl::reg;

namespace {

class Win32Registry : public regtest::RegistryFolderTest {
protected:
    HKEY Create(HKEY parent, const wchar_t* sub, DWORD* disposition = nullptr)
    {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                                  disposition),
                  ERROR_SUCCESS);
        return h;
    }

    static LSTATUS SetText(HKEY h, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        return RegSetValueExW(h, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(Win32Registry, CreateSetAndQueryWithTheSizeQueryFirst)
{
    DWORD disposition = 0;
    HKEY h = Create(HKEY_CURRENT_USER, L"Software\\Velmor\\Test", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const std::wstring text = L"C:\\值 \"quoted\"";
    ASSERT_EQ(SetText(h, L"Name", text), ERROR_SUCCESS);

    DWORD type = 0, cb = 0;
    ASSERT_EQ(RegQueryValueExW(h, L"Name", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(cb, (text.size() + 1) * sizeof(wchar_t));

    std::vector<wchar_t> buf(cb / sizeof(wchar_t), L'#');
    DWORD small = cb - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(h, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &small),
              ERROR_MORE_DATA);
    EXPECT_EQ(small, cb);
    EXPECT_EQ(buf[0], L'#') << "nothing copied into a short buffer";
    ASSERT_EQ(RegQueryValueExW(h, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buf.data()), text);
    EXPECT_EQ(GetString(Hive::CurrentUser, L"software\\velmor\\test", L"name"), text) << "the store sees it";

    DWORD n = 0x1234abcd;
    ASSERT_EQ(RegSetValueExW(h, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n),
              ERROR_SUCCESS);
    DWORD back = 0;
    cb = sizeof back;
    ASSERT_EQ(RegQueryValueExW(h, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&back), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(back, n);
    EXPECT_EQ(GetDword(Hive::CurrentUser, L"Software\\Velmor\\Test", L"Count"), n);

    EXPECT_EQ(RegQueryValueExW(h, L"Missing", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);

    HKEY again = Create(HKEY_CURRENT_USER, L"SOFTWARE\\velmor\\TEST", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(Win32Registry, DefaultValueAndTextTypesKeepTheirForm)
{
    HKEY h = Create(HKEY_CLASSES_ROOT, L"mailto\\shell\\open\\command");
    ASSERT_EQ(SetText(h, nullptr, L"\"/usr/bin/mail\" %1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(h, L"Expand", L"%HOME%\\bin", REG_EXPAND_SZ), ERROR_SUCCESS);
    // Text set without its terminating zero reads back with one.
    const std::wstring bare = L"abc";
    ASSERT_EQ(RegSetValueExW(h, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.data()),
                             DWORD(bare.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(h);
    Reload();

    HKEY r = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"mailto\\shell\\open\\command", 0, KEY_READ, &r), ERROR_SUCCESS);
    wchar_t buf[64];
    DWORD type = 0, cb = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(r, L"", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"\"/usr/bin/mail\" %1");
    cb = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(r, L"Expand", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_STREQ(buf, L"%HOME%\\bin");
    cb = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(r, L"Bare", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 4 * sizeof(wchar_t));
    EXPECT_STREQ(buf, L"abc");
    RegCloseKey(r);
}

TEST_F(Win32Registry, OpenFailsForAMissingKey)
{
    HKEY h = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nothing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
}

TEST_F(Win32Registry, EnumeratesSubkeysInNameOrderAndValuesInCreationOrder)
{
    HKEY h = Create(HKEY_CURRENT_USER, L"Enum");
    for (const wchar_t* sub : {L"b", L"A", L"c"})
        RegCloseKey(Create(h, sub));
    ASSERT_EQ(SetText(h, L"z", L"1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(h, L"y", L"22"), ERROR_SUCCESS);

    std::vector<std::wstring> names;
    wchar_t name[16];
    DWORD i = 0;
    for (;; ++i) {
        DWORD cch = 16;
        FILETIME ft;
        LSTATUS rc = RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, &ft);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(cch, std::wcslen(name));
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"b", L"c"}));
    DWORD tiny = 1;
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    names.clear();
    for (i = 0;; ++i) {
        DWORD cch = 16, type = 0, cb = 0;
        LSTATUS rc = RegEnumValueW(h, i, name, &cch, nullptr, &type, nullptr, &cb);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(cb, (i == 0 ? 2 : 3) * sizeof(wchar_t));
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"z", L"y"}));
    wchar_t data[1];
    DWORD cch = 16, cb = sizeof data;
    EXPECT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &cb),
              ERROR_MORE_DATA);
    EXPECT_EQ(cb, 3 * sizeof(wchar_t));
    RegCloseKey(h);
}

TEST_F(Win32Registry, ClosedOrUnknownKeysAreInvalidHandles)
{
    HKEY h = Create(HKEY_CURRENT_USER, L"Closing");
    ASSERT_EQ(SetText(h, L"v", L"x"), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);

    const HKEY bogus[] = {h, nullptr, reinterpret_cast<HKEY>(0x7fff1234)};
    for (HKEY k : bogus) {
        DWORD cb = 0, cch = 8;
        wchar_t name[8];
        HKEY out = nullptr;
        EXPECT_EQ(RegQueryValueExW(k, L"v", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetText(k, L"v", L"y"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExW(k, L"", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueW(k, L"v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GetString(Hive::CurrentUser, L"Closing", L"v"), L"x");
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "the predefined keys stay open";
}

TEST_F(Win32Registry, DeletingKeysAndValues)
{
    HKEY h = Create(HKEY_LOCAL_MACHINE, L"Software\\Velmor");
    RegCloseKey(Create(h, L"Parent\\Child"));
    RegCloseKey(Create(h, L"Leaf"));
    ASSERT_EQ(SetText(h, L"v", L"x"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValueW(h, L"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(h, L"v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(h, L"Parent"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
    EXPECT_EQ(RegDeleteKeyW(h, L"leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(h, L"Leaf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(h, L"Parent"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, L"Software\\Velmor\\Parent\\Child"));
    EXPECT_EQ(RegDeleteTreeW(h, L"Parent"), ERROR_FILE_NOT_FOUND);

    // With no subkey named, the key is emptied and stays.
    RegCloseKey(Create(h, L"A\\B"));
    ASSERT_EQ(SetText(h, L"w", L"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(h, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, L"Software\\Velmor"));
    EXPECT_TRUE(SubKeys(Hive::LocalMachine, L"Software\\Velmor").empty());
    EXPECT_TRUE(ValueNames(Hive::LocalMachine, L"Software\\Velmor").empty());

    // A key deleted behind an open handle takes no new values.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Velmor"), ERROR_SUCCESS);
    EXPECT_EQ(SetText(h, L"v", L"x"), ERROR_KEY_DELETED);
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, L"Software\\Velmor"));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), ERROR_ACCESS_DENIED);
    RegCloseKey(h);
}

} // namespace
