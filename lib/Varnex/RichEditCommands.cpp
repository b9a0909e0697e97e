/*
 * Runs the context menu and the font dialog for a rich edit. The dialog works on a LOGFONTW and
 * the control on a character format, so ChooseSelectionFont converts the current format with
 * FontFromFormat, shows the dialog, and converts the choice back with FormatFromFont. LineFormat
 * and ContinueFormat prepare the format for appended text. Nothing is kept between calls; the
 * state lives in the control.
 */
#include "RichEditCommands.h"

#include "mfc/commdlg.h"
#include "mfc/menu.h"

#include <algorithm>
#include <cwchar>

namespace varnex_richedit {

void RunEditMenu(CRichEditCtrl& edit, std::initializer_list<MenuEntry> entries)
{
    edit.SetFocus();
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    for (const MenuEntry& e : entries) {
        if (e.text)
            menu.AppendMenu(MF_STRING, e.command, e.text);
        else
            menu.AppendMenu(MF_SEPARATOR, kSeparatorId, nullptr);
    }
    // Greying a command the menu does not hold changes nothing.
    if (!edit.CanUndo())
        menu.EnableMenuItem(eRichEditUndo, MF_BYCOMMAND | MF_GRAYED);
    // Cut, copy and clear act on a selection, so an empty one greys all three.
    if (edit.GetSelectionType() == SEL_EMPTY) {
        menu.EnableMenuItem(eRichEditCut, MF_BYCOMMAND | MF_GRAYED);
        menu.EnableMenuItem(eRichEditCopy, MF_BYCOMMAND | MF_GRAYED);
        menu.EnableMenuItem(eRichEditClear, MF_BYCOMMAND | MF_GRAYED);
    }
    if (!edit.CanPaste(0))
        menu.EnableMenuItem(eRichEditPaste, MF_BYCOMMAND | MF_GRAYED);
    POINT at{};
    ::GetCursorPos(&at);
    // Without TPM_RETURNCMD the choice reaches the edit as a WM_COMMAND, so there is no result to
    // read here.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, &edit);
    menu.DestroyMenu();
}

LOGFONTW FontFromFormat(const CHARFORMATW& format)
{
    LOGFONTW font{};
    font.lfCharSet = format.bCharSet;
    // Twips to pixels at 96 per inch, 1440 / 96 being 15: 180 twips, or 9 points, gives 12.
    font.lfHeight = format.yHeight / 15;
    font.lfPitchAndFamily = format.bPitchAndFamily;
    font.lfItalic = (format.dwEffects & CFE_ITALIC) ? 1 : 0;
    font.lfUnderline = (format.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    font.lfStrikeOut = (format.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
    font.lfWeight = (format.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    // The struct starts zeroed and the last character is never written, so a long name stays
    // terminated.
    std::wcsncpy(font.lfFaceName, format.szFaceName, LF_FACESIZE - 1);
    return font;
}

CHARFORMATW FormatFromFont(const LOGFONTW& font, int pointTenths, COLORREF colour)
{
    CHARFORMATW cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_COLOR;
    cf.dwEffects = (font.lfWeight >= FW_SEMIBOLD ? CFE_BOLD : 0) | (font.lfItalic ? CFE_ITALIC : 0) |
                   (font.lfUnderline ? CFE_UNDERLINE : 0) | (font.lfStrikeOut ? CFE_STRIKEOUT : 0);
    // A 10.5 point choice arrives as 105 and becomes 210 twips.
    cf.yHeight = pointTenths * 2;  // tenths of a point to twips
    cf.crTextColor = colour;
    cf.bCharSet = font.lfCharSet;
    cf.bPitchAndFamily = font.lfPitchAndFamily;
    std::wcsncpy(cf.szFaceName, font.lfFaceName, LF_FACESIZE_RE - 1);
    return cf;
}

void ChooseSelectionFont(CRichEditCtrl& edit)
{
    // Read once, so that the format is read from and written to the matching place after the
    // dialog closes.
    const bool selected = edit.GetSelectionType() != SEL_EMPTY;
    CHARFORMATW current;
    if (selected)
        edit.GetSelectionCharFormat(current);
    else
        edit.GetDefaultCharFormat(current);
    LOGFONTW font = FontFromFormat(current);
    CFontDialog dialog(&font, CF_SCREENFONTS | CF_EFFECTS, nullptr, &edit);
    dialog.m_cf.rgbColors = current.crTextColor;
    if (dialog.DoModal() != IDOK)
        return;
    LOGFONTW chosen{};
    dialog.GetCurrentFont(&chosen);
    CHARFORMATW cf = FormatFromFont(chosen, dialog.GetSize(), dialog.GetColor());
    if (selected)
        edit.SetSelectionCharFormat(cf);
    else
        edit.SetWordCharFormat(cf);
}

CHARFORMAT2 LineFormat(LONG twips, WORD weight, bool bold, COLORREF colour)
{
    CHARFORMAT2 cf;
    cf.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE | CFM_WEIGHT | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                CFM_STRIKEOUT;
    // Italic, underline and strikeout are in the mask but not set here, which turns them off.
    cf.dwEffects = bold ? CFE_BOLD : 0;
    cf.yHeight = twips;
    // A bold line is drawn bold: the effect decides its weight.
    cf.wWeight = bold ? WORD(FW_BOLD) : weight;
    cf.crTextColor = colour;
    cf.bCharSet = 1;
    std::wcsncpy(cf.szFaceName, L"宋体", LF_FACESIZE_RE - 1);
    return cf;
}

void ContinueFormat(CRichEditCtrl& edit, CHARFORMAT2& format)
{
    edit.SetSel(-1, -1);
    // On an empty selection the format applies to what is inserted next.
    edit.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

} // namespace varnex_richedit
