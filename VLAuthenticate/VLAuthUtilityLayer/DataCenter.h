// The layer's process-wide account store: the module state word, the log folder, the
// user's account data, the organisations with the data of each, and which one is current.
//
// The answers fill it on the protocol's threads while callers read it on theirs, so every
// part of it is guarded by one recursive lock: take CDataCenter::Lock() around any use of
// its fields, of COrgMap, COrgData or CUserDetailCache, and never raise an event or call the
// protocol while holding it.
#pragma once

#include "LayerEvents.h"
#include "LayerRecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vlau {

// Loaded flag and try counter of an item that the processes pull.
struct PullState {
    BOOL bLoaded = FALSE;
    INT nTries = 0;
    void Drop() { *this = {}; }
};

struct tagOrgSettings {
    USHORT nSingleLen = 0;
    USHORT nEnglishLen = 0;
    USHORT nMixedLen = 0;
    USHORT nLongLen = 0;
    BOOL bLengthsLoaded = FALSE;
    INT nUPSMRecvStrategy = eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine;
    BYTE bAnswerPhoneFlag = 1;
    BYTE bExclusivePhoneFlag = 1;

    void SetLengths(USHORT single, USHORT english, USHORT mixed)
    {
        nSingleLen = single;
        nEnglishLen = english;
        nMixedLen = mixed;
    }
    void SetLongLength(USHORT length) { nLongLen = length; }
};

class CUserDetailCache {
public:
    PullState pull;

    // The pull answer: the whole detail, its id included.
    void SetFromProto(const tagVLAPLADetail& d);
    // The answer of UpdateUserDetail, and the end of a combined update: all but the id.
    void SetFromProtoDetail(const tagVLAPLADetail& d);
    void SetFromLayer(const UserDetail& d);

    // Only when loaded: false and nothing written otherwise.
    bool CopyOut(tagVLALayerLADetail* out) const;
    void CopyPhones(tagVLALayerPhoneArray* out) const { WriteArray(out, m_detail.phones); }
    void CopyIMs(tagVLALayerIMArray* out) const { WriteArray(out, m_detail.ims); }
    void CopyEmails(tagVLALayerEmailArray* out) const { WriteArray(out, m_detail.emails); }
    // The first e-mail entry of type 0, or null.
    const tagVLALayerEmailNode* FirstPlainEmail() const;
    const UserDetail& Detail() const { return m_detail; }

private:
    void KeepId(UserDetail d);
    UserDetail m_detail;
};

class COrgData {
public:
    explicit COrgData(LONGLONG id) : llOrgId(id) {}

    // identity
    LONGLONG llOrgId;
    std::wstring name;
    std::wstring shortName;
    std::wstring website;
    std::wstring address;
    SHORT nStatus = 1;
    BYTE bHasRole = 0;

    CUserDetailCache detail;
    std::vector<tagVLALayerPhoneNode> seatPhones;
    PullState seatPull;
    std::vector<tagVLALayerOutPhone> outPhones;
    PullState outPull;
    PullState billing; // balance, balance-and-price and maximum-duration answers
    tagOrgSettings settings;
    std::vector<tagVLALayerXrcDistAccountDetail> xrcAccounts;
    PullState xrcAccountPull;
    std::vector<tagVLALayerXrcDistIpDetail> xrcServers;
    PullState xrcServerPull;

    void SetIdentity(const tagVLAPOrgDetail& o);
    void CopyOrgDetail(tagVLALayerOrgDetail* out) const;

    // Seat phones. SetSeatPhones returns false (list emptied) for a null array.
    bool SetSeatPhones(const tagVLAPPhoneArray* a);
    tagVLALayerPhoneNode* FindSeatPhone(LONGLONG llMainKeyId);
    tagVLALayerPhoneNode* BoundSeatPhone();
    bool BindSeatPhone(LONGLONG llMainKeyId);
    bool UpdateSeatPhone(const tagVLAPPhoneNode& p);
    void AddBoundSeatPhone(const tagVLAPPhoneNode& p);
    void RemoveSeatPhone(LONGLONG llMainKeyId);
    void SetUPSMReceiver(LONGLONG llMainKeyId);
    void CopySeatPhones(tagVLALayerPhoneArray* out) const { WriteArray(out, seatPhones); }
    void CopyUPSMReceivers(tagVLALayerPhoneArray* out) const;

