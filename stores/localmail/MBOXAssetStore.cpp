#include "stores/localmail/MBOXAssetStore.h"

#include "assets/mime/MessageTextHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "stores/localmail/LocalMailFiles.h"
#include "stores/localmail/MBOXAssetFolder.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::u16string MBOXStoreDisplayName(const std::u16string& given, int kind)
{
    if (!given.empty())
        return given;
    return kind == 1 ? u"Apple Mail Mailbox Archive" : u"MBOX Store";
}

}  // namespace

MBOXAssetStore::MBOXAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                               const std::u16string& databasePath, int kind)
    : LocalMailStoreBase(storePath, MBOXStoreDisplayName(displayName, kind), kind, databasePath)
{
}

int MBOXAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                   std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                   std::shared_ptr<DraveneCommon::ILogger> logger)
{
    ForgetFilesPassedOver();
    auto self = shared_from_this();
    // "D:\Mail\" names the directory "Mail" as "D:\Mail" does; its own file is Mail.mbox, not ".mbox".
    std::u16string root = storePath;
    while (root.size() > 1 && root.back() == u'\\' && root[root.size() - 2] != u':')
        root.pop_back();
    const std::u16string name = LocalMailFiles::FileName(root);
    if (LocalMailFiles::IsDirectory(root)) {
        const std::u16string topPath = storeType == 1
                                           ? root
                                           : LocalMailFiles::Join(root, LocalMailFiles::Stem(name) + u".mbox");
        auto top = std::make_shared<MBOXAssetFolder>(topPath, name, storeType == 1, self,
                                                     std::weak_ptr<AssetFolderBase>(), false);
        top->RefreshProperties();
        topFile_ = storeType == 1 ? std::u16string() : topPath;
        const int scanned = ScanFolderTree(root, top, progress, cancel, logger);
        defaultFolder_.reset();
        SetRootFolder(top);
        return scanned;
    }
    auto top = std::make_shared<MBOXAssetFolder>(LocalMailFiles::Parent(root), name, false, self,
                                                 std::weak_ptr<AssetFolderBase>(), false);
    top->RefreshProperties();
    auto file = std::make_shared<MBOXAssetFolder>(root, name, false, self, top, false);
    file->RefreshProperties();
    top->AddSubFolder(file);
    defaultFolder_.reset();
    SetRootFolder(top);
    return 0;
}

int MBOXAssetStore::ScanFolderTree(const std::u16string& directory, const std::shared_ptr<MBOXAssetFolder>& parent,
                                   const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                   const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth)
{
    if (!LocalMailFiles::IsDirectory(directory))
        return 0;
    if (progress)
        progress->SetDetailText(directory);
    if (depth >= kMaxFolderDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MBOXAssetStore::ScanFolderTree - Folders too deep below: %s\n",
               DVPlatform::ToHostPath(directory).c_str());
        return 0;
    }
    auto self = shared_from_this();
    std::vector<LocalMailFiles::DirectoryEntry> directories;
    for (const auto& entry : LocalMailFiles::ListDirectory(directory)) {
        if (cancel && cancel->IsCancelled())
            return 1;
        if (!entry.name.empty() && entry.name.front() == u'.')
            continue;
        if (LocalMailFiles::HasExtension(entry.name, u".mbox")) {
            // The store directory's own file is already the top folder's.
            if (depth == 0 && !topFile_.empty() && entry.path == topFile_)
                continue;
            std::shared_ptr<MBOXAssetFolder> folder;
            if (entry.isDirectory && IsMBOXFile(LocalMailFiles::Join(entry.path, u"mbox")))
                folder = std::make_shared<MBOXAssetFolder>(entry.path, u"", true, self, parent, false);
            else if (entry.isRegularFile && IsMBOXFile(entry.path))
                folder = std::make_shared<MBOXAssetFolder>(entry.path, u"", false, self, parent, false);
            else {
                PassOverFile(entry.path,
                             entry.isDirectory ? "the mailbox folder holds no mbox file \"mbox\""
                                               : "it does not start like an mbox file",
                             logger);
                continue;
            }
            // "Work.mbox" beside "work.mbox": both are kept, the second under a name of its own.
            parent->AddUniqueSubFolder(folder, logger);
            folder->RefreshProperties();
        } else if (entry.isDirectory && !entry.isLink) {
            // A linked directory is not entered: a link back up the tree would never end.
            directories.push_back(entry);
        } else if (entry.isRegularFile) {
            PassOverFile(entry.path, "only files named *.mbox are read as mail folders", logger);
        }
    }
    for (const auto& entry : directories) {
        // The directory of a file's child folders is that file's: found by its path, since a name
        // that differs only in case ("work" beside "Work.mbox") is another folder's.
        const std::u16string filePath = entry.path + u".mbox";
        std::shared_ptr<MBOXAssetFolder> folder;
        for (const auto& child : parent->GetSubFoldersMutable()) {
            if (child->GetPath() == filePath) {
                folder = std::dynamic_pointer_cast<MBOXAssetFolder>(child);
                break;
            }
        }
        if (!folder) {
            folder = std::make_shared<MBOXAssetFolder>(filePath, u"", storeType == 1, self, parent, false);
            if (!parent->AddUniqueSubFolder(folder, logger))
                continue;
        }
        const int scanned = ScanFolderTree(entry.path, folder, progress, cancel, logger, depth + 1);
        if (scanned != 0)
            return scanned;
        if (cancel && cancel->IsCancelled())
            return 1;
    }
    return 0;
}

int MBOXAssetStore::GetDefaultFolderMutable(int assetType, bool resolve, std::shared_ptr<DraveneCommon::ICancelable>,
                                            std::shared_ptr<DraveneCommon::ILogger>,
                                            std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!defaultFolder_ && resolve) {
        auto root = std::dynamic_pointer_cast<MBOXAssetFolder>(GetRootFolderMutable());
        if (root && storeType == 1) {
            auto mails = std::dynamic_pointer_cast<MBOXAssetFolder>(root->GetSubFolderByName(u"Mails"));
            if (!mails) {
                mails = std::make_shared<MBOXAssetFolder>(LocalMailFiles::Join(storePath, u"Mails.mbox"), u"", true,
                                                          shared_from_this(), root, true);
                root->AddSubFolder(mails);
            }
            defaultFolder_ = mails;
        } else {
            defaultFolder_ = root;
        }
    }
    folder = defaultFolder_;
    return assetType == AssetTypeEmail ? 0 : 2;
}

}  // namespace DraveneMIMEEngineCommon
