// The items of a PST folder: every message of its contents table, in table order, as the asset of
// its kind, each reported as new (the backup tells apart what it already holds). A folder whose
// contents table cannot be read gives the messages that name it as parent in the file's node
// index instead, in node id order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

class PSTAssetFolder;
class PSTAssetStore;

class PSTAssetFolderIterator : public IAssetIterator {
public:
    // The context objects are kept alive for the walk and not used.
    PSTAssetFolderIterator(std::shared_ptr<PSTAssetFolder> folder, ProgressPtr progress, CancelPtr cancel,
                           LoggerPtr logger);
    ~PSTAssetFolderIterator() override;

    // The asset type of a message: by its class's prefix (letter case ignored), else by the type
    // of the folder it is in.
    static int AssetTypeOf(const std::optional<std::u16string>& messageClass, int folderType);
    // The asset of that type over the message.
    static std::shared_ptr<IAsset> MakeAsset(int assetType, const std::shared_ptr<PSTAssetStore>& store,
                                             std::shared_ptr<pstsdk::message> message);

    // Moves to the first message once; 0, or 2 when the folder's messages cannot be listed.
    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    // The current message as a new item (status 0), or a result without item (status 2) at the
    // end or when the message cannot be read.
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return m_valid; }
    // The folder's content count; 0.
    int GetTotalCount(uint64_t* count) override;
    // The message's node id in decimal, the folder's id and its asset type.
    AssetMetaInfo GetMetaInfo() override;

private:
    bool AtMessage() const;
    // The current message's node id; the table's error where its row cannot name it.
    pstsdk::node_id CurrentId() const;
    std::shared_ptr<pstsdk::message> OpenCurrent() const;
    // The first step, with the engine lock held: the contents table's rows, or the messages the
    // node index found already. The table's error when it cannot be read, else empty.
    std::string Start();

    ProgressPtr m_progress;
    CancelPtr m_cancel;
    LoggerPtr m_logger;
    std::shared_ptr<PSTAssetFolder> m_folder;
    std::shared_ptr<pstsdk::message_iterator> m_messages;
    std::shared_ptr<pstsdk::message_iterator> m_end;
    // Set when the folder's messages come from the node index; m_next is the place in it.
    std::optional<std::vector<pstsdk::node_id>> m_nodes;
    size_t m_next = 0;
    bool m_started = false;
    bool m_valid = false;
    bool m_initialised = false;
    bool m_failed = false;
};

}  // namespace DraveneMIMEEngineCommon
