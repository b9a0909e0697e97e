// The template window: its two editors over the real database — loading, editing, saving,
// adding and deleting templates, the empty-text notice, the name variable of the short-message
// editor, the text limit, the tabs, and the notify keys the editors give back when they go.
#include "pages_fixture.h"

#include "DialogTemplateMainframe.h"
#include "QDPagesResource.h"

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

std::vector<std::wstring> Texts(const std::vector<QDTemplateItem>& items)
{
    // Drops the ids, so two lists can be compared by their texts and order alone.
    std::vector<std::wstring> out;
    for (auto& i : items)
        out.push_back(i.text);
    return out;
}

// Opens the real window over the task data for each test. The editors save through the data and
// reload on its notices, so a test has to settle after a change before it looks at the lists.
class TemplateWindow : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // A user of its own per test: the database outlives the test.
        static ULONGLONG user = 6000;
        // The counter is static and raised first: the first test gets 6001, the next 6002, and
        // each starts with just the default templates.
        data->SetUserInfo(++user, 0);
        Settle(); // the default texts, two of each kind
        ASSERT_EQ(data->GetAllSmTemplate().size(), 2u);
        ASSERT_TRUE(window.Create(IDD_TEMPLATE_MAINFRAME));
        window.ShowWindow(SW_SHOW);
        Spies::Pump(30);
    }
    void TearDown() override
    {
        // A test may have closed the window itself. If it is still open it goes before the base
        // class tears down, because the editors hold notify keys in the data.
        if (window.GetSafeHwnd())
            window.DestroyWindow();
        PagesFixture::TearDown();
    }

    CDialogTemplateEditor& Sm() { return window.SmEditor(); }
    CDialogTemplateEditor& Description() { return window.DescriptionEditor(); }

    // A click on a cell of the template list, as the list reports it.
    static void ClickCell(CDialogTemplateEditor& editor, int row, int column)
    {
        // The notice is sent straight to the editor, the list's parent, so no mouse position is
        // needed. Column 1 loads a template, column 2 asks to delete it.
        NMITEMACTIVATE n {};
        n.hdr.hwndFrom = editor.TemplateList().GetSafeHwnd();
        n.hdr.idFrom = IDC_QDP_TEMPLATE_LIST;
        n.hdr.code = NM_CLICK;
        n.iItem = row;
        n.iSubItem = column;
        editor.SendMessage(WM_NOTIFY, IDC_QDP_TEMPLATE_LIST, LPARAM(&n));
    }
    static void Press(CDialogTemplateEditor& editor, UINT id)
    {
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(editor.GetDlgItem(id)->GetSafeHwnd()));
    }
    static std::wstring EditText(CDialogTemplateEditor& editor)
    {
        CString text;
        editor.TemplateEdit().GetWindowText(text);
        return text.GetString();
    }
    static void Type(CDialogTemplateEditor& editor, const std::wstring& text)
    {
        // Setting the text replaces it whole and is not held to the edit box's typing limit, so
        // the limit test sends keystrokes instead.
        editor.TemplateEdit().SetWindowText(text.c_str());
    }
    static std::vector<int> SelectedRows(CDialogTemplateEditor& editor)
    {
        std::vector<int> rows;
        // GetNextItem searches behind the given row: -1 begins at row 0, and -1 as the result ends
        // the loop.
        for (int r = -1; (r = editor.TemplateList().GetNextItem(r, LVNI_SELECTED)) >= 0;)
            rows.push_back(r);
        return rows;
    }

    CDialogTemplateMainframe window;
};

TEST_F(TemplateWindow, OpensOnTheShortMessageTabWithBothListsLoaded)
{
    CRect frame;
    window.GetWindowRect(&frame);
    EXPECT_EQ(frame.Size(), CSize(700, 450));
    CString caption;
    window.GetWindowText(caption);
    EXPECT_EQ(caption, L"模板管理");

    EXPECT_EQ(window.CurrentTab(), 1);
    EXPECT_TRUE(Sm().IsWindowVisible());
    EXPECT_FALSE(Description().IsWindowVisible());
    const auto sms = data->GetAllSmTemplate();
    // The third cell has no text, because its delete mark is painted; that is why the pixels are
    // looked at below.
    const std::vector<std::vector<std::wstring>> rows = {{L"1", sms[0].text, L""}, {L"2", sms[1].text, L""}};
    EXPECT_EQ(Rows(Sm().TemplateList()), rows);
    EXPECT_EQ(Texts(Description().Templates()), Texts(data->GetAllFollowTemplate()));

    // The delete mark: red ink in the middle of the third cell.
    CRect cell;
    Sm().TemplateList().GetSubItemRect(0, 2, LVIR_BOUNDS, cell);
    bool red = false;
    for (int x = cell.left; x < cell.right && !red; ++x)
        for (int y = cell.top; y < cell.bottom && !red; ++y) {
            const COLORREF p = kit::SurfacePixel(Sm().TemplateList().GetSafeHwnd(), x, y);
            // The thresholds leave room for smoothed edges; the scan stops at the first pixel that
            // is clearly red.
            red = GetRValue(p) > 180 && GetGValue(p) < 100 && GetBValue(p) < 100;
        }
    EXPECT_TRUE(red) << "no delete mark drawn";

    window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_TAB_DESCRIPTION, STN_CLICKED),
        LPARAM(window.GetDlgItem(IDC_QDP_TAB_DESCRIPTION)->GetSafeHwnd()));
    EXPECT_EQ(window.CurrentTab(), 2);
    EXPECT_FALSE(Sm().IsWindowVisible());
    EXPECT_TRUE(Description().IsWindowVisible());
    CRect page;
    Description().GetWindowRect(&page);
    // The rectangle is in screen coordinates and has to be converted before its top can be
    // compared with a place in the window.
    window.ScreenToClient(&page);
    EXPECT_EQ(page.top, 40);
}

