// What the main window does with router messages, the global hot keys, the message
// assistant's notices, the number fields' mouse actions, the memo and call-history requests
// and the word-capture program's captures.
#include "MainFrameDlg.h"

#include "ClientConfig.h"
#include "GetWordController.h"
#include "MessageRecords.h"
#include "ServiceMAgent.h"
#include "SetupPageBase.h"
#include "ShellAccess.h"
#include "ShellHooks.h"
#include "ShellResource.h"
#include "ShellServices.h"
#include "StructProc.h"
#include "SystemTipDlg.h"
#include "SystemTrayController.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "mfc/desktop.h"
#include "win/debug.h"
#include "mfc/hotkeys.h"

#include <cstdio>
#include <cwchar>
#include <memory>

namespace shell {

namespace {

// The user's picture by identity and sex.
constexpr UINT kPictureOrgMale = 1028, kPictureOrgFemale = 1029, kPictureOrgOther = 1027;
constexpr UINT kPicturePersonMale = 1031, kPicturePersonFemale = 1026, kPicturePersonOther = 1030;

int Box(CWnd* owner, const std::wstring& text, UINT type)
{
    return ShowSystemTip(text, type, 340, 151, owner);
}

// A reply counts as ours when its lValue matches this window's handle. Both sides are cut to 32
// bits before comparing, which loses nothing because window handles carry 32 significant bits even
// in 64-bit Windows.
bool OwnCookie(const tagRouterMessage* msg, HWND hwnd)
{
    return UINT(msg->lValue) == UINT(reinterpret_cast<uintptr_t>(hwnd));
}

// The result sits in the low word. Whatever is not eRouterAccount_Failed counts as success,
// including values this code does not know.
bool Succeeded(const tagRouterMessage* msg)
{
    return LOWORD(msg->nParam) != eRouterAccount_Failed;
}

// The modes the settings page offers for capture switched on.
bool IsCapturing(int mode)
{
    // Off and unknown values both give false, so callers that must tell them apart test for
    // eCaptureMode_Off themselves.
    return mode == eCaptureMode_Screen || mode == eCaptureMode_Smart || mode == eCaptureMode_Selection;
}

// Null for an unknown mode makes ShowCaptureBalloon show nothing.
const wchar_t* CaptureBalloon(int mode)
{
    switch (mode) {
    case eCaptureMode_Screen: return L"屏幕取号模式已经开启...";
    case eCaptureMode_Smart: return L"智能取号模式已经开启...";
    case eCaptureMode_Selection: return L"划选取号模式已经开启...";
    case eCaptureMode_Off: return L"屏幕取号模式已经关闭...";
    default: return nullptr;
    }
}

} // namespace

// Replies to phone requests are handled in two halves: error boxes and menu changes depend on the
// cookie being ours, while the field refreshes run after a success whoever asked, so the window
// also follows changes made elsewhere. Payloads are read during the call and not freed here.
void ZAvuvEvirOdo::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg)
        return;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    const bool own = OwnCookie(msg, m_hWnd);
    switch (msg->nType) {
    case eRouterMsg_Login:
        // A failed login during a relogin logs out and starts the relogin again; without the
        // relogin flag the failure is left alone here.
        if (layer->GetReloginFlag() && msg->nParam == eVLSS_STATE_RESULT_FAILED) {
            layer->Logout();
            layer->StartRelogin();
        }
        break;
    case eRouterMsg_SeatPhoneSwitched: {
        CSetPhoneMenu* floating = shell::FloatWindow().FloatAnswerPhoneMenu();
        if (own) {
            // Both menus become selectable again before the result is looked at, so a failed
            // switch does not leave them locked. Either pointer may be null.
            for (CSetPhoneMenu* menu : {m_pSeatMenu.get(), floating})
                if (menu)
                    menu->SetCanSelect(TRUE);
            if (!Succeeded(msg)) {
                Box(this, L"切换接听话机失败！", 0x30);
            } else {
                PostMenuEnable(m_pSeatMenu.get(), 0, 1, false);
                PostMenuEnable(floating, 0, 1, true);
            }
        }
        if (Succeeded(msg))
            RefreshAnswerPhone();
        break;
    }
    case eRouterMsg_SeatPhoneDeleted:
        if (own && !Succeeded(msg)) {
            AppLogWriteF(L"删除接听话机失败，错误码: [%d]", 0);
            Box(this, L"删除接听话机失败！", 0x30);
        } else if (own && layer->m_bSmsReceiverRemoved) {
            // The deleted phone was the one receiving text messages, so the user is taken to the
            // message page for the current identity. The request comes back through the
            // eRouterMsg_OpenSettingsPage case below.
            PostRouterMessage(eRouterMsg_OpenSettingsPage, eSetupPage_Message,
                LONG_PTR(ULONG(CVLServiceMAgent::GetInstance()->GetIdentify())));
        }
        if (Succeeded(msg))
            RefreshAnswerPhone();
        break;
    case eRouterMsg_OutPhoneReset:
    case eRouterMsg_OutPhoneSwitched:
        // Cleared for a reply to anyone's request and for failures too; otherwise one failed
        // switch would keep outgoing number switching blocked.
        m_bOutSwitchAllowed = true;
        if (own && !Succeeded(msg)) {
            if (msg->nType == eRouterMsg_OutPhoneReset) {
                AppLogWriteF(L"设置隐藏Velmor号码失败，错误码 %d", 0);
                Box(this, L"取消对外号码绑定失败！", 0x30);
            } else {
                AppLogWriteF(L"切换去电号码失败，错误码 %d", 0);
                Box(this, L"切换去电号码失败！", 0x30);
            }
        }
        if (Succeeded(msg))
            RefreshDirectLine();
        break;
    case eRouterMsg_IdentitySwitched:
        if (!Succeeded(msg))
            Box(this, L"身份切换失败，系统将自动回滚到前一个身份！", 0x30);
        // Reset after success and failure alike. While it is set, OnFieldMouseAction shows no
        // field tips.
        m_bIdentityPending = false;
        break;
    case eRouterMsg_SMSRecvMobileUpdated:
        if (own) {
            PostMenuEnable(m_pSeatMenu.get(), LOWORD(msg->nParam), 1, false);
            if (!Succeeded(msg)) {
                AppLogWriteF(L"设置短信回复设置失败，错误码 %d", 0);
                Box(this, L"设置短信设置失败！", 0x40);
            } else {
                PostMenuEnable(shell::FloatWindow().FloatAnswerPhoneMenu(), 0, 1, true);
            }
        }
        if (Succeeded(msg))
            RefreshDirectLine();
        break;
    case eRouterMsg_OperSynPush:
        if (msg->pPayload) {
            // The payload is a single INT: 0 refreshes the direct line, 2 the answer phone, and
            // other values are ignored.
            const INT what = *static_cast<const INT*>(msg->pPayload);
            if (what == 0)
                RefreshDirectLine();
            else if (what == 2)
                RefreshAnswerPhone();
        }
        break;
    case eRouterMsg_QuickDialTask:
        // The old skin is taken off before the new-task skin goes on. This happens even when there
        // is no quick dial object to receive the task.
        if (CButtonEx* b = Tool(IDC_MF_CALL_TASKS); b && ::IsWindow(b->GetSafeHwnd())) {
            CSkinResourceManager::UnSkinControl(b->GetSafeHwnd());
            CSkinResourceManager::SkinControl(eSRT_MFQuickDialNewTaskButton, b);
        }
        if (m_pQuickDial)
            m_pQuickDial->NewTask();
        break;
    case eRouterMsg_NewOrgs:
        if (::IsWindow(m_btnIdentity.GetSafeHwnd()) && ::IsWindow(m_ToolTip.GetSafeHwnd())) {
            const std::wstring text = CVLServiceMAgent::GetInstance()->GetOrgMembershipText();
            if (!text.empty()) {
                CRect button;
                // The tip is anchored at the middle of the button's lower edge in screen
                // coordinates: a button from x 100 to 140 with its bottom at 60 gives (120, 60).
                m_btnIdentity.GetWindowRect(&button);
                m_ToolTip.ShowHelpTooltip(CPoint(button.CenterPoint().x, button.bottom), text.c_str());
            }
        }
        break;
    case eRouterMsg_OpenSettingsPage:
        // The page and organisation must be stored before the command is posted, because the
        // settings command runs later from the message queue and reads these globals then.
        g_nSetupPageIndex = msg->nParam;
        // The cast through ULONG stops sign extension: identity 3000000000 held in a signed 32-bit
        // value reads as -1294967296, and ULONG turns it back into 3000000000. Identities are
        // limited to 32 bits on this path.
        g_llSetupOrgId = LONGLONG(ULONG(msg->lValue));
        PostMessage(WM_COMMAND, ID_MENU_SETTINGS, 0);
        break;
    case eRouterMsg_FloatSeatPhoneItem:
        SwitchSeatPhone(UINT(msg->nParam), static_cast<CSetPhoneMenu*>(msg->pPayload));
        break;
    case eRouterMsg_FloatSeatPhoneButton:
        // The window to answer travels in lExtra, since nParam and lValue already hold the button
        // and the item.
        SeatPhoneButton(UINT(msg->nParam), UINT(msg->lValue), static_cast<CSetPhoneMenu*>(msg->pPayload),
                        reinterpret_cast<HWND>(msg->lExtra));
        break;
    case eRouterMsg_Restart:
        // Both flags are set before the exit command starts, so code that runs on the way out
        // already sees them.
        shell::SetRestartFlag(true);
        shell::SetChangeAccountMode(true);
        RunExitCommand();
        break;
    case eRouterMsg_LoggedIn2: OnLoggedIn(); break;
    // RefreshUserPicture sets the state back to FALSE, so a login, a picture change or an identity
    // change ends the link-lost look.
    case eRouterMsg_LinkLost: m_imgUser.SetStateMode(TRUE); break;
    case eRouterMsg_AccountChanged:
    case eRouterMsg_UserDetailChanged1:
        RefreshName();
        LogFields();
        break;
    case eRouterMsg_PictureChanged: RefreshUserPicture(); break;
    case eRouterMsg_SeatPhonesChanged:
    case eRouterMsg_OutPhonesChanged: RefreshAnswerPhone(); break;
    case eRouterMsg_IdentityChanged:
        RefreshName();
        RefreshAnswerPhone();
        RefreshDirectLine();
        RefreshUserPicture();
        LogFields();
        if (m_pQuickDial)
            m_pQuickDial->SwitchOrgID(ULONGLONG(CVLServiceMAgent::GetInstance()->GetIdentify()));
        break;
    case eRouterMsg_UserDetailEdited:
        // A failure is written to the log without a message box, so the user is not interrupted.
        if (!CClientConfig::Instance().ApplyRunWithSystem())
            shell::LogWrite(L"更改随系统启动设置失败，请排除安全软件的阻止或者以管理员身份运行此软件，重新设置！");
        break;
    case eRouterMsg_PasswordChangedNotice:
        Box(this, L"您的密码修改成功，需要重新登录！", 0x30);
        // Posting eRouterMsg_Restart, not calling the exit directly, sends this through the case
        // above that sets the restart and change-account flags.
        PostRouterMessage(eRouterMsg_Restart);
        break;
    // The mode is read from the configuration, not from the message, so the sender must store the
    // new mode before it announces the change.
    case eRouterMsg_CaptureModeChanged: OnCaptureModeChanged(CClientConfig::Instance().GetCaptureMode()); break;
    // Each hot key has its own notice, so changing one leaves the registration of the other
    // untouched.
    case eRouterMsg_MessageHotKeyChanged: RegisterHotKeys(true, false); break;
    case eRouterMsg_CaptureHotKeyChanged: RegisterHotKeys(false, true); break;
    case eRouterMsg_MemoRequest:
        // The payload is converted into a local request and stays the sender's, unlike WM_MEMO_NEW
        // in OnMemoRequest, which takes ownership of its record.
        if (msg->pPayload) {
            tagAddMemoRequest request;
            CStructProc::MemoRequestToMemoInfo(static_cast<const tagVLMSG_INTER_MEMO_REQUEST*>(msg->pPayload),
                                               &request);
            if (m_pMemos)
                m_pMemos->OnNewMemo(request);
        }
        break;
    default: break;
    }
}

