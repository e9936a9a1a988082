#include "ews/xml/ElementSearch.h"

#include <cstring>

#include "ews/Exceptions.h"
#include "ews/xml/XmlNamespaces.h"

namespace ews::internal {

namespace {

rapidxml::ns_node* DeepestFirst(rapidxml::ns_node* node)
{
    while (node->first_node() != nullptr)
        node = node->first_node();
    return node;
}

}  // namespace

rapidxml::ns_node* for_each_element(const rapidxml::ns_node* start, std::string_view namespace_uri,
                                    std::string_view local_name) noexcept
{
    if (start == nullptr || start->first_node() == nullptr)
        return nullptr;
    rapidxml::ns_node* node = DeepestFirst(start->first_node());
    while (node != start) {
        if (node->kind() == rapidxml::node_kind::element && node->namespace_uri() == namespace_uri &&
            node->local_name() == local_name)
            return node;
        node = node->next_sibling() != nullptr ? DeepestFirst(node->next_sibling()) : node->parent();
    }
    return nullptr;
}

rapidxml::ns_node* get_element_by_qname(const rapidxml::ns_node* node, const char* local_name,
                                        const char* namespace_uri)
{
    check(local_name != nullptr, "Expected local_name, got nullptr");
    check(namespace_uri != nullptr, "Expected namespace_uri, got nullptr");
    return for_each_element(node, namespace_uri, local_name);
}

rapidxml::ns_node* get_element_by_qname(const xml_fragment& fragment, const char* local_name)
{
    check(local_name != nullptr, "Expected local_name, got nullptr");
    return for_each_element(fragment.document(), kTypesNamespace, local_name);
}

std::string get_child_value(const xml_fragment& fragment, const char* local_name)
{
    const rapidxml::ns_node* found = get_element_by_qname(fragment, local_name);
    return found == nullptr ? std::string() : std::string(found->value());
}

bool is_types_element(const rapidxml::ns_node* node, std::string_view local_name) noexcept
{
    return node != nullptr && node->kind() == rapidxml::node_kind::element && node->namespace_uri() == kTypesNamespace &&
           node->local_name() == local_name;
}

const rapidxml::ns_node* first_child_named(const rapidxml::ns_node* node, std::string_view local_name) noexcept
{
    if (node == nullptr)
        return nullptr;
    for (const rapidxml::ns_node* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == rapidxml::node_kind::element && child->local_name() == local_name)
            return child;
    }
    return nullptr;
}

}  // namespace ews::internal

namespace ews {

std::string local_name(const rapidxml::ns_node* node)
{
    return node == nullptr ? std::string() : std::string(node->local_name());
}

namespace {

rapidxml::ns_document* DocumentOf(rapidxml::ns_node* parent)
{
    if (parent == nullptr)
        throw assertion_error("Parent node needs to be part of a document");
    auto* root = const_cast<rapidxml::ns_node*>(parent->root());
    if (root->kind() != rapidxml::node_kind::document)
        throw assertion_error("Parent node needs to be part of a document");
    return static_cast<rapidxml::ns_document*>(root);
}

rapidxml::ns_node* AppendTypesElement(rapidxml::ns_document* document, rapidxml::ns_node* parent,
                                      const std::string& qname)
{
    char* name = document->allocate_string(qname);
    rapidxml::ns_node* element = document->allocate_node(rapidxml::node_kind::element);
    element->set_name(name, qname.size());
    element->set_namespace_uri(internal::kTypesNamespace.data(), internal::kTypesNamespace.size());
    parent->append_child(element);
    return element;
}

}  // namespace

rapidxml::ns_node* CreateTypesNode(rapidxml::ns_node* parent, const std::string& qname)
{
    rapidxml::ns_document* document = DocumentOf(parent);
    return AppendTypesElement(document, parent, qname);
}

rapidxml::ns_node* CreateTypesNodeWithValue(rapidxml::ns_node* parent, const std::string& qname,
                                            const std::string& value)
{
    rapidxml::ns_document* document = DocumentOf(parent);
    char* copied = document->allocate_string(value);
    rapidxml::ns_node* element = AppendTypesElement(document, parent, qname);
    element->set_value(copied, std::strlen(copied));
    return element;
}

}  // namespace ews
