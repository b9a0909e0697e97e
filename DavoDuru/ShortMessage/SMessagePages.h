// The pages of a conversation window: the contact's card, the user's own card, the
// conversation page (live view and input box), the send bar and the history panel.
#pragma once

#include "SMessageResource.h"
#include "SMessageViews.h"

#include "DataBase_i.h"
#include "MessageRecords.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "ImageReader.h"
#include "ListCtrlEx.h"
#include "MenuEx.h"
#include "ModeButton.h"
#include "PromptEdit.h"
#include "SendEdit.h"
#include "ShowEidt.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <memory>
#include <string>
#include <vector>

#define WM_SMSDLG_HISTORY 0x69d
#define WM_SMSDLG_INPUT_LENGTH 0x6a4

namespace shell {
// The picture of a card: by organisation (0 = personal) and sex (0 man, 1 woman, other unknown).
UINT SMessageCardPicture(LONG orgId, INT sex);

// A borderless page whose Enter, Escape and Space never end it.
class CSMessagePageBase : public CDialog {
public:
    CSMessagePageBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
};

// The contact card: name, job, company and numbers; a menu picks the receiving number among
// the contact's mobiles.
class CSendShortMessagePage1 : public CSMessagePageBase {
public:
    CSendShortMessagePage1(CWnd* parent = nullptr) : CSMessagePageBase(IDD_SMS_CONTACTCARD, parent) {}
    void SetContact(tagLinkManInfo* contact) { m_pContact = contact; }
    tagLinkManInfo* Contact() const { return m_pContact; }
    const std::wstring& GetReceiveNumber() const { return m_strNumber; }
    void SetReceiveNumber(const std::wstring& number) { m_strNumber = number; }
    // The contact's mobiles with a number, in order.
    std::vector<std::wstring> MobileNumbers() const;
    // The menu's item k: that mobile becomes the receiving number.
    void ChooseNumber(int k);
    BOOL OnInitDialog() override;
    // Where the receiving number was last drawn, the width its text took there and the
    // font height it took.
    CRect NumberRect() const { return m_rcNumber; }
    int NumberTextWidth() const { return m_nNumberWidth; }
    int NumberFontHeight() const { return m_nNumberFont; }
    UINT PictureImage() const { return m_nPicture; }
    CImageCtrl& Picture() { return m_picture; }
    // The number menu last opened (null before the first).
    CMenuEx* NumberMenu() const { return m_pMenu.get(); }
    void OnNumberButton();

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    tagLinkManInfo* m_pContact = nullptr;
    std::wstring m_strNumber;
    CStaticEx m_number;
    CImageCtrl m_picture;
    std::unique_ptr<CMenuEx> m_pMenu;
    UINT m_nPicture = 0;
    CRect m_rcNumber;
    int m_nNumberWidth = 0;
    int m_nNumberFont = 0;
};

// The user's own card, with the balance warning for the own account.
class CSendShortMessagePage2 : public CSMessagePageBase {
public:
    CSendShortMessagePage2(CWnd* parent = nullptr) : CSMessagePageBase(IDD_SMS_OWNCARD, parent) {}
    void SetIdentity(LONG identity) { m_lIdentity = identity; }
    void SetBalance(double balance) { m_dBalance = balance; }
    double GetBalance() const { return m_dBalance; }
    BOOL OnInitDialog() override;
    // The user's detail in the current identity, as the card shows it.
    struct Detail {
        std::wstring name, position, company, mobile, office, home;
        INT sex = 2;
        LONG orgId = 0;
    };
    const Detail& UserDetail() const { return m_detail; }
    UINT PictureImage() const { return m_nPicture; }
    CImageCtrl& Picture() { return m_picture; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    LONG m_lIdentity = 0;
    double m_dBalance = 100.0;
    Detail m_detail;
    CImageCtrl m_picture;
    UINT m_nPicture = 0;
};

// The conversation page: live view, tool strip with the history button, input box.
class CSendShortMessagePage5 : public CSMessagePageBase {
public:
    CSendShortMessagePage5(CWnd* parent = nullptr) : CSMessagePageBase(IDD_SMS_TALKPAGE, parent), m_live(nullptr) {}
    void SetContact(tagLinkManInfo* contact) { m_pContact = contact; }
    void SetWindows(HWND window, HWND sendBar)
    {
        m_hWindow = window;
        m_hSendBar = sendBar;
    }
    void SetContactType(INT type) { m_nContactType = type; }
    CSendShortMessagePage4& Live() { return m_live; }
    CRichEditCtrl& Input() { return m_input; }
    CButtonEx& HistoryButton() { return m_history; }
    CButtonEx& ToolButton(int i) { return i == 0 ? m_tool1 : m_tool2; }
    // The old message box: never shown, never laid out; its place bounds the splitter.
    CShowEidt& OldBox() { return m_oldBox; }
    int InputHeight() const { return m_nInputHeight; }
    // The splitter: the strip's top 5 pixels (client coordinates).
    CRect SplitterBand() const;
    // Where the drag line is drawn while dragging (empty when none).
    CRect DragLine() const { return m_rcDragLine; }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    LRESULT OnBuildRecord(WPARAM, LPARAM timer);
    void OnHistoryButton();
    void OnInputChange();
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    // Whether a drag line at `y` keeps the splitter's bounds.
    bool SplitAllowed(int y) const;
    tagLinkManInfo* m_pContact = nullptr;
    HWND m_hWindow = nullptr;
    HWND m_hSendBar = nullptr;
    INT m_nContactType = 0;
    int m_nInputHeight = 120;
    bool m_bHistoryShown = false;
    bool m_bSplitting = false;
    int m_nSplitY = 0;
    bool m_bSplitInBounds = false;
    CRect m_rcDragLine {0, 0, 0, 0};
    CSendShortMessagePage4 m_live;
    CSendEdit m_input;
    CShowEidt m_oldBox;
    CStatic m_dragLine;
    CButtonEx m_history, m_tool1, m_tool2;
};

// The send bar: counter, signature, timed send, send and close, and the send-key menu.
class CSendShortMessagePage6 : public CSMessagePageBase {
public:
    CSendShortMessagePage6(CWnd* parent = nullptr) : CSMessagePageBase(IDD_SMS_SENDBAR, parent) {}
    void SetWindows(HWND page, HWND window)
    {
        m_hPage = page;
        m_hWindow = window;
    }
    bool Signature() const { return m_signature.m_hWnd && m_signature.GetCheck() == BST_CHECKED; }
    CButtonEx& SendButton() { return m_send; }
    CButtonEx& CloseButton() { return m_close; }
    CCheckBoxEx& SignatureBox() { return m_signature; }
    CCheckBoxEx& TimedBox() { return m_timed; }
    CDateTimeCtrl& Picker() { return m_picker; }
    const std::wstring& Counter() const { return m_strCounter; }
    CArrowButton& ModeButton() { return m_mode; }
    // The send-key menu last opened (null before the first).
    CMenuEx* ModeMenu() const { return m_pMenu.get(); }
    BOOL OnInitDialog() override;
    void OnMode();

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    LRESULT OnPressSend(WPARAM, LPARAM);
    LRESULT OnInputLength(WPARAM length, LPARAM);
    void OnSend();
    void OnClose();
    void OnTimed();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    HWND m_hPage = nullptr;
    HWND m_hWindow = nullptr;
    std::wstring m_strCounter;
    std::wstring m_strMoment; // the timed-send text handed to the page while it is sent
    CCheckBoxEx m_signature, m_timed;
    CButtonEx m_send, m_close;
    CArrowButton m_mode;
    CDateTimeCtrl m_picker;
    std::unique_ptr<CMenuEx> m_pMenu;
    bool m_bMessageMode = false; // the account's message mode as the menu showed it
};

// The history panel: search, date, paging and the history view.
class CSendShortMessagePage7 : public CSMessagePageBase {
public:
    CSendShortMessagePage7(CWnd* parent = nullptr) : CSMessagePageBase(IDD_SMS_HISTORYPANEL, parent), m_view(nullptr) {}
    void SetContact(tagLinkManInfo* contact) { m_pContact = contact; }
    void SetContactType(INT type) { m_nContactType = type; }
    void SetWindow(HWND window) { m_hWindow = window; }
    void SetNumber(const std::wstring& number) { m_strNumber = number; }
    void ResetCount() { m_nCount = 0; }
    CSendShortMessagePage8& View() { return m_view; }
    BOOL OnInitDialog() override;

