// The memo windows on their own UI threads against a temporary database: when save is
// offered, saving twice, the question on closing, the cascade, and the browser's empty texts,
// paging and delete; the windows as the call-window library's message box (size, close box,
// type icon, status label, history link, picture page buttons) and the question box itself.
#include "MemoWindows.h"
#include "SCustomMsgBox.h"
#include "call_memo_fakes.h"

#include <QTimer>

#include <algorithm>

using namespace shell;

namespace {

using namespace cmtest;

TEST(MemoRules, SaveIsOfferedForOneToFiveHundredCharacters)
{
    // Blank text is refused whatever it is made of, spaces or line breaks, while blanks around
    // real words do not stop the offer. The limit is inclusive: 500 characters may be saved and
    // 501 may not.
    struct Case {
        std::wstring text;
        bool offered;
    } cases[] = {
        {L"", false},
        {L"   ", false},
        {L" \r\n\t", false},
        {L"a", true},
        {L"  明天回电  ", true},
        {std::wstring(500, L'字'), true},
        {std::wstring(501, L'字'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAddMemorandumDlg::CanSave(c.text), c.offered) << c.text.size();
}

TEST(MemoRules, WindowsCascadeWithinTheScreen)
{
    // The 340 x 190 window starts centred and moves 30 right and 30 down for each index. On 1024 x
    // 768 index 0 gives left (1024-340)/2 = 342 and top (768-190)/2 = 289, and index 2 adds 60 to
    // both. Index 20 would reach 942, 889 and is held at 1024-340 = 684 and 768-190 = 578. On 400
    // x 300 index 3 would reach 120, 145 and is held at 60, 110.
    struct Case {
        int index, width, height;
        CRect expected;
    } cases[] = {
        {0, 1024, 768, CRect(342, 289, 682, 479)},
        {2, 1024, 768, CRect(402, 349, 742, 539)},
        // Past the right and bottom edges the window stays on the screen.
        {20, 1024, 768, CRect(684, 578, 1024, 768)},
        {3, 400, 300, CRect(60, 110, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMemoWindowBase::Placement(c.index, c.width, c.height), c.expected) << c.index;
}

TEST(MemoRules, Captions)
{
    // The first argument picks the wording. For kind 2 the last argument matters as well: with 12
    // the caption names the conference, with -1 the name passed in is dropped and the caption
    // speaks of the user's own multi-party memos.
    EXPECT_EQ(CAddMemorandumDlg::MakeCaption(0, L"王小明", -1), L"新增与王小明的备忘记录");
    EXPECT_EQ(CAddMemorandumDlg::MakeCaption(1, L"王小明", 12), L"新增与王小明的通话备忘记录");
    EXPECT_EQ(CAddMemorandumDlg::MakeCaption(2, L"会议", 12), L"新增与会议的通话备忘记录");
    EXPECT_EQ(CAddMemorandumDlg::MakeCaption(2, L"会议", -1), L"新增我的多方通话备忘录");
}

class Memos : public CallMemoTest {
protected:
    CMemoThreadStarter starter;
    std::vector<std::wstring> questions;
    bool answer = true;

    void SetUp() override
    {
        CallMemoTest::SetUp();
        // The hook is reached without a window object, so it serves whichever window asks next. A
        // test must set the answer before the step that can raise the question; true stands for OK
        // and false for Cancel.
        CMemoWindowBase::ConfirmHook() = [this](const std::wstring& q) {
            questions.push_back(q);
            return answer;
        };
    }
    void TearDown() override
    {
        // The lambda holds this fixture's address, so it has to be removed before the fixture
        // goes; a question raised later would otherwise write into a destroyed object.
        CMemoWindowBase::ConfirmHook() = nullptr;
        CallMemoTest::TearDown();
    }

    // Builds the request for a new memo about the one test contact. It is returned as a unique_ptr
    // because the thread starter takes the request over, so every window needs a fresh one.
    std::unique_ptr<tagAddMemoRequest> ContactRequest(LONGLONG session = -1, int kind = 0)
    {
        auto r = std::make_unique<tagAddMemoRequest>();
        r->nKind = kind;
        r->llSessionId = session;
        r->nMemberCount = 1;
        r->pMembers = std::make_unique<tagMemoMember>();
        // Zeroing the raw bytes leaves the fields not set below at zero. The cast to void* tells
        // the compiler that clearing a class type this way is deliberate.
        std::memset(static_cast<void*>(r->pMembers.get()), 0, sizeof(tagMemoMember));
        r->pMembers->lOrgId = 0;
        r->pMembers->lLMId = contactId;
        r->pMembers->nLMType = eLinkmanType_Normal;
        vl::CopyText(r->pMembers->TName, L"王小明");
        return r;
    }
    // The memos of the contact, all of them.
    std::unique_ptr<tagMemorandumInfo> ContactTarget()
    {
        // The call id and the kind keep the structure's own defaults here. EmptyBrowsers sets both
        // itself, because they decide between the memos of a contact and those of one session.
        auto info = std::make_unique<tagMemorandumInfo>();
        info->lOrgId = 0;
        info->nContactType = eLinkmanType_Normal;
        info->lContactId = contactId;
        vl::CopyText(info->TName, L"王小明");
        return info;
    }
    // Turns a started thread into its window. The template argument must match the starter call,
    // CAddMemorandumDlg for StartAddMemo and CQueryMemorandumDlg for StartMemoBrowser, since the
    // cast at the end is not checked. Null comes back for a missing thread or a window that did
    // not appear in time, so callers assert on the result before using it.
    template <class Dialog>
    Dialog* WindowOf(CWinThread* thread)
    {
        EXPECT_NE(thread, nullptr);
        // The starter can return before the thread has made its window, so both the window pointer
        // and its handle are waited for while messages are pumped.
        if (!thread || !kit::PumpUntil([&] { return thread->m_pMainWnd && thread->m_pMainWnd->GetSafeHwnd(); }))
            return nullptr;
        kit::PumpMessages(20);
        return static_cast<Dialog*>(thread->m_pMainWnd);
    }
    void Close(CWnd* window)
    {
        // The handle is copied first because the window object may be gone once closing is done;
        // after this call the caller must not use the window pointer again. WM_CLOSE is posted, so
        // the closing, with any question it asks, runs inside the pump below.
        const HWND hwnd = window->GetSafeHwnd();
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(hwnd); }));
        kit::PumpMessages(20);
    }
    // Asks the database and not a window, so a test can tell what was stored from what a window
    // merely shows.
    LONG MemoCount()
    {
        CComBSTR u(UserText().c_str()), phone(L"");
        LONG count = 0;
        Db()->GetMemoCountByIDAndTyep(u, -1, 0, eLinkmanType_Normal, contactId, phone, &count);
        return count;
    }
    // Puts a memo straight into the database with a time of the caller's choosing, which fixes the
    // order in which the browser lists it. It returns void because ASSERT_EQ may only be used in
    // such a function.
    void StoreMemo(const std::wstring& text, const std::wstring& time, LONGLONG session = -1)
    {
        // The record takes pointers to writable text, so the arguments are copied into local
        // strings that stay alive until AddMemoInfo has returned.
        std::wstring user = UserText(), name = L"王小明", number, memo = text, when = time;
        tagMemoInfo info {};
        info.pOAInternalID = user.data();
        info.eMemoType = eMemoType_None;
        info.nOrgServerID = 0;
        info.nLMServerID = contactId;
        info.eLinkmanType = eLinkmanType_Normal;
        info.pLinkmanName = name.data();
        info.pPhoneNumber = number.data();
        info.pMemoText = memo.data();
        info.pDateTime = when.data();
        info.nSessionID = session;
        ASSERT_EQ(Db()->AddMemoInfo(&info), S_OK);
    }
};

TEST_F(Memos, SavingTwiceUpdatesOneMemo)
{
    auto* window = WindowOf<CAddMemorandumDlg>(starter.StartAddMemo(0, main.GetSafeHwnd(), ContactRequest()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Caption(), L"新增与王小明的备忘记录");
    EXPECT_FALSE(window->SaveButton().IsWindowEnabled());
    EXPECT_FALSE(window->HistoryButton().IsWindowEnabled()) << "no memos of the contact yet";

    // Each change of the text has to decide the save button anew: too long and blank both keep it
    // disabled, then six characters enable it and the counter reads 6/500.
    window->SetText(std::wstring(501, L'a'));
    EXPECT_FALSE(window->SaveButton().IsWindowEnabled());
    window->SetText(L"    ");
    EXPECT_FALSE(window->SaveButton().IsWindowEnabled());
    window->SetText(L"明天上午回电");
    EXPECT_TRUE(window->SaveButton().IsWindowEnabled());
    EXPECT_EQ(window->CounterText(), L"已输入6/500字");

    window->Save();
    EXPECT_EQ(window->StatusText(), L"保存成功！");
    EXPECT_GE(window->Sequence(), 0);
    EXPECT_EQ(MemoCount(), 1);
    EXPECT_TRUE(window->HistoryButton().IsWindowEnabled());
    // This is an assertion and not an expectation because the next lines read the last recorded
    // message, which must exist.
    ASSERT_EQ(main.Count(WM_MEMO_TEXT), 1u) << "a contact memo has no session to tell about twice";
    EXPECT_EQ(main.messages.back().info.lContactId, contactId);
    EXPECT_FALSE(main.messages.back().text.empty()) << "the browser selects the memo by its time";

    // The sequence number ties the window to its stored memo. Unchanged after the second save,
    // together with a count that is still 1, it shows that the row was updated and no second one
    // was added.
    const LONG sequence = window->Sequence();
    window->SetText(L"明天上午十点回电");
    window->Save();
    EXPECT_EQ(window->StatusText(), L"更新成功！");
    EXPECT_EQ(window->Sequence(), sequence);
    EXPECT_EQ(MemoCount(), 1);

    Close(window);
    EXPECT_TRUE(questions.empty()) << "a saved memo closes without a question";
    ASSERT_EQ(main.Count(WM_MEMO_ENDED), 1u);
    // The new-memo window reports its end with 0, the browser with 1, as the end of
    // BrowserPagesAndDeletes checks.
    EXPECT_EQ(main.messages.back().wParam, 0u);
    EXPECT_EQ(main.messages.back().info.lContactId, contactId);
}

TEST_F(Memos, ClosingWithUnsavedTextAsks)
{
    // Cancel has to come first, as both passes share one database. The first pass leaves it empty,
    // so the count is 0, and the second stores one memo, so the count is 1; the other way round
    // the Cancel pass would still find the memo saved before it.
    for (bool save : {false, true}) {
        questions.clear();
        answer = save;
        auto* window = WindowOf<CAddMemorandumDlg>(starter.StartAddMemo(0, main.GetSafeHwnd(), ContactRequest()));
        ASSERT_NE(window, nullptr);
        window->SetText(L"记得发报价");
        Close(window);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], L"备忘录未保存，是否保存？");
        EXPECT_EQ(MemoCount(), save ? 1 : 0) << (save ? "OK saves first" : "Cancel closes without saving");
    }
}

// A memo edited after its first save differs from what the database holds: closing asks, OK
// stores the edit in place of the first text, Cancel leaves the saved text as it was.
TEST_F(Memos, ClosingAfterEditingASavedMemoAsks)
{
    for (bool save : {false, true}) {
        questions.clear();
        answer = save;
        auto* window = WindowOf<CAddMemorandumDlg>(starter.StartAddMemo(0, main.GetSafeHwnd(), ContactRequest()));
        ASSERT_NE(window, nullptr);
        // The two passes use different first texts because the memo of the Cancel pass is still in
        // the database during the OK pass. With the same text the counts below could not tell one
        // pass's memo from the other's.
        const std::wstring first = save ? L"周五前回电" : L"周四前回电";
        const std::wstring edited = first + L"，带上报价";
        window->SetText(first);
        window->Save();
        ASSERT_GE(window->Sequence(), 0);
        window->SetText(edited);
        Close(window);
        ASSERT_EQ(questions.size(), 1u) << (save ? "OK" : "Cancel");
        EXPECT_EQ(questions[0], L"备忘录未保存，是否保存？");

        // The closed window can no longer be asked, so a browser opened afterwards reads back what
        // was really stored. Its texts are copied out before it is closed in turn.
        auto* browser = WindowOf<CQueryMemorandumDlg>(starter.StartMemoBrowser(0, main.GetSafeHwnd(), ContactTarget()));
        ASSERT_NE(browser, nullptr);
        std::vector<std::wstring> texts;
        for (const auto& entry : browser->Entries())
            texts.push_back(entry.text);
        Close(browser);
        // Compares whole texts. The edited text begins with the first one, so a search for a part
        // would count an edited memo as the unedited one too.
        const auto stored = [&](const std::wstring& text) { return std::count(texts.begin(), texts.end(), text); };
        EXPECT_EQ(stored(edited), save ? 1 : 0) << (save ? "OK saves the edit" : "Cancel drops the edit");
        EXPECT_EQ(stored(first), save ? 0 : 1) << "one memo, updated in place or left as saved";
    }
}

TEST_F(Memos, EmptyBrowsers)
{
    // Session -1 asks for all memos of the contact and keeps the page controls, which read 0/0. A
    // positive session such as 321 asks for the memos of that one call, with its own empty text
    // and no paging.
    struct Case {
        LONGLONG session;
        const wchar_t* text;
        bool paging;
    } cases[] = {
        {-1, L"无备忘记录。", true},
        {321, L"此时间段内无备忘记录。", false},
    };
    for (const Case& c : cases) {
        auto info = std::make_unique<tagMemorandumInfo>();
        info->llCallId = c.session;
        info->nKind = c.session > 0 ? eMemoType_SCall : eMemoType_None;
        info->lOrgId = 0;
        info->nContactType = eLinkmanType_Normal;
        info->lContactId = contactId;
        vl::CopyText(info->TName, L"王小明");
        auto* window = WindowOf<CQueryMemorandumDlg>(starter.StartMemoBrowser(0, main.GetSafeHwnd(), std::move(info)));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::wstring(window->ViewText().GetString()), c.text);
        EXPECT_EQ(window->PagingShown(), c.paging);
        if (c.paging) {
            EXPECT_EQ(window->PageText(), L"0/0");
        }
        EXPECT_FALSE(window->DeleteButton().IsWindowEnabled());
        EXPECT_EQ(window->TypeIcon(), eMsgBoxWarning) << "the box's warning icon beside the empty text";
        Close(window);
    }
}

