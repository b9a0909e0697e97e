// The per-module resource tables and the Win32 calls that read them; menus are read from
// theirs by the menus (menu/menu.cpp).

#include "mfc/resource.h"

#include "win/codepage.h"
#include "win/error.h"
#include "win/kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A kind or name as a key: "#<id>" for ids, the upper-cased text for names, so that
// FindResource(L"#101") finds id 101 and names match without regard to case.
std::wstring KeyOf(const wchar_t* text, unsigned id)
{
    // Ids keep their low 16 bits only, so 65541 and 5 both give "#5".
    if (!text)
        return L"#" + std::to_wstring(id & 0xFFFF);
    std::wstring key(text);
    // A lone "#" or a mixed text such as "#1a" stays a name. "#0101" goes through wcstoul, loses
    // its leading zero and matches id 101.
    if (key.size() > 1 && key[0] == L'#') {
        bool digits = true;
        for (size_t i = 1; i < key.size(); ++i)
            digits = digits && std::iswdigit(key[i]);
        if (digits)
            return L"#" + std::to_wstring(std::wcstoul(key.c_str() + 1, nullptr, 10) & 0xFFFF);
    }
    for (wchar_t& c : key)
        c = wchar_t(std::towupper(wint_t(c)));
    return key;
}

std::wstring KeyOf(LPCWSTR nameOrId)
{
    // An id travels as a small pointer value, so it must be told apart here before anything reads
    // it as text.
    if (IS_INTRESOURCE(nameOrId))
        return KeyOf(nullptr, unsigned(reinterpret_cast<ULONG_PTR>(nameOrId)));
    return KeyOf(nameOrId, 0);
}

struct Module {
    // Rank by first registration; AfxFindResourceHandle searches the libraries in this order.
    size_t order = 0;
    std::vector<const vl::mfc::ResourceEntry*> tables;
    // Kept beside the entries so that Lookup can report a missing type and a missing name as
    // different errors.
    std::set<std::wstring> types;
    // Keyed by type, then name. The pointers lead into the module's own tables, not to copies.
    std::map<std::pair<std::wstring, std::wstring>, const vl::mfc::ResourceEntry*> entries;
    // Strings handed out by pointer (LoadString with no buffer), kept while the module is.
    std::map<UINT, std::wstring> strings;
};

struct Registry {
    // Not recursive: code holding it must not call ResourceBytes, FindResourceW or anything else
    // that locks.
    std::mutex mutex;
    // Only grows, so a module that unregisters and registers again moves to the end of the order.
    size_t loads = 0;
    std::map<HMODULE, Module> modules;
    std::set<const vl::mfc::ResourceEntry*> valid;
};

// Never destroyed: tables unregister from library destructors that may run after the
// layer's own statics are gone.
Registry& Reg()
{
    static Registry* r = new Registry;
    return *r;
}

std::atomic<HINSTANCE> g_resourceHandle {nullptr};

