/*
 * Passes a client's capture calls on to one engine shared by the process, for as long as this
 * object is its owner. FinalConstruct claims the engine and FinalRelease gives it back; in
 * between, the calls fetch it through Engine() and quietly do nothing once another object has
 * replaced this one. Standard exceptions end inside the calls, which return S_OK in all cases, so
 * a failed start shows only in nRetValue.
 */
#include "GetWordEngine.h"

#include <exception>

HRESULT CGetWordEngine::FinalConstruct()
{
    m_engine = vlplatform::CCaptureEngine::GetInstance();
    // The count AddRef returns includes this object: 1 means the engine was free, 2 or more that
    // an earlier object still holds it.
    if (m_engine->AddRef() != 1) {
        // Another object holds the engine: this one takes over with a fresh engine.
        m_engine->Release();
        m_engine->Shutdown();
        m_engine = vlplatform::CCaptureEngine::GetInstance();
        m_engine->AddRef();
    }
    m_engine->SetOwner(this);
    return S_OK;
}

void CGetWordEngine::FinalRelease()
{
    if (m_engine) {
        m_engine->ClearOwner(this);
        m_engine->Release();
        m_engine.reset();
    }
}

std::shared_ptr<vlplatform::CCaptureEngine> CGetWordEngine::Engine() const
{
    // A held engine that is no longer current counts as none, so a replaced object cannot steer
    // its successor's capture.
    return m_engine && m_engine->IsCurrent() ? m_engine : nullptr;
}

HRESULT CGetWordEngine::InitGetWord(UINT hWindow, ULONG processId, ULONG* nRetValue)
{
    try {
        auto engine = Engine();
        if (!engine)
            return S_OK;
        m_clientWindow = hWindow;
        m_clientPid = processId;
        engine->SetClient(this, hWindow, processId);
        const int result = engine->Start();
        if (nRetValue)
            *nRetValue = ULONG(result);
    } catch (const std::exception&) {
        if (nRetValue)
            *nRetValue = 1;
    }
    return S_OK;
}

HRESULT CGetWordEngine::EnableCaption(VARIANT_BOOL on)
{
    try {
        if (auto engine = Engine())
            engine->Enable(on == VARIANT_TRUE);
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT CGetWordEngine::SetCaptureMode(short mode)
{
    try {
        if (auto engine = Engine())
            engine->SetMode(mode);
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT CGetWordEngine::SetCapHotkey(LONG modifiers, LONG virtualKey)
{
    try {
        if (auto engine = Engine())
            engine->SetHotkey(modifiers, virtualKey);
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT CGetWordEngine::GetCaptureMode(short* mode)
{
    if (!mode)
        return S_OK;
    try {
        if (auto engine = Engine())
            *mode = engine->Mode();
    } catch (const std::exception&) {
        *mode = 0;
    }
    return S_OK;
}

HRESULT CGetWordEngine::ReleaseGetWord()
{
    try {
        if (auto engine = Engine())
            engine->Stop();
    } catch (const std::exception&) {
    }
    return S_OK;
}