// ---- the field refreshes ----

void ZAvuvEvirOdo::RefreshName()
{
    // Router messages can come while the control has no window, so the text is set only once it
    // exists.
    if (::IsWindow(m_stcName.GetSafeHwnd()))
        m_stcName.SetWindowTextW(CVLServiceMAgent::GetInstance()->GetDisplayName().c_str());
}

void ZAvuvEvirOdo::RefreshAnswerPhone()
{
    m_fldAnswerPhone.SetCtrlText(CVLServiceMAgent::GetInstance()->GetListenPhoneText().c_str());
    // The seat menu is notified on each refresh, not just after a switch. After our own successful
    // switch OnRouterMsg has already made the same call, so it happens twice.
    PostMenuEnable(m_pSeatMenu.get(), 0, 1, false);
}

void ZAvuvEvirOdo::RefreshDirectLine()
{
    m_fldDirectLine.SetCtrlText(CVLServiceMAgent::GetInstance()->GetDisplayPhoneText().c_str());
}

void ZAvuvEvirOdo::RefreshUserPicture()
{
    if (!::IsWindow(m_imgUser.GetSafeHwnd()))
        return;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    // Identity 0 is the personal one and any other value an organisation. Sex 0 selects the male
    // picture, 1 the female, and other values the neutral one: identity 0 with sex 1 gives 1026,
    // an organisation with sex 2 gives 1027.
    const bool organisation = agent->GetIdentify() != 0;
    const BYTE sex = agent->GetAccountSex();
    UINT picture = organisation ? (sex == 0 ? kPictureOrgMale : sex == 1 ? kPictureOrgFemale : kPictureOrgOther)
                                : (sex == 0 ? kPicturePersonMale : sex == 1 ? kPicturePersonFemale : kPicturePersonOther);
    // A theme without the six pictures keeps the plain one.
    if (!::FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(picture), RT_BITMAP))
        picture = IDB_USER_PICTURE;
    m_imgUser.SetBkgndBitmap(picture);
    m_imgUser.SetStateMode(FALSE);
}

