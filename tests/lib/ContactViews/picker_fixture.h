// Fixtures of the recipient pickers' tests: a top-level owner window that records, in the
// order they come, the notifications the pickers send (copying what a packet holds while the
// call lasts: the control deletes it right after), and records made the way the owners make
// them.
#pragma once

#include "DisplyGroupMailFindListBox.h"
#include "GMPMTree.h"
#include "SPMTree.h"
#include "SelectEditListBox.h"

#include "mfc/testkit/testkit.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pickertest {

namespace kit = vl::mfc::test;

// One notification as the spy saw it. Which fields are filled depends on the message, so the
// defaults mark what a packet did not carry: a code or value of -1 and a ctrl of 0 were not sent.
struct Heard {
    UINT msg = 0;
    WPARAM wParam = 0;
    int code = -1, value = -1, ctrl = 0;
    // Kept as an address to compare with the expected record. The spy itself never reads through
    // it, so it may outlive what it points to.
    const void* record = nullptr;
    bool hasPoint = false;
    CPoint point;
};

class CSpy : public CWnd {
public:
    // The window exists as soon as the object does, so a control can be created as its child
    // straight away.
    CSpy(int w = 600, int h = 420)
    {
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"spy", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                 nullptr, nullptr);
    }
    // Destroying the window here, while `heard` and `onHeard` still exist, lets the messages of
    // the destruction pass through the WindowProc below.
    ~CSpy() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    std::vector<Heard> heard;
    std::function<void(const Heard&)> onHeard;

    // Returns copies in order of arrival, so the result stays valid when the test clears `heard`
    // afterwards.
    std::vector<Heard> Of(UINT msg) const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.msg == msg)
                out.push_back(h);
        return out;
    }
    // "code:value" of each notification of `msg`, in order, space separated.
    std::string Story(UINT msg) const
    {
        // Codes 2 and 3 with values 1 and -1 give "2:1 3:-1". A message that fills neither field
        // shows up as "-1:-1", and no notification gives an empty string.
        std::string out;
        for (const Heard& h : Of(msg))
            out += (out.empty() ? "" : " ") + std::to_string(h.code) + ":" + std::to_string(h.value);
        return out;
    }

protected:
    // The picker messages are recorded and answered with 0. Everything else goes to CWnd
    // unrecorded, which the controls need for WM_NOTIFY to be handled as usual.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        Heard h;
        h.msg = msg;
        h.wParam = wParam;
        switch (msg) {
        case WM_SBASETREE_CLICK:
            h.ctrl = int(wParam);
            h.record = reinterpret_cast<const void*>(lParam);
            break;
        case WM_GMTREE_NOTIFY: {
            const auto* p = reinterpret_cast<const tagGMTreeNotify*>(lParam);
            h.code = p->code;
            h.value = p->value;
            h.ctrl = p->ctrlId;
            h.record = p->record;
            // The packet holds a pointer that may be null, so the value is copied and `hasPoint`
            // tells a missing point from one at (0, 0).
            if (p->point) {
                h.hasPoint = true;
                h.point = *p->point;
            }
            break;
        }
        case WM_SELECTEDITLIST_NOTIFY: {
            const auto* p = reinterpret_cast<const tagSelectEditListNotify*>(lParam);
            h.code = p->code;
            h.ctrl = p->ctrlId;
            h.record = p->record;
            break;
        }
        case WM_FINDLMLIST_NOTIFY: {
            const auto* p = reinterpret_cast<const tagGroupMailFindNotify*>(lParam);
            h.code = p->code;
            h.value = p->value;
            h.ctrl = p->ctrlValue;
            h.record = p->record;
            break;
        }
        // These two carry the record in wParam and a number in lParam, whereas the click message
        // above has its record in lParam.
        case WM_LMTREE_MAKEPHONE:
        case WM_LMTREE_LOOKDETAIL:
            h.record = reinterpret_cast<const void*>(wParam);
            h.value = int(lParam);
            break;
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
        }
        // Stored before the callback runs, so the callback finds this notification in `heard`. It
        // receives the local copy and may therefore clear or extend the vector.
        heard.push_back(h);
        if (onHeard)
            onHeard(h);
        return 0;
    }
};

// The records of one picker tree, kept as the group window keeps them: the owner's, freed
// with the fixture.
struct PickerRecords {
    // Deques, because the tree and the records keep raw addresses of the elements: emplace_back on
    // a deque leaves existing elements in place, while a growing vector would move them.
    std::deque<tagTreeItemData> items;
    std::deque<tagSTreeMemberData> members;
    std::deque<tagSTreeGroupData> groups;
    std::deque<tagPhoneInfoNode> phones;

    static void Name(tagTreeItemData& r, const std::wstring& name)
    {
        // Cuts the name to 49 characters and puts the zero behind them: a name of 60 characters
        // keeps its first 49 and gets the zero at index 49.
        const size_t n = std::min<size_t>(name.size(), 49);
        std::wmemcpy(r.name, name.c_str(), n);
        r.name[n] = 0;
    }
    HTREEITEM Group(CSPMTree& tree, HTREEITEM parent, const std::wstring& name, LONG groupId)
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent ? parent : TVI_ROOT);
        tagTreeItemData& r = items.emplace_back();
        r.kind = 0;
        Name(r, name);
        tagSTreeGroupData& g = groups.emplace_back();
        g.groupId = groupId;
        // Holds the parent at first, null for a top-level group. A click on the group's check box
        // later replaces it with the group's own item.
        g.hItem = parent;
        r.groupData = &g;
        // A nested group counts as an entry of the groups above it, just as a member does; a
        // top-level group has nothing above it to update.
        if (parent)
            tree.UpdateGroupLMCount(item, 1);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
    HTREEITEM Member(CSPMTree& tree, HTREEITEM parent, const std::wstring& name, LONG contactId, LONG orgId = 0,
                     int sex = 0, const tagPhoneInfoNode* phone = nullptr)
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent ? parent : TVI_ROOT);
        tagTreeItemData& r = items.emplace_back();
        r.kind = 1;
        Name(r, name);
        tagSTreeMemberData& m = members.emplace_back();
        m.hItem = parent;
        m.headIndex = CSPMTree::ChangeMainHead(sex);
        m.contactId = contactId;
        m.orgId = orgId;
        // The phone is copied, so the caller may pass a local, and passing one phone for two
        // members gives each its own node.
        if (phone)
            m.phone = &phones.emplace_back(*phone);
        r.memberData = &m;
        tree.UpdateGroupLMCount(item, 1);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
};

inline tagPhoneInfoNode Phone(const std::wstring& country, const std::wstring& area, const std::wstring& number,
                              const std::wstring& extension = L"")
{
    tagPhoneInfoNode p;
    p.strCountryCode = country;
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    p.strExtention = extension;
    return p;
}

// The tolerance applies to each channel separately and is inclusive: with 4, a red of 247 against
// 251 passes and 246 fails, however close green and blue are.
inline bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Whether any pixel of the window's client surface in `area` has the colour.
inline bool AnyPixel(HWND hwnd, const CRect& area, COLORREF colour)
{
    // The right and bottom edges are excluded, as usual for a CRect, so an empty area gives false.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (kit::SurfacePixel(hwnd, x, y) == colour)
                return true;
    return false;
}

// Paints the window now and lets the loop settle.
inline void Repaint(CWnd& wnd)
{
    // UpdateWindow paints only if some part of the window is invalid, so the whole client area is
    // marked first.
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    kit::PumpMessages(10);
}

} // namespace pickertest
