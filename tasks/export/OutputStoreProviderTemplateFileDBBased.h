// The provider of exports into size-limited file databases (PST files): makes the files when
// needed, starts a further part file once the current one is full, and maps source folders into
// the file's folder tree. A file is written under its name with " (incomplete)" added and takes
// its own name when the export closes it: a file that an export killed part way left behind says
// so, and is never taken for a whole export. `Store` is constructed as Store(path, display name, nullptr, split size,
// work database) and answers IsFileSizeLimitReached(); `Folder` is its folder class.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/files/UniqueFilePath.h"
#include "core/log/Logger.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathText.h"
#include "tasks/export/IOutputStoreProvider.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"

namespace DraveneMIMEEngineCommon {

// Derived folder ids are URL-encoded full names, which begin with "%5C"; this never does.
inline constexpr const char* kMappedFolderIdPrefix = "export:";

template <typename Store, typename Folder>
class OutputStoreProviderTemplateFileDBBased : public IOutputStoreProvider {
public:
    // splitSize 0: the files are never split. `extension` comes without its dot.
    OutputStoreProviderTemplateFileDBBased(std::u16string outputFolder, std::vector<int> defaultFolderTypes,
                                           int64_t splitSize, std::u16string baseName, std::u16string extension,
                                           bool storeSubFolders, bool filePerStore, StoreKey serviceA = {},
                                           std::shared_ptr<RSAEncryption> serviceB = {})
        : outputFolder_(std::move(outputFolder)),
          defaultFolderTypes_(std::move(defaultFolderTypes)),
          splitSize_(splitSize),
          baseName_(std::move(baseName)),
          extension_(std::move(extension)),
          storeSubFolders_(storeSubFolders),
          filePerStore_(filePerStore),
          serviceA_(std::move(serviceA)),
          serviceB_(std::move(serviceB))
    {
    }

    DraveneCommon::OperationResultCode MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                       std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                       CancelPtr cancel, LoggerPtr logger,
                                                       std::shared_ptr<IAssetFolderMutable>& outputFolder) override
    {
        return MapFolderForKind(sourceFolder, asset ? asset->GetAssetType() : 0, useDefaultFolder, std::move(cancel),
                                std::move(logger), outputFolder);
    }

    // A folder without items is made in the file as well (with the file itself when it is the
    // first thing the export writes), where a folder of its kind's items would go.
    DraveneCommon::OperationResultCode MapEmptyFolder(std::shared_ptr<IAssetFolder> sourceFolder, CancelPtr cancel,
                                                      LoggerPtr logger) override
    {
        if (!sourceFolder)
            return DraveneCommon::OperationSuccess;
        std::shared_ptr<IAssetFolderMutable> made;
        return MapFolderForKind(sourceFolder, AssetStoreBase::FolderTypeToAssetType(sourceFolder->GetFolderType()),
                                false, std::move(cancel), std::move(logger), made);
    }

    std::vector<std::shared_ptr<IAssetStore>> GetOutputStores() override { return {all_.begin(), all_.end()}; }

    std::u16string GetFinalStorePath(const std::shared_ptr<IAssetStore>& store) override
    {
        for (const auto& name : finalNames_)
            if (std::static_pointer_cast<IAssetStore>(name.store) == store)
                return name.path;
        return IOutputStoreProvider::GetFinalStorePath(store);
    }

    int CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                          std::shared_ptr<DraveneCommon::ICancelable> cancel) override
    {
        baseFolders_.clear();
        subFolderNames_.clear();
        int result = 0;
        for (const auto& store : all_) {
            store->CloseStore(progress, cancel);
            if (!GiveFinalName(store))
                result = DraveneCommon::OperationFailed;
        }
        all_.clear();
        active_.clear();
        finalNames_.clear();
        return result;
    }

