// The call wrappers without their services, their result mapping, the organisation notice
// conversion, and an organisation message stored for the user through the router.
#include "layer_fakes.h"
#include "service_stubs.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "StructProc.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace shell;

using namespace svctest;

namespace {


class Contacts : public StubContactService {
public:
    int formatCalls = 0;
    HRESULT strangerAnswer = S_OK;
    HRESULT FormatPhoneToContact(VLSV_PHONE_INFO*, BYTE, VARIANT* v) override
    {
        ++formatCalls;
        // Several contacts share the number: no ids, the type says "other".
        auto* person = static_cast<CONTACT_PERSON*>(vl::com::ByRefAddress(v));
        person->nContactType = 3;
        return S_OK;
    }
    HRESULT AddStranger(BSTR, LONG* id) override
    {
        *id = 9;
        return strangerAnswer;
    }
};

class Utility : public StubAuthUtility {
public:
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = 7001;
        return S_OK;
    }
    HRESULT GetAreaCode(BSTR* p) override
    {
        *p = SysAllocString(L"755");
        return S_OK;
    }
    HRESULT GetOrgDetail(LONGLONG, tagVLALayerOrgDetail* d) override
    {
        d->pstrShortName = static_cast<LPWSTR>(CoTaskMemAlloc(5 * sizeof(wchar_t)));
        wcscpy(d->pstrShortName, L"示例科技");
        return S_OK;
    }
};

class Messages : public IShortMessageHost {
public:
    int restarts = 0;
    void RestartInstantMsgTimer() override { ++restarts; }
};

} // namespace

TEST(WrappersTest, WithoutServicesEveryWrapperGivesItsNeutralValue)
{
    RecordingLog log;
    bool refuse = true;
    ShellHooks h;
    h.log = &log;
    h.create = [&](const CLSID& clsid, const IID& iid, void** ppv) -> HRESULT {
        return refuse ? REGDB_E_CLASSNOTREG : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv);
    };
    HooksGuard guard(h);
    CVLServiceLayer layer;
    CVLServiceLayer::SetInstance(&layer);
    VARIANT v;
    VariantInit(&v);
    std::wstring name = L"kept";
    tagPhoneOwnerInfo owner {};
    VLSV_PHONE_INFO phone {};
    EXPECT_EQ(ContactService_FindContact(1, 2, &v), 0);
    EXPECT_EQ(ContactService_AddStranger(L"13800138000"), 0);
    EXPECT_EQ(ContactService_GetTradePCodeBySubCode(12), -1);
    EXPECT_EQ(ContactService_TradeCodeToName(12), L"");
    EXPECT_EQ(ContactService_FormatPhoneToContact(nullptr, L"13800138000", &owner), 0);
    EXPECT_EQ(ContactService_FindContactByPhone(&phone, nullptr, nullptr, name), 0);
    EXPECT_EQ(name, L"kept");
    tagSystemIMessageDetail message {};
    tagCommRecord record {};
    EXPECT_EQ(DataBase_AddCommRecord(L"1", &record), 0);
    EXPECT_EQ(DataBase_IsComTxRecordExist(L"1", 5), 0);
    EXPECT_EQ(DataBase_INSTANTMESSAGE_AddRecord(L"1", &message), 0);
    EXPECT_EQ(DataBase_SM_DeleteRecordByMessageId(L"m"), 0);
    EXPECT_NO_THROW(DataBase_BeginDBTransact());
    EXPECT_NO_THROW(DataBase_EndDBTransact());
    CVLServiceLayer::SetInstance(nullptr);
}

