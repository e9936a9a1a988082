#include "assets/mime/HTMLTextLayout.h"

namespace DraveneMIMEEngineCommon {

bool IsSkippedHTMLTag(GumboTag tag)
{
    return tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT;
}

bool IsBlockHTMLTag(GumboTag tag)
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

void StartHTMLTextBlock(std::string& output)
{
    if (!output.empty() && output.back() != '\n')
        output += '\n';
}

void EndFinishedHTMLNodes(bool block, bool last, std::string& output)
{
    if (output.empty())
        return;
    if (block && output.back() != '\n')
        output += '\n';
    if (!last && output.back() != ' ' && output.back() != '\t' && output.back() != '\n')
        output += ' ';
}

}  // namespace DraveneMIMEEngineCommon
