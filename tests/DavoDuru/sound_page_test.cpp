// The sound page on its own, over the database server's sound table: what it shows of the
// stored scheme (and of a fresh table), switching rows and all sounds off, listening,
// choosing another file, and what its apply stores in the database and in the player.
#include "SoundPage.h"

#include "DataBase_records.h"
#include "ClientConfig.h"
#include "ShellHooks.h"
#include "Sound.h"
#include "TraySoundResource.h"
#include "VLServiceLayer.h"
#include "desktop_recorders.h"
#include "shell_test_util.h"

#include "mfc/commdlg.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace traytest;

namespace {

const std::wstring kOn = L"开启", kOff = L"关闭";

// The settings window as far as a page is concerned: it hosts the page and hears of changes.
class PageOwner : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"设置", WS_POPUP | WS_VISIBLE, 0, 0, 400, 260, nullptr, nullptr)
            != FALSE;
    }
    int changes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETUPPAGE_CHANGED && wParam == 0 && lParam == 0)
            ++changes;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct StoredItem {
    tagEVLSoundTipType type;
    BYTE enable;
    BYTE systemEnable;
    std::wstring path;
};

class SoundPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVLServiceLayer::SetInstance(&layer);
        config.SetProgramFolder(vl::FromPath(home));
        config.SetDataBaseSource([this] { return layer.GetDataBase(); });
        config.SetDefaults();
        ShellHooks hooks = Shell();
        hooks.sound = CSound::Player();
        previous = SetShellHooks(hooks);
        CSound::GetInstance()->Reset();
        ASSERT_TRUE(layer.GetDataBase());
        ASSERT_EQ(layer.GetDataBase()->Sound_Reset(), S_OK);
        ASSERT_TRUE(owner.Make());
        page = std::make_unique<CSetupSetSoundPage>();
        std::filesystem::create_directories(home / "sound");
        for (const char* name : {"smsg.wav", "rcall.wav", "system.wav", "other.wav"})
            WriteWav((home / "sound" / name).string());
    }
    void TearDown() override
    {
        if (page->GetSafeHwnd())
            page->DestroyWindow();
        owner.DestroyWindow();
        kit::PumpMessages(20);
        vl::mfc::SetCommonDialogScript(nullptr);
        SetShellHooks(previous);
        CSound::GetInstance()->Reset();
        config.SetDataBaseSource({});
        config.SetProgramFolder(L"");
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
    }

    void Store(const std::vector<StoredItem>& items)
    {
        std::vector<tagVLSoundTipItem> records(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            records[i] = {items[i].type, items[i].enable, items[i].systemEnable,
                const_cast<wchar_t*>(items[i].path.c_str())};
        tagVLSoundItemArray array {USHORT(records.size()), records.data()};
        ASSERT_EQ(layer.GetDataBase()->Sound_Reset(), S_OK);
        ASSERT_EQ(layer.GetDataBase()->Sound_AddArray(&array), S_OK);
    }
    std::vector<StoredItem> Stored()
    {
        tagVLSoundTip scheme {};
        EXPECT_EQ(layer.GetDataBase()->Sound_GetAll(&scheme), S_OK);
        std::vector<StoredItem> items;
        for (USHORT i = 0; i < scheme.Array.uSize; ++i) {
            const tagVLSoundTipItem& it = scheme.Array.pArray[i];
            items.push_back({it.eType, it.bIEnable, it.bSystemEnable, it.pstrFilePath ? it.pstrFilePath : L""});
        }
        vldb::FreeSoundTip(&scheme);
        return items;
    }
    void Open()
    {
        ASSERT_TRUE(page->Create(CSetupSetSoundPage::IDD, &owner));
        page->SetOwnerWnd(owner.GetSafeHwnd());
        page->ShowWindow(SW_SHOW);
        kit::PumpMessages(30);
    }
    std::wstring Sound(const char* name) { return vl::FromPath(home / "sound" / name); }
    CWnd* Button(int row, int column) { return page->GetList().GetDlgItem(int(CSetupSetSoundPage::CommandOf(row, column))); }
    std::wstring Caption(CWnd* wnd)
    {
        CString text;
        wnd->GetWindowText(text);
        return text.GetString();
    }
    void ClickButton(int row, int column)
    {
        CWnd* button = Button(row, column);
        ASSERT_NE(button, nullptr);
        CRect r;
        button->GetClientRect(&r);
        kit::Click(button->GetSafeHwnd(), r.Width() / 2, r.Height() / 2);
        kit::PumpMessages(20);
    }
    void ClickAllOff()
    {
        CRect r;
        page->GetAllOffBox().GetClientRect(&r);
        kit::Click(page->GetAllOffBox().GetSafeHwnd(), 6, r.Height() / 2);
        kit::PumpMessages(20);
    }

    std::filesystem::path home = shelltest::NewFolder("soundpage");
    CVLServiceLayer layer;
    CClientConfig& config = CClientConfig::Instance();
    ShellHooks previous;
    SoundRecorder sound;
    PageOwner owner;
    // Made once the configuration knows the sound folder, as the settings window makes it.
    std::unique_ptr<CSetupSetSoundPage> page;
};

