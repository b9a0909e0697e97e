/*
 * Gives a call window its shape, background, title bar and shadow, and brings the call server's
 * events to it. The sink copies each event and posts it, and OnServerEvent rebuilds the arguments
 * and calls the handler on the window's thread. OnInitDialog subscribes before the rest of the
 * set-up; OnDestroy unsubscribes and then frees the copies still queued. Window region and painted
 * bands both depend on the extra height, so the two calculations have to agree. Title bar
 * rectangles are laid out again before each hit test and each drawing.
 */
#include "SCallBaseDlg.h"

#include "ButtonSEx.h"
#include "CallCodes.h"
#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIFactory.h"
#include "QPUILog.h"
#include "QPUIResource.h"
#include "QPUIWindowState.h"
#include "Plain.h"

#include "ToolTipEx.h"
#include "VLServiceM_i.h"
#include "kxhelp/PhoneHelper.h"
#include "win/format.h"
#include "win/text_copy.h"
#include "win/program_folder.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace qpui {

namespace {

// Magenta stands for transparent: the icon strips and the logo are drawn without it, and
// BackgroundMask looks for the same colour when the window's shape is cut.
constexpr COLORREF kKey = RGB(255, 0, 255);
// The background's bands: the top copied as it is, the middle stretched by the extra height,
// the bottom copied as it is below it.
constexpr int kTopBand = 160;
constexpr int kBottomBand = 35;

enum EventKind { eActionReturn, eStateEvent, eOtherEvent, eMainEvent };

// What the sink copied of one server event: the arguments, and what their pointers held.
struct tagServerEventCopy {
    explicit tagServerEventCopy(EventKind k) : kind(k) {}
    EventKind kind;
    // The meaning depends on the kind: a is the session, except in other events, where it is the
    // event number and b its value.
    LONG a = 0, b = 0, c = 0, d = 0;
    SHORT state = 0;
    USHORT res = 0;
    bool hasKeyword = false;
    std::string keyword;
    VARTYPE vt = VT_EMPTY;
    LONGLONG i8 = 0;     // other events: a 64-bit detail
    LONG mainValue = 0;  // main events: the integer a by-reference message points to (the sender keeps it)
    bool hasMainValue = false;
};

// The background picture, decoded once per process and shared by every window.
HBITMAP SharedBackground()
{
    // A failed load is kept too: the result is then null for the life of the process, so callers
    // test for it. The handle is shared and must not be deleted by a window.
    static HBITMAP bitmap = [] {
        HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDB_SCALL_BKGND), RT_BITMAP);
        return module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(IDB_SCALL_BKGND)) : nullptr;
    }();
    return bitmap;
}

// Unlike SharedBackground, each call loads a new handle that the caller owns; the callers here
// attach it to a CBitmap at once.
HBITMAP LoadOwnBitmap(UINT id)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    return module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

// Cuts after the conversion, so the limit counts wide characters and cannot split a multi-byte
// character between its bytes.
std::wstring Cut(const char* part, size_t chars)
{
    std::wstring text = CDataProc::AnsiToWide(part);
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

} // namespace

// Copies what the event arguments point to and posts it to the window, in order; the window
// handles it on its own thread.
class CSCallBaseDlg::Sink final : public CCountedSink<_IQPSUIEvents> {
public:
    std::atomic<HWND> m_hwnd {nullptr};

    void Post(tagServerEventCopy* copy)
    {
        // The handle is read once, so the test and the post use the same value even if
        // UnadviseEvents clears it in between. A successful post hands the copy over to the
        // message queue; otherwise it is freed here.
        HWND hwnd = m_hwnd.load();
        if (!hwnd || !::PostMessage(hwnd, WM_SCALL_SERVER_EVENT, 0, LPARAM(copy)))
            delete copy;
    }
    HRESULT OnActionReturn(LONG session, INT result, USHORT res, LONG reserved) override
    {
        auto* e = new tagServerEventCopy(eActionReturn);
        e->a = session;
        e->b = result;
        e->res = res;
        e->c = reserved;
        Post(e);
        return S_OK;
    }
    HRESULT OnStateEvent(LONG session, SHORT state, INT type, INT seatHook, VARIANT* callRes) override
    {
        auto* e = new tagServerEventCopy(eStateEvent);
        e->a = session;
        e->state = state;
        e->b = type;
        e->c = seatHook;
        // The text is copied because the handler runs later, when the sender's buffer may be gone.
        // hasKeyword keeps an empty keyword apart from a missing one.
        if (auto* text = static_cast<const char*>(vl::com::ByRefAddress(callRes))) {
            e->hasKeyword = true;
            e->keyword = text;
        }
        Post(e);
        return S_OK;
    }
    HRESULT OnOtherEvent(LONG event, LONG value, VARIANT* detail) override
    {
        auto* e = new tagServerEventCopy(eOtherEvent);
        e->a = event;
        e->b = value;
        // A detail of another type is dropped, and the handler then sees VT_EMPTY.
        if (detail && detail->vt == VT_I8) {
            e->vt = VT_I8;
            e->i8 = detail->llVal;
        }
        Post(e);
        return S_OK;
    }
    HRESULT OnMainEvent(LONG session, LONG type, VARIANT* msg) override
    {
        auto* e = new tagServerEventCopy(eMainEvent);
        e->a = session;
        e->b = type;
        if (msg) {
            e->vt = msg->vt;
            // The type must be exactly VT_BYREF, and the pointer is read as a LONG. Other messages
            // keep their type but lose their value: OnServerEvent hands them on with a null
            // pointer.
            if (msg->vt == VT_BYREF && msg->byref) {
                e->hasMainValue = true;
                e->mainValue = *static_cast<const LONG*>(msg->byref);
            }
        }
        Post(e);
        return S_OK;
    }
};

