// The contact gallery: every contact-view control of the skin library in a card window of its
// own, filled from fixtures and dressed by the project's sample skin. Once the cards are
// posed (the pointer on a row, so the row buttons show), each card is saved as a PNG in the
// output folder and the program ends.
//
//   vlcontact_gallery [output folder] [skin folder]
//   (examples/contact_gallery/run-xvfb.sh runs it under Xvfb)

#include "gallery_cards.h"

#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "kxhelp/SOperation.h"
#include "mfc/testkit/testkit.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns the two card tables into popup windows, one per card, and drives them with a timer.
// InitInstance loads the skin, lays the cards out in rows, builds them and hands their ownership
// to m_script, whose hidden window then ticks through posing, waiting and saving. The outcome is
// kept in m_allSaved, which starts as false and which ExitInstance turns into the exit code, so a
// start that fails early also ends with 1.
constexpr UINT_PTR kScriptTimer = 1;
constexpr COLORREF kPanel = RGB(243, 246, 250);
constexpr COLORREF kText = RGB(17, 24, 39);
constexpr int kMargin = 12, kTitleBand = 34;

// One card: a titled panel holding one control.
class CCardWnd : public CWnd {
public:
    // Keeps its own copy of the card, because the vector it comes from is a local of InitInstance
    // and is gone when the timer runs.
    explicit CCardWnd(const tagGalleryCard& card) : m_card(card) {}

    bool Build(int x, int y)
    {
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
        // Must match Size(), which the layout uses before the window exists. A control of 320 x
        // 170 gives a card of 344 x 216, with the control at (12, 34).
        const int w = m_card.width + 2 * kMargin, h = m_card.height + kTitleBand + kMargin;
        // WS_CLIPCHILDREN keeps the panel fill in OnPaint from drawing over the control.
        if (!CreateEx(0, cls, m_card.title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h, nullptr, nullptr))
            return false;
        m_font.CreateFont(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
        m_control = m_card.build(this, CRect(kMargin, kTitleBand, kMargin + m_card.width, kTitleBand + m_card.height));
        return m_control != nullptr;
    }
    void Pose()
    {
        if (m_card.pose && m_control)
            m_card.pose(m_control.get());
    }
    bool Save(const std::string& folder)
    {
        // Repaints the card and its control at once, so the picture does not depend on paint
        // messages still waiting in the queue.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::string path = folder + "/" + m_card.file;
        const bool saved = vl::mfc::test::SaveWindowPng(m_hWnd, path);
        std::printf("%s %s\n", saved ? "saved" : "could not save", path.c_str());
        return saved;
    }
    CSize Size() const { return CSize(m_card.width + 2 * kMargin, m_card.height + kTitleBand + kMargin); }

protected:
    // The object must outlive its window: the unique_ptr in m_cards frees it, so nothing may
    // delete it here.
    void PostNcDestroy() override {}
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kPanel);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kText);
        CFont* old = dc.SelectObject(&m_font);
        CRect title(kMargin, 0, client.right - kMargin, kTitleBand);
        dc.DrawText(m_card.title, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc.SelectObject(old);
    }
    DECLARE_MESSAGE_MAP()

private:
    tagGalleryCard m_card;
    CFont m_font;
    std::unique_ptr<CWnd> m_control;
};

BEGIN_MESSAGE_MAP(CCardWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// Builds the cards, poses them, saves them, ends.
class CScriptWnd : public CWnd {
public:
    std::string m_folder;
    std::vector<std::unique_ptr<CCardWnd>> m_cards;
    int m_step = 0;
    bool m_allSaved = false;

protected:
    void PostNcDestroy() override {}
    void OnTimer(UINT_PTR)
    {
        // With the 300 ms timer the cards are posed at about 300 ms, tick 2 only waits, and tick 3
        // at about 900 ms saves. The pause lets the controls react to the pointer and repaint.
        if (++m_step == 1) {
            for (auto& card : m_cards)
                card->Pose();
            return;
        }
        if (m_step < 3)
            return;
        KillTimer(kScriptTimer);
        m_allSaved = true;
        for (auto& card : m_cards)
            m_allSaved = card->Save(m_folder) && m_allSaved;
        for (auto& card : m_cards)
            card->DestroyWindow();
        PostQuitMessage(m_allSaved ? 0 : 1);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CContactGalleryApp : public CWinApp {
public:
    std::string m_folder = ".";
    std::wstring m_skin;
    CScriptWnd m_script;

    BOOL InitInstance() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CSkinResourceManager::InitaliseVarnex();
        if (m_skin.empty())
            m_skin = CSOperation::GetModuleExeFolderPath() + L"/skin/Default";
        CString theme((m_skin + L"/theme.xml").c_str());
        if (!CSkinResourceManager::SetApplicationTheme(theme, 0)) {
            std::printf("the skin in %ls cannot be read\n", m_skin.c_str());
            return FALSE;
        }
        QDir().mkpath(QString::fromStdString(m_folder));
        m_script.m_folder = m_folder;
        // Cards left to right, a new row when the screen is full.
        int x = 10, y = 10, rowHeight = 0;
        std::vector<tagGalleryCard> cards = ContactListCards();
        for (const tagGalleryCard& card : ContactEditCards())
            cards.push_back(card);
        for (const tagGalleryCard& card : cards) {
            auto wnd = std::make_unique<CCardWnd>(card);
            const CSize size = wnd->Size();
            // The test on x keeps a card wider than the screen from opening a new row when it is
            // already first in one. On a screen 1024 wide the first two cards take x from 10 to
            // 364 and then 778; the third is 474 wide and would reach 1252, so it goes to x 10, y
            // 316, below the tallest card so far (296) and a gap of 10.
            if (x + size.cx > ::GetSystemMetrics(SM_CXSCREEN) && x > 10) {
                x = 10;
                y += rowHeight + 10;
                rowHeight = 0;
            }
            if (!wnd->Build(x, y)) {
                std::printf("could not save %s: the control was not made\n", card.file);
                return FALSE;
            }
            x += size.cx + 10;
            rowHeight = std::max<int>(rowHeight, size.cy);
            // Only cards that were built get here. After a failure the earlier ones stay in
            // m_cards until ExitInstance clears them.
            m_script.m_cards.push_back(std::move(wnd));
        }
        LPCWSTR cls = AfxRegisterWndClass(0);
        // Made without WS_VISIBLE: this window only carries the timer, and it starts once the
        // cards are complete.
        if (!m_script.CreateEx(0, cls, L"script", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr))
            return FALSE;
        m_script.SetTimer(kScriptTimer, 300, nullptr);
        m_pMainWnd = &m_script;
        return TRUE;
    }
    int ExitInstance() override
    {
        // The controls go before the skin manager is shut down, and CoUninitialize comes after
        // both, in reverse of the start-up order.
        m_script.m_cards.clear();
        // The handle is null when start-up stopped before the script window was made.
        if (m_script.GetSafeHwnd())
            m_script.DestroyWindow();
        CSkinResourceManager::UnInitaliseVarnex();
        CPhoneHelper::Reset();
        CoUninitialize();
        CWinApp::ExitInstance();
        return m_script.m_allSaved ? 0 : 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CContactGalleryApp app;
    if (argc > 1)
        app.m_folder = argv[1];
    if (argc > 2)
        app.m_skin = QString::fromLocal8Bit(argv[2]).toStdWString();
    return AfxWinMain(argc, argv);
}
