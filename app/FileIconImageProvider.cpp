#include "app/FileIconImageProvider.h"

#include "ui/finder/FileIcons.h"

namespace VMRAppCommon {

QPixmap FileIconImageProvider::requestPixmap(const QString& id, QSize*, const QSize&)
{
    return GetFileIconPixmap(id);
}

}  // namespace VMRAppCommon
