/*
 * Implements the Windows registry calls on top of the vl::reg store. A handle is resolved to a
 * hive and a path, a subkey is joined to that path, and the store is then asked by path, so an
 * open handle does not keep its key alive. Changes are gathered in a Batch and take their result
 * from its Commit. Handles other than the three predefined keys live in one process-wide table
 * until RegCloseKey removes them. Results go back through shared copy helpers that apply the
 * Windows rules for buffer sizes.
 */
#include "com/winreg.h"

#include "com/registry.h"
#include "win/handle_table.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

using vl::reg::Hive;

// An open key is its hive and path; the key itself may be deleted behind it, as on Windows.
struct OpenKey {
    Hive hive;
    // Relative to the hive with backslashes between the parts; empty means the hive itself.
    std::wstring path;
};

// The ids are 32-bit and zero-extended, so they never meet the predefined keys, whose
// values are sign-extended.
vl::HandleTable<OpenKey>& Keys()
{
    static vl::HandleTable<OpenKey> table;
    return table;
}

vl::HandleTable<OpenKey>::Id IdOf(HKEY h)
{
    // Anything wider than 32 bits cannot be a table id. Cutting it down instead could make a
    // foreign value match an open key.
    auto v = reinterpret_cast<uintptr_t>(h);
    return v > UINT32_MAX ? vl::HandleTable<OpenKey>::kInvalid : vl::HandleTable<OpenKey>::Id(v);
}

HKEY AddKey(OpenKey key)
{
    // The handle is a table id in pointer form, not an address, and must not be dereferenced.
    return reinterpret_cast<HKEY>(uintptr_t(Keys().Add(std::make_shared<OpenKey>(std::move(key)))));
}

// Hands back a copy, so a caller's hive and path stay usable if the handle is closed meanwhile. It
// does not check that the key still exists.
std::optional<OpenKey> Resolve(HKEY h)
{
    if (h == HKEY_CLASSES_ROOT)
        return OpenKey{Hive::ClassesRoot, {}};
    if (h == HKEY_LOCAL_MACHINE)
        return OpenKey{Hive::LocalMachine, {}};
    if (h == HKEY_CURRENT_USER)
        return OpenKey{Hive::CurrentUser, {}};
    if (auto key = Keys().Get(IdOf(h)))
        return *key;
    return std::nullopt;
}

// Must list the same keys as Resolve: a predefined key missing here would be looked up in the
// handle table on close.
bool IsRoot(HKEY h)
{
    return h == HKEY_CLASSES_ROOT || h == HKEY_LOCAL_MACHINE || h == HKEY_CURRENT_USER;
}

std::wstring Join(const std::wstring& base, LPCWSTR sub)
{
    // No subkey means the base key itself. Otherwise "Software" and "Vendor" give
    // "Software\Vendor", and under a hive root the subkey stands alone, without a leading
    // backslash.
    if (!sub || !*sub)
        return base;
    if (base.empty())
        return sub;
    return base + L"\\" + sub;
}

// A key opened by handle that has since been deleted takes no new values: writing would
// bring it back to life.
bool Gone(HKEY h, const OpenKey& key)
{
    return !IsRoot(h) && !vl::reg::KeyExists(key.hive, key.path);
}

std::vector<BYTE> DataOf(const vl::reg::Value& v)
{
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_MULTI_SZ)
        return v.bytes;
    std::wstring text = v.text;
    // Callers expect the terminating zero in both data and size, so a stored "abc" is returned as
    // four characters. A multi-string already ending in a zero gets no further one.
    if (v.type != REG_MULTI_SZ || text.empty() || text.back() != L'\0')
        text.push_back(L'\0');
    std::vector<BYTE> out(text.size() * sizeof(wchar_t));
    std::memcpy(out.data(), text.data(), out.size());
    return out;
}

LSTATUS CopyData(const vl::reg::Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // The two pointers choose the mode: no buffer but a count asks for the size, neither asks for
    // the type alone, and a buffer without a count has no known size.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    if (lpType)
        *lpType = v.type;
    std::vector<BYTE> data = DataOf(v);
    if (!lpcbData)
        return ERROR_SUCCESS;
    DWORD need = DWORD(data.size());
    // Nothing is copied in part. With 16 bytes needed and room for 8, the count becomes 16 and the
    // caller can retry.
    if (lpData && *lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    if (lpData && need)
        std::memcpy(lpData, data.data(), need);
    *lpcbData = need;
    return ERROR_SUCCESS;
}

// Copies a name with its terminating zero into a buffer of *cch characters.
LSTATUS CopyName(const std::wstring& name, LPWSTR buf, LPDWORD cch)
{
    if (!buf || !cch)
        return ERROR_INVALID_PARAMETER;
    // *cch counts the zero on entry but not on success: "Path" needs at least 5 and reports 4.
    // When the buffer is too small *cch is left alone, so the caller must guess a larger size.
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buf, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    *cch = DWORD(name.size());
    return ERROR_SUCCESS;
}

LSTATUS CommitOrFail(vl::reg::Batch& batch)
{
    return batch.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// Opens hKey\lpSubKey into a new handle; with `create`, makes the key first when it is missing.
LSTATUS OpenKeyHandle(HKEY hKey, LPCWSTR lpSubKey, bool create, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    auto base = Resolve(hKey);
    if (!base)
        return ERROR_INVALID_HANDLE;
    // Without a subkey the new handle names the same key as hKey, yet needs a RegCloseKey of its
    // own.
    OpenKey key{base->hive, Join(base->path, lpSubKey)};
    // Remembered before creation, because afterwards the disposition could no longer be told.
    bool existed = vl::reg::KeyExists(key.hive, key.path);
    if (!existed && !create)
        return ERROR_FILE_NOT_FOUND;
    if (!existed) {
        vl::reg::Batch batch(key.hive);
        batch.CreateKey(key.path);
        if (LSTATUS rc = CommitOrFail(batch); rc != ERROR_SUCCESS)
            return rc;
    }
    if (lpdwDisposition)
        *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    HKEY h = AddKey(std::move(key));
    if (!h)
        return ERROR_OUTOFMEMORY;
    *phkResult = h;
    return ERROR_SUCCESS;
}

} // namespace

// Options and access rights are ignored, so a handle opened for reading can also write.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    return OpenKeyHandle(hKey, lpSubKey, false, phkResult, nullptr);
}