TEST_F(TemplateWindow, AClickLoadsASaveChangesThatTemplateAgainAndAgain)
{
    // Row 1 and not row 0, so that a save which always hit the first template would be noticed.
    const int id = data->GetAllSmTemplate()[1].id;
    ClickCell(Sm(), 1, 1);
    EXPECT_EQ(EditText(Sm()), data->GetAllSmTemplate()[1].text);
    EXPECT_EQ(Sm().EditedTemplateId(), id);

    Type(Sm(), L"改过的短信");
    Press(Sm(), IDC_QDP_TEMPLATE_SAVE);
    Settle();
    EXPECT_EQ(data->GetAllSmTemplate()[1].text, L"改过的短信");
    EXPECT_EQ(EditText(Sm()), L"") << "the reload empties the edit box";
    EXPECT_EQ(SelectedRows(Sm()), std::vector<int> {1}) << "the edited row stays selected";

    // No row is clicked again: the editor remembers the template across the reload, so the second
    // save changes the same one.
    Type(Sm(), L"又改了");
    Press(Sm(), IDC_QDP_TEMPLATE_SAVE);
    Settle();
    EXPECT_EQ(Texts(data->GetAllSmTemplate())[1], L"又改了");
    // Still two, so neither save added a template.
    EXPECT_EQ(data->GetAllSmTemplate().size(), 2u);
    EXPECT_TRUE(Tips().empty());
}

TEST_F(TemplateWindow, AnAddedTemplateIsSelectedAndTheEditEmptied)
{
    Type(Description(), L"新的跟进描述");
    Press(Description(), IDC_QDP_TEMPLATE_ADD);
    Settle();
    const auto follow = data->GetAllFollowTemplate();
    ASSERT_EQ(follow.size(), 3u);
    EXPECT_EQ(follow[2].text, L"新的跟进描述");
    EXPECT_EQ(Rows(Description().TemplateList()).size(), 3u);
    // The new template is last in the list, at row 2, and the reload selects it.
    EXPECT_EQ(SelectedRows(Description()), std::vector<int> {2});
    EXPECT_EQ(EditText(Description()), L"");
    EXPECT_EQ(Texts(Sm().Templates()).size(), 2u) << "the other editor is not told";
}

TEST_F(TemplateWindow, DeletingAsksFirstAndEmptiesTheEditOnlyForTheLoadedTemplate)
{
    ClickCell(Sm(), 0, 1);
    const std::wstring loaded = EditText(Sm());

    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    answer = IDNO;
    ClickCell(Sm(), 0, 2);
    // 68 is MB_YESNO, 4, plus MB_ICONINFORMATION, 64.
    EXPECT_EQ(Tips(), (std::vector<Tip> {{L"确定删除该条记录？", 68}}));
    Settle();
    EXPECT_EQ(data->GetAllSmTemplate().size(), 2u);
    EXPECT_EQ(EditText(Sm()), loaded) << "a declined delete changes nothing";

    // Another row: the edit keeps its text until the reload empties it.
    answer = IDYES;
    // Row 1 is deleted while row 0 is loaded, so the edit box must not be emptied by the click
    // itself.
    ClickCell(Sm(), 1, 2);
    EXPECT_EQ(EditText(Sm()), loaded);
    Settle();
    EXPECT_EQ(data->GetAllSmTemplate().size(), 1u);
    EXPECT_EQ(EditText(Sm()), L"");

    // The loaded row: emptied at once.
    ClickCell(Sm(), 0, 1);
    // Now the row deleted is the one loaded. The check that follows comes before Settle, so it
    // sees the click's own effect and not the reload's.
    ClickCell(Sm(), 0, 2);
    EXPECT_EQ(EditText(Sm()), L"");
    Settle();
    EXPECT_TRUE(data->GetAllSmTemplate().empty());
    // One question for the declined delete and one for each of the two accepted.
    EXPECT_EQ(Tips().size(), 3u);
}

