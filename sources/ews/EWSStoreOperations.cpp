#include "sources/ews/EWSStoreOperations.h"

#include "ews/ResponseParsing.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

template <size_t N>
std::string EnumText(const char* const (&texts)[N], int32_t value, const char* message)
{
    if (value < 0 || static_cast<size_t>(value) >= N || texts[value] == nullptr)
        throw exception(std::string(message) + std::to_string(value));
    return texts[value];
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

const rapidxml::ns_node* FindMessage(const internal::parsed_response& parsed, const char* name, const char* missing)
{
    const std::string messages(internal::kMessagesNamespace);
    const rapidxml::ns_node* message = internal::get_element_by_qname(parsed.document.get(), name, messages.c_str());
    internal::check(message != nullptr, missing);
    return message;
}

const rapidxml::ns_node* MessagesChild(const rapidxml::ns_node* parent, const char* name, const char* missing)
{
    const rapidxml::ns_node* child = parent->find_child_element(internal::kMessagesNamespace, name);
    internal::check(child != nullptr, missing);
    return child;
}

const rapidxml::ns_node* FirstChildElement(const rapidxml::ns_node* node)
{
    for (const rapidxml::ns_node* child = node->first_node(); child != nullptr; child = child->next_sibling())
        if (child->kind() == rapidxml::node_kind::element)
            return child;
    return nullptr;
}

void ThrowUnlessSuccess(const internal::response_result& result)
{
    if (result.cls != response_class::success)
        throw exchange_error(result);
}

// The ids a Create answer lists: the first element of each entry of its list. The list is read
// before the answer's own result is checked, so a malformed answer fails as malformed.
template <class Id>
std::vector<Id> CreatedIds(internal::http_response&& response, const std::string& operation, const std::string& list,
                           const std::string& idName)
{
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const std::string messageName = operation + "ResponseMessage";
    const rapidxml::ns_node* message = FindMessage(parsed, messageName.c_str(), ("Expected <" + messageName + ">").c_str());
    const internal::response_result result = internal::parse_response_message(message);
    const rapidxml::ns_node* entries = MessagesChild(message, list.c_str(), ("Expected <" + list + "> element").c_str());
    std::vector<Id> ids;
    for (const rapidxml::ns_node* child = FirstChildElement(entries); child != nullptr; child = child->next_sibling()) {
        if (child->kind() != rapidxml::node_kind::element)
            continue;
        const rapidxml::ns_node* id = FirstChildElement(child);
        internal::check(id != nullptr, ("Expected <" + idName + "> element").c_str());
        ids.push_back(Id::from_xml_element(id));
    }
    ThrowUnlessSuccess(result);
    return ids;
}

std::string ElementXml(const std::string& name, const std::string& value)
{
    return "<t:" + name + ">" + rapidxml::escaped(value) + "</t:" + name + ">";
}

}  // namespace

namespace internal {

std::string body_type_to_string(body_type value)
{
    static const char* const texts[] = {"Best", "Text", "HTML"};
    return EnumText(texts, static_cast<int32_t>(value), "Bad enum value for body_type: ");
}

std::string message_disposition_to_string(message_disposition value)
{
    static const char* const texts[] = {"SaveOnly", "SendOnly", "SendAndSaveCopy"};
    return EnumText(texts, static_cast<int32_t>(value), "Bad enum value for message_disposition: ");
}

std::string delete_type_to_string(delete_type value)
{
    static const char* const texts[] = {"HardDelete", "MoveToDeletedItems"};
    return EnumText(texts, static_cast<int32_t>(value), "Bad enum value for delete_type: ");
}

std::string affected_task_occurrences_to_string(affected_task_occurrences value)
{
    static const char* const texts[] = {"AllOccurrences", "SpecifiedOccurrenceOnly"};
    return EnumText(texts, static_cast<int32_t>(value), "Bad enum value for affected_task_occurrences: ");
}

std::string send_meeting_cancellations_to_string(send_meeting_cancellations value)
{
    static const char* const texts[] = {"SendToNone", "SendOnlyToAll", "SendToAllAndSaveCopy"};
    return EnumText(texts, static_cast<int32_t>(value), "Bad enum value for send_meeting_cancellations: ");
}

}  // namespace internal

