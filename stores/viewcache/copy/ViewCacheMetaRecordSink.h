// Where the copy path hands an item's record text: the store's meta journal.
#pragma once

#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetStore;

// True when the text is kept. The journal records nothing while its recording switch is off,
// which no operation of the program changes, and then answers true for an open store.
bool WriteItemMetaRecord(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& text);

}  // namespace DraveneMIMEEngineCommon
