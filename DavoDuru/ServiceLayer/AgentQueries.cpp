/*
 * Answers the shell's questions about the signed-in account by asking the authorization and
 * account services held by CVLServiceLayer, and stores the two short-message modes. The calls
 * fetch fresh data each time instead of caching it, and a missing service gives a default such as
 * 0, an empty text or a placeholder. S_FALSE is a service's way of saying it has nothing, while
 * failing results are left to ThrowIfFailed. The phone list is the base for the kind counts, which
 * in turn decide the phone types a user may add or choose when editing.
 */
#include "ServiceMAgent.h"

#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "VLServiceM_records.h"
#include "com/runtime.h"
#include "kxhelp/KXHelp.h"

#include <cwctype>

namespace shell {

namespace {

const wchar_t* const kFetching = L"正在获取...";

IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

// The simple display record of the account, or false when the service has none.
bool SimpleInfo(vlsm::CAccountSimpleInfo& info)
{
    IVLAccountService* account = CVLServiceLayer::GetInstance()->m_pAccount;
    return account && ThrowIfFailed(account->GetSimpleDisplayInfo(info.Receive())) != S_FALSE;
}

// The four texts are enough for the display form, so the type is passed as 0. The flag shown
// separates a number that cannot be displayed from one that gives a text.
std::wstring ShowForm(const VLSV_PHONE_INFO& phone, bool& shown)
{
    VLPhoneInfo info = vlpf::PhoneView(0, phone.pstrCountry, phone.pstrArea, phone.pstrPhone, phone.pstrExtend);
    std::wstring text;
    shown = CPhoneHelper::ShowPhoneNumber(&info, text, eToOnlyOneTel) != FALSE;
    return shown ? text : std::wstring();
}

// Compares character by character after towlower; the length check first keeps the loop within
// both strings.
bool SameNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towlower(a[i]) != towlower(b[i]))
            return false;
    return true;
}

struct SeatKinds {
    int mobile = 0, office = 0, home = 0, other = 0;
};

SeatKinds CountKinds(CVLServiceMAgent& agent)
{
    SeatKinds k;
    agent.CountSeatPhoneKinds(k.mobile, k.office, k.home, k.other);
    return k;
}

} // namespace

USHORT CVLServiceMAgent::GetOrgSize()
{
    USHORT size = 0;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetOrgSize(&size));
    return size;
}

int CVLServiceMAgent::GetUserDetail(LONGLONG orgId, tagVLALayerLADetail* detail)
{
    IVLAuthUtility* u = Utility();
    return u && ThrowIfFailed(u->GetUserDetail(orgId, detail)) != S_FALSE ? 1 : 0;
}

// Unlike GetUserDetail, this answers 1 whenever the service exists, also after S_FALSE, so the
// result alone does not prove that the detail was filled.
int CVLServiceMAgent::GetCurrentUserDetail(tagVLALayerLADetail* detail)
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return 0;
    ThrowIfFailed(u->GetUserDetail(GetCurrentOrgId(), detail));
    return 1;
}

int CVLServiceMAgent::GetOutPhoneList(LONGLONG orgId, tagVLALayerOutPhoneArray* phones)
{
    IVLAuthUtility* u = Utility();
    return u && ThrowIfFailed(u->GetOutPhoneList(orgId, phones)) != S_FALSE ? 1 : 0;
}

int CVLServiceMAgent::GetBindSeatPhone(tagVLALayerPhoneNode* phone)
{
    IVLAuthUtility* u = Utility();
    // Only S_OK counts as having a bound phone; another success code is read as none.
    return u && ThrowIfFailed(u->GetBindSeatPhone(phone)) == S_OK ? 1 : 0;
}

int CVLServiceMAgent::GetBindOutPhone(tagVLALayerOutPhone* phone)
{
    IVLAuthUtility* u = Utility();
    return u && ThrowIfFailed(u->GetBindOutPhone(phone)) == S_OK ? 1 : 0;
}

USHORT CVLServiceMAgent::GetOrgUPSMRecvStrategy(LONGLONG orgId)
{
    IVLAuthUtility* u = Utility();
    // Without the service the answer is 1, not 0. The answer-phone menu reads 1 as the strategy
    // under which its rows get the states without short messages.
    if (!u)
        return 1;
    USHORT strategy = 0;
    ThrowIfFailed(u->GetOrgUPSMRecvStrategy(orgId, &strategy));
    return strategy;
}

