#include "ShellServices.h"
#include "ShellStandIns.h"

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

} // namespace

void ShowStandInWindow(const std::wstring& what)
{
    CStandInWindow::Show(what);
}

CWinThread* StandInMemoThreads::StartAddMemo(int, HWND, std::unique_ptr<tagAddMemoRequest>)
{
    CStandInWindow::Show(L"新建备忘录");
    return nullptr;
}
CWinThread* StandInMemoThreads::StartMemoBrowser(int, HWND, std::unique_ptr<tagMemorandumInfo>)
{
    CStandInWindow::Show(L"备忘录浏览");
    return nullptr;
}

CWnd* StandInContacts::CreateMiddlePanel(CWnd* parent, UINT id)
{
    Note(L"contacts window's middle panel");
    auto* panel = new CStandInPanel(L"联系人");
    if (!panel->Make(parent, id, false)) {
        delete panel;
        return nullptr;
    }
    return panel;
}
CWnd* StandInContacts::CreateSearchPanel(CWnd* parent, UINT id)
{
    Note(L"contacts search bar");
    auto* panel = new CStandInPanel(L"搜索联系人");
    if (!panel->Make(parent, id, true)) {
        delete panel;
        return nullptr;
    }
    return panel;
}
bool StandInContacts::CreateHoverCard(CWnd*)
{
    Note(L"hover card created");
    return true;
}
void StandInContacts::ShowOwnCard(int) { Note(L"hover card shows the user's own card"); }
void StandInContacts::CloseAllAMLinkManWindows() { Note(L"CloseAllAMLinkManWindows closes nothing"); }
void StandInContacts::CloseAllLMDetailWindows() { Note(L"CloseAllLMDetailWindows closes nothing"); }
void StandInContacts::OpenCallHistory(WPARAM) { CStandInWindow::Show(L"通话历史"); }
void StandInContacts::CloseAllCallHistory() { Note(L"CCallHistoryManager::CloseAll closes nothing"); }
void StandInContacts::OpenLMDetailWindow(IContact*) { CStandInWindow::Show(L"联系人详细资料"); }

bool StandInMessages::CreateAssistant(HWND)
{
    Note(L"message assistant");
    return false;
}
void StandInMessages::ClearSMessageConversationList() { Note(L"ClearSMessageConversationList closes nothing"); }
void StandInMessages::ClearMoreSMessageThreadList() { Note(L"ClearMoreSMessageThreadList closes nothing"); }
void StandInMessages::OpenGroupWindow(LONGLONG) { CStandInWindow::Show(L"多人短信"); }
void StandInMessages::OpenSMessageItem(const tagMAItemInfo&) { CStandInWindow::Show(L"短信"); }
void IShortMessages::OpenSMessageConversation(LONG, LONG, const std::wstring& number, int, LONGLONG, LONG)
{
    CStandInWindow::Show(L"短信 " + number);
}

namespace {

class StandInSettings : public ISettingsWindow {
public:
    void StartSettings(int page, LONGLONG) override
    {
        CStandInWindow::Show(L"设置（第 " + std::to_wstring(page) + L" 页）");
    }
};

class StandInWizards : public IAnswerPhoneWizards {
public:
    void OpenAnswerPhoneWizard(int kind, HWND, const tagPhoneInfoNode*) override
    {
        CStandInWindow::Show(kind == 1 ? L"新增接听话机向导" : L"修改接听话机向导");
    }
    void CloseAllAnswerPhoneWizards() override { Note(L"CloseAllAnswerPhoneWizards closes nothing"); }
};

class StandInFloat : public IFloatWindow {
public:
    CSetPhoneMenu* FloatAnswerPhoneMenu() override { return nullptr; }
    void CloseFloat() override { Note(L"floating window closes nothing"); }
    void DestroyFloat() override { Note(L"floating window: nothing to destroy"); }
    void EndCaptureProgram() override { Note(L"capture controller: no word-capture program to end"); }
    void DisableCaptions() override { Note(L"capture controller: captions off"); }
    bool CreateAnnouncementWindow() override
    {
        Note(L"announcement controller window");
        return true;
    }
};

class StandInUpdate : public IUpdateParts {
public:
    ~StandInUpdate() override
    {
        if (m_installerLock)
            CloseHandle(m_installerLock);
    }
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
    HANDLE InstallerLock() override
    {
        if (!m_installerLock)
            m_installerLock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return m_installerLock;
    }

private:
    HANDLE m_installerLock = nullptr;
};

std::mutex g_lock;

// One slot per service, made on first use and kept to process end (services may be asked
// for during static destruction): the registered service, or the stand-in made on demand.
template <class I, class StandIn>
struct Slot {
    std::shared_ptr<I> service;

