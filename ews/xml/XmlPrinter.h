// Writes ns_document trees back as XML text.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ews/xml/NsDocument.h"

namespace rapidxml {

// Print flags: no_indent writes no indentation and no line breaks; 0 indents with tabs.
inline constexpr int no_indent = 1;

// Attributes (qualified name, raw value) printed on the outermost elements of one call after
// their own attributes.
using extra_attributes = std::vector<std::pair<std::string, std::string>>;

void write_xml(std::vector<char>& out, const ns_node* node, int flags, const extra_attributes* extra = nullptr);
void write_xml(std::string& out, const ns_node* node, int flags, const extra_attributes* extra = nullptr);
void write_xml(std::ostream& out, const ns_node* node, int flags);

// The five predefined entities; `keep` is left unescaped (an attribute's other quote), 0 for none.
void append_escaped(std::string& out, std::string_view text, char keep = 0);

// The text with all five predefined entities, as request writers insert values.
inline std::string escaped(std::string_view text)
{
    std::string out;
    append_escaped(out, text);
    return out;
}

}  // namespace rapidxml
