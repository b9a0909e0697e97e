// PhoneFormat reached the way every client reaches it: created by class id through the
// registry, called through IPhoneFormat, texts handed over in task-allocator memory.
#include "VLPhoneFormat_i.h"

#include "com/registry.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// Characters from 0x80 up become '?', so this suits only comparisons with ASCII texts. A null
// pointer gives "<null>", which keeps it apart from an empty text.
std::string Narrow(const wchar_t* w)
{
    if (!w)
        return "<null>";
    std::string s;
    for (; *w; ++w)
        s += (*w < 0x80) ? char(*w) : '?';
    return s;
}

// A record whose texts came from the server; frees them like a client must.
struct ServerPhoneInfo : VLPhoneInfo {
    ServerPhoneInfo() = default;
    // A copy would hold the same pointers, and the two destructors would free each text twice.
    ServerPhoneInfo(const ServerPhoneInfo&) = delete;
    ~ServerPhoneInfo()
    {
        // CoTaskMemFree accepts null, so fields the server did not fill need no check. A pointer
        // from anywhere else must be cleared before the destructor runs.
        CoTaskMemFree(pCountryCode);
        CoTaskMemFree(pAreacode);
        CoTaskMemFree(pPhoneNumber);
        CoTaskMemFree(pExtention);
    }
};

// A record pointing at the caller's own texts.
VLPhoneInfo Record(const wchar_t* country, const wchar_t* area, const wchar_t* number, LONG kind = 0)
{
    // The casts are there because the fields are LPWSTR. The result is a plain VLPhoneInfo, not a
    // ServerPhoneInfo, since these texts must not reach CoTaskMemFree.
    VLPhoneInfo info;
    info.nPhoneType = kind;
    info.pCountryCode = const_cast<LPWSTR>(country);
    info.pAreacode = const_cast<LPWSTR>(area);
    info.pPhoneNumber = const_cast<LPWSTR>(number);
    return info;
}

class PhoneFormatCom : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(vl::com::CreateInstance(CLSID_PhoneFormat, &m_format.p), S_OK);
    }
    void TearDown() override
    {
        // The interface has to go before CoUninitialize; left to the member's destructor, it would
        // be released after COM has been shut down for this thread.
        m_format.Release();
        CoUninitialize();
    }

    // The text for a destination; "<none>" when no text was handed out.
    std::string ShowText(VLPhoneInfo info, LONG destination, HRESULT* hr = nullptr)
    {
        LPWSTR text = nullptr;
        HRESULT result =
            m_format->GetPhoneShowNumber(&info, emPHONE_NUMBER_SHOWDESTINATION_TYPE(destination), &text);
        if (hr)
            *hr = result;
        std::string out = text ? Narrow(text) : "<none>";
        // Freed whatever the result was, because S_FALSE can come with an allocated empty text.
        CoTaskMemFree(text);
        return out;
    }

    CComPtr<IPhoneFormat> m_format;
};

TEST(PhoneFormatRegistration, ClassIsFoundByItsProgIds)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID clsid {};
    EXPECT_EQ(CLSIDFromProgID(L"VLPhoneFormat.PhoneFormat", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PhoneFormat);
    // Cleared so that the second lookup cannot pass on the first one's answer.
    clsid = {};
    EXPECT_EQ(CLSIDFromProgID(L"VLPhoneFormat.PhoneFormat.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PhoneFormat);

    using vl::reg::Hive;
    const std::wstring key = L"CLSID\\{0A10F223-7967-4008-95C8-D30698D2BE11}";
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key).value_or(L""), L"PhoneFormat Class");
    // The Apartment model matches the COINIT_APARTMENTTHREADED used by these tests, so the object
    // is created in the calling thread's own apartment and called without a proxy.
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel").value_or(L""),
        L"Apartment");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\ProgID").value_or(L""), L"VLPhoneFormat.PhoneFormat.1");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\VersionIndependentProgID").value_or(L""),
        L"VLPhoneFormat.PhoneFormat");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\TypeLib").value_or(L""),
        L"{E89725C1-8A00-4054-AB84-011D8FF5FE02}");
    CoUninitialize();
}

