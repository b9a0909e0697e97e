#include "EditSupport.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>

namespace varnex_edit {

void CreateEditFont(CFont& font, LPCWSTR face, int height)
{
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face);
}

void RecreatePointFont(CFont& font, const LOGFONTW& lf)
{
    // The layer's point font converts tenths of a point to pixels; every other field of
    // the description is kept.
    CFont point;
    point.CreatePointFont(lf.lfHeight, lf.lfFaceName);
    LOGFONTW converted{};
    point.GetLogFont(&converted);
    LOGFONTW desc = lf;
    desc.lfHeight = converted.lfHeight;
    font.DeleteObject();
    font.CreateFontIndirect(&desc);
}

bool CentresOneLine(HWND hwnd)
{
    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    return (style & ES_MULTILINE) && !(style & ES_WANTRETURN);
}

int SampleTextHeight(HWND hwnd, LPCWSTR sample)
{
    HDC hdc = ::GetDC(hwnd);
    if (!hdc)
        return 0;
    SIZE size{};
    ::GetTextExtentPointW(hdc, sample, int(std::wcslen(sample)), &size);
    ::ReleaseDC(hwnd, hdc);
    return size.cy;
}

void CentreFormatRect(HWND hwnd, int height)
{
    CRect window;
    ::GetWindowRect(hwnd, &window);
    CRect format;
    ::SendMessageW(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    format.top = (window.Height() - height) / 2;
    format.bottom = format.top + height;
    ::SendMessageW(hwnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

bool PasswordCharAllowed(UINT ch)
{
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || ch == 8 ||
           ch == 3;
}

void ShowInvalidCharBox(HWND owner)
{
    ::MessageBoxW(owner, kInvalidCharText, kInvalidCharCaption, MB_OK);
}

bool DrawRecordBackground(HWND hwnd, CDC* dc, tagEditControlResource* record)
{
    if (!record || !dc)
        return false;
    // An empty image draws nothing; the background still counts as erased.
    CRect client;
    ::GetClientRect(hwnd, &client);
    record->EditImageInUse.DrawPosImage(dc, client.left, client.top);
    return true;
}

int WindowTextAsInt(const CWnd& wnd)
{
    CString text;
    wnd.GetWindowText(text);
    const wchar_t* p = text.GetString();
    while (*p && std::iswspace(wint_t(*p)))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
        value = std::min<long long>(value * 10 + (*p - L'0'), 1LL + INT_MAX);
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void SetWindowTextInt(CWnd& wnd, int value)
{
    CString text;
    text.Format(L"%d", value);
    wnd.SetWindowText(text);
}

void ReplaceSolidBrush(HBRUSH& brush, COLORREF colour)
{
    DeleteBrush(brush);
    brush = ::CreateSolidBrush(colour);
}

void DeleteBrush(HBRUSH& brush)
{
    if (brush)
        ::DeleteObject(brush);
    brush = nullptr;
}

} // namespace varnex_edit
