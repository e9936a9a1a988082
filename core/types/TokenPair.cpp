#include "core/types/TokenPair.h"

#include <algorithm>
#include <cstdint>

#include <boost/lexical_cast.hpp>

namespace DraveneCommon {

namespace {

// How many bytes a stored length really covers from pos on.
size_t ClampedCount(int64_t length, const std::string& text, size_t pos)
{
    if (length <= 0 || pos >= text.size())
        return 0;
    return std::min(static_cast<size_t>(length), text.size() - pos);
}

}  // namespace

void ParseTokenPair(const std::string& text, std::string& firstToken, std::string& secondToken)
{
    size_t bar = text.find('|');
    if (bar == std::string::npos)
        return;
    const int64_t firstLength = boost::lexical_cast<int64_t>(text.substr(0, bar));
    size_t pos = bar + 1;
    size_t taken = ClampedCount(firstLength, text, pos);
    firstToken = text.substr(pos, taken);

    // Past the first token and the separator that writers put after it.
    pos += taken + 1;
    if (pos >= text.size())
        return;
    bar = text.find('|', pos);
    if (bar == std::string::npos)
        return;
    const int64_t secondLength = boost::lexical_cast<int64_t>(text.substr(pos, bar - pos));
    pos = bar + 1;
    taken = ClampedCount(secondLength, text, pos);
    secondToken = text.substr(pos, taken);
}

}  // namespace DraveneCommon
