// The skin library's rich edits: emoticon codes and pictures with their image records, the
// text that is sent back out of the input (object positions against the window text's
// "\r\n"), the send keys, the text limit, the conversation's and memo's lines and formats,
// the context menus and the frame.
#include "MemdumRichEdit.h"
#include "SendEdit.h"
#include "ShowEidt.h"
#include "emotion_folder.h"
#include "common/skin_fake.h"
#include "common/richedit_objects.h"

#include "mfc/commdlg.h"
#include "mfc/menu.h"
#include "common/project_skin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vxtest;

namespace {

constexpr int kId = 301;
// The fixture's spy listens for this message and the tests hand the same number to SetNotifyWnd,
// so a send key that works shows up as one entry in the spy's list.
constexpr UINT kSendMsg = WM_USER + 700;
constexpr wchar_t kObj = 0xFFFC;  // an embedded picture in the window text

// The window text spells a line break as two characters, "\r\n", while positions in the control
// count it as one. An index found in this string is therefore a valid position only as far as the
// first break.
std::wstring Text(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return std::wstring(static_cast<LPCWSTR>(s));
}

constexpr auto Objects = vltest::RichObjects;

// The format can only be read through the selection, so this moves it and leaves it at from..to. A
// test that needs a certain selection afterwards has to set it again.
CHARFORMAT2 FormatAt(CRichEditCtrl& edit, long from, long to)
{
    edit.SetSel(from, to);
    CHARFORMAT2 cf;
    edit.GetSelectionCharFormat(cf);
    return cf;
}

// An empty selection is enough here, because paragraph formats belong to the whole paragraph the
// caret stands in. Like FormatAt, it leaves the caret where it read.
PARAFORMAT2 ParaAt(CRichEditCtrl& edit, long at)
{
    edit.SetSel(at, at);
    PARAFORMAT2 pf;
    edit.GetParaFormat(pf);
    return pf;
}

// Gives each test a parent window that records what it hears, and a folder of test pictures. The
// parent is built from the spy and so must be declared after it. The edits are locals of the test
// bodies and are gone before these members are destroyed.
class RichEdits : public ::testing::Test {
protected:
    Spy spy{520, 420, {WM_COMMAND, kSendMsg}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    EmotionFolder pics;

    // Creates the edit as a 400 by 240 child and points it at the test pictures. Just the BMP
    // folder and the system tip picture are set; the GIF folder is left alone, and emoticons
    // inserted by index are still found, since they load from the BMP folder.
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
    // No window is created: the lookup works on the static code table alone. It returns the index
    // of the matching code and skips the first character, which is why "x:O" finds "/:O" at index
    // 0.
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
    // Null counts as text without a code and gives -1, the same as an empty string.
    EXPECT_EQ(edit.FindEmotion(nullptr), -1);
    for (int i = 0; i < kEmotionCodeCount; ++i) {
        EXPECT_EQ(CRichEditCtrlEx::EmotionArrow[i][0], L'/') << i;
        // Every code finds itself unless an earlier one is its prefix.
        EXPECT_LE(edit.FindEmotion(CRichEditCtrlEx::EmotionArrow[i]), i) << i;
    }
    // These two entries are pinned because the send tests below depend on them: emoticon 13 has to
    // come out as "/:D", and with a count of 5 as "/:(".
    EXPECT_EQ(std::wstring(CRichEditCtrlEx::EmotionArrow[13]), L"/:D");
    EXPECT_EQ(std::wstring(CRichEditCtrlEx::EmotionArrow[5]), L"/:(");
}

TEST_F(RichEdits, FilePathsAndExtensions)
{
    // Building a path needs no window either. An index of 0 or more gives folder, index and
    // ".gif", even in the BMP folder, and ignores the name. A negative index uses the name
    // instead, and without a name the path is empty.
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
    // An emoticon maps to ".bmp" although its file is a GIF, which explains the record name
    // "13.bmp" beside the path "13.gif" in the next test. Type 0, which is none of the named
    // types, falls back to ".bmp" as well.
    for (const auto& e : exts)
        EXPECT_EQ(std::wstring(CRichEditCtrlEx::GetInsertImageFileNameExt(e.type)), e.ext) << int(e.type);
}

TEST_F(RichEdits, AnEmoticonByIndexIsTheFolderGifRecordedAsBmp)
{
    CSendEdit edit;
    Make(edit);
    edit.InsertText(L"ab");
    // With position -1 the result is the text length once the picture is in: two letters and one
    // picture make 3. The record's nPosition holds the same 3, while the embedded object itself
    // sits at position 2.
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
    // An index without a record gives type 0 rather than an error, so callers have to treat 0 as
    // "no picture".
    EXPECT_EQ(edit.FindInsertImageTypeByInsertIndex(9), eQWIMAGETYPE(0));
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj);
    auto objects = Objects(edit);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].cp, 2);
    EXPECT_EQ(objects[0].user, 0u);  // the record's id
    EXPECT_EQ(edit.GetNextImageId(), 1u);

    // Emptying the edit must drop the text, the records and the id counter together. Objects carry
    // the record's id as their user value, so ids that start again at 0 are unambiguous only when
    // no old object or record is left.
    edit.CleanEditContent();
    EXPECT_EQ(edit.GetInsertImageCount(), 0u);
    EXPECT_EQ(edit.GetNextImageId(), 0u);
    EXPECT_EQ(Text(edit), L"");
    EXPECT_TRUE(Objects(edit).empty());
    // This record is never inserted, so the edit does not own it and the test has to free it.
    INSERTIMGINFO* next = edit.MakeInsertInfoStru();
    EXPECT_EQ(next->nId, 0u);
    CRichEditCtrlEx::FreeInsertImageInfoNode(next);
}

