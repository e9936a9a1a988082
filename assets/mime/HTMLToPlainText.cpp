#include <gumbo.h>

#include <string>
#include <vector>

#include "assets/mime/HTMLTagStripping.h"
#include "assets/mime/TextFormatConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsSkipped(GumboTag tag)
{
    return tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT;
}

bool IsBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_BODY: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_P: case GUMBO_TAG_HR:
    case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_LI:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_MAIN: case GUMBO_TAG_DIV: case GUMBO_TAG_BR: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR: case GUMBO_TAG_FORM:
        return true;
    default:
        return false;
    }
}

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool IsBlockElement(const GumboNode* node)
{
    return IsElement(node) && IsBlock(node->v.element.tag);
}

bool EndsWithAny(const std::string& text, const char* chars)
{
    if (text.empty())
        return false;
    for (const char* c = chars; *c; ++c) {
        if (text.back() == *c)
            return true;
    }
    return false;
}

struct Pending {
    const GumboNode* node;
    size_t depth;
};

// The nodes in `path` from `depth` on have finished: a block among them ends the line, and
// unless the walk is over, the next content is set apart by a space.
void FinishNodes(std::vector<Pending>& path, size_t depth, bool last, std::string& output)
{
    bool block = false;
    while (!path.empty() && path.back().depth >= depth) {
        block = block || IsBlockElement(path.back().node);
        path.pop_back();
    }
    if (output.empty())
        return;
    if (block && output.back() != '\n')
        output += '\n';
    if (!last && !EndsWithAny(output, " \t\n"))
        output += ' ';
}

}  // namespace

bool ConvertHTMLToPlainText(const std::string& html, std::string& output)
{
    // Past the bounds gumbo's work grows with the square of the nesting depth: the text is
    // still taken, without the HTML5 tree.
    if (!FitsGumboBounds(html)) {
        StripHTMLTags(html, output);
        return true;
    }
    // Recording parse errors copies the open-element stack for each one: none are kept.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!parsed)
        return false;

    // An explicit stack: deeply nested documents must not exhaust the call stack.
    std::vector<Pending> toVisit;
    std::vector<Pending> path;
    if (parsed->root)
        toVisit.push_back({parsed->root, 0});
    while (!toVisit.empty()) {
        const Pending current = toVisit.back();
        toVisit.pop_back();
        if (!path.empty() && path.back().depth >= current.depth)
            FinishNodes(path, current.depth, false, output);
        path.push_back(current);

        const GumboNode* node = current.node;
        if (node->type == GUMBO_NODE_TEXT) {
            output += node->v.text.text;
            continue;
        }
        if (!IsElement(node))
            continue;  // comments, CDATA and white space add no text
        if (IsBlock(node->v.element.tag) && !output.empty() && output.back() != '\n')
            output += '\n';
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(child) && IsSkipped(child->v.element.tag))
                continue;
            toVisit.push_back({child, current.depth + 1});
        }
    }
    FinishNodes(path, 0, true, output);

    gumbo_destroy_output(&options, parsed);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