TEST_F(SoundPageTest, AFreshTableGetsTheDefaultsAndThePageShowsThem)
{
    Open();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    const std::wstring files[] = {Sound("smsg.wav"), Sound("rcall.wav"), Sound("system.wav")};
    const wchar_t* names[] = {L"短消息", L"来电", L"系统消息"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(stored[size_t(row)].path, files[row]);
        EXPECT_EQ(stored[size_t(row)].enable, 1);
        EXPECT_EQ(page->GetList().GetItemText(row, 0), CString(names[row]));
        EXPECT_EQ(page->GetList().GetItemText(row, 3), CString(files[row].c_str()));
        EXPECT_EQ(page->GetRowPath(row), CString(files[row].c_str()));
        EXPECT_EQ(Caption(Button(row, 2)), kOn);
        EXPECT_TRUE(Button(row, 2)->IsWindowEnabled());
        ASSERT_NE(Button(row, 1), nullptr);
        ASSERT_NE(Button(row, 3), nullptr);
    }
    EXPECT_EQ(page->GetAllOffBox().GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(page->GetSoundFolderPath(), vl::FromPath(home) + L"/sound/");
    EXPECT_EQ(page->IsModified(), 0);
    EXPECT_EQ(page->GetList().GetColumnWidth(3), 167);
}

TEST_F(SoundPageTest, ThePageShowsTheStoredSchemeByPosition)
{
    // All off; the call switched off; the short message without a file of its own.
    Store({{eVLSoundTipType_SMessage, 1, 0, L""}, {eVLSoundTipType_Call, 0, 0, Sound("other.wav")},
        {eVLSoundTipType_System, 1, 0, Sound("system.wav")}});
    Open();
    EXPECT_EQ(page->GetAllOffBox().GetCheck(), BST_CHECKED);
    EXPECT_EQ(page->IsAllOff(), 1);
    const struct {
        std::wstring caption, shown, path;
    } rows[] = {{kOn, L"", Sound("smsg.wav")}, {kOff, Sound("other.wav"), Sound("other.wav")},
        {kOn, Sound("system.wav"), Sound("system.wav")}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Caption(Button(row, 2)), rows[row].caption);
        EXPECT_FALSE(Button(row, 2)->IsWindowEnabled());
        EXPECT_EQ(page->GetList().GetItemText(row, 3), CString(rows[row].shown.c_str()));
        EXPECT_EQ(page->GetRowPath(row), CString(rows[row].path.c_str()));
    }
}

TEST_F(SoundPageTest, AllOffAndApplyStoreEveryItemWithoutTheSystemSwitch)
{
    Open();
    ClickAllOff();
    EXPECT_EQ(page->IsAllOff(), 1);
    EXPECT_EQ(page->IsModified(), 1);
    EXPECT_EQ(owner.changes, 1);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(Button(row, 2)->IsWindowEnabled());

    page->ApplySettings();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& item : stored) {
        EXPECT_EQ(item.systemEnable, 0);
        EXPECT_EQ(item.enable, 1);
    }
    EXPECT_EQ(CSound::GetInstance()->GetMasterEnable(), 0);
    // Listening now plays nothing: the player's switch decides.
    ClickButton(2, 1);
    EXPECT_TRUE(sound.Played().empty());

    // Unchecked again: the rows can be switched again.
    ClickAllOff();
    EXPECT_EQ(page->IsAllOff(), 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(Button(row, 2)->IsWindowEnabled());
}

