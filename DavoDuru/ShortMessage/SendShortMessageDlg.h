// The window of one one-to-one conversation: the conversation page and send bar on the left,
// the cards, the history or nothing on the right; it sends, shows what the controller queues
// for it and keeps the balance answer.
#pragma once

#include "GroupSend.h"
#include "SMessageConversations.h"
#include "SMessagePages.h"
#include "SMessagePanels.h"
#include "SMessageSend.h"

#include "Balance.h"
#include "ButtonBase.h"
#include "ImageReader.h"
#include "MessageRouter.h"

#include <functional>
#include <string>
#include <vector>

#define WM_SMSDLG_SHOW_SENT 0x523

namespace shell {

class SendShortMessageDlg : public CDialog, public CRouterObserver {
public:
    SendShortMessageDlg(tagLinkManInfo* contact, const std::wstring& number, INT contactType, LONG identity,
        tagSMessageQueue* queue);
    ~SendShortMessageDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnRouterMsg(tagRouterMessage* msg) override;
    void OnOK() override {}
    void OnCancel() override { EndDialog(IDCANCEL); }

    // Told the window's handle once it exists, and null when it is about to go.
    void SetWindowHook(std::function<void(HWND)> hook) { m_windowHook = std::move(hook); }
    // A bare-number conversation (type 3) takes the contact the number belongs to: its
    // organisation and id go into the contact record, and the window, the conversation page
    // and the history panel take its type. Any other conversation stays as it is.
    void AdoptContactType(INT type, LONG orgId, LONG contactId);
    INT ContactType() const { return m_nContactType; }

    // Read-outs for the registry and tests.
    int PanelWidth() const { return m_panel.width; }
    bool HistoryFlag() const { return m_panel.history; }
    const tagSMSBalanceInfo& Balance() const { return m_balance; }
    tagSMSBalanceInfo& Balance() { return m_balance; }
    bool BannerClosed() const { return m_bBannerClosed; }
    // The right column's toggle strip, and the image it shows (collapsed or not).
    CImageCtrl& Toggle() { return m_toggle; }
    UINT ToggleImage() const { return m_nToggleImage; }
    // The reply banner's two image buttons: 0 the left (2124), 1 the close button (2126).
    CButtonEx& BannerButton(int i) { return i == 0 ? m_bannerInfo : m_bannerClose; }
    CSendShortMessagePage1& ContactCard() { return m_card; }
    CSendShortMessagePage2& OwnCard() { return m_own; }
    CSendShortMessagePage5& TalkPage() { return m_talk; }
    CSendShortMessagePage6& SendBar() { return m_bar; }
    CSendShortMessagePage7& HistoryPanel() { return m_history; }
    bool Sending() const { return m_sender.Sending(); }
    // The text of the reply banner for a strategy and number.
    static std::wstring BannerText(USHORT strategy, const std::wstring& mobile);

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnDestroy();
    void OnToggle();
    LRESULT OnSend(WPARAM, LPARAM record);
    LRESULT OnShowSent(WPARAM, LPARAM);
    LRESULT OnShowReceived(WPARAM, LPARAM);
    LRESULT OnSentNotice(WPARAM, LPARAM) { return 0; }
    LRESULT OnHistory(WPARAM, LPARAM show);
    LRESULT OnRecordDeleted(WPARAM, LPARAM);
    LRESULT OnBannerClose(WPARAM, LPARAM);
    void OnBannerCloseButton() { OnBannerClose(0, 0); }
    LRESULT OnBannerMore(WPARAM, LPARAM);
    LRESULT OnHotKey(WPARAM id, LPARAM);
    LRESULT OnAdopt(WPARAM typeAndOrg, LPARAM contactId);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    CSMessageSender::Hooks MakeSenderHooks();
    void Layout();
    void ApplyPanel(SMessagePanelState next, bool keepMaximised);
    void ShowQueued();
    bool MarkShownRead(size_t count);
    void PlaceBanner();
    void SetToggleImage(UINT image);

    tagLinkManInfo* m_pContact;
    std::wstring m_strNumber;
    INT m_nContactType;
    LONG m_lIdentity;
    tagSMessageQueue* m_pQueue;
    SMessagePanelState m_panel;
    int m_nLayoutFloor = 120;
    CRect m_rcMinClient;
    tagSMSBalanceInfo m_balance;
    bool m_bBannerClosed = false;
    CBalance m_banner;
    CButtonEx m_bannerInfo, m_bannerClose;
    CImageCtrl m_toggle;
    UINT m_nToggleImage = IDB_SMS_PANEL_HIDE;
    CSendShortMessagePage1 m_card;
    CSendShortMessagePage2 m_own;
    CSendShortMessagePage5 m_talk;
    CSendShortMessagePage6 m_bar;
    CSendShortMessagePage7 m_history;
    CSMessageSender m_sender;
    const tagSMessage* m_pInHand = nullptr;
    // Ids of messages shown and not yet marked read: marked in slices after the view has
    // painted them, all at once before the next read of unread rows and when the window goes.
    std::vector<std::wstring> m_toMark;
    size_t m_nMarked = 0;
    std::function<void(HWND)> m_windowHook;
};

} // namespace shell
