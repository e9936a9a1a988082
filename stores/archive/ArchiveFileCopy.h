// Copying one archive file to another place without ever leaving a mix of old and new bytes.
#pragma once

#include <memory>

#include "core/threads/ICancelable.h"
#include "streams/DataStream.h"
#include "streams/fs/DVPath.h"

namespace ArchivedStorage {

// Copies `from` into the new file `written` and puts it in the place of `to`: a longer file that
// was there is replaced as a whole, never overwritten in part. Asks `cancel` after each chunk.
// False, with `written` removed and `to` as it was, when the copy or the placing failed.
bool CopyArchiveFileReplacing(const DVFileSystem::DVPath& from, const DVFileSystem::DVPath& to,
                              const DVFileSystem::DVPath& written,
                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel);

// The same from a stream in hand (the caller's copy of an archive that a writer keeps open).
bool CopyArchiveStreamReplacing(std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> source,
                                const DVFileSystem::DVPath& to, const DVFileSystem::DVPath& written,
                                const std::shared_ptr<DraveneCommon::ICancelable>& cancel);

}  // namespace ArchivedStorage
