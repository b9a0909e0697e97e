// The four recipient pickers side by side as the windows fill them, kept as a PNG in the build
// folder: the short-message picker with ticked and partly ticked groups, the group-mail tree
// with its two boxes per row, the recipient list with a ticked row and the search list.
#include "picker_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace pickertest;

// Fills the controls through their own calls and saves the owner window as a picture for a person
// to look at. The test itself checks only that the windows are created, that the file is written
// and that the picker shows no magenta; it compares nothing with a reference picture.
TEST(PickerShot, AllFourPickersOnOneWindow)
{
    // Leaves a margin of 10 pixels around the controls, whose rectangles reach to 750 and 350.
    CSpy owner(760, 360);
    CSPMTree picker;
    ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT,
                              CRect(10, 10, 230, 350), &owner, 2107));
    picker.SetItemHeight(22);
    PickerRecords records;
    HTREEITEM root = records.Group(picker, nullptr, L"我的通讯录", 1);
    HTREEITEM friends = records.Group(picker, root, L"我的好友", 2);
    records.Member(picker, friends, L"张三", 11, 0, 0);
    records.Member(picker, friends, L"李四", 12, 0, 1);
    HTREEITEM workers = records.Group(picker, root, L"同事", 3);
    HTREEITEM team = records.Group(picker, workers, L"研发部", 4);
    records.Member(picker, team, L"王五", 13, 0, 2);
    records.Member(picker, team, L"赵六", 14, 0, 0);
    records.Member(picker, workers, L"钱七", 15, 0, 1);
    records.Group(picker, root, L"陌生人", 5);
    // Expanding comes after the members are inserted, since a tree control does not expand an item
    // without children. The group 陌生人 has none and is left out.
    for (HTREEITEM g : {root, friends, workers, team})
        picker.Expand(g, TVE_EXPAND);
    picker.SetItemSelect(friends, 1);
    // The organisation comes first, then the contact: this ticks 王五 only. 赵六 in the same group
    // stays empty, which leaves 研发部 partly ticked.
    picker.SetItemSelect(0, 13, 1);

    CGMPMTree mailTree;
    ASSERT_TRUE(mailTree.Create(WS_CHILD | WS_VISIBLE | TVS_LINESATROOT | TVS_FULLROWSELECT, CRect(240, 10, 480, 350),
                                &owner, 1030));
    mailTree.SetItemHeight(24);
    // The tree gets the addresses of these elements, so they sit in deques, where adding more does
    // not move them.
    std::deque<tagGMTreeItemPMData> items;
    std::deque<tagGMTreeGroupData> groups;
    std::deque<tagGMTreeMemberData> members;
    // Adds one row and its record. `enabled` matters for members only; for a group (kind 0) it is
    // ignored.
    auto add = [&](HTREEITEM parent, const wchar_t* name, int kind, bool enabled) {
        HTREEITEM item = mailTree.InsertItem(name, parent ? parent : TVI_ROOT);
        tagGMTreeItemPMData& r = items.emplace_back();
        r.kind = kind;
        // The names passed here are much shorter than 63 characters, so wcsncpy fills the rest
        // with zeros and the name ends properly.
        wcsncpy(r.name, name, 63);
        r.hItem = item;
        // Hides the third box, which leaves the two per row that the picture is to show.
        r.checkBox[2].shown = 0;
        if (kind == 0) {
            r.groupData = &groups.emplace_back();
        } else {
            r.memberData = &members.emplace_back();
            // The size already includes this record, so the head varies with the position: 孙八 is
            // the second record and gets 2, 周九 the third and gets 0, the next one 1.
            r.memberData->headIndex = int(items.size() % 3);
            mailTree.SetCheckEnable(&r, enabled);
            mailTree.UpdateGMGroupLMCount(item, 100, 1);
        }
        mailTree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    };
    HTREEITEM sales = add(nullptr, L"销售部", 0, true);
    add(sales, L"孙八", 1, true);
    add(sales, L"周九", 1, true);
    add(sales, L"无邮箱的同事", 1, false);
    HTREEITEM saved = add(nullptr, L"上次的收件人", 0, true);
    add(saved, L"吴十", 1, true);
    mailTree.Expand(sales, TVE_EXPAND);
    mailTree.Expand(saved, TVE_EXPAND);
    mailTree.ClickItem(sales, 0, 1, 0);
    mailTree.ClickItem(saved, 1, 1, 0);

    CSelectEditListBox recipients;
    ASSERT_TRUE(recipients.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                                      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                  CRect(490, 10, 750, 130), &owner, 1023));
    recipients.EnableLine(1);
    for (const wchar_t* text : {L"孙八 <sunba@example.com>", L"周九 <zhoujiu@example.com>"}) {
        // Unlike the tree records, a row record comes from new, and the test keeps no pointer to
        // it after AppendItem.
        auto* r = new tagSelectEdtLBItemDetailData;
        r->text = text;
        recipients.AppendItem(r);
    }
    // The ticked state is written straight into the record, without a click. The flag is added
    // with |= so that other flags of the row survive, and the repaint further down makes it
    // visible.
    recipients.GetItemData(0)->checkTicked = 1;
    recipients.GetItemData(0)->flags |= kSelEditRowTicked;

    CSelectEditListBox empty;
    ASSERT_TRUE(empty.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY |
                                 LBS_NOINTEGRALHEIGHT,
                             CRect(490, 140, 750, 210), &owner, 1024));
    // No rows are ever added to this list, so the picture shows what it displays while empty.
    empty.SetEnableInitShowItem(1, nullptr);

    CDisplyGroupMailFindListBox found;
    ASSERT_TRUE(found.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                                 LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                             CRect(490, 220, 750, 350), &owner, 1050));
    for (const wchar_t* text : {L"张三 zhangsan@example.com", L"张小明 zxm@example.com"}) {
        auto* r = new tagGroupMailFindLBItemDetailData;
        r->text = text;
        r->headIndex = 1;
        r->box[2].shown = 0;
        found.AppendItem(r);
    }
    found.SetItemCheckBox(1, 0, 1);
    found.EnterKeySendMsg();

    // The pointer over a contact of the picker: its hover look.
    CRect row;
    // GetChildItem gives the first child, 张三, and FALSE asks for the whole row and not just its
    // text. The point 30 pixels from the right edge therefore lies on the row but away from the
    // check box.
    picker.GetItemRect(picker.GetChildItem(friends), &row, FALSE);
    kit::MouseMove(picker.GetSafeHwnd(), row.right - 30, row.CenterPoint().y);
    kit::PumpMessages(20);
    // Painting comes after the pointer has moved, so the hover look is in the picture. The list
    // type is written out because the pointers have different types.
    for (CWnd* w : std::initializer_list<CWnd*>{&picker, &mailTree, &recipients, &empty, &found})
        Repaint(*w);
    kit::PumpMessages(50);
    const std::string path = std::string(CONTACT_VIEWS_SHOT_DIR) + "/picker-controls.png";
    // A failed save does not end the test, so the windows are still destroyed below.
    EXPECT_TRUE(kit::SaveWindowPng(owner.GetSafeHwnd(), path)) << "could not save " << path;
    // The area is the picker's full size: 230 - 10 wide and 350 - 10 high.
    EXPECT_FALSE(AnyPixel(picker.GetSafeHwnd(), CRect(0, 0, 220, 340), RGB(255, 0, 255)));

    // The windows go while the records they point to still exist. The locals declared after a
    // control are destroyed before it, so leaving this to the destructors would turn the order
    // round.
    found.DestroyWindow();
    empty.DestroyWindow();
    recipients.DestroyWindow();
    mailTree.DestroyWindow();
    picker.DestroyWindow();
}

} // namespace
