#include "core/time/TimeZoneNameMap.h"

#include <algorithm>

namespace Utilities {

namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct NamePair {
    const char* id;
    const char* display;
};

// The zones of Windows, with the display names in their "(GMT...)" form.
constexpr NamePair kZones[] = {
    {"Dateline Standard Time", "(GMT-12:00) International Date Line West"},
    {"UTC-11", "(GMT-11:00) Coordinated Universal Time-11"},
    {"Aleutian Standard Time", "(GMT-10:00) Aleutian Islands"},
    {"Hawaiian Standard Time", "(GMT-10:00) Hawaii"},
    {"Marquesas Standard Time", "(GMT-09:30) Marquesas Islands"},
    {"Alaskan Standard Time", "(GMT-09:00) Alaska"},
    {"UTC-09", "(GMT-09:00) Coordinated Universal Time-09"},
    {"Pacific Standard Time (Mexico)", "(GMT-08:00) Baja California"},
    {"UTC-08", "(GMT-08:00) Coordinated Universal Time-08"},
    {"Pacific Standard Time", "(GMT-08:00) Pacific Time (US & Canada)"},
    {"US Mountain Standard Time", "(GMT-07:00) Arizona"},
    {"Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan"},
    {"Mountain Standard Time", "(GMT-07:00) Mountain Time (US & Canada)"},
    {"Yukon Standard Time", "(GMT-07:00) Yukon"},
    {"Central America Standard Time", "(GMT-06:00) Central America"},
    {"Central Standard Time", "(GMT-06:00) Central Time (US & Canada)"},
    {"Easter Island Standard Time", "(GMT-06:00) Easter Island"},
    {"Central Standard Time (Mexico)", "(GMT-06:00) Guadalajara, Mexico City, Monterrey"},
    {"Canada Central Standard Time", "(GMT-06:00) Saskatchewan"},
    {"SA Pacific Standard Time", "(GMT-05:00) Bogota, Lima, Quito, Rio Branco"},
    {"Eastern Standard Time (Mexico)", "(GMT-05:00) Chetumal"},
    {"Eastern Standard Time", "(GMT-05:00) Eastern Time (US & Canada)"},
    {"Haiti Standard Time", "(GMT-05:00) Haiti"},
    {"Cuba Standard Time", "(GMT-05:00) Havana"},
    {"US Eastern Standard Time", "(GMT-05:00) Indiana (East)"},
    {"Turks And Caicos Standard Time", "(GMT-05:00) Turks and Caicos"},
    {"Paraguay Standard Time", "(GMT-04:00) Asuncion"},
    {"Atlantic Standard Time", "(GMT-04:00) Atlantic Time (Canada)"},
    {"Venezuela Standard Time", "(GMT-04:00) Caracas"},
    {"Central Brazilian Standard Time", "(GMT-04:00) Cuiaba"},
    {"SA Western Standard Time", "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan"},
    {"Pacific SA Standard Time", "(GMT-04:00) Santiago"},
    {"Newfoundland Standard Time", "(GMT-03:30) Newfoundland"},
    {"Tocantins Standard Time", "(GMT-03:00) Araguaina"},
    {"E. South America Standard Time", "(GMT-03:00) Brasilia"},
    {"SA Eastern Standard Time", "(GMT-03:00) Cayenne, Fortaleza"},
    {"Argentina Standard Time", "(GMT-03:00) City of Buenos Aires"},
    {"Greenland Standard Time", "(GMT-03:00) Greenland"},
    {"Montevideo Standard Time", "(GMT-03:00) Montevideo"},
    {"Magallanes Standard Time", "(GMT-03:00) Punta Arenas"},
    {"Saint Pierre Standard Time", "(GMT-03:00) Saint Pierre and Miquelon"},
    {"Bahia Standard Time", "(GMT-03:00) Salvador"},
    {"UTC-02", "(GMT-02:00) Coordinated Universal Time-02"},
    {"Azores Standard Time", "(GMT-01:00) Azores"},
    {"Cape Verde Standard Time", "(GMT-01:00) Cabo Verde Is."},
    {"UTC", "(GMT) Coordinated Universal Time"},
    {"GMT Standard Time", "(GMT+00:00) Dublin, Edinburgh, Lisbon, London"},
    {"Greenwich Standard Time", "(GMT+00:00) Monrovia, Reykjavik"},
    {"Sao Tome Standard Time", "(GMT+00:00) Sao Tome"},
    {"Morocco Standard Time", "(GMT+01:00) Casablanca"},
    {"W. Europe Standard Time", "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
    {"Central Europe Standard Time", "(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
    {"Romance Standard Time", "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris"},
    {"Central European Standard Time", "(GMT+01:00) Sarajevo, Skopje, Warsaw, Zagreb"},
    {"W. Central Africa Standard Time", "(GMT+01:00) West Central Africa"},
    {"Jordan Standard Time", "(GMT+02:00) Amman"},
    {"GTB Standard Time", "(GMT+02:00) Athens, Bucharest"},
    {"Middle East Standard Time", "(GMT+02:00) Beirut"},
    {"Egypt Standard Time", "(GMT+02:00) Cairo"},
    {"E. Europe Standard Time", "(GMT+02:00) Chisinau"},
    {"Syria Standard Time", "(GMT+02:00) Damascus"},
    {"West Bank Standard Time", "(GMT+02:00) Gaza, Hebron"},
    {"South Africa Standard Time", "(GMT+02:00) Harare, Pretoria"},
    {"FLE Standard Time", "(GMT+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius"},
    {"Israel Standard Time", "(GMT+02:00) Jerusalem"},
    {"South Sudan Standard Time", "(GMT+02:00) Juba"},
    {"Kaliningrad Standard Time", "(GMT+02:00) Kaliningrad"},
    {"Sudan Standard Time", "(GMT+02:00) Khartoum"},
    {"Libya Standard Time", "(GMT+02:00) Tripoli"},
    {"Namibia Standard Time", "(GMT+02:00) Windhoek"},
    {"Arabic Standard Time", "(GMT+03:00) Baghdad"},
    {"Turkey Standard Time", "(GMT+03:00) Istanbul"},
    {"Arab Standard Time", "(GMT+03:00) Kuwait, Riyadh"},
    {"Belarus Standard Time", "(GMT+03:00) Minsk"},
    {"Russian Standard Time", "(GMT+03:00) Moscow, St. Petersburg"},
    {"E. Africa Standard Time", "(GMT+03:00) Nairobi"},
    {"Volgograd Standard Time", "(GMT+03:00) Volgograd"},
    {"Iran Standard Time", "(GMT+03:30) Tehran"},
    {"Arabian Standard Time", "(GMT+04:00) Abu Dhabi, Muscat"},
    {"Astrakhan Standard Time", "(GMT+04:00) Astrakhan, Ulyanovsk"},
    {"Azerbaijan Standard Time", "(GMT+04:00) Baku"},
    {"Russia Time Zone 3", "(GMT+04:00) Izhevsk, Samara"},
    {"Mauritius Standard Time", "(GMT+04:00) Port Louis"},
    {"Saratov Standard Time", "(GMT+04:00) Saratov"},
    {"Georgian Standard Time", "(GMT+04:00) Tbilisi"},
    {"Caucasus Standard Time", "(GMT+04:00) Yerevan"},
    {"Afghanistan Standard Time", "(GMT+04:30) Kabul"},
    {"West Asia Standard Time", "(GMT+05:00) Ashgabat, Tashkent"},
    {"Ekaterinburg Standard Time", "(GMT+05:00) Ekaterinburg"},
    {"Pakistan Standard Time", "(GMT+05:00) Islamabad, Karachi"},
    {"Qyzylorda Standard Time", "(GMT+05:00) Qyzylorda"},
    {"India Standard Time", "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi"},
    {"Sri Lanka Standard Time", "(GMT+05:30) Sri Jayawardenepura"},
    {"Nepal Standard Time", "(GMT+05:45) Kathmandu"},
    {"Central Asia Standard Time", "(GMT+06:00) Astana"},
    {"Bangladesh Standard Time", "(GMT+06:00) Dhaka"},
    {"Omsk Standard Time", "(GMT+06:00) Omsk"},
    {"Myanmar Standard Time", "(GMT+06:30) Yangon (Rangoon)"},
    {"SE Asia Standard Time", "(GMT+07:00) Bangkok, Hanoi, Jakarta"},
    {"Altai Standard Time", "(GMT+07:00) Barnaul, Gorno-Altaysk"},
    {"W. Mongolia Standard Time", "(GMT+07:00) Hovd"},
    {"North Asia Standard Time", "(GMT+07:00) Krasnoyarsk"},
    {"N. Central Asia Standard Time", "(GMT+07:00) Novosibirsk"},
    {"Tomsk Standard Time", "(GMT+07:00) Tomsk"},
    {"China Standard Time", "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi"},
    {"North Asia East Standard Time", "(GMT+08:00) Irkutsk"},
    {"Singapore Standard Time", "(GMT+08:00) Kuala Lumpur, Singapore"},
    {"W. Australia Standard Time", "(GMT+08:00) Perth"},
    {"Taipei Standard Time", "(GMT+08:00) Taipei"},
    {"Ulaanbaatar Standard Time", "(GMT+08:00) Ulaanbaatar"},
    {"Aus Central W. Standard Time", "(GMT+08:45) Eucla"},
    {"Transbaikal Standard Time", "(GMT+09:00) Chita"},
    {"Tokyo Standard Time", "(GMT+09:00) Osaka, Sapporo, Tokyo"},
    {"North Korea Standard Time", "(GMT+09:00) Pyongyang"},
    {"Korea Standard Time", "(GMT+09:00) Seoul"},
    {"Yakutsk Standard Time", "(GMT+09:00) Yakutsk"},
    {"Cen. Australia Standard Time", "(GMT+09:30) Adelaide"},
    {"AUS Central Standard Time", "(GMT+09:30) Darwin"},
    {"E. Australia Standard Time", "(GMT+10:00) Brisbane"},
    {"AUS Eastern Standard Time", "(GMT+10:00) Canberra, Melbourne, Sydney"},
    {"West Pacific Standard Time", "(GMT+10:00) Guam, Port Moresby"},
    {"Tasmania Standard Time", "(GMT+10:00) Hobart"},
    {"Vladivostok Standard Time", "(GMT+10:00) Vladivostok"},
    {"Lord Howe Standard Time", "(GMT+10:30) Lord Howe Island"},
    {"Bougainville Standard Time", "(GMT+11:00) Bougainville Island"},
    {"Russia Time Zone 10", "(GMT+11:00) Chokurdakh"},
    {"Magadan Standard Time", "(GMT+11:00) Magadan"},
    {"Norfolk Standard Time", "(GMT+11:00) Norfolk Island"},
    {"Sakhalin Standard Time", "(GMT+11:00) Sakhalin"},
    {"Central Pacific Standard Time", "(GMT+11:00) Solomon Is., New Caledonia"},
    {"Russia Time Zone 11", "(GMT+12:00) Anadyr, Petropavlovsk-Kamchatsky"},
    {"New Zealand Standard Time", "(GMT+12:00) Auckland, Wellington"},
    {"UTC+12", "(GMT+12:00) Coordinated Universal Time+12"},
    {"Fiji Standard Time", "(GMT+12:00) Fiji"},
    {"Chatham Islands Standard Time", "(GMT+12:45) Chatham Islands"},
    {"UTC+13", "(GMT+13:00) Coordinated Universal Time+13"},
    {"Tonga Standard Time", "(GMT+13:00) Nuku'alofa"},
    {"Samoa Standard Time", "(GMT+13:00) Samoa"},
    {"Line Islands Standard Time", "(GMT+14:00) Kiritimati Island"},
};

constexpr NamePair kRetiredIds[] = {
    {"Mexico Standard Time 2", "Mountain Standard Time (Mexico)"},
    {"Mexico Standard Time", "Central Standard Time (Mexico)"},
    {"Newfoundland and Labrador Standard Time", "Newfoundland Standard Time"},
    {"Fiji Islands Standard Time", "Fiji Standard Time"},
    {"Armenian Standard Time", "Caucasus Standard Time"},
    {"Kamchatka Standard Time", "Russia Time Zone 11"},
};

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

TimeZoneNameMap::TimeZoneNameMap()
{
    entries_.reserve(std::size(kZones));
    for (const auto& zone : kZones) {
        byId_.emplace(zone.id, entries_.size());
        byDisplayName_.emplace(zone.display, entries_.size());
        entries_.emplace_back(zone.id, zone.display);
    }
}

const TimeZoneNameMap& TimeZoneNameMap::Instance()
{
    static const TimeZoneNameMap map;
    return map;
}

const TimeZoneNameMap::Entry* TimeZoneNameMap::FindById(const std::string& windowsId) const
{
    auto found = byId_.find(windowsId);
    return found == byId_.end() ? nullptr : &entries_[found->second];
}

const TimeZoneNameMap::Entry* TimeZoneNameMap::FindByDisplayName(const std::string& displayName) const
{
    auto found = byDisplayName_.find(displayName);
    return found == byDisplayName_.end() ? nullptr : &entries_[found->second];
}

RetiredTimeZoneIdMap::RetiredTimeZoneIdMap()
{
    for (const auto& retired : kRetiredIds)
        ids_.emplace(retired.id, retired.display);
}

const RetiredTimeZoneIdMap& RetiredTimeZoneIdMap::Instance()
{
    static const RetiredTimeZoneIdMap map;
    return map;
}

const std::string* RetiredTimeZoneIdMap::Find(const std::string& windowsId) const
{
    auto found = ids_.find(windowsId);
    return found == ids_.end() ? nullptr : &found->second;
}

}  // namespace Utilities
