// The contact editor list: typed input checks, the quota per type, fills that raise no
// notice, and the numbers it has no row for, handed back after the rows.
#include "AMLinkManListBox.h"
#include "contact_fixtures.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vxtest;

namespace {

constexpr int kListId = 501;

// The members are declared so that the box is destroyed before its parent window, and the spy
// outlives both. The destructor destroys the box's window explicitly while that parent still
// exists.
struct Editor {
    Spy spy{480, 420, {WM_AMLINKMANLIST_NOTIFY}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    CAMLinkManListBox box;

    Editor()
    {
        box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, CRect(0, 0, 460, 400),
                   parent.get(), kListId);
        box.InitListBox(nullptr);
        kit::PumpMessages(20);
        // Notices raised by creating and initialising the list are dropped here, so a test counts
        // only what its own steps cause.
        spy.heard.clear();
    }
    ~Editor() { box.DestroyWindow(); }

    // Pumps messages first so that posted notices have arrived, then returns their codes (the high
    // word of wParam) and empties the spy. Each call therefore reports only what came since the
    // last one, and a bare call serves to discard notices.
    std::vector<WORD> Codes()
    {
        kit::PumpMessages(20);
        std::vector<WORD> codes;
        for (const Message& m : spy.Of(WM_AMLINKMANLIST_NOTIFY)) {
            EXPECT_EQ(LOWORD(m.wParam), kListId);
            codes.push_back(HIWORD(m.wParam));
        }
        spy.heard.clear();
        return codes;
    }
    // Sends the command straight to the list, as a child control would, so the handler has run
    // when this returns. No mouse or focus is involved, and the button's enabled state is not
    // consulted.
    void Command(UINT id, UINT code = BN_CLICKED) { box.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
    // PhoneRows holds eight rows whether shown or not; bFree marks the ones not in use.
    int ShownPhones()
    {
        int n = 0;
        for (auto* row : box.PhoneRows())
            n += row->bFree ? 0 : 1;
        return n;
    }
    CString Text(CWnd* w)
    {
        CString s;
        w->GetWindowText(s);
        return s;
    }
    // The index is a place among the phone rows, not a list box index: the name row comes first in
    // the list, so phone row 6 can be list item 7.
    tagAMListBoxItemData* Phone(int i) { return box.PhoneRows()[size_t(i)]; }
    // The first phone row's button adds a row, while the same button on the later rows deletes its
    // own row.
    bool AddEnabled() { return Phone(0)->pADButton->IsWindowEnabled(); }
};

TEST(ContactEditor, InitShowsOneRowOfEachKind)
{
    Editor e;
    ASSERT_EQ(e.box.GetCount(), 5);
    const eAMItemMode kinds[] = {eAMItem_Name, eAMItem_Phone, eAMItem_IM, eAMItem_Email, eAMItem_Remark};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<tagAMListBoxItemData*>(e.box.GetItemDataPtr(i))->eMode, kinds[i]);
    EXPECT_EQ(e.box.GetItemHeight(4), 60);
    EXPECT_EQ(e.box.GetItemHeight(1), 25);
    // The rows are made ahead of use: eight phones, four messengers and six addresses exist
    // although the list shows one of each.
    EXPECT_EQ(e.box.PhoneRows().size(), 8u);
    EXPECT_EQ(e.box.IMRows().size(), 4u);
    EXPECT_EQ(e.box.EmailRows().size(), 6u);
    EXPECT_FALSE(e.box.CheckChanged());
}

TEST(ContactEditor, NumbersAcceptOnlyTheirCharacters)
{
    Editor e;
    e.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800138000")});
    CEditEx* edit = e.Phone(0)->pEdit;
    const CString before = e.Text(edit);
    ASSERT_FALSE(before.IsEmpty());

    struct Case {
        const wchar_t* typed;
        bool accepted;
    };
    const Case cases[] = {
        {L"1380013800a", false},
        {L"(010) 6212-3456", true},
        {L"+86 10 [8] {9} #*=%@$,'/\\", true},
        {L"12 34x", false},
        {L"", true},
    };
    // Follows the last accepted text, because a refused text must bring back that one and not the
    // number first filled in. After the third case, "12 34x" has to restore the long line of
    // punctuation.
    std::wstring accepted = e.Phone(0)->pPhoneNode->strPhoneNumber;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(CStringA(c.typed)));
        edit->SetWindowText(c.typed);
        if (c.accepted) {
            accepted = c.typed;
            EXPECT_EQ(e.Codes(), std::vector<WORD>{0});
            EXPECT_EQ(e.Phone(0)->pPhoneNode->bValidation, 0);
        } else {
            // Putting the old text back changes the edit again, and that change must stay silent
            // too.
            EXPECT_TRUE(e.Codes().empty());
            EXPECT_EQ(e.Text(edit), accepted.c_str());
        }
        EXPECT_EQ(e.Phone(0)->pPhoneNode->strPhoneNumber, accepted);
    }
    EXPECT_TRUE(e.box.CheckChanged());
}

