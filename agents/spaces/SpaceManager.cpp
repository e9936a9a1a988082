/*
 * Keeps the rows of the Spaces table and the map of live space objects in step. LoadSpaces builds
 * an object from each row; adding and updating write the row first and touch the map and post a
 * notification only when that write succeeded. A cloud location is split into columns when stored
 * and rebuilt around a new drive when read, and the drive then reports its status to the space
 * through a weak pointer. One recursive lock guards the map, so methods that hold it can call each
 * other. CreateSpace decides the concrete class, and the manager must be owned by a shared pointer
 * because its notifications carry it as sender.
 */
#include "agents/spaces/SpaceManager.h"

#include <sqlite3.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceNotifications.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/CloudDriveFactory.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"

namespace VMRAppCommon {

using DraveneCommon::SQLitePrepare;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;
using DVFileSystem::DVPath;

// AddSpace and the default row insert by position, without column names, so both depend on this
// order and on there being eleven columns.
const char* const kSpacesTableStatement =
    "CREATE TABLE IF NOT EXISTS 'Spaces' ('ROWID'\tINTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,"
    "'SPACEUID' TEXT UNIQUE,'NAME' TEXT,'CLOUDPROVIDER' INTEGER,'AUTHENTICATIONTOKEN' INTEGER,"
    "'CLOUDDIRPATH' TEXT,'LOCALDIRPATH' TEXT,'REPLICATIONMODE' INTEGER,'CONNECTIONINFO' BLOB,'MAXSIZE' INTEGER,"
    "'FLAGS' INTEGER);";
// SPACEUID is unique, so on later starts this insert fails and the existing row, with whatever
// name it has by then, stays untouched.
const char* const kDefaultSpaceRowStatement =
    "INSERT INTO `Spaces` VALUES(NULL, 'com.orvane.space.localdisk', 'On My Computer', 0, NULL, NULL, NULL, 2, "
    "NULL, 0, 0)";

namespace {

constexpr char kFTPConnectionElement[] = "FTP";

std::atomic<int32_t> spaceManagerSenderSlot {0};
[[maybe_unused]] const int32_t spaceManagerSenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(spaceManagerSenderSlot);

std::mutex& SpaceManagerSlotMutex()
{
    // A static inside a function is built on first use, so the slot and its mutex are ready even
    // for a caller that runs during static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SpaceManager>& SpaceManagerSlot()
{
    static std::shared_ptr<SpaceManager> slot;
    return slot;
}

int64_t ReadSpaceNumber(const std::string& text)
{
    int64_t value = 0;
    // The exception derives from std::exception, which is what LoadSpaces catches, so text that is
    // not a whole number ends the load with result 2 instead of passing as 0.
    if (!ReadWholeInt64(text, value))
        throw boost::bad_lexical_cast();
    return value;
}

// What a cloud location stores: provider number, credential key, and for an FTP server the
// connection settings.
struct SpaceLocationColumns {
    int provider = DraveneMIMEEngineCommon::ProviderLocalDisk;
    std::string token;
    std::string connection;
    bool ftp = false;
};

SpaceLocationColumns ClassifyCloudLocation(const DVPath& location)
{
    SpaceLocationColumns columns;
    // A location without traits, or a cloud location without a drive, keeps the defaults: provider
    // 0 and empty texts.
    if (!location.traits)
        return columns;
    if (location.GetScheme() == DVFileSystem::Cloud) {
        auto traits = std::static_pointer_cast<DVFileSystem::DVPathTraitsCloud>(location.traits);
        if (!traits->drive)
            return columns;
        columns.provider = DraveneMIMEEngineCommon::GetCloudProvider(traits->drive->GetProviderType());
        // Only the account key goes into the table; ReadSpaceRow later hands it to the drive
        // factory.
        if (traits->drive->GetCredentials())
            columns.token = traits->drive->GetCredentials()->GetAccountKey();
    } else if (location.GetScheme() == DVFileSystem::FTP) {
        auto traits = std::static_pointer_cast<DVFileSystem::DVPathTraitsFTP>(location.traits);
        columns.provider = DraveneMIMEEngineCommon::ProviderFTP;
        // Set even when the location has no drive, so AddSpace still binds the connection column,
        // then with an empty text.
        columns.ftp = true;
        if (traits->drive) {
            columns.token = traits->drive->GetCredentialKey();
            DraveneMIMEEngineCommon::ServerConfiguration configuration;
            configuration.ServerHostName = traits->drive->GetHost();
            configuration.Port = traits->drive->GetPort();
            configuration.ServerType = traits->drive->GetConnectionKind();
            columns.connection =
                DraveneMIMEEngineCommon::ServerConfiguration::ToXML(configuration, kFTPConnectionElement);
        }
    }
    return columns;
}

void ForwardSpaceStatus(const std::weak_ptr<ISpace>& weakSpace, DVNetwork::OperationStatus status)
{
    auto space = weakSpace.lock();
    // Only 0 to 2 are space statuses. Other operation results are dropped and the space keeps its
    // last status, and a space that is already gone is skipped.
    if (space && status >= 0 && status <= 2)
        space->SetStatus(status);
}

// The space's status follows what its drive's requests find, from the space's first use on,
// whether it was loaded or has just been made.
void ReportDriveStatusTo(const std::shared_ptr<ISpace>& space, const DVPath& cloudLocation)
{
    // The drive holds the space weakly: the space holds the drive through its location.
    std::weak_ptr<ISpace> weakSpace = space;
    // Assigning the callback replaces the former one. When UpdateSpace builds a new space around
    // the same drive, the drive reports to the new object from then on.
    auto forward = [weakSpace](DVNetwork::OperationStatus status) { ForwardSpaceStatus(weakSpace, status); };
    if (cloudLocation.traits && cloudLocation.GetScheme() == DVFileSystem::FTP) {
        auto traits = std::static_pointer_cast<DVFileSystem::DVPathTraitsFTP>(cloudLocation.traits);
        if (traits->drive)
            traits->drive->statusCallback = forward;
    } else if (cloudLocation.traits && cloudLocation.GetScheme() == DVFileSystem::Cloud) {
        auto traits = std::static_pointer_cast<DVFileSystem::DVPathTraitsCloud>(cloudLocation.traits);
        if (traits->drive)
            traits->drive->statusCallback = forward;
    }
}

}  // namespace

SpaceManager::SpaceManager(sqlite3* db) : db_(db) {}

int32_t SpaceManager::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(spaceManagerSenderSlot);
}

void SpaceManager::Post(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification)
{
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(notification);
}

int SpaceManager::LoadSpaces()
{
    sqlite3_exec(db_, kSpacesTableStatement, nullptr, nullptr, nullptr);
    // The result is ignored because this insert is expected to fail on every start after the
    // first.
    sqlite3_exec(db_, kDefaultSpaceRowStatement, nullptr, nullptr, nullptr);
    int result = 0;
    auto select = SQLitePrepare(db_, "SELECT * FROM 'Spaces';", -1);
    if (select) {
        try {
            // An exception leaves the loop, so rows after the unreadable one are not loaded. Those
            // read before it stay in the map and are still purged and initialised below.
            while (sqlite3_step(select.get()) == SQLITE_ROW)
                ReadSpaceRow(select.get());
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: SpaceManager::LoadSpaces - A space row could not be read: %s\n",
                   error.what());
            result = 2;
        }
        // Ends the read of the table before the purge deletes rows from it.
        sqlite3_reset(select.get());
    }
    // Purging comes before Initialize so that no folders are created for a space that is about to
    // go.
    PurgeDeletedSpaces();
    // GetSpaces returns a copy, so the folders, which may be on a server, are created without
    // holding the lock.
    for (const auto& space : GetSpaces())
        space->Initialize();
    return result;
}

