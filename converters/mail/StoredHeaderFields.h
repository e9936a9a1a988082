// Fields of a stored RFC 822 header block as the message writers pass them on: which lines are
// header lines, and how a field holding 8-bit text is written again in 7-bit form.
#pragma once

#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon::headerfields {

bool StartsWithNoCase(const std::string& line, const char* prefix);
// A header line: a colon comes before any non-blank character that follows a blank.
bool IsHeaderLine(const std::string& line);
bool HasEightBit(const std::vector<std::string>& lines);
// One field (its first line and continuation lines, UTF-8) written again: a mailbox list with
// encoded names, any other value as encoded words; folded, each line ended by `eol`.
std::string RewriteEightBitField(const std::vector<std::string>& lines, const char* eol);

}  // namespace DraveneMIMEEngineCommon::headerfields
