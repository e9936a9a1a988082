// The item filter of a backup or import run, built from the profile's source filter: a mail item
// is judged by the mail query, a contact by the contact query, an event by the calendar query;
// items of other kinds pass.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {
class IAsset;
}

namespace VMRAppCommon {

using ProfileItemFilter = std::function<bool(const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>&)>;

// Empty when the list is empty. Each (key, value) is the query term key + ":" + value.
ProfileItemFilter BuildProfileItemFilter(const std::vector<std::pair<std::string, std::string>>& filters);

}  // namespace VMRAppCommon
