// The search result list and the call-record list of the gallery, filled from fixtures: a
// handful of contacts found by a search and a day of communication records.
#include "gallery_cards.h"

#include "DisplyFindLMListBox.h"
#include "SkinResourceManager.h"
#include "TXRecordList.h"
#include "mfc/testkit/testkit.h"

namespace {

namespace kit = vl::mfc::test;

// Fills two list controls with fixed rows and puts the pointer on one row of each, so that the
// pictures show the hover state. The build functions create the control, dress it with its skin,
// name the card as the window to notify and then add the rows. The pose functions run later, from
// the gallery's timer, and get the same control back as a plain CWnd. The table at the end pairs
// each builder with its pose, and the casts in the poses rely on that pairing.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY |
    LBS_NOINTEGRALHEIGHT;

// Number first, then type: the reverse of the helper with the same name in the editing fixtures.
// Both are local to their own source file, so they do not clash.
tagPhoneInfoNode Phone(const wchar_t* number, LONG type, const wchar_t* area = L"")
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strCountryCode = L"86";
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    return p;
}

// One search hit. The rows below cover the sex values 0, 1 and 2, zero and non-zero org values,
// and between no phones and two.
struct FoundContact {
    long org, department, id;
    int sex;
    const wchar_t* name;
    const wchar_t* text;
    CPhoneInfoList phones;
};

std::unique_ptr<CWnd> BuildSearchList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CDisplyFindLMListBox>();
    if (!list->Create(kListStyle, place, card, 201))
        return nullptr;
    CSkinResourceManager::SkinControl(eSRT_SearchLMResultListBox, list.get());
    list->SetNotifyWnd(card->GetSafeHwnd());
    const FoundContact found[] = {
        {0, 1, 101, 1, L"张伟", L"张伟  13812345678", {Phone(L"13812345678", 0), Phone(L"62345678", 1, L"010")}},
        {0, 1, 102, 2, L"李娜", L"李娜  13987654321", {Phone(L"13987654321", 0)}},
        {7, 3, 103, 1, L"王强", L"王强 (研发部)  010-88886666", {Phone(L"88886666", 1, L"010")}},
        {7, 3, 104, 0, L"刘洋", L"刘洋 (市场部)  8001", {Phone(L"8001", 6), Phone(L"15011112222", 0)}},
        {0, 2, 105, 2, L"陈静", L"陈静  021-55667788", {Phone(L"55667788", 2, L"021")}},
        {0, 2, 106, 1, L"赵磊", L"赵磊", {}},
    };
    for (const FoundContact& c : found) {
        const int row = list->AddItem(c.org, c.department, c.id, c.sex, c.text, c.name, nullptr, c.phones, 1);
        // AddItem returns the row it used, and this call needs that index. The list passed here is
        // empty, while the contact's phones went in through AddItem.
        list->SetItemPhoneList(row, {});
    }
    return list;
}

void PoseSearchList(CWnd* control)
{
    auto* list = static_cast<CDisplyFindLMListBox*>(control);
    CRect r;
    list->GetItemRect(0, &r);
    // The point is in the control's client coordinates: 60 pixels into the first row and halfway
    // down it, so it stays on that row whatever height the skin gives it.
    kit::MouseMove(list->GetSafeHwnd(), r.left + 60, r.CenterPoint().y);
}

tagTXLogDetail Record(LONG sequence, LONG kind, const wchar_t* number, LONG contactType, LONG contactId,
                      const wchar_t* name, WORD hour, WORD minute, ULONG duration)
{
    tagTXLogDetail r;
    r.nLocalSequence = sequence;
    r.nCommType = kind;
    r.lContactId = contactId;
    r.nContactType = contactType;
    r.strName = name;
    r.strPhone = number;
    r.ulDuration = duration;
    r.stTime.wYear = 2026;
    r.stTime.wMonth = 12;
    r.stTime.wDay = 14;
    r.stTime.wHour = hour;
    r.stTime.wMinute = minute;
    // Derives varied but repeatable seconds from the sequence number: record 1 gets 7, record 6
    // gets 42, and a record 9 would wrap to 3. The result always stays below 60 for these positive
    // numbers.
    r.stTime.wSecond = WORD(sequence * 7 % 60);
    return r;
}

std::unique_ptr<CWnd> BuildRecordList(CWnd* card, const CRect& place)
{
    auto list = std::make_unique<CTXRecordList>();
    if (!list->Create(kListStyle, place, card, 202))
        return nullptr;
    CSkinResourceManager::SkinControl(eSRT_TXRecordListBox, list.get());
    list->SetNotifyWnd(card->GetSafeHwnd());
    list->EnableDialPhoneOPeration(1);
    list->EnableDealWithLMOPeration(1);
    tagTXLogDetail records[] = {
        Record(1, eCommType_CallOut, L"13812345678", eLinkmanType_Normal, 101, L"张伟", 9, 12, 3725),
        Record(2, eCommType_CallIn, L"13698765432", eLinkmanType_Stranger, 0, L"", 10, 3, 95),
        Record(3, eCommType_UnknowCall, L"01088886666", eLinkmanType_Register, 103, L"王强", 11, 40, 0),
        Record(4, eCommType_SendSM, L"13987654321", eLinkmanType_Normal, 102, L"李娜", 13, 5, 0),
        Record(5, eCommType_ReceiveSM, L"15011112222", eLinkmanType_Stranger, 0, L"", 14, 18, 0),
        Record(6, eCommType_MultipCall, L"", eLinkmanType_Stranger, 0, L"", 15, 30, 0),
    };
    // The title and group id have no parameter in Record, so the last entry, which has neither
    // name nor number, gets them here, before the rows are inserted.
    records[5].strMultiTitle = L"项目例会 (张伟, 李娜, 王强)";
    records[5].llGroupId = 12;
    for (const tagTXLogDetail& r : records)
        list->InsertItem(&r);
    return list;
}

void PoseRecordList(CWnd* control)
{
    auto* list = static_cast<CTXRecordList*>(control);
    // Paints any pending area at once, so the row's text rectangle is read after drawing and not
    // before it.
    list->UpdateWindow();
    const tagTXRecordLBIData* row = list->GetRow(1);
    // Without a row at index 1 the pointer stays where it is, and the card is still saved, only
    // without the hover.
    if (row)
        kit::MouseMove(list->GetSafeHwnd(), row->rcText.left + 4, row->rcText.CenterPoint().y);
}

} // namespace

std::vector<tagGalleryCard> ContactListCards()
{
    return {
        {"contact-search-list.png", L"搜索结果列表 (CDisplyFindLMListBox)", 320, 170, &BuildSearchList, &PoseSearchList},
        {"contact-record-list.png", L"通话记录列表 (CTXRecordList)", 380, 250, &BuildRecordList, &PoseRecordList},
    };
}
