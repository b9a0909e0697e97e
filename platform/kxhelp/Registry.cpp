/*
 * Keeps at most one registry key open in m_key and reads, writes or deletes text values under it.
 * Open or CreateKey comes first; once Close has run, the value methods return FALSE without
 * calling the registry. Names and paths arrive as views, which need not end in a zero, so each is
 * copied into a std::wstring before its c_str() goes to the API.
 */
#include "Registry.h"

#include <vector>

CRegistry::CRegistry(HKEY root) : m_root(root) {}

CRegistry::~CRegistry()
{
    Close();
}

BOOL CRegistry::Open(std::wstring_view path)
{
    // The API call below overwrites m_key, so a handle still held there would leak.
    Close();
    const std::wstring key(path);
    return RegOpenKeyExW(m_root, key.c_str(), 0, KEY_READ | KEY_WRITE, &m_key) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistry::CreateKey(std::wstring_view path)
{
    Close();
    const std::wstring key(path);
    return RegCreateKeyExW(m_root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                           &m_key, nullptr) == ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

void CRegistry::Close()
{
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}

BOOL CRegistry::Read(std::wstring_view name, std::wstring& value) const
{
    if (!m_key)
        return FALSE;
    const std::wstring valueName(name);
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    // With no buffer, this first query yields only the type and the size in bytes.
    if (RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return FALSE;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // The type is tested again because the value may change between the two queries; one that has
    // outgrown the buffer makes this call fail.
    if (RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return FALSE;
    // A stored text need not end with its zero; the extra element above makes sure one follows.
    value.assign(text.data());
    return TRUE;
}

BOOL CRegistry::Write(std::wstring_view name, std::wstring_view value)
{
    if (!m_key)
        return FALSE;
    const std::wstring valueName(name);
    const std::wstring text(value);
    // The size is in bytes and counts the closing zero: "ab" is stored as three elements.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
                   ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

BOOL CRegistry::DeleteValue(std::wstring_view name)
{
    if (!m_key)
        return FALSE;
    const std::wstring valueName(name);
    return RegDeleteValueW(m_key, valueName.c_str()) == ERROR_SUCCESS ? TRUE : FALSE;
}
