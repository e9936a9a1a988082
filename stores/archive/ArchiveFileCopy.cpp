// Copying one archive file to another place without ever leaving a mix of old and new bytes.
#include "stores/archive/ArchiveFileCopy.h"

#include "stores/archive/ArchiveFileSteps.h"
#include "streams/CopyStreamData.h"
#include "streams/LockedData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

bool CopyArchiveFileReplacing(const DVPath& from, const DVPath& to, const DVPath& written,
                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    std::shared_ptr<DVDataStreamIn> source;
    if (RetryWhileStorageAsks([&] { return GetArchiveFileSteps()->OpenStream(from, source, 0); }) !=
            DVFileSystem::Success ||
        !source)
        return false;
    return CopyArchiveStreamReplacing(std::move(source), to, written, cancel);
}

bool CopyArchiveStreamReplacing(std::shared_ptr<DVDataStreamIn> source, const DVPath& to, const DVPath& written,
                                const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    auto steps = GetArchiveFileSteps();
    std::shared_ptr<DVDataStreamIn> target;
    DVFileSystem::Remove(written);
    if (RetryWhileStorageAsks([&] { return steps->OpenStream(written, target, 1); }) != DVFileSystem::Success || !target)
        return false;
    auto out = std::dynamic_pointer_cast<DVDataStreamOut>(target);
    bool copied = out && CopyStreamData(LockDataStream(source), LockDataStream(out),
                                        [&](uint64_t) { return cancel && cancel->IsCancelled(); });
    source.reset();
    out.reset();
    target.reset();
    if (copied) {
        int placed = DVFileSystem::RenameReplacing(written, to);
        if (placed == DVFileSystem::NotSupported) {
            DVFileSystem::Remove(to);
            placed = steps->Rename(written, to);
        }
        copied = placed == DVFileSystem::Success;
    }
    if (!copied)
        DVFileSystem::Remove(written);
    return copied;
}

}  // namespace ArchivedStorage