TEST_F(SoundPageTest, RowOneOffAndApplyStoresTheCallItemOff)
{
    Open();
    ClickButton(1, 2);
    EXPECT_EQ(Caption(Button(1, 2)), kOff);
    EXPECT_EQ(page->IsRowEnabled(1), 0);
    EXPECT_EQ(page->IsModified(), 1);
    EXPECT_EQ(owner.changes, 1);

    page->ApplySettings();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    const struct {
        tagEVLSoundTipType type;
        BYTE enable;
    } expected[] = {{eVLSoundTipType_SMessage, 1}, {eVLSoundTipType_Call, 0}, {eVLSoundTipType_System, 1}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].type, expected[i].type);
        EXPECT_EQ(stored[i].enable, expected[i].enable);
        EXPECT_EQ(stored[i].systemEnable, 1);
    }
    // The player has the scheme back from the database; a short message still sounds.
    const auto sounds = CSound::GetInstance()->GetSounds();
    ASSERT_EQ(sounds.size(), 3u);
    for (const auto& s : sounds)
        EXPECT_EQ(s.bEnable, s.strKey == L"SOUND_CALL" ? 0 : 1) << vl::WideToUtf8(s.strKey);
    EXPECT_TRUE(CSound::GetInstance()->PlaySound(L"SOUND_SMSG", CSound::kPlayFlags));
    EXPECT_FALSE(CSound::GetInstance()->PlaySound(L"SOUND_CALL", CSound::kPlayFlags));

    // Clicked again, the row is on again.
    ClickButton(1, 2);
    EXPECT_EQ(Caption(Button(1, 2)), kOn);
    EXPECT_EQ(page->IsRowEnabled(1), 1);
}

TEST_F(SoundPageTest, ListeningPlaysTheRowsFileAndChangesNothing)
{
    Open();
    const std::string files[] = {"smsg.wav", "rcall.wav", "system.wav"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        sound.Clear();
        ClickButton(row, 1);
        EXPECT_EQ(sound.Paths(), std::vector<std::string> {(home / "sound" / files[row]).string()});
    }
    EXPECT_EQ(page->IsModified(), 0);
    EXPECT_EQ(owner.changes, 0);
}

TEST_F(SoundPageTest, BrowsingReplacesTheRowsFileAndMarksThePageEvenWhenCancelled)
{
    Open();
    std::vector<vl::mfc::FileQuestion> asked;
    std::optional<vl::mfc::FileAnswer> answer;
    vl::mfc::CommonDialogScript script;
    script.file = [&](const vl::mfc::FileQuestion& q) {
        asked.push_back(q);
        return answer;
    };
    vl::mfc::SetCommonDialogScript(&script);

    answer = vl::mfc::FileAnswer {{Sound("other.wav")}, 0};
    ClickButton(2, 3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[0].initialName, Sound("system.wav"));
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].first, L"音频文件 (*.wav)");
    EXPECT_EQ(asked[0].filters[0].second, L"*.wav");
    EXPECT_EQ(asked[0].flags & 0x1004u, 0x1004u);
    EXPECT_EQ(page->GetRowPath(2), CString(Sound("other.wav").c_str()));
    EXPECT_EQ(page->GetList().GetItemText(2, 3), CString(Sound("other.wav").c_str()));
    EXPECT_EQ(owner.changes, 1);

    answer.reset(); // cancelled
    ClickButton(0, 3);
    EXPECT_EQ(page->GetRowPath(0), CString(Sound("smsg.wav").c_str()));
    EXPECT_EQ(owner.changes, 2);
    EXPECT_EQ(page->IsModified(), 1);

    page->ApplySettings();
    EXPECT_EQ(Stored()[2].path, Sound("other.wav"));
}

TEST_F(SoundPageTest, EnterEscapeAndSpaceAreKeptFromThePagesControls)
{
    Open();
    CCheckBoxEx& box = page->GetAllOffBox();
    box.SetFocus();
    // Enter and Escape neither end nor change the page.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        kit::KeyPress(box.GetSafeHwnd(), key);
        kit::PumpMessages(20);
        EXPECT_TRUE(page->GetSafeHwnd() && page->IsWindowVisible());
        EXPECT_EQ(box.GetCheck(), BST_UNCHECKED);
    }
    // Space going down does not press the box.
    kit::KeyDown(box.GetSafeHwnd(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    kit::PumpMessages(20);
    EXPECT_FALSE(box.IsPressed());
    EXPECT_EQ(page->IsModified(), 0);
    EXPECT_EQ(owner.changes, 0);
}

} // namespace