TEST_F(RichEdits, AFailedInsertLeavesNoRecord)
{
    CSendEdit edit;
    Make(edit);
    // The count is taken after the window exists, so that the GDI objects the control needs for
    // itself are not mistaken for a leak.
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
    // All cases run on the same edit. Checking the record count and the text after each one shows
    // that a failure leaves nothing behind that the next case could trip over.
    for (const auto& c : cases) {
        EXPECT_EQ(c.insert(), -1) << c.rule;
        EXPECT_EQ(edit.GetInsertImageCount(), 0u) << c.rule;
        EXPECT_EQ(Text(edit), L"") << c.rule;
    }
    // A bitmap handed over is freed even when there is no record to insert it with.
    EXPECT_EQ(edit.InsertBitmapEx(::CreateBitmap(4, 4, 1, 32, nullptr), nullptr), -1);
    // The count is back at its start only if the failed inserts released whatever they had loaded
    // and the 4 by 4 bitmap made in the call above was deleted by the callee.
    EXPECT_EQ(LiveGdiObjects(), gdi);
}

TEST_F(RichEdits, PicturePositions)
{
    CSendEdit edit;
    Make(edit);
    // Position 0 does not mean the start: the picture goes to the selection.
    edit.InsertText(L"abcd");
    // The caret goes between "b" and "c", so an insert at the start or at the end would give a
    // different text. The expected result 5 is the new length, four letters and one picture.
    edit.SetSel(2, 2);
    EXPECT_EQ(edit.InsertBitmap(L"p.bmp", pics.bmp.c_str(), 0, eQWImageType_Bmp, 5), 5);
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj + L"cd");
    // A position above 0 is where the picture goes, and what comes back.
    EXPECT_EQ(edit.InsertBitmap(L"q.bmp", pics.bmp.c_str(), 1, eQWImageType_Bmp, 0), 1);
    EXPECT_EQ(Text(edit), std::wstring(L"a") + kObj + L"b" + kObj + L"cd");
    // Replacing characters at a position with a picture.
    edit.CleanEditContent();
    edit.InsertText(L"abcdef");
    // From position 2 two characters, "cd", give way to one picture. The result and the record's
    // nPosition are the given position, not the text length that an insert at -1 reports.
    EXPECT_EQ(edit.ReplaceFixPositionWithBitmap(L"r.bmp", pics.bmp.c_str(), 2, 2, eQWImageType_Bmp, 0), 2);
    EXPECT_EQ(Text(edit), std::wstring(L"ab") + kObj + L"ef");
    ASSERT_EQ(edit.GetInsertImageCount(), 1u);
    EXPECT_EQ(edit.FindInsertItemNodeByIndex(0)->nPosition, 2);
}

// --- the text that is sent -----------------------------------------------------------------------------

TEST_F(RichEdits, SendTextTurnsEmoticonsBackIntoCodes)
{
    // One step in building the input. Text and emoticons go in one after the other, so the order
    // of the pieces is the order expected in the sent text.
    struct Piece {
        const wchar_t* text;  // inserted as text, or null for emoticon `emotion`
        int emotion;
    };
    // The line break case guards the conversion of positions. "one\r\ntwo\r\n" has 10 characters
    // in the window text but takes 8 positions, so the first picture is at position 8 and index
    // 10. The second is at position 12 and index 15, with three breaks before it. Without adding
    // one per break, the codes would land in the wrong place.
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
        // The count is the highest index allowed, not a number of entries. Index 13 passes with a
        // count of 13, becomes 5 with a count of 5, and becomes 0, the code "/:O", with a count of
        // 0.
        edit.SetEmotionCount(c.count);
        for (const Piece& p : c.pieces) {
            if (p.text)
                edit.InsertText(p.text);
            else
                ASSERT_NE(edit.InsertEmotion(p.emotion, -1, eQWImageType_Emotion, DWORD(p.emotion)), -1) << c.rule;
        }
        CString sent;
        // A null result says there is no picture message, and only then does the string hold the
        // typed text with the emoticon codes put back.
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
    // One real picture turns the whole input into a picture message: the string receives just its
    // name, and the text around it and the emoticon in front of it are left out. The record comes
    // back so that the caller can tell the two kinds of message apart.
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
    // A negative count is ignored, and the 20 set before it stays in force.
    edit.SetEmotionCount(-1);
    EXPECT_EQ(edit.GetEmotionCount(), 20);
    ASSERT_NE(edit.InsertEmotion(30, -1, eQWImageType_Emotion, 30), -1);
    ASSERT_NE(edit.InsertEmotion(7, -1, eQWImageType_Emotion, 7), -1);
    ASSERT_NE(edit.InsertBitmap(L"p.bmp", pics.bmp.c_str(), -1, eQWImageType_Bmp, 9), -1);
    // The same limit as in the sent text: 30 is cut to the count of 20, while 7 is below it and
    // stays.
    EXPECT_EQ(edit.GetEmotionIndex(0), 20);
    EXPECT_EQ(edit.GetEmotionIndex(1), 7);
    // 0 is also the index of the first code, so the result alone cannot tell a missing record or a
    // plain picture from emoticon 0. The record's type has to be asked for that.
    EXPECT_EQ(edit.GetEmotionIndex(2), 0);  // not an emoticon
    EXPECT_EQ(edit.GetEmotionIndex(3), 0);  // no record
}

