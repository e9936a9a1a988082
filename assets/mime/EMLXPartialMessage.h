// Completing a partially downloaded Apple Mail message from the part files beside it and the
// attachment folders Apple Mail keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// Gives every object of the tree that carries "X-Apple-Content-Length" its content: from
// "<base>.<part number>.emlxpart" in the messages folder (transfer-encoded as the part says), or
// decoded from "<messages folder>\..\Attachments\<base>\<part number>" (a single file, or a
// re-zipped folder for Apple Mail's auto-archived zips). The header is removed either way. True
// when some object stayed without content. `partPath` holds the 0-based child indexes of
// `object` (empty at the top) and is restored on return.
bool BuildMessageFromEMLX(GMimeObject* object, std::vector<int32_t>& partPath, std::u16string baseName,
                          std::u16string messagesFolder);

// The same; `missing` receives, for each object that stayed without content, what names it to a
// reader: "\"<file name>\" (<type>, part <number>)", the name left out when the part has none.
// Each is also named in the program's log.
bool BuildMessageFromEMLX(GMimeObject* object, std::vector<int32_t>& partPath, std::u16string baseName,
                          std::u16string messagesFolder, std::vector<std::string>& missing);

}  // namespace DraveneMIMEEngineCommon
