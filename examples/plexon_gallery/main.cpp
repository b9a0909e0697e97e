// The call windows' control library on one window: the image-state buttons in each state,
// the push buttons (plain, split, disabled), the toggle and caption buttons, the labels with
// their backgrounds and arrows, the hover label, the radio buttons, the prompt edit, the plain
// static, the panel bar, the report list, the dial pad's number field, two balloon tips, the
// phone menu and a message box. It saves
// a PNG of the window and one of the screen (with the tips and the box) and ends.
//
//   plexon_gallery [window.png] [screen.png]
//   (examples/plexon_gallery/run-xvfb.sh runs it under Xvfb)

#include "BaseMsgBox.h"
#include "ButtonSEx.h"
#include "ImageButtons.h"
#include "ImageStateButton.h"
#include "PlexonDefs.h"
#include "ToolTipWnd.h"
#include "XStatic.h"

#include "CheckBoxEx.h"
#include "ImageReader.h"
#include "ListCtrlEx.h"
#include "PhoneMenus.h"
#include "Plain.h"
#include "PromptEdit.h"
#include "StaticExEx.h"
#include "TBkgndREdit.h"

#include "mfc/testkit/testkit.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace kit = vl::mfc::test;

// An image-state button that always shows one state.
class CStateShown : public plexon::CButtonBase {
public:
    explicit CStateShown(BTNSTATUS state) : m_shown(state) {}
    BTNSTATUS NeedCurrentState() override { return m_shown; }

private:
    BTNSTATUS m_shown;
};

// A box template of any size: the box keeps its own.
struct BoxTemplate {
    DLGTEMPLATE dlg{WS_POPUP, 0, 0, 0, 0, 150, 60};
    WORD menu = 0, cls = 0, title = 0;
};

