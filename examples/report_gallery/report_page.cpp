/*
 * Creates one popup page and fills it with three report lists and a message conversation, all
 * holding fixed sample data. A theme has to be loaded through ApplySkin before Build, because the
 * fill steps call SkinControl on the controls they create. Build makes the window first, then the
 * brush and the caption font, then the captions, and last the four child controls, since each step
 * uses what the earlier ones made. The paint handlers share one surface colour with the captions,
 * so the text blends into the page.
 */
#include "report_page.h"

BEGIN_MESSAGE_MAP(CReportGalleryPage, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

constexpr int kTasksId = 101, kRowsId = 102, kSoundsId = 103;

} // namespace

bool CReportGalleryPage::ApplySkin(const std::wstring& skinFolder)
{
    // The skin engine is started before it is given a theme. A failed load is only reported
    // through the return value; the engine is not shut down here, so that stays with the caller.
    CSkinResourceManager::InitaliseVarnex();
    CString theme((skinFolder + L"/theme.xml").c_str());
    return CSkinResourceManager::SetApplicationTheme(theme, 0);
}

CReportGalleryPage::CReportGalleryPage() = default;

CReportGalleryPage::~CReportGalleryPage()
{
    // The brush is still null when Build was never called or could not create its window.
    if (m_surface)
        ::DeleteObject(m_surface);
}

// Returns FALSE when the page window itself cannot be created; in that case no brush, font or
// child control exists yet.
BOOL CReportGalleryPage::Build(int x, int y, const std::wstring& emoticons)
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    // WS_CLIPCHILDREN keeps the page's background fill from painting over the controls. A popup
    // without border or caption has a client area of the full 1120 x 620, so the right-hand
    // controls, ending at 1104, leave the same 16 pixel margin as the left side.
    if (!CreateEx(0, cls, L"报表列表", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, 1120, 620, nullptr, nullptr))
        return FALSE;
    // Made before the captions because OnCtlColor hands it out when they paint, and kept for the
    // page's whole life for the same reason.
    m_surface = ::CreateSolidBrush(kSurface);
    // The negative height asks for characters 13 pixels high, not a 13 pixel cell. The font is a
    // member because a static control goes on using the handle it was given.
    m_captionFont.CreateFont(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    const wchar_t* captions[] = {L"快速拨号任务（皮肤类型 9 的边框）", L"导入向导：无效的行", L"设置：声音",
                                 L"短消息会话（皮肤类型 11 的边框）"};
    // Each caption ends 4 pixels above its control: 28 and 32, 230 and 234, 438 and 442. Move them
    // together with the rectangles in the fill methods.
    const CRect places[] = {CRect(16, 10, 740, 28), CRect(16, 212, 740, 230), CRect(16, 420, 740, 438),
                            CRect(760, 10, 1104, 28)};
    for (int i = 0; i < 4; ++i) {
        m_captions[i].Create(captions[i], WS_CHILD | WS_VISIBLE, places[i], this);
        m_captions[i].SetFont(&m_captionFont);
    }
    FillTasks();
    FillRows();
    FillSounds();
    FillTalk(emoticons);
    return TRUE;
}

