/*
 * Checks contact rows, creates the groups they need and uploads them to the contact service one
 * request at a time. CheckRows tidies the fields and marks bad rows as rejected; an address-book
 * run then goes through CreateMissingGroups and UploadNext, which walk the linked Node list and
 * return as soon as a request is out. Each request's cookie leads to its row in
 * m_mapPendingRequests, and the two response methods use it to take the answer and start the next
 * step. ContinueRun decides whether the run waits, asks for corrections or finishes. m_requestLock
 * guards the map and the upload states written here.
 */
#include "ImportEngine.h"

#include "ImportText.h"

#include "kxhelp/ContactOPT.h"
#include "kxhelp/DateTimeOPT.h"
#include "win/format.h"

#include <memory>

namespace contactio {

Node* g_pImportList = nullptr;
int g_bImportFromFile = 0;
// Takes effect here just together with g_bImportFromFile; address-book rows have no header to
// skip.
int g_bSkipFirstRow = 1;
// Zero or less means that no group is chosen, and UploadNext then stops at the first ordinary row
// of a file.
LONG g_nImportGroupID = 0;

namespace {

// A contact record from the task allocator with everything it points to.
struct RecordDeleter {
    void operator()(_structVLLM_CONTACTINFO* p) const
    {
        FreeVLLMContactInfo(p);
        CoTaskMemFree(p);
    }
};
using RecordPtr = std::unique_ptr<_structVLLM_CONTACTINFO, RecordDeleter>;

// The record starts zeroed, so whatever BuildContactInfo leaves unset, such as an array without
// entries, stays null. The result is empty when the allocation fails.
RecordPtr NewRecord()
{
    auto* p = static_cast<_structVLLM_CONTACTINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_CONTACTINFO)));
    if (p)
        *p = {};
    return RecordPtr(p);
}

LPWSTR TaskText(const std::wstring& s)
{
    return vl::com::TaskStrDup(s);
}

// The interface a VARIANT of type 0x4000 carries; the VARIANT's reference goes to the result.
template <class T>
CComPtr<T> TakeByRef(VARIANT& v)
{
    // Attach adds no reference, so the VARIANT is emptied afterwards to leave a single owner. A
    // VARIANT of another type gives a null pointer.
    CComPtr<T> p;
    if (v.vt == VT_BYREF && v.byref)
        p.Attach(static_cast<T*>(v.byref));
    v.vt = VT_EMPTY;
    v.byref = nullptr;
    return p;
}

bool IsReservedGroup(const std::wstring& name)
{
    for (const wchar_t* r : kReservedGroupNames)
        if (name == r)
            return true;
    return false;
}

std::wstring BstrText(BSTR b)
{
    return b ? std::wstring(b) : std::wstring();
}

// The phone fields in the order the records list them, with their detail types.
struct PhoneFieldRef {
    std::string email_info::*field;
    LONG type;
};
// CheckRows and BuildContactInfo both walk this table, so a field added here is checked as well as
// sent.
constexpr PhoneFieldRef kPhoneFields[] = {
    {&email_info::strMobile, eSYSTEM_PType_MobilePhone},
    {&email_info::strOfficePhone, eSYSTEM_PType_WorkPhone},
    {&email_info::strHomePhone, eSYSTEM_PType_FamilyPhone},
    {&email_info::strOtherPhone, eSYSTEM_PType_OtherPhone},
};

} // namespace

// An answer counts as a success either as VARIANT_TRUE or as the success code of its own kind of
// operation. Operations without a case below succeed with VARIANT_TRUE alone.
bool IsSuccessfulAnswer(ULONG nOperatType, VARIANT_BOOL bSuccess)
{
    if (bSuccess == VARIANT_TRUE)
        return true;
    switch (nOperatType) {
    case eVLCONTACT_Event_Type_AddGroup:
        return bSuccess == eVLCONTACT_Event_Result_AddGroup_Succeeded;
    case eVLCONTACT_Event_Type_AddContact:
        return bSuccess == eVLCONTACT_Event_Result_AddContact_Succeeded;
    case eVLCONTACT_Event_Type_ModifyContact:
        return bSuccess == eVLCONTACT_Event_Result_ModifyContact_Succeeded;
    default:
        return false;
    }
}

CImportEngine::CImportEngine() = default;
CImportEngine::~CImportEngine() = default;

// ---- Groups and contacts ------------------------------------------------------------------

CComPtr<IOrg> CImportEngine::GetPersonalOrg()
{
    return FindPersonalOrg(m_pContactService);
}

