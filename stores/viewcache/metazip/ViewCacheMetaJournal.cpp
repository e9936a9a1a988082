// The journal beside the cache database: "folders.xml" and the numbered meta zips of records.
// Nothing is written while recording is off, which is how the program always runs.
#include <sqlite3.h>
#include <zip.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "streams/AESFilters.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/metazip/ViewCacheMetaZipFiles.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr zip_int64_t kMetaZipEntryLimit = 5000;

// Closes (and so writes) the zip when the last holder lets go, unless it was closed already.
struct MetaZipCloser {
    bool active = true;
    void operator()(zip_t* archive) const
    {
        if (active && archive && zip_close(archive) != 0)
            zip_discard(archive);
    }
};

// Closes the held zip now; false when libzip could not write it.
bool CloseHeldMetaZip(std::shared_ptr<zip_t>& held)
{
    if (!held)
        return true;
    zip_t* archive = held.get();
    std::get_deleter<MetaZipCloser>(held)->active = false;
    held.reset();
    if (zip_close(archive) == 0)
        return true;
    DV_LOG(LogError, "%s ERROR: Unable to write meta zip: %s\n", zip_strerror(archive));
    zip_discard(archive);
    return false;
}

std::string MetaColumnText(const SQLiteStatement& statement, int column)
{
    std::string text;
    SQLiteColumnText(statement, column, text);
    return text;
}

}  // namespace

std::string DVViewCacheAssetStore::GetMetaFolderPath() const
{
    const std::string path = CachePathUTF8();
    if (path.empty())
        return {};
    return (std::filesystem::path(path).parent_path() / ".meta").string();
}

std::string DVViewCacheAssetStore::MetaZipPath(int64_t number) const
{
    return (std::filesystem::path(GetMetaFolderPath()) / ("meta" + std::to_string(number) + ".zip")).string();
}

int64_t DVViewCacheAssetStore::FindLastMetaZipNumber() const
{
    int64_t number = 0;
    std::error_code error;
    while (std::filesystem::exists(MetaZipPath(number + 1), error))
        ++number;
    return number;
}

bool DVViewCacheAssetStore::OpenCurrentMetaZip()
{
    CloseCurrentMetaZip();
    int error = 0;
    zip_t* archive = zip_open(MetaZipPath(metaZipNumber).c_str(), ZIP_CREATE, &error);
    if (!archive) {
        DV_LOG(LogError, "%s ERROR: Unable to open meta zip %s (%d)\n", MetaZipPath(metaZipNumber).c_str(), error);
        return false;
    }
    currentMetaZip = std::shared_ptr<zip_t>(archive, MetaZipCloser {});
    return true;
}

void DVViewCacheAssetStore::CloseCurrentMetaZip()
{
    CloseHeldMetaZip(currentMetaZip);
}

bool DVViewCacheAssetStore::AppendMetaRecord(const std::string& record)
{
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    if (!isOpen)
        return false;
    if (!recording)
        return true;
    if (!currentMetaZip) {
        if (metaZipNumber < 0)
            ReconcileMetaZip();
        if (!currentMetaZip && !OpenCurrentMetaZip())
            return false;
    }
    if (zip_get_num_entries(currentMetaZip.get(), 0) > kMetaZipEntryLimit) {
        if (!CloseHeldMetaZip(currentMetaZip))
            return false;
        ++metaZipNumber;
        if (!OpenCurrentMetaZip())
            return false;
        WriteFoldersXml();
    }
    const bool encrypt = storeKey && !storeKey->empty();
    const size_t size = record.size() + (encrypt ? kAESNonceLength : 0);
    // libzip frees the buffer with free() once the entry is written.
    auto* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data)
        return false;
    bool filled = true;
    if (encrypt)
        filled = AESEncryptData(reinterpret_cast<const uint8_t*>(record.data()), record.size(), data, size, storeKey);
    else
        std::memcpy(data, record.data(), record.size());
    if (!filled) {
        std::free(data);
        DV_LOG(LogError, "%s ERROR: Unable to encrypt a meta record with the store key\n");
        return false;
    }
    zip_source_t* source = zip_source_buffer(currentMetaZip.get(), data, size, 1);
    if (!source) {
        std::free(data);
        return false;
    }
    const std::string name = std::to_string(entryCounter + 1) + ".xml";
    const bool added =
        zip_file_add(currentMetaZip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0;
    if (!added)
        zip_source_free(source);
    // Closing writes the archive, so the record is on disk when this returns.
    const bool written = CloseHeldMetaZip(currentMetaZip);
    const bool reopened = OpenCurrentMetaZip();
    if (added && written)
        ++entryCounter;
    return added && written && reopened;
}