BEGIN_MESSAGE_MAP(CSCallBaseDlg, CDialog)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CLOSE()
ON_MESSAGE(WM_SCALL_SERVER_EVENT, OnServerEvent)
ON_MESSAGE(WM_SCALL_READ_STATE, OnReadState)
END_MESSAGE_MAP()

std::function<time_t()> CSCallBaseDlg::s_clock = [] { return time(nullptr); };
std::function<BOOL(FLASHWINFO*)> CSCallBaseDlg::s_flashWindow = [](FLASHWINFO* info) { return ::FlashWindowEx(info); };

// m_rcShow starts with the full size at the origin, so OnInitDialog has a usable rectangle even if
// SetShowPos was not called.
CSCallBaseDlg::CSCallBaseDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_rcShow(0, 0, kWidth, kHeight)
{
}

CSCallBaseDlg::~CSCallBaseDlg()
{
    delete m_pTip;
    // Released and not deleted, because the sink is reference counted and the server may still
    // hold it. OnDestroy has cleared its window handle by then, so a late event is freed in Post.
    if (m_pSink)
        m_pSink->Release();
    CDataProc::Instance().FreeSCallMember(m_pCall);
}

// Call this while the window is not subscribed: the old cookie is forgotten here, not unadvised. A
// server without the IID_IQPSUI interface is treated like no server.
void CSCallBaseDlg::SetServer(IDispatch* server)
{
    m_pServer.Release();
    m_dwCookie = 0;
    if (server)
        server->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&m_pServer));
}