// Sends at most one group request and returns 1 when it did; the caller must then wait for
// DepartmentOperatResponse, which calls again from the head of the list. Rows already marked
// bGroupReady are passed over, so the repeated walk asks for nothing twice. For new groups A, A, B
// the first call requests A, the second settles the second row and requests B, and the third
// returns 0.
int CImportEngine::CreateMissingGroups(Node* pFrom)
{
    CComPtr<IOrg> org = GetPersonalOrg();
    for (Node* row = pFrom; row; row = row->pNext) {
        if (row->bGroupReady || !row->pInfo)
            continue;
        std::wstring name = TrimW(Wide(row->pInfo->strGroup));
        // The substitute name is written back to the row, because SendRow later looks the group up
        // by strGroup.
        if (name.empty()) {
            name = kUnknownGroupName;
            row->pInfo->strGroup = Narrow(name);
        }
        if (org) {
            CComPtr<IDepartment> dep;
            ThrowIfFailed(org->FindDepartmentByName(CComBSTR(name.c_str()), &dep));
            if (dep) {
                CComBSTR depName;
                ThrowIfFailed(dep->get_DepartmentName(&depName));
                // A reserved group takes no imported contacts: the row moves to the same name with
                // "(1)" added, and that name is looked up in turn. The pointer is released first
                // because the second lookup writes to it again and would lose the old reference.
                if (IsReservedGroup(BstrText(depName))) {
                    row->pInfo->strGroup += "(1)";
                    name = Wide(row->pInfo->strGroup);
                    dep.Release();
                    ThrowIfFailed(org->FindDepartmentByName(CComBSTR(name.c_str()), &dep));
                }
            }
            if (dep) {
                row->bGroupPending = 0;
                row->bGroupReady = 1;
                continue;
            }
        }
        // Held across AddDepartment and the entry in the map, so an answer arriving on another
        // thread waits until its cookie can be found.
        std::lock_guard<std::recursive_mutex> lock(m_requestLock);
        bool requested = false;
        // A group requested earlier in the run may not show up in the lookup above, for instance
        // when its creation failed. The list of names keeps later rows from requesting it again.
        for (const auto& g : m_arrRequestedGroups)
            if (g == name)
                requested = true;
        if (requested) {
            row->bGroupPending = 0;
            row->bGroupReady = 1;
            continue;
        }
        m_arrRequestedGroups.push_back(name);
        row->bGroupReady = 1;
        // Without an organisation nothing is sent; the row is merely marked ready and the walk
        // goes on.
        if (org) {
            LONG cookie = 0;
            ThrowIfFailed(org->AddDepartment(CComBSTR(name.c_str()), &cookie));
            m_mapPendingRequests[ULONG(cookie)] = row;
            return 1;
        }
    }
    return 0;
}

// Returns the request's cookie, -1 for a null record, or 0 when the organisation or the group
// cannot be found; SendRow treats all values up to 0 as not sent. A null group name selects the
// group by g_nImportGroupID instead.
LONG CImportEngine::AddContactToGroup(_structVLLM_CONTACTINFO* pInfo, const wchar_t* pszGroupName)
{
    if (!pInfo)
        return -1;
    CComPtr<IOrg> org = GetPersonalOrg();
    if (!org)
        return 0;
    CComPtr<IDepartment> dep;
    if (pszGroupName) {
        ThrowIfFailed(org->FindDepartmentByName(CComBSTR(pszGroupName), &dep));
    } else {
        CComPtr<IDepartmentCollect> deps;
        ThrowIfFailed(org->GetDepCollect(&deps));
        if (deps)
            ThrowIfFailed(deps->FindDepartmentByID(g_nImportGroupID, &dep));
    }
    if (!dep)
        return 0;
    LONG cookie = 0;
    ThrowIfFailed(dep->AddContact(pInfo, &cookie));
    return cookie;
}

LONG CImportEngine::TradeNameToCode(const std::wstring& name)
{
    if (name.empty() || !m_pContactService)
        return kDefaultTradeCode;
    // Starts at the default, which stands if the service succeeds without setting a code.
    LONG code = kDefaultTradeCode;
    ThrowIfFailed(m_pContactService->TradeNameToCode(CComBSTR(name.c_str()), &code));
    return code;
}

// Cuts the pieces off the end, so the list comes out in reverse order and text is used up: "1|2|3"
// gives 3, 2, 1 and leaves "1" in text. Commas do not separate numbers here but vanish, so "12,34"
// becomes 1234. An empty piece after a bar is kept as an entry. A stop returns 0 with the list
// incomplete.
int CImportEngine::SplitPhoneList(std::wstring& text, std::vector<std::wstring>& list)
{
    ReplaceAllW(text, L",", L"");
    ReplaceAllW(text, L"，", L"");
    ReplaceAllW(text, L"︱", L"|");
    for (size_t bar = text.rfind(L'|'); bar != std::wstring::npos; bar = text.rfind(L'|')) {
        if (m_bStop)
            return 0;
        list.push_back(text.substr(bar + 1));
        text.erase(bar);
    }
    if (!text.empty())
        list.push_back(text);
    return 1;
}

