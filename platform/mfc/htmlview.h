// HTML views: CHtmlView and CDHtmlDialog over a browser control of the layer's own
// ("VlHtmlBrowser"), which shows HTML through a QTextBrowser and runs no script.
//
// What pages do with script is done by the browser itself:
//  - an element with an onmousemove/onmouseover handler lights up (background #dcf6ff, or
//    the colour the page's script gives backgroundColor first) while the pointer is over it;
//  - an element whose onclick calls controlDiv('X') hides or shows the element with id X and
//    swaps the picture of the element with id X + "img" between the two pictures the page's
//    script names for it (the first while hidden, the second while shown); groups start shown.
// Everything else in a script, every other event handler and every "javascript:" address is
// dropped unread. Content inside <head> shows as body content, as the browser control shows it.
//
// Documents (IHTMLDocument2, layer form): write() appends to the open document — the first
// write after loading or after close() starts a new one — and the view shows it at once.
// Links do not navigate: a click asks the owner (OnBeforeNavigate2) with the address as the
// browser control spells it, "about:blank" before a relative target; a target nobody cancels
// leaves the page as it is. F5 and F12 do nothing; Ctrl+C copies and Ctrl+A selects all.
#pragma once

#include "com/variant.h"
#include "mfc/dialog.h"
#include "mfc/wnd.h"

#include <string>
#include <vector>

// --- the browser's objects (layer form) ---------------------------------------------------------------

using LPDISPATCH = IDispatch*;

// The window that shows a menu or a document.
struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};
VL_DEFINE_IID(IOleWindow, "{00000114-0000-0000-C000-000000000046}");

// One element of a shown page, as it was written (tag and id). An element keeps answering for
// the page it came from after the view shows another one.
struct IHTMLElement : IDispatch {
    virtual HRESULT get_id(BSTR* p) = 0;
    virtual HRESULT get_tagName(BSTR* p) = 0;
    virtual HRESULT get_parentElement(IHTMLElement** p) = 0;  // null parent: S_OK with *p null
    virtual HRESULT get_innerText(BSTR* p) = 0;
};
VL_DEFINE_IID(IHTMLElement, "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}");

// Scrolling, on the document's body.
struct IHTMLElement2 : IUnknown {
    virtual HRESULT put_scrollTop(LONG v) = 0;  // clamped to the page
    virtual HRESULT get_scrollTop(LONG* p) = 0;
    virtual HRESULT get_scrollHeight(LONG* p) = 0;
};
VL_DEFINE_IID(IHTMLElement2, "{3050F434-98B5-11CF-BB82-00AA00BDCE0B}");

struct IHTMLDocument2 : IDispatch {
    // Adds text to the open document, or starts a new document with it once the previous one
    // was loaded or closed.
    virtual HRESULT write(BSTR text) = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT get_body(IHTMLElement** p) = 0;
    virtual HRESULT getElementById(BSTR id, IHTMLElement** p) = 0;  // S_OK with null when none
};
VL_DEFINE_IID(IHTMLDocument2, "{332C4425-26CB-11D0-B483-00C04FD90119}");

// ShowContextMenu kinds.
#define CONTEXT_MENU_DEFAULT 0
#define CONTEXT_MENU_IMAGE 1
#define CONTEXT_MENU_CONTROL 2
#define CONTEXT_MENU_TABLE 3
#define CONTEXT_MENU_TEXTSELECT 4
#define CONTEXT_MENU_ANCHOR 5

// Host flags (SetHostFlags); kept for the owner, the view draws no 3-D border either way.
#define DOCHOSTUIFLAG_DIALOG 0x00000001
#define DOCHOSTUIFLAG_DISABLE_HELP_MENU 0x00000002
#define DOCHOSTUIFLAG_NO3DBORDER 0x00000004
#define DOCHOSTUIFLAG_SCROLL_NO 0x00000008

#define VL_HTMLBROWSER_CLASSW L"VlHtmlBrowser"

namespace vl::mfc {

// What a browser window asks of its owner.
class HtmlBrowserHost {
public:
    virtual ~HtmlBrowserHost() = default;
    // Before following a link; true cancels.
    virtual bool BeforeNavigate(const std::wstring& url) = 0;
    // A right click: kind (CONTEXT_MENU_*), the screen point, the element under it (null over
    // empty space); true when the owner showed its own menu.
    virtual bool ContextMenu(DWORD kind, POINT screen, IDispatch* element) = 0;
    // A key-down before the browser acts on it; true swallows it.
    virtual bool Accelerator(MSG* msg) = 0;
};

namespace html {

// A browser child window filling `rect` of `parent`; `host` may be null and must outlive it.
HWND CreateBrowser(HWND parent, const RECT& rect, UINT id, HtmlBrowserHost* host);
// The document of a browser window (a new reference), null for another window.
IHTMLDocument2* Document(HWND browser);
// Shows a whole page (as loaded from a resource or a file): the next write starts anew.
void Load(HWND browser, const std::wstring& html);
// The page's text as shown (paragraphs joined by '\n'): what a reader sees.
std::wstring ShownText(HWND browser);
// The id of the nearest element, the one under the point or an ancestor, that has one
// (client coordinates); empty over empty space or when no element up the chain has an id.
std::wstring ElementIdAt(HWND browser, POINT client);
// Selection and clipboard.
void SelectAll(HWND browser);
void Copy(HWND browser);
std::wstring SelectedText(HWND browser);
// The vertical scroll position in pixels, and the most it can be.
int ScrollTop(HWND browser);
int ScrollMax(HWND browser);
// The client point at the middle of the first character shown inside the element with that id
// (false when none shows).
bool ElementPoint(HWND browser, const std::wstring& id, POINT& client);

} // namespace html
} // namespace vl::mfc

