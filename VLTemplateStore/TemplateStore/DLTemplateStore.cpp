/*
 * Turns the calls on a COM object into jobs of a download manager, and the manager's reports into
 * connection point events. The manager is given this object's own interface, so its workers come
 * back through SetDLProgress and SetDLState, which fire the sinks on the calling thread.
 * CloseTemplateStore ends that circle.
 */
#include "DLTemplateStore.h"

#include "com/bstr.h"
#include "win/codepage.h"

HRESULT CDLTemplateStore::FinalConstruct()
{
    CComPtr<IDLTemplateStore> self;
    if (SUCCEEDED(_InternalQueryInterface(__uuidof(IDLTemplateStore), reinterpret_cast<void**>(&self))) && self)
        m_manager = std::make_unique<templatestore::TemplateDownloadManager>(self);
    return S_OK;
}

void CDLTemplateStore::FinalRelease()
{
    m_manager.reset();
}

HRESULT CDLTemplateStore::DownloadFile(emDLFileType eFileType, BSTR bstrServerURL, BSTR bstrSavePath)
{
    if (!m_manager)
        return S_OK;
    // A null BSTR becomes an empty string, which AddJob refuses without listing a job.
    std::wstring url = bstrServerURL ? std::wstring(bstrServerURL, SysStringLen(bstrServerURL)) : std::wstring();
    std::wstring path = bstrSavePath ? std::wstring(bstrSavePath, SysStringLen(bstrSavePath)) : std::wstring();
    m_manager->AddJob(eFileType, vl::WideToUtf8(url), vl::WideToUtf8(path));
    return S_OK;
}

HRESULT CDLTemplateStore::SetDLProgress(emDLFileType eFileType, LONG lPos)
{
    m_cpEvents.Fire([&](_IDLTemplateStoreEvents* sink) { sink->OnDLTemplateProgress(eFileType, lPos); });
    return S_OK;
}

HRESULT CDLTemplateStore::SetDLState(emDLFileType eFileType, emDLStateType eDLStateType)
{
    m_cpEvents.Fire([&](_IDLTemplateStoreEvents* sink) { sink->OnDLTemplateState(eFileType, eDLStateType); });
    return S_OK;
}

HRESULT CDLTemplateStore::CloseTemplateStore()
{
    // The manager goes first, then its reference to this object.
    std::unique_ptr<templatestore::TemplateDownloadManager> manager = std::move(m_manager);
    // The move has already emptied m_manager, so a nested or second close finds nothing to stop.
    if (manager)
        manager->StopAll();
    return S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_DLTemplateStore, CDLTemplateStore)
VL_DECLARE_SERVER_MODULE(LIBID_TemplateStoreLib)