// Returns 1 when every non-empty piece is a mail address. Empty pieces are passed over, so an
// empty field or a lone bar is accepted, while one bad piece fails the whole field.
int CImportEngine::CheckEmailList(const std::wstring& text)
{
    if (text.empty())
        return 1;
    std::vector<std::wstring> boxes;
    if (text.find(L'|') == std::wstring::npos) {
        boxes.push_back(text);
    } else {
        size_t start = 0;
        for (;;) {
            const size_t bar = text.find(L'|', start);
            std::wstring piece = text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
            if (!piece.empty())
                boxes.push_back(piece);
            if (bar == std::wstring::npos)
                break;
            start = bar + 1;
        }
    }
    for (const auto& box : boxes)
        if (!CEmailOPT::IsEmail(box))
            return 0;
    return 1;
}

// The numbers of one row being sent are remembered until the row is done.
struct CImportEngine::RowPhones {
    // While this object lives, AnalyzePhone keeps its results. The destructor also runs when a
    // _com_error leaves the row, so one row's numbers do not stay behind for the next.
    explicit RowPhones(CImportEngine& e) : engine(e) { engine.m_bRowPhones = true; }
    ~RowPhones()
    {
        engine.m_bRowPhones = false;
        engine.m_rowPhones.clear();
    }
    CImportEngine& engine;
};

bool CImportEngine::AnalyzePhone(const std::wstring& text, tagPhoneInfoNode& phone)
{
    if (!m_bRowPhones)
        return CPhoneHelper::AnalyzePhone(text, &phone, eImportLinkMan);
    // The mobile number is needed twice per row, for the duplicate search and for the record, and
    // is analysed just once. Failures are remembered too, as an empty optional; a remembered
    // failure leaves phone untouched.
    for (const auto& [known, result] : m_rowPhones)
        if (known == text) {
            if (result)
                phone = *result;
            return result.has_value();
        }
    const bool ok = CPhoneHelper::AnalyzePhone(text, &phone, eImportLinkMan);
    m_rowPhones.emplace_back(text, ok ? std::optional<tagPhoneInfoNode>(phone) : std::nullopt);
    return ok;
}

void CImportEngine::ParsePhoneList(const std::wstring& text, std::vector<tagPhoneInfoNode>& list)
{
    ParsePhoneNumbers(text, list, true);
}

// Appends the numbers that can be analysed, in their written order; empty pieces and unreadable
// numbers are dropped without a sign to the caller. The display forms go into the local copy,
// after AnalyzePhone has remembered its result, so the remembered number does not carry them.
void CImportEngine::ParsePhoneNumbers(const std::wstring& text, std::vector<tagPhoneInfoNode>& list,
    bool withDisplayForms)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t bar = text.find(L'|', start);
        if (bar == std::wstring::npos)
            bar = text.size();
        if (bar > start) {
            tagPhoneInfoNode phone;
            if (AnalyzePhone(text.substr(start, bar - start), phone)) {
                if (withDisplayForms) {
                    CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescription, eToPhoneStringResult);
                    CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescriptionWithoutFlag,
                        eToPurePhoneStringResult);
                }
                list.push_back(std::move(phone));
            }
        }
        start = bar + 1;
    }
}

// ---- Row checks ---------------------------------------------------------------------------

int CImportEngine::CheckPhoneField(std::wstring& text, LONG /*nType*/)
{
    // The field is tidied in place even if the check then fails, so CheckRows writes the tidied
    // text back in both cases.
    static constexpr std::pair<const wchar_t*, const wchar_t*> kFullWidth[] = {
        {L"（", L"("}, {L"）", L")"}, {L"【", L"["}, {L"】", L"]"}, {L"＋", L"+"}, {L"－", L"-"}, {L"＃", L"#"}};
    for (const auto& [from, to] : kFullWidth)
        ReplaceAllW(text, from, to);
    CPhoneHelper::FormatPhoneNuberVK_BASE(text);
    text = TrimW(text);
    // Drops one comma at the very end, so "123," becomes "123". A comma further inside stays in
    // the field, since SplitPhoneList removes it from the copy alone.
    size_t comma = text.rfind(L',');
    if (comma == std::wstring::npos)
        comma = text.rfind(L'，');
    if (comma != std::wstring::npos && comma + 1 == text.size())
        text.erase(comma);

    // SplitPhoneList eats its argument, so it gets a copy and the field keeps all its numbers.
    std::wstring copy = text;
    std::vector<std::wstring> pieces;
    int valid = SplitPhoneList(copy, pieces);
    for (const auto& piece : pieces) {
        if (m_bStop)
            return 0;
        tagPhoneInfoNode phone;
        if (!CPhoneHelper::AnalyzePhone(piece, &phone, eImportLinkMan))
            return 0;
    }
    return valid;
}

