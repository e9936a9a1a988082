#include "sources/ews/EWSItemReaders.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/text/Base64.h"
#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"

namespace ews {

namespace date_time {

int64_t to_epoch(const std::string& text)
{
    if (text.empty())
        throw exception("to_epoch called on empty date_time");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, offsetHours = 0, offsetMinutes = 0;
    float seconds = 0;
    char separator = 'T', designator = 0;
    const int fields = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%f%c%d:%d", &year, &month, &day, &separator, &hour,
                                   &minute, &seconds, &designator, &offsetHours, &offsetMinutes);
    if (fields == EOF)
        throw exception("to_eoch: sscanf failed");
    if (fields < 6)
        throw exception("to_epoch: could not parse string" + text);
    bool local = false;
    if (fields == 7) {
        local = separator == 'T';
    } else if (fields == 8) {
        if (designator != 'Z' || separator != 'T')
            throw exception("to_epoch: unexpected character at match 7: " + text);
    } else if (fields == 10) {
        if (separator == 'T' && designator != '+' && designator != '-')
            throw exception("to_epoch: unexpected character at match 7: " + text);
    }
    if (fields < 7)
        seconds = 0;
    // Whole seconds that no int holds (or no number at all: inf, nan) are no time of day.
    const double wholeSeconds = std::floor(static_cast<double>(seconds));
    if (!(wholeSeconds >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          wholeSeconds <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        throw exception("to_epoch: could not parse string" + text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(local ? icu::TimeZone::createDefault()
                                              : icu::TimeZone::getGMT()->clone());
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status))
        throw exception("to_epoch: Couldn't create GregorianCalendar");
    calendar.setLenient(true);
    calendar.clear();
    calendar.set(year, month - 1, day, hour, minute, static_cast<int32_t>(wholeSeconds));
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate milliseconds = calendar.getTime(status);
    if (U_FAILURE(status))
        throw exception("to_epoch: Couldn't create GregorianCalendar");
    // Lenient fields far out of range give an instant past what 64 bits of milliseconds hold.
    if (!(std::fabs(milliseconds) < 9.2e18))
        throw exception("to_epoch: could not parse string" + text);
    int64_t result = static_cast<int64_t>(milliseconds) / 1000;
    if (fields == 10 && (designator == '+' || designator == '-')) {
        const int64_t offset = static_cast<int64_t>(offsetHours) * 3600 + static_cast<int64_t>(offsetMinutes) * 60;
        result += designator == '+' ? -offset : offset;
    }
    return result;
}

}  // namespace date_time

namespace {

mailbox ReadSingleMailbox(const internal::xml_fragment& item, const char* name)
{
    const rapidxml::ns_node* element = internal::get_element_by_qname(item, name);
    if (element == nullptr)
        return mailbox();
    const rapidxml::ns_node* first = element->first_node();
    while (first != nullptr && first->kind() != rapidxml::node_kind::element)
        first = first->next_sibling();
    return first == nullptr ? mailbox() : mailbox::from_xml_element(first);
}

}  // namespace

namespace message {

mailbox get_from(const internal::xml_fragment& item)
{
    return ReadSingleMailbox(item, "From");
}

mailbox get_sender(const internal::xml_fragment& item)
{
    return ReadSingleMailbox(item, "Sender");
}

std::vector<mailbox> get_recipients(const internal::xml_fragment& item, const char* element_name)
{
    std::vector<mailbox> result;
    const rapidxml::ns_node* list = internal::get_element_by_qname(item, element_name);
    if (list == nullptr)
        return result;
    for (const rapidxml::ns_node* child = list->first_node(); child != nullptr; child = child->next_sibling())
        if (child->kind() == rapidxml::node_kind::element)
            result.push_back(mailbox::from_xml_element(child));
    return result;
}

}  // namespace message

std::string GetOwnPropertyValue(const internal::xml_fragment& item, const char* local_name)
{
    const rapidxml::ns_node* root = item.root();
    const rapidxml::ns_node* own = root == nullptr ? nullptr : root->find_child_element(internal::kTypesNamespace, local_name);
    if (own != nullptr)
        return std::string(own->value());
    return root == nullptr ? internal::get_child_value(item, local_name) : std::string();
}

}  // namespace ews

namespace DraveneMIMEEngineCommon {

bool DecodeEWSBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    for (const char c : text) {
        if (c == '=')
            break;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), out);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
