// One backup run over every folder of an open IMAP store, driven as the profile engine drives an
// iterator: the folder's status brought up to date, Initialize once, then Dereference and
// Increment while it is valid. Shared by the peer check and the benchmark.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"

namespace VelmoorTest {

// Calls `visit` with every folder of the store's tree, parents before their children.
inline void ForEachIMAPFolder(const std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore>& store,
                              const std::function<void(const std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetFolder>&)>& visit)
{
    using namespace DraveneMIMEEngineCommon;
    std::vector<std::shared_ptr<IAssetFolder>> folders = store->GetRootFolder(0)->GetSubFolders();
    while (!folders.empty()) {
        auto folder = std::dynamic_pointer_cast<IMAPAssetFolder>(folders.back());
        folders.pop_back();
        for (const auto& child : folder->GetSubFolders())
            folders.push_back(child);
        visit(folder);
    }
}

// Calls `handed` with the folder's path ("INBOX" for the inbox) and the bytes of every message
// handed over; what failed goes to `faults` as "folder id status". Returns the messages handed.
inline size_t RunEveryFolder(const std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore>& store,
                             const std::shared_ptr<DraveneCommon::ILogger>& logger,
                             const std::function<void(const std::string&, const std::vector<uint8_t>&)>& handed,
                             std::vector<std::string>* faults, int mode = 1)
{
    using namespace DraveneMIMEEngineCommon;
    size_t count = 0;
    ForEachIMAPFolder(store, [&](const std::shared_ptr<IMAPAssetFolder>& folder) {
        std::string name = DraveneStringUtilities::WideToUTF8(folder->GetPath());
        if (name == "Inbox")
            name = "INBOX";
        if (folder->UpdateFolderStatus(nullptr, logger) != 0) {
            faults->push_back(name + " status");
            return;
        }
        auto iterator = folder->GetAssetIterator(mode, nullptr, nullptr, logger);
        if (const int initialized = iterator->Initialize(); initialized != 0) {
            faults->push_back(name + " initialize " + std::to_string(initialized));
            return;
        }
        for (; iterator->IsValid(); iterator->Increment()) {
            auto result = iterator->Dereference();
            if (result->GetResultKind() == AssetQueryResultDeleted)
                continue;
            auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(result->GetAsset());
            if (!eml || result->GetStatusCode() != 0 || !eml->GetContent()) {
                faults->push_back(name + " " + result->GetAssetId() + " " + std::to_string(result->GetStatusCode()));
                continue;
            }
            handed(name, *eml->GetContent());
            ++count;
        }
    });
    return count;
}

}  // namespace VelmoorTest
