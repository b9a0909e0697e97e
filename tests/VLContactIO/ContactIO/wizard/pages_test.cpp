// The wizard's pages on their own, offscreen, each a child of a window that records what the
// page tells it: page 1's sources and groups, page 2's mapping list, page 3's red cells,
// tips and edits, page 4's dots and layout, and the keys every page swallows.
#include "EduceLMPages.h"
#include "ImportEngine.h"

#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace contactio;

namespace kit = vl::mfc::test;
using educe::kColMobile;
using educe::kColName;
using educe::kColNote;
using educe::kColSex;

namespace {

// A visible top-level framework window that records the "enable Next" notices its pages send.
class Recorder : public CWnd {
public:
    Recorder()
    {
        CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 700, 460,
                 nullptr, nullptr);
    }
    ~Recorder() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    struct Notice {
        WPARAM wParam;
    };
    std::vector<Notice> heard;
    std::vector<Notice> Of(UINT) const { return heard; }
    HWND hwnd() const { return m_hWnd; }

protected:
    LRESULT OnEnableNext(WPARAM wParam, LPARAM)
    {
        heard.push_back({wParam});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Recorder, CWnd)
    ON_MESSAGE(WM_EDUCE_ENABLE_NEXT, OnEnableNext)
END_MESSAGE_MAP()

// A GIF of 32 x 16 with two frames of one pixel each, a tenth of a second apart.
#define VL_TEST_GIF_FRAME 0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, \
                          0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00
const unsigned char kSmallGif[] = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0xFF, 0xFF, 0xFF, VL_TEST_GIF_FRAME, VL_TEST_GIF_FRAME, 0x3B};
#undef VL_TEST_GIF_FRAME

// A page shown in a recording parent; the page is destroyed before the parent goes.
template <class Page>
struct PageBench {
    Recorder spy;
    CWnd* host = &spy;
    Page page;

    template <class... Args>
    explicit PageBench(UINT id, Args&&... args) : page(std::forward<Args>(args)...)
    {
        EXPECT_TRUE(page.Create(id, host));
        page.MoveWindow(0, 0, 680, 440);
        page.ShowWindow(SW_SHOW);
        kit::PumpMessages(10);
    }
    ~PageBench()
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
    }
    // The wParam of every "enable Next" the page sent, in order.
    std::vector<WPARAM> NextNotices()
    {
        kit::PumpMessages(10);
        std::vector<WPARAM> out;
        for (const auto& m : spy.Of(WM_EDUCE_ENABLE_NEXT))
            out.push_back(m.wParam);
        spy.heard.clear();
        return out;
    }
};

// Rows of exchange-file columns (UTF-8); the list is freed with the fixture.
class RowList {
public:
    explicit RowList(std::initializer_list<std::vector<std::string>> rows)
    {
        for (const auto& cols : rows) {
            auto* info = new email_info;
            for (size_t k = 0; k < cols.size(); ++k)
                info->*educe::ColumnField(int(k)) = cols[k];
            m_profile.AddItem(*info, &m_head);
        }
    }
    ~RowList() { m_profile.ClearListIsFull(&m_head); }
    Node* head() { return m_head; }
    Node** headRef() { return &m_head; }
    Node* at(int i)
    {
        Node* n = m_head;
        while (i-- > 0)
            n = n->pNext;
        return n;
    }

private:
    CProfile m_profile;
    Node* m_head = nullptr;
};

MSG Key(UINT message, WPARAM key)
{
    MSG m{};
    m.message = message;
    m.wParam = key;
    return m;
}

} // namespace

// --- shared ------------------------------------------------------------------------------------

