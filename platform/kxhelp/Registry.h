// String values of one registry key at a time, under a root key chosen at construction.
#pragma once

#include "com/winreg.h"

#include <string>
#include <string_view>

class CRegistry {
public:
    explicit CRegistry(HKEY root = HKEY_LOCAL_MACHINE);
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Opens an existing key for reading and writing; the key open before is closed first.
    BOOL Open(std::wstring_view path);
    // Opens the key, creating it (and its missing parents) first when needed.
    BOOL CreateKey(std::wstring_view path);
    void Close();

    // A text value (REG_SZ or REG_EXPAND_SZ) of the open key; 0, with the value left as it
    // was, when there is no open key, no such value, or a value of another type.
    BOOL Read(std::wstring_view name, std::wstring& value) const;
    // Writes a REG_SZ value.
    BOOL Write(std::wstring_view name, std::wstring_view value);
    BOOL DeleteValue(std::wstring_view name);

private:
    HKEY m_root;
    HKEY m_key = nullptr;
};
