#include "ews/Folders.h"

#include <array>
#include <string_view>

#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

constexpr std::array<std::string_view, 41> kStandardFolderNames = {
    "calendar", "contacts", "deleteditems", "drafts", "inbox", "journal", "notes", "outbox", "sentitems", "tasks",
    "msgfolderroot", "root", "junkemail", "searchfolders", "voicemail", "recoverableitemsroot",
    "recoverableitemsdeletions", "recoverableitemsversions", "recoverableitemspurges", "archiveroot",
    "archivemsgfolderroot", "archivedeleteditems", "archiveinbox", "archiverecoverableitemsroot",
    "archiverecoverableitemsdeletions", "archiverecoverableitemsversions", "archiverecoverableitemspurges",
    "syncissues", "conflicts", "localfailures", "serverfailures", "recipientcache", "quickcontacts",
    "conversationhistory", "adminauditlogs", "todosearch", "mycontacts", "directory", "imcontactlist",
    "peopleconnect", "favorites",
};

std::string IdXml(const char* element, const std::string& id, const std::string& changeKey)
{
    std::string out = std::string("<t:") + element + " Id=\"" + rapidxml::escaped(id);
    if (!changeKey.empty())
        out += "\" ChangeKey=\"" + rapidxml::escaped(changeKey);
    out += "\"/>";
    return out;
}

}  // namespace

std::string standard_folder_to_string(standard_folder value)
{
    const int32_t number = static_cast<int32_t>(value);
    if (number < 0 || number >= static_cast<int32_t>(kStandardFolderNames.size()))
        throw exception("Bad enum value for standard_folder: " + std::to_string(number));
    return std::string(kStandardFolderNames[static_cast<size_t>(number)]);
}

namespace internal {

std::string base_shape_to_string(base_shape value)
{
    switch (value) {
    case base_shape::id_only: return "IdOnly";
    case base_shape::default_shape: return "Default";
    case base_shape::all_properties: return "AllProperties";
    }
    throw exception("Bad enum value for base_shape: " + std::to_string(static_cast<int32_t>(value)));
}

}  // namespace internal

std::string item_id::to_xml() const
{
    return IdXml("ItemId", id_, change_key_);
}

item_id item_id::from_xml_element(const rapidxml::ns_node* element)
{
    internal::check(element != nullptr, "Expected <ItemId>, got nullptr");
    const rapidxml::ns_attribute* id = element->find_attribute("Id");
    internal::check(id != nullptr, "Missing attribute Id in <ItemId>");
    const rapidxml::ns_attribute* changeKey = element->find_attribute("ChangeKey");
    internal::check(changeKey != nullptr, "Missing attribute ChangeKey in <ItemId>");
    return item_id(std::string(id->value()), std::string(changeKey->value()));
}

std::string mailbox::to_xml(const std::string& prefix) const
{
    std::string out = "<" + prefix + ":Mailbox>";
    if (!id_.id().empty()) {
        out += id_.to_xml();
    } else {
        out += "<t:EmailAddress>" + rapidxml::escaped(email_address_) + "</t:EmailAddress>";
        if (!name_.empty())
            out += "<t:Name>" + rapidxml::escaped(name_) + "</t:Name>";
        if (!routing_type_.empty())
            out += "<t:RoutingType>" + rapidxml::escaped(routing_type_) + "</t:RoutingType>";
        if (!mailbox_type_.empty())
            out += "<t:MailboxType>" + rapidxml::escaped(mailbox_type_) + "</t:MailboxType>";
    }
    out += "</" + prefix + ":Mailbox>";
    return out;
}

mailbox mailbox::from_xml_element(const rapidxml::ns_node* element)
{
    internal::check(element != nullptr, "Expected <Mailbox>, got nullptr");
    mailbox result;
    for (const rapidxml::ns_node* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() != rapidxml::node_kind::element)
            continue;
        const std::string_view name = child->local_name();
        if (name == "Name")
            result.name_ = std::string(child->value());
        else if (name == "EmailAddress")
            result.email_address_ = std::string(child->value());
        else if (name == "RoutingType")
            result.routing_type_ = std::string(child->value());
        else if (name == "MailboxType")
            result.mailbox_type_ = std::string(child->value());
        else if (name == "ItemId")
            result.id_ = item_id::from_xml_element(child);
        else
            throw exception("Unexpected child element in <Mailbox>: " + std::string(name));
    }
    return result;
}

std::string folder_id::to_xml() const
{
    return IdXml("FolderId", id_, change_key_);
}

folder_id folder_id::from_xml_element(const rapidxml::ns_node* element)
{
    internal::check(element != nullptr, "Expected <FolderId>");
    const rapidxml::ns_attribute* id = element->find_attribute("Id");
    internal::check(id != nullptr, "Expected <Id> to have an Id attribute");
    const rapidxml::ns_attribute* changeKey = element->find_attribute("ChangeKey");
    return folder_id(std::string(id->value()), changeKey == nullptr ? std::string() : std::string(changeKey->value()));
}

std::string distinguished_folder_id::to_xml() const
{
    if (!has_owner_)
        return IdXml("DistinguishedFolderId", id(), change_key());
    return "<t:DistinguishedFolderId Id=\"" + rapidxml::escaped(id()) + "\">" + owner_.to_xml("t") +
           "</t:DistinguishedFolderId>";
}

folder folder::from_xml_element(const rapidxml::ns_node* element)
{
    internal::check(element != nullptr, "Expected <FolderId>");
    const rapidxml::ns_node* idElement = element->find_child_element(internal::kTypesNamespace, "FolderId");
    internal::check(idElement != nullptr, "Expected <FolderId>");
    folder_id id = folder_id::from_xml_element(idElement);
    return folder(std::move(id), internal::xml_fragment(element, 0));
}

namespace internal {

get_folder_response_message get_folder_response_message::parse(http_response&& response)
{
    parsed_response parsed = parse_response(std::move(response));
    const std::string messages(kMessagesNamespace);
    const rapidxml::ns_node* message =
        get_element_by_qname(parsed.document.get(), "GetFolderResponseMessage", messages.c_str());
    check(message != nullptr, "Expected <GetFolderResponseMessage>");
    get_folder_response_message result;
    result.result = parse_response_message(message);
    const rapidxml::ns_node* folders = message->find_child_element(kMessagesNamespace, "Folders");
    check(folders != nullptr, "Expected <Folders> element");
    for (const rapidxml::ns_node* child = folders->first_node(); child != nullptr; child = child->next_sibling()) {
        result.folders.push_back(folder::from_xml_element(child));
    }
    return result;
}

}  // namespace internal
}  // namespace ews