TEST(PageKeys, EnterEscapeAndSpaceAreSwallowedOtherKeysPass)
{
    PageBench<CEduceLMPage4> b(IDD_EDUCE_PAGE4);
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE), WPARAM(VK_SPACE)}) {
        MSG down = Key(WM_KEYDOWN, key);
        EXPECT_TRUE(b.page.PreTranslateMessage(&down)) << key;
        MSG up = Key(WM_KEYUP, key);
        EXPECT_FALSE(CEduceLMPageBase::SwallowsKey(&up)) << key;
    }
    for (WPARAM key : {WPARAM('A'), WPARAM(VK_TAB), WPARAM(VK_DOWN)}) {
        MSG down = Key(WM_KEYDOWN, key);
        EXPECT_FALSE(CEduceLMPageBase::SwallowsKey(&down)) << key;
    }
    // A real Escape on the page neither closes nor hides it.
    kit::KeyPress(b.page.GetSafeHwnd(), Qt::Key_Escape);
    kit::KeyPress(b.page.GetSafeHwnd(), Qt::Key_Return);
    EXPECT_TRUE(b.page.IsWindowVisible());
}

// --- page 1 ------------------------------------------------------------------------------------

namespace {

// Page 1 built with a group list and a desktop, before its window exists.
struct Page1 {
    Recorder spy;
    CWnd* host = &spy;
    CEduceLMPage1 page{L"http://templates.example"};

    Page1(std::vector<ImportGroup> groups, DesktopSources desktop)
    {
        page.SetGroupSource([groups] { return groups; });
        page.SetDesktop(desktop);
        EXPECT_TRUE(page.Create(IDD_EDUCE_PAGE1, host));
        page.ShowWindow(SW_SHOW);
        kit::PumpMessages(10);
    }
    ~Page1()
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
    }
    bool Enabled(int id) { return page.GetDlgItem(id)->IsWindowEnabled(); }
    bool Visible(int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Ticked(int id) { return page.IsDlgButtonChecked(id) == BST_CHECKED; }
    void Click(int id)
    {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(page.GetDlgItem(id)->GetSafeHwnd()));
    }
    void SwitchTo(int radio)
    {
        page.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, radio);
        Click(radio);
    }
    std::vector<WPARAM> NextNotices()
    {
        kit::PumpMessages(10);
        std::vector<WPARAM> out;
        for (const auto& m : spy.Of(WM_EDUCE_ENABLE_NEXT))
            out.push_back(m.wParam);
        spy.heard.clear();
        return out;
    }
    CString ComboText()
    {
        CString t;
        page.m_cbGroups.GetWindowText(t);
        return t;
    }
};

} // namespace

TEST(Page1Groups, StrangersAndBlacklistAreLeftOutAndMyFriendsIsShown)
{
    Page1 p({{L"同学", 3}, {L"陌生人", 4}, {L"我的好友", 7}, {L"黑名单", 5}}, {true, true});
    EXPECT_EQ(p.page.m_cbGroups.GetAllCout(), 2);
    EXPECT_EQ(p.ComboText(), CString(L"我的好友"));
    EXPECT_EQ(p.page.ReadChoice().groupId, 7);
}

TEST(Page1Groups, WithoutMyFriendsThePageAsksForAGroup)
{
    Page1 p({{L"陌生人", 4}, {L"黑名单", 5}}, {true, true});
    EXPECT_EQ(p.page.m_cbGroups.GetAllCout(), 0);
    EXPECT_EQ(p.ComboText(), CString(L"请选择一个分组导入"));
    EXPECT_LE(p.page.ReadChoice().groupId, 0);
}

