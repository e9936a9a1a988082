// The common base of the server stores (IMAP and Exchange Web Services): the server configuration
// and, for OAuth accounts, the token refresher.
#pragma once

#include <memory>

#include "assets/AssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher;
class ServerConfiguration;

class ServerAssetStoreBase : public AssetStoreBase {
public:
    using AssetStoreBase::AssetStoreBase;

    virtual std::shared_ptr<ServerConfiguration> GetServerConfiguration() = 0;
    // The store keeps the configuration and takes the server host name as its store path.
    virtual void SetServerConfiguration(std::shared_ptr<ServerConfiguration> configuration) = 0;
    // Replaces the refresher held before, an empty one included.
    virtual void SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher) = 0;
};

}  // namespace DraveneMIMEEngineCommon