void SpaceManager::ReadSpaceRow(sqlite3_stmt* statement)
{
    std::string uid, token, connection;
    std::u16string name, cloudPath, localPath;
    // These stand for columns that are NULL: a row without a replication mode loads as 1, cloud
    // only.
    int64_t provider = 0, mode = 1, flags = 0;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL)
            continue;
        const std::string field = sqlite3_column_name(statement, column);
        // The text must be fetched before the byte count: SQLite may convert a number to text
        // here, and the count then refers to the converted form. Taking the length from SQLite
        // also keeps zero bytes inside a value.
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string value(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        // Fields are matched by column name, so the order of the columns does not matter when
        // reading, unlike when inserting.
        if (field == "SPACEUID")
            uid = value;
        else if (field == "AUTHENTICATIONTOKEN")
            token = value;
        else if (field == "CONNECTIONINFO")
            connection = value;
        else if (field == "NAME")
            name = UTF8ToWide(value);
        else if (field == "CLOUDDIRPATH")
            cloudPath = UTF8ToWide(value);
        else if (field == "LOCALDIRPATH")
            localPath = UTF8ToWide(value);
        else if (field == "CLOUDPROVIDER")
            provider = ReadSpaceNumber(value);
        else if (field == "REPLICATIONMODE")
            mode = ReadSpaceNumber(value);
        else if (field == "FLAGS")
            flags = ReadSpaceNumber(value);
    }

    DVPath cloudLocation;
    if (provider == DraveneMIMEEngineCommon::ProviderFTP) {
        auto configuration =
            DraveneMIMEEngineCommon::ServerConfiguration::FromXML(connection, kFTPConnectionElement);
        // Connection settings that cannot be read are replaced by default ones, so the row still
        // becomes an FTP space that the user can see.
        if (!configuration)
            configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        // The FTP client registered from above when there is one.
        auto drive = MakeFTPDrive(configuration->ServerHostName, configuration->Port, configuration->ServerType, token);
        cloudLocation = DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), cloudPath);
    } else if (!token.empty() && !cloudPath.empty()) {
        std::shared_ptr<CloudDrive> drive;
        // The factory counts from one lower than the table: Google Drive is 2 here and passed as
        // 1, pCloud is 5 and passed as 4. A provider outside this range leaves the drive null, but
        // the row is still loaded.
        if (provider >= DraveneMIMEEngineCommon::ProviderGoogleDrive &&
            provider <= DraveneMIMEEngineCommon::ProviderPCloud)
            drive = DraveneMIMEEngineCommon::CreateCloudDriveClient(static_cast<int>(provider - 1), token);
        cloudLocation = DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), cloudPath);
    }
    DVPath localLocation(std::make_shared<DVFileSystem::DVPathTraitsFile>(), localPath);

    auto space = CreateSpace(name, uid, cloudLocation, localLocation, static_cast<int>(mode),
                             static_cast<uint64_t>(flags));
    {
        // The lock covers only the map entry; the drive and the space are built before it is
        // taken.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        spaces_[uid] = space;
    }
    ReportDriveStatusTo(space, cloudLocation);
}

