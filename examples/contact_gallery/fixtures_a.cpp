// The gallery's editing views filled from fixtures: one contact, one personal card and one
// enterprise card, as a person would see them.
#include "fixtures_a.h"

#include "AMLinkManListBox.h"
#include "AMLinkManTabCtrl.h"
#include "CorporationCardTab.h"
#include "LABaseListBox.h"
#include "LACorporationCardListBox.h"
#include "LMDetailListBox.h"

#include <cwchar>
#include <list>
#include <vector>

namespace {

// Makes and fills one control per builder, with fixed data from the small record helpers at the
// top. A builder creates its control as a child of the card window, initialises it, passes the
// data in through the setters and returns ownership to the caller. When Create fails it returns
// null and the unique_ptr frees the object. The list boxes share this style: rows may differ in
// height, and the box keeps the exact size it was given instead of shrinking to whole rows.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// The type comes first here, while the Phone helper of the list fixtures takes the number first.
// The country code is always 86, and the area code stays empty unless it is given.
tagPhoneInfoNode Phone(LONG type, const wchar_t* number, const wchar_t* area = L"")
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strCountryCode = L"86";
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    return p;
}

// Type 0 occurs twice, so a view also has to show two numbers of the same type. Both the editor
// list and the detail list start from these records.
std::list<tagPhoneInfoNode> ContactPhones()
{
    return {Phone(0, L"13812345678"), Phone(1, L"62345678", L"010"), Phone(2, L"55667788", L"021"),
            Phone(4, L"62345679", L"010"), Phone(0, L"15011112222")};
}

// Gives the setters the pointer lists they take without copying a record. The pointers stay valid
// only while the vector lives and does not grow, so callers keep it in a named local across the
// setter call; the non-const reference also stops a temporary from being passed.
template <class T>
std::list<T*> Pointers(std::vector<T>& records)
{
    std::list<T*> out;
    for (T& r : records)
        out.push_back(&r);
    return out;
}

tagOutPhoneInfoNode OutPhone(LONG type, const wchar_t* number)
{
    tagOutPhoneInfoNode o;
    o.nType = type;
    // wcsncpy fills the rest of the count with zeros but adds no terminator when the source is as
    // long as the count. The numbers used here are far shorter than 63 characters.
    wcsncpy(o.TCountryCode, L"86", 15);
    wcsncpy(o.TAreaCode, L"010", 15);
    wcsncpy(o.TPhoneNumber, number, 63);
    // The limit of 64 includes the terminator. The prefix takes 4 characters, so numbers of up to
    // 59 fit; 62000001 becomes 010-62000001.
    std::swprintf(o.TShowNumber, 64, L"010-%ls", number);
    return o;
}

} // namespace

std::unique_ptr<CWnd> BuildContactEditorList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CAMLinkManListBox>();
    if (!list->Create(kListStyle, place, card, 301))
        return nullptr;
    // A handle is needed by now, so Create comes first; the content setters follow the
    // initialisation and the two length limits.
    list->InitListBox(card);
    list->SetLinkManNameEditLimitText(30);
    list->SetLinkManLinkPhoneEditLimitText(20);
    CKeyValueList groups;
    tagKeyValue family;
    family.lKey = 1;
    family.strDescription = L"同事";
    groups.push_back(family);
    list->SetLinkManGroup(groups, nullptr);
    list->SetLinkManName(L"张伟", 0);
    list->SetLinkManLinkPhone(ContactPhones());
    list->SetLinkManLinkIM({tagIMInfoNode{0, L"10001234"}});
    list->SetLinkManLinkEmail({tagEmailInfoNode{0, L"zhangwei@example.com", 0},
                               tagEmailInfoNode{1, L"zw@mail.example.net", 0}});
    list->SetLinkManReMark(L"上周在展会上认识，负责华北区的渠道。");
    return list;
}

std::unique_ptr<CWnd> BuildContactDetailList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CLMDetailListBox>();
    if (!list->Create(kListStyle, place, card, 302))
        return nullptr;
    list->InitListBox(card);
    list->SetLinkManName(L"王强", L"男");
    list->SetLinkManGroup(L"研发部");
    std::list<tagPhoneInfoNode> phones = ContactPhones();
    // Pushed to the front in reverse of the wanted order. The list ends up as 88886666, 88886667,
    // 8001 and then the five contact phones, eight records in all.
    phones.push_front(Phone(6, L"8001"));
    phones.push_front(Phone(7, L"88886667", L"010"));
    phones.push_front(Phone(7, L"88886666", L"010"));
    list->SetLinkManLinkPhone(phones, 1);
    list->SetLinkManLinkIM({tagIMInfoNode{1, L"wangqiang@msn.example"}});
    list->SetLinkManLinkEmail({tagEmailInfoNode{0, L"wangqiang@example.com", 0}});
    list->SetLinkManReMark(L"周一至周五 9:00-18:00 可接电话。");
    return list;
}

std::unique_ptr<CWnd> BuildEditorTabs(CWnd* card, const CRect& place)
{
    auto tabs = std::make_unique<CAMLinkManTabCtrl>();
    // Type and background are set before CreateEx, so they are in place when the window handles
    // its first messages.
    tabs->SetTabType(0);
    tabs->SetBkColor(RGB(234, 244, 250));
    if (!tabs->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, place, card, 303))
        return nullptr;
    tabs->AddPage(L"常规", 1);
    tabs->AddPage(L"详细", 2);
    tabs->AddPage(L"备注", 1);
    tabs->SetNotifyWnd(card->GetSafeHwnd());
    // The pages are added after creation, and nothing resizes the window afterwards. Sending the
    // size by hand, 200 x 24 for this card, lets the control handle WM_SIZE once more with its
    // pages present.
    tabs->SendMessage(WM_SIZE, 0, MAKELPARAM(place.Width(), place.Height()));
    return tabs;
}

