/*
 * Turns names into tags and the store's record key into text, treating what a file lacks as an
 * ordinary case: a std::exception from the library ends here as 0 or an empty string and does not
 * reach the caller.
 */
#include "converters/mail/PSTNamedTags.h"

#include <exception>
#include <vector>

#include "core/log/GlobalLog.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/NameIdMap.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kRecordKey = 0x0FF90102;

}  // namespace

PSTNamedTags::PSTNamedTags(pstsdk::pst& file, const char* reader)
{
    try {
        // When this throws, map_ stays null, and every later lookup then answers 0.
        map_ = file.get_name_id_map();
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s %s: the file has no named-property map: %s\n", reader, e.what());
    }
}

uint32_t PSTNamedTags::operator()(const pstsdk::named_prop& name, uint16_t type) const
{
    if (!map_)
        return 0;
    try {
        if (!map_->exists(name))
            return 0;
        // Id 0x8005 with type 0x001F gives 0x8005001F.
        return uint32_t(map_->lookup(name)) << 16 | type;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string PSTStoreIdentity(pstsdk::pst& file, const char* reader)
{
    static const char kHex[] = "0123456789abcdef";
    std::string identity;
    try {
        const auto& store = file.get_property_bag();
        if (store.prop_exists(kRecordKey)) {
            for (const uint8_t b : store.read_variable_value(kRecordKey)) {
                // High half first: byte 0x3A becomes "3a".
                identity += kHex[b >> 4];
                identity += kHex[b & 0x0F];
            }
        }
    } catch (const std::exception& e) {
        // Digits already appended are dropped, so a caller gets the whole key or nothing.
        identity.clear();
        DV_LOG(DraveneCommon::LogDiagnostic, "%s %s: the store's record key is unreadable: %s\n", reader, e.what());
    }
    return identity;
}

}  // namespace DraveneMIMEEngineCommon
