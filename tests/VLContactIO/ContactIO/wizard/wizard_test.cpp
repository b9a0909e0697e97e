// The import wizard run modally offscreen against the fake address book, whose answers come
// back as the contact service's events: the steps from page to page, the tips, the summary
// shown once, the server's import state, and a close during a long correction fill.
#include "wizard_fixture.h"

#include <chrono>

TEST_F(WizardTest, StandardHeaderSkipsPageTwoAndTheSummaryLeavesItOut)
{
    const std::string file = WriteFile("contacts.csv", std::string(kHeader) +
                                                           ExchangeLine({"", "张三", "男", "13812345678"}) +
                                                           ExchangeLine({"", "李四", "女", "13912345678"}));
    std::vector<int> pages;
    INT_PTR result = Run([&](CEduceLMDlg& d) {
        EXPECT_EQ(man->state.load(), eContactIOState_Stop);
        ChooseFile(d, file);
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return book->unanswered.size() == 1; }));
        EXPECT_EQ(man->state.load(), eContactIOState_Running);
        pages.push_back(d.CurPage());
        EXPECT_FALSE(d.m_btnNext.IsWindowEnabled());
        EXPECT_FALSE(d.m_btnCancel.IsWindowEnabled());
        auto firing = Firing();
        book->AnswerAll(firing);
        // Timer 2 ends the run half a second later.
        ASSERT_TRUE(kit::PumpUntil([&] { return !tips.empty(); }, 5000));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(pages, std::vector<int>{3});
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 2 条 同步成功2条,失败0条（其中新添加 2 条，忽略 0 条重复记录）。");
    ASSERT_EQ(book->contacts.size(), 2u);
    EXPECT_EQ(book->contacts[0].name, L"张三");
    EXPECT_EQ(book->contacts[0].group, 1);
    EXPECT_EQ(man->state.load(), eContactIOState_Stop);
    EXPECT_EQ(g_pImportList, nullptr);
}

TEST_F(WizardTest, OneChangedHeaderNameOpensPageTwoAndBackReturns)
{
    std::string header = kHeader;
    header.replace(header.find("性别"), std::string("性别").size(), "性别x");
    const std::string file = WriteFile("contacts.txt", header + ExchangeLine({"", "张三", "男", "13812345678"}));
    Run([&](CEduceLMDlg& d) {
        ChooseFile(d, file);
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return d.CurPage() == 1 && d.m_page2.m_list.GetItemCount() > 0; }));
        EXPECT_TRUE(d.m_btnBack.IsWindowVisible());
        EXPECT_TRUE(d.m_page2.IsWindowVisible());
        EXPECT_FALSE(d.m_page1.IsWindowVisible());
        EXPECT_EQ(d.m_page2.m_list.GetItemText(2, 0), CString(L"性别x"));
        EXPECT_EQ(d.m_page2.m_list.GetItemText(2, 1), CString(L" "));
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EDUCE_BACK, BN_CLICKED), 0);
        kit::PumpMessages(20);
        EXPECT_EQ(d.CurPage(), 0);
        EXPECT_FALSE(d.m_btnBack.IsWindowVisible());
        EXPECT_TRUE(d.m_page1.IsWindowVisible());
    });
    EXPECT_TRUE(tips.empty()); // Cancel on page 1 or 2: no summary
}

