// The report lists' gallery: the three report lists and a conversation with emoticons on one
// window dressed by the project's sample skin. The program saves a PNG of the window and ends.
//
//   vlreport_gallery [window.png] [skin folder] [emoticon folder]
//   (examples/report_gallery/run-xvfb.sh runs it under Xvfb)

#include "report_page.h"

#include "kxhelp/SOperation.h"
#include "mfc/testkit/testkit.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;

class CReportGalleryRun : public CReportGalleryPage {
public:
    std::string m_png = "vlreport-gallery.png";
    bool m_saved = false;

protected:
    void OnTimer(UINT_PTR)
    {
        KillTimer(kScriptTimer);
        m_saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        std::printf("%s %s\n", m_saved ? "saved" : "could not save", m_png.c_str());
        PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReportGalleryRun, CReportGalleryPage)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CReportGalleryApp : public CWinApp {
public:
    CReportGalleryRun m_page;
    std::wstring m_skin;
    std::wstring m_emoticons;

    BOOL InitInstance() override
    {
        if (m_skin.empty())
            m_skin = CSOperation::GetModuleExeFolderPath() + L"/skin/Default";
        if (!CReportGalleryPage::ApplySkin(m_skin)) {
            std::printf("the skin in %ls cannot be read\n", m_skin.c_str());
            return FALSE;
        }
        if (m_emoticons.empty())
            m_emoticons = CSOperation::GetModuleExeFolderPath() + L"/report_gallery_emoticons";
        if (!m_page.Build(20, 20, m_emoticons))
            return FALSE;
        m_page.SetTimer(kScriptTimer, 400, nullptr);
        m_pMainWnd = &m_page;
        return TRUE;
    }
    int ExitInstance() override
    {
        CSkinResourceManager::UnInitaliseVarnex();
        const int code = CWinApp::ExitInstance();
        return m_page.m_saved ? code : 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CReportGalleryApp app;
    if (argc > 1)
        app.m_page.m_png = argv[1];
    if (argc > 2)
        app.m_skin = QString::fromLocal8Bit(argv[2]).toStdWString();
    if (argc > 3)
        app.m_emoticons = QString::fromLocal8Bit(argv[3]).toStdWString();
    return AfxWinMain(argc, argv);
}