TEST_F(PhoneFormatCom, AnswersItsInterfaces)
{
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(m_format->QueryInterface(&dispatch.p), S_OK);
    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(m_format->QueryInterface(&errorInfo.p), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IPhoneFormat), S_OK);
    // The object does answer IDispatch, yet it promises rich error information for IPhoneFormat
    // only.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IDispatch)), S_FALSE);
}

TEST_F(PhoneFormatCom, AnalyzeHandsOverNewTexts)
{
    ServerPhoneInfo info;
    CComBSTR number(L"0755-12345678");
    ASSERT_EQ(m_format->AnalyzePhone(number, nullptr, eInputFromTelPhoneDial, &info), S_OK);
    EXPECT_EQ(info.nPhoneType, eChinaFixPhone);
    // The country code was not in the input; the analysis supplies 86. With no extension in the
    // number, pExtention stays null.
    EXPECT_EQ(Narrow(info.pCountryCode), "86");
    EXPECT_EQ(Narrow(info.pAreacode), "0755");
    EXPECT_EQ(Narrow(info.pPhoneNumber), "12345678");
    EXPECT_EQ(info.pExtention, nullptr);

    ServerPhoneInfo fromPlatform;
    // This source delivers the area code without its leading zero: 8675512345678 splits into 86,
    // 755 and 12345678, and the zero is put back to give 0755.
    CComBSTR received(L"8675512345678");
    ASSERT_EQ(m_format->AnalyzePhone(received, nullptr, eFromXrcCallPhone, &fromPlatform), S_OK);
    EXPECT_EQ(Narrow(fromPlatform.pAreacode), "0755");
    EXPECT_EQ(Narrow(fromPlatform.pPhoneNumber), "12345678");
}

TEST_F(PhoneFormatCom, AnalyzeLeavesWhatItDoesNotWrite)
{
    // A mobile number has neither area code nor extension, so these two pointers must come back as
    // they went in, neither replaced, cleared nor freed. The type, 42 before the call, is
    // overwritten.
    wchar_t callerArea[] = L"021";
    wchar_t callerExt[] = L"8";
    ServerPhoneInfo info;
    info.nPhoneType = 42;
    info.pAreacode = callerArea;
    info.pExtention = callerExt;
    CComBSTR number(L"13812345678");
    ASSERT_EQ(m_format->AnalyzePhone(number, nullptr, eInputFromTelPhoneDial, &info), S_OK);
    EXPECT_EQ(info.nPhoneType, eChineMobile);
    EXPECT_EQ(info.pAreacode, callerArea);
    EXPECT_EQ(info.pExtention, callerExt);
    // Without these two lines the destructor would pass stack arrays to CoTaskMemFree.
    info.pAreacode = nullptr; // the caller's, not the server's
    info.pExtention = nullptr;
}

TEST_F(PhoneFormatCom, BadNumbersAreRefusedWithoutTouchingTheRecord)
{
    const std::wstring tooLong(300, L'1');
    // Full-width digits are refused and not converted to ASCII ones, and so is an extension after
    // a comma.
    const wchar_t* inputs[] = {nullptr, L"", tooLong.c_str(), L"abcdefgh", L"１３８１２３４５６７８", L"0755-12345678,123",
        L"+86-138-1234-5678-9999-0000"};
    for (const wchar_t* input : inputs) {
        CComBSTR number(input);
        for (auto source : {eInputFromTelPhoneDial, eFromXrcCallPhone}) {
            ServerPhoneInfo info;
            // 42 is only a marker: finding it again after the call shows that a refusal wrote
            // nothing, not even a type for "unknown".
            info.nPhoneType = 42;
            EXPECT_EQ(m_format->AnalyzePhone(number, nullptr, source, &info), S_FALSE) << Narrow(input);
            EXPECT_EQ(info.nPhoneType, 42);
            EXPECT_EQ(info.pCountryCode, nullptr);
            EXPECT_EQ(info.pAreacode, nullptr);
            EXPECT_EQ(info.pPhoneNumber, nullptr);
        }
    }
    CComBSTR number(L"13812345678");
    EXPECT_EQ(m_format->AnalyzePhone(number, nullptr, eInputFromTelPhoneDial, nullptr), S_FALSE);
}

