#include "ews/Attachments.h"

#include "ews/BasicService.h"
#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

std::string RootChildText(const internal::xml_fragment& fragment, std::string_view name)
{
    const rapidxml::ns_node* child = internal::first_child_named(fragment.root(), name);
    return child == nullptr ? std::string() : std::string(child->value());
}

}  // namespace

std::string attachment_id::to_xml() const
{
    std::string out = "<t:AttachmentId Id=\"" + rapidxml::escaped(id_) + "\"";
    if (!root_item_id_.id().empty()) {
        out += " RootItemId=\"" + rapidxml::escaped(root_item_id_.id()) + "\" RootItemChangeKey=\"" +
               rapidxml::escaped(root_item_id_.change_key()) + "\"";
    }
    out += "/>";
    return out;
}

attachment_id attachment_id::from_xml_element(const rapidxml::ns_node& element)
{
    const rapidxml::ns_attribute* id = element.find_attribute("Id");
    internal::check(id != nullptr, "Missing attribute Id in <AttachmentId>");
    const rapidxml::ns_attribute* rootId = element.find_attribute("RootItemId");
    if (rootId == nullptr)
        return attachment_id(std::string(id->value()));
    const rapidxml::ns_attribute* rootChangeKey = element.find_attribute("RootItemChangeKey");
    internal::check(rootChangeKey != nullptr, "Expected attribute 'RootItemChangeKey'");
    if (rootId->value().empty())
        return attachment_id(std::string(id->value()));
    return attachment_id(std::string(id->value()),
                         item_id(std::string(rootId->value()), std::string(rootChangeKey->value())));
}

attachment_id attachment::id() const
{
    const rapidxml::ns_node* child = internal::first_child_named(xml_.root(), "AttachmentId");
    return child == nullptr ? attachment_id() : attachment_id::from_xml_element(*child);
}

std::string attachment::content() const
{
    return RootChildText(xml_, "Content");
}

std::string attachment::content_type() const
{
    return RootChildText(xml_, "ContentType");
}

std::string attachment::name() const
{
    return RootChildText(xml_, "Name");
}

namespace internal {

attachment attachment_from_element(const rapidxml::ns_node* element)
{
    const std::string_view name = element == nullptr ? std::string_view() : element->local_name();
    const bool file = name == "FileAttachment";
    check(file || name == "ItemAttachment", "Expected <FileAttachment> or <ItemAttachment>");
    return attachment(xml_fragment(element), file ? attachment::type::file : attachment::type::item);
}

std::string get_attachment_request(const attachment_id& id)
{
    // The published schema makes every AttachmentShape child optional and typed (booleans, a body
    // type, a path list); empty ones fail schema validation, so the shape goes out empty.
    return "<m:GetAttachment><m:AttachmentShape/><m:AttachmentIds>" + id.to_xml() +
           "</m:AttachmentIds></m:GetAttachment>";
}

}  // namespace internal

get_attachment_response_message get_attachment_response_message::parse(internal::http_response&& response)
{
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const std::string messages(internal::kMessagesNamespace);
    const rapidxml::ns_node* message =
        internal::get_element_by_qname(parsed.document.get(), "GetAttachmentResponseMessage", messages.c_str());
    internal::check(message != nullptr, "Expected <GetAttachmentResponseMessage>");
    get_attachment_response_message result;
    result.result = internal::parse_response_message(message);
    const rapidxml::ns_node* list = message->find_child_element(internal::kMessagesNamespace, "Attachments");
    internal::check(list != nullptr, "Expected <Attachments> element");
    for (const rapidxml::ns_node* child = list->first_node(); child != nullptr; child = child->next_sibling())
        result.attachments.push_back(internal::attachment_from_element(child));
    return result;
}

attachment basic_service::get_attachment(const attachment_id& id)
{
    internal::http_response response = request(internal::get_attachment_request(id));
    get_attachment_response_message message = get_attachment_response_message::parse(std::move(response));
    if (message.result.cls != response_class::success)
        throw exchange_error(message.result);
    internal::check(!message.attachments.empty(), "Expected at least one attachment to be returned");
    return message.attachments.front();
}

}  // namespace ews