// Class, options, access rights and security attributes have no effect here.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, const LPSECURITY_ATTRIBUTES,
                        PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return OpenKeyHandle(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LSTATUS RegCloseKey(HKEY hKey)
{
    // Predefined keys are not in the table; closing one succeeds and leaves it usable.
    if (IsRoot(hKey))
        return ERROR_SUCCESS;
    return Keys().Remove(IdOf(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    auto key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // A null name means the key's default value, stored under the empty name.
    auto value = vl::reg::GetValue(key->hive, key->path, lpValueName ? lpValueName : L"");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    auto key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    if (Gone(hKey, *key))
        return ERROR_KEY_DELETED;
    vl::reg::Value value;
    value.type = dwType;
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ) {
        // cbData counts bytes while the text holds characters; an incomplete last character is
        // dropped.
        value.text.resize(cbData / sizeof(wchar_t));
        if (!value.text.empty())
            std::memcpy(value.text.data(), lpData, value.text.size() * sizeof(wchar_t));
    } else if (cbData) {
        value.bytes.assign(lpData, lpData + cbData);
    }
    vl::reg::Batch batch(key->hive);
    batch.SetValue(key->path, lpValueName ? lpValueName : L"", std::move(value));
    return CommitOrFail(batch);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    auto key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    std::wstring name = lpValueName ? lpValueName : L"";
    // Checked first so that a missing value is reported instead of passing as an empty change.
    if (!vl::reg::GetValue(key->hive, key->path, name))
        return ERROR_FILE_NOT_FOUND;
    vl::reg::Batch batch(key->hive);
    batch.DeleteValue(key->path, name);
    return CommitOrFail(batch);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    auto base = Resolve(hKey);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    std::wstring path = Join(base->path, lpSubKey);
    // An empty path would be the hive itself. An empty subkey on an ordinary handle is allowed and
    // deletes that handle's own key.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    if (!vl::reg::KeyExists(base->hive, path))
        return ERROR_FILE_NOT_FOUND;
    // A key with subkeys is refused, so DeleteTree below takes just this key and its values;
    // RegDeleteTreeW is the call for whole branches.
    if (!vl::reg::SubKeys(base->hive, path).empty())
        return ERROR_ACCESS_DENIED;
    vl::reg::Batch batch(base->hive);
    batch.DeleteTree(path);
    return CommitOrFail(batch);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    auto base = Resolve(hKey);
    if (!base)
        return ERROR_INVALID_HANDLE;
    std::wstring path = Join(base->path, lpSubKey);
    if (!vl::reg::KeyExists(base->hive, path))
        return ERROR_FILE_NOT_FOUND;
    // One batch takes all the deletions, so a single Commit decides the result.
    vl::reg::Batch batch(base->hive);
    if (lpSubKey && *lpSubKey) {
        batch.DeleteTree(path);
    } else {
        // The key itself stays, emptied.
        for (const auto& sub : vl::reg::SubKeys(base->hive, path))
            batch.DeleteTree(path.empty() ? sub : path + L"\\" + sub);
        for (const auto& name : vl::reg::ValueNames(base->hive, path))
            batch.DeleteValue(path, name);
    }
    return CommitOrFail(batch);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    auto key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // The list is read anew on each call. Deleting subkeys between calls moves later ones down, so
    // a loop that deletes should not also advance its index.
    auto subs = vl::reg::SubKeys(key->hive, key->path);
    if (dwIndex >= subs.size())
        return ERROR_NO_MORE_ITEMS;
    if (LSTATUS rc = CopyName(subs[dwIndex], lpName, lpcchName); rc != ERROR_SUCCESS)
        return rc;
    // No class names are kept, so the class is reported as empty; the write time below is likewise
    // reported as zero.
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = L'\0';
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    auto key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    auto names = vl::reg::ValueNames(key->hive, key->path);
    if (dwIndex >= names.size())
        return ERROR_NO_MORE_ITEMS;
    auto value = vl::reg::GetValue(key->hive, key->path, names[dwIndex]);
    // The value can vanish between the listing and this read, which ends the enumeration.
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    // The name goes out before the data. If the data buffer is then too small, lpcchValueName
    // already holds the name's length, so the caller must restore the buffer size before retrying.
    if (LSTATUS rc = CopyName(names[dwIndex], lpValueName, lpcchValueName); rc != ERROR_SUCCESS)
        return rc;
    return CopyData(*value, lpType, lpData, lpcbData);
}