// Checks up to kCheckSliceRows rows and returns the row to go on with, or null at the end of the
// list or after a stop. It sets no state but eRowRejected, so a row that passes keeps the state it
// had. A failed test does not end the row's checks: the later fields are still trimmed and tidied.
Node* CImportEngine::CheckRows(Node* pFrom)
{
    Node* row = pFrom;
    for (int n = 0; row && n < kCheckSliceRows; ++n, row = row->pNext) {
        if (m_bStop)
            return nullptr;
        email_info* info = row->pInfo;
        if (!info)
            continue;
        auto reject = [row] { row->nCheckState = eRowRejected; };
        auto trimmed = [](std::string& field) -> std::string& {
            // Most fields have no blanks at either end: no new text for those.
            if (!field.empty() && (IsBlankA(field.front()) || IsBlankA(field.back())))
                field = TrimA(field);
            return field;
        };
        // The limits are wider than those of the record. A name may measure up to 90 here, yet
        // BuildContactInfo cuts it to 44.
        auto tooLong = [&](std::string& field, size_t max) { return AnsiLength(trimmed(field)) > max; };
        // An empty field passes; the test sees filled ones alone.
        auto failsWide = [&](std::string& field, BOOL (*test)(std::wstring_view)) {
            const std::string& f = trimmed(field);
            return !f.empty() && !test(Wide(f));
        };

        const std::string& name = trimmed(info->strName);
        if (name.empty() || AnsiLength(name) > 90)
            reject();
        if (tooLong(info->strSex, 4))
            reject();
        // The condition trims as it goes but stops at the first filled field, so the loop trims
        // each field again before checking it.
        if (!trimmed(info->strMobile).empty() || !trimmed(info->strHomePhone).empty() ||
            !trimmed(info->strOfficePhone).empty()) {
            for (const auto& ref : kPhoneFields) {
                std::wstring text = Wide(TrimA(info->*ref.field));
                if (!CheckPhoneField(text, ref.type))
                    reject();
                info->*ref.field = Narrow(text);
            }
        }
        if (!trimmed(info->strPrivateEmail).empty() && !CheckEmailList(Wide(info->strPrivateEmail)))
            reject();
        if (!trimmed(info->strCompanyEmail).empty() && !CheckEmailList(Wide(info->strCompanyEmail)))
            reject();
        if (failsWide(info->strBirthday, &CDateTimeOPT::IsDate))
            reject();
        if (tooLong(info->strHomeStreet, 300))
            reject();
        if (failsWide(info->strHomePostcode, &CStringOPT::IsNumber))
            reject();
        if (tooLong(info->strCompany, 90))
            reject();
        if (tooLong(info->strIndustry, 30))
            reject();
        if (tooLong(info->strCompanyStreet, 300))
            reject();
        if (failsWide(info->strCompanyPostcode, &CStringOPT::IsNumber))
            reject();
        if (tooLong(info->strDepartment, 60))
            reject();
        if (tooLong(info->strTitle, 60))
            reject();
        if (tooLong(info->strNote, 1000))
            reject();
    }
    if (m_bStop)
        return nullptr;
    return row;
}

// Runs the slices back to back; a stop ends the loop through the null that CheckRows returns.
void CImportEngine::CheckAllRows(Node* pHead)
{
    for (Node* next = pHead; next;)
        next = CheckRows(next);
}

// ---- Records ------------------------------------------------------------------------------

int CImportEngine::SplitPhoneField(const std::wstring& field, LONG nType, std::vector<tagPhoneInfoNode>& list)
{
    // Commas turn into blanks here, where SplitPhoneList removes them, and the pieces keep their
    // order. Pieces that cannot be analysed are left out.
    std::wstring text = field;
    ReplaceAllW(text, L"︱", L"|");
    ReplaceAllW(text, L",", L" ");
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(L'|', start);
        std::wstring piece =
            TrimW(std::wstring_view(text).substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (!piece.empty()) {
            tagPhoneInfoNode phone;
            if (AnalyzePhone(piece, phone)) {
                // The type comes from the column and is set on the local copy, not on the
                // remembered result. The same number in the mobile and the office column is thus
                // analysed once but listed twice, each time with its own type.
                phone.nPhoneType = nType;
                list.push_back(phone);
            }
        }
        if (bar == std::wstring::npos)
            break;
        start = bar + 1;
    }
    return 1;
}

