// The call-record list: row texts and durations, the buttons by display mode, clicks and
// double clicks by record kind, deleting rows, the row menus and the notification records.
#include "contact_list_fixture.h"

#include "MenuEx.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace contacttest;

// Checks a list of calls and messages by filling it with made-up log records, working it with
// mouse and menu commands, and reading the notices it posts to a recording window. The fixture's
// Add numbers and inserts a record, RightClickMenu opens a row's menu, and MenuCommand goes on to
// choose from it. Notices are posted, so the queue has to run before they can be counted. Their
// payloads stay with the recorder until FreeAll, which lets tests inspect them after the fact and
// also means that contact references are held until then.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// By default the record is a stranger's, with no contact id, name or organisation. The duration of
// 3725 seconds is 1 hour, 2 minutes and 5 seconds.
tagTXLogDetail Record(LONG kind, const wchar_t* number, LONG contactType = eLinkmanType_Stranger, LONG contactId = 0,
                      const wchar_t* name = L"", LONG org = 0)
{
    tagTXLogDetail r;
    // Zero marks the record as not yet numbered; Add then gives it the next number.
    r.nLocalSequence = 0;
    r.nCommType = kind;
    r.lOrgId = org;
    r.lContactId = contactId;
    r.nContactType = contactType;
    r.strName = name;
    r.strPhone = number;
    r.ulDuration = 3725;
    r.stTime.wYear = 2026;
    r.stTime.wMonth = 12;
    r.stTime.wDay = 14;
    r.stTime.wHour = 9;
    r.stTime.wMinute = 5;
    r.stTime.wSecond = 7;
    return r;
}

// Members are destroyed in reverse order, so com outlives the owner, the list and the skin, and it
// is still there when their last references are given back.
class RecordList : public ::testing::Test {
protected:
    ComScope com;
    CRecorder owner{420, 300};
    CTXRecordList list;
    // The list gets a bare pointer to this skin. The skin is freed before the list object, but
    // TearDown has destroyed the list's window by then.
    std::unique_ptr<tagListBoxResource> skin = RecordSkin();
    LONG nextSequence = 1;

    void SetUp() override
    {
        ASSERT_TRUE(list.Create(kListStyle, CRect(0, 0, 400, 280), &owner, 100));
        vxtest::FakeSkin::Install(list, eSRT_TXRecordListBox, skin.get());
        list.SetNotifyWnd(owner.GetSafeHwnd());
        // Both kinds of operation are allowed from the start; the menu test switches them off to
        // see the disabled items.
        list.EnableDialPhoneOPeration(1);
        list.EnableDealWithLMOPeration(1);
        // This flag is static and so outlives a test. Clearing it before and after keeps a menu
        // opened in one test from affecting the next.
        CMenuBase::s_m_bMenuEnable = 0;
    }
    void TearDown() override
    {
        list.DestroyWindow();
        CMenuBase::s_m_bMenuEnable = 0;
    }
    // Takes the record by value, so the caller's copy keeps its zero and can be added again under
    // a new number. A contact in the record comes with a reference that the row takes over, so the
    // caller must add one first.
    int Add(tagTXLogDetail r)
    {
        if (r.nLocalSequence == 0)
            r.nLocalSequence = nextSequence++;
        // The result of 1 means success and is not an index. The row's index is taken from the
        // count, which relies on new rows going to the end.
        EXPECT_EQ(list.InsertItem(&r), 1);
        return list.GetCount() - 1;
    }
    CPoint Middle(int row)
    {
        CRect r;
        list.GetItemRect(row, &r);
        return r.CenterPoint();
    }
    // The pointer over the row's text, then the row painted as hovered.
    void Hover(int row)
    {
        // Pending painting is finished before the text rectangle is read from the row. The second
        // update after the move draws the hovered look for tests that read pixels, and running the
        // queue delivers the hover notices.
        list.UpdateWindow();
        const CPoint p = list.GetRow(row)->rcText.CenterPoint();
        kit::MouseMove(list.GetSafeHwnd(), p.x, p.y);
        list.UpdateWindow();
        kit::PumpMessages(20);
    }
    // Leaves the menu open, so a test can go on to look at its items or send a command. The result
    // is empty when the row has no menu.
    std::vector<std::wstring> RightClickMenu(int row)
    {
        const CPoint p = Middle(row);
        kit::Click(list.GetSafeHwnd(), p.x, p.y, Qt::RightButton);
        kit::PumpMessages(20);
        return MenuTexts(list.GetOpenMenu());
    }
    // The row's menu opened and `command` chosen from it: the notices of `code` heard since.
    std::vector<Notice> MenuCommand(int row, UINT command, int code)
    {
        // The right click has to come first, because the list remembers the row it was made on and
        // the command applies to that row.
        RightClickMenu(row);
        // Sent and not posted, so the command is finished on return and the remembered row must be
        // back at -1. The notice it causes is still in the queue until the next step.
        list.SendMessage(WM_COMMAND, command);
        EXPECT_EQ(list.GetMenuItem(), -1);
        kit::PumpMessages(20);
        return owner.Of(WM_TXRECORDLIST_NOTIFY, code);
    }
};

