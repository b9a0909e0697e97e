#include "ShellServices.h"

#include "ShellAccess.h"
#include "ShellResource.h"

#include "ClientConfig.h"
#include "MessageRecords.h"
#include "WindowRegistries.h"


#include <mutex>

namespace shell {

namespace {

void Note(const wchar_t* what)
{
    LogWrite(std::wstring(L"stand-in: ") + what);
}

// A plain child window that marks where a panel of a library still to come will sit.
class CStandInPanel : public CWnd {
public:
    explicit CStandInPanel(std::wstring caption) : m_caption(std::move(caption)) {}
    BOOL Make(CWnd* parent, UINT id, bool visible)
    {
        static const CString cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
        return CreateEx(0, cls, m_caption.c_str(), style, CRect(0, 0, 10, 10), parent, id);
    }

protected:
    void PostNcDestroy() override { delete this; }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(244, 246, 250));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(107, 114, 128));
        dc.SelectStockObject(DEFAULT_GUI_FONT);
        dc.DrawText(m_caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::wstring m_caption;
};

BEGIN_MESSAGE_MAP(CStandInPanel, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

// A small top-level window naming what would open in its place; it deletes itself when closed.
class CStandInWindow : public CWnd {
public:
    static void Show(const std::wstring& what)
    {
        Note(what.c_str());
        auto* w = new CStandInWindow(what);
        static const CString cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
        CRect r(0, 0, 320, 110);
        if (!w->CreateEx(WS_EX_TOOLWINDOW, cls, L"Velmor", WS_POPUP | WS_CAPTION | WS_SYSMENU, r, nullptr, 0)) {
            delete w;
            return;
        }
        w->CenterWindow();
        w->ShowWindow(SW_SHOW);
    }

protected:
    explicit CStandInWindow(std::wstring what) : m_text(L"此处将打开：" + std::move(what)) {}
    void PostNcDestroy() override { delete this; }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(244, 246, 250));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(55, 65, 81));
        dc.SelectStockObject(DEFAULT_GUI_FONT);
        r.DeflateRect(10, 10);
        dc.DrawText(m_text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::wstring m_text;
};

BEGIN_MESSAGE_MAP(CStandInWindow, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

// The memo windows' threads are the contacts window's; until it comes none start.
class StandInMemoThreads : public IMemoThreadStarter {
public:
    CWinThread* StartAddMemo(int, HWND, std::unique_ptr<tagAddMemoRequest>) override
    {
        CStandInWindow::Show(L"新建备忘录");
        return nullptr;
    }
    CWinThread* StartMemoBrowser(int, HWND, std::unique_ptr<tagMemorandumInfo>) override
    {
        CStandInWindow::Show(L"备忘录浏览");
        return nullptr;
    }
};

class StandInContacts : public IContactsWindow {
public:
    CWnd* CreateMiddlePanel(CWnd* parent, UINT id) override
    {
        Note(L"contacts window's middle panel");
        auto* panel = new CStandInPanel(L"联系人");
        if (!panel->Make(parent, id, false)) {
            delete panel;
            return nullptr;
        }
        return panel;
    }
    CWnd* CreateSearchPanel(CWnd* parent, UINT id) override
    {
        Note(L"contacts search bar");
        auto* panel = new CStandInPanel(L"搜索联系人");
        if (!panel->Make(parent, id, true)) {
            delete panel;
            return nullptr;
        }
        return panel;
    }
    bool IsImExportRunning() override { return false; }
    bool IsGroupEditMode() override { return false; }
    void HideSearchDropDownIfMouseOutside() override {}
    bool CreateHoverCard(CWnd*) override
    {
        Note(L"hover card created");
        return true;
    }
    void HideHoverCard() override {}
    void ShowOwnCard(int) override { Note(L"hover card shows the user's own card"); }
    void CloseAllAMLinkManWindows() override { Note(L"CloseAllAMLinkManWindows closes nothing"); }
    void CloseAllLMDetailWindows() override { Note(L"CloseAllLMDetailWindows closes nothing"); }
    IMemoThreadStarter* MemoThreads() override { return &m_memos; }
    void OpenCallHistory(WPARAM) override { CStandInWindow::Show(L"通话历史"); }
    void CloseAllCallHistory() override { Note(L"CCallHistoryManager::CloseAll closes nothing"); }
    void OpenLMDetailWindow(IContact*) override { CStandInWindow::Show(L"联系人详细资料"); }

private:
    StandInMemoThreads m_memos;
};

class StandInMessages : public IShortMessages {
public:
    bool CreateAssistant(HWND) override
    {
        Note(L"message assistant");
        return false;
    }
    bool IsAssistantVisible() override { return false; }
    int QueuedItemCount() override { return 0; }
    void OpenFirstItem() override {}
    void UpdateAssistantView() override {}
    void ClearSMessageConversationList() override { Note(L"ClearSMessageConversationList closes nothing"); }
    void ClearMoreSMessageThreadList() override { Note(L"ClearMoreSMessageThreadList closes nothing"); }
    int BufferedGroupMessageCount() override { return 0; }
    void FlushGroupMessages(int) override {}
    bool IsGroupWindowOpen() override { return false; }
    bool IsGroupWindowWorking() override { return false; }
    void OpenGroupWindow(LONGLONG) override { CStandInWindow::Show(L"多人短信"); }
    bool FirstItem(tagMAItemInfo&) override { return false; }
    void OpenSMessageItem(const tagMAItemInfo&) override { CStandInWindow::Show(L"短信"); }
};

class StandInParts : public IShellParts {
public:
    ~StandInParts() override
    {
        if (m_installerLock)
            CloseHandle(m_installerLock);
    }
    bool CreateAnnouncementWindow() override
    {
        Note(L"announcement controller window");
        return true;
    }
    void CloseAllAnswerPhoneWizards() override { Note(L"CloseAllAnswerPhoneWizards closes nothing"); }
    HANDLE InstallerLock() override
    {
        if (!m_installerLock)
            m_installerLock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return m_installerLock;
    }

private:
    HANDLE m_installerLock = nullptr;
};

class StandInWindows : public IShellWindows {
public:
    void StartSettings(int page, LONGLONG) override
    {
        CStandInWindow::Show(L"设置（第 " + std::to_wstring(page) + L" 页）");
    }
    void OpenAnswerPhoneWizard(int kind, HWND, const tagPhoneInfoNode*) override
    {
        CStandInWindow::Show(kind == 1 ? L"新增接听话机向导" : L"修改接听话机向导");
    }
    CSetPhoneMenu* FloatAnswerPhoneMenu() override { return nullptr; }
    void CloseFloat() override { Note(L"floating window closes nothing"); }
    void DestroyFloat() override { Note(L"floating window: nothing to destroy"); }
    bool LaunchUtility(const tagUtilityDetail& utility) override
    {
        Note((L"utility installer: " + utility.strProductName + L" is not installed").c_str());
        return false;
    }
    void OpenUtilityInstaller(const tagUtilityDetail& utility) override
    {
        CStandInWindow::Show(L"工具安装：" + utility.strProductName);
    }
    void CancelDownloadTasks() override { Note(L"background downloads: no task to cancel"); }
    void EndCaptureProgram() override { Note(L"capture controller: no word-capture program to end"); }
    void DisableCaptions() override { Note(L"capture controller: captions off"); }
};

std::mutex g_lock;

template <class I, class StandIn>
struct Slot {
    std::shared_ptr<I> service;
    I& Get()
    {
        std::lock_guard lock(g_lock);
        if (!service)
            service = std::make_shared<StandIn>();
        return *service;
    }
    void Set(std::shared_ptr<I> s)
    {
        std::lock_guard lock(g_lock);
        service = std::move(s);
    }
};

Slot<IContactsWindow, StandInContacts>& Contacts()
{
    static auto* slot = new Slot<IContactsWindow, StandInContacts>();
    return *slot;
}
Slot<IShortMessages, StandInMessages>& Messages()
{
    static auto* slot = new Slot<IShortMessages, StandInMessages>();
    return *slot;
}
Slot<IShellParts, StandInParts>& Parts()
{
    static auto* slot = new Slot<IShellParts, StandInParts>();
    return *slot;
}

Slot<IShellWindows, StandInWindows>& Windows()
{
    static auto* slot = new Slot<IShellWindows, StandInWindows>();
    return *slot;
}

} // namespace

IShellWindows& ShellWindows()
{
    return Windows().Get();
}
void RegisterShellWindows(std::shared_ptr<IShellWindows> service)
{
    Windows().Set(std::move(service));
}

IContactsWindow& ContactsWindow()
{
    return Contacts().Get();
}
IShortMessages& ShortMessages()
{
    return Messages().Get();
}
IShellParts& ShellParts()
{
    return Parts().Get();
}
void RegisterContactsWindow(std::shared_ptr<IContactsWindow> service)
{
    Contacts().Set(std::move(service));
}
void RegisterShortMessages(std::shared_ptr<IShortMessages> service)
{
    Messages().Set(std::move(service));
}
void RegisterShellParts(std::shared_ptr<IShellParts> service)
{
    Parts().Set(std::move(service));
}

} // namespace shell
