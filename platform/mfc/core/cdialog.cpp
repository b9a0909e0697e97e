// CDialog and CDialogEx over the dialog manager, and dialog data exchange.

#include "mfc/core/control_core.h"
#include "mfc/dc.h"
#include "mfc/dialog.h"
#include "mfc/core/dialog_core.h"
#include "mfc/thread.h"

#if __has_include("mfc/resource.h")
#include "mfc/resource.h"
#include "win/module.h"
// Defined only when the resource headers exist. Without it, FindTemplate can return only a
// template given in memory, so creating a dialog by id or name fails with a logged message.
#define VL_MFC_HAVE_RESOURCES 1
#endif

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cerrno>
#include <limits>

using namespace vl::mfc::core;

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
}

// By the time this body runs the derived part is gone, so virtual calls made while the window is
// destroyed here stop at CDialog's own versions. A derived class that needs its own handlers
// during destruction must destroy the window earlier.
CDialog::~CDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// Returns null when nothing is found. The size bounds the parser's reading: a resource reports its
// real length, while a template in memory comes as a bare pointer with no length and so gets
// kUnboundedTemplate.
LPCDLGTEMPLATE CDialog::FindTemplate(size_t* size) const
{
    *size = kUnboundedTemplate;
    // A template in memory wins over a name, even one passed to Create later.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
#ifdef VL_MFC_HAVE_RESOURCES
    if (!m_lpszTemplateName)
        return nullptr;
    // A library's dialog keeps its template in the library, as the library's own resource
    // state gives it on Windows: the module holding the dialog class's table of virtual
    // functions is asked first, unless that is the program, whose dialogs follow the resource
    // module. Then the resource module, the program and the libraries in load order.
    HINSTANCE inst = nullptr;
    // Reads the table pointer from the start of the object. The table is that of the most derived
    // class, so a dialog class defined in a library leads to that library even though this code
    // lives elsewhere.
    const void* classTable = *reinterpret_cast<const void* const*>(this);
    if (HMODULE own = vl::ModuleOfAddress(classTable);
        own && vl::CanonicalModule(own) != vl::CanonicalModule(AfxGetInstanceHandle()) &&
        ::FindResourceW(own, m_lpszTemplateName, RT_DIALOG))
        inst = own;
    if (!inst)
        inst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    if (!inst)
        return nullptr;
    HRSRC res = ::FindResourceW(inst, m_lpszTemplateName, RT_DIALOG);
    if (!res)
        return nullptr;
    HGLOBAL data = ::LoadResource(inst, res);
    if (!data)
        return nullptr;
    *size = ::SizeofResource(inst, res);
    return static_cast<LPCDLGTEMPLATE>(::LockResource(data));
#else
    return nullptr;
#endif
}

