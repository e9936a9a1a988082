#include "core/types/ErrorIds.h"

namespace DraveneCommon {

namespace {

std::string Join(std::string_view prefix, std::string_view key)
{
    std::string id;
    id.reserve(prefix.size() + key.size());
    id.append(prefix).append(key);
    return id;
}

}  // namespace

std::string ReplicationStatusErrorId(std::string_view key)
{
    return Join("com.orvane.errors.profile.replicationstatus.", key);
}

std::string PurgeErrorId(std::string_view key)
{
    return Join("com.orvane.errors.purge.", key);
}

std::string ReindexErrorId(std::string_view key)
{
    return Join("com.orvane.errors.profile.reindex.", key);
}

std::string StoreOpenErrorId(std::string_view key)
{
    return Join("com.orvane.errors.storeopen.", key);
}

}  // namespace DraveneCommon
