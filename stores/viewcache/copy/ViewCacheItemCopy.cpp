/*
 * Holds the steps that decide where an item's row goes, retire its older rows and fingerprint its
 * content. The asset type drives nearly all of it: one switch picks the folder type, another the
 * detail table, and others the record inserter and the hash method, so a new asset type has to be
 * considered in each. The functions keep no state between calls; the SQL ones work on the caller's
 * connection and open no transaction themselves, so atomicity is up to the caller.
 */
#include "stores/viewcache/copy/ViewCacheItemCopy.h"

#include <gmime/gmime.h>

#include <ctime>

#include "assets/cards/CardHashHelper.h"
#include "assets/mime/DVCRCStream.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageCRC.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/CRC32.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "stores/viewcache/records/DVViewCacheMessageWriter.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStepToDone;

int FolderTypeForAssetType(int assetType)
{
    switch (assetType) {
    case AssetTypeEmail:
        return 4;
    case AssetTypeContact:
        return 2;
    case AssetTypeCalendarEvent:
        return 1;
    case AssetTypeTask:
        return 6;
    case AssetTypeNote:
        return 5;
    case AssetTypeJournal:
        return 3;
    default:
        return 7;
    }
}

const char* DetailTableForAssetType(int assetType)
{
    switch (assetType) {
    case AssetTypeEmail:
        return "MessageDetailsV1";
    case AssetTypeContact:
        return "ContactDetailsV1";
    case AssetTypeCalendarEvent:
        return "CalendarDetailsV1";
    default:
        return "GeneralAssetDetailsV1";
    }
}

void ExpireSourceItemVersions(sqlite3* db, const std::string& sourceTrackId, int assetType, int64_t folderRowId)
{
    if (sourceTrackId.empty())
        return;
    const std::string table = DetailTableForAssetType(assetType);
    const auto now = static_cast<int64_t>(std::time(nullptr));
    // The generation is tested by shift, never by a 32-bit mask that a high generation would pass.
    const std::string expire = "UPDATE `" + table +
                               "` SET DATEEXPIRED=?1 WHERE (FLAGS >> 24) = 0 AND FOLDERID=?2 AND "
                               "SOURCEASSETTRACKID=?3 AND DATEEXPIRED IS NULL;";
    // This must run before the bump below: it finds the current version by generation 0, and after
    // the bump no row of this item in the folder would match. The statement's result isn't looked
    // at, so the caller learns nothing of a failure.
    SQLiteStepToDone(SQLitePrepare(db, expire.c_str(), -1, now, folderRowId, sourceTrackId));
    // Adds one to the generation and keeps the low 24 flag bits: 0x01000002 gives ((1 + 1) << 24)
    // | 0x2 = 0x02000002. Rows that already had an expiry move too, which leaves generation 0 free
    // for the row of the next version.
    const std::string bump = "UPDATE " + table +
                             " SET FLAGS = ((((FLAGS >> 24) + 1) << 24) | (FLAGS & 0x00FFFFFF)) WHERE "
                             "SOURCEASSETTRACKID=?1 AND FOLDERID=?2;";
    SQLiteStepToDone(SQLitePrepare(db, bump.c_str(), -1, sourceTrackId, folderRowId));
}

std::u16string IndexedDisplayName(const std::shared_ptr<IAsset>& asset)
{
    const int type = asset ? asset->GetAssetType() : 0;
    if (!asset || type == AssetTypeEmail || type == AssetTypeContact || type == AssetTypeCalendarEvent)
        return {};
    return asset->GetDisplayName();
}

int64_t InsertRecordText(sqlite3* db, int assetType, const std::string& recordText, int64_t rowId)
{
    // The deserializers take this as an argument, but its value is not used afterwards: the row is
    // inserted under the caller's rowId.
    int64_t textRowId = 0;
    switch (assetType) {
    case AssetTypeEmail:
        return InsertEmailRecord(db, DVViewCacheMessageWriter::DeSerializeEmail(recordText, textRowId), rowId);
    case AssetTypeContact:
        return InsertContactRecord(db, DVViewCacheMessageWriter::DeSerializeContact(recordText, textRowId), rowId);
    case AssetTypeCalendarEvent:
        return InsertCalendarRecord(db, DVViewCacheMessageWriter::DeSerializeCalendar(recordText, textRowId), rowId);
    default:
        return 0;
    }
}

uint32_t ComputeItemHash(const std::shared_ptr<IAsset>& asset, const std::vector<uint8_t>& bytes,
                         std::shared_ptr<GMimeMessage>& message, bool& parsed)
{
    const int type = asset ? asset->GetAssetType() : 0;
    // An already parsed message saves a second parse. If GetMessage gives null, the overload below
    // parses the bytes instead; for an e-mail of another class, a message the caller passed in is
    // kept and hashed. A null asset counts as type 0 and gets the plain CRC-32.
    if (type == AssetTypeEmail)
        if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset))
            message = eml->GetMessage();
    return ComputeItemHash(type, bytes, message, parsed);
}

uint32_t ComputeItemHash(int assetType, const std::vector<uint8_t>& bytes, std::shared_ptr<GMimeMessage>& message,
                         bool& parsed)
{
    using DraveneStringUtilities::CRC32Update;
    parsed = true;
    auto stream = [&bytes]() -> std::shared_ptr<DVDataStreamIn> {
        // Copies the bytes into a vector the stream owns; only the contact and calendar cases pay
        // for that copy.
        return std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(bytes));
    };
    switch (assetType) {
    case AssetTypeEmail: {
        if (!message) {
            GMimeStream* memory = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()),
                                                                   bytes.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(memory);
            message = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
            // The message has its own reference, held by the adopted pointer, so the local
            // references to parser and stream can go here whether or not parsing succeeded.
            g_object_unref(parser);
            g_object_unref(memory);
        }
        if (message)
            return ComputeMessageCRC(message.get());
        parsed = false;
        return CRC32Update(0, bytes.data(), bytes.size());
    }
    case AssetTypeContact:
        return VCFHashHelper().ComputeHash(stream());
    case AssetTypeCalendarEvent:
        return ICSHashHelper().ComputeHash(stream());
    default:
        return CRC32Update(0, bytes.data(), bytes.size());
    }
}

uint32_t HashWithOneMoreLineEnd(uint32_t messageHash)
{
    // A finished CRC-32 is the complement of its running register. The inner ~ recovers the
    // register, Update feeds in the two bytes CR LF, and the outer ~ finishes it again, so the
    // longer message's hash comes from the old hash alone, without its content.
    return ~DVCRCStream::Update(~messageHash, "\r\n", 2);
}

}  // namespace DraveneMIMEEngineCommon
