// The controls gallery: a dialog from the program's resource table with each standard
// control of the window layer in its states (default, pressed, checked, indeterminate,
// disabled, focused, read-only, password, multi-line, scroll bars). It saves a PNG of the
// dialog and ends.
//
//   vlcontrols_gallery [out.png]   (examples/controls_gallery/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include "gallery_ids.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kShotTimer = 1;

class CGalleryDialog : public CDialog {
public:
    std::string m_png;
    bool m_saved = false;

    CGalleryDialog() : CDialog(IDD_GALLERY) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SendDlgItemMessage(IDC_PUSH_PRESSED, BM_SETSTATE, TRUE);
        CheckDlgButton(IDC_CHECK_ON, BST_CHECKED);
        CheckDlgButton(IDC_CHECK_MIXED, BST_INDETERMINATE);
        CheckDlgButton(IDC_CHECK_PUSHLIKE, BST_CHECKED);
        CheckRadioButton(IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
        SetDlgItemText(IDC_EDIT, L"可编辑的文字 editable");
        SetDlgItemText(IDC_EDIT_PASSWORD, L"secret");
        SetDlgItemText(IDC_EDIT_READONLY, L"只读 read-only");
        SetDlgItemText(IDC_EDIT_DISABLED, L"禁用 disabled");
        SetDlgItemText(IDC_EDIT_MULTI, L"第一行 first line\r\n第二行 second line\r\n第三行 third line");
        for (int id : {IDC_HSCROLL, IDC_VSCROLL, IDC_HSCROLL_DISABLED}) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            si.nMin = 0;
            si.nMax = 99;
            si.nPage = 20;
            si.nPos = 35;
            ::SetScrollInfo(GetDlgItem(id)->GetSafeHwnd(), SB_CTL, &si, TRUE);
        }
        SetScrollRange(GetDlgItem(IDC_EDIT_MULTI)->GetSafeHwnd(), SB_VERT, 0, 10, TRUE);
        // The focus on the editable edit, its text selected.
        GotoDlgCtrl(GetDlgItem(IDC_EDIT));
        SetTimer(kShotTimer, 600, nullptr);
        return FALSE;
    }
    void OnTimer(UINT_PTR)
    {
        KillTimer(kShotTimer);
        m_saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        std::printf("%s: %s\n", m_saved ? "saved" : "FAILED to save", m_png.c_str());
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGalleryDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlcontrols-gallery.png";
    int m_exit = 1;

    BOOL InitInstance() override
    {
        CGalleryDialog dlg;
        dlg.m_png = m_png;
        INT_PTR r = dlg.DoModal();
        std::printf("the gallery returned %d\n", int(r));
        m_exit = (r == IDOK && dlg.m_saved) ? 0 : 1;
        return FALSE;
    }
    int ExitInstance() override { return m_exit; }
};

} // namespace

int main(int argc, char** argv)
{
    CGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    return AfxWinMain(argc, argv);
}