    // Out phones (records of type 5 are not kept).
    void SetOutPhones(const tagVLAPOutPhoneArray* a);
    tagVLALayerOutPhone* FindOutPhone(LONGLONG llMainKeyId);
    tagVLALayerOutPhone* BoundOutPhone();
    tagVLALayerOutPhone* FindOutPhoneByType(tagEVLALayerOutPhoneType eType);
    void AppendOutPhone(const tagVLALayerOutPhone& p) { outPhones.push_back(p); }
    void EnsureBoundOutPhone();
    void BindHiddenOutPhone();
    void BindOutPhoneByNumber(const wchar_t* number);
    void CopyOutPhones(tagVLALayerOutPhoneArray* out) const { WriteArray(out, outPhones); }

    // Call-server accounts and addresses.
    void SetXrcAccounts(const tagVLAPXrcDistributeAccountArray* a);
    void SetXrcServers(const tagVLAPXrcDistributeIPArray* a);
    void CopyXrcAccount(LONGLONG llBelongServerId, tagVLALayerXrcDistAccountArray* out) const;
    void CopyXrcServers(LONGLONG llBelongServerId, tagVLALayerXrcDistIPArray* out) const;

    // What a switch drops of the organisation it leaves: every list with its loaded flag and
    // try counter, the user detail excepted.
    void DropLists();
};

class COrgMap {
public:
    PullState pull; // the organisation list

    COrgData* FindOrg(LONGLONG llOrgId);
    // Inserts the entry under its id; an existing id keeps its entry (returned).
    COrgData* AddOrg(std::unique_ptr<COrgData> org);
    // New ids get an entry; known ones have their identity replaced; others stay.
    bool MergeOrgList(const tagVLAPOrgArray* a);
    void SetOrgStatus(LONGLONG llOrgId, SHORT nStatus);
    void CopyOrgList(tagVLALayerOrgArray* out) const;
    void Clear();
    size_t Size() const { return m_orgs.size(); }

private:
    std::map<LONGLONG, std::unique_ptr<COrgData>> m_orgs;
};

class CDataCenter {
public:
    static CDataCenter& GetInstance();

    using Guard = std::unique_lock<std::recursive_mutex>;
    Guard Lock() { return Guard(m_lock); }

    // The module state word; each call takes the lock. Or/Clear return the new value.
    DWORD State();
    void SetState(DWORD value);
    DWORD OrState(DWORD bits);
    DWORD ClearState(DWORD bits);

    // Fields below: under Lock().
    LONGLONG llUserId = 0;
    WCHAR szQZID[64] = {};
    WCHAR szAreaCode[32] = {};
    WCHAR szRegMobile[64] = {};
    WCHAR szRegEmail[128] = {};
    BOOL bAreaCodeRequested = FALSE;
    tagOrgSettings GlobalSettings;
    COrgMap Orgs;
    LONGLONG llCurOrgId = 0;
    LONGLONG llPrevOrgId = 0;

    COrgData* CurrentOrg() { return Orgs.FindOrg(llCurOrgId); }

    void SetLogFolder(const wchar_t* folder);
    // The kept folder, or null when none.
    const wchar_t* LogFolder() const { return m_hasLogFolder ? m_logFolder.c_str() : nullptr; }

    void SetQZID(const wchar_t* s) { CopyText(szQZID, s); }
    void SetRegMobile(const wchar_t* s) { CopyText(szRegMobile, s); }
    void SetRegEmail(const wchar_t* s) { CopyText(szRegEmail, s); }
    void SetAreaCode(const wchar_t* s) { CopyText(szAreaCode, s); }

    // The event source: recorded while the layer is started, held until Clear.
    void SetAgent(IUnknown* keepAlive, ILayerEventSource* source);
    struct AgentRef {
        CComPtr<IUnknown> keepAlive;
        ILayerEventSource* source = nullptr;
    };
    AgentRef Agent();
    bool HasAgent();

    // The protocol's state: a broken link makes the layer offline.
    void OnProtoState(tagEMAuthState eState);

    // Back to the state of a stopped layer; the global settings stay.
    void Clear();

private:
    CDataCenter() = default;

    std::recursive_mutex m_lock;
    DWORD m_state = 0;
    std::wstring m_logFolder;
    bool m_hasLogFolder = false;
    AgentRef m_agent;
};

} // namespace vlau
