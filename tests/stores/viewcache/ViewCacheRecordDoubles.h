// Stand-ins for the copy path's functions (ViewCacheRecordFunctions), so the flag, purge and
// journal tests choose what happens: Action records go to the store's journal and are remembered,
// or are refused from the n-th on; item record texts are inserted with the columns these tests
// read. Leaving puts the copy path's own functions back.
#pragma once

#include <sqlite3.h>

#include <pugixml.hpp>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteStatement.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheRecordSeams.h"
#include "stores/viewcache/flags/ViewCacheRowIds.h"

namespace ViewCacheTest {

using namespace DraveneMIMEEngineCommon;

// Replaces the functions that store records with ones a test can steer and inspect, for as long as
// a RecordDoubles object lives. An Action record is appended to the journal of the folder's store
// and then remembered with its asset type, unless a set failure point has been reached. Older
// versions of an item are expired and moved up one generation by plain SQL, and record texts are
// parsed and inserted as rows. RecordText builds texts in the form that InsertRecordText reads
// back. The installed functions and the object share one locked state.
struct StoredAction {
    int assetType;
    std::string text;
};

// Use one at a time: a second object replaces the functions of the first, and whichever ends first
// puts the defaults back for both. Copying is barred because each copy would restore them again.
class RecordDoubles {
public:
    // failFrom: the n-th record (1-based) and every later one is refused; 0 never.
    explicit RecordDoubles(int failFrom = 0) : state_(std::make_shared<State>())
    {
        state_->failFrom = failFrom;
        // The lambda captures the shared pointer and not the object, so a copy of the function
        // that outlives this object still has valid state.
        auto state = state_;
        ViewCacheRecordFunctions functions;
        functions.storeActionRecord = [state](DVViewCacheAssetFolderMutable& folder, int assetType,
                                              const std::string& record) {
            // Held across the journal append too, so the remembered actions keep the order of the
            // journal.
            std::lock_guard<std::mutex> hold(state->lock);
            ++state->attempts;
            // Refused attempts count as well. With failFrom 3, attempts 1 and 2 are stored, and
            // the third and all later ones return 2 with nothing written.
            if (state->failFrom > 0 && state->attempts >= state->failFrom)
                return 2;
            auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(folder.GetStore());
            // A record the journal did not take is not remembered, so Actions() lists only those
            // appended.
            if (!store || !store->AppendMetaRecord(record))
                return 2;
            state->actions.push_back({assetType, record});
            return 0;
        };
        functions.expireSourceItemVersions = [](sqlite3* db, const std::string& source, int assetType, int64_t folder) {
            if (source.empty())
                return;
            const char* table = assetType == 2   ? "MessageDetailsV1"
                                : assetType == 3 ? "ContactDetailsV1"
                                : assetType == 4 ? "CalendarDetailsV1"
                                                 : "GeneralAssetDetailsV1";
            // Must run before the generation is raised: it finds the current version by FLAGS >>
            // 24 being 0, and after the next update no row of this item would match. A row that
            // already has an expiry date keeps it.
            const std::string expire = std::string("UPDATE `") + table +
                                       "` SET DATEEXPIRED=?1 WHERE (FLAGS >> 24) = 0 AND FOLDERID=?2 AND "
                                       "SOURCEASSETTRACKID=?3 AND DATEEXPIRED IS NULL;";
            DraveneCommon::SQLiteStepToDone(
                DraveneCommon::SQLitePrepare(db, expire.c_str(), -1, int64_t {1000}, folder, source));
            // Raises every version of the item in the folder, current or not, and keeps the low 24
            // bits. FLAGS 2 becomes 16777218, and at the next call 33554434.
            const std::string bump = std::string("UPDATE ") + table +
                                     " SET FLAGS = ((((FLAGS >> 24) + 1) << 24) | (FLAGS & 0x00FFFFFF)) WHERE "
                                     "SOURCEASSETTRACKID=?1 AND FOLDERID=?2;";
            DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(db, bump.c_str(), -1, source, folder));
        };
        functions.insertRecordText = [](sqlite3* db, int assetType, const std::string& text, int64_t rowId) {
            return InsertRecordText(db, assetType, text, rowId);
        };
        SetViewCacheRecordFunctions(functions);
    }
    ~RecordDoubles() { SetViewCacheRecordFunctions(DefaultViewCacheRecordFunctions()); }
    RecordDoubles(const RecordDoubles&) = delete;
    RecordDoubles& operator=(const RecordDoubles&) = delete;

