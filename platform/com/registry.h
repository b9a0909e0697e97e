// The registry store: hives HKCR, HKLM, HKCU as text files in the Windows ".reg" export
// format (UTF-8) in RegistryFolder(). Reads see one consistent file; writes are batched,
// taken under the hive's lock file and committed by atomic replace, so two processes
// registering at once both land. Key paths use backslashes and compare without case,
// as on Windows ("CLSID\\{...}\\InprocServer32"); the empty value name is the default value.
#pragma once

#include "win/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::reg {

enum class Hive { ClassesRoot, LocalMachine, CurrentUser };

// VELMOR_REGISTRY_DIR when set, else <program folder>/registry/ (with a trailing '/').
std::string RegistryFolder();

std::optional<std::wstring> GetString(Hive hive, std::wstring_view key, std::wstring_view name = L"");
std::optional<DWORD> GetDword(Hive hive, std::wstring_view key, std::wstring_view name);
std::optional<std::vector<BYTE>> GetBinary(Hive hive, std::wstring_view key, std::wstring_view name);
bool KeyExists(Hive hive, std::wstring_view key);
std::vector<std::wstring> SubKeys(Hive hive, std::wstring_view key);
std::vector<std::wstring> ValueNames(Hive hive, std::wstring_view key);

// A value as stored, with its Windows type (REG_SZ 1, REG_EXPAND_SZ 2, REG_BINARY 3,
// REG_DWORD 4, REG_MULTI_SZ 7, ...): the text types keep `text`, every other type `bytes`.
// The Win32 registry functions (winreg.h) read and write values this way.
struct Value {
    DWORD type = 0;
    std::wstring text;
    std::vector<BYTE> bytes;
};
std::optional<Value> GetValue(Hive hive, std::wstring_view key, std::wstring_view name);

class Batch {
public:
    explicit Batch(Hive hive);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void CreateKey(std::wstring_view key);
    void SetString(std::wstring_view key, std::wstring_view name, std::wstring_view value);
    void SetDword(std::wstring_view key, std::wstring_view name, DWORD value);
    void SetBinary(std::wstring_view key, std::wstring_view name, std::vector<BYTE> value);
    void SetValue(std::wstring_view key, std::wstring_view name, Value value);
    void DeleteValue(std::wstring_view key, std::wstring_view name);
    void DeleteTree(std::wstring_view key);

    // Applies every step in order to the hive as it is on disk now; false when the lock
    // could not be taken or the file not replaced (nothing is then changed).
    bool Commit();

private:
    struct Step;
    Hive m_hive;
    std::vector<Step>* m_steps;
};

} // namespace vl::reg