void CReportGalleryPage::FillTasks()
{
    // LVS_SHOWSELALWAYS keeps the row selected at the end of this method marked although the list
    // does not have the focus.
    m_tasks.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                   CRect(16, 32, 744, 200), this, kTasksId);
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_tasks);
    m_tasks.SetHeadBkgndColor(RGB(240, 240, 240));
    m_tasks.SetRowHeight(30);
    m_tasks.SetHeaderHeight(30);
    m_tasks.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_tasks.EnableToolTips(TRUE);
    const struct {
        const wchar_t* title;
        int width;
        int align;
    } columns[] = {{L"排名", 70, DT_CENTER}, {L"客户", 160, DT_LEFT}, {L"电话", 170, DT_LEFT},
                   {L"跟进事项", 230, DT_LEFT}, {L"状态", 90, DT_CENTER}};
    // The columns are inserted left-aligned and get their real alignment from SetColomnAlignMode,
    // which takes DT_ flags. The widths add up to 720, which fits the 728 pixel list without
    // sideways scrolling.
    for (int c = 0; c < 5; ++c) {
        m_tasks.InsertColumn(c, columns[c].title, LVCFMT_LEFT, columns[c].width);
        m_tasks.SetColomnAlignMode(c, columns[c].align);
    }
    const wchar_t* rows[][5] = {
        {L"1", L"北京远航科技有限公司", L"010-6588 2201", L"确认下周三的演示时间", L"待回电"},
        {L"2", L"上海东方物流", L"021-5090 1177", L"报价单已发，等待答复", L"进行中"},
        {L"3", L"广州华南贸易", L"020-8330 4512", L"合同条款第四条需修改", L"进行中"},
        {L"4", L"深圳前海数据中心", L"0755-2699 8800", L"安排上门安装", L"已完成"},
    };
    const COLORREF ranks[] = {RGB(255, 0, 0), RGB(255, 154, 0), RGB(204, 0, 255)};
    for (int r = 0; r < 4; ++r) {
        // The row must exist before its other cells can be set, so column 0 goes in with
        // InsertItem and the loop starts at column 1.
        m_tasks.InsertItem(r, rows[r][0]);
        for (int c = 1; c < 5; ++c)
            m_tasks.SetItemText(r, c, rows[r][c]);
        // There are three rank colours for four rows; the test keeps the last row from reading
        // past the array.
        if (r < 3)
            m_tasks.SetTextColor(r, 0, ranks[r]);
    }
    m_tasks.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
}

void CReportGalleryPage::FillRows()
{
    m_rows.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT,
                  CRect(16, 234, 744, 406), this, kRowsId);
    m_rows.SetHeaderHeight(1.2f);
    m_rows.InsertColumn(0, L"导入", LVCFMT_CENTER, 70);
    m_rows.InsertColumn(1, L"姓名", LVCFMT_LEFT, 80);
    m_rows.InsertColumn(2, L"手机", LVCFMT_LEFT, 140);
    m_rows.InsertColumn(3, L"分组", LVCFMT_LEFT, 130);
    m_rows.InsertColumn(4, L"校验进度", LVCFMT_LEFT, 160);
    m_rows.InsertColumn(5, L"说明", LVCFMT_LEFT, 120);
    m_rows.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_rows.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_rows.EnableToolTips(TRUE);
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_rows);
    const wchar_t* rows[][3] = {
        {L"张伟", L"138 0013 8000", L"同事"},
        {L"李娜", L"1390 0139 00", L"客户"},
        {L"王芳", L"137 1234 5678", L"家人"},
        {L"刘洋", L"（空）", L"朋友"},
        {L"陈静", L"186 6666 0000", L"客户"},
    };
    const int percents[] = {100, 40, 75, 0, 10};
    for (int r = 0; r < 5; ++r) {
        // Column 0 gets no text because it carries the check box set further down.
        m_rows.InsertItem(r, L"");
        m_rows.SetItemText(r, 1, rows[r][0]);
        m_rows.SetItemText(r, 2, rows[r][1]);
        auto* groups = new CStringArray;
        for (const wchar_t* g : {L"同事", L"客户", L"家人", L"朋友"})
            groups->Add(g);
        // The index into the four groups above: row 3 selects 朋友, and row 4 goes back to 1, 客户.
        const int sel = r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 2 : r == 3 ? 3 : 1;
        m_rows.SetComboBox(r, 3, TRUE, groups, 4, sel);
        // Only a finished row has a label: row 0 is at 100 and shows 完成, while row 1 passes null
        // and then gets its 40 from UpdateProgress.
        m_rows.SetProgress(r, 4, TRUE, percents[r] == 100 ? L"完成" : nullptr);
        m_rows.UpdateProgress(r, 4, percents[r]);
        m_rows.SetCheckbox(r, 0, r == 1 ? 0 : 1);
        m_rows.SetEdit(r, 2);
    }
    // Row 1 is the faulty sample: 1390 0139 00 has 10 digits, one short of the 11 its tool tip
    // asks for.
    m_rows.SetItemText(1, 5, L"号码位数不对", RGB(200, 0, 0), 0xFFFFFFFFu);
    m_rows.SetItemToolTipText(1, 5, L"手机号码应为 11 位数字");
    m_rows.SetBold(1, 2, TRUE);
    m_rows.SetItemText(3, 5, L"缺少号码，已跳过");
    m_rows.SetEnabled(3, FALSE);
    m_rows.SetHeaderCheckedState(0, 1);
    m_rows.SetCurSel(4);
}

