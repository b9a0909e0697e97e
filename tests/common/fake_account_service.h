// The service manager's account service for every test: each method answers what a test set
// for it (E_NOTIMPL until then); the default area code and the simple display record are
// handed out when set, and the area's readers are counted.
#pragma once

#include "VLServiceM_i.h"

#include "com/atl.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vltest {

class FakeAccountService : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLAccountService> {
public:
    BEGIN_COM_MAP(FakeAccountService)
        COM_INTERFACE_ENTRY(IVLAccountService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLAccountService)
    END_COM_MAP()

    struct Answers {
        HRESULT switchIdentify, simpleDisplayInfo, personCard, enterpriseCard, checkOldPassword, defaultArea,
            accountAndPassword, encryption;
    };
    static constexpr Answers All(HRESULT hr) { return {hr, hr, hr, hr, hr, hr, hr, hr}; }
    Answers answers = All(E_NOTIMPL);

    // Once set, GetDefaultArea hands it out, or answers S_FALSE (not available) while it is empty.
    std::optional<std::wstring> defaultArea;
    std::atomic<int> areaAsked {0};
    // Fills the record when GetSimpleDisplayInfo answers S_OK.
    std::function<void(tagVLAC_ACCOUNT_SIMPLE_INFO*)> simpleInfo;

    HRESULT SwitchIdentify(LONGLONG, UINT) override { return answers.switchIdentify; }
    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info) override
    {
        if (answers.simpleDisplayInfo == S_OK && simpleInfo)
            simpleInfo(info);
        return answers.simpleDisplayInfo;
    }
    HRESULT GetPersonCard(tagVLAC_PERSON_CARD*) override { return answers.personCard; }
    HRESULT GetEnterpriseCard(LONGLONG, tagVLAC_ENTERPRISE_CARD*) override { return answers.enterpriseCard; }
    HRESULT CheckOldPassWord(BSTR, VARIANT_BOOL*) override { return answers.checkOldPassword; }
    HRESULT GetDefaultArea(BSTR* area) override
    {
        ++areaAsked;
        if (!defaultArea)
            return answers.defaultArea;
        if (defaultArea->empty())
            return S_FALSE;
        *area = SysAllocString(defaultArea->c_str());
        return S_OK;
    }
    HRESULT GetAccAndPassword(BSTR*, BSTR*) override { return answers.accountAndPassword; }
    HRESULT EnCryption(BSTR, BYTE, BSTR*) override { return answers.encryption; }
};

} // namespace vltest
