// The telephone menus: rows with a detail icon and small buttons on the right.
// CSetPhoneMenu: the user's bound phones, 44-pixel rows with an answer-calls and a
// receive-messages check box (each a radio group across the rows), an edit and a delete
// button. CDOutPhoneMenu: the outgoing numbers, 22-pixel rows with a button on the hot row.
// CModifyBindPhoneMenu: bound phones with an edit and a delete button on the hot row.
#pragma once

#include "CheckBoxEx.h"
#include "MenuBase.h"

// Row state bits of CSetPhoneMenu.
constexpr DWORD kPhoneAnswers = 0x10;               // answers calls, receive-message box clear
constexpr DWORD kPhoneReceivesSms = 0x20;           // receives messages, does not answer
constexpr DWORD kPhoneAnswersAndReceives = 0x40;    // both
constexpr DWORD kPhoneAnswersNoSms = 0x80;          // answers, cannot receive messages
constexpr DWORD kPhoneNeitherNoSms = 0x100;         // does not answer, cannot receive messages

// A row of CModifyBindPhoneMenu and CSetPhoneMenu.
struct VL_EXPORT tagMenuItemPhone : tagMenuItemBase {
    int nDetailImage = -1;  // CSetPhoneMenu: the kind of phone (0 gets a receive-message box)
    CRect rcDetail;
    int nRightImage = 0;
    CRect rcRight;
    UINT nRightCommand = 0;
    int nDelImage = 0;
    CRect rcDel;
    UINT nDelCommand = 0;
};

// A row of CSetPhoneMenu: the boxes belong to the row.
struct VL_EXPORT tagMenuItemSetPhone : tagMenuItemPhone {
    ~tagMenuItemSetPhone() override;
    CCheckBoxEx* pAnswerBox = nullptr;
    CCheckBoxEx* pSmsBox = nullptr;
    CRect rcAnswerBox;
    CRect rcSmsBox;
    BOOL bSmsBoxEnabled = TRUE;
    // The boxes are made once, at the row's first drawing, whether or not that worked.
    BOOL bBoxesMade = FALSE;
};

// A row of CDOutPhoneMenu.
struct VL_EXPORT tagMenuItemOutPhone : tagMenuItemBase {
    int nDetailImage = -1;
    CRect rcDetail;
    int nRightImage = -1;
    CRect rcRight;
    UINT nRightCommand = 0;
};

// What the three telephone menus share: the detail and right-button strips, the hot row, the
// hand cursor over a row's button, separators drawn as a plain line and their own sub-menus.
// It carries no run-time class of its own: each menu's is based on CMenuBase.
class VL_EXPORT CPhoneMenuBase : public CMenuBase {
public:
    CPhoneMenuBase() = default;
    ~CPhoneMenuBase() override;

    void SetItemRightControlButtonImageList(UINT bitmapId, int, int, COLORREF);
    void EnableItemRightControlButton(BOOL on) { m_bRightEnabled = on; }
    void EnableItemDetailImage(BOOL on) { m_bDetailEnabled = on; }
    void ReleaseAllSubMenu() { ReleaseSubMenus(); }

    void DrawMenu(CDC* dc) override;
    void DrawHeaderItem(CDC*, void*) override {}
    void DrawSeparateItem(CDC* dc, void* item) override;

    tagMenuItemBase* GetHotItem() const { return m_pHotRow; }
    bool IsHandCursor() const { return m_bHand != FALSE; }

protected:
    // A sub-menu of the menu's own kind for the sub-menu item `id`, made once.
    template <class Menu>
    CMenuBase* OwnSubMenu(UINT id);

    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnMouseLeave();
    LRESULT OnNotifyMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    CBitmapEx m_bmpDetail;
    CBitmapEx m_bmpRight;
    BOOL m_bRightEnabled = FALSE;
    BOOL m_bDetailEnabled = FALSE;
    BOOL m_bHand = FALSE;
    tagMenuItemBase* m_pHotRow = nullptr;
};

