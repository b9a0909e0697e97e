/*
 * Runs the import wizard and the export dialog modally, each on a UI thread of its own. OpenDlg
 * claims the slot of the wanted kind, creates a suspended thread, hands it what it needs and
 * resumes it; the thread's InitInstance builds the dialog and passes it to RunDialog. A slot goes
 * from Closed through Opening to Open and back, guarded by its own mutex. Every path that claims a
 * slot has to end in ReleaseSlot, or that kind could not be opened again.
 */
#include "ImExportMan.h"

#include "ExportDlg.h"
#include "SkinResourceManager.h"
#include "VLLogClient.h"
#include "VLLogFile_i.h"

#include <atomic>
#include <mutex>

VL_LOG_CLIENT_MODULE(eContactIOModle)

namespace contactio {

CDialog* g_pOpenImportDlg = nullptr;
CDialog* g_pOpenExportDlg = nullptr;

namespace {

// One dialog kind's place. A request that finds it opening or open starts nothing, so two
// wizards never share the process-wide import context; the place is free again only once
// the dialog (and the wizard's worker) has gone.
enum class SlotState { Closed, Opening, Open };
struct DlgSlot {
    explicit DlgSlot(CDialog** o) : open(o) {}
    std::mutex lock;
    SlotState state = SlotState::Closed;
    // Points at the exported global for this kind; the code here reads and writes that global
    // under lock.
    CDialog** open;
};
DlgSlot g_importSlot(&g_pOpenImportDlg);
DlgSlot g_exportSlot(&g_pOpenExportDlg);

std::atomic<ImportWizardFactory> g_wizardFactory {nullptr};

DlgSlot& SlotOf(emDlgType type)
{
    // Any value other than eImportDlg selects the export slot.
    return type == eImportDlg ? g_importSlot : g_exportSlot;
}

// Takes the place for a new dialog: true when the caller is to start one. An open dialog
// is raised instead.
bool ClaimOrRaise(DlgSlot& slot)
{
    // The window handle is picked up under the lock but used after it is released: showing a
    // window of another thread can wait for that thread, which may itself need the lock in
    // RunDialog.
    HWND raise = nullptr;
    {
        std::lock_guard<std::mutex> g(slot.lock);
        if (slot.state == SlotState::Closed) {
            slot.state = SlotState::Opening;
            return true;
        }
        if (slot.state == SlotState::Open && *slot.open && ::IsWindow((*slot.open)->m_hWnd))
            raise = (*slot.open)->m_hWnd;
    }
    if (raise) {
        ::ShowWindow(raise, SW_SHOWNORMAL);
        ::SetForegroundWindow(raise);
    }
    return false;
}

void ReleaseSlot(DlgSlot& slot)
{
    std::lock_guard<std::mutex> g(slot.lock);
    slot.state = SlotState::Closed;
}

// The body of a dialog thread: the dialog is the thread's main window while it runs.
void RunDialog(CWinThread* thread, DlgSlot& slot, std::unique_ptr<CDialog> dlg)
{
    // Without a dialog, as when no wizard factory is installed, only the slot is given back.
    if (dlg) {
        thread->m_pMainWnd = dlg.get();
        {
            std::lock_guard<std::mutex> g(slot.lock);
            *slot.open = dlg.get();
            slot.state = SlotState::Open;
        }
        dlg->DoModal();
        {
            // The global is cleared before the dialog is destroyed, so ClaimOrRaise cannot reach a
            // dead object; the slot itself stays taken until the destructor has finished.
            std::lock_guard<std::mutex> g(slot.lock);
            *slot.open = nullptr;
        }
        thread->m_pMainWnd = nullptr;
        dlg.reset();
    }
    ReleaseSlot(slot);
}

} // namespace

// Returns the factory that was installed before, so a caller can put it back.
ImportWizardFactory SetImportWizardFactory(ImportWizardFactory factory)
{
    return g_wizardFactory.exchange(factory);
}

bool IsImExportDlgBusy(emDlgType eDlgType)
{
    DlgSlot& slot = SlotOf(eDlgType);
    std::lock_guard<std::mutex> g(slot.lock);
    return slot.state != SlotState::Closed;
}

} // namespace contactio

using namespace contactio;

// ---- CImExportMan -------------------------------------------------------------------------

HRESULT CImExportMan::OpenDlg(BSTR bstrDLTemplateURL, emDlgType eDlgType)
{
    // A null URL becomes an empty string, and an unknown type opens nothing. The result is S_OK in
    // each case, so it does not tell whether a dialog was started.
    if (eDlgType == eImportDlg)
        ShowImportWizard(bstrDLTemplateURL ? std::wstring(bstrDLTemplateURL) : std::wstring());
    else if (eDlgType == eExportDlg)
        ShowExportDialog();
    return S_OK;
}

HRESULT CImExportMan::get_ContactIOState(emContactIOState* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = emContactIOState(m_eContactIOState.load());
    return S_OK;
}

HRESULT CImExportMan::put_ContactIOState(emContactIOState newVal)
{
    m_eContactIOState = newVal;
    return S_OK;
}

void CImExportMan::ShowImportWizard(const std::wstring& strTemplateURL)
{
    if (!ClaimOrRaise(g_importSlot))
        return;
    // The thread starts suspended because its InitInstance reads the members set below; running at
    // once, it could see them still empty.
    auto* thread = static_cast<CImportManWinThread*>(
        AfxBeginThread(RUNTIME_CLASS(CImportManWinThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread) {
        ReleaseSlot(g_importSlot);
        return;
    }
    thread->m_strTemplateURL = strTemplateURL;
    thread->m_pImExportMan = this;
    thread->ResumeThread();
}

void CImExportMan::ShowExportDialog()
{
    if (!ClaimOrRaise(g_exportSlot))
        return;
    CWinThread* thread =
        AfxBeginThread(RUNTIME_CLASS(CExportManWinThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!thread) {
        ReleaseSlot(g_exportSlot);
        return;
    }
    thread->ResumeThread();
}

namespace contactio {

// ---- The UI threads -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CBaseManWinThread, CWinThread)
IMPLEMENT_DYNCREATE(CImportManWinThread, CBaseManWinThread)
IMPLEMENT_DYNCREATE(CExportManWinThread, CBaseManWinThread)

BOOL CBaseManWinThread::InitInstance()
{
    return TRUE;
}

BOOL CImportManWinThread::InitInstance()
{
    CoInitialize(nullptr);
    CSkinResourceManager::InitaliseVarnex();
    std::unique_ptr<CDialog> wizard;
    if (ImportWizardFactory factory = g_wizardFactory.load())
        wizard = factory(m_strTemplateURL, m_pImExportMan);
    RunDialog(this, g_importSlot, std::move(wizard));
    // The dialog has already closed here, so FALSE ends the thread without a message loop. MFC
    // still calls ExitInstance, which balances CoInitialize.
    return FALSE;
}

int CImportManWinThread::ExitInstance()
{
    CoUninitialize();
    return CBaseManWinThread::ExitInstance();
}

BOOL CExportManWinThread::InitInstance()
{
    CoInitialize(nullptr);
    CSkinResourceManager::InitaliseVarnex();
    RunDialog(this, g_exportSlot, std::make_unique<CExportDlg>(nullptr));
    return FALSE;
}

int CExportManWinThread::ExitInstance()
{
    CoUninitialize();
    return CBaseManWinThread::ExitInstance();
}

} // namespace contactio