std::string item_shape::to_xml() const
{
    std::string out = "<m:ItemShape><t:BaseShape>" + internal::base_shape_to_string(shape) +
                      "</t:BaseShape><t:BodyType>" + internal::body_type_to_string(body) +
                      "</t:BodyType><t:AdditionalProperties>";
    for (const auto& field : extended_fields)
        out += field.to_xml();
    out += "</t:AdditionalProperties><t:FilterHtmlContent>";
    out += BoolText(filter_html_content);
    out += "</t:FilterHtmlContent><t:IncludeMimeContent>";
    out += BoolText(include_mime_content);
    out += "</t:IncludeMimeContent><t:ConvertHtmlCodePageToUTF8>";
    out += BoolText(convert_html_code_page_to_utf8);
    out += "</t:ConvertHtmlCodePageToUTF8></m:ItemShape>";
    return out;
}

void new_properties::set_or_update(const std::string& name, const std::string& value)
{
    internal::check(!name.empty(), "Expected local_name, got nullptr");
    for (auto& property : properties_) {
        if (property.first == name) {
            property.second = value;
            return;
        }
    }
    properties_.emplace_back(name, value);
}

void new_properties::set_extended_property(const extended_field_uri& field, const std::vector<std::string>& values)
{
    extended_.emplace_back(field, values);
}

std::string new_properties::to_xml() const
{
    std::string out;
    // The schema puts MimeContent, DisplayName and FolderClass before ExtendedProperty.
    for (const auto& [name, value] : properties_)
        out += ElementXml(name, value);
    for (const auto& [field, values] : extended_) {
        out += "<t:ExtendedProperty>" + field.to_xml();
        if (values.size() == 1) {
            out += ElementXml("Value", values.front().substr(0, values.front().find('\0')));
        } else if (values.size() > 1) {
            out += "<t:Values>";
            for (const auto& value : values)
                out += ElementXml("Value", value.substr(0, value.find('\0')));
            out += "</t:Values>";
        }
        out += "</t:ExtendedProperty>";
    }
    return out;
}

std::string get_item_body(const item_id& id, const item_shape& shape)
{
    return "<m:GetItem>" + shape.to_xml() + "<m:ItemIds>" + id.to_xml() + "</m:ItemIds></m:GetItem>";
}

std::string create_folder_body(const new_properties& folder, const folder_id& parent)
{
    internal::check(!parent.id().empty(), "Given parent_folder is not valid");
    return "<m:CreateFolder ><m:ParentFolderId>" + parent.to_xml() + "</m:ParentFolderId><m:Folders><t:Folder>" +
           folder.to_xml() + "</t:Folder></m:Folders></m:CreateFolder>";
}

std::string create_item_body(const new_properties& message, message_disposition disposition,
                             const folder_id& saved_item_folder)
{
    std::string out = "<m:CreateItem MessageDisposition=\"" + internal::message_disposition_to_string(disposition) + "\">";
    if (!saved_item_folder.id().empty())
        out += "<m:SavedItemFolderId>" + saved_item_folder.to_xml() + "</m:SavedItemFolderId>";
    out += "<m:Items><t:Message>" + message.to_xml() + "</t:Message></m:Items></m:CreateItem>";
    return out;
}

