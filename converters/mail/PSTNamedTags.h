// What the readers of PST items ask of the file once before converting its items: the full tags of
// the named properties they read, and the store's identity their stable UIDs are named from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pstsdk {
class name_id_map;
class named_prop;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

// The file's named-property map, read once. A name's full tag is its id in the high half and the
// type in the low half; 0 for a name the file does not hold, or when the file has no map.
class PSTNamedTags {
public:
    // `reader` names the converter in the diagnostic line of a file without a map.
    PSTNamedTags(pstsdk::pst& file, const char* reader);
    uint32_t operator()(const pstsdk::named_prop& name, uint16_t type) const;

private:
    std::shared_ptr<pstsdk::name_id_map> map_;
};

// The store's record key in lower-case hexadecimal; empty (with a diagnostic line) when unreadable.
std::string PSTStoreIdentity(pstsdk::pst& file, const char* reader);

}  // namespace DraveneMIMEEngineCommon