TEST(Page1Sources, AddressBookModeTicksTheSourcesItCanReadWithoutANoticeAndClearsThePath)
{
    Page1 p({{L"我的好友", 7}}, {true, true});
    EXPECT_TRUE(p.Ticked(IDC_P1_FROM_FILE));
    EXPECT_TRUE(p.Ticked(IDC_P1_SKIP_DUPS));
    EXPECT_FALSE(p.Enabled(IDC_P1_ADDRESS_BOOK));
    p.page.SetDlgItemText(IDC_P1_PATH, L"/tmp/contacts.csv");

    p.SwitchTo(IDC_P1_FROM_MAIL);
    // Outlook and vCard read a chosen file and none is chosen yet; Thunderbird and Foxmail
    // (in its Wine installation) are found by themselves.
    for (int id : {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL, IDC_P1_VCARD}) {
        EXPECT_EQ(p.Ticked(id), id == IDC_P1_ADDRESS_BOOK || id == IDC_P1_FOXMAIL) << id;
        EXPECT_TRUE(p.Enabled(id)) << id;
    }
    for (int id : {IDC_P1_BROWSE, IDC_P1_GROUP, IDC_P1_ADD_GROUP, IDC_P1_TEMPLATE_CSV})
        EXPECT_FALSE(p.Enabled(id)) << id;
    EXPECT_TRUE(p.NextNotices().empty());
    CString path;
    p.page.GetDlgItemText(IDC_P1_PATH, path);
    EXPECT_TRUE(path.IsEmpty());

    // Unticking down to none disables Next; ticking one enables it again.
    const int boxes[] = {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL, IDC_P1_VCARD};
    for (int id : boxes) {
        p.page.CheckDlgButton(id, BST_UNCHECKED);
        p.Click(id);
    }
    EXPECT_EQ(p.NextNotices(), (std::vector<WPARAM>{1, 1, 0, 0}));
    p.page.CheckDlgButton(IDC_P1_VCARD, BST_CHECKED);
    p.Click(IDC_P1_VCARD);
    EXPECT_EQ(p.NextNotices(), (std::vector<WPARAM>{1}));

    p.SwitchTo(IDC_P1_FROM_FILE);
    EXPECT_FALSE(p.Ticked(IDC_P1_VCARD));
    EXPECT_TRUE(p.Enabled(IDC_P1_BROWSE));
}

// The links draw their template captions, and the links, labels, radios and ticks leave the
// page's gradient around their text instead of boxing it in white.
TEST(Page1Look, LinksShowTheirTextsAndControlsSitOnTheGradient)
{
    Page1 p({{L"我的好友", 7}}, {true, true});
    p.page.Invalidate();
    p.page.UpdateWindow();
    kit::PumpMessages(30);
    const HWND page = p.page.GetSafeHwnd();
    // A control's own pixel against the page's pixel at the same place.
    auto placeOnPage = [&](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        p.page.ScreenToClient(&r);
        return r;
    };
    const struct {
        CHyperLink* link;
        const wchar_t* text;
    } links[] = {{&p.page.m_linkCsv, L".csv"}, {&p.page.m_linkTxt, L".txt"}, {&p.page.m_linkAddGroup, L"添加分组"}};
    for (const auto& l : links) {
        EXPECT_EQ(vl::WideToUtf8(l.link->GetDisplayText().GetString()), vl::WideToUtf8(l.text));
        l.link->Invalidate();
        l.link->UpdateWindow();
        kit::PumpMessages(10);
        const CRect at = placeOnPage(l.link);
        int ink = 0, same = 0;
        for (int x = 0; x < at.Width(); ++x)
            for (int y = 0; y < at.Height(); ++y) {
                const COLORREF own = kit::SurfacePixel(l.link->GetSafeHwnd(), x, y);
                const COLORREF under = kit::SurfacePixel(page, at.left + x, at.top + y);
                (own == under ? same : ink) += 1;
            }
        EXPECT_GT(ink, 0) << "no text drawn: " << vl::WideToUtf8(l.text);
        EXPECT_GT(same, ink) << "boxed in: " << vl::WideToUtf8(l.text);
    }
    // Low on the page the gradient is no longer white: the free end of a radio or a label
    // shows it.
    for (int id : {IDC_P1_FROM_MAIL, IDC_P1_SKIP_DUPS, IDC_P1_OVERWRITE, IDC_P1_VCARD}) {
        CWnd* w = p.page.GetDlgItem(id);
        const CRect at = placeOnPage(w);
        const int x = at.Width() - 2, y = at.Height() - 2;
        EXPECT_NE(kit::SurfacePixel(page, at.left + x, at.top + y), RGB(255, 255, 255)) << id;
        EXPECT_EQ(kit::SurfacePixel(w->GetSafeHwnd(), x, y), kit::SurfacePixel(page, at.left + x, at.top + y)) << id;
    }
}