TEST_F(WizardTest, PageOneRefusalsKeepThePage)
{
    struct Case {
        const char* what;
        std::function<void(WizardTest&)> arrange;
        std::function<void(WizardTest&, CEduceLMDlg&)> choose;
        const wchar_t* tip;
    };
    const Case cases[] = {
        {"wrong extension", [](WizardTest&) {},
         [](WizardTest& t, CEduceLMDlg& d) { t.ChooseFile(d, t.WriteFile("contacts.xls", kHeader)); },
         L"导入文件格式错误，请确认后重试！"},
        {"no target group", [](WizardTest& t) { t.book->groups = {{2, L"黑名单"}, {3, L"陌生人"}}; },
         [](WizardTest& t, CEduceLMDlg& d) { t.ChooseFile(d, t.WriteFile("contacts.csv", kHeader)); },
         L"请指定导入分组位置！"},
        {"no mail program ticked", [](WizardTest&) {},
         [](WizardTest&, CEduceLMDlg& d) {
             d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
             d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
             for (int id : {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL, IDC_P1_VCARD})
                 d.m_page1.CheckDlgButton(id, BST_UNCHECKED);
         },
         L"导入数据为空！"},
    };
    for (const auto& c : cases) {
        tips.clear();
        c.arrange(*this);
        Run([&](CEduceLMDlg& d) {
            d.m_page1.FillGroupList();
            c.choose(*this, d);
            Next(d);
            ASSERT_TRUE(Settle(d, [&] { return !tips.empty(); })) << c.what;
            EXPECT_EQ(d.CurPage(), 0) << c.what;
            EXPECT_TRUE(d.m_btnNext.IsWindowEnabled()) << c.what;
            EXPECT_TRUE(d.m_btnCancel.IsWindowEnabled()) << c.what;
            kit::PumpMessages(20);
            EXPECT_TRUE(d.m_page1.IsWindowVisible()) << c.what;
        });
        ASSERT_EQ(tips.size(), 1u) << c.what;
        EXPECT_EQ(tips[0], c.tip) << c.what;
        book = std::make_shared<FakeBook>();
        registration.reset();
        registration = std::make_unique<BookServiceRegistration>(book);
    }
}

TEST_F(WizardTest, CancelDuringTheUploadShowsOneSummaryAlsoWithTimerTwoAlongside)
{
    const std::string file = WriteFile("contacts.csv", std::string(kHeader) +
                                                           ExchangeLine({"", "张三", "男", "13812345678"}) +
                                                           ExchangeLine({"", "李四", "女", "13912345678"}));
    Run([&](CEduceLMDlg& d) {
        ChooseFile(d, file);
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return book->unanswered.size() == 1; }));
        auto firing = Firing();
        book->AnswerOldest(firing);
        // The timer and the close box together, while the second add is unanswered.
        d.PostMessage(WM_TIMER, 2, 0);
        d.PostMessage(WM_CLOSE);
        kit::PumpMessages(50);
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 2 条 同步成功1条,失败1条（其中新添加 1 条，忽略 0 条重复记录）。");
    // The late answer finds no request of a wizard that has gone.
    auto firing = Firing();
    EXPECT_TRUE(book->AnswerOldest(firing));
}

TEST_F(WizardTest, RejectedRowsGoToPageThreeAndTheSummaryListsTheLinesTheReaderSkipped)
{
    std::string body = std::string(kHeader) + ExchangeLine({"", "", "男", "13812345678"}) +
                       ExchangeLine({"", "李四", "女", "13912345678"});
    std::string gbk = vl::Utf8ToGbk(body);
    // Line 3 and line 5 cannot be read: bytes that are no GBK text, and a NUL.
    std::string bad3 = vl::Utf8ToGbk(ExchangeLine({"", "王五"}));
    bad3.insert(2, "\x81\x20");
    std::string bad5 = ExchangeLine({"", "x"});
    bad5.insert(2, std::string(1, '\0'));
    size_t second = gbk.find("\r\n", gbk.find("\r\n") + 2) + 2;
    gbk.insert(second, bad3);
    gbk += bad5 + vl::Utf8ToGbk(ExchangeLine({"", "赵六", "", "13712345678"}));
    fs::path p = dir / "contacts.csv";
    std::ofstream(p, std::ios::binary) << gbk;

    Run([&](CEduceLMDlg& d) {
        ChooseFile(d, p.string());
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return book->unanswered.size() == 1; }));
        auto firing = Firing();
        book->AnswerAll(firing);
        ASSERT_TRUE(Settle(d, [&] { return d.CurPage() == 2 && d.m_page3.m_list.GetItemCount() == 1; }));
        EXPECT_TRUE(d.m_btnCancel.IsWindowEnabled());
        EXPECT_FALSE(d.m_btnNext.IsWindowEnabled());
        kit::PumpMessages(20);
        EXPECT_TRUE(d.m_page3.IsWindowVisible());
        // The name is put right on page 3 and the row goes out with the next run.
        d.m_page3.m_list.SetItemText(0, educe::kColName, CString(L"张三"));
        d.m_page3.SendMessage(WM_XLIST_EDIT_DONE, MAKEWPARAM(0, educe::kColName), 0);
        kit::PumpMessages(20);
        EXPECT_TRUE(d.m_btnNext.IsWindowEnabled());
        Next(d);
        ASSERT_TRUE(Settle(d, [&] { return book->unanswered.size() == 1; }));
        book->AnswerAll(firing);
        ASSERT_TRUE(kit::PumpUntil([&] { return !tips.empty(); }, 5000));
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 3 条 同步成功3条,失败0条（其中新添加 3 条，忽略 0 条重复记录）。\n"
                       L"已跳过格式错误的行：第 3、5 行");
    EXPECT_EQ(book->contacts.size(), 3u);
}

