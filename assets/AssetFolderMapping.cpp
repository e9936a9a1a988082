// Finding, in this store, the folder that stands for a folder of another store, creating what is
// missing: how a backup run finds its target folder for each source folder.
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

void LogTo(const std::shared_ptr<ILogger>& logger, const char* text)
{
    if (logger)
        logger->Log(DraveneStringUtilities::UTF8ToWide(text), true, true);
}

// The source folder and its ancestors below the source root, outermost first.
std::vector<std::shared_ptr<IAssetFolder>> ChainOf(const std::shared_ptr<IAssetFolder>& source)
{
    std::vector<std::shared_ptr<IAssetFolder>> chain;
    for (auto folder = source; folder && folder->GetFolderType() != FolderTypeRoot; folder = folder->GetParentFolder())
        chain.insert(chain.begin(), folder);
    return chain;
}

}  // namespace

int AssetStoreBase::MapAssetFolderRelative(std::shared_ptr<IAssetFolder> source,
                                           std::shared_ptr<IAssetFolderMutable>& startFolder, bool create,
                                           const std::string& idPrefix, std::shared_ptr<ICancelable> cancel,
                                           std::shared_ptr<ILogger> logger,
                                           std::shared_ptr<IAssetFolderMutable>& target)
{
    if (!source)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    if (!startFolder)
        startFolder = rootFolder;
    if (!startFolder)
        return OperationFailed;

    std::shared_ptr<IAssetFolderMutable> current = startFolder;
    for (const auto& chainFolder : ChainOf(source)) {
        const std::string targetId = idPrefix.empty() ? chainFolder->GetFolderId() : idPrefix + chainFolder->GetFolderId();
        const std::u16string targetName = chainFolder->GetName();
        auto found = MatchesFoldersById() ? current->FindSubFolderMutableById(targetId)
                                          : current->FindSubFolderMutableByName(targetName);
        if (found) {
            current = std::move(found);
            continue;
        }
        if (!create) {
            startFolder.reset();
            return OperationFailed;
        }
        if (auto existing = GetFolderById(targetId)) {
            DV_LOG(LogError,
                   "%s ERROR: AssetStoreBase::MapAssetFolderRelative - Folder-mapping failed because folder-UID [%s] "
                   "is already present at path %s, and can't be created at %s\n",
                   targetId.c_str(), DraveneStringUtilities::WideToUTF8(existing->GetFullName()).c_str(),
                   DraveneStringUtilities::WideToUTF8(chainFolder->GetFullName()).c_str());
            LogTo(logger, "[Error] Folder-mapping failed because folder-UID is already present in folder hierarchy.");
            return OperationFailed;
        }
        std::shared_ptr<IAssetFolderMutable> created;
        int result =
            current->CreateAssetFolder(targetName, chainFolder->GetFolderType(), targetId, cancel, logger, created);
        if (result == OperationFailed) {
            created.reset();
            result = current->CreateAssetFolder(targetName, source->GetFolderType(), targetId, cancel, logger,
                                                created);
        } else if (result != OperationSuccess) {
            startFolder.reset();
            return result;
        }
        if (result != OperationSuccess || !created) {
            LogTo(logger,
                  "[Warning] Failed to create asset folder in given hierarchy. Creating the folder in default-folder "
                  "instead.");
            std::shared_ptr<IAssetFolderMutable> defaultFolder;
            const int found = GetDefaultFolderMutable(FolderTypeToAssetType(chainFolder->GetFolderType()), true,
                                                      cancel, logger, defaultFolder);
            if (found != OperationSuccess || !defaultFolder) {
                LogTo(logger, "[Error] Failed to create folder under default folder because failed to get default-folder.");
                startFolder.reset();
                return OperationFailed;
            }
            created.reset();
            result = defaultFolder->CreateAssetFolder(targetName, chainFolder->GetFolderType(), targetId, cancel,
                                                      logger, created);
            if (result != OperationSuccess || !created) {
                LogTo(logger, "[Error] Failed to create folder inside default folder.");
                startFolder.reset();
                return result != OperationSuccess ? result : OperationFailed;
            }
        }
        current = std::move(created);
    }
    if (auto folder = std::dynamic_pointer_cast<AssetFolderBase>(current))
        folder->MappedAsTarget(logger);
    startFolder = current;
    target = current;
    return OperationSuccess;
}

}  // namespace DraveneMIMEEngineCommon