// --- the message input's keys ----------------------------------------------------------------------------

TEST_F(RichEdits, SendKeysFollowTheMode)
{
    const struct {
        const char* rule;
        eSENDMSGMODE mode;
        bool ctrl;
        bool sends;
    } cases[] = {
        {"no mode: Enter breaks the line", eSendMode_None, false, false},
        {"no mode: Ctrl+Enter breaks the line", eSendMode_None, true, false},
        {"Enter mode: Enter sends", eSendMode_Enter, false, true},
        {"Enter mode: Ctrl+Enter sends too", eSendMode_Enter, true, true},
        {"Ctrl+Enter mode: Enter breaks the line", eSendMode_CtrlEnter, false, false},
        {"Ctrl+Enter mode: Ctrl+Enter sends", eSendMode_CtrlEnter, true, true},
    };
    for (const auto& c : cases) {
        CSendEdit edit;
        Make(edit);
        edit.SetSendMsgMode(c.mode);
        edit.SetNotifyWnd(spy.hwnd(), kSendMsg);
        edit.SetFocus();
        // Creating and focusing the edit may already have notified the parent, so the list is
        // emptied just before the keys whose effect is measured.
        spy.heard.clear();
        kit::TypeText(edit.m_hWnd, L"ab");
        kit::KeyPress(edit.m_hWnd, Qt::Key_Return, c.ctrl ? Qt::ControlModifier : Qt::NoModifier, QStringLiteral("\r"));
        // Gives a notification that was posted rather than sent the time to arrive before the spy
        // is read.
        kit::PumpMessages(20);
        auto sent = spy.Of(kSendMsg);
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u) << c.rule;
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].wParam, 0u) << c.rule;
            EXPECT_EQ(sent[0].lParam, 0) << c.rule;
        }
        // A key that sends must be consumed: the text stays "ab" for the receiver to fetch. A key
        // that does not send adds exactly one break.
        EXPECT_EQ(Text(edit), c.sends ? L"ab" : L"ab\r\n") << c.rule;
        edit.DestroyWindow();
    }
}

