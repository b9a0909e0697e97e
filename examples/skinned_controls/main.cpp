// The skinned controls gallery: a dialog whose template items are subclassed by the skin
// library's controls and dressed by the project's sample skin. The pointer rests on the
// dial button, the hold button's tip is shown, then the program saves a PNG of the dialog
// and one of the screen (with the tip) and ends.
//
//   vlskinned_controls [dialog.png] [screen.png] [skin folder]
//   (examples/skinned_controls/run-xvfb.sh runs it under Xvfb)

#include "gallery_dialog.h"

#include "kxhelp/SOperation.h"
#include "mfc/testkit/testkit.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;

class CGalleryRun : public CSkinnedGalleryDlg {
public:
    using CSkinnedGalleryDlg::CSkinnedGalleryDlg;
    std::string m_png, m_screen;
    bool m_saved = false;
    int m_step = 0;

protected:
    BOOL OnInitDialog() override
    {
        CSkinnedGalleryDlg::OnInitDialog();
        SetTimer(kScriptTimer, 300, nullptr);
        return TRUE;
    }
    void OnTimer(UINT_PTR)
    {
        switch (++m_step) {
        case 1: {
            CRect r;
            m_dial.GetClientRect(&r);
            vl::mfc::test::MouseMove(m_dial.GetSafeHwnd(), r.Width() / 2, r.Height() / 2);
            ShowHoldTip();
            return;
        }
        case 2:
            return;
        default:
            break;
        }
        KillTimer(kScriptTimer);
        m_saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        const bool screen = vl::mfc::test::SaveScreenPng(m_screen);
        std::printf("%s %s\n", m_saved ? "saved" : "could not save", m_png.c_str());
        std::printf("%s %s\n", screen ? "saved" : "could not save", m_screen.c_str());
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGalleryRun, CSkinnedGalleryDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlskinned-controls.png";
    std::string m_screen = "vlskinned-controls-screen.png";
    std::wstring m_skin;
    int m_exit = 1;

    BOOL InitInstance() override
    {
        if (m_skin.empty())
            m_skin = CSOperation::GetModuleExeFolderPath() + L"/skin/Default";
        if (!CSkinnedGalleryDlg::ApplySkin(m_skin)) {
            std::printf("the skin in %ls cannot be read\n", m_skin.c_str());
            return FALSE;
        }
        CGalleryRun dlg(m_skin);
        dlg.m_png = m_png;
        dlg.m_screen = m_screen;
        const INT_PTR r = dlg.DoModal();
        m_exit = (r == IDOK && dlg.m_saved) ? 0 : 1;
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
