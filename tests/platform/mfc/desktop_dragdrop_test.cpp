// OLE drag and drop: the layer's drag loop between and within the client's windows, and
// drops from other programs, with synthetic pointer input.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include "mfc_test_util.h"

#include <cstring>
#include <functional>

namespace {

using vl::mfc::test::MouseMove;
using vl::mfc::test::MouseUp;

struct Seen {
    std::string what;  // "enter", "over", "leave", "drop"
    HWND hwnd;
    CPoint at;
};

class RecordingTarget : public COleDropTarget {
public:
    DROPEFFECT answer = DROPEFFECT_COPY;
    std::vector<Seen> seen;
    std::wstring wide;
    std::string gbk;
    std::vector<uint8_t> record;
    std::vector<std::wstring> files;
    bool recordOffered = false;
    UINT recordFormat = 0;

    DROPEFFECT OnDragEnter(CWnd* w, COleDataObject*, DWORD keys, CPoint p) override
    {
        EXPECT_TRUE(keys & MK_LBUTTON);
        seen.push_back({"enter", w->m_hWnd, p});
        return answer;
    }
    DROPEFFECT OnDragOver(CWnd* w, COleDataObject*, DWORD, CPoint p) override
    {
        seen.push_back({"over", w->m_hWnd, p});
        return answer;
    }
    void OnDragLeave(CWnd* w) override { seen.push_back({"leave", w->m_hWnd, {}}); }
    BOOL OnDrop(CWnd* w, COleDataObject* data, DROPEFFECT, CPoint p) override
    {
        seen.push_back({"drop", w->m_hWnd, p});
        if (HGLOBAL h = data->GetGlobalData(CF_UNICODETEXT)) {
            wide = static_cast<const wchar_t*>(GlobalLock(h));
            GlobalUnlock(h);
            GlobalFree(h);
        }
        if (HGLOBAL h = data->GetGlobalData(CF_TEXT)) {
            gbk = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
            GlobalFree(h);
        }
        recordOffered = data->IsDataAvailable(CLIPFORMAT(recordFormat));
        if (HGLOBAL h = data->GetGlobalData(CLIPFORMAT(recordFormat))) {
            auto* p8 = static_cast<const uint8_t*>(GlobalLock(h));
            record.assign(p8, p8 + GlobalSize(h));
            GlobalUnlock(h);
            GlobalFree(h);
        }
        if (HGLOBAL h = data->GetGlobalData(CF_HDROP)) {
            wchar_t name[MAX_PATH];
            for (UINT i = 0; i < DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0); ++i) {
                DragQueryFileW(h, i, name, MAX_PATH);
                files.push_back(name);
            }
            DragFinish(h);
        }
        return TRUE;
    }

    std::string Story() const
    {
        std::string s;
        for (const auto& e : seen)
            s += (s.empty() ? "" : " ") + e.what;
        return s;
    }
};