TEST_F(WizardTest, AVCardFolderIsImportedThroughPageOne)
{
    fs::create_directories(dir / "cards");
    std::ofstream(dir / "cards" / "a.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=CELL:13812345678\r\n"
                                               "CATEGORIES:同学\r\nEND:VCARD\r\n";
    std::ofstream(dir / "cards" / "b.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=CELL:13912345678\r\n"
                                               "CATEGORIES:同学\r\nEND:VCARD\r\n";
    // Thunderbird stays ticked and finds no profile: the summary says so under its counts.
    HomeGuard home(dir / "home");
    Run([&](CEduceLMDlg& d) {
        d.m_page1.SetChooser([&](int kind) { return kind == 3 ? (dir / "cards").wstring() : std::wstring(); });
        d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
        d.m_page1.CheckDlgButton(IDC_P1_FOXMAIL, BST_UNCHECKED);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_VCARD_BROWSE, BN_CLICKED), 0);
        EXPECT_EQ(d.m_page1.IsDlgButtonChecked(IDC_P1_VCARD), BST_CHECKED);
        Next(d);
        auto firing = Firing();
        // The group 同学 is created first, then the two contacts go into it.
        ASSERT_TRUE(kit::PumpUntil(
            [&] {
                book->AnswerAll(firing);
                return !tips.empty();
            },
            10000));
        EXPECT_EQ(d.CurPage(), 3);
    });
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], L"联系人总数为: 2 条 同步成功2条,失败0条（其中新添加 2 条，忽略 0 条重复记录）。\n"
                       L"未找到 Thunderbird 通讯录");
    ASSERT_NE(book->GroupByName(L"同学"), nullptr);
    ASSERT_EQ(book->contacts.size(), 2u);
    EXPECT_EQ(book->contacts[1].group, book->GroupByName(L"同学")->id);
}

