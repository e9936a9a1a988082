#include "tests/ews/ItemFixtures.h"

#include <stdexcept>

#include "ews/Exceptions.h"

namespace EwsItemFixtures {

std::string Text(const std::string& name)
{
    std::string text = All().at(name);
    const size_t at = text.find("$T");
    if (at != std::string::npos)
        text.replace(at, 2, "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"");
    return text;
}

Parsed Parse(const std::string& xml)
{
    Parsed parsed;
    parsed.buffer.assign(xml.begin(), xml.end());
    parsed.buffer.push_back('\0');
    parsed.document = std::make_unique<rapidxml::ns_document>();
    parsed.document->parse(parsed.buffer.data(), rapidxml::parse_mode::whole_document);
    return parsed;
}

const rapidxml::ns_node& Parsed::Root() const
{
    for (const rapidxml::ns_node* node = document->first_node(); node != nullptr; node = node->next_sibling()) {
        if (node->kind() == rapidxml::node_kind::element)
            return *node;
    }
    throw std::logic_error("fixture without an element");
}

std::string Outcome(const std::function<std::string()>& read)
{
    try {
        return read();
    } catch (const ews::assertion_error& error) {
        return std::string("assertion_error: ") + error.what();
    } catch (const ews::exception& error) {
        return std::string("exception: ") + error.what();
    }
}

}  // namespace EwsItemFixtures