std::unique_ptr<CWnd> BuildSettingsTabs(CWnd* card, const CRect& place)
{
    auto tabs = std::make_unique<CAMLinkManTabCtrl>();
    tabs->SetTabType(1);
    tabs->SetBkColor(RGB(234, 244, 250));
    if (!tabs->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, place, card, 304))
        return nullptr;
    const wchar_t* pages[] = {L"常规设置", L"个人资料", L"企业名片", L"个人名片", L"消息接收", L"声音设置",
                              L"热键设置", L"号码捕获", L"区号设置", L"密码修改", L"应答电话", L"其它设置"};
    // Index 10, the eleventh page, gets 2 and the others 1, just as the middle page of the editor
    // tabs does; it is the page shown as chosen. At 360 pixels the strip has only 30 per page, too
    // few to show twelve titles at once.
    for (int i = 0; i < 12; ++i)
        tabs->AddPage(pages[i], i == 10 ? 2 : 1);
    tabs->SetNotifyWnd(card->GetSafeHwnd());
    tabs->SetTabLeftPos(1);
    // Sent last, so that the pages and the left position are already set when the control handles
    // the size.
    tabs->SendMessage(WM_SIZE, 0, MAKELPARAM(place.Width(), place.Height()));
    return tabs;
}

std::unique_ptr<CWnd> BuildPersonalCardList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CLABaseListBox>();
    if (!list->Create(kListStyle, place, card, 305))
        return nullptr;
    list->InitListBox(card->GetSafeHwnd(), tagLALBDisplyAttribute{0});
    list->SetLADBaseInfo(0, L"李娜", 1, L"北京", L"海淀区", L"", L"");
    list->SetLAPersonBirthday(L"农历", L"1990年", L"2月", L"1日");
    std::vector<tagOutPhoneInfoNode> outs = {OutPhone(1, L"62000001")};
    list->SetOutPhoneInfoList(L"Velmor直线号", Pointers(outs));
    std::vector<tagPhoneInfoNode> phones = {Phone(0, L"13987654321"), Phone(1, L"62000002", L"010"),
                                            Phone(2, L"55660000", L"021"), Phone(4, L"62000009", L"010"),
                                            Phone(3, L"95000001")};
    // The vector was filled completely before its addresses are taken; adding a record afterwards
    // could move the others and leave the pointers dangling.
    list->SetLADLinkPhone(Pointers(phones));
    std::vector<tagIMInfoNode> ims = {{0, L"20002345"}, {2, L"lina.skype"}};
    list->SetLADLinkIM(Pointers(ims));
    std::vector<tagEmailInfoNode> mails = {{0, L"lina@example.com", 1}, {1, L"lina@mail.example.net", 0}};
    list->SetLADLinkEmail(Pointers(mails));
    return list;
}

std::unique_ptr<CWnd> BuildEnterpriseCardList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CLACorporationCardListBox>();
    if (!list->Create(kListStyle, place, card, 306))
        return nullptr;
    list->InitListBox(card->GetSafeHwnd(), tagLACCDisplyAttribute{});
    list->SetLADBaseInfo(1, L"刘洋", 0, L"市场部", L"区域经理");
    list->SetLACorporationNameInfo(L"示例科技有限公司");
    list->SetLACorporationAddressInfo(L"北京市海淀区示例路 8 号");
    std::vector<tagOutPhoneInfoNode> outs = {OutPhone(3, L"88886666"), OutPhone(4, L"88886667"),
                                             OutPhone(6, L"95000000")};
    std::vector<tagPhoneInfoNode> own = {Phone(0, L"15011112222"), Phone(4, L"88886668", L"010")};
    // The extension travels apart from the contact's own phones, as a single record passed by
    // address, so it needs a named variable.
    tagPhoneInfoNode extension = Phone(6, L"8001");
    list->SetLADLinkPhone(Pointers(outs), Pointers(own), &extension);
    std::vector<tagIMInfoNode> ims = {{0, L"30003456"}};
    list->SetLADLinkIM(Pointers(ims));
    std::vector<tagEmailInfoNode> mails = {{0, L"liuyang@corp.example", 0}};
    list->SetLACorporationMailInfo(Pointers(mails));
    list->SetLACorporationWebInfo(L"http://www.corp.example");
    return list;
}

std::unique_ptr<CWnd> BuildCorporationCardTab(CWnd* card, const CRect& place)
{
    auto tab = std::make_unique<CCorporationCardTab>();
    if (!tab->Create(WS_CHILD | WS_VISIBLE, place, card, 307))
        return nullptr;
    TCITEMW item{};
    // Only the text member is marked as valid, so the same structure can be used for both tabs by
    // changing pszText. The cast is needed because that member is also used for reading text back
    // and so is not const; inserting only reads it.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(L"示例科技");
    tab->InsertItem(0, &item);
    item.pszText = const_cast<LPWSTR>(L"示例贸易");
    tab->InsertItem(1, &item);
    return tab;
}
