// What the skinned edits share inside the library: the vertical centring of one line, the
// password-style character test and its box, the record image behind the text, fonts and
// integer text.
#pragma once

#include "SkinResource.h"
#include "mfc/afx.h"

namespace varnex_edit {

// The edit's text and caption of the password-style filter's box.
inline constexpr const wchar_t* kInvalidCharText = L"请输入数字,字符等有效字符!";
inline constexpr const wchar_t* kInvalidCharCaption = L"输入提示";

// The face the edits create their own windows with: `face`, `height` pixels, normal weight,
// default character set, swiss family.
void CreateEditFont(CFont& font, LPCWSTR face, int height);
// `font` made again from `lf`, whose height is in tenths of a point.
void RecreatePointFont(CFont& font, const LOGFONTW& lf);

// Only a multi-line edit honours a formatting rectangle; one that wants Enter is a real
// multi-line field and is never centred.
bool CentresOneLine(HWND hwnd);
// Height of `sample` in the window's DC as the window hands it out (no font selected).
int SampleTextHeight(HWND hwnd, LPCWSTR sample);
// The formatting rectangle `height` high, its top at (window height - height) / 2.
void CentreFormatRect(HWND hwnd, int height);

// The password-style filter: letters, digits, Backspace and Ctrl+C pass.
bool PasswordCharAllowed(UINT ch);
// Shows the filter's box owned by `owner`.
void ShowInvalidCharBox(HWND owner);

// Draws the record's image in use at the client's top-left, at its own size; false when
// there is no record (then the default erase runs).
bool DrawRecordBackground(HWND hwnd, CDC* dc, tagEditControlResource* record);

// The leading integer of the window's text (blanks and a sign allowed), 0 without one;
// values beyond an int are clamped.
int WindowTextAsInt(const CWnd& wnd);
void SetWindowTextInt(CWnd& wnd, int value);

// Replaces a solid brush by one of `colour`.
void ReplaceSolidBrush(HBRUSH& brush, COLORREF colour);
void DeleteBrush(HBRUSH& brush);

} // namespace varnex_edit
