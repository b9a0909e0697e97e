// The contact windows' threads and their two registries. Every add/modify-contact window and
// every contact-detail window runs modally on a UI thread of its own (a logical thread of the
// window layer), so several can stand beside the main window. The open operations bring an
// open window for the same target forward instead of opening a second one; the exit closes
// every listed window.
//
// Each registry is guarded by an auto-reset event used as a lock: made non-signalled when the
// program loads, signalled once by the start-up after the skin theme is applied, and kept
// until the process ends, so a window thread still ending after the exit's close-all finds
// its lock alive. A wait on it from a UI thread lets the other UI threads run.
#pragma once

#include "LMTreeBase.h"
#include "com/atl.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"

#include <list>
#include <memory>
#include <string>

namespace shell {

// Posted to an editor's and a detail window's dialog at the exit.
constexpr UINT WM_CLOSE_AMLINKMAN = 0x52F;
constexpr UINT WM_CLOSE_LMDETAIL = 0x530;

enum eAMLinkManMode { eAMMode_Add = 0, eAMMode_Modify = 1 };

// What an editor window works on; the window turns an add into a modify after Apply.
struct tagAMLinkManTarget {
    int nMode = eAMMode_Add;
    LONG lOrgId = -1;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    INT nWord = -1;
    INT nFlag = 0;
    tagIdNameInfo target;
    std::list<tagPhoneInfoNode> phones;
    // The contact being modified, or the group to add into (or none).
    CComPtr<IDispatch> object;
};

class CAMLinkManWinThread : public CWinThread {
    DECLARE_DYNCREATE(CAMLinkManWinThread)
public:
    CAMLinkManWinThread();
    ~CAMLinkManWinThread() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    tagAMLinkManTarget m_target;
};

class CLMCheckDetilWinThread : public CWinThread {
    DECLARE_DYNCREATE(CLMCheckDetilWinThread)
public:
    CLMCheckDetilWinThread();
    ~CLMCheckDetilWinThread() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    CComPtr<IDispatch> m_pContact;
};

// The open operations; each returns the window's thread (none when it cannot start).
CAMLinkManWinThread* OpenAMLinkManWindow(const tagAddLinkManRequest& request);
CAMLinkManWinThread* OpenAMLinkManWindowForGroup(IDispatch* group, const wchar_t* number);
CAMLinkManWinThread* OpenAMLinkManWindowForContact(IDispatch* contact, LONG orgId, LONG groupId, LONG contactId);
CLMCheckDetilWinThread* OpenLMDetailWindow(IDispatch* contact);

// The exit: posts WM_CLOSE_AMLINKMAN (WM_CLOSE_LMDETAIL) to every listed window and empties
// the list, then lets the message loop run until those windows' threads have ended (at most
// `waitMs`), without holding the lock meanwhile.
void CloseAllAMLinkManWindows(DWORD waitMs = 8000);
void CloseAllLMDetailWindows(DWORD waitMs = 8000);

// The start-up opens both locks once (later calls do nothing).
void OpenLMRegistryLocks();

// Read-outs: the listed threads, and the threads still running.
size_t AMLinkManWindowCount();
size_t LMDetailWindowCount();
int RunningLMThreadCount();

} // namespace shell
