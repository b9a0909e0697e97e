// CSCallBaseDlg: the common base of the single-call windows. A frameless dialog whose shape and
// look come from the background picture (bitmap 202, magenta outside), with a home-made title
// bar (pin on top, minimise, close, with tips), dragged by any other point. It subscribes to
// the call-window server's events and hands each, on the window's own thread, to one of four
// virtual operations; it asks the server for a main session, turns call-state and charging
// codes into texts, formats numbers for display and tells the main program about its call.
#pragma once

#include "CallCodes.h"
#include "QPUI_i.h"
#include "QPUIRecords.h"
#include "QPUIWindowState.h"
#include "ShadowWnd.h"

#include "com/atl.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CToolTipCtrlEx;
namespace plexon {
class CButtonSEx;
}

namespace qpui {

class CQPUIFactory;
class CNormalMsgBox;

// A server event as the window's sink copied it, posted to the window (freed by the window).
constexpr UINT WM_SCALL_SERVER_EVENT = WM_APP + 0x153;
// A call window's charging notice box, posted to itself; wParam the status code (0 a plain
// low balance), lParam 1 when the window closes after it.
constexpr UINT WM_SCALL_CHARGE_NOTICE = 0x4C9;

class CSCallBaseDlg : public CDialog {
public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 196;
    enum TitleButton { eBtnPin = 0, eBtnMin = 1, eBtnClose = 2 };

    CSCallBaseDlg(UINT templateId, CWnd* parent = nullptr);
    ~CSCallBaseDlg() override;

    // IQPSUI of the given server; a window without one still shows and can be moved.
    void SetServer(IDispatch* server);
    void SetShowPos(int x, int y);
    void SetFactory(CQPUIFactory* factory) { m_pFactory = factory; }
    BOOL IsTopMost() const { return m_bPinned; }
    // Stretches the middle band by n rows and cuts the window again.
    void SetExtraHeight(int n);
    int GetExtraHeight() const { return m_nExtraHeight; }
    // Title buttons, logo and the three bands of the background, into `dc`.
    void DrawBackground(CDC* dc);

    static std::wstring GetCallStateText(int code);
    static std::wstring GetServiceStateText(int code);
    // Why the link went, for the events the engine sends after letting the windows go; empty
    // for any other event.
    static std::wstring LinkLostReason(long event);
    // The number for display; an extension as stored, others by the phone-number formatter.
    static std::wstring GetPhoneShowText(const PHONE_INFO* phone);
    // Message type 5 to the main program about `info`'s call; 0 without a record or a bus.
    BOOL NotifyMainApp(int value, BYTE flag, const tagSCallMember* info);
    void UnadviseEvents();
    static BOOL IsFileExist(LPCWSTR path);
    // The program folder's skin/Phonestyle/ folder, with its trailing separator.
    static std::wstring GetPhoneSkinPath();

    // The window's shape for a client area and an extra height, as one-row rectangles, from a
    // mask of the background (true where it is magenta).
    struct Mask {
        int width = 0, height = 0;
        std::vector<bool> key; // row-major
        bool Key(int x, int y) const { return y < height && x < width && key[size_t(y) * width + x]; }
    };
    static std::vector<CRect> RegionRects(const Mask& mask, int clientWidth, int clientHeight, int extra);
    // The background's mask, read once per process (empty when the picture is missing).
    static const Mask& BackgroundMask();

    // The icon of bitmap 228 a party is shown with: members of an organisation 0-2, others 3-5,
    // by head image.
    static int StatusIconIndex(const CALL_PARTY_INFO* party);
    // The redial and hang-up buttons: their pictures are plain coloured faces, so the caption
    // is the button's own text, drawn over them in white in every state. A picture that is
    // the whole face takes the text away, so it is given back.
    static void CaptionOverPicture(plexon::CButtonSEx& button, LPCWSTR text);
    // One line, end ellipsis, transparent; '\n' in the text is not drawn.
    static void DrawLine(CDC* dc, const std::wstring& text, const CRect& rect, CFont* font, COLORREF colour);
    // The task-bar button asks for attention (five flashes, until the window is active).
    void Flash();
    // How a window asks for the user's attention; replaceable for tests.
    static std::function<BOOL(FLASHWINFO*)> s_flashWindow;
    int GetFlashCount() const { return m_nFlashes; }

    // A window whose link is gone shows its final state this long, then closes by itself.
    static constexpr UINT_PTR kLingerTimer = 0x4C1E;
    static constexpr UINT kLingerMs = 3000;
    // The clock pending actions are stamped with; replaceable for tests.
    static std::function<time_t()> s_clock;

