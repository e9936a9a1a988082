#include "sources/ews/EWSItemReaders.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "core/text/Base64.h"
#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"

namespace ews {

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
    // Digits and the white space the server may break lines with, up to the first '=': anything
    // else makes the content unusable.
    const size_t valid = std::strspn(text.c_str(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ \t\r\n");
    if (valid < text.size() && text[valid] != '=')
        return false;
    DraveneStringUtilities::Base64Decode(text.data(), text.size(), out);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
