/*
 * Keeps the records of requests awaiting an answer in one process-wide handle table, and the
 * results of two waited calls in a singleton. A record is made, its id is sent, and the answer
 * side takes it out by id and completes it, which wakes a waiter if there is one. The table shares
 * ownership with the holders, so removing an entry frees the record only when nobody else holds
 * it.
 */
#include "RequestCookie.h"

#include "LayerRecords.h"

#include "win/handle_table.h"

namespace vlau {

namespace {

vl::HandleTable<tagRequestCookie>& Cookies()
{
    static vl::HandleTable<tagRequestCookie> table;
    return table;
}

} // namespace

MadeCookie MakeRequestCookie(UINT bInternal, UINT uCallerCookie, bool withEvent, INT nFlow)
{
    auto record = std::make_shared<tagRequestCookie>();
    record->bInternal = bInternal;
    record->nFlow = nFlow;
    record->uCallerCookie = uCallerCookie;
    if (withEvent) {
        record->hDoneEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // Returning here, or below on id 0, destroys the record, whose destructor closes any event
        // already made; the caller sees a null record.
        if (!record->hDoneEvent)
            return {};
    }
    ULONG id = Cookies().Add(record);
    if (id == 0)
        return {};
    return {id, std::move(record)};
}

CookieRef TakeRequestCookie(ULONG id)
{
    if (id == 0)
        return nullptr;
    return Cookies().Remove(id);
}

bool CompleteRequestCookie(tagRequestCookie& record)
{
    std::lock_guard lock(record.lock);
    // Set under the lock because WaitedCall goes by this flag and not by the wait's result: an
    // answer landing between the timeout and the waiter's lock still counts as answered.
    record.bCompleted = true;
    if (record.hDoneEvent)
        SetEvent(record.hDoneEvent);
    return record.bAbandoned != 0;
}

void DropRequestCookies()
{
    // Walks a snapshot, so the table is not changed while it is being iterated.
    for (auto& [id, record] : Cookies().Snapshot())
        Cookies().Remove(id);
}

size_t LiveRequestCookies()
{
    return Cookies().Size();
}

// ---- CSyncInvokeAssitant ------------------------------------------------------------------

CSyncInvokeAssitant& CSyncInvokeAssitant::GetInstance()
{
    static CSyncInvokeAssitant instance;
    return instance;
}

void CSyncInvokeAssitant::SetIVRResult(USHORT code)
{
    std::lock_guard lock(m_lock);
    m_ivrResult = code;
}

USHORT CSyncInvokeAssitant::GetIVRResult()
{
    std::lock_guard lock(m_lock);
    return m_ivrResult;
}

void CSyncInvokeAssitant::ResetMobileDetail()
{
    std::lock_guard lock(m_lock);
    m_mobileResult = kNone;
    m_mobilePrex = 0;
    m_province.clear();
    m_city.clear();
    m_bossType.clear();
    m_mobileType.clear();
}

void CSyncInvokeAssitant::StoreMobileDetail(const tagVLAPMobileDetail& d)
{
    std::lock_guard lock(m_lock);
    // The result code is left alone here; SetMobileDetailResult sets it separately.
    m_mobilePrex = d.llMobilePrex;
    m_province = Text(d.pstrProvinceName);
    m_city = Text(d.pstrCityName);
    m_bossType = Text(d.pstrBossType);
    m_mobileType = Text(d.pstrMobileType);
}

void CSyncInvokeAssitant::SetMobileDetailResult(USHORT code)
{
    std::lock_guard lock(m_lock);
    m_mobileResult = code;
}

USHORT CSyncInvokeAssitant::MobileDetailResult()
{
    std::lock_guard lock(m_lock);
    return m_mobileResult;
}

void CSyncInvokeAssitant::CopyMobileDetailOut(tagVLALayerMobileDetail* out)
{
    if (!out)
        return;
    std::lock_guard lock(m_lock);
    out->llMobilePrex = m_mobilePrex;
    out->pstrProvinceName = TaskText(m_province);
    out->pstrCityName = TaskText(m_city);
    out->pstrBossType = TaskText(m_bossType);
    out->pstrMobileType = TaskText(m_mobileType);
}

} // namespace vlau
