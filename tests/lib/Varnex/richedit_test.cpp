// The skin library's rich edits: emoticon codes and pictures with their image records, the
// text that is sent back out of the input (object positions against the window text's
// "\r\n"), the send keys, the text limit, the conversation's and memo's lines and formats,
// the context menus and the frame.
#include "MemdumRichEdit.h"
#include "SendEdit.h"
#include "ShowEidt.h"
#include "emotion_folder.h"
#include "skin_fake.h"

#include "mfc/commdlg.h"
#include "mfc/menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vxtest;

namespace {

constexpr int kId = 301;
constexpr UINT kSendMsg = WM_USER + 700;
constexpr wchar_t kObj = 0xFFFC;  // an embedded picture in the window text

std::wstring Text(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return std::wstring(static_cast<LPCWSTR>(s));
}

std::vector<REOBJECT> Objects(CRichEditCtrl& edit)
{
    std::vector<REOBJECT> out;
    IRichEditOle* ole = edit.GetIRichEditOle();
    if (!ole)
        return out;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
        REOBJECT o;
        if (SUCCEEDED(ole->GetObject(i, &o, REO_GETOBJ_NO_INTERFACES)))
            out.push_back(o);
    }
    ole->Release();
    return out;
}

CHARFORMAT2 FormatAt(CRichEditCtrl& edit, long from, long to)
{
    edit.SetSel(from, to);
    CHARFORMAT2 cf;
    edit.GetSelectionCharFormat(cf);
    return cf;
}

PARAFORMAT2 ParaAt(CRichEditCtrl& edit, long at)
{
    edit.SetSel(at, at);
    PARAFORMAT2 pf;
    edit.GetParaFormat(pf);
    return pf;
}

class RichEdits : public ::testing::Test {
protected:
    Spy spy{520, 420, {WM_COMMAND, kSendMsg}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    EmotionFolder pics;

    template <class Edit>
    void Make(Edit& edit, DWORD extraStyle = 0)
    {
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | extraStyle,
                                CRect(10, 10, 410, 250), parent.get(), kId));
        edit.SetBmpEmotionFileFolderPath(pics.Path().c_str());
        edit.SetSysTipInfoGifImage(pics.sysTip.c_str());
    }
};

// --- emoticon codes and picture records ----------------------------------------------------------------

TEST_F(RichEdits, FindEmotionMatchesCodesFromTheirSecondCharacter)
{
    CSendEdit edit;
    const struct {
        const char* rule;
        const wchar_t* text;
        int index;
    } cases[] = {
        {"a code followed by text", L"/:-Zhello", 8},
        {"a code alone", L"/<11>", 49},
        {"a code cut short", L"/:", -1},
        {"the first character is not compared", L"x:O", 0},
        {"no code", L"/hello", -1},
        {"empty text", L"", -1},
        {"the earlier of two codes wins", L"/:)", 14},
        {"a two-letter code", L"/<Y1>", 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit.FindEmotion(c.text), c.index) << c.rule;
    EXPECT_EQ(edit.FindEmotion(nullptr), -1);
    for (int i = 0; i < kEmotionCodeCount; ++i) {
        EXPECT_EQ(CRichEditCtrlEx::EmotionArrow[i][0], L'/') << i;
        // Every code finds itself unless an earlier one is its prefix.
        EXPECT_LE(edit.FindEmotion(CRichEditCtrlEx::EmotionArrow[i]), i) << i;
    }
    EXPECT_EQ(std::wstring(CRichEditCtrlEx::EmotionArrow[13]), L"/:D");
    EXPECT_EQ(std::wstring(CRichEditCtrlEx::EmotionArrow[5]), L"/:(");
}

TEST_F(RichEdits, FilePathsAndExtensions)
{
    CSendEdit edit;
    edit.SetBmpEmotionFileFolderPath(L"/data/bmp");
    edit.SetGifEmotionFileFolderPath(L"/data/gif");
    EXPECT_EQ(std::wstring(edit.GetBmpFilePath(7, L"ignored.png")), L"/data/bmp/7.gif");
    EXPECT_EQ(std::wstring(edit.GetGifFilePath(7, nullptr)), L"/data/gif/7.gif");
    EXPECT_EQ(std::wstring(edit.GetBmpFilePath(-1, L"a.png")), L"/data/bmp/a.png");
    EXPECT_EQ(std::wstring(edit.GetBmpFilePath(-1, L"")), L"");
    EXPECT_EQ(std::wstring(edit.GetGifFilePath(-1, nullptr)), L"");
    const struct {
        eQWIMAGETYPE type;
        const wchar_t* ext;
    } exts[] = {{eQWImageType_Bmp, L".bmp"}, {eQWImageType_Jpg, L".jpg"}, {eQWImageType_Png, L".png"},
                {eQWImageType_Gif, L".gif"}, {eQWImageType_Dib, L".dib"}, {eQWImageType_Emotion, L".bmp"},
                {eQWIMAGETYPE(0), L".bmp"}};
    for (const auto& e : exts)
        EXPECT_EQ(std::wstring(CRichEditCtrlEx::GetInsertImageFileNameExt(e.type)), e.ext) << int(e.type);
}

TEST_F(RichEdits, AnEmoticonByIndexIsTheFolderGifRecordedAsBmp)
{
    CSendEdit edit;
    Make(edit);
    edit.InsertText(L"ab");
    const int at = edit.InsertEmotion(13, -1, eQWImageType_Emotion, 13);
    EXPECT_EQ(at, 3);  // the text length after the picture
    ASSERT_EQ(edit.GetInsertImageCount(), 1u);
    INSERTIMGINFO* info = edit.FindInsertItemNodeByIndex(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::wstring(info->pszName), L"13.bmp");
    EXPECT_EQ(std::wstring(info->pszPath), pics.Path() + L"/13.gif");
    EXPECT_EQ(info->eType, eQWImageType_Emotion);
    EXPECT_EQ(info->dwUserData, 13u);
    EXPECT_EQ(info->nPosition, 3);
    EXPECT_EQ(edit.FindInsertImageTypeByInsertIndex(0), eQWImageType_Emotion);
    EXPECT_EQ(edit.FindInsertImageTypeByInsertIndex(9), eQWIMAGETYPE(0));
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj);
    auto objects = Objects(edit);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].cp, 2);
    EXPECT_EQ(objects[0].dwUser, 0u);  // the record's id
    EXPECT_EQ(edit.GetNextImageId(), 1u);

    edit.CleanEditContent();
    EXPECT_EQ(edit.GetInsertImageCount(), 0u);
    EXPECT_EQ(edit.GetNextImageId(), 0u);
    EXPECT_EQ(Text(edit), L"");
    EXPECT_TRUE(Objects(edit).empty());
    INSERTIMGINFO* next = edit.MakeInsertInfoStru();
    EXPECT_EQ(next->nId, 0u);
    CRichEditCtrlEx::FreeInsertImageInfoNode(next);
}