namespace {

// Appends one item for each non-empty piece and leaves what the list already holds. Pieces are not
// trimmed: "a|| b" gives "a" and " b".
template <class Item, class Fill>
void SplitBars(const std::wstring& field, std::vector<Item>& list, Fill fill)
{
    size_t start = 0;
    for (;;) {
        const size_t bar = field.find(L'|', start);
        std::wstring piece = field.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (!piece.empty())
            list.push_back(fill(piece));
        if (bar == std::wstring::npos)
            break;
        start = bar + 1;
    }
}

} // namespace

int CImportEngine::SplitIMField(const std::wstring& field, LONG nType, std::vector<tagIMInfoNode>& list)
{
    // The exchange file's reader leaves a blank in every empty column, and the row checks do
    // not trim the account columns: a piece of blanks only is no account. Others are kept as
    // they stand.
    std::vector<tagIMInfoNode> pieces;
    // The pieces go through a list of their own, so the blank test touches just this column and
    // not the accounts already gathered from others. From " |123" one account, 123, is added.
    SplitBars(field, pieces, [nType](const std::wstring& p) { return tagIMInfoNode {nType, p}; });
    for (auto& piece : pieces)
        if (piece.strAccount.find_first_not_of(L" \t") != std::wstring::npos)
            list.push_back(std::move(piece));
    return 1;
}

int CImportEngine::SplitEmailField(const std::wstring& field, LONG nType, std::vector<tagEmailInfoNode>& list)
{
    SplitBars(field, list, [nType](const std::wstring& p) { return tagEmailInfoNode {nType, p, 0}; });
    return 1;
}

