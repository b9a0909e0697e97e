/*
 * Keeps one in-memory copy of the account state for the process and passes events to the
 * registered agent. Protocol records enter through setters that convert them and replace what was
 * held; the Copy methods hand the data out, several of them only once the matching loaded flag is
 * set. The setters leave those flags alone, so the code that stores an answer must also mark it
 * loaded. The organisation and detail classes take no lock themselves, so their callers must hold
 * the one in CDataCenter. The Fire functions fetch a counted copy of the agent under that lock and
 * call it after their own hold has ended.
 */
#include "DataCenter.h"

#include <algorithm>
#include <cwchar>

namespace vlau {

namespace {

// The first entry of a list that `pred` accepts, or null.
template <class T, class Pred>
T* FindIn(std::vector<T>& list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), pred);
    // The result points into the vector's own storage, so it dangles once the list is cleared,
    // reassigned, erased from or grown. Use it before any such change and under the same lock.
    return it == list.end() ? nullptr : &*it;
}

template <class T>
T* FindKey(std::vector<T>& list, LONGLONG llMainKeyId)
{
    return FindIn(list, [&](const T& n) { return n.llMainKeyId == llMainKeyId; });
}

template <class T>
T* FindBound(std::vector<T>& list)
{
    // With several entries flagged, the one earliest in the list wins.
    return FindIn(list, [](const T& n) { return n.bBind != 0; });
}

} // namespace

// ---- CUserDetailCache -----------------------------------------------------------------------

void CUserDetailCache::SetFromProto(const tagVLAPLADetail& d)
{
    m_detail = DetailFromProto(d);
}

void CUserDetailCache::KeepId(UserDetail d)
{
    // The held id must be copied into the new detail before the move below overwrites it. Since d
    // is a by-value copy, the caller's record keeps its own id.
    d.llUserDetailId = m_detail.llUserDetailId;
    m_detail = std::move(d);
}

void CUserDetailCache::SetFromProtoDetail(const tagVLAPLADetail& d)
{
    KeepId(DetailFromProto(d));
}

void CUserDetailCache::SetFromLayer(const UserDetail& d)
{
    KeepId(d);
}

bool CUserDetailCache::CopyOut(tagVLALayerLADetail* out) const
{
    if (!out || !pull.bLoaded)
        return false;
    DetailCopyOut(m_detail, out);
    return true;
}

// The pointer refers to an entry inside m_detail, so it is good only until the next Set call
// replaces the detail.
const tagVLALayerEmailNode* CUserDetailCache::FirstPlainEmail() const
{
    for (const auto& e : m_detail.emails)
        if (e.nType == 0)
            return &e;
    return nullptr;
}

// ---- COrgData ---------------------------------------------------------------------------------

void COrgData::SetIdentity(const tagVLAPOrgDetail& o)
{
    name = Text(o.pstrName);
    shortName = Text(o.pstrShortName);
    nStatus = o.nStatus;
    website = Text(o.pstrWebsite);
    address = Text(o.pstrOrgAddress);
    bHasRole = o.bHasRole;
}

void COrgData::CopyOrgDetail(tagVLALayerOrgDetail* out) const
{
    if (!out)
        return;
    out->llOrgId = llOrgId;
    out->pstrName = TaskText(name);
    out->pstrShortName = TaskText(shortName);
    out->nStatus = nStatus;
    out->bHasRole = bHasRole;
    out->pstrWebsite = TaskText(website);
    out->pstrOrgAddress = TaskText(address);
}

bool COrgData::SetSeatPhones(const tagVLAPPhoneArray* a)
{
    seatPhones.clear();
    if (!a)
        return false;
    seatPhones = ListFromProto<tagVLALayerPhoneNode>(*a, PhoneFromProto);
    return true;
}

tagVLALayerPhoneNode* COrgData::FindSeatPhone(LONGLONG llMainKeyId)
{
    return FindKey(seatPhones, llMainKeyId);
}

tagVLALayerPhoneNode* COrgData::BoundSeatPhone()
{
    return FindBound(seatPhones);
}

bool COrgData::BindSeatPhone(LONGLONG llMainKeyId)
{
    // Ids of zero or below are refused before any flag changes. A positive id that is not in the
    // list still clears every flag and returns true, so the result does not prove that a phone is
    // now bound.
    if (llMainKeyId <= 0)
        return false;
    // One bound phone at most, even when the server's list marked several.
    for (auto& n : seatPhones)
        n.bBind = 0;
    if (auto* n = FindSeatPhone(llMainKeyId))
        n->bBind = 1;
    return true;
}