// Goes through real key messages instead of SetWindowText, so the check runs after each character
// with the caret inside the text.
TEST(ContactEditor, TypedLetterIsUndoneAsTyped)
{
    Editor e;
    e.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800138000")});
    CEditEx* edit = e.Phone(0)->pEdit;
    edit->SetWindowText(L"010");
    e.Codes();
    edit->SetFocus();
    // The caret goes behind the three digits, so the typed characters are appended to "010".
    edit->SetSel(3, 3);
    kit::TypeText(edit->GetSafeHwnd(), L"x");
    kit::PumpMessages(20);
    EXPECT_EQ(e.Text(edit), L"010");
    EXPECT_TRUE(e.Codes().empty());
    kit::TypeText(edit->GetSafeHwnd(), L"-1");
    kit::PumpMessages(20);
    EXPECT_EQ(e.Text(edit), L"010-1");
    // One notice for each accepted character: first "010-", then "010-1".
    EXPECT_EQ(e.Codes().size(), 2u);
}

// The quotas are three mobile numbers, three landlines, one home and one other, which adds up to
// the eight rows. A new row takes the first type that still has room.
TEST(ContactEditor, PhoneQuotasShapeNewRowsAndTheAddButton)
{
    Editor e;
    e.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800000001"), contactfx::Phone(0, L"13800000002"),
                               contactfx::Phone(0, L"13800000003"), contactfx::Phone(1, L"62000001"),
                               contactfx::Phone(1, L"62000002"), contactfx::Phone(1, L"62000003")});
    ASSERT_EQ(e.ShownPhones(), 6);
    EXPECT_TRUE(e.Codes().empty());

    e.Command(CAMLinkManListBox::kPhoneADId);
    ASSERT_EQ(e.ShownPhones(), 7);
    tagAMListBoxItemData* added = e.Phone(6);
    EXPECT_FALSE(added->bFree);
    EXPECT_EQ(e.Text(added->pTypeCombo), L"家庭电话");
    // The new row sits after the last phone line, before the messengers.
    EXPECT_EQ(added->nListIndex, 7);
    e.Command(added->nTypeComboID);
    CComboBoxDropWnd& drop = added->pTypeCombo->m_dropWnd;
    // The mobile and landline types are used up by the six filled rows, so the drop list offers
    // just the two types with room left.
    ASSERT_EQ(drop.GetAllCout(), 2);
    EXPECT_EQ(drop.GetDescriptionByKey(0), L"家庭电话");
    EXPECT_EQ(drop.GetDescriptionByKey(1), L"其它电话");
    // The drop window was opened by the command above and is hidden again so that it is not left
    // open during the next steps.
    drop.ShowWindow(SW_HIDE);
    EXPECT_TRUE(e.AddEnabled());

    e.Command(CAMLinkManListBox::kPhoneADId);
    ASSERT_EQ(e.ShownPhones(), 8);
    EXPECT_EQ(e.Text(e.Phone(7)->pTypeCombo), L"其它电话");
    EXPECT_FALSE(e.AddEnabled());
    // Adding rows is no edit.
    EXPECT_TRUE(e.Codes().empty());

    // Deleting a row whose number is empty raises no notice, and gives the add button back.
    e.Command(e.Phone(7)->nADButtonID);
    EXPECT_EQ(e.ShownPhones(), 7);
    EXPECT_TRUE(e.AddEnabled());
    EXPECT_TRUE(e.Codes().empty());
    // Deleting a filled one does.
    e.Command(e.Phone(2)->nADButtonID);
    EXPECT_EQ(e.Codes(), std::vector<WORD>{0});
    EXPECT_EQ(e.ShownPhones(), 6);
}