// Fills a zeroed record with texts and arrays from the task allocator, which the record then owns.
// pUpdated is the contact to be updated, or null for a new one; it matters for the namesake count
// alone. A failing service call throws, and the caller's RecordPtr frees what was filled so far.
void CImportEngine::BuildContactInfo(const email_info& info, _structVLLM_CONTACTINFO* pRecord, IContact* pUpdated)
{
    if (!pRecord)
        return;
    auto cut = [](const std::string& utf8, size_t bytes) { return TaskText(CutAnsi(Wide(utf8), bytes)); };

    // The name is cut before the search, so the service compares it in the length that is sent.
    std::wstring name = CutAnsi(Wide(info.strName), 44);
    if (m_pContactService) {
        VARIANT v {};
        ThrowIfFailed(m_pContactService->FindSameNameContact(CComBSTR(name.c_str()), &v));
        CComPtr<IContactCollect> same = TakeByRef<IContactCollect>(v);
        if (same) {
            LONG count = 0;
            ThrowIfFailed(same->get_Count(&count));
            // The contact this record updates keeps its own name: it is no namesake of itself.
            if (pUpdated) {
                LONG updatedId = 0;
                ThrowIfFailed(pUpdated->get_LMServerID(&updatedId));
                // The loop runs to a copy of the count, because count itself drops inside it and
                // would end the walk early. If the updated contact is the sole match, count falls
                // from 1 to 0 and the name stays plain.
                for (LONG i = 0, n = count; i < n; ++i) {
                    CComPtr<IContact> c;
                    ThrowIfFailed(same->get_Item(i, &c));
                    LONG id = 0;
                    if (c && SUCCEEDED(c->get_LMServerID(&id)) && id == updatedId)
                        --count;
                }
            }
            // With two other contacts of this name the new one gets "(3)". The suffix comes after
            // the cut, so it is never cut off.
            if (count > 0)
                name = vl::FormatW(L"%s(%d)", name.c_str(), int(count + 1));
        }
    }
    pRecord->pName = TaskText(name);

    const std::wstring sex = Wide(info.strSex);
    // Male gives 0, female 1, and anything else, an empty field included, 2.
    pRecord->bSex = EqualNoCaseW(sex, L"男") ? 0 : EqualNoCaseW(sex, L"女") ? 1 : 2;
    pRecord->pJobTitle = cut(info.strTitle, 29);
    pRecord->bBirthdayType = 0;
    pRecord->pBirthday = info.strBirthday.empty() ? TaskText(L"1980-01-01") : cut(info.strBirthday, 24);
    // The address parts are joined without separators and cut as one text, so an overlong address
    // loses the end of its street first.
    pRecord->pHomeAddress =
        cut(info.strHomeCountry + info.strHomeProvince + info.strHomeCity + info.strHomeStreet, 149);
    pRecord->pHomeZipcode = cut(info.strHomePostcode, 29);
    pRecord->nTradeCode = TradeNameToCode(Wide(info.strIndustry));
    pRecord->pCompanyName = cut(info.strCompany, 44);
    pRecord->pComAddress =
        cut(info.strCompanyCountry + info.strCompanyProvince + info.strCompanyCity + info.strCompanyStreet, 149);
    pRecord->pComZipcode = cut(info.strCompanyPostcode, 29);
    pRecord->pDepartmentName = cut(info.strDepartment, 29);
    pRecord->pRemark = cut(info.strNote, 149);
    pRecord->pWebSite = nullptr;

    // The columns are gathered in table order into one list: mobile, office, home, other. If no
    // number can be analysed, pPhoneArray stays null.
    std::vector<tagPhoneInfoNode> phones;
    for (const auto& ref : kPhoneFields)
        SplitPhoneField(Wide(info.*ref.field), ref.type, phones);
    if (!phones.empty()) {
        // The array's header and its elements are two separate blocks, both from the task
        // allocator like the texts inside them.
        auto* arr = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
        arr->nPhoneCount = INT(phones.size());
        arr->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO) * phones.size()));
        for (size_t i = 0; i < phones.size(); ++i) {
            const auto& p = phones[i];
            arr->pPhone[i] = {BYTE(p.nPhoneType), TaskText(CutChars(p.strCountryCode, 9)),
                TaskText(CutChars(p.strAreaCode, 9)), TaskText(CutChars(p.strPhoneNumber, 19)),
                TaskText(CutChars(p.strExtention, 19))};
        }
        pRecord->pPhoneArray = arr;
    }

    std::vector<tagIMInfoNode> ims;
    // The second argument becomes the account's type in the record, so each column must keep its
    // number.
    SplitIMField(Wide(info.strQQ), 0, ims);
    SplitIMField(Wide(info.strMSN), 1, ims);
    SplitIMField(Wide(info.strSkype), 2, ims);
    SplitIMField(Wide(info.strFetion), 3, ims);
    if (!ims.empty()) {
        auto* arr = static_cast<_structVLLM_IMINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO_ARRAY)));
        arr->nIMCount = INT(ims.size());
        arr->pIM = static_cast<_structVLLM_IMINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO) * ims.size()));
        for (size_t i = 0; i < ims.size(); ++i)
            arr->pIM[i] = {BYTE(ims[i].nType), TaskText(CutChars(ims[i].strAccount, 49))};
        pRecord->pImArray = arr;
    }

    std::vector<tagEmailInfoNode> mails;
    // Type 0 marks the private addresses and 1 the company ones.
    SplitEmailField(Wide(info.strPrivateEmail), 0, mails);
    SplitEmailField(Wide(info.strCompanyEmail), 1, mails);
    if (!mails.empty()) {
        auto* arr = static_cast<_structVLLM_EMAILINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO_ARRAY)));
        arr->nEmailCount = INT(mails.size());
        arr->pEmail =
            static_cast<_structVLLM_EMAILINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO) * mails.size()));
        for (size_t i = 0; i < mails.size(); ++i)
            arr->pEmail[i] = {BYTE(mails[i].nType), TaskText(CutChars(mails[i].strEmail, 49))};
        pRecord->pEmailArray = arr;
    }
}

// ---- The upload run -----------------------------------------------------------------------

CComPtr<IContact> CImportEngine::FindContactByMobile(const email_info& info)
{
    // Searches by the mobile column alone and returns the first contact found for the first number
    // that has one. A null result makes SendRow add a new contact instead of updating.
    if (info.strMobile.empty() || !m_pContactService)
        return nullptr;
    std::vector<tagPhoneInfoNode> phones;
    ParsePhoneNumbers(Wide(info.strMobile), phones, false);
    for (const auto& phone : phones) {
        if (phone.strPhoneNumber.empty())
            continue;
        // The query holds a bare pointer into this string, so the string has to live until the
        // call returns.
        std::wstring number = phone.strPhoneNumber;
        VLSV_PHONE_INFO query {};
        query.pstrPhone = number.data();
        VARIANT v {};
        ThrowIfFailed(m_pContactService->FindContactByPhone(0, &query, &v));
        CComPtr<IContactCollect> found = TakeByRef<IContactCollect>(v);
        if (!found)
            continue;
        LONG count = 0;
        ThrowIfFailed(found->get_Count(&count));
        if (count > 0) {
            CComPtr<IContact> contact;
            ThrowIfFailed(found->get_Item(0, &contact));
            if (contact)
                return contact;
        }
    }
    return nullptr;
}

void CImportEngine::FailRow(Node* row)
{
    // SendRow may have set the row to pending before it threw; as failed, it no longer counts as
    // waiting for an answer.
    std::lock_guard<std::recursive_mutex> lock(m_requestLock);
    row->nUploadState = eUploadFailed;
}