void SpaceManager::PurgeDeletedSpaces()
{
    // The uids are collected first because DeleteSpace erases from the map. The recursive lock
    // would let it in during the loop, and the iterator would then be invalid.
    std::vector<std::string> unused;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        for (const auto& [uid, space] : spaces_) {
            if ((space->GetFlags() & kSpaceDeleteWhenUnused) != 0 && !IsSpaceInUse(uid))
                unused.push_back(uid);
        }
    }
    for (const std::string& uid : unused)
        DeleteSpace(uid);
}

int SpaceManager::ReleaseSpaces()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (const auto& entry : spaces_)
        entry.second->Close();
    // Only the objects are let go; the rows stay for the next load, and a space that someone still
    // holds lives on until released.
    spaces_.clear();
    return 0;
}

std::vector<std::shared_ptr<ISpace>> SpaceManager::GetSpacesByProvider(int provider)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    std::vector<std::shared_ptr<ISpace>> found;
    for (const auto& entry : spaces_) {
        if (entry.second->GetCloudProvider() == provider)
            found.push_back(entry.second);
    }
    return found;
}

std::vector<std::shared_ptr<ISpace>> SpaceManager::GetSpaces()
{
    // The returned vector is a snapshot that shares ownership, so callers can walk it while spaces
    // are added or deleted.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    std::vector<std::shared_ptr<ISpace>> all;
    for (const auto& entry : spaces_)
        all.push_back(entry.second);
    return all;
}

