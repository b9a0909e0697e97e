/*
 * Forwards calls to the contact service and the database, turning wide strings into BSTRs and
 * result codes into plain return values. Contacts() and Database() fetch the interface anew for
 * each call; two phone lookups take the service from their caller instead. Numeric out values
 * start at 0, so that is what a caller sees when a call succeeds without setting one.
 */
#include "ServiceWrappers.h"

#include "PhoneText.h"
#include "VLContactAppCom_i.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "com/variant.h"

#include <cstdlib>

namespace {

// A borrowed pointer: no reference is added for the caller, unlike Database(), whose CComPtr holds
// one until the calling wrapper returns.
IVLContactService* Contacts()
{
    return CVLServiceLayer::GetInstance()->m_pContact;
}

CComPtr<IDataBase> Database()
{
    return CVLServiceLayer::GetInstance()->GetDataBase();
}

} // namespace

int ContactService_FindContact(LONG orgId, LONG contactId, VARIANT* contact)
{
    IVLContactService* service = Contacts();
    if (!service)
        return 0;
    // S_OK gives 1, another success code such as S_FALSE gives 0, and a failure throws.
    return ThrowIfFailed(service->FindContact(orgId, contactId, contact)) == S_OK ? 1 : 0;
}

// Without a service the result is S_FALSE, which is a success code: a caller has to compare with
// S_OK, as SUCCEEDED would also accept the missing service.
HRESULT ContactService_FindContactByInputPhone(const std::wstring& phone, VLSV_PHONE_INFO* formatted,
    VARIANT* contact)
{
    IVLContactService* service = Contacts();
    if (!service)
        return S_FALSE;
    CComBSTR text(phone.c_str());
    return ThrowIfFailed(service->FindContactByInputPhone(0, text, formatted, contact));
}

LONG ContactService_AddStranger(const std::wstring& phone)
{
    IVLContactService* service = Contacts();
    if (!service)
        return 0;
    CComBSTR text(phone.c_str());
    LONG id = 0;
    ThrowIfFailed(service->AddStranger(text, &id));
    return id;
}

LONG ContactService_GetTradePCodeBySubCode(LONG subCode)
{
    IVLContactService* service = Contacts();
    // -1 marks the missing service, since 0 is what an unset parent code gives.
    if (!service)
        return -1;
    LONG parent = 0;
    ThrowIfFailed(service->GetTradePCodeBySubCode(subCode, &parent));
    return parent;
}

std::wstring ContactService_TradeCodeToName(LONG code)
{
    IVLContactService* service = Contacts();
    if (!service)
        return {};
    BSTR name = nullptr;
    ThrowIfFailed(service->TradeCodeToName(code, &name));
    // Building a std::wstring from a null BSTR is undefined, hence the empty text; SysFreeString
    // accepts null.
    std::wstring out = name ? name : L"";
    SysFreeString(name);
    return out;
}

int ContactService_FormatPhoneToContact(IVLContactService* service, const std::wstring& phone,
    tagPhoneOwnerInfo* owner)
{
    if (!service || !owner)
        return 0;
    VLPhoneInfo analysed;
    if (!AnalyzePhoneWithAreaCode(phone, &analysed))
        return 0;
    // Only borrows the analysed texts, so they must stay allocated until the service call is over.
    VLSV_PHONE_INFO record {0, analysed.pCountryCode, analysed.pAreacode, analysed.pPhoneNumber,
        analysed.pExtention};
    // Starts zeroed and goes to the service by reference: the service fills this local record, and
    // FreeContactPerson releases its contents afterwards.
    CONTACT_PERSON person {};
    VARIANT v = vl::com::ByRefVariant(&person);
    int result = 0;
    HRESULT hr = service->FormatPhoneToContact(&record, 0, &v);
    if (hr == S_OK && vl::com::ByRefAddress(&v)) {
        owner->lOrgServerId = LONG(person.uOrgID);
        owner->lLMGroupServerId = LONG(person.uDepartmentID);
        owner->lLMServerId = LONG(person.uContactPersonID);
        owner->nContactType = person.nContactType;
        result = 1;
    }
    // The analysed texts and everything the service filled are released here.
    FreeContactPerson(&person);
    for (LPWSTR text : {analysed.pCountryCode, analysed.pAreacode, analysed.pPhoneNumber, analysed.pExtention})
        CoTaskMemFree(text);
    // Checked only now, because a throw before the releases above would leak the texts and the
    // person's data.
    ThrowIfFailed(hr);
    return result;
}

