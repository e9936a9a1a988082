#include <gumbo.h>

#include <string>
#include <vector>

#include "assets/mime/HTMLTagStripping.h"
#include "assets/mime/HTMLTextLayout.h"
#include "assets/mime/PlainHTMLFragment.h"
#include "assets/mime/TextFormatConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool IsBlockElement(const GumboNode* node)
{
    return IsElement(node) && IsBlockHTMLTag(node->v.element.tag);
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
    EndFinishedHTMLNodes(block, last, output);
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
    // Short notes and descriptions are mostly a few well-nested tags around plain text, whose
    // tree is known without building it; gumbo's parse costs many times more.
    if (AppendPlainHTMLFragmentText(html, output))
        return true;
    return AppendGumboTreeText(html, output);
}

bool AppendGumboTreeText(const std::string& html, std::string& output)
{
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
        if (IsBlockHTMLTag(node->v.element.tag))
            StartHTMLTextBlock(output);
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(child) && IsSkippedHTMLTag(child->v.element.tag))
                continue;
            toVisit.push_back({child, current.depth + 1});
        }
    }
    FinishNodes(path, 0, true, output);

    gumbo_destroy_output(&options, parsed);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
