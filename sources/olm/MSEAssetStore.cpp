#include "sources/olm/MSEAssetStore.h"

#include <unistd.h>

#include <fstream>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "sources/olm/MSEBundleTemplate.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "stores/localmail/LocalMailFiles.h"
#include "streams/ContainerData.h"
#include "streams/ZStdFilters.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"

namespace DraveneMIMEEngineCommon {

namespace {

void MakeBundleFolder(const std::u16string& path)
{
    DVFileSystem::CreateFolderTree(DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path));
}

bool WriteWholeFile(const std::u16string& path, const uint8_t* bytes, size_t size)
{
    std::ofstream out(DVPlatform::ToHostPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

void LogBundleError(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::u16string& text)
{
    if (logger)
        logger->Log(text, true, true);
    DV_LOG(DraveneCommon::LogError, "%s ERROR: %s\n", DVPlatform::WideToSystemNarrow(text).c_str());
}

}  // namespace

MSEAssetStore::MSEAssetStore(const std::u16string& path, const std::u16string& name,
                             const std::u16string& databasePath)
    : AssetStoreBase(path, name.empty() ? u"Entourage Archive" : name, 2, databasePath)
{
}

MSEAssetStore::~MSEAssetStore()
{
    mailFolder.reset();
    contactsFolder.reset();
    calendarFolder.reset();
}

bool MSEAssetStore::WriteBundleFiles(const std::u16string& bundle)
{
    const std::u16string contents = CardFolderFiles::Join(bundle, u"Contents");
    MakeBundleFolder(contents);
    auto frame = std::make_shared<std::vector<uint8_t>>(kMSEBundleTemplateFrame,
                                                        kMSEBundleTemplateFrame + kMSEBundleTemplateFrameSize);
    std::vector<uint8_t> bytes(kMSEBundleTemplateSize + 1);
    size_t have = 0;
    try {
        ZStdDecompressionFilter filter(std::make_shared<DVByteVectorData>(frame), kMSEBundleTemplateSize);
        filter.Lock();
        while (have < bytes.size()) {
            const uint64_t got = filter.Read_UnLocked(bytes.data() + have, bytes.size() - have);
            if (got == 0)
                break;
            have += static_cast<size_t>(got);
        }
        filter.Unlock();
    } catch (const std::exception&) {
        return false;
    }
    if (have != kMSEBundleTemplateSize)
        return false;
    const uint8_t* at = bytes.data();
    bool written = WriteWholeFile(CardFolderFiles::Join(bundle, u"Archive.xml"), at, kMSEArchiveXmlSize);
    at += kMSEArchiveXmlSize;
    written = WriteWholeFile(CardFolderFiles::Join(contents, u"Info.plist"), at, kMSEInfoPlistSize) && written;
    at += kMSEInfoPlistSize;
    written = WriteWholeFile(CardFolderFiles::Join(contents, u"PkgInfo"), at, kMSEPkgInfoSize) && written;
    at += kMSEPkgInfoSize;
    written = WriteWholeFile(CardFolderFiles::Join(bundle, u"._Archive.xml"), at, kMSEAppleDoubleSize) && written;
    return written;
}

int MSEAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                             std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        if (isOpen)
            return 0;
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0)
            return opened;
        if (create) {
            for (const char16_t* folder : {u"Mail", u"Contacts", u"Calendar"})
                MakeBundleFolder(CardFolderFiles::Join(storePath, folder));
            // A bundle that cannot be made whole is not reported as opened.
            if (!LocalMailFiles::IsDirectory(CardFolderFiles::Join(storePath, u"Mail")) ||
                !WriteBundleFiles(storePath)) {
                LogBundleError(logger, u"[Error] Can not create the Entourage archive: " + storePath);
                return 2;
            }
        } else if (!LocalMailFiles::IsDirectory(storePath)) {
            return 2;
        }
        if (progress)
            progress->SetStatusText(storePath);
        const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
        if (prepared != 0)
            return prepared;
        if (cancel && cancel->IsCancelled())
            return 1;
        isOpen = true;
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        return 2;
    }
}

int MSEAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger)
{
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    auto root = std::make_shared<MSEMailAssetFolder>(storePath, u"", self, std::weak_ptr<AssetFolderBase>(), false);
    const std::u16string mailPath = CardFolderFiles::Join(storePath, u"Mail");
    auto mail = std::make_shared<MSEMailAssetFolder>(mailPath, u"", self, root, true);
    root->AddSubFolder(mail);
    if (LocalMailFiles::Exists(mailPath)) {
        const int scanned = ScanMailFolders(mailPath, mail, progress, cancel, logger, 0);
        if (scanned != 0)
            return scanned;
    }
    const std::u16string contactsPath = CardFolderFiles::Join(storePath, u"Contacts");
    if (LocalMailFiles::Exists(contactsPath)) {
        auto contacts = std::make_shared<MSEVCFAssetFolder>(contactsPath, self, root);
        contacts->RefreshProperties();
        root->AddSubFolder(contacts);
    }
    const std::u16string calendarPath = CardFolderFiles::Join(storePath, u"Calendar");
    if (LocalMailFiles::Exists(calendarPath)) {
        auto calendar = std::make_shared<MSEICSAssetFolder>(calendarPath, self, root);
        calendar->RefreshProperties();
        root->AddSubFolder(calendar);
    }
    mailFolder = root->FindSubFolderMutableByName(u"Mail");
    contactsFolder = root->FindSubFolderMutableByName(u"Contacts");
    calendarFolder = root->FindSubFolderMutableByName(u"Calendar");
    SetRootFolder(root);
    return 0;
}

int MSEAssetStore::ScanMailFolders(const std::u16string& directory, const std::shared_ptr<MSEMailAssetFolder>& parent,
                                   const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                   const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth)
{
    if (progress)
        progress->SetDetailText(directory);
    if (depth >= kMaxMailDepth) {
        LogBundleError(logger, u"[Error] Mail folders too deep in the Entourage archive below: " + directory);
        return 0;
    }
    if (::access(DVPlatform::ToHostPath(directory).c_str(), R_OK | X_OK) != 0) {
        LogBundleError(logger, u"[Error] Can not read the folder of the Entourage archive: " + directory);
        return 0;
    }
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    for (const auto& entry : CardFolderFiles::ListDirectory(directory)) {
        if (cancel && cancel->IsCancelled())
            return 1;
        // A linked folder may lead back up the tree: it is never entered.
        if (!entry.isDirectory || entry.isLink)
            continue;
        auto folder = std::make_shared<MSEMailAssetFolder>(entry.path, u"", self, parent, false);
        parent->AddSubFolder(folder);
        int result = folder->RefreshProperties();
        if (result != 0)
            return result;
        result = ScanMailFolders(entry.path, folder, progress, cancel, logger, depth + 1);
        if (result != 0)
            return result;
    }
    return 0;
}

int MSEAssetStore::GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable>,
                                           std::shared_ptr<DraveneCommon::ILogger>,
                                           std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    auto root = std::dynamic_pointer_cast<AssetFolderBase>(rootFolder);
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    if (create && root) {
        if (assetType == 3 && !contactsFolder) {
            const std::u16string path = CardFolderFiles::Join(storePath, u"Contacts");
            MakeBundleFolder(path);
            root->AddSubFolder(std::make_shared<MSEVCFAssetFolder>(path, self, root));
            contactsFolder = root->FindSubFolderMutableByName(u"Contacts");
        } else if (assetType == 4 && !calendarFolder) {
            const std::u16string path = CardFolderFiles::Join(storePath, u"Calendar");
            MakeBundleFolder(path);
            root->AddSubFolder(std::make_shared<MSEICSAssetFolder>(path, self, root));
            calendarFolder = root->FindSubFolderMutableByName(u"Calendar");
        } else if (assetType != 3 && assetType != 4 && !mailFolder) {
            const std::u16string path = CardFolderFiles::Join(storePath, u"Mail");
            MakeBundleFolder(path);
            root->AddSubFolder(std::make_shared<MSEMailAssetFolder>(path, u"", self, root, true));
            mailFolder = root->FindSubFolderMutableByName(u"Mail");
        }
    }
    folder = assetType == 3 ? contactsFolder : assetType == 4 ? calendarFolder : mailFolder;
    return folder ? 0 : 2;
}

int MSEAssetStore::MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool create,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger,
                                  std::shared_ptr<IAssetFolderMutable>& target)
{
    if (!source)
        return 2;
    const int type = source->GetFolderType();
    if (type == 1) {
        target = calendarFolder;
        return 0;
    }
    if (type == 2) {
        target = contactsFolder;
        return 0;
    }
    std::shared_ptr<IAssetFolderMutable> start = mailFolder;
    return MapAssetFolderRelative(source, start, create, "", cancel, logger, target);
}

}  // namespace DraveneMIMEEngineCommon
