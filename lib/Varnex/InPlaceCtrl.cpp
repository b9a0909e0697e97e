/*
 * Edits one list cell at a time through a combo or edit object that is kept and reused.
 * BeginCellEdit() stores the cell and its starting text, then creates the window, whose OnCreate()
 * fills it from those fields and takes the focus. Enter, Escape and closing the combo's list just
 * move the focus to the parent. Losing the focus is what reports the result and asks the window to
 * close, and m_bCancelled, set before the focus moves, picks the old or the shown text.
 */
#include "InPlaceCtrl.h"

namespace {

// Both objects are made on first use and owned here until FreeSharedEditor(); callers must not
// delete them.
CInPlaceCombo* g_pSharedCombo = nullptr;
CInPlaceEdit* g_pSharedEdit = nullptr;

// The end of an edit, told to the list: the text reported belongs to the editor, so the list
// copies it during the call. The editor then closes itself; its object stays for the next cell.
void ReportEndOfEdit(CWnd& editor, int row, int column, BOOL cancelled, const CString& initText)
{
    CString shown;
    editor.GetWindowText(shown);
    // No copy is made: pszText below points into one of these two strings, so both must live until
    // SendMessageW() returns. For "abc" cchTextMax is 3, without the closing null.
    const CString& text = cancelled ? initText : shown;
    HWND parent = ::GetParent(editor.GetSafeHwnd());

    NMLVDISPINFOW info{};
    info.hdr.hwndFrom = parent;
    info.hdr.idFrom = UINT_PTR(editor.GetDlgCtrlID());
    info.hdr.code = LVN_ENDLABELEDITW;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(text));
    info.item.cchTextMax = text.GetLength();
    if (parent)
        ::SendMessageW(parent, WM_NOTIFY, WPARAM(::GetDlgCtrlID(parent)), reinterpret_cast<LPARAM>(&info));
    // Posted, because this runs inside the editor's own WM_KILLFOCUS handler and the window must
    // outlast that handler.
    editor.PostMessage(WM_CLOSE);
}

void FocusParent(CWnd& editor)
{
    if (HWND parent = ::GetParent(editor.GetSafeHwnd()))
        ::SetFocus(parent);
}

// A window made with Create() starts with the system font. The font still belongs to the parent;
// the editor only refers to it.
void TakeParentFont(CWnd& editor)
{
    if (CWnd* parent = editor.GetParent())
        editor.SetFont(parent->GetFont(), TRUE);
}

} // namespace

// --- combo ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CInPlaceCombo, CComboBox)

BEGIN_MESSAGE_MAP(CInPlaceCombo, CComboBox)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
END_MESSAGE_MAP()

CInPlaceCombo::CInPlaceCombo() = default;
CInPlaceCombo::~CInPlaceCombo() = default;

CInPlaceCombo* CInPlaceCombo::SharedEditor()
{
    if (!g_pSharedCombo)
        g_pSharedCombo = new CInPlaceCombo;
    return g_pSharedCombo;
}

void CInPlaceCombo::FreeSharedEditor()
{
    if (!g_pSharedCombo)
        return;
    // The window goes first, while the object is still whole and its message handlers can run.
    if (g_pSharedCombo->GetSafeHwnd())
        g_pSharedCombo->DestroyWindow();
    delete g_pSharedCombo;
    g_pSharedCombo = nullptr;
}

BOOL CInPlaceCombo::BeginCellEdit(DWORD dwStyle, const RECT& rcCell, CWnd* pList, UINT nID, int nRow, int nColumn,
                                  const CStringList& choices, CString strCurrent, int nCurrent)
{
    // What OnCreate() reads must be stored before Create(), because WM_CREATE is handled inside
    // that call.
    m_nRow = nRow;
    m_nColumn = nColumn;
    m_bCancelled = 0;
    m_choices.RemoveAll();
    m_choices.AddTail(&choices);
    // The index wins over the text: with choices Low and High and nCurrent 1, Escape reports High,
    // whatever strCurrent holds.
    if (nCurrent != -1) {
        if (POSITION pos = m_choices.FindIndex(nCurrent))
            m_strInitText = m_choices.GetAt(pos);
    } else if (!strCurrent.IsEmpty()) {
        m_strInitText = strCurrent;
    }
    BOOL created = TRUE;
    if (!GetSafeHwnd())
        created = Create(dwStyle, rcCell, pList, nID);
    // The items exist only once OnCreate() has added them, so the selection comes last; -1 selects
    // nothing. nCurrent counts in the order of choices, so with CBS_SORT in dwStyle it could
    // select another item.
    if (GetSafeHwnd())
        SetCurSel(nCurrent);
    return created;
}

int CInPlaceCombo::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    TakeParentFont(*this);
    SetFocus();
    ResetContent();
    for (POSITION pos = m_choices.GetHeadPosition(); pos;)
        AddString(m_choices.GetNext(pos));
    return 0;
}