// Returns true when a request is out and its cookie is stored. The record is built before the lock
// is taken, so the service queries for it do not hold up answers; the lock then covers the call
// and the map entry together, so that an answer on another thread finds its row.
bool CImportEngine::SendRow(Node* row, IContact* pFound)
{
    RecordPtr record = NewRecord();
    if (!record)
        return false;
    BuildContactInfo(*row->pInfo, record.get(), pFound);
    std::lock_guard<std::recursive_mutex> lock(m_requestLock);
    row->nUploadState = eUploadPending;
    LONG cookie = 0;
    if (pFound) {
        ThrowIfFailed(pFound->Update(record.get(), &cookie));
    } else {
        // A file's rows go to the group chosen by ID, which the null name asks for; address-book
        // rows go to their own group by name.
        const std::wstring group = Wide(row->pInfo->strGroup);
        cookie = AddContactToGroup(record.get(), g_bImportFromFile ? nullptr : group.c_str());
    }
    // A request that did not go out has no answer to wait for: the row fails now.
    if (cookie <= 0) {
        row->nUploadState = eUploadFailed;
        return false;
    }
    m_mapPendingRequests[ULONG(cookie)] = row;
    return true;
}

// Sends the next row that is due and returns 1, leaving the rest to the answer. It returns 0 when
// no row is left, on a stop, without a chosen group, or after an error, which m_bRunBroken tells
// apart. Rows already added, updated, failed or rejected are passed over, so a walk from the head
// does not send them again.
int CImportEngine::UploadNext(Node* pFrom)
{
    m_bRunBroken = false;
    for (Node* row = pFrom; row && !m_bStop; row = row->pNext) {
        if (!row->bImport || !row->pInfo)
            continue;
        if (row->nUploadState == eUploadAdded || row->nUploadState == eUploadUpdated ||
            row->nUploadState == eUploadFailed || row->nCheckState == eRowRejected)
            continue;
        if (row->bFirst) {
            if (g_bImportFromFile && g_bSkipFirstRow)
                continue;
        } else if (g_bImportFromFile && g_nImportGroupID <= 0) {
            // Only a file import goes into the group chosen on page 1; address-book rows
            // carry their own groups.
            return 0;
        }
        try {
            // Built anew for each row, before the search, so that the search and the record share
            // the analysed numbers; it is destroyed on continue, return and throw alike.
            const RowPhones numbers(*this);
            CComPtr<IContact> found = FindContactByMobile(*row->pInfo);
            if (found) {
                // Marked even when the row is then skipped, since CountResults takes the number of
                // duplicates from this state.
                row->nCheckState = eRowDuplicate;
                if (m_bSkipDuplicates)
                    continue;
            }
            // When nothing went out, SendRow has usually marked the row as failed, and the loop
            // tries the next one.
            if (SendRow(row, found))
                return 1;
        } catch (const _com_error&) {
            FailRow(row);
            m_bRunBroken = true;
            return 0;
        }
    }
    return 0;
}

// Returns 1 on every path. If a group request is out, the contacts wait: DepartmentOperatResponse
// starts them once no group is missing. An error while creating groups goes straight to the end of
// the run.
int CImportEngine::StartAddressBookUpload(Node* pHead)
{
    try {
        if (CreateMissingGroups(pHead))
            return 1;
    } catch (const _com_error&) {
        m_bRunBroken = true;
        ContinueRun(0);
        return 1;
    }
    ContinueRun(UploadNext(pHead));
    return 1;
}

// Ends each step in one of three ways: wait for the answer, hand rows back for correction, or
// finish. A broken run skips the correction and finishes, and its flag is cleared before the
// callback so it does not leak into the next run.
void CImportEngine::ContinueRun(int nSent)
{
    if (nSent && !m_bRunBroken) {
        OnUploadRequestSent();
        return;
    }
    if (!m_bRunBroken && CountRowsToCorrect(g_pImportList) > 0) {
        // Cleared before the callback, so a late contact answer is still recorded but does not
        // restart the upload.
        m_bUploading = 0;
        OnRowsToCorrect();
        return;
    }
    m_bRunBroken = false;
    OnUploadFinished();
}

