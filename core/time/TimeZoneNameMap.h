// Windows time-zone ids and their display names, as several Windows generations wrote them, for
// example "SA Western Standard Time" and "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan".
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

// The first "UTC" of a display name read as "GMT": the form in which display names are compared.
std::string DisplayNameKey(std::string displayName);

// The process-wide table of Windows ids and display names, one row per display name that some
// Windows generation wrote, searchable both ways; both directions compare keys without regard to
// letter case and yield the first row in table order among equal keys. Built once, on first use,
// and never changed.
class WindowsTimeZoneTable {
public:
    using Entry = std::pair<std::string, std::string>;  // Windows id, display name

    static const WindowsTimeZoneTable& Instance();

    const Entry* FindById(const std::string& windowsId) const;
    // `displayName` already in the compared form (`DisplayNameKey`).
    const Entry* FindByDisplayName(const std::string& displayName) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    WindowsTimeZoneTable();

    std::vector<Entry> entries_;
    std::map<std::string, size_t, CaseInsensitiveLess> byId_;
    std::map<std::string, size_t, CaseInsensitiveLess> byDisplayName_;
};

// Windows ids that Windows no longer uses, mapped to their current ids; keys compared without
// regard to letter case.
class WindowsTimeZoneAliases {
public:
    static const WindowsTimeZoneAliases& Instance();

    // The current id, or null when `windowsId` is not a retired one.
    const std::string* Find(const std::string& windowsId) const;

private:
    WindowsTimeZoneAliases();

    std::map<std::string, std::string, CaseInsensitiveLess> ids_;
};

// The names under which the time-zone look-ups of the core services know the same tables.
using TimeZoneNameMap = WindowsTimeZoneTable;
using RetiredTimeZoneIdMap = WindowsTimeZoneAliases;

}  // namespace Utilities