TEST_F(PhoneFormatCom, EachObjectKeepsItsOwnDefaultAreaCode)
{
    CComPtr<IPhoneFormat> other;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_PhoneFormat, &other.p), S_OK);
    CComBSTR local(L"12345678");
    CComBSTR guangzhou(L"020");

    ServerPhoneInfo first;
    // An area code passed with a call is used for it and also remembered by this object.
    ASSERT_EQ(m_format->AnalyzePhone(local, guangzhou, eInputFromTelPhoneDial, &first), S_OK);
    EXPECT_EQ(Narrow(first.pAreacode), "020");

    ServerPhoneInfo second;
    // The second object was given no area code, so it falls back to 0755 and not to the 020 its
    // neighbour has learned.
    ASSERT_EQ(other->AnalyzePhone(local, nullptr, eInputFromTelPhoneDial, &second), S_OK);
    EXPECT_EQ(Narrow(second.pAreacode), "0755");

    ServerPhoneInfo again;
    // An empty area code does not reset the remembered one, so 020 is used again.
    ASSERT_EQ(m_format->AnalyzePhone(local, CComBSTR(L""), eInputFromTelPhoneDial, &again), S_OK);
    EXPECT_EQ(Narrow(again.pAreacode), "020");
}

TEST_F(PhoneFormatCom, ShowNumberPerDestination)
{
    const VLPhoneInfo shenzhen = Record(L"86", L"0755", L"12345678");
    // One record, four layouts: the database gets 86 + 0755 + 12345678, the XRC service loses the
    // zero of the area code (86 + 755 + 12345678), the string result puts 00 in front, and the
    // range below leaves out the country code.
    EXPECT_EQ(ShowText(shenzhen, eToDatabase), "86075512345678");
    EXPECT_EQ(ShowText(shenzhen, eToXRCService), "8675512345678");
    EXPECT_EQ(ShowText(shenzhen, eToPhoneStringResult), "0086075512345678");
    // The loop counts through the enumerators, so a destination added between these two has to
    // give the same text or be taken out of the range.
    for (LONG d = eToOnlyOneTel; d <= eToFindLM; ++d)
        EXPECT_EQ(ShowText(shenzhen, d), "075512345678") << d;

    const VLPhoneInfo service = Record(L"86", nullptr, L"4001234567");
    // For this service number, the database text carries 86 twice, 86 + 86 + 4001234567, while the
    // XRC service gets it once.
    EXPECT_EQ(ShowText(service, eToDatabase), "86864001234567");
    EXPECT_EQ(ShowText(service, eToXRCService), "864001234567");

    VLPhoneInfo withExtension = shenzhen;
    // The extension is joined to the end without a separator: 00 + 86 + 0755 + 12345678 + 123.
    withExtension.pExtention = const_cast<LPWSTR>(L"123");
    EXPECT_EQ(ShowText(withExtension, eToPurePhoneStringResult), "0086075512345678123");
}

TEST_F(PhoneFormatCom, SubPhoneIsShownUnchangedForEveryDestination)
{
    for (LONG d = eToDatabase; d <= eToPurePhoneStringResult; ++d) {
        // Starting from a failure code means the S_OK expected below must come from the call. The
        // record's kind makes the difference here: 8001 gets no country or area code in front.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(ShowText(Record(nullptr, nullptr, L"8001", eSYSTEM_PType_SubPhone), d, &hr), "8001") << d;
        EXPECT_EQ(hr, S_OK) << d;
    }
}

