// A meta journal from outside (a cloud copy of ".meta") imported into a scratch cache: a damaged
// zip, odd entry names and records, a hostile "folders.xml". The import must end, and when it
// reports failure the cache must be exactly as it was.
//
// Input: two bytes (little-endian) giving the length of "folders.xml", its bytes, then the bytes
// of "meta0.zip".
#include <sqlite3.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteStatement.h"
#include "platform/HostPath.h"
#include "assets/StorageLocation.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheRecordSeams.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "streams/ContainerData.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// Runs one import per input against a cache database built afresh, and compares text snapshots of
// that cache taken before and after. The backing collection is made once per process and shared by
// later inputs, while the cache folder is deleted and seeded again for each. The record callbacks
// are registered before the store opens. A snapshot is compared only when the import reports
// failure, since a successful one may change the rows.
constexpr char kMember[] = "0a1b2c3d-0000-4000-8000-00000000f0a2";

std::filesystem::path ScratchFolder()
{
    // Prefers /dev/shm, which on Linux is normally held in memory, because each input creates and
    // deletes a whole database.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers running side by side out of each other's files.
    return base / ("velmoor-fuzz-metazip-" + std::to_string(::getpid()));
}

// A collection holding two messages and a contact, so that the journal has an end to find.
std::shared_ptr<ArchiveCollectionStore> BackingCollection()
{
    // The static initializer runs on the first call only, so the three items are pushed once and
    // not again for each input. The files sit in "collection", beside the "cache" folder that each
    // run removes.
    static std::shared_ptr<ArchiveCollectionStore> collection = [] {
        const auto folder = ScratchFolder() / "collection";
        std::filesystem::create_directories(folder);
        auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath((folder / "member").string()), 0, 0,
                                               StorageInUse, kMember, 0);
        auto store = std::make_shared<ArchiveCollectionStore>(
            ArchivedStorage::UUIDBytes {0xC0, 0xC1, 0xC2, 0xC3}, std::vector<std::shared_ptr<StorageLocation>> {member},
            u"cache", DVPlatform::FromHostPath((folder / "collection.db").string()));
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            std::abort();
        for (uint16_t type : {ArchivedStorage::Email, ArchivedStorage::Email, ArchivedStorage::Contact}) {
            auto bytes = std::make_shared<std::vector<uint8_t>>(8, 'x');
            ArchiveItemAddress out;
            store->PushItem(out, std::make_shared<DVByteVectorData>(bytes), {}, type, ArchivedStorage::ContentItem,
                            ArchivedStorage::kRootFolderAddress, 0);
        }
        return store;
    }();
    return collection;
}

void RegisterRecordInsert()
{
    // Expiring earlier versions does nothing here, so a changed row in a snapshot never comes from
    // that callback.
    ViewCacheRecordFunctions functions;
    functions.expireSourceItemVersions = [](sqlite3*, const std::string&, int, int64_t) {};
    functions.insertRecordText = [](sqlite3* db, int assetType, const std::string& text, int64_t rowId) -> int64_t {
        pugi::xml_document document;
        // If the text gives no element, pugixml hands back a null node whose attributes read as 0
        // or an empty string, so the insert below is still tried with those values.
        document.load_buffer(text.data(), text.size());
        // Type 2 goes to messages, 3 to contacts and every other value to the calendar table. The
        // name is picked from these three literals, never from the record, so joining it into the
        // SQL is fixed text; the record's own values are bound as parameters.
        const char* table = assetType == 2   ? "MessageDetailsV1"
                            : assetType == 3 ? "ContactDetailsV1"
                                             : "CalendarDetailsV1";
        const std::string sql = std::string("INSERT INTO `") + table +
                                "`(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, "
                                "BACKUPASSETTRACKID) VALUES(?1, ?2, ?3, ?4, ?5);";
        const pugi::xml_node record = document.first_child();
        // A refused insert, for example a row id already taken, is reported as 0 instead of a row
        // id.
        if (DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
                db, sql.c_str(), -1, rowId, record.attribute("FolderID").as_llong(),
                record.attribute("Flags").as_llong(), std::string(record.attribute("SourceID").as_string()),
                std::string(record.attribute("BackupID").as_string()))) != 0)
            return 0;
        return sqlite3_last_insert_rowid(db);
    };
    SetViewCacheRecordFunctions(functions);
}