// Under the registry's lock. nullptr with the last error set when missing.
const vl::mfc::ResourceEntry* Lookup(Registry& r, HMODULE hModule, LPCWSTR name, LPCWSTR type)
{
    // Id 0 arrives as a null pointer too, and is refused here.
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE module = vl::CanonicalModule(hModule);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto m = r.modules.find(module);
    std::wstring typeKey = KeyOf(type);
    if (m == r.modules.end() || !m->second.types.count(typeKey)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    auto e = m->second.entries.find({typeKey, KeyOf(name)});
    if (e == m->second.entries.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return e->second;
}

const vl::mfc::ResourceEntry* Valid(Registry& r, HRSRC h)
{
    auto e = reinterpret_cast<const vl::mfc::ResourceEntry*>(h);
    // The handle is only compared as an address until the set is known to hold it; reading through
    // it earlier could touch an unloaded table.
    if (!e || !r.valid.count(e)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return e;
}

uint16_t Word(const unsigned char* p)
{
    // Low byte first: bytes 34 12 give 0x1234. Reading by bytes also needs no alignment.
    return uint16_t(p[0] | (p[1] << 8));
}

// String uID of its block, or nothing when the block does not hold it.
bool StringOf(HINSTANCE hInstance, UINT uID, std::wstring& out)
{
    DWORD size = 0;
    // Strings come in blocks of 16, numbered from 1. For uID 37 the block is (37 >> 4) + 1 = 3 and
    // the slot is 37 & 15 = 5.
    auto p = static_cast<const unsigned char*>(
        vl::mfc::ResourceBytes(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING, &size));
    if (!p)
        return false;
    size_t at = 0;
    for (UINT i = 0; i < 16; ++i) {
        // Slots vary in length, so the earlier ones must be walked; both checks stop a short block
        // from being read past its end.
        if (at + 2 > size)
            break;
        size_t len = Word(p + at);
        at += 2;
        if (at + len * 2 > size)
            break;
        if (i == (uID & 15)) {
            // An empty slot counts as a missing string.
            if (len == 0)
                break;
            std::u16string units(len, u'\0');
            for (size_t k = 0; k < len; ++k)
                units[k] = char16_t(Word(p + at + 2 * k));
            out = vl::Utf16ToWide(units);
            return true;
        }
        at += len * 2;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

} // namespace

namespace vl::mfc {

void RegisterResourceTable(const ResourceEntry* entries, size_t count)
{
    // The table's own address tells which module it belongs to; a table with no module is ignored.
    HMODULE module = vl::ModuleOfAddress(entries);
    if (!module)
        return;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module& m = r.modules[module];
    // Only the first table sets the rank; later tables of the module keep it.
    if (m.tables.empty())
        m.order = r.loads++;
    m.tables.push_back(entries);
    for (size_t i = 0; i < count; ++i) {
        const ResourceEntry& e = entries[i];
        std::wstring type = KeyOf(e.typeName, e.typeId);
        m.types.insert(type);
        m.entries[{type, KeyOf(e.name, e.id)}] = &e;
        r.valid.insert(&e);
    }
}

void UnregisterResourceTable(const ResourceEntry* entries)
{
    HMODULE module = vl::ModuleOfAddress(entries);
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // The first call removes the whole module, so calls for its other tables end here.
    auto m = r.modules.find(module);
    if (m == r.modules.end())
        return;
    // A module's tables go together: it is being unloaded.
    for (auto& [key, e] : m->second.entries)
        r.valid.erase(e);
    // This also frees the strings LoadStringW handed out by pointer.
    r.modules.erase(m);
    // With the handle cleared, AfxGetResourceHandle falls back to the executable.
    if (g_resourceHandle.load() == module)
        g_resourceHandle = nullptr;
}

const void* ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD* size)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    const ResourceEntry* e = Lookup(r, module, name, type);
    if (!e)
        return nullptr;
    // On failure the size is left untouched.
    if (size)
        *size = DWORD(e->size);
    return e->data;
}

} // namespace vl::mfc

using vl::mfc::ResourceEntry;

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // The handle is the entry's own address, which Valid later checks.
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(Lookup(r, hModule, lpName, lpType)));
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD)
{
    // Type and name swap places between the two calls, and the language is ignored.
    return FindResourceW(hModule, lpName, lpType);
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    const ResourceEntry* e = Valid(r, hResInfo);
    // The "global handle" is the data pointer itself, so LockResource can return it unchanged.
    return e ? const_cast<unsigned char*>(e->data) : nullptr;
}

LPVOID LockResource(HGLOBAL hResData)
{
    return hResData;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    const ResourceEntry* e = Valid(r, hResInfo);
    return e ? DWORD(e->size) : 0;
}

BOOL FreeResource(HGLOBAL)
{
    // LoadResource allocates nothing, so there is nothing to release.
    return FALSE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring text;
    // Must run before the lock below, because StringOf locks through ResourceBytes.
    bool found = StringOf(hInstance, uID, text);
    if (cchBufferMax == 0) {
        if (!found)
            return 0;
        Registry& r = Reg();
        std::lock_guard lock(r.mutex);
        auto m = r.modules.find(vl::CanonicalModule(hInstance));
        if (m == r.modules.end())
            return 0;
        // try_emplace keeps the text of the first call, so pointers already given out stay good on
        // repeated calls.
        const std::wstring& kept = m->second.strings.try_emplace(uID, text).first->second;
        *reinterpret_cast<const wchar_t**>(lpBuffer) = kept.c_str();
        return int(kept.size());
    }
    // One place is kept for the terminator: "Welcome" into a buffer of 5 copies 4 characters and
    // returns 4. A missing string gives an empty buffer and 0.
    size_t n = found ? std::min(text.size(), size_t(cchBufferMax - 1)) : 0;
    std::wmemcpy(lpBuffer, text.data(), n);
    lpBuffer[n] = L'\0';
    return int(n);
}

HINSTANCE AfxGetInstanceHandle()
{
    return GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    HINSTANCE h = g_resourceHandle.load();
    return h ? h : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    // Stored in canonical form, to compare equal with the registry's keys when a module
    // unregisters.
    g_resourceHandle = hInstResource ? vl::CanonicalModule(hInstResource) : nullptr;
}

HINSTANCE AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType)
{
    // The chosen resource module comes first, then the executable, then the libraries; a module
    // listed twice is merely searched again.
    std::vector<HMODULE> order {AfxGetResourceHandle(), AfxGetInstanceHandle()};
    {
        // The list is copied in its own scope so that the lock is released before FindResourceW
        // takes it.
        Registry& r = Reg();
        std::lock_guard lock(r.mutex);
        std::vector<std::pair<size_t, HMODULE>> libraries;
        for (auto& [module, m] : r.modules)
            libraries.emplace_back(m.order, module);
        std::sort(libraries.begin(), libraries.end());
        for (auto& [n, module] : libraries)
            order.push_back(module);
    }
    for (HMODULE m : order)
        if (FindResourceW(m, lpszName, lpszType))
            return m;
    return nullptr;
}
