/*
 * Hands out shared ICU zones from a process-wide map: a look-up tries under the shared lock,
 * builds a missing zone with no lock held, then takes the exclusive lock to store it.
 */
#include "core/time/TimeZoneCache.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Utilities {

namespace {

// Names come from outside data, so the cache is bounded; names beyond it are built per call.
constexpr size_t kMaxCachedZones = 1024;

struct ZoneCache {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const icu::TimeZone>> zones;
};

ZoneCache& Cache()
{
    static ZoneCache cache;
    return cache;
}

std::shared_ptr<const icu::TimeZone> BuildZone(const std::string& id)
{
    std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

}  // namespace

std::shared_ptr<const icu::TimeZone> NamedTimeZone(const std::string& id)
{
    ZoneCache& cache = Cache();
    {
        std::shared_lock lock(cache.mutex);
        const auto found = cache.zones.find(id);
        if (found != cache.zones.end())
            return found->second;
    }
    std::shared_ptr<const icu::TimeZone> zone = BuildZone(id);
    std::unique_lock lock(cache.mutex);
    // Another thread may have stored this id meanwhile; emplace then keeps that zone and drops
    // ours, so both callers share one. A null for an unknown name is stored too, which spares
    // building it again.
    if (cache.zones.size() < kMaxCachedZones)
        return cache.zones.emplace(id, std::move(zone)).first->second;
    return zone;
}

}  // namespace Utilities
