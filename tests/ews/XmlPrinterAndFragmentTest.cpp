// Printing trees back, fragments that survive copies, the types-element writers, and the parser
// compared with Python's ElementTree on generated documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/NsDocument.h"
#include "ews/xml/XmlFragment.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"
#include "tests/support/TempDir.h"

using rapidxml::node_kind;
using rapidxml::ns_document;
using rapidxml::ns_node;

namespace {

// Nodes of the parsed tree point into buffer instead of owning their text, so the buffer and the
// document have to stay together. ParseForPrint hands this out by pointer, which keeps both at a
// fixed address.
struct PrintParsed {
    std::vector<char> buffer;
    std::unique_ptr<ns_document> document = std::make_unique<ns_document>();
    // Callers take the document's first child for the root element. The generated documents start
    // with an XML declaration, so this relies on the parser making no node for it.
    ns_node* Root() const { return document->first_node(); }
};

std::unique_ptr<PrintParsed> ParseForPrint(const std::string& text)
{
    auto parsed = std::make_unique<PrintParsed>();
    parsed->buffer.assign(text.begin(), text.end());
    // rapidxml reads up to a terminating zero. It has to be appended before the parse, because
    // growing the vector afterwards could move the text away from under the nodes.
    parsed->buffer.push_back('\0');
    parsed->document->parse(parsed->buffer.data(), rapidxml::parse_mode::whole_document);
    return parsed;
}

// The default prints without layout. Passing 0 for the flags gives the indented form, with tabs
// and line feeds.
std::string Print(const ns_node* node, int flags = rapidxml::no_indent)
{
    std::string out;
    rapidxml::write_xml(out, node, flags);
    return out;
}

// Names, values, attributes and namespace URIs of a subtree, for comparing two trees.
void Describe(const ns_node* node, std::string& out)
{
    // One line per node: kind, name, namespace URI and value, parted by bars. The URI stands
    // beside the name so that an equal spelling bound to another namespace counts as a difference.
    out += std::to_string(static_cast<int>(node->kind())) + "|" + std::string(node->name()) + "|" +
           std::string(node->namespace_uri()) + "|" + std::string(node->value()) + "\n";
    // Namespace declarations are left out. A copied subtree has to declare prefixes that its
    // source inherited from an ancestor, so the declarations may differ although the trees mean
    // the same.
    for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        if (a->prefix() != "xmlns" && a->name() != "xmlns")
            out += " @" + std::string(a->name()) + "|" + std::string(a->namespace_uri()) + "|" + std::string(a->value()) + "\n";
    }
    for (const ns_node* child = node->first_node(); child != nullptr; child = child->next_sibling())
        Describe(child, out);
}

std::string Describe(const ns_node* node)
{
    std::string out;
    Describe(node, out);
    return out;
}

}  // namespace