TEST(Page1Sources, OutlookNeedsReadpstAndFoxmailAsksForAFolderWithoutWine)
{
    struct Case {
        DesktopSources desktop;
        bool outlookUsable, foxmailPicker;
    };
    const Case cases[] = {
        {{true, true}, true, false},
        {{false, false}, false, true},
    };
    for (const auto& c : cases) {
        Page1 p({{L"我的好友", 7}}, c.desktop);
        p.SwitchTo(IDC_P1_FROM_MAIL);
        EXPECT_EQ(p.Enabled(IDC_P1_OUTLOOK), c.outlookUsable);
        EXPECT_FALSE(p.Ticked(IDC_P1_OUTLOOK));  // no data file chosen yet
        EXPECT_EQ(p.Ticked(IDC_P1_FOXMAIL), !c.foxmailPicker);
        EXPECT_EQ(p.Visible(IDC_P1_OUTLOOK_TIP), !c.outlookUsable);
        EXPECT_EQ(p.Visible(IDC_P1_FOXMAIL_BROWSE), c.foxmailPicker);
    }
}

TEST(Page1Sources, ChoosersFillThePathsTheWizardReads)
{
    Page1 p({{L"我的好友", 7}}, {true, false});
    std::vector<int> asked;
    p.page.SetChooser([&](int kind) -> std::wstring {
        asked.push_back(kind);
        switch (kind) {
        case 0: return L"/data/通讯录.csv";
        case 1: return L"/data/mail.pst";
        case 2: return L"/data/Foxmail/Address";
        case 3: return L"/data/cards"; // one chooser takes a .vcf file or a folder of them
        }
        return L"";
    });
    p.Click(IDC_P1_BROWSE);
    p.SwitchTo(IDC_P1_FROM_MAIL);
    EXPECT_TRUE(p.NextNotices().empty());
    // Each choice ticks its source.
    for (int id : {IDC_P1_OUTLOOK_BROWSE, IDC_P1_FOXMAIL_BROWSE, IDC_P1_VCARD_BROWSE})
        p.Click(id);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    for (int id : {IDC_P1_OUTLOOK, IDC_P1_FOXMAIL, IDC_P1_VCARD})
        EXPECT_TRUE(p.Ticked(id)) << id;
    EXPECT_EQ(p.NextNotices(), (std::vector<WPARAM>{1, 1, 1}));
    p.page.CheckRadioButton(IDC_P1_SKIP_DUPS, IDC_P1_OVERWRITE, IDC_P1_OVERWRITE);
    SourceChoice c = p.page.ReadChoice();
    EXPECT_EQ(c.importFromFile, 0);
    EXPECT_EQ(c.filePath, L""); // switching modes cleared it
    EXPECT_EQ(c.outlookPath, L"/data/mail.pst");
    EXPECT_EQ(c.foxmailPath, L"/data/Foxmail/Address");
    EXPECT_EQ(c.vcardPath, L"/data/cards");
    EXPECT_EQ(c.skipDuplicates, 0);
    EXPECT_EQ(c.outlook + c.addressBook + c.foxmail + c.vcard, 4);

    p.SwitchTo(IDC_P1_FROM_FILE);
    p.Click(IDC_P1_BROWSE);
    EXPECT_EQ(p.page.ReadChoice().filePath, L"/data/通讯录.csv");
    // Back in the mail mode the chosen files are still there, and so are their ticks.
    p.SwitchTo(IDC_P1_FROM_MAIL);
    c = p.page.ReadChoice();
    EXPECT_EQ(c.outlook + c.addressBook + c.foxmail + c.vcard, 4);

    // A chooser cancelled leaves the source as it was.
    Page1 q({{L"我的好友", 7}}, {true, false});
    q.page.SetChooser([](int) { return std::wstring(); });
    q.SwitchTo(IDC_P1_FROM_MAIL);
    q.Click(IDC_P1_VCARD_BROWSE);
    EXPECT_FALSE(q.Ticked(IDC_P1_VCARD));
    EXPECT_TRUE(q.NextNotices().empty());
}

