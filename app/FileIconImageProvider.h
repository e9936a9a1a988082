// "image://iconforfile/<file name>": the desktop's icon for a file of that name's type.
#pragma once

#include <QQuickImageProvider>

namespace VMRAppCommon {

class FileIconImageProvider : public QQuickImageProvider {
public:
    FileIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    // Both sizes are ignored: the theme's icon at its own size.
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace VMRAppCommon
