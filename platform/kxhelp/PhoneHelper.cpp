#include "PhoneHelper.h"

#include "Log.h"

#include "com/runtime.h"

#include <mutex>

namespace {

// The shared format object. The server holds no lock of its own (one apartment per
// object), so every call through it is made under this one.
struct SharedFormat {
    std::mutex lock;
    IPhoneFormat* format = nullptr;
};

SharedFormat& Shared()
{
    static SharedFormat shared;
    return shared;
}

IPhoneFormat* FormatLocked(SharedFormat& shared)
{
    if (!shared.format) {
        const HRESULT hr = vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &shared.format);
        if (FAILED(hr)) {
            kxhelp::Log("the phone-number format server could not be created (0x%08X)", static_cast<unsigned>(hr));
            shared.format = nullptr;
        }
    }
    return shared.format;
}

// Runs `call` with the shared object under the lock; false when there is none.
template <class Call>
bool WithFormat(Call call)
{
    SharedFormat& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    IPhoneFormat* format = FormatLocked(shared);
    return format && call(format);
}

// A VLPhoneInfo over texts of our own; an empty text is passed as none, so that a record
// holding only its number is analysed by the server before it is shown.
class InfoView {
public:
    InfoView(LONG type, std::wstring_view country, std::wstring_view area, std::wstring_view number,
             std::wstring_view extension)
        : m_country(country), m_area(area), m_number(number), m_extension(extension)
    {
        m_info.nPhoneType = type;
        m_info.pCountryCode = Pointer(m_country);
        m_info.pAreacode = Pointer(m_area);
        m_info.pPhoneNumber = Pointer(m_number);
        m_info.pExtention = Pointer(m_extension);
    }
    template <class Record>
    explicit InfoView(const Record& r)
        : InfoView(r.nPhoneType, r.strCountryCode, r.strAreaCode, r.strPhoneNumber, r.strExtention)
    {
    }
    InfoView(const InfoView&) = delete;
    InfoView& operator=(const InfoView&) = delete;

    VLPhoneInfo* get() { return &m_info; }

private:
    static LPWSTR Pointer(std::wstring& text) { return text.empty() ? nullptr : text.data(); }

    std::wstring m_country, m_area, m_number, m_extension;
    VLPhoneInfo m_info;
};

// Takes a task-allocator text over into a string (none gives an empty one).
std::wstring TakeText(LPWSTR& text)
{
    std::wstring out = text ? std::wstring(text) : std::wstring();
    CoTaskMemFree(text);
    text = nullptr;
    return out;
}

template <class Record>
BOOL AnalyzeInto(std::wstring_view text, Record* phone, emPHONE_NUMBER_SOURCE_TYPE source)
{
    if (!phone || text.empty())
        return FALSE;
    VLPhoneInfo info;
    if (!CPhoneHelper::AnalyzePhone(text, std::wstring_view(), source, &info))
        return FALSE;
    phone->nPhoneType = info.nPhoneType;
    phone->strCountryCode = TakeText(info.pCountryCode);
    phone->strAreaCode = TakeText(info.pAreacode);
    phone->strPhoneNumber = TakeText(info.pPhoneNumber);
    phone->strExtention = TakeText(info.pExtention);
    return TRUE;
}

BOOL ClassIs(const VLPhoneInfo* info, emPHONE_NUMBER_TYPE wanted, int& flag)
{
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    if (!CPhoneHelper::GetPhoneType(info, type))
        return FALSE;
    flag = type == wanted ? 1 : 0;
    return TRUE;
}

template <class Record>
BOOL RecordClassIs(const Record* phone, emPHONE_NUMBER_TYPE wanted, int& flag)
{
    if (!phone)
        return FALSE;
    InfoView view(*phone);
    return ClassIs(view.get(), wanted, flag);
}

template <class Record>
BOOL ShowRecord(const Record* phone, std::wstring& text, emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    text.clear();
    if (!phone)
        return FALSE;
    InfoView view(*phone);
    return CPhoneHelper::ShowPhoneNumber(view.get(), text, destination);
}

template <class Record>
BOOL CompareRecords(const Record* first, const Record* second)
{
    if (!first || !second)
        return FALSE;
    InfoView a(*first), b(*second);
    VARIANT_BOOL same = VARIANT_FALSE;
    return WithFormat([&](IPhoneFormat* f) { return f->CmpPhone(a.get(), b.get(), &same) == S_OK; }) &&
                   same == VARIANT_TRUE
               ? TRUE
               : FALSE;
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

IPhoneFormat* CPhoneHelper::GetVLPhoneFormatPtr()
{
    SharedFormat& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    return FormatLocked(shared);
}

void CPhoneHelper::Reset()
{
    SharedFormat& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.format) {
        shared.format->Release();
        shared.format = nullptr;
    }
}

