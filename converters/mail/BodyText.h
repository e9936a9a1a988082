// The text of a body part as the message converters write it, with a word in the logs when the
// part names a charset that could not be used.
#pragma once

#include <memory>
#include <string>

#include "assets/mime/GMimeForward.h"

namespace DraveneCommon {
class ILogger;
}

namespace DraveneMIMEEngineCommon {

// The part's text as UTF-8 (bare line feeds made CR LF with `crlf`). When the part names a
// charset no converter knows, the text is read as well as it can be and the program's log and
// `logger` (the run's, may be null) say which charset it named and what it was read as; `which`
// names the body ("text", "HTML").
std::string ReadBodyText(GMimePart* part, bool crlf, const char* which,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger);

}  // namespace DraveneMIMEEngineCommon
