// Items as the server sent them: an id and a copy of the item's element, read on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ews/Attachments.h"
#include "ews/ExtendedProperties.h"
#include "ews/Folders.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/NsDocument.h"
#include "ews/xml/XmlFragment.h"

namespace ews {

enum class body_type : int32_t { best = 0, plain_text = 1, html = 2 };

class body {
public:
    body() = default;
    body(std::string content, body_type type, bool is_truncated)
        : content_(std::move(content)), type_(type), is_truncated_(is_truncated)
    {
    }
    const std::string& content() const noexcept { return content_; }
    body_type type() const noexcept { return type_; }
    bool is_truncated() const noexcept { return is_truncated_; }

private:
    std::string content_;
    body_type type_ = body_type::plain_text;
    bool is_truncated_ = false;
};

struct complete_name {
    std::string title;
    std::string first_name;
    std::string middle_name;
    std::string last_name;
    std::string suffix;
    std::string initials;
    std::string full_name;
    std::string nickname;

    static complete_name from_xml_element(const rapidxml::ns_node& element);
};

struct email_address {
    enum class key : int32_t { email_address_1 = 0, email_address_2, email_address_3 };
    key entry_key = key::email_address_1;
    std::string value;

    static email_address from_xml_element(const rapidxml::ns_node& element);
};

struct im_address {
    enum class key : int32_t { imaddress1 = 0, imaddress2, imaddress3 };
    key entry_key = key::imaddress1;
    std::string value;

    static im_address from_xml_element(const rapidxml::ns_node& element);
};

struct phone_number {
    enum class key : int32_t {
        assistant_phone = 0, business_fax, business_phone, business_phone_2, callback, car_phone,
        company_main_phone, home_fax, home_phone, home_phone_2, isdn, mobile_phone, other_fax,
        other_telephone, pager, primary_phone, radio_phone, telex, ttytdd_phone,
    };
    key entry_key = key::assistant_phone;
    std::string value;

    static phone_number from_xml_element(const rapidxml::ns_node& element);
};

// Throws ews::exception "Unrecognized key: <text>" for a text outside the table.
phone_number::key phone_number_key_from_string(std::string_view text);

struct physical_address {
    enum class key : int32_t { home = 0, business, other };
    key entry_key = key::home;
    std::string street;
    std::string city;
    std::string state;
    std::string country_or_region;
    std::string postal_code;

    static physical_address from_xml_element(const rapidxml::ns_node& element);
};

class item {
public:
    item(item_id id, internal::xml_fragment fragment) : id_(std::move(id)), xml_(std::move(fragment)) {}
    // An item element as received; its id is its ItemId child when it has one.
    explicit item(const rapidxml::ns_node& element);

    const item_id& get_item_id() const noexcept { return id_; }
    const internal::xml_fragment& xml() const noexcept { return xml_; }

    body get_body() const;
    std::vector<std::string> get_categories() const;
    std::vector<extended_property> get_extended_properties() const;
    std::vector<attachment> get_attachments() const;

private:
    item_id id_;
    internal::xml_fragment xml_;
};

class contact : public item {
public:
    using item::item;

    std::vector<std::string> get_children() const;
    complete_name get_complete_name() const;
    std::string get_display_name() const;
    std::string get_display_name_prefix() const;
    std::string get_given_name() const;
    std::string get_middle_name() const;
    std::string get_nickname() const;
    std::string get_surname() const;
    // The text as received.
    std::string get_postal_address_index() const;
    std::vector<email_address> get_email_addresses() const;
    std::vector<im_address> get_im_addresses() const;
    std::vector<phone_number> get_phone_numbers() const;
    std::vector<physical_address> get_physical_addresses() const;
};

namespace internal {
// Each child node of the element the search finds, read by Record::from_xml_element; empty when
// there is none. The first failure ends the list.
template <typename Record>
std::vector<Record> read_records(const xml_fragment& fragment, const char* list_name)
{
    std::vector<Record> result;
    const rapidxml::ns_node* list = get_element_by_qname(fragment, list_name);
    if (list == nullptr)
        return result;
    for (const rapidxml::ns_node* child = list->first_node(); child != nullptr; child = child->next_sibling())
        result.push_back(Record::from_xml_element(*child));
    return result;
}

// The texts of the children of the element the search finds; empty when there is none.
std::vector<std::string> child_texts(const xml_fragment& fragment, const char* local_name);
}  // namespace internal

}  // namespace ews