// What the top area shows, for the daily log.
void ZAvuvEvirOdo::LogFields()
{
    CString name = m_stcName.GetText(), phone, line;
    m_fldAnswerPhone.GetCtrlText(phone);
    m_fldDirectLine.GetCtrlText(line);
    shell::LogWrite(std::wstring(L"主界面：") + name.GetString() + L"，接听话机 " + phone.GetString() + L"，直线号 " +
                    line.GetString());
}

// ---- login ----

void ZAvuvEvirOdo::OnLoggedIn()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    m_bOutSwitchAllowed = true;
    // The login panel is put away once. After a relogin m_bLoggedIn is already true, so the
    // balloon and the unregistering are skipped while everything below runs again.
    if (m_pLoginDlg && !m_pLoginDlg->m_bLoggedIn) {
        CSystemTrayController::GetInstance()->ShowBalloonByCode(2);
        m_pLoginDlg->ShowWindow(SW_HIDE);
        m_pLoginDlg->MoveWindow(CRect(0, 0, 0, 0));
        // IsLoggedInLayout reads this flag, so it must be set before the layout work below. The
        // panel object itself stays alive, hidden and with no size, and merely stops observing the
        // router.
        m_pLoginDlg->m_bLoggedIn = true;
        CMessageRouter::GetInstance()->Subject().UnregisterObserver(m_pLoginDlg.get());
    }
    // Posted, not sent: the size message is handled after this method returns, when the new frame
    // style, the fields and the layout are in place.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    ModifyStyle(0, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    CSkinResourceManager::ModifyWindowStyle(m_hWnd);
    RefreshName();
    RefreshAnswerPhone();
    RefreshDirectLine();
    RefreshUserPicture();
    LayoutControls();
    RegisterHotKeys(true, true);
    RefreshUserPicture();
    // With messages still queued, the tray keeps its item and m_bTraySettled is not set here; the
    // assistant's later notice with count 0 in OnAssistantNotice does the settling instead.
    if (shell::ShortMessages().QueuedItemCount() == 0) {
        Shell().tray->RemoveItemDetail();
        layer->m_bTraySettled = 1;
    }
    Shell().tray->SetTooltipText(L"Velmor正在运行");
    Shell().tray->SetActive(true, CClientConfig::Instance().GetCaptureMode());
    shell::LogWrite(L"登录成功，主界面切换到登录后的布局。");
    LogFields();
}

