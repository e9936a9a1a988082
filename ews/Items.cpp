#include "ews/Items.h"

#include <array>

#include "ews/Exceptions.h"
#include "ews/TextTables.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"

namespace ews {

namespace {

constexpr std::array<std::string_view, 3> kEmailKeys = {"EmailAddress1", "EmailAddress2", "EmailAddress3"};
constexpr std::array<std::string_view, 3> kImKeys = {"ImAddress1", "ImAddress2", "ImAddress3"};
constexpr std::array<std::string_view, 3> kPostalKeys = {"Home", "Business", "Other"};
constexpr std::array<std::string_view, 19> kPhoneKeys = {
    "AssistantPhone", "BusinessFax", "BusinessPhone", "BusinessPhone2", "Callback", "CarPhone", "CompanyMainPhone",
    "HomeFax", "HomePhone", "HomePhone2", "Isdn", "MobilePhone", "OtherFax", "OtherTelephone", "Pager",
    "PrimaryPhone", "RadioPhone", "Telex", "TtyTddPhone",
};

template <size_t N>
int32_t KeyIndex(const std::array<std::string_view, N>& table, std::string_view text)
{
    const int32_t index = internal::index_in_table(table, text);
    if (index < 0)
        throw exception("Unrecognized key: " + std::string(text));
    return index;
}

// An Entry element's Key attribute (by its full name) and its text.
struct KeyedEntry {
    std::string_view key;
    std::string value;
};

KeyedEntry ReadKeyedEntry(const rapidxml::ns_node& element, const char* wrongElement)
{
    internal::check(element.local_name() == "Entry", wrongElement);
    const rapidxml::ns_attribute* key = element.find_attribute("Key");
    internal::check(key != nullptr, "Expected attribute 'Key'");
    return {key->value(), std::string(element.value())};
}

}  // namespace

complete_name complete_name::from_xml_element(const rapidxml::ns_node& element)
{
    complete_name name;
    std::string* const members[] = {&name.title,     &name.first_name, &name.middle_name, &name.last_name,
                                    &name.suffix,    &name.initials,   &name.full_name,   &name.nickname};
    static constexpr std::string_view kNames[] = {"Title",  "FirstName", "MiddleName", "LastName",
                                                  "Suffix", "Initials",  "FullName",   "Nickname"};
    for (const rapidxml::ns_node* child = element.first_node(); child != nullptr; child = child->next_sibling()) {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (child->local_name() == kNames[i]) {
                *members[i] = std::string(child->value());
                break;
            }
        }
    }
    return name;
}

email_address email_address::from_xml_element(const rapidxml::ns_node& element)
{
    KeyedEntry entry = ReadKeyedEntry(element, "Expected <Entry> element");
    return {static_cast<key>(KeyIndex(kEmailKeys, entry.key)), std::move(entry.value)};
}

im_address im_address::from_xml_element(const rapidxml::ns_node& element)
{
    KeyedEntry entry = ReadKeyedEntry(element, "Expected <Entry>, got something else");
    return {static_cast<key>(KeyIndex(kImKeys, entry.key)), std::move(entry.value)};
}

phone_number::key phone_number_key_from_string(std::string_view text)
{
    return static_cast<phone_number::key>(KeyIndex(kPhoneKeys, text));
}

phone_number phone_number::from_xml_element(const rapidxml::ns_node& element)
{
    KeyedEntry entry = ReadKeyedEntry(element, "Expected <Entry>, got something else");
    return {phone_number_key_from_string(entry.key), std::move(entry.value)};
}

physical_address physical_address::from_xml_element(const rapidxml::ns_node& element)
{
    internal::check(element.local_name() == "Entry", "Expected <Entry>, got something else");
    const rapidxml::ns_attribute* key = element.first_attribute();
    internal::check(key != nullptr, "Expected <Entry> to have an attribute");
    internal::check(key->name() == "Key", "Expected <Entry> to have an attribute 'Key'");
    physical_address address;
    address.entry_key = static_cast<physical_address::key>(KeyIndex(kPostalKeys, key->value()));
    std::string* const members[] = {&address.street, &address.city, &address.state, &address.country_or_region,
                                    &address.postal_code};
    static constexpr std::string_view kNames[] = {"Street", "City", "State", "CountryOrRegion", "PostalCode"};
    for (const rapidxml::ns_node* child = element.first_node(); child != nullptr; child = child->next_sibling()) {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (child->local_name() == kNames[i]) {
                *members[i] = std::string(child->value());
                break;
            }
        }
    }
    return address;
}

