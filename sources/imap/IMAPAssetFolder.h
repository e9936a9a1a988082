// One mailbox of an IMAP account as an asset folder: its path and status (UIDVALIDITY, UIDNEXT,
// message count), its id, and the operations that read or change the mailbox on the server:
// APPEND with the received date, CREATE, deletion by the account's delete option, EXPUNGE, the
// status refresh, the UID list and the batched message fetch.
#pragma once

#include <boost/thread/future.hpp>
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/CopiedAssetLookup.h"
#include "assets/ItemReport.h"
#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

class IMAPAssetStore;
struct IMAPFetchEnding;

// Attribute bits of IMAP folders (the special-use bits come from the LIST attributes).
enum IMAPFolderAttribute : uint16_t {
    IMAPAttributeAll = 1,
    IMAPAttributeInbox = 2,
    IMAPAttributeArchive = 4,
    IMAPAttributeDrafts = 8,
    IMAPAttributeFlagged = 16,
    IMAPAttributeImportant = 32,
    IMAPAttributeJunk = 64,
    IMAPAttributeSent = 128,
    IMAPAttributeTrash = 256,
    IMAPAttributeNoSelect = 512,
    IMAPAttributeStatusFailed = 16384,
};

// Backslashes doubled, then double quotes preceded by a backslash.
std::string EscapeIMAPQuoted(const std::string& text);

// The UIDVALIDITY and UID of an item id "UIDVALIDITY.UID" (the UID is its last dot-separated
// part); the UIDVALIDITY only when the id has two parts that are both numbers.
struct IMAPItemId {
    std::optional<uint32_t> uidValidity;
    uint32_t uid = 0;
};
std::optional<IMAPItemId> ParseIMAPItemId(const std::string& itemId);

class IMAPAssetFolder : public AssetFolderBase, public ICopiedAssetLookup, public IFolderPresence {
public:
    // Receives one fetched message and its UID, on the transfer's thread.
    using FetchCallback = std::function<bool(std::shared_ptr<IAsset>, uint32_t)>;

    // Built only as a shared object (Make): the id needs the finished folder.
    IMAPAssetFolder(const std::u16string& name, const std::u16string& path, std::weak_ptr<IAssetStore> store,
                    std::weak_ptr<AssetFolderBase> parent, bool root);
    static std::shared_ptr<IMAPAssetFolder> Make(const std::u16string& name, const std::u16string& path,
                                                 std::weak_ptr<IAssetStore> store,
                                                 std::weak_ptr<AssetFolderBase> parent, bool root);

