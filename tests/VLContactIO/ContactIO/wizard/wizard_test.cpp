// The import wizard run modally offscreen against the fake address book, whose answers come
// back as the contact service's events: the steps from page to page, the tips, the summary
// shown once, the server's import state, and a close during a long correction fill.
#include "EduceLMDlg.h"
#include "ImExportMan.h"

#include "../fake_book.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace kit = vl::mfc::test;
namespace fs = std::filesystem;

namespace {

// The fake contact service with the event connection point the wizard connects to.
class EventedService : public FakeContactService, public IConnectionPointContainerImpl<EventedService> {
public:
    explicit EventedService(BookPtr b) : FakeContactService(std::move(b)) {}
    CConnectionPoint<_IVLContactServiceEvents> m_cp {static_cast<IConnectionPointContainer*>(this)};
    BEGIN_CONNECTION_POINT_MAP(EventedService)
        CONNECTION_POINT_ENTRY(m_cp)
    END_CONNECTION_POINT_MAP()
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)
    {
        if (iid == __uuidof(IConnectionPointContainer)) {
            auto* p = static_cast<IConnectionPointContainer*>(this);
            p->AddRef();
            *ppv = p;
            return S_OK;
        }
        return FakeContactService::_InternalQueryInterface(iid, ppv);
    }
};

// The book's answers fired as the service's events.
struct EventFiring {
    EventedService* service;
    void ContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL ok, ULONG cookie)
    {
        service->m_cp.Fire([&](_IVLContactServiceEvents* s) { s->OnContactOperatResponse(v, type, ok, cookie); });
    }
    void DepartmentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL ok, ULONG cookie)
    {
        service->m_cp.Fire([&](_IVLContactServiceEvents* s) { s->OnDepartMentOperatResponse(v, type, ok, cookie); });
    }
};

// The server object as far as the wizard uses it: the import state it is told.
class StateMan : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IImExportMan> {
public:
    BEGIN_COM_MAP(StateMan)
        COM_INTERFACE_ENTRY(IImExportMan)
        COM_INTERFACE_ENTRY2(IDispatch, IImExportMan)
    END_COM_MAP()
    HRESULT OpenDlg(BSTR, emDlgType) override { return S_OK; }
    HRESULT get_ContactIOState(emContactIOState* v) override
    {
        *v = emContactIOState(state.load());
        return S_OK;
    }
    HRESULT put_ContactIOState(emContactIOState v) override
    {
        state = v;
        std::lock_guard<std::mutex> g(lock);
        history.push_back(v);
        return S_OK;
    }
    std::atomic<int> state {eContactIOState_Stop};
    std::mutex lock;
    std::vector<int> history;
};

std::string ExchangeLine(std::vector<std::string> cols)
{
    cols.resize(23);
    std::string line;
    for (size_t i = 0; i < cols.size(); ++i)
        line += (i ? "," : "") + cols[i];
    return line + "\r\n";
}

const char* kHeader = "分组,姓名,性别,移动电话,办公电话,家庭电话,其他电话,QQ,MSN,SKYPE,飞信,企业邮箱,私人邮箱,生日,"
                      "家庭住址,家庭邮编,公司,行业,公司地址,公司邮编,部门,职务,备注\r\n";

class WizardTest : public ::testing::Test {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        book = std::make_shared<FakeBook>();
        serviceObj = new CComObject<EventedService>(book);
        service = static_cast<IVLContactService*>(serviceObj);
        man = MakeFake<StateMan>();
        dir = fs::path(vl::ProgramFolder()) / "import";
        fs::create_directories(dir);
        CEduceLMDlg::SetServiceFactory([this](IVLContactService** pp) {
            if (!serviceUp)
                return E_FAIL;
            *pp = service.p;
            (*pp)->AddRef();
            return S_OK;
        });
        CEduceLMDlg::SetTipShower([this](const std::wstring& text) { tips.push_back(text); });
    }
    void TearDown() override
    {
        CEduceLMDlg::SetServiceFactory(nullptr);
        CEduceLMDlg::SetTipShower(nullptr);
        fs::remove_all(dir);
        service.Release();
        man.Release();
        CPhoneHelper::Reset();
        CoUninitialize();
    }

    // Runs the wizard modally; `script` acts once it shows. The wizard is gone on return.
    INT_PTR Run(const std::function<void(CEduceLMDlg&)>& script)
    {
        auto dlg = std::make_unique<CEduceLMDlg>(L"http://templates.example", man.p);
        dlg->SetSleeper([](DWORD) {});
        wizard = dlg.get();
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(kit::PumpUntil([&] { return dlg->GetSafeHwnd() && dlg->IsWindowVisible(); }));
            dlg->m_page1.SetDesktop({true, true});
            script(*dlg);
            // A script that leaves the wizard open closes it.
            if (dlg->GetSafeHwnd())
                dlg->SendMessage(WM_CLOSE);
        });
        INT_PTR result = dlg->DoModal();
        dlg.reset();
        wizard = nullptr;
        return result;
    }

    std::string WriteFile(const std::string& name, const std::string& utf8, bool gbk = true)
    {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << (gbk ? vl::Utf8ToGbk(utf8) : utf8);
        return p.string();
    }

    void Next(CEduceLMDlg& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EDUCE_NEXT, BN_CLICKED), 0); }
    void ChooseFile(CEduceLMDlg& d, const std::string& path)
    {
        d.m_page1.SetDlgItemText(IDC_P1_PATH, vl::Utf8ToWide(path).c_str());
    }
    // Waits for the step the last Next started, and for what it handed the UI thread.
    bool Settle(CEduceLMDlg& d, const std::function<bool()>& until)
    {
        return kit::PumpUntil([&] { return until() && !d.Busy(); }, 10000);
    }
    EventFiring Firing() { return EventFiring{serviceObj}; }

    BookPtr book;
    EventedService* serviceObj = nullptr; // kept alive by `service`
    CComPtr<IVLContactService> service;
    CComPtr<StateMan> man;
    bool serviceUp = true;
    fs::path dir;
    std::vector<std::wstring> tips;
    CEduceLMDlg* wizard = nullptr;
};

} // namespace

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
        serviceObj->book = book;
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
    Run([&](CEduceLMDlg& d) {
        d.m_page1.SetChooser([&](int kind) { return kind == 4 ? (dir / "cards").wstring() : std::wstring(); });
        d.m_page1.CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_MAIL);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_FROM_MAIL, BN_CLICKED), 0);
        for (int id : {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL})
            d.m_page1.CheckDlgButton(id, BST_UNCHECKED);
        d.m_page1.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_P1_VCARD_BROWSE, BN_CLICKED), 0);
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
    EXPECT_EQ(tips[0], L"联系人总数为: 2 条 同步成功2条,失败0条（其中新添加 2 条，忽略 0 条重复记录）。");
    ASSERT_NE(book->GroupByName(L"同学"), nullptr);
    ASSERT_EQ(book->contacts.size(), 2u);
    EXPECT_EQ(book->contacts[1].group, book->GroupByName(L"同学")->id);
}

TEST_F(WizardTest, ClosingDuringALongCorrectionFillEndsWithinARow)
{
    // Rows whose every phone cell holds three numbers, each checked with its pause.
    std::string body = kHeader;
    const std::string three = "13812345678,|13912345678,|13712345678";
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
    serviceUp = false;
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