int CVLServiceMAgent::GetOrgUPSMRecvMobile(LONGLONG orgId, tagVLALayerPhoneNode* phone)
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return 0;
    vlau::CPhoneArray list;
    HRESULT hr = ThrowIfFailed(u->GetOrgUPSMRecvMobile(orgId, list.get()));
    // Takes the first entry only. The return value follows the service's answer and not this copy:
    // a success with an empty list gives 1 and leaves the caller's phone as it was.
    if (list->nSize > 0 && list->pArray && phone)
        *phone = list->pArray[0];
    return hr == S_FALSE ? 0 : 1;
}

BYTE CVLServiceMAgent::GetAccountSex()
{
    vlsm::CAccountSimpleInfo info;
    BYTE sex = SimpleInfo(info) ? info->lSex : 0;
    return sex;
}

std::wstring CVLServiceMAgent::EnCryption(const std::wstring& text)
{
    IVLAccountService* account = CVLServiceLayer::GetInstance()->m_pAccount;
    if (!account)
        return {};
    CComBSTR plain(text.c_str());
    BSTR out = nullptr;
    std::wstring result;
    // The result is copied out before the BSTR is freed. The release below runs on the S_FALSE
    // path too, which is fine for a null pointer because SysFreeString ignores it.
    if (ThrowIfFailed(account->EnCryption(plain, 0, &out)) != S_FALSE && out)
        result = out;
    SysFreeString(out);
    return result;
}

std::wstring CVLServiceMAgent::GetListenPhoneText()
{
    vlsm::CAccountSimpleInfo info;
    std::wstring text;
    if (SimpleInfo(info)) {
        bool shown = false;
        // A record whose number can't be displayed reads as "no bound number", while a missing
        // record leaves the text empty and falls through to the fetching placeholder.
        text = ShowForm(info->ListenPhone, shown);
        if (!shown)
            text = L"无绑定号码";
    }
    return text.empty() ? kFetching : text;
}

std::wstring CVLServiceMAgent::GetDisplayPhoneText()
{
    vlsm::CAccountSimpleInfo info;
    std::wstring text;
    if (SimpleInfo(info)) {
        bool shown = false;
        text = ShowForm(info->DisplayPhone, shown);
    }
    // No separate text exists here for a number that can't be displayed, so it gets the same
    // placeholder as a missing record.
    return text.empty() ? kFetching : text;
}

std::wstring CVLServiceMAgent::GetDisplayName()
{
    vlsm::CAccountSimpleInfo info;
    std::wstring text;
    // With a record the text is never empty, because the brackets are always added: name Li and
    // identity 7 give "Li(7)", and null for both gives "()". The placeholder therefore means that
    // there is no record.
    if (SimpleInfo(info))
        text = std::wstring(info->Name ? info->Name : L"") + L"(" + (info->Identity ? info->Identity : L"") + L")";
    return text.empty() ? kFetching : text;
}

void CVLServiceMAgent::CountSeatPhoneKinds(int& mobile, int& office, int& home, int& other)
{
    // Zeroed first, so a list that can't be had reads as no phones of any kind.
    mobile = office = home = other = 0;
    vlau::CPhoneArray list;
    if (GetSeatPhoneList(GetIdentify(), list.get())) {
        for (INT i = 0; list->pArray && i < list->nSize; ++i) {
            switch (list->pArray[i].nType) {
            case eSYSTEM_PType_MobilePhone: ++mobile; break;
            case eSYSTEM_PType_WorkPhone: ++office; break;
            case eSYSTEM_PType_FamilyPhone: ++home; break;
            case eSYSTEM_PType_OtherPhone: ++other; break;
            default: break;
            }
        }
    }
}

// Offers a type while its limit is not reached: three mobile, three office, one home and one other
// phone. With 3 mobile, 1 office, 0 home and 1 other phone, only the office and home types are
// offered.
void CVLServiceMAgent::GetAddablePhoneTypes(std::vector<std::wstring>& types)
{
    types.clear();
    SeatKinds k = CountKinds(*this);
    if (k.mobile < 3)
        types.push_back(L"手机号码");
    if (k.office < 3)
        types.push_back(L"办公电话");
    if (k.home == 0)
        types.push_back(L"家庭电话");
    if (k.other == 0)
        types.push_back(L"其它电话");
}

// Applies the same limits but keeps types open to a phone that already exists, since changing it
// adds none. With all limits reached, editing a mobile phone offers only the mobile type, and any
// kind value above the mobile one offers the other three.
void CVLServiceMAgent::GetEditablePhoneTypes(std::vector<std::wstring>& types, int kind)
{
    types.clear();
    SeatKinds k = CountKinds(*this);
    if (k.mobile < 3 || kind == eSYSTEM_PType_MobilePhone)
        types.push_back(L"手机号码");
    if (k.office < 3 || kind > eSYSTEM_PType_MobilePhone)
        types.push_back(L"办公电话");
    if (k.home == 0 || kind > eSYSTEM_PType_MobilePhone)
        types.push_back(L"家庭电话");
    if (k.other == 0 || kind > eSYSTEM_PType_MobilePhone)
        types.push_back(L"其它电话");
}