// The common path of Create, CreateIndirect and DoModal: find the template, parse it, build the
// window. Each failure is logged and returned as false, so callers need only undo what they did
// themselves.
bool CDialog::CreateFromTemplate(HWND hWndOwner, bool modal)
{
    size_t size = 0;
    LPCDLGTEMPLATE tmpl = FindTemplate(&size);
    if (!tmpl) {
        LogTemplateFailure("no dialog template (resource id " +
                           std::to_string(IS_INTRESOURCE(m_lpszTemplateName)
                                              ? unsigned(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName))
                                              : 0u) +
                           ")");
        return false;
    }
    DialogTemplate t;
    std::string error;
    if (!ParseDialogTemplate(tmpl, size, t, error)) {
        LogTemplateFailure(error);
        return false;
    }
    // A modal dialog is created hidden even if its template asks for WS_VISIBLE.
    if (modal)
        t.style &= ~WS_VISIBLE;
    // Set before the window is created, so that handlers running during creation, WM_INITDIALOG
    // among them, already see it.
    m_modal = modal;
    HWND h = CreateDialogFromTemplate(t, hWndOwner, nullptr, 0, this, error);
    if (!h) {
        LogTemplateFailure(error);
        return false;
    }
    return true;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    // The help id follows a numeric template id unless the constructor or an earlier call has set
    // one. A template given by string has no number to take.
    if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp)
        m_nIDHelp = UINT(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    // A null parent keeps the one given to the constructor.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return CreateFromTemplate(m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr, false);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void*)
{
    m_lpDialogTemplate = lpDialogTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return CreateFromTemplate(m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr, false);
}

// Only stores the template for a later DoModal. The pointer is kept, not the bytes, so the
// template must stay valid until the dialog has been created.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void*)
{
    m_lpDialogTemplate = lpDialogTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

// Runs the dialog and returns its result, or -1 when it already has a window, when called off the
// GUI thread, or when creation fails.
INT_PTR CDialog::DoModal()
{
    if (m_hWnd || !OnGuiThread())
        return -1;
    HWND parent = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd())
            parent = main->GetSafeHwnd();
    HWND owner = ModalOwner(parent);
    // Remembers whether this call is the one that disables the owner. With nested dialogs the
    // owner may be disabled already, and then it must stay so: it is neither enabled again on
    // failure nor handed to RunModalDialog.
    bool disabled = owner && ::IsWindowEnabled(owner);
    if (disabled)
        ::EnableWindow(owner, FALSE);
    if (!CreateFromTemplate(owner, true)) {
        // Creation runs handlers that may destroy the owner, hence the check before enabling it
        // again.
        if (disabled && ::IsWindow(owner))
            ::EnableWindow(owner, TRUE);
        return -1;
    }
    INT_PTR r = RunModalDialog(m_hWnd, disabled ? owner : nullptr);
    m_modal = false;
    return r;
}

void CDialog::EndDialog(int nResult)
{
    if (m_hWnd)
        ::EndDialog(m_hWnd, nResult);
}

// The default processing runs first and its result is dropped; the answer to WM_INITDIALOG is
// OnInitDialog's. TRUE lets the dialog manager set the initial focus, FALSE says the handler has
// set it.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    Default();
    return OnInitDialog();
}

// The first exchange loads the controls from the members. An override that touches members bound
// to controls with DDX_Control must call this first, as that exchange is what attaches them.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation leaves the dialog open, with the focus on the control at fault if Fail
    // reported it.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnOKCommand()
{
    OnOK();
}

void CDialog::OnCancelCommand()
{
    OnCancel();
}

void CDialog::OnSetFont(CFont*) {}

// With a zero lParam, WM_NEXTDLGCTL reads wParam as a direction: 0 goes to the next control,
// nonzero to the previous one. GotoDlgCtrl passes TRUE, which makes wParam a window handle.
void CDialog::NextDlgCtrl() const
{
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const
{
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl)
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->GetSafeHwnd()), TRUE);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const
{
    return DWORD(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    ::MapDialogRect(m_hWnd, lpRect);
}

// TRUE copies controls to members, FALSE members to controls. A failing DDX or DDV routine leaves
// DoDataExchange by a CUserException, which ends here as FALSE. Members exchanged before the
// failure keep their new values; those after it are untouched.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Keyboard navigation for the dialog's own controls (not a child dialog's messages
    // meant for its parent).
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
        return PreTranslateInput(pMsg);
    return FALSE;
}

BOOL CDialog::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    return ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

