// The page a user reaches from an uncached-items warning: why a backup of a mail client's local
// data can hold incomplete messages, and that the remedy lies in the client's settings. One page;
// nothing is opened, changed or stored.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DVWorkflowViewModel;
class SingleMessageViewModel;

namespace DraveneMIMEEngineCommon {
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfile;

class AssetResolveWorkflow {
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;
    // (source store, folder id) to the ids of its uncached items.
    using ItemMap = std::map<std::pair<StorePtr, std::string>, std::vector<std::string>>;

    static constexpr const char* kTitle = "Resolve Uncached Warning";
    static constexpr const char* kIcon = "qrc:/Common/Resources/info_blue_64.png";
    static const std::string& MessageText();

    // The items chosen in the finder.
    static std::shared_ptr<AssetResolveWorkflow> Create(ItemMap items);
    // A whole profile, from its card.
    static std::shared_ptr<AssetResolveWorkflow> Create(const std::shared_ptr<IVMRProfile>& profile);

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }
    std::shared_ptr<SingleMessageViewModel> GetMessage() const { return message_; }
    const ItemMap& GetItems() const { return items_; }
    const std::vector<StorePtr>& GetStores() const { return stores_; }

private:
    AssetResolveWorkflow() = default;
    void BeginWorkflow();

    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<SingleMessageViewModel> message_;
    ItemMap items_;
    std::vector<StorePtr> stores_;
};

}  // namespace VMRAppCommon
