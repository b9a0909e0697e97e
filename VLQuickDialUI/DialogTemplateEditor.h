// The two template editors of the template window: the short-message templates (dialog 207,
// notify key 12) and the follow-up description templates (dialog 208, key 13). Both list the
// templates of their kind, load one into the edit box on a click, save the edited text, add
// it as a new template and delete a template after a Yes to the question. The templates live
// in the database behind the task data; an editor only calls its operations and reloads when
// the task data posts that its kind changed.
#pragma once

#include "QuickDialData.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "ListCtrlEx.h"
#include "StaticEx.h"
#include "mfc/afx.h"

#include <map>
#include <vector>

namespace vlqd {

class CDialogTemplateEditor : public CDialog {
public:
    // What tells the two kinds apart.
    struct Kind {
        UINT dialogId;
        int notifyKey;
        UINT changeMessage;
        int editWidth;
        bool insertName; // the "插入姓名变量" label
        const wchar_t* className; // for the log
        std::vector<QDTemplateItem> (CQuickDialData::*read)();
        int (CQuickDialData::*save)(int, const std::wstring&);
        int (CQuickDialData::*add)(const std::wstring&);
        int (CQuickDialData::*remove)(int);
    };

    CDialogTemplateEditor(const Kind& kind, CWnd* parent);
    ~CDialogTemplateEditor() override;

    UINT DialogId() const { return m_kind.dialogId; }
    // Read-outs for the window and tests.
    CListCtrlEx& TemplateList() { return m_list; }
    CEditEx& TemplateEdit() { return m_edit; }
    int EditedTemplateId() const { return m_nEditedId; }
    const std::vector<QDTemplateItem>& Templates() const { return m_templates; }
    bool HasInsertNameLabel() const { return m_stcInsertName.GetSafeHwnd() != nullptr; }

protected:
    BOOL OnInitDialog() override;
    // A page inside the window: Enter and Escape do not end it.
    void OnOK() override {}
    void OnCancel() override {}

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnDestroy();
    void OnBnClickedButtonSave();
    void OnBnClickedButtonAdd();
    void OnStnClickedStaticImportName();
    void OnNMClickListTemplate(NMHDR* hdr, LRESULT* result);
    void OnNMDblclkListTemplate(NMHDR* hdr, LRESULT* result);
    LRESULT OnTemplatesChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void InitControls();
    void InitTemplateData();
    void EmptyEdit();
    CString EditText();
    bool IsListed(int id) const;
    std::wstring Name(const wchar_t* method) const;

    Kind m_kind;
    CListCtrlEx m_list;
    CEditEx m_edit;
    CStaticEx m_stcInsertName;
    CButtonEx m_btnSave;
    CButtonEx m_btnAdd;
    CImageList m_images;

    std::vector<QDTemplateItem> m_templates;
    std::map<int, int> m_rowToId;
    int m_nEditedId = -1;
    int m_nHighestId = -1;
    // A save that found no listed template added the text: the editor then edits that new
    // template, the one with the highest id after the reload.
    bool m_bAdoptNewest = false;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
};

class CDialogTemplateMsg : public CDialogTemplateEditor {
public:
    explicit CDialogTemplateMsg(CWnd* parent = nullptr);
};

class CDialogTemplateDescription : public CDialogTemplateEditor {
public:
    explicit CDialogTemplateDescription(CWnd* parent = nullptr);
};

} // namespace vlqd
