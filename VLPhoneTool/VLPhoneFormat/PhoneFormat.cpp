/*
 * Puts a COM face on the telephone-number engine held in m_format. Each method checks its
 * pointers, copies the caller's VLPhoneInfo into a PhoneRecord, lets the engine work on that copy,
 * and converts the answer back to COM types. S_FALSE reports bad arguments or no result, so
 * callers must compare with S_OK: SUCCEEDED accepts both.
 */
#include "PhoneFormat.h"

#include <cwchar>

using vl::phone::PhoneRecord;

namespace {

std::wstring_view View(const wchar_t* s)
{
    return s ? std::wstring_view(s) : std::wstring_view();
}

// Null and empty stay distinct: a null pointer becomes nullopt, an empty string an empty value.
// TaskCopy maps nullopt back to null.
std::optional<std::wstring> Copy(const wchar_t* s)
{
    return s ? std::optional<std::wstring>(s) : std::nullopt;
}

PhoneRecord ToRecord(const VLPhoneInfo& info)
{
    return {info.nPhoneType, Copy(info.pCountryCode), Copy(info.pAreacode), Copy(info.pPhoneNumber),
        Copy(info.pExtention)};
}

LPWSTR TaskCopy(const std::optional<std::wstring>& s)
{
    return s ? vl::com::TaskStrDup(*s) : nullptr;
}

} // namespace

OBJECT_ENTRY_AUTO(CLSID_PhoneFormat, CPhoneFormat)

HRESULT CPhoneFormat::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IPhoneFormat ? S_OK : S_FALSE;
}

HRESULT CPhoneFormat::AnalyzePhone(BSTR pPhoneNumber, BSTR pDefaultAreaCode,
    emPHONE_NUMBER_SOURCE_TYPE ePhoneSourceType, VLPhoneInfo* pPhoneItem)
{
    if (!pPhoneItem)
        return S_FALSE;
    // The analysis writes an area code it found only where the caller left none.
    PhoneRecord record = ToRecord(*pPhoneItem);
    // `written` is a bit mask of the fields the engine set in `record`; no value means the
    // analysis failed, and then the caller's item is left untouched.
    std::optional<unsigned> written =
        m_format.AnalyzePhone(View(pPhoneNumber), View(pDefaultAreaCode), ePhoneSourceType, record);
    if (!written)
        return S_FALSE;
    // Only the fields the analysis wrote are replaced; the caller owns what was there.
    if (*written & vl::phone::kFieldType)
        pPhoneItem->nPhoneType = record.nPhoneType;
    if (*written & vl::phone::kFieldCountryCode)
        pPhoneItem->pCountryCode = TaskCopy(record.countryCode);
    if (*written & vl::phone::kFieldAreaCode)
        pPhoneItem->pAreacode = TaskCopy(record.areaCode);
    if (*written & vl::phone::kFieldPhoneNumber)
        pPhoneItem->pPhoneNumber = TaskCopy(record.phoneNumber);
    return S_OK;
}

HRESULT CPhoneFormat::GetPhoneShowNumber(VLPhoneInfo* pPhoneItem,
    emPHONE_NUMBER_SHOWDESTINATION_TYPE ePhoneShowDestinationType, LPWSTR* ppPhoneShowNumber)
{
    // A number under three characters is refused: "12" returns S_FALSE with the output pointer
    // never assigned.
    if (!pPhoneItem || !pPhoneItem->pPhoneNumber || std::wcslen(pPhoneItem->pPhoneNumber) < 3)
        return S_FALSE;
    if (!ppPhoneShowNumber)
        return S_FALSE;
    // The engine works on a copy, so the caller's item keeps its fields whatever the building
    // does.
    PhoneRecord copy = ToRecord(*pPhoneItem);
    std::wstring text;
    bool built = m_format.BuildShowNumber(copy, ePhoneShowDestinationType, text);
    *ppPhoneShowNumber = vl::com::TaskStrDup(text);
    // The output was assigned before this result is looked at, so S_FALSE from here, unlike the
    // early returns, still comes with a string to release.
    return built ? S_OK : S_FALSE;
}

HRESULT CPhoneFormat::GetPhoneType(VLPhoneInfo* pPhoneItem, emPHONE_NUMBER_TYPE* penumPhoneType)
{
    if (!pPhoneItem || !penumPhoneType)
        return S_FALSE;
    *penumPhoneType = emPHONE_NUMBER_TYPE(m_format.GetPhoneType(ToRecord(*pPhoneItem)));
    return S_OK;
}

// S_OK only says that the comparison ran; whether the numbers match is in bvarSame.
HRESULT CPhoneFormat::CmpPhone(VLPhoneInfo* pPhoneItem1, VLPhoneInfo* pPhoneItem2, VARIANT_BOOL* bvarSame)
{
    if (!pPhoneItem1 || !pPhoneItem2 || !bvarSame)
        return S_FALSE;
    *bvarSame = m_format.CmpPhone(ToRecord(*pPhoneItem1), ToRecord(*pPhoneItem2)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CPhoneFormat::PhoneTypeStringChange(VARIANT_BOOL varIsChangeToType, emPHONE_DETAIL_TYPE* pePhoneType,
    BSTR* pbstrPhoneTypeText)
{
    if (!pePhoneType || !pbstrPhoneTypeText)
        return S_FALSE;
    // Only VARIANT_TRUE, which is -1, selects text to type. Any other value, a plain 1 included,
    // goes from type to text.
    if (varIsChangeToType == VARIANT_TRUE) {
        if (!*pbstrPhoneTypeText)
            return S_FALSE;
        // A text the engine does not know yields no kind, and the caller's type stays as it was.
        std::optional<LONG> kind = vl::phone::CPhoneNumberFormat::PhoneKindFromText(View(*pbstrPhoneTypeText));
        if (!kind)
            return S_FALSE;
        *pePhoneType = emPHONE_DETAIL_TYPE(*kind);
        return S_OK;
    }
    const wchar_t* text = vl::phone::CPhoneNumberFormat::PhoneKindText(*pePhoneType);
    // A type without a text leaves the caller's string pointer unchanged; on success the caller
    // receives a new BSTR to free.
    if (!text)
        return S_FALSE;
    // Whatever text the caller passed in stays the caller's.
    *pbstrPhoneTypeText = SysAllocString(text);
    return S_OK;
}
