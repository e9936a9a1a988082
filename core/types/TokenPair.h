// The stored form of a cloud account's two tokens: "<len>|<first>|<len>|<second>" (byte counts).
#pragma once

#include <string>

namespace DraveneCommon {

// Splits the stored form. A length that is not a decimal number throws boost::bad_lexical_cast;
// a bad first length changes neither token. A text without "|" changes nothing, and a text that
// ends after the first token leaves the second one as it was. Lengths that are negative or run
// past the end take only what the text holds, so the reader never steps outside the text.
void ParseTokenPair(const std::string& text, std::string& firstToken, std::string& secondToken);

}  // namespace DraveneCommon