TEST_F(RichEdits, AFailedInsertLeavesNoRecord)
{
    CSendEdit edit;
    Make(edit);
    const size_t gdi = LiveGdiObjects();
    const struct {
        const char* rule;
        std::function<int()> insert;
    } cases[] = {
        {"emoticon index without its file", [&] { return edit.InsertEmotion(60, -1, eQWImageType_Emotion, 60); }},
        {"emoticon index -1", [&] { return edit.InsertEmotion(-1, -1, eQWImageType_Emotion, 0); }},
        {"emoticon file that is no picture",
         [&] { return edit.InsertEmotion(L"x", pics.notAPicture.c_str(), 0, -1, eQWImageType_Emotion, 0); }},
        {"emoticon path null", [&] { return edit.InsertEmotion(L"x", nullptr, 0, -1, eQWImageType_Emotion, 0); }},
        {"picture file missing",
         [&] { return edit.InsertBitmap(L"x", (pics.Path() + L"/none.bmp").c_str(), -1, eQWImageType_Bmp, 0); }},
        {"picture file that is no picture",
         [&] { return edit.InsertBitmap(L"x", pics.notAPicture.c_str(), -1, eQWImageType_Bmp, 0); }},
        {"picture name null", [&] { return edit.InsertBitmap(nullptr, pics.bmp.c_str(), -1, eQWImageType_Bmp, 0); }},
        {"no bitmap",
         [&] {
             // The record stays the caller's.
             INSERTIMGINFO* info = edit.MakeInsertInfoStru();
             const int result = edit.InsertBitmapEx(nullptr, info);
             CRichEditCtrlEx::FreeInsertImageInfoNode(info);
             return result;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.insert(), -1) << c.rule;
        EXPECT_EQ(edit.GetInsertImageCount(), 0u) << c.rule;
        EXPECT_EQ(Text(edit), L"") << c.rule;
    }
    // A bitmap handed over is freed even when there is no record to insert it with.
    EXPECT_EQ(edit.InsertBitmapEx(::CreateBitmap(4, 4, 1, 32, nullptr), nullptr), -1);
    EXPECT_EQ(LiveGdiObjects(), gdi);
}

TEST_F(RichEdits, PicturePositions)
{
    CSendEdit edit;
    Make(edit);
    // Position 0 does not mean the start: the picture goes to the selection.
    edit.InsertText(L"abcd");
    edit.SetSel(2, 2);
    EXPECT_EQ(edit.InsertBitmap(L"p.bmp", pics.bmp.c_str(), 0, eQWImageType_Bmp, 5), 5);
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj + L"cd");
    // A position above 0 is where the picture goes, and what comes back.
    EXPECT_EQ(edit.InsertBitmap(L"q.bmp", pics.bmp.c_str(), 1, eQWImageType_Bmp, 0), 1);
    EXPECT_EQ(Text(edit), std::wstring(L"a") + kObj + L"b" + kObj + L"cd");
    // Replacing characters at a position with a picture.
    edit.CleanEditContent();
    edit.InsertText(L"abcdef");
    EXPECT_EQ(edit.ReplaceFixPositionWithBitmap(L"r.bmp", pics.bmp.c_str(), 2, 2, eQWImageType_Bmp, 0), 2);
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj + L"ef");
    ASSERT_EQ(edit.GetInsertImageCount(), 1u);
    EXPECT_EQ(edit.FindInsertItemNodeByIndex(0)->nPosition, 2);
}