bool DVViewCacheAssetStore::WriteFoldersXml()
{
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    if (!recording || !cacheDatabase)
        return true;
    pugi::xml_document document;
    pugi::xml_node folders = document.append_child("Folders");
    SQLiteStatement rows = SQLitePrepare(
        cacheDatabase, "SELECT ROWID, PARENTFOLDERROWID, FOLDERUID, NAME, DEFAULTTYPE FROM `FoldersV1` ORDER BY ROWID;",
        -1);
    while (rows && sqlite3_step(rows.get()) == SQLITE_ROW) {
        pugi::xml_node entry = folders.append_child("Entry");
        entry.append_attribute("FID").set_value(static_cast<long long>(sqlite3_column_int64(rows.get(), 0)));
        entry.append_attribute("PID").set_value(static_cast<long long>(sqlite3_column_int64(rows.get(), 1)));
        entry.append_attribute("FolderUID").set_value(MetaColumnText(rows, 2).c_str());
        entry.append_attribute("Name").set_value(MetaColumnText(rows, 3).c_str());
        const bool untyped = sqlite3_column_type(rows.get(), 4) == SQLITE_NULL;
        entry.append_attribute("Type").set_value(untyped ? 7LL
                                                         : static_cast<long long>(sqlite3_column_int64(rows.get(), 4)));
    }
    pugi::xml_node history = document.append_child("FolderHistory");
    SQLiteStatement changes = SQLitePrepare(cacheDatabase,
                                            "SELECT `ROWID`, `FOLDERROWID`, `UPDATEACTION`, `UPDATEARGUMENT`, "
                                            "`DATECREATED` FROM `FolderHistory` ORDER BY ROWID;",
                                            -1);
    while (changes && sqlite3_step(changes.get()) == SQLITE_ROW) {
        pugi::xml_node entry = history.append_child("Entry");
        entry.append_attribute("ROWID").set_value(static_cast<long long>(sqlite3_column_int64(changes.get(), 0)));
        entry.append_attribute("FID").set_value(static_cast<long long>(sqlite3_column_int64(changes.get(), 1)));
        entry.append_attribute("UPDATE").set_value(static_cast<long long>(sqlite3_column_int64(changes.get(), 2)));
        entry.append_attribute("ARGUMENT").set_value(MetaColumnText(changes, 3).c_str());
        entry.append_attribute("DATECREATED").set_value(static_cast<long long>(sqlite3_column_int64(changes.get(), 4)));
    }
    std::error_code error;
    std::filesystem::create_directories(GetMetaFolderPath(), error);
    const std::string path = (std::filesystem::path(GetMetaFolderPath()) / "folders.xml").string();
    if (!document.save_file(path.c_str(), "\t", pugi::format_indent))
        DV_LOG(LogError, "%s ERROR: Unable to write %s\n", path.c_str());
    return true;
}

bool DVViewCacheAssetStore::RollMetaZip()
{
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    if (!isOpen)
        return false;
    if (!recording)
        return true;
    if (currentMetaZip && zip_get_num_entries(currentMetaZip.get(), 0) > 0) {
        CloseHeldMetaZip(currentMetaZip);
        ++metaZipNumber;
        if (!OpenCurrentMetaZip())
            return false;
    }
    WriteFoldersXml();
    return true;
}

void DVViewCacheAssetStore::ReconcileMetaZip()
{
    if (!recording)
        return;
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    std::error_code error;
    std::filesystem::create_directories(GetMetaFolderPath(), error);
    metaZipNumber = FindLastMetaZipNumber();
    if (!OpenCurrentMetaZip())
        return;
    zip_t* archive = currentMetaZip.get();
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (entries <= 0) {
        entryCounter = 0;
        return;
    }
    const zip_uint64_t last = static_cast<zip_uint64_t>(entries - 1);
    const char* name = zip_get_name(archive, last, ZIP_FL_ENC_GUESS);
    entryCounter = MetaEntryNumber(name ? name : "");
    std::string text;
    if (ReadMetaZipEntry(archive, last, 512, text)) {
        for (const MetaRecordKind& kind : kMetaRecordKinds) {
            if (!MetaTextStartsWith(text, kind.start))
                continue;
            const std::string sql = std::string("SELECT MAX(`ROWID`) FROM `") + kind.table + "`;";
            int64_t highest = 0;
            if (SQLiteStepInt64(SQLitePrepare(cacheDatabase, sql.c_str(), -1), highest) != SQLITE_ROW)
                highest = 0;
            if (ReadMetaRecordKeys(text).rowId > highest) {
                DV_LOG(LogDiagnostic, "%s Item found in meta zip that's not in store\n");
                if (zip_delete(archive, last) == 0)
                    --entryCounter;
            }
            break;
        }
    }
    CloseHeldMetaZip(currentMetaZip);
    ++metaZipNumber;
    OpenCurrentMetaZip();
}

}  // namespace DraveneMIMEEngineCommon