TEST_F(PhoneFormatCom, ShowNumberRefusals)
{
    HRESULT hr = S_OK;
    // Below three characters, or nothing to show: no text at all.
    EXPECT_EQ(ShowText(Record(L"86", L"0755", L"12"), eToDatabase, &hr), "<none>");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(ShowText(Record(L"86", L"0755", nullptr), eToDatabase, &hr), "<none>");
    EXPECT_EQ(hr, S_FALSE);
    LPWSTR text = nullptr;
    EXPECT_EQ(m_format->GetPhoneShowNumber(nullptr, eToDatabase, &text), S_FALSE);
    EXPECT_EQ(text, nullptr);
    VLPhoneInfo info = Record(L"86", L"0755", L"12345678");
    EXPECT_EQ(m_format->GetPhoneShowNumber(&info, eToDatabase, nullptr), S_FALSE);

    // Past the checks, a failed building still hands out an empty text.
    for (LONG d : {eToNormalShowBegin, eToNormalShowEnd, emPHONE_NUMBER_SHOWDESTINATION_TYPE(20)}) {
        // The number 123 has the three characters the first check asks for, so the failure comes
        // from the destination, and the caller receives an empty text that it must free.
        EXPECT_EQ(ShowText(Record(L"86", L"0755", L"123"), d, &hr), "") << d;
        EXPECT_EQ(hr, S_FALSE);
    }
    const std::wstring tooLong(300, L'1');
    for (LONG d : {eToDatabase, eToOnlyOneTel, eToPhoneStringResult}) {
        EXPECT_EQ(ShowText(Record(nullptr, nullptr, tooLong.c_str()), d, &hr), "") << d;
        EXPECT_EQ(hr, S_FALSE);
    }
    EXPECT_EQ(ShowText(Record(nullptr, nullptr, L"abcdef"), eToDatabase, &hr), "");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(ShowText(Record(nullptr, nullptr, L"１３８１２３４５６７８"), eToOnlyOneTel, &hr), "");
    EXPECT_EQ(hr, S_FALSE);
}

TEST_F(PhoneFormatCom, ShowNumberAnalysesACopy)
{
    VLPhoneInfo info = Record(nullptr, nullptr, L"13812345678");
    const VLPhoneInfo before = info;
    EXPECT_EQ(ShowText(info, eToDatabase), "8613812345678");
    EXPECT_EQ(ShowText(info, eToPhoneStringResult), "13812345678");
    LPWSTR text = nullptr;
    // ShowText works on its own copy of the record, so only this direct call can show that the
    // caller's record stays as it was, although the 86 in the text proves the number was analysed.
    ASSERT_EQ(m_format->GetPhoneShowNumber(&info, eToDatabase, &text), S_OK);
    CoTaskMemFree(text);
    EXPECT_EQ(info.nPhoneType, before.nPhoneType);
    EXPECT_EQ(info.pCountryCode, nullptr);
    EXPECT_EQ(info.pAreacode, nullptr);
    EXPECT_EQ(info.pPhoneNumber, before.pPhoneNumber);
}

TEST_F(PhoneFormatCom, PhoneType)
{
    struct {
        VLPhoneInfo info;
        emPHONE_NUMBER_TYPE type;
    } const cases[] = {
        {Record(L"86", L"95013", L"12345"), eSpecialPhone},
        {Record(L"1", nullptr, L"6505551234"), eForeignPhone},
        {Record(nullptr, nullptr, L"13812345678"), eChineMobile},
        {Record(L"86", nullptr, L"4001234567"), eServicePhone},
        {Record(L"86", L"0755", L"12345678"), eChinaFixPhone},
        {Record(nullptr, nullptr, nullptr), eUnknowPhone},
    };
    for (auto c : cases) {
        // No expected type has the value -1, so a call that writes nothing cannot pass. A record
        // without a number is still a success, with eUnknowPhone as its type.
        emPHONE_NUMBER_TYPE type = emPHONE_NUMBER_TYPE(-1);
        EXPECT_EQ(m_format->GetPhoneType(&c.info, &type), S_OK);
        EXPECT_EQ(type, c.type) << Narrow(c.info.pPhoneNumber);
    }
    VLPhoneInfo info = Record(L"86", nullptr, L"13812345678");
    emPHONE_NUMBER_TYPE type;
    EXPECT_EQ(m_format->GetPhoneType(nullptr, &type), S_FALSE);
    EXPECT_EQ(m_format->GetPhoneType(&info, nullptr), S_FALSE);
}

