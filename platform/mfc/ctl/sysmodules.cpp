// What programs probe the system for: the common-controls set-up, the visual-styles
// queries (the layer draws the classic look, so nothing is themed), the comctl32 version,
// flat scroll bars, MessageBeep, and LoadLibrary / GetProcAddress over the layer's own
// table of those system libraries.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "win/system_modules.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <string>

// Answers common-control and theme queries with fixed results; the one piece of changeable state
// is the beep sink that MessageBeep calls. The same functions are collected into three
// name-to-address tables, which register themselves during static initialisation, so a lookup by
// name ends in the code a direct call would run.
void InitCommonControls() {}

// The size must match exactly; the requested class set is not examined, so any set succeeds.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// --- visual styles -----------------------------------------------------------------------------------

HTHEME OpenThemeData(HWND, LPCWSTR)
{
    // A null handle plus the error code sends callers down their unthemed drawing path.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

HRESULT CloseThemeData(HTHEME)
{
    return S_OK;
}

BOOL IsAppThemed()
{
    return FALSE;
}

BOOL IsThemeActive()
{
    return FALSE;
}

HRESULT SetWindowTheme(HWND, LPCWSTR, LPCWSTR)
{
    return S_OK;
}

namespace {

HRESULT CALLBACK ComctlDllGetVersion(DLLVERSIONINFO* info)
{
    // The size is a minimum here, so a larger, extended structure passes, but only the base fields
    // are filled.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return E_INVALIDARG;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformID = DLLVER_PLATFORM_NT;
    return S_OK;
}

} // namespace

BOOL InitializeFlatSB(HWND hwnd)
{
    // Nothing is set up; the call only tells a real window from a bad handle.
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HRESULT UninitializeFlatSB(HWND)
{
    return S_OK;
}

BOOL FlatSB_EnableScrollBar(HWND hwnd, int wSBflags, UINT wArrows)
{
    return EnableScrollBar(hwnd, UINT(wSBflags), wArrows);
}

// --- sounds ------------------------------------------------------------------------------------------

namespace {

void DefaultBeep(UINT)
{
    // Without an application object there is nothing to beep with, so the call does nothing.
    if (qApp)
        QApplication::beep();
}

MessageBeepSink g_beep = &DefaultBeep;

} // namespace

MessageBeepSink SetMessageBeepSink(MessageBeepSink sink)
{
    MessageBeepSink old = g_beep;
    // Null restores the default, so g_beep is never null and MessageBeep can call it unchecked.
    // The returned sink lets a caller put the previous one back.
    g_beep = sink ? sink : &DefaultBeep;
    return old;
}

BOOL MessageBeep(UINT uType)
{
    g_beep(uType);
    return TRUE;
}

// --- system libraries by name ----------------------------------------------------------------------

namespace {

// Erases the signature so that unlike functions fit one table; a caller must cast back to the true
// type before calling.
template <class F>
FARPROC Proc(F f)
{
    return reinterpret_cast<FARPROC>(f);
}

const vl::SystemModuleExport kComctl32[] = {
    {"DllGetVersion", Proc(&ComctlDllGetVersion)},
    {"InitCommonControls", Proc(&InitCommonControls)},
    {"InitCommonControlsEx", Proc(&InitCommonControlsEx)},
    {"InitializeFlatSB", Proc(&InitializeFlatSB)},
    {"UninitializeFlatSB", Proc(&UninitializeFlatSB)},
    {"FlatSB_EnableScrollBar", Proc(&FlatSB_EnableScrollBar)},
};
const vl::SystemModuleExport kUxtheme[] = {
    {"OpenThemeData", Proc(&OpenThemeData)},   {"CloseThemeData", Proc(&CloseThemeData)},
    {"IsAppThemed", Proc(&IsAppThemed)},       {"IsThemeActive", Proc(&IsThemeActive)},
    {"SetWindowTheme", Proc(&SetWindowTheme)},
};
const vl::SystemModuleExport kUser32[] = {
    {"MessageBeep", Proc(&MessageBeep)},
};

// The variable exists to run the registrations at start-up; && stops at the first that fails.
const bool g_registered = vl::RegisterSystemModule("comctl32", kComctl32, std::size(kComctl32)) &&
                          vl::RegisterSystemModule("uxtheme", kUxtheme, std::size(kUxtheme)) &&
                          vl::RegisterSystemModule("user32", kUser32, std::size(kUser32));

} // namespace