std::string delete_item_body(const item_id& id, delete_type type, affected_task_occurrences occurrences,
                             send_meeting_cancellations cancellations)
{
    // Made before anything else so that the first bad value in this order names the error.
    const std::string occurrencesText = internal::affected_task_occurrences_to_string(occurrences);
    const std::string cancellationsText = internal::send_meeting_cancellations_to_string(cancellations);
    const std::string typeText = internal::delete_type_to_string(type);
    return "<m:DeleteItem DeleteType=\"" + typeText + "\" SendMeetingCancellations=\"" + cancellationsText +
           "\" AffectedTaskOccurrences=\"" + occurrencesText + "\"><m:ItemIds>" + id.to_xml() +
           "</m:ItemIds></m:DeleteItem>";
}

std::string sync_folder_items_body(const folder_id& folder, const std::string& sync_state,
                                   const std::vector<item_id>& ignored, int max_changes_returned)
{
    std::string out = "<m:SyncFolderItems><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape></m:ItemShape><m:SyncFolderId>" +
                      folder.to_xml() + "</m:SyncFolderId>";
    if (!sync_state.empty())
        out += "<m:SyncState>" + rapidxml::escaped(sync_state) + "</m:SyncState>";
    if (!ignored.empty()) {
        out += "<m:Ignore>";
        for (const auto& id : ignored)
            out += id.to_xml();
        out += "</m:Ignore>";
    }
    out += "<m:MaxChangesReturned>" + std::to_string(max_changes_returned) + "</m:MaxChangesReturned></m:SyncFolderItems>";
    return out;
}

std::string sync_folder_hierarchy_body(const folder_id& folder, const std::string& sync_state)
{
    std::string out = "<m:SyncFolderHierarchy><m:FolderShape><t:BaseShape>AllProperties</t:BaseShape>"
                      "<t:AdditionalProperties><t:ExtendedFieldURI PropertyTag = \"4340\" PropertyType = "
                      "\"Boolean\"/></t:AdditionalProperties></m:FolderShape><m:SyncFolderId>" +
                      folder.to_xml() + "</m:SyncFolderId>";
    if (!sync_state.empty())
        out += "<m:SyncState>" + rapidxml::escaped(sync_state) + "</m:SyncState>";
    out += "</m:SyncFolderHierarchy>";
    return out;
}

item get_item(basic_service& service, const item_id& id, const item_shape& shape)
{
    return parse_get_item_response(service.request(get_item_body(id, shape)));
}

item parse_get_item_response(internal::http_response&& response)
{
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const rapidxml::ns_node* message = FindMessage(parsed, "GetItemResponseMessage", "Expected <GetItemResponseMessage>");
    const internal::response_result result = internal::parse_response_message(message);
    const rapidxml::ns_node* items = MessagesChild(message, "Items", "Expected <Items> element");
    ThrowUnlessSuccess(result);
    const rapidxml::ns_node* first = FirstChildElement(items);
    internal::check(first != nullptr, "Expected at least one item");
    const rapidxml::ns_node* idElement = first->find_child_element(internal::kTypesNamespace, "ItemId");
    internal::check(idElement != nullptr, "Expected <ItemId>");
    try {
        return item(item_id::from_xml_element(idElement), internal::xml_fragment(first, parsed.buffer.size()));
    } catch (const rapidxml::parse_error& error) {
        throw xml_parse_error(error, parsed.buffer, 22460);
    }
}

folder_id create_folder(basic_service& service, const new_properties& folder, const folder_id& parent)
{
    return parse_create_folder_response(service.request(create_folder_body(folder, parent)));
}

folder_id parse_create_folder_response(internal::http_response&& response)
{
    const std::vector<folder_id> ids = CreatedIds<folder_id>(std::move(response), "CreateFolder", "Folders", "FolderId");
    internal::check(!ids.empty(), "Expected at least one item");
    return ids.front();
}

item_id create_item(basic_service& service, const new_properties& message, message_disposition disposition,
                    const folder_id& saved_item_folder)
{
    return parse_create_item_response(service.request(create_item_body(message, disposition, saved_item_folder)),
                                      disposition);
}

