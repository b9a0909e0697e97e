// The portal's sign-on links, the registration and forgotten-password links, and the
// web-request list. Sign-on links carry the account and the password hash: they are handed
// to the browser and never written to the log. Account and hash are percent-encoded (letters,
// digits, "-_.~" and '@' stay as they are) so neither can add parameters of its own.
#include "ClientConfig.h"

#include "kxhelp/TextCodeConvertor.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/percent.h"

namespace shell {

namespace {

// Goes out as _captcha_parameter in each sign-on link built here, the club link included.
constexpr int kCaptchaParameter = 1;

// Percent-encoding of the text's ANSI bytes, '@' kept.
std::string EncodeQueryValue(const std::wstring& text)
{
    return vl::PercentEncode(CTextCodeConvertor::ConvertUnicodeToANSI(text), "-._~@");
}

std::wstring EncodeQueryValueW(const std::wstring& text)
{
    // The encoded text holds only ASCII characters, so reading it as UTF-8 widens it without any
    // change.
    return vl::Utf8ToWide(EncodeQueryValue(text));
}

} // namespace

// Builds the part that the portal links share and puts the target after j_url=. A null port leaves
// the port out, so the http default of 80 applies; otherwise the value pointed to follows the
// host. It takes m_lock itself, because the host and the auth code are members that other methods
// may change.
std::wstring CClientConfig::SignOnUrl(const std::wstring& account, const std::wstring& hash,
    const std::wstring& target, const int* port) const
{
    std::lock_guard lock(m_lock);
    const std::wstring user = EncodeQueryValueW(account);
    const std::wstring password = EncodeQueryValueW(hash);
    std::wstring url = port
        ? vl::FormatW(L"http://%s:%d/qz-website/j_acegi_security_check?j_username=%s&j_password=%s&_captcha_parameter="
                      L"%d&_auth_code=%d&j_url=",
              m_strMainIpAddress.c_str(), *port, user.c_str(), password.c_str(), kCaptchaParameter, m_nPortalAuthCode)
        : vl::FormatW(L"http://%s/qz-website/j_acegi_security_check?j_username=%s&j_password=%s&_captcha_parameter=%d&"
                      L"_auth_code=%d&j_url=",
              m_strMainIpAddress.c_str(), user.c_str(), password.c_str(), kCaptchaParameter, m_nPortalAuthCode);
    // The target is appended as it stands, unlike account and hash, so a caller must pass a path
    // already fit for the query. With orgId 12, the link from GetOrgInfoUrl ends in
    // j_url=/org/showOrgAllInfo.do?orgId=12.
    return url + target;
}

std::wstring CClientConfig::GetPersonalHomePageUrl(const std::wstring& account, const std::wstring& hash)
{
    return SignOnUrl(account, hash, L"/personal/personalHomepage.do", nullptr);
}

std::wstring CClientConfig::GetOrgRegisterPageUrl(const std::wstring& account, const std::wstring& hash)
{
    return SignOnUrl(account, hash, L"/org/registerPage.do", nullptr);
}

std::wstring CClientConfig::GetOrgListUrl(const std::wstring& account, const std::wstring& hash)
{
    return SignOnUrl(account, hash, L"/org/getOrgList.do", nullptr);
}

std::wstring CClientConfig::GetOrgInfoUrl(const std::wstring& account, const std::wstring& hash, LONGLONG orgId)
{
    // The cast makes the 64-bit id match %d, which reads an int. The id must fit in 32 bits to
    // come out unchanged.
    return SignOnUrl(account, hash, vl::FormatW(L"/org/showOrgAllInfo.do?orgId=%d", int(orgId)), nullptr);
}

std::wstring CClientConfig::GetChangeAccountUrl(const std::wstring& account, const std::wstring& hash)
{
    return SignOnUrl(account, hash, L"/account/admin/changeaccount_step_1.do", nullptr);
}

std::wstring CClientConfig::GetChangeEmailUrl(const std::wstring& account, const std::wstring& hash)
{
    return SignOnUrl(account, hash, L"/account/admin/changeemail_step_1.do", nullptr);
}

std::wstring CClientConfig::GetPhoneNumberManageUrl(const std::wstring& account, const std::wstring& hash,
    LONGLONG orgId)
{
    // An orgId of 0 picks the personal page, which takes no id; other values go into the
    // organisation page's query.
    return SignOnUrl(account, hash,
        orgId != 0 ? vl::FormatW(L"/org/phoneNoManage/phoneNoIndex.do?orgId=%d", int(orgId))
                   : std::wstring(L"/org/phoneNoManage/toPersonalPhoneNoIndex.do"),
        nullptr);
}

std::wstring CClientConfig::GetPayPageUrl(const std::wstring& account, const std::wstring& hash, LONGLONG orgId)
{
    // 0 gives personalPayPage.do, while 12 gives corpPayPage.do?orgId=12.
    return SignOnUrl(account, hash,
        orgId != 0 ? vl::FormatW(L"/pay/corpPayPage.do?orgId=%d", int(orgId)) : std::wstring(L"/pay/personalPayPage.do"),
        nullptr);
}

std::wstring CClientConfig::GetQuickDialCenterUrl(const std::wstring& account, const std::wstring& hash,
    LONGLONG orgId)
{
    int port;
    {
        // The port is copied under the lock, and the inner scope ends before SignOnUrl takes
        // m_lock again. SignOnUrl then reads the local copy through the pointer, not the member.
        std::lock_guard lock(m_lock);
        port = m_nPortalPort;
    }
    return SignOnUrl(account, hash,
        orgId != 0 ? vl::FormatW(L"/quickdial/quickDialCenter.do?orgId=%d", int(orgId))
                   : std::wstring(L"/quickdial/quickDialCenter.do?isPc=true"),
        &port);
}

// The target here is a full address on the club host with a query of its own, so the link is
// formatted in one piece instead of through SignOnUrl. The hash appears twice: once for the
// sign-on and once as pwd for the club page.
std::string CClientConfig::GetClubIndexUrl(const std::wstring& account, const std::wstring& hash,
    const std::wstring& userName, const std::wstring& mobile)
{
    std::lock_guard lock(m_lock);
    const std::string user = CTextCodeConvertor::EncodeURI(CTextCodeConvertor::ConvertUnicodeToANSI(userName));
    const std::string password = EncodeQueryValue(hash);
    // %%26 prints as %26, an encoded '&'. A bare '&' would end j_url and turn mobileno and pwd
    // into parameters of the sign-on request. For mobile 139 the text reads %26mobileno=139%26pwd=
    // followed by the hash. %S takes the wide host strings into this narrow format.
    return vl::FormatA("http://%S/qz-website/j_acegi_security_check?j_username=%s&j_password=%s&_captcha_parameter=%d&"
                       "_auth_code=%d&j_url=http://%S/club/index.do?userName=%s%%26mobileno=%s%%26pwd=%s",
        m_strMainIpAddress.c_str(), EncodeQueryValue(account).c_str(), password.c_str(), kCaptchaParameter,
        m_nPortalAuthCode, m_strClubIpAddress.c_str(), user.c_str(), EncodeQueryValue(mobile).c_str(),
        password.c_str());
}

// Works from the host passed in, not from m_strMainIpAddress. Both links and the list change under
// one lock, so GetHttpRequestUrl never sees a half-built list.
void CClientConfig::BuildWebRequestUrls(const std::wstring& portalHost)
{
    std::lock_guard lock(m_lock);
    m_strRegisterUrl = vl::FormatW(L"http://%s/qz-website/qzuser/goRegister.do", portalHost.c_str());
    m_strForgetPasswordUrl = vl::FormatW(L"http://%s/qz-website/page/forgetpwd/forgetPWDSelect.jsp", portalHost.c_str());
    // Without this, a second call would add the rows again, and GetHttpRequestUrl, which takes the
    // first match, would go on returning the old host.
    m_lstWebRequests.clear();
    // Each row is the type looked up by GetHttpRequestUrl, a format and a key. A format needs
    // exactly one %s, for the host, and the types must differ, or the later row is never found.
    const std::tuple<int, const wchar_t*, const wchar_t*> entries[] = {
        {1, L"http://%s/qz-website/client/sendMessage.do", L"SendRetCodeURL"},
        {2, L"http://%s/qz-website/client/validateMessage.do", L"ValidRetCodeURL"},
        {3, L"http://%s/qz-website/client/sendEmail.do", L"SendEmailToValidURL"},
        {4, L"http://%s/qz-website/security/jcaptchaclient.do?q=Math.random()",
            L"CBRequestType_GetAutoLoginVerificationCode"},
        {5, L"http://%s/qz-website/pay/personalPayPage.do", L"eWebService_Type_Recharge"}};
    for (const auto& [type, format, key] : entries)
        m_lstWebRequests.push_back({type, vl::FormatW(format, portalHost.c_str()), key});
}

std::wstring CClientConfig::GetHttpRequestUrl(int type)
{
    std::lock_guard lock(m_lock);
    for (const tagHttpRequest& request : m_lstWebRequests)
        if (request.nType == type)
            return request.strUrl;
    // An unknown type, or a list not yet filled, gives an empty string, so a caller has to test
    // for it.
    return {};
}

} // namespace shell