TEST(ContactEditor, EighthFilledPhoneDisablesAdd)
{
    Editor e;
    std::list<tagPhoneInfoNode> eight;
    // Types 0, 0, 0, 1, 1, 1, 2, 3 use each quota exactly, so the button is disabled by a fill
    // alone, without any row having been added by hand.
    for (int i = 0; i < 8; ++i)
        eight.push_back(contactfx::Phone(i < 3 ? 0 : i < 6 ? 1 : i == 6 ? 2 : 3, L"1390000000" + std::to_wstring(i)));
    e.box.SetLinkManLinkPhone(eight);
    EXPECT_EQ(e.ShownPhones(), 8);
    EXPECT_FALSE(e.AddEnabled());
    e.Command(e.Phone(4)->nADButtonID);
    EXPECT_TRUE(e.AddEnabled());
}

TEST(ContactEditor, AccountsAndAddressesRefuseChineseCharacters)
{
    Editor e;
    e.box.SetLinkManLinkIM({tagIMInfoNode{0, L"12345"}});
    // The flag starts at 1 so that its reset to 0 by a really different address can be seen below.
    e.box.SetLinkManLinkEmail({tagEmailInfoNode{0, L"a@example.com", 1}});
    struct Case {
        CEditEx* edit;
        const wchar_t* kept;
    };
    tagAMListBoxItemData* im = e.box.IMRows()[0];
    tagAMListBoxItemData* mail = e.box.EmailRows()[0];
    const Case cases[] = {{im->pEdit, L"12345"}, {mail->pEdit, L"a@example.com"}};
    for (const Case& c : cases) {
        // The whole text is refused, not just the last character: "abc" is not kept either.
        c.edit->SetWindowText(L"abc中");
        EXPECT_EQ(e.Text(c.edit), c.kept);
        EXPECT_TRUE(e.Codes().empty());
    }
    im->pEdit->SetWindowText(L"67890");
    EXPECT_EQ(e.Codes(), std::vector<WORD>{0});
    EXPECT_EQ(im->pIMNode->strAccount, L"67890");

    // A change of letter case only keeps the stored address and its flag.
    mail->pEdit->SetWindowText(L"A@Example.com");
    EXPECT_EQ(mail->pEmailNode->strEmail, L"a@example.com");
    EXPECT_EQ(mail->pEmailNode->lValue, 1);
    mail->pEdit->SetWindowText(L"b@example.com");
    EXPECT_EQ(mail->pEmailNode->strEmail, L"b@example.com");
    EXPECT_EQ(mail->pEmailNode->lValue, 0);
}

TEST(ContactEditor, FillsRaiseNoNoticeAndKeepTheChangedFlag)
{
    // Both starting states are needed: with false alone, a fill that cleared the flag would pass,
    // and with true alone, one that set it would.
    for (bool changedBefore : {false, true}) {
        SCOPED_TRACE(changedBefore);
        Editor e;
        if (changedBefore) {
            // Sets the changed flag through the list's own notice; the call after it discards that
            // notice.
            e.box.SendContentChnagedNotifyMessage();
            e.Codes();
        }
        e.box.SetLinkManName(L"张三", 1);
        e.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800138000"), contactfx::Phone(1, L"62000001")});
        e.box.SetLinkManLinkIM({tagIMInfoNode{1, L"someone@msn"}});
        e.box.SetLinkManLinkEmail({tagEmailInfoNode{0, L"z@example.com", 0}});
        e.box.SetLinkManReMark(L"备注");
        EXPECT_TRUE(e.Codes().empty());
        EXPECT_EQ(bool(e.box.CheckChanged()), changedBefore);
    }
}