TEST(WrappersTest, PhoneOwnersAndFailedCalls)
{
    RecordingLog log;
    ShellHooks h;
    h.log = &log;
    HooksGuard guard(h);
    CVLServiceLayer layer;
    Contacts* contacts = Make<Contacts>();
    Utility* utility = Make<Utility>();
    layer.m_pContact = contacts;
    layer.m_pUtility = utility;
    CVLServiceLayer::SetInstance(&layer);

    tagPhoneOwnerInfo owner {1, 1, 1, 1};
    EXPECT_EQ(ContactService_FormatPhoneToContact(contacts, L"", &owner), 0);
    EXPECT_EQ(contacts->formatCalls, 0); // a text the analysis rejects never reaches the service
    owner = {};
    EXPECT_EQ(ContactService_FormatPhoneToContact(contacts, L"13800138000", &owner), 1);
    EXPECT_EQ(contacts->formatCalls, 1);
    EXPECT_EQ(owner.nContactType, 3);
    EXPECT_EQ(owner.lLMServerId, 0);

    EXPECT_EQ(ContactService_AddStranger(L"13800138000"), 9);
    contacts->strangerAnswer = E_FAIL;
    EXPECT_THROW(ContactService_AddStranger(L"13800138000"), _com_error);

    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pContact.Release();
    layer.m_pUtility.Release();
    contacts->Release();
    utility->Release();
}

TEST(WrappersTest, OrganisationNoticesAreCutToTheirBuffers)
{
    std::wstring title(300, L'题'), shortName = L"示例";
    tagVLALayerIMNoticeMessage notice {};
    notice.IMessageDetail.llMsgId = 42;
    notice.IMessageDetail.nType = -2;
    notice.IMessageDetail.pstrMsgTitle = title.data();
    notice.IMessageDetail.pstrShortName = shortName.data();
    auto detail = std::make_unique<tagSystemIMessageDetail>();
    memset(detail.get(), 0, sizeof(tagSystemIMessageDetail));
    detail->llIndex = 5;
    CStructProc::OrgMsgToSysIMessage(&notice, detail.get());
    EXPECT_EQ(wcslen(detail->TMsgTitle), std::size(detail->TMsgTitle) - 1);
    EXPECT_EQ(std::wstring(detail->TOrgShortName), L"示例");
    EXPECT_EQ(INT(detail->eType), -2);
    EXPECT_EQ(detail->llMsgId, 42);
    EXPECT_EQ(detail->llIndex, 5); // left as the caller set it
    EXPECT_EQ(detail->TWebUrl[0], L'\0');
}

TEST(WrappersTest, AnOrganisationMessageIsStoredForTheUserAndShown)
{
    RecordingLog log;
    Messages messages;
    ShellHooks h;
    h.log = &log;
    h.messages = &messages;
    HooksGuard guard(h);
    CVLServiceLayer layer;
    layer.CreateHiddenWindow();
    Utility* utility = Make<Utility>();
    layer.m_pUtility = utility;
    CVLServiceLayer::SetInstance(&layer);

    std::wstring title = L"年会通知", content = L"周五下午三点";
    tagVLALayerIMNoticeMessage notice {};
    notice.IMessageDetail.llMsgId = 4242;
    notice.IMessageDetail.llOrgId = 12;
    notice.IMessageDetail.pstrMsgTitle = title.data();
    notice.IMessageDetail.pstrInstantMsgContent = content.data();
    VARIANT v = vl::com::ByRefVariant(&notice);
    layer.m_MessageSink.OnMessage(eVLMSG_MESSAGE_ORG_MSG, &v);
    title.assign(title.size(), L'x'); // the event's data are gone once it returns
    Drain();
    EXPECT_EQ(messages.restarts, 1);

    tagVLSIMessageArray stored {};
    CComBSTR user(L"7001");
    layer.GetDataBase()->INSTANTMESSAGE_QueryAllRecord(user, &stored);
    ASSERT_EQ(stored.uSize, 1);
    EXPECT_EQ(std::wstring(stored.pArray[0].TMsgTitle), L"年会通知");
    EXPECT_EQ(std::wstring(stored.pArray[0].TOrgShortName), L"示例科技"); // from the organisation's details
    CoTaskMemFree(stored.pArray);

    CVLServiceLayer::SetInstance(nullptr);
    layer.ReleaseDataBase();
    layer.m_pUtility.Release();
    utility->Release();
}
