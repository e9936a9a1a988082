#include "sources/imap/IMAPAssetFolder.h"

#include <gmime/gmime.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "assets/AssetCopyResult.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageParts.h"
#include "core/text/CRC32.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/HexAndUrl.h"
#include "core/text/IMAPModifiedUTF7.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "sources/imap/IMAPAssetFolderIterator.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPResponseTokens.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

namespace {

std::string NameCRC(const std::u16string& name)
{
    const std::string utf8 = WideToUTF8(name);
    return std::to_string(DraveneStringUtilities::CRC32Update(0, utf8.data(), utf8.size()));
}

// "05-Mar-2021 14:02:03 +0100": the date-time of an APPEND in the date's own offset.
std::string AppendDateText(GDateTime* date)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    gchar* day = g_date_time_format(date, "%d");
    gchar* rest = g_date_time_format(date, "%Y %T %z");
    const int month = g_date_time_get_month(date);
    std::string text;
    if (day != nullptr && rest != nullptr && month >= 1 && month <= 12)
        text = std::string(day) + "-" + kMonths[month - 1] + "-" + rest;
    g_free(day);
    g_free(rest);
    return text;
}

// The detail of a refused APPEND: the first text after a tag that does not begin with OK, or the
// last one when all do.
std::string AppendRefusalDetail(const std::string& lines)
{
    std::string detail;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '+' || line[0] == '*')
            continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        detail = line.substr(space + 1);
        if (!DVIMAP::EqualsIgnoringASCIICase(detail.substr(0, 2), "OK"))
            return detail;
    }
    return detail;
}

}  // namespace

std::string EscapeIMAPQuoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

std::optional<IMAPItemId> ParseIMAPItemId(const std::string& itemId)
{
    const size_t dot = itemId.rfind('.');
    IMAPItemId id;
    const auto uid = DVIMAP::ParseIMAPNumber32(dot == std::string::npos ? itemId : itemId.substr(dot + 1));
    if (!uid)
        return std::nullopt;
    id.uid = *uid;
    if (dot != std::string::npos && itemId.find('.') == dot)
        id.uidValidity = DVIMAP::ParseIMAPNumber32(itemId.substr(0, dot));
    return id;
}

IMAPAssetFolder::IMAPAssetFolder(const std::u16string& name, const std::u16string& path,
                                 std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent, bool root)
    : AssetFolderBase(name, path, std::move(store), parent, root)
{
    folderType = parent.lock() ? 4 : 9;
}

std::shared_ptr<IMAPAssetFolder> IMAPAssetFolder::Make(const std::u16string& name, const std::u16string& path,
                                                       std::weak_ptr<IAssetStore> store,
                                                       std::weak_ptr<AssetFolderBase> parent, bool root)
{
    auto folder = std::make_shared<IMAPAssetFolder>(name, path, std::move(store), std::move(parent), root);
    folder->SetFolderId(folder->MakeFolderId());
    return folder;
}

std::shared_ptr<IMAPAssetStore> IMAPAssetFolder::IMAPStore()
{
    return std::dynamic_pointer_cast<IMAPAssetStore>(GetStore());
}

std::string IMAPAssetFolder::MailboxURLPath()
{
    return DraveneStringUtilities::UrlEncode(WideToUTF8(GetPath()));
}

std::string IMAPAssetFolder::ParentIdPrefix()
{
    auto parent = GetParentFolder();
    return parent ? parent->GetFolderId() + "." : std::string("placeholder.");
}

std::string IMAPAssetFolder::MakeFolderId()
{
    if (const uint32_t validity = uidValidity_.load())
        return WideToUTF8(GetPath()) + "." + std::to_string(validity);
    return ParentIdPrefix() + NameCRC(GetName());
}

std::string IMAPAssetFolder::GetSyncToken()
{
    if (const uint32_t validity = uidValidity_.load())
        return std::to_string(validity);
    return ParentIdPrefix() + NameCRC(GetName());
}

void IMAPAssetFolder::SetName(const std::u16string& newName)
{
    AssetFolderBase::SetName(newName);
    if (uidValidity_.load() == 0)
        SetFolderId(MakeFolderId());
}

std::u16string IMAPAssetFolder::MapFileName(const std::shared_ptr<IAsset>& asset)
{
    return asset ? asset->GetSourcePath() + u".eml" : u".eml";
}

