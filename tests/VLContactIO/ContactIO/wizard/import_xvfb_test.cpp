// The import wizard on a real X display: a GBK exchange file of 50 contacts with two lines the
// reader cannot take, imported into "我的好友" with two rows put right on page 3. The summary
// shows in the real message box; pictures of page 3 and of the summary are kept beside the
// build.
#include "wizard_fixture.h"
#include "common/xtest.h"

#include <QGuiApplication>

namespace {

using vl::mfc::xtest::PngPath;

class ImportOnDisplay : public WizardTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        WizardTest::SetUp();
        // The summary in the box the wizard shows, pictured and then closed.
        SetSystemTipAnswerer(nullptr);
        SetSystemTipShownHook([this](CSystemTipTemplateDlg& box) {
            tips.push_back(box.GetMessage());
            kit::PumpMessages(200);
            summaryShot = kit::SaveWindowPng(box.GetSafeHwnd(), PngPath(shotName));
            box.EndDialog(IDOK);
        });
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        SetSystemTipShownHook(nullptr);
        WizardTest::TearDown();
    }
    bool summaryShot = false;
    std::string shotName = "import_wizard_summary.png";
};

} // namespace

TEST_F(ImportOnDisplay, FiftyContactsWithTwoBadLinesIntoMyFriends)
{
    fs::path file = dir / "通讯录.csv";
    std::ofstream(file, std::ios::binary) << FiftyContactsWithTwoBadLines();

    bool page3Shot = false;
    Run([&](CEduceLMDlg& d) {
        ChooseFile(d, file.string());
        Next(d);
        auto firing = Firing();
        ASSERT_TRUE(kit::PumpUntil(
            [&] {
                book->AnswerAll(firing);
                return d.CurPage() == 2 && d.m_page3.m_list.GetItemCount() == 2 && !d.Busy();
            },
            20000));
        kit::PumpMessages(300);
        page3Shot = kit::SaveWindowPng(d.GetSafeHwnd(), PngPath("import_wizard_page3.png"));
        d.m_page3.m_list.SetItemText(0, educe::kColSex, CString(L"男"), CCorrectionList::kMaxEdited);
        d.m_page3.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(0, educe::kColSex), 0);
        d.m_page3.m_list.SetItemText(1, educe::kColHomePostcode, CString(L"100080"), CCorrectionList::kMaxEdited);
        d.m_page3.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(1, educe::kColHomePostcode), 0);
        kit::PumpMessages(20);
        ASSERT_TRUE(d.m_btnNext.IsWindowEnabled());
        Next(d);
        ASSERT_TRUE(kit::PumpUntil(
            [&] {
                book->AnswerAll(firing);
                return !tips.empty();
            },
            20000));
    });
    EXPECT_TRUE(page3Shot);
    EXPECT_TRUE(summaryShot);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 50 条 同步成功50条,失败0条（其中新添加 50 条，忽略 0 条重复记录）。\n"
                       L"已跳过格式错误的行：第 13、41 行");
    ASSERT_EQ(book->contacts.size(), 50u);
    for (const auto& c : book->contacts)
        EXPECT_EQ(c.group, 1); // 我的好友
    EXPECT_EQ(book->mostOutstanding, 1u);
}

// The mail programs ticked and none giving a contact: the tip the user sees names each
// source's reason under "导入数据为空！".
TEST_F(ImportOnDisplay, EmptyMailProgramImportShowsEachSourcesReason)
{
    shotName = "import_wizard_empty_sources.png";
    fs::create_directories(dir / "empty-bin");
    const fs::path pst = dir / "mail.pst";
    std::ofstream(pst) << "not read";
    HomeGuard home(dir / "home");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "empty-bin").c_str(), 1);
    Run([&](CEduceLMDlg& d) {
        d.m_page1.SetChooser([&](int kind) { return kind == 1 ? pst.wstring() : std::wstring(); });
        d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_OUTLOOK_BROWSE, BN_CLICKED), 0);
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return !tips.empty(); }));
    });
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(summaryShot);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(vl::WideToUtf8(tips[0]), "导入数据为空！\nreadpst 未安装或转换失败\n未找到 Thunderbird 通讯录\n"
                                       "未找到 Foxmail 通讯录，或无法读取");
}
