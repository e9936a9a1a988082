/*
 * Walks one folder by handing the work to a context chosen by the path's scheme. Construction
 * already reads the first entry, and each Increment moves the context and caches the new entry in
 * current_. An entry with null traits means the listing is exhausted; the context and root are
 * then dropped, which makes the iterator equal to a default-constructed one.
 */
#include "streams/fs/DirectoryIterator.h"

#include "core/log/GlobalLog.h"
#include "streams/fs/DirectoryIteratorContexts.h"

namespace DVFileSystem {

using DraveneCommon::LogError;

DVDirectoryIterator::DVDirectoryIterator(const DVPath& folder) : root_(folder)
{
    InitializeContext();
}

DVDirectoryIterator::~DVDirectoryIterator()
{
    Reset();
}

void DVDirectoryIterator::InitializeContext()
{
    auto traits = root_.traits;
    if (traits) {
        switch (traits->scheme) {
        case File:
            // Traits whose class does not match their scheme leave context_ null and end in the
            // error branch at the bottom.
            if (auto file = std::dynamic_pointer_cast<DVPathTraitsFile>(traits))
                context_ = std::make_shared<DVDirectoryIteratorContextFile>(file, root_.path);
            break;
        case FTP:
            if (auto ftp = std::dynamic_pointer_cast<DVPathTraitsFTP>(traits))
                context_ = std::make_shared<DVDirectoryIteratorContextFTP>(ftp, root_.path);
            break;
        case Cloud: {
            auto cloud = std::dynamic_pointer_cast<DVPathTraitsCloud>(traits);
            // The cloud context uses the drive without a test of its own, so a null drive has to
            // be stopped here.
            if (!cloud || !cloud->drive) {
                DV_LOG(LogError, "%s ERROR: DVDirectoryIterator::InitializeContext - Cloud Drive is not initialized\n");
                break;
            }
            DVCloudError code = CloudCallSuccess;
            auto entity = cloud->drive->GetEntityByPath(root_.path, &code);
            if (code == CloudCallSuccess && entity) {
                if (auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(entity))
                    context_ = std::make_shared<DVDirectoryIteratorContextCloud>(cloud, folder);
                else
                    DV_LOG(LogError, "%s ERROR: DVDirectoryIterator::InitializeContext - Not a directory\n");
            } else {
                DV_LOG(LogError, "%s ERROR: DVDirectoryIterator::InitializeContext - Entity not found at path\n");
            }
            break;
        }
        default:
            DV_LOG(LogError, "%s ERROR: DVDirectoryIterator::InitializeContext - Invalid path scheme\n");
            break;
        }
    }
    if (context_) {
        current_ = context_->Current();
        // An empty folder ends here, so the iterator equals the end before any Increment.
        if (!current_.path.traits)
            Reset();
        return;
    }
    DV_LOG(LogError, "%s ERROR: DVDirectoryIterator::InitializeContext - Context not initalized\n");
    // current_ is still empty, so clearing the root makes a loop over this iterator run zero
    // times.
    root_ = DVPath();
}

void DVDirectoryIterator::Increment()
{
    if (!context_)
        return;
    // An exception from here leaves current_ on the previous entry.
    context_->Advance();
    current_ = context_->Current();
    if (!current_.path.traits)
        Reset();
}

bool DVDirectoryIterator::Equal(const DVDirectoryIterator& other) const
{
    // The entry's path alone decides the position; isFolder is not compared.
    return root_ == other.root_ && current_.path == other.current_.path;
}

void DVDirectoryIterator::Reset()
{
    if (!context_)
        return;
    // Callers that end the walk have already stored an empty entry in current_, so only the root
    // is left to clear. Copies of the iterator keep the listing alive through their own pointers.
    context_.reset();
    root_ = DVPath();
}

}  // namespace DVFileSystem
