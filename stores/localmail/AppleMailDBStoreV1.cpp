#include "stores/localmail/AppleMailDBStoreV1.h"

#include <filesystem>
#include <system_error>

#include "assets/mime/LocalFileSeam.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/StoreType.h"
#include "stores/localmail/AppleAssetFolder.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsCancelRequested(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    return cancel && cancel->IsCancelled();
}

// The listing of a walked directory; a directory that cannot be listed fails the walk.
std::vector<LocalMailFiles::DirectoryEntry> ListOrThrow(const std::u16string& directory)
{
    std::vector<LocalMailFiles::DirectoryEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(LocalFiles::HostPath(directory), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(LocalMailFiles::MakeEntry(directory, *it));
    if (error)
        throw std::filesystem::filesystem_error("Apple Mail mailbox walk", error);
    return entries;
}

}  // namespace

AppleMailDBStoreV1::AppleMailDBStoreV1(const std::u16string& storePath, const std::u16string& displayName,
                                       const std::u16string& databasePath)
    : AppleMailDBStoreV1(storePath, displayName, StoreTypeAppleMailFolders, databasePath)
{
}

AppleMailDBStoreV1::AppleMailDBStoreV1(const std::u16string& storePath, const std::u16string& displayName,
                                       int storeType, const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName.empty() ? u"Apple Mail Database" : displayName, storeType, databasePath)
{
}

bool AppleMailDBStoreV1::SupportsContentType(int folderType)
{
    return folderType == FolderTypeMail;
}

int AppleMailDBStoreV1::OpenStore(const FolderIdSet& folderIds,
                                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt,
                                  StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
    if (opened != 0)
        return opened;
    if (progress)
        progress->SetStatusText(storePath);
    const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
    if (prepared != 0)
        return prepared;
    if (IsCancelRequested(cancel)) {
        SetRootFolder(nullptr);
        return 1;
    }
    isOpen = true;
    PostStoreOpenNotification();
    return 0;
}

int AppleMailDBStoreV1::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                       std::shared_ptr<DraveneCommon::ILogger>)
{
    auto root = std::make_shared<AppleAssetFolder>(storePath, u"", shared_from_this(), std::weak_ptr<AssetFolderBase>());
    int result = 2;
    // A directory that cannot be listed fails the open with 2 instead of escaping it.
    try {
        result = ScanMailboxesV1(storePath, root, progress, cancel);
        if (result == 0)
            AddChosenFolderMailbox(root);
    } catch (...) {
        result = 2;
    }
    SetRootFolder(root);
    return result;
}

void AppleMailDBStoreV1::AddChosenFolderMailbox(const std::shared_ptr<AppleAssetFolder>& root)
{
    std::vector<std::u16string> directories;
    const std::u16string messages = AppleMailStoreHelper::ResolveName(storePath, u"Messages");
    // A "Messages" directory the walk took for a mailbox of its own is not read twice.
    if (LocalMailFiles::IsDirectory(messages) && !root->GetSubFolderByName(u"Messages"))
        directories.push_back(messages);
    for (const auto& entry : ListOrThrow(storePath)) {
        if (root->IsMessageEntry(entry)) {
            directories.push_back(storePath);
            break;
        }
    }
    if (directories.empty())
        return;
    const std::u16string name = LocalMailFiles::Stem(LocalMailFiles::FileName(storePath));
    auto mailbox = std::make_shared<AppleMailAssetFolderV1>(name.empty() ? u"Messages" : name, storePath,
                                                            shared_from_this(), root);
    mailbox->SetMessageDirectories(std::move(directories));
    root->AddSubFolder(mailbox);
    mailbox->RefreshProperties();
}