TEST(Page1Groups, AnAddedGroupIsShownAndAnAnswerRefillsTheList)
{
    std::vector<ImportGroup> groups = {{L"同学", 3}};
    Recorder spy;
    CWnd* host = &spy;
    CEduceLMPage1 page;
    page.SetGroupSource([&groups] { return groups; });
    page.SetDesktop({true, true});
    page.SetAddGroup([&groups] {
        groups.push_back({L"新组", 9});
        return std::wstring(L"新组");
    });
    ASSERT_TRUE(page.Create(IDD_EDUCE_PAGE1, host));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_ADD_GROUP, BN_CLICKED), 0);
    CString text;
    page.m_cbGroups.GetWindowText(text);
    EXPECT_EQ(text, CString(L"新组"));
    page.OnDepartmentAdded();
    page.m_cbGroups.GetWindowText(text);
    EXPECT_EQ(text, CString(L"请选择一个分组导入"));
    EXPECT_EQ(page.m_cbGroups.GetAllCout(), 2);
    page.DestroyWindow();
}

// --- page 2 ------------------------------------------------------------------------------------

TEST(Page2, ThreeColumnFilePreselectsItsNamesAndNextFollowsTheChoices)
{
    PageBench<CEduceLMPage2> b(IDD_EDUCE_PAGE2);
    RowList list{{"姓名", "分组", "foo"}, {"张三", "同学", "x"}};
    b.page.Clear();
    b.page.ApplyFill(educe::MappingRowsOf(list.head()));
    ASSERT_EQ(b.page.m_list.GetItemCount(), 3);
    EXPECT_EQ(b.page.m_list.GetItemText(0, 0), CString(L"姓名"));
    auto mapping = b.page.ReadMapping();
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping[0].fieldName, L"姓名");
    EXPECT_EQ(mapping[1].fieldName, L"分组");
    EXPECT_EQ(mapping[2].fieldName, L" ");
    EXPECT_EQ(mapping[2].column, 2);
    EXPECT_EQ(b.page.SkipFirstRow(), 1);

    // A choice ended: Next only while one row names a field.
    b.page.m_list.SetItemText(0, 1, CString(L" "));
    b.page.SendMessage(WM_XLIST_COMBO_DONE, 0, 0);
    b.page.m_list.SetItemText(1, 1, CString(L" "));
    b.page.SendMessage(WM_XLIST_COMBO_DONE, 0, 0);
    b.page.m_list.SetItemText(2, 1, CString(L"备注"));
    b.page.SendMessage(WM_XLIST_COMBO_DONE, 0, 0);
    EXPECT_EQ(b.NextNotices(), (std::vector<WPARAM>{1, 0, 1}));

    // A refill replaces the rows.
    RowList other{{"a", "b"}};
    b.page.Clear();
    b.page.ApplyFill(educe::MappingRowsOf(other.head()));
    EXPECT_EQ(b.page.m_list.GetItemCount(), 2);
    EXPECT_EQ(b.page.ReadMapping().size(), 2u);
}

// --- page 3 ------------------------------------------------------------------------------------

namespace {

struct Page3Bench : PageBench<CEduceLMPage3> {
    RowList list;
    std::atomic<int> stop{0};

    explicit Page3Bench(std::initializer_list<std::vector<std::string>> rows)
        : PageBench(IDD_EDUCE_PAGE3), list(rows)
    {
        page.SetRows(list.headRef());
    }
    void Fill(int fromFile = 0, int skipFirst = 1)
    {
        page.Clear();
        page.ApplyFill(CEduceLMPage3::PrepareFill(list.head(), fromFile, skipFirst, stop, {}));
    }
    bool Red(int row, int column)
    {
        COLORREF text = 0, back = 0;
        page.m_list.GetItemColors(row, column, text, back);
        return back == RGB(255, 0, 0);
    }
    std::wstring Tip(int row, int column) { return page.m_list.GetItemToolTipText(row, column).GetString(); }
    void Edit(int row, int column, const std::wstring& text)
    {
        // What the in-place edit writes back.
        page.m_list.SetItemText(row, column, CString(text.c_str()), CCorrectionList::kMaxEdited);
        page.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(row, column), 0);
    }
};

std::vector<std::string> Row(const std::string& name, const std::string& sex = "", const std::string& mobile = "")
{
    return {"朋友", name, sex, mobile};
}

const char* kFourMobiles = "13900000001,|13900000002,|13900000003,|13900000004,";

} // namespace