TEST_F(Memos, BrowserPagesAndDeletes)
{
    StoreMemo(L"第一条", L"2026-12-01 08:00:00");
    StoreMemo(L"第二条", L"2026-12-02 08:00:00");
    StoreMemo(L"第三条", L"2026-12-03 08:00:00");
    auto* window = WindowOf<CQueryMemorandumDlg>(starter.StartMemoBrowser(0, main.GetSafeHwnd(), ContactTarget()));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Entries().size(), 3u);
    EXPECT_EQ(window->Caption(), L"与王小明的备忘记录");
    // Shown counts from 1 while Entries is indexed from 0: with three memos in order of time,
    // Shown 3 is Entries()[2], the one of 3 December.
    EXPECT_EQ(window->Shown(), 3) << "the last memo shows first";
    EXPECT_EQ(window->PageText(), L"3/3");
    const std::wstring last = window->Entries()[2].text;
    // The view is searched for the memo's text and not compared with it, so the view is free to
    // show more than the text alone.
    EXPECT_NE(std::wstring(window->ViewText().GetString()).find(last), std::wstring::npos);

    window->ShowNext(-1);
    EXPECT_EQ(window->PageText(), L"2/3");
    window->ShowNext(1);
    EXPECT_EQ(window->Shown(), 3);

    // Deleting the last shown memo shows the one before it.
    window->DeleteShown();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"您确定要删除当前所查看的这条备忘录吗?");
    ASSERT_EQ(window->Entries().size(), 2u);
    EXPECT_EQ(window->Shown(), 2);
    EXPECT_EQ(window->PageText(), L"2/2");
    EXPECT_EQ(MemoCount(), 2);
    EXPECT_GE(main.Count(WM_MEMO_REFRESH), 2u) << "the new-memo windows hear of the change";

    // The main window forwards a saved memo's time: the browser reloads and shows that memo.
    StoreMemo(L"第四条", L"2026-12-04 08:00:00");
    // After the delete and the new memo the list is first, second, fourth. The time sent is that
    // of the first, so Shown must become 1; a browser that simply jumped to the newest would give
    // 3. The time is copied because the reload replaces the entries, and SendMessage returns only
    // after the message is handled, so the pointer stays good throughout.
    const std::wstring selected = window->Entries()[0].time;
    window->SendMessage(WM_MEMO_TEXT, 0, reinterpret_cast<LPARAM>(selected.c_str()));
    EXPECT_EQ(window->Entries().size(), 3u);
    EXPECT_EQ(window->Shown(), 1);

    // A new memo from the browser goes to the main window, which frees the request.
    window->NewMemo();
    kit::PumpMessages(30);
    ASSERT_EQ(main.Count(WM_MEMO_NEW), 1u);
    // The browser was opened for a contact without a call, so the new memo it asks for carries no
    // call kind and session -1.
    EXPECT_EQ(main.messages.back().newMemoKind, eMemoType_None);
    EXPECT_EQ(main.messages.back().newMemoSession, -1);

    answer = false;
    window->DeleteShown();
    EXPECT_EQ(window->Entries().size(), 3u) << "Cancel deletes nothing";
    Close(window);
    EXPECT_EQ(main.Count(WM_MEMO_ENDED), 1u);
    EXPECT_EQ(main.messages.back().wParam, 1u);
}

