#include "converters/olk/OLKToPSTConverters.h"

#include <sstream>

#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/contacts/VCFToPSTContactConverter.h"
#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "converters/olk/OLKContactToVCF.h"

namespace DraveneMIMEEngineCommon {

template <int V>
int OLKContactToPST<V>::Convert(const olkintp::OLKContact<V>& contact, pstsdk::message& target,
                                const std::string& itemKey)
{
    std::ostringstream card;
    if (OLKContactToVCF<V>(kOLKCardForPST, card, contact, store_, itemKey) != 0)
        return 2;
    // A group's card is followed by one card per member; the PST item is the group's own.
    std::string text = card.str();
    if (const size_t end = text.find("\r\nEND:VCARD\r\n"); end != std::string::npos)
        text.resize(end + 13);
    std::istringstream input(text);
    VCFToPSTContactConverter converter(file_);
    return converter.Convert(input, target);
}

template <int V>
int OLKtoPSTCalendarConverter<V>::Convert(const std::shared_ptr<olkintp::OLKCalenderEvent<V>>& event,
                                          pstsdk::message& target, const std::string& itemKey)
{
    std::ostringstream vevent;
    OLKAppointmentToICSConverter<V> writer;
    if (!event || writer.Convert(vevent, event, itemKey) != 0)
        return 2;
    // The event names its zone by id (TZID) and needs no VTIMEZONE to be read back.
    std::istringstream input("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvane//Velmoor//EN\r\n" + vevent.str() +
                             "END:VCALENDAR\r\n");
    ICSToPSTAppointmentConverter converter(file_);
    return converter.Convert(input, target);
}

template class OLKContactToPST<0>;
template class OLKContactToPST<1>;
template class OLKtoPSTCalendarConverter<0>;
template class OLKtoPSTCalendarConverter<1>;

}  // namespace DraveneMIMEEngineCommon
