/*
 * Checks requests and keeps the pending ones in a map keyed by serial until someone takes them
 * out. Make refuses bad arguments before it touches the lock or the counter, then numbers the
 * request and stores it. Take and TakeAll remove what they return under the same lock, so two
 * threads can't both obtain one pending request from the pool.
 */
#include "AuthRequest.h"

#include "AuthCommand.h"
#include "AuthRecords.h"

namespace vlap {

tagAuthRequest::~tagAuthRequest()
{
    FreeRecord(sm);
    FreeRecord(phone);
    FreeRecord(outPhone);
    FreeRecord(detail);
    FreeRecord(balanceEtc);
    FreeRecord(maxCallDur);
}

bool RequestRefused(const tagAuthRequest& r)
{
    switch (r.command) {
    case cmd::kGetOrgState:
    case cmd::kGetOutPhoneList:
    case cmd::kGetOrgBalance:
    case cmd::kGetSeatPhoneList:
    case cmd::kGetUserDetail:
    case cmd::kSetHideOutPhone:
    case cmd::kGetConsumelimit:
    case cmd::kPullPhoneOPPermission:
        // Zero passes; only negative ids are refused.
        return r.orgId < 0;
    case cmd::kSendSM:
    case cmd::kSwitchSeatPhone:
    case cmd::kUpdateUserDetail:
    case cmd::kAddSeatPhone:
    case cmd::kSwitchOutPhone:
    case cmd::kModifySeatPhone:
    case cmd::kPullBalancETC:
    case cmd::kPullMaxCallDur:
    case cmd::kDelSeatPhone:
    case cmd::kSendGroupSM:
        return !r.hasRecord;
    case cmd::kModifyPassword:
    case cmd::kCompleteIVRInfo:
        return !r.text1 || !r.text2;
    case cmd::kPullMobilePhoneDetail:
    case cmd::kUpdateAreaCode:
    case cmd::kAckSMState:
    case cmd::kAckSMTmpState:
        return !r.text1;
    case cmd::kAckReplySM:
    case cmd::kAckIMNotice:
    case cmd::kAckIMPhoneChange:
    case cmd::kAckIMModifyMember:
    case cmd::kAckInternetMessage:
        return r.messageId < 0;
    }
    // Commands without a case, such as login, are accepted with whatever they carry.
    return false;
}

RequestPtr CRequestPool::Make(std::unique_ptr<tagAuthRequest> request)
{
    if (!request || RequestRefused(*request))
        return nullptr;
    CAutoLock lock(m_lock);
    // The counter moves on even when the serial is 0: after 0xFFFFFFFF one call gets 0 and returns
    // null, and the next call gets 1.
    const uint32_t serial = m_nextSerial++;
    if (serial == 0)
        return nullptr;
    // The serial is written before the request enters the map, so no thread that takes it sees it
    // unnumbered.
    request->serial = serial;
    RequestPtr shared(std::move(request));
    m_requests[serial] = shared;
    return shared;
}

RequestPtr CRequestPool::Take(uint32_t serial)
{
    CAutoLock lock(m_lock);
    auto it = m_requests.find(serial);
    if (it == m_requests.end())
        return nullptr;
    // The pointer is moved out first because erase destroys the map entry that holds it.
    RequestPtr request = std::move(it->second);
    m_requests.erase(it);
    return request;
}

std::map<uint32_t, RequestPtr> CRequestPool::TakeAll()
{
    std::map<uint32_t, RequestPtr> all;
    CAutoLock lock(m_lock);
    all.swap(m_requests);
    return all;
}

void CRequestPool::Clear()
{
    // The records are freed outside the lock.
    auto gone = TakeAll();
}

size_t CRequestPool::Size()
{
    CAutoLock lock(m_lock);
    return m_requests.size();
}

} // namespace vlap