TEST_F(RichEdits, ASendKeyWithoutAWindowIsSwallowed)
{
    CSendEdit edit;
    Make(edit);
    edit.SetSendMsgMode(eSendMode_Enter);
    edit.SetNotifyWnd(nullptr, kSendMsg);
    edit.SetFocus();
    kit::TypeText(edit.m_hWnd, L"x");
    kit::KeyPress(edit.m_hWnd, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    kit::PumpMessages(20);
    // In Enter mode the key is taken even though there is no window to tell. If it fell through to
    // the control, the text would be "x\r\n".
    EXPECT_EQ(Text(edit), L"x");
    EXPECT_TRUE(spy.Of(kSendMsg).empty());
}

TEST_F(RichEdits, TypingStopsAtTheLimitAndTabNeverGoesIn)
{
    CSendEdit edit;
    Make(edit);
    edit.LimitText(10);
    edit.SetFocus();
    kit::TypeText(edit.m_hWnd, L"0123456789");
    EXPECT_EQ(Text(edit), L"0123456789");
    kit::TypeText(edit.m_hWnd, L"X");
    EXPECT_EQ(Text(edit), L"0123456789");
    // A full field still shrinks.
    kit::KeyPress(edit.m_hWnd, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(Text(edit), L"012345678");
    // Tab is tried both as a key press and as a typed character. The field holds 9 of its 10
    // characters here, so the limit cannot be what keeps the tab out, and the "9" typed next
    // proves there was still room.
    kit::KeyPress(edit.m_hWnd, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    kit::TypeText(edit.m_hWnd, L"\t");
    EXPECT_EQ(Text(edit), L"012345678");
    kit::TypeText(edit.m_hWnd, L"9");
    EXPECT_EQ(Text(edit), L"0123456789");
    // Ctrl+A still selects everything in a full field.
    kit::KeyPress(edit.m_hWnd, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    // The values start at -1 so that the expected 0 can only have come from GetSel. In a full
    // field Ctrl+A arrives with the control character 1, which must not be refused as if it were
    // more text.
    long a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 10);
}

TEST_F(RichEdits, PasteCommandCutsToTheLimit)
{
    CSendEdit edit;
    Make(edit);
    edit.LimitText(6);
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(QStringLiteral("abcdefgh"));
    // The command goes straight to the edit, without opening a menu. Of the eight characters on
    // the clipboard the first six fit, so the paste is shortened rather than refused.
    edit.SendMessage(WM_COMMAND, eRichEditPaste, 0);
    kit::PumpMessages(20);
    EXPECT_EQ(Text(edit), L"abcdef");
    // Select all, then clear.
    edit.SendMessage(WM_COMMAND, eRichEditSelectAll, 0);
    long a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 6);
    // Clear works on the selection made by the command before it. Nothing may change the text
    // between this and the undo, or the undo would take back that other change instead.
    edit.SendMessage(WM_COMMAND, eRichEditClear, 0);
    EXPECT_EQ(Text(edit), L"");
    // Undo brings it back.
    edit.SendMessage(WM_COMMAND, eRichEditUndo, 0);
    EXPECT_EQ(Text(edit), L"abcdef");
}

// --- the conversation ------------------------------------------------------------------------------------

TEST_F(RichEdits, MessagesStartOnTheirOwnLineWithTheContentIndented)
{
    CShowEidt view;
    Make(view, ES_READONLY);
    view.InsertText(0, nullptr, L"张三", L"10:01", L"hi", TRUE);
    EXPECT_EQ(Text(view), L"张三   10:01\r\nhi");
    view.InsertText(0, nullptr, L"李四", L"10:02", L"yo", FALSE);
    // The break between messages is written in front of the second one, so the first message
    // leaves no empty line at the top and the last one leaves none at the end.
    EXPECT_EQ(Text(view), L"张三   10:01\r\nhi\r\n李四   10:02\r\nyo");
    // Positions: one per break.
    const long firstHead = 0, firstContent = 11, secondHead = 14, secondContent = 25;
    EXPECT_LE(ParaAt(view, firstHead).dxStartIndent, 0);
    // Paragraph indents are in twips. At 15 twips to the pixel, 150 are the 10 pixels measured on
    // screen further down.
    EXPECT_EQ(ParaAt(view, firstContent).dxStartIndent, 150);
    // The second head line is the critical one: it follows an indented paragraph, and a new
    // paragraph takes over the indent of the one before unless it is reset.
    EXPECT_LE(ParaAt(view, secondHead).dxStartIndent, 0);
    EXPECT_EQ(ParaAt(view, secondContent).dxStartIndent, 150);
    // On screen the head lines start at the left edge and the content 10 pixels in.
    EXPECT_EQ(view.PosFromChar(UINT(secondHead)).x, view.PosFromChar(UINT(firstHead)).x);
    EXPECT_EQ(view.PosFromChar(UINT(secondContent)).x - view.PosFromChar(UINT(secondHead)).x, 10);
    // Head line 9 pt in the title colour, content 10 pt in the content colour.
    CHARFORMAT2 head = FormatAt(view, 0, 2);
    // Character heights are in twips too, 20 to the point, so 180 is 9 points and the content's
    // 200 is 10.
    EXPECT_EQ(head.yHeight, 180);
    EXPECT_EQ(head.crTextColor, RGB(29, 72, 251));
    EXPECT_EQ(std::wstring(head.szFaceName), L"宋体");
    CHARFORMAT2 content = FormatAt(view, firstContent, firstContent + 2);
    EXPECT_EQ(content.yHeight, 200);
    EXPECT_EQ(content.crTextColor, RGB(0, 0, 0));
    EXPECT_TRUE(view.IsIndented());
}

TEST_F(RichEdits, ContentShowsEmoticonCodesAsPictures)
{
    CShowEidt view;
    Make(view, ES_READONLY);
    view.SetContentTextColor(RGB(10, 20, 30));
    // Contains one real code, one sequence that merely looks like a code, "/:x", and a lone "/" at
    // the end, where the search must not run past the text.
    view.InsertText(0, nullptr, L"n", L"t", L"ab/:Dcd/:x/", TRUE);
    const std::wstring head = L"n   t\r\n";
    EXPECT_EQ(Text(view), head + L"ab" + kObj + L"cd/:x/");
    auto objects = Objects(view);
    ASSERT_EQ(objects.size(), 1u);
    // The object's user value is the key to its record, and the record's user data is the
    // emoticon's index. This chain is how a picture is turned back into its code.
    INSERTIMGINFO* info = view.FindInsertItemNodeByIndex(objects[0].user);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->eType, eQWImageType_Emotion);
    EXPECT_EQ(info->dwUserData, 13u);
    // The text behind the picture keeps the content format.
    const long after = long(head.size()) - 1 + 3;
    // The position is 9: the head line is 7 characters in the window text but 6 positions, since
    // its break counts once, and "a", "b" and the picture follow. The range covers "cd".
    CHARFORMAT2 cf = FormatAt(view, after, after + 2);
    EXPECT_EQ(cf.crTextColor, RGB(10, 20, 30));
    EXPECT_EQ(cf.yHeight, 200);
    // A code whose picture is missing stays as text.
    CShowEidt bare;
    Make(bare, ES_READONLY);
    // Replaces the folder set by Make with one that does not exist, so the code is recognised but
    // its picture cannot be loaded.
    bare.SetBmpEmotionFileFolderPath((pics.Path() + L"/none").c_str());
    bare.InsertText1(L"x/:Dy");
    EXPECT_EQ(Text(bare), L"x/:Dy");
    EXPECT_EQ(bare.GetInsertImageCount(), 0u);
}

TEST_F(RichEdits, AMessageShowsOnceAppended)
{
    CShowEidt view;
    Make(view, ES_READONLY);
    view.InsertText(0, nullptr, L"n", L"t", L"/:D", TRUE);
    // Emoticon 13 is drawn in the second colour of the test GIFs' table.
    const COLORREF green = RGB(0, 128, 0);
    // Looks at the painted surface, because the list of objects would also be right for a picture
    // that is in the text but was never drawn.
    auto shows = [&] {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (kit::SurfacePixel(view.m_hWnd, x, y) == green)
                    return true;
        return false;
    };
    EXPECT_TRUE(kit::PumpUntil(shows, 2000));
    // Later changes still repaint: the view is not left with its redraw off.
    view.CleanEditContent();
    EXPECT_TRUE(kit::PumpUntil([&] { return !shows(); }, 2000));
}

TEST_F(RichEdits, TypedHeadLines)
{
    const struct {
        int type;
        BOOL local;
        const wchar_t* nick;
        std::wstring head;
        COLORREF colour;
    } cases[] = {
        {2, FALSE, L"", L"远端用户   09:30   <致命消息>", RGB(163, 21, 21)},
        {1, TRUE, L"", L"本地用户   09:30   <预警消息>", RGB(197, 153, 25)},
        {7, FALSE, L"王五", L"王五   09:30   <普通消息>", RGB(0, 128, 0)},
    };
    for (const auto& c : cases) {
        CShowEidt view;
        Make(view, ES_READONLY);
        view.InsertMonitorText(c.type, nullptr, c.nick, L"09:30", L"body", c.local);
        EXPECT_EQ(Text(view), c.head + L"\r\nbody") << c.type;
        // The tag with its angle brackets is the last six characters of the head line. No break
        // comes before it, so lengths of the string can be used as positions here.
        CHARFORMAT2 tag = FormatAt(view, long(c.head.size()) - 6, long(c.head.size()));
        EXPECT_TRUE(tag.dwEffects & CFE_BOLD) << c.type;
        EXPECT_EQ(tag.crTextColor, c.colour) << c.type;
        EXPECT_EQ(tag.yHeight, 180) << c.type;
        // A second message comes after a blank line.
        view.InsertMonitorText(c.type, nullptr, c.nick, L"09:31", L"more", c.local);
        EXPECT_NE(Text(view).find(L"body\r\n\r\n"), std::wstring::npos) << c.type;
        view.DestroyWindow();
    }
}

TEST_F(RichEdits, SystemTextGivesOneLinePerPiece)
{
    // Only a "$" behind the first character starts the splitting, and after it each "*" splits
    // too. "a$b*c" gives three lines, while in "x*y$z" the "*" comes too early and stays text.
    // Each line gets its own picture.
    const struct {
        const char* rule;
        const wchar_t* text;
        std::wstring shown;
        size_t pictures;
    } cases[] = {
        {"three pieces", L"a$b*c", std::wstring(L"\r\n") + kObj + L"a\r\n" + kObj + L"b\r\n" + kObj + L"c\r\n", 3},
        {"a leading $ keeps one line", L"$ab*c", std::wstring(L"\r\n") + kObj + L"$ab*c\r\n", 1},
        {"no separator", L"plain", std::wstring(L"\r\n") + kObj + L"plain\r\n", 1},
        {"a * before any $ is text", L"x*y$z", std::wstring(L"\r\n") + kObj + L"x*y\r\n" + kObj + L"z\r\n", 2},
    };
    for (const auto& c : cases) {
        CShowEidt view;
        Make(view, ES_READONLY);
        view.InsertSystemText(0, nullptr, c.text);
        EXPECT_EQ(Text(view), c.shown) << c.rule;
        EXPECT_EQ(Objects(view).size(), c.pictures) << c.rule;
        EXPECT_EQ(view.GetInsertImageCount(), c.pictures) << c.rule;
        for (const vltest::RichObject& o : Objects(view))
            EXPECT_EQ(std::wstring(view.FindInsertItemNodeByIndex(o.user)->pszName), L"SYSTEMGIFERROR");
        // The leading break is at position 0, the picture at 1 and the first character at 2, so
        // this reads the format just behind the first character.
        CHARFORMAT2 cf = FormatAt(view, 3, 4);
        EXPECT_EQ(cf.crTextColor, RGB(77, 77, 77)) << c.rule;
        view.DestroyWindow();
    }
}

TEST_F(RichEdits, AppendsGoToTheEndWhateverIsSelected)
{
    CShowEidt view;
    Make(view, ES_READONLY);
    view.InsertText(0, nullptr, L"a", L"1", L"first", TRUE);
    const std::wstring before = Text(view);
    view.SetSel(0, 3);  // a reader selects text to copy it
    view.InsertText(0, nullptr, L"b", L"2", L"second", TRUE);
    // Had the text gone in at the selection, the first three characters would have been replaced.
    // The old text must still be there in full, with the new message behind it.
    EXPECT_EQ(Text(view), before + L"\r\nb   2\r\nsecond");
    view.SetSel(0, 3);
    view.InsertSystemText(0, nullptr, L"sys");
    EXPECT_EQ(Text(view).substr(0, before.size()), before);
}

// --- the memo view -----------------------------------------------------------------------------------------

TEST_F(RichEdits, MemoLines)
{
    CMemdumRichEdit memo;
    ASSERT_TRUE(memo.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 410, 250), parent.get(), kId,
                            WS_EX_CLIENTEDGE));
    EXPECT_TRUE(memo.GetExStyle() & WS_EX_CLIENTEDGE);
    memo.SetContentTextColor(RGB(0, 90, 0));
    memo.InsertTimeText(L"2026-12-14 10:00");
    EXPECT_EQ(Text(memo), L"添加时间: 2026-12-14 10:00\r\n");
    memo.InsertContentText(L"line one\r\nline two");
    EXPECT_EQ(Text(memo), L"添加时间: 2026-12-14 10:00\r\nline one\r\nline two\r\n");
    EXPECT_EQ(FormatAt(memo, 0, 4).crTextColor, RGB(51, 51, 51));
    // The time line has 22 characters and its break is position 22, so the content starts at 23.
    // "line one" ends at 30, its break is 31, and the second line starts at 32, which puts 33 to
    // 37 inside it.
    EXPECT_EQ(FormatAt(memo, 23, 27).crTextColor, RGB(0, 90, 0));
    EXPECT_EQ(FormatAt(memo, 33, 37).crTextColor, RGB(0, 90, 0));
    // The row height is applied to the selected paragraphs, so everything is selected first.
    memo.SetSel(0, -1);
    memo.SetRowHeight(30);
    PARAFORMAT2 pf = ParaAt(memo, 0);
    EXPECT_EQ(pf.bLineSpacingRule, 1);
    EXPECT_EQ(pf.dySpaceAfter, 0);
    // Paste from the menu takes what the clipboard holds, with no cut of its own.
    memo.LimitText(47);
    // ParaAt left the caret at the start, so it goes back to the end. The text takes 41 positions
    // there, and the six pasted characters reach the limit of 47 exactly. Counted with "\r\n" it
    // would already be 44, and a cut based on that would keep only three of them.
    memo.SetSel(-1, -1);
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(QStringLiteral("pasted"));
    memo.SendMessage(WM_COMMAND, eRichEditPaste, 0);
    kit::PumpMessages(20);
    EXPECT_EQ(Text(memo).substr(Text(memo).size() - 6), L"pasted");
}

