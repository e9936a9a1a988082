/*
 * Answers a profile's questions from the one store it wraps, or with neutral values when it has
 * none. Source type, source path, opening and closing go straight to the store. Constructing the
 * profile does not open the store; that waits for OpenStores.
 */
#include "ui/workflows/TempStoreProfile.h"

#include <stdexcept>

#include "assets/AssetStoreBase.h"
#include "core/text/UUID.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::AssetStoreBase;
using DraveneMIMEEngineCommon::ServerConfiguration;

TempStoreProfile::TempStoreProfile(std::shared_ptr<AssetStoreBase> store, int profileType, std::u16string profileName)
    : store_(std::move(store)), profileType_(profileType), profileName_(std::move(profileName))
{
}

int TempStoreProfile::SetProfileName(const std::u16string&)
{
    throw std::runtime_error("The method or operation is not implemented.");
}

std::string TempStoreProfile::GetProfileUID()
{
    return Utilities::GetUUID();
}

int TempStoreProfile::GetSourceType()
{
    return store_ ? store_->GetStoreType() : sourceType_;
}

std::u16string TempStoreProfile::GetSourceInfo()
{
    return store_ ? store_->GetStorePath() : sourceInfo_;
}

std::vector<std::shared_ptr<AssetStoreBase>> TempStoreProfile::GetStores(int role)
{
    // An unknown role or a missing store gives an empty list, never a list holding a null.
    if (role != 0 || !store_)
        return {};
    return {store_};
}

int TempStoreProfile::OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel, int, bool)
{
    // Without a store this reports 0, as CloseStores does. The mode and the user-initiated flag
    // have no effect here.
    if (!store_)
        return 0;
    return store_->OpenStore({}, std::move(progress), std::move(cancel), nullptr, false, true, nullptr, nullptr);
}

int TempStoreProfile::CloseStores()
{
    return store_ ? store_->CloseStore(nullptr, nullptr) : 0;
}

ProfileSyncStatus TempStoreProfile::GetLastSyncStatus()
{
    ProfileSyncStatus status;
    // No sync is ever recorded, so the answer is fixed: failed, at time 0.
    status.status = SyncFailed;
    status.time = 0;
    status.kind = 1000;
    return status;
}

int TempStoreProfile::UpdateServerConfiguration(const std::string&, std::shared_ptr<ServerConfiguration> configuration)
{
    std::lock_guard lock(configurationMutex_);
    // The last configuration set wins, whichever store UID it came with; an empty pointer clears
    // it.
    serverConfiguration_ = std::move(configuration);
    return 0;
}

std::shared_ptr<ServerConfiguration> TempStoreProfile::GetServerConfiguration(const std::string&)
{
    std::lock_guard lock(configurationMutex_);
    return serverConfiguration_;
}

}  // namespace VMRAppCommon
