#include "profiles/engine/ReIndexItemRecords.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>

#include "stores/viewcache/metazip/AssetActionData.h"

namespace VMRAppCommon {

ReIndexSourceRecord ParseReIndexSourceRecord(const std::vector<uint8_t>& bytes)
{
    ReIndexSourceRecord record;
    if (bytes.empty())
        return record;
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size()))
        return record;
    const pugi::xml_node source = document.child("Source");
    record.trackId = source.child("AssetTrackID").text().as_string();
    // atoll semantics: leading digits, 0 for none; an out-of-range value is not a time.
    const char* text = source.child("CreationTime").text().as_string();
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    record.creationTime = errno == ERANGE ? 0 : static_cast<int64_t>(value);
    return record;
}

std::shared_ptr<DraveneMIMEEngineCommon::AssetActionData> ParseReIndexActionRecord(const std::string& payload)
{
    auto action = std::make_shared<DraveneMIMEEngineCommon::AssetActionData>(payload);
    if (action->GetTag().empty())
        return nullptr;
    return action;
}

}  // namespace VMRAppCommon
