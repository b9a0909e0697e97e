// The account record conversions (what they carry, how they cut texts that do not fit a
// fixed array, what they refuse) and the wait window with its keyed registry.
#include "AccountConversions.h"
#include "WaitWnd.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

using namespace shell;

namespace kit = vl::mfc::test;

namespace {

// ---- conversions ---------------------------------------------------------------------------------

tagOutPhoneInfoNode* Out(LONG type, const wchar_t* name)
{
    // The node is raw heap memory that the caller's list takes over; the tests free it through
    // FreePointerList. At most 63 characters of the name are copied.
    auto* n = new tagOutPhoneInfoNode;
    n->nType = type;
    std::wcsncpy(n->TPhoneNumber, name, 63);
    return n;
}

// Joins the names in list order, so that a whole ordering compares as one string: nodes e, c, a,
// b, d read "ecabd".
std::wstring Names(const std::list<tagOutPhoneInfoNode*>& list)
{
    std::wstring out;
    for (const tagOutPhoneInfoNode* n : list)
        out += n->TPhoneNumber;
    return out;
}

TEST(AccountConversions, MovingOneTypeToTheHead)
{
    // The orders pin down how matches move. Key nodes already leading the list stay where they
    // are, so a6 b6 c1 stays "abc". A key node behind another type goes to the very front: in a6
    // b1 c6 d1 e6, c moves first (c a b d e), then e (e c a b d). Later matches therefore end up
    // ahead of earlier ones, while the other types keep their order.
    struct Case {
        std::vector<std::pair<LONG, const wchar_t*>> list;
        LONG key;
        std::wstring order;
    } cases[] = {
        {{{6, L"a"}, {1, L"b"}, {6, L"c"}, {1, L"d"}, {6, L"e"}}, 6, L"ecabd"},
        {{{1, L"a"}, {1, L"b"}, {6, L"c"}}, 6, L"cab"},
        {{{6, L"a"}, {6, L"b"}, {1, L"c"}}, 6, L"abc"},
        {{{1, L"a"}, {2, L"b"}}, 6, L"ab"},
        {{}, 6, L""},
    };
    for (const Case& c : cases) {
        std::list<tagOutPhoneInfoNode*> list;
        for (const auto& [type, name] : c.list)
            list.push_back(Out(type, name));
        // Reorders the pointers in place. The nodes still belong to this list and are freed after
        // the comparison.
        MovePtrListKeyToHead(&list, c.key);
        EXPECT_EQ(Names(list), c.order);
        FreePointerList(&list);
    }
    // A null list has to be accepted quietly; the check is that the call returns.
    MovePtrListKeyToHead(nullptr, 6);
}

tagPhoneInfoNode* Phone(const std::wstring& number, const std::wstring& extension = L"")
{
    // The record goes to the list that receives it and is freed with FreePhoneInfoList. The flag 1
    // and the id 77 set below are the values the array test reads back.
    auto* p = new tagPhoneInfoNode;
    p->nPhoneType = 2;
    p->strCountryCode = L"86";
    p->strAreaCode = L"0755";
    p->strPhoneNumber = number;
    p->strExtention = extension;
    p->bUPSMessageRecver = 1;
    p->lPhoneMainKeyId = 77;
    return p;
}

TEST(AccountConversions, PhoneListsIntoArraysOfTheCallersSize)
{
    std::list<tagPhoneInfoNode*> list = {Phone(L"1"), Phone(L"2"), Phone(L"3")};
    tagVLALayerPhoneNode items[2] {};
    // The count is the capacity the caller offers. With three records for two places the first two
    // are still written, but the result is 0, so a 0 does not mean that the array was left
    // untouched.
    tagVLALayerPhoneArray array {2, items};
    EXPECT_EQ(PhoneListToLayerPhoneArray(&list, &array), 0);
    EXPECT_STREQ(items[0].TPhoneNumber, L"1");
    EXPECT_STREQ(items[1].TPhoneNumber, L"2");
    EXPECT_EQ(items[1].bUPSMessageRecver, 1);
    EXPECT_EQ(items[1].llMainKeyId, 77);

    // The list holds bare pointers and pop_back would drop the last one without freeing it, so the
    // record is deleted first. Two records then fit two places exactly and the result becomes 1.
    delete list.back();
    list.pop_back();
    tagVLALayerPhoneNode fits[2] {};
    tagVLALayerPhoneArray exact {2, fits};
    EXPECT_EQ(PhoneListToLayerPhoneArray(&list, &exact), 1);
    FreePhoneInfoList(&list);

    // A null record stops the copy after the items before it.
    std::list<tagPhoneInfoNode*> holed = {Phone(L"9"), nullptr};
    tagVLALayerPhoneNode two[2] {};
    tagVLALayerPhoneArray withHole {2, two};
    EXPECT_EQ(PhoneListToLayerPhoneArray(&holed, &withHole), 0);
    EXPECT_STREQ(two[0].TPhoneNumber, L"9");
    // The list still contains its null entry here, so the freeing function has to cope with one as
    // well.
    FreePhoneInfoList(&holed);
    EXPECT_EQ(PhoneListToLayerPhoneArray(nullptr, &withHole), 0);
}

TEST(AccountConversions, LayerArraysIntoLists)
{
    std::list<tagPhoneInfoNode*> list;
    // A count of 0 with a null pointer is a valid empty array: the result is 1 and the list stays
    // empty. A count of 3 with the same null pointer contradicts itself and is refused with 0, as
    // is a null array.
    tagVLALayerPhoneArray empty {0, nullptr};
    EXPECT_EQ(LayerPhoneArrayToList(&empty, &list), 1);
    EXPECT_TRUE(list.empty());
    tagVLALayerPhoneArray broken {3, nullptr};
    EXPECT_EQ(LayerPhoneArrayToList(&broken, &list), 0);
    EXPECT_EQ(LayerPhoneArrayToList(nullptr, &list), 0);

    tagVLALayerPhoneNode item {};
    item.llMainKeyId = 301;
    item.nType = 1;
    std::wcscpy(item.TPhoneNumber, L"13800138001");
    std::wcscpy(item.TExtention, L"8");
    item.bUPSMessageRecver = 1;
    item.bIsAnswerPhone = 1;
    tagVLALayerPhoneArray one {1, &item};
    // ASSERT stops the test here on a failure, because front() on an empty list is undefined
    // behaviour.
    ASSERT_EQ(LayerPhoneArrayToList(&one, &list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->strPhoneNumber, L"13800138001");
    EXPECT_EQ(list.front()->lPhoneMainKeyId, 301);
    EXPECT_EQ(list.front()->bUPSMessageRecver, 1);
    EXPECT_EQ(list.front()->bIsAnswerPhone, 1);
    // The list conversion leaves the full description empty. LayerPhoneNodeToPhoneInfo, tested
    // further down, does fill it.
    EXPECT_TRUE(list.front()->strPhoneFullDescription.empty());
    FreePhoneInfoList(&list);

    tagVLALayerEmailNode email {};
    email.nType = 0;
    std::wcscpy(email.TEmail, L"a@example.cn");
    email.bActivation = 1;
    tagVLALayerEmailArray emails {1, &email};
    std::list<tagEmailInfoNode*> emailList;
    EXPECT_EQ(LayerEmailArrayToList(&emails, &emailList), 1);
    ASSERT_EQ(emailList.size(), 1u);
    EXPECT_EQ(emailList.front()->strEmail, L"a@example.cn");
    // The activation flag was set to 1 above, yet lValue is 0: the flag is not carried over into
    // that field.
    EXPECT_EQ(emailList.front()->lValue, 0);
    FreeInfoNodeList(&emailList);

    tagVLALayerOutPhone out {};
    out.eType = tagEVLALayerOutPhoneType(2);
    out.llMainKeyId = 9;
    std::wcscpy(out.TPhoneNumber, L"075526000000");
    std::wcscpy(out.TDisplyNumber, L"0755-26000000");
    out.bBind = 1;
    tagVLALayerOutPhoneArray outs {1, &out};
    std::list<tagOutPhoneInfoNode*> outList;
    EXPECT_EQ(LayerOutPhoneArrayToList(&outs, &outList), 1);
    ASSERT_EQ(outList.size(), 1u);
    EXPECT_STREQ(outList.front()->TShowNumber, L"0755-26000000");
    EXPECT_EQ(outList.front()->nBind, 1);
    // The two outgoing conversions differ in the display text. The list version copies
    // TDisplyNumber into TShowNumber, while the single-record version leaves TShowNumber as the
    // caller had it, which the preset "kept" proves.
    tagOutPhoneInfoNode single {};
    std::wcscpy(single.TShowNumber, L"kept");
    EXPECT_EQ(LayerOutPhoneToOutPhoneInfo(&out, &single), 1);
    EXPECT_STREQ(single.TShowNumber, L"kept");
    FreePointerList(&outList);
}

TEST(AccountConversions, TheFullTextCarriesAnExtensionOnlyWhenThereIsOne)
{
    // The full text is country code, area code and number joined without separators, with the area
    // code's leading zero kept: 86, 0755 and 26000000 give 86075526000000. An extension follows
    // after a comma, and an empty one adds no comma.
    struct Case {
        const wchar_t* extension;
        std::wstring full;
    } cases[] = {{L"", L"86075526000000"}, {L"801", L"86075526000000,801"}};
    for (const Case& c : cases) {
        tagVLALayerPhoneNode node {};
        std::wcscpy(node.TCountryCode, L"86");
        std::wcscpy(node.TAreaCode, L"0755");
        std::wcscpy(node.TPhoneNumber, L"26000000");
        std::wcscpy(node.TExtention, c.extension);
        tagPhoneInfoNode info;
        // Preset so that the check below can tell clearing from not touching: the conversion has
        // to empty the old number.
        info.strOldPhone = L"old";
        EXPECT_EQ(LayerPhoneNodeToPhoneInfo(&node, &info), 1);
        EXPECT_EQ(info.strPhoneFullDescription, c.full);
        EXPECT_EQ(info.strPhoneFullDescriptionWithoutFlag, c.full);
        EXPECT_TRUE(info.strOldPhone.empty());
    }
}

TEST(AccountConversions, OverLongTextsAreCutNeverWrittenPastTheArray)
{
    const std::wstring longNumber(100, L'7');
    std::list<tagPhoneInfoNode*> list = {Phone(longNumber, std::wstring(40, L'9'))};
    list.front()->strCountryCode = std::wstring(30, L'8');
    tagVLALayerPhoneNode item;
    // Fills the record with non-zero bytes, so a conversion that forgot the terminating null could
    // not pass by finding zeros already in place. The expected lengths are 63 of 100 digits for
    // the number and 15 of 40 and of 30 for extension and country code; the four characters of the
    // area code fit whole.
    std::memset(&item, 0xAB, sizeof(item));
    tagVLALayerPhoneArray array {1, &item};
    EXPECT_EQ(PhoneListToLayerPhoneArray(&list, &array), 1);
    EXPECT_EQ(std::wstring(item.TPhoneNumber), longNumber.substr(0, 63));
    EXPECT_EQ(std::wstring(item.TExtention), std::wstring(15, L'9'));
    EXPECT_EQ(std::wstring(item.TCountryCode), std::wstring(15, L'8'));
    EXPECT_EQ(std::wstring(item.TAreaCode), L"0755");
    FreePhoneInfoList(&list);

    // 200 characters are cut to 127, again in a record that was not zeroed beforehand.
    std::list<tagEmailInfoNode*> emails = {new tagEmailInfoNode {0, std::wstring(200, L'm'), 0}};
    tagVLALayerEmailNode email;
    std::memset(&email, 0xAB, sizeof(email));
    tagVLALayerEmailArray emailArray {1, &email};
    EXPECT_EQ(InfoListToLayerArray(&emails, &emailArray), 1);
    EXPECT_EQ(std::wstring(email.TEmail).size(), 127u);
    FreeInfoNodeList(&emails);

    std::list<tagOutPhoneInfoNode*> outs = {Out(1, L"")};
    // The parts alone make 2 + 4 + 63 = 69 characters, more than the 63 the shown number may hold,
    // so the formatting has to cut.
    std::wcsncpy(outs.front()->TCountryCode, L"86", 15);
    std::wcsncpy(outs.front()->TAreaCode, L"0755", 15);
    std::wcsncpy(outs.front()->TPhoneNumber, std::wstring(63, L'5').c_str(), 63);
    FormatPhoneListShowNumbers(&outs);
    EXPECT_LE(std::wcslen(outs.front()->TShowNumber), 63u);
    FreePointerList(&outs);
}

// ---- wait window -----------------------------------------------------------------------------------

// The owner's UI thread runs its wait window modally, as the pages do.
struct WaitRun {
    // Shared by the test and the window's thread. Key and time-out are set before the thread
    // starts; the thread fills in stops and then done, and the tests look at stops after waiting
    // for done. The record must outlive the thread, as the thread keeps a pointer to it.
    HWND key = nullptr;
    UINT timeoutMs = CWaitAnimateCtrl::kTimeoutMs;
    bool done = false;
    int stops = 0;
};
// AfxBeginThread builds the thread object from its runtime class and passes no arguments to it, so
// the record travels through this global.
WaitRun* g_run = nullptr;

class CWaitThread : public CWinThread {
    DECLARE_DYNCREATE(CWaitThread)
public:
    BOOL InitInstance() override
    {
        // Taken once into a local, because a later Start points the global at another record while
        // this thread is still running.
        WaitRun* run = g_run;
        // The spaces around the caption are deliberate: GetCaption is expected to return it
        // trimmed.
        CWaitAnimateCtrl wait(nullptr, run->key, L"  请等待  ", run->timeoutMs);
        m_pMainWnd = &wait;
        wait.DoModal();
        // The window is a local of this function, so the thread must not keep a pointer to it
        // beyond the modal loop.
        m_pMainWnd = nullptr;
        run->stops = wait.GetStopCount();
        EXPECT_EQ(wait.GetCaption(), L"请等待");
        run->done = true;
        // DoModal has already run the message loop. FALSE ends the thread instead of entering
        // CWinThread::Run.
        return FALSE;
    }
};
IMPLEMENT_DYNCREATE(CWaitThread, CWinThread)

void Start(WaitRun& run)
{
    // Counting first lets a second window of the same key be awaited too: the wait ends when the
    // count goes from 1 to 2. The check of done covers a window that has already come and gone.
    const int before = WaitAnimateCount(run.key);
    g_run = &run;
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CWaitThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->ResumeThread();
    kit::PumpUntil([&] { return WaitAnimateCount(run.key) > before || run.done; }, 2000);
}

// A made-up handle value; the registry uses it as a key.
const HWND kKey = reinterpret_cast<HWND>(uintptr_t(0x4242));

TEST(WaitWindow, ClosesItselfAfterItsTimeOut)
{
    WaitRun run {kKey, 300};
    Start(run);
    EXPECT_EQ(WaitAnimateCount(kKey), 1);
    EXPECT_TRUE(kit::PumpUntil([&] { return run.done; }, 3000));
    EXPECT_EQ(run.stops, 1);
    EXPECT_EQ(WaitAnimateCount(kKey), 0);
}

TEST(WaitWindow, TheAnswerAndTheTimeOutStopItOnce)
{
    WaitRun run {kKey, 150};
    Start(run);
    // Two requests for the same window, with a 150 ms time-out running as well, must add up to a
    // single stop.
    CloseWaitAnimate(kKey);
    CloseWaitAnimate(kKey);
    EXPECT_TRUE(kit::PumpUntil([&] { return run.done; }, 2000));
    kit::PumpMessages(300);
    EXPECT_EQ(run.stops, 1);
    // A key without a window: nothing happens.
    CloseWaitAnimate(reinterpret_cast<HWND>(uintptr_t(0x999)));
}

TEST(WaitWindow, ASecondWindowOfTheSameKeyClosesWithTheFirst)
{
    WaitRun first {kKey};
    Start(first);
    // One key can hold several windows: the count reaches 2, and a single CloseWaitAnimate ends
    // both threads' modal loops.
    WaitRun second {kKey};
    Start(second);
    EXPECT_EQ(WaitAnimateCount(kKey), 2);
    CloseWaitAnimate(kKey);
    EXPECT_TRUE(kit::PumpUntil([&] { return first.done && second.done; }, 2000));
    EXPECT_EQ(WaitAnimateCount(kKey), 0);
}

} // namespace