// --- the text that is sent -----------------------------------------------------------------------------

TEST_F(RichEdits, SendTextTurnsEmoticonsBackIntoCodes)
{
    struct Piece {
        const wchar_t* text;  // inserted as text, or null for emoticon `emotion`
        int emotion;
    };
    const struct {
        const char* rule;
        std::vector<Piece> pieces;
        int count;
        std::wstring sent;
    } cases[] = {
        {"plain text", {{L"hello", 0}}, 50, L"hello"},
        {"emoticon within the count", {{L"ab", 0}, {nullptr, 13}, {L"!", 0}}, 13, L"ab/:D!"},
        {"a larger count changes nothing", {{L"ab", 0}, {nullptr, 13}, {L"!", 0}}, 50, L"ab/:D!"},
        {"the count limits the index", {{L"ab", 0}, {nullptr, 13}, {L"!", 0}}, 5, L"ab/:(!"},
        {"a count of 0 gives the first code", {{nullptr, 13}}, 0, L"/:O"},
        {"emoticons side by side", {{nullptr, 1}, {nullptr, 2}}, 50, L"/:-//:*"},
        {"line breaks before an object", {{L"one\r\ntwo\r\n", 0}, {nullptr, 13}, {L"x\r\ny", 0}, {nullptr, 14}, {L"z", 0}},
         50, L"one\r\ntwo\r\n/:Dx\r\ny/:)z"},
        {"an object first, a break last", {{nullptr, 0}, {L"\r\n", 0}}, 50, L"/:O\r\n"},
    };
    for (const auto& c : cases) {
        CSendEdit edit;
        Make(edit);
        edit.SetEmotionCount(c.count);
        for (const Piece& p : c.pieces) {
            if (p.text)
                edit.InsertText(p.text);
            else
                ASSERT_NE(edit.InsertEmotion(p.emotion, -1, eQWImageType_Emotion, DWORD(p.emotion)), -1) << c.rule;
        }
        CString sent;
        EXPECT_EQ(edit.GetSendText(sent), nullptr) << c.rule;
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(sent)), c.sent) << c.rule;
        edit.DestroyWindow();
    }
}

TEST_F(RichEdits, SendTextOfAPictureMessageIsThePictureName)
{
    CSendEdit edit;
    Make(edit);
    edit.SetEmotionCount(50);
    edit.InsertText(L"before\r\n");
    ASSERT_NE(edit.InsertEmotion(3, -1, eQWImageType_Emotion, 3), -1);
    ASSERT_NE(edit.InsertBitmap(L"holiday.jpg", pics.bmp.c_str(), -1, eQWImageType_Jpg, 0), -1);
    edit.InsertText(L"after");
    CString sent;
    INSERTIMGINFO* picture = edit.GetSendText(sent);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->eType, eQWImageType_Jpg);
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(sent)), L"holiday.jpg");
    // A GIF picture is neither an emoticon nor a picture message: it adds nothing.
    CSendEdit other;
    Make(other);
    other.InsertText(L"a");
    ASSERT_NE(other.InsertBitmap(L"tip.gif", pics.sysTip.c_str(), -1, eQWImageType_Gif, 0), -1);
    other.InsertText(L"b");
    EXPECT_EQ(other.GetSendText(sent), nullptr);
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(sent)), L"ab");
}

TEST_F(RichEdits, EmotionIndexAndCount)
{
    CSendEdit edit;
    Make(edit);
    edit.SetEmotionCount(20);
    edit.SetEmotionCount(-1);
    EXPECT_EQ(edit.GetEmotionCount(), 20);
    ASSERT_NE(edit.InsertEmotion(30, -1, eQWImageType_Emotion, 30), -1);
    ASSERT_NE(edit.InsertEmotion(7, -1, eQWImageType_Emotion, 7), -1);
    ASSERT_NE(edit.InsertBitmap(L"p.bmp", pics.bmp.c_str(), -1, eQWImageType_Bmp, 9), -1);
    EXPECT_EQ(edit.GetEmotionIndex(0), 20);
    EXPECT_EQ(edit.GetEmotionIndex(1), 7);
    EXPECT_EQ(edit.GetEmotionIndex(2), 0);  // not an emoticon
    EXPECT_EQ(edit.GetEmotionIndex(3), 0);  // no record
}

} // namespace