std::shared_ptr<IAssetIterator> IMAPAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                  LoggerPtr logger)
{
    auto self = std::static_pointer_cast<IMAPAssetFolder>(shared_from_this());
    return std::make_shared<IMAPAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger),
                                                     std::move(self), kind);
}

int IMAPAssetFolder::UpdateNewAssetStatus(const std::string&, CancelPtr cancel, LoggerPtr logger, int status)
{
    using DraveneCommon::SQLitePrepare;
    using DraveneCommon::SQLiteSavepoint;
    using DraveneCommon::SQLiteStatement;
    using DraveneCommon::SQLiteStepToDone;
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto store = IMAPStore();
    if (!store)
        return 2;
    sqlite3* db = store->GetDatabase();
    if (status != 0) {
        SQLiteStatement reset = SQLitePrepare(
            db, "DELETE FROM `IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID = ?1", -1, GetFolderId());
        return reset && SQLiteStepToDone(reset) == 0 ? 0 : 2;
    }
    if (GetAttributes() & IMAPAttributeNoSelect)
        return 0;
    auto iterator = GetAssetIterator(1, nullptr, cancel, logger);
    const int started = iterator->Initialize();
    if (started != 0)
        return started;
    // What the walk would record without fetching a message: pending rows become handed over,
    // unreported deletions go.
    SQLiteSavepoint savepoint(db, "com.orvane.folder.markall", false);
    SQLiteStatement handed = SQLitePrepare(
        db, "UPDATE `IMAPAssetStore.FolderAssetHistory` SET STATUS = 1 WHERE FOLDERUID=?1 AND STATUS=0", -1,
        GetFolderId());
    SQLiteStatement gone = SQLitePrepare(
        db, "DELETE FROM `IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID=?1 AND STATUS=4", -1, GetFolderId());
    if (!savepoint.IsOpen() || !handed || SQLiteStepToDone(handed) != 0 || !gone || SQLiteStepToDone(gone) != 0)
        return 2;
    return savepoint.Release() == 0 ? 0 : 2;
}

int IMAPAssetFolder::RefreshFolderStatus(CancelPtr cancel, LoggerPtr logger, const std::string& statusText)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (GetAttributes() & IMAPAttributeNoSelect)
        return 0;
    auto store = IMAPStore();
    if (!store)
        return 2;
    const std::string mailbox = EscapeIMAPQuoted(WideToUTF8(GetPath()));
    DVIMAP::IMAPMailboxStatus status;
    int result = 0;
    bool read = true;
    if (!statusText.empty()) {
        read = DVIMAP::ReadIMAPStatusPairs(statusText, status);
    } else if (store->GetCapabilities() & DVIMAP::IMAPCapabilityIMAP4rev1) {
        std::string collected;
        // A server answers STATUS of the mailbox its session has selected from that session's
        // view, which learns of new and expunged mail only at the next command that syncs it.
        (void)store->RunCommand(NoopCommandBody(), "", cancel, logger);
        result = store->RunCommand(StatusCommandBody(mailbox, collected), "", cancel, logger);
        if (result == 0) {
            std::string_view rest = collected;
            DVIMAP::IMAPResponse response;
            read = false;
            while (DVIMAP::NextIMAPResponse(rest, response)) {
                if (const auto entry = DVIMAP::ParseStatusResponse(response))
                    read = DVIMAP::ReadIMAPStatusPairs(entry->statusText, status);
            }
        }
    } else {
        std::string collected;
        result = store->RunCommand(ExamineCommandBody(mailbox, collected), MailboxURLPath(), cancel, logger);
        if (result == 0)
            DVIMAP::ReadIMAPExamineResponse(collected, status);
    }
    // A status the server sent in a form that is no number fails this folder alone.
    if (result == 0 && !read)
        result = 2;
    if (result == 0) {
        if (status.uidValidity)
            uidValidity_ = *status.uidValidity;
        if (status.uidNext)
            uidNext_ = *status.uidNext;
        if (status.messages) {
            std::lock_guard<std::recursive_mutex> holdCount(lock);
            assetCount = *status.messages;
        }
    }
    if (result != 2) {
        SetFolderId(MakeFolderId());
        for (const auto& child : GetSubFoldersMutable()) {
            if (auto imapChild = std::dynamic_pointer_cast<IMAPAssetFolder>(child))
                imapChild->SetFolderId(imapChild->MakeFolderId());
        }
    } else {
        SetAttributes(static_cast<uint16_t>(GetAttributes() | IMAPAttributeStatusFailed), cancel, logger);
    }
    return result;
}

int IMAPAssetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                       CancelPtr cancel, LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto store = IMAPStore();
    if (!store)
        return 2;
    std::u16string changed = name;
    if (const char delimiter = store->GetHierarchyDelimiter()) {
        for (auto& c : changed) {
            if (c == static_cast<unsigned char>(delimiter))
                c = u'_';
        }
    }
    if (auto existing = FindSubFolderMutableByName(changed)) {
        if (folderType == 1 || folderType == 2 || folderType == 5 || folderType == 6) {
            created.reset();
            return 2;
        }
        created = existing;
        return 0;
    }
    const std::string parentPath = GetFolderType() == 9 ? std::string() : WideToUTF8(GetPath());
    const char delimiter = store->GetHierarchyDelimiter();
    std::string newPath = ::EncodeIMAPModifiedUTF7(changed);
    if (!parentPath.empty())
        newPath = parentPath + (delimiter != 0 ? std::string(1, delimiter) : std::string()) + newPath;
    // CREATE needs no selected mailbox: sent on the account, a parent that cannot be selected
    // (a "[Gmail]"-style \Noselect level) does not make it fail.
    const int result = store->RunCommand(CreateCommandBody(newPath), "", cancel, logger);
    if (result != 0)
        return result;
    auto child = Make(changed, UTF8ToWide(newPath), GetStore(),
                      std::static_pointer_cast<AssetFolderBase>(shared_from_this()), false);
    child->UpdateFolderStatus(cancel, logger);
    AddSubFolder(child);
    created = child;
    AssetFolderBase::CreateAssetFolder(changed, folderType, folderId, cancel, logger, created);
    return result;
}

std::optional<AssetCopyResult> IMAPAssetFolder::PrepareAppend(const std::shared_ptr<IAsset>& asset, CancelPtr cancel,
                                                              LoggerPtr logger, const LineNote& note,
                                                              PreparedAppend& prepared)
{
    if (!asset || asset->GetAssetType() != AssetTypeEmail) {
        note("[Error] Can not copy following item as it is not an email:\n" +
             (asset ? WideToUTF8(asset->GetDisplayName()) : std::string()));
        return AssetCopyResult(1, "");
    }
    std::shared_ptr<std::vector<uint8_t>> bytes;
    auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    if (eml && eml->GetContent() && eml->GetMessage()) {
        bytes = eml->GetContent();
        prepared.message = eml->GetMessage();
    } else {
        auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
        auto out = std::make_shared<DVByteVectorData>();
        const int converted = email ? email->ConvertToEML(out, cancel, logger) : 2;
        if (converted > 1) {
            note("[Error] Unable to convert this item into EML source: " + WideToUTF8(asset->GetDisplayName()));
            return AssetCopyResult(converted == 4 ? 6 : 3, "");
        }
        bytes = out->Data();
        prepared.message = EMLEmailAsset(bytes, 0).GetMessage();
    }
    prepared.date.clear();
    DateTimeHandle date = prepared.message ? GetMessageReceivedDate(prepared.message.get()) : DateTimeHandle();
    // A message whose headers give no date keeps the date it arrived with at its source, when the
    // backup knows it: the server would give it the time of this copy.
    if (!date) {
        if (const int64_t arrival = ArrivalDateOf(asset))
            date = AdoptDateTime(g_date_time_new_from_unix_utc(arrival));
    }
    if (date)
        prepared.date = AppendDateText(date.get());
    prepared.upload = bytes;
    if (bytes->size() < 2 || (*bytes)[bytes->size() - 2] != '\r' || (*bytes)[bytes->size() - 1] != '\n') {
        auto ended = std::make_shared<std::vector<uint8_t>>(*bytes);
        ended->push_back('\r');
        ended->push_back('\n');
        prepared.upload = std::move(ended);
    }
    return std::nullopt;
}

