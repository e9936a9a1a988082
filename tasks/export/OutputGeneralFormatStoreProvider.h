// The provider of the general-format exports: a mail store (mbox of a given kind, or one .eml
// file per message) beside vCard, iCalendar (events and tasks) and text-note stores, each in its
// own category folder under the output folder, made and opened when the first item of its kind
// arrives.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tasks/export/IOutputStoreProvider.h"

namespace DraveneMIMEEngineCommon {

class OutputGeneralFormatStoreProvider : public IOutputStoreProvider,
                                         public std::enable_shared_from_this<OutputGeneralFormatStoreProvider> {
public:
    // `outputFolder` in the system's path form. The category paths are fixed here (unique beside
    // what exists now) but nothing is created before the first item needs it.
    OutputGeneralFormatStoreProvider(std::u16string outputFolder, int32_t formatCode, std::vector<int> firstTypes,
                                     std::vector<int> secondTypes, bool storeSubFolders, StoreKey serviceA = {},
                                     std::shared_ptr<RSAEncryption> serviceB = {});

    DraveneCommon::OperationResultCode MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                       std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                       CancelPtr cancel, LoggerPtr logger,
                                                       std::shared_ptr<IAssetFolderMutable>& outputFolder) override;
    // A folder of a kind no store takes is made in the mail store.
    DraveneCommon::OperationResultCode MapEmptyFolder(std::shared_ptr<IAssetFolder> sourceFolder, CancelPtr cancel,
                                                      LoggerPtr logger) override;
    std::vector<std::shared_ptr<IAssetStore>> GetOutputStores() override;
    // 0 also when a store fails to close; the failure is only logged by the store.
    int CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                          std::shared_ptr<DraveneCommon::ICancelable> cancel) override;

    // The category folder path for an item kind (2 to 6); empty for any other kind.
    std::u16string CategoryPath(int assetType) const;

protected:
    // The store of one category (item kind 2 to 6) at its path, not yet opened.
    virtual std::shared_ptr<IAssetStoreMutable> MakeCategoryStore(int assetType, const std::u16string& path) const;

private:
    // Category slots in store order: mail, contacts, calendar, notes, tasks.
    static int SlotOf(int assetType);
    DraveneCommon::OperationResultCode EnsureCategoryStore(int assetType);
    DraveneCommon::OperationResultCode MapFolderForKind(const std::shared_ptr<IAssetFolder>& sourceFolder, int kind,
                                                        bool useDefaultFolder, CancelPtr cancel, LoggerPtr logger,
                                                        std::shared_ptr<IAssetFolderMutable>& outputFolder);

    std::u16string outputFolder_;
    std::array<std::u16string, 5> paths_;
    std::array<SourceStoreMap<std::shared_ptr<IAssetFolderMutable>>, 5> baseFolders_;
    std::array<std::shared_ptr<IAssetStoreMutable>, 5> stores_;
    // The open result of each category store; a store whose opening failed is never used, and
    // every later item of its kind gets this result.
    std::array<DraveneCommon::OperationResultCode, 5> openResults_ {};
    StoreKey serviceA_;
    std::shared_ptr<RSAEncryption> serviceB_;
    std::vector<int> firstTypes_;
    std::vector<int> secondTypes_;
    int32_t formatCode_;
    bool storeSubFolders_;
};

// The last element of a system path text (the display name of a store made at that path).
std::u16string LastPathElement(const std::u16string& path);

}  // namespace DraveneMIMEEngineCommon
