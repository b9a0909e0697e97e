// CVLMultiCallItemCtrl: one member card of the multi-party call page. It draws its picture,
// caption, number edit and a row of window-less image buttons, and turns every user action
// into a WM_MCITEM_NOTIFY notice sent to its parent; its rules live in the card model.
#pragma once

#include "BitmapEx.h"
#include "EditEx.h"
#include "MultiCallCard.h"
#include "Plain.h"
#include "PlexonDefs.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

// A window-less button drawn by its host into the host's paint buffer.
class VL_EXPORT CVLMultiCallItemButton {
public:
    // The card holds its buttons as plain members, so they are constructed with it; the picture,
    // place and command are filled in afterwards through the other methods and public fields.
    CVLMultiCallItemButton();
    virtual ~CVLMultiCallItemButton() = default;

    // Virtual so that a talk button reached through a CVLMultiCallItemButton pointer, the type
    // Buttons returns, still gets its own two-row drawing.
    virtual void Draw(CDC* dc);
    void HandleMouseMessage(MSG* msg);
    void SetText(const CString& text);
    void SetShowState(int show);
    void MoveTo(const CRect& rect);
    BOOL LoadStateImages(UINT id);

    // The button has no window of its own, so it depends on this handle of the window it lives in,
    // which is null until it is filled in.
    HWND m_hHost = nullptr;
    // The mouse over the item, also the cell of its three-state picture.
    enum MouseState : int { eMouseOut = 0, eMouseOver = 1, eMouseDown = 2 };
    // Holds a MouseState value but is a plain int, so assignments are not checked; the values 0 to
    // 2 stay within the four entries of m_rcSource.
    int m_nMouseState = eMouseOut;
    // Takes ShowWindow constants although the button is not a window; a new button starts out
    // shown.
    int m_nShowState = SW_SHOW;
    CRect m_rect;
    UINT m_nCommand = 0;
    CBitmapEx m_image;
    CRect m_rcSource[4];
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    CString m_strText;
    CFont m_font;
    COLORREF m_crText = 0;
    UINT m_nFormat = 0x8025;
    int m_nFrameMode = 0;

protected:
    void Repaint();
};

// The talk-control button: two rows of three images, speaking and muted.
class VL_EXPORT CVLMultiCallManualButton : public CVLMultiCallItemButton {
public:
    void Draw(CDC* dc) override;
    BOOL LoadRowImages(UINT id);
    int m_nRow = 0;
    CRect m_rcRows[8];
};

// The card's state is kept in m_model, and many of the inline setters write straight into it. Such
// a setter brings no redraw by itself.
class VL_EXPORT CVLMultiCallItemCtrl : public CWnd {
    DECLARE_DYNAMIC(CVLMultiCallItemCtrl)
public:
    static constexpr UINT kEditId = 1024;
    enum : UINT { CMD_ADMIN = 1045, CMD_INPUT = 1046, CMD_DIAL = 1048, CMD_HANGUP = 1049, CMD_TALK = 1050,
                  CMD_ADD = 1051, CMD_CLOSE = 1052 };

    CVLMultiCallItemCtrl();
    ~CVLMultiCallItemCtrl() override;

