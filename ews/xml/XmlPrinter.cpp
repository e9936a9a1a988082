// Printing walks the tree without recursion, so no document depth can exhaust the stack.
#include "ews/xml/XmlPrinter.h"

#include <array>

namespace rapidxml {

namespace {

// The characters that printed text writes as entities.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (const unsigned char c : std::string_view("<>&'\""))
        special[c] = true;
    return special;
}();

// The place of the first of them in `text` from `from` on, or the text's size.
size_t FirstSpecial(std::string_view text, size_t from)
{
    while (from < text.size() && !kSpecial[static_cast<unsigned char>(text[from])])
        ++from;
    return from;
}

template <typename Out>
class TreePrinter {
public:
    TreePrinter(Out& out, int flags, const extra_attributes* extra)
        : out_(out), indent_((flags & no_indent) == 0), extra_(extra)
    {
    }

    void Print(const ns_node* start)
    {
        const ns_node* node = start;
        int depth = 0;
        for (;;) {
            const bool outermost = node == start || (start->kind() == node_kind::document && node->parent() == start);
            if (Open(node, depth, outermost)) {
                if (node->kind() == node_kind::element)
                    ++depth;
                node = node->first_node();
                continue;
            }
            for (;;) {
                if (node == start)
                    return;
                if (node->next_sibling() != nullptr) {
                    node = node->next_sibling();
                    break;
                }
                node = node->parent();
                if (node->kind() == node_kind::element)
                    --depth;
                Close(node, depth);
            }
        }
    }

private:
    void Put(std::string_view text) { out_.Append(text); }
    void PutEscaped(std::string_view text, char keep = 0)
    {
        // Most text has nothing to escape (a message's base64 content): put as it stands.
        if (FirstSpecial(text, 0) == text.size()) {
            Put(text);
            return;
        }
        scratch_.clear();
        append_escaped(scratch_, text, keep);
        Put(scratch_);
    }
    void Indent(int depth)
    {
        if (indent_)
            Put(std::string(static_cast<size_t>(depth), '\t'));
    }
    void LineEnd()
    {
        if (indent_)
            Put("\n");
    }

    void Attribute(std::string_view name, std::string_view value)
    {
        Put(" ");
        Put(name);
        Put("=");
        if (value.find('"') != std::string_view::npos) {
            Put("'");
            PutEscaped(value, '"');
            Put("'");
        } else {
            Put("\"");
            PutEscaped(value, '\'');
            Put("\"");
        }
    }

    // Prints the node whole, or its opening when its children follow (true).
    bool Open(const ns_node* node, int depth, bool outermost)
    {
        switch (node->kind()) {
        case node_kind::document:
            if (node->first_node() != nullptr)
                return true;
            LineEnd();
            return false;
        case node_kind::element: {
            Indent(depth);
            Put("<");
            Put(node->name());
            for (const ns_attribute* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
                Attribute(a->name(), a->value());
            if (outermost && extra_ != nullptr) {
                for (const auto& [name, value] : *extra_)
                    Attribute(name, value);
            }
            const ns_node* child = node->first_node();
            if (child == nullptr) {
                if (node->value().empty()) {
                    Put("/>");
                } else {
                    Put(">");
                    PutEscaped(node->value());
                    CloseTag(node);
                }
                LineEnd();
                return false;
            }
            Put(">");
            if (child->next_sibling() == nullptr && child->kind() == node_kind::data) {
                PutEscaped(child->value());
                CloseTag(node);
                LineEnd();
                return false;
            }
            LineEnd();
            return true;
        }
        case node_kind::data:
            Indent(depth);
            PutEscaped(node->value());
            break;
        case node_kind::cdata:
            Indent(depth);
            Put("<![CDATA[");
            Put(node->value());
            Put("]]>");
            break;
        case node_kind::comment:
            Indent(depth);
            Put("<!--");
            Put(node->value());
            Put("-->");
            break;
        case node_kind::declaration:
            Indent(depth);
            Put("<?xml");
            for (const ns_attribute* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
                Attribute(a->name(), a->value());
            Put("?>");
            break;
        case node_kind::doctype:
            Indent(depth);
            Put("<!DOCTYPE ");
            Put(node->value());
            Put(">");
            break;
        case node_kind::pi:
            Indent(depth);
            Put("<?");
            Put(node->name());
            Put(" ");
            Put(node->value());
            Put("?>");
            break;
        }
        LineEnd();
        return false;
    }

    void CloseTag(const ns_node* node)
    {
        Put("</");
        Put(node->name());
        Put(">");
    }

    // After the children of an element or of the document.
    void Close(const ns_node* node, int depth)
    {
        if (node->kind() == node_kind::element) {
            Indent(depth);
            CloseTag(node);
        }
        LineEnd();
    }

    Out& out_;
    bool indent_;
    const extra_attributes* extra_;
    std::string scratch_;
};

struct VectorOut {
    std::vector<char>& bytes;
    void Append(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
};
struct StringOut {
    std::string& text;
    void Append(std::string_view more) { text.append(more); }
};
struct StreamOut {
    std::ostream& stream;
    void Append(std::string_view text) { stream.write(text.data(), static_cast<std::streamsize>(text.size())); }
};

}  // namespace

void append_escaped(std::string& out, std::string_view text, char keep)
{
    // Runs of characters that need no entity are appended whole: element text such as a
    // message's base64 content is long and has none.
    size_t from = 0;
    for (size_t at = FirstSpecial(text, 0); at < text.size(); at = FirstSpecial(text, at + 1)) {
        const char c = text[at];
        if (c == keep)
            continue;
        out.append(text.substr(from, at - from));
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        default: out += "&quot;"; break;
        }
        from = at + 1;
    }
    out.append(text.substr(from));
}

void write_xml(std::vector<char>& out, const ns_node* node, int flags, const extra_attributes* extra)
{
    VectorOut sink {out};
    TreePrinter<VectorOut>(sink, flags, extra).Print(node);
}

void write_xml(std::string& out, const ns_node* node, int flags, const extra_attributes* extra)
{
    StringOut sink {out};
    TreePrinter<StringOut>(sink, flags, extra).Print(node);
}

void write_xml(std::ostream& out, const ns_node* node, int flags)
{
    StreamOut sink {out};
    TreePrinter<StreamOut>(sink, flags, nullptr).Print(node);
}

}  // namespace rapidxml