void CImportEngine::ContactOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL bSuccess, ULONG ulCookies)
{
    Node* row = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_requestLock);
        // Answers to requests made elsewhere have no entry and are ignored. The entry is removed
        // at once, so a second answer with the same cookie has no effect.
        auto it = m_mapPendingRequests.find(ulCookies);
        if (it == m_mapPendingRequests.end())
            return;
        row = it->second;
        m_mapPendingRequests.erase(it);
        if (!row)
            return;
        if (nOperatType != eVLCONTACT_Event_Type_AddContact && nOperatType != eVLCONTACT_Event_Type_ModifyContact)
            return;
        OnContactAnswered();
        const bool ok = IsSuccessfulAnswer(nOperatType, bSuccess);
        row->nUploadState = !ok ? eUploadFailed
                            : nOperatType == eVLCONTACT_Event_Type_AddContact ? eUploadAdded
                                                                              : eUploadUpdated;
    }
    // The lock is free again by now, so the search for the next row does not block other answers.
    // The walk goes on behind the answered row.
    if (m_bUploading)
        ContinueRun(UploadNext(row->pNext));
}

// The success flag is not looked at, so the run goes on even if the group was refused. Its name
// stays in m_arrRequestedGroups and is not requested again; rows whose group then cannot be found
// fail in SendRow.
void CImportEngine::DepartmentOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL, ULONG ulCookies)
{
    Node* row = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_requestLock);
        auto it = m_mapPendingRequests.find(ulCookies);
        if (it == m_mapPendingRequests.end())
            return;
        row = it->second;
        m_mapPendingRequests.erase(it);
        if (!row || nOperatType != eVLCONTACT_Event_Type_AddGroup)
            return;
        row->bGroupPending = 0;
    }
    try {
        if (CreateMissingGroups(g_pImportList))
            return;
    } catch (const _com_error&) {
        m_bRunBroken = true;
        ContinueRun(0);
        return;
    }
    // Reached when no group is left to request; the contacts are then sent from the head of the
    // list.
    ContinueRun(UploadNext(g_pImportList));
}

// ---- Counts -------------------------------------------------------------------------------

int CImportEngine::CountRowsToCorrect(Node* pHead) const
{
    int count = 0;
    for (Node* row = pHead; row; row = row->pNext) {
        // The first row is an ordinary row in a file import that keeps it. An ordinary row counts
        // when bImport is 0, when it is rejected or when it is still pending. A skipped header
        // with bImport 1 does not count at all, and any other first row counts just when rejected
        // or pending.
        const bool firstImported = g_bImportFromFile == 1 && g_bSkipFirstRow == 0;
        if (!row->bFirst || firstImported) {
            if (row->bImport == 0 || row->nCheckState == eRowRejected || row->nUploadState == eUploadPending)
                ++count;
        } else if (!(row->bImport == 1 && g_bImportFromFile == 1)) {
            if (row->nCheckState == eRowRejected || row->nUploadState == eUploadPending)
                ++count;
        }
    }
    return count;
}

// nTotal covers every node, a skipped header included, which FormatImportSummary takes off. A
// rejected row adds to the total alone, whatever its upload state.
ImportResultCounts CImportEngine::CountResults(Node* pHead) const
{
    ImportResultCounts c;
    for (Node* row = pHead; row; row = row->pNext) {
        ++c.nTotal;
        if (row->nCheckState == eRowDuplicate)
            ++c.nDuplicates;
        if (row->nCheckState == eRowAccepted || row->nCheckState == eRowDuplicate) {
            if (row->nUploadState == eUploadAdded)
                ++c.nAdded;
            else if (row->nUploadState == eUploadUpdated)
                ++c.nUpdated;
        }
    }
    c.nSynchronised = c.nAdded + c.nUpdated;
    return c;
}

std::wstring CImportEngine::FormatImportSummary(Node* pHead) const
{
    const ImportResultCounts c = CountResults(pHead);
    const bool headerSkipped = g_bImportFromFile && g_bSkipFirstRow;
    const int total = headerSkipped ? c.nTotal - 1 : c.nTotal;
    // Failed means everything not synchronised, ignored duplicates included. With 10 nodes, a
    // skipped header, 6 added and 2 ignored, the total is 9 and failed is 10 - 6 - 1 = 3.
    const int failed = c.nTotal - c.nSynchronised - (headerSkipped ? 1 : 0);
    if (m_bSkipDuplicates)
        return vl::FormatW(L"联系人总数为: %d 条 同步成功%d条,失败%d条（其中新添加 %d 条，忽略 %d 条重复记录）。", total,
            c.nSynchronised, failed, c.nAdded, c.nDuplicates);
    return vl::FormatW(L"联系人总数为: %d 条 同步成功%d条,失败%d条（其中新添加 %d 条，更新 %d 条记录）。", total,
        c.nSynchronised, failed, c.nAdded, c.nUpdated);
}

// Counts group and contact requests together, as both share the map.
size_t CImportEngine::PendingRequestCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_requestLock);
    return m_mapPendingRequests.size();
}

} // namespace contactio
