#include "ui/finder/FileIcons.h"

#include <QIcon>
#include <QMimeDatabase>

namespace VMRAppCommon {

namespace {
// The size the desktop shows large file icons at.
constexpr int kFileIconSize = 32;
}  // namespace

QPixmap GetFileIconPixmap(const QString& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon.isNull() ? QPixmap() : icon.pixmap(kFileIconSize, kFileIconSize);
}

}  // namespace VMRAppCommon
