// Finding elements in a parsed tree and adding EWS types elements to it.
#pragma once

#include <string>
#include <string_view>

#include "ews/xml/NsDocument.h"
#include "ews/xml/XmlFragment.h"

namespace ews::internal {

// The first element below `start` (never `start` itself) in post-order whose namespace URI and
// local name equal the given ones: a matching descendant of a child is found before the child
// and before any later sibling. Walks without recursion; allocates and throws nothing.
rapidxml::ns_node* for_each_element(const rapidxml::ns_node* start, std::string_view namespace_uri,
                                    std::string_view local_name) noexcept;

// The same search with its arguments checked: "Expected local_name, got nullptr",
// "Expected namespace_uri, got nullptr".
rapidxml::ns_node* get_element_by_qname(const rapidxml::ns_node* node, const char* local_name,
                                        const char* namespace_uri);

// In the EWS types namespace, over the whole fragment.
rapidxml::ns_node* get_element_by_qname(const xml_fragment& fragment, const char* local_name);

// The value of the element get_element_by_qname finds; "" when there is none.
std::string get_child_value(const xml_fragment& fragment, const char* local_name);

// Whether `node` is an element of the EWS types namespace with this local name, whatever its prefix.
bool is_types_element(const rapidxml::ns_node* node, std::string_view local_name) noexcept;

// The first direct child element with this local name in any namespace, or null.
const rapidxml::ns_node* first_child_named(const rapidxml::ns_node* node, std::string_view local_name) noexcept;

}  // namespace ews::internal

namespace ews {

// The node's local name; "" for a node without a name.
std::string local_name(const rapidxml::ns_node* node);

// A new element "t:<name>" in the EWS types namespace, appended to `parent`. Throws
// assertion_error "Parent node needs to be part of a document" when `parent` hangs in no document.
rapidxml::ns_node* CreateTypesNode(rapidxml::ns_node* parent, const std::string& qname);
rapidxml::ns_node* CreateTypesNodeWithValue(rapidxml::ns_node* parent, const std::string& qname,
                                            const std::string& value);

}  // namespace ews