// ---- hot keys ----

void ZAvuvEvirOdo::RegisterHotKeys(bool message, bool capture)
{
    CClientConfig& config = CClientConfig::Instance();
    // The old registration is dropped first, so a new combination can take over the same id. An
    // empty setting, with no modifiers and no key, ends there and simply leaves the hot key off.
    auto one = [this](int id, UINT mods, UINT vk, const wchar_t* conflict) {
        ::UnregisterHotKey(m_hWnd, id);
        if (mods == 0 && vk == 0)
            return;
        if (!vl::mfc::desktop::HotKeysAvailable()) {
            AppLogWriteF(L"全局热键 %d 未注册：此桌面没有 X11 或 XWayland 显示。", id);
            return;
        }
        if (!::RegisterHotKey(m_hWnd, id, mods, vk))
            Box(this, conflict, 0x30);
    };
    // The two settings store their modifiers differently. The message hot key already has the form
    // RegisterHotKey takes and is just masked to Alt, Ctrl and Shift, while the capture hot key
    // has the hot-key control's form and must be converted. Ctrl+Alt, for example, is 3 in the
    // first form and 6 in the second.
    if (message)
        one(kHotKeyMessage, config.m_CaptureMsgHotkey.wModifiers & 7, config.m_CaptureMsgHotkey.wVirtualKey,
            L"提取消息热键与其它软件冲突！");
    if (capture)
        one(kHotKeyCapture, HotKeyControlToModifiers(config.m_CapturePhoneNumberHotkey.wModifiers),
            config.m_CapturePhoneNumberHotkey.wVirtualKey, L"屏幕取号热键与其它软件冲突！");
}