TEST(Page3Fill, RejectedCellsAreRedWithTheirTipsAndOnlyRowsNeedingCorrectionShow)
{
    Page3Bench b{Row("张三", "男", "13900000001,"), Row(""), Row("李四", "男女男", kFourMobiles), Row("王五")};
    b.list.at(0)->nCheckState = 0;         // accepted: not shown
    b.list.at(1)->nCheckState = 1;
    b.list.at(2)->nCheckState = 1;
    b.list.at(3)->nUploadState = 3;         // sent, never answered
    b.Fill();
    ASSERT_EQ(b.page.m_list.GetItemCount(), 3);
    EXPECT_EQ(b.list.at(0)->nRowId, -1);
    EXPECT_EQ(b.list.at(1)->nRowId, 0);
    EXPECT_EQ(b.page.m_list.GetItemText(0, 0), CString(L"---1"));
    EXPECT_TRUE(b.Red(0, kColName));
    EXPECT_EQ(b.Tip(0, kColName), L"姓名不能为空!");
    EXPECT_TRUE(b.Red(1, kColSex));
    EXPECT_EQ(b.Tip(1, kColSex), L"性别超长!");
    EXPECT_TRUE(b.Red(1, kColMobile));
    EXPECT_EQ(b.Tip(1, kColMobile), L"电话号码格式错误!");
    EXPECT_FALSE(b.Red(2, kColName));
    EXPECT_EQ(b.page.m_list.GetCheckbox(0, 0), 1);

    // The tip static shows the tip of the cell under the mouse.
    b.page.SendMessage(WM_XLIST_CELL_HOVER, MAKEWPARAM(1, kColSex), 0);
    CString tip;
    b.page.m_stTip.GetWindowText(tip);
    EXPECT_EQ(tip, CString(L"性别超长!"));
}

TEST(Page3Fill, SkippedHeaderLineNeverShowsAndAStopEndsTheFill)
{
    Page3Bench b{Row("姓名"), Row(""), Row("")};
    for (int i = 0; i < 3; ++i)
        b.list.at(i)->nCheckState = 1;
    b.Fill(1, 1);
    EXPECT_EQ(b.page.m_list.GetItemCount(), 2);
    EXPECT_EQ(b.list.at(0)->nRowId, -1);
    b.Fill(1, 0);
    EXPECT_EQ(b.page.m_list.GetItemCount(), 3);

    b.stop = 1;
    auto rows = CEduceLMPage3::PrepareFill(b.list.head(), 0, 1, b.stop, {});
    EXPECT_TRUE(rows.empty());
}

