// CSTalkingDlg: the call window that stays while the user's calls go on. It shows one call
// (the shown session) with the party, a state line and the talk time, keeps every other call
// handed to it as a node, lists them in the session list, and offers hang-up, redial, hold and
// resume and the dial keypad. It follows its sessions through the server's events, switches to
// whichever call starts talking and closes itself when its last call ends.
#pragma once

#include "ActionList.h"
#include "NodeManage.h"
#include "SCallBaseDlg.h"
#include "ServiceSink.h"
#include "ShadowWnd.h"

#include "ButtonSEx.h"
#include "ImageButtons.h"
#include "SCallSessionList.h"
#include "SingleCallDialPanel.h"
#include "ToolTipWnd.h"
#include "XStatic.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CBaseMsgBox;

namespace qpui {

constexpr UINT IDD_TALKING_DLG = 107;
constexpr UINT IDR_TALKING_MENU = 268;

// Messages the talking window posts to itself.
constexpr UINT WM_TALK_STATE_EVENT = 0x4CA;    // lParam tagTalkStateEvent*, freed by the window
constexpr UINT WM_TALK_RESIZE_SKIN = 0x4CB;    // lParam extra height code 0, 48, 254 or 302
constexpr UINT WM_TALK_QDBUTTON_SHOW = 0x4CD;  // lParam SW_HIDE or SW_SHOW

class CSelectPhoneDlg;

// The running transfer: the caller's phone, the colleague's phone and the member dialled for
// the colleague; each owned (CDataProc).
struct tagTransferRecord {
    PHONE_INFO* pSrcPhone;
    PHONE_INFO* pDestPhone;
    tagSCallMember* pMember;
};

struct tagTalkStateEvent {
    LONG lSessionID;
    SHORT sState;
    LONG lEventType;
    LONG bSeatHook;
    BYTE reserved[16];
};

class CSTalkingDlg : public CSCallBaseDlg {
public:
    enum : UINT {
        IDC_HANGUP = 201, IDC_QUICKDIAL = 206, IDC_REDIAL = 214, IDC_MUTE = 215, IDC_HOLD = 216,
        IDC_TRANSFER = 217, IDC_MEMO = 218, IDC_CONF_JOIN = 220, IDC_HINT = 274, IDC_TRANSFER_OK = 356,
        IDC_CONF = 357, IDC_TRANSFER_CANCEL = 358, IDC_ARROW_STATIC = 360, IDC_KEYPAD_BTN = 361,
        IDC_SESSION_LIST = 1894, IDC_KEYPAD = 12354,
        ID_MENU_ANSWER = 32772, ID_MENU_HANGUP = 32773, ID_MENU_HOLD = 32774, ID_MENU_RESUME = 32777,
    };
    enum : UINT_PTR { kTalkTimer = 501, kStateTimer = 1000, kLingerTimer = 502 };
    // The extra heights below the window's 196 rows: the transfer box, the session list or keypad
    // band, and both.
    static constexpr int kTransferBoxExtra = 48;
    static constexpr int kListBandExtra = 254;
    static constexpr int kListAndTransferExtra = kListBandExtra + kTransferBoxExtra;
    static constexpr UINT kLingerMs = 3000;

    // Takes the member (freed here).
    CSTalkingDlg(BYTE kind, tagSCallMember* member, CWnd* parent = nullptr);
    ~CSTalkingDlg() override;

    // The server the window drives its calls through (its events come through the base).
    void SetServer(IDispatch* server);

    // The factory's operations.
    void CloseNow() override;
    void LinkLost() override;
    bool Lingering() const override { return m_bLinkLost; }
    void AddMember(BYTE kind, tagSCallMember* member) override;

    void AddCall(BYTE kind, LONG session, const CALL_PARTY_INFO* party);
    void AddCallFromPopup(BYTE kind, const tagSCallMember* member);

    static std::wstring FormatTalkTime(UINT seconds);
    // What the window does after the box of a hang-up without a session: nothing, get out of
    // the way, or end the window. Never a hang-up: it would have no session to name.
    enum HangUpFailureStep { eStayAsIs, eMinimise, eEndWindow };
    static HangUpFailureStep AfterHangUpFailureBox(INT_PTR result, int choice);
    // The head picture's index for a party: organisation contacts 0-2, personal ones 3-5.
    static int HeadImageIndex(LONGLONG orgId, UINT headImageId);

    // The clock of the nodes and pending actions; replaceable for tests.
    static std::function<time_t()> s_clock;

    // How the transfer chooser is run; tests replace it to choose as a user would.
    std::function<INT_PTR(CSelectPhoneDlg&)> m_runChooser;
    // The chooser while it is open, else null.
    CSelectPhoneDlg* Chooser() const { return m_pChooser; }