bool COrgData::UpdateSeatPhone(const tagVLAPPhoneNode& p)
{
    // A bound record replaces whichever entry is bound now, even under another id: with entry 7
    // bound, a bound record 9 overwrites entry 7 in place. An unbound record is matched by its id.
    // Nothing is added when there is no match.
    tagVLALayerPhoneNode* target = p.bBind ? BoundSeatPhone() : FindSeatPhone(p.llMainKeyId);
    if (!target)
        return false;
    *target = PhoneFromProto(p);
    return true;
}

void COrgData::AddBoundSeatPhone(const tagVLAPPhoneNode& p)
{
    for (auto& n : seatPhones)
        n.bBind = 0;
    tagVLALayerPhoneNode node = PhoneFromProto(p);
    // The flag is forced whatever the record said, because the loop above has just unbound all
    // other entries.
    node.bBind = 1;
    seatPhones.push_back(node);
}

void COrgData::RemoveSeatPhone(LONGLONG llMainKeyId)
{
    // The last remaining phone is never removed, even when its id matches.
    if (seatPhones.size() < 2)
        return;
    // Subtracting data() turns the found pointer into an index for erase: a match on the third
    // entry gives 2, hence begin() + 2.
    if (tagVLALayerPhoneNode* node = FindSeatPhone(llMainKeyId))
        seatPhones.erase(seatPhones.begin() + (node - seatPhones.data()));
}

void COrgData::SetUPSMReceiver(LONGLONG llMainKeyId)
{
    // Exactly the entries with this id are flagged, so an id that is not in the list leaves no
    // receiver at all.
    for (auto& n : seatPhones)
        n.bUPSMessageRecver = n.llMainKeyId == llMainKeyId ? 1 : 0;
}

void COrgData::CopyUPSMReceivers(tagVLALayerPhoneArray* out) const
{
    std::vector<tagVLALayerPhoneNode> receivers;
    // SetUPSMReceiver flags entries of whatever type, so the type is checked here and a flagged
    // entry with a nonzero type is left out.
    for (const auto& n : seatPhones)
        if (n.nType == 0 && n.bUPSMessageRecver)
            receivers.push_back(n);
    WriteArray(out, receivers);
}

void COrgData::SetOutPhones(const tagVLAPOutPhoneArray* a)
{
    outPhones.clear();
    // The old list is already gone at this point, so a null or empty answer leaves no out phones.
    if (!a || a->nSize <= 0 || !a->pArray)
        return;
    for (INT i = 0; i < a->nSize; ++i)
        if (a->pArray[i].nType != 5)
            outPhones.push_back(OutPhoneFromProto(a->pArray[i]));
}

tagVLALayerOutPhone* COrgData::FindOutPhone(LONGLONG llMainKeyId)
{
    return FindKey(outPhones, llMainKeyId);
}

tagVLALayerOutPhone* COrgData::BoundOutPhone()
{
    return FindBound(outPhones);
}

tagVLALayerOutPhone* COrgData::FindOutPhoneByType(tagEVLALayerOutPhoneType eType)
{
    return FindIn(outPhones, [&](const tagVLALayerOutPhone& n) { return n.eType == eType; });
}

// Settles the hidden entry's flag against the rest of the list. If nothing is bound, the hidden
// entry becomes the bound one; if the first bound entry is a different one, the hidden entry gives
// way. For example, a bound number followed by a bound hidden entry ends with just the number
// bound. Without a hidden entry nothing changes.
void COrgData::EnsureBoundOutPhone()
{
    tagVLALayerOutPhone* hidden = FindOutPhoneByType(eALayer_OPhoneType_Hide);
    if (!hidden)
        return;
    tagVLALayerOutPhone* bound = BoundOutPhone();
    if (!bound)
        hidden->bBind = 1;
    else if (bound != hidden)
        hidden->bBind = 0;
}

void COrgData::BindHiddenOutPhone()
{
    for (auto& n : outPhones)
        n.bBind = n.eType == eALayer_OPhoneType_Hide ? 1 : 0;
}

void COrgData::BindOutPhoneByNumber(const wchar_t* number)
{
    // wcscasecmp needs a valid string, so null is compared as empty text. Entries that do not
    // match lose their flag, so an unknown number leaves none bound.
    const wchar_t* wanted = number ? number : L"";
    for (auto& n : outPhones)
        n.bBind = wcscasecmp(n.TPhoneNumber, wanted) == 0 ? 1 : 0;
}

