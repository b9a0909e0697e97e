#include "UxThemeLibrary.h"

#include <cwctype>

CUxThemeLibrary g_uxThemeLibrary;

namespace {

template <class Fn>
Fn Bind(HMODULE module, const char* name, Fn fallback)
{
    if (module)
        if (FARPROC p = ::GetProcAddress(module, name))
            return reinterpret_cast<Fn>(p);
    return fallback;
}

// The themed-drawing answer, -1 until first worked out.
int g_themedDrawing = -1;

bool SameNoCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::towlower(wint_t(*a)) != std::towlower(wint_t(*b)))
            return false;
    return *a == *b;
}

} // namespace

// Each wrapper keeps one entry point for the whole process, bound on its first call and
// never again, whatever becomes of the library afterwards.
#define VL_THEME_CALL(Ret, Name, Fallback, Params, Args)                                                 \
    Ret CUxThemeLibrary::Name Params                                                                   \
    {                                                                                                  \
        using Fn = Ret(*) Params;                                                                      \
        static Fn s_entry = nullptr;                                                                   \
        if (!s_entry)                                                                                  \
            s_entry = Bind<Fn>(m_hModule, #Name, [](auto...) -> Ret { return Fallback; });             \
        return s_entry Args;                                                                           \
    }

VL_THEME_CALL(HRESULT, CloseThemeData, E_FAIL, (HTHEME a), (a))
VL_THEME_CALL(HRESULT, DrawThemeBackground, E_FAIL, (HTHEME a, HDC b, int c, int d, const RECT* e, const RECT* f),
              (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, DrawThemeText, E_FAIL,
              (HTHEME a, HDC b, int c, int d, LPCWSTR e, int f, DWORD g, DWORD h, const RECT* i),
              (a, b, c, d, e, f, g, h, i))
VL_THEME_CALL(HRESULT, GetThemeBackgroundContentRect, E_FAIL,
              (HTHEME a, HDC b, int c, int d, const RECT* e, RECT* f), (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeBackgroundExtent, E_FAIL, (HTHEME a, HDC b, int c, int d, const RECT* e, RECT* f),
              (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemePartSize, E_FAIL,
              (HTHEME a, HDC b, int c, int d, const RECT* e, THEMESIZE f, SIZE* g), (a, b, c, d, e, f, g))
VL_THEME_CALL(HRESULT, GetThemeTextExtent, E_FAIL,
              (HTHEME a, HDC b, int c, int d, LPCWSTR e, int f, DWORD g, const RECT* h, RECT* i),
              (a, b, c, d, e, f, g, h, i))
VL_THEME_CALL(HRESULT, GetThemeTextMetrics, E_FAIL, (HTHEME a, HDC b, int c, int d, TEXTMETRICW* e),
              (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeBackgroundRegion, E_FAIL, (HTHEME a, HDC b, int c, int d, const RECT* e, HRGN* f),
              (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, HitTestThemeBackground, E_FAIL,
              (HTHEME a, HDC b, int c, int d, DWORD e, const RECT* f, HRGN g, POINT h, WORD* i),
              (a, b, c, d, e, f, g, h, i))
VL_THEME_CALL(HRESULT, DrawThemeEdge, E_FAIL,
              (HTHEME a, HDC b, int c, int d, const RECT* e, UINT f, UINT g, RECT* h), (a, b, c, d, e, f, g, h))
VL_THEME_CALL(HRESULT, DrawThemeIcon, E_FAIL, (HTHEME a, HDC b, int c, int d, const RECT* e, HIMAGELIST f, int g),
              (a, b, c, d, e, f, g))
VL_THEME_CALL(HRESULT, GetThemeColor, E_FAIL, (HTHEME a, int b, int c, int d, COLORREF* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeMetric, E_FAIL, (HTHEME a, HDC b, int c, int d, int e, int* f), (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeString, E_FAIL, (HTHEME a, int b, int c, int d, LPWSTR e, int f), (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeBool, E_FAIL, (HTHEME a, int b, int c, int d, BOOL* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeInt, E_FAIL, (HTHEME a, int b, int c, int d, int* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeEnumValue, E_FAIL, (HTHEME a, int b, int c, int d, int* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemePosition, E_FAIL, (HTHEME a, int b, int c, int d, POINT* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeFont, E_FAIL, (HTHEME a, HDC b, int c, int d, int e, LOGFONTW* f), (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeRect, E_FAIL, (HTHEME a, int b, int c, int d, RECT* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemeMargins, E_FAIL,
              (HTHEME a, HDC b, int c, int d, int e, const RECT* f, MARGINS* g), (a, b, c, d, e, f, g))
VL_THEME_CALL(HRESULT, GetThemeIntList, E_FAIL, (HTHEME a, int b, int c, int d, INTLIST* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, GetThemePropertyOrigin, E_FAIL, (HTHEME a, int b, int c, int d, int* e), (a, b, c, d, e))
VL_THEME_CALL(HRESULT, SetWindowTheme, E_FAIL, (HWND a, LPCWSTR b, LPCWSTR c), (a, b, c))
VL_THEME_CALL(HRESULT, GetThemeFilename, E_FAIL, (HTHEME a, int b, int c, int d, LPWSTR e, int f),
              (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeSysFont, E_FAIL, (HTHEME a, int b, LOGFONTW* c), (a, b, c))
VL_THEME_CALL(HRESULT, GetThemeSysString, E_FAIL, (HTHEME a, int b, LPWSTR c, int d), (a, b, c, d))
VL_THEME_CALL(HRESULT, GetThemeSysInt, E_FAIL, (HTHEME a, int b, int* c), (a, b, c))
VL_THEME_CALL(HRESULT, EnableThemeDialogTexture, E_FAIL, (HWND a, DWORD b), (a, b))
VL_THEME_CALL(HRESULT, GetCurrentThemeName, E_FAIL, (LPWSTR a, int b, LPWSTR c, int d, LPWSTR e, int f),
              (a, b, c, d, e, f))
VL_THEME_CALL(HRESULT, GetThemeDocumentationProperty, E_FAIL, (LPCWSTR a, LPCWSTR b, LPWSTR c, int d),
              (a, b, c, d))
VL_THEME_CALL(HRESULT, DrawThemeParentBackground, E_FAIL, (HWND a, HDC b, RECT* c), (a, b, c))
VL_THEME_CALL(HRESULT, EnableTheming, E_FAIL, (BOOL a), (a))
VL_THEME_CALL(HTHEME, OpenThemeData, nullptr, (HWND a, LPCWSTR b), (a, b))
VL_THEME_CALL(BOOL, IsThemePartDefined, FALSE, (HTHEME a, int b, int c), (a, b, c))
VL_THEME_CALL(BOOL, IsThemeBackgroundPartiallyTransparent, FALSE, (HTHEME a, int b, int c), (a, b, c))
VL_THEME_CALL(HBRUSH, GetThemeSysColorBrush, nullptr, (HTHEME a, int b), (a, b))
VL_THEME_CALL(BOOL, GetThemeSysBool, FALSE, (HTHEME a, int b), (a, b))
VL_THEME_CALL(int, GetThemeSysSize, 0, (HTHEME a, int b), (a, b))
VL_THEME_CALL(BOOL, IsThemeActive, FALSE, (), ())
VL_THEME_CALL(BOOL, IsAppThemed, FALSE, (), ())
VL_THEME_CALL(HTHEME, GetWindowTheme, nullptr, (HWND a), (a))
VL_THEME_CALL(BOOL, IsThemeDialogTextureEnabled, FALSE, (HWND a), (a))
VL_THEME_CALL(DWORD, GetThemeAppProperties, 0, (), ())
VL_THEME_CALL(COLORREF, GetThemeSysColor, RGB(255, 255, 255), (HTHEME a, int b), (a, b))

#undef VL_THEME_CALL

void CUxThemeLibrary::SetThemeAppProperties(DWORD flags)
{
    using Fn = void (*)(DWORD);
    static Fn s_entry = nullptr;
    if (!s_entry)
        s_entry = Bind<Fn>(m_hModule, "SetThemeAppProperties", [](DWORD) {});
    s_entry(flags);
}

CUxThemeLibrary::CUxThemeLibrary() : m_hModule(::LoadLibraryW(L"UxTheme.dll")) {}

CUxThemeLibrary::~CUxThemeLibrary()
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
}

BOOL CUxThemeLibrary::UseThemedDrawing()
{
    if (g_themedDrawing != -1)
        return g_themedDrawing;
    DLLVERSIONINFO version{};
    version.cbSize = 20;
    if (HMODULE comctl = ::LoadLibraryW(L"comctl32.dll")) {
        if (auto get = reinterpret_cast<DLLGETVERSIONPROC>(::GetProcAddress(comctl, "DllGetVersion")))
            get(&version);
        ::FreeLibrary(comctl);
    }
    if (version.dwMajorVersion != 6 || version.dwMinorVersion != 0)
        return g_themedDrawing = 0;
    wchar_t file[255] = {};
    wchar_t colour[255] = {};
    if (GetCurrentThemeName(file, 255, colour, 255, nullptr, 0) != S_OK)
        return g_themedDrawing = 0;
    if (!SameNoCase(colour, L"normalcolor") && !SameNoCase(colour, L"homestead") && !SameNoCase(colour, L"metallic"))
        return g_themedDrawing = 0;
    // The answer cached and the answer given differ when the application is not themed the
    // first time round; later checks answer 1.
    g_themedDrawing = 1;
    return IsAppThemed() && m_hModule ? 1 : 0;
}