CRect WindowRect(CWnd& wnd)
{
    CRect rc;
    wnd.GetWindowRect(&rc);
    return rc;
}

// Gives a child's rectangle relative to its parent, so the expected numbers hold wherever the
// cascade has put the window on the screen.
CRect RectIn(CWnd& child, CWnd& parent)
{
    CRect rc = WindowRect(child);
    parent.ScreenToClient(&rc);
    return rc;
}

// The darkest red among the bluish pixels of a window: the caption's full colour.
int DarkestRedOfBlueText(HWND hwnd, int w, int h)
{
    // 256 lies above any colour value, so it is returned when no pixel qualifies. Smoothed letter
    // edges mix with the background and have more red, which makes the minimum the full text
    // colour. RGB(70,70,255) counts because 70+60 is below 255; a pale face such as
    // RGB(233,242,252) does not, as 293 is above 252.
    int darkest = 256;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = kit::SurfacePixel(hwnd, x, y);
            if (GetBValue(c) > 200 && GetRValue(c) + 60 < GetBValue(c))
                darkest = std::min(darkest, int(GetRValue(c)));
        }
    return darkest;
}

// The new-memo window is the library's box at 340 x 190 whatever is asked of it; its status is
// a framed label under the edit, the edit gives way while it shows; the history button is a
// blue text that darkens under the pointer; the box's own close button asks about unsaved text.
TEST_F(Memos, TheNewMemoWindowIsTheLibrarysBox)
{
    StoreMemo(L"以前的备忘", L"2026-12-01 08:00:00");
    auto* window = WindowOf<CAddMemorandumDlg>(starter.StartAddMemo(0, main.GetSafeHwnd(), ContactRequest()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowRect(*window).Size(), CSize(340, 190));
    window->MoveWindow(10, 10, 500, 400);
    kit::PumpMessages(20);
    EXPECT_EQ(WindowRect(*window).Size(), CSize(340, 190)) << "the size handler keeps the box's size";
    EXPECT_EQ(window->TypeIcon(), eMsgBoxNone);
    EXPECT_EQ(window->CounterText(), L"已输入0/500字");

    CButtonST& history = window->HistoryButton();
    ASSERT_TRUE(history.IsWindowEnabled()) << "the contact has a memo";
    const CRect h = RectIn(history, *window);
    // The resting colour has to be read before the pointer is moved over the button. The redraw is
    // forced and messages are pumped so that the pixels read are current ones.
    history.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    kit::PumpMessages(30);
    EXPECT_EQ(DarkestRedOfBlueText(history.GetSafeHwnd(), h.Width(), h.Height()), 70) << "RGB(70,70,255) at rest";
    kit::MouseMove(history.GetSafeHwnd(), h.Width() / 2, h.Height() / 2);
    // The hover state arrives through messages, so it is awaited before the second reading;
    // reading at once could still find the resting colour.
    ASSERT_TRUE(kit::PumpUntil([&] { return history.IsHovering() != FALSE; }, 2000));
    history.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    kit::PumpMessages(30);
    EXPECT_EQ(DarkestRedOfBlueText(history.GetSafeHwnd(), h.Width(), h.Height()), 0) << "RGB(0,0,255) under it";

    window->SetText(L"下周一再联系");
    window->Save();
    EXPECT_EQ(window->StatusText(), L"保存成功！");
    // The label starts at 125, two pixels under the edit, which now ends at 123. The two must be
    // changed together, or the status would cover the last line of the text.
    EXPECT_EQ(RectIn(window->StatusLabel(), *window), CRect(10, 125, 328, 149));
    EXPECT_EQ(RectIn(window->Edit(), *window), CRect(13, 43, 333, 123)) << "the edit ends above the status";
    kit::PumpMessages(30);
    EXPECT_EQ(kit::SurfacePixel(window->StatusLabel().GetSafeHwnd(), 20, 12), RGB(233, 242, 252));

    Close(window);
    EXPECT_TRUE(questions.empty());

    // Unsaved text, then the close box of the band: the question comes, Cancel closes.
    window = WindowOf<CAddMemorandumDlg>(starter.StartAddMemo(1, main.GetSafeHwnd(), ContactRequest()));
    ASSERT_NE(window, nullptr);
    window->SetText(L"带上合同");
    answer = false;
    const HWND hwnd = window->GetSafeHwnd();
    // The click goes to the centre of the box's own close area, so its hit test is covered too,
    // which the WM_CLOSE posted by Close would bypass.
    const CPoint close = window->GetCloseRect().CenterPoint();
    kit::Click(hwnd, close.x, close.y);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(hwnd); }));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"备忘录未保存，是否保存？");
}

