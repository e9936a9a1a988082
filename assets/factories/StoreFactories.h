// The stores that stand behind a source type, and the token refresher of an OAuth account. The
// classes come from the creators that their libraries registered (StoreCreatorRegistry.h).
#pragma once

#include <memory>
#include <string>

#include "assets/AssetStore.h"

namespace DraveneMIMEEngineCommon {

class AssetStoreBase;
class IOAuthTokenRefresher;
class ServerAssetStoreBase;
class ServerConfiguration;

// 0 with the store in `store`; 2, with `store` untouched, for a type that builds no store here; or
// the error code of the Apple Mail kind detection (open mode 1). The key is read only for the
// archive types, and must then be a 36-character UUID text (else boost::bad_lexical_cast). The code
// page is the Windows code page of PST and OST 8-bit text, 0 for none.
int CreateSourceStore(int sourceType, const std::u16string& displayName, const std::string& key,
                      const LocationList& locations, const std::u16string& databasePath,
                      std::shared_ptr<AssetStoreBase>& store, int openMode, int codePage);

// IMAP and Exchange Web Services accounts: 0 with the store in `store`, else 2 with `store`
// untouched. An OAuth account's new store gets its token refresher, an empty one included.
int CreateServerStore(int sourceType, const std::u16string& displayName,
                      std::shared_ptr<ServerConfiguration> configuration, const std::u16string& databasePath,
                      std::shared_ptr<ServerAssetStoreBase>& store);

// Empty for accounts that renew no token (and for an empty configuration).
std::shared_ptr<IOAuthTokenRefresher> CreateServerOAuthHandler(std::shared_ptr<ServerConfiguration> configuration);

// The scopes that the Microsoft refreshers ask for, URL-encoded.
extern const char* const kMicrosoftEWSScope;
extern const char* const kMicrosoftIMAPScope;

}  // namespace DraveneMIMEEngineCommon
