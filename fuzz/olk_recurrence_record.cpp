// Arbitrary bytes as the recurrence record of an Outlook for Mac event, in either layout and byte
// order: the XML written for it is empty or well-formed, and the shared reader reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <unicode/timezone.h>

#include "converters/olk/OPFRecurrenceWriter.h"
#include "converters/recurrence/OPFRecurrenceReader.h"
#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "streams/ContainerData.h"

using namespace olkintp;
using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
    if (size < 1)
        return 0;
    // First byte: bit 0 the 2016 layout, bit 1 big-endian values, bit 2 a zone with summer time.
    const int v = data[0] & 1;
    const bool bigEndian = (data[0] & 2) != 0;
    static const std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    const icu::TimeZone* zone = (data[0] & 4) != 0 ? berlin.get() : nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    std::shared_ptr<DVDataReadable> stream = std::make_shared<DVContainerData<std::vector<uint8_t>>>(bytes);
    const OLKPropertyData table(MakeOLKWrappedData(LockDataStream(stream), bigEndian), false);
    const std::u16string xml =
        v == 1 ? WriteOPFEventRecurrence<1>(table, zone, 0) : WriteOPFEventRecurrence<0>(table, zone, 0);
    if (xml.empty())
        return 0;
    std::string text;
    for (const char16_t c : xml) {
        if (c > 0x7F)
            std::abort();
        text.push_back(static_cast<char>(c));
    }
    pugi::xml_document document;
    if (!document.load_string(text.c_str()))
        std::abort();
    const icu::TimeZone* readZone = zone != nullptr ? zone : icu::TimeZone::getGMT();
    if (!XMLToAppointmentRecurrencePatternStruct(document, 0, 0, readZone))
        std::abort();
    return 0;
}
