// Numbers for the group short-message window from a .csv or .txt file (first column the
// name, second the number): the file is read with the address-book reader, every line whose
// number is no mobile number (or mobiles joined by "|") is flagged, and the usable,
// duplicate and invalid counts are given. The lines wait in one process-wide list until the
// window takes them.
#pragma once

#include "MoreShortMessageResource.h"
#include "ButtonBase.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "Profile.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <string>

namespace shell {

// Whether a number column holds only mobile numbers (full-width signs allowed).
bool CheckSMImportNumber(std::wstring text);

// How many numbers the import label says can still come.
int SMImportRemaining(int duplicates, int existing, int valid);

// The process-wide list of imported lines (eRowRejected: not a usable number); the group
// window's.
Node*& SMImportList();
void FreeSMImportList();

struct SMImportCounts {
    int nodes = 0, valid = 0, duplicates = 0, usable = 0;
    std::wstring resultText;
};

// Reads `path` (UTF-8 on this system) into SMImportList. Returns "" on success with the
// counts, else the message to show; a refused file leaves no list.
std::wstring ImportSMNumbers(const std::wstring& path, SMImportCounts& counts);

// A label that measures its text in the font it draws with, so a line of labels can sit edge to edge.
class CSMImportLabel : public CStaticEx {
public:
    int TextWidth(const CString& text);
};

// The "导入号码" dialog.
class CMoreShortMessageExportFile : public CDialog {
public:
    explicit CMoreShortMessageExportFile(CWnd* parent = nullptr);
    ~CMoreShortMessageExportFile() override;

    void SetExisting(int count) { m_nExisting = count; }
    int Usable() const { return m_nUsable; }
    bool Imported() const { return m_bImported; }
    // The path edit, as a chosen file fills it.
    void SetPath(const std::wstring& path);
    // 2114: imports (first press) or ends the dialog with IDOK.
    void OnImport();
    std::wstring ResultText() const { return m_counts.resultText; }
    std::wstring RemainingText() const;
    CHyperLink& TemplateLink(bool csv) { return csv ? m_csv : m_txt; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    void OnChoose();
    // 2115 ".csv", 2116 ".txt": the template saved where the user picks, downloaded behind.
    void OnTemplate(bool csv);
    void OnTemplateCsv() { OnTemplate(true); }
    void OnTemplateTxt() { OnTemplate(false); }
    LRESULT OnDownloadDone(WPARAM, LPARAM task);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    CButtonEx m_cancel, m_choose, m_ok;
    CHyperLink m_csv, m_txt;
    CEditEx m_path, m_result;
    // The count line reads as one sentence whatever the count's width.
    void LayOutCountLine();
    CSMImportLabel m_label1, m_remaining, m_label2;
    CStaticEx m_label3;
    int m_nExisting = 0;
    int m_nUsable = 0;
    bool m_bImported = false;
    SMImportCounts m_counts;
};

} // namespace shell
