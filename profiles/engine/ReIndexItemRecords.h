// What a re-index reads from an archive item besides its content: the source record (property 1,
// "<Source><AssetTrackID/><CreationTime/></Source>") and the payload of an action item. Both come
// from backup storage and are read as untrusted text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class AssetActionData;
}

namespace VMRAppCommon {

struct ReIndexSourceRecord {
    std::string trackId;
    // Seconds since 1970; 0 when the record gives none.
    int64_t creationTime = 0;
};

// Both fields keep their defaults for what the record does not give; a text that does not parse
// gives the defaults.
ReIndexSourceRecord ParseReIndexSourceRecord(const std::vector<uint8_t>& bytes);

// The action element of an action item's payload; null when the text holds no element.
std::shared_ptr<DraveneMIMEEngineCommon::AssetActionData> ParseReIndexActionRecord(const std::string& payload);

}  // namespace VMRAppCommon