// Each input is parsed once and printed twice. In all these cases the flat text equals the input,
// so a lost entity or a changed quote shows directly.
TEST(XmlPrinterTest, Shapes)
{
    // Holds the text to parse, the print with no_indent, and the print with flags 0.
    struct Case {
        std::string input;
        std::string flat;
        std::string indented;
    };
    // With layout, an element whose sole child is plain text stays on one line. Mixed content or
    // CDATA puts each child on its own line, one tab deeper. The expected indented texts all end
    // in two line feeds. An attribute value holding double quotes is printed in single quotes, and
    // the apostrophes in it stay escaped.
    const Case cases[] = {
        {"<a/>", "<a/>", "<a/>\n\n"},
        {"<a>x &amp; &lt;y&gt;</a>", "<a>x &amp; &lt;y&gt;</a>", "<a>x &amp; &lt;y&gt;</a>\n\n"},
        {"<a>x<b/>y</a>", "<a>x<b/>y</a>", "<a>\n\tx\n\t<b/>\n\ty\n</a>\n\n"},
        {"<a><b><c>1</c></b></a>", "<a><b><c>1</c></b></a>", "<a>\n\t<b>\n\t\t<c>1</c>\n\t</b>\n</a>\n\n"},
        {"<a x='say \"hi\" &apos;you&apos;'/>", "<a x='say \"hi\" &apos;you&apos;'/>", "<a x='say \"hi\" &apos;you&apos;'/>\n\n"},
        {"<a x=\"it's &lt;\"/>", "<a x=\"it's &lt;\"/>", "<a x=\"it's &lt;\"/>\n\n"},
        {"<a><![CDATA[<raw>&]]></a>", "<a><![CDATA[<raw>&]]></a>", "<a>\n\t<![CDATA[<raw>&]]>\n</a>\n\n"},
        // Entities at the ends of the text and next to each other, and a long run with none.
        {"<a>&lt;x&amp;&amp;y&gt;</a>", "<a>&lt;x&amp;&amp;y&gt;</a>", "<a>&lt;x&amp;&amp;y&gt;</a>\n\n"},
        {"<a>&quot;&apos;</a>", "<a>&quot;&apos;</a>", "<a>&quot;&apos;</a>\n\n"},
        {"<a>" + std::string(300, 'Q') + "&amp;</a>", "<a>" + std::string(300, 'Q') + "&amp;</a>",
         "<a>" + std::string(300, 'Q') + "&amp;</a>\n\n"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseForPrint(c.input);
        EXPECT_EQ(Print(parsed->document.get()), c.flat) << c.input;
        EXPECT_EQ(Print(parsed->document.get(), 0), c.indented) << c.input;
    }
}

TEST(XmlPrinterTest, EscapesTheFiveEntitiesButTheKeptQuote)
{
    // The first member is the character to leave alone, with 0 for none. A writer that encloses a
    // value in double quotes has to escape those but may keep apostrophes, and the other way
    // round.
    const std::pair<char, const char*> cases[] = {
        {0, "a&lt;b&gt;c&amp;d&apos;e&quot;f"}, {'"', "a&lt;b&gt;c&amp;d&apos;e\"f"}, {'\'', "a&lt;b&gt;c&amp;d'e&quot;f"}};
    for (const auto& [keep, expected] : cases) {
        // Starting from a non-empty string shows that append_escaped adds to its target and does
        // not replace it.
        std::string out = "x";
        rapidxml::append_escaped(out, "a<b>c&d'e\"f", keep);
        EXPECT_EQ(out, std::string("x") + expected) << int(keep);
    }
    EXPECT_EQ(rapidxml::escaped(""), "");
    EXPECT_EQ(rapidxml::escaped("plain"), "plain");
    EXPECT_EQ(rapidxml::escaped("&"), "&amp;");
}

// One call per level would exhaust the stack at this depth, so the test passes only if printing
// keeps its own track of the way back up.
TEST(XmlPrinterTest, DeepTreesPrintWithoutRecursion)
{
    // Deeper than the parser allows: built with the writers.
    auto parsed = ParseForPrint("<t:r xmlns:t='" + std::string(ews::internal::kTypesNamespace) + "'/>");
    ns_node* node = parsed->Root();
    // rapidxml nodes keep a pointer to their name and do not copy it, so the array has to outlive
    // the document. Being static, it does, and all the nodes can share it.
    static char name[] = "t:d";
    // Each new element becomes the parent of the next one, which makes a single chain of 200000
    // levels under the root.
    for (int i = 0; i < 200000; ++i) {
        ns_node* child = parsed->document->allocate_node(node_kind::element);
        child->set_name(name, 3);
        child->set_namespace_uri(ews::internal::kTypesNamespace.data(), ews::internal::kTypesNamespace.size());
        node->append_child(child);
        node = child;
    }
    // The value element goes into the innermost link of the chain, so finding it in the output
    // proves that the printer got to the bottom.
    ews::CreateTypesNodeWithValue(node, "t:v", "1");
    const std::string text = Print(parsed->document.get());
    size_t opened = 0;
    for (size_t at = text.find("<t:d>"); at != std::string::npos; at = text.find("<t:d>", at + 1))
        ++opened;
    EXPECT_EQ(opened, 200000u);
    EXPECT_NE(text.find("<t:d><t:v>1</t:v></t:d>"), std::string::npos);
    // The two closing tags are six characters each, hence 12. They show that the printer also came
    // all the way back up to the root.
    EXPECT_EQ(text.substr(text.size() - 12), "</t:d></t:r>");
    // The wanted element lies below the whole chain, so the search has to cope with this depth as
    // well.
    EXPECT_NE(ews::internal::for_each_element(parsed->document.get(), ews::internal::kTypesNamespace, "v"), nullptr);
}

TEST(XmlFragmentTest, CopiesReprintIdentically)
{
    // Item uses prefixes t and x and a default namespace, all declared on its ancestor m:R, while
    // y is declared inside it. A fragment has to bring the inherited bindings along, or its text
    // would not parse on its own.
    const std::string response =
        "<s:Envelope xmlns:s='urn:soap'><s:Body><m:R xmlns:m='urn:m' xmlns:t='" + std::string(ews::internal::kTypesNamespace) +
        "' xmlns:x='urn:x' xmlns='urn:default'>"
        "<t:Item a='1' x:b='2'><t:Subject>1 &lt; 2 &amp; more</t:Subject><x:Ext><Plain/></x:Ext>"
        "<t:Body xmlns:y='urn:y'><y:Inner/></t:Body><t:Empty/></t:Item></m:R></s:Body></s:Envelope>";
    auto parsed = ParseForPrint(response);
    const ns_node* item = ews::internal::for_each_element(parsed->document.get(), ews::internal::kTypesNamespace, "Item");
    ASSERT_NE(item, nullptr);

    const ews::internal::xml_fragment fragment(item);
    EXPECT_EQ(Describe(fragment.root()), Describe(item));
    // The value comes back unescaped: the entities of the source text are resolved by the parser.
    EXPECT_EQ(ews::internal::get_child_value(fragment, "Subject"), "1 < 2 & more");

    // One copy is taken from the original and one from that copy. If copying added its
    // declarations again each time, the texts compared below would grow apart.
    ews::internal::xml_fragment copy = fragment;
    ews::internal::xml_fragment second(copy);
    EXPECT_EQ(copy.to_string(), fragment.to_string());
    EXPECT_EQ(second.to_string(), fragment.to_string());
    EXPECT_EQ(Describe(second.root()), Describe(item));

    // Independent documents.
    ews::CreateTypesNodeWithValue(copy.root(), "t:Added", "a < b");
    EXPECT_EQ(ews::internal::get_child_value(copy, "Added"), "a < b");
    // A child that does not exist yields an empty string, so these two checks mean that the
    // element added to one copy did not appear in the others.
    EXPECT_EQ(ews::internal::get_child_value(fragment, "Added"), "");
    EXPECT_EQ(ews::internal::get_child_value(second, "Added"), "");
    // A printed writer element reparses with a data child holding its value.
    const ews::internal::xml_fragment third(copy);
    // The element was written through the tree in copy, and third was made from copy afterwards.
    const ns_node* added = ews::internal::get_element_by_qname(third, "Added");
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->first_node(), nullptr);
    EXPECT_EQ(added->first_node()->kind(), node_kind::data);
    EXPECT_EQ(added->first_node()->value(), "a < b");
}