// 3725 is 1 × 3600 + 2 × 60 + 5, hence 01:02:05. Hours are padded to two digits but neither cut
// off nor wrapped into days: 360000 / 3600 gives 100.
TEST(RecordListText, DurationsAsHoursMinutesSeconds)
{
    const struct {
        ULONG seconds;
        const wchar_t* shown;
    } cases[] = {{0, L"00:00:00"}, {59, L"00:00:59"}, {3600, L"01:00:00"}, {3725, L"01:02:05"}, {360000, L"100:00:00"}};
    for (const auto& c : cases)
        EXPECT_STREQ(CTXRecordList::FormatDuration(c.seconds).GetString(), c.shown) << c.seconds;
}

// The name is shown for a normal or registered contact with a nonzero id. A stranger, the user's
// own number and a contact with id 0 show the number alone even though a name is set, and a
// multi-party call shows its title.
TEST_F(RecordList, RowTextsByContactAndKind)
{
    auto multi = Record(eCommType_MultipCall, L"", eLinkmanType_Stranger);
    multi.strMultiTitle = L"三方会议";
    struct Case {
        const char* what;
        tagTXLogDetail record;
        const wchar_t* text;  // null: the number's show form
    } cases[] = {
        {"a known contact: name(number)", Record(eCommType_CallOut, L"13812345678", eLinkmanType_Normal, 5, L"张三"),
         L"张三(13812345678)"},
        {"a registered contact's message", Record(eCommType_ReceiveSM, L"13812345678", eLinkmanType_Register, 6, L"李四"),
         L"李四(13812345678)"},
        {"a stranger", Record(eCommType_CallIn, L"13812345678", eLinkmanType_Stranger, 0, L"张三"), nullptr},
        {"the user's own number", Record(eCommType_CallOut, L"13812345678", eLinkmanType_Self, 8, L"我"), nullptr},
        {"a contact without an id", Record(eCommType_UnknowCall, L"13812345678", eLinkmanType_Normal, 0, L"王五"), nullptr},
        {"a multi-party call", multi, L"三方会议"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = Add(c.record);
        CString text;
        list.GetText(row, text);
        if (c.text) {
            EXPECT_STREQ(text.GetString(), c.text);
        } else {
            std::wstring shown;
            // The expected text comes from the same helper and the row's own number, so the test
            // does not fix how numbers are written.
            CPhoneHelper::ShowPhoneNumber(&list.GetRow(row)->Phone, shown, eToTelrecords);
            // Without this check two empty strings would pass as equal.
            EXPECT_FALSE(text.IsEmpty());
            EXPECT_STREQ(text.GetString(), shown.c_str());
        }
    }
}

TEST_F(RecordList, ButtonsAndHoverNoticesByDisplayMode)
{
    for (eTXFromShow mode : {eTXFromShow_All, eTXFromShow_OnlyCall}) {
        SCOPED_TRACE(mode == eTXFromShow_All ? "full" : "call-only");
        // Drops the row and the notices of the mode before, so that hovers from full mode are not
        // counted in call-only mode.
        list.ResetList();
        owner.FreeAll();
        // The mode is set before the row is added, and the row's button flags are then read
        // straight after the insertion.
        list.SetFromShow(mode);
        const int row = Add(Record(eCommType_CallIn, L"13812345678", eLinkmanType_Stranger));
        // Points into the list's own row, so it must not be used after the next ResetList.
        const tagTXRecordLBIData* data = list.GetRow(row);
        const bool full = mode == eTXFromShow_All;
        EXPECT_EQ(bool(data->AddLinkMan.bShow), full);
        EXPECT_EQ(bool(data->SendSM.bShow), full);
        EXPECT_TRUE(data->Call.bShow);
        Hover(row);
        const auto hovers = owner.Of(WM_TXRECORDLIST_NOTIFY, eTXNotify_Hover);
        // Hovering posts notices in full mode and none in call-only mode.
        EXPECT_EQ(hovers.empty(), !full);
        if (full) {
            EXPECT_EQ(hovers.back().high, kTXHoverOnRow);
            EXPECT_EQ(reinterpret_cast<tagTXHoverInfo*>(hovers.back().lParam)->lOrgId, 0);
        }
        // The hovered row shows its call button (and in full mode its message button).
        const CPoint call = data->Call.rc.CenterPoint();
        EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), call.x, call.y), kCallColour);
        // In call-only mode the message button keeps an empty rectangle, so it takes no place in
        // the row.
        EXPECT_EQ(data->SendSM.rc.IsRectEmpty(), !full);
    }
    // The user's own number is not offered a message, a contact's number no add button.
    list.ResetList();
    list.SetFromShow(eTXFromShow_All);
    EXPECT_FALSE(list.GetRow(Add(Record(eCommType_CallOut, L"13812345678", eLinkmanType_Self, 3, L"我")))->SendSM.bShow);
    EXPECT_FALSE(list.GetRow(Add(Record(eCommType_CallOut, L"13812345678", eLinkmanType_Normal, 4, L"甲")))->AddLinkMan.bShow);
}