// --- CDHtmlDialog -------------------------------------------------------------------------------------

#define DECLARE_DHTML_EVENT_MAP()
#define BEGIN_DHTML_EVENT_MAP(theClass)
#define END_DHTML_EVENT_MAP()
#define DECLARE_DHTML_URL_EVENT_MAP()
#define BEGIN_DHTML_URL_EVENT_MAP(theClass)
#define END_DHTML_URL_EVENT_MAP(theClass)

// A dialog whose client area is a browser showing the HTML resource nHtmlResID.
class CDHtmlDialog : public CDialog, protected vl::mfc::HtmlBrowserHost {
    DECLARE_DYNAMIC(CDHtmlDialog)
public:
    CDHtmlDialog();
    explicit CDHtmlDialog(UINT nIDTemplate, UINT nHtmlResID = 0, CWnd* pParentWnd = nullptr);
    explicit CDHtmlDialog(LPCWSTR lpszTemplateName, LPCWSTR szHtmlResID = nullptr, CWnd* pParentWnd = nullptr);
    ~CDHtmlDialog() override;

    BOOL OnInitDialog() override;
    HRESULT GetDHtmlDocument(IHTMLDocument2** pphtmlDoc);
    void SetHostFlags(DWORD dwFlags) { m_dwHostFlags = dwFlags; }
    DWORD GetHostFlags() const { return m_dwHostFlags; }
    BOOL LoadFromResource(UINT nRes);
    BOOL LoadFromResource(LPCWSTR lpszResource);
    HWND GetBrowserWindow() const { return m_hwndBrowser; }

    // S_OK: the owner showed its own menu (the browser shows none of its own anyway).
    virtual HRESULT ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch* pdispReserved);
    // S_OK swallows the key.
    virtual HRESULT TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID);
    // Before a link is followed; *pbCancel = TRUE cancels. The default calls OnBeforeNavigate.
    virtual void OnBeforeNavigate2(LPDISPATCH pDisp, LPCWSTR szUrl, BOOL* pbCancel);
    virtual void OnBeforeNavigate(LPDISPATCH pDisp, LPCWSTR szUrl);
    virtual void OnDocumentComplete(LPDISPATCH pDisp, LPCWSTR szUrl);

protected:
    UINT m_nHtmlResID = 0;
    LPCWSTR m_szHtmlResID = nullptr;
    DWORD m_dwHostFlags = 0;
    HWND m_hwndBrowser = nullptr;

    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    bool BeforeNavigate(const std::wstring& url) override;
    bool ContextMenu(DWORD kind, POINT screen, IDispatch* element) override;
    bool Accelerator(MSG* msg) override;
};

// --- CHtmlView ----------------------------------------------------------------------------------------

// A child window that is a browser.
class CHtmlView : public CWnd, protected vl::mfc::HtmlBrowserHost {
    DECLARE_DYNAMIC(CHtmlView)
public:
    CHtmlView() = default;
    ~CHtmlView() override;
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr) override;

    // A local HTML file (a path or a "file:" address) or "about:blank"; other addresses
    // are not fetched and leave the page as it is (FALSE).
    BOOL Navigate2(LPCWSTR lpszURL, DWORD dwFlags = 0, LPCWSTR lpszTargetFrameName = nullptr);
    BOOL LoadFromResource(UINT nRes);
    BOOL LoadFromResource(LPCWSTR lpszResource);
    // The document (IHTMLDocument2 through IDispatch), a new reference.
    LPDISPATCH GetHtmlDocument() const;
    CString GetLocationURL() const { return m_location; }
    HWND GetBrowserWindow() const { return m_hwndBrowser; }

    virtual void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName,
                                   std::vector<BYTE>& baPostedData, LPCWSTR lpszHeaders, BOOL* pbCancel);
    virtual void OnNavigateComplete2(LPCWSTR strURL);
    virtual void OnDocumentComplete(LPCWSTR lpszURL);

protected:
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    bool BeforeNavigate(const std::wstring& url) override;
    bool ContextMenu(DWORD, POINT, IDispatch*) override { return false; }
    bool Accelerator(MSG*) override { return false; }
    HWND m_hwndBrowser = nullptr;
    CString m_location;
};