    // Transfer, memo and the quick-dial customer window.
    void OnTransferButton();
    void OnTransferConfirm();
    void OnTransferCancel();
    void OnMemoButton();
    void OnQuickDialButton();
    // From the factory (any thread): the quick-dial answer of one of the window's numbers.
    void AddQuickDialInfo(const tagQDPhoneIdInfo& answer);
    bool TransferBoxShown() const { return m_bTransferBox; }
    std::wstring TransferText() const { return m_strTransferText; }
    LONG TransferOrigin() const { return m_lTransferOrigin; }
    LONG TransferSession() const { return m_pTransfer && m_pTransfer->pMember ? m_pTransfer->pMember->lSessionID : 0; }
    bool QuickDialShown() const { return m_bQdShown; }
    const tagQDPhoneIdInfo& QuickDialAnswer() const { return m_qdInfo; }
    plexon::CButtonSEx& QuickDialButton() { return m_btnQuickDial; }
    plexon::CButtonSEx& HangUpButton() { return m_btnHangup; }
    CButtonDown& TransferButton() { return m_btnTransfer; }
    CMyBtn& TransferOkButton() { return m_btnOk; }
    CMyBtn& TransferCancelButton() { return m_btnCancel; }
    CMyBtn& KeypadButton() { return m_btnKeypad; }
    // The message box the window shows now (transfer refusals and notices), and the text of
    // the last one shown.
    CWnd* OpenNoticeBox() const { return m_pNoticeBox; }
    std::wstring LastNoticeText() const { return m_strLastNotice; }

    // Read-outs for the tests and the roads.
    int StateCode() const { return m_nStateCode; }
    std::wstring StateText() const { return GetCallStateText(m_nStateCode); }
    std::wstring StatusWord() const { return m_strStatus; }
    std::wstring TalkTimeText() const { return m_strTalkTime; }
    UINT TalkSeconds() const { return m_nTalkSeconds; }
    bool TalkTimerStopped() const { return m_bTalkStopped; }
    LONG ShownSession() const { return m_pShown ? m_pShown->lSessionID : 0; }
    CSTalkingLmNodeManage& Nodes() { return m_nodes; }
    CActionTimeoutList& Actions() { return m_actions; }
    CSCallSessionListCtrl& SessionList() { return m_list; }
    CSingleCallDialPanel& Keypad() { return m_keypad; }
    CButtonDown& HoldButton() { return m_btnHold; }
    int ExtraCode() const { return m_nExtraCode; }
    bool KeypadShown() const { return m_bKeypad; }
    CRect ListArea() const { return m_rcListArea; }
    int HeadIndex() const { return m_nHeadIndex; }
    std::wstring FinalText() const { return m_strFinal; }
    bool RestorePending() const { return m_bRestorePending; }
    // The identity the window works under, instead of asking the account service.
    void SetCurrentOrgId(LONGLONG id)
    {
        m_llOrgId = id;
        m_bOrgIdSet = true;
    }
    // The enable and check state of the session menu's items for the selected row.
    struct MenuState {
        UINT answer, hold, resume; // MF_ flags
    };
    MenuState SessionMenuState();
    void SelectRow(int row) { m_nSelRow = row; }

    // What the window does; public so that tests and the roads can drive it as the user does.
    void HandleStateEvent(LONG session, SHORT state, LONG eventType, LONG seatHook);
    void OnTalkTick();
    void OnStateTick();
    void ToggleKeypad();
    void SetWindowHeight(int h);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnCloseBtnClicked() override;
    void OnPinBtnClicked() override;
    void OnActionReturn(long session, long result, short res, long reserved) override;
    void OnStateEvent(long session, short state, long eventType, long seatHook, VARIANT* callRes) override;
    void OnMainEvent(long session, long msgType, VARIANT* msg) override;
    void FillWindowState(tagSCallWindowState& state) const override;

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();
    void OnShowWindow(BOOL show, UINT status);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu);
    void OnHangUpButton();
    void OnRedialButton();
    void OnHoldButton();
    void OnNothing() {}
    void OnMenuAnswer();
    void OnMenuHangUp();
    void OnMenuHold();
    void OnMenuResume();
    LRESULT OnStateEventMsg(WPARAM, LPARAM);
    LRESULT OnChargePrompt(WPARAM, LPARAM);
    LRESULT OnResizeSkin(WPARAM, LPARAM);
    LRESULT OnQdButtonShow(WPARAM, LPARAM);
    LRESULT OnDialPanelKey(WPARAM, LPARAM);
    LRESULT OnMaxCallDurReturn(WPARAM, LPARAM);
    LRESULT OnSessionListNotify(WPARAM, LPARAM);
    LRESULT OnMerge(WPARAM, LPARAM);
    LRESULT OnGetPhoneIdResult(WPARAM, LPARAM);
    BOOL OnNcActivate(BOOL active);
    DECLARE_MESSAGE_MAP()

private:
    // state line and talk time
    void SetStateText(int code);
    void SetCode(int code)
    {
        m_nStateCode = code;
        SetStateText(code);
    }
    void SaveShownState();
    void RestoreStateText();
    void UpdateWindowTitle();
    void Flash();
    void OnSessionEnded(LONG session, int state);
    void EndTalking();
    LONG SessionState(LONG session); // -1 before the call or without a server

