// The conversation display: a read-only rich edit that shows, for each message, a head line
// with the sender's nick and the send time (optionally with a tag of the message's type in
// its colour), then the content indented with emoticon codes shown as pictures; and system
// lines, each after a small picture.
#pragma once

#include "RichEditCtrlEx.h"
#include "RichEditCommands.h"

// The message type that tags a typed head line; any other value is a plain message.
enum emMonitorMessageType : int { eMonitorMsg_Plain = 0, eMonitorMsg_Warning = 1, eMonitorMsg_Fatal = 2 };

class VL_EXPORT CShowEidt : public CRichEditCtrlEx {
    DECLARE_DYNCREATE(CShowEidt)
public:
    CShowEidt();
    ~CShowEidt() override;

    using CRichEditCtrlEx::InsertText;

    void SetTitleTextColor(COLORREF colour) { m_crTitleText = colour; }
    void SetTimeTipTextColor(COLORREF colour) { m_crTimeTipText = colour; }
    void SetContentTextColor(COLORREF colour) { m_crContentText = colour; }

    // One message: head line, then the content indented. The number and text are not used.
    void InsertText(int number, LPCWSTR text, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local);
    void InsertImageText(int number, LPCWSTR text, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local);
    // One message whose head line carries the tag of `type` (emMonitorMessageType).
    void InsertMonitorText(int type, LPCWSTR text, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local);
    // System lines: "first$second*third..." gives one line each, after the system picture.
    void InsertSystemText(int number, LPCWSTR text, LPCWSTR systemText);
    // Appends with emoticon codes shown as pictures, in the current format.
    void InsertText1(LPCWSTR text);

    void ShowChatNickAndSendTime(BOOL local, LPCWSTR nick, LPCWSTR time);
    void ShowChatNickAndSendTimeAndMessageType(BOOL local, LPCWSTR nick, LPCWSTR time, int type);
    void ShowChatContent(LPCWSTR content);
    void ShowChatContentBytype(LPCWSTR content, int) { ShowChatContent(content); }

    bool IsIndented() const { return m_bIndented; }

protected:
    void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void SetCharFmt(CHARFORMAT2& format);
    CHARFORMAT2 GetCharFmt(LPCWSTR text = nullptr) const;
    void SetParagraphIndentation(BOOL indent);
    void AppendText(LPCWSTR text);
    bool HasText();
    void AppendWithEmotions(LPCWSTR text, const CHARFORMAT2* format);
    void InsertSystemPicture(const CHARFORMAT2& format);

    CString m_strDefaultNick;
    bool m_bIndented = false;
    COLORREF m_crTitleText = RGB(29, 72, 251);
    COLORREF m_crTimeTipText = RGB(29, 72, 251);
    COLORREF m_crContentText = RGB(0, 0, 0);
};
