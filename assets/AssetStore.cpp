// The interface defaults: a store class that leaves an operation unimplemented fails loudly.
#include "assets/AssetStore.h"

#include "assets/NotImplemented.h"

namespace DraveneMIMEEngineCommon {

std::u16string IAssetStore::GetStoreName() { ThrowNotImplemented("IAssetStore::GetStoreName"); }

std::u16string IAssetStore::GetStorePath() { ThrowNotImplemented("IAssetStore::GetStorePath"); }

int IAssetStore::GetStoreType() { ThrowNotImplemented("IAssetStore::GetStoreType"); }

int IAssetStore::OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                           std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>, bool,
                           bool, StoreKey, std::shared_ptr<RSAEncryption>) {
    ThrowNotImplemented("IAssetStore::OpenStore");
}

bool IAssetStore::GetOpenState() { ThrowNotImplemented("IAssetStore::GetOpenState"); }

int IAssetStore::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter>,
                            std::shared_ptr<DraveneCommon::ICancelable>) {
    ThrowNotImplemented("IAssetStore::CloseStore");
}

std::shared_ptr<IAssetFolder> IAssetStore::GetRootFolder(int) { ThrowNotImplemented("IAssetStore::GetRootFolder"); }

int IAssetStore::GetDefaultFolderResult(int, std::shared_ptr<DraveneCommon::ICancelable>,
                                        std::shared_ptr<DraveneCommon::ILogger>, std::shared_ptr<IAssetFolder>&) {
    ThrowNotImplemented("IAssetStore::GetDefaultFolderResult");
}

bool IAssetStore::SupportsContentType(int) { ThrowNotImplemented("IAssetStore::SupportsContentType"); }

std::shared_ptr<IAssetFolder> IAssetStore::GetFolderById(const std::string&) {
    ThrowNotImplemented("IAssetStore::GetFolderById");
}

std::shared_ptr<IAssetFolder> IAssetStore::GetFolderByPath(const std::list<std::u16string>&) {
    ThrowNotImplemented("IAssetStore::GetFolderByPath");
}

int IAssetStore::RelocateStore(const LocationList&) { ThrowNotImplemented("IAssetStore::RelocateStore"); }

std::shared_ptr<IAssetIterator> IAssetStore::GetAllAssetIterator() {
    ThrowNotImplemented("IAssetStore::GetAllAssetIterator");
}

std::shared_ptr<IAssetFolderMutable> IAssetStoreMutable::GetRootFolderMutable() {
    ThrowNotImplemented("IAssetStoreMutable::GetRootFolderMutable");
}

int IAssetStoreMutable::GetDefaultFolderMutable(int, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                                std::shared_ptr<DraveneCommon::ILogger>,
                                                std::shared_ptr<IAssetFolderMutable>&) {
    ThrowNotImplemented("IAssetStoreMutable::GetDefaultFolderMutable");
}

int IAssetStoreMutable::MapAssetFolder(std::shared_ptr<IAssetFolder>, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                       std::shared_ptr<DraveneCommon::ILogger>, std::shared_ptr<IAssetFolderMutable>&) {
    ThrowNotImplemented("IAssetStoreMutable::MapAssetFolder");
}

int IAssetStoreMutable::MapAssetFolderRelative(std::shared_ptr<IAssetFolder>, std::shared_ptr<IAssetFolderMutable>&,
                                               bool, const std::string&, std::shared_ptr<DraveneCommon::ICancelable>,
                                               std::shared_ptr<DraveneCommon::ILogger>,
                                               std::shared_ptr<IAssetFolderMutable>&) {
    ThrowNotImplemented("IAssetStoreMutable::MapAssetFolderRelative");
}

std::shared_ptr<IAssetFolderMutable> IAssetStoreMutable::GetFolderMutableById(const std::string&) {
    ThrowNotImplemented("IAssetStoreMutable::GetFolderMutableById");
}

int IAssetStoreMutable::CreateAssetFolder(const std::string&, const std::u16string&, int, const std::string&,
                                          std::shared_ptr<DraveneCommon::ICancelable>,
                                          std::shared_ptr<DraveneCommon::ILogger>,
                                          std::shared_ptr<IAssetFolderMutable>&) {
    ThrowNotImplemented("IAssetStoreMutable::CreateAssetFolder");
}