std::shared_ptr<ISpace> SpaceManager::AddSpace(const std::string& uid, const std::u16string& name,
                                               const DVPath& cloudLocation, const DVPath& localLocation,
                                               int replicationMode, uint64_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The table enforces unique uids but not unique names, so names are checked here, under the
    // same lock as the insert. A taken name gives a null pointer; a duplicate uid fails at the
    // insert and gives the same.
    if (FindSpaceByName(name))
        return {};
    const SpaceLocationColumns columns = ClassifyCloudLocation(cloudLocation);
    auto insert = SQLitePrepare(db_, "INSERT INTO 'Spaces' VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)", -1,
                                uid, WideToUTF8(name), columns.provider, columns.token,
                                WideToUTF8(cloudLocation.path), WideToUTF8(localLocation.path), replicationMode);
    if (!insert)
        return {};
    // Parameter 8 is left out of the bound arguments above. SQLite treats an unbound parameter as
    // NULL, so only FTP spaces store connection settings.
    if (columns.ftp)
        DraveneCommon::SQLiteBindText(insert, 8, columns.connection.data(), static_cast<int32_t>(columns.connection.size()));
    DraveneCommon::SQLiteBindInt64(insert, 9, static_cast<int64_t>(flags));
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        return {};
    insert.reset();
    auto space = CreateSpace(name, uid, cloudLocation, localLocation, replicationMode, flags);
    spaces_[uid] = space;
    if (space)
        ReportDriveStatusTo(space, cloudLocation);
    Post(std::make_shared<NewSpaceNotification>(shared_from_this(), space));
    return space;
}

int SpaceManager::UpdateSpace(const std::string& uid, const std::u16string& name, const DVPath& cloudLocation,
                              const DVPath& localLocation, int replicationMode, uint64_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!GetSpace(uid))
        return 2;
    const SpaceLocationColumns columns = ClassifyCloudLocation(cloudLocation);
    auto update = SQLitePrepare(db_,
                                "UPDATE 'Spaces' SET NAME=?1, CLOUDPROVIDER=?2, AUTHENTICATIONTOKEN=?3, "
                                "CLOUDDIRPATH=?4, LOCALDIRPATH=?5, REPLICATIONMODE=?6, FLAGS=?7 WHERE SPACEUID=?8",
                                -1, WideToUTF8(name), columns.provider, columns.token, WideToUTF8(cloudLocation.path),
                                WideToUTF8(localLocation.path), replicationMode, static_cast<int64_t>(flags), uid);
    if (!update || sqlite3_step(update.get()) != SQLITE_DONE)
        return 2;
    update.reset();
    // An update replaces the object instead of changing it. Callers that kept the old pointer
    // still see the old name and location, and must fetch the space again by uid after the
    // notification. A new ClientSpace starts with status 0 until its drive reports.
    auto space = CreateSpace(name, uid, cloudLocation, localLocation, replicationMode, flags);
    spaces_[uid] = space;
    if (space)
        ReportDriveStatusTo(space, cloudLocation);
    Post(std::make_shared<SpaceUpdatedNotification>(shared_from_this(), uid));
    return 0;
}

