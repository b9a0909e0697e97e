// The announcements the service pushes: the controller takes the next stored announcement
// that has not been shown, shows it in a fading popup near the taskbar, marks it displayed
// and, when the popup ends, looks for the next one a second later.
#pragma once

#include "mfc/afx.h"

#include "DataBase_i.h"
#include "MessageWndBase.h"

#include <list>
#include <memory>
#include <string>

namespace shell {

struct tagAnnouncementInfo {
    int nKind = 1;
    int nReserved = 0;
    wchar_t TId[32] {};
    wchar_t TCaption[32] {};
    wchar_t TOrgName[512] {};
    wchar_t TContent[1024] {};
    wchar_t TWebUrl[1024] {};
    wchar_t TCreateTime[64] {};
};

// Only web pages open from an announcement: an http or https address.
bool IsWebAddress(const std::wstring& url);

// The screen edge the taskbar sits on, which the popups beside it follow; bottom also stands
// for a screen without a taskbar.
enum eTaskbarEdge { eTaskbar_Top = 0, eTaskbar_Left = 1, eTaskbar_Right = 2, eTaskbar_Bottom = 3 };

class CSystemAnnouncementWnd : public CIMessageWndBase {
public:
    static constexpr UINT kViewCommand = 1900;

    int SetContent(const void* record) override;
    std::wstring GetCaption() override;
    std::wstring GetTitle() override;
    std::wstring GetBody() override;
    CVLLogicButton& ViewButton() { return m_btnView; }
    void OnView();

protected:
    void DrawButtons(CDC* dc) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CVLLogicButton m_btnView;
    tagAnnouncementInfo m_info;
};

// Where the stored announcements come from; tests replace it.
class IAnnouncementStore {
public:
    virtual ~IAnnouncementStore() = default;
    // The next new announcement of the signed-in user; false when there is none.
    virtual bool Next(tagSystemIMessageDetail& record);
    virtual void MarkDisplayed(int64_t messageId);
};

class CInstantMsgController : public CWnd {
public:
    static CInstantMsgController* GetInstance();
    static constexpr UINT_PTR kTimerNext = 1;

    bool CreateControllerWindow();
    // Null restores the database's own.
    void SetStore(IAnnouncementStore* store) { m_pStore = store; }
    // The service layer's triggers: the next announcement a second from now.
    void RestartTimer();
    void ShowNextAnnouncement();
    int OpenPopupCount() const { return int(m_popups.size()); }
    CSystemAnnouncementWnd* FirstPopup() { return m_popups.empty() ? nullptr : m_popups.front().get(); }
    void ClosePopups();

    // The popup's rectangle, 260 x 170, beside the taskbar (an eTaskbarEdge) on a screen of
    // the size.
    static CRect GetPopupRect(CSize screen, int edge, const CRect& taskbar);
    // The taskbar's edge and rectangle from the screen and its work area.
    static int GetTaskbarPosition(const CRect& screen, const CRect& work, CRect& taskbar);

protected:
    void OnTimer(UINT_PTR id);
    LRESULT OnPopupClosed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CInstantMsgController() = default;
    bool ShowAnnouncement(const tagAnnouncementInfo& info);

    std::list<std::unique_ptr<CSystemAnnouncementWnd>> m_popups;
    int m_nPopupCounter = 0;
    IAnnouncementStore* m_pStore = nullptr;
};

} // namespace shell
