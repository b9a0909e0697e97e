// The import wizard's four pages: the source (page 1), the column mapping (page 2), the
// correction of rejected rows (page 3) and the upload progress (page 4), with what they share:
// the gradient background, white statics and the keys they swallow.
//
// The wizard's worker thread never touches a page: it prepares what a page shows (PrepareFill)
// and the wizard's UI thread puts it in (ApplyFill).
#pragma once

#include "EduceLMResource.h"
#include "EduceLMRules.h"
#include "TemplateStore_i.h"

#include "CheckBoxEx.h"
#include "ComboBoxExx.h"
#include "GifPlayer.h"
#include "HyperLink.h"
#include "StaticEx.h"
#include "XListCtrl.h"

#include <atomic>
#include <memory>
#include <vector>

namespace contactio {

// The message a page sends its wizard: wParam 1 enables "下一步", 0 disables it.
constexpr UINT WM_EDUCE_ENABLE_NEXT = WM_USER + 1;

// What the wizard frame and the pages share.
class CEduceLMPageBase : public CDialog {
public:
    CEduceLMPageBase(UINT id, CWnd* parent) : CDialog(id, parent) {}

    // Enter, Escape and Space never press a button nor close the wizard.
    static bool SwallowsKey(const MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    // Where WM_EDUCE_ENABLE_NEXT goes: the notify window, else the parent.
    HWND NotifyTarget() const;
    void NotifyNext(BOOL enable);

    // The white-to-light-blue gradient of the wizard, double-buffered.
    static void PaintBackground(CWnd* wnd, CDC* screen, const CRect& client);

    COLORREF m_crBk = RGB(255, 255, 255);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBk;
    HWND m_hNotifyWnd = nullptr;
};

// --- page 1 --------------------------------------------------------------------------------------

// One personal group offered as import target.
struct ImportGroup {
    std::wstring name;
    LONG serverId = 0;
};

// What "下一步" reads from page 1.
struct SourceChoice {
    int importFromFile = 1;
    std::wstring filePath;
    int outlook = 0, addressBook = 0, foxmail = 0, vcard = 0;
    std::wstring outlookPath, foxmailPath, vcardPath;
    LONG groupId = 0;
    int skipDuplicates = 1;
};

// Where page 1 learns about the desktop: whether readpst can convert Outlook data files and
// whether a Wine installation may hold Foxmail.
struct DesktopSources {
    bool readpstFound = false;
    bool wineFound = false;
    static DesktopSources Probe();
};

class CEduceLMPage1 : public CEduceLMPageBase {
public:
    explicit CEduceLMPage1(const std::wstring& templateUrl = L"", CWnd* parent = nullptr);
    ~CEduceLMPage1() override;

    using GroupSource = std::function<std::vector<ImportGroup>()>;
    // The personal groups (the contact service's, or a test's), asked at each fill.
    void SetGroupSource(GroupSource source) { m_groupSource = std::move(source); }
    void SetDesktop(const DesktopSources& d) { m_desktop = d; }
    // A chooser stands in for the file dialogs (tests script it): kind 0 the exchange file,
    // 1 an Outlook data file, 2 a Foxmail folder, 3 a vCard file or a folder of them; empty
    // when cancelled.
    using Chooser = std::function<std::wstring(int kind)>;
    void SetChooser(Chooser c) { m_chooser = std::move(c); }
    // "添加分组": runs the new-group dialog and gives the name added, empty when none.
    void SetAddGroup(std::function<std::wstring()> f) { m_addGroup = std::move(f); }

    BOOL OnInitDialog() override;
    void FillGroupList();
    // A group was added somewhere: the list is read again.
    void OnDepartmentAdded() { FillGroupList(); }
    SourceChoice ReadChoice();

    CComboBoxExx m_cbGroups;
    CHyperLink m_linkCsv, m_linkTxt, m_linkAddGroup;

protected:
    void OnModeClicked();
    std::wstring Choose(int kind);
    void OnBrowse();
    void OnBrowseOutlook();
    void OnBrowseFoxmail();
    void OnBrowseVCard();
    void SaveTemplate(bool csv);
    void OnTemplateCsv() { SaveTemplate(true); }
    void OnTemplateTxt() { SaveTemplate(false); }
    void OnTicksChanged();
    // Whether the source of a box can be read as things stand: its file or folder chosen.
    bool SourceReady(int box);
    // A file or folder chosen for a source: shown, and the source ticked.
    void SourceChosen(int pathEdit, int box, const std::wstring& path);
    void OnGroupDrop();
    void OnAddGroup();
    void SwitchMode(int fromFile);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

