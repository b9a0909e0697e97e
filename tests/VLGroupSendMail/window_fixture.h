// The group-mail window against the in-memory book: an organisation "公司" with the
// departments "研发部" (A, B, C with mailboxes, N without) and "空部门" (only a contact without
// one), message boxes answered and recorded, and helpers that find tree items by name.
#pragma once

#include "gsm_fakes.h"

#include "GroupSendMail.h"
#include "GroupSendMailDlg.h"
#include "SkinResourceManager.h"

#include "common/fake_log_file.h"
#include "mfc/controls.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gsmtest {

namespace kit = vl::mfc::test;
using namespace gsm;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSkinResourceManager::InitaliseVarnex();
        vltest::FakeLogFile::Install();
        vltest::FakeLogFile::Take();
        service = Make<FakeContactService>();
        org = service->AddOrg(L"公司", 1);
        dev = service->AddDep(org->deps, L"研发部", 10, 1);
        a = service->AddContact(dev->contacts, L"A", L"a@x.com", 101);
        b = service->AddContact(dev->contacts, L"B", L"b@x.com", 102);
        c = service->AddContact(dev->contacts, L"C", L"c@x.com", 103);
        n = service->AddContact(dev->contacts, L"N", L"", 104);
        empty = service->AddDep(org->deps, L"空部门", 11, 2);
        service->AddContact(empty->contacts, L"M", L"", 105);
        registration = std::make_unique<ServiceRegistration>(service);
        previous = vl::mfc::SetMessageBoxAnswerer([this](const vl::mfc::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return (r.type & 0xF) == MB_YESNO ? boxAnswer : IDOK;
        });
    }
    void TearDown() override
    {
        Close();
        vl::mfc::SetMessageBoxAnswerer(previous);
        registration.reset();
        service->Release();
    }
    // A group the store already holds when the window opens.
    void StoreGroup(const std::wstring& id, const std::wstring& name, std::vector<std::pair<FakeContact*, DWORD>> members)
    {
        StoredGroup g {id, name, {}};
        int i = 0;
        for (auto [contact, state] : members)
            g.entries.push_back({L"{E" + std::to_wstring(++i) + L"}", id, *contact->name, *contact->mailBox, *contact->id, state});
        service->groups.push_back(g);
    }
    // The window, made on this thread and shown modelessly.
    void Open(IDispatch* pre = nullptr, CPtrList* list = nullptr)
    {
        dlg = std::make_unique<CGroupSendMailDlg>(pre, list);
        ASSERT_TRUE(dlg->Create(IDD_GROUPSENDMAIL, nullptr));
        dlg->ShowWindow(SW_SHOW);
        kit::PumpMessages(40);
    }
    void Close()
    {
        if (dlg && ::IsWindow(dlg->GetSafeHwnd()))
            dlg->DestroyWindow();
        dlg.reset();
    }
    static HTREEITEM Find(CGMPMTree& tree, HTREEITEM first, const std::wstring& name)
    {
        for (HTREEITEM h = first; h; h = tree.GetNextSiblingItem(h)) {
            tagGMTreeItemPMData* r = tree.GetRecord(h);
            if (r && name == r->name)
                return h;
            if (HTREEITEM found = Find(tree, tree.GetChildItem(h), name))
                return found;
        }
        return nullptr;
    }
    HTREEITEM Contact(const std::wstring& name) { return Find(dlg->ContactTree(), dlg->ContactTree().GetRootItem(), name); }
    // A member of a common group: the group's item, then the member under it.
    HTREEITEM Member(const std::wstring& group, const std::wstring& name)
    {
        CGMPMTree& t = dlg->GroupTree();
        HTREEITEM g = Find(t, t.GetRootItem(), group);
        return g ? Find(t, t.GetChildItem(g), name) : nullptr;
    }
    tagGMTreeItemPMData* Record(CGMPMTree& tree, HTREEITEM h) { return tree.GetRecord(h); }
    static std::vector<std::wstring> Rows(CSelectEditListBox& list)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(std::wstring(LPCWSTR(list.GetItemData(i)->text)));
        return out;
    }
    static LONG Uses(CSelectEditListBox& list, int row) { return list.GetItemData(row)->useCount; }

    FakeContactService* service = nullptr;
    FakeOrg* org = nullptr;
    FakeDepartment *dev = nullptr, *empty = nullptr;
    FakeContact *a = nullptr, *b = nullptr, *c = nullptr, *n = nullptr;
    std::unique_ptr<ServiceRegistration> registration;
    std::unique_ptr<CGroupSendMailDlg> dlg;
    std::vector<std::wstring> boxes;
    int boxAnswer = IDYES;  // to the questions; notices are answered OK
    vl::mfc::MessageBoxAnswerer previous;
};

} // namespace gsmtest
