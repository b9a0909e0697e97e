// The group-mail window's base: it creates, places and paints the controls and moves rows
// between the To and Cc lists by dragging. CGroupSendMailDlg adds what the controls do.
#pragma once

#include "DragDropMgr.h"
#include "GSMFindPanel.h"
#include "GroupSendMailResource.h"
#include "HintWnd.h"

#include "ButtonBase.h"
#include "GMPMTree.h"
#include "LGStatic.h"
#include "PromptEdit.h"
#include "SelectEditListBox.h"
#include "StaticEx.h"

#include "mfc/afx.h"

namespace gsm {

// Posted after every recipient change: the list labels show the new counts.
constexpr UINT WM_GSM_UPDATE_COUNT = 10019;
constexpr int kGSMWidth = 625, kGSMHeight = 520;

// A recipient row: the list box's row with the contact's name, mailbox and object (one
// reference, released with the row) and the number of selections that hold it.
struct GSMRecipientRow : tagSelectEdtLBItemDetailData {
    ~GSMRecipientRow() override
    {
        if (object)
            object->Release();
    }
    const CString& Name() const { return ownerText2; }
    const CString& Mailbox() const { return address; }
};

// Where each control goes for a client area of width W and height H.
struct GSMLayout {
    CRect ok, cancel;
    CRect headDefault, headSend, headCc, groupPanel;
    CRect headSend2, headCc2, contactPanel;
    CRect groupLabel, save, groupCancel, groupName;
    bool groupCancelShown = false;
    CRect groupTree, hint, contactTree;
    CRect toLabel, clearTo, toList, ccLabel, clearCc, ccList;
};
GSMLayout ComputeGSMLayout(int width, int height, bool editMode, bool hintClosed);

class CGroupMailMainDlg : public CDialog {
public:
    explicit CGroupMailMainDlg(CWnd* parent = nullptr);
    ~CGroupMailMainDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    CSelectEditListBox& ToList() { return m_lstTo; }
    CSelectEditListBox& CcList() { return m_lstCc; }
    CGMPMTree& GroupTree() { return m_treeGroups; }
    CGMPMTree& ContactTree() { return m_treeContacts; }
    CFindLMPanel& ContactPanel() { return m_panelContacts; }
    CFindLMPanel& GroupPanel() { return m_panelGroups; }
    CHintWnd& Hint() { return m_hint; }
    CPromptEdit& GroupNameEdit() { return m_edtGroupName; }
    CString ToLabelText() const;
    CString CcLabelText() const;
    CDragDropMgr& DragDrop() { return m_dragDrop; }
    int EditMode() const { return m_bEditMode; }
    bool HintClosed() const { return !::IsWindow(m_hint.GetSafeHwnd()); }

protected:
    BOOL OnInitDialog() override;
    void Relayout();
    void UpdateCounts();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnDragEnter(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragDrop(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragAbort(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateCount(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    CButtonEx m_btnOK, m_btnCancel, m_btnClearTo, m_btnClearCc, m_btnSave, m_btnGroupCancel;
    CStaticEx m_stcGroupName;
    CPromptEdit m_edtGroupName;
    CSelectEditListBox m_lstTo, m_lstCc;
    CGMPMTree m_treeGroups, m_treeContacts;
    CFindLMPanel m_panelContacts, m_panelGroups;
    CHintWnd m_hint;
    CLGStatic m_lblTo, m_lblCc;
    CLGStaticSp m_headDefault, m_headSend, m_headCc, m_headSend2, m_headCc2;
    CDragDropMgr m_dragDrop;
    int m_bEditMode = 0;

private:
    CXLGCtrl* Windowless(int i);
};

} // namespace gsm