TEST_F(TemplateWindow, AnEmptyTextIsRefusedAndNothingIsSent)
{
    for (UINT button : {IDC_QDP_TEMPLATE_SAVE, IDC_QDP_TEMPLATE_ADD}) {
        // Forgets the notice of the button before, so each button has to bring up its own.
        boxes.clear();
        Press(Sm(), button);
        // 48 is MB_ICONWARNING with a plain OK button.
        EXPECT_EQ(Tips(), (std::vector<Tip> {{L"模板内容不能为空", 48}})) << "button " << button;
    }
    Settle();
    EXPECT_EQ(data->GetAllSmTemplate().size(), 2u);
}

TEST_F(TemplateWindow, ASaveWithNothingToUpdateAddsTheText)
{
    // No row clicked since the window opened.
    Type(Sm(), L"没有选中行时保存");
    Press(Sm(), IDC_QDP_TEMPLATE_SAVE);
    Settle();
    auto sms = data->GetAllSmTemplate();
    ASSERT_EQ(sms.size(), 3u);
    EXPECT_EQ(sms[2].text, L"没有选中行时保存");
    EXPECT_EQ(Sm().EditedTemplateId(), sms[2].id) << "the new template is the one edited from now on";
    Type(Sm(), L"再保存一次");
    Press(Sm(), IDC_QDP_TEMPLATE_SAVE);
    Settle();
    // The second save changed the template added by the first; adding again would have made four.
    EXPECT_EQ(Texts(data->GetAllSmTemplate()), (std::vector<std::wstring> {sms[0].text, sms[1].text, L"再保存一次"}));

    // The loaded template deleted meanwhile (from elsewhere): its text is not lost either.
    ClickCell(Sm(), 0, 1);
    // Deleted through the data and not by the editor, which still regards this template as the
    // loaded one.
    ASSERT_EQ(data->DelSmTemplate(sms[0].id), 1);
    Settle();
    Type(Sm(), L"被删模板的新文字");
    Press(Sm(), IDC_QDP_TEMPLATE_SAVE);
    Settle();
    // The save found nothing to update and added the text at the end, so the count is three again
    // without the first default text.
    EXPECT_EQ(Texts(data->GetAllSmTemplate()), (std::vector<std::wstring> {sms[1].text, L"再保存一次", L"被删模板的新文字"}));
    EXPECT_TRUE(Tips().empty());
}

TEST_F(TemplateWindow, OnlyTheShortMessageEditorInsertsTheNameVariable)
{
    EXPECT_TRUE(Sm().HasInsertNameLabel());
    EXPECT_FALSE(Description().HasInsertNameLabel());
    // The description editor lacks the control altogether; it is not merely hidden.
    EXPECT_EQ(Description().GetDlgItem(IDC_QDP_INSERT_NAME), nullptr);

    Type(Sm(), L"您好，先生");
    // Positions count from 0, so 3 to 5 covers the fourth and fifth characters.
    Sm().TemplateEdit().SetSel(3, 5); // "先生"
    Sm().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_INSERT_NAME, STN_CLICKED),
        LPARAM(Sm().GetDlgItem(IDC_QDP_INSERT_NAME)->GetSafeHwnd()));
    EXPECT_EQ(EditText(Sm()), L"您好，{name}");
    Sm().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_INSERT_NAME, STN_CLICKED),
        LPARAM(Sm().GetDlgItem(IDC_QDP_INSERT_NAME)->GetSafeHwnd()));
    // After the first insertion the caret stands behind the name, so the second one lands there.
    EXPECT_EQ(EditText(Sm()), L"您好，{name}{name}") << "at the caret when nothing is selected";
}

TEST_F(TemplateWindow, TheTextStopsAtTwoHundredCharacters)
{
    CEditEx& edit = Description().TemplateEdit();
    edit.SetFocus();
    // 199 typed characters leave room for one: the first of the next two is taken as number 200,
    // the second is dropped.
    kit::TypeText(edit.GetSafeHwnd(), std::wstring(199, L'字'));
    kit::TypeText(edit.GetSafeHwnd(), L"满多");
    EXPECT_EQ(EditText(Description()), std::wstring(199, L'字') + L"满");
}

TEST_F(TemplateWindow, TheEditorsGiveTheirKeysBackWhenTheWindowCloses)
{
    EXPECT_EQ(data->GetNotifyWnd(QD_KEY_SM_TEMPLATE), Sm().GetSafeHwnd());
    EXPECT_EQ(data->GetNotifyWnd(QD_KEY_FOLLOW_TEMPLATE), Description().GetSafeHwnd());
    // A second window took key 13 meanwhile: the first one leaves it alone.
    data->SetNotifyWnd(spies.Window(13), QD_KEY_FOLLOW_TEMPLATE);
    window.DestroyWindow();
    EXPECT_EQ(data->GetNotifyWnd(QD_KEY_SM_TEMPLATE), nullptr);
    // An editor clears its key only while the key still names its own window; clearing it
    // regardless would cut off the window that took over.
    EXPECT_EQ(data->GetNotifyWnd(QD_KEY_FOLLOW_TEMPLATE), spies.Window(13));
    // Later changes reach no dead window.
    EXPECT_EQ(data->AddSmTemplate(L"窗口关闭后"), 1);
    // Delivers the notices of the change just made; one sent to the destroyed editor would show up
    // here.
    Settle();
}

} // namespace