TEST(XmlFragmentTest, TypesNamespaceUnderAnyName)
{
    const std::string types(ews::internal::kTypesNamespace);
    // The types namespace is bound in turn to t, to another prefix, to the default on an ancestor,
    // to the default on Folder itself, and to another prefix while t means something else.
    for (const std::string& response :
         {"<m:R xmlns:m='urn:m' xmlns:t='" + types + "'><t:Folder><t:Name>n</t:Name></t:Folder></m:R>",
          "<m:R xmlns:m='urn:m' xmlns:a='" + types + "'><a:Folder><a:Name>n</a:Name></a:Folder></m:R>",
          "<m:R xmlns:m='urn:m' xmlns='" + types + "'><Folder><Name>n</Name></Folder></m:R>",
          "<m:R xmlns:m='urn:m'><Folder xmlns='" + types + "'><Name>n</Name></Folder></m:R>",
          // "t" bound to another namespace on an ancestor keeps that binding in the copy.
          "<m:R xmlns:m='urn:m' xmlns:t='urn:other' xmlns:a='" + types + "'><a:Folder><a:Name>n</a:Name><t:Name>o</t:Name></a:Folder></m:R>"}) {
        auto parsed = ParseForPrint(response);
        const ns_node* folder = ews::internal::for_each_element(parsed->document.get(), types, "Folder");
        ASSERT_NE(folder, nullptr) << response;
        const ews::internal::xml_fragment fragment(folder);
        // In the last document two children share the local name, and the one in the other
        // namespace holds "o". Getting "n" shows that the lookup goes by namespace URI and not by
        // prefix.
        EXPECT_EQ(ews::internal::get_child_value(fragment, "Name"), "n") << response;
        EXPECT_EQ(Describe(fragment.root()), Describe(folder)) << response;
        const ews::internal::xml_fragment copy(fragment);
        EXPECT_EQ(copy.to_string(), fragment.to_string()) << response;
    }
}