TEST(ContactEditor, NumbersWithoutARowComeBackAfterTheRows)
{
    Editor e;
    tagPhoneInfoNode fax = contactfx::Phone(4, L"62000009");
    fax.lPhoneMainKeyId = 77;
    fax.strPhoneFullDescription = L"传真 62000009";
    tagPhoneInfoNode exclusive = contactfx::Phone(5, L"95000001");
    std::list<tagPhoneInfoNode> given = {contactfx::Phone(0, L"13800138000"), fax, exclusive};
    // Together with the three above this makes eleven numbers. The first mobile and seven of these
    // take the eight rows, leaving 13700000007 over. Five of the shown rows are mobiles, so the
    // quota of three does not hold back a fill.
    for (int i = 0; i < 8; ++i)
        given.push_back(contactfx::Phone(i % 2, L"1370000000" + std::to_wstring(i)));
    e.box.SetLinkManLinkPhone(given);

    // Eight rows, none for the fax or the exclusive number.
    EXPECT_EQ(e.ShownPhones(), 8);
    for (auto* row : e.box.PhoneRows())
        EXPECT_NE(e.Text(row->pTypeCombo), L"传真号码");

    std::list<tagPhoneInfoNode> back;
    e.box.GetLinkManLinkPhone(back);
    // Eight rows plus the three numbers that have none.
    ASSERT_EQ(back.size(), 11u);
    auto it = back.begin();
    for (int i = 0; i < 8; ++i, ++it) {
        EXPECT_TRUE(it->strPhoneNumber.empty()) << "row numbers are left to the owner to analyse";
        // The text of a row comes back in strOldPhone, and strPhoneNumber stays empty until the
        // owner has analysed it.
        EXPECT_FALSE(it->strOldPhone.empty());
    }
    // Then the fax, the exclusive number and the ninth number, as they were given.
    EXPECT_EQ(it->nPhoneType, 4);
    EXPECT_EQ(it->strPhoneNumber, L"62000009");
    EXPECT_EQ(it->lPhoneMainKeyId, 77);
    EXPECT_EQ(it->strPhoneFullDescription, L"传真 62000009");
    ++it;
    EXPECT_EQ(it->nPhoneType, 5);
    ++it;
    EXPECT_EQ(it->strPhoneNumber, L"13700000007");

    // The owner analyses what it read and writes the numbers back into the rows.
    std::list<tagPhoneInfoNode> analysed(back.begin(), std::next(back.begin(), 8));
    for (auto& p : analysed) {
        p.strPhoneNumber = L"analysed";
        p.strShowNumber = L"139 0000";
    }
    // strPhoneNumber goes into the row's record and strShowNumber into the edit, so the stored and
    // the displayed number may differ.
    e.box.UpdateLinkManLinkPhone(analysed);
    EXPECT_EQ(e.Phone(0)->pPhoneNode->strPhoneNumber, L"analysed");
    EXPECT_EQ(e.Text(e.Phone(0)->pEdit), L"139 0000");
    EXPECT_TRUE(e.Codes().empty());
}

// The editor filled a second time (the same contact read again) gives back the numbers
// without a row once: the save would otherwise write them twice.
TEST(ContactEditor, ARefillKeepsTheNumbersWithoutARowOnce)
{
    Editor e;
    // The second fill must replace the numbers kept aside by the first; if they were added up, the
    // counts below would be 2.
    for (int fill = 0; fill < 2; ++fill)
        e.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800138000"), contactfx::Phone(4, L"62000009"),
            contactfx::Phone(5, L"95000001")});
    std::list<tagPhoneInfoNode> back;
    e.box.GetLinkManLinkPhone(back);
    EXPECT_EQ(std::count_if(back.begin(), back.end(), [](const tagPhoneInfoNode& p) { return p.nPhoneType == 4; }), 1);
    EXPECT_EQ(std::count_if(back.begin(), back.end(), [](const tagPhoneInfoNode& p) { return p.nPhoneType == 5; }), 1);
}