// Gives 0 when the first contact is `mine`, however many others share the phone: three hits with
// `mine` first leave `name` unchanged and return 0, three hits with another first return 3.
LONG ContactService_FindContactByPhone(const VLSV_PHONE_INFO* phone, IVLContactService* service, IContact* mine,
    std::wstring& name)
{
    if (!phone || !service)
        return 0;
    VLSV_PHONE_INFO copy {0, phone->pstrCountry, phone->pstrArea, phone->pstrPhone, phone->pstrExtend};
    VARIANT v;
    VariantInit(&v);
    ThrowIfFailed(service->FindContactByPhone(0, &copy, &v));
    auto* collection = static_cast<IContactCollect*>(vl::com::ByRefAddress(&v));
    if (!collection)
        return 0;
    LONG count = 0;
    LONG result = 0;
    collection->get_Count(&count);
    if (count > 0) {
        IContact* first = nullptr;
        collection->get_Item(0, &first);
        if (first && first != mine) {
            BSTR text = nullptr;
            first->get_Name(&text);
            name = text ? text : L"";
            SysFreeString(text);
            result = count;
        }
        // The item's reference is the caller's to release.
        if (first)
            first->Release();
    }
    collection->Release();
    return result;
}

LONG DataBase_AddCommRecord(const std::wstring& accountId, tagCommRecord* record)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    CComBSTR id(accountId.c_str());
    LONG ok = 0;
    ThrowIfFailed(db->AddCommRecord(id, record, &ok));
    return ok;
}

LONG DataBase_IsComTxRecordExist(const std::wstring& accountId, int64_t ticketId)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    CComBSTR id(accountId.c_str());
    LONG exists = 0;
    ThrowIfFailed(db->IsComTxRecordExist(id, eCommType_MultipCall, ticketId, &exists));
    return exists;
}

int DataBase_INSTANTMESSAGE_AddRecord(const std::wstring& accountId, tagSystemIMessageDetail* message)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    CComBSTR id(accountId.c_str());
    return ThrowIfFailed(db->INSTANTMESSAGE_AddRecord(id, message)) == S_OK ? 1 : 0;
}

// Any success code counts as 1 here, unlike DataBase_INSTANTMESSAGE_AddRecord, which wants S_OK.
int DataBase_SM_AddRecord(tagComSMessage* message)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    ThrowIfFailed(db->SM_AddRecord(message));
    return 1;
}

// 1 means the call did not fail; it does not tell whether a record with this id existed.
int DataBase_SM_DeleteRecordByMessageId(const std::wstring& messageId)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    CComBSTR id(messageId.c_str());
    ThrowIfFailed(db->SM_DeleteRecordByMessageId(id));
    return 1;
}

LONG DataBase_SM_SetRecordReadByMessageId(const std::wstring& messageId, LONG status)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    CComBSTR id(messageId.c_str());
    LONG ok = 0;
    ThrowIfFailed(db->SM_SetRecordReadByMessageId(int32_t(status), id, &ok));
    return ok;
}

int DataBase_GetCommRecord(tagGetCommRec_Condition* condition, tagCommRecordArray* records)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return 0;
    return ThrowIfFailed(db->GetCommRecord(condition, records)) == S_OK ? 1 : 0;
}

// Nothing here ties this to DataBase_EndDBTransact: the caller has to make the second call itself,
// also when a wrapper between the two throws. Without a database both do nothing.
void DataBase_BeginDBTransact()
{
    if (CComPtr<IDataBase> db = Database())
        ThrowIfFailed(db->BeginDBTransact());
}

void DataBase_EndDBTransact()
{
    if (CComPtr<IDataBase> db = Database())
        ThrowIfFailed(db->EndDBTransact());
}