void CSCallBaseDlg::SetShowPos(int x, int y)
{
    m_rcShow.SetRect(x, y, x + kWidth, y + kHeight);
    if (!GetSafeHwnd())
        return;
    // Before the window exists the position is just remembered for OnInitDialog. Afterwards the
    // present size is kept, including extra height already added, while m_rcShow stays at the base
    // size. The client size serves as the window size, which assumes a window without a frame.
    CRect client;
    GetClientRect(&client);
    ::SetWindowPos(m_hWnd, m_bPinned ? HWND_TOPMOST : HWND_NOTOPMOST, x, y, client.Width(), client.Height(),
        SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CSCallBaseDlg::SetExtraHeight(int n)
{
    // The window is resized by the difference, not by the new value: going from 40 to 60 adds 20,
    // and going from 60 to 0 takes 60 away. A negative height counts as 0.
    const int before = m_nExtraHeight;
    m_nExtraHeight = n < 0 ? 0 : n;
    if (!GetSafeHwnd())
        return;
    // The window grows or shrinks with the middle band; its shape follows.
    if (m_nExtraHeight != before) {
        CRect window;
        GetWindowRect(&window);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.Width(), window.Height() + m_nExtraHeight - before,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowRegion();
}

CRect CSCallBaseDlg::GetButtonRect(TitleButton b) const
{
    // The rectangle dates from the last LayoutButtons call, so it can be out of date after a
    // resize.
    return m_rcBtn[b];
}

// ---- texts -------------------------------------------------------------------------------------

std::wstring CSCallBaseDlg::GetCallStateText(int code)
{
    // Some of these texts end in a line break and some do not; DrawLine removes the breaks. An
    // unknown code reads as a failed call.
    switch (code) {
    case eCallConnectingSeat:
    case eCallDiallingSeat:
    case eCallReconnectingSeat: return L"正在接通您的接听话机\n";
    case eCallDisconnected: return L"已断开\n";
    case eCallVoiceMail: return L"您已进入留言信箱\n";
    case eCallUnreachable: return L"无法接通对方号码\n";
    case eCallNoNumber: return L"对方号码为空\n";
    case eCallHangingUp: return L"正在挂断";
    case eCallHangUpFailed: return L"挂机失败";
    case eCallNoBalance: return L"余额不足";
    case eCallReadingAccount: return L"正在获取账户信息";
    case eCallBalanceFailed: return L"获取余额失败";
    case eCallTalking: return L"通话中";
    case eCallHoldFailed: return L"保持失败";
    case eCallResumeFailed: return L"恢复通话失败";
    case eCallOnHold: return L"保持";
    case eCallCalleeRinging: return L"被叫振铃";
    case eCallSeatRinging: return L"接听话机振铃中";
    case eCallTimedOut: return L"呼叫超时\n";
    case eCallLinesFull: return L"超过最大连接线路数\n";
    case eCallSeatUpDiallingPeer: return L"已接通接听话机，正在接通对方\n";
    case eCallPeerUpDiallingSeat: return L"已接通对方，正在接通接听话机\n";
    case eCallRequestTimedOut: return L"请求超时\n";
    case eCallNumberDisabled: return L"接听话机或者去电号码已经停用";
    case eCallNew: return L"新呼叫\n";
    case eCallSwitchLine: return L"切换线路\n";
    default: return L"呼叫失败\n";
    }
}

std::wstring CSCallBaseDlg::GetServiceStateText(int code)
{
    // Engine codes and charging codes share this switch, so the values of the two groups must stay
    // distinct.
    switch (code) {
    case eQPEngineStarted: return L"没有登陆服务器\n";
    case eQPEngineConnecting: return L"正在登陆服务器\n";
    case eQPEngineConnectFailed: return L"登陆服务器失败\n";
    case eQPEngineLoginConflict: return L"登陆冲突\n";
    case eQPEngineIVRInUse: return L"IVR使用中\n";
    case eQPEngineNetInterrupted: return L"网络中断\n";
    case eChargePersonalBalance: return L"个人账户余额不足\n";
    case eChargeEnterpriseBalance: return L"企业账户余额不足\n";
    case eChargeNoPolicy: return L"未找到计费策略\n";
    case eChargeOverLimit: return L"超过消费限额\n";
    default: return L"呼叫失败\n";
    }
}

std::wstring CSCallBaseDlg::LinkLostReason(long event)
{
    if (event == eQPOtherNetInterrupt)
        return GetServiceStateText(eQPEngineNetInterrupted);
    if (event == eQPOtherLoginConflict)
        return GetServiceStateText(eQPEngineLoginConflict);
    // An empty text tells the caller that the event does not mean a lost link.
    return {};
}

std::wstring CSCallBaseDlg::GetPhoneShowText(const PHONE_INFO* phone)
{
    if (!phone)
        return {};
    // An extension is shown as stored, without the formatter and without the cut to 19 characters.
    if (phone->nPhoneType == eSYSTEM_PType_SubPhone)
        return CDataProc::AnsiToWide(phone->pstrPhone);
    // Each part as the formatter's 20-character buffers hold it.
    constexpr size_t kPart = 19;
    std::wstring text;
    if (!CPhoneHelper::ShowPhoneNumber(Cut(phone->pstrCountry, kPart), Cut(phone->pstrArea, kPart),
            Cut(phone->pstrPhone, kPart), Cut(phone->pstrExtend, kPart), 0, text, eToOnlyOneTel))
        return {};
    return text;
}

BOOL CSCallBaseDlg::NotifyMainApp(int value, BYTE flag, const tagSCallMember* info)
{
    if (!info)
        return FALSE;
    CComPtr<IVLDIOBusService> bus;
    if (FAILED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) || !bus)
        return FALSE;
    tagVLMSG_INTER_MASSISTANT msg {};
    msg.nAction = value;
    msg.eCallType = flag;
    msg.lReserved = info->nMainSessionID;
    if (const CALL_PARTY_INFO* party = info->pCallParty) {
        // Only the low 32 bits of the organisation fit the message: 0x100000005 arrives as 5.
        msg.lOrgId = LONG(party->uOrgID & 0xFFFFFFFF);
        msg.lLMId = LONG(party->uContactPersonID);
        msg.nLMType = party->nContactType;
        msg.nHeadImage = INT(party->uHeadImageID);
        // wcsncpy writes no terminator when the name has kNameChars characters or more; the text
        // then ends in the zeroed rest of the record, so TLMName has to be longer than kNameChars.
        if (party->pstrUsr)
            wcsncpy(msg.TLMName, party->pstrUsr, CDataProc::kNameChars);
    }
    // The receivers have read the record by the time the call returns; its texts are the sender's.
    vlsm::CServicePhone phone = CDataProc::ServicePhoneOf(info->pCallParty ? info->pCallParty->pPhone : nullptr, 0);
    msg.PhoneItem = *phone;
    VARIANT v = vl::com::ByRefVariant(&msg);
    LONG res = 0;
    bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, 5, &v, ULONG(info->nMainSessionID), &res);
    // TRUE means that the broadcast was made; neither its result nor res is looked at.
    return TRUE;
}

int CSCallBaseDlg::StatusIconIndex(const CALL_PARTY_INFO* party)
{
    // The first three icons are for parties with an organisation, the next three for those
    // without. Head image 2 gives 2 with an organisation and 5 without; an unknown head image
    // gives the first of its group, 0 or 3, and no party at all gives 3.
    const UINT head = party ? party->uHeadImageID : 0;
    if (party && party->uOrgID != 0)
        return head == 1 || head == 2 ? int(head) : 0;
    return head == 1 ? 4 : head == 2 ? 5 : 3;
}

void CSCallBaseDlg::DrawLine(CDC* dc, const std::wstring& text, const CRect& rect, CFont* font, COLORREF colour)
{
    if (!dc || rect.IsRectEmpty())
        return;
    std::wstring line;
    for (wchar_t c : text)
        if (c != L'\n' && c != L'\r')
            line += c;
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    CRect r = rect;
    // DT_NOPREFIX keeps an ampersand in a name as a character instead of turning it into an
    // underline.
    dc->DrawText(CString(line.c_str()), &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (old)
        dc->SelectObject(old);
}

void CSCallBaseDlg::Flash()
{
    ++m_nFlashes;
    FLASHWINFO info;
    info.hwnd = m_hWnd;
    info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    info.uCount = 5;
    s_flashWindow(&info);
}

BOOL CSCallBaseDlg::IsFileExist(LPCWSTR path)
{
    if (!path || !*path)
        return FALSE;
    std::error_code error;
    // Folders do not count as files. Taking the error code turns a failed look-up into FALSE
    // instead of an exception.
    return std::filesystem::is_regular_file(std::filesystem::path(CDataProc::WideToAnsi(path)), error);
}

void CSCallBaseDlg::CaptionOverPicture(plexon::CButtonSEx& button, LPCWSTR text)
{
    button.SetWindowText(text);
    button.SetTextAlign(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    button.SetFont(L"Tahoma", 14, FW_BOLD, FALSE);
    // All four slots get the same white, so the caption keeps its colour whichever slot the button
    // draws with.
    for (BYTE slot = 0; slot < 4; ++slot)
        button.SetTXColor(slot, RGB(0xFF, 0xFF, 0xFF), FALSE);
}

void CSCallBaseDlg::MakeFont(CFont& font, int height, int weight)
{
    LOGFONTW lf {};
    // By the GDI rule a positive height is that of the character cell and a negative one that of
    // the characters themselves.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"Tahoma");
    font.CreateFontIndirect(&lf);
}

void CSCallBaseDlg::LocateCallParty()
{
    CALL_PARTY_INFO* party = m_pCall ? m_pCall->pCallParty : nullptr;
    const PHONE_INFO* phone = party ? party->pPhone : nullptr;
    if (!phone)
        return;
    // An extension gets a fixed label, and the locale service is not asked.
    if (phone->nPhoneType == eSYSTEM_PType_SubPhone) {
        vlqp::ReplaceText(party->pstrLocate, L"分机号");
        return;
    }
    CComPtr<IVLPNLocaleService> locale;
    if (FAILED(vl::com::CreateInstance(CLSID_VLPNLocaleService, &locale)) || !locale)
        return;
    vlsm::CServicePhone plain = CDataProc::ServicePhoneOf(phone, 0);
    CComBSTR text;
    BYTE async = 0;
    // The answer is taken only if it is complete on return. When the service reports an
    // asynchronous look-up, fails or gives an empty text, the place already stored stays as it
    // was.
    if (SUCCEEDED(locale->GetPhoneLocale2(plain.get(), &text, &async, ULONG(m_pCall->nMainSessionID))) && !async
        && text && *text)
        vlqp::ReplaceText(party->pstrLocate, text);
}

void CSCallBaseDlg::LoadStatusIcons(CImageList& icons)
{
    constexpr UINT kStatusIcons = 228;
    if (!icons.Create(48, 48, ILC_COLOR32 | ILC_MASK, 0, 6))
        return;
    // The image list copies the strip, so the bitmap can go at the end of this block. If the strip
    // is missing the list stays empty, and PaintCallWindow then draws no icon.
    if (HBITMAP b = LoadOwnBitmap(kStatusIcons)) {
        CBitmap strip;
        strip.Attach(b);
        icons.Add(&strip, kKey);
    }
}

std::wstring CSCallBaseDlg::PartyLog() const
{
    const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
    // A string returned by value lives until the end of the full expression, so the formatting has
    // to finish within this statement.
    return vl::FormatW(L"ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s]", unsigned(GetCurrentThreadId()),
        int(m_pCall ? m_pCall->lSessionID : 0), p && p->pstrUsr ? p->pstrUsr : L"",
        p && p->pPhone ? CQPUIFactory::NumberText(*p->pPhone).c_str() : L"");
}

void CSCallBaseDlg::MainEventRaise(LPCWSTR window, long session, long msgType, const VARIANT* msg)
{
    LogPrint(L"QPUI.dll %s, %s OnMainEvent--lSessionID:%d, lMsgType:%d", window, PartyLog().c_str(), int(session),
        int(msgType));
    // The event is logged before this test, so requests for other sessions appear in the log as
    // well.
    if (IsRaiseRequest(session, msgType, msg))
        ShowWindow(SW_SHOWNORMAL);
}

void CSCallBaseDlg::HideShadowForDrag()
{
    if (m_shadow && m_shadow->GetSafeHwnd())
        m_shadow->ShowWindow(SW_HIDE);
}

bool CSCallBaseDlg::CursorEntered(bool& cursorIn)
{
    if (cursorIn)
        return false;
    // The system reports WM_MOUSELEAVE once per request, so the flag avoids a new request on each
    // mouse move. The caller must clear it when the cursor leaves, or the next entry goes
    // unnoticed.
    cursorIn = true;
    TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    return true;
}

bool CSCallBaseDlg::IsSwallowedKey(const MSG* msg)
{
    // This only recognises the keys; the caller has to drop the message. Left to the dialog, Enter
    // and Escape would act as OK and Cancel, and Space would press the focused button.
    return msg->message == WM_KEYDOWN
        && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE);
}

void CSCallBaseDlg::PaintCallWindow(
    const std::function<void(CDC& dc, const CRect& client)>& draw, CImageList& icons, int icon)
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after the paint DC, so it is destroyed first, while its target is still valid. The
    // order of drawing matters: the background covers the white fill, the window's own drawing
    // goes over that, and the status icon lies on top.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    DrawBackground(&mem);
    draw(mem, client);
    if (icons.GetSafeHandle() && icon < icons.GetImageCount())
        icons.Draw(&mem, icon, CPoint(21, 5), ILD_TRANSPARENT);
}

void CSCallBaseDlg::EndCallWindow()
{
    // The message box runs a modal loop inside this window's loop, so it is asked to close first;
    // otherwise the outer loop could not finish.
    if (m_pMsgBox && m_pMsgBox->GetSafeHwnd())
        m_pMsgBox->SendMessage(WM_CLOSE);
    EndDialog(IDCANCEL);
}

std::wstring CSCallBaseDlg::GetPhoneSkinPath()
{
    // Worked out once per process; a later change of the program folder would not be seen.
    static const std::wstring path = CDataProc::AnsiToWide((vl::ProgramFolder() + "skin/Phonestyle/").c_str());
    return path;
}

// ---- shape ---------------------------------------------------------------------------------------

const CSCallBaseDlg::Mask& CSCallBaseDlg::BackgroundMask()
{
    // Built once and shared. After a failure the key table stays empty, RegionRects finds no runs,
    // and the window keeps the region it had.
    static const Mask mask = [] {
        Mask m;
        HBITMAP bitmap = SharedBackground();
        BITMAP info {};
        if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
            return m;
        BITMAPINFO bi {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = info.bmWidth;
        // A negative height asks for rows from the top down, so that row 0 of the mask is the top
        // row of the window.
        bi.bmiHeader.biHeight = -info.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> pixels(size_t(info.bmWidth) * info.bmHeight);
        HDC screen = ::GetDC(nullptr);
        // GetDIBits needs a bitmap that is not selected into a device context, which is why
        // DrawBackground puts the shared one back right after copying it.
        const int rows = ::GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        if (rows != info.bmHeight)
            return m;
        m.width = info.bmWidth;
        m.height = info.bmHeight;
        m.key.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            m.key[i] = (pixels[i] & 0xFFFFFF) == 0xFF00FF; // BGRA: magenta reads the same
        return m;
    }();
    return mask;
}

std::vector<CRect> CSCallBaseDlg::RegionRects(const Mask& mask, int clientWidth, int clientHeight, int extra)
{
    std::vector<CRect> rects;
    const int columns = std::min(mask.width, clientWidth);
    // The client height may already contain the extra height; limiting it to the mask's height
    // first keeps the extra from being counted twice.
    const int rows = std::min(mask.height, clientHeight) + extra;
    for (int y = 0; y < rows; ++y) {
        // Stretched, the rows from 192 on are the bitmap's 8 further down: past its end.
        const int read = extra > 0 && y >= 192 ? y + 8 : y;
        int runStart = 0;
        // Collects runs of pixels that are not key, each as a rectangle one row high. In a row of
        // 10 columns with key pixels at 0, 1 and 9, the run starts at 2 and ends before 9, giving
        // one rectangle from 2 to 9.
        for (int x = 0; x < columns; ++x) {
            if (!mask.Key(x, read))
                continue;
            if (x > runStart)
                rects.emplace_back(runStart, y, x, y + 1);
            runStart = x + 1;
        }
        // The bottom corners, whatever the row holds.
        int cut = -1;
        if (y == extra + 193 || y == extra + 194)
            cut = 2;
        else if (y == extra + 195)
            cut = 4;
        else if (y == extra + 196)
            cut = 6;
        // On these rows a fixed rectangle replaces the last run. With 300 columns and no extra
        // height, row 193 gives 2 to 298 and row 196 gives 6 to 294; with 40 extra, the same cuts
        // fall on rows 233 and 236.
        if (cut >= 0) {
            if (columns - cut > cut)
                rects.emplace_back(cut, y, columns - cut, y + 1);
        } else if (runStart < columns) {
            rects.emplace_back(runStart, y, columns, y + 1);
        }
    }
    return rects;
}

void CSCallBaseDlg::SetWindowRegion()
{
    const Mask& mask = BackgroundMask();
    // DrawBackground takes the picture's size from here and falls back to kWidth and kHeight while
    // it is empty.
    m_rcBitmap.SetRect(0, 0, mask.width, mask.height);
    CRect client;
    GetClientRect(&client);
    // Every window of a size cuts the same shape: scanned once per process.
    static std::mutex lock;
    // The key must hold everything RegionRects depends on besides the mask, which is the same for
    // the whole process.
    static std::map<std::tuple<int, int, int>, std::vector<CRect>> shapes;
    std::vector<CRect> rects;
    {
        std::lock_guard guard(lock);
        auto key = std::make_tuple(client.Width(), client.Height(), m_nExtraHeight);
        auto it = shapes.find(key);
        if (it == shapes.end())
            it = shapes.emplace(key, RegionRects(mask, client.Width(), client.Height(), m_nExtraHeight)).first;
        // Copied out so that the lock is not held while the region is built.
        rects = it->second;
    }
    if (rects.empty())
        return;
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    for (const CRect& r : rects) {
        HRGN row = ::CreateRectRgnIndirect(&r);
        ::CombineRgn(shape, shape, row, RGN_OR);
        ::DeleteObject(row);
    }
    // After a successful call the system owns the region, so it is not deleted here, unlike the
    // row regions above.
    SetWindowRgn(shape, TRUE);
}

// ---- set-up and subscription ------------------------------------------------------------------

BOOL CSCallBaseDlg::Subscribe()
{
    IQPSUI* server = Server();
    // Having no server counts as success, and an existing cookie keeps a second call from
    // subscribing twice.
    if (!server || m_dwCookie)
        return TRUE;
    if (!m_pSink)
        m_pSink = new Sink;
    // Set before the subscription, so that an event arriving during AtlAdvise already finds its
    // window.
    m_pSink->m_hwnd = m_hWnd;
    if (FAILED(AtlAdvise(server, static_cast<_IQPSUIEvents*>(m_pSink), DIID__IQPSUIEvents, &m_dwCookie))) {
        LogPrint(L"QPUI.dll 呼叫窗口订阅事件失败");
        m_dwCookie = 0;
        return FALSE;
    }
    return TRUE;
}

void CSCallBaseDlg::UnadviseEvents()
{
    // Cleared before unsubscribing: an event that arrives meanwhile is freed in Post and does not
    // reach a window that is closing.
    if (m_pSink)
        m_pSink->m_hwnd = nullptr;
    if (IQPSUI* server = Server(); server && m_dwCookie)
        AtlUnadvise(server, DIID__IQPSUIEvents, m_dwCookie);
    m_dwCookie = 0;
}

void CSCallBaseDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // Unsubscribing comes before the queue is emptied; the other way round, new events could be
    // posted behind the loop.
    UnadviseEvents();
    // Events posted but not handled carry copies the window owns.
    MSG msg;
    while (::PeekMessage(&msg, m_hWnd, WM_SCALL_SERVER_EVENT, WM_SCALL_SERVER_EVENT, PM_REMOVE))
        delete reinterpret_cast<tagServerEventCopy*>(msg.lParam);
}

BOOL CSCallBaseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A window that cannot hear its call's events ends at once.
    if (!Subscribe()) {
        // Create is still running here, before the modal loop has begun, so RunCallWindow needs
        // this flag to return -1 without entering the loop.
        m_bInitFailed = true;
        EndDialog(-1);
        return FALSE;
    }
    if (HBITMAP logo = LoadOwnBitmap(IDB_SCALL_LOGO))
        m_bmpLogo.Attach(logo);
    m_ilTitle.Create(18, 18, ILC_COLOR32 | ILC_MASK, 0, 3);
    // The order of the strips fixes the indexes in DrawBackground: 0 for unpinned, 3 for pinned, 6
    // for minimise and 9 for close. Each strip has to bring three images of 18 pixels, one per
    // button state.
    for (UINT id : {IDB_TITLE_PIN, IDB_TITLE_PINNED, IDB_TITLE_MIN, IDB_TITLE_CLOSE}) {
        CBitmap strip;
        if (HBITMAP b = LoadOwnBitmap(id)) {
            strip.Attach(b);
            m_ilTitle.Add(&strip, kKey);
        }
    }
    m_ilOther.Create(18, 18, ILC_COLOR32 | ILC_MASK, 0, 3);
    // Keeps the painting of the background from drawing over the child controls.
    ModifyStyle(0, WS_CLIPCHILDREN);
    // Gives the window its own button on the taskbar.
    ModifyStyleEx(0, WS_EX_APPWINDOW);
    if (IQPSUI* server = Server())
        server->CreateMainSession(&m_lMainSession);
    ::SetWindowPos(m_hWnd, m_bPinned ? HWND_TOPMOST : HWND_NOTOPMOST, m_rcShow.left, m_rcShow.top, m_rcShow.Width(),
        m_rcShow.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Region and buttons are calculated from the client area, so both must follow the sizing
    // above.
    SetWindowRegion();
    LayoutButtons();
    return TRUE;
}

INT_PTR CSCallBaseDlg::RunCallWindow(UINT templateId)
{
    if (!Create(templateId, nullptr) || !GetSafeHwnd())
        return -1;
    const INT_PTR result = m_bInitFailed ? -1 : RunModalLoop();
    // The end of the modal loop does not destroy a window made with Create. Destroying it here
    // also runs OnDestroy, which ends the subscription.
    if (GetSafeHwnd())
        DestroyWindow();
    return result;
}

// Read only: what the window shows, for whoever drives the windows from outside the server.
LRESULT CSCallBaseDlg::OnReadState(WPARAM, LPARAM lParam)
{
    // The pointer is used as it comes, so the sender must be in this process and wait for the
    // answer, as SendMessage does.
    auto* state = reinterpret_cast<tagSCallWindowState*>(lParam);
    if (!state)
        return 0;
    *state = tagSCallWindowState {};
    state->bVisible = IsWindowVisible();
    const CALL_PARTY_INFO* party = m_pCall ? m_pCall->pCallParty : nullptr;
    vl::CopyText(state->szNumber, std::size(state->szNumber), GetPhoneShowText(party ? party->pPhone : nullptr));
    if (party && party->pstrLocate)
        vl::CopyText(state->szPlace, std::size(state->szPlace), party->pstrLocate);
    state->lSessionID = m_pCall ? m_pCall->lSessionID : 0;
    // Called last, when the common fields are already filled in.
    FillWindowState(*state);
    return 1;
}

LRESULT CSCallBaseDlg::OnServerEvent(WPARAM, LPARAM lParam)
{
    // Takes over the copy that Post handed to the queue and frees it on return. The variants below
    // point into it, so a handler must not keep their pointers.
    std::unique_ptr<tagServerEventCopy> e(reinterpret_cast<tagServerEventCopy*>(lParam));
    if (!e)
        return 0;
    switch (e->kind) {
    case eActionReturn:
        // Back to a signed value: 0xFFFF from the event reaches the handler as -1.
        OnActionReturn(e->a, e->b, SHORT(e->res), e->c);
        break;
    case eStateEvent: {
        VARIANT keyword = e->hasKeyword ? vl::com::ByRefVariant(e->keyword.c_str()) : VARIANT();
        OnStateEvent(e->a, e->state, e->b, e->c, &keyword);
        break;
    }
    case eOtherEvent: {
        VARIANT detail;
        detail.vt = e->vt;
        detail.llVal = e->i8;
        OnOtherEvent(e->a, e->b, &detail);
        break;
    }
    case eMainEvent: {
        VARIANT msg;
        msg.vt = e->vt;
        // Points to the copy's integer, not to the sender's. Without a copied value the pointer is
        // null, which IsRaiseRequest checks for.
        msg.byref = e->hasMainValue ? &e->mainValue : nullptr;
        OnMainEvent(e->a, e->b, &msg);
        break;
    }
    }
    return 0;
}

// ---- title bar -----------------------------------------------------------------------------------

void CSCallBaseDlg::LayoutButtons()
{
    CRect client;
    GetClientRect(&client);
    for (int i = 0; i < 3; ++i) {
        // In a client area 300 wide, the buttons cover 231 to 249, 251 to 269 and 271 to 289.
        // Their order matches the TitleButton indexes used for the states.
        const int right = client.right - 51 + 20 * i; // 18 wide, 2 apart: -69, -49, -29
        m_rcBtn[i].SetRect(right - 18, client.top + 25, right, client.top + 43);
    }
}

int CSCallBaseDlg::HitButton(CPoint point) const
{
    for (int i = 0; i < 3; ++i)
        if (m_rcBtn[i].PtInRect(point))
            return i;
    // The gaps between the buttons also give -1, so a press there drags the window.
    return -1;
}

void CSCallBaseDlg::InvalidateButtons()
{
    for (const CRect& r : m_rcBtn)
        InvalidateRect(&r, FALSE);
}

void CSCallBaseDlg::FollowShadow()
{
    if (!GetSafeHwnd())
        return;
    // Remembered even when there is no shadow to move, because FollowShadowIfMoved compares
    // against it.
    GetWindowRect(&m_rcLast);
    if (m_shadow && m_shadow->GetSafeHwnd() && IsWindowVisible() && !IsIconic())
        m_shadow->Follow(this, IsTopMost());
}

void CSCallBaseDlg::FollowShadowIfMoved()
{
    if (!GetSafeHwnd())
        return;
    CRect now;
    GetWindowRect(&now);
    if (now != m_rcLast)
        FollowShadow();
}

BOOL CSCallBaseDlg::PreTranslateMessage(MSG* msg)
{
    // The tool tip gets the message before it is dispatched, since it has to see the mouse
    // messages meant for this window.
    if (m_pTip && m_pTip->GetSafeHwnd())
        m_pTip->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CSCallBaseDlg::OnMouseMove(UINT flags, CPoint point)
{
    LayoutButtons();
    if (!m_pTip) {
        m_pTip = new plexon::Plain<CToolTipCtrlEx>;
        // After a failure the pointer is null again, so the next mouse move makes another attempt.
        if (!m_pTip->Create(this)) {
            delete m_pTip;
            m_pTip = nullptr;
        }
    }
    const int hit = HitButton(point);
    if (hit >= 0 && m_pTip) {
        CString text = hit == eBtnPin ? (m_bPinned ? L"解除固定" : L"点击固定") : hit == eBtnMin ? L"最小化" : L"关闭";
        // The whole window is one tool whose text changes with the button. Registering it again
        // only when the text differs keeps the tip from restarting on each mouse move.
        if (text != m_strTip) {
            m_pTip->DelTool(this);
            m_pTip->Activate(FALSE);
            m_pTip->AddTool(this, text);
            m_strTip = text;
        }
    }
    for (int i = 0; i < 3; ++i)
        m_nBtnState[i] = i == hit ? 1 : 0;
    if (m_pTip)
        m_pTip->Activate(hit >= 0);
    InvalidateButtons();
    CDialog::OnMouseMove(flags, point);
}

void CSCallBaseDlg::OnLButtonDown(UINT flags, CPoint point)
{
    LayoutButtons();
    const int hit = HitButton(point);
    if (hit < 0) {
        // Any other point drags the window, by the layer's own move loop.
        CPoint screen = point;
        // Non-client messages carry screen coordinates, while the point received here is relative
        // to the client area.
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    for (int i = 0; i < 3; ++i)
        m_nBtnState[i] = i == hit ? 2 : 0;
    InvalidateButtons();
    CDialog::OnLButtonDown(flags, point);
}

void CSCallBaseDlg::OnLButtonUp(UINT flags, CPoint point)
{
    LayoutButtons();
    // The point of release chooses the action; the pressed state set by OnLButtonDown just affects
    // the drawing.
    switch (HitButton(point)) {
    case eBtnPin:
        m_bPinned = !m_bPinned;
        ::SetWindowPos(m_hWnd, m_bPinned ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        OnPinBtnClicked();
        break;
    case eBtnMin:
        ShowWindow(SW_MINIMIZE);
        if (IQPSUI* server = Server())
            server->LayoutAllCallInWnd();
        OnMinBtnClicked();
        break;
    case eBtnClose:
        OnCloseBtnClicked();
        break;
    default:
        break;
    }
    // The handlers above may have destroyed the window, and then nothing below may touch it. The
    // object itself must still exist, so a handler must not delete it.
    if (!GetSafeHwnd())
        return;
    m_nBtnState[eBtnPin] = HitButton(point) == eBtnPin ? 1 : 0;
    // Both go back to normal even under the cursor; the next mouse move highlights them again.
    m_nBtnState[eBtnMin] = m_nBtnState[eBtnClose] = 0;
    InvalidateButtons();
    CDialog::OnLButtonUp(flags, point);
}

// ---- painting ------------------------------------------------------------------------------------

BOOL CSCallBaseDlg::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased. The paint handlers fill the whole client area from memory,
    // so erasing it first would only cause flicker.
    return TRUE;
}

void CSCallBaseDlg::OnPaint()
{
    // PaintCallWindow opens a paint DC of its own, so one WM_PAINT must go through either this
    // handler or that method, not both.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
}

void CSCallBaseDlg::DrawBackground(CDC* dc)
{
    HBITMAP shared = SharedBackground();
    if (!dc || !shared)
        return;
    LayoutButtons();
    const int width = m_rcBitmap.Width() > 0 ? m_rcBitmap.Width() : kWidth;
    const int height = m_rcBitmap.Height() > 0 ? m_rcBitmap.Height() : kHeight;
    // The window's own copy of the background, with its buttons and logo drawn in.
    CDC source, own;
    source.CreateCompatibleDC(dc);
    own.CreateCompatibleDC(dc);
    CBitmap copy;
    copy.CreateCompatibleBitmap(dc, width, height);
    // Selected just for the copy, since a bitmap can be in one device context at a time and other
    // windows use this one too.
    HGDIOBJ oldSource = ::SelectObject(source.GetSafeHdc(), shared);
    CBitmap* oldOwn = own.SelectObject(&copy);
    own.BitBlt(0, 0, width, height, &source, 0, 0, SRCCOPY);
    ::SelectObject(source.GetSafeHdc(), oldSource);

    // The button's state is added to its base: pinned and pressed gives 3 + 2 = 5, close under the
    // cursor 9 + 1 = 10.
    const int base[3] = {m_bPinned ? 3 : 0, 6, 9};
    for (int i = 0; i < 3; ++i)
        m_ilTitle.Draw(&own, base[i] + m_nBtnState[i], m_rcBtn[i].TopLeft(), ILD_TRANSPARENT);
    if (m_bmpLogo.GetSafeHandle()) {
        BITMAP logo {};
        m_bmpLogo.GetBitmap(&logo);
        CBitmap* oldLogo = source.SelectObject(&m_bmpLogo);
        own.TransparentBlt(95, 28, logo.bmWidth, logo.bmHeight, &source, 0, 0, logo.bmWidth, logo.bmHeight, kKey);
        source.SelectObject(oldLogo);
    }

    // For a picture 200 high with 40 extra, the middle is 200 - 35 - 160 = 5 rows, stretched to
    // 45. It then covers rows 160 to 205, and the bottom band rows 205 to 240. The buttons lie in
    // the top band and are not distorted.
    const int middle = height - kBottomBand - kTopBand;
    m_rcBand[0].SetRect(0, 0, width, kTopBand);
    m_rcBand[1].SetRect(0, kTopBand, width, kTopBand + middle + m_nExtraHeight);
    m_rcBand[2].SetRect(0, height - kBottomBand + m_nExtraHeight, width, height + m_nExtraHeight);
    dc->BitBlt(0, 0, width, kTopBand, &own, 0, 0, SRCCOPY);
    dc->StretchBlt(0, kTopBand, width, middle + m_nExtraHeight, &own, 0, kTopBand, width, middle, SRCCOPY);
    dc->BitBlt(0, height - kBottomBand + m_nExtraHeight, width, kBottomBand, &own, 0, height - kBottomBand, SRCCOPY);
    // The copy is destroyed before its device context, and a bitmap still selected cannot be
    // deleted.
    own.SelectObject(oldOwn);
}

// ---- closing -------------------------------------------------------------------------------------

INT_PTR CSCallBaseDlg::RunMsgBox(CNormalMsgBox& box)
{
    // Valid only while DoModal runs; EndCallWindow and OnClose use it to close the box from
    // outside.
    m_pMsgBox = &box;
    const INT_PTR result = box.DoModal();
    m_pMsgBox = nullptr;
    return result;
}

void CSCallBaseDlg::OnClose()
{
    if (m_pMsgBox && m_pMsgBox->GetSafeHwnd())
        m_pMsgBox->SendMessage(WM_CLOSE);
    CDialog::OnClose();
}

void CSCallBaseDlg::TakeRecordId(long event, long value, const VARIANT* detail)
{
    // The event's value names the session, so record ids of other calls are ignored.
    if (event == eQPOtherRecordId && m_pCall && value == m_pCall->lSessionID && detail && detail->vt == VT_I8)
        m_pCall->llRID = detail->llVal;
}

bool CSCallBaseDlg::IsRaiseRequest(long session, long msgType, const VARIANT* msg) const
{
    // The order of the tests matters: type and pointer are checked before the integer is read. The
    // session compared is the main session, not the call's lSessionID.
    return msgType == eVLMSG_MESSAGE_INTER_MASSISTANT && msg && msg->vt == VT_BYREF && msg->byref && m_pCall
        && session == m_pCall->nMainSessionID && *static_cast<const LONG*>(msg->byref) == eAssistantRaise;
}

void CSCallBaseDlg::DestroyShadow()
{
    if (m_shadow) {
        // The window goes while its object still exists; the reset then makes a second call
        // harmless.
        m_shadow->DestroyWindow();
        m_shadow.reset();
    }
}

} // namespace qpui
