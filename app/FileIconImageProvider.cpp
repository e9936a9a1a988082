#include "app/FileIconImageProvider.h"

#include "app/VMRApp.h"

#include <QIcon>
#include <QMimeDatabase>

namespace VMRAppCommon {

namespace {
// The size the desktop shows large file icons at.
constexpr int kFileIconSize = 32;
}  // namespace

QPixmap GetFileIconPixmap(const QString& fileName)
{
    // By name only: the file need not exist, the icon follows the extension.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? QPixmap() : icon.pixmap(kFileIconSize, kFileIconSize);
}

QPixmap FileIconImageProvider::requestPixmap(const QString& id, QSize*, const QSize&)
{
    return GetFileIconPixmap(id);
}

}  // namespace VMRAppCommon
