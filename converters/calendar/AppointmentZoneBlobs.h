// The zone properties of an Outlook appointment, as Outlook itself keeps them: the 48-byte rule
// structure (PidLidTimeZoneStruct) and the zone definition (TZDEFINITION of the
// PidLidAppointmentTimeZoneDefinition... properties), read for the zone an appointment's wall
// clock is in and written for the zone a converter built its recurrence in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/timezone.h>

namespace DraveneMIMEEngineCommon {

// The Windows key name ("W. Europe Standard Time") of a zone definition; empty when the bytes
// are not one.
std::string ZoneDefinitionKeyName(const std::vector<uint8_t>& definition);

// The zone of an appointment from its zone properties: the definition's key name first, then the
// description and the rule structure. Null when they name none (the caller then uses UTC).
std::unique_ptr<icu::TimeZone> AppointmentZoneFromProperties(const std::vector<uint8_t>& startDisplayDefinition,
                                                             const std::string& descriptionUTF8,
                                                             const std::vector<uint8_t>& ruleStructure);

// What an appointment in `zone` stores: the Windows id (the definition's key name and the
// description; the IANA id when Windows has no zone for it), the rule structure of the year of
// `at` (Unix seconds) and the zone definition with that one rule (`recurring` marks it as the
// rule of a series, else as the effective one).
struct AppointmentZoneBlobs {
    std::string windowsId;
    std::vector<uint8_t> ruleStructure;
    std::vector<uint8_t> definition;
};
AppointmentZoneBlobs MakeAppointmentZoneBlobs(const icu::TimeZone& zone, int64_t at, bool recurring);

}  // namespace DraveneMIMEEngineCommon
