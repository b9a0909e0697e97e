// Inside the window layer: what the desktop services' files call of each other.
#pragma once

#include <QList>
#include <QString>

#include "mfc/desktop.h"
#include "mfc/ole.h"
#include "mfc/winuser.h"

class QMimeData;
class QUrl;

#include <string>
#include <vector>

namespace vl::mfc::desktop {

// Starts a program through the current launcher.
bool Launch(const std::vector<std::wstring>& argv);

// Win32 clipboard formats and MIME data, shared by the clipboard and drag and drop.
// The MIME type of a registered format (empty for a number that is not one), and back.
QString MimeOfRegisteredFormat(UINT format);
UINT RegisteredFormatOfMime(const QString& mime);
// Adds the data of a handle in `format` to `out`; false when it cannot be read so.
bool PutFormat(UINT format, HANDLE h, QMimeData& out);
bool HasFormat(const QMimeData* data, UINT format);
// A new handle with the data in `format` (a memory block; a bitmap for CF_BITMAP), null
// when the data has no such form. FreeFormat frees either kind.
HANDLE TakeFormat(const QMimeData* data, UINT format);
void FreeFormat(UINT format, HANDLE h);
// CF_HDROP blocks.
HGLOBAL NewDropFiles(const QList<QUrl>& urls);
std::vector<std::wstring> DropFileNames(HANDLE h);
// The clipboard backend in use.
ClipboardBackend& Backend();

} // namespace vl::mfc::desktop
