/*
 * Reads a file of phone numbers into one process-wide list, checks and counts the rows, and runs
 * the dialog around this. ImportSMNumbers refuses unusable files, loads the rows, counts repeats,
 * then marks each row accepted or rejected and builds the summary line. In the dialog the first
 * press of the import button does this and the second ends with IDOK, leaving the list to the
 * caller, while cancelling frees it. Refresh carries the counts and the import state into the
 * controls.
 */
#include "SMImport.h"

#include "SMessagePages.h"

#include "AppLog.h"
#include "DownloadTasks.h"
#include "ShellHooks.h"
#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"
#include "win/codepage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace shell {

namespace {

constexpr size_t kLineBytes = 5120;

std::wstring TrimW(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string TrimA(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would never end.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

void ReplaceAllA(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::string StripLineEnds(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// `tail` has to be lower case, because only the text is lowered: a path ending in ".CSV" matches
// L".csv".
bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (wchar_t(std::towlower(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// Binary bytes or an overlong line: the reader would cut the file into lines of its own.
std::wstring ScanFile(const std::string& bytes)
{
    size_t line = 0;
    for (char c : bytes) {
        if (c == '\0')
            return L"binary";
        // A carriage return counts towards the length, the line feed does not: 5120 bytes before
        // the line feed pass, 5121 are refused.
        line = c == '\n' ? 0 : line + 1;
        if (line > kLineBytes)
            return L"a line longer than 5120 bytes";
    }
    return {};
}

} // namespace

// Works on its own copy: signs are made half-width, the text is formatted and trimmed, everything
// from the last comma on is cut off, and the rest is split at bars. A single part that fails one
// of the three phone checks fails the whole text.
bool CheckSMImportNumber(std::wstring text)
{
    static const std::pair<wchar_t, wchar_t> kFull[] = {{0xFF08, L'('}, {0xFF09, L')'}, {0x3010, L'['},
        {0x3011, L']'}, {0xFF0B, L'+'}, {0xFF0D, L'-'}, {0xFF03, L'#'}};
    for (wchar_t& c : text)
        for (auto [from, to] : kFull)
            if (c == from)
                c = to;
    CPhoneHelper::FormatPhoneNuberVK_BASE(text);
    text = TrimW(text);
    // If "A,|B,C" arrives here, the cut leaves "A,|B" and the split below gives "A" and "B". A
    // full-width comma is looked for only when there is no ASCII one.
    size_t comma = text.rfind(L',');
    if (comma != std::wstring::npos)
        text = text.substr(0, comma);
    else if ((comma = text.rfind(L'，')) != std::wstring::npos)
        text = text.substr(0, comma);
    ReplaceAll(text, L"︱", L"|");
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(L'|', start);
        std::wstring part = text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (bar != std::wstring::npos && !part.empty() && (part.back() == L',' || part.back() == L'，'))
            part.pop_back();
        // Empty parts are kept, so a doubled or trailing bar, or an empty text, sends an empty
        // part into the checks.
        parts.push_back(part);
        if (bar == std::wstring::npos)
            break;
        start = bar + 1;
    }
    for (const std::wstring& part : parts) {
        if (!CPhoneHelper::BasePhoneFormatCheck(part))
            return false;
        tagPhoneInfoNode phone;
        if (!CPhoneHelper::AnalyzePhone(part, &phone, eInputFromMoreMessage))
            return false;
        int mobile = 0;
        if (!CPhoneHelper::IsMobilePhone(phone, mobile) || !mobile)
            return false;
    }
    return true;
}

// `valid` includes the repeats, so they are added back. With 10 existing, 5 valid and 2
// duplicates, a is 2 - 10 - 5 = -13 and 87 remain. At -100 or below, and above 0, the answer is 0.
int SMImportRemaining(int duplicates, int existing, int valid)
{
    int a = duplicates - existing - valid;
    return a >= -99 && a <= 0 ? a + 100 : 0;
}

// Hands out the pointer itself by reference, so that an import can store a new head and the reader
// can be given its address.
Node*& SMImportList()
{
    static Node* list = nullptr;
    return list;
}

void FreeSMImportList()
{
    CProfile reader;
    reader.ClearListIsFull(&SMImportList());
}

std::wstring ImportSMNumbers(const std::wstring& path, SMImportCounts& counts)
{
    if (path.empty())
        return L"请选择导入文件存放路径";
    if (!EndsWithNoCase(path, L".txt") && !EndsWithNoCase(path, L".csv"))
        return L"导入文件格式错误，请确认后重试";
    // The path is used as the UTF-8 text it is here: no lossy code-page round.
    std::string file = vl::WideToUtf8(path);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return L"您选择的导入文件不存在";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    counts = SMImportCounts();
    // The old rows are freed before a new head is stored, since nothing could reach them
    // afterwards. The refusals above this point leave the earlier list and counts as they were.
    FreeSMImportList();
    if (std::wstring why = ScanFile(bytes); !why.empty()) {
        AppLogWrite(L"群发短信导入文件被拒绝（" + why + L"）：" + path);
        return L"导入的格式有误，请检查或参考模板";
    }
    CProfile reader;
    Node* head = reader.LoadFileToInfo(file);
    if (!head)
        return L"导入数据为空！";
    SMImportList() = head;

    // Repeats are found on the text as loaded, before the trimming further down. Each row is
    // compared with all earlier ones, so three equal rows count as two duplicates and the time
    // grows with the square of the row count.
    std::vector<std::string> earlier;
    for (Node* n = head; n; n = n->pNext) {
        ++counts.nodes;
        std::string number = n->pInfo ? n->pInfo->strName : std::string();
        bool duplicate = false;
        for (const std::string& e : earlier)
            if (e == number)
                duplicate = true;
        // The last row gets a second comparison without line ends: a file may stop without a line
        // break, and a final "A" should still match an earlier "A\r\n".
        if (!duplicate && !n->pNext)
            for (const std::string& e : earlier)
                if (StripLineEnds(e) == StripLineEnds(number))
                    duplicate = true;
        if (duplicate)
            ++counts.duplicates;
        earlier.push_back(number);
    }
    int usable = counts.nodes - counts.duplicates;
    if (usable > 0)
        --usable; // the first line is the template's heading

    // Repeated rows stay accepted and are counted in `valid`. Rejected are rows without data and
    // rows whose strName, which holds the number here, is empty or not mobile.
    for (Node* n = head; n; n = n->pNext) {
        n->nCheckState = eRowAccepted;
        if (!n->pInfo) {
            n->nCheckState = eRowRejected;
            continue;
        }
        email_info& info = *n->pInfo;
        info.strName = TrimA(info.strName);
        if (info.strName.empty() || !CheckSMImportNumber(vl::Utf8ToWide(info.strName))) {
            n->nCheckState = eRowRejected;
            continue;
        }
        ++counts.valid;
        if (info.strGroup.empty())
            info.strGroup = "--";
        else
            ReplaceAllA(info.strGroup, "我的好友", "--");
    }
    if (counts.valid == 0) {
        FreeSMImportList();
        return L"导入的格式有误，请检查或参考模板";
    }
    // Example: a heading and 5 rows, one of them bad and one a repeat, give nodes 6, duplicates 1,
    // usable 6 - 1 - 1 = 4 and valid 4. The text then reports 5 imported, 4 - 1 = 3 usable, 1
    // duplicate and |4 - 4 - 1| = 1 invalid.
    int total = counts.valid < counts.nodes ? counts.nodes - 1 : counts.nodes;
    int invalid = std::abs(counts.valid - usable - counts.duplicates);
    wchar_t text[200];
    std::swprintf(text, 200, L"\t共导入 %d 个号码，%d个可用,重复%d个,无效%d个", total,
        counts.valid - counts.duplicates, counts.duplicates, invalid);
    counts.resultText = text;
    counts.usable = counts.valid - counts.duplicates;
    return {};
}

// ---- the dialog --------------------------------------------------------------------------

namespace {
enum : UINT {
    kIdCancel = 2112,
    kIdChoose = 2113,
    kIdOk = 2114,
    kIdResult = 2117,
    kIdPath = 2118,
    kIdRemaining = 2119,
    kIdLabel1 = 1318,
    kIdLabel2 = 1319,
    kIdLabel3 = 2120,
    kIdTemplateCsv = 2115,
    kIdTemplateTxt = 2116,
};
} // namespace

BEGIN_MESSAGE_MAP(CMoreShortMessageExportFile, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(kIdChoose, OnChoose)
ON_BN_CLICKED(kIdOk, OnImport)
ON_BN_CLICKED(kIdCancel, OnCancel)
ON_BN_CLICKED(kIdTemplateCsv, OnTemplateCsv)
ON_BN_CLICKED(kIdTemplateTxt, OnTemplateTxt)
ON_MESSAGE(WM_HTTPDOWNLOAD_NOTIFY, OnDownloadDone)
END_MESSAGE_MAP()

CMoreShortMessageExportFile::CMoreShortMessageExportFile(CWnd* parent) : CDialog(IDD_MORESMS_IMPORT, parent) {}
CMoreShortMessageExportFile::~CMoreShortMessageExportFile() = default;

BOOL CMoreShortMessageExportFile::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(L"导入号码");
    m_label1.Create(L"您还可以导入", WS_CHILD | WS_VISIBLE, CRect(15, 15, 100, 35), this, kIdLabel1);
    m_remaining.Create(L"100", WS_CHILD | WS_VISIBLE, CRect(100, 15, 130, 35), this, kIdRemaining);
    m_label2.Create(L"个号码,  支持格式: csv, txt", WS_CHILD | WS_VISIBLE, CRect(130, 15, 330, 35), this, kIdLabel2);
    m_path.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_DISABLED, CRect(15, 42, 250, 66), this, kIdPath);
    CreateSMessageButton(m_choose, this, L"选择文件", kIdChoose, CRect(258, 42, 340, 66));
    m_result.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_DISABLED, CRect(15, 76, 340, 100), this, kIdResult);
    for (CEditEx* edit : {&m_path, &m_result}) {
        edit->SetBkgndColor(RGB(250, 250, 250));
        CSkinResourceManager::SkinControl(eSRT_EditControl, edit);
    }
    m_label3.Create(L"模板下载:", WS_CHILD | WS_VISIBLE, CRect(15, 112, 90, 132), this, kIdLabel3);
    // The labels lie on the painted ground.
    for (CStaticEx* label : {static_cast<CStaticEx*>(&m_label1), static_cast<CStaticEx*>(&m_remaining),
             static_cast<CStaticEx*>(&m_label2), &m_label3}) {
        label->SetBkgndColor(RGB(232, 242, 249));
        label->SetBkgndModeTrans(TRUE);
    }
    // The two template downloads are links: underlined, the link colours of the library.
    for (CHyperLink* link : {&m_csv, &m_txt}) {
        const bool csv = link == &m_csv;
        link->Create(csv ? L".csv" : L".txt", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTERIMAGE,
            csv ? CRect(92, 112, 122, 132) : CRect(130, 112, 160, 132), this, csv ? kIdTemplateCsv : kIdTemplateTxt);
        link->SetAutoSize(FALSE);
        link->SetUnderline(1);
        link->EnableBkgndModeTrans(TRUE);
        link->SetBkgndColor(RGB(232, 242, 249));
        link->SetWindowTextEx(csv ? L".csv" : L".txt");
    }
    CreateSMessageButton(m_ok, this, L"导入", kIdOk, CRect(180, 140, 255, 166));
    CreateSMessageButton(m_cancel, this, L"取消", kIdCancel, CRect(265, 140, 340, 166));
    MoveWindow(0, 0, 365, 215);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow();
    // Comes after all controls exist, because it writes to them. It also replaces the starting
    // "100" and moves the count labels from their first places.
    Refresh();
    return TRUE;
}

// Enter, Escape and Space are swallowed, so the keyboard neither closes the dialog nor presses the
// focused button. No typing is lost, as both edits are disabled.
BOOL CMoreShortMessageExportFile::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Before an import the counts are zero, so 30 existing numbers give "70". SetExisting does not
// refresh the label and therefore belongs before the dialog is shown.
std::wstring CMoreShortMessageExportFile::RemainingText() const
{
    return std::to_wstring(SMImportRemaining(m_counts.duplicates, m_nExisting, m_counts.valid));
}

int CSMImportLabel::TextWidth(const CString& text)
{
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    CSize size = dc.GetTextExtent(text);
    // The label's font must not stay selected in the DC when the DC is released.
    dc.SelectObject(old);
    return size.cx;
}

// Puts the three labels side by side, each as wide as its text plus 2 pixels. Text widths of 78
// and 21 place them at x = 15, 95 and 118. The dialog is invalidated too, so that the ground the
// labels have left is painted again.
void CMoreShortMessageExportFile::LayOutCountLine()
{
    int x = 15;
    for (CSMImportLabel* label : {&m_label1, &m_remaining, &m_label2}) {
        CString text;
        label->GetWindowText(text);
        const int width = label->TextWidth(text) + 2;
        label->MoveWindow(x, 15, width, 20);
        label->Invalidate();
        x += width;
    }
    Invalidate();
}

// The count text has to be set before LayOutCountLine, which measures what the labels hold at that
// moment.
void CMoreShortMessageExportFile::Refresh()
{
    if (!m_hWnd)
        return;
    m_remaining.SetWindowText(RemainingText().c_str());
    m_remaining.SetWindowTextEx(RemainingText().c_str());
    LayOutCountLine();
    m_ok.SetWindowText(m_bImported ? L"确定" : L"导入");
    m_result.SetWindowText(m_counts.resultText.c_str());
    // After an import no other file can be chosen; the main button then only confirms.
    m_choose.EnableWindow(!m_bImported);
}

void CMoreShortMessageExportFile::SetPath(const std::wstring& path)
{
    if (m_path.m_hWnd)
        m_path.SetWindowText(path.c_str());
}

void CMoreShortMessageExportFile::OnChoose()
{
    CFileDialog dialog(TRUE, L"csv", nullptr, OFN_FILEMUSTEXIST, L"(*.csv)|*.csv|(*.txt)|*.txt||", this);
    if (dialog.DoModal() == IDOK)
        SetPath(std::wstring(dialog.GetPathName()));
}

// The target file is picked before the template address is looked up. A missing address or a
// download that does not start is written to the log without a message to the user.
void CMoreShortMessageExportFile::OnTemplate(bool csv)
{
    // No "file must exist": the template goes to a new file.
    CFileDialog dialog(FALSE, csv ? L"csv" : L"txt", nullptr, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER,
        csv ? L"(*.csv)|*.csv||" : L"(*.txt)|*.txt||", this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring url = Shell().config ? Shell().config->GetSMImportTemplateUrl(csv) : std::wstring();
    if (url.empty()) {
        AppLogWrite(L"导入模板: 没有模板地址");
        return;
    }
    if (!DownloadFileAsync(m_hWnd, url, std::wstring(dialog.GetPathName())))
        AppLogWrite(L"导入模板: 无法保存到所选文件");
}

// The finished task arrives as the LPARAM, and this handler has to free it.
LRESULT CMoreShortMessageExportFile::OnDownloadDone(WPARAM, LPARAM task)
{
    FreeDownloadTask(reinterpret_cast<tagHttpDownloadTask*>(task));
    return 0;
}

void CMoreShortMessageExportFile::OnImport()
{
    if (m_bImported) {
        EndDialog(IDOK);
        return;
    }
    CString path;
    m_path.GetWindowText(path);
    std::wstring message = ImportSMNumbers(std::wstring(path), m_counts);
    if (!message.empty()) {
        // The import can fail after it has filled some counts, so they are cleared. m_bImported
        // stays false, and the next press tries again with the path then in the edit.
        m_counts = SMImportCounts();
        ShowSMessageTip(message);
        return;
    }
    m_nUsable = m_counts.usable;
    m_bImported = true;
    Refresh();
}

// Frees the rows of a completed import as well, so the list may be taken only after IDOK.
void CMoreShortMessageExportFile::OnCancel()
{
    FreeSMImportList();
    EndDialog(IDCANCEL);
}

// OnEraseBkgnd reports the ground as done without drawing it, so this fill is what paints it. The
// labels use the same colour.
void CMoreShortMessageExportFile::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(232, 242, 249));
}

} // namespace shell
