// The file-type icon the desktop shows for a file name, for the previews, printouts and lists.
#pragma once

#include <QPixmap>
#include <QString>

namespace VMRAppCommon {

// By the name's extension only (the file need not exist): the icon theme's icon for its type,
// else the theme's generic icon, else a plain document's; without a desktop icon theme, the same
// from the installed Adwaita theme; else an empty pixmap.
QPixmap GetFileIconPixmap(const QString& fileName);

}  // namespace VMRAppCommon
