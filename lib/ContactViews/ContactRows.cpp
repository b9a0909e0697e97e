/*
 * Shared helpers for list boxes whose rows carry real child controls. The New functions create
 * controls with an empty rectangle, and Place later sizes and shows them, or Hide takes them away,
 * typically from the callbacks of PaintRows, which decides for each row whether it is laid out or
 * hidden. The Take functions move edited text into a record or put the record's text back when it
 * is refused. CountTypes yields counts parallel to a quota list, which FirstFreeType and
 * TypeChoices then read to offer types with room left.
 */
#include "ContactRows.h"

#include "ControlFrame.h"
#include "Painter.h"
#include "SkinResourceManager.h"
#include "kxhelp/ContactOPT.h"
#include "kxhelp/PhoneHelper.h"
#include "kxhelp/SOperation.h"

#include "mfc/memdc.h"

#include <cwctype>

namespace contactrows {

void CreateLabelFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

namespace {

// A control whose window could not be made is deleted: the row goes on without it.
template <class T, class Make>
T* Made(T* control, Make make)
{
    // The result of Create decides, so the New functions hand out either a control with a window
    // or null, and each tests for null before it styles the control.
    if (!make(control)) {
        Destroy(control);
        return nullptr;
    }
    return control;
}

} // namespace

CEditEx* NewEdit(CWnd* parent, UINT id, DWORD style, DWORD exStyle)
{
    CEditEx* edit = Made(new CEditEx, [&](CEditEx* e) { return e->Create(style, CRect(0, 0, 0, 0), parent, id); });
    if (!edit)
        return nullptr;
    // A changed edge style takes effect only when the frame is recalculated, hence
    // SWP_FRAMECHANGED.
    edit->ModifyStyleEx(0, WS_EX_CLIENTEDGE | exStyle, SWP_FRAMECHANGED);
    CSkinResourceManager::SkinControl(kEditSkinType, edit);
    return edit;
}

CComboBoxExx* NewCombo(CWnd* parent, UINT id, const CString& text, DWORD style)
{
    CComboBoxExx* combo =
        Made(new CComboBoxExx, [&](CComboBoxExx* c) { return c->Create(L"", style, CRect(0, 0, 0, 0), parent, id); });
    if (!combo)
        return nullptr;
    combo->SetNotifyWnd(parent->GetSafeHwnd());
    if (!text.IsEmpty())
        combo->SetWindowTextW(text);
    return combo;
}

CButtonEx* NewButton(CWnd* parent, UINT id, const CString& tip, int skinType, DWORD style)
{
    CButtonEx* button =
        Made(new CButtonEx, [&](CButtonEx* b) { return b->Create(tip, style, CRect(0, 0, 0, 0), parent, id); });
    if (!button)
        return nullptr;
    // The tip is also the button's window text from Create, so drawing of text is switched off and
    // the words appear only as a tooltip.
    button->EnableDrawText(FALSE);
    button->EnableDrawStretchBkgnd(FALSE);
    button->EnableToolTipEx(TRUE);
    button->SetToolTipText(tip);
    CSkinResourceManager::SkinControl(skinType, button);
    return button;
}

CHyperLink* NewLink(CWnd* parent, UINT id, const CString& text, DWORD style)
{
    CHyperLink* link =
        Made(new CHyperLink, [&](CHyperLink* l) { return l->Create(text, style, CRect(0, 0, 0, 0), parent, id); });
    if (link)
        link->InitHyplink();
    return link;
}

CImageCtrl* NewHeadPicture(CWnd* parent, UINT id, UINT bitmapId)
{
    // Created without WS_VISIBLE, so the picture stays unseen until Place shows it.
    CImageCtrl* picture = Made(new CImageCtrl, [&](CImageCtrl* p) {
        return p->Create(L"用户形象", WS_CHILD, CRect(0, 0, 0, 0), parent, id);
    });
    if (picture)
        picture->SetBkgndBitmap(bitmapId);
    return picture;
}

void Place(CWnd* control, const CRect& rect)
{
    if (!control || !control->GetSafeHwnd())
        return;
    // A resized edit lays its text out in its new size, as the system's edit does: the
    // formatting rectangle set for the old size goes before the edit hears of the new one.
    CRect now;
    // This rectangle is in screen coordinates while rect is in the parent's, so only the sizes can
    // be compared; a mere move leaves the formatting rectangle alone.
    control->GetWindowRect(&now);
    if (now.Size() != rect.Size() && dynamic_cast<CEdit*>(control))
        control->SendMessage(EM_SETRECTNP, 0, 0);
    control->MoveWindow(&rect, TRUE);
    if (!control->IsWindowVisible())
        control->ShowWindow(SW_SHOW);
}

void Hide(CWnd* control)
{
    if (control && control->GetSafeHwnd() && control->IsWindowVisible())
        control->ShowWindow(SW_HIDE);
}

void HideAll(std::initializer_list<CWnd*> controls)
{
    for (CWnd* c : controls)
        Hide(c);
}

CString TextOf(const CWnd* control)
{
    CString text;
    if (control && control->GetSafeHwnd())
        control->GetWindowText(text);
    return text;
}

void DrawLabel(CDC* dc, CFont* font, const CString& text, const CRect& rect)
{
    CFont* old = dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    CRect r = rect;
    dc->DrawText(text, &r, kLabelFormat);
    // The caller's font must not stay selected in the DC, since a selected font cannot be properly
    // deleted; the transparent background mode does remain set.
    dc->SelectObject(old);
}

void PaintRows(CListBox& box, CDC* target, const std::function<void(CDC*, const CRect&)>& fill,
               const std::function<void(CDC*, int, const CRect&)>& layout, const std::function<void(int)>& hide)
{
    CRect client;
    box.GetClientRect(&client);
    CMemDC mem(target, client);
    fill(&mem, client);
    mem.SetBkMode(TRANSPARENT);

    const int count = box.GetCount();
    const int top = box.GetTopIndex();
    int drawn = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        const int height = box.GetItemHeight(i);
        CRect line;
        // With a client height of 100 and four rows of 40, drawn is 0, 40 and 80 for the first
        // three, which are laid out; at 120 the fourth is hidden. Only rows laid out add to drawn.
        if (i >= top && client.Height() >= drawn && box.GetItemRect(i, &line) != LB_ERR) {
            layout(&mem, i, line);
            drawn += line.Height();
        } else {
            // Rows scrolled off above the top are passed here as well, so that controls placed for
            // them by an earlier paint do not stay on screen.
            hide(i);
        }
        // Hidden rows count too, because the scroll bar depends on the height of the whole list:
        // 160 against 100 in the case above shows it.
        total += height;
    }
    ::ShowScrollBar(box.GetSafeHwnd(), SB_VERT, client.Height() < total);
}