void ZAvuvEvirOdo::ShowCaptureBalloon(int mode)
{
    if (const wchar_t* text = CaptureBalloon(mode))
        Shell().tray->ShowBalloon(text, 1000, 0);
}

void ZAvuvEvirOdo::SetTrayActive(int mode)
{
    // The online state is asked anew here, so a capture change while offline does not make the
    // tray icon look online.
    Shell().tray->SetActive(CVLServiceLayer::GetInstance()->IsOnline(), mode);
}

LRESULT ZAvuvEvirOdo::OnHotKey(WPARAM wParam, LPARAM)
{
    if (wParam == WPARAM(kHotKeyMessage)) {
        shell::IShortMessages& messages = shell::ShortMessages();
        // With messages waiting the key opens the first one; with none it brings up the main
        // window instead.
        if (messages.QueuedItemCount() > 0) {
            messages.OpenFirstItem();
        } else {
            ShowWindow(SW_SHOW);
            SetForegroundWindow();
        }
        return 0;
    }
    if (wParam != WPARAM(kHotKeyCapture))
        return 0;
    CClientConfig& config = CClientConfig::Instance();
    const int mode = config.GetCaptureMode();
    const int previous = config.m_nScreenCapturePreMode;
    int now = mode;
    // The key toggles capture and remembers the mode it switched off. From Smart, the first press
    // stores Off with Smart as previous; the next finds Off, restores Smart and sets previous to
    // Off. If no earlier mode is remembered, it starts with Screen. The modes are stored before
    // the capture controller is started or stopped.
    if (mode == eCaptureMode_Off) {
        now = previous == eCaptureMode_Off ? eCaptureMode_Screen : previous;
        config.SetScreenCaptureModes(now, eCaptureMode_Off);
        CGetWordController::GetInstance()->StartCapture();
    } else if (IsCapturing(mode)) {
        now = eCaptureMode_Off;
        config.SetScreenCaptureModes(eCaptureMode_Off, mode);
        CGetWordController::GetInstance()->StopCapture();
    }
    // For a mode that is neither Off nor a capturing one, nothing was changed above; no balloon
    // appears, but the tray is still updated with that mode.
    ShowCaptureBalloon(now);
    SetTrayActive(now);
    return 0;
}

void ZAvuvEvirOdo::OnCaptureModeChanged(int mode)
{
    CClientConfig& config = CClientConfig::Instance();
    // A reference, so the assignments below write straight into the configuration. Here the field
    // is made equal to the mode just announced, which keeps a repeated notice for the same mode
    // from showing a second balloon; capture is started or stopped each time regardless.
    int& previous = config.m_nScreenCapturePreMode;
    if (IsCapturing(mode)) {
        CGetWordController::GetInstance()->StartCapture();
        if (previous != mode) {
            previous = mode;
            ShowCaptureBalloon(mode);
        }
    } else if (mode == eCaptureMode_Off) {
        CGetWordController::GetInstance()->StopCapture();
        if (previous != eCaptureMode_Off) {
            previous = eCaptureMode_Off;
            ShowCaptureBalloon(eCaptureMode_Off);
        }
    } else {
        // An unknown mode leaves capture, balloon and tray as they are.
        return;
    }
    SetTrayActive(mode);
}

