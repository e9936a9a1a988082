// Extended field URIs (a MAPI property named by set and number, tag or name, with its type) and
// the extended properties that come back with items.
#pragma once

#include <string>
#include <vector>

#include "ews/xml/NsDocument.h"

namespace ews {

class extended_field_uri {
public:
    extended_field_uri() = default;
    // The form the contact constants use: a property set GUID, a decimal property id and a type.
    extended_field_uri(std::string property_set_id, std::string property_id, std::string property_type)
        : property_set_id_(std::move(property_set_id)), property_id_(std::move(property_id)),
          property_type_(std::move(property_type))
    {
    }

    const std::string& distinguished_property_set_id() const noexcept { return distinguished_property_set_id_; }
    const std::string& property_set_id() const noexcept { return property_set_id_; }
    const std::string& property_tag() const noexcept { return property_tag_; }
    const std::string& property_name() const noexcept { return property_name_; }
    const std::string& property_id() const noexcept { return property_id_; }
    const std::string& property_type() const noexcept { return property_type_; }

    // "<t:ExtendedFieldURI .../>", one attribute per non-empty member, values escaped.
    std::string to_xml() const;

    // An ExtendedFieldURI element of the EWS types namespace, in one of the five accepted forms.
    static extended_field_uri from_xml_element(const rapidxml::ns_node& element);

private:
    // Member order is the stored order.
    std::string distinguished_property_set_id_;
    std::string property_set_id_;
    std::string property_tag_;
    std::string property_name_;
    std::string property_id_;
    std::string property_type_;
};

class extended_property {
public:
    extended_property(extended_field_uri field_uri, std::vector<std::string> values)
        : field_uri_(std::move(field_uri)), values_(std::move(values))
    {
    }
    const extended_field_uri& get_extended_field_uri() const noexcept { return field_uri_; }
    const std::vector<std::string>& get_values() const noexcept { return values_; }

    static extended_property from_xml_element(const rapidxml::ns_node& element);

private:
    extended_field_uri field_uri_;
    std::vector<std::string> values_;
};

// The contact properties without a field URI of their own that the store asks for with every
// contact: all in the three published MAPI property sets, type "String".
namespace contact_property {
extern const extended_field_uri language;
extern const extended_field_uri account;
extern const extended_field_uri billing_information;
extern const extended_field_uri customer_id;
extern const extended_field_uri ftp_site;
extern const extended_field_uri government_id_number;
extern const extended_field_uri hobbies;
extern const extended_field_uri home_post_office_box;
extern const extended_field_uri initials;
extern const extended_field_uri location;
extern const extended_field_uri organizational_id_number;
extern const extended_field_uri other_post_office_box;
extern const extended_field_uri preferred_by_name;
extern const extended_field_uri user_field_1;
extern const extended_field_uri user_field_2;
extern const extended_field_uri user_field_3;
extern const extended_field_uri user_field_4;
extern const extended_field_uri business_post_office_box;

// All 18, in the order they are built.
const std::vector<const extended_field_uri*>& all();
}  // namespace contact_property

}  // namespace ews