void FillWhite(CDC* dc, const CRect& client)
{
    dc->FillSolidRect(&client, RGB(255, 255, 255));
}

void FillPaleBlue(CDC* dc, const CRect& client)
{
    CPainter::PaintGradiantRect(dc, client, RGB(255, 255, 255), RGB(230, 245, 249), 0, 1);
}

void PaintFrame(CWnd& box)
{
    DrawEdgeFrame(box.GetSafeHwnd(), RGB(255, 255, 255));
}

bool IsNumberText(std::wstring_view text)
{
    // Empty text passes, so a number can be cleared; one character outside this set refuses the
    // whole text.
    static constexpr std::wstring_view allowed = L"0123456789+-()/\\[]{}#*=%@$,' ";
    for (wchar_t c : text)
        if (allowed.find(c) == std::wstring_view::npos)
            return false;
    return true;
}

std::wstring DigitsOf(std::wstring_view text)
{
    // Keeps ASCII digits only, in order: "+12 (3)-4" gives "1234".
    std::wstring out;
    for (wchar_t c : text)
        if (c >= L'0' && c <= L'9')
            out += c;
    return out;
}

namespace {

void PutBack(CEditEx* edit, const std::wstring& kept, bool& filling)
{
    // Setting the text can make the edit send its change notification before the call returns; the
    // flag is up for just that time, so a handler can tell this write from typing. It ends false
    // whatever it was before.
    filling = true;
    edit->SetWindowText(kept.c_str());
    filling = false;
}

} // namespace

