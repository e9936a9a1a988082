// How the activity centre builds an item: made with its id, type, priority, icon, title and
// opens-main-window flag and owned the way view models are owned.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/text/StringConversions.h"
#include "ui/framework/DVUINotificationItem.h"

namespace VMRAppCommon::ActivityItems {

inline constexpr char kInfoIcon[] = "qrc:/Common/Resources/info_blue_64.png";
inline constexpr char kSettingsIcon[] = "qrc:/Common/Resources/settings_64.png";
inline constexpr char kStopIcon[] = "qrc:/Common/Resources/stop_64.png";
inline constexpr char kCloseIcon[] = "qrc:/Common/Resources/close_gray_64.png";
inline constexpr char kRetrieveIcon[] = "qrc:/Common/Resources/retrieve_data_64.png";
inline constexpr char kErrorIcon[] = "qrc:/Common/Resources/error_64.png";
inline constexpr char kProfileListEntry[] = "My Backup Profiles";
inline constexpr char kSpacesEntry[] = "Storage Spaces";

// The id is taken over by the item (a copy only when the caller keeps its own).
inline std::shared_ptr<DVUINotificationItem> Make(std::string id, DVUINotificationItem::NotificationType type,
                                                  int priority, const std::string& icon, const std::string& title,
                                                  bool opensMainWindow = true)
{
    return MakeViewModel<DVUINotificationItem>(std::move(id), type, priority, icon, title, opensMainWindow);
}

inline std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::UTF16ToUTF8(text);
}

}  // namespace VMRAppCommon::ActivityItems
