// Bytes as an archive's contact list and calendar list, each item through every getter and every
// converter: vCard in each flavour, iCalendar, and MAPI contacts and appointments of the in-memory
// MAPI, which must end with nothing alive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "converters/olm/OLMAppointmentToICSConverter.h"
#include "converters/olm/OLMContactToVCFConverter.h"
#include "converters/olm/OLMtoMAPICalendarConverter.h"
#include "converters/olm/OLMtoMAPIContactConverter.h"
#include "core/log/GlobalLog.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMContact.h"
#include "tests/mapisim/SimProvider.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The target asks each of these tags of each item, then runs the item through its text and MAPI
// converters. Some entries are full MAPI tags with the type in the low half, so 0x0037001F is id
// 0x0037 as a Unicode string; others, such as 0x8205, are bare ids. Contacts and appointments
// share the list, so an item also meets tags that belong to the other kind.
constexpr uint32_t kOLMFuzzTags[] = {0x0037001F, 0x3001001F, 0x3A06001F, 0x3A420040, 0x3A410040, 0x8045,
                                     0x0C1F001F, 0x30080040, 0x8205,     0x8208,     0x820D,     0x820E,
                                     0x00600040, 0x00610040, 0x8215,     0x8223,     0x8501,     0x8503,
                                     0x8506,     0x12345678};

// Each tag goes through all six typed getters, so most calls ask for a type that does not fit the
// tag. The outputs start fresh for each tag and the results are ignored.
void AllGetters(IXMLPropertyContainer& item)
{
    for (const uint32_t tag : kOLMFuzzTags) {
        int16_t s = 0;
        int32_t l = 0;
        bool b = false;
        int64_t t = 0;
        std::string text;
        std::u16string wide;
        item.GetShort(tag, s);
        item.GetLong(tag, l);
        item.GetBool(tag, b);
        item.GetTime(tag, t);
        item.GetString(tag, text);
        item.GetWString(tag, wide);
    }
}

// Items past this many are not converted: each makes a MAPI message.
constexpr int kMaxItems = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    auto document = std::make_shared<pugi::xml_document>();
    LoadOLMDocument(*document, data, size);
    {
        // The provider must outlive the inner block, where the store and items live, so that the
        // leak report is taken after they are gone.
        mapisim::Provider provider;
        {
            auto store = provider.CreateStore();
            // Both loops share this count: 10 contacts leave room for 6 appointments, and 16 leave
            // none.
            int items = 0;
            // If the list is absent, child() returns a null node whose first_child() is null too,
            // so the loop does not run.
            for (pugi::xml_node node = document->child("contacts").first_child(); node && items < kMaxItems;
                 node = node.next_sibling("contact"), ++items) {
                OLMContact contact(node, document);
                AllGetters(contact);
                // Each flavour writes to a new stream, so no card follows another in the same
                // text.
                for (int flavour = 0; flavour <= 3; ++flavour) {
                    std::ostringstream card;
                    OLMContactToVCFConverter(flavour).Convert(card, contact, nullptr, nullptr);
                }
                IMessage* message = store->CreateMessage(store);
                OLMtoMAPIContactConverter().Convert(contact, message, nullptr, nullptr);
                // The message is released by hand; without this it would still be alive at the
                // leak check and abort the run.
                message->Release();
            }
            for (pugi::xml_node node = document->child("appointments").first_child(); node && items < kMaxItems;
                 node = node.next_sibling("appointment"), ++items) {
                OLMAppointment appointment(node, document);
                AllGetters(appointment);
                std::ostringstream events;
                OLMAppointmentToICSConverter().Convert(events, appointment, nullptr, nullptr);
                IMessage* message = store->CreateMessage(store);
                OLMtoMAPICalendarConverter(nullptr).Convert(appointment, message, nullptr, nullptr);
                message->Release();
            }
        }
        // Converter results are not looked at, so besides a crash or an exception this is the only
        // way for an input to fail.
        if (!provider.LeakReport().empty())
            std::abort();
    }
    return 0;
}