// Every row of the tables the import may change, and the list of tables.
std::string CacheSnapshot(sqlite3* db)
{
    std::string text;
    // Ordering by ROWID makes two reads of unchanged rows give the same text. The sqlite_master
    // query also shows a table or index that a failed import left behind.
    for (const char* sql :
         {"SELECT * FROM FoldersV1 ORDER BY ROWID", "SELECT * FROM FolderHistory ORDER BY ROWID",
          "SELECT ROWID, FOLDERID, FLAGS, DATEEXPIRED, SOURCEASSETTRACKID FROM MessageDetailsV1 ORDER BY ROWID",
          "SELECT ROWID, FOLDERID, FLAGS FROM ContactDetailsV1 ORDER BY ROWID", "SELECT * FROM AppPreferences",
          "SELECT name FROM sqlite_master ORDER BY name"}) {
        sqlite3_exec(
            db, sql,
            [](void* context, int columns, char** values, char**) {
                auto& out = *static_cast<std::string*>(context);
                // Each value ends in "|" and each row in ";", with NULL spelled out: the seeded
                // root folder starts "1|Store Root|NULL|".
                for (int i = 0; i < columns; ++i)
                    out += std::string(values[i] ? values[i] : "NULL") + "|";
                out += ";";
                return 0;
            },
            &text, nullptr);
        text += "\n";
    }
    return text;
}

void SeedCache(const std::string& path)
{
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path, 0, &db);
    CreateViewCacheTables(db);
    DraveneCommon::WriteDBSchemaVersion(db);
    // The folder inserts name no columns, so their nine values must match the table's column count
    // and order. The message row points at folder 2, the Inbox, giving the import existing rows
    // that it could damage.
    sqlite3_exec(db,
                 "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
                 "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f-inbox', 1, 4, 1, 0, 0, 0);"
                 "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID) "
                 "VALUES(1, 2, 0, 's1', 'b1');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
    // Without both length bytes there is nothing to split, and size - 2 below would wrap around to
    // a huge number.
    if (size < 2)
        return 0;
    // The length is capped at what is left. Bytes 05 00 in a 20-byte input give 5 bytes of
    // folders.xml and 13 of zip; FF FF in a 10-byte input gives all 8 to folders.xml and leaves an
    // empty zip.
    const size_t foldersLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    auto collection = BackingCollection();
    RegisterRecordInsert();
    const auto folder = ScratchFolder() / "cache";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / ".meta");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the import looks for it.
    std::ofstream(folder / ".meta" / "folders.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(foldersLength));
    std::ofstream(folder / ".meta" / "meta0.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 2 + foldersLength),
               static_cast<std::streamsize>(size - 2 - foldersLength));
    const std::string cachePath = (folder / "cache.db").string();
    SeedCache(cachePath);
    {
        auto store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(cachePath), u"", u"", u"");
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            std::abort();
        store->AddBackingStore(collection);
        // Taken after the store is open and its backing store added, so changes made by those
        // steps are not blamed on the import.
        const std::string before = CacheSnapshot(store->GetCacheDatabase());
        // The && runs the import first and takes the second snapshot only if it returned false.
        if (!store->ImportMetaZipsInDatabase(nullptr) && CacheSnapshot(store->GetCacheDatabase()) != before)
            std::abort();  // a failed import changed the cache
        // The store is closed and its block left before the folder beneath it is removed.
        store->CloseStore(nullptr, nullptr);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
