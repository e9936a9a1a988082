/*
 * Turns a space provider's number into what its sign-in needs, and clears key-chain entries that a
 * sign-in left behind. The account phrase and the OAuth handler come from separate switches over
 * the same numbers, so a provider added to one must be added to the other. The clean-up compares
 * each key with the credential keys of the spaces the manager lists at that moment, so it belongs
 * after a new space has joined the manager; before that, the new space's key counts as unused and
 * is removed.
 */
#include "ui/workflows/SpaceProviders.h"

#include <QCoreApplication>
#include <QString>

#include "agents/spaces/SpaceManager.h"
#include "assets/factories/CloudDriveFactory.h"
#include "cloud/DropboxOAuthHandler.h"
#include "cloud/GoogleDriveOAuthHandler.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/PCloudOAuthHandler.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorage.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::IOAuthHandler;
using DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler;

std::string SpaceAccountPhrase(int provider)
{
    switch (provider) {
    case 2: return "Google Drive account";
    case 3: return "Dropbox account";
    case 4: return "OneDrive account";
    case 5: return "PCloud account";
    default: return {};
    }
}

std::string SpacePermissionText(int provider)
{
    // The places are filled by number, not by their order in the text: %1 takes "data" and %2 the
    // account phrase, so provider 3 gives "access your Dropbox account" and then "access to your
    // data". A translation can therefore put them in either order.
    const QString text = QCoreApplication::translate(
        "AddSpaceWorkflow", "Velmoor needs permission to access your %2, please sign in to provide access to your %1.");
    return text.arg(QStringLiteral("data"), QString::fromStdString(SpaceAccountPhrase(provider))).toStdString();
}

std::shared_ptr<IOAuthHandler> MakeSpaceOAuthHandler(int provider, std::shared_ptr<IOAuthResponseFeedbackHandler> feedback)
{
    using namespace DraveneMIMEEngineCommon;
    const DraveneCommon::OAuthClientSettings clients = DraveneCommon::GetOAuthClientSettings();
    switch (provider) {
    case 2:
        return std::make_shared<GoogleDriveOAuthHandler>(std::move(feedback), clients.google.clientId,
                                                         clients.google.clientSecret, kOAuthRedirectAddress);
    case 3:
        return std::make_shared<DropboxOAuthHandler>(std::move(feedback), clients.dropbox.clientId,
                                                     clients.dropbox.clientSecret, kOAuthRedirectAddress);
    case 4:
        return std::make_shared<OneDriveOAuthHandler>(std::move(feedback), clients.microsoft.clientId,
                                                      clients.microsoft.clientSecret, kOAuthRedirectAddress);
    case 5:
        return std::make_shared<PCloudOAuthHandler>(std::move(feedback), clients.pcloud.clientId,
                                                    clients.pcloud.clientSecret, kOAuthRedirectAddress);
    default:
        return {};
    }
}

namespace {

std::string SpaceCredentialKeyOf(const DVFileSystem::DVPath& location)
{
    // An empty result stands for a location without cloud or FTP credentials. It cannot match in
    // IsSpaceKeyInUse, which turns empty keys away before it compares.
    if (!location.traits)
        return {};
    if (location.GetScheme() == DVFileSystem::Cloud) {
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(location.traits);
        if (traits && traits->drive && traits->drive->GetCredentials())
            return traits->drive->GetCredentials()->GetAccountKey();
    } else if (location.GetScheme() == DVFileSystem::FTP) {
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(location.traits);
        if (traits && traits->drive)
            return traits->drive->GetCredentialKey();
    }
    return {};
}

}  // namespace

bool IsSpaceKeyInUse(const std::string& key)
{
    auto manager = GetSpaceManager();
    // Without a manager there is nothing to compare with, so a non-empty key counts as in use and
    // ForgetUnusedSpaceKeys keeps it. An empty key is never in use.
    if (!manager || key.empty())
        return !key.empty();
    for (const auto& space : manager->GetSpaces()) {
        if (space && SpaceCredentialKeyOf(space->GetCloudLocation()) == key)
            return true;
    }
    return false;
}

void ForgetUnusedSpaceKeys(const std::vector<std::string>& keys)
{
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!keychain)
        return;
    for (const auto& key : keys) {
        if (!key.empty() && !IsSpaceKeyInUse(key))
            keychain->RemoveValue(key);
    }
}

}  // namespace VMRAppCommon