item_id parse_create_item_response(internal::http_response&& response, message_disposition disposition)
{
    const std::vector<item_id> ids = CreatedIds<item_id>(std::move(response), "CreateItem", "Items", "ItemId");
    if (disposition != message_disposition::save_only)
        return item_id();
    internal::check(!ids.empty(), "Expected a message item");
    return ids.front();
}

void delete_item(basic_service& service, const item_id& id, delete_type type, affected_task_occurrences occurrences,
                 send_meeting_cancellations cancellations)
{
    parse_delete_item_response(service.request(delete_item_body(id, type, occurrences, cancellations)));
}

void parse_delete_item_response(internal::http_response&& response)
{
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const rapidxml::ns_node* message =
        FindMessage(parsed, "DeleteItemResponseMessage", "Expected <DeleteItemResponseMessage>");
    ThrowUnlessSuccess(internal::parse_response_message(message));
}

sync_folder_items_result sync_folder_items_result::parse(internal::http_response&& response)
{
    sync_folder_items_result out;
    const auto& content = response.content();
    // The body as received, without the NUL the transport appends.
    out.raw_text.assign(content.data(), content.empty() ? 0 : content.size() - (content.back() == '\0' ? 1 : 0));
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const rapidxml::ns_node* message =
        FindMessage(parsed, "SyncFolderItemsResponseMessage", "Expected <SyncFolderItemsResponseMessage>");
    out.result = internal::parse_response_message(message);
    if (out.result.cls == response_class::error)
        throw exchange_error(out.result);
    out.sync_state = std::string(MessagesChild(message, "SyncState", "Expected <SyncState> element")->value());
    out.includes_last_item_in_range =
        MessagesChild(message, "IncludesLastItemInRange", "Expected <IncludesLastItemInRange> element")->value() ==
        "true";
    const rapidxml::ns_node* changes = MessagesChild(message, "Changes", "Expected <Changes> element");
    for (const rapidxml::ns_node* change = changes->first_node(); change != nullptr; change = change->next_sibling()) {
        if (change->kind() != rapidxml::node_kind::element)
            continue;
        const std::string_view kind = change->local_name();
        if (kind == "Create" || kind == "Update") {
            const rapidxml::ns_node* element = FirstChildElement(change);
            const rapidxml::ns_node* id =
                element == nullptr ? nullptr : element->find_child_element(internal::kTypesNamespace, "ItemId");
            internal::check(id != nullptr, "Expected <ItemId> element");
            item_change record{item_id::from_xml_element(id), std::string(element->local_name())};
            (kind == "Create" ? out.created : out.updated).push_back(std::move(record));
        } else if (kind == "Delete") {
            const rapidxml::ns_node* id = change->find_child_element(internal::kTypesNamespace, "ItemId");
            internal::check(id != nullptr, "Expected <ItemId> element");
            const rapidxml::ns_node* first = FirstChildElement(change);
            out.deleted.push_back({item_id::from_xml_element(id), std::string(first->local_name())});
        } else if (kind == "ReadFlagChange") {
            const rapidxml::ns_node* id = change->find_child_element(internal::kTypesNamespace, "ItemId");
            internal::check(id != nullptr, "Expected <ItemId> element");
            const rapidxml::ns_node* isRead = change->find_child_element(internal::kTypesNamespace, "IsRead");
            internal::check(isRead != nullptr, "Expected <IsRead> element");
            out.read_flag_changed.push_back({item_id::from_xml_element(id), isRead->value() == "true"});
        }
    }
    return out;
}

sync_folder_items_result sync_folder_items(basic_service& service, const folder_id& folder,
                                           const std::string& sync_state, const std::vector<item_id>& ignored,
                                           int max_changes_returned)
{
    internal::http_response response =
        service.request(sync_folder_items_body(folder, sync_state, ignored, max_changes_returned));
    sync_folder_items_result result = sync_folder_items_result::parse(std::move(response));
    internal::check(!result.sync_state.empty(), "Expected at least a sync state");
    return result;
}

