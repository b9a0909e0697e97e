// Texts the system itself shows (message-box buttons, the edit's context menu, the common
// dialogs) in the user's language: Chinese under a Chinese locale, as Windows shows them
// there, English otherwise.
#pragma once

namespace vl::mfc {

enum class SystemText {
    Ok,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Yes,
    No,
    TryAgain,
    Continue,
    Undo,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
};

// The text with its mnemonic ("&") as a window's text holds it.
const wchar_t* SystemTextOf(SystemText which);

// Whether the user's locale (LC_ALL, LC_MESSAGES, LANG) is a Chinese one.
bool ChineseUserLocale();

// Loads Qt's own translations for the user's locale into the application once, so the
// file, font and colour dialogs speak the same language (GUI thread, application made).
void LoadSystemTranslations();

} // namespace vl::mfc
