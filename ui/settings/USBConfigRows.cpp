#include "ui/settings/USBConfigRows.h"

#include "ui/framework/ItemObjectList.h"
#include "ui/settings/USBDriveRegistrationViewModel.h"

namespace VMRAppCommon {

void AddUSBConfigRow(ItemObjectList& list, const USBConfigInfo& configuration)
{
    auto* row = new USBConfigInfoItem(&list, configuration.USBLabel, configuration.ConfigurationUID,
                                      configuration.AutoStartCopy, configuration.AgentUID, configuration.ProfileUID);
    const std::string uid = configuration.ConfigurationUID;
    auto present = list.FindObject([&uid](const ItemObjectList::Item& item) {
        auto* existing = qobject_cast<USBConfigInfoItem*>(item.get());
        return existing && existing->ConfigurationUID == uid;
    });
    if (present) {
        QObject* that = present.get();
        list.RemoveObjects([that](const ItemObjectList::Item& item) { return item.get() == that; });
    }
    list.AddObject(static_cast<QObject*>(row));
}

void RemoveUSBConfigRow(ItemObjectList& list, USBConfigInfoItem* row)
{
    list.RemoveObjects([row](const ItemObjectList::Item& item) { return item.get() == row; });
}

std::vector<USBConfigInfo> USBConfigRows(const ItemObjectList& list)
{
    std::vector<USBConfigInfo> rows;
    for (qint64 index = 0; index < list.GetCount(); ++index) {
        if (auto* row = qobject_cast<USBConfigInfoItem*>(list.getObjectAtIndex(index)))
            rows.push_back({row->USBLabel, row->ConfigurationUID, row->GetAutoStartCopy(), row->AgentUID,
                            row->ProfileUID});
    }
    return rows;
}

}  // namespace VMRAppCommon
