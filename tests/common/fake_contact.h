// One contact object for every test: each property answers the value a test set and
// E_NOTIMPL while it is unset, as the contacts application's objects do for what they do not
// hold. The content is the name, phones and mails set here, handed out as the deep copy the
// caller owns, or whatever `fillContent` writes.
#pragma once

#include "common/contact_stub.h"

#include "com/runtime.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vltest {

// A text of the content that may be missing altogether (a null pointer in the record).
struct FakeContactText {
    FakeContactText() = default;
    FakeContactText(const wchar_t* s) : held(s != nullptr), text(s ? s : L"") {}
    FakeContactText(std::wstring s) : held(true), text(std::move(s)) {}
    LPWSTR Copy() const { return held ? vl::com::TaskStrDup(text) : nullptr; }
    bool held = false;
    std::wstring text;
};

struct FakeContactPhone {
    BYTE type = 0;
    FakeContactText country, area, number, extension;
};

class FakeContact : public CComObjectRootEx<CComMultiThreadModel>, public ContactStub {
public:
    BEGIN_COM_MAP(FakeContact)
        COM_INTERFACE_ENTRY(IContact)
        COM_INTERFACE_ENTRY2(IDispatch, IContact)
    END_COM_MAP()

    std::optional<LONG> org, group, id, mapUser, sortOrder, status, publicFlag;
    std::optional<BYTE> sex;
    std::optional<emContactType> type;
    std::optional<std::wstring> name, subPhone;
    // HasMailBox and GetDefaultMailBox: whether one is held follows the text.
    std::optional<std::wstring> mailBox;

    // GetContactContent answers E_NOTIMPL unless the content is held or written by `fillContent`.
    bool hasContent = false;
    std::vector<FakeContactPhone> phones;
    std::vector<std::wstring> mails;
    std::function<void(_structVLLM_CONTACTINFO*)> fillContent;

    // Runs before every read of the name: a test holds a load back with it.
    std::function<void()> onRead;

    // A new contact, one reference the caller's to release.
    static FakeContact* Make()
    {
        CComObject<FakeContact>* p = nullptr;
        CComObject<FakeContact>::CreateInstance(&p);
        p->AddRef();
        return p;
    }

    HRESULT get_OrgServerID(LONG* v) override { return Answer(org, v); }
    HRESULT get_GroupServerID(LONG* v) override { return Answer(group, v); }
    HRESULT get_LMServerID(LONG* v) override { return Answer(id, v); }
    HRESULT get_MapUserID(LONG* v) override { return Answer(mapUser, v); }
    HRESULT get_Sex(BYTE* v) override { return Answer(sex, v); }
    HRESULT get_SortOrder(LONG* v) override { return Answer(sortOrder, v); }
    HRESULT get_ContactStatus(LONG* v) override { return Answer(status, v); }
    HRESULT get_PublicFlag(LONG* v) override { return Answer(publicFlag, v); }
    HRESULT get_ContactType(emContactType* v) override { return Answer(type, v); }
    HRESULT get_Name(BSTR* v) override
    {
        if (onRead)
            onRead();
        return Text(name, v);
    }
    HRESULT get_SubPhone(BSTR* v) override { return Text(subPhone, v); }
    HRESULT HasMailBox(LONG* v) override
    {
        if (!mailBox)
            return E_NOTIMPL;
        *v = mailBox->empty() ? 0 : 1;
        return S_OK;
    }
    HRESULT GetDefaultMailBox(BSTR* v) override { return Text(mailBox, v); }

    HRESULT GetContactContent(_structVLLM_CONTACTINFO* info) override
    {
        if (fillContent) {
            fillContent(info);
            return S_OK;
        }
        if (!hasContent)
            return E_NOTIMPL;
        *info = {};
        if (name)
            info->pName = vl::com::TaskStrDup(*name);
        if (!phones.empty()) {
            auto* array = Allocate<_structVLLM_PHONEINFO_ARRAY>(1);
            array->nPhoneCount = INT(phones.size());
            array->pPhone = Allocate<_structVLLM_PHONEINFO>(phones.size());
            for (size_t i = 0; i < phones.size(); ++i) {
                const FakeContactPhone& p = phones[i];
                array->pPhone[i] = {p.type, p.country.Copy(), p.area.Copy(), p.number.Copy(), p.extension.Copy()};
            }
            info->pPhoneArray = array;
        }
        if (!mails.empty()) {
            auto* array = Allocate<_structVLLM_EMAILINFO_ARRAY>(1);
            array->nEmailCount = INT(mails.size());
            array->pEmail = Allocate<_structVLLM_EMAILINFO>(mails.size());
            for (size_t i = 0; i < mails.size(); ++i)
                array->pEmail[i] = {0, vl::com::TaskStrDup(mails[i])};
            info->pEmailArray = array;
        }
        return S_OK;
    }

    // The count after one more reference is taken and given back.
    ULONG References()
    {
        AddRef();
        return Release();
    }

private:
    template <class T>
    static HRESULT Answer(const std::optional<T>& value, T* out)
    {
        if (!value)
            return E_NOTIMPL;
        *out = *value;
        return S_OK;
    }
    static HRESULT Text(const std::optional<std::wstring>& value, BSTR* out)
    {
        if (!value)
            return E_NOTIMPL;
        *out = SysAllocString(value->c_str());
        return S_OK;
    }
    template <class T>
    static T* Allocate(size_t count)
    {
        return static_cast<T*>(CoTaskMemAlloc(sizeof(T) * count));
    }
};

} // namespace vltest
