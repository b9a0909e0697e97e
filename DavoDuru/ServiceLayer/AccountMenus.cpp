// The identity, answer-phone and outgoing-number menus of the main window and the floating
// window, filled from the account's data each time they are shown.
#include "ServiceMAgent.h"

#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"

#include "CardRecords.h"
#include "MenuEx.h"
#include "PhoneMenus.h"

#include <cwctype>
#include <memory>

namespace shell {

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

// Cuts white space at both ends; text of nothing but white space comes back empty. For two spaces,
// "12" and one space, begin stops at 2 and end at 4, so two characters are kept.
std::wstring Trimmed(const std::wstring& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && iswspace(text[begin]))
        ++begin;
    while (end > begin && iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The tip of an outgoing number by its kind; false for the kind that is never shown.
bool OutPhoneTip(int kind, const wchar_t*& tip)
{
    switch (kind) {
    case eALayer_OPhoneType_Short: tip = L"Velmor直线号"; return true;
    case eALayer_OPhoneType_Mobile: tip = L"体验号码"; return true;
    case eALayer_OPhoneType_Fix:
    case eOutPhoneType_MoreMain: tip = L"企业总机"; return true;
    case eOutPhoneType_Unlisted: return false;
    case eOutPhoneType_ServiceMain: tip = L"客服总机"; return true;
    default: tip = L""; return true;
    }
}

void LogLeftOut(const wchar_t* menu, int count)
{
    if (count > 0)
        AppLogWriteF(L"[Velmor]%s: %d rows beyond the menu's command ids were left out", menu, count);
}

} // namespace

int CVLServiceMAgent::BuildIdentityMenu(CMenuEx* menu)
{
    IVLAuthUtility* u = Utility();
    if (!u || !menu)
        return 0;
    vlau::COrgArray list;
    // No answer or an empty list returns 0 before anything is appended, so the caller's menu is
    // unchanged.
    if (ThrowIfFailed(u->GetOrgList(list.get())) == S_FALSE || list->nSize <= 0 || !list->pArray)
        return 0;
    const LONGLONG current = GetIdentify();
    UINT id = ID_MENU_IDENTITY_FIRST;
    int leftOut = 0;
    auto append = [&](const tagVLALayerOrgDetail& org, DWORD state) {
        // Ids past the range belong to other commands of the owning windows.
        if (id > ID_MENU_IDENTITY_LAST) {
            ++leftOut;
            return;
        }
        CString text;
        text.Format(L"%s", org.pstrShortName ? org.pstrShortName : L"");
        menu->AppendMenuItem(text, id, eMenuItemType_Item, state, 0, 0, L"", -1);
        menu->SetMenuItemData(id, org.llOrgId);
        // The id moves on only for a row that was really added, which keeps the ids of the menu
        // without gaps.
        ++id;
    };
    // Two passes put the current identity first with a check mark. It is listed whatever its
    // status is, while the second pass drops the others whose status is -1.
    for (INT i = 0; i < list->nSize; ++i)
        if (list->pArray[i].llOrgId == current)
            append(list->pArray[i], kMenuItemChecked);
    for (INT i = 0; i < list->nSize; ++i)
        if (list->pArray[i].llOrgId != current && list->pArray[i].nStatus != -1)
            append(list->pArray[i], 0);
    LogLeftOut(L"identity menu", leftOut);
    return 1;
}

int CVLServiceMAgent::BuildSeatPhoneMenu(CSetPhoneMenu* menu, BOOL canSelect, HWND owner)
{
    if (!Utility() || !menu)
        return 0;
    UINT id = ID_MENU_SEATPHONE_FIRST;
    const LONGLONG identity = GetIdentify();
    tagVLALayerPhoneNode bound {};
    // The bound phone is fetched apart from the list because it gets the top row; the loop below
    // skips the list's bound entries so that it does not appear twice.
    const bool hasBound = GetBindSeatPhone(&bound) != 0;
    vlau::CPhoneArray list;
    const int listed = GetSeatPhoneList(identity, list.get());
    if (!listed)
        return 0;
    const INT count = list->pArray ? list->nSize : 0;
    // Counts the whole list, including the bound phone and entries the loop later skips, so it
    // tells whether the user has one phone at all and not whether one row is shown.
    const bool single = count <= 1;
    // Strategy 1 overrides the phones' own bUPSMessageRecver flags: each row then gets one of the
    // states without short messages.
    const bool clientOnly = GetOrgUPSMRecvStrategy(identity) == 1;

    if (hasBound) {
        const CString text = Trimmed(FormatSeatPhoneText(bound)).c_str();
        const DWORD state = clientOnly              ? kPhoneAnswersNoSms
                            : bound.bUPSMessageRecver ? kPhoneAnswersAndReceives
                                                      : kPhoneAnswers;
        menu->AppendMenuItem(text, id, eMenuItemType_Item, state, 0, 0, L"编辑", -1, bound.nType, 0,
                             ID_MENU_SEATPHONE_EDIT, 0, ID_MENU_SEATPHONE_DELETE);
        menu->SetMenuItemData(id, bound.llMainKeyId);
        menu->AppendMenuItem(text, 0, eMenuItemType_Separator, 0, 0, 0, L"", 0, 0, 0, 0, 0, 0);
        // The bound row used the first id, so the others start one above it. With no bound phone
        // the first listed one takes ID_MENU_SEATPHONE_FIRST itself.
        id = ID_MENU_SEATPHONE_FIRST + 1;
    }
    int leftOut = 0;
    for (INT i = 0; i < count; ++i) {
        const tagVLALayerPhoneNode& phone = list->pArray[i];
        if (phone.bBind)
            continue;
        const CString text = Trimmed(FormatSeatPhoneText(phone)).c_str();
        if (text.IsEmpty())
            continue;
        // The ids above the last phone are the add row's and the buttons'.
        if (id > ID_MENU_SEATPHONE_LAST) {
            ++leftOut;
            continue;
        }
        const DWORD state = clientOnly              ? kPhoneNeitherNoSms
                            : phone.bUPSMessageRecver ? kPhoneReceivesSms
                                                      : 0;
        // Only a validated phone gets the edit command, and with it possibly the delete command.
        // One that is not validated has 0 for both ids.
        if (phone.bValidation) {
            // The only phone cannot be deleted, unless it is a hard seat phone.
            const bool keep = single && !phone.bIsHardSeatPhone;
            menu->AppendMenuItem(text, id, eMenuItemType_Item, state, 0, 0, L"编辑", -1, phone.nType, 0,
                                 ID_MENU_SEATPHONE_EDIT, keep ? -1 : 0, keep ? 0 : ID_MENU_SEATPHONE_DELETE);
        } else {
            menu->AppendMenuItem(text, id, eMenuItemType_Item, state, 0, 0, L"编辑", 0, phone.nType, 0, 0, 0, 0);
        }
        menu->AppendMenuItem(text, 0, eMenuItemType_Separator, state, 0, 0, L"", 0, phone.nType, 0, 0, 0, 0);
        // The phone's key travels as the item's data, so a chosen command id can be turned back
        // into a phone through MenuItemData without relying on list positions, which differ once
        // entries are skipped.
        menu->SetMenuItemData(id, phone.llMainKeyId);
        ++id;
    }
    LogLeftOut(L"answer-phone menu", leftOut);

    // The limit is on the size of the list, not on the rows shown: with 7 entries the add row
    // appears, with 8 it does not, even if some of them were skipped for having no text.
    if (count < 8)
        menu->AppendMenuItem(L"新增话机", ID_MENU_SEATPHONE_ADD, eMenuItemType_Item, 0, 0, 0, L"", 1, -1, -1, UINT(-1),
                             -1, UINT(-1));
    if (!canSelect)
        menu->SetCanSelect(FALSE);
    menu->SetMenuWidth(160);
    // The rows and the width are set before this call. On failure the menu still holds the
    // appended rows, so a caller that gets 0 must not take it for an empty menu.
    if (!menu->CreateMeun(owner, owner))
        return 0;
    CSkinResourceManager::SkinControl(eSRT_Menu, menu);
    menu->SetImageList(IDB_SEATPHONE_MARK, 1, kMagenta);
    menu->SetItemDetailImageList(IDB_SEATPHONE_KINDS, 16, 3, kMagenta);
    menu->SetItemRightControlButtonImageList(IDB_SEATPHONE_EDIT, 11, 1, kMagenta);
    menu->SetItemRightControlDelButtonImageList(IDB_SEATPHONE_DELETE, 11, 1, kMagenta);
    menu->EnableItemDetailImage(TRUE);
    menu->EnableItemRightControlButton(TRUE);
    return 1;
}

int CVLServiceMAgent::BuildOutPhoneMenu(CDOutPhoneMenu* menu, HWND owner)
{
    if (!Utility() || !menu)
        return 0;
    vlau::COutPhoneArray list;
    const int listed = GetOutPhoneList(GetIdentify(), list.get());
    if (!listed)
        return 0;
    UINT id = ID_MENU_OUTPHONE_FIRST;
    int leftOut = 0;
    // A null array is treated as an empty list; the buy row below is then the only one.
    for (INT i = 0; list->pArray && i < list->nSize; ++i) {
        const tagVLALayerOutPhone& phone = list->pArray[i];
        const wchar_t* tip = L"";
        // A kind that is never shown is passed over before an id is taken, so it neither leaves a
        // gap nor counts as left out.
        if (!OutPhoneTip(int(phone.eType), tip))
            continue;
        // The id after the last number is the buy row's.
        if (id > ID_MENU_OUTPHONE_LAST) {
            ++leftOut;
            continue;
        }
        const CString text = Trimmed(FormatOutPhoneText(phone)).c_str();
        menu->AppendMenuItem(text, id, eMenuItemType_Item, 0, 0, 0, tip, -1, int(phone.eType), -1, 0);
        menu->SetMenuItemData(id, phone.llMainKeyId);
        // The mark is set by id, so it has to follow the append. Only the exact value 1 marks a
        // number as bound.
        if (phone.bBind == 1)
            menu->SetMenuItemChecked(id, true);
        ++id;
    }
    LogLeftOut(L"outgoing-number menu", leftOut);

    menu->AppendMenuItem(L"购买Velmor号", ID_MENU_OUTPHONE_BUY, eMenuItemType_Item, 0, 0, 0, L"", 1, -1, -1, 0);
    menu->SetMenuWidth(160);
    if (!menu->CreateMeun(owner, owner))
        return 0;
    CSkinResourceManager::SkinControl(eSRT_Menu, menu);
    menu->SetImageList(IDB_OUTPHONE_MARKS, 16, 2, kMagenta);
    menu->SetItemDetailImageList(IDB_OUTPHONE_KINDS, 15, 3, kMagenta);
    menu->SetItemRightControlButtonImageList(IDB_OUTPHONE_BUTTON, 16, 2, kMagenta);
    menu->EnableItemDetailImage(TRUE);
    menu->EnableItemRightControlButton(TRUE);
    return 1;
}

// Reads back what the builders stored with SetMenuItemData. A null menu, an unknown id and an item
// whose data is 0 all give found == false, so 0 can't serve as a real key in these menus.
LONGLONG MenuItemData(CMenuBase* menu, UINT id, bool& found)
{
    tagMenuItemBase* item = menu ? menu->FindItem(id) : nullptr;
    found = item != nullptr && item->llData != 0;
    return found ? item->llData : 0;
}

// Gives the text that refuses a switch to the organization, or an empty string. Empty has two
// meanings that the caller must separate by readable: false means the detail could not be had,
// true means its status does not forbid the switch. Status 2, for instance, yields the text with
// 已经停用 around the short name, while status 0 yields an empty string.
std::wstring OrgSwitchRefusal(IVLAuthUtility* utility, LONGLONG orgId, bool& readable)
{
    vlau::COrgDetail detail;
    readable = utility && ThrowIfFailed(utility->GetOrgDetail(orgId, detail.get())) == S_OK;
    const std::wstring name = detail->pstrShortName ? detail->pstrShortName : L"";
    const SHORT status = detail->nStatus;
    if (!readable)
        return {};
    const wchar_t* format = status == -1 ? L"您所选择的企业 %s 已经解散!"
                            : status == 2 ? L"您所选择的企业 %s 已经停用!"
                            : status == 3 ? L"您所选择的企业 %s 已过体验期!"
                                          : nullptr;
    if (!format)
        return {};
    CString text;
    text.Format(format, name.c_str());
    return text.GetString();
}

} // namespace shell
