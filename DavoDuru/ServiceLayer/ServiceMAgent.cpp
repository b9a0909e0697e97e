/*
 * Answers questions about the signed-in account by asking the authentication utility, and falls
 * back to a default value when there is none. After a login it also finds organisations the user
 * has newly joined: LoadKnownOrgs reads the stored list, FindNewOrgs collects what that list
 * lacks, and GetOrgMembershipText words the result. StoreOrgList replaces the stored list, so it
 * must run after LoadKnownOrgs or nothing would look new. SaveLoginAccount writes the login
 * history, and the last methods open portal pages at addresses made by the configuration.
 */
#include "ServiceMAgent.h"

#include "DataBase_records.h"
#include "ShellHooks.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "win/codepage.h"
#include "win/format.h"

#include <ctime>

namespace shell {

namespace {

// May be null, so callers test it before use. Ask again for each call and do not keep the pointer.
IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

// Takes over the BSTR: copies it, frees it and sets the caller's variable to null so that it
// cannot be freed twice. A null gives an empty string, and SysFreeString accepts null.
std::wstring TakeBstr(BSTR& text)
{
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    text = nullptr;
    return out;
}

// Null stays null, unlike an empty text, which gets a block holding just the terminator. The size
// counts the terminator: "ab" takes 3 characters. The result is also null when memory runs out.
LPWSTR TaskCopy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t n = wcslen(text) + 1;
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    if (p)
        wmemcpy(p, text, n);
    return p;
}

} // namespace

namespace {

// Copies the texts as well, because the source list releases its own when it goes out of scope.
// The caller must free the result with vldb::FreeOrgDetail.
tagVLOrgDetail CopyOrg(const tagVLALayerOrgDetail& o)
{
    tagVLOrgDetail d {};
    d.llOrgId = o.llOrgId;
    d.nStatus = o.nStatus;
    d.bHasRole = o.bHasRole;
    d.pstrName = TaskCopy(o.pstrName);
    d.pstrShortName = TaskCopy(o.pstrShortName);
    d.pstrWebsite = TaskCopy(o.pstrWebsite);
    d.pstrOrgAddress = TaskCopy(o.pstrOrgAddress);
    return d;
}

} // namespace

// Goes through the source once and writes to a separate string, so the & of an inserted entity is
// not escaped again: A&B<C becomes A&amp;B&lt;C.
std::wstring HtmlEscape(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

CVLServiceMAgent::~CVLServiceMAgent()
{
    ClearOrgLists();
}

LONGLONG CVLServiceMAgent::GetIdentify()
{
    LONGLONG id = 0;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetIdentify(&id));
    return id;
}

// Gives -1 without a utility, which callers can tell from an id of 0.
LONGLONG CVLServiceMAgent::GetUserId()
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return -1;
    LONGLONG id = 0;
    ThrowIfFailed(u->GetUserId(&id));
    return id;
}

// Ids of 0 or below, including the -1 for no utility, give an empty string. This text is the key
// for the organisation and account rows in the database.
std::wstring CVLServiceMAgent::GetUserIdString()
{
    LONGLONG id = GetUserId();
    return id > 0 ? std::to_wstring(id) : std::wstring();
}

// Differs from GetUserIdString in that it is never empty: without a utility it is "0". The id is
// cut to 32 bits before it is written out.
std::wstring CVLServiceMAgent::FormatUserId()
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return L"0";
    LONGLONG id = 0;
    ThrowIfFailed(u->GetUserId(&id));
    return std::to_wstring(int32_t(id));
}

std::wstring CVLServiceMAgent::GetUserQZID()
{
    BSTR text = nullptr;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetUserQZID(&text));
    return TakeBstr(text);
}

std::wstring CVLServiceMAgent::GetRegisterEmail()
{
    BSTR text = nullptr;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetUserRegisterEmail(&text));
    return TakeBstr(text);
}

std::wstring CVLServiceMAgent::GetRegisterMobile()
{
    BSTR text = nullptr;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetUserRegisteMobilePhone(&text));
    return TakeBstr(text);
}

std::wstring CVLServiceMAgent::GetAreaCode()
{
    BSTR text = nullptr;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetAreaCode(&text));
    return TakeBstr(text);
}

