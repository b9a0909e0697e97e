// What the skin library's rich edits share of their editing commands: the context menu
// built from a list of items and greyed as the control's state says, and the font dialog
// seeded from the selection's character format.
#pragma once

#include "mfc/afx.h"
#include "mfc/richedit.h"

#include <initializer_list>

// The editing command ids of the rich edits' menus.
enum ERICHEDITCOMMAND : UINT {
    eRichEditUndo = 101,
    eRichEditCut = 102,
    eRichEditCopy = 103,
    eRichEditPaste = 104,
    eRichEditClear = 105,
    eRichEditSelectAll = 106,
    eRichEditFont = 107,
};

namespace varnex_richedit {

// A menu entry: a command with its text, or a separator (text null).
struct MenuEntry {
    UINT command;
    const wchar_t* text;
};
// The separator's id in the menus.
constexpr UINT kSeparatorId = 2048;

// Takes the focus, builds the menu, greys what the control cannot do now, and tracks it at
// the pointer with the control as the command target.
void RunEditMenu(CRichEditCtrl& edit, std::initializer_list<MenuEntry> entries);

// The font dialog over the selection's format (the default one when nothing is selected);
// on OK the chosen format goes to the selection, or to the word at the caret.
void ChooseSelectionFont(CRichEditCtrl& edit);

// The dialog's font and colour as a character format.
CHARFORMATW FormatFromFont(const LOGFONTW& font, int pointTenths, COLORREF colour);
// A character format as the font the dialog starts from.
LOGFONTW FontFromFormat(const CHARFORMATW& format);

// The character format of the conversation's lines: face "宋体", character set 1, the size
// in twips, the weight and the colour, bold or not, with the four effects named.
CHARFORMAT2 LineFormat(LONG twips, WORD weight, bool bold, COLORREF colour);
// Picks the format up again at the end after an embedded picture: the picture's character
// carries no character format, so what is appended behind it would fall back to the
// control's default format.
void ContinueFormat(CRichEditCtrl& edit, CHARFORMAT2& format);

} // namespace varnex_richedit
