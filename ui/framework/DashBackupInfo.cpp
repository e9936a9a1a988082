#include "ui/framework/DashBackupInfo.h"

#include "ui/framework/DVBaseQMLModel.h"

DashBackupInfo::DashBackupInfo(QObject* parent, const DashStatInfo& info)
    : QObject(parent),
      icon_(QmlText(info.icon)),
      lines_({QString::number(info.value), QmlText(info.firstLabel), QmlText(info.secondLabel)})
{
}
