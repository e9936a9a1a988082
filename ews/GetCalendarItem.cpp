// GetItem for one calendar item: the request the calendar converter makes for each modified
// occurrence of a series.
#include "ews/BasicService.h"
#include "ews/Calendar.h"
#include "ews/Exceptions.h"
#include "ews/ResponseParsing.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"

namespace ews {

calendar_item basic_service::get_calendar_item(const item_id& id, base_shape shape)
{
    const std::string body = "<m:GetItem><m:ItemShape><t:BaseShape>" + internal::base_shape_to_string(shape) +
                             "</t:BaseShape></m:ItemShape><m:ItemIds>" + id.to_xml() + "</m:ItemIds></m:GetItem>";
    internal::parsed_response parsed = internal::parse_response(request(body));
    const std::string messages(internal::kMessagesNamespace);
    const rapidxml::ns_node* message =
        internal::get_element_by_qname(parsed.document.get(), "GetItemResponseMessage", messages.c_str());
    internal::check(message != nullptr, "Expected <GetItemResponseMessage>");
    const internal::response_result result = internal::parse_response_message(message);
    if (result.cls != response_class::success)
        throw exchange_error(result);
    const rapidxml::ns_node* items = message->find_child_element(internal::kMessagesNamespace, "Items");
    internal::check(items != nullptr, "Expected <Items> element");
    const rapidxml::ns_node* first = items->first_node();
    while (first != nullptr && first->kind() != rapidxml::node_kind::element)
        first = first->next_sibling();
    internal::check(first != nullptr, "Expected at least one item");
    return calendar_item(*first);
}

}  // namespace ews
