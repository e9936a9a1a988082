// An arbitrary item fragment through both Exchange converters (contact to vCard, calendar item to
// iCalendar), with a request runner that answers from the input instead of a server. Odd values
// are answered with defaults; crashes, hangs, exceptions and output out of proportion are faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "converters/calendar/EWSAppointmentToICSConverter.h"
#include "converters/contacts/EWSContactToVCFConverter.h"
#include "ews/Calendar.h"
#include "ews/Items.h"
#include "ews/xml/NsDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the runner's answer and the card flavour; the rest is the item.
    static const int kAnswers[] = {0, 2, 4};
    const int answer = kAnswers[data[0] % 3];
    const int flavour = (data[0] / 3) % 5;
    std::vector<char> buffer(data + 1, data + size);
    buffer.push_back('\0');
    rapidxml::ns_document document;
    try {
        document.parse(buffer.data(), rapidxml::parse_mode::fragment);
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    const rapidxml::ns_node* element = document.first_node();
    while (element != nullptr && element->kind() != rapidxml::node_kind::element)
        element = element->next_sibling();
    if (element == nullptr)
        return 0;
    std::unique_ptr<ews::calendar_item> item;
    try {
        item = std::make_unique<ews::calendar_item>(*element);
    } catch (const std::exception&) {
        // An item without a readable id never reaches the converters.
        return 0;
    }
    const DraveneMIMEEngineCommon::EWSServiceRunner runner = [answer](const DraveneMIMEEngineCommon::EWSServiceRequest&) {
        return answer;
    };
    const ews::contact contact(item->get_item_id(), item->xml());
    std::ostringstream card;
    DraveneMIMEEngineCommon::EWSContactToVCFConverter(flavour, runner).Convert(card, contact, nullptr, nullptr);
    std::ostringstream events;
    DraveneMIMEEngineCommon::EWSAppointmentToICSConverter(runner).Convert(events, *item, nullptr, nullptr);
    // Escaping and folding at most triple a value, and a few values are written twice.
    const size_t bound = 16 * size + 65536;
    if (card.str().size() > bound || events.str().size() > bound)
        std::abort();
    return 0;
}