BOOL CPhoneHelper::AnalyzePhone(std::wstring_view text, std::wstring_view defaultAreaCode,
                                emPHONE_NUMBER_SOURCE_TYPE source, VLPhoneInfo* info)
{
    if (!info || text.empty())
        return FALSE;
    CComBSTR number(text);
    CComBSTR area(defaultAreaCode);
    return WithFormat([&](IPhoneFormat* f) { return f->AnalyzePhone(number, area, source, info) == S_OK; }) ? TRUE
                                                                                                              : FALSE;
}

BOOL CPhoneHelper::AnalyzePhone(std::wstring_view text, tagPhoneInfo* phone, emPHONE_NUMBER_SOURCE_TYPE source)
{
    return AnalyzeInto(text, phone, source);
}

BOOL CPhoneHelper::AnalyzePhone(std::wstring_view text, tagPhoneInfoNode* phone, emPHONE_NUMBER_SOURCE_TYPE source)
{
    return AnalyzeInto(text, phone, source);
}

BOOL CPhoneHelper::GetPhoneType(const VLPhoneInfo* info, emPHONE_NUMBER_TYPE& type)
{
    if (!info)
        return FALSE;
    VLPhoneInfo copy = *info; // the server takes a writable record and writes nothing to it
    emPHONE_NUMBER_TYPE answer = eUnknowPhone;
    if (!WithFormat([&](IPhoneFormat* f) { return f->GetPhoneType(&copy, &answer) == S_OK; }))
        return FALSE;
    type = answer;
    return TRUE;
}

BOOL CPhoneHelper::IsMobilePhone(std::wstring_view text, int& mobile)
{
    tagPhoneInfo phone;
    if (!AnalyzePhone(text, &phone, eInputFromTelPhoneDial))
        return FALSE;
    return IsMobilePhone(&phone, mobile);
}

BOOL CPhoneHelper::IsMobilePhone(const VLPhoneInfo* info, int& mobile)
{
    return ClassIs(info, eChineMobile, mobile);
}

BOOL CPhoneHelper::IsMobilePhone(const tagPhoneInfo* phone, int& mobile)
{
    return RecordClassIs(phone, eChineMobile, mobile);
}

BOOL CPhoneHelper::IsMobilePhone(const tagPhoneInfoNode* phone, int& mobile)
{
    return RecordClassIs(phone, eChineMobile, mobile);
}

BOOL CPhoneHelper::IsMobilePhone(const tagPhoneInfoNode& phone, int& mobile)
{
    return RecordClassIs(&phone, eChineMobile, mobile);
}

BOOL CPhoneHelper::IsMobilePhone(std::wstring_view countryCode, std::wstring_view areaCode, std::wstring_view number,
                                 std::wstring_view extension, int& mobile)
{
    InfoView view(0, countryCode, areaCode, number, extension);
    return ClassIs(view.get(), eChineMobile, mobile);
}

BOOL CPhoneHelper::IsFixPhone(const tagPhoneInfoNode* phone, int& fixed)
{
    return RecordClassIs(phone, eChinaFixPhone, fixed);
}

BOOL CPhoneHelper::IsFixPhone(const VLPhoneInfo* info, int& fixed)
{
    return ClassIs(info, eChinaFixPhone, fixed);
}

BOOL CPhoneHelper::ShowPhoneNumber(const VLPhoneInfo* info, std::wstring& text,
                                   emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    text.clear();
    if (!info)
        return FALSE;
    VLPhoneInfo copy = *info;
    LPWSTR shown = nullptr;
    const bool ok = WithFormat(
        [&](IPhoneFormat* f) { return f->GetPhoneShowNumber(&copy, destination, &shown) == S_OK; });
    std::wstring result = TakeText(shown);
    if (!ok || result.empty())
        return FALSE;
    text = std::move(result);
    return TRUE;
}

BOOL CPhoneHelper::ShowPhoneNumber(const tagPhoneInfo* phone, std::wstring& text,
                                   emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    return ShowRecord(phone, text, destination);
}

BOOL CPhoneHelper::ShowPhoneNumber(const tagPhoneInfoNode* phone, std::wstring& text,
                                   emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    return ShowRecord(phone, text, destination);
}