    // The count of the conversation's records, then its last page.
    void LoadHistory();
    // mode 0 every record, 1 by date, 2 by content.
    void ShowLastPage(int mode, const std::wstring& min = {}, const std::wstring& max = {},
        const std::wstring& content = {});
    void LoadPage(int mode, const std::wstring& min = {}, const std::wstring& max = {},
        const std::wstring& content = {});
    void OneMore();
    void OneFewer();
    void GoTo(UINT link);
    void Search(const std::wstring& text);
    void ChooseDate(int year, int month, int day);
    // Enter in the page box.
    void EnterPage();

    int Count() const { return m_nCount; }
    int CurrentPage() const { return m_nPage; }
    CHyperLink& Link(UINT id)
    {
        return id == IDC_SMS_FIRST ? m_first : id == IDC_SMS_PREV ? m_prev : id == IDC_SMS_NEXT ? m_next : m_last;
    }
    bool LinkEnabled(UINT link) const;
    // Made and laid out but never shown: the "更多.." link and the list under the view.
    CHyperLink& MoreLink() { return m_more; }
    CListCtrlEx& List() { return m_list; }

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    void SetPageCount();
    void UpdateLinks();
    // A contact's records are looked up by its id, anyone else's by the number.
    bool ByContact() const
    {
        return m_nContactType == eContactType_Register || m_nContactType == eContactType_Normal ||
               m_nContactType == eContactType_Self;
    }
    tagLinkManInfo* m_pContact = nullptr;
    INT m_nContactType = 0;
    HWND m_hWindow = nullptr;
    std::wstring m_strNumber;
    std::wstring m_strLastSearch;
    int m_nCount = 0;
    int m_nPage = 0;
    CSendShortMessagePage8 m_view;
    CPromptEdit m_search;
    CEditEx m_pageBox;
    CManualModeButton m_searchButton;
    CHyperLink m_first, m_prev, m_next, m_last;
    CHyperLink m_more;
    CListCtrlEx m_list;
    CButtonExSp m_title;
    CStaticEx m_pageLabel, m_pagesLabel;
    CDateTimeCtrl m_date;
};

// An answer of the account's services, or `fallback` when they fail: a banner or a card
// line that cannot be had must not end the window.
template <class F, class T>
T SMessageAsk(F ask, T fallback)
{
    try {
        return ask();
    } catch (const _com_error&) {
        return fallback;
    }
}

// Frees the rows a database query filled into an array on the caller's stack.
void FreeSMessageRows(tagComSMessageArray& rows);

// The tip box of the conversation windows: modal, information style, 340 x 151.
void ShowSMessageTip(const std::wstring& text);

// An image button of the short-message windows: three states of `image`, no text, the key
// colour showing `under`, a tip when `tip` is given; above its siblings.
void CreateSMessageImageButton(CButtonEx& button, CWnd* parent, UINT id, UINT image, COLORREF under,
    const wchar_t* tip);
// A push button with its text on the skin's button face, and a check box of the skin.
void CreateSMessageButton(CButtonEx& button, CWnd* parent, const wchar_t* text, UINT id, const CRect& rect);
void CreateSMessageCheck(CCheckBoxEx& box, CWnd* parent, const wchar_t* text, UINT id, const CRect& rect);
// One item of a short-message window's popup menu.
struct SMessageMenuItem {
    UINT id = 0;
    std::wstring text;
    bool checked = false;
};
// The send-key menu's items: Enter sends (send-key mode 0), Ctrl+Enter sends (mode 1), and
// the message mode, each ticked as the account has it.
std::vector<SMessageMenuItem> SMessageSendKeyItems(LONG mode, bool message);
// A popup of the skin's menu kind, `width` pixels wide, with `items` in order; `owner` gets the
// chosen item as WM_COMMAND. It drops down from `at` (screen) and takes the focus.
// Null when there is nothing to offer or the window cannot be made.
std::unique_ptr<CMenuEx> OpenSMessageMenu(HWND owner, const std::vector<SMessageMenuItem>& items, int width, CPoint at);
// Widths of the number menus (a number a row) and of the send-key menus (the key texts).
constexpr int kSMessageNumberMenuWidth = 110;
constexpr int kSMessageSendKeyMenuWidth = 170;
// The right column's toggle strip shows only while the pointer (a screen point) is over its
// place.
void ShowSMessageStripUnder(CImageCtrl& strip, CPoint screen);
// A link of the record panels ("|<", "<", ">", ">|", "更多..") on a ground of `under`; made
// hidden when `visible` is false.
void CreateSMessageLink(
    CHyperLink& link, CWnd* parent, const wchar_t* text, UINT id, COLORREF under, bool visible = true);

} // namespace shell
