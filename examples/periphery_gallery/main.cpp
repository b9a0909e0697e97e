// The periphery gallery: the group tree (a member hovered), the separator, the title static,
// the banner, the group boxes, the colour combo and strip, the date field with its calendar
// open and the running clock, dressed by the project's sample skin. The program saves a PNG
// of its window and one of the screen (with the calendar) and ends.
//
//   vlperiphery_gallery [window.png] [screen.png] [skin folder]
//   (examples/periphery_gallery/run-xvfb.sh runs it under Xvfb)

#include "periphery_page.h"

#include "kxhelp/SOperation.h"
#include "mfc/testkit/testkit.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlperiphery-gallery.png";
    std::string m_screen = "vlperiphery-screen.png";
    std::wstring m_skin;
    int m_exit = 1;

    BOOL InitInstance() override
    {
        namespace kit = vl::mfc::test;
        if (m_skin.empty())
            m_skin = CSOperation::GetModuleExeFolderPath() + L"/skin/Default";
        if (!CPeripheryPage::ApplySkin(m_skin)) {
            std::printf("the skin in %ls cannot be read\n", m_skin.c_str());
            return FALSE;
        }
        {
            CPeripheryPage page;
            if (!page.CreatePage()) {
                std::printf("could not save: the page was not created\n");
                return FALSE;
            }
            page.m_clock->Run();
            kit::PumpMessages(300);
            CRect line;
            page.m_tree.GetItemRect(page.m_member, &line, FALSE);
            kit::MouseMove(page.m_tree.GetSafeHwnd(), line.left + 60, line.CenterPoint().y);
            page.DropCalendar();
            kit::PumpMessages(1200);
            const bool saved = kit::SaveWindowPng(page.GetSafeHwnd(), m_png);
            const bool screen = kit::SaveScreenPng(m_screen);
            std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
            std::printf("%s %s\n", screen ? "saved" : "could not save", m_screen.c_str());
            m_exit = saved && screen ? 0 : 1;
        }
        return FALSE;
    }
    int ExitInstance() override
    {
        CSkinResourceManager::UnInitaliseVarnex();
        return m_exit;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_screen = argv[2];
    if (argc > 3)
        app.m_skin = QString::fromLocal8Bit(argv[3]).toStdWString();
    return AfxWinMain(argc, argv);
}
