// The phone text helpers: analysis into records, copies and comparisons of phone records,
// and the mobile check with the area code it asks with.
#include "layer_fakes.h"
#include "PhoneText.h"
#include "service_stubs.h"

#include <gtest/gtest.h>

using namespace shell;

using namespace svctest;

namespace {

class Format : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IPhoneFormat> {
public:
    BEGIN_COM_MAP(Format)
        COM_INTERFACE_ENTRY(IPhoneFormat)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::wstring area = L"<not asked>";
    emPHONE_NUMBER_SOURCE_TYPE source = emPHONE_NUMBER_SOURCE_TYPE(0);
    HRESULT AnalyzePhone(BSTR, BSTR defaultArea, emPHONE_NUMBER_SOURCE_TYPE s, VLPhoneInfo*) override
    {
        // A null area is stored as an empty string, which stays distinct from the initial "<not
        // asked>" text.
        area = defaultArea ? defaultArea : L"";
        source = s;
        return S_OK;
    }
    HRESULT GetPhoneShowNumber(VLPhoneInfo*, emPHONE_NUMBER_SHOWDESTINATION_TYPE, LPWSTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetPhoneType(VLPhoneInfo*, emPHONE_NUMBER_TYPE* t) override
    {
        *t = emPHONE_NUMBER_TYPE(1);
        return S_OK;
    }
    HRESULT CmpPhone(VLPhoneInfo*, VLPhoneInfo*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PhoneTypeStringChange(VARIANT_BOOL, emPHONE_DETAIL_TYPE*, BSTR*) override { return E_NOTIMPL; }
};

// Succeeds but hands out a null BSTR, which by COM convention means an empty string. This
// separates an empty answer from a failed one.
class EmptyAreaUtility : public StubAuthUtility {
public:
    HRESULT GetAreaCode(BSTR* p) override
    {
        *p = nullptr;
        return S_OK;
    }
};

class Account : public StubAccountService {
public:
    CComPtr<IVLAuthUtility> utility;
    // CComObject routes QueryInterface through this method, so the account can hand out the
    // separate utility object as if it were one of its own interfaces. Other requests, and all
    // requests while no utility is set, go to the base stub.
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)
    {
        if (iid == __uuidof(IVLAuthUtility) && utility)
            return utility->QueryInterface(iid, ppv);
        return StubAccountService::_InternalQueryInterface(iid, ppv);
    }
};

// Country and area code are the same for all nodes, so two nodes can differ only in number and
// extension.
tagPhoneInfoNode Node(const wchar_t* number, const wchar_t* ext)
{
    tagPhoneInfoNode n;
    n.strCountryCode = L"86";
    n.strAreaCode = L"755";
    n.strPhoneNumber = number;
    n.strExtention = ext;
    return n;
}

} // namespace

TEST(PhoneTextTest, AnalysisRewritesTheRecordOrLeavesItAlone)
{
    tagDialPhone phone {};
    // The 9 is a marker: it must survive the call with empty text, which returns 0 without
    // touching the record.
    phone.nType = 9;
    EXPECT_EQ(AnalyzePhoneToRecord(L"", &phone), 0);
    EXPECT_EQ(phone.nType, 9);
    EXPECT_EQ(AnalyzePhoneToRecord(L"13800138000", nullptr), 0);
    ASSERT_EQ(AnalyzePhoneToRecord(L"13800138000", &phone), 1);
    EXPECT_EQ(std::wstring(phone.TPhoneNumber), L"13800138000");
    emPHONE_NUMBER_TYPE type = emPHONE_NUMBER_TYPE(0);
    GetDialPhoneType(phone, type);
    EXPECT_EQ(type, emPHONE_NUMBER_TYPE(1));

    tagPhoneInfoNode node;
    // The leading 0755 is split off as the area code, zero included, and 26000001 remains as the
    // number.
    ASSERT_EQ(AnalyzePhoneToNode(L"075526000001", &node), 1);
    EXPECT_EQ(node.strAreaCode, L"0755");
    EXPECT_EQ(node.strPhoneNumber, L"26000001");
}

TEST(PhoneTextTest, CopiesResetsAndDuplicates)
{
    tagPhoneInfoNode source = Node(L"26000001", L"");
    tagPhoneInfoNode target;
    // The source has no descriptions yet, so the copy has to fill them in on the target. Once the
    // source has its own, as below, they are taken over unchanged.
    CopyPhoneInfoNode(&source, &target);
    EXPECT_EQ(target.strPhoneNumber, L"26000001");
    EXPECT_FALSE(target.strPhoneFullDescription.empty());
    EXPECT_FALSE(target.strPhoneFullDescriptionWithoutFlag.empty());
    source.strPhoneFullDescription = L"办公室";
    source.strPhoneFullDescriptionWithoutFlag = L"办公";
    CopyPhoneInfoNode(&source, &target);
    EXPECT_EQ(target.strPhoneFullDescription, L"办公室");
    EXPECT_EQ(target.strPhoneFullDescriptionWithoutFlag, L"办公");
    target.bBind = 1;
    ResetPhoneInfoNode(&target);
    EXPECT_TRUE(target.strPhoneNumber.empty());
    EXPECT_EQ(target.bBind, 0);

    // Extensions 8a and 8A count as equal, so letter case does not tell two nodes apart; a
    // different number does.
    EXPECT_EQ(HasDuplicatePhoneNode({Node(L"26000001", L"8a"), Node(L"26000001", L"8A")}), 1);
    EXPECT_EQ(HasDuplicatePhoneNode({Node(L"26000001", L"8a"), Node(L"26000002", L"8a")}), 0);
    EXPECT_EQ(HasDuplicatePhoneNode({}), 0);
}

TEST(PhoneTextTest, MobileCheckAsksWithTheUsersAreaCode)
{
    CComObject<Format>* format = nullptr;
    CComObject<Format>::CreateInstance(&format);
    // CreateInstance leaves the reference count at 0. This reference keeps the formatter alive
    // between calls, so its recorded values can be read afterwards.
    format->AddRef();
    bool withAccount = false;
    ShellHooks h;
    // The hook captures by reference, so changing withAccount later switches the account service
    // on without installing new hooks.
    h.create = [&](const CLSID& clsid, const IID& iid, void** ppv) -> HRESULT {
        if (clsid == CLSID_PhoneFormat)
            return format->QueryInterface(iid, ppv);
        if (clsid == CLSID_VLAccountService && withAccount) {
            CComObject<Account>* account = nullptr;
            CComObject<Account>::CreateInstance(&account);
            CComObject<EmptyAreaUtility>* utility = nullptr;
            CComObject<EmptyAreaUtility>::CreateInstance(&utility);
            account->utility = static_cast<IVLAuthUtility*>(utility);
            // The temporary reference protects the new account during QueryInterface. After the
            // Release only the caller's reference is left, or the object is destroyed if the query
            // failed.
            account->AddRef();
            HRESULT hr = account->QueryInterface(iid, ppv);
            account->Release();
            return hr;
        }
        return REGDB_E_CLASSNOTREG;
    };
    HooksGuard guard(h);
    // No account service can be created yet, so the check falls back to the area code 0755.
    EXPECT_EQ(IsMobilePhoneNumber(L"13800138000"), 1);
    EXPECT_EQ(format->area, L"0755");
    EXPECT_EQ(format->source, eInputFromMoreMessage);
    withAccount = true;
    IsMobilePhoneNumber(L"13800138000");
    EXPECT_EQ(format->area, L""); // the utility's answer, even an empty one
    // This gives up the test's own reference, so the formatter's fields must not be read after it.
    format->Release();
}