HGLOBAL Block(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

// Pointer steps run one after another once the drag loop waits.
void Script(std::vector<std::function<void()>> steps)
{
    int delay = 10;
    for (auto& s : steps) {
        QTimer::singleShot(delay, s);
        delay += 10;
    }
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = mfctest::TopLevel(20, 20, 200, 150);
        target = mfctest::TopLevel(300, 20, 200, 150);
        child = mfctest::Child(target, 5, 50, 50, 80, 60);
        refusing = mfctest::TopLevel(20, 300, 200, 150);
        vl::mfc::test::PumpMessages(50);
        recordFormat = RegisterClipboardFormatW(L"2BA3C38D-1040-4a80-A802-AE7A5D099778");
        onTarget.recordFormat = recordFormat;
        onSource.recordFormat = recordFormat;
        ASSERT_TRUE(onTarget.Register(CWnd::FromHandle(target)));
        ASSERT_TRUE(onSource.Register(CWnd::FromHandle(source)));
        onRefusing.answer = DROPEFFECT_NONE;
        ASSERT_TRUE(onRefusing.Register(CWnd::FromHandle(refusing)));
        FillSource();
    }
    void TearDown() override
    {
        onTarget.Revoke();
        onSource.Revoke();
        onRefusing.Revoke();
        DestroyWindow(source);
        DestroyWindow(target);
        DestroyWindow(refusing);
    }

    void FillSource()
    {
        const std::wstring text = L"张三 13800138000";
        data.CacheGlobalData(CF_UNICODETEXT, Block(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
        // A record of the program's own, with what would be a pointer in it.
        uint8_t record[144] = {};
        void* self = this;
        std::memcpy(record + 8, &self, sizeof self);
        record[0] = 0x5A;
        data.CacheGlobalData(CLIPFORMAT(recordFormat), Block(record, sizeof record));
        expectedRecord.assign(record, record + sizeof record);
    }

    HWND source = nullptr, target = nullptr, child = nullptr, refusing = nullptr;
    UINT recordFormat = 0;
    RecordingTarget onTarget, onSource, onRefusing;
    COleDataSource data;
    std::vector<uint8_t> expectedRecord;
};

TEST_F(DragDropTest, TextAndARecordGoToAnotherWindow)
{
    Script({[&] { MouseMove(source, 150, 100); },  // still over the source: its own target
            [&] { MouseMove(target, 60, 60); },    // over the target's child: the target takes it
            [&] { MouseMove(target, 70, 65); },
            [&] { MouseUp(target, 70, 65); }});
    EXPECT_EQ(data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_COPY);
    EXPECT_EQ(onSource.Story(), "enter leave");
    EXPECT_EQ(onTarget.Story(), "enter over drop");
    ASSERT_EQ(onTarget.seen.size(), 3u);
    EXPECT_EQ(onTarget.seen[0].hwnd, target);
    EXPECT_EQ(onTarget.seen[2].at, CPoint(70, 65));  // the target's client coordinates
    EXPECT_EQ(onTarget.wide, L"张三 13800138000");
    EXPECT_EQ(onTarget.gbk, "\xD5\xC5\xC8\xFD 13800138000");
    EXPECT_TRUE(onTarget.recordOffered);
    EXPECT_EQ(onTarget.record, expectedRecord);  // in this process: the same bytes
}

TEST_F(DragDropTest, WithinOneWindow)
{
    Script({[&] { MouseMove(source, 30, 30); }, [&] { MouseUp(source, 120, 90); }});
    EXPECT_EQ(data.DoDragDrop(), DROPEFFECT_COPY);
    EXPECT_EQ(onSource.Story(), "enter drop");
    EXPECT_EQ(onSource.seen.back().at, CPoint(120, 90));
}

TEST_F(DragDropTest, RefusedCancelledOrUnallowedDropsTakeNothing)
{
    struct Case {
        const char* name;
        HWND over;
        DWORD allowed;
        bool escape;
        const char* targetStory;
        const char* refusingStory;
    };
    const Case cases[] = {
        {"a target that refuses", refusing, DROPEFFECT_COPY, false, "", "enter leave"},
        {"Escape", target, DROPEFFECT_COPY, true, "enter leave", ""},
        {"only a move allowed, the target copies", target, DROPEFFECT_MOVE, false, "enter leave", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onTarget.seen.clear();
        onRefusing.seen.clear();
        std::vector<std::function<void()>> steps = {[&] { MouseMove(c.over, 40, 40); }};
        if (c.escape)
            steps.push_back([&] { vl::mfc::test::KeyPress(c.over, Qt::Key_Escape); });
        else
            steps.push_back([&] { MouseUp(c.over, 40, 40); });
        Script(steps);
        EXPECT_EQ(data.DoDragDrop(c.allowed), DROPEFFECT_NONE);
        EXPECT_EQ(onTarget.Story(), c.targetStory);
        EXPECT_EQ(onRefusing.Story(), c.refusingStory);
        EXPECT_TRUE(onTarget.wide.empty());
    }
}

// A UI thread whose whole life is one drag.
class CDragThread : public CWinThread {
public:
    COleDataSource* data = nullptr;
    DROPEFFECT result = DROPEFFECT_LINK;
    BOOL InitInstance() override
    {
        result = data->DoDragDrop(DROPEFFECT_COPY);
        return FALSE;
    }
};

TEST_F(DragDropTest, AUiThreadsDragWakesFromInputNotFromAPoll)
{
    auto* t = new CDragThread();
    t->data = &data;
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    vl::mfc::test::PumpMessages(20);
    MouseMove(target, 60, 60);
    // The button is held still: a check every 2 ms would wake the loop some 150 times.
    {
        mfctest::WakeCounter counter;
        vl::mfc::test::PumpMessages(300);
        EXPECT_LT(counter.wakes, 20);
    }
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 0), DWORD(WAIT_TIMEOUT));
    MouseUp(target, 70, 65);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(t->result, DROPEFFECT_COPY);
    EXPECT_EQ(onTarget.Story(), "enter drop");
    delete t;
}

TEST_F(DragDropTest, FileListsFromAnotherProgramArriveAsDropFiles)
{
    QWindow* host = vl::mfc::test::HostWindow(target);
    ASSERT_NE(host, nullptr);
    QMimeData outside;
    outside.setUrls({QUrl::fromLocalFile("/home/user/联系人.csv"), QUrl::fromLocalFile("/tmp/b.txt")});
    // Another program's registered format is never read: its contents mean nothing here.
    outside.setData("application/x-velmor-format;name=2BA3C38D-1040-4a80-A802-AE7A5D099778", QByteArray(144, 'x'));
    QWidget* widget = QWidget::find(host->winId());
    ASSERT_NE(widget, nullptr);
    QDragEnterEvent enter(QPoint(60, 70), Qt::CopyAction, &outside, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(60, 70), Qt::CopyAction, &outside, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(onTarget.Story(), "enter drop");
    EXPECT_EQ(onTarget.files, (std::vector<std::wstring> {L"/home/user/联系人.csv", L"/tmp/b.txt"}));
    EXPECT_FALSE(onTarget.recordOffered);
    EXPECT_TRUE(onTarget.record.empty());
}

} // namespace