    // An IMAPAssetFolderIterator; `kind` is its mode (1 incremental, 0 every present message).
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // `status` non-zero forgets the mailbox's history; zero records every message on the server
    // as handed over and every unreported deletion as reported. 0 or the iterator's start-up
    // result.
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;
    // Fetches one message by its item id; 2 when the id's UIDVALIDITY is not the mailbox's, the
    // mailbox cannot be selected, or no message came.
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    // APPEND with the message's received date and \Seen.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // The APPENDs of all items on one connection without waiting for each answer before the next
    // message goes out (see IMAPAppendPipeline); each item's result and log lines as UpdateAsset
    // gives them, reported once the server answered all of them. A refused message fails alone;
    // a connection lost fails those still unanswered as a network failure.
    void UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr progress, CancelPtr cancel,
                      LoggerPtr logger, const AssetCopyDone& done) override;
    // Looks each item's Message-ID up in the mailbox ("UID SEARCH HEADER Message-ID"); an item
    // without one counts as absent. Items sharing a Message-ID are present only as often as the
    // mailbox holds it.
    int FindCopiedAssets(const std::vector<AssetCopyItem>& items, CancelPtr cancel, LoggerPtr logger,
                         std::vector<bool>& present) override;
    int DeleteAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::string GetSyncToken() override;
    void SetName(const std::u16string& name) override;

    // DeleteAsset with its store result.
    int DeleteMessage(const std::string& assetId, CancelPtr cancel, LoggerPtr logger);
    // Brings UIDVALIDITY, UIDNEXT and the count up to date from `statusText` ("NAME VALUE" pairs
    // of a folder list), or from the server when it is empty.
    int RefreshFolderStatus(CancelPtr cancel, LoggerPtr logger, const std::string& statusText);
    // Whether the server lists the mailbox no more (another client deleted it): a LIST of its
    // name that the server answers without it. A server that cannot be asked says nothing.
    bool IsGoneFromSource(CancelPtr cancel) override;
    int UpdateFolderStatus(CancelPtr cancel, LoggerPtr logger) { return RefreshFolderStatus(cancel, logger, {}); }
    int ExpungeMailbox(CancelPtr cancel, LoggerPtr logger);
    // The UIDs from `firstUID` upward, in the server's order; `exists`, when given, receives the
    // message count the connection holds for the mailbox after the search.
    int UIDsFrom(LoggerPtr logger, CancelPtr cancel, uint32_t firstUID, std::vector<uint32_t>& uids,
                 std::optional<uint32_t>* exists = nullptr);
    // Starts "UID FETCH <set> (INTERNALDATE BODY.PEEK[])"; the future gives the transfer's code
    // once it ended, and is not valid when the mailbox cannot be selected. A message the reader
    // gives up on (too large to hold, or an answer that does not close) is remembered as refused
    // the moment the reader refuses it, with its reason in the log; when its answer is complete
    // it also reaches the callback as a null item. `ending`, when given, gets what the server said
    // of the answer's end before the future is ready.
    boost::future<int64_t> FetchMessages(const std::string& uidSet, CancelPtr cancel, LoggerPtr logger,
                                         FetchCallback callback, std::shared_ptr<IMAPFetchEnding> ending = nullptr);
    std::string MakeFolderId();
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    bool ShouldHandleThisFile(const std::u16string&) { return false; }

    // Whether a fetch of this run refused the message: it is not fetched again before the store
    // is opened anew.
    bool IsRefusedUID(uint32_t uid) const;
    // Why the message was refused; empty when it was not.
    std::string RefusalOf(uint32_t uid) const;
    // Remembers a message the server would not give, with its reason, as a refused one.
    void RefuseUID(uint32_t uid, const std::string& why);

    uint32_t GetUIDValidity() const { return uidValidity_.load(); }
    // A folder a run leaves alone takes the UIDVALIDITY its id of an earlier run holds, so that it
    // and the folders below it keep the ids that run gave them without a question to the server.
    void AdoptUIDValidity(uint32_t validity);
    uint32_t GetUIDNext() const { return uidNext_.load(); }
    // The mailbox path as the URL carries it.
    std::string MailboxURLPath();

private:
    // A message ready for its APPEND: the bytes (ending in CR LF), the received date-time text
    // and the parsed message.
    struct PreparedAppend {
        std::shared_ptr<std::vector<uint8_t>> upload;
        std::string date;
        std::shared_ptr<GMimeMessage> message;
    };
    using LineNote = std::function<void(const std::string&)>;
    // The result when the item cannot be appended (not an e-mail, no EML form); lines to `note`.
    std::optional<AssetCopyResult> PrepareAppend(const std::shared_ptr<IAsset>& asset, CancelPtr cancel,
                                                 LoggerPtr logger, const LineNote& note, PreparedAppend& prepared);
    // The item's result from the command's result and the server's lines.
    static AssetCopyResult AppendOutcome(int result, const std::string& lines, CURLcode appendCode,
                                         const PreparedAppend& prepared, LoggerPtr logger);
    std::shared_ptr<IMAPAssetStore> IMAPStore();
    std::string ParentIdPrefix();

    std::atomic<uint32_t> uidValidity_{0};
    std::atomic<uint32_t> uidNext_{0};
    // Shared with the fetches' callbacks, which may run after the folder is gone.
    struct RefusedUIDs {
        mutable std::mutex lock;
        std::map<uint32_t, std::string> uids;  // UID to the reader's reason
    };
    std::shared_ptr<RefusedUIDs> refused_ = std::make_shared<RefusedUIDs>();
};

}  // namespace DraveneMIMEEngineCommon