TEST(XmlFragmentTest, WritersNeedADocument)
{
    auto document = std::make_unique<ns_document>();
    // Allocating takes memory from the document's pool but does not link the node into the tree,
    // so this node has no document above it.
    ns_node* detached = document->allocate_node(node_kind::element);
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and the braced list needs one common type.
    for (auto write : {+[](ns_node* n) { ews::CreateTypesNode(n, "t:X"); },
                       +[](ns_node* n) { ews::CreateTypesNodeWithValue(n, "t:X", "v"); }}) {
        // Caught by hand, since the message is checked as well as the exception type. ADD_FAILURE
        // is reached when the writer does not throw.
        try {
            write(detached);
            ADD_FAILURE();
        } catch (const ews::assertion_error& error) {
            EXPECT_STREQ(error.what(), "Parent node needs to be part of a document");
        }
    }
    // The refused calls must leave the parent as it was, without a half-made child.
    EXPECT_EQ(detached->first_node(), nullptr);
    // The document itself is a valid parent. The new node gets its namespace URI set directly, and
    // the print below shows that no declaration is written for it.
    ns_node* made = ews::CreateTypesNodeWithValue(document.get(), "t:Interval", "2");
    EXPECT_EQ(made->local_name(), "Interval");
    EXPECT_EQ(made->prefix(), "t");
    EXPECT_EQ(made->namespace_uri(), ews::internal::kTypesNamespace);
    EXPECT_EQ(Print(document.get()), "<t:Interval>2</t:Interval>");
    EXPECT_EQ(ews::local_name(made), "Interval");
    EXPECT_EQ(ews::local_name(document.get()), "");
}

// Children are tested before their parent. The search goes down through the element with id 1 to
// the one with id 2 and stops there, so 2 is found although 1 comes first in the text.
TEST(XmlFragmentTest, SearchOrderIsPostOrder)
{
    auto parsed = ParseForPrint("<r xmlns='urn:n'><a id='1'><b><a id='2'/></b></a><a id='3'/></r>");
    const ns_node* found = ews::internal::for_each_element(parsed->document.get(), "urn:n", "a");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first_attribute()->value(), "2");
    // The start node itself is never tested.
    EXPECT_EQ(ews::internal::for_each_element(parsed->Root()->first_node()->first_node()->first_node(), "urn:n", "a"), nullptr);
}