AssetCopyResult IMAPAssetFolder::AppendOutcome(int result, const std::string& lines, CURLcode appendCode,
                                               const PreparedAppend& prepared, LoggerPtr logger)
{
    AssetCopyResult copy(3, "TBD - " + Utilities::CRC32DecimalString(Utilities::GetUUID()));
    if (result == 0) {
        copy.status = 0;
    } else if (result == 1) {
        copy.status = 7;
    } else if (prepared.message && HasValidBase64Parts(prepared.message.get())) {
        copy.status = result == 4 ? 6 : 3;
        copy.detail = AppendRefusalDetail(lines);
        if (appendCode == CURLE_UPLOAD_FAILED) {
            LogIMAPLine(logger, "[Error] Failed to upload message, server responded with - " + copy.detail);
            if (DVIMAP::EqualsIgnoringASCIICase(copy.detail.substr(0, 2), "NO"))
                LogIMAPLine(logger, "[Info] This may happen if there is not sufficient quota remaining in your IMAP "
                                    "account. If so, please free up some quota in your IMAP account and resume this "
                                    "operation.");
        }
    } else {
        copy.status = 1;
    }
    return copy;
}

AssetCopyResult IMAPAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                             LoggerPtr logger, const std::string&)
{
    const LineNote note = [&logger](const std::string& line) { LogIMAPLine(logger, line); };
    if (!asset || asset->GetAssetType() != AssetTypeEmail) {
        PreparedAppend ignored;
        return *PrepareAppend(asset, cancel, logger, note, ignored);
    }
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto store = IMAPStore();
    if (!store)
        return AssetCopyResult(3, "");
    PreparedAppend prepared;
    if (auto early = PrepareAppend(asset, cancel, logger, note, prepared))
        return *early;
    // The target is selected by the APPEND's own request when the connection does not have it
    // selected already: a server appends to its selected mailbox without opening and
    // synchronising the mailbox again for every message, and no separate command per message
    // waits for its answer. Whether the selection works does not matter to the APPEND.
    const bool selectFirst = (GetAttributes() & IMAPAttributeNoSelect) == 0;
    std::string path = MailboxURLPath();
    if (!prepared.date.empty())
        path += ";DATE=" + DraveneStringUtilities::UrlEncode("\"" + prepared.date + "\"");
    std::string lines;
    CURLcode appendCode = CURLE_OK;
    const int result =
        store->RunCommand(AppendCommandBody(prepared.upload, lines, appendCode, selectFirst), path, cancel, logger);
    return AppendOutcome(result, lines, appendCode, prepared, logger);
}

