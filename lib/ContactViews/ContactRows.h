// What the contact views' editing list boxes share: the rows' child controls made and
// destroyed the same way, the one painting pass that lays out the visible rows over a
// memory bitmap and hides the controls of the others, the label font and format, and the
// characters a typed number may hold. Private to the library.
#pragma once

#include "ButtonBase.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "ImageReader.h"
#include "mfc/afx.h"

struct tagPhoneInfoNode;
struct tagIMInfoNode;

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace contactrows {

// Single line, right-aligned, vertically centred, no prefix.
constexpr UINT kLabelFormat = 0x826;
constexpr int kControlHeight = 20;
// Skin types of the rows' controls.
constexpr int kEditSkinType = 10;
constexpr int kModifyButtonSkinType = 51;
constexpr int kAddButtonSkinType = 52;
constexpr int kDeleteButtonSkinType = 53;

// "宋体", 12 pixels, normal weight: the rows' labels.
void CreateLabelFont(CFont& font);

// A skinned edit with a client edge (and `exStyle`), hidden until the layout places it unless
// `style` says visible; null when it cannot be made.
CEditEx* NewEdit(CWnd* parent, UINT id, DWORD style, DWORD exStyle = 0);
// A key/value chooser showing `text`, reporting its changes to the box.
CComboBoxExx* NewCombo(CWnd* parent, UINT id, const CString& text, DWORD style = WS_CHILD);
// A skinned button with its tip and no caption or stretched background.
CButtonEx* NewButton(CWnd* parent, UINT id, const CString& tip, int skinType, DWORD style = WS_CHILD);
CHyperLink* NewLink(CWnd* parent, UINT id, const CString& text, DWORD style = WS_CHILD);
CImageCtrl* NewHeadPicture(CWnd* parent, UINT id, UINT bitmapId);

// Destroys the window and the object and clears the pointer.
template <class T>
void Destroy(T*& control)
{
    if (!control)
        return;
    if (control->GetSafeHwnd())
        control->DestroyWindow();
    delete control;
    control = nullptr;
}

// The typing limit of the edits of rows of a kind; rows without the edit are passed over.
template <class Row>
void LimitEdits(const std::vector<Row*>& rows, CEditEx* Row::*edit, int limit)
{
    for (Row* row : rows)
        if (row->*edit)
            (row->*edit)->LimitText(limit);
}

// Moves the control (repainting it) and shows it; nothing for a missing control.
void Place(CWnd* control, const CRect& rect);
void Hide(CWnd* control);
void HideAll(std::initializer_list<CWnd*> controls);
CString TextOf(const CWnd* control);

// The label texts of a row, with the rows' font, transparent.
void DrawLabel(CDC* dc, CFont* font, const CString& text, const CRect& rect);

// The painting pass of an editing list box: `fill` paints the background of the memory
// bitmap; for each line from the top line on, while the height drawn so far does not exceed
// the client height, `layout` draws and places the line's row; every other line's row gets
// `hide`. The scroll bar shows only when the lines are taller than the client area.
void PaintRows(CListBox& box, CDC* target, const std::function<void(CDC*, const CRect&)>& fill,
               const std::function<void(CDC*, int line, const CRect& rect)>& layout,
               const std::function<void(int line)>& hide);

// The backgrounds of the boxes: plain white (the cards), white down to a pale blue (the
// editor and the detail view).
void FillWhite(CDC* dc, const CRect& client);
void FillPaleBlue(CDC* dc, const CRect& client);

// PaintRows for a box whose rows are laid out by `layout` and hidden by `hide`, each row being
// the line's item data.
template <class Row, class Box>
void PaintRowsOf(Box& box, CDC* target, void (*fill)(CDC*, const CRect&),
                 void (Box::*layout)(CDC*, int, const CRect&), void (Box::*hide)(Row*))
{
    PaintRows(
        box, target, fill, [&box, layout](CDC* mem, int line, const CRect& rect) { (box.*layout)(mem, line, rect); },
        [&box, hide](int line) { (box.*hide)(static_cast<Row*>(box.GetItemDataPtr(line))); });
}

// The non-client look of the boxes: a white ring over the edge, then window-coloured rings
// for the edge styles.
void PaintFrame(CWnd& box);

// Whether every character of a typed number is one a number may hold: digits, the signs
// + - * # = % @ $ , / \, the brackets ( ) [ ] { }, the apostrophe and the space.
bool IsNumberText(std::wstring_view text);
// The text with every character other than 0-9 taken out.
std::wstring DigitsOf(std::wstring_view text);

// What the rows take from their edits as they are typed into. Each put-back of a refused text
// is made with `filling` set, so the box's own change handler does not take it as typing.
//
// A typed number into `phone` (its description's digits kept apart, its validation cleared);
// false, with the number kept put back and the caret after it, when the text holds a
// character a number may not.
bool TakePhoneNumber(CEditEx* edit, tagPhoneInfoNode& phone, bool& filling);
// The text of a typed row (a messenger account, an e-mail address) handed to `take` with the
// row's type; nothing while no type is chosen. Chinese characters are refused: false, with
// `kept` put back.
bool TakeTypedText(const CWnd* typeCombo, CEditEx* edit, const std::wstring& kept, bool& filling,
                   const std::function<void(const CString& type, const CString& text)>& take);
// A typed messenger account into `im` with its type, as TakeTypedText.
bool TakeIMAccount(const CWnd* typeCombo, CEditEx* edit, tagIMInfoNode& im, bool& filling);

// The type names of a kind, in their fixed order, with their quotas.
struct TypeQuota {
    const wchar_t* name;
    int limit;
};
// How many of `texts` name each type (case-insensitive); texts naming none count for none.
std::vector<int> CountTypes(const std::vector<CString>& texts, const std::vector<TypeQuota>& quotas);
// The first type whose count is below its limit ("" when all are full).
CString FirstFreeType(const std::vector<int>& counts, const std::vector<TypeQuota>& quotas);
// The drop-down of a type chooser: `current` first (left out when empty and `keepEmpty` is
// false), then every type below its quota that is not the first entry.
std::vector<CString> TypeChoices(const CString& current, const std::vector<int>& counts,
                                 const std::vector<TypeQuota>& quotas);

} // namespace contactrows