int SpaceManager::DeleteSpace(const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The result 2 covers a space still in use, an unknown uid and a usage query that failed,
    // since IsSpaceInUse answers true in that last case.
    if (IsSpaceInUse(uid) || !GetSpace(uid))
        return 2;
    auto remove = SQLitePrepare(db_, "DELETE FROM 'Spaces' WHERE SPACEUID=?1", -1, uid);
    DraveneCommon::SQLiteStepToDone(remove);
    remove.reset();
    spaces_.erase(uid);
    Post(std::make_shared<SpaceDeletedNotification>(shared_from_this(), uid));
    return 0;
}

std::shared_ptr<ISpace> SpaceManager::FindSpaceByName(const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (const auto& entry : spaces_) {
        // The comparison is exact, so names that differ only in case count as different.
        if (entry.second->GetName() == name)
            return entry.second;
    }
    return {};
}

std::shared_ptr<ISpace> SpaceManager::GetSpace(const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auto found = spaces_.find(uid);
    return found == spaces_.end() ? nullptr : found->second;
}

std::u16string SpaceManager::MakeDefaultSpaceName(const std::u16string& account, int provider)
{
    std::u16string base;
    switch (provider) {
    case 0: base = u"Local Folder"; break;
    case 1: base = u"FTP Account " + account; break;
    case 2: base = u"Google Drive Account " + account; break;
    case 3: base = u"Dropbox Account " + account; break;
    case 4: base = u"One Drive Account " + account; break;
    case 5: base = u"PCloud Account " + account; break;
    default: break;
    }
    // Provider 3 with the account "work" gives "Dropbox Account work". A provider outside 0 to 5
    // starts from an empty name.
    return MakeUniqueSpaceName(base);
}

std::u16string SpaceManager::MakeUniqueSpaceName(const std::u16string& name)
{
    std::u16string candidate = name;
    // The number is added to the original name each time, not to the last candidate. With "Local
    // Folder" and "Local Folder (1)" taken, the result is "Local Folder (2)". The name is not
    // reserved, so AddSpace checks it again.
    for (int n = 1; FindSpaceByName(candidate); ++n)
        candidate = name + u" (" + UTF8ToWide(std::to_string(n)) + u")";
    return candidate;
}

bool SpaceManager::IsSpaceInUse(const std::string& uid)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    int64_t count = -1;
    // The quoted text is a single table name that contains a dot, not a table inside an attached
    // database.
    auto query = SQLitePrepare(db_, "SELECT COUNT(*) FROM 'VMRTeamProfileManager.SpaceLocations' WHERE SPACEUID=?1",
                               -1, uid);
    // COUNT yields one row even when nothing matches, so anything else is a failed query. It
    // counts as in use, because a wrong "unused" would let the space be deleted.
    if (DraveneCommon::SQLiteStepInt64(query, count) != SQLITE_ROW)
        return true;
    return count != 0;
}

std::shared_ptr<ISpace> ClientSpaceManager::CreateSpace(const std::u16string& name, const std::string& uid,
                                                        const DVPath& cloudLocation, const DVPath& /*localLocation*/,
                                                        int replicationMode, uint64_t flags)
{
    // The local location is not passed on: ClientSpace sets its own from whether the cloud
    // location is empty.
    return std::make_shared<ClientSpaceLocal::ClientSpace>(name, uid, cloudLocation, replicationMode, flags);
}

std::shared_ptr<SpaceManager> GetSpaceManager()
{
    std::lock_guard<std::mutex> lock(SpaceManagerSlotMutex());
    // The pointer is copied under the mutex, so the caller's manager stays alive even if another
    // is set meanwhile. It is null until SetSpaceManager has been called.
    return SpaceManagerSlot();
}

void SetSpaceManager(std::shared_ptr<SpaceManager> manager)
{
    std::lock_guard<std::mutex> lock(SpaceManagerSlotMutex());
    // If the slot held the last reference, the old manager is destroyed while this mutex is
    // locked. The mutex is not recursive, so that destruction must not call GetSpaceManager.
    SpaceManagerSlot() = std::move(manager);
}

}  // namespace VMRAppCommon