// --- context menus, font dialog, frame and the small operations ----------------------------------------

HWND ShowingMenuWindow()
{
    // A menu window that exists but is hidden counts as no menu, so callers can use a null result
    // to tell that the menu has closed.
    HWND h = FindWindowW(WC_MENUW, nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
}

struct MenuItem {
    UINT id;
    bool separator;
    bool grey;
};

// Right-clicks the control and reads the menu it shows, then closes it with Escape.
std::vector<MenuItem> MenuOf(HWND edit)
{
    std::vector<MenuItem> items;
    QTimer poll;
    poll.setInterval(10);
    // The menu is read from a timer because the click may not return while the menu is open; the
    // timer still fires in the menu's own message loop. The captured locals outlive it, since the
    // timer is destroyed when this function returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HWND menuWnd = ShowingMenuWindow();
        if (!menuWnd)
            return;
        // Stopped before anything else, so that messages handled while the menu closes cannot
        // start a second pass and add the items twice.
        poll.stop();
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
            items.push_back({GetMenuItemID(menu, i), (state & MF_SEPARATOR) != 0, (state & MF_GRAYED) != 0});
        }
        kit::KeyPress(menuWnd, Qt::Key_Escape);
    });
    poll.start();
    kit::Click(edit, 50, 20, Qt::RightButton);
    kit::PumpUntil([] { return ShowingMenuWindow() == nullptr; }, 2000);
    return items;
}

