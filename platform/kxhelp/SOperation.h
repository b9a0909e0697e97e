// File, folder, name-resolution, colour-text and calendar helpers of the utility library.
// Paths are wide text, stored on disk as UTF-8; both '/' and '\' separate folders.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>

class CSOperation {
public:
    // The running program file, resolved.
    static std::wstring GetModuleExeFullPath();
    // The program folder (where logs, configuration and skins live), without a trailing
    // separator.
    static std::wstring GetModuleExeFolderPath();
    // Product version text of a module; our program files carry none, so this is empty and
    // callers fall back to their built-in edition tag.
    static std::wstring GetProductVersion(const void* module);

    static BOOL FolderExist(std::wstring_view path);
    // Creates the folder and any missing parents; non-zero when the folder exists afterwards.
    static BOOL CreateFolder(std::wstring_view path);
    static BOOL IsPathFileFolder(std::wstring_view path);
    // Deletes a file (never a folder); non-zero when it is gone, also when there was none.
    static BOOL DelFile(std::wstring_view path);
    // The folder part of a path, ending with its separator ("a/b/theme.xml" -> "a/b/");
    // empty when the path names no folder.
    static std::wstring ExtractFilePath(std::wstring_view path);

    // "r,g,b" with three decimal components of 0 to 255 -> RGB(r, g, b); anything else,
    // the empty text included, gives the default.
    static COLORREF TransTextToColor(std::wstring_view text, COLORREF defaultColor);

    // Non-zero when the text holds a Chinese character (a CJK ideograph).
    static BOOL IsAssignedStringHasHZ1(std::wstring_view text);

    // Days of a Gregorian month; 0 for a month outside 1 to 12.
    static int SOPT_GetDayCountByYearAndMonth(int year, int month);

    // Non-zero when some network interface other than loopback is up with an address.
    static BOOL CheckNetworkAlive();
    // The dotted IPv4 address of a host name (or of a dotted address itself); the text is
    // emptied and the result is 0 when the name does not resolve.
    static BOOL DomainToIPEx(std::wstring_view host, std::wstring& address);

    // Shows the window (restored when minimised) and brings it to the foreground. It draws
    // through the window layer, so it lives in KXHelpPaint (paint/SOperationWindow.cpp).
    static void ShowAndSetForgroudWindow(HWND hwnd);
};
