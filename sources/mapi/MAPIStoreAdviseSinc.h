// Receives the change notifications of every message store of an Outlook profile store and
// writes the new, modified, deleted and moved messages of the store's tracked folders straight
// into its state table, so that the next incremental run of such a folder needs no full scan.
// MAPI calls it on a thread of its own choosing, while scans and backups run.
#pragma once

#include <atomic>
#include <memory>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

class MAPIAssetStore;

class MAPIStoreAdviseSinc final : public IMAPIAdviseSink {
public:
    // Reference count 1, held by the store; the sink holds the store until its count reaches 0.
    explicit MAPIStoreAdviseSinc(std::shared_ptr<MAPIAssetStore> store);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Always 0: failures drop the notification concerned (and untrack its folder), never reach MAPI.
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override;

    // Sinks alive in the process, for the checks that none outlives its store.
    static long LiveCount();

private:
    ~MAPIStoreAdviseSinc();

    std::atomic<ULONG> references_ {1};
    std::shared_ptr<MAPIAssetStore> store_;
};

}  // namespace DraveneMIMEEngineCommon