void CReportGalleryPage::FillSounds()
{
    m_sounds.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                    CRect(16, 442, 744, 604), this, kSoundsId);
    m_sounds.SetHeaderLock(TRUE);
    m_sounds.SetRowHeigt(26);
    m_sounds.InsertColumn(0, L"消息类型", LVCFMT_LEFT, 140);
    m_sounds.InsertColumn(1, L"试听", LVCFMT_CENTER, 70);
    m_sounds.InsertColumn(2, L"状态", LVCFMT_CENTER, 80);
    m_sounds.InsertColumn(3, L"声音文件", LVCFMT_LEFT, 420);
    m_sounds.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_sounds);
    const wchar_t* kinds[][3] = {{L"来电", L"开启", L"sound/ring.wav"},
                                 {L"短消息", L"开启", L"sound/message.wav"},
                                 {L"联系人上线", L"关闭", L"sound/online.wav"},
                                 {L"系统通知", L"开启", L"sound/system.wav"}};
    for (int r = 0; r < 4; ++r) {
        m_sounds.InsertItem(r, kinds[r][0]);
        // The second and third entries of kinds go to columns 2 and 3, because column 1 holds the
        // same play sign in each row. Each style call follows the call that gives its cell a
        // button.
        m_sounds.SetItemText(r, 1, L"▶");
        m_sounds.SetItemText(r, 2, kinds[r][1]);
        m_sounds.SetItemText(r, 3, kinds[r][2]);
        m_sounds.SetButton(r, 1, L"试听");
        m_sounds.SetItemButtonStyle(r, 1, 1, DT_CENTER, -1, -1);
        m_sounds.SetButton(r, 2, L"");
        m_sounds.SetItemButtonStyle(r, 2, 1, DT_CENTER, -1, -1);
        m_sounds.SetButtonEdit(r, 3, L"浏览");
        m_sounds.SetItemButtonStyle(r, 3, 1, DT_CENTER, -1, -1);
        m_sounds.SetButtonText(r, 3, L"…", SW_SHOW);
    }
}

void CReportGalleryPage::FillTalk(const std::wstring& emoticons)
{
    m_talk.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                  CRect(760, 32, 1104, 604), this, 104);
    CSkinResourceManager::SkinControl(eSRT_RichEditControl, &m_talk);
    // The folders are set before the first message, since the messages below contain emoticon
    // codes such as /:D. GIF and BMP pictures share one folder.
    m_talk.SetGifEmotionFileFolderPath(emoticons.c_str());
    m_talk.SetBmpEmotionFileFolderPath(emoticons.c_str());
    m_talk.SetSysTipInfoGifImage((emoticons + L"/systip.gif").c_str());
    m_talk.InsertText(0, nullptr, L"张伟", L"2026-12-14 09:58:02", L"早上好！明天的演示改到下午三点了/:D", FALSE);
    m_talk.InsertText(0, nullptr, L"我", L"2026-12-14 09:58:40", L"收到，我把报价单也带上/:)", TRUE);
    m_talk.InsertText(0, nullptr, L"张伟", L"2026-12-14 09:59:15", L"太好了/:P 客户那边很期待/:O", FALSE);
    m_talk.InsertSystemText(0, nullptr, L"对方已接收文件“报价单.xls”$对方正在输入……");
    m_talk.InsertText(0, nullptr, L"我", L"2026-12-14 10:00:03", L"那就下午见，路上小心/:(不要迟到哦", TRUE);
    m_talk.InsertMonitorText(1, nullptr, L"系统", L"2026-12-14 10:00:30", L"余额不足 10 元，请及时充值", FALSE);
}

BOOL CReportGalleryPage::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // Covers the whole client area, so TRUE can tell Windows that nothing is left to erase.
    dc->FillSolidRect(&rc, kSurface);
    return TRUE;
}

HBRUSH CReportGalleryPage::OnCtlColor(CDC* dc, CWnd*, UINT type)
{
    // The text background takes the brush's colour, otherwise the letters would stand in boxes of
    // another shade. Other control types get the brush but keep their own text colours.
    if (type == CTLCOLOR_STATIC) {
        dc->SetBkColor(kSurface);
        dc->SetTextColor(RGB(17, 24, 39));
    }
    return m_surface;
}