void COrgData::SetXrcAccounts(const tagVLAPXrcDistributeAccountArray* a)
{
    xrcAccounts.clear();
    if (a)
        xrcAccounts = ListFromProto<tagVLALayerXrcDistAccountDetail>(*a, XrcAccountFromProto);
}

void COrgData::SetXrcServers(const tagVLAPXrcDistributeIPArray* a)
{
    xrcServers.clear();
    if (a)
        xrcServers = ListFromProto<tagVLALayerXrcDistIpDetail>(*a, XrcServerFromProto);
}

void COrgData::CopyXrcAccount(LONGLONG llBelongServerId, tagVLALayerXrcDistAccountArray* out) const
{
    if (!out || !xrcAccountPull.bLoaded || xrcAccounts.empty())
        return;
    auto it = std::find_if(xrcAccounts.begin(), xrcAccounts.end(), [&](const tagVLALayerXrcDistAccountDetail& a) {
        // A positive id picks the account of that server; zero or below picks the one marked as
        // default. At most one account is written, and out stays untouched when none matches.
        return llBelongServerId > 0 ? a.llBelongServerId == llBelongServerId : a.bDefaultServer != 0;
    });
    if (it != xrcAccounts.end())
        WriteArray(out, std::vector<tagVLALayerXrcDistAccountDetail> {*it});
}

void COrgData::CopyXrcServers(LONGLONG llBelongServerId, tagVLALayerXrcDistIPArray* out) const
{
    // Unlike CopyXrcAccount there is no default to fall back on, so an id of zero or below writes
    // nothing.
    if (!out || !xrcServerPull.bLoaded || llBelongServerId <= 0)
        return;
    std::vector<tagVLALayerXrcDistIpDetail> list;
    for (const auto& s : xrcServers)
        if (s.llBelongServerId == llBelongServerId)
            list.push_back(s);
    WriteArray(out, list);
}

// Each list goes together with its PullState: a flag left set over an emptied list would make the
// data look loaded. Identity and settings stay as they are.
void COrgData::DropLists()
{
    seatPhones.clear();
    seatPull.Drop();
    outPhones.clear();
    outPull.Drop();
    xrcAccounts.clear();
    xrcAccountPull.Drop();
    xrcServers.clear();
    xrcServerPull.Drop();
    billing.Drop();
}

// ---- COrgMap ------------------------------------------------------------------------------------

COrgData* COrgMap::FindOrg(LONGLONG llOrgId)
{
    auto it = m_orgs.find(llOrgId);
    return it == m_orgs.end() ? nullptr : it->second.get();
}

COrgData* COrgMap::AddOrg(std::unique_ptr<COrgData> org)
{
    if (!org)
        return nullptr;
    // The id is read first because the move may empty org. For an id already present, try_emplace
    // leaves its argument unmoved and the newcomer is destroyed.
    LONGLONG id = org->llOrgId;
    return m_orgs.try_emplace(id, std::move(org)).first->second.get();
}

bool COrgMap::MergeOrgList(const tagVLAPOrgArray* a)
{
    if (!a)
        return false;
    for (INT i = 0; a->pArray && i < a->nSize; ++i) {
        const tagVLAPOrgDetail& o = a->pArray[i];
        COrgData* org = FindOrg(o.llOrgId);
        if (!org)
            org = AddOrg(std::make_unique<COrgData>(o.llOrgId));
        // Only identity fields are replaced, so a known organisation keeps its lists, detail and
        // settings through a refresh.
        org->SetIdentity(o);
    }
    return true;
}

void COrgMap::SetOrgStatus(LONGLONG llOrgId, SHORT nStatus)
{
    if (COrgData* org = FindOrg(llOrgId))
        org->nStatus = nStatus;
}

void COrgMap::CopyOrgList(tagVLALayerOrgArray* out) const
{
    if (!out || !pull.bLoaded || m_orgs.empty())
        return;
    // The receiver takes over this block and must release it with CoTaskMemFree. Entries come in
    // ascending id order, as the map keeps them, and out is written only after the allocation has
    // succeeded.
    auto* block = static_cast<tagVLALayerOrgDetail*>(CoTaskMemAlloc(sizeof(tagVLALayerOrgDetail) * m_orgs.size()));
    if (!block)
        return;
    size_t i = 0;
    for (const auto& [id, org] : m_orgs)
        org->CopyOrgDetail(&block[i++]);
    out->nSize = INT(m_orgs.size());
    out->pArray = block;
}

void COrgMap::Clear()
{
    m_orgs.clear();
    pull.Drop();
}

// ---- CDataCenter --------------------------------------------------------------------------------

CDataCenter& CDataCenter::GetInstance()
{
    static CDataCenter instance;
    return instance;
}

