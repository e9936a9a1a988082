/*
 * Holds two constant lists of Windows time-zone names and serves look-ups in them through two
 * singletons. WindowsTimeZoneTable copies its list into a vector and indexes the rows by id and by
 * display name; the maps store row numbers, so both directions lead to the same entries.
 * WindowsTimeZoneAliases maps a retired id to a current one, which can then be looked up in the
 * table. The maps of both classes order their keys with CaseInsensitiveLess. A display name has to
 * pass through DisplayNameKey before it is searched, because the table stores its keys in that
 * form.
 */
#include "core/time/TimeZoneNameMap.h"

#include <algorithm>

namespace Utilities {

namespace {

// Changes the ASCII letters a to z and nothing else, whatever the C locale is: 'e' lies 4 after
// 'a' and becomes 'E', 4 after 'A'. Digits, spaces, punctuation and the bytes of multi-byte UTF-8
// characters come back as they are, so an accented letter matches in its own case alone.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One row of either constant list below. Both members point to string literals, so the lists need
// no construction at run time; the singletons copy the texts into std::string when they are built.
struct NamePair {
    const char* id;
    // A display name in kZones, but in kRetiredIds the current Windows id that replaces `id`.
    const char* display;
};

// The zones of Windows in a fixed order, with the display names of several Windows generations;
// names that later versions of Windows write with "UTC" are kept as written. Equal keys resolve to
// the first row, so the order matters: an id's first row gives its display name, and
// "(GMT-03:00) Buenos Aires" belongs to Argentina before the mislabelled Azerbaijan row.
constexpr NamePair kZones[] = {
    {"SA Western Standard Time", "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan"},
    {"Tocantins Standard Time", "(GMT-03:00) Araguaina"},
    {"SA Eastern Standard Time", "(GMT-03:00) Cayenne, Fortaleza"},
    {"Saint Pierre Standard Time", "(GMT-03:00) Saint Pierre and Miquelon"},
    {"Bahia Standard Time", "(GMT-03:00) Salvador"},
    {"UTC-02", "(GMT-02:00) Coordinated Universal Time-02"},
    {"UTC", "(GMT) Coordinated Universal Time"},
    {"E. Europe Standard Time", "(GMT+02:00) Chisinau"},
    {"Syria Standard Time", "(GMT+02:00) Damascus"},
    {"West Bank Standard Time", "(GMT+02:00) Gaza, Hebron"},
    {"Kaliningrad Standard Time", "(GMT+02:00) Kaliningrad"},
    {"Sudan Standard Time", "(GMT+02:00) Khartoum"},
    {"Turkey Standard Time", "(GMT+03:00) Istanbul"},
    {"Astrakhan Standard Time", "(GMT+04:00) Astrakhan, Ulyanovsk"},
    {"Russia Time Zone 3", "(GMT+04:00) Izhevsk, Samara"},
    {"Saratov Standard Time", "(GMT+04:00) Saratov"},
    {"Volgograd Standard Time", "(GMT+04:00) Volgograd"},
    {"Azerbaijan Standard Time", "(GMT+04:00) Baku"},
    {"Georgian Standard Time", "(GMT+04:00) Tbilisi"},
    {"West Asia Standard Time", "(GMT+05:00) Ashgabat, Toshkent"},
    {"Ekaterinburg Standard Time", "(GMT+05:00) Ekaterinburg"},
    {"Qyzylorda Standard Time", "(GMT+05:00) Qyzylorda"},
    {"Omsk Standard Time", "(GMT+06:00) Omsk"},
    {"Altai Standard Time", "(GMT+07:00) Barnaul, Gorno-Altaysk"},
    {"Tomsk Standard Time", "(GMT+07:00) Tomsk"},
    {"W. Mongolia Standard Time", "(GMT+07:00) Hovd"},
    {"Ulaanbaatar Standard Time", "(GMT+08:00) Ulaanbaatar"},
    {"Transbaikal Standard Time", "(GMT+09:00) Chita"},
    {"North Korea Standard Time", "(GMT+08:30) Pyongyang"},
    {"Aus Central W. Standard Time", "(GMT+08:45) Eucla"},
    {"Bougainville Standard Time", "(GMT+11:00) Bougainville Island"},
    {"Magadan Standard Time", "(GMT+11:00) Magadan"},
    {"Sakhalin Standard Time", "(GMT+11:00) Sakhalin"},
    {"Lord Howe Standard Time", "(GMT+10:30) Lord Howe Island"},
    {"Russia Time Zone 10", "(GMT+11:00) Chokurdakh"},
    {"Norfolk Standard Time", "(GMT+11:00) Norfolk Island"},
    {"Russia Time Zone 11", "(GMT+12:00) Anadyr, Petropavlovsk-Kamchatsky"},
    {"UTC+12", "(GMT+12:00) Coordinated Universal Time+12"},
    {"Chatham Islands Standard Time", "(GMT+12:45) Chatham Islands"},
    {"UTC+13", "(GMT+13:00) Coordinated Universal Time+13"},
    {"Line Islands Standard Time", "(GMT+14:00) Kiritimati Island"},
    {"Dateline Standard Time", "(GMT-12:00) International Date Line West"},
    {"Samoa Standard Time", "(GMT+13:00) Samoa"},
    {"UTC-11", "(GMT-11:00) Coordinated Universal Time-11"},
    {"Samoa Standard Time", "(GMT-11:00) Samoa"},
    {"Samoa Standard Time", "(GMT-11:00) Midway Island, Samoa"},
    {"Aleutian Standard Time", "(GMT-10:00) Aleutian Islands"},
    {"Hawaiian Standard Time", "(GMT-10:00) Hawaii"},
    {"Marquesas Standard Time", "(GMT-09:30) Marquesas Islands"},
    {"Alaskan Standard Time", "(GMT-09:00) Alaska"},
    {"UTC-09", "(GMT-09:00) Coordinated Universal Time-09"},
    {"Pacific Standard Time", "(GMT-08:00) Pacific Time (US & Canada)"},
    {"Pacific Standard Time", "(GMT-08:00) Pacific Time (US & Canada); Tijuana"},
    {"Pacific Standard Time (Mexico)", "(GMT-08:00) Baja California"},
    {"UTC-08", "(GMT-08:00) Coordinated Universal Time-08"},
    {"Mountain Standard Time", "(GMT-07:00) Mountain Time (US & Canada)"},
    {"US Mountain Standard Time", "(GMT-07:00) Arizona"},
    {"Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan"},
    {"US Mountain Standard Time", "(GMT-07:00) Arizona"},
    {"Central Standard Time", "(GMT-06:00) Central Time (US & Canada)"},
    {"Canada Central Standard Time", "(GMT-06:00) Saskatchewan"},
    {"Central Standard Time (Mexico)", "(GMT-06:00) Mexico City"},
    {"Central Standard Time (Mexico)", "(GMT-06:00) Guadalajara, Mexico City, Monterrey"},
    {"Central America Standard Time", "(GMT-06:00) Central America"},
    {"Easter Island Standard Time", "(GMT-06:00) Easter Island"},
    {"Eastern Standard Time", "(GMT-05:00) Eastern Time (US & Canada)"},
    {"Eastern Standard Time (Mexico)", "(GMT-05:00) Chetumal"},
    {"US Eastern Standard Time", "(GMT-05:00) Indiana (East)"},
    {"SA Pacific Standard Time", "(GMT-05:00) Bogota, Lima, Quito"},
    {"SA Pacific Standard Time", "(GMT-05:00) Bogota, Lima, Quito, Rio Branco"},
    {"Haiti Standard Time", "(GMT-05:00) Haiti"},
    {"Cuba Standard Time", "(GMT-05:00) Havana"},
    {"Turks And Caicos Standard Time", "(GMT-05:00) Turks and Caicos"},
    {"Atlantic Standard Time", "(GMT-04:00) Atlantic Time (Canada)"},
    {"SA Western Standard Time", "(GMT-04:00) Georgetown"},
    {"SA Western Standard Time", "(GMT-04:00) La Paz"},
    {"SA Western Standard Time", "(GMT-04:00) Georgetown, La Paz, San Juan"},
    {"Pacific SA Standard Time", "(GMT-04:00) Santiago"},
    {"Central Brazilian Standard Time", "(GMT-04:00) Manaus"},
    {"Central Brazilian Standard Time", "(GMT-04:00) Cuiaba"},
    {"Venezuela Standard Time", "(GMT-04:30) Caracas"},
    {"Venezuela Standard Time", "(GMT-04:00) Caracas"},
    {"Paraguay Standard Time", "(GMT-04:00) Asuncion"},
    {"Newfoundland Standard Time", "(GMT-03:30) Newfoundland"},
    {"E. South America Standard Time", "(GMT-03:00) Brasilia"},
    {"SA Eastern Standard Time", "(GMT-03:00) Georgetown"},
    {"Greenland Standard Time", "(GMT-03:00) Greenland"},
    {"Magallanes Standard Time", "(GMT-03:00) Punta Arenas"},
    {"Montevideo Standard Time", "(GMT-03:00) Montevideo"},
    {"Argentina Standard Time", "(GMT-03:00) Buenos Aires"},
    {"Argentina Standard Time", "(GMT-03:00) City of Buenos Aires"},
    {"Mid-Atlantic Standard Time", "(GMT-02:00) Mid-Atlantic"},
    {"Azores Standard Time", "(GMT-01:00) Azores"},
    {"Cape Verde Standard Time", "(GMT-01:00) Cape Verde Islands"},
    {"Cape Verde Standard Time", "(GMT-01:00) Cabo Verde Is."},
    {"GMT Standard Time", "(GMT) Dublin, Edinburgh, Lisbon, London"},
    {"GMT Standard Time", "(GMT+00:00) Dublin, Edinburgh, Lisbon, London"},
    {"Greenwich Standard Time", "(GMT) Monrovia, Reykjavik"},
    {"Greenwich Standard Time", "(GMT+00:00) Monrovia, Reykjavik"},
    {"Central Europe Standard Time", "(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
    {"Central Europe Standard Time", "(GMT+01:00) Belgrad, Bratislava (Pressburg), Budapest, Laibach, Prag (Praha)"},
    {"Central European Standard Time", "(GMT+01:00) Sarajevo, Skopje, Warsaw, Zagreb"},
    {"Romance Standard Time", "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris"},
    {"W. Europe Standard Time", "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
    {"W. Europe Standard Time", "(GMT+01:00) Amsterdam, Berlin, Bern, Rom, Stockholm, Wien"},
    {"W. Central Africa Standard Time", "(GMT+01:00) West Central Africa"},
    {"E. Europe Standard Time", "(GMT+02:00) Minsk"},
    {"Belarus Standard Time", "(GMT+03:00) Minsk"},
    {"Egypt Standard Time", "(GMT+02:00) Cairo"},
    {"FLE Standard Time", "(GMT+02:00) Helsinki, Kiev, Riga, Sofia, Tallinn, Vilnius"},
    {"FLE Standard Time", "(GMT+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius"},
    {"GTB Standard Time", "(GMT+02:00) Athens, Bucharest, Istanbul"},
    {"GTB Standard Time", "(GMT+02:00) Athens, Bucharest"},
    {"Israel Standard Time", "(GMT+02:00) Jerusalem"},
    {"South Africa Standard Time", "(GMT+02:00) Harare, Pretoria"},
    {"Libya Standard Time", "(GMT+02:00) Tripoli"},
    {"Russian Standard Time", "(GMT+03:00) Moscow, St. Petersburg, Volgograd"},
    {"Arab Standard Time", "(GMT+03:00) Kuwait, Riyadh"},
    {"E. Africa Standard Time", "(GMT+03:00) Nairobi"},
    {"Arabic Standard Time", "(GMT+03:00) Baghdad"},
    {"Iran Standard Time", "(GMT+03:30) Tehran"},
    {"Arabian Standard Time", "(GMT+04:00) Abu Dhabi, Muscat"},
    {"Caucasus Standard Time", "(GMT+04:00) Baku, Tbilisi, Yerevan"},
    {"Afghanistan Standard Time", "(GMT+04:30) Kabul"},
    {"Ekaterinburg Standard Time", "(GMT+05:00) Ekaterinburg"},
    {"West Asia Standard Time", "(GMT+05:00) Tashkent"},
    {"West Asia Standard Time", "(GMT+05:00) Ashgabat, Tashkent"},
    {"West Asia Standard Time", "(GMT+05:00) Toshkent"},
    {"West Asia Standard Time", "(GMT+05:00) Ashgabat, Toshkent"},
    {"India Standard Time", "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi"},
    {"Nepal Standard Time", "(GMT+05:45) Kathmandu"},
    {"Central Asia Standard Time", "(GMT+06:00) Astana"},
    {"Central Asia Standard Time", "(GMT+06:00) Astana, Dhaka"},
    {"Bangladesh Standard Time", "(GMT+06:00) Dhaka"},
    {"Sri Lanka Standard Time", "(GMT+06:00) Sri Jayawardenepura"},
    {"N. Central Asia Standard Time", "(GMT+06:00) Almaty, Novosibirsk"},
    {"N. Central Asia Standard Time", "(GMT+07:00) Novosibirsk"},
    {"Myanmar Standard Time", "(GMT+06:30) Yangon (Rangoon)"},
    {"SE Asia Standard Time", "(GMT+07:00) Bangkok, Hanoi, Jakarta"},
    {"North Asia Standard Time", "(GMT+07:00) Krasnoyarsk"},
    {"China Standard Time", "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi"},
    {"Singapore Standard Time", "(GMT+08:00) Kuala Lumpur, Singapore"},
    {"Taipei Standard Time", "(GMT+08:00) Taipei"},
    {"W. Australia Standard Time", "(GMT+08:00) Perth"},
    {"North Asia East Standard Time", "(GMT+08:00) Irkutsk, Ulaanbaatar"},
    {"North Asia East Standard Time", "(GMT+08:00) Irkutsk"},
    {"Korea Standard Time", "(GMT+09:00) Seoul"},
    {"Tokyo Standard Time", "(GMT+09:00) Osaka, Sapporo, Tokyo"},
    {"Yakutsk Standard Time", "(GMT+09:00) Yakutsk"},
    {"AUS Central Standard Time", "(GMT+09:30) Darwin"},
    {"Cen. Australia Standard Time", "(GMT+09:30) Adelaide"},
    {"AUS Eastern Standard Time", "(GMT+10:00) Canberra, Melbourne, Sydney"},
    {"E. Australia Standard Time", "(GMT+10:00) Brisbane"},
    {"Tasmania Standard Time", "(GMT+10:00) Hobart"},
    {"Vladivostok Standard Time", "(GMT+10:00) Vladivostok"},
    {"West Pacific Standard Time", "(GMT+10:00) Guam, Port Moresby"},
    {"Central Pacific Standard Time", "(GMT+11:00) Magadan, Solomon Islands, New Caledonia"},
    {"Central Pacific Standard Time", "(GMT+11:00) Solomon Is., New Caledonia"},
    {"Fiji Standard Time", "(GMT+12:00) Fiji, Kamchatka, Marshall Is."},
    {"Fiji Standard Time", "(GMT+12:00) Fiji"},
    {"New Zealand Standard Time", "(GMT+12:00) Auckland, Wellington"},
    {"Tonga Standard Time", "(GMT+13:00) Nuku'alofa"},
    {"Azerbaijan Standard Time", "(GMT-03:00) Buenos Aires"},
    {"Middle East Standard Time", "(GMT+02:00) Beirut"},
    {"Jordan Standard Time", "(GMT+02:00) Amman"},
    {"Central Standard Time (Mexico)", "(GMT-06:00) Guadalajara, Mexico City, Monterrey - New"},
    {"Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan - New"},
    {"Pacific Standard Time (Mexico)", "(GMT-08:00) Tijuana, Baja California"},
    {"Namibia Standard Time", "(GMT+02:00) Windhoek"},
    {"Georgian Standard Time", "(GMT+03:00) Tbilisi"},
    {"Caucasus Standard Time", "(GMT+04:00) Yerevan"},
    {"Morocco Standard Time", "(GMT) Casablanca"},
    {"Morocco Standard Time", "(GMT+00:00) Casablanca"},
    {"Pakistan Standard Time", "(GMT+05:00) Islamabad, Karachi"},
    {"Mauritius Standard Time", "(GMT+04:00) Port Louis"},
    {"UTC", "(GMT) Coordinated Universal Time"},
    {"Russia Time Zone 11", "(GMT+12:00) Petropavlovsk-Kamchatsky"},
    {"Russia Time Zone 11", "(GMT+12:00) Petropavlovsk-Kamchatsky - Old"},
    {"Morocco Standard Time", "(GMT+01:00) Casablanca"},
    {"Russian Standard Time", "(GMT+03:00) Moscow, St. Petersburg"},
    {"Volgograd Standard Time", "(GMT+04:00) Volgograd"},
    {"Mountain Standard Time (Mexico)", "(UTC-07:00) La Paz, Mazatlan"},
    {"Yukon Standard Time", "(UTC-07:00) Yukon"},
    {"Greenland Standard Time", "(UTC-02:00) Greenland"},
    {"Sao Tome Standard Time", "(UTC+00:00) Sao Tome"},
    {"South Sudan Standard Time", "(UTC+02:00) Juba"},
    {"Jordan Standard Time", "(UTC+03:00) Amman"},
    {"Syria Standard Time", "(UTC+03:00) Damascus"},
    {"Sri Lanka Standard Time", "(UTC+05:30) Sri Jayawardenepura"},
    {"North Korea Standard Time", "(UTC+09:00) Pyongyang"},
};

// The order in which the retired ids are entered; an id already present is not entered again.
constexpr NamePair kRetiredIds[] = {
    {"Mexico Standard Time 2", "Mountain Standard Time (Mexico)"},
    {"Mexico Standard Time", "Central Standard Time (Mexico)"},
    {"Newfoundland and Labrador Standard Time", "Newfoundland Standard Time"},
    {"Fiji Islands Standard Time", "Fiji Standard Time"},
    {"Armenian Standard Time", "Caucasus Standard Time"},
    {"Kamchatka Standard Time", "Russia Time Zone 11"},
};

}  // namespace

// The ordering the maps use to find keys and to detect duplicates: two texts are the same key when
// neither is less than the other, so "utc" and "UTC" are one key. It has to remain a strict weak
// ordering, hence both sides go through the same Upper and are compared with a plain less-than.
// Changing it changes which rows count as duplicates, and with that which row a look-up yields.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    // A text that is a prefix of another sorts before it, so "Mexico Standard Time" and "Mexico
    // Standard Time 2" stay separate keys. Spaces and punctuation take part in the comparison like
    // letters do.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

// Lets one key serve both spellings of the offset: "(UTC-02:00) Greenland" becomes "(GMT-02:00)
// Greenland", while a name already written with "GMT" is returned unchanged. The table's
// constructor and whoever calls FindByDisplayName must use this same function, or their keys will
// not meet. The search is case-sensitive, so it looks for upper-case "UTC".
std::string DisplayNameKey(std::string displayName)
{
    const size_t utc = displayName.find("UTC");
    // Without the test, a name that holds no "UTC" would pass npos to replace, which throws
    // std::out_of_range.
    if (utc != std::string::npos)
        displayName.replace(utc, 3, "GMT");
    return displayName;
}

// Fills the vector and both indexes in one pass over kZones. An id that occurs again adds no new
// id key, but its row can still add a display name: "Samoa Standard Time" leads to "(GMT+13:00)
// Samoa", its first row, while "(GMT-11:00) Samoa" is found through its own later row and gives
// the same id. A row that repeats both keys, such as the second "UTC" one, stays in Entries()
// although neither index refers to it.
WindowsTimeZoneTable::WindowsTimeZoneTable()
{
    // Each row adds exactly one entry, duplicates included, so this size is final and the vector
    // does not reallocate while it is filled.
    entries_.reserve(std::size(kZones));
    for (const auto& zone : kZones) {
        // emplace keeps an existing key, so equal keys resolve to the first row.
        byId_.emplace(zone.id, entries_.size());
        // entries_.size() is the index the current row is about to get, 0 for the first one. Both
        // index insertions must therefore come before the emplace_back below; after it they would
        // point one row too far.
        byDisplayName_.emplace(DisplayNameKey(zone.display), entries_.size());
        // The entry keeps the display name as the list writes it, not its key: the Yukon row is
        // found under "(GMT-07:00) Yukon" but yields "(UTC-07:00) Yukon".
        entries_.emplace_back(zone.id, zone.display);
    }
}

const WindowsTimeZoneTable& WindowsTimeZoneTable::Instance()
{
    // The language guarantees that a function-local static is initialized once even when several
    // threads arrive together. After that the object is const and its look-ups merely read, so
    // they need no lock.
    static const WindowsTimeZoneTable table;
    return table;
}

// The id must match in full apart from ASCII letter case. An id that lost its spaces, such as
// "W.EuropeStandardTime", gives null, and so does a retired one like "Kamchatka Standard Time",
// which is kept in WindowsTimeZoneAliases instead. For an id with several rows the display name is
// that of the first: "Greenland Standard Time" gives "(GMT-03:00) Greenland", not the later
// "(UTC-02:00) Greenland".
const WindowsTimeZoneTable::Entry* WindowsTimeZoneTable::FindById(const std::string& windowsId) const
{
    auto found = byId_.find(windowsId);
    // The pointer refers into the table's own vector. It stays valid as long as the table does,
    // since entries are not added or moved after construction, and the caller must not delete it.
    return found == byId_.end() ? nullptr : &entries_[found->second];
}

// Does not convert its argument. No stored key contains "UTC", so a name passed with it, such as
// "(UTC+02:00) Juba", gives null, whereas "(GMT+02:00) Juba" finds the South Sudan row. The id in
// the result is the one from the row that first used this display name.
const WindowsTimeZoneTable::Entry* WindowsTimeZoneTable::FindByDisplayName(const std::string& displayName) const
{
    auto found = byDisplayName_.find(displayName);
    return found == byDisplayName_.end() ? nullptr : &entries_[found->second];
}

// Here `display` is the current id, not a display name. Each current id in the list is also an id
// in kZones, and none of them is itself retired, so a single step is enough: "Armenian Standard
// Time" gives "Caucasus Standard Time", which FindById knows. A new row whose target is retired
// too would need a second look-up, as Find does not follow chains.
WindowsTimeZoneAliases::WindowsTimeZoneAliases()
{
    for (const auto& retired : kRetiredIds)
        ids_.emplace(retired.id, retired.display);
}

const WindowsTimeZoneAliases& WindowsTimeZoneAliases::Instance()
{
    // Built on the first call under the same once-only guarantee as the zone table, and
    // independent of it: neither constructor uses the other singleton, so the order in which they
    // are first used does not matter.
    static const WindowsTimeZoneAliases aliases;
    return aliases;
}

// Null means that the id is not in the retired list, which holds for a current id as well as for
// an unknown one; the caller has to tell these apart through WindowsTimeZoneTable.
const std::string* WindowsTimeZoneAliases::Find(const std::string& windowsId) const
{
    auto found = ids_.find(windowsId);
    // Points at the string stored in the map, which the singleton owns and does not change after
    // construction, so the caller may keep the pointer while the singleton exists but must not
    // free it.
    return found == ids_.end() ? nullptr : &found->second;
}

}  // namespace Utilities