// A message record leads to a new message and a call record to a call, whichever direction it had.
// Without a number neither is posted.
TEST_F(RecordList, DoubleClickByKindOfRecord)
{
    const struct {
        LONG kind;
        const wchar_t* number;
        int code;  // -1: nothing
    } cases[] = {
        {eCommType_SendSM, L"13812345678", eTXNotify_SendSM},
        {eCommType_ReceiveSM, L"13812345678", eTXNotify_SendSM},
        {eCommType_UnknowCall, L"13812345678", eTXNotify_Call},
        {eCommType_CallOut, L"12345678", eTXNotify_Call},
        {eCommType_UnknowCall, L"", -1},
        {eCommType_ReceiveSM, L"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        list.ResetList();
        owner.FreeAll();
        const int row = Add(Record(c.kind, c.number, eLinkmanType_Normal, 12, L"丙", 3));
        const CPoint p = Middle(row);
        kit::DoubleClick(list.GetSafeHwnd(), p.x, p.y);
        kit::PumpMessages(20);
        // Both kinds are counted, so a double click that posted the wrong notice, or both, would
        // fail.
        const size_t calls = owner.Of(WM_TXRECORDLIST_NOTIFY, eTXNotify_Call).size();
        const size_t messages = owner.Of(WM_TXRECORDLIST_NOTIFY, eTXNotify_SendSM).size();
        EXPECT_EQ(calls, c.code == eTXNotify_Call ? 1u : 0u);
        EXPECT_EQ(messages, c.code == eTXNotify_SendSM ? 1u : 0u);
        // There is no call payload for the message kinds and the empty numbers, and the block is
        // skipped for them.
        if (auto* call = owner.Last<tagCallRequest>(WM_TXRECORDLIST_NOTIFY, eTXNotify_Call)) {
            EXPECT_EQ(call->nMemberCount, 1);
            EXPECT_EQ(call->Members[0].nOrgId, 3);
            EXPECT_EQ(call->Members[0].nContactId, 12);
            // The test's record sets no department, sex or phone type; the request carries 0, 2
            // and 0 for them.
            EXPECT_EQ(call->Members[0].nDepartmentId, 0);
            EXPECT_EQ(call->Members[0].nSex, 2);
            EXPECT_EQ(call->Members[0].nPhoneType, 0);
            EXPECT_STREQ(call->Members[0].TPhoneNumber, c.number);
            EXPECT_STREQ(call->Members[0].TName, L"丙");
        }
    }
}

TEST_F(RecordList, DeletingRowsKeepsSelectionAndHoverOnTheirRows)
{
    // The rows get the sequence numbers 1 to 4, and the click below selects the row numbered 2.
    for (int i = 0; i < 4; ++i)
        Add(Record(eCommType_CallOut, L"13812345678"));
    kit::Click(list.GetSafeHwnd(), Middle(1).x, Middle(1).y);
    ASSERT_EQ(list.GetSelItem(), 1);
    // An empty serial and a sequence of 0 name no record and must delete nothing.
    list.DelItemByTXSeralise(L"");
    list.DelItemByTXLocalSequence(0);
    EXPECT_EQ(list.GetCount(), 4);
    // An earlier row goes: the selection follows its row up.
    list.DelItemByTXLocalSequence(list.GetRow(0)->nLocalSequence);
    // Number 1 has gone, so number 2, still selected, has moved from row 1 to row 0. The next
    // deletion therefore hits the selected row and leaves 3 and 4.
    EXPECT_EQ(list.GetSelItem(), 0);
    // The selected row goes: no selection.
    list.DelItemByTXLocalSequence(list.GetRow(0)->nLocalSequence);
    EXPECT_EQ(list.GetSelItem(), -1);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(RecordList, MenusByKindAndContact)
{
    CComPtr<FakeContact> withMail, withoutMail;
    // Attach takes over the reference the new contact was made with. The first address is empty
    // and the second is not, which is enough for the mail item; a contact with just an empty
    // address gets none.
    withMail.Attach(MailContact({L"", L"zhang@example.com"}));
    withoutMail.Attach(MailContact({L""}));
    // The contact is stored as a bare pointer, so a reference is added for the row to own. A null
    // contact is allowed and gives a record with an id but no object behind it.
    auto known = [&](LONG org, LONG kind, IContact* contact) {
        auto r = Record(kind, L"13812345678", eLinkmanType_Normal, 21, L"张三", org);
        r.pContact = contact;
        if (contact)
            contact->AddRef();
        return r;
    };
    auto multi = Record(eCommType_MultipCall, L"", eLinkmanType_Stranger);
    // The group id makes this a multi-party call with a group, whose menu offers the messages,
    // calls and mails to several people.
    multi.llGroupId = 88;
    const std::wstring call = L"呼叫 (";
    // The expected order matters too: for a call the call item comes first, for a message the
    // message item. The modify item appears for organisation 0 and not for organisation 4.
    struct Case {
        const char* what;
        tagTXLogDetail record;
        std::vector<std::wstring> texts;  // the call item shortened to its prefix
    } cases[] = {
        {"a call of an organisation-0 contact with mail", known(0, eCommType_CallOut, withMail),
         {call, L"短信 (13812345678)", L"-", L"发送邮件", L"从历史记录列表删除", L"查看通话记录", L"查看备忘录",
          L"查看资料", L"修改资料"}},
        {"a call of another organisation's contact", known(4, eCommType_CallIn, withoutMail),
         {call, L"短信 (13812345678)", L"-", L"从历史记录列表删除", L"查看通话记录", L"查看备忘录", L"查看资料"}},
        {"a message of a stranger", Record(eCommType_ReceiveSM, L"13812345678"),
         {L"短信 (13812345678)", call, L"-", L"从历史记录列表删除", L"-", L"添加为联系人"}},
        {"a multi-party call with a group", multi,
         {L"发送多人短信", L"发起多方通话", L"-", L"群发邮件", L"从历史记录列表删除", L"查看通话记录", L"查看备忘录"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.ResetList();
        auto texts = RightClickMenu(Add(c.record));
        // The call item goes on after its prefix with a number whose form is not checked here. A
        // match at position 0 means the text starts with the prefix, and it is then cut down to
        // it.
        for (auto& t : texts)
            if (t.rfind(call, 0) == 0)
                t = call;
        EXPECT_EQ(texts, c.texts);
    }
    // Without the operation flags the call, add and modify items stay but are disabled.
    list.ResetList();
    list.EnableDialPhoneOPeration(0);
    list.EnableDealWithLMOPeration(0);
    // The contact belongs to organisation 0, so the modify item is present although there is no
    // contact object.
    RightClickMenu(Add(known(0, eCommType_CallOut, nullptr)));
    ASSERT_NE(list.GetOpenMenu(), nullptr);
    for (const tagMenuItemBase* item : list.GetOpenMenu()->Items()) {
        // An add item does not occur in a known contact's menu, so call and modify are the two
        // expected to be disabled here.
        const bool off = item->nID == ID_TXLIST_CALL || item->nID == ID_TXLIST_MODIFY;
        EXPECT_EQ((item->dwState & kMenuItemDisabled) != 0, off) << item->nID;
    }
    // Call-only mode: a single call item for calls, nothing for messages.
    list.SetFromShow(eTXFromShow_OnlyCall);
    list.ResetList();
    EXPECT_EQ(RightClickMenu(Add(Record(eCommType_UnknowCall, L"13812345678"))).size(), 1u);
    list.ResetList();
    // An empty result means that the right click on a message opened no menu in this mode.
    EXPECT_TRUE(RightClickMenu(Add(Record(eCommType_SendSM, L"13812345678"))).empty());
}

// The list is emptied between the memo notice's post and its handling (the log reloaded):
// the notice carries a copy of the row, which the owner reads and frees.
TEST_F(RecordList, MemoNoticeCarriesACopyThatOutlivesItsRow)
{
    const int row = Add(Record(eCommType_CallOut, L"13812345678", eLinkmanType_Normal, 33, L"李四", 0));
    CString name;
    // The name is read while the notice is being handled, which is after the row has gone.
    owner.onNotice = [&](const Notice& n) {
        if (n.msg == WM_TXRECORDLIST_NOTIFY && n.code == eTXNotify_Memo && n.lParam)
            name = reinterpret_cast<const tagTXRecordLBIData*>(n.lParam)->strName;
    };
    RightClickMenu(row);
    // The order is the point of the test: the command posts the notice, ResetList removes the row,
    // and the queue then delivers the notice. A pointer to the row itself would be stale by then.
    list.SendMessage(WM_COMMAND, ID_TXLIST_MEMO);
    list.ResetList();
    kit::PumpMessages(20);
    EXPECT_EQ(owner.Of(WM_TXRECORDLIST_NOTIFY, eTXNotify_Memo).size(), 1u);
    EXPECT_EQ(name, CString(L"李四"));
    // The callback refers to a local string, so it is removed before that string goes out of scope
    // and the fixture is torn down.
    owner.onNotice = nullptr;
}

TEST_F(RecordList, MenuCommandsPostTheirRecords)
{
    CComPtr<FakeContact> contact;
    contact.Attach(MailContact({L"li@example.com"}));
    // The reference count is compared with this starting value, so the test does not depend on how
    // many references a new contact has.
    const ULONG before = contact->References();
    auto r = Record(eCommType_CallOut, L"13812345678", eLinkmanType_Normal, 33, L"李四", 0);
    r.pContact = contact;
    // This reference belongs to the row; the list takes it over on insertion without adding one of
    // its own.
    contact->AddRef();
    // Followed through to the history notice, which must carry the same 99.
    r.lExtra[0] = 99;
    const int row = Add(r);
    const struct {
        UINT command;
        int code;
    } cases[] = {{ID_TXLIST_SENDMAIL, eTXNotify_SendMail}, {ID_TXLIST_HISTORY, eTXNotify_CallHistory},
                 {ID_TXLIST_DETAILS, eTXNotify_Details},   {ID_TXLIST_MODIFY, eTXNotify_Modify},
                 {ID_TXLIST_MEMO, eTXNotify_Memo},         {ID_TXLIST_DELETE, eTXNotify_Delete}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The delete command posts its record and leaves the row in place, as the later
        // comparisons with that row show. Removing it is left to the owner.
        const auto got = MenuCommand(row, c.command, c.code);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].high, row);
    }
    auto* mail = owner.Last<tagTXSendMail>(WM_TXRECORDLIST_NOTIFY, eTXNotify_SendMail);
    EXPECT_EQ(mail->pContact, static_cast<IContact*>(contact.p));
    EXPECT_EQ(mail->lContactId, 33);
    auto* history = owner.Last<tagTXCallHistory>(WM_TXRECORDLIST_NOTIFY, eTXNotify_CallHistory);
    EXPECT_STREQ(history->strName.GetString(), L"李四");
    EXPECT_EQ(history->nHistoryKind, 1);
    EXPECT_EQ(history->lExtra0, 99);
    EXPECT_EQ(owner.Last<tagTXContactRequest>(WM_TXRECORDLIST_NOTIFY, eTXNotify_Modify)->nKind, 1);
    const auto* memo = owner.Last<tagTXRecordLBIData>(WM_TXRECORDLIST_NOTIFY, eTXNotify_Memo);
    // Asserted, because the checks that follow dereference it.
    ASSERT_TRUE(memo);
    EXPECT_NE(memo, list.GetRow(row)) << "a copy of the owner's own";
    EXPECT_EQ(memo->nLocalSequence, list.GetRow(row)->nLocalSequence);
    EXPECT_EQ(memo->strName, list.GetRow(row)->strName);
    // The copy drops the contact pointer and so holds no reference, which is why the count further
    // down is two above the start and not three.
    EXPECT_EQ(memo->pContact, nullptr);
    EXPECT_EQ(owner.Last<tagTXDeleteRecord>(WM_TXRECORDLIST_NOTIFY, eTXNotify_Delete)->nLocalSequence,
              list.GetRow(row)->nLocalSequence);
    // The row and the mail notice each hold a reference; both go back.
    EXPECT_EQ(contact->References(), before + 2);
    // Freeing the notices gives back the mail notice's reference and emptying the list gives back
    // the row's, so the count returns to where it began.
    owner.FreeAll();
    list.ResetList();
    EXPECT_EQ(contact->References(), before);
}

// The commands are sent straight to the list, including ones a stranger's menu does not offer. The
// list must therefore check the row itself and not rely on the menu having left the item out.
TEST_F(RecordList, ContactCommandsPostNothingForARowWithoutAContact)
{
    const int stranger = Add(Record(eCommType_CallIn, L"13812345678"));
    const struct {
        UINT command;
        int code;
        // Adding a contact and sending a message need no existing contact, so these two are still
        // posted.
        bool posted;
    } cases[] = {
        {ID_TXLIST_DETAILS, eTXNotify_Details, false},   {ID_TXLIST_MODIFY, eTXNotify_Modify, false},
        {ID_TXLIST_SENDMAIL, eTXNotify_SendMail, false}, {ID_TXLIST_GROUPSM, eTXNotify_GroupSM, false},
        {ID_TXLIST_GROUPCALL, eTXNotify_GroupCall, false}, {ID_TXLIST_ADDLINKMAN, eTXNotify_AddLinkMan, true},
        {ID_TXLIST_SENDSM, eTXNotify_SendSM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(MenuCommand(stranger, c.command, c.code).size(), c.posted ? 1u : 0u);
        // Frees the payloads before the next command, so the recorder starts each round without
        // notices.
        owner.FreeAll();
    }
}

} // namespace
