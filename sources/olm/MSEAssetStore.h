// An Entourage archive bundle (type 2): a folder with descriptor files and the data folders
// "Mail" (mbox files, one folder per mail folder at any depth), "Contacts" (one vCard file per
// contact) and "Calendar" (one iCalendar file per event). Read as a source, and created and filled
// as an export target (OpenStore with create makes the folders and the descriptor files).
#pragma once

#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"
#include "sources/olm/MSEFolders.h"

namespace DraveneMIMEEngineCommon {

class MSEAssetStore : public AssetStoreBase {
public:
    MSEAssetStore(const std::u16string& path, const std::u16string& name, const std::u16string& databasePath);
    ~MSEAssetStore() override;

    // 0, 1 when cancelled, 2 when the bundle is not a folder or (with create) cannot be made.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    bool SupportsContentType(int kind) override { return kind == 1 || kind == 2; }
    // Contacts for 3, calendar for 4, mail for any other kind; made (with its folder) when create.
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    // Calendars go to Calendar, contact folders to Contacts, every other folder below Mail at the
    // same relative place (each name made one safe path element).
    int MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool create,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                       std::shared_ptr<IAssetFolderMutable>& target) override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    // Writes the four descriptor files into the bundle; false when one could not be written whole.
    static bool WriteBundleFiles(const std::u16string& bundle);

    // Mail folders deeper than this below "Mail" are not entered.
    static constexpr int kMaxMailDepth = 64;

private:
    int ScanMailFolders(const std::u16string& directory, const std::shared_ptr<MSEMailAssetFolder>& parent,
                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                        const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth);

    std::shared_ptr<IAssetFolderMutable> mailFolder;
    std::shared_ptr<IAssetFolderMutable> contactsFolder;
    std::shared_ptr<IAssetFolderMutable> calendarFolder;
};

}  // namespace DraveneMIMEEngineCommon
