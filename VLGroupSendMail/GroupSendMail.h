// The group-mail server: the COM class GroupSendMail, whose OpenDlg opens the one
// group-mail window of the process on a UI thread of its own and returns at once.
#pragma once

#include "VLGroupSendMail_i.h"

#include "com/atl.h"
#include "mfc/afx.h"
#include "mfc/afxcoll.h"

namespace gsm {

class CGroupSendMailDlg;

// The dialog of the running window while it runs, else null.
extern CGroupSendMailDlg* g_pGroupSendMailDlg;

// True while the window is being opened or is open.
bool IsGroupSendMailBusy();

// Releases every contact of a handed-in list and deletes the list.
void ReleaseContactList(CPtrList* list);

class CGroupSendMail : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CGroupSendMail, &CLSID_GroupSendMail>,
                       public IDispatchImpl<IGroupSendMail>,
                       public IConnectionPointContainerImpl<CGroupSendMail> {
public:
    DECLARE_VL_REGISTRY(L"GroupSendMail Class", L"VLGroupSendMail.GroupSendMail.1", L"VLGroupSendMail.GroupSendMail",
                        L"Apartment")

    BEGIN_COM_MAP(CGroupSendMail)
        COM_INTERFACE_ENTRY(IGroupSendMail)
        COM_INTERFACE_ENTRY2(IDispatch, IGroupSendMail)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CGroupSendMail)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT OpenDlg(VARIANT* pvarParm, emGSMailOpenDlgType eOpenType) override;
    HRESULT CloseDlg() override;

private:
    CConnectionPoint<_IGroupSendMailEvents> m_cpEvents {this};
};

class CGSMWinThread : public CWinThread {
    DECLARE_DYNCREATE(CGSMWinThread)
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    IDispatch* m_pPreSelected = nullptr;  // no reference
    CPtrList* m_pContactList = nullptr;   // owned from the start of the thread
};

} // namespace gsm
