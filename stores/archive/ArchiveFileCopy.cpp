// Copying one archive file to another place without ever leaving a mix of old and new bytes.
#include "stores/archive/ArchiveFileCopy.h"

#include "assets/StorageLocation.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "streams/CopyStreamData.h"
#include "streams/LockedData.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

// Copies the whole stream and reports progress for one side at most: the source when it is a cloud
// stream, else a cloud target, else none. `cancel` and the presenters may be null.
bool CopyArchiveBytes(const std::shared_ptr<DVDataStreamIn>& source, const std::shared_ptr<DVDataStreamOut>& target,
                      const DVPath& targetPath, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                      const ArchiveCopyProgress& bytes)
{
    auto cloudSource = std::dynamic_pointer_cast<DVCloudData>(source);
    auto cloudTarget = std::dynamic_pointer_cast<DVCloudData>(target);
    const std::shared_ptr<DVCloudData> watched = cloudSource ? cloudSource : cloudTarget;
    const std::shared_ptr<DraveneCommon::IProgressPresenter> shown =
        cloudSource ? bytes.read : (cloudTarget ? bytes.write : nullptr);
    // The cloud stream gets its own way to see a cancel, besides the check after each chunk below.
    // The callback holds its own reference to `cancel`, so it stays valid however long the stream
    // keeps it.
    if (watched && cancel)
        watched->SetProgressCallback(
            [cancel](int64_t, int64_t, int64_t, int64_t) { return cancel->IsCancelled() ? 1 : 0; });
    auto from = LockDataStream(source);
    if (shown) {
        shown->SetTotal(static_cast<int64_t>(from->GetSize_UnLocked()));
        shown->SetStatusText((cloudSource ? u"Reading: " : u"Writing: ") +
                             StorageLocationDisplayName(cloudSource ? bytes.sourcePath : targetPath));
        shown->BeginProgress();
    }
    // Returning true from the callback asks the copy to stop; without a `cancel` it runs to the
    // end.
    return CopyStreamData(from, LockDataStream(target), [&](uint64_t chunk) {
        if (shown)
            shown->AddProgress(static_cast<int64_t>(chunk));
        return cancel && cancel->IsCancelled();
    });
}

// The source is opened before anything is written, so a source that cannot be opened leaves both
// `to` and `written` untouched.
bool CopyArchiveFileReplacing(const DVPath& from, const DVPath& to, const DVPath& written,
                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                              const ArchiveCopyProgress& bytes)
{
    std::shared_ptr<DVDataStreamIn> source;
    if (RetryWhileStorageAsks([&] { return GetArchiveFileSteps()->OpenStream(from, source, 0); }) !=
            DVFileSystem::Success ||
        !source)
        return false;
    // `bytes` is const and shared with the caller, so the source path for the status text goes
    // into a copy.
    ArchiveCopyProgress named = bytes;
    named.sourcePath = from;
    return CopyArchiveStreamReplacing(std::move(source), to, written, cancel, named);
}

// The bytes go into `written` first and take the place of `to` only when complete, so `to` keeps
// its old content while the copy runs. `written` must be a path of its own, since whatever lies
// there is deleted.
bool CopyArchiveStreamReplacing(std::shared_ptr<DVDataStreamIn> source, const DVPath& to, const DVPath& written,
                                const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                const ArchiveCopyProgress& bytes)
{
    auto steps = GetArchiveFileSteps();
    std::shared_ptr<DVDataStreamIn> target;
    // Clears what an earlier, interrupted copy may have left; the result is ignored because
    // usually there is no such file.
    DVFileSystem::Remove(written);
    if (RetryWhileStorageAsks([&] { return steps->OpenStream(written, target, 1); }) != DVFileSystem::Success || !target)
        return false;
    auto out = std::dynamic_pointer_cast<DVDataStreamOut>(target);
    bool copied = out && CopyArchiveBytes(source, out, to, cancel, bytes);
    // The streams are released before the rename, as some systems refuse to rename a file that is
    // still open. `out` and `target` share one stream, so both references have to go.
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
    // A cancelled or failed copy ends here too, and its incomplete file is deleted.
    if (!copied)
        DVFileSystem::Remove(written);
    return copied;
}

}  // namespace ArchivedStorage
