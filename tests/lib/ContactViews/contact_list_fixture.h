// Fixtures of the search result list and call-record list tests: a notification recorder
// that owns and frees the records posted to it (as the lists' owners do) and can answer a sent
// notification while it is being sent, list-box skin records built from solid strips, a
// contact object with scripted e-mail addresses, and phone records.
#pragma once

#include "CallRequest.h"
#include "DisplyFindLMListBox.h"
#include "MenuEx.h"
#include "TXRecordList.h"
#include "VLContactAppCom_i.h"
#include "com/atl.h"
#include "common/fake_contact.h"
#include "common/skin_fake.h"

#include <functional>
#include <string>
#include <vector>

namespace contacttest {

namespace kit = vl::mfc::test;

struct Notice {
    UINT msg;
    WORD code;
    WORD high;
    LPARAM lParam;
};

// A framework top-level window (so the lists' owner-draw measures reflect back to them) that
// records both lists' notifications. Posted records are its to free, as they are the owner's.
class CRecorder : public CWnd {
public:
    CRecorder(int w = 360, int h = 260)
    {
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"recorder", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w,
                 h, nullptr, nullptr);
    }
    ~CRecorder() override
    {
        FreeAll();
        if (m_hWnd)
            DestroyWindow();
    }

    std::vector<Notice> heard;
    // Called for each notification as it arrives (inside the send for a sent one).
    std::function<void(const Notice&)> onNotice;

    std::vector<Notice> Of(UINT msg, int code) const
    {
        std::vector<Notice> out;
        for (const Notice& n : heard)
            if (n.msg == msg && n.code == code)
                out.push_back(n);
        return out;
    }
    template <class T>
    T* Last(UINT msg, int code) const
    {
        const auto all = Of(msg, code);
        return all.empty() ? nullptr : reinterpret_cast<T*>(all.back().lParam);
    }
    void FreeAll()
    {
        for (const Notice& n : heard)
            Free(n);
        heard.clear();
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_FINDLMLIST_NOTIFY || msg == WM_TXRECORDLIST_NOTIFY) {
            const Notice n{msg, LOWORD(wParam), HIWORD(wParam), lParam};
            heard.push_back(n);
            if (onNotice)
                onNotice(n);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }

private:
    static void Free(const Notice& n)
    {
        void* p = reinterpret_cast<void*>(n.lParam);
        if (!p)
            return;
        if (n.msg == WM_FINDLMLIST_NOTIFY) {
            switch (n.code) {
            case eFindLM_Call: delete static_cast<tagCallRequest*>(p); break;
            case eFindLM_SendSM: delete static_cast<tagLMSMessageRequest*>(p); break;
            case eFindLM_Select: delete static_cast<tagSelLMData*>(p); break;
            case eFindLM_Hover: delete static_cast<tagLMHoverData*>(p); break;
            case eFindLM_Delete: delete static_cast<tagLMDelData*>(p); break;
            case eFindLM_Details:
            case eFindLM_Modify: delete static_cast<tagLMRefData*>(p); break;
            default: break;  // code 8: the list's own record
            }
            return;
        }
        FreeTXRecordNotice(MAKEWPARAM(n.code, n.high), n.lParam);
    }
};

// Solid cells, no gap: image lists as the themes draw them.
inline void Strip(CBitmapEx& loaded, CBitmapEx& inUse, const std::vector<COLORREF>& cells, int w, int h)
{
    vxtest::LoadRecordImage(loaded, inUse, vxtest::MakeStrip(cells, w, 0, h));
}

constexpr COLORREF kSexColours[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 210)};
constexpr COLORREF kCallColour = RGB(10, 120, 10), kMessageColour = RGB(10, 10, 140), kAddColour = RGB(150, 80, 0);
constexpr COLORREF kKindColours[6] = {RGB(1, 100, 1),   RGB(2, 2, 100),   RGB(100, 3, 3),
                                      RGB(100, 100, 4), RGB(5, 100, 100), RGB(100, 6, 100)};

inline std::unique_ptr<tagListBoxResource> SearchSkin()
{
    auto rec = std::make_unique<tagListBoxResource>();
    Strip(rec->SexImageList, rec->SexImageListInUse, {kSexColours[0], kSexColours[1], kSexColours[2]}, 10, 15);
    Strip(rec->DPhoneImageList, rec->DPhoneImageListInUse, {kCallColour, kCallColour}, 16, 16);
    Strip(rec->SMImageList, rec->SMImageListInUse, {kMessageColour, kMessageColour}, 16, 16);
    return rec;
}

inline std::unique_ptr<tagListBoxResource> RecordSkin()
{
    auto rec = std::make_unique<tagListBoxResource>();
    Strip(rec->IoTypeImageList, rec->IoTypeImageListInUse,
          std::vector<COLORREF>(std::begin(kKindColours), std::end(kKindColours)), 23, 23);
    Strip(rec->AddLMImageList, rec->AddLMImageListInUse, {kAddColour, kAddColour}, 15, 15);
    Strip(rec->DPhoneImageList, rec->DPhoneImageListInUse, {kCallColour, kCallColour}, 16, 16);
    Strip(rec->SMImageList, rec->SMImageListInUse, {kMessageColour, kMessageColour}, 16, 16);
    rec->crTextHoverInUse = RGB(90, 90, 90);
    rec->crBkgndInUse = RGB(255, 255, 255);
    return rec;
}

inline tagPhoneInfoNode Phone(const wchar_t* number, LONG type, const wchar_t* area = L"")
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strCountryCode = L"86";
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    return p;
}

using vltest::FakeContact;

// A contact object whose content lists the given e-mail addresses.
inline FakeContact* MailContact(std::vector<std::wstring> mails)
{
    FakeContact* c = FakeContact::Make();
    c->hasContent = true;
    c->mails = std::move(mails);
    return c;
}

// COM on the test thread, and the phone helper's shared object let go after each test.
class ComScope {
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope()
    {
        CPhoneHelper::Reset();
        CoUninitialize();
    }
};

// The texts of a menu's items in order; a separator is "-".
inline std::vector<std::wstring> MenuTexts(CMenuBase* menu)
{
    std::vector<std::wstring> out;
    if (!menu)
        return out;
    for (const tagMenuItemBase* item : menu->Items())
        out.push_back(item->eType == eMenuItemType_Separator ? L"-" : std::wstring(item->strText.GetString()));
    return out;
}

} // namespace contacttest