TEST_F(RichEdits, ContextMenusGreyWhatCannotBeDone)
{
    // The clipboard is shared by the whole process, and text left by an earlier test would make
    // the paste item available.
    QGuiApplication::clipboard()->clear();
    const MenuItem sep{varnex_richedit::kSeparatorId, true, false};
    {
        CSendEdit edit;
        Make(edit);
        // Makes sure nothing from the setup can be undone, or the first item would not be grey.
        edit.EmptyUndoBuffer();
        const std::vector<MenuItem> expected = {{101, false, true}, sep, {102, false, true}, {103, false, true},
                                                {104, false, true}, {105, false, true}, sep, {106, false, false}};
        auto got = MenuOf(edit.m_hWnd);
        // The size is asserted, not just expected, because the loop below indexes both lists by
        // it.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, expected[i].id) << i;
            EXPECT_EQ(got[i].separator, expected[i].separator) << i;
            EXPECT_EQ(got[i].grey, expected[i].grey) << i;
        }
        EXPECT_EQ(::GetFocus(), edit.m_hWnd);
        // Typed text can be undone; a selection can be cut, copied and cleared; the clipboard
        // holds text to paste.
        kit::TypeText(edit.m_hWnd, L"hello");
        edit.SetSel(0, 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        for (const MenuItem& item : MenuOf(edit.m_hWnd))
            EXPECT_FALSE(item.grey) << item.id;
    }
    QGuiApplication::clipboard()->clear();
    {
        CShowEidt view;
        Make(view, ES_READONLY);
        view.InsertText(0, nullptr, L"n", L"t", L"text", TRUE);
        auto got = MenuOf(view.m_hWnd);
        // The read-only conversation offers no item that would change it. The first of the two is
        // grey because nothing is selected.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].id, 103u);
        EXPECT_TRUE(got[0].grey);
        EXPECT_EQ(got[1].id, 106u);
        EXPECT_FALSE(got[1].grey);
    }
    {
        CMemdumRichEdit memo;
        Make(memo);
        auto got = MenuOf(memo.m_hWnd);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].id, 103u);
        EXPECT_EQ(got[1].id, 104u);
        EXPECT_TRUE(got[1].grey);
        EXPECT_EQ(got[2].id, 106u);
    }
}