// The browser's page buttons are the pictures 319 and 318 (three 5 x 9 faces each) with their
// tips, left and right of the page text; a click on one turns the page.
TEST_F(Memos, TheBrowsersPageButtonsArePictures)
{
    StoreMemo(L"第一条", L"2026-12-01 08:00:00");
    StoreMemo(L"第二条", L"2026-12-02 08:00:00");
    auto* window = WindowOf<CQueryMemorandumDlg>(starter.StartMemoBrowser(0, main.GetSafeHwnd(), ContactTarget()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->TypeIcon(), eMsgBoxNone);
    struct Case {
        CButtonEx& button;
        const wchar_t* tip;
    } cases[] = {{window->PrevButton(), L"上一页"}, {window->NextButton(), L"下一页"}};
    for (const Case& c : cases) {
        // The picture holds three faces, but the size reported and the size of the button are
        // those of a single face, 5 x 9.
        EXPECT_EQ(c.button.GetImageCount(), 3);
        CSize face;
        c.button.BkgndImageSize(face);
        EXPECT_EQ(face, CSize(5, 9));
        EXPECT_EQ(c.button.GetToolTipText(), c.tip);
        EXPECT_EQ(RectIn(c.button, *window).Size(), CSize(5, 9));
    }
    // The row is checked by its gaps: the button covers 283 to 288, the page text starts two
    // pixels on at 290, and the next button again starts two pixels after the text.
    const CRect prev = RectIn(window->PrevButton(), *window), page = RectIn(window->PageLabel(), *window),
                next = RectIn(window->NextButton(), *window);
    EXPECT_EQ(prev.TopLeft(), CPoint(283, 168));
    EXPECT_EQ(page.left, 290);
    EXPECT_EQ(next.left, page.right + 2);
    EXPECT_EQ(window->PageText(), L"2/2");
    // 2, 4 is the middle pixel of the 5 x 9 button. The browser opened on the last memo, so the
    // previous button is tried first: 2/2, then 1/2, then back to 2/2.
    kit::Click(window->PrevButton().GetSafeHwnd(), 2, 4);
    EXPECT_TRUE(kit::PumpUntil([&] { return window->PageText() == L"1/2"; }, 2000));
    kit::Click(window->NextButton().GetSafeHwnd(), 2, 4);
    EXPECT_TRUE(kit::PumpUntil([&] { return window->PageText() == L"2/2"; }, 2000));
    Close(window);
}

// The question box: the library's box narrowed to 260 x 170 with the question over OK and
// Cancel; OK alone stands where Cancel was; its close box is Cancel.
TEST(MemoQuestion, OkCancelAndOkAlone)
{
    struct Case {
        BOOL twoButtons;
        const char* press;  // "ok", "cancel" or "close"
        INT_PTR result;
    } cases[] = {
        {TRUE, "ok", IDOK},
        {TRUE, "cancel", IDCANCEL},
        {FALSE, "ok", IDOK},
        {FALSE, "close", IDCANCEL},
    };
    for (const Case& c : cases) {
        shell::CSCustomMsgBox box(nullptr, c.twoButtons);
        box.SetCaption(L"提示");
        box.SetMessage(L"您确定要删除当前所查看的这条备忘录吗?");
        CSize size;
        CRect ok, cancel;
        BOOL cancelShown = FALSE;
        CString text;
        bool okFocused = false;
        DWORD okType = 0;
        // DoModal does not return until the box is closed, so the look at the box and the click
        // are queued beforehand and run from its message loop. The values are kept in locals
        // outside the lambda and checked after DoModal has returned.
        QTimer::singleShot(0, [&] {
            kit::PumpMessages(30);
            // Focused, OK is the dialog's default and still drawn by the skin: a plain push
            // button would paint its own face with the dotted focus rectangle over the caption.
            okFocused = ::GetFocus() == box.OkButton().GetSafeHwnd();
            // The button type is only a part of the style bits, so the mask cuts it out before the
            // comparison with BS_OWNERDRAW.
            okType = box.OkButton().GetStyle() & BS_TYPEMASK;
            size = WindowRect(box).Size();
            ok = RectIn(box.OkButton(), box);
            cancel = RectIn(box.CancelButton(), box);
            cancelShown = box.CancelButton().IsWindowVisible();
            box.Text().GetWindowTextEx(text);
            if (std::string(c.press) == "ok")
                kit::Click(box.OkButton().GetSafeHwnd(), 10, 10);
            else if (std::string(c.press) == "cancel")
                kit::Click(box.CancelButton().GetSafeHwnd(), 10, 10);
            else
                kit::Click(box.GetSafeHwnd(), box.GetCloseRect().CenterPoint().x, box.GetCloseRect().CenterPoint().y);
        });
        EXPECT_EQ(box.DoModal(), c.result) << c.press;
        EXPECT_TRUE(okFocused);
        EXPECT_EQ(okType, DWORD(BS_OWNERDRAW)) << "made the default, OK is still drawn by the skin";
        EXPECT_EQ(size, CSize(260, 170));
        EXPECT_EQ(std::wstring(text.GetString()), L"您确定要删除当前所查看的这条备忘录吗?");
        // Both sides are reduced to true or false first, because a BOOL may be any non-zero number
        // and two true values need not be equal.
        EXPECT_EQ(cancelShown != FALSE, c.twoButtons != FALSE);
        // With one button OK measures 70 x 22 and ends 15 pixels from the right and 7 from the
        // bottom of the 260 x 170 box.
        if (c.twoButtons)
            EXPECT_LT(ok.right, cancel.left) << "OK left of Cancel";
        else
            EXPECT_EQ(ok, CRect(175, 141, 245, 163)) << "OK in Cancel's place";
    }
}

} // namespace