// ---- the message assistant ----

LRESULT ZAvuvEvirOdo::OnAssistantNotice(WPARAM wParam, LPARAM lParam)
{
    const int kind = LOWORD(wParam);
    const int count = HIWORD(wParam);
    // Only the Open and ShowContact notices carry a record in lParam. Taking ownership at once
    // frees it on each way out, and for other kinds lParam is never treated as a pointer.
    std::unique_ptr<tagMAItemInfo> record(
        kind == eMANotice_Open || kind == eMANotice_ShowContact ? reinterpret_cast<tagMAItemInfo*>(lParam) : nullptr);
    shell::IShortMessages& messages = shell::ShortMessages();
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    switch (kind) {
    case eMANotice_Count:
        if (count == 0) {
            Shell().tray->RemoveItemDetail();
            // The flag makes the tray go active once; later notices with count 0 just remove the
            // item.
            if (!layer->m_bTraySettled) {
                layer->m_bTraySettled = 1;
                Shell().tray->SetActive(true, CClientConfig::Instance().GetCaptureMode());
            }
        } else {
            tagMAItemInfo first;
            // The count only says that something is waiting. The tray describes the first queued
            // item, and if the queue cannot supply one the tray stays as it is.
            if (!messages.FirstItem(first))
                break;
            tagTrayItemInfo notice;
            // The general text stays for item kinds other than the two below, for which the notice
            // also keeps its default kind and values.
            std::wstring text = L"您有新消息，请查阅！";
            if (first.nItemKind == eMAItem_SMessage) {
                notice.nKind = eTrayItem_SMessage;
                notice.nValue1 = first.lOrgId;
                notice.nValue2 = first.lLMServerId;
                notice.nValue3 = first.nMessageType;
                text = L"您有新短信，请查阅！";
            } else if (first.nItemKind == eMAItem_Call) {
                notice.nKind = eTrayItem_Telephony;
                notice.nValue1 = first.lOrgId;
                notice.nValue2 = first.lLMServerId;
                text = L"您有一通电话处于隐藏状态！";
            }
            // The three possible texts are far shorter than 63 characters, so wcsncpy fills the
            // rest with nulls and the string is ended.
            wcsncpy(notice.szText, text.substr(0, 63).c_str(), 63);
            CSystemTrayController::GetInstance()->ShowItemDetail(&notice);
        }
        break;
    case eMANotice_ShowContact:
        if (record && record->lLMServerId >= 1) {
            if (IVLContactService* contacts = layer->m_pContact) {
                VARIANT found;
                VariantInit(&found);
                // The service answers by reference, with one reference on the contact that is ours.
                if (SUCCEEDED(contacts->FindContact(record->lOrgId, record->lLMServerId, &found)))
                    if (void* object = vl::com::ByRefAddress(&found)) {
                        CComPtr<IDispatch> dispatch;
                        // Attach takes over the reference without adding one, so the smart
                        // pointer's release balances it; a plain assignment would leak the
                        // contact. The window opens only if the object also offers IContact.
                        dispatch.Attach(static_cast<IDispatch*>(object));
                        if (CComQIPtr<IContact> contact{dispatch.p})
                            shell::ContactsWindow().OpenLMDetailWindow(contact);
                    }
            }
        }
        break;
    case eMANotice_Open:
        if (!record)
            break;
        // A group report opens the group window for the current identity, not for the record's
        // organisation, and does nothing when that window is already open.
        if (record->nItemKind == eMAItem_GroupReport) {
            if (!messages.IsGroupWindowOpen())
                messages.OpenGroupWindow(CVLServiceMAgent::GetInstance()->GetIdentify());
        } else if (record->nItemKind == eMAItem_SMessage && record->nMessageType <= eLinkmanType_Other) {
            messages.OpenSMessageItem(*record);
        }
        break;
    default: break;
    }
    return 0;
}

// ---- the number fields' tips ----