TEST(Page3Fill, TelephoneChecksPauseOnceForEveryNumberSplitOff)
{
    Page3Bench b{Row("李四", "", "13900000001,|13900000002,")};
    b.list.at(0)->nCheckState = 1;
    int pauses = 0;
    auto rows = CEduceLMPage3::PrepareFill(b.list.head(), 0, 1, b.stop, [&](DWORD ms) {
        EXPECT_EQ(ms, 100u);
        ++pauses;
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(pauses, 2);
    EXPECT_TRUE(rows[0].tips[kColMobile].empty()); // the trailing comma is not a number
}

TEST(Page3Edit, NameEditsSetTipsUntilValidThenTheRowIsAcceptedAgain)
{
    Page3Bench b{Row("")};
    b.list.at(0)->nCheckState = 1;
    b.Fill();
    b.Edit(0, kColName, L"");
    EXPECT_EQ(b.Tip(0, kColName), L"姓名不能为空");
    EXPECT_EQ(b.list.at(0)->nCheckState, 1);
    b.Edit(0, kColName, std::wstring(46, L'张'));
    EXPECT_EQ(b.Tip(0, kColName), L"姓名超长!");
    EXPECT_TRUE(b.NextNotices().empty());
    b.Edit(0, kColName, L"张三");
    EXPECT_FALSE(b.Red(0, kColName));
    EXPECT_EQ(b.Tip(0, kColName), L"");
    EXPECT_EQ(b.list.at(0)->pInfo->strName, "张三");
    EXPECT_EQ(b.list.at(0)->nCheckState, 0);
    EXPECT_EQ(b.NextNotices(), (std::vector<WPARAM>{1}));
}

TEST(Page3Edit, FourMobilesEditedDownToThreeTurnWhiteAndEnableNext)
{
    Page3Bench b{Row("李四", "", kFourMobiles)};
    b.list.at(0)->nCheckState = 1;
    b.Fill();
    EXPECT_TRUE(b.Red(0, kColMobile));
    b.Edit(0, kColMobile, L"13900000001,|13900000002,|13900000003,");
    EXPECT_FALSE(b.Red(0, kColMobile));
    EXPECT_EQ(b.list.at(0)->pInfo->strMobile, "13900000001,|13900000002,|13900000003,");
    EXPECT_EQ(b.list.at(0)->nCheckState, 0);
    EXPECT_EQ(b.NextNotices(), (std::vector<WPARAM>{1}));
}

TEST(Page3Edit, TextColumnsStoreIntoTheirOwnFieldOrTurnRed)
{
    struct Case {
        int column;
        std::wstring text;
        const wchar_t* tip;
        std::string email_info::*field;
        std::vector<WPARAM> notices;
    };
    const Case cases[] = {
        {kColSex, L"男女男", L"性别超长!", &email_info::strSex, {0}},
        {kColSex, L"女", L"", &email_info::strSex, {1}},
        {kColNote, std::wstring(600, L'注'), L"备注超长!", &email_info::strNote, {0}},
        {kColNote, L" 老同学 ", L"", &email_info::strNote, {1}},
        {kColSex, L"  ", L"性别超长!", &email_info::strSex, {}}, // blank: nothing changes
    };
    for (const auto& c : cases) {
        Page3Bench b{Row("张三", "男男男")};
        b.list.at(0)->nCheckState = 1;
        b.Fill();
        std::string before = b.list.at(0)->pInfo->*c.field;
        b.Edit(0, c.column, c.text);
        EXPECT_EQ(b.Tip(0, c.column), c.tip) << c.column;
        EXPECT_EQ(b.NextNotices(), c.notices) << c.column;
        if (*c.tip || c.notices.empty()) {
            EXPECT_EQ(b.list.at(0)->pInfo->*c.field, before);
        } else {
            CString trimmed(c.text.c_str());
            trimmed.Trim();
            EXPECT_EQ(b.list.at(0)->pInfo->*c.field, vl::WideToUtf8(trimmed.GetString()));
            EXPECT_EQ(b.list.at(0)->pInfo->strName, "张三");
        }
    }
}

TEST(Page3Check, UntickingTheLastRowDisablesNext)
{
    Page3Bench b{Row(""), Row("")};
    b.list.at(0)->nCheckState = b.list.at(1)->nCheckState = 1;
    b.Fill();
    b.page.m_list.SetCheckbox(0, 0, 0);
    b.page.SendMessage(WM_XLIST_CHECK_CLICKED, MAKEWPARAM(0, 0), 0);
    b.page.m_list.SetCheckbox(1, 0, 0);
    b.page.SendMessage(WM_XLIST_CHECK_CLICKED, MAKEWPARAM(1, 0), 0);
    b.page.m_list.SetCheckbox(1, 0, 1);
    b.page.SendMessage(WM_XLIST_CHECK_CLICKED, MAKEWPARAM(1, 0), 1);
    EXPECT_EQ(b.NextNotices(), (std::vector<WPARAM>{1, 0, 1}));
    EXPECT_EQ(b.list.at(0)->bImport, 0);
    EXPECT_EQ(b.list.at(1)->bImport, 1);
}

// --- page 4 ------------------------------------------------------------------------------------

TEST(Page4, DotsCycleFromTheBaseTextAndANewTextStartsWithoutDots)
{
    PageBench<CEduceLMPage4> b(IDD_EDUCE_PAGE4);
    b.page.KillTimer(1); // the test is the clock
    std::vector<std::wstring> shown;
    for (int i = 0; i < 5; ++i) {
        shown.push_back(b.page.ShownText().GetString());
        b.page.SendMessage(WM_TIMER, 1, 0);
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"正在上传联系人", L"正在上传联系人.", L"正在上传联系人..",
                                                L"正在上传联系人...", L"正在上传联系人"}));
    b.page.SetText(L"正在导入联系人");
    EXPECT_EQ(std::wstring(b.page.ShownText().GetString()), L"正在导入联系人");
    EXPECT_EQ(b.page.DotCount(), 1);
    b.page.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(std::wstring(b.page.ShownText().GetString()), L"正在导入联系人.");

    // A hidden page does not move on.
    b.page.ShowWindow(SW_HIDE);
    b.page.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(b.page.DotCount(), 2);
}