TEST(ContactEditor, NameSexAndGroupReadBack)
{
    Editor e;
    // These objects are declared after the editor and so die before it. The window is destroyed by
    // hand at the end of the test, while they are still alive to be released.
    contactfx::CountingDispatch family, work;
    CKeyValueList groups;
    groups.push_back(contactfx::Item(1, L"家人", &family));
    groups.push_back(contactfx::Item(2, L"同事", &work));
    e.box.SetLinkManGroup(groups, &work);
    e.box.SetLinkManName(L"  李四 ", 1);

    CString name;
    int sex = -1;
    IDispatch* group = nullptr;
    e.box.GetLinkManName(name, sex, group);
    EXPECT_EQ(name, L"李四");
    EXPECT_EQ(sex, 1);
    EXPECT_EQ(group, &work);
    // One reference is held for the list and one was added for the caller, who has to release it
    // after each GetLinkManName.
    EXPECT_EQ(work.refs, 2);
    group->Release();

    // A sex text not in the list reads back as 0.
    e.box.NameRow()->pSexCombo->SetWindowTextW(L"未知");
    e.box.GetLinkManName(name, sex, group);
    EXPECT_EQ(sex, 0);
    group->Release();

    e.box.DestroyWindow();
    EXPECT_EQ(family.refs, 0);
    EXPECT_EQ(work.refs, 0);
}

TEST(ContactEditor, ModifyButtonAndGroupLinkReportTheirRows)
{
    Editor e;
    e.box.SetLinkManLinkPhone({contactfx::Phone(1, L"62000001")});
    e.Command(e.Phone(0)->nModifyButtonID);
    e.Command(CAMLinkManListBox::kAddGroupLinkId);
    kit::PumpMessages(20);
    // Reads the spy directly because Codes would drop lParam, which carries the row the notice is
    // about.
    const auto notes = e.spy.Of(WM_AMLINKMANLIST_NOTIFY);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(HIWORD(notes[0].wParam), 1);
    EXPECT_EQ(notes[0].lParam, reinterpret_cast<LPARAM>(e.Phone(0)));
    EXPECT_EQ(e.Phone(0)->pPhoneNode->nPhoneType, 1);
    // The group link reports the name row, since the group is read and set along with the name.
    EXPECT_EQ(HIWORD(notes[1].wParam), 2);
    EXPECT_EQ(notes[1].lParam, reinterpret_cast<LPARAM>(e.box.NameRow()));
}

TEST(ContactEditor, PaintPlacesTheVisibleRowsAndHidesTheOthers)
{
    Editor e;
    std::list<tagPhoneInfoNode> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(contactfx::Phone(0, L"1390000000" + std::to_wstring(i)));
    e.box.SetLinkManLinkPhone(eight);
    // At 25 pixels a row, the seven phone rows above the last one alone take 175 pixels, so the
    // eighth and the remark row lie below the 150 shown.
    e.box.MoveWindow(0, 0, 460, 150);
    // The edits are placed while the list paints, so the paint has to happen before their
    // positions are read.
    e.box.UpdateWindow();
    kit::PumpMessages(30);
    // 150 pixels show the name row and the first phone rows; the rows below keep no controls.
    EXPECT_TRUE(e.box.NameRow()->pEdit->IsWindowVisible());
    EXPECT_TRUE(e.Phone(0)->pEdit->IsWindowVisible());
    CRect r;
    e.Phone(0)->pEdit->GetWindowRect(&r);
    e.box.ScreenToClient(&r);
    EXPECT_EQ(r.left - 0, 192);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_FALSE(e.Phone(7)->pEdit->IsWindowVisible());
    EXPECT_FALSE(e.box.RemarkRow()->pEdit->IsWindowVisible());
    EXPECT_TRUE(e.box.GetStyle() & WS_VSCROLL);
}

} // namespace
