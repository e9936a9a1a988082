#include "ui/finder/FileIcons.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

namespace VMRAppCommon {

namespace {

// The size the desktop shows large file icons at.
constexpr int kFileIconSize = 32;

// A desktop without an icon theme of its own (a bare window manager, an offscreen run) still
// shows file icons: from the installed theme the program's own icons come from.
QPixmap InstalledThemePixmap(const QStringList& names)
{
    const QStringList roots =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        for (const QString& root : roots) {
            const QString path = root + QStringLiteral("/Adwaita/%1x%1/mimetypes/").arg(kFileIconSize) + name +
                                 QStringLiteral(".png");
            if (QFileInfo::exists(path)) {
                QPixmap pixmap(path);
                if (!pixmap.isNull())
                    return pixmap;
            }
        }
    }
    return {};
}

}  // namespace

QPixmap GetFileIconPixmap(const QString& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QStringList names = {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")};
    for (const QString& name : names) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon.pixmap(kFileIconSize, kFileIconSize);
    }
    return InstalledThemePixmap(names);
}

}  // namespace VMRAppCommon
