// The visual-styles library, bound by name at run time so the controls run where it is
// missing: one wrapper per theme function, each bound once per process to the library's
// export or, failing that, to a fixed fallback result; and the check that decides whether
// the self-drawn combo box draws with the visual style or in the classic way.
#pragma once

#include "mfc/afx.h"
#include "mfc/commctrl.h"
#include "mfc/uxtheme.h"

class VL_EXPORT CUxThemeLibrary {
public:
    CUxThemeLibrary();
    ~CUxThemeLibrary();
    CUxThemeLibrary(const CUxThemeLibrary&) = delete;
    CUxThemeLibrary& operator=(const CUxThemeLibrary&) = delete;

    // Nonzero when the controls are to draw with the visual style.
    BOOL UseThemedDrawing();
    HMODULE GetModule() const { return m_hModule; }

    // Fallback E_FAIL.
    HRESULT CloseThemeData(HTHEME theme);
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
    HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags,
                          DWORD flags2, const RECT* rect);
    HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT* bounds,
                                          RECT* content);
    HRESULT GetThemeBackgroundExtent(HTHEME theme, HDC dc, int part, int state, const RECT* content, RECT* extent);
    HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE kind,
                             SIZE* size);
    HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags,
                               const RECT* bounds, RECT* extent);
    HRESULT GetThemeTextMetrics(HTHEME theme, HDC dc, int part, int state, TEXTMETRICW* metrics);
    HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, const RECT* rect, HRGN* region);
    HRESULT HitTestThemeBackground(HTHEME theme, HDC dc, int part, int state, DWORD options, const RECT* rect,
                                   HRGN region, POINT test, WORD* hitCode);
    HRESULT DrawThemeEdge(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags,
                          RECT* content);
    HRESULT DrawThemeIcon(HTHEME theme, HDC dc, int part, int state, const RECT* rect, HIMAGELIST images,
                          int imageIndex);
    HRESULT GetThemeColor(HTHEME theme, int part, int state, int prop, COLORREF* colour);
    HRESULT GetThemeMetric(HTHEME theme, HDC dc, int part, int state, int prop, int* value);
    HRESULT GetThemeString(HTHEME theme, int part, int state, int prop, LPWSTR buf, int size);
    HRESULT GetThemeBool(HTHEME theme, int part, int state, int prop, BOOL* value);
    HRESULT GetThemeInt(HTHEME theme, int part, int state, int prop, int* value);
    HRESULT GetThemeEnumValue(HTHEME theme, int part, int state, int prop, int* value);
    HRESULT GetThemePosition(HTHEME theme, int part, int state, int prop, POINT* point);
    HRESULT GetThemeFont(HTHEME theme, HDC dc, int part, int state, int prop, LOGFONTW* font);
    HRESULT GetThemeRect(HTHEME theme, int part, int state, int prop, RECT* rect);
    HRESULT GetThemeMargins(HTHEME theme, HDC dc, int part, int state, int prop, const RECT* rect,
                            MARGINS* margins);
    HRESULT GetThemeIntList(HTHEME theme, int part, int state, int prop, INTLIST* list);
    HRESULT GetThemePropertyOrigin(HTHEME theme, int part, int state, int prop, int* origin);
    HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);
    HRESULT GetThemeFilename(HTHEME theme, int part, int state, int prop, LPWSTR buf, int size);
    HRESULT GetThemeSysFont(HTHEME theme, int fontId, LOGFONTW* font);
    HRESULT GetThemeSysString(HTHEME theme, int stringId, LPWSTR buf, int size);
    HRESULT GetThemeSysInt(HTHEME theme, int intId, int* value);
    HRESULT EnableThemeDialogTexture(HWND hwnd, DWORD flags);
    HRESULT GetCurrentThemeName(LPWSTR themeFile, int maxFile, LPWSTR colour, int maxColour, LPWSTR size,
                                int maxSize);
    HRESULT GetThemeDocumentationProperty(LPCWSTR themeName, LPCWSTR property, LPWSTR value, int maxValue);
    HRESULT DrawThemeParentBackground(HWND hwnd, HDC dc, RECT* rect);
    HRESULT EnableTheming(BOOL enable);
    // Fallback 0 (a null handle, false).
    HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
    BOOL IsThemePartDefined(HTHEME theme, int part, int state);
    BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);
    HBRUSH GetThemeSysColorBrush(HTHEME theme, int colourId);
    BOOL GetThemeSysBool(HTHEME theme, int boolId);
    int GetThemeSysSize(HTHEME theme, int sizeId);
    BOOL IsThemeActive();
    BOOL IsAppThemed();
    HTHEME GetWindowTheme(HWND hwnd);
    BOOL IsThemeDialogTextureEnabled(HWND hwnd);
    DWORD GetThemeAppProperties();
    // Fallback white.
    COLORREF GetThemeSysColor(HTHEME theme, int colourId);
    // Fallback: nothing.
    void SetThemeAppProperties(DWORD flags);

private:
    HMODULE m_hModule = nullptr;
};

// The one binder of the process.
VL_EXPORT extern CUxThemeLibrary g_uxThemeLibrary;

// Theme parts, states and properties the self-drawn combo box and its drop-down draw with.
constexpr int CP_DROPDOWNBUTTON = 1;
constexpr int CBXS_NORMAL = 1, CBXS_HOT = 2, CBXS_PRESSED = 3, CBXS_DISABLED = 4;
constexpr int SBP_LOWERTRACKVERT = 6, SBP_SIZEBOX = 10;
constexpr int TMT_BORDERCOLOR = 3801, TMT_FILLCOLOR = 3802;
