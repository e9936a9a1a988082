// Every contact, attachment, calendar and recurrence getter and reader on an arbitrary item
// fragment. Exceptions are expected answers to bad input; crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ews/Attachments.h"
#include "ews/Calendar.h"
#include "ews/Exceptions.h"
#include "ews/ExtendedProperties.h"
#include "ews/Items.h"
#include "ews/Recurrence.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/NsDocument.h"
#include "ews/xml/XmlNamespaces.h"

namespace {

template <typename Call>
void Try(Call call)
{
    try {
        call();
    } catch (const ews::exception&) {
    } catch (const rapidxml::parse_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

void Getters(const rapidxml::ns_node& element)
{
    std::unique_ptr<ews::calendar_item> item;
    Try([&] { item = std::make_unique<ews::calendar_item>(element); });
    if (!item)
        return;
    // The contact getters read the same fragment through the same base.
    const ews::contact contact(item->get_item_id(), item->xml());
    Try([&] { contact.get_body(); });
    Try([&] { contact.get_categories(); });
    Try([&] { contact.get_extended_properties(); });
    Try([&] {
        for (const ews::attachment& a : contact.get_attachments()) {
            Try([&] { a.id().to_xml(); });
            Try([&] { a.content(); });
            Try([&] { a.content_type(); });
            Try([&] { a.name(); });
        }
    });
    Try([&] { contact.get_children(); });
    Try([&] { contact.get_complete_name(); });
    Try([&] { contact.get_display_name(); });
    Try([&] { contact.get_display_name_prefix(); });
    Try([&] { contact.get_given_name(); });
    Try([&] { contact.get_middle_name(); });
    Try([&] { contact.get_nickname(); });
    Try([&] { contact.get_surname(); });
    Try([&] { contact.get_postal_address_index(); });
    Try([&] { contact.get_email_addresses(); });
    Try([&] { contact.get_im_addresses(); });
    Try([&] { contact.get_phone_numbers(); });
    Try([&] { contact.get_physical_addresses(); });

    Try([&] { item->get_calendar_item_type(); });
    Try([&] { item->get_legacy_free_busy_status(); });
    Try([&] { item->get_importance(); });
    Try([&] { item->get_start_time_zone_id(); });
    Try([&] { item->get_end_time_zone_id(); });
    for (const char* list : {"RequiredAttendees", "OptionalAttendees", "Resources"}) {
        Try([&] {
            for (const ews::attendee& a : item->get_attendees(list))
                Try([&] { ews::to_ical_date_time_string(a.get_last_response_time()); });
        });
    }
    Try([&] {
        for (const ews::occurrence_info& o : item->get_modified_occurrences())
            Try([&] { ews::to_ical_date_time_string(o.get_original_start()); });
    });
    Try([&] { item->get_deleted_occurrences(); });

    // Recurrence: read, write both ways, read again.
    const rapidxml::ns_node* recurrence =
        ews::internal::get_element_by_qname(item->xml(), "Recurrence");
    if (recurrence == nullptr)
        return;
    Try([&] {
        const auto pattern = ews::recurrence_pattern::from_xml_element(*recurrence);
        pattern->to_xml();
        pattern->append_to(*const_cast<rapidxml::ns_node*>(recurrence));
    });
    Try([&] {
        const auto range = ews::recurrence_range::from_xml_element(*recurrence);
        range->to_xml();
        range->append_to(*const_cast<rapidxml::ns_node*>(recurrence));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    rapidxml::ns_document document;
    try {
        document.parse(buffer.data(), rapidxml::parse_mode::fragment);
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    for (const rapidxml::ns_node* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
        if (node->kind() == rapidxml::node_kind::element) {
            Getters(*node);
            break;
        }
    }
    return 0;
}