LRESULT ZAvuvEvirOdo::OnFieldMouseAction(WPARAM wParam, LPARAM lParam)
{
    if (m_pPopupMenu && ::IsWindow(m_pPopupMenu->GetSafeHwnd()) && m_pPopupMenu->IsWindowVisible())
        return 0;
    // The tip shows activated at its place: shown over a field's own menu it would take the
    // focus from the menu, which closes on losing it.
    if (FieldMenuShown())
        return 0;
    if (m_bIdentityPending)
        return 0;
    // The low word is the action and the high word the field's control id: 0x03E90001 is action 1
    // on control 1001.
    const int action = LOWORD(wParam);
    if (action < 1 || action > 4)
        return 0;
    // The casts to short keep the sign of client coordinates left of or above the window: 0xFFFB
    // becomes -5, not 65531.
    CPoint at(short(LOWORD(lParam)), short(HIWORD(lParam)));
    ClientToScreen(&at);
    m_ptPhoneTip = at;
    ShowFieldTip(HIWORD(wParam), action, at);
    return 0;
}

bool ZAvuvEvirOdo::FieldMenuShown() const
{
    // A menu that is null, has no window or is hidden counts as not shown.
    auto shown = [](CWnd* menu) { return menu && ::IsWindow(menu->GetSafeHwnd()) && menu->IsWindowVisible(); };
    return shown(m_pSeatMenu.get()) || shown(m_pOutMenu.get());
}

void ZAvuvEvirOdo::CancelFieldTip()
{
    // A press on a field comes soon after the pointer entered it, while the field's tip is
    // still waiting for its show delay: the menu the press opens must not be followed by it.
    if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
        m_PhoneTip.Pop();
}

void ZAvuvEvirOdo::ShowFieldTip(UINT field, int action, CPoint at)
{
    if (field != IDC_MF_ANSWER_PHONE && field != IDC_MF_DIRECT_LINE)
        return;
    // Action 1 shows the field's caption and 3 its current numbers; the remaining actions, 2 and
    // 4, empty and hide the tip.
    if (action != 1 && action != 3) {
        m_PhoneTip.Reset();
        if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
            m_PhoneTip.Hide();
        return;
    }
    m_PhoneTip.Reset();
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    const LONGLONG org = agent->GetIdentify();
    bool show = false;
    if (action == 1) {
        m_PhoneTip.AppendTipItem(field == IDC_MF_ANSWER_PHONE ? L"接听话机" : L"去电号码", 0, eMenuTipCaption, -1);
        show = true;
    } else if (field == IDC_MF_ANSWER_PHONE) {
        vlau::CPhoneArray list;
        agent->GetSeatPhoneList(org, list.get());
        if (list->nSize > 0 && list->pArray) {
            m_PhoneTip.AppendTipItem(L"当前接听来电号码", 0, eMenuTipHeader, -1);
            // Points into list, so it is valid only while list is in scope. If several phones are
            // marked as receiver, the last one wins, and it need not be a bound one.
            const tagVLALayerPhoneNode* receiver = nullptr;
            for (int i = 0; i < list->nSize; ++i) {
                const tagVLALayerPhoneNode& p = list->pArray[i];
                if (p.bBind)
                    m_PhoneTip.AppendTipItem(FormatSeatPhoneText(p).c_str(), 0, eMenuTipItem, p.nType);
                if (p.bUPSMessageRecver)
                    receiver = &p;
            }
            // The text message section is left out when the organisation's strategy delivers
            // messages to the client only.
            if (receiver && agent->GetOrgUPSMRecvStrategy(org) != eALayer_UPSMRecvType_OnlyCient) {
                m_PhoneTip.AppendTipItem(L"当前接收短信号码", 0, eMenuTipHeader, -1);
                m_PhoneTip.AppendTipItem(FormatSeatPhoneText(*receiver).c_str(), 0, eMenuTipItem, receiver->nType);
            }
            // Set as soon as there is any seat phone, so the tip can appear with its heading alone
            // when none is bound.
            show = true;
        }
    } else {
        vlau::COutPhoneArray list;
        agent->GetOutPhoneList(org, list.get());
        // With a single outgoing number there is nothing to choose between, and no tip is shown.
        if (list->nSize > 1 && list->pArray) {
            m_PhoneTip.AppendTipItem(L"当前去电号码", 0, eMenuTipHeader, -1);
            for (int i = 0; i < list->nSize; ++i) {
                const tagVLALayerOutPhone& p = list->pArray[i];
                if (!p.bBind || p.eType == eALayer_OPhoneType_Hide)
                    continue;
                m_PhoneTip.AppendTipItem(FormatOutPhoneText(p).c_str(), 0, eMenuTipItem,
                    p.eType == eALayer_OPhoneType_Mobile ? 0 : 1);
                // Unlike the answer phone branch, the tip appears only if at least one number was
                // listed; unbound and hidden ones do not count.
                show = true;
            }
        }
    }
    if (!show || !::IsWindow(m_PhoneTip.GetSafeHwnd()))
        return;
    m_PhoneTip.SetDisplayPos(at);
    m_PhoneTip.Show(L"", &at);
}