BOOL CPhoneHelper::ShowPhoneNumber(std::wstring_view countryCode, std::wstring_view areaCode,
                                   std::wstring_view number, std::wstring_view extension, LONG type,
                                   std::wstring& text, emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    InfoView view(type, countryCode, areaCode, number, extension);
    return ShowPhoneNumber(view.get(), text, destination);
}

BOOL CPhoneHelper::ShowPhoneNumber(std::wstring_view number, std::wstring& text,
                                   emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    text.clear();
    tagPhoneInfo phone;
    if (!AnalyzePhone(number, &phone, eInputFromTelPhoneDial))
        return FALSE;
    return ShowPhoneNumber(&phone, text, destination);
}

BOOL CPhoneHelper::CmpPhone(const tagPhoneInfo& first, const tagPhoneInfo& second)
{
    return CompareRecords(&first, &second);
}

BOOL CPhoneHelper::CmpPhone(const tagPhoneInfo* first, const tagPhoneInfo* second)
{
    return CompareRecords(first, second);
}

BOOL CPhoneHelper::CmpPhone(const tagPhoneInfoNode& first, const tagPhoneInfoNode& second)
{
    return CompareRecords(&first, &second);
}

BOOL CPhoneHelper::CmpPhone(const tagPhoneInfoNode* first, const tagPhoneInfoNode* second)
{
    return CompareRecords(first, second);
}

emPHONE_DETAIL_TYPE CPhoneHelper::GetPhoneTypeByString(std::wstring_view name)
{
    CComBSTR text(name);
    emPHONE_DETAIL_TYPE type = static_cast<emPHONE_DETAIL_TYPE>(-1);
    emPHONE_DETAIL_TYPE answer = type;
    if (WithFormat([&](IPhoneFormat* f) { return f->PhoneTypeStringChange(VARIANT_TRUE, &answer, &text.m_str) == S_OK; }))
        type = answer;
    return type;
}

std::wstring CPhoneHelper::GetPhoneDescriptionByType(LONG type)
{
    emPHONE_DETAIL_TYPE kind = static_cast<emPHONE_DETAIL_TYPE>(type);
    BSTR text = nullptr;
    const bool ok =
        WithFormat([&](IPhoneFormat* f) { return f->PhoneTypeStringChange(VARIANT_FALSE, &kind, &text) == S_OK; });
    std::wstring description = ok ? vl::com::BstrToWString(text) : std::wstring();
    SysFreeString(text);
    return description;
}

BOOL CPhoneHelper::JudgeCountryNuberIsChina(std::wstring_view countryCode, int emptyIsHome)
{
    if (countryCode.empty())
        return emptyIsHome ? TRUE : FALSE;
    return countryCode == L"86" || countryCode == L"+86" || countryCode == L"0086" ? TRUE : FALSE;
}

BOOL CPhoneHelper::BasePhoneFormatCheck(std::wstring_view text)
{
    static const std::wstring_view kSigns = L"+-()[]{}#*/\\ ";
    int digits = 0;
    for (wchar_t c : text) {
        if (IsAsciiDigit(c))
            ++digits;
        else if (kSigns.find(c) == std::wstring_view::npos)
            return FALSE;
    }
    return digits >= 3 ? TRUE : FALSE;
}

BOOL CPhoneHelper::FormatPhoneNuberVK_BASE(wchar_t* text)
{
    if (!text)
        return FALSE;
    for (wchar_t* p = text; *p; ++p) {
        const wchar_t c = *p;
        if (c == 0x3000) {
            *p = L' '; // ideographic blank
        } else if (c >= 0xFF10 && c <= 0xFF19) {
            *p = static_cast<wchar_t>(L'0' + (c - 0xFF10));
        } else if (c == 0xFF0A || c == 0xFF0B || c == 0xFF0D || c == 0xFF03 || c == 0xFF08 || c == 0xFF09 ||
                   c == 0xFF3B || c == 0xFF3D || c == 0xFF5B || c == 0xFF5D || c == 0xFF0F) {
            *p = static_cast<wchar_t>(c - 0xFEE0); // full-width * + - # ( ) [ ] { } /
        }
    }
    return TRUE;
}

BOOL CPhoneHelper::FormatPhoneNuberVK_BASE(std::wstring& text)
{
    return FormatPhoneNuberVK_BASE(text.data());
}

void CPhoneHelper::ResetPhoneItem(tagPhoneInfoNode* phone)
{
    if (phone)
        *phone = tagPhoneInfoNode();
}

void CPhoneHelper::ResetPhoneItem(tagPhoneInfo* phone)
{
    if (phone)
        *phone = tagPhoneInfo();
}
