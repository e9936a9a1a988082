// The profile settings' list of USB drives registered for automatic snapshots, kept in the window
// until the settings are saved.
#pragma once

#include <vector>

#include "profiles/managers/USBConfigInfo.h"

class ItemObjectList;
class USBConfigInfoItem;

namespace VMRAppCommon {

// Adds a row for the registration, a child of the list, at the end; a row of the same drive
// configuration goes, so a drive registered again keeps one row, the newer.
void AddUSBConfigRow(ItemObjectList& list, const USBConfigInfo& configuration);
// Takes that very row out of the list.
void RemoveUSBConfigRow(ItemObjectList& list, USBConfigInfoItem* row);
// The rows in list order, each with its current "Start auto copy".
std::vector<USBConfigInfo> USBConfigRows(const ItemObjectList& list);

}  // namespace VMRAppCommon
