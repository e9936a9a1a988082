// Shared by the factory tests: client values a test can tell apart per provider, and the clean-up
// that leaves no registration or setting behind for the next test.
#pragma once

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/sqlite/OAuthClientSettings.h"

namespace VelmoorAssetsTest {

inline void InstallTestOAuthClientSettings()
{
    DraveneCommon::OAuthClientSettings settings;
    settings.google = {"google-id", "google-secret"};
    settings.microsoft = {"ms-id", "ms-secret"};
    settings.dropbox = {"dropbox-key", "dropbox-secret"};
    settings.pcloud = {"pcloud-id", "pcloud-secret"};
    DraveneCommon::SetOAuthClientSettings(settings);
}

inline void ClearFactoryRegistrations()
{
    DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
    DraveneCommon::SetOAuthClientSettings({});
}

}  // namespace VelmoorAssetsTest
