// The message assistant: events that came while no window was open for them (a received
// short message, a failed send, a hidden call, a system notice, a group-message report) wait
// in a queue and are offered in a small topmost popup beside the taskbar. Repeated events for
// one target merge into one entry with a counter. The main window hears of every change of
// the count, and of every entry the user opens, through WM_MASSISTANT_NOTICE.
#pragma once

#include "MessageRecords.h"
#include "Singleton.h"
#include "mfc/afx.h"

#include "HyperLink.h"
#include "ImageReader.h"
#include "StaticEx.h"
#include "ButtonBase.h"
#include "win/image_cells.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// The main window's message for the assistant's notices (0xB6C): wParam 1 + (entries << 16)
// when the count changed; 0 with a new tagMAItemInfo in lParam to open an event; 3 with a new
// tagMAItemInfo holding an organisation and a contact id to show that contact.
constexpr UINT kMAssistantNotice = 0xB6C;

// One entry of the queue.
class CMADataBase {
public:
    virtual ~CMADataBase() = default;

    virtual UINT GetImage() const = 0;
    virtual int GetImageCount() const = 0;
    // A strip of GetImageCount() frames with one pixel between them.
    int GetImageWidth(int bitmapWidth) const { return int(vl::CellExtent(bitmapWidth, GetImageCount(), 1)); }
    virtual void LoadFromInfo(const tagMAItemInfo& info) = 0;
    virtual void SaveToInfo(tagMAItemInfo& info) const = 0;
    virtual void RefreshFromInfo(const tagMAItemInfo& info) = 0;
    virtual bool IsSameTarget(const tagMAItemInfo& info) const = 0;
    virtual void IncreaseCount() { ++m_nCount; }
    virtual void DecreaseCount() { --m_nCount; }
    virtual std::wstring GetTitle() const { return m_strTitle; }
    virtual std::wstring GetDetailText() const { return m_strText; }
    virtual std::wstring GetSourceName() const = 0;
    virtual std::wstring GetSourceNumber() const = 0;
    virtual std::wstring GetTimeText() const = 0;
    virtual bool CanShowContact() const = 0;
    // Fills the organisation and contact id of a contact request; false when there is none.
    virtual bool GetContactIds(LONG& orgId, LONG& contactId) const = 0;

    int m_nKind = 0;
    int m_nCount = 0;
    std::wstring m_strTitle;
    std::wstring m_strText;
    CRect m_rcList;
    // 2 while the pointer is over the entry.
    UINT m_nState = 0;
    bool m_bVisible = false;
    int m_nFrame = 0;
};

// A received short message (sub-type 1) or a failed send (2).
class CMASMessageData : public CMADataBase {
public:
    UINT GetImage() const override;
    int GetImageCount() const override { return 3; }
    void LoadFromInfo(const tagMAItemInfo& info) override;
    void SaveToInfo(tagMAItemInfo& info) const override;
    void RefreshFromInfo(const tagMAItemInfo& info) override;
    bool IsSameTarget(const tagMAItemInfo& info) const override;
    std::wstring GetTitle() const override;
    std::wstring GetDetailText() const override;
    std::wstring GetSourceName() const override { return m_info.strName; }
    std::wstring GetSourceNumber() const override { return m_info.strPhoneNumber; }
    std::wstring GetTimeText() const override;
    bool CanShowContact() const override { return true; }
    bool GetContactIds(LONG& orgId, LONG& contactId) const override;

private:
    void Copy(const tagMAItemInfo& info);
    tagMAItemInfo m_info;
};

// A call whose window is hidden.
class CMACallData : public CMADataBase {
public:
    UINT GetImage() const override;
    int GetImageCount() const override { return 4; }
    void LoadFromInfo(const tagMAItemInfo& info) override;
    void SaveToInfo(tagMAItemInfo& info) const override;
    // A merged call keeps the data of its first event.
    void RefreshFromInfo(const tagMAItemInfo&) override {}
    bool IsSameTarget(const tagMAItemInfo& info) const override;
    // One call is one entry however often it is reported.
    void IncreaseCount() override {}
    void DecreaseCount() override {}
    std::wstring GetTitle() const override;
    std::wstring GetSourceName() const override;
    std::wstring GetSourceNumber() const override;
    std::wstring GetTimeText() const override;
    bool CanShowContact() const override { return true; }
    bool GetContactIds(LONG& orgId, LONG& contactId) const override;

private:
    std::wstring FirstNumber() const;
    tagMAItemInfo m_info;
};

// A system notice: all of them merge into one entry.
class CMASystemData : public CMADataBase {
public:
    UINT GetImage() const override;
    int GetImageCount() const override { return 1; }
    void LoadFromInfo(const tagMAItemInfo&) override { m_nFrame = 0; }
    void SaveToInfo(tagMAItemInfo&) const override {}
    void RefreshFromInfo(const tagMAItemInfo&) override {}
    bool IsSameTarget(const tagMAItemInfo& info) const override { return info.nItemKind == m_nKind; }
    std::wstring GetSourceName() const override { return L""; }
    std::wstring GetSourceNumber() const override { return L""; }
    std::wstring GetTimeText() const override { return L""; }
    bool CanShowContact() const override { return false; }
    bool GetContactIds(LONG&, LONG&) const override { return false; }
};

