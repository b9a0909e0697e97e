// The SMS and follow-up templates: mirrored from the database, written through, reloaded
// after each change; a user without templates of a kind gets two default texts.
#include "QuickDialData.h"

#include "DataBase_records.h"
#include "QuickDialLog.h"

namespace vlqd {

namespace {

const wchar_t* const kDefaultSmTemplates[] = {
    L"{name}先生，您好！我是刚与您通话的星帆科技公司的陈朗，感谢您对我工作的支持。谢谢！",
    L"{name}小姐，您好！我是刚与您通话的星帆科技公司的陈朗，感谢您对我工作的支持。谢谢！",
};
const wchar_t* const kDefaultFollowTemplates[] = {
    L"客户暂时不方便接听电话，需要在下班后联系。",
    L"客户购买意向较强，但需要进一步跟进。",
};

// The follow-up template window, then the six dial pages.
const int kFollowTemplateKeys[] = {QD_KEY_FOLLOW_TEMPLATE, QD_KEY_DIAL_UNDIAL, QD_KEY_DIAL_INTENTION,
    QD_KEY_DIAL_UNCONVENIENCE, QD_KEY_DIAL_SHUTDOWN, QD_KEY_DIAL_BUSY, QD_KEY_DIAL_NOANSWER};

void Free(tagQDSMTemplateArray* array)
{
    vldb::FreeQDSMTemplateArray(array);
}
void Free(tagQDFollowTemplateArray* array)
{
    vldb::FreeQDFollowTemplateArray(array);
}

// Rows of either kind of template array, freed after copying.
template <class Array, class Row>
std::vector<QDTemplateItem> TakeRows(Array& array, LPWSTR Row::*text)
{
    std::vector<QDTemplateItem> items;
    if (array.pArray) {
        for (USHORT i = 0; i < array.uSize; ++i) {
            const Row& row = array.pArray[i];
            items.push_back({row.id, row.*text ? row.*text : L""});
        }
    }
    Free(&array);
    return items;
}

// Reloads one kind of template into `target`; a failed read leaves it as it was.
template <class Array, class Row, class Fetch>
void ReadTemplates(const wchar_t* name, IDataBase* db, std::vector<QDTemplateItem>& target, Fetch fetch,
    LPWSTR Row::*text)
{
    LogPrint(L"enter func %s", name);
    if (!db) {
        LogPrint(L"func %s deal failed at %d", name, 1);
        return;
    }
    Array array {};
    HRESULT hr = fetch(db, &array);
    std::vector<QDTemplateItem> items = TakeRows(array, text);
    if (hr != S_OK) {
        LogPrint(L"func %s deal failed at %d", name, 2);
        return;
    }
    target = std::move(items);
}

} // namespace

void CQuickDialData::GetSmTemplate()
{
    Lock lock(m_dataLock);
    ReadTemplates<tagQDSMTemplateArray>(L"CQuickDialData::GetSmTemplate", DataBase(), m_smTemplates,
        [this](IDataBase* db, tagQDSMTemplateArray* array) { return db->QD_SmTemp_GetAll(m_userId, array); },
        &tagQDSMTemplate::pstrSmTemplate);
}

void CQuickDialData::GetFollowTemplate()
{
    Lock lock(m_dataLock);
    ReadTemplates<tagQDFollowTemplateArray>(L"CQuickDialData::GetFollowTemplate", DataBase(), m_followTemplates,
        [this](IDataBase* db, tagQDFollowTemplateArray* array) { return db->QD_FollowTemp_GetAll(m_userId, array); },
        &tagQDFollowTemplate::pstrFollowTemplate);
}

std::vector<QDTemplateItem> CQuickDialData::GetAllSmTemplate()
{
    Lock lock(m_dataLock);
    return m_smTemplates;
}

std::vector<QDTemplateItem> CQuickDialData::GetAllFollowTemplate()
{
    Lock lock(m_dataLock);
    return m_followTemplates;
}

int CQuickDialData::ChangeTemplate(bool sms, const wchar_t* name, HRESULT hr)
{
    if (hr != S_OK) {
        LogPrint(L"func %s deal failed at %d", name, 2);
        return 0;
    }
    if (sms) {
        GetSmTemplate();
        m_notify.Post(QD_KEY_SM_TEMPLATE, WM_QD_UPDATE_SM_TEMPLATE);
    } else {
        GetFollowTemplate();
        for (int key : kFollowTemplateKeys)
            m_notify.Post(key, WM_QD_UPDATE_FOLLOW_TEMPLATE);
    }
    return 1;
}

// The texts go to the database as they are: it binds them as parameters.
#define QD_TEMPLATE_CHANGE(name, sms, call)                     \
    LogPrint(L"enter func %s", name);                           \
    CComPtr<IDataBase> db = DataBase();                         \
    if (!db) {                                                  \
        LogPrint(L"func %s deal failed at %d", name, 1);        \
        return 0;                                               \
    }                                                           \
    return ChangeTemplate(sms, name, call)

int CQuickDialData::AddSmTemplate(const std::wstring& text)
{
    std::wstring copy = text;
    QD_TEMPLATE_CHANGE(L"CQuickDialData::AddSmTemplate", true, db->QD_SmTemp_AddRecord(m_userId, copy.data()));
}

int CQuickDialData::DelSmTemplate(int id)
{
    QD_TEMPLATE_CHANGE(L"CQuickDialData::DelSmTemplate", true, db->QD_SmTemp_DeleteRecord(UINT64(int64_t(id))));
}

int CQuickDialData::UpdateSmTemplate(int id, const std::wstring& text)
{
    std::wstring copy = text;
    QD_TEMPLATE_CHANGE(
        L"CQuickDialData::UpdateSmTemplate", true, db->QD_SmTemp_UpdateRecord(UINT64(int64_t(id)), copy.data()));
}

int CQuickDialData::AddFollowTemplate(const std::wstring& text)
{
    std::wstring copy = text;
    QD_TEMPLATE_CHANGE(L"CQuickDialData::AddFollowTemplate", false, db->QD_FollowTemp_AddRecord(m_userId, copy.data()));
}

int CQuickDialData::DelFollowTemplate(int id)
{
    QD_TEMPLATE_CHANGE(
        L"CQuickDialData::DelFollowTemplate", false, db->QD_FollowTemp_DeleteRecord(UINT64(int64_t(id))));
}

int CQuickDialData::UpdateFollowTemplate(int id, const std::wstring& text)
{
    std::wstring copy = text;
    QD_TEMPLATE_CHANGE(L"CQuickDialData::UpdateFollowTemplate", false,
        db->QD_FollowTemp_UpdateRecord(UINT64(int64_t(id)), copy.data()));
}

#undef QD_TEMPLATE_CHANGE

int CQuickDialData::AddDefaultSmTemplateData()
{
    LogPrint(L"enter func %s", L"CQuickDialData::AddDefaultSmTemplateData");
    int result = 0;
    for (const wchar_t* text : kDefaultSmTemplates)
        result = AddSmTemplate(text);
    return result;
}

int CQuickDialData::AddDefaultDescTemplateData()
{
    LogPrint(L"enter func %s", L"CQuickDialData::AddDefaultDescTemplateData");
    int result = 0;
    for (const wchar_t* text : kDefaultFollowTemplates)
        result = AddFollowTemplate(text);
    return result;
}

void CQuickDialData::InitTemplateData()
{
    LogPrint(L"enter func %s", L"CQuickDialData::InitTemplateData");
    GetSmTemplate();
    if (GetAllSmTemplate().empty())
        AddDefaultSmTemplateData();
    GetFollowTemplate();
    if (GetAllFollowTemplate().empty())
        AddDefaultDescTemplateData();
}

} // namespace vlqd
