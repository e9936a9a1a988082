// The history of a zone ICU knows, as VTIMEZONE observances: what a calendar's own definition of
// a zone of that name leaves unsaid before its earliest onset.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// Writers often define a zone from the year they wrote it ("TZID:Australia/Sydney" from 2006),
// and events of earlier years name it too. When `tzid` also names a zone ICU knows (an IANA id,
// a Windows name), its transitions from 1970 up to the definition's earliest onset (the
// observance's DTSTART `onsetWall`, "YYYYMMDDTHHMMSS", in its TZOFFSETFROM `onsetFrom`) are what
// those times were: they come back as STANDARD and DAYLIGHT observances, and `before` becomes the
// offset the zone had just before the onset. Otherwise nothing, and `before` stays as it is.
std::string KnownZoneHistoryBefore(const std::string& tzid, const std::string& onsetWall, const std::string& onsetFrom,
                                   std::string& before);

}  // namespace DraveneMIMEEngineCommon
