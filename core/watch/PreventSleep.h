// Keeping the system awake while backups, purges, exports, imports, restores and copies run:
// a count of holders and the user's setting decide when a request is in force.
#pragma once

#include <memory>
#include <string>

namespace DVPlatform {
class IKeepAwakeHost;
}

namespace DraveneCommon {

// One holder more. The integer preference under the key (when not empty) set to 0 or less means
// the user does not want the system kept awake; the holder still counts.
void BeginPreventSleep(const std::string& preferenceKey);
// One holder less; the request ends with the last one (and is cleared in any case when nobody
// held it).
void EndPreventSleep();
// Applies a change of the user's setting at once.
void ApplyPreventSleepSetting(bool enabled);

// The host service that carries the requests; the system's own unless replaced.
void SetKeepAwakeHost(std::shared_ptr<DVPlatform::IKeepAwakeHost> host);

}  // namespace DraveneCommon
