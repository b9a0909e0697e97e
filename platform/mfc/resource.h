// Resources: each module (the program and every library) carries a table of resources,
// found by (kind, id or name). The tables are compiled from the module's resource script
// (res/<name>.rc) at build time by scripts/rcgen.py through velmor_add_resources().
//
// The bytes are the standard Windows resource layouts, so code parses them as it would there:
//  - RT_DIALOG: DLGTEMPLATEEX (DIALOGEX) or DLGTEMPLATE (DIALOG), items DWORD-aligned;
//  - RT_MENU: the MENU template (header version 0) or the MENUEX template (version 1);
//  - RT_STRING: blocks of 16 counted strings, block id = (string id >> 4) + 1;
//  - RT_BITMAP: a packed DIB (the .bmp file without its 14-byte file header);
//  - RT_GROUP_ICON / RT_GROUP_CURSOR: the whole .ico / .cur file (the image loader picks the
//    size), where Windows splits it into a directory and one RT_ICON per image;
//  - custom kinds ("PNG", "IMAGE", RCDATA...): the file's bytes as they are.
// Every string inside a template is UTF-16LE (2-byte units), as on Windows, not wchar_t.
#pragma once

#include "mfc/resource_table.h"
#include "mfc/windef.h"
#include "win/module.h"
#include "win/types.h"

#include <cstddef>

VL_DECLARE_HANDLE(HRSRC);
using HGLOBAL = HANDLE;

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#endif
#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#endif

// hModule NULL is the program. A name or kind is a MAKEINTRESOURCE id, a string (compared
// without regard to case) or "#123" for id 123. A missing one gives NULL with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND; a module that is not
// loaded, ERROR_MOD_NOT_FOUND. Languages are not told apart: every table is neutral.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
inline HRSRC FindResource(HMODULE m, LPCWSTR name, LPCWSTR type)
{
    return FindResourceW(m, name, type);
}
inline HRSRC FindResourceEx(HMODULE m, LPCWSTR type, LPCWSTR name, WORD lang)
{
    return FindResourceExW(m, type, name, lang);
}
// The data stay where the module holds them for as long as it is loaded; LoadResource and
// LockResource only hand out their address, FreeResource does nothing.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

// Copies string uID (cut to cchBufferMax - 1 characters, always terminated) and returns its
// length; 0 for a missing string. With cchBufferMax 0, lpBuffer receives a read-only pointer
// to the whole string (valid while the module is loaded) and the length is returned.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
inline int LoadString(HINSTANCE h, UINT id, LPWSTR buffer, int size)
{
    return LoadStringW(h, id, buffer, size);
}

// The program's module; the module resources are loaded from by default (the program
// until AfxSetResourceHandle changes it).
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
// The module holding a resource: the resource module first, then the program, then every
// library with a table, in the order they were loaded. NULL when none has it.
HINSTANCE AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType);

namespace vl::mfc {

// The template bytes of a resource (nullptr with the last error set when missing): a dialog
// or menu template, a string block. Size in *size when asked.
const void* ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD* size = nullptr);

} // namespace vl::mfc