    std::vector<StoredAction> Actions() const
    {
        // The copy is made under the lock, so a caller can walk it while records still arrive.
        std::lock_guard<std::mutex> hold(state_->lock);
        return state_->actions;
    }

    // Inserts the columns the tests read; rowId 0 takes the next id that was never given.
    static int64_t InsertRecordText(sqlite3* db, int assetType, const std::string& text, int64_t rowId)
    {
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size()))
            return 0;
        // The element's name is not looked at; assetType alone picks the table, and a kind other
        // than 2 or 3 goes to the calendar table.
        const pugi::xml_node record = document.first_child();
        const char* table = assetType == 2   ? "MessageDetailsV1"
                            : assetType == 3 ? "ContactDetailsV1"
                                             : "CalendarDetailsV1";
        const int64_t id = rowId > 0 ? rowId : NextDetailRowId(db, table);
        const std::string sql = std::string("INSERT INTO `") + table +
                                "`(ROWID, FOLDERID, DATECREATED, FLAGS, ASSETHASH, SOURCEASSETTRACKID, "
                                "BACKUPASSETTRACKID) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);";
        // An attribute that is absent reads as 0 or as empty text. A failed insert, such as a
        // ROWID already in use, returns 0 before any full-text row is written.
        if (DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
                db, sql.c_str(), -1, id, record.attribute("FolderID").as_llong(), record.attribute("Time").as_llong(),
                record.attribute("Flags").as_llong(), record.attribute("AssetHash").as_llong(),
                std::string(record.attribute("SourceID").as_string()),
                std::string(record.attribute("BackupID").as_string()))) != 0)
            return 0;
        // Only messages have a subject column and full-text rows here. Both full-text rows take
        // the message's own id, so a MATCH gives back its ROWID.
        if (assetType == 2) {
            DraveneCommon::SQLiteStepToDone(
                DraveneCommon::SQLitePrepare(db, "UPDATE MessageDetailsV1 SET SUBJECT = ?1 WHERE ROWID = ?2", -1,
                                             std::string(record.attribute("Subject").as_string()), id));
            DraveneCommon::SQLiteStepToDone(
                DraveneCommon::SQLitePrepare(db, "INSERT INTO Conversation(rowid, SUBJECT) VALUES(?1, ?2)", -1, id,
                                             std::string(record.attribute("Subject").as_string())));
            DraveneCommon::SQLiteStepToDone(
                DraveneCommon::SQLitePrepare(db, "INSERT INTO MessageContent(rowid, TEXT) VALUES(?1, ?2)", -1, id,
                                             std::string(record.child("Text").text().as_string())));
        }
        return id;
    }

private:
    // The lock guards attempts and actions; failFrom is set before the functions are installed and
    // only read afterwards.
    struct State {
        std::mutex lock;
        int failFrom = 0;
        int attempts = 0;
        std::vector<StoredAction> actions;
    };
    std::shared_ptr<State> state_;
};

// An item record text of the element the kind's reader takes: "EmailInfo", "ContactInfo" or
// "CalendarInfo", with the attributes the journal reads.
inline std::string RecordText(const char* element, int64_t rowId, int64_t folderId, const std::string& source,
                              const std::string& backup, const std::string& subject = "", int64_t flags = 0,
                              const std::string& body = "")
{
    pugi::xml_document document;
    pugi::xml_node record = document.append_child(element);
    // InsertRecordText does not read this attribute; it takes the row id from its own parameter.
    record.append_attribute("RowID").set_value(static_cast<long long>(rowId));
    record.append_attribute("FolderID").set_value(static_cast<long long>(folderId));
    // Fixed values: InsertRecordText stores this as DATECREATED 100, and the AssetHash below as 7.
    record.append_attribute("Time").set_value(100);
    record.append_attribute("SourceID").set_value(source.c_str());
    record.append_attribute("BackupID").set_value(backup.c_str());
    record.append_attribute("Subject").set_value(subject.c_str());
    record.append_attribute("Flags").set_value(static_cast<long long>(flags));
    record.append_attribute("AssetHash").set_value(7);
    record.append_child("Text").text().set(body.c_str());
    std::ostringstream text;
    // Printing the node and not the document writes no XML declaration, so the text starts with
    // the record element.
    record.print(text, "\t", pugi::format_indent);
    return text.str();
}

}  // namespace ViewCacheTest
