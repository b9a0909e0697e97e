// Version numbers, the portal's sign-on links, the web-request list, and the account
// configuration record.
#include "AccountConfigInfo.h"
#include "ClientConfig.h"

#include "shell_test_util.h"

#include "win/files.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

TEST(VersionNumber, DottedPartsWeighThousands)
{
    struct Case {
        const wchar_t* text;
        uint32_t number;
        int parts;
    };
    const Case cases[] = {
        {L"4.1.0", 4001000u, 3},
        {L"1.2.3.4", 1002003004u, 4},
        {L"10", 10u, 1},
        {L"5.0.0.0", 705032704u, 4}, // 5000000000 kept to 32 bits
        {L"", 0u, 0},
        {L"1..2", 1002u, 2},          // empty parts are skipped
        {L"2.x.7", 2000007u, 3},      // a part that is no number reads as 0
        {L"-1", 4294967295u, 1},      // a negative part counts unsigned
    };
    for (const Case& c : cases) {
        int parts = -1;
        EXPECT_EQ(VersionTextToNumber(c.text, parts), c.number) << std::wstring(c.text).size();
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(FormatVersionNumber(c.text, parts), std::to_wstring(c.number));
    }
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.SetProgramFolder(vl::FromPath(shelltest::NewFolder("portal")));
        config.SetResolver([](const std::wstring&) { return std::wstring(); });
        config.SetDataBaseSource({});
        config.SetDefaults();
        config.m_strMainIpAddress = L"portal.test";
        config.m_strClubIpAddress = L"club.test";
        config.m_nPortalPort = 8088;
    }
    CClientConfig config;
};

const std::wstring kSignOn = L"http://portal.test/qz-website/j_acegi_security_check?j_username=zhangwei&j_password="
                             L"0123456789abcdef0123456789abcdef&_captcha_parameter=1&_auth_code=47316&j_url=";
const std::wstring kHash = L"0123456789abcdef0123456789abcdef";

TEST_F(PortalTest, SignOnLinksByTargetAndOrganisation)
{
    struct Case {
        std::wstring url;
        std::wstring target;
    };
    const std::wstring a = L"zhangwei";
    const Case cases[] = {
        {config.GetPersonalHomePageUrl(a, kHash), L"/personal/personalHomepage.do"},
        {config.GetOrgRegisterPageUrl(a, kHash), L"/org/registerPage.do"},
        {config.GetOrgListUrl(a, kHash), L"/org/getOrgList.do"},
        {config.GetOrgInfoUrl(a, kHash, 42), L"/org/showOrgAllInfo.do?orgId=42"},
        {config.GetChangeAccountUrl(a, kHash), L"/account/admin/changeaccount_step_1.do"},
        {config.GetChangeEmailUrl(a, kHash), L"/account/admin/changeemail_step_1.do"},
        {config.GetPhoneNumberManageUrl(a, kHash, 0), L"/org/phoneNoManage/toPersonalPhoneNoIndex.do"},
        {config.GetPhoneNumberManageUrl(a, kHash, 42), L"/org/phoneNoManage/phoneNoIndex.do?orgId=42"},
        {config.GetPayPageUrl(a, kHash, 0), L"/pay/personalPayPage.do"},
        {config.GetPayPageUrl(a, kHash, 42), L"/pay/corpPayPage.do?orgId=42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, kSignOn + c.target);

    std::wstring quickDial = kSignOn;
    quickDial.replace(quickDial.find(L"portal.test"), 11, L"portal.test:8088");
    EXPECT_EQ(config.GetQuickDialCenterUrl(a, kHash, 0), quickDial + L"/quickdial/quickDialCenter.do?isPc=true");
    EXPECT_EQ(config.GetQuickDialCenterUrl(a, kHash, 7), quickDial + L"/quickdial/quickDialCenter.do?orgId=7");
}

TEST_F(PortalTest, AccountAndHashArePercentEncodedSoTheyCannotAddParameters)
{
    const std::wstring url = config.GetPersonalHomePageUrl(L"wei zhang@mail.test&j_url=http://evil", L"ab&c");
    EXPECT_EQ(url, L"http://portal.test/qz-website/j_acegi_security_check?j_username=wei%20zhang@mail.test%26j_url%3D"
                   L"http%3A%2F%2Fevil&j_password=ab%26c&_captcha_parameter=1&_auth_code=47316&j_url="
                   L"/personal/personalHomepage.do");
}

TEST_F(PortalTest, ClubLinkEncodesTheUserNamesGbkBytes)
{
    EXPECT_EQ(config.GetClubIndexUrl(L"zhangwei", kHash, L"张三 A", L"13800000000"),
        "http://portal.test/qz-website/j_acegi_security_check?j_username=zhangwei&j_password="
        "0123456789abcdef0123456789abcdef&_captcha_parameter=1&_auth_code=47316&j_url=http://club.test/club/"
        "index.do?userName=%D5%C5%C8%FD%20A%26mobileno=13800000000%26pwd=0123456789abcdef0123456789abcdef");
}

TEST_F(PortalTest, WebRequestListAndPlainLinks)
{
    const std::pair<int, const wchar_t*> cases[] = {
        {1, L"http://127.0.0.1/qz-website/client/sendMessage.do"},
        {2, L"http://127.0.0.1/qz-website/client/validateMessage.do"},
        {3, L"http://127.0.0.1/qz-website/client/sendEmail.do"},
        {4, L"http://127.0.0.1/qz-website/security/jcaptchaclient.do?q=Math.random()"},
        {5, L"http://127.0.0.1/qz-website/pay/personalPayPage.do"},
        {6, L""},
        {0, L""},
    };
    for (const auto& [type, url] : cases)
        EXPECT_EQ(config.GetHttpRequestUrl(type), url) << type;
    EXPECT_EQ(config.m_lstWebRequests.front().strKeyName, L"SendRetCodeURL");
    EXPECT_EQ(config.m_lstWebRequests.back().strKeyName, L"eWebService_Type_Recharge");

    config.BuildWebRequestUrls(L"portal.test");
    EXPECT_EQ(config.GetRegisterUrl(), L"http://portal.test/qz-website/qzuser/goRegister.do");
    EXPECT_EQ(config.GetForgetPasswordUrl(), L"http://portal.test/qz-website/page/forgetpwd/forgetPWDSelect.jsp");
    EXPECT_EQ(config.GetHttpRequestUrl(3), L"http://portal.test/qz-website/client/sendEmail.do");
    config.m_lstWebRequests.clear();
    EXPECT_EQ(config.GetHttpRequestUrl(1), L"");
}

TEST(AccountConfigInfo, DefaultsAndAreaCode)
{
    tagAccountConfigInfo info;
    EXPECT_EQ(info.nFurtherMode, 2);
    EXPECT_EQ(info.nSMSendMode, 0);
    EXPECT_EQ(info.nSMMsgMode, 0);
    EXPECT_EQ(info.nFurtherValue, 0);
    EXPECT_TRUE(info.strAccountId.empty() && info.strAreaCode.empty() && info.strFurtherText.empty());
    info.nSMSendMode = 3;
    info.SetAreaCode(L"010");
    info.SetAreaCode(L"0755");
    EXPECT_EQ(info.strAreaCode, L"0755");
    EXPECT_EQ(info.nSMSendMode, 3);
}

} // namespace