// Every ticked source that gives nothing says why, in the order read, under the tip the
// empty import shows; a source read without fault and without contacts says that.
TEST_F(WizardTest, EachTickedSourceThatGivesNothingSaysWhyWithTheEmptyImportTip)
{
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "empty-bin");
    const fs::path pst = dir / "mail.pst";
    std::ofstream(pst) << "not read";
    std::ofstream(dir / "empty.vcf") << "no card here\n";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::map<int, std::wstring> chosen;  // chooser kind -> path
        std::vector<int> unticked;
        std::wstring tip;
    };
    const Case cases[] = {
        {"every source fails", [] {}, {{1, pst.wstring()}, {3, (dir / "missing.vcf").wstring()}}, {},
         L"导入数据为空！\nreadpst 未安装或转换失败\n未找到 Thunderbird 通讯录\n未找到 Foxmail 通讯录，或无法读取\n"
         L"无法读取 vCard 文件"},
        {"a broken book", [this] {
             fs::create_directories(dir / "home/.thunderbird/p");
             std::ofstream(dir / "home/.thunderbird/profiles.ini") << "[Profile0]\nIsRelative=1\nPath=p\n";
             std::ofstream(dir / "home/.thunderbird/p/abook.sqlite") << std::string(4096, 'Z');
         },
         {}, {IDC_P1_FOXMAIL}, L"导入数据为空！\n无法读取 Thunderbird 通讯录 abook.sqlite（文件损坏或正被占用）"},
        {"a file without cards", [] {}, {{3, (dir / "empty.vcf").wstring()}}, {IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL},
         L"导入数据为空！\nvCard 文件中没有联系人"},
    };
    HomeGuard home(dir / "home");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "empty-bin").c_str(), 1);
    for (const auto& c : cases) {
        tips.clear();
        c.arrange();
        Run([&](CEduceLMDlg& d) {
            d.m_page1.SetChooser([&](int kind) { return c.chosen.count(kind) ? c.chosen.at(kind) : std::wstring(); });
            d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
            d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
            for (int browse : {IDC_P1_OUTLOOK_BROWSE, IDC_P1_VCARD_BROWSE})
                d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(browse, BN_CLICKED), 0);
            for (int id : c.unticked)
                d.m_page1.CheckDlgButton(id, BST_UNCHECKED);
            Next(d);
            ASSERT_TRUE(Settle(d, [&] { return !tips.empty(); })) << c.what;
            EXPECT_EQ(d.CurPage(), 0) << c.what;
        });
        ASSERT_EQ(tips.size(), 1u) << c.what;
        EXPECT_EQ(vl::WideToUtf8(tips[0]), vl::WideToUtf8(c.tip)) << c.what;
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(WizardTest, ClosingDuringALongCorrectionFillEndsWithinARow)
{
    // Rows whose every phone cell holds three numbers, each checked with its pause.
    std::string body = kHeader;
    const std::string three = "13812345678，|13912345678，|13712345678";
    for (int i = 0; i < 40; ++i)
        body += ExchangeLine({"", "", "", three, three, three, three});
    const std::string file = WriteFile("contacts.csv", body);
    std::chrono::steady_clock::duration closing {};
    Run([&](CEduceLMDlg& d) {
        d.SetSleeper([](DWORD ms) { ::Sleep(ms); });
        ChooseFile(d, file);
        Next(d);
        // The fill is under way once the first rows are numbered.
        ASSERT_TRUE(kit::PumpUntil([&] { return g_pImportList && g_pImportList->nRowId == -1 &&
                                                g_pImportList->pNext && g_pImportList->pNext->nRowId == 0; },
                                   10000));
        auto start = std::chrono::steady_clock::now();
        d.SendMessage(WM_CLOSE);
        closing = std::chrono::steady_clock::now() - start;
    });
    // One row: 12 numbers at 100 ms each at most.
    EXPECT_LT(closing, std::chrono::milliseconds(1300));
    ASSERT_EQ(tips.size(), 1u); // closed on page 3's way: the summary
    EXPECT_EQ(man->state.load(), eContactIOState_Stop);
}

TEST_F(WizardTest, KeysThatWouldPressAButtonOrCloseAreSwallowed)
{
    Run([&](CEduceLMDlg& d) {
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
            d.m_btnCancel.SetFocus();
            kit::KeyPress(d.m_btnCancel.GetSafeHwnd(), key);
            kit::PumpMessages(20);
            EXPECT_TRUE(d.GetSafeHwnd() && d.IsWindowVisible()) << key;
        }
        EXPECT_EQ(d.CurPage(), 0);
    });
    EXPECT_TRUE(tips.empty());
}

TEST_F(WizardTest, NoContactServiceNoWizard)
{
    registration.reset(); // and the real service is not registered here
    auto dlg = std::make_unique<CEduceLMDlg>(L"", man.p);
    EXPECT_EQ(dlg->DoModal(), -1);
    EXPECT_EQ(man->state.load(), eContactIOState_Stop);
}

TEST_F(WizardTest, TheServerOpensThisWizardThroughItsFactory)
{
    ImportWizardFactory factory = SetImportWizardFactory(nullptr);
    ASSERT_NE(factory, nullptr);
    SetImportWizardFactory(factory);
    std::unique_ptr<CDialog> made = factory(L"http://templates.example", man.p);
    EXPECT_NE(dynamic_cast<CEduceLMDlg*>(made.get()), nullptr);
}