TEST_F(PhoneFormatCom, CmpPhoneIsOneSidedOnEmptyCountryCodes)
{
    VLPhoneInfo noCountry = Record(L"", L"0755", L"12345678");
    VLPhoneInfo american = Record(L"1", L"0755", L"12345678");
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer left unwritten is
    // noticed.
    VARIANT_BOOL same = 7;
    EXPECT_EQ(m_format->CmpPhone(&noCountry, &american, &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);
    same = 7;
    // The order of the arguments matters: an empty country code in the first record matches the
    // other's 1, but in the second record it does not.
    EXPECT_EQ(m_format->CmpPhone(&american, &noCountry, &same), S_OK);
    EXPECT_EQ(same, VARIANT_FALSE);

    VLPhoneInfo mobile = Record(L"86", nullptr, L"13812345678");
    // For a mobile number, 0086 counts as 86, and an area code present on one side only does not
    // make the numbers differ.
    VLPhoneInfo mobileWithArea = Record(L"0086", L"0755", L"13812345678");
    EXPECT_EQ(m_format->CmpPhone(&mobile, &mobileWithArea, &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);

    EXPECT_EQ(m_format->CmpPhone(nullptr, &mobile, &same), S_FALSE);
    EXPECT_EQ(m_format->CmpPhone(&mobile, nullptr, &same), S_FALSE);
    EXPECT_EQ(m_format->CmpPhone(&mobile, &mobile, nullptr), S_FALSE);
}

TEST_F(PhoneFormatCom, PhoneTypeStringChange)
{
    emPHONE_DETAIL_TYPE kind = eSYSTEM_PType_MainPhone;
    CComBSTR text(L"家庭电话");
    EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_TRUE, &kind, &text.m_str), S_OK);
    EXPECT_EQ(kind, eSYSTEM_PType_FamilyPhone);

    CComBSTR unknown(L"传真");
    // An unknown or null text leaves the kind from the last successful call in place.
    EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_TRUE, &kind, &unknown.m_str), S_FALSE);
    EXPECT_EQ(kind, eSYSTEM_PType_FamilyPhone);
    BSTR none = nullptr;
    EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_TRUE, &kind, &none), S_FALSE);
    EXPECT_EQ(kind, eSYSTEM_PType_FamilyPhone);

    // Kind to text: any flag but VARIANT_TRUE. The text passed in stays the caller's.
    CComBSTR mine(L"mine");
    // Both variables now hold the same string. The call must put a new one into inOut without
    // freeing the old, which mine still frees at the end of the test.
    BSTR inOut = mine.m_str;
    kind = eSYSTEM_PType_SubPhone;
    // VARIANT_TRUE is -1, so a plain 1 does not count as true and selects kind to text.
    EXPECT_EQ(m_format->PhoneTypeStringChange(1, &kind, &inOut), S_OK);
    // Has to stop the test on failure: with the pointers equal, SysFreeString below and the
    // destructor of mine would free the same string.
    ASSERT_NE(inOut, mine.m_str);
    EXPECT_EQ(std::wstring(inOut), L"分机号");
    SysFreeString(inOut);

    // Kinds without a text leave the pointer alone, so there is no new string to free in this
    // loop.
    for (LONG bad : {LONG(eSYSTEM_PType_FaxPhone), LONG(8), LONG(-1)}) {
        kind = emPHONE_DETAIL_TYPE(bad);
        inOut = mine.m_str;
        EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_FALSE, &kind, &inOut), S_FALSE) << bad;
        EXPECT_EQ(inOut, mine.m_str);
    }

    EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_FALSE, nullptr, &inOut), S_FALSE);
    EXPECT_EQ(m_format->PhoneTypeStringChange(VARIANT_FALSE, &kind, nullptr), S_FALSE);
}

} // namespace
