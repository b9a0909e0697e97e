// The multi-party call page's base: six member cards in two rows of three, a tool row
// (calendar, memorandum, record), the action log, and on the right an information panel with a
// personal / enterprise contact-tree tab, a hint button under the trees and a thin bar that
// hides or shows the panel. It sorts the two trees. It handles no calls: the call window's
// page derives from it, fills trees and cards, and calls the handlers here from its own.
//
// The tree comparisons are plain functions over tree records (namespace mcpage), usable
// without a window; the page's static callbacks are those functions.
#pragma once

#include "ButtonSEx.h"
#include "ContactTrees.h"
#include "ImageReader.h"
#include "MultiCallItemCtrl.h"
#include "MultiCallRichEdit.h"
#include "MultiCallTabCtrl.h"
#include "Plain.h"
#include "PromptEdit.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"
#include "mfc/dialog.h"

// The page -> its parent (posted): wParam -199 when the information panel has just been
// hidden, 199 when it has just been shown; lParam 0. The parent narrows or widens by that.
constexpr UINT WM_MCPAGE_INFOPAGE = 0x46A;

// The page's children.
enum : UINT {
    IDC_MCPAGE_ACTIONLOG = 212,
    IDC_MCPAGE_RECORD = 213,
    IDC_MCPAGE_CALENDAR = 214,
    IDC_MCPAGE_TREEHINT = 218,
    IDC_MCPAGE_LMTAB = 219,
    IDC_MCPAGE_INFOBAR = 220,
    IDC_MCPAGE_PERSONALTREE = 221,
    IDC_MCPAGE_ENTERPRISETREE = 222,
    IDC_MCPAGE_MEMORANDUM = 227,
    IDC_MCPAGE_CARD0 = 2000, // cards 2000 to 2005
};

// The page's pictures (this library's).
enum : UINT {
    IDB_MCPAGE_TREEHINT = 1036,
    IDB_MCPAGE_INFOSHOW = 1041, // the bar while the panel is hidden
    IDB_MCPAGE_INFOHIDE = 1042, // the bar while the panel is shown
    IDB_MCPAGE_MEMORANDUM = 1074,
    IDB_MCPAGE_RECORD = 1075,
    IDB_MCPAGE_CALENDAR = 1076,
    IDC_MCPAGE_HANDCURSOR = 1037,
};

namespace mcpage {

// The personal tree's order (negative: a first): members before groups; "我的好友" first and
// "陌生人" last among groups, else by order; members by their names' GBK bytes, with names
// in Latin letters or Chinese before names led by digits or signs.
VL_EXPORT int ComparePersonal(const tagTreeItemPMData& a, const tagTreeItemPMData& b);
// The enterprise tree's order: "未分配部门" last; members before groups; members whose part
// is marked absent (status low byte 0) last; by order, then by the names' GBK bytes.
VL_EXPORT int CompareEnterprise(const tagTreeItemPMData& a, const tagTreeItemPMData& b);

} // namespace mcpage

class VL_EXPORT CMCTabPageCtrl : public CDialog {
    DECLARE_DYNAMIC(CMCTabPageCtrl)
public:
    static constexpr int kCardCount = 6;
    // How much the panel adds to the page's width.
    static constexpr int kInfoPageWidth = 199;

    CMCTabPageCtrl(UINT templateId, CWnd* parent);
    ~CMCTabPageCtrl() override;

    // Builds the page; the subclass calls it first from its own.
    BOOL OnInitDialog() override;
    // Escape never reaches the dialog; the panel bar shows under the mouse.
    BOOL PreTranslateMessage(MSG* msg) override;

    // The card whose window is `hwnd`, else null.
    CVLMultiCallItemCtrl* GetCallItemByWndHandle(HWND hwnd);
    void EnableMemorandumBtn(int enable);
    // Sorts the item's children and, below them, every group's; null does nothing.
    void MakePersonalSort(HTREEITEM item);
    void MakeEnterpriseSort(HTREEITEM item);
    // Tree callbacks over item records; a null argument (sort parameter included) gives 0.
    static int CALLBACK PersonalSortCompareFunc(LPARAM first, LPARAM second, LPARAM sortParam);
    static int CALLBACK EnterpriseSortCompareFunc(LPARAM first, LPARAM second, LPARAM sortParam);

    // The page's image list becomes `count` images cut from the bitmap, with the mask colour.
    BOOL LoadHeadList(UINT bitmapId, int count, COLORREF mask);
    // Image `index` of the list drawn into a new bitmap; the bitmap stays empty past the end.
    void GetListImage(CImageList& list, CBitmap& bitmap, int index);

    // Read-outs for the owner and its tests.
    int IsInfoPageHidden() const { return m_bHideInfoPage; }
    CVLMultiCallItemCtrl& GetCard(int i) { return m_MCItem[i]; }
    plexon::CMultiCallRichEdit& GetActionLog() { return m_ActionLog; }
    CImageList& GetHeadList() { return m_ImageList; }
    CRect GetTabRect() const { return m_rcTab; }
    UINT GetInfoBarBitmap() const { return m_nInfoBarBitmap; }

protected:
    // The panel bar's command: hides or shows the panel.
    void OnStHideInfoPage();
    // A click on the hint's small image lets the trees reach the bottom.
    void OnBnClickedBtnTreeHint();
    // The bar's picture for the panel's state.
    void OnSetArrowPosByPage();
    void Relayout();

    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

protected:
    void SortChildren(HTREEITEM item, CPMTree& tree, PFNTVCOMPARE compare);

    int m_bHideInfoPage = 0;
    CVLMultiCallItemCtrl m_MCItem[kCardCount]; // card 0 is the seat
    CImageList m_ImageList;
    plexon::CButtonSEx m_btnRecord;
    plexon::CButtonSEx m_btnCalendar;
    plexon::CButtonSEx m_btnMemorandum;
    plexon::CButtonSEx m_btnTreeHint;
    plexon::CMultiCallRichEdit m_ActionLog;
    plexon::Plain<CPromptEdit> m_editSearch;  // created by the subclass
    plexon::CButtonSEx m_btnSpare;  // created by the subclass
    CPMTree m_PersonalTree;
    CPMTree m_EnterpriseTree;
    CMulitCallLMTabCtrl m_LMTab;
    plexon::Plain<CImageCtrl> m_stHideInfo;
    CRect m_rcTab;
    UINT m_nInfoBarBitmap = IDB_MCPAGE_INFOHIDE;
    CFont m_fontLog;
};
