#include "assets/cards/VCardSplitter.h"

#include <algorithm>
#include <cctype>

#include "assets/cards/VCFProperty.h"
#include "core/text/SmallStrings.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::TrimmedSpaces;

namespace {

// +1 for a BEGIN:VCARD line, -1 for an END:VCARD line, else 0. A folded continuation (it begins
// with a blank or a tab) is neither.
int CardBoundary(const std::string& line)
{
    if (line.empty() || line[0] == ' ' || line[0] == '\t')
        return 0;
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return 0;
    const std::string name = TrimmedSpaces(line.substr(0, std::min(colon, line.find(';'))));
    if (!ContentLineEqualsIgnoringCase(TrimmedSpaces(line.substr(colon + 1)), "VCARD"))
        return 0;
    if (ContentLineEqualsIgnoringCase(name, "BEGIN"))
        return 1;
    if (ContentLineEqualsIgnoringCase(name, "END"))
        return -1;
    return 0;
}

}  // namespace

std::vector<std::string> SplitVCards(const std::string& text)
{
    std::vector<std::string> cards;
    std::string card;
    size_t depth = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        const size_t next = end == std::string::npos ? text.size() : end + 2;
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = next;
        const int boundary = CardBoundary(line);
        if (depth == 0 && boundary != 1)
            continue;
        if (boundary == 1)
            ++depth;
        card += line;
        card += "\r\n";
        if (boundary == -1 && --depth == 0) {
            cards.push_back(std::move(card));
            card.clear();
        }
    }
    if (depth > 0)
        cards.push_back(std::move(card));
    return cards;
}

}  // namespace DraveneMIMEEngineCommon
