// The controls gallery: a dialog from the program's resource table with each standard
// control of the window layer in its states (default, pressed, checked, indeterminate,
// disabled, focused, read-only, password, multi-line with wrapped lines and its bar, scroll
// bars, icons). It saves a PNG of the dialog and ends.
//
//   vlcontrols_gallery [out.png]   (examples/controls_gallery/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include "gallery_ids.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kShotTimer = 1;

// An information sign of our own: a blue disc with a white "i", transparent around it.
HICON MakeInfoIcon(int size)
{
    std::vector<uint32_t> px(size_t(size * size), 0);
    int stride = ((size + 15) / 16) * 2;
    std::vector<uint8_t> mask(size_t(stride * size), 0);
    double c = (size - 1) / 2.0, r = size / 2.0 - 0.5;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double dx = x - c, dy = y - c;
            bool inside = dx * dx + dy * dy <= r * r;
            bool dot = (dx * dx + (dy + size / 4.0) * (dy + size / 4.0)) <= (size / 14.0) * (size / 14.0);
            bool bar = std::abs(dx) <= size / 16.0 && dy >= -size / 8.0 && dy <= size / 3.2;
            if (!inside)
                mask[size_t(y * stride + x / 8)] |= uint8_t(0x80 >> (x % 8));
            else
                px[size_t(y * size + x)] = (dot || bar) ? 0xFFFFFFFF : 0xFF2868C8;
        }
    HBITMAP color = CreateBitmap(size, size, 1, 32, px.data());
    HBITMAP maskBmp = CreateBitmap(size, size, 1, 1, mask.data());
    ICONINFO ii;
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = maskBmp;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(color);
    DeleteObject(maskBmp);
    return icon;
}

class CGalleryDialog : public CDialog {
public:
    std::string m_png;
    bool m_saved = false;
    HICON m_icon = nullptr;

    ~CGalleryDialog() override
    {
        if (m_icon)
            DestroyIcon(m_icon);
    }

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
        // The first line breaks between Chinese characters where it stops fitting; the text
        // fits, so the bar shows disabled, without a thumb.
        SetDlgItemText(IDC_EDIT_MULTI, L"第一行很长，中文没有空格也在编辑框的边上换行\r\n"
                                       L"第二行 second line\r\n第三行 third line");
        for (int id : {IDC_HSCROLL, IDC_VSCROLL, IDC_HSCROLL_DISABLED}) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            si.nMin = 0;
            si.nMax = 99;
            si.nPage = 20;
            si.nPos = 35;
            ::SetScrollInfo(GetDlgItem(id)->GetSafeHwnd(), SB_CTL, &si, TRUE);
        }
        m_icon = MakeInfoIcon(16);
        SendDlgItemMessage(IDC_ICON_STATIC, STM_SETICON, reinterpret_cast<WPARAM>(m_icon));
        SendDlgItemMessage(IDC_ICON_BUTTON, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_icon));
        SendDlgItemMessage(IDC_ICON_BUTTON_DISABLED, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_icon));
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