// ---- memo, call history and word capture ----

LRESULT ZAvuvEvirOdo::OnMemoRequest(WPARAM wParam, LPARAM lParam)
{
    // One handler serves several messages, so the number is taken from the message being
    // dispatched. Without one it becomes 0 and falls to the default case.
    const UINT message = GetCurrentMessage() ? GetCurrentMessage()->message : 0;
    switch (message) {
    case WM_MEMO_NEW: {
        // The request is ours from here on and is freed even when there is no memo registry to
        // receive it.
        std::unique_ptr<tagAddMemoRequest> request(reinterpret_cast<tagAddMemoRequest*>(wParam));
        if (request && m_pMemos)
            m_pMemos->OnNewMemo(*request);
        break;
    }
    // In the browse, refresh, text and ended messages the memo record is borrowed: it is read
    // during the call and not freed here.
    case WM_MEMO_BROWSE:
        if (wParam && m_pMemos)
            m_pMemos->OnMemoBrowser(*reinterpret_cast<const tagMemorandumInfo*>(wParam));
        break;
    case WM_MEMO_REFRESH:
        if (wParam && m_pMemos)
            m_pMemos->OnRefreshMemo(*reinterpret_cast<const tagMemorandumInfo*>(wParam));
        break;
    case WM_MEMO_TEXT:
        if (wParam && m_pMemos)
            m_pMemos->OnMemoText(*reinterpret_cast<const tagMemorandumInfo*>(wParam),
                                 lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
        break;
    case WM_MEMO_ENDED:
        // Here the record comes in lParam, because wParam carries the number passed on with it.
        if (lParam && m_pMemos)
            m_pMemos->OnMemoThreadEnded(int(wParam), *reinterpret_cast<const tagMemorandumInfo*>(lParam));
        break;
    case WM_CALLHISTORY_REQUEST: shell::ContactsWindow().OpenCallHistory(wParam); break;
    default: break;
    }
    return 0;
}

BOOL ZAvuvEvirOdo::OnCopyData(CWnd*, COPYDATASTRUCT* data)
{
    if (!data)
        return TRUE;
    // Captures arrive only over the private window socket of this user; their texts are
    // short, and anything longer than the cap is refused unread.
    constexpr DWORD kMaxCaptureBytes = 1024;
    if (data->cbData > kMaxCaptureBytes) {
        AppLogWriteF(L"取词内容过长（%u 字节），已忽略", unsigned(data->cbData));
        return TRUE;
    }
    // The low 16 bits give the kind of capture and bit 31 marks a failed one: 0x80000002 is kind 2
    // with ok false.
    const ULONG_PTR word = data->dwData;
    const int kind = int(word & 0xFFFF);
    const bool ok = (word & 0x80000000u) == 0;
    std::wstring text;
    if (data->lpData && data->cbData >= sizeof(wchar_t)) {
        // The length comes from cbData, so the text need not end in a null. A leftover partial
        // character is dropped: 7 bytes give 3 characters where wchar_t takes two bytes.
        text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        // A sender may count the terminator in the size; stripping trailing nulls makes both forms
        // equal and turns a text of nulls alone into an empty one.
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
    }
    // Only the debug output is skipped for an empty text; the controller is still told below,
    // together with ok.
    if (!text.empty()) {
        CString line;
        line.Format(L"取词类型:0x%08x 内容:%s ", unsigned(word), text.c_str());
        line += L"\n";
        ::OutputDebugStringW(line);
    }
    if (kind == eCaptureKind_Cursor)
        CGetWordController::GetInstance()->OnCursorCapture(text, ok);
    else if (kind == eCaptureKind_Selection || kind == eCaptureKind_Highlight)
        CGetWordController::GetInstance()->OnHighlightCapture(text, ok);
    // TRUE is returned for ignored data too, so the sender cannot tell from it whether the capture
    // was used.
    return TRUE;
}

} // namespace shell
