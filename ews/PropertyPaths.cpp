#include "ews/PropertyPaths.h"

#include <array>
#include <string_view>
#include <utility>

#include "ews/Exceptions.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

// Field URI prefix -> the EWS element of the owning class. Constant-initialised, so the path
// constants can use it while they are built.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kClassOfPrefix = {{
    {"folder", "Folder"},
    {"item", "Item"},
    {"message", "Message"},
    {"meeting", "Meeting"},
    {"meetingRequest", "MeetingRequest"},
    {"calendar", "CalendarItem"},
    {"task", "Task"},
    {"contacts", "Contact"},
    {"distributionlist", "DistributionList"},
    {"postitem", "PostItem"},
    {"conversation", "Conversation"},
}};

}  // namespace

property_path::property_path(std::string uri) : uri_(std::move(uri))
{
    (void)class_name();
}

std::string property_path::class_name() const
{
    const size_t colon = uri_.find(':');
    if (colon == std::string::npos)
        throw assertion_error("Expected a ':' in URI");
    const std::string_view prefix = std::string_view(uri_).substr(0, colon);
    for (const auto& [known, name] : kClassOfPrefix) {
        if (known == prefix)
            return std::string(name);
    }
    throw exception("Unknown property path: " + std::string(prefix));
}

std::string property_path::property_name() const
{
    const size_t colon = uri_.rfind(':');
    if (colon == std::string::npos)
        throw assertion_error("Expected a ':' in URI");
    return uri_.substr(colon + 1);
}

std::string property_path::to_xml() const
{
    return "<t:FieldURI FieldURI=\"" + rapidxml::escaped(uri_) + "\"/>";
}

std::string property_path::to_xml(const std::string& value) const
{
    const std::string className = class_name();
    const std::string propertyName = property_name();
    return to_xml() + "<t:" + className + "><t:" + propertyName + ">" + rapidxml::escaped(value) + "</t:" +
           propertyName + "></t:" + className + ">";
}

indexed_property_path::indexed_property_path(std::string uri, std::string index)
    : property_path(std::move(uri)), index_(std::move(index))
{
}

std::string indexed_property_path::to_xml() const
{
    return "<t:IndexedFieldURI FieldURI=\"" + rapidxml::escaped(uri()) + "\" FieldIndex=\"" +
           rapidxml::escaped(index_) + "\"/>";
}

std::string indexed_property_path::to_xml(const std::string& entry) const
{
    // The entry is an element the caller built, so it goes in as markup.
    const std::string className = class_name();
    return to_xml() + "<t:" + className + ">" + entry + " </t:" + className + ">";
}

}  // namespace ews
