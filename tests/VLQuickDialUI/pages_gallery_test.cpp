// Pictures of the quick-dial window's follow-up, rank and statistics tabs, of a follow-up
// dial page and of the template window, with sample data and the project's skin, written as
// PNG files into the build folder's screenshots/ for a person to look at (labels clipped by
// the substituted fonts show there). The test checks that each picture was written and lists
// the labels whose text is wider than the label.
#include "pages_fixture.h"

#include "DialogFollowup.h"
#include "DialogTemplateMainframe.h"
#include "QDPagesResource.h"
#include "QuickDialResource.h"

#include "SkinResourceManager.h"

#include <filesystem>

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

class PagesGallery : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        std::filesystem::create_directories(kDir);
        // The skin the program shows, for the whole run of this program.
        static const bool skinned = [] {
            CSkinResourceManager::InitaliseVarnex();
            CString theme(VARNEX_SKIN_DIR L"/theme.xml");
            return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
        }();
        ASSERT_TRUE(skinned);
        // The user first: the switch empties the cache.
        data->SetUserInfo(7001, 0);
        Settle();
        Tasks({{11, L"九月回访客户", 0}, {12, L"新品推广", 1}});
        data->SetCurTaskId(11);
        Counts({{-1, 50}, {0, 40}, {1, 4}, {2, 2}, {3, 5}, {4, 1}, {5, 3}, {6, 1}, {7, 2}}, {11, 12});
        Ranks(11, {{L"王芳", L"20.0"}, {L"李明", L"12.5"}, {L"张伟", L"10.0"}, {L"赵敏", L""}});
        Customers(11, {{501, L"张三", L"13812345678", L"想买专业版，下周回电"}, {502, L"李四", L"02112345678", L"价格敏感"},
                          {503, L"王五", L"12345", L""}});
        Numbers(11, 7, {{701, L"13900000001", L"刘备"}});
        Settle();
    }
    // Saves the window's picture as `name`.png.
    void Save(HWND hwnd, const std::string& name)
    {
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        kit::PumpMessages(50);
        const std::string path = kDir + "/" + name + ".png";
        EXPECT_TRUE(kit::SaveWindowPng(hwnd, path)) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // Tells of every label of `parent` (ids in `ids`) whose text is wider than its client area.
    void ReportFit(CWnd& parent, std::initializer_list<int> ids)
    {
        for (int id : ids) {
            CWnd* label = parent.GetDlgItem(id);
            if (!label)
                continue;
            CString text;
            label->GetWindowText(text);
            CClientDC dc(label);
            CFont* font = label->GetFont();
            CFont* old = font ? dc.SelectObject(font) : nullptr;
            const CSize size = dc.GetTextExtent(text);
            if (old)
                dc.SelectObject(old);
            CRect client;
            label->GetClientRect(&client);
            if (size.cx > client.Width() || size.cy > client.Height())
                std::cout << "label " << id << " \"" << CStringA(text).GetString() << "\" needs " << size.cx << " x "
                          << size.cy << ", has " << client.Width() << " x " << client.Height() << '\n';
        }
    }

    const std::string kDir = QD_SCREENSHOT_DIR;
};

TEST_F(PagesGallery, TheTabsAndTheTemplateWindow)
{
    auto& launcher = vlqd::CMainframeLauncher::Instance();
    launcher.Open();
    ASSERT_TRUE(kit::PumpUntil([&] { return launcher.Window() != nullptr; }));
    kit::PumpMessages(50);
    auto* frame = dynamic_cast<CQuickDialMainframe*>(CWnd::FromHandlePermanent(launcher.Window()));
    ASSERT_NE(frame, nullptr);

    const struct {
        int tab;
        const char* name;
    } tabs[] = {{QD_TAB_FOLLOWUP, "quickdial_followup"}, {QD_TAB_RANK, "quickdial_rank"},
        {QD_TAB_STATISTICS, "quickdial_statistics"}};
    for (const auto& t : tabs) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATIC_TASK + t.tab, STN_CLICKED),
            LPARAM(frame->GetTabLabel(t.tab).GetSafeHwnd()));
        Settle(50);
        ASSERT_EQ(frame->GetCurTab(), t.tab);
        Save(frame->GetSafeHwnd(), t.name);
        ReportFit(*frame->GetPage(t.tab), {IDC_STATIC_TASK_CAPTION, 259, 260, 261, 262, 263, 264, IDC_QDP_STATISTICS_ALL});
    }

    // The follow-up tab's page of customers not convenient now, with its number.
    auto* followup = dynamic_cast<CDialogFollowup*>(frame->GetPage(QD_TAB_FOLLOWUP));
    ASSERT_NE(followup, nullptr);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATIC_TASK + QD_TAB_FOLLOWUP, STN_CLICKED),
        LPARAM(frame->GetTabLabel(QD_TAB_FOLLOWUP).GetSafeHwnd()));
    followup->SendMessage(WM_COMMAND, MAKEWPARAM(261, STN_CLICKED), LPARAM(followup->CategoryLabel(1).GetSafeHwnd()));
    Settle(50);
    EXPECT_EQ(followup->CurrentChild(), 2);
    Save(frame->GetSafeHwnd(), "quickdial_followup_dial");

    ::PostMessageW(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return !launcher.IsRunning(); }));

    CDialogTemplateMainframe window;
    ASSERT_TRUE(window.Create(IDD_TEMPLATE_MAINFRAME));
    window.ShowWindow(SW_SHOW);
    Settle(50);
    Save(window.GetSafeHwnd(), "quickdial_templates_sm");
    ReportFit(window, {IDC_QDP_TAB_SM, IDC_QDP_TAB_DESCRIPTION});
    ReportFit(window.SmEditor(), {IDC_QDP_INSERT_NAME});
    window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_TAB_DESCRIPTION, STN_CLICKED),
        LPARAM(window.GetDlgItem(IDC_QDP_TAB_DESCRIPTION)->GetSafeHwnd()));
    Settle(50);
    Save(window.GetSafeHwnd(), "quickdial_templates_description");
    window.DestroyWindow();
}

} // namespace