TEST(Page4, AnimationBottomSitsOnTheMiddleAndTheTextStartsFiveBelow)
{
    std::filesystem::create_directories(vl::ProgramFolder() + "gif");
    {
        std::ofstream f(vl::ProgramFolder() + "gif/Progress_Linking.gif", std::ios::binary);
        f.write(reinterpret_cast<const char*>(kSmallGif), sizeof(kSmallGif));
    }
    PageBench<CEduceLMPage4> b(IDD_EDUCE_PAGE4);
    CRect client;
    b.page.GetClientRect(&client);
    ASSERT_NE(b.page.Player(), nullptr);
    CRect player;
    b.page.Player()->GetWindowRect(&player);
    b.page.ScreenToClient(&player);
    const int middle = client.Height() / 2;
    EXPECT_EQ(player.bottom, middle);
    EXPECT_EQ(player.Width(), 32);
    EXPECT_EQ(player.left, (client.Width() - 32) / 2);
    EXPECT_EQ(b.page.TextRect().top, middle + 5);
    EXPECT_EQ(b.page.TextRect().left, player.left);
    EXPECT_EQ(b.page.TextRect().Width(), 120);
    EXPECT_TRUE(b.page.Player()->IsPlaying());
    std::filesystem::remove(vl::ProgramFolder() + "gif/Progress_Linking.gif");
}

TEST(Page4, WithoutTheAnimationTheTextIsStillDrawn)
{
    PageBench<CEduceLMPage4> b(IDD_EDUCE_PAGE4);
    ASSERT_NE(b.page.Player(), nullptr);
    EXPECT_EQ(b.page.Player()->GetSize(), CSize(0, 0));
    EXPECT_FALSE(b.page.Player()->IsPlaying());
    b.page.Invalidate();
    b.page.UpdateWindow();
    kit::PumpMessages(20);
    // Some pixel of the text rectangle is darker than the background's blend.
    const CRect& r = b.page.TextRect();
    bool ink = false;
    for (int x = r.left; x < r.right && !ink; ++x)
        for (int y = r.top; y < r.bottom && !ink; ++y)
            ink = GetRValue(kit::SurfacePixel(b.page.GetSafeHwnd(), x, y)) < 128;
    EXPECT_TRUE(ink);
}

// The animation the program ships, drawn by the build, plays in the page at its full size and
// shows the skin's accent somewhere on the page while it runs.
TEST(Page4, TheShippedAnimationPlays)
{
    std::filesystem::create_directories(vl::ProgramFolder() + "gif");
    const std::string target = vl::ProgramFolder() + "gif/Progress_Linking.gif";
    std::filesystem::copy_file(VELMOR_PROGRESS_GIF, target, std::filesystem::copy_options::overwrite_existing);
    {
        PageBench<CEduceLMPage4> b(IDD_EDUCE_PAGE4);
        ASSERT_NE(b.page.Player(), nullptr);
        EXPECT_EQ(b.page.Player()->GetSize(), CSize(32, 32));
        EXPECT_TRUE(b.page.Player()->IsPlaying());
        b.page.Invalidate();
        b.page.UpdateWindow();
        kit::PumpMessages(200);
        bool accent = false;
        for (int x = 0; x < 32 && !accent; ++x)
            for (int y = 0; y < 32 && !accent; ++y) {
                const COLORREF c = kit::SurfacePixel(b.page.Player()->GetSafeHwnd(), x, y);
                accent = GetBValue(c) > 200 && GetRValue(c) < 80;
            }
        EXPECT_TRUE(accent);
    }
    std::filesystem::remove(target);
}
