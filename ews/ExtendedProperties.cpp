#include "ews/ExtendedProperties.h"

#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

void AppendFieldAttribute(std::string& out, const char* name, const std::string& value)
{
    if (value.empty())
        return;
    out += name;
    out += "=\"";
    rapidxml::append_escaped(out, value);
    out += "\" ";
}

}  // namespace

std::string extended_field_uri::to_xml() const
{
    std::string out = "<t:ExtendedFieldURI ";
    AppendFieldAttribute(out, "DistinguishedPropertySetId", distinguished_property_set_id_);
    AppendFieldAttribute(out, "PropertyId", property_id_);
    AppendFieldAttribute(out, "PropertySetId", property_set_id_);
    AppendFieldAttribute(out, "PropertyTag", property_tag_);
    AppendFieldAttribute(out, "PropertyName", property_name_);
    out += "PropertyType=\"";
    rapidxml::append_escaped(out, property_type_);
    out += "\"/>";
    return out;
}

extended_field_uri extended_field_uri::from_xml_element(const rapidxml::ns_node& element)
{
    // The namespace decides, not the prefix the server happened to choose.
    internal::check(internal::is_types_element(&element, "ExtendedFieldURI"), "Expected a <ExtendedFieldURI>, got something else");
    extended_field_uri read;
    for (const rapidxml::ns_attribute* attribute = element.first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        if (attribute->namespace_uri() == rapidxml::namespaces::xmlns)
            continue;  // a namespace declaration, not an attribute of the field
        const std::string_view name = attribute->name();
        std::string value(attribute->value());
        if (name == "DistinguishedPropertySetId")
            read.distinguished_property_set_id_ = std::move(value);
        else if (name == "PropertySetId")
            read.property_set_id_ = std::move(value);
        else if (name == "PropertyTag")
            read.property_tag_ = std::move(value);
        else if (name == "PropertyName")
            read.property_name_ = std::move(value);
        else if (name == "PropertyId")
            read.property_id_ = std::move(value);
        else if (name == "PropertyType")
            read.property_type_ = std::move(value);
        else
            throw exception("Unexpected attribute in <ExtendedFieldURI>: " + std::string(name));
    }
    internal::check(!read.property_type_.empty(), "'PropertyType' attribute missing");

    // The five forms EWS defines; whatever else came with the chosen pair is not kept.
    extended_field_uri result;
    result.property_type_ = std::move(read.property_type_);
    if (!read.distinguished_property_set_id_.empty() && !read.property_id_.empty()) {
        result.distinguished_property_set_id_ = std::move(read.distinguished_property_set_id_);
        result.property_id_ = std::move(read.property_id_);
    } else if (!read.distinguished_property_set_id_.empty() && !read.property_name_.empty()) {
        result.distinguished_property_set_id_ = std::move(read.distinguished_property_set_id_);
        result.property_name_ = std::move(read.property_name_);
    } else if (!read.property_set_id_.empty() && !read.property_id_.empty()) {
        result.property_set_id_ = std::move(read.property_set_id_);
        result.property_id_ = std::move(read.property_id_);
    } else if (!read.property_set_id_.empty() && !read.property_name_.empty()) {
        result.property_set_id_ = std::move(read.property_set_id_);
        result.property_name_ = std::move(read.property_name_);
    } else if (!read.property_tag_.empty()) {
        result.property_tag_ = std::move(read.property_tag_);
    } else {
        throw exception("Unexpected combination of <ExtendedFieldURI/> attributes: " + read.property_tag_);
    }
    return result;
}

extended_property extended_property::from_xml_element(const rapidxml::ns_node& element)
{
    internal::check(internal::is_types_element(&element, "ExtendedProperty"), "Expected a <ExtendedProperty>, got something else");
    const rapidxml::ns_node* uriElement = element.first_node();
    internal::check(uriElement != nullptr, "Expected a <ExtendedFieldURI>, got something else");
    extended_field_uri uri = extended_field_uri::from_xml_element(*uriElement);
    std::vector<std::string> values;
    const rapidxml::ns_node* valueElement = uriElement->next_sibling();
    if (internal::is_types_element(valueElement, "Value")) {
        values.emplace_back(valueElement->value());
    } else if (internal::is_types_element(valueElement, "Values")) {
        for (const rapidxml::ns_node* value = valueElement->first_node(); value != nullptr; value = value->next_sibling())
            values.emplace_back(value->value());
    }
    return extended_property(std::move(uri), std::move(values));
}

namespace contact_property {

namespace {
const char* const kPsMapi = "00020328-0000-0000-c000-000000000046";
const char* const kPsetidCommon = "00062008-0000-0000-c000-000000000046";
const char* const kPsetidAddress = "00062004-0000-0000-c000-000000000046";

extended_field_uri StringProperty(const char* propertySet, unsigned id)
{
    return extended_field_uri(propertySet, std::to_string(id), "String");
}
}  // namespace

// Built in this order at start-up.
const extended_field_uri language = StringProperty(kPsMapi, 0x3A0C);
const extended_field_uri account = StringProperty(kPsMapi, 0x3A00);
const extended_field_uri billing_information = StringProperty(kPsetidCommon, 0x8535);
const extended_field_uri customer_id = StringProperty(kPsMapi, 0x3A4A);
const extended_field_uri ftp_site = StringProperty(kPsMapi, 0x3A4C);
const extended_field_uri government_id_number = StringProperty(kPsMapi, 0x3A07);
const extended_field_uri hobbies = StringProperty(kPsMapi, 0x3A43);
const extended_field_uri home_post_office_box = StringProperty(kPsMapi, 0x3A5E);
const extended_field_uri initials = StringProperty(kPsMapi, 0x3A0A);
const extended_field_uri location = StringProperty(kPsMapi, 0x3A0D);
const extended_field_uri organizational_id_number = StringProperty(kPsMapi, 0x3A10);
const extended_field_uri other_post_office_box = StringProperty(kPsMapi, 0x3A64);
const extended_field_uri preferred_by_name = StringProperty(kPsMapi, 0x3A47);
const extended_field_uri user_field_1 = StringProperty(kPsetidAddress, 0x804F);
const extended_field_uri user_field_2 = StringProperty(kPsetidAddress, 0x8050);
const extended_field_uri user_field_3 = StringProperty(kPsetidAddress, 0x8051);
const extended_field_uri user_field_4 = StringProperty(kPsetidAddress, 0x8052);
const extended_field_uri business_post_office_box = StringProperty(kPsetidAddress, 0x804A);

const std::vector<const extended_field_uri*>& all()
{
    static const std::vector<const extended_field_uri*> list = {
        &language, &account, &billing_information, &customer_id, &ftp_site, &government_id_number,
        &hobbies, &home_post_office_box, &initials, &location, &organizational_id_number,
        &other_post_office_box, &preferred_by_name, &user_field_1, &user_field_2, &user_field_3,
        &user_field_4, &business_post_office_box,
    };
    return list;
}

}  // namespace contact_property
}  // namespace ews