    std::wstring m_strTemplateUrl;
    int m_bFileMode = 1;
    GroupSource m_groupSource;
    Chooser m_chooser;
    std::function<std::wstring()> m_addGroup;
    DesktopSources m_desktop;
    IDLTemplateStore* m_pTemplateStore = nullptr;
};

// --- page 2 --------------------------------------------------------------------------------------

class CEduceLMPage2 : public CEduceLMPageBase {
public:
    explicit CEduceLMPage2(CWnd* parent = nullptr) : CEduceLMPageBase(IDD_EDUCE_PAGE2, parent) {}
    BOOL OnInitDialog() override;

    void Clear();
    void ApplyFill(const std::vector<educe::MappingRow>& rows);
    // Each row's column and the text of its choice (up to 30 characters).
    std::vector<educe::ColumnMapping> ReadMapping();
    int SkipFirstRow();

    CXListCtrl m_list;
    CCheckBoxEx m_chkSkipFirst;
    CStaticEx m_stHint;

protected:
    LRESULT OnComboDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
    std::vector<int> m_rowColumns;
};

// --- page 3 --------------------------------------------------------------------------------------

// One row page 3 shows, prepared off the UI thread.
struct CorrectionRow {
    Node* node = nullptr;
    int checked = 1;
    std::wstring cells[educe::kPage3Columns];
    std::wstring tips[educe::kPage3Columns];
};

// Page 3's list: an edited cell keeps its whole text for the checks.
class CCorrectionList : public CXListCtrl {
public:
    static constexpr int kMaxEdited = 2000;

protected:
    void WriteBack(int row, int column, const CString& text) override;
};

class CEduceLMPage3 : public CEduceLMPageBase {
public:
    explicit CEduceLMPage3(CWnd* parent = nullptr) : CEduceLMPageBase(IDD_EDUCE_PAGE3, parent) {}
    BOOL OnInitDialog() override;

    // Numbers the rows that need correcting (nRowId, -1 for the others), trims the name, sex,
    // birthday and the fields from the home postcode on, and checks every cell. Stops
    // between rows when `stop` is set; `pause` is the telephone check's pause.
    static std::vector<CorrectionRow> PrepareFill(Node* head, int importFromFile, int skipFirstRow,
                                                  const std::atomic<int>& stop, const educe::Sleeper& pause);
    void Clear();
    void ApplyFill(const std::vector<CorrectionRow>& rows);

    // The rows the page edits are those of this list.
    void SetRows(Node** head) { m_ppHead = head; }
    std::atomic<int> m_bStop{0};

    CStaticEx m_stTip, m_stNote;
    CCorrectionList m_list;

protected:
    LRESULT OnCellHover(WPARAM, LPARAM);
    LRESULT OnCheckClicked(WPARAM, LPARAM);
    LRESULT OnEditDone(WPARAM, LPARAM);
    Node* NodeOfRow(int row);
    void MarkCell(int row, int column, bool bad, const std::wstring& tip);
    DECLARE_MESSAGE_MAP()

    Node** m_ppHead = nullptr;
};

// --- page 4 --------------------------------------------------------------------------------------

class CEduceLMPage4 : public CEduceLMPageBase {
public:
    explicit CEduceLMPage4(CWnd* parent = nullptr);
    ~CEduceLMPage4() override;
    BOOL OnInitDialog() override;

    void SetText(const CString& text);
    const CString& ShownText() const { return m_strShown; }
    int DotCount() const { return m_nDots; }
    const CRect& TextRect() const { return m_rcText; }
    CGifPalyer* Player() { return m_pPlayer.get(); }

protected:
    void Layout();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnPaint();
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CGifPalyer> m_pPlayer;
    CString m_strBase = L"正在上传联系人";
    CString m_strShown = L"正在上传联系人";
    int m_nDots = 0;
    CFont m_font;
    CRect m_rcText;
    int m_cxDot = 0, m_cxBase = 0;
};

} // namespace contactio