class VL_EXPORT CSetPhoneMenu : public CPhoneMenuBase {
    DECLARE_DYNAMIC(CSetPhoneMenu)
public:
    static constexpr int kRowHeight = 44;

    CSetPhoneMenu() = default;
    ~CSetPhoneMenu() override;

    BOOL AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers, WORD key,
                        CString toolTip, int image, int detailImage, int rightImage, UINT rightCommand,
                        int delImage, UINT delCommand);
    void SetItemDetailImageList(UINT bitmapId, int, int, COLORREF);
    void SetItemRightControlDelButtonImageList(UINT bitmapId, int, int, COLORREF);
    // The row mark: `count` images cut from the bitmap, `mask` transparent.
    void SetImageList(UINT bitmapId, int count, COLORREF mask);
    BOOL IsCanSelect() const { return m_bCanSelect; }
    void SetCanSelect(BOOL on) { m_bCanSelect = on; }
    void SetOriginMenuID(UINT id) { m_nOriginMenuID = id; }
    UINT GetOriginMenuID() const { return m_nOriginMenuID; }

    CMenuBase* GetSubMenu(UINT id) override;

    void DrawItem(CDC* dc, void* item) override;
    void ReConfigureAllItemRect() override;
    int ConfigureMenuHeight() override;

    // Whether a row's delete button is offered: not the answering phone, at least two phones,
    // and not the last phone of kind 0.
    bool CanDelete(const tagMenuItemSetPhone* row) const;
    CImageList& GetImageList() { return m_ImageList; }

protected:
    tagMenuItemBase* NewItem() override;
    void CreateBoxes(tagMenuItemSetPhone* row);
    tagMenuItemSetPhone* FindBox(UINT id, bool sms, CCheckBoxEx*& box);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnPaint();
    void OnKillFocus(CWnd* newWnd);
    LRESULT OnEnableMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    CBitmapEx m_bmpDel;
    CImageList m_ImageList;
    BOOL m_bCanSelect = TRUE;
    int m_nKind0Rows = 0;
    int m_nPhoneRows = 0;
    UINT m_nOriginMenuID = 0;
};

class VL_EXPORT CDOutPhoneMenu : public CPhoneMenuBase {
    DECLARE_DYNAMIC(CDOutPhoneMenu)
public:
    CDOutPhoneMenu() = default;
    ~CDOutPhoneMenu() override;

    BOOL AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers, WORD key,
                        CString toolTip, int image, int detailImage, int rightImage, UINT rightCommand);
    // The second argument is the width of one detail cell.
    void SetItemDetailImageList(UINT bitmapId, int cellWidth, int, COLORREF);

    CMenuBase* GetSubMenu(UINT id) override;

    void DrawItem(CDC* dc, void* item) override;
    void ReConfigureAllItemRect() override;

    int GetDetailCellWidth() const { return m_nDetailCellWidth; }

protected:
    tagMenuItemBase* NewItem() override;
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nDetailCellWidth = 12;
};

class VL_EXPORT CModifyBindPhoneMenu : public CPhoneMenuBase {
    DECLARE_DYNAMIC(CModifyBindPhoneMenu)
public:
    CModifyBindPhoneMenu() = default;
    ~CModifyBindPhoneMenu() override;

    BOOL AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers, WORD key,
                        CString toolTip, int image, int detailImage, int rightImage, UINT rightCommand,
                        int delImage, UINT delCommand);
    void SetItemDetailImageList(UINT bitmapId, int, int, COLORREF);
    void SetItemRightControlDelButtonImageList(UINT bitmapId, int, int, COLORREF);

    CMenuBase* GetSubMenu(UINT id) override;

    void DrawItem(CDC* dc, void* item) override;
    void ReConfigureAllItemRect() override;

protected:
    tagMenuItemBase* NewItem() override;
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

protected:
    CBitmapEx m_bmpDel;
};
