// PhoneFormat: splits, shows, classifies and compares telephone numbers for every
// layer of the client. Each caller keeps its own objects; the only state an object
// carries is the default area code of its latest analysis.
#pragma once

#include "PhoneNumberFormat.h"
#include "VLPhoneFormat_i.h"

#include "com/atl.h"

class CPhoneFormat : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CPhoneFormat, &CLSID_PhoneFormat>,
                     public IDispatchImpl<IPhoneFormat>,
                     public ISupportErrorInfo {
public:
    DECLARE_VL_REGISTRY(L"PhoneFormat Class", L"VLPhoneFormat.PhoneFormat.1", L"VLPhoneFormat.PhoneFormat",
        L"Apartment")

    BEGIN_COM_MAP(CPhoneFormat)
        COM_INTERFACE_ENTRY(IPhoneFormat)
        COM_INTERFACE_ENTRY2(IDispatch, IPhoneFormat)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IPhoneFormat
    HRESULT AnalyzePhone(BSTR pPhoneNumber, BSTR pDefaultAreaCode, emPHONE_NUMBER_SOURCE_TYPE ePhoneSourceType,
        VLPhoneInfo* pPhoneItem) override;
    HRESULT GetPhoneShowNumber(VLPhoneInfo* pPhoneItem, emPHONE_NUMBER_SHOWDESTINATION_TYPE ePhoneShowDestinationType,
        LPWSTR* ppPhoneShowNumber) override;
    HRESULT GetPhoneType(VLPhoneInfo* pPhoneItem, emPHONE_NUMBER_TYPE* penumPhoneType) override;
    HRESULT CmpPhone(VLPhoneInfo* pPhoneItem1, VLPhoneInfo* pPhoneItem2, VARIANT_BOOL* bvarSame) override;
    HRESULT PhoneTypeStringChange(VARIANT_BOOL varIsChangeToType, emPHONE_DETAIL_TYPE* pePhoneType,
        BSTR* pbstrPhoneTypeText) override;

private:
    vl::phone::CPhoneNumberFormat m_format;
};