    BOOL CreateCtrl(CWnd* parent, UINT id);
    // The drop target stays unregistered: contacts are not dropped on cards.
    BOOL RegisterDropClass() { return FALSE; }
    void SetWorkMode(UINT mode);
    UINT GetWorkMode() const { return m_model.m_nMode; }
    void SetAdministratorFlag(int on);
    void EnableAddLM(int on);
    int GetEnableaAddLM() const { return m_model.m_bAddContact; }
    void SetCtrlText(CString name, CString number);
    void GetCtrlText(CString& name, CString& number) const;
    void SetTipText(CString text);
    CString GetTipText() const { return m_model.m_strTip; }
    // Stores the colour only. Nothing is invalidated here, so the change can show at a later paint
    // at the earliest.
    void SetTipTextCol(COLORREF colour) { m_model.m_crTip = colour; }
    void SetConfMode(int mode);
    void SetAllowSpeak(int allow);
    int GetAllowSpeak() const { return m_model.m_nAllowSpeak; }
    void Reset();
    // No result comes back, so a caller cannot tell from this call whether the picture was loaded.
    void SetFigureImage(UINT id) { m_bmpFigure.LoadBitmapEx(id); }
    void SetBkgndImage(UINT id) { m_bmpBkgnd.LoadBitmapEx(id); }
    void AddPhoneNumber(const tagPhoneInfo* phone);
    void AddPhoneNumber(CString country, CString area, CString number, CString extension, int type);
    // Empties the list but does not itself reset m_nDefaultPhone, so set the default index again
    // if the refilled list is ordered differently.
    void RemoveAllPhone() { m_model.m_phones.RemoveAllPhone(); }
    tagPhoneInfo* GetPhoneList(int n) const { return m_model.m_phones.GetAt(n); }
    // Hands out the model's own list, not a copy, so changes made through it bypass the
    // AddPhoneNumber overloads.
    CPhonePtrList& GetPhoneListPtr() { return m_model.m_phones; }
    // Stores the index without a range check. The getter asks the model instead of reading this
    // field, so do not count on getting the same number back.
    void SetDefaultPhoneIndex(int n) { m_model.m_nDefaultPhone = n; }
    int GetDefaultPhoneIndex() const { return m_model.GetDefaultPhoneIndex(); }
    // The id, session, item and tree setters below write to this same record, so a caller that
    // keeps the reference sees their changes.
    tagMCItemData& GetItemMCData() { return m_model.m_data; }
    void SetMemberId(int id) { m_model.m_data.nMemberId = id; }
    int GetMemberId() const { return m_model.m_data.nMemberId; }
    void SetItemSessionID(int id) { m_model.m_data.nSessionId = id; }
    int GetItemSessionID() const { return m_model.m_data.nSessionId; }
    // The pointer is kept for the caller and handed back as it is; a previous one is replaced
    // without being freed.
    void SetItemData(void* item) { m_model.m_data.hTreeItem = item; }
    void* GetItemData() const { return m_model.m_data.hTreeItem; }
    void SetWhatTree(uint32_t tree) { m_model.m_data.nWhatTree = tree; }
    uint32_t GetWhatTree() const { return m_model.m_data.nWhatTree; }
    int IsFirstRun() const { return m_model.m_nFirstRun; }
    void SetFirstRun(int run) { m_model.m_nFirstRun = run; }
    void UpdateInterface();

    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    CVLMultiCallCardModel& Model() { return m_model; }
    const CMCItemLayout& GetLayout() const { return m_layout; }
    CEditEx& NumberEdit() { return m_edit; }
    const CVLMultiCallItemButton& CloseButton() const { return m_btnClose; }
    const CVLMultiCallItemButton& DialButton() const { return m_btnDial; }
    const CVLMultiCallItemButton& CaptionButton() const { return m_btnCaption; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnKillFocus(CWnd* newWnd);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnAdmin() {}
    void OnInput();
    void OnDial();
    // Hanging up is left to the parent: this handler changes nothing in the model and only passes
    // the request on.
    void OnHangup() { Notify(MCN_HANGUP); }
    void OnTalk() { Notify(MCN_TALK_CONTROL); }
    void OnAddContact();
    // The card does not destroy its window here; removing it is up to the parent that gets the
    // notice.
    void OnCloseMember() { Notify(MCN_CLOSE); }
    void OnEditChange();
    LRESULT OnEditNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void ReLayout();
    void SyncTools();
    void Notify(UINT code);
    void AfterRules();
    CVLMultiCallItemButton* Buttons(int i);

    CVLMultiCallCardModel m_model;
    CMCItemLayout m_layout;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBitmapEx m_bmpBkgnd;
    CBitmapEx m_bmpFigure;
    CVLMultiCallItemButton m_btnAdmin;
    // NumberEdit returns this member as a CEditEx&, so the wrapper type has to stay convertible to
    // that.
    plexon::Plain<CEditEx> m_edit;
    CVLMultiCallItemButton m_btnDial;
    CVLMultiCallItemButton m_btnHangup;
    CVLMultiCallManualButton m_btnTalk;
    CFont m_font;
    CVLMultiCallItemButton m_btnCaption;
    CVLMultiCallItemButton m_btnAdd;
    CVLMultiCallItemButton m_btnClose;
    CToolTipCtrl m_tip;
    std::map<int, CString> m_tools;
};