namespace {

item_id ItemIdOf(const rapidxml::ns_node& element)
{
    const rapidxml::ns_node* id = element.find_child_element(internal::kTypesNamespace, "ItemId");
    return id == nullptr ? item_id() : item_id::from_xml_element(id);
}

}  // namespace

item::item(const rapidxml::ns_node& element) : id_(ItemIdOf(element)), xml_(&element) {}

body item::get_body() const
{
    const rapidxml::ns_node* element = internal::get_element_by_qname(xml_, "Body");
    if (element == nullptr)
        return body();
    body_type type = body_type::plain_text;
    bool truncated = false;
    for (const rapidxml::ns_attribute* attribute = element->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        const std::string_view name = attribute->name();
        const std::string_view value = attribute->value();
        if (name == "BodyType") {
            if (value == "HTML")
                type = body_type::html;
            else if (value == "Text")
                type = body_type::plain_text;
            else if (value == "Best")
                type = body_type::best;
            else
                throw assertion_error("Unexpected attribute value for BodyType");
        } else if (name == "IsTruncated") {
            truncated = value == "true";
        } else {
            throw assertion_error("Unexpected attribute in <Body> element");
        }
    }
    return body(std::string(element->value()), type, truncated);
}

namespace internal {

std::vector<std::string> child_texts(const xml_fragment& fragment, const char* local_name)
{
    std::vector<std::string> result;
    const rapidxml::ns_node* list = get_element_by_qname(fragment, local_name);
    if (list == nullptr)
        return result;
    for (const rapidxml::ns_node* child = list->first_node(); child != nullptr; child = child->next_sibling())
        result.emplace_back(child->value());
    return result;
}

}  // namespace internal

std::vector<std::string> item::get_categories() const
{
    return internal::child_texts(xml_, "Categories");
}

std::vector<extended_property> item::get_extended_properties() const
{
    std::vector<extended_property> result;
    // By namespace and local name: a server that binds the types namespace to another prefix (or
    // to none) sends the same properties.
    for (const rapidxml::ns_node* node = internal::get_element_by_qname(xml_, "ExtendedProperty"); node != nullptr;
         node = node->next_sibling()) {
        if (internal::is_types_element(node, "ExtendedProperty"))
            result.push_back(extended_property::from_xml_element(*node));
    }
    return result;
}

std::vector<attachment> item::get_attachments() const
{
    std::vector<attachment> result;
    // The item's own list first: the search alone finds descendants first, which for an item
    // attachment holding a message with attachments is that message's list, not the item's.
    const rapidxml::ns_node* root = xml_.root();
    const rapidxml::ns_node* list = root == nullptr ? nullptr : root->find_child_element(internal::kTypesNamespace, "Attachments");
    if (list == nullptr)
        list = internal::for_each_element(xml_.document(), internal::kTypesNamespace, "Attachments");
    if (list == nullptr)
        return result;
    for (const rapidxml::ns_node* child = list->first_node(); child != nullptr; child = child->next_sibling())
        result.push_back(internal::attachment_from_element(child));
    return result;
}

std::vector<std::string> contact::get_children() const
{
    return internal::child_texts(xml(), "Children");
}

complete_name contact::get_complete_name() const
{
    const rapidxml::ns_node* element = internal::get_element_by_qname(xml(), "CompleteName");
    return element == nullptr ? complete_name() : complete_name::from_xml_element(*element);
}

std::string contact::get_display_name() const
{
    return internal::get_child_value(xml(), "DisplayName");
}

std::string contact::get_display_name_prefix() const
{
    return internal::get_child_value(xml(), "DisplayNamePrefix");
}

std::string contact::get_given_name() const
{
    return internal::get_child_value(xml(), "GivenName");
}

std::string contact::get_middle_name() const
{
    return internal::get_child_value(xml(), "MiddleName");
}

std::string contact::get_nickname() const
{
    return internal::get_child_value(xml(), "Nickname");
}

std::string contact::get_surname() const
{
    return internal::get_child_value(xml(), "Surname");
}

std::string contact::get_postal_address_index() const
{
    return internal::get_child_value(xml(), "PostalAddressIndex");
}

std::vector<email_address> contact::get_email_addresses() const
{
    return internal::read_records<email_address>(xml(), "EmailAddresses");
}

std::vector<im_address> contact::get_im_addresses() const
{
    return internal::read_records<im_address>(xml(), "ImAddresses");
}

std::vector<phone_number> contact::get_phone_numbers() const
{
    return internal::read_records<phone_number>(xml(), "PhoneNumbers");
}

std::vector<physical_address> contact::get_physical_addresses() const
{
    return internal::read_records<physical_address>(xml(), "PhysicalAddresses");
}

}  // namespace ews
