// Fonts and text beyond the first GDI calls: text metrics, character widths, ExtTextOut,
// the selected face, device capabilities and MulDiv.
//
// LOGFONT heights: a negative height is the character (em) height in pixels; a positive
// one the cell height, ascent + descent of the resolved face, so the em is smaller by the
// face's internal leading; 0 is 12 pixels. One logical inch is 96 pixels.
//
// Windows faces are mapped to installed fonts by the fonts.conf shipped beside the program
// ("宋体", "新宋体", "SimSun", "NSimSun", "微软雅黑", "Microsoft YaHei" to a CJK font;
// "Tahoma", "Arial", "MS Shell Dlg"... to a Latin sans), so widths differ from Windows by a
// pixel or two. "Marlett" has no free font: its glyphs for window buttons, arrows, the
// check mark and the bullet are drawn as shapes in a square em cell.
#pragma once

#include "mfc/wingdi.h"

using LPINT = INT*;

#ifndef NONANTIALIASED_QUALITY
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#endif

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    WCHAR tmFirstChar = 0;
    WCHAR tmLastChar = 0;
    WCHAR tmDefaultChar = 0;
    WCHAR tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};
using TEXTMETRIC = TEXTMETRICW;
using LPTEXTMETRICW = TEXTMETRICW*;
using LPTEXTMETRIC = TEXTMETRICW*;

// tmPitchAndFamily bits (note: TMPF_FIXED_PITCH set means a variable pitch, as on Windows).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICW tm)
{
    return GetTextMetricsW(hdc, tm);
}
BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, SIZE* lpsz);
inline BOOL GetTextExtentPoint(HDC hdc, LPCWSTR s, int c, SIZE* sz)
{
    return GetTextExtentPointW(hdc, s, c, sz);
}
// How many characters fit in nMaxExtent (lpnFit) and the extent of each prefix (lpnDx).
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                           SIZE* lpSize);
inline BOOL GetTextExtentExPoint(HDC hdc, LPCWSTR s, int c, int max, LPINT fit, LPINT dx, SIZE* sz)
{
    return GetTextExtentExPointW(hdc, s, c, max, fit, dx, sz);
}
// The advance of each character from iFirst to iLast.
BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
BOOL GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
inline BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT buffer)
{
    return GetCharWidthW(hdc, first, last, buffer);
}
inline BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT buffer)
{
    return GetCharWidth32W(hdc, first, last, buffer);
}
// The face the selected font resolved to (an installed family, not the requested name).
int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
inline int GetTextFace(HDC hdc, int c, LPWSTR name)
{
    return GetTextFaceW(hdc, c, name);
}

#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#define ETO_GLYPH_INDEX 0x0010u
#define ETO_RTLREADING 0x0080u
#define ETO_IGNORELANGUAGE 0x1000u
// lpDx, when given, places each character that many pixels after the previous one.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* r, LPCWSTR s, UINT c, const INT* dx)
{
    return ExtTextOutW(hdc, x, y, options, r, s, c, dx);
}

struct DRAWTEXTPARAMS {
    UINT cbSize = sizeof(DRAWTEXTPARAMS);
    int iTabLength = 0;
    int iLeftMargin = 0;
    int iRightMargin = 0;
    UINT uiLengthDrawn = 0;
};
using LPDRAWTEXTPARAMS = DRAWTEXTPARAMS*;
#define DT_TABSTOP_SHIFT 8
// DrawText with margins and a tab length (in average character widths).
int DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS lpdtp);
inline int DrawTextEx(HDC hdc, LPWSTR s, int c, LPRECT r, UINT f, LPDRAWTEXTPARAMS p)
{
    return DrawTextExW(hdc, s, c, r, f, p);
}

// --- device capabilities ----------------------------------------------------------------------

#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RASTERCAPS 38
#define SHADEBLENDCAPS 120
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define VREFRESH 116
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002

// LOGPIXELSX/Y are 96; sizes are those of the screen for window DCs and of the selected
// bitmap for memory DCs; the display is 32-bit true colour with no palette.
int GetDeviceCaps(HDC hdc, int index);

// number * numerator / denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in an int.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

namespace vl::mfc {
// The fonts.conf in use (beside the program, else beside the layer); empty when none.
const char* FontConfigFile();
// Has the system's font configuration read on a thread of its own, now: the first window with
// text otherwise waits for it (every file of the system's fontconfig folder and the font
// caches). Only the configuration every thread shares is made there, which fontconfig makes
// once whichever thread asks first; the program's own mapping still joins it on first use.
void ReadFontConfigurationAhead();
} // namespace vl::mfc