TEST_F(RichEdits, FontCommandStartsFromTheSelectionAndAppliesTheChoice)
{
    CSendEdit edit;
    Make(edit);
    edit.InsertText(L"hello world");
    CHARFORMAT2 start = varnex_richedit::LineFormat(200, 400, false, RGB(0, 0, 255));
    edit.SetSel(0, 5);
    edit.SetSelectionCharFormat(start);
    LOGFONTW asked{};
    COLORREF askedColour = 0;
    vl::mfc::CommonDialogScript script;
    // Answers in place of the font dialog and keeps what the dialog was given, so both directions
    // can be checked: the selection's format going in and the chosen font coming out.
    script.font = [&](const LOGFONTW& initial, COLORREF colour, DWORD) -> std::optional<vl::mfc::FontAnswer> {
        asked = initial;
        askedColour = colour;
        vl::mfc::FontAnswer answer;
        answer.font = initial;
        answer.font.lfHeight = -16;  // 12 points
        answer.font.lfWeight = FW_BOLD;
        answer.font.lfItalic = 1;
        answer.color = RGB(200, 0, 0);
        return answer;
    };
    auto* old = vl::mfc::SetCommonDialogScript(&script);
    edit.SendMessage(WM_COMMAND, eRichEditFont, 0);
    // The script is a local of this test, so the former one has to be put back before the test
    // ends. SendMessage returns only when the command is finished, so it is not taken away too
    // early.
    vl::mfc::SetCommonDialogScript(old);
    // Twips are turned into pixels by a whole-number division: 200 / 15 gives 13. On the way back
    // the 16 pixels of the answer become 16 * 15 = 240 twips.
    EXPECT_EQ(asked.lfHeight, 200 / 15);
    EXPECT_EQ(asked.lfWeight, FW_NORMAL);
    EXPECT_EQ(std::wstring(asked.lfFaceName), L"宋体");
    EXPECT_EQ(askedColour, RGB(0, 0, 255));
    CHARFORMAT2 got = FormatAt(edit, 0, 5);
    EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));
    EXPECT_EQ(got.yHeight, 240);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_ITALIC);
    // The rest of the text kept its format.
    EXPECT_NE(FormatAt(edit, 7, 10).crTextColor, RGB(200, 0, 0));
}

