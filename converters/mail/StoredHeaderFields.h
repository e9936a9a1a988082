// Fields of a stored RFC 822 header block as the message writers pass them on: which lines are
// header lines, and how a field holding 8-bit text is written again in 7-bit form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/Logger.h"

namespace DraveneMIMEEngineCommon::headerfields {

bool StartsWithNoCase(std::string_view line, std::string_view prefix);
// A header line: a field name of printable characters without blanks inside it (blanks may end
// it), then a colon. A line that starts with its colon has no name: a reader would take it for
// the start of the body.
bool IsHeaderLine(std::string_view line);
bool HasEightBit(const std::vector<std::string>& lines);
// Whether the field (its first line and continuation lines) is the field `name` holding nothing
// but blanks, as an Outbox item's "From: " before the client filled it in.
bool IsEmptyField(const std::vector<std::string>& lines, std::string_view name);
// One field (its first line and continuation lines, UTF-8) written again: a mailbox list with
// encoded names, any other value as encoded words; folded, each line ended by `eol`.
std::string RewriteEightBitField(const std::vector<std::string>& lines, const char* eol);

// The longest field name a stored field may have to be written: a line's limit, far beyond any
// real field's name. A reader that meets a name of some 4 KiB (GMime) stops reading the message.
inline constexpr size_t kMaxFieldNameBytes = 998;

// The one writer of a stored field (its first line and continuation lines, UTF-8) into a
// message's header block: as it stands when 7-bit, written again when it holds 8-bit text, every
// control character but the tab made a blank so no line of its own can start; each line ended by
// `eol`. A field whose name is longer than kMaxFieldNameBytes is no header a reader takes: it is
// left out, with a line in the application log and in `logger` (the log of the run that
// converts), and the answer is false.
bool AppendStoredField(std::vector<std::string> lines, const char* eol, std::string& out,
                       const std::shared_ptr<DraveneCommon::ILogger>& logger = nullptr);

}  // namespace DraveneMIMEEngineCommon::headerfields
