// The call log, a call-history window and the memo windows on a real X server with the
// project's skin, logged in to the service double's demo scenario: a call with a contact of
// the personal book is stored as the call windows store it, then shows in the call log and
// in the contact's history window, and a memo about it is saved; the memo windows' question
// box and their empty browsers. Their pictures are kept beside the build (callmemo-*.png).
#include "CallHistory.h"
#include "ContactAccess.h"
#include "MemoWindows.h"
#include "SCustomMsgBox.h"
#include "linkman_session.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "SkinResourceManager.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QGuiApplication>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace shell;

namespace {

using namespace lmtest;

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new EndingSessionEnvironment);

using vl::mfc::xtest::PngPath;

// The project's skin applied; false when it cannot be read.
bool Themed()
{
    // Both tests call this themselves, because either may be the one that runs when a filter picks
    // a single test.
    CSkinResourceManager::InitaliseVarnex();
    CString theme = vltest::ThemePath();
    return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
}

TEST(CallsAndMemosOnX, CallWithAContactShowsEverywhere)
{
    // Other Qt platforms skip instead of failing, since the windows and their pictures are meant
    // for an X server.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(Themed());
    Session& s = *Session::Instance();
    ASSERT_TRUE(s.online) << "not logged in to the double";

    // The first contact of the personal book with a number.
    LMTREEITEMDATA* item = nullptr;
    std::wstring number;
    // Picks one contact that the rest of the test follows: its org, type and id are written into
    // the call, the history request, the memo and the browser target. item points at the tree's
    // own record and is not owned here.
    for (auto& [handle, record] : s.panel->PersonalTree().Registry().Entries()) {
        if (record->kind != 0 || record->contactId <= 0 || record->contactType == 0)
            continue;
        VARIANT found;
        VariantInit(&found);
        if (!ContactService_FindContact(record->orgId, record->contactId, &found) || !found.byref)
            continue;
        CComPtr<IContact> contact;
        contact.Attach(static_cast<IContact*>(found.byref));
        // Zeroed so that pPhoneArray reads as null when the content call fills nothing. The number
        // is copied out before FreeVLLMContactInfo releases the content.
        _structVLLM_CONTACTINFO content {};
        lmcall::GetContactContent(contact, &content);
        if (content.pPhoneArray && content.pPhoneArray->nPhoneCount > 0 && content.pPhoneArray->pPhone[0].PhoneNumber)
            number = content.pPhoneArray->pPhone[0].PhoneNumber;
        FreeVLLMContactInfo(&content);
        if (!number.empty()) {
            item = record;
            break;
        }
    }
    ASSERT_NE(item, nullptr) << "the demo book has a contact with a number";

    // The call as the call windows store it when it ends.
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    ASSERT_TRUE(db);
    const std::wstring userText = CVLServiceMAgent::GetInstance()->GetUserIdString();
    // tagCommRecord takes writable pointers into these strings, so they stay as named locals until
    // AddCommRecord has returned.
    std::wstring user = userText, name = item->contactName.GetString(), phone = number, when = L"2026-12-14 10:20:30",
                 empty;
    tagCommRecord record {};
    record.pOAInternalID = user.data();
    record.eCommType = eCommType_CallOut;
    record.nOrgServerID = item->orgId;
    record.nLMServerID = item->contactId;
    record.eLinkmanType = emLinkmanType(item->contactType);
    record.pLinkmanName = name.data();
    record.pCalledPhone = phone.data();
    record.pBeginDateTime = record.pEndDateTime = record.pLocalDateTime = when.data();
    record.pSeralise = record.pTalkingResult = empty.data();
    // Given on its own: begin, end and local time are the same text, so a length cannot be worked
    // out from them.
    record.nTalkingTime = 95;
    CComBSTR u(userText);
    LONG ok = 0;
    ASSERT_EQ(db->AddCommRecord(u, &record, &ok), S_OK);
    // Posted after the insert has been confirmed, so a window that reads the database on this
    // message finds the new row.
    tagRouterMessage stored;
    stored.nType = eRouterMsg_CallRecordStored;
    PostRouterMessage(stored);

    // The call log lists it.
    CMFMidPanel& panel = *s.panel;
    CHMenuPageControl& tab = panel.TabStrip();
    // The page is looked up by its type, since the strip index need not equal the view id. The
    // notification is then sent with that page, so the panel gets to handle the switch before the
    // log is read.
    for (int i = 0; i < tab.GetPageCount(); ++i)
        if (tab.GetPageAt(i)->dwType == DWORD(CMFMidPanel::eView_History)) {
            tab.SelPage(CMFMidPanel::eView_History);
            panel.SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(tab.GetPageAt(i)));
        }
    auto& log = static_cast<CCallLogPanel&>(panel.CallLogPanel());
    // The wait ends with the first row, whatever call it is. The loop below then searches the rows
    // for this contact.
    ASSERT_TRUE(kit::PumpUntil([&] { return log.List().GetCount() > 0; }, 10000));
    bool listed = false;
    for (int i = 0; i < log.List().GetCount(); ++i)
        listed = listed || log.List().GetRow(i)->lContactId == item->contactId;
    EXPECT_TRUE(listed);
    // Paints the panel and its children now, so that the picture shows the filled list.
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(s.main->GetSafeHwnd(), PngPath("callmemo-calllog.png")));

    // The contact's history window lists it too.
    tagCallHistoryRequest request;
    request.lOrgId = item->orgId;
    request.nContactType = item->contactType;
    request.lContactId = item->contactId;
    vl::CopyText(request.TName, name);
    CCallHistoryManager& manager = CCallHistoryManager::Instance();
    ASSERT_EQ(manager.OpenCallHistory(&request), 1);
    // A successful OpenCallHistory does not mean the window is there yet, so the same request is
    // used to look it up until it is. List is checked before it is dereferenced.
    ASSERT_TRUE(kit::PumpUntil([&] { return manager.FindWindowFor(request) != nullptr; }));
    CCallHistoryDlg* history = manager.FindWindowFor(request);
    ASSERT_NE(history->List(), nullptr);
    // At least one, so that earlier calls stored for this contact do not break the test.
    EXPECT_GE(history->List()->GetCount(), 1);
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(history->GetSafeHwnd(), PngPath("callmemo-history.png")));
    manager.CloseAll();
    // The windows end while messages are pumped, so the count is waited for rather than read once.
    EXPECT_TRUE(kit::PumpUntil([&] { return manager.Count() == 0; }));

    // A memo about the contact, saved, then in its browser.
    CMemoThreadStarter starter;
    auto memo = std::make_unique<tagAddMemoRequest>();
    memo->nMemberCount = 1;
    // -1 stands for no call; the second test uses it the same way for a target without one.
    memo->llSessionId = -1;
    memo->pMembers = std::make_unique<tagMemoMember>();
    // Zeroed as a whole first, so the fields not set below go out as zero.
    std::memset(static_cast<void*>(memo->pMembers.get()), 0, sizeof(tagMemoMember));
    memo->pMembers->lOrgId = item->orgId;
    memo->pMembers->lLMId = item->contactId;
    memo->pMembers->nLMType = item->contactType;
    vl::CopyText(memo->pMembers->TName, name);
    // memo is empty after the move. The window belongs to the returned thread and may appear
    // later, so m_pMainWnd is waited for before the cast.
    CWinThread* thread = starter.StartAddMemo(0, nullptr, std::move(memo));
    ASSERT_TRUE(kit::PumpUntil([&] { return thread->m_pMainWnd && thread->m_pMainWnd->GetSafeHwnd(); }));
    auto* add = static_cast<CAddMemorandumDlg*>(thread->m_pMainWnd);
    add->SetText(L"周五前把报价发给他");
    add->Save();
    EXPECT_EQ(add->StatusText(), L"保存成功！");
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(add->GetSafeHwnd(), PngPath("callmemo-newmemo.png")));
    // The handle is taken before WM_CLOSE, because the dialog object may be gone afterwards and
    // add must not be touched then.
    const HWND addWnd = add->GetSafeHwnd();
    ::PostMessage(addWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(addWnd); }));

    auto target = std::make_unique<tagMemorandumInfo>();
    target->lOrgId = item->orgId;
    target->nContactType = item->contactType;
    target->lContactId = item->contactId;
    vl::CopyText(target->TName, name);
    thread = starter.StartMemoBrowser(1, nullptr, std::move(target));
    ASSERT_TRUE(kit::PumpUntil([&] { return thread->m_pMainWnd && thread->m_pMainWnd->GetSafeHwnd(); }));
    auto* browser = static_cast<CQueryMemorandumDlg*>(thread->m_pMainWnd);
    EXPECT_GE(browser->Entries().size(), 1u);
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(browser->GetSafeHwnd(), PngPath("callmemo-browser.png")));
    const HWND browserWnd = browser->GetSafeHwnd();
    ::PostMessage(browserWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(browserWnd); }));
}

