// The "Source" record that travels with a copied item in its item properties: the item's source
// track id, the time it was backed up and, when the source knew it, the time the item had arrived
// there. Raw XML without declaration; read back from backup storage as untrusted text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Times are seconds since 1970; an arrival time of 0 (unknown) is left out of the record, so that
// an item without one is recorded as before.
std::shared_ptr<std::vector<uint8_t>> MakeSourceRecord(const std::string& trackId, int64_t creationTime,
                                                       int64_t arrivalTime = 0);

// The arrival time a record holds; 0 when it holds none, does not parse or holds no number.
int64_t SourceRecordArrivalTime(const std::vector<uint8_t>& record);

// Whether the record is XML whose document holds the "Source" element.
bool SourceRecordParses(const std::vector<uint8_t>& record);

}  // namespace DraveneMIMEEngineCommon
