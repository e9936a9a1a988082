// Arbitrary text as the OPF recurrence XML of an Outlook for Mac or OLM event: reading never
// faults, and a structure that was read goes through the recurrence blob and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <pugixml.hpp>
#include <unicode/timezone.h>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "converters/recurrence/OPFRecurrenceReader.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
    using namespace DraveneMIMEEngineCommon;
    static const std::unique_ptr<icu::TimeZone> zones[] = {
        std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("Europe/Berlin")),
        std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("America/New_York")),
    };
    pugi::xml_document document;
    document.load_buffer(data, size, pugi::parse_full, pugi::encoding_utf8);
    const icu::TimeZone* zone = zones[size % 2].get();
    auto first = XMLToAppointmentRecurrencePatternStruct(document, 540, 600, zone);
    if (!first)
        return 0;
    if (!first->RecurrencePattern || first->RecurrencePattern->Period == 0)
        std::abort();
    std::vector<uint8_t> blob;
    AppointmentRecurrencePatternStructToBin(*first, blob);
    auto second = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
    if (!second || second->Damaged || !(*second == *first))
        std::abort();
    return 0;
}