bool TakePhoneNumber(CEditEx* edit, tagPhoneInfoNode& phone, bool& filling)
{
    const CString text = TextOf(edit);
    if (!IsNumberText(text.str())) {
        PutBack(edit, phone.strPhoneNumber, filling);
        // Setting the text moves the caret to the start. After "123a" is refused, "123" returns
        // with the caret at 3, where typing can go on.
        const int end = int(phone.strPhoneNumber.size());
        edit->SetSel(end, end);
        return false;
    }
    phone.strPhoneNumber = text.str();
    if (!phone.strPhoneFullDescription.empty())
        phone.strPhoneFullDescriptionWithoutFlag = DigitsOf(phone.strPhoneFullDescription);
    // Reached only for accepted text; a refusal leaves the whole phone record, this flag included,
    // unchanged.
    phone.bValidation = 0;
    return true;
}

bool TakeTypedText(const CWnd* typeCombo, CEditEx* edit, const std::wstring& kept, bool& filling,
                   const std::function<void(const CString& type, const CString& text)>& take)
{
    const CString type = TextOf(typeCombo);
    const CString text = TextOf(edit);
    // True here means only that nothing was put back: without a type the text is neither checked
    // nor taken, and stays in the edit.
    if (type.IsEmpty())
        return true;
    if (CSOperation::IsAssignedStringHasHZ1(text.str())) {
        PutBack(edit, kept, filling);
        return false;
    }
    take(type, text);
    return true;
}

bool TakeIMAccount(const CWnd* typeCombo, CEditEx* edit, tagIMInfoNode& im, bool& filling)
{
    // The account is both the text to restore and the target of the lambda. Account and type
    // change together or not at all, and the lambda runs before this call returns, so its
    // reference to im holds.
    return TakeTypedText(typeCombo, edit, im.strAccount, filling, [&im](const CString& type, const CString& text) {
        im.strAccount = text.str();
        im.nType = CIMOPT::GetIMType(type.str());
    });
}

std::vector<int> CountTypes(const std::vector<CString>& texts, const std::vector<TypeQuota>& quotas)
{
    std::vector<int> counts(quotas.size(), 0);
    for (const CString& t : texts)
        for (size_t k = 0; k < quotas.size(); ++k)
            if (t.CompareNoCase(quotas[k].name) == 0) {
                // Case is ignored, and a text matching no quota counts nowhere. Quotas A (limit 2)
                // and B (limit 1) with texts "a", "B" and "C" give {1, 1}.
                ++counts[k];
                break;
            }
    return counts;
}

CString FirstFreeType(const std::vector<int>& counts, const std::vector<TypeQuota>& quotas)
{
    // Quota order is the order of preference. Counts must have an entry for each quota; with {1,
    // 1} from above A is returned, and with {2, 1} the empty string.
    for (size_t k = 0; k < quotas.size(); ++k)
        if (counts[k] < quotas[k].limit)
            return quotas[k].name;
    return CString();
}

std::vector<CString> TypeChoices(const CString& current, const std::vector<int>& counts,
                                 const std::vector<TypeQuota>& quotas)
{
    std::vector<CString> out;
    // The row's present type leads the list even when its quota is full, since the row itself may
    // be what fills it. With counts {1, 1} and current B the choices are B, then A.
    if (!current.IsEmpty())
        out.push_back(current);
    for (size_t k = 0; k < quotas.size(); ++k) {
        if (counts[k] >= quotas[k].limit)
            continue;
        // Keeps the current type from appearing twice when its quota still has room.
        if (!out.empty() && out.front().CompareNoCase(quotas[k].name) == 0)
            continue;
        out.push_back(quotas[k].name);
    }
    return out;
}

} // namespace contactrows