namespace {

// A random namespace-using document of the kind EWS answers are: prefixes declared on ancestors,
// default namespaces, attributes, references, CDATA.
class DocumentGenerator {
public:
    // A fixed seed repeats the same documents from run to run with the same standard library. The
    // distribution's results may differ between library implementations.
    explicit DocumentGenerator(unsigned seed) : random_(seed) {}

    std::string Make()
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        Element(out, 0, {});
        return out;
    }

private:
    // Gives a number from 0 to n - 1, so n must be at least 1. That is why the callers test
    // declared for emptiness before they choose from it.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Attribute values hold no tab, carriage return or line feed: a conforming parser turns them
    // into blanks, this one keeps the bytes as written.
    std::string Text(bool attribute = false)
    {
        // Mixes predefined entities, decimal and hexadecimal character references, raw UTF-8 and a
        // character beyond the 16-bit range. Quotes appear only as entities, so a piece cannot end
        // an attribute value early.
        static const std::vector<std::string> pieces = {"a", "Z9", " x ", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
                                                        "&#65;", "&#x20AC;", "\xC3\xA9", "&#x1F600;", "-", "\t"};
        // The leading letter keeps the text from being blank, since blank text between tags makes
        // no node.
        std::string text = "v";
        for (int i = Pick(5); i > 0; --i) {
            const std::string& piece = pieces[static_cast<size_t>(Pick(static_cast<int>(pieces.size())))];
            if (!(attribute && piece == "\t"))
                text += piece;
        }
        return text;
    }

    // The list of declared prefixes is passed by value: what this element declares is visible to
    // its children but not to its siblings.
    void Element(std::string& out, int depth, std::vector<std::string> declared)
    {
        static const std::vector<std::string> prefixes = {"t", "m", "p"};
        std::string decls;
        // Each prefix is offered once per element, so a tag cannot declare it twice. A descendant
        // may bind it again to another of three URIs, which tests that the nearest declaration
        // wins.
        for (const auto& prefix : prefixes) {
            if (Pick(4) == 0) {
                decls += " xmlns:" + prefix + "='urn:" + prefix + std::to_string(Pick(3)) + "'";
                declared.push_back(prefix);
            }
        }
        if (Pick(5) == 0)
            decls += Pick(2) == 0 ? " xmlns='urn:d'" : " xmlns=''";
        // Prefixes are drawn from those in scope, which keeps the document well formed. Without
        // one, the element falls under the default namespace, if there is one.
        const std::string prefix = declared.empty() || Pick(3) == 0 ? "" : declared[static_cast<size_t>(Pick(static_cast<int>(declared.size())))] + ":";
        const std::string name = prefix + "e" + std::to_string(Pick(4));
        out += "<" + name + decls;
        // The running number makes attribute names differ within an element. Even two prefixes
        // bound to the same URI cannot produce a duplicate attribute.
        for (int i = Pick(3), n = 0; i > 0; --i, ++n) {
            const std::string attributePrefix = declared.empty() || Pick(2) == 0 ? "" : declared[static_cast<size_t>(Pick(static_cast<int>(declared.size())))] + ":";
            out += " " + attributePrefix + "a" + std::to_string(n) + (Pick(2) == 0 ? "=\"" + Text(true) + "\"" : "='" + Text(true) + "'");
        }
        // Elements at depth 6 are closed at once, so the recursion ends after at most seven
        // levels, counting the root.
        if (depth > 5 || Pick(4) == 0) {
            out += "/>";
            return;
        }
        out += ">";
        for (int i = Pick(4); i > 0; --i) {
            switch (Pick(4)) {
            case 0: out += Text(); break;
            case 1: out += "<![CDATA[c<&" + std::to_string(Pick(9)) + "]]>"; break;
            // White space alone between tags makes no node here, so it always leads into text.
            case 2: out += "\n  " + Text(); break;
            default: Element(out, depth + 1, declared); break;
            }
        }
        out += "</" + name + ">";
    }

    std::mt19937 random_;
};

