// Windows time-zone ids and their display names, as Windows writes them with "GMT" offsets,
// for example "SA Western Standard Time" and "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan".
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Utilities {

// Orders texts with each ASCII letter upper-cased.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The process-wide two-way map between Windows ids and display names; both directions compare
// keys without regard to letter case. Built once, on first use, and never changed.
class TimeZoneNameMap {
public:
    using Entry = std::pair<std::string, std::string>;  // Windows id, display name

    static const TimeZoneNameMap& Instance();

    const Entry* FindById(const std::string& windowsId) const;
    const Entry* FindByDisplayName(const std::string& displayName) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    TimeZoneNameMap();

    std::vector<Entry> entries_;
    std::map<std::string, size_t, CaseInsensitiveLess> byId_;
    std::map<std::string, size_t, CaseInsensitiveLess> byDisplayName_;
};

// Windows ids that Windows no longer uses, mapped to their current ids; keys compared without
// regard to letter case.
class RetiredTimeZoneIdMap {
public:
    static const RetiredTimeZoneIdMap& Instance();

    // The current id, or null when `windowsId` is not a retired one.
    const std::string* Find(const std::string& windowsId) const;

private:
    RetiredTimeZoneIdMap();

    std::map<std::string, std::string, CaseInsensitiveLess> ids_;
};

}  // namespace Utilities