std::wstring CVLServiceMAgent::GetAccount()
{
    return CVLServiceLayer::GetInstance()->GetAccount();
}

std::wstring CVLServiceMAgent::GetPasswordHash()
{
    return CVLServiceLayer::GetInstance()->GetPasswordMD5();
}

int CVLServiceMAgent::GetOrgDetail(LONGLONG orgId, tagVLALayerOrgDetail* detail)
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return 0;
    // Only S_OK counts as found; another success code such as S_FALSE gives 0.
    return ThrowIfFailed(u->GetOrgDetail(orgId, detail)) == S_OK ? 1 : 0;
}

int CVLServiceMAgent::GetSeatPhoneList(LONGLONG orgId, tagVLALayerPhoneArray* phones)
{
    IVLAuthUtility* u = Utility();
    if (!u)
        return 0;
    return ThrowIfFailed(u->GetSeatPhoneList(orgId, phones)) == S_FALSE ? 0 : 1;
}

void CVLServiceMAgent::ClearOrgLists()
{
    vldb::FreeOrgArray(&m_KnownOrgArray);
    // The vector's elements hold plain pointers, so their texts must be freed one by one before
    // clear drops them.
    for (tagVLOrgDetail& d : m_NewOrgArray)
        vldb::FreeOrgDetail(&d);
    m_NewOrgArray.clear();
}

// Does not release what m_KnownOrgArray already holds; ClearOrgLists does that. Without a database
// the array stays as it is, and an empty one makes every organisation count as new.
void CVLServiceMAgent::LoadKnownOrgs()
{
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return;
    CComBSTR id(GetUserIdString().c_str());
    db->ORGT_ReadAll(id, &m_KnownOrgArray);
}

// Appends to m_NewOrgArray and returns how many it added. With 10 and 20 known, a list of 0, 10
// and 30 adds only 30 and returns 1. A second run without ClearOrgLists would add 30 again.
USHORT CVLServiceMAgent::FindNewOrgs()
{
    vlau::COrgArray list;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetOrgList(list.get()));
    // A list with one entry or none is taken as holding nothing new, whatever its id.
    if (list->nSize <= 1)
        return 0;
    USHORT added = 0;
    for (INT i = 0; i < list->nSize; ++i) {
        const tagVLALayerOrgDetail& o = list->pArray[i];
        if (o.llOrgId == 0)
            continue;
        bool known = false;
        for (USHORT k = 0; k < m_KnownOrgArray.uSize && m_KnownOrgArray.pArray; ++k)
            if (m_KnownOrgArray.pArray[k].llOrgId != 0 && m_KnownOrgArray.pArray[k].llOrgId == o.llOrgId)
                known = true;
        if (!known) {
            m_NewOrgArray.push_back(CopyOrg(o));
            ++added;
        }
    }
    return added;
}

void CVLServiceMAgent::StoreOrgList()
{
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return;
    vlau::COrgArray list;
    if (IVLAuthUtility* u = Utility())
        ThrowIfFailed(u->GetOrgList(list.get()));
    // Too short a list leaves the stored rows alone; they are not deleted.
    if (list->nSize < 2)
        return;
    std::vector<tagVLOrgDetail> orgs;
    for (INT i = 0; i < list->nSize; ++i)
        if (list->pArray[i].llOrgId != 0)
            orgs.push_back(CopyOrg(list->pArray[i]));
    // The array only points into orgs, so the vector must not change, nor its texts be freed,
    // until the records have been added.
    tagVLOrgArray array {USHORT(orgs.size()), orgs.data()};
    CComBSTR id(GetUserIdString().c_str());
    // Deleting first makes this a replacement, so organisations the user has left disappear from
    // the stored list.
    db->ORGT_Del(id);
    db->ORGT_AddRecordArray(id, &array);
    for (tagVLOrgDetail& d : orgs)
        vldb::FreeOrgDetail(&d);
}