    // commands
    void HangUpSession(LONG session);
    void HangUpAllSessions();
    void ToggleHold(LONG session);
    void UpdateHoldButton(LONG session);
    BOOL CheckTransferBusy();
    void CheckChargeAndLocale(tagSCallMember* member);
    void FillPartyLocale(tagSCallMember* member);
    void BeginDial(LONG session);
    void DialMember(tagSCallMember* member);
    void AbortDial(LONG session, int reason);
    void RequestRecharge();
    void SendDtmfKey(int key);
    void DialFromKeypad();
    void SendNumberFromKeypad();
    bool AnalyzeInto(const CString& number, tagSCallMember* member);
    void QueryPartyContact(tagSCallMember* member);
    LONGLONG GetCurrentOrgId();

    // transfer and quick dial
    void DialTransferTarget(tagTransferRecord* record);
    void FreeTransferRecord();
    void ApplyTransferBoxHeight();
    void ShowNotice(CBaseMsgBox& box, const wchar_t* text);
    void AskPhoneId(const tagSCallMember* member);
    void CloseChooser();
    void CloseNodeQuickDialInfo(LONG session);
    void DrawTransferBox(CDC* dc);

    // list, added calls, pending actions
    void AddNodeFor(const tagSCallMember* member, BYTE kind);
    void RaiseWindow();
    void RefreshSessionList();
    void FillSessionList();
    BOOL UpdateListArea(int phase);
    void ShowSessionMenu(int row, int action);
    tagTalkDetailNode* GetSelectedNode();
    BOOL AddPendingAction(int kind, LONG session);
    void CheckPendingTimeouts();
    void EnableCallButtons(BOOL enable);
    LONG NextProvisionalKey();

    // controls, layout, painting
    void CreateControls();
    void Relayout();
    void LayoutControls(int code);
    void ShowHangupOrRedial(int code);
    void PostResizeSkin(int code);
    void ApplyShadowImage(const wchar_t* file);
    void MoveShadow(const CRect& rect);
    void DrawCallInfo(CDC* dc);
    void DrawPartyHead(CDC* dc);
    void SetFontStep(CDC* dc, int weight, int height);

    IQPSUI* Srv() const { return m_pServerItf; }

    CComPtr<IQPSUI> m_pServerItf;
    tagSCallMember* m_pShown = nullptr; // the call the window shows, owned
    BYTE m_byKind;
    CSTalkingLmNodeManage m_nodes;
    INT m_nNodeSerial = 0;
    CActionTimeoutList m_actions;
    int m_nStateCode = eCallTalking;
    std::wstring m_strStatus;
    int m_nSavedState = 11;
    bool m_bRestorePending = false;
    int m_nRestoreTicks = 0;
    UINT m_nTalkSeconds = 0;
    std::wstring m_strTalkTime = L"00 : 00 : 00";
    bool m_bTalkStopped = false;
    int m_nLineSpacing = 5;
    LONGLONG m_llOrgId = 0;
    bool m_bOrgIdSet = false;
    CComPtr<IVLTelephoneService> m_pTelephone;
    CVLQPServiceEventHandler m_sink;
    std::recursive_mutex m_listLock;
    int m_nSelRow = -1;
    int m_nRowAction = 0;
    bool m_bTransferBox = false;
    std::wstring m_strTargetName, m_strTransferText;
    bool m_bDirect = false;
    CSelectPhoneDlg* m_pChooser = nullptr;
    tagTransferRecord* m_pTransfer = nullptr;
    LONG m_lTransferOrigin = -1;
    CWnd* m_pNoticeBox = nullptr;
    std::wstring m_strLastNotice;
    tagQDPhoneIdInfo m_qdInfo;
    bool m_bQdShown = false;
    int m_nExtraCode = 0;
    int m_nListShownMarker = 0;
    bool m_bKeypad = false;
    bool m_bResizing = false;
    bool m_bLinkLost = false;
    bool m_bEnding = false;
    std::wstring m_strFinal;
    LONG m_nProvisional = 0;
    int m_nHeadIndex = -1;

    CFont m_font;
    plexon::CButtonSEx m_btnHangup, m_btnRedial, m_btnQuickDial, m_btnHint;
    CButtonDown m_btnConfJoin, m_btnHold, m_btnMute, m_btnTransfer, m_btnMemo;
    CSingleCallDialPanel m_keypad;
    CxStatic m_arrow;
    CMyBtn m_btnKeypad, m_btnConf, m_btnOk, m_btnCancel;
    CSCallSessionListCtrl m_list;
    CToolTipWnd m_tipWnd;
    CImageList m_ilHead;
    CRect m_rcLastWindow;

    CRect m_rcTitle, m_rcDepartment, m_rcName, m_rcLocation, m_rcNumber, m_rcStateLine, m_rcTimeLabel,
        m_rcTalkTime, m_rcListArea;
};

// The talking window on a factory node's thread: made from the node's member, run modally.
class CSUINode;
void RunTalkingWindow(CSUINode* node);

} // namespace qpui