HWND Child(HWND parent, LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, LPCWSTR text = L"")
{
    return ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication app(argc, argv);
    const std::string png = argc > 1 ? argv[1] : "plexon-gallery.png";
    const std::string screen = argc > 2 ? argv[2] : "plexon-gallery-screen.png";

    CWnd frame;
    frame.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)),
                   L"Plexon", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 600, 330, nullptr, nullptr);
    HWND f = frame.GetSafeHwnd();
    int id = 1000;

    // Row 1: the 19 x 19 image-state button in its four states, then with a caption and frame.
    std::vector<std::unique_ptr<CStateShown>> states;
    for (int s = 0; s < 4; ++s) {
        auto b = std::make_unique<CStateShown>(BTNSTATUS(s));
        b->SubclassWindow(Child(f, L"BUTTON", BS_PUSHBUTTON, 10 + s * 30, 10, 19, 19, ++id));
        b->SetBkgndImage(IDB_PX_SMALL_BUTTON, 4, 1);
        b->EnableDrawStretchBkgnd(FALSE);
        b->EnableToolTipEx(FALSE);
        states.push_back(std::move(b));
    }
    plexon::CButtonBase framed;
    framed.SubclassWindow(Child(f, L"BUTTON", BS_PUSHBUTTON, 130, 8, 70, 24, ++id, L"会议"));
    framed.SetBkgndImage(IDB_PX_SMALL_BUTTON, 4, 1);
    framed.SetBkgndColor(RGB(230, 240, 248));
    framed.SetDrawFrame(TRUE);
    framed.SetTextColor(RGB(43, 82, 113));

    // Row 2: push buttons: plain, split with its arrow, disabled, checked.
    plexon::CButtonSEx plain, split, disabled, check;
    plain.SubclassWindow(Child(f, L"BUTTON", BS_PUSHBUTTON, 10, 45, 80, 26, ++id, L"呼叫"));
    plain.SetBKColor(1, RGB(3, 128, 194), TRUE);
    plain.SetTXColor(1, RGB(255, 255, 255), TRUE);
    plain.SetRound(6);
    split.SubclassWindow(Child(f, L"BUTTON", BS_PUSHBUTTON, 100, 45, 100, 26, ++id, L"转接"));
    split.SetIcon(1029, 2, 1);
    split.SetSpecialMode(0);
    split.SetBKColor(1, RGB(217, 241, 251), TRUE);
    disabled.SubclassWindow(Child(f, L"BUTTON", BS_PUSHBUTTON | WS_DISABLED, 210, 45, 80, 26, ++id, L"挂断"));
    disabled.SetBKColor(1, RGB(240, 240, 240), TRUE);
    check.SubclassWindow(Child(f, L"BUTTON", BS_AUTOCHECKBOX, 300, 45, 80, 26, ++id, L"静音"));
    check.SetIcon(1027, 0, 1);
    check.SetCheck(1, TRUE);

    // Row 3: the toggle button's three images, the caption button normal and disabled.
    std::vector<std::unique_ptr<CButtonDown>> toggles;
    for (int i = 0; i < 3; ++i) {
        auto t = std::make_unique<CButtonDown>();
        t->SubclassWindow(Child(f, L"BUTTON", BS_OWNERDRAW, 10 + i * 30, 85, 23, 18, ++id));
        t->SetBkgndImage(1052 + i, 3, i, RGB(255, 0, 255));
        toggles.push_back(std::move(t));
    }
    CMyBtn ramp, rampOff;
    for (CMyBtn* b : {&ramp, &rampOff}) {
        const bool off = b == &rampOff;
        b->SubclassWindow(Child(f, L"BUTTON", BS_OWNERDRAW | (off ? WS_DISABLED : 0), off ? 210 : 110, 80, 90, 28,
                                ++id));
        b->SetFontInfo(14, FW_BOLD, RGB(255, 255, 255), RGB(255, 255, 0), RGB(11, 139, 206), 0, L"Tohoma");
        b->SetBtBeginColor(120, 200);
        b->SetBtFrameColor(RGB(14, 146, 204));
        b->SetTextOnButton(off ? L"不可用" : L"开始会议");
    }

    // Row 4: labels: solid, horizontal and vertical gradient, wrapped, raised print.
    CxStatic solid, horizontal, vertical, wrapped;
    solid.SubclassWindow(Child(f, L"STATIC", SS_LEFT, 10, 120, 110, 40, ++id, L"通话中 00:12:45"));
    solid.SetBkColor(RGB(255, 255, 255));
    solid.SetTextColor(RGB(43, 82, 113));
    horizontal.SubclassWindow(Child(f, L"STATIC", SS_CENTER | SS_CENTERIMAGE, 130, 120, 110, 40, ++id, L"横向渐变"));
    horizontal.SetBkColor(RGB(250, 205, 119), RGB(206, 139, 11), 1);
    vertical.SubclassWindow(Child(f, L"STATIC", SS_CENTER | SS_CENTERIMAGE, 250, 120, 110, 40, ++id, L"纵向渐变"));
    vertical.SetBkColor(RGB(212, 252, 252), RGB(11, 139, 206), 2);
    vertical.SetFont3D(TRUE, 1);
    wrapped.SubclassWindow(Child(f, L"STATIC", SS_LEFT, 370, 120, 110, 40, ++id));
    wrapped.SetBkColor(RGB(245, 245, 245));
    wrapped.SetWindowTextW(L"A long line wraps at its last blank\r\nand a pair ends a line");

    // Row 5: the arrows in their states, a dotted animation and the hover label.
    std::vector<std::unique_ptr<CxStatic>> arrows;
    const int arrowStates[] = {16, 32, 64, 80, 96};
    for (int i = 0; i < 5; ++i) {
        auto a = std::make_unique<CxStatic>();
        a->SubclassWindow(Child(f, L"STATIC", SS_LEFT, 10 + i * 26, 175, 20, 20, ++id));
        a->SetBkColor(RGB(255, 255, 255));
        a->m_crArrow = RGB(30, 30, 30);
        a->m_nArrowState = arrowStates[i];
        a->m_bDrawArrow = 1;
        arrows.push_back(std::move(a));
    }
    CxStatic dots;
    dots.SubclassWindow(Child(f, L"STATIC", SS_LEFT, 150, 175, 120, 20, ++id));
    dots.SetBkColor(RGB(255, 255, 255));
    dots.SetTimerSecond(100);
    dots.SetAutoText(L"正在呼叫", 3);
    plexon::CStaticEx hover;
    hover.SubclassWindow(Child(f, L"STATIC", SS_LEFT | SS_NOTIFY, 290, 172, 100, 26, ++id));
    hover.SetText(L"查看详情");

    // Row 6: the radio buttons (one chosen), the prompt edit, the plain static and the panel bar.
    plexon::Plain<CRadioBtnEx> off, busy;
    off.Create(L"关机", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, CRect(10, 212, 70, 232), &frame, ++id);
    busy.Create(L"占线", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(80, 212, 140, 232), &frame, ++id);
    for (CRadioBtnEx* r : {&off, &busy})
        r->SetBkgndImage(1058, 6, 1);
    busy.SetCheck(1);
    plexon::Plain<CPromptEdit> prompt;
    prompt.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(150, 210, 300, 232), &frame, ++id);
    prompt.SetPromptText(L"输入号码或姓名");
    CStaticExEx label;
    label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(310, 210, 450, 232), &frame, ++id);
    label.SetBkgndColor(RGB(230, 240, 248));
    label.SetTextColor(RGB(43, 82, 113));
    label.SetWindowTextEx(L"分机 8001 空闲");
    plexon::Plain<CImageCtrl> bar;
    bar.Create(L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(460, 200, 468, 240), &frame, ++id);
    bar.SetBkgndBitmap(1042);
    bar.SetTipText(L"隐藏");

    // Row 7: the report list with its header, and the dial pad's number field.
    plexon::Plain<CListCtrlEx> history;
    history.SubclassWindow(Child(f, L"SysListView32", LVS_REPORT | LVS_OWNERDRAWFIXED | WS_BORDER, 10, 244, 300, 78,
                                 ++id));
    history.SetRowHeight(20);
    history.SetHeadBkgndColor(RGB(240, 240, 240));
    history.SetFrameBorderColor(RGB(212, 208, 200));
    history.InsertColumn(0, L"时间", LVCFMT_LEFT, 120);
    history.InsertColumn(1, L"号码", LVCFMT_LEFT, 170);
    history.InsertItem(0, L"10:02");
    history.SetItemText(0, 1, L"02588880000");
    history.InsertItem(1, L"09:47");
    history.SetItemText(1, 1, L"13800138000");
    history.SetTextColor(1, 1, RGB(200, 0, 0));
    plexon::Plain<CTBkgndREdit> number;
    number.AttachCtrl(Child(f, RICHEDIT_CLASSW, 0, 320, 250, 270, 40, ++id));
    number.SetRichEditText(L"138 0013 8000");

    // Two balloon tips and a message box on the screen beside the window.
    CToolTipWnd ellipse, rounded;
    ellipse.Create(&frame, 0);
    ellipse.AddTool(&plain, L"请摘听...", RGB(255, 0, 0));
    ellipse.SetPosAndView(CRect(40, 420, 0, 0));
    rounded.SetWidth(120);
    rounded.Create(&frame, 1);
    rounded.AddTool(&split, L"转接给同事");
    rounded.SetPosAndView(CRect(180, 420, 0, 0));
    BoxTemplate tpl;
    CBaseMsgBox box(eMsgBoxWarning, 0, &frame);
    box.SetCaption(L"提示：对方已挂断，是否保存这次通话的备忘录？");
    box.SetCentreOnOwner(FALSE);
    box.CreateIndirect(&tpl.dlg, &frame);
    box.SetWindowPos(nullptr, 300, 380, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    box.ShowWindow(SW_SHOWNOACTIVATE);
    plexon::Plain<CModifyBindPhoneMenu> phones;
    phones.CreateMeun(f, f);
    phones.AppendMenuItem(L"13800138000", 32921, eMenuItemType_Item, 0, 0, 0, L"", -1, -1, -1, 0, -1, 0);
    phones.AppendMenuItem(L"&Office 8001", 32922, eMenuItemType_Item, 0, 0, 0, L"", -1, -1, -1, 0, -1, 0);
    phones.MoveToFitPosition1(30, 492);

    kit::PumpMessages(400);
    kit::MouseMove(hover.GetSafeHwnd(), 20, 10);
    kit::PumpMessages(300);
    const bool saved = kit::SaveWindowPng(f, png);
    const bool savedScreen = kit::SaveScreenPng(screen);
    std::printf("%s %s\n", saved ? "saved" : "could not save", png.c_str());
    std::printf("%s %s\n", savedScreen ? "saved" : "could not save", screen.c_str());
    dots.StopAutoText();
    box.DestroyWindow();
    phones.DestroyWindow();
    history.DestroyWindow();
    frame.DestroyWindow();
    return saved && savedScreen ? 0 : 1;
}