void IMAPAssetFolder::UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr, CancelPtr cancel,
                                   LoggerPtr logger, const AssetCopyDone& done)
{
    std::unique_lock<std::recursive_mutex> hold(lock);
    auto store = IMAPStore();
    // What each item logs is held back until the item is reported: a caller that logs its own
    // line per result keeps every item's lines together and in the items' order.
    std::vector<std::vector<std::string>> notes(items.size());
    std::vector<std::optional<AssetCopyResult>> early(items.size());
    std::vector<PreparedAppend> prepared(items.size());
    std::vector<size_t> sent;                              // items in the pipeline, in order
    std::vector<std::optional<size_t>> positionOf(items.size());  // and their places there
    auto batch = std::make_shared<std::vector<DVIMAP::IMAPAppendItem>>();
    const auto prepare = [&](size_t index) {
        const LineNote note = [&notes, index](const std::string& line) { notes[index].push_back(line); };
        early[index] = PrepareAppend(items[index].asset, cancel, logger, note, prepared[index]);
        return !early[index];
    };
    for (size_t index = 0; index < items.size(); ++index) {
        if (!store) {
            early[index] = AssetCopyResult(3, "");
            continue;
        }
        // A message that is EML already is readied just before it goes out, while the server
        // works on the ones before it; one that needs converting (which may read other stores)
        // is converted before the connection is taken.
        const auto& asset = items[index].asset;
        auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
        const bool later = asset && asset->GetAssetType() == AssetTypeEmail && eml && eml->GetContent();
        if (!later && !prepare(index))
            continue;
        positionOf[index] = batch->size();
        batch->emplace_back();
        sent.push_back(index);
    }
    const auto fill = [&](size_t index, DVIMAP::IMAPAppendItem& item) {
        item.bytes = prepared[index].upload;
        if (!prepared[index].date.empty())
            item.date = "\"" + prepared[index].date + "\"";
    };
    const auto source = [&](size_t position, DVIMAP::IMAPAppendItem& item) {
        const size_t index = sent[position];
        if (!prepare(index))
            return false;
        fill(index, item);
        return true;
    };
    for (size_t position = 0; position < sent.size(); ++position) {
        if (prepared[sent[position]].upload)
            fill(sent[position], (*batch)[position]);
    }
    int overall = 0;
    if (!batch->empty()) {
        const bool selectFirst = (GetAttributes() & IMAPAttributeNoSelect) == 0;
        overall =
            store->RunCommand(AppendBatchCommandBody(batch, selectFirst, source), MailboxURLPath(), cancel, logger);
    }
    // The caller may wait (a retry's pause) or copy again while it takes the results.
    hold.unlock();
    for (size_t index = 0; index < items.size(); ++index) {
        AssetCopyResult copy;
        const DVIMAP::IMAPAppendItem* item = positionOf[index] ? &(*batch)[*positionOf[index]] : nullptr;
        // An item the exchange ended before is readied now for its outcome.
        if (item && !item->leftOut && !item->bytes && !prepared[index].upload)
            prepare(index);
        for (const auto& line : notes[index])
            LogIMAPLine(logger, line);
        if (early[index]) {
            copy = *early[index];
        } else {
            int result = overall;
            if (item->answered && item->result == CURLE_OK) {
                result = 0;
            } else if (item->answered) {
                // What the command of this message alone would have reported.
                LogIMAPLine(logger, std::string("[Error] Following network-error occurred while processing IMAP "
                                                "server request. Will retry shortly: ") +
                                        curl_easy_strerror(item->result));
                result = IMAPAssetStore::MapIMAPCurlResult(item->result, logger);
            } else if (overall == 0) {
                result = 2;
            }
            copy = AppendOutcome(result, item->answer, item->result, prepared[index], logger);
        }
        // All items were handed to the server in one exchange: each is reported, whatever the
        // caller answers.
        if (done)
            (void)done(index, copy);
    }
}

int IMAPAssetFolder::DeleteMessage(const std::string& assetId, CancelPtr cancel, LoggerPtr logger)
{
    const auto id = ParseIMAPItemId(assetId);
    if (!id) {
        LogIMAPLine(logger, "[Error] The item id '" + assetId + "' names no message of an IMAP mailbox.");
        return 2;
    }
    auto store = IMAPStore();
    if (!store)
        return 2;
    // A message id from another generation of the mailbox would name another message.
    const uint32_t validity = uidValidity_.load();
    if (id->uidValidity && validity != 0 && *id->uidValidity != validity)
        return 2;
    std::string path = MailboxURLPath();
    if (id->uidValidity)
        path += ";UIDVALIDITY=" + std::to_string(*id->uidValidity);
    const std::string uid = std::to_string(id->uid);
    const auto run = [&](const std::string& command) {
        CURLcode code = CURLE_OK;
        const int result = store->RunCommand(PlainCommandBody(command, &code), path, cancel, logger);
        return code == CURLE_REMOTE_FILE_NOT_FOUND ? 2 : result;
    };
    int option = store->GetDeleteOption();
    const uint16_t capabilities = store->GetCapabilities();
    std::string trash;
    if (option == IMAPDeleteMoveToTrash) {
        trash = store->GetTrashMailboxArgument();
        // An account without a Trash mailbox: a move to the empty name fails every time, so the
        // message is deleted as without the move.
        if (trash == "\"\"")
            option = IMAPDeletePermanently;
    }
    if (option == IMAPDeleteMoveToTrash && (capabilities & DVIMAP::IMAPCapabilityMove))
        return run("UID MOVE " + uid + " " + trash);
    if (option != IMAPDeleteMarkOnly && (capabilities & DVIMAP::IMAPCapabilityUIDPlus)) {
        if (option == IMAPDeleteMoveToTrash) {
            const int copied = run("UID COPY " + uid + " " + trash);
            if (copied != 0)
                return copied;
        }
        run("UID STORE " + uid + " +FLAGS (\\Deleted)");
        return run("UID EXPUNGE " + uid);
    }
    return run("UID STORE " + uid + " +FLAGS (\\Deleted)");
}