std::wstring CVLServiceMAgent::GetOrgMembershipText()
{
    if (m_NewOrgArray.empty())
        return {};
    std::wstring text = L"您现在已经是以下组织的成员:<br>";
    for (const tagVLOrgDetail& d : m_NewOrgArray)
        if (d.llOrgId != 0)
            text += HtmlEscape(d.pstrName ? d.pstrName : L"") + L"、";
    // Drops the separator after the last name. FindNewOrgs never stores an id of 0, so a list that
    // is not empty has added at least one name and its separator.
    text.pop_back();
    return text;
}

// Adds or updates the account's row in the login history. The result is 0 only without a database;
// a write that reports S_FALSE is logged and still returns 1.
int CVLServiceMAgent::SaveLoginAccount()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    CComPtr<IDataBase> db = layer->GetDataBase();
    if (!db)
        return 0;
    std::wstring userId = GetUserIdString(), account = GetAccount(), qzid = GetUserQZID(),
                 email = GetRegisterEmail(), mobile = GetRegisterMobile();
    // The digest logs in like the password: it is kept on disk only when the user asked.
    std::wstring password = layer->GetRememberPassword() ? GetPasswordHash() : std::wstring();
    wchar_t now[32] = {};
    time_t t = time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    wcsftime(now, 32, L"%Y-%m-%d %H:%M:%S", &local);
    // The record borrows the buffers of the local strings above, so they must stay unchanged until
    // the database call returns.
    tagAccountInfo info {};
    info.pOAInternalID = userId.data();
    info.pLoginAccount = account.data();
    info.pQZID = qzid.data();
    info.pRegEmail = email.data();
    info.pRegPhone = mobile.data();
    info.pPassword = password.data();
    info.nRememberPassword = layer->GetRememberPassword();
    info.nAutoLogin = layer->GetAutoLogin();
    info.lLastOrgServerID = LONG(GetIdentify());
    info.pLastDateTime = now;
    CComBSTR id(userId.c_str());
    LONG exists = 0;
    ThrowIfFailed(db->IsAccountExist(id, &exists));
    if (exists == 0) {
        if (ThrowIfFailed(db->AddAccountInfo(&info)) == S_FALSE)
            AppLogWriteF(L"增加账号%s到登录帐号历史表失败!", account.c_str());
    } else if (ThrowIfFailed(db->ModifyAccountInfo(&info)) == S_FALSE) {
        AppLogWriteF(L"更新账号%s到登录帐号历史表失败!", account.c_str());
    }
    // Wipes this copy of the digest, and only now, because info.pPassword pointed at the same
    // buffer during the write.
    std::fill(password.begin(), password.end(), L'\0');
    return 1;
}

// ---- the portal's pages ----------------------------------------------------------------------

namespace {

// An empty address means the page is not configured, and then no browser is opened.
void OpenIfAny(const std::wstring& address)
{
    if (!address.empty())
        Shell().prompts->OpenUrl(address);
}

} // namespace

void CVLServiceMAgent::OpenPersonalHomePage()
{
    Shell().prompts->OpenUrl(Shell().config->GetPersonalHomePageUrl(GetAccount(), GetPasswordHash()));
}

void CVLServiceMAgent::OpenClubPage()
{
    // This address comes as UTF-8 in a narrow string, unlike the other pages' addresses, so it is
    // widened before opening.
    std::string address = Shell().config->GetClubIndexUrl(GetAccount(), GetPasswordHash(),
        GetUserNameByOrg(GetIdentify()), GetRegisterMobile());
    Shell().prompts->OpenUrl(vl::Utf8ToWide(address));
}

void CVLServiceMAgent::OpenQuickDialCenter()
{
    Shell().prompts->OpenUrl(Shell().config->GetQuickDialCenterUrl(GetAccount(), GetPasswordHash(), GetIdentify()));
}

void CVLServiceMAgent::OpenHelpPage()
{
    OpenIfAny(Shell().config->GetHelpFileUrl());
}

void CVLServiceMAgent::OpenPayPage(LONGLONG orgId)
{
    OpenIfAny(Shell().config->GetPayPageUrl(GetAccount(), GetPasswordHash(), orgId));
}

void CVLServiceMAgent::OpenPhoneNumberManagePage(LONGLONG orgId)
{
    OpenIfAny(Shell().config->GetPhoneNumberManageUrl(GetAccount(), GetPasswordHash(), orgId));
}

} // namespace shell