BOOL CInPlaceCombo::PreTranslateMessage(MSG* pMsg)
{
    // The dialog's default and cancel buttons never see Enter or Escape while a cell is edited.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        ::TranslateMessage(pMsg);
        ::DispatchMessageW(pMsg);
        // TranslateMessage() has queued a WM_CHAR for the key, and OnChar() ends the edit when
        // that arrives; TRUE stops the message loop from handling the key again.
        return TRUE;
    }
    return CComboBox::PreTranslateMessage(pMsg);
}

void CInPlaceCombo::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_ESCAPE) {
        // Must come before the focus moves: SetFocus() runs OnKillFocus() before it returns, and
        // that reads the flag.
        m_bCancelled = 1;
        FocusParent(*this);
        return;
    }
    if (nChar == VK_RETURN) {
        FocusParent(*this);
        return;
    }
    CComboBox::OnChar(nChar, nRepCnt, nFlags);
}

// Closing the dropped list ends the edit with or without a new choice; the text the combo then
// shows is reported unless the edit was cancelled.
void CInPlaceCombo::OnCloseUp()
{
    FocusParent(*this);
}

void CInPlaceCombo::OnKillFocus(CWnd* pNewWnd)
{
    CComboBox::OnKillFocus(pNewWnd);
    ReportEndOfEdit(*this, m_nRow, m_nColumn, m_bCancelled, m_strInitText);
}

// --- edit ----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CInPlaceEdit, CEdit)

BEGIN_MESSAGE_MAP(CInPlaceEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_PASTE, OnPaste)
END_MESSAGE_MAP()

CInPlaceEdit::CInPlaceEdit() = default;
CInPlaceEdit::~CInPlaceEdit() = default;

CInPlaceEdit* CInPlaceEdit::SharedEditor()
{
    if (!g_pSharedEdit)
        g_pSharedEdit = new CInPlaceEdit;
    return g_pSharedEdit;
}

void CInPlaceEdit::FreeSharedEditor()
{
    if (!g_pSharedEdit)
        return;
    if (g_pSharedEdit->GetSafeHwnd())
        g_pSharedEdit->DestroyWindow();
    delete g_pSharedEdit;
    g_pSharedEdit = nullptr;
}

BOOL CInPlaceEdit::BeginCellEdit(DWORD dwStyle, const RECT& rcCell, CWnd* pList, UINT nID, int nRow, int nColumn,
                                 CString strValidChars, CString strInitText)
{
    m_nRow = nRow;
    m_nColumn = nColumn;
    m_strValidChars = strValidChars;
    m_strInitText = strInitText;
    m_bCancelled = 0;
    if (GetSafeHwnd())
        return TRUE;
    return Create(dwStyle, rcCell, pList, nID);
}

int CInPlaceEdit::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CEdit::OnCreate(lpCreateStruct) == -1)
        return -1;
    TakeParentFont(*this);
    ShowWindow(SW_SHOW);
    SetWindowText(m_strInitText);
    SetSel(0, -1);
    SetFocus();
    return 0;
}

// Unlike the combo, the edit ends on key down and the key goes no further, so no WM_CHAR follows
// and OnChar() does not beep at Enter.
BOOL CInPlaceEdit::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        if (pMsg->wParam == VK_ESCAPE)
            m_bCancelled = 1;
        FocusParent(*this);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

void CInPlaceEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Copy, Backspace, Paste and Cut always pass; the paste is checked when it comes.
    const bool control = nChar == 3 || nChar == 8 || nChar == 22 || nChar == 24;
    // An empty set allows everything. With "0123456789" a typed 7 passes, while for x Find() gives
    // -1 and the key is dropped.
    if (!m_strValidChars.IsEmpty() && !control && m_strValidChars.Find(wchar_t(nChar)) < 0) {
        ::MessageBeep(MB_ICONWARNING);
        return;
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
}

// Takes a paste whole or not at all: with only digits allowed, 12 goes in and 12a changes nothing.
LRESULT CInPlaceEdit::OnPaste(WPARAM, LPARAM)
{
    if (m_strValidChars.IsEmpty())
        return Default();
    CString pasted;
    bool hasText = false;
    if (::OpenClipboard(m_hWnd)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (auto* text = static_cast<LPCWSTR>(::GlobalLock(data))) {
                // Copied while locked, since the memory belongs to the clipboard and may not be
                // used after CloseClipboard().
                pasted = text;
                hasText = true;
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    }
    if (!hasText)
        return 0;
    for (int i = 0; i < pasted.GetLength(); ++i)
        if (m_strValidChars.Find(pasted[i]) < 0)
            return 0;
    return Default();
}

void CInPlaceEdit::OnKillFocus(CWnd* pNewWnd)
{
    CEdit::OnKillFocus(pNewWnd);
    ReportEndOfEdit(*this, m_nRow, m_nColumn, m_bCancelled, m_strInitText);
}