int AppleMailDBStoreV1::ScanMailboxesV1(const std::u16string& directory,
                                        const std::shared_ptr<AppleAssetFolder>& parent,
                                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth)
{
    if (progress)
        progress->SetDetailText(directory);
    if (depth > AppleMailStoreHelper::kMaxWalkDepth)
        return 0;
    auto self = shared_from_this();
    for (const auto& entry : ListOrThrow(directory)) {
        if (IsCancelRequested(cancel))
            return 1;
        // A linked directory is not entered: a link back up the tree would never end.
        if (!entry.isDirectory || entry.isLink)
            continue;
        const std::u16string& name = entry.name;
        const size_t dot = name.rfind(u'.');
        const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
        bool mailbox = AppleMailStoreHelper::SameName(extension, u".mbox") ||
                       AppleMailStoreHelper::SameName(extension, u".imapmbox") ||
                       AppleMailStoreHelper::SameName(extension, u".rssmbox");
        if (mailbox && LocalMailFiles::IsDirectory(AppleMailStoreHelper::ResolveName(entry.path, u"Messages")) &&
            LocalMailFiles::IsDirectory(AppleMailStoreHelper::ResolveName(entry.path, u"Messages" + extension)))
            mailbox = false;
        if (mailbox) {
            auto folder = std::make_shared<AppleMailAssetFolderV1>(LocalMailFiles::Stem(name), entry.path, self, parent);
            parent->AddSubFolder(folder);
            folder->RefreshProperties();
            const int walked = ScanMailboxesV1(entry.path, folder, progress, cancel, depth + 1);
            if (walked != 0)
                return walked;
            continue;
        }
        if (LocalMailFiles::Exists(AppleMailStoreHelper::ResolveName(entry.path, u"mbox")))
            continue;
        auto container = std::make_shared<AppleAssetFolder>(u"", entry.path, self, parent);
        const int walked = ScanMailboxesV1(entry.path, container, progress, cancel, depth + 1);
        if (walked != 0)
            return walked;
        if (container->GetSubFolderCount() > 0)
            parent->AddSubFolder(container);
    }
    return 0;
}

AppleMailDBStoreV2::AppleMailDBStoreV2(const std::u16string& storePath, const std::u16string& displayName,
                                       const std::u16string& databasePath)
    : AppleMailDBStoreV1(storePath, displayName, StoreTypeAppleMailFolders2, databasePath)
{
}

int AppleMailDBStoreV2::OpenStore(const FolderIdSet& folderIds,
                                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt,
                                  StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
    if (opened != 0)
        return opened;
    if (progress)
        progress->SetStatusText(storePath);
    const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
    if (prepared != 0) {
        SetRootFolder(nullptr);
        return prepared;
    }
    isOpen = true;
    PostStoreOpenNotification();
    return 0;
}

int AppleMailDBStoreV2::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                       std::shared_ptr<DraveneCommon::ILogger>)
{
    auto root = std::make_shared<AppleAssetFolder>(storePath, u"", shared_from_this(), std::weak_ptr<AssetFolderBase>());
    int result = 0;
    try {
        ScanMailboxesV2(storePath, root, false, progress, cancel);
        result = IsCancelRequested(cancel) ? 1 : 0;
    } catch (...) {
        result = 2;
    }
    SetRootFolder(root);
    return result;
}

int AppleMailDBStoreV2::ScanMailboxesV2(const std::u16string& directory,
                                        const std::shared_ptr<AppleAssetFolder>& parent, bool inside,
                                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth)
{
    if (progress)
        progress->SetDetailText(directory);
    if (depth > AppleMailStoreHelper::kMaxWalkDepth)
        return 0;
    auto self = shared_from_this();
    for (const auto& entry : ListOrThrow(directory)) {
        if (IsCancelRequested(cancel))
            break;
        if (!entry.isDirectory || entry.isLink || entry.name.rfind(u".", 0) == 0)
            continue;
        if (progress)
            progress->SetDetailText(entry.path);
        if (LocalMailFiles::HasExtension(entry.name, u".mbox")) {
            auto folder =
                std::make_shared<AppleMailAssetFolderV2>(LocalMailFiles::Stem(entry.name), entry.path, self, parent);
            folder->RefreshProperties();
            parent->AddSubFolder(folder);
            ScanMailboxesV2(entry.path, folder, true, progress, cancel, depth + 1);
            continue;
        }
        if (inside)
            continue;
        auto container = std::make_shared<AppleAssetFolder>(u"", entry.path, self, parent);
        ScanMailboxesV2(entry.path, container, false, progress, cancel, depth + 1);
        if (container->GetSubFolderCount() > 0)
            parent->AddSubFolder(container);
    }
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