sync_folder_hierarchy_result sync_folder_hierarchy_result::parse(internal::http_response&& response)
{
    internal::parsed_response parsed = internal::parse_response(std::move(response));
    const rapidxml::ns_node* message =
        FindMessage(parsed, "SyncFolderHierarchyResponseMessage", "Expected <SyncFolderHierarchyResponseMessage>");
    sync_folder_hierarchy_result out;
    out.result = internal::parse_response_message(message);
    if (out.result.cls == response_class::error)
        throw exchange_error(out.result);
    out.sync_state = std::string(MessagesChild(message, "SyncState", "Expected <SyncState> element")->value());
    out.includes_last_folder_in_range =
        MessagesChild(message, "IncludesLastFolderInRange", "Expected <IncludesLastFolderInRange> element")->value() ==
        "true";
    const rapidxml::ns_node* changes = MessagesChild(message, "Changes", "Expected <Changes> element");
    for (const rapidxml::ns_node* change = changes->first_node(); change != nullptr; change = change->next_sibling()) {
        if (change->kind() != rapidxml::node_kind::element)
            continue;
        const std::string_view kind = change->local_name();
        if (kind == "Create") {
            const rapidxml::ns_node* element = nullptr;
            for (const char* name : {"Folder", "ContactsFolder", "CalendarFolder", "TasksFolder"}) {
                element = change->find_child_element(internal::kTypesNamespace, name);
                if (element != nullptr)
                    break;
            }
            internal::check(element != nullptr, "Expected <Folder> element");
            out.created.push_back(folder::from_xml_element(element));
        } else if (kind == "Update") {
            const rapidxml::ns_node* element = change->find_child_element(internal::kTypesNamespace, "Folder");
            internal::check(element != nullptr, "Expected <Folder> element");
            out.updated.push_back(folder::from_xml_element(element));
        } else if (kind == "Delete") {
            const rapidxml::ns_node* element = change->find_child_element(internal::kTypesNamespace, "FolderId");
            internal::check(element != nullptr, "Expected <Folder> element");
            out.deleted.push_back(folder_id::from_xml_element(element));
        }
    }
    return out;
}

sync_folder_hierarchy_result sync_folder_hierarchy(basic_service& service, const folder_id& folder,
                                                   const std::string& sync_state)
{
    internal::http_response response = service.request(sync_folder_hierarchy_body(folder, sync_state));
    sync_folder_hierarchy_result result = sync_folder_hierarchy_result::parse(std::move(response));
    internal::check(!result.sync_state.empty(), "Expected at least a sync state");
    return result;
}

bool IsHiddenFolder(const folder& value)
{
    const rapidxml::ns_node* first =
        internal::for_each_element(value.xml().document(), internal::kTypesNamespace, "ExtendedProperty");
    bool hidden = false;
    for (const rapidxml::ns_node* node = first; node != nullptr; node = node->next_sibling()) {
        if (!internal::is_types_element(node, "ExtendedProperty"))
            continue;
        const extended_property property = extended_property::from_xml_element(*node);
        const extended_field_uri& field = property.get_extended_field_uri();
        if ((field.property_tag() == "0x10f4" || field.property_tag() == "4340") && field.property_type() == "Boolean")
            hidden = !property.get_values().empty() && property.get_values().front() == "true";
    }
    return hidden;
}

const std::vector<extended_field_uri>& ContactExtendedFields()
{
    using namespace contact_property;
    static const std::vector<extended_field_uri> fields = {
        language, account, organizational_id_number, government_id_number, customer_id, ftp_site,
        hobbies, home_post_office_box, business_post_office_box, billing_information, other_post_office_box,
        location, user_field_1, user_field_2, user_field_3, user_field_4, preferred_by_name, initials,
    };
    return fields;
}

}  // namespace ews