int IMAPAssetFolder::FindCopiedAssets(const std::vector<AssetCopyItem>& items, CancelPtr cancel, LoggerPtr logger,
                                      std::vector<bool>& present)
{
    present.assign(items.size(), false);
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto store = IMAPStore();
    if (!store || (GetAttributes() & IMAPAttributeNoSelect))
        return 2;
    // Copies of one Message-ID the mailbox holds, and how many of them earlier items claimed.
    std::map<std::string, std::pair<size_t, size_t>> counted;
    const LineNote quiet = [](const std::string&) {};
    for (size_t index = 0; index < items.size(); ++index) {
        PreparedAppend prepared;
        if (PrepareAppend(items[index].asset, cancel, logger, quiet, prepared) || !prepared.message)
            continue;
        const char* id = g_mime_message_get_message_id(prepared.message.get());
        if (id == nullptr || *id == '\0')
            continue;
        const std::string messageId = "<" + std::string(id) + ">";
        // A quoted search string carries 7-bit text without line breaks only.
        if (std::any_of(messageId.begin(), messageId.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e; }))
            continue;
        auto found = counted.find(messageId);
        if (found == counted.end()) {
            std::vector<uint32_t> uids;
            const int result =
                store->RunCommand(HeaderSearchCommandBody("Message-ID", messageId, uids), MailboxURLPath(), cancel, logger);
            if (result != 0) {
                present.assign(items.size(), false);
                return result;
            }
            found = counted.emplace(messageId, std::make_pair(uids.size(), size_t {0})).first;
        }
        if (found->second.second < found->second.first) {
            ++found->second.second;
            present[index] = true;
        }
    }
    return 0;
}

int IMAPAssetFolder::DeleteAsset(const std::string& assetId, ProgressPtr, CancelPtr cancel, LoggerPtr logger)
{
    return DeleteMessage(assetId, cancel, logger);
}

int IMAPAssetFolder::ExpungeMailbox(CancelPtr cancel, LoggerPtr logger)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (GetAttributes() & IMAPAttributeNoSelect)
        return 2;
    auto store = IMAPStore();
    if (!store)
        return 2;
    const int result = store->RunCommand(PlainCommandBody("EXPUNGE"), MailboxURLPath(), cancel, logger);
    const std::string path = WideToUTF8(GetPath());
    LogIMAPLine(logger, result == 0 ? "Expunged mailbox : '" + path + "'"
                                    : "[Info] Failed to expunge mailbox : '" + path + "'");
    return result;
}

int IMAPAssetFolder::UIDsFrom(LoggerPtr logger, CancelPtr cancel, uint32_t firstUID, std::vector<uint32_t>& uids,
                              std::optional<uint32_t>* exists)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    uids.clear();
    if (exists)
        exists->reset();
    if (GetAttributes() & IMAPAttributeNoSelect)
        return 0;
    auto store = IMAPStore();
    if (!store)
        return 2;
    return store->RunCommand(UIDSearchCommandBody(firstUID, uids, exists), MailboxURLPath(), cancel, logger);
}

