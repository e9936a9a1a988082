// The pieces of the copy path that other view-cache operations share: retiring an item's earlier
// versions, inserting a record read back from its meta text, and the item's content hash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "assets/mime/GMimeForward.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// The status values of AssetCopyResult that the copy path gives.
enum CopyStatus : int {
    CopyStatusCopied = 0,
    CopyStatusEmptyItem = 1,
    CopyStatusAlreadyBackedUp = 2,
    CopyStatusCopyFailed = 3,
    CopyStatusSourceUnavailable = 6,
};

// Folder type of the items of an asset type (7, generic, for any other).
int FolderTypeForAssetType(int assetType);

// The detail table of an asset type: MessageDetailsV1, ContactDetailsV1, CalendarDetailsV1, else
// GeneralAssetDetailsV1.
const char* DetailTableForAssetType(int assetType);

// The current version of the source item in the folder expires now (unless it already has an
// expiry) and every stored version moves one generation back. Nothing for an empty id.
void ExpireSourceItemVersions(sqlite3* db, const std::string& sourceTrackId, int assetType, int64_t folderRowId);

// The display name an item's row keeps: only a general asset's row has one; a message, contact or
// event row is built from the content, and decoding a subject for nothing costs more than the
// row's look-ups. Empty for those kinds.
std::u16string IndexedDisplayName(const std::shared_ptr<IAsset>& asset);

// Reads an EmailInfo, ContactInfo or CalendarInfo text (asset type 2, 3 or 4) and inserts the
// record under rowId. The new ROWID, 0 when nothing was written.
int64_t InsertRecordText(sqlite3* db, int assetType, const std::string& recordText, int64_t rowId);

// The content hash of an item's stored bytes: for an e-mail the message CRC of its parsed message
// (`message` receives it; the item's own when it is an EMLEmailAsset), or the CRC-32 of the bytes
// when they do not parse (`parsed` false); the vCard or iCalendar hash for contacts and events; the
// CRC-32 of the bytes for anything else.
uint32_t ComputeItemHash(const std::shared_ptr<IAsset>& asset, const std::vector<uint8_t>& bytes,
                         std::shared_ptr<GMimeMessage>& message, bool& parsed);
// The same for stored bytes of an asset type (AssetTypeEmail ...) without an asset object; an
// e-mail is parsed from the bytes unless `message` already holds it.
uint32_t ComputeItemHash(int assetType, const std::vector<uint8_t>& bytes, std::shared_ptr<GMimeMessage>& message,
                         bool& parsed);

// The message hash of the same single-part message with one more CR LF at the end of its content
// (the content is the last thing the hash takes in). Mbox messages were once cut with the blank
// line before the next "From " line kept: a copy backed up then differs from today's by that line
// end alone.
uint32_t HashWithOneMoreLineEnd(uint32_t messageHash);

}  // namespace DraveneMIMEEngineCommon
