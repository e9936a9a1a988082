// An Outlook contact or appointment loaded into the in-memory MAPI from hostile text, written as
// a vCard in each mode and as iCalendar events, and read back: no crash, no hang, a failed
// conversion writes nothing, a card is one card to the project's parser, the events wrapped in a
// calendar with their zones parse in libical without an error property, and nothing the provider
// handed out is left alive.
#include <libical/ical.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "assets/cards/VCFParser.h"
#include "converters/calendar/MAPIToICSConverter.h"
#include "converters/contacts/MAPIToVCFConverter.h"
#include "core/log/GlobalLog.h"
#include "core/time/VTimeZoneWriter.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"

namespace {

class CardCounter : public DraveneMIMEEngineCommon::VCFParser {
public:
    int cards = 0;
    void OnProperty(DraveneMIMEEngineCommon::VCFProperty, std::string) override {}
    void OnBeginComponent(int) override { ++cards; }
    void OnEndComponent(int) override {}
};

void CheckCard(int result, const std::string& text)
{
    if (result != 0) {
        if (!text.empty())
            std::abort();
        return;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    CardCounter parser;
    const int parsed = parser.Parse(DraveneMIMEEngineCommon::LockDataStream(
        std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>(std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(bytes))));
    if (parsed != 0 || parser.cards != 1)
        std::abort();
}

void CheckEvents(int result, const std::string& text)
{
    if (result != 0) {
        if (!text.empty())
            std::abort();
        return;
    }
    const std::string calendar = Utilities::AddMissingVTimeZones(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Fuzz//EN\r\n" + text + "\r\nEND:VCALENDAR\r\n");
    icalcomponent* parsed = icalparser_parse_string(calendar.c_str());
    if (parsed == nullptr || icalcomponent_count_errors(parsed) != 0 ||
        icalcomponent_count_components(parsed, ICAL_VEVENT_COMPONENT) < 1) {
        std::fprintf(stderr, "an event libical does not read whole:\n%.4000s\n%s\n", calendar.c_str(),
                     parsed ? icalcomponent_as_ical_string(parsed) : "(nothing parsed)");
        std::abort();
    }
    icalcomponent_free(parsed);
}

void Convert(IMessage* message)
{
    for (const int mode : {0, 2, 3}) {
        DraveneMIMEEngineCommon::MAPIToVCFConverter converter(mode);
        std::ostringstream out;
        const std::string uid = "00";
        const int result = converter.Convert(out, message, &uid);
        CheckCard(result, out.str());
    }
    DraveneMIMEEngineCommon::MAPIToICSConverter converter(0);
    std::ostringstream out;
    const int result = converter.Convert(out, nullptr, message);
    CheckEvents(result, out.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    {
        mapisim::Provider provider;
        {
            auto store = provider.CreateStore();
            std::string error;
            IMessage* message =
                mapisim::LoadMessage(store, std::string(reinterpret_cast<const char*>(data), size), error);
            if (message) {
                Convert(message);
                message->Release();
            }
        }
        if (!provider.LeakReport().empty())
            std::abort();
    }
    return 0;
}