boost::future<int64_t> IMAPAssetFolder::FetchMessages(const std::string& uidSet, CancelPtr cancel, LoggerPtr logger,
                                                      FetchCallback callback, std::shared_ptr<IMAPFetchEnding> ending)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    boost::future<int64_t> result;
    if (GetAttributes() & IMAPAttributeNoSelect)
        return result;
    auto store = IMAPStore();
    if (!store)
        return result;
    std::string path = MailboxURLPath();
    if (const uint32_t validity = uidValidity_.load())
        path += ";UIDVALIDITY=" + std::to_string(validity);
    // The internal date is the message's arrival on the server, which the backup keeps for a
    // message whose headers give no date.
    const std::string command = "UID FETCH " + uidSet + " (INTERNALDATE BODY.PEEK[])";
    // A set of one UID names the message of a refusal whose answer has not named it yet.
    const auto single = uidSet.find_first_of(":,") == std::string::npos ? DVIMAP::ParseIMAPNumber32(uidSet)
                                                                         : std::nullopt;
    const std::string mailbox = WideToUTF8(GetPath());
    CurlIMAPFetchReader::RefusalCallback refusing = [refused = refused_, single, mailbox,
                                                     logger](uint32_t uid, const std::string& why) {
        if (uid == 0 && single)
            uid = *single;
        if (uid == 0)
            return;
        {
            std::lock_guard<std::mutex> hold(refused->lock);
            if (!refused->uids.emplace(uid, why).second)
                return;
        }
        LogIMAPLine(logger, "[Error] The message with UID " + std::to_string(uid) + " of mailbox '" + mailbox +
                                "' is not fetched: " + why + ".");
    };
    // A message that reaches the callback without an item was refused: by then for its size, or
    // because its bytes could not be held.
    FetchCallback noting = [refusing, callback = std::move(callback)](std::shared_ptr<IAsset> asset, uint32_t uid) {
        if (!asset)
            refusing(uid, "its bytes cannot be held in memory");
        return callback ? callback(std::move(asset), uid) : true;
    };
    const auto faulted = [weakStore = std::weak_ptr<IMAPAssetStore>(store), logger](const std::string& why) {
        if (auto alive = weakStore.lock())
            alive->LogRefusedAnswer(logger, why);
    };
    for (int run = 0; run < 4; ++run) {
        if (store->RunCommand(FetchCommandBody(command, noting, result, refusing, ending, faulted), path, cancel,
                              logger) != 4)
            break;
    }
    return result;
}

bool IMAPAssetFolder::IsRefusedUID(uint32_t uid) const
{
    std::lock_guard<std::mutex> hold(refused_->lock);
    return refused_->uids.count(uid) != 0;
}

std::string IMAPAssetFolder::RefusalOf(uint32_t uid) const
{
    std::lock_guard<std::mutex> hold(refused_->lock);
    const auto found = refused_->uids.find(uid);
    return found == refused_->uids.end() ? std::string() : found->second;
}

void IMAPAssetFolder::RefuseUID(uint32_t uid, const std::string& why)
{
    std::lock_guard<std::mutex> hold(refused_->lock);
    refused_->uids.emplace(uid, why);
}

int IMAPAssetFolder::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr cancel, LoggerPtr logger,
                                   std::shared_ptr<IAsset>* asset)
{
    const auto id = ParseIMAPItemId(assetId);
    if (!id) {
        LogIMAPLine(logger, "BadCast: On msgUID in IMAP folder's retrieve-asset.");
        return 2;
    }
    const uint32_t validity = uidValidity_.load();
    if (id->uidValidity && validity != 0 && *id->uidValidity != validity)
        return 2;
    if (IsRefusedUID(id->uid)) {
        LogIMAPLine(logger, "[Info] The message was not fetched earlier in this run: " + RefusalOf(id->uid) + ".");
        return 2;
    }
    auto fetched = std::make_shared<std::shared_ptr<IAsset>>();
    auto ending = std::make_shared<IMAPFetchEnding>();
    auto future = FetchMessages(
        std::to_string(id->uid), cancel, nullptr,
        [fetched](std::shared_ptr<IAsset> message, uint32_t) {
            *fetched = std::move(message);
            return true;
        },
        ending);
    // A mailbox that cannot be selected starts no fetch.
    if (!future.valid())
        return 2;
    const auto code = static_cast<CURLcode>(future.get());
    if (IsRefusedUID(id->uid)) {
        LogIMAPLine(logger, "[Error] The message with UID " + std::to_string(id->uid) + " of mailbox '" +
                                WideToUTF8(GetPath()) + "' is not fetched: " + RefusalOf(id->uid) + ".");
        return 2;
    }
    if (code == CURLE_REMOTE_FILE_NOT_FOUND)
        return 2;
    // The server would not give the message: its own words, not a transfer error.
    if (!*fetched && (code == CURLE_QUOTE_ERROR || (code == CURLE_RECV_ERROR && ending->bye))) {
        LogIMAPLine(logger, "[Error] " + ServerWithheldMessage(id->uid, *ending, code == CURLE_RECV_ERROR) + ".");
        return 2;
    }
    const int result = IMAPAssetStore::MapIMAPCurlResult(code, logger);
    if (result == 0 && !*fetched)
        return 2;
    if (asset != nullptr && result == 0)
        *asset = *fetched;
    return result;
}

}  // namespace DraveneMIMEEngineCommon