// A group-message report; reports of one sub-type merge.
class CMAGroupReportData : public CMADataBase {
public:
    UINT GetImage() const override;
    int GetImageCount() const override { return 1; }
    void LoadFromInfo(const tagMAItemInfo& info) override;
    void SaveToInfo(tagMAItemInfo& info) const override;
    void RefreshFromInfo(const tagMAItemInfo& info) override;
    bool IsSameTarget(const tagMAItemInfo& info) const override;
    std::wstring GetTitle() const override { return L"多人短信状态报告"; }
    std::wstring GetDetailText() const override;
    std::wstring GetSourceName() const override { return m_info.strReportD; }
    std::wstring GetSourceNumber() const override { return L""; }
    std::wstring GetTimeText() const override;
    bool CanShowContact() const override { return false; }
    bool GetContactIds(LONG&, LONG&) const override { return false; }

private:
    void Copy(const tagMAItemInfo& info);
    tagMAItemInfo m_info;
};

// The assistant's controls and pictures.
enum : UINT {
    IDC_MA_CLOSE = 1900,
    IDC_MA_PICTURE = 1901,
    IDC_MA_TITLE = 1902,
    IDC_MA_TEXT = 1903,
    IDC_MA_IGNOREALL = 1904,
    IDC_MA_OPENALL = 1905,
    IDC_MA_PREV = 1906,
    IDC_MA_NEXT = 1907,
    IDC_MA_PAGE = 1908,
};
enum : UINT {
    IDB_MA_CLOSE = 316,
    IDB_MA_SMESSAGE = 317,
    IDB_MA_NEXT = 318,
    IDB_MA_PREV = 319,
    IDB_MA_CALL = 346,
    IDB_MA_GROUPREPORT = 372,
    IDB_MA_PICTURE = 1052,
    IDI_MA_TITLE = 128,
};

class CMAssistant : public CWnd, public CSingleton<CMAssistant> {
public:
    enum eView { eView_Detail = 0, eView_List = 1 };
    static constexpr int kPageSize = 5;
    static constexpr int kDetailWidth = 335, kDetailHeight = 120;
    static constexpr int kListWidth = 200, kRowHeight = 30;

    // Makes the popup hidden (topmost tool window, 335 x 120); true when the window exists.
    BOOL Create();
    void SetNotifyWindow(HWND notify) { m_hNotify = notify; }
    HWND GetNotifyWindow() const { return m_hNotify; }

    void AddItem(const tagMAItemInfo& info);
    void RemoveMatchingItems(const tagMAItemInfo& info);
    void OpenFirstItem();
    // Entries of short messages.
    int GetSMessageCount() const;
    void UpdateViewMode();

    // The queue, oldest first, as the records an open would post.
    std::vector<tagMAItemInfo> Items() const;
    int Count() const { return int(m_items.size()); }
    // Drops every entry without a notice (a new sign-in, tests).
    void Clear();

    // The popup's place beside the taskbar (an eTaskbarEdge), 5 pixels from the screen's
    // edges, for a popup of the size.
    static CRect PopupRect(CSize screen, int edge, const CRect& taskbar, CSize popup);
    // The screen and its work area the placement reads; tests give their own.
    using ScreenGeometry = std::function<void(CRect& screen, CRect& work)>;
    static void SetScreenGeometry(ScreenGeometry geometry);

    // What the window shows, for its owner's checks.
    eView View() const { return m_nView; }
    int Page() const { return m_nPage; }
    int PageCount() const { return m_nPageCount; }
    std::wstring PageText() const;
    bool IgnoreAllEnabled() const;
    const CMADataBase* Entry(int index) const;
    // Entries on the shown page, in drawing order.
    std::vector<const CMADataBase*> VisibleEntries() const;
    CHyperLink& TitleLink() { return m_linkTitle; }
    CHyperLink& TextLink() { return m_linkText; }
    // The window's title text as it is drawn.
    std::wstring TitleText() const;
    // The text drawn for an entry's row in the list ("[n]" apart).
    static std::wstring CountText(const CMADataBase& entry);

    // The user's actions, as their controls and clicks run them.
    void OpenAll();
    void IgnoreAll();
    void PreviousPage();
    void NextPage();
    void OpenEntryAt(CPoint client);
    void OpenFromText();
    void ShowContactOfFirst();

    ~CMAssistant() override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPopupClose(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    friend class CSingleton<CMAssistant>;
    CMAssistant() = default;
    using Entries = std::list<std::unique_ptr<CMADataBase>>;

    static std::unique_ptr<CMADataBase> MakeEntry(int kind);
    void OpenEntry(Entries::iterator it);
    void AfterAdd(const CMADataBase* added);
    void AfterRemove(bool removedVisible);
    void UpdatePaging();
    void PostCountNotice();
    void Post(WPARAM wParam, tagMAItemInfo* record);
    CSize PopupSize() const;
    void PlaceAndShow();
    void LayOut();
    void Paint(CDC& dc);
    void RepaintTitle();
    bool PointerInside() const;
    bool Visible() const;

    HWND m_hNotify = nullptr;
    eView m_nView = eView_Detail;
    Entries m_items;
    int m_nPageCount = 0;
    int m_nPage = 0;
    CRect m_rcLast;
    bool m_bTracking = false;

    CButtonEx m_btnClose;
    CImageCtrl m_picture;
    CHyperLink m_linkTitle;
    CHyperLink m_linkText;
    CHyperLink m_linkIgnoreAll;
    CHyperLink m_linkOpenAll;
    CButtonEx m_btnPrev;
    CButtonEx m_btnNext;
    CStaticEx m_stPage;
    CFont m_fontTitle;
    CFont m_fontBody;
    HICON m_hIcon = nullptr;
};

} // namespace shell
