// How the HTML-to-text walk sets text apart: which elements are left out or count as blocks, and
// what is written when a block starts and when nodes finish. Shared by the gumbo tree walk and the
// one-pass reading of plain, well-nested fragments, so that both give the same text.
#pragma once

#include <gumbo.h>

#include <string>

namespace DraveneMIMEEngineCommon {

// Elements left out with everything inside them.
bool IsSkippedHTMLTag(GumboTag tag);

// Elements whose content starts and ends on a line of its own.
bool IsBlockHTMLTag(GumboTag tag);

// Before a block element's content: a line feed unless the output is empty or already ends in one.
void StartHTMLTextBlock(std::string& output);

// One or more nodes have finished (`block`: a block element among them): a block ends the line,
// and unless the walk is over (`last`), the next content is set apart by a space.
void EndFinishedHTMLNodes(bool block, bool last, std::string& output);

// The text of the HTML through gumbo's HTML5 tree, appended to the output; false when gumbo gives
// no tree.
bool AppendGumboTreeText(const std::string& html, std::string& output);

}  // namespace DraveneMIMEEngineCommon
