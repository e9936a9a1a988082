// Copying one archive file to another place without ever leaving a mix of old and new bytes.
#pragma once

#include <memory>

#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "streams/DataStream.h"
#include "streams/fs/DVPath.h"

namespace ArchivedStorage {

// Byte progress of one copy to or from cloud storage: the read progress when the source is a
// cloud stream, else the write progress when the target is one ("Reading: " / "Writing: " and the
// archive's path, its size as total). Local copies show none. A cloud stream also asks the cancel
// object during its transfers, which stop as soon as it answers cancelled.
struct ArchiveCopyProgress {
    std::shared_ptr<DraveneCommon::IProgressPresenter> read;
    std::shared_ptr<DraveneCommon::IProgressPresenter> write;
    DVFileSystem::DVPath sourcePath;
};

// Copies `from` into the new file `written` and puts it in the place of `to`: a longer file that
// was there is replaced as a whole, never overwritten in part. Asks `cancel` after each chunk.
// False, with `written` removed and `to` as it was, when the copy or the placing failed.
bool CopyArchiveFileReplacing(const DVFileSystem::DVPath& from, const DVFileSystem::DVPath& to,
                              const DVFileSystem::DVPath& written,
                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                              const ArchiveCopyProgress& bytes = {});

// The same from a stream in hand (the caller's copy of an archive that a writer keeps open).
bool CopyArchiveStreamReplacing(std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> source,
                                const DVFileSystem::DVPath& to, const DVFileSystem::DVPath& written,
                                const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                const ArchiveCopyProgress& bytes = {});

// Copies `source` into `target` in 4096-byte chunks with the byte progress and cancel above;
// `targetPath` names the target for the write progress. False when stopped or short.
bool CopyArchiveBytes(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& source,
                      const std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut>& target,
                      const DVFileSystem::DVPath& targetPath,
                      const std::shared_ptr<DraveneCommon::ICancelable>& cancel, const ArchiveCopyProgress& bytes);

}  // namespace ArchivedStorage
