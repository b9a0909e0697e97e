// CSCallSessionListCtrl: the list of the talking window's other calls, one row per session:
// direction picture, area, name, detail (a status word or a running "mm:ss") and up to two
// small image buttons of three (answer, resume, hang up). Clicks on the buttons, right clicks
// and double clicks on rows reach the owner as WM_SESSIONLIST_NOTIFY. The rows, their ids,
// places, buttons, times and selection live in CSCallSessionRows, apart from the painting.
#pragma once

#include "BitmapEx.h"
#include "MultiCallItemCtrl.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <list>
#include <memory>
#include <mutex>
#include <vector>

// The library's own picture of that id, whatever other libraries hold under the same id (the
// resource chain would give the first one found); the chain's when the library has none.
VL_EXPORT BOOL PlexonLoadBitmap(CBitmapEx& bitmap, UINT id);

// The list -> its owner (posted): wParam (row id << 16) | code, lParam the row's owner data.
constexpr UINT WM_SESSIONLIST_NOTIFY = 0xB6C;

enum emSessionListCode : int {
    eSLAnswer = 0,
    eSLResume = 1,
    eSLHangUp = 2,
    eSLRightClick = 3,
    eSLDoubleClick = 4,
};

// A row's direction and action state as its owner hands them in; together they decide the
// buttons the row offers.
enum emSessionListDirect : int { eSLDirectOut = 0, eSLDirectIn = 1 };
enum emSessionListAction : int {
    eSLActionNew = 0,        // an incoming row offers answer and hang-up
    eSLActionHangUpOnly = 1,
    eSLActionHeld = 2,       // resume and hang-up
    eSLActionNoTools = 3,    // no button, the row's timer stops
};

// A row's state flags.
enum : UINT { eSLRowMade = 1, eSLRowHover = 2, eSLRowSelected = 4 };

// The three buttons of a row, in the order the list offers messages to them.
enum emSessionButton : int { eSLBtnAnswer = 0, eSLBtnHangUp = 1, eSLBtnResume = 2 };

struct tagSCallSessionItem {
    int nId = 0;
    CRect rcItem;
    UINT uState = eSLRowMade;
    int nAction = 0;
    int nDirect = 0;
    CRect rcImage;
    CString strArea;
    CRect rcArea;
    CString strName;
    CRect rcName;
    CString strDetail;
    CRect rcDetail;
    UINT uCmd[3] = {0, 0, 0};      // by emSessionButton
    CRect rcButton[3];             // where each offered button sits; empty when not offered
    bool bOffered[3] = {false, false, false};
    CString strTip[3];             // tips of the offered buttons
    bool bDetailShown = false;
    bool bToolsKept = false;       // a direction or action of no rule leaves the tools as they were
    void* pData = nullptr;
    UINT uSeconds = 0;
    BOOL bTimer = FALSE;
};

// The rows without a window: ids, places, buttons, running times and selection.
class VL_EXPORT CSCallSessionRows {
public:
    static constexpr UINT kFirstCommand = 1024;
    static constexpr UINT kLastCommand = 2048;
    static constexpr int kTop = 10, kRowHeight = 28, kRowStep = 29;

    static CString FormatTime(UINT seconds);

    void Reset();
    int Insert(int direct, const CString& area, const CString& name, const CString& detail, int action);
    bool Remove(int id);
    tagSCallSessionItem* Find(int id);
    // The row with a button of that command and which button it is; null when none.
    tagSCallSessionItem* FindByCommand(UINT cmd, int* button);
    // Places the rows in the client rectangle (rows from the first whose top is not above the
    // bottom are left as they were) and decides which buttons each row offers.
    void Layout(const CRect& client);
    int LastLaidOut() const { return m_nLast; }
    // The index of the row under the point among the laid-out rows; -1 for none.
    int HitRow(CPoint pt) const;
    // One second more for every row whose time runs; the ids of the rows changed.
    std::vector<int> Tick();
    int TimerRows() const;
    // Keyboard selection: the id selected afterwards, -1 without rows. `changed` gets the rows
    // whose flags changed.
    int SelectNext(std::vector<int>* changed = nullptr);
    int SelectPrevious(std::vector<int>* changed = nullptr);
    int Count() const { return int(m_rows.size()); }
    std::list<tagSCallSessionItem>& Rows() { return m_rows; }
    tagSCallSessionItem* At(int index);

private:
    int Select(bool next, std::vector<int>* changed);
    std::list<tagSCallSessionItem> m_rows;
    int m_nLast = -1;
    UINT m_nNextCmd = kFirstCommand;
    int m_nNextId = 0;
};

// A window-less button of a row, drawn by the list: the member card's button.
class VL_EXPORT CSCallSessionListButton : public CVLMultiCallItemButton {
public:
    // Three state images side by side with a one-pixel gap, from this library's picture.
    BOOL LoadOwnStateImages(UINT id);
};

class VL_EXPORT CSCallSessionListCtrl : public CWnd {
    DECLARE_DYNAMIC(CSCallSessionListCtrl)
public:
    CSCallSessionListCtrl();
    ~CSCallSessionListCtrl() override;

    BOOL CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context = nullptr);
    // Direction strip (1048) and the answer, hang-up and resume strips (1052, 1053, 1054).
    void LoadListCtrlBitmap(int directId, int answerId, int hangupId, int resumeId);
    void SetBkgndColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    void Reset();
    int InsertItem(int direct, CString area, CString name, CString detail, int action);
    BOOL RemoveItem(int id);
    BOOL SetItemData(int id, void* data);
    void* GetItemData(int id);
    int GetItemAllCount() const { return m_rows.Count(); }
    BOOL UpdateIOTypeByIndex(int id, int direct);
    BOOL UpdateAreaAndNameTipByIndex(int id, CString area, CString name);
    BOOL UpdateDetailTipByIndex(int id, CString detail);
    BOOL UpdateItemActionProcessByIndex(int id, int action);
    BOOL StartItemTimerByIndex(int id, UINT seconds);
    BOOL StopItemTimerByIndex(int id, UINT seconds);
    BOOL CheckItemNeedTimerFlag(int id);
    void RelayEvent(MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for the owner's tests.
    CSCallSessionRows& Model() { return m_rows; }
    CString GetDetailText(int id);
    bool TimerRunning() const { return m_bTimer; }
    // What timer 1 does on each tick.
    void OnTick();

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void ConfigureAllListRect();
    void DrawItem(CDC* dc, tagSCallSessionItem& row, const CRect& clip);
    void RepaintRow(int id);
    void RepaintRect(const CRect& rect);
    void SyncButtons(tagSCallSessionItem& row);
    void DropButtons(int id);
    void StopTimerIfIdle();
    void Notify(tagSCallSessionItem& row, int code);
    void SelectAt(CPoint point, bool right);
    CSCallSessionListButton* Buttons(int id);

    HWND m_hNotify = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    CSCallSessionRows m_rows;
    CBitmapEx m_bmpDirect;
    UINT m_uButtonImage[3] = {0, 0, 0};
    CFont m_font;
    COLORREF m_crDetail = RGB(119, 119, 119);
    CToolTipCtrl m_tip;
    std::recursive_mutex m_lock;
    bool m_bTimer = false;
    CBitmap m_bmpBuffer;
    CSize m_szBuffer;
    // The window-less buttons of each row, by row id.
    std::list<std::pair<int, std::unique_ptr<CSCallSessionListButton[]>>> m_buttons;
};
