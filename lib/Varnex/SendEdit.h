// The message input: the rich edit in which a short message is typed. Enter or Ctrl+Enter
// (as the send mode says) sends a chosen message to a chosen window instead of breaking the
// line; typing stops at the text limit; Tab never reaches the text; a context menu and a
// font dialog edit the text; GetSendText turns the content back into the text that is sent.
#pragma once

#include "RichEditCtrlEx.h"
#include "RichEditCommands.h"

enum eSENDMSGMODE {
    eSendMode_None = 0,       // Enter and Ctrl+Enter break the line
    eSendMode_Enter = 1,      // both send
    eSendMode_CtrlEnter = 2,  // Ctrl+Enter sends, Enter breaks the line
};

class VL_EXPORT CSendEdit : public CRichEditCtrlEx {
    DECLARE_DYNCREATE(CSendEdit)
public:
    CSendEdit();
    ~CSendEdit() override;

    void SetSendMsgMode(eSENDMSGMODE mode) { m_eSendMsgMode = mode; }
    eSENDMSGMODE GetSendMsgMode() const { return m_eSendMsgMode; }
    // A null window turns sending off; the send key is still swallowed.
    void SetNotifyWnd(HWND hwnd, UINT message)
    {
        m_hNotifyWnd = hwnd;
        m_uNotifyMsg = message;
    }
    // The text to send: emoticons become their codes. A message holding a BMP or JPG picture
    // is that picture's name alone, and the picture's record is returned; else null.
    INSERTIMGINFO* GetSendText(CString& text);
    // The emoticon index a record stands for, limited to the emoticon count; 0 for a record
    // that is missing or no emoticon.
    int GetEmotionIndex(DWORD id) const;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnRButtonDown(UINT flags, CPoint point);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnEditUndo();
    void OnEditCut();
    void OnEditPasteCommand();
    // Cuts the text to one less than the limit; nothing leads here.
    void OnEditPaste();
    DECLARE_MESSAGE_MAP()

    eSENDMSGMODE m_eSendMsgMode = eSendMode_None;
    UINT m_uNotifyMsg = 0;
    HWND m_hNotifyWnd = nullptr;
};
