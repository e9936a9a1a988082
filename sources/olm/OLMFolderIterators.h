// The walks over the archive's item folders. Each step yields a new-item result carrying a fresh
// asset; the folders keep no state between runs.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "assets/AssetIterator.h"
#include "sources/olm/OLMItemFolders.h"

namespace DraveneMIMEEngineCommon {

// Contacts ("contact") or calendar ("appointment") elements of a list folder: the list's first
// child whatever its name, then the following elements of the item name.
class OLMListFolderIterator : public IAssetIterator {
public:
    OLMListFolderIterator(std::shared_ptr<OLMListFolder> folder, bool contacts);

    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return valid_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override { return AssetMetaInfo(); }

private:
    std::shared_ptr<OLMListFolder> folder_;
    bool contacts_;
    pugi::xml_node position_;
    bool firstStep_ = true;
    bool valid_ = false;
    bool initialized_ = false;
};

// The message files of a mail folder's node, in the node's order.
class OLMEmailFolderIterator : public IAssetIterator {
public:
    OLMEmailFolderIterator(std::shared_ptr<OLMEmailFolder> folder, LoggerPtr logger);

    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    // An entry that cannot be read gives status 2 without an asset, and a log line naming it.
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return valid_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override { return AssetMetaInfo(); }

private:
    using Files = std::multimap<std::u16string, std::shared_ptr<OLMArchiveEntry>>;

    std::shared_ptr<OLMEmailFolder> folder_;
    std::shared_ptr<OLMArchiveEntry> entry_;
    LoggerPtr logger_;
    Files::const_iterator position_;
    Files::const_iterator end_;
    bool firstStep_ = true;
    bool valid_ = false;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