TEST_F(RichEdits, FrameInTheSkinsOrTheOwnBorderColour)
{
    const int w = 200, h = 80;
    HWND framed = ::CreateWindowExW(WS_EX_CLIENTEDGE, RICHEDIT_CLASSW, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 20,
                                    20, w, h, spy.hwnd(), nullptr, nullptr, nullptr);
    CRichEditCtrlEx edit;
    // Here the control takes over an existing window instead of creating one, and the skin's
    // window handle must be set on this path as well.
    ASSERT_TRUE(edit.SubclassWindow(framed));
    EXPECT_EQ(edit.m_hSkinWnd, framed);
    edit.SetFrameBorderColor(RGB(255, 0, 0));
    edit.SendMessage(WM_NCPAINT, 1, 0);
    EXPECT_EQ(WindowPixel(framed, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(WindowPixel(framed, w - 1, h - 1), RGB(255, 0, 0));
    // The client edge is two pixels wide: the outer ring carries the frame colour and the inner
    // one is white.
    EXPECT_EQ(WindowPixel(framed, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(WindowPixel(framed, w - 2, h / 2), RGB(255, 255, 255));
    // A record of the skin wins over the own colour.
    tagRichEditControlResource record;
    record.crFrameInUse = RGB(0, 0, 200);
    FakeSkin::Install(edit, eSRT_RichEditControl, &record);
    edit.SendMessage(WM_NCPAINT, 1, 0);
    // With a record installed the getter reports the record's colour too, not the red that was set
    // before.
    EXPECT_EQ(edit.GetFrameBorderColor(), RGB(0, 0, 200));
    EXPECT_EQ(WindowPixel(framed, 0, h / 2), RGB(0, 0, 200));
    // The record is declared after the edit and is destroyed first, so the edit must let go of it
    // while it still exists.
    FakeSkin::Install(edit, 0, nullptr);
    edit.UnsubclassWindow();
    ::DestroyWindow(framed);

    // Without a border there is no frame.
    CRichEditCtrlEx plain;
    // Without an edge style the whole window is client area, so the non-client paint has no ring
    // to draw in and the colour that was set must not appear.
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(20, 120, 220, 200), parent.get(), kId));
    plain.SetFrameBorderColor(RGB(255, 0, 0));
    plain.SendMessage(WM_NCPAINT, 1, 0);
    EXPECT_NE(WindowPixel(plain.m_hWnd, 0, 0), RGB(255, 0, 0));
}

TEST_F(RichEdits, WindowAndTextOperations)
{
    CRichEditCtrlEx edit;
    Make(edit, WS_VSCROLL);
    // Disable(TRUE) enables, as Enable(TRUE) does.
    edit.Enable(FALSE);
    EXPECT_FALSE(edit.IsWindowEnabled());
    edit.Disable(TRUE);
    EXPECT_TRUE(edit.IsWindowEnabled());
    edit.Disable(FALSE);
    EXPECT_FALSE(edit.IsWindowEnabled());
    edit.Enable(TRUE);
    edit.Writable(FALSE);
    EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
    edit.ReadOnly(FALSE);
    EXPECT_FALSE(edit.GetStyle() & ES_READONLY);

    edit.SetEventMask(ENM_CHANGE);
    // The mask is added to the one in place rather than replacing it, which is why a different bit
    // is set first. Link notifications also need the control to detect addresses, so that is
    // checked as well.
    edit.SetEditEventMask(ENM_LINK);
    EXPECT_EQ(edit.GetEventMask(), DWORD(ENM_CHANGE | ENM_LINK));
    EXPECT_TRUE(edit.SendMessage(EM_GETAUTOURLDETECT, 0, 0));

    // The call strips the edge styles and keeps WS_EX_TRANSPARENT only where it was already set:
    // client edge with transparent leaves transparent, and a static edge alone leaves nothing.
    edit.ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT);
    edit.SetTransparantBG();
    EXPECT_EQ(edit.GetExStyle(), DWORD(WS_EX_TRANSPARENT));
    edit.ModifyStyleEx(WS_EX_TRANSPARENT, WS_EX_STATICEDGE);
    edit.SetTransparantBG();
    EXPECT_EQ(edit.GetExStyle(), 0u);

    edit.SetText(L"one\r\ntwo\r\nthree");
    // Null text is ignored. The expected text below has nothing but the two added spaces behind
    // "three".
    edit.InsertText(nullptr);
    edit.WantSomeBackSpace(2);
    EXPECT_EQ(Text(edit), L"one\r\ntwo\r\nthree  ");
    edit.SetSel(0, 0);
    edit.WantRuturn();
    EXPECT_EQ(Text(edit), L"\r\none\r\ntwo\r\nthree  ");
    edit.SelFixLine(2);
    long a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 9);
    // The result is a position in the control, with one per break. In the window text the same
    // word starts at index 12, because three breaks come before it.
    EXPECT_EQ(edit.FindSubString(L"three"), 9);
    EXPECT_EQ(edit.FindSubString(L"four"), -1);
    CString got;
    // The text comes back through the argument; the result is 0 and not the length.
    EXPECT_EQ(edit.GetText(got), 0);
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(got)), Text(edit));
    edit.SetText(L"new");
    EXPECT_EQ(Text(edit), L"new");

    // Scrolled down, the text's first line comes back to the top.
    std::wstring many;
    for (int i = 0; i < 60; ++i)
        many += L"line\r\n";
    edit.SetText(many.c_str());
    edit.LineScroll(20);
    // Makes sure the view really is scrolled. Otherwise the check below would also hold for a call
    // that does nothing.
    ASSERT_GT(edit.GetFirstVisibleLine(), 0);
    edit.ScrolToEndLine();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);

    // The selection's size and family stay; the rest of the given format is applied.
    edit.SetText(L"abc");
    CHARFORMAT big = varnex_richedit::LineFormat(300, 400, false, RGB(0, 0, 0));
    edit.SetSel(0, 3);
    edit.SetSelectionCharFormat(big);
    CHARFORMAT wanted;
    // The size is named in the mask on purpose: 600 is asked for, and the 300 already in the text
    // must survive while the colour changes.
    wanted.dwMask = CFM_COLOR | CFM_SIZE;
    wanted.crTextColor = RGB(0, 150, 0);
    wanted.yHeight = 600;
    edit.SetSelCharFromat(wanted);
    CHARFORMAT2 now = FormatAt(edit, 0, 3);
    EXPECT_EQ(now.crTextColor, RGB(0, 150, 0));
    EXPECT_EQ(now.yHeight, 300);
    // Nothing selected: nothing changes.
    edit.SetSel(1, 1);
    wanted.crTextColor = RGB(150, 0, 0);
    edit.SetSelCharFromat(wanted);
    EXPECT_EQ(FormatAt(edit, 0, 3).crTextColor, RGB(0, 150, 0));

    // The message windows' line spacing: single lines, the value around the paragraph.
    edit.SetSel(0, 0);
    edit.SetShowLineSpace(20);
    PARAFORMAT2 pf = ParaAt(edit, 0);
    EXPECT_EQ(pf.wAlignment, PFA_LEFT);
    // The one value is used twice, as the indent of the first line and as the offset of the lines
    // after it.
    EXPECT_EQ(pf.dxStartIndent, 20);
    EXPECT_EQ(pf.dxOffset, 20);
}

// --- with the skin engine ------------------------------------------------------------------------------------

TEST_F(RichEdits, TheProjectSkinFramesTheInputInItsRichEditColour)
{
    CString theme = vltest::ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0)) << "the skin is drawn by the build";
    auto* record = static_cast<tagRichEditControlResource*>(
        CSkinResourceManager::GetAssignResourceByType(eSRT_RichEditControl));
    ASSERT_NE(record, nullptr);
    CSendEdit edit;
    ASSERT_TRUE(edit.CreateEx(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 210, 90),
                              parent.get(), kId));
    // A colour that differs from the skin's, so that the frame can match the record only if the
    // skin really takes precedence.
    edit.SetFrameBorderColor(RGB(255, 0, 255));
    // Binds the edit to the engine's record for its type. The frame is painted from that record,
    // so this has to happen before the paint message below.
    CSkinResourceManager::SkinControl(eSRT_RichEditControl, &edit);
    ASSERT_EQ(edit.m_nResourceType, eSRT_RichEditControl);
    edit.SendMessage(WM_NCPAINT, 1, 0);
    EXPECT_EQ(WindowPixel(edit.m_hWnd, 0, 0), record->crFrameInUse);
    // The window is 200 by 80, so row 79 is its bottom edge, and row 1 in the next check is the
    // white inner ring.
    EXPECT_EQ(WindowPixel(edit.m_hWnd, 100, 79), record->crFrameInUse);
    EXPECT_EQ(WindowPixel(edit.m_hWnd, 100, 1), RGB(255, 255, 255));
}

} // namespace