DWORD CDataCenter::State()
{
    Guard lock(m_lock);
    return m_state;
}

void CDataCenter::SetState(DWORD value)
{
    Guard lock(m_lock);
    m_state = value;
}

DWORD CDataCenter::OrState(DWORD bits)
{
    Guard lock(m_lock);
    return m_state |= bits;
}

DWORD CDataCenter::ClearState(DWORD bits)
{
    Guard lock(m_lock);
    return m_state &= ~bits;
}

void CDataCenter::SetLogFolder(const wchar_t* folder)
{
    Guard lock(m_lock);
    m_logFolder.clear();
    m_hasLogFolder = folder != nullptr;
    if (folder)
        m_logFolder = folder;
}

void CDataCenter::SetAgent(IUnknown* keepAlive, ILayerEventSource* source)
{
    AgentRef old;
    {
        Guard lock(m_lock);
        old = std::move(m_agent);
        m_agent.keepAlive = keepAlive;
        // Without an object to keep it alive the raw source pointer could dangle, so it is dropped
        // as well.
        m_agent.source = keepAlive ? source : nullptr;
    }
    // `old` lets go of the former agent here, outside the lock.
}

CDataCenter::AgentRef CDataCenter::Agent()
{
    Guard lock(m_lock);
    return m_agent;
}

bool CDataCenter::HasAgent()
{
    Guard lock(m_lock);
    return m_agent.source != nullptr;
}

void CDataCenter::OnProtoState(tagEMAuthState eState)
{
    if (eState != EMAState_LinkBreak)
        return;
    // This replaces the whole state word, including bits set through OrState. It comes before the
    // event so that a listener asking for State() already sees the offline value.
    SetState(VLPROTOLAY_WORKMODE_OFFLINE);
    FireWorkState(LONG(VLPROTOLAY_WORKMODE_OFFLINE));
}

void CDataCenter::Clear()
{
    AgentRef old;
    {
        Guard lock(m_lock);
        m_state = 0;
        m_logFolder.clear();
        m_hasLogFolder = false;
        llUserId = 0;
        SetQZID(nullptr);
        SetAreaCode(nullptr);
        SetRegMobile(nullptr);
        SetRegEmail(nullptr);
        bAreaCodeRequested = FALSE;
        old = std::move(m_agent);
        // Moving an AgentRef only copies its raw source pointer, so without this reset HasAgent
        // would still report an agent.
        m_agent = {};
        Orgs.Clear();
        llCurOrgId = 0;
        llPrevOrgId = 0;
    }
}

// ---- events -----------------------------------------------------------------------------------------

bool FireLayer(LayerEvent event, LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    // The local copy holds its own reference, so a Clear or SetAgent on another thread cannot
    // release the agent during the call. True means that an agent was there, not that it
    // succeeded.
    CDataCenter::AgentRef agent = CDataCenter::GetInstance().Agent();
    if (!agent.source)
        return false;
    agent.source->FireLayerEvent(event, nType, pWParam, pLParam);
    return true;
}

bool FireWorkState(LONG value)
{
    VARIANT w;
    w.vt = VT_I4;
    w.lVal = value;
    return FireLayer(LayerEvent::Service, eALayer_Event_MWorkState, &w, nullptr);
}

bool FireProcessEvent(tagEVLALayerEventType type, VARIANT* pWParam, tagEALayerAction action, USHORT code)
{
    // This record lives on the stack, so a receiver must take what it needs before the call
    // returns.
    tagVLALayerEventDetail detail {action, code, nullptr, 0};
    VARIANT l = vl::com::ByRefVariant(&detail);
    return FireLayer(LayerEvent::Service, type, pWParam, &l);
}

bool FireRequestResult(tagEALayerAction action, USHORT code, UINT cookie, const void* record)
{
    tagVLALayerRequestResultDetail detail {action, code, nullptr, cookie};
    VARIANT w = vl::com::ByRefVariant(&detail);
    VARIANT l = vl::com::ByRefVariant(record);
    return FireLayer(LayerEvent::Result, action, &w, record ? &l : nullptr);
}

bool FireServiceMessage(tagEVLALayerMessageType type, const void* record)
{
    VARIANT l = vl::com::ByRefVariant(record);
    CDataCenter::AgentRef agent = CDataCenter::GetInstance().Agent();
    if (!agent.source)
        return false;
    // Calls the source directly rather than through FireLayer, because here the agent's own result
    // decides the return value.
    return SUCCEEDED(agent.source->FireLayerEvent(LayerEvent::Message, type, nullptr, &l));
}

} // namespace vlau
