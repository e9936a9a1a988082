// The one decision of the mail file readers (EML files, Apple Mail message files) on whether a
// file holds a message, and what becomes of one that holds none: every target of a conversion,
// and a backup, then count and name that file alike.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetIterator.h"
#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// The bytes read as one message hold one: the parser built a message with at least one header
// field (content fields such as "Content-Type:" alone count). An empty file, blank lines or bytes
// with no header line hold none; a header cut off in its line ("Subject: …" with no line end)
// still makes a message.
bool HoldsMessage(const std::shared_ptr<GMimeMessage>& message);

// The result for a file that holds no message: skipped, and named here, once, by its path.
std::shared_ptr<IAssetQueryResult> SkipFileWithoutMessage(const LoggerPtr& logger, const std::u16string& path);

}  // namespace DraveneMIMEEngineCommon