    // Read-outs for the roads and tests.
    LONG GetMainSession() const { return m_lMainSession; }
    const tagSCallMember* GetCall() const { return m_pCall; }
    int GetButtonState(TitleButton b) const { return m_nBtnState[b]; }
    CRect GetButtonRect(TitleButton b) const;
    CString GetTipText() const { return m_strTip; }
    CNormalMsgBox* GetOpenMsgBox() const { return m_pMsgBox; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Runs the window on its logical thread until it ends. A call window is owned by no
    // other window, so one call's window never disables or takes another with it.
    INT_PTR RunCallWindow(UINT templateId);

    // What the factory asks of every call window, whatever its kind; run on the window's own
    // thread. CloseNow ends the window without asking; LinkLost shows the final state of a
    // broken link and lingers; AddMember hands a further call to a window that holds calls.
    virtual void CloseNow() {}
    virtual void LinkLost() {}
    virtual bool Lingering() const { return false; }
    virtual void AddMember(BYTE /*kind*/, tagSCallMember* /*member*/) {}

    qpui::CShadowWnd* Shadow() const { return m_shadow.get(); }

protected:
    // Empty here; the windows give them meaning.
    virtual void OnCloseBtnClicked() {}
    virtual void OnMinBtnClicked() {}
    virtual void OnPinBtnClicked() {}
    virtual void OnActionReturn(long, long, short, long) {}
    virtual void OnStateEvent(long, short, long, long, VARIANT*) {}
    virtual void OnOtherEvent(long, long, VARIANT*) {}
    virtual void OnMainEvent(long, long, VARIANT*) {}
    // What this kind of window shows beyond the base's visibility, number, place and call
    // session, for the read-out; the base leaves the rest of `state` as cleared.
    virtual void FillWindowState(tagSCallWindowState& /*state*/) const {}

    // Runs `box` modally as the window's open message box (closed with the window).
    INT_PTR RunMsgBox(CNormalMsgBox& box);

    // What the single-call windows share of their set-up, painting and ending.
    // A Tahoma face of the windows' texts.
    static void MakeFont(CFont& font, int height, int weight);
    // Where the shown call's number is, when the locale service knows it at once.
    void LocateCallParty();
    // The party icons of bitmap 228 into `icons`, 48 by 48.
    static void LoadStatusIcons(CImageList& icons);
    // The shown call, as the log lines name it.
    std::wstring PartyLog() const;
    // OnMainEvent of a call window named `window` in the log: logged, and the window shown
    // when the main program asks it forward.
    void MainEventRaise(LPCWSTR window, long session, long msgType, const VARIANT* msg);
    // A press that may start a drag hides the shadow until the window is let go.
    void HideShadowForDrag();
    // True on the first move since the cursor came in (`cursorIn` then set); the window then
    // asks to be told when it leaves.
    bool CursorEntered(bool& cursorIn);
    // Return, escape and space do nothing in a call window.
    static bool IsSwallowedKey(const MSG* msg);
    // Paints the window off screen: white, the background, `draw`, then the party icon.
    void PaintCallWindow(const std::function<void(CDC& dc, const CRect& client)>& draw, CImageList& icons, int icon);
    // Ends the window's modal run, taking its open message box with it.
    void EndCallWindow();

    // Event 1 brings the engine's record id of a call; kept when it is the shown call's.
    void TakeRecordId(long event, long value, const VARIANT* detail);
    // The main program's window message with eAssistantRaise asks this main session's window forward.
    // The integer stays the sender's: every subscribed window reads the same one.
    bool IsRaiseRequest(long session, long msgType, const VARIANT* msg) const;
    void DestroyShadow();

    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnClose();
    LRESULT OnServerEvent(WPARAM, LPARAM);
    LRESULT OnReadState(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

protected:
    BOOL Subscribe();
    void SetWindowRegion();
    void LayoutButtons();
    int HitButton(CPoint point) const;
    void InvalidateButtons();
    IQPSUI* Server() const { return m_pServer; }
    // The shadow, made by the window that wants one, goes where the window went.
    void FollowShadow();
    void FollowShadowIfMoved();

    CBitmap m_bmpLogo;
    CImageList m_ilTitle;
    CImageList m_ilOther;
    DWORD m_dwCookie = 0;
    int m_nBtnState[3] = {0, 0, 0};
    CRect m_rcBtn[3];
    BOOL m_bPinned = FALSE;
    CRect m_rcBand[3];
    int m_nExtraHeight = 0;
    CRect m_rcBitmap;
    CToolTipCtrlEx* m_pTip = nullptr;
    CString m_strTip;
    CComPtr<IQPSUI> m_pServer;
    CRect m_rcShow;
    CQPUIFactory* m_pFactory = nullptr;
    time_t m_tmCallStart = 0;
    CNormalMsgBox* m_pMsgBox = nullptr;
    LONG m_lMainSession = 0;
    UINT m_uHeadImageID = 0;
    int m_nFlashes = 0;
    bool m_bInitFailed = false;
    tagSCallMember* m_pCall = nullptr; // the call the window shows, owned (freed by the base)
    std::unique_ptr<qpui::CShadowWnd> m_shadow;
    CRect m_rcLast; // where the window was when the shadow last followed it

private:
    class Sink;
    Sink* m_pSink = nullptr;
};

} // namespace qpui