void CDialog::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CDialog::IsDlgButtonChecked(int nIDButton) const
{
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

UINT CDialog::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CDialog::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

// --- CDialogEx ------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL bRepaint)
{
    // The dialog owns this brush and replaces it on each call. CLR_NONE leaves none, and
    // OnCtlColor then falls back to the base class.
    if (m_background)
        ::DeleteObject(m_background);
    m_background = color == CLR_NONE ? nullptr : ::CreateSolidBrush(color);
    if (bRepaint && m_hWnd)
        Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // Only the dialog's own background takes the colour; static texts and other controls get the
    // base class's brush.
    if (nCtlColor == CTLCOLOR_DLG && m_background)
        return m_background;
    return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
}

// --- data exchange ----------------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = nullptr;
    if (m_pDlgWnd)
        m_pDlgWnd->GetDlgItem(nIDC, &h);
    // A missing control is a mismatch between template and code, so it is logged and ends the
    // whole exchange, in both directions.
    if (!h) {
        LogTemplateFailure("dialog data exchange names the missing control id " + std::to_string(nIDC));
        throw CUserException();
    }
    // Fail and DDV_MaxChars act on this control, so a DDV call belongs right after the DDX call
    // for the same control.
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

// Never returns: it throws to UpdateData, so code after a call to it runs only for good input.
// When saving, it first moves the focus to the last control and, in an edit, selects all the text
// for retyping.
void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

namespace {

std::wstring TextOf(HWND h)
{
    int n = ::GetWindowTextLengthW(h);
    // One character more than the length, for the terminator that GetWindowTextW writes; the
    // resize below drops it again.
    std::wstring s(size_t(n) + 1, L'\0');
    ::GetWindowTextW(h, s.data(), n + 1);
    s.resize(size_t(n));
    return s;
}

void Prompt(const wchar_t* text)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// The integer exchange behind the int, UINT and long versions of DDX_Text. outFormat must match T,
// since the compiler cannot check a format passed as a variable.
template <typename T>
void TextNumber(CDataExchange* pDX, int nIDC, T& value, const wchar_t* outFormat, bool isSigned)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        wchar_t buf[32];
        std::swprintf(buf, 32, outFormat, value);
        ::SetWindowTextW(h, buf);
        return;
    }
    std::wstring s = TextOf(h);
    wchar_t* end = nullptr;
    // The conversion sets errno on overflow but never clears it, so an old ERANGE would reject
    // good input.
    errno = 0;
    long long v = isSigned ? std::wcstoll(s.c_str(), &end, 10) : static_cast<long long>(std::wcstoull(s.c_str(), &end, 10));
    // Trailing spaces are allowed: "12 " gives 12, while "12a" stops at the a and is refused.
    while (end && *end == L' ')
        ++end;
    // wcstoull accepts a minus sign and wraps, so "-18446744073709551615" would come out as 1;
    // hence the search for '-'. The limits of T catch the rest: for a 32-bit UINT, "4294967296" is
    // one above the maximum. An unsigned result too big for long long turns negative in the cast
    // and falls below the minimum of 0.
    bool bad = s.empty() || !end || *end || errno == ERANGE || (!isSigned && s.find(L'-') != std::wstring::npos) ||
               v < static_cast<long long>(std::numeric_limits<T>::min()) ||
               v > static_cast<long long>(std::numeric_limits<T>::max());
    if (bad) {
        Prompt(L"Please enter an integer.");
        pDX->Fail();
    }
    value = static_cast<T>(v);
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = CString(TextOf(h).c_str());
    else
        ::SetWindowTextW(h, value.GetString());
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    TextNumber(pDX, nIDC, value, L"%d", true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    TextNumber(pDX, nIDC, value, L"%u", false);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    TextNumber(pDX, nIDC, value, L"%ld", true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        wchar_t buf[64];
        // Fifteen significant digits show 0.1 as "0.1", where seventeen would give
        // 0.10000000000000001. Saving an unedited field can therefore change the last bits of a
        // value.
        std::swprintf(buf, 64, L"%.15g", value);
        ::SetWindowTextW(h, buf);
        return;
    }
    std::wstring s = TextOf(h);
    wchar_t* end = nullptr;
    double v = std::wcstod(s.c_str(), &end);
    while (end && *end == L' ')
        ++end;
    // wcstod also reads "inf" and "nan", and turns "1e999" into infinity; isfinite refuses all
    // three.
    if (s.empty() || !end || *end || !std::isfinite(v)) {
        Prompt(L"Please enter a number.");
        pDX->Fail();
    }
    value = v;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = int(::SendMessageW(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(h, BM_SETCHECK, WPARAM(value), 0);
}

// Exchanges a group of radio buttons as a zero-based index; nIDC names the first button. With the
// second of three checked, saving gives 1; with none checked, -1. Loading -1 clears them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The group: this button and the radio buttons after it up to the next WS_GROUP.
    int index = 0;
    for (HWND c = h; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        // The first button usually carries WS_GROUP itself, so the style ends the group only on a
        // later control.
        if (c != h && (::GetWindowLongW(c, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls between the buttons, such as labels, are passed over without using up an
        // index.
        if (!(::SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessageW(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

namespace {
// The combo box messages, by number: DDX talks to whatever combo box the dialog has.
constexpr UINT kCbGetCurSel = 0x0147;
constexpr UINT kCbSetCurSel = 0x014E;
constexpr UINT kCbSelectString = 0x014D;
constexpr UINT kCbGetLbText = 0x0148;
constexpr UINT kCbGetLbTextLen = 0x0149;
constexpr UINT kCbFindStringExact = 0x0158;
} // namespace

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(::SendMessageW(h, kCbGetCurSel, 0, 0));
    else
        ::SendMessageW(h, kCbSetCurSel, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // A drop-list has no edit text: the selected item's text stands for it.
        if (::GetWindowTextLengthW(h) > 0 || ::SendMessageW(h, kCbGetCurSel, 0, 0) < 0) {
            value = CString(TextOf(h).c_str());
            return;
        }
        LRESULT sel = ::SendMessageW(h, kCbGetCurSel, 0, 0);
        LRESULT len = ::SendMessageW(h, kCbGetLbTextLen, WPARAM(sel), 0);
        // A negative length is the combo box's error answer; the value then becomes empty.
        if (len < 0) {
            value = CString();
            return;
        }
        std::wstring s(size_t(len) + 1, L'\0');
        ::SendMessageW(h, kCbGetLbText, WPARAM(sel), reinterpret_cast<LPARAM>(s.data()));
        // Cuts the string at its terminator, since the length reported beforehand may be larger
        // than the text copied.
        s.resize(std::wcslen(s.c_str()));
        value = CString(s.c_str());
        return;
    }
    // Selects the first item starting with the text; else the text goes in the edit.
    if (::SendMessageW(h, kCbSelectString, WPARAM(-1), reinterpret_cast<LPARAM>(value.GetString())) < 0)
        ::SetWindowTextW(h, value.GetString());
    (void)kCbFindStringExact;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // DoDataExchange runs on every UpdateData, but the control is attached only the first time. On
    // later calls this returns before PrepareCtrl, so the exchange's last control stays the
    // previous one.
    if (rControl.GetSafeHwnd())
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) {
        LogTemplateFailure("control id " + std::to_string(nIDC) + " is already attached to another object");
        throw CUserException();
    }
}

// When saving, checks the length; when loading, sets the edit's limit so that longer text cannot
// be typed. With nChars 5, a saved text of 5 characters passes and one of 6 prompts and fails.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            wchar_t buf[96];
            std::swprintf(buf, 96, L"Enter no more than %d characters.", nChars);
            Prompt(buf);
            pDX->Fail();
        }
    } else if (pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
        ::SendMessageW(pDX->m_hWndLastControl, EM_LIMITTEXT, WPARAM(nChars), 0);
    }
}

namespace {
// The range check behind the DDV_MinMax functions, with both ends allowed: for 1 to 10, both 1 and
// 10 pass and 11 prompts. Loading is not checked, so a member out of range is still shown. fmt
// must take two values of type T.
template <typename T>
void MinMax(CDataExchange* pDX, T value, T lo, T hi, const wchar_t* fmt)
{
    if (!pDX->m_bSaveAndValidate || (value >= lo && value <= hi))
        return;
    wchar_t buf[128];
    std::swprintf(buf, 128, fmt, lo, hi);
    Prompt(buf);
    pDX->Fail();
}
} // namespace

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    MinMax(pDX, value, minVal, maxVal, L"Enter an integer between %d and %d.");
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    MinMax(pDX, value, minVal, maxVal, L"Enter an integer between %u and %u.");
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    MinMax(pDX, value, minVal, maxVal, L"Enter an integer between %ld and %ld.");
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    MinMax(pDX, value, minVal, maxVal, L"Enter a number between %g and %g.");
}