// Counts mobile phones only: one mobile and two office phones still give 1, and two mobiles give
// 0.
int CVLServiceMAgent::HasSingleSeatPhone()
{
    vlau::CPhoneArray list;
    int mobiles = 0;
    if (GetSeatPhoneList(GetIdentify(), list.get()))
        for (INT i = 0; list->pArray && i < list->nSize; ++i)
            mobiles += list->pArray[i].nType == eSYSTEM_PType_MobilePhone ? 1 : 0;
    return mobiles == 1 ? 1 : 0;
}

// Matches on all four parts and stops at the first hit. When nothing matches, found is not
// written.
bool CVLServiceMAgent::FindSeatPhone(const tagPhoneInfoNode& node, tagVLALayerPhoneNode& found)
{
    if (!Utility())
        return false;
    vlau::CPhoneArray list;
    bool hit = false;
    if (GetSeatPhoneList(GetIdentify(), list.get())) {
        for (INT i = 0; list->pArray && i < list->nSize && !hit; ++i) {
            const tagVLALayerPhoneNode& s = list->pArray[i];
            if (SameNoCase(s.TCountryCode, node.strCountryCode) && SameNoCase(s.TAreaCode, node.strAreaCode) &&
                SameNoCase(s.TPhoneNumber, node.strPhoneNumber) && SameNoCase(s.TExtention, node.strExtention)) {
                found = s;
                hit = true;
            }
        }
    }
    return hit;
}

// Compares each pair once, exactly and with case, and skips null entries. Two entries with all
// parts empty count as duplicates.
int CVLServiceMAgent::FindDuplicatePhone(const std::vector<tagPhoneInfoNode*>& phones)
{
    for (size_t i = 0; i < phones.size(); ++i) {
        const tagPhoneInfoNode* a = phones[i];
        if (!a)
            continue;
        for (size_t j = i + 1; j < phones.size(); ++j) {
            const tagPhoneInfoNode* b = phones[j];
            if (b && a->strCountryCode == b->strCountryCode && a->strAreaCode == b->strAreaCode &&
                a->strPhoneNumber == b->strPhoneNumber && a->strExtention == b->strExtention)
                return 1;
        }
    }
    return 0;
}

// Returns 0 for a good list, 1 for a malformed address and 2 for the same address twice under one
// type. The first problem met decides: for A, A, malformed the answer is 2, since the first
// entry's duplicates are searched before the third is checked.
int CVLServiceMAgent::CheckEmailList(const std::vector<tagEmailInfoNode*>& emails)
{
    for (size_t i = 0; i < emails.size(); ++i) {
        const tagEmailInfoNode* e = emails[i];
        if (!e)
            continue;
        if (!CEmailOPT::IsEmail(e->strEmail))
            return 1;
        for (size_t j = i + 1; j < emails.size(); ++j)
            if (emails[j] && emails[j]->nType == e->nType && emails[j]->strEmail == e->strEmail)
                return 2;
    }
    return 0;
}

namespace {

// Stores one of the user's short-message modes in the user table and in the account's settings;
// 0 when there is no database or no user yet.
int StoreSMMode(const std::wstring& userId, HRESULT (IDataBase::*update)(BSTR, LONG), LONG mode, const wchar_t* what,
    LONG tagAccountConfigInfo::*field)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    CComPtr<IDataBase> db = layer->GetDataBase();
    if (!db || userId.empty())
        return 0;
    CComBSTR id(userId.c_str());
    // S_FALSE from the table update is only logged; the setting in memory is changed all the same
    // and the caller gets 1.
    if (ThrowIfFailed(((*db).*update)(id, mode)) == S_FALSE)
        AppLogWriteF(L"更新短信%s %d 到用户配置表失败!", what, int(mode));
    layer->AccountConfig().*field = mode;
    return 1;
}

} // namespace

int CVLServiceMAgent::UpdateSMSendMode(LONG mode)
{
    return StoreSMMode(GetUserIdString(), &IDataBase::UpdateSMSendMode, mode, L"发送模式",
        &tagAccountConfigInfo::nSMSendMode);
}

int CVLServiceMAgent::UpdateSMMsgMode(LONG mode)
{
    return StoreSMMode(GetUserIdString(), &IDataBase::UpdateSMMsgMode, mode, L"消息模式",
        &tagAccountConfigInfo::nSMMsgMode);
}

} // namespace shell