std::shared_ptr<IAssetFolderMutable> IAssetStoreMutable::GetFolderMutableByPath(const std::list<std::u16string>&) {
    ThrowNotImplemented("IAssetStoreMutable::GetFolderMutableByPath");
}

void IAssetStoreMutable::NotifyStoreClosing(std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                            std::shared_ptr<DraveneCommon::ICancelable>) {
    ThrowNotImplemented("IAssetStoreMutable::NotifyStoreClosing");
}

int IAssetStoreMutable::ImportAssets(const LocationList&, int64_t, std::shared_ptr<IAssetStore>,
                                     std::shared_ptr<IAssetFolder>, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                     std::shared_ptr<DraveneCommon::ICancelable>,
                                     std::shared_ptr<DraveneCommon::ILogger>) {
    ThrowNotImplemented("IAssetStoreMutable::ImportAssets");
}

int64_t IAssetStoreMutable::GetTotalAssetCount(int) { ThrowNotImplemented("IAssetStoreMutable::GetTotalAssetCount"); }

int IAssetStoreMutable::OpenDatabase() { ThrowNotImplemented("IAssetStoreMutable::OpenDatabase"); }

int IAssetStoreMutable::CloseDatabase() { ThrowNotImplemented("IAssetStoreMutable::CloseDatabase"); }

int IAssetStoreMutable::RenameDatabaseAsOld(int64_t, bool) {
    ThrowNotImplemented("IAssetStoreMutable::RenameDatabaseAsOld");
}

sqlite3* IAssetStoreMutable::GetDatabase() { ThrowNotImplemented("IAssetStoreMutable::GetDatabase"); }

std::list<FolderStateChange> IAssetStoreMutable::UpdateFolderStates() {
    ThrowNotImplemented("IAssetStoreMutable::UpdateFolderStates");
}

int IAssetStoreMutable::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                       std::shared_ptr<DraveneCommon::ICancelable>,
                                       std::shared_ptr<DraveneCommon::ILogger>) {
    ThrowNotImplemented("IAssetStoreMutable::PrepareFolders");
}

int IAssetStoreMutable::GetCredentialStatus() { ThrowNotImplemented("IAssetStoreMutable::GetCredentialStatus"); }

int IAssetStoreMutable::ResetFolderStates(std::shared_ptr<IAssetStoreMutable>) {
    ThrowNotImplemented("IAssetStoreMutable::ResetFolderStates");
}

void IAssetStoreMutable::EnableAutoupdateNotifications() {
    ThrowNotImplemented("IAssetStoreMutable::EnableAutoupdateNotifications");
}

void IAssetStoreMutable::DisableAutoupdateNotifications() {
    ThrowNotImplemented("IAssetStoreMutable::DisableAutoupdateNotifications");
}

int IAssetStoreMutable::ClearAssetQuery(const std::string&) {
    ThrowNotImplemented("IAssetStoreMutable::ClearAssetQuery");
}

int IAssetStoreMutable::MapSourceStoreStatus(std::shared_ptr<IAssetStore>, const MetaInfoFilter&) {
    ThrowNotImplemented("IAssetStoreMutable::MapSourceStoreStatus");
}

bool IAssetStoreMutable::IsUpgradeRequired() { ThrowNotImplemented("IAssetStoreMutable::IsUpgradeRequired"); }

void IAssetStoreMutable::WriteSchemaVersion() { ThrowNotImplemented("IAssetStoreMutable::WriteSchemaVersion"); }

int IAssetStoreMutable::MigrateFolderStateTable(FolderIdMigrationMap) {
    ThrowNotImplemented("IAssetStoreMutable::MigrateFolderStateTable");
}

bool IAssetStoreMutable::NeedsFolderRemapOnUpgrade() {
    ThrowNotImplemented("IAssetStoreMutable::NeedsFolderRemapOnUpgrade");
}

void IAssetStoreMutable::ReformDatabase() { ThrowNotImplemented("IAssetStoreMutable::ReformDatabase"); }

}  // namespace DraveneMIMEEngineCommon