// The question box the memo windows ask with, and the browsers of a call and of a contact
// without memos: the call's without page controls, the contact's with "0/0", both with the
// box's warning icon.
TEST(CallsAndMemosOnX, TheQuestionBoxAndEmptyBrowsers)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(Themed());
    ASSERT_TRUE(Session::Instance()->online) << "not logged in to the double";

    shell::CSCustomMsgBox box;
    box.SetCaption(L"提示");
    box.SetMessage(L"备忘录未保存，是否保存？");
    bool saved = false;
    // Queued before DoModal, which does not return until the box is closed; the timer fires inside
    // its message loop, takes the picture and clicks OK. The result is kept in saved and checked
    // afterwards, so a failed picture still ends the box.
    QTimer::singleShot(0, [&] {
        kit::PumpMessages(400);
        saved = kit::SaveWindowPng(box.GetSafeHwnd(), PngPath("callmemo-question.png"));
        kit::Click(box.OkButton().GetSafeHwnd(), 10, 10);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_TRUE(saved);

    // The session decides the rest: 987654321 makes the target an eMemoType_SCall and expects no
    // paging, -1 makes it eMemoType_None and expects paging. The texts differ too, so a mix-up of
    // the two shows.
    struct Case {
        LONGLONG session;
        const char* png;
        const wchar_t* text;
        bool paging;
    } cases[] = {
        {987654321, "callmemo-browser-empty-call.png", L"此时间段内无备忘记录。", false},
        {-1, "callmemo-browser-empty.png", L"无备忘记录。", true},
    };
    CMemoThreadStarter starter;
    for (const Case& c : cases) {
        auto target = std::make_unique<tagMemorandumInfo>();
        target->nKind = c.session > 0 ? eMemoType_SCall : eMemoType_None;
        target->llCallId = c.session;
        target->lOrgId = 0;
        target->nContactType = eLinkmanType_Normal;
        target->lContactId = 987654;
        vl::CopyText(target->TName, L"王小明");
        CWinThread* thread = starter.StartMemoBrowser(0, nullptr, std::move(target));
        ASSERT_TRUE(kit::PumpUntil([&] { return thread->m_pMainWnd && thread->m_pMainWnd->GetSafeHwnd(); }));
        auto* browser = static_cast<CQueryMemorandumDlg*>(thread->m_pMainWnd);
        kit::PumpMessages(400);
        EXPECT_EQ(std::wstring(browser->ViewText().GetString()), c.text);
        EXPECT_EQ(browser->PagingShown(), c.paging);
        EXPECT_EQ(browser->TypeIcon(), eMsgBoxWarning);
        EXPECT_TRUE(kit::SaveWindowPng(browser->GetSafeHwnd(), PngPath(c.png)));
        const HWND hwnd = browser->GetSafeHwnd();
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        // Waits for this browser to end, so the next case starts with its own window.
        EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(hwnd); }));
    }
}

} // namespace