private:
    DraveneCommon::OperationResultCode MapFolderForKind(const std::shared_ptr<IAssetFolder>& sourceFolder, int kind,
                                                        bool useDefaultFolder, CancelPtr cancel, LoggerPtr logger,
                                                        std::shared_ptr<IAssetFolderMutable>& outputFolder)
    {
        using DraveneCommon::OperationResultCode;
        outputFolder.reset();
        const std::shared_ptr<IAssetStore> key = sourceFolder->GetStore();
        bool found = baseFolders_.find(key) != baseFolders_.end();
        const bool needsNewFile = !found && (filePerStore_ || baseFolders_.empty());
        std::u16string name = filePerStore_ && key ? key->GetStoreName() : baseName_;
        if (const auto dot = name.find(u'.'); dot != std::u16string::npos)
            name.erase(dot);

        std::shared_ptr<Store> current;
        if (needsNewFile) {
            std::u16string folder = outputFolder_;
            if (filePerStore_)
                folder = Utilities::MakeUniqueFilePath(outputFolder_, name, u"");
            DVFileSystem::CreateFolderTree(LocalPath(folder));
            const int opened = OpenNewFile(folder, name, cancel, logger, current);
            if (opened != 0)
                return static_cast<OperationResultCode>(opened);
        } else {
            const auto& base = found ? baseFolders_[key] : baseFolders_.begin()->second;
            current = std::dynamic_pointer_cast<Store>(base->GetStore());
            if (!current)
                return DraveneCommon::OperationFailed;
            if (current->IsFileSizeLimitReached()) {
                for (auto entry = baseFolders_.begin(); entry != baseFolders_.end();) {
                    if (entry->second->GetStore() == std::static_pointer_cast<IAssetStore>(current))
                        entry = baseFolders_.erase(entry);
                    else
                        ++entry;
                }
                active_.erase(std::remove(active_.begin(), active_.end(), current), active_.end());
                const std::u16string folder = DVFileSystem::PathText::Parent(current->GetStorePath());
                std::shared_ptr<Store> next;
                // A part that cannot be opened fails the mapping; nothing is written into it.
                const int opened = OpenNewFile(folder, name, cancel, logger, next);
                if (opened != 0)
                    return static_cast<OperationResultCode>(opened);
                current = next;
                found = false;
            }
        }

        std::shared_ptr<Folder> base;
        if (found) {
            base = baseFolders_[key];
        } else {
            std::shared_ptr<IAssetFolderMutable> defaultFolder;
            current->GetDefaultFolderMutable(AssetTypeEmail, true, cancel, logger, defaultFolder);
            if (!defaultFolder)
                return DraveneCommon::OperationFailed;
            if (storeSubFolders_) {
                auto& subName = subFolderNames_[key];
                if (subName.empty())
                    subName = defaultFolder->MakeUniqueSubFolderName(key ? key->GetStoreName() : u"", cancel, logger);
                std::shared_ptr<IAssetFolderMutable> created;
                const int result =
                    defaultFolder->CreateAssetFolder(subName, 7, sourceFolder->GetFolderId(), cancel, logger, created);
                if (result != 0)
                    return static_cast<OperationResultCode>(result);
                defaultFolder = created;
            }
            base = std::dynamic_pointer_cast<Folder>(defaultFolder);
            if (!base)
                return DraveneCommon::OperationFailed;
            baseFolders_[key] = base;
        }

        const bool toDefault = useDefaultFolder ||
                               std::find(defaultFolderTypes_.begin(), defaultFolderTypes_.end(), kind) !=
                                   defaultFolderTypes_.end();
        if (!toDefault) {
            std::shared_ptr<IAssetFolderMutable> start = base;
            // The target's own folders take ids derived from their names, as the source's folders
            // may: a source "\Inbox" has the id of the target's default Inbox, under which it is
            // placed. The prefix keeps the ids of mapped folders apart from those, so the mapping
            // never refuses a folder over an id the target gave itself.
            return static_cast<OperationResultCode>(base->GetStoreMutable()->MapAssetFolderRelative(
                sourceFolder, start, true, kMappedFolderIdPrefix, cancel, logger, outputFolder));
        }
        return static_cast<OperationResultCode>(current->GetDefaultFolderMutable(kind, true, cancel, logger, outputFolder));
    }

    static DVFileSystem::DVPath LocalPath(const std::u16string& path)
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path);
    }

    // The file of the first name in the folder that is free and that no file of this export is to
    // take, written under that name with " (incomplete)" added (itself the first such name that is
    // free: a killed run's file stays as it is). The store is named by its own name.
    int OpenNewFile(const std::u16string& folder, const std::u16string& name, CancelPtr cancel, LoggerPtr logger,
                    std::shared_ptr<Store>& store)
    {
        std::u16string path = Utilities::MakeUniqueFilePath(folder, name, extension_);
        for (uint64_t n = 1; IsReserved(path); ++n)
            path = Utilities::MakeUniqueFilePath(folder, name + u" (" + Number(n) + u")", extension_);
        const std::u16string stem = StemOf(path);
        const std::u16string writing = Utilities::MakeUniqueFilePath(folder, stem + kIncompleteMark, extension_);
        auto made = std::make_shared<Store>(writing, LastPathElement(path), nullptr, splitSize_, u":memory:");
        const int opened = made->OpenStore({}, nullptr, cancel, logger, true, false, serviceA_, serviceB_);
        if (opened != 0)
            return opened;
        active_.push_back(made);
        all_.push_back(made);
        finalNames_.push_back({made, folder, stem, path, logger});
        store = made;
        return 0;
    }

    bool IsReserved(const std::u16string& path) const
    {
        return std::any_of(finalNames_.begin(), finalNames_.end(), [&](const FinalName& name) { return name.path == path; });
    }

    static std::u16string Number(uint64_t n)
    {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    }

    std::u16string StemOf(const std::u16string& path) const
    {
        std::u16string stem = LastPathElement(path);
        if (!extension_.empty() && stem.size() > extension_.size() + 1)
            stem.erase(stem.size() - extension_.size() - 1);
        return stem;
    }

    // The closed file takes its own name, or when another file took that since, the first free one
    // of its stem. False, with a line in the log, when the rename fails; the file then keeps the
    // name that says it is incomplete.
    bool GiveFinalName(const std::shared_ptr<Store>& store)
    {
        const auto entry = std::find_if(finalNames_.begin(), finalNames_.end(),
                                        [&](const FinalName& name) { return name.store == store; });
        if (entry == finalNames_.end())
            return true;
        // One traits object for both paths, as a rename asks.
        const auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
        const std::u16string from = store->GetStorePath();
        const DVFileSystem::DVPath source(traits, from);
        if (DVFileSystem::Rename(source, DVFileSystem::DVPath(traits, entry->path)) == DVFileSystem::Success)
            return true;
        const std::u16string to = Utilities::MakeUniqueFilePath(entry->folder, entry->stem, extension_);
        if (DVFileSystem::Rename(source, DVFileSystem::DVPath(traits, to)) == DVFileSystem::Success) {
            // The report named the file by the name it was to take: it says which one it took.
            if (entry->logger)
                entry->logger->Log(u"[Info] The export file " + entry->path + u" was taken meanwhile; the file is "
                                   u"saved as: " + to,
                                   true, true);
            return true;
        }
        if (entry->logger)
            entry->logger->Log(u"[Error] The export file could not be given its name and keeps the one that marks it "
                               u"incomplete: " + from,
                               true, true);
        return false;
    }

    static constexpr const char16_t* kIncompleteMark = u" (incomplete)";

    struct FinalName {
        std::shared_ptr<Store> store;
        std::u16string folder;
        std::u16string stem;
        std::u16string path;
        LoggerPtr logger;
    };

    std::u16string outputFolder_;
    std::vector<int> defaultFolderTypes_;
    SourceStoreMap<std::shared_ptr<Folder>> baseFolders_;
    SourceStoreMap<std::u16string> subFolderNames_;
    int64_t splitSize_;
    std::u16string baseName_;
    std::u16string extension_;
    bool storeSubFolders_;
    bool filePerStore_;
    std::vector<std::shared_ptr<Store>> active_;
    std::vector<std::shared_ptr<Store>> all_;
    std::vector<FinalName> finalNames_;
    StoreKey serviceA_;
    std::shared_ptr<RSAEncryption> serviceB_;
};

}  // namespace DraveneMIMEEngineCommon