// Writes the line format that the Python script has to match exactly. The closing line for each
// element keeps the nesting visible.
void DumpLikeElementTree(const ns_node* element, std::vector<std::string>& out)
{
    // Hexadecimal keeps line feeds out of the line format. It also keeps hyphens out, which leaves
    // them to the separators between documents.
    auto hex = [](std::string_view text) {
        static const char digits[] = "0123456789abcdef";
        std::string h;
        for (unsigned char c : text) {
            h += digits[c >> 4];
            h += digits[c & 15];
        }
        return h;
    };
    out.push_back("E {" + std::string(element->namespace_uri()) + "}" + std::string(element->local_name()));
    std::vector<std::string> attributes;
    for (const auto* a = element->first_attribute(); a != nullptr; a = a->next_attribute()) {
        // ElementTree does not report namespace declarations as attributes, so they are skipped
        // here too.
        if (a->prefix() == "xmlns" || a->name() == "xmlns")
            continue;
        attributes.push_back("A {" + std::string(a->namespace_uri()) + "}" + std::string(a->local_name()) + "=" + hex(a->value()));
    }
    // Attribute order carries no meaning in XML, so both sides compare a sorted list.
    std::sort(attributes.begin(), attributes.end());
    out.insert(out.end(), attributes.begin(), attributes.end());
    // All direct text of the element is joined into one line, whether it stands before, between or
    // after child elements. Entities, CDATA and plain text thus compare by content.
    std::string text;
    for (const ns_node* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == node_kind::data || child->kind() == node_kind::cdata) {
            if (child->value().find_first_not_of(" \t\r\n") != std::string_view::npos)
                text += child->value();
        }
    }
    out.push_back("T " + hex(text));
    for (const ns_node* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == node_kind::element)
            DumpLikeElementTree(child, out);
    }
    out.push_back("/E");
}

}  // namespace

TEST(XmlParserDifferentialTest, AgreesWithElementTree)
{
    constexpr int kDocuments = 300;
    // The directory has to exist until the script has read the files, so it lives for the whole
    // test.
    VelmoorTest::TempDir dir;
    std::vector<std::string> files;
    std::vector<std::string> ours;
    DocumentGenerator generator(20261217);
    for (int i = 0; i < kDocuments; ++i) {
        const std::string text = generator.Make();
        files.push_back(dir.WriteFile("doc" + std::to_string(i) + ".xml", text).string());
        std::vector<std::string> lines;
        auto parsed = ParseForPrint(text);
        DumpLikeElementTree(parsed->Root(), lines);
        std::string joined;
        for (const auto& line : lines)
            joined += line + "\n";
        ours.push_back(joined + "---\n");
    }
    // One Python process handles all the files, in the order in which our own dumps were
    // collected.
    std::string command = std::string("/usr/bin/python3 ") + VELMOOR_TEST_SUPPORT_DIR + "/../ews/xml_tree_dump.py";
    for (const auto& file : files)
        command += " " + file;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string theirs;
    char block[4096];
    // The pipe is read to its end before it is closed, so the script cannot block on a full pipe.
    for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;)
        theirs.append(block, n);
    ASSERT_EQ(::pclose(pipe), 0);
    std::string all;
    for (const auto& one : ours)
        all += one;
    // Hyphens occur only in the separators, three for each of the 300 documents, so both counts
    // should be 900. Stopping on a mismatch matters, because the loop below expects to find every
    // separator.
    ASSERT_EQ(std::count(theirs.begin(), theirs.end(), '-'), std::count(all.begin(), all.end(), '-'));
    // Document by document, so a difference names its file.
    size_t at = 0;
    for (int i = 0; i < kDocuments; ++i) {
        // The 4 is the length of the separator line, so each slice includes it, as the entries of
        // ours do.
        const size_t end = theirs.find("---\n", at) + 4;
        EXPECT_EQ(theirs.substr(at, end - at), ours[static_cast<size_t>(i)]) << files[static_cast<size_t>(i)];
        at = end;
    }
}