    static Slot& Instance()
    {
        static auto* slot = new Slot();
        return *slot;
    }
    static I& Get()
    {
        Slot& slot = Instance();
        std::lock_guard lock(g_lock);
        if (!slot.service)
            slot.service = std::make_shared<StandIn>();
        return *slot.service;
    }
    static void Set(std::shared_ptr<I> s)
    {
        Slot& slot = Instance();
        std::lock_guard lock(g_lock);
        slot.service = std::move(s);
    }
};

using ContactsSlot = Slot<IContactsWindow, StandInContacts>;
using MessagesSlot = Slot<IShortMessages, StandInMessages>;
using SettingsSlot = Slot<ISettingsWindow, StandInSettings>;
using WizardsSlot = Slot<IAnswerPhoneWizards, StandInWizards>;
using FloatSlot = Slot<IFloatWindow, StandInFloat>;
using UpdateSlot = Slot<IUpdateParts, StandInUpdate>;

} // namespace

IContactsWindow& ContactsWindow()
{
    return ContactsSlot::Get();
}
IShortMessages& ShortMessages()
{
    return MessagesSlot::Get();
}
ISettingsWindow& SettingsWindow()
{
    return SettingsSlot::Get();
}
void RegisterSettingsWindow(std::shared_ptr<ISettingsWindow> service)
{
    SettingsSlot::Set(std::move(service));
}
IAnswerPhoneWizards& AnswerPhoneWizards()
{
    return WizardsSlot::Get();
}
void RegisterAnswerPhoneWizards(std::shared_ptr<IAnswerPhoneWizards> service)
{
    WizardsSlot::Set(std::move(service));
}
IFloatWindow& FloatWindow()
{
    return FloatSlot::Get();
}
void RegisterFloatWindow(std::shared_ptr<IFloatWindow> service)
{
    FloatSlot::Set(std::move(service));
}
IUpdateParts& UpdateParts()
{
    return UpdateSlot::Get();
}
void RegisterUpdateParts(std::shared_ptr<IUpdateParts> service)
{
    UpdateSlot::Set(std::move(service));
}
void RegisterContactsWindow(std::shared_ptr<IContactsWindow> service)
{
    ContactsSlot::Set(std::move(service));
}
void RegisterShortMessages(std::shared_ptr<IShortMessages> service)
{
    MessagesSlot::Set(std::move(service));
}
namespace {

std::mutex& EditorLock()
{
    static std::mutex lock;
    return lock;
}

EditLinkPhoneDialog& Editor()
{
    static auto* editor = new EditLinkPhoneDialog();
    return *editor;
}

} // namespace

void RegisterEditLinkPhoneDialog(EditLinkPhoneDialog dialog)
{
    std::lock_guard lock(EditorLock());
    Editor() = std::move(dialog);
}

INT_PTR RunEditLinkPhoneDialog(CWnd* parent, tagPhoneInfoNode* phone)
{
    EditLinkPhoneDialog editor;
    {
        std::lock_guard lock(EditorLock());
        editor = Editor();
    }
    if (!editor) {
        Note(L"number editor: the record stays as it is");
        return IDCANCEL;
    }
    return editor(parent, phone);
}

} // namespace shell
