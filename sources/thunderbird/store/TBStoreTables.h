// The Thunderbird store's own state tables in the store's database: which folders and which
// messages have reached a backup.
#pragma once

namespace DraveneMIMEEngineCommon::TBStoreTables {

inline constexpr const char* kCreateFolders =
    "CREATE TABLE IF NOT EXISTS `TBStore.MorkFoldersV1` (`ROWID` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "`FOLDERUID` TEXT UNIQUE);";
inline constexpr const char* kCreateFoldersUIDUpdated =
    "CREATE TABLE IF NOT EXISTS `TBStore.MorkFoldersV1UIDUpdated` (`ROWID` INTEGER UNIQUE, `FOLDERUID` TEXT);";
inline constexpr const char* kCreateFolderTimeStamps =
    "CREATE TABLE IF NOT EXISTS `TBStore.MorkFoldersTimeStampV1` (`ROWID` INTEGER PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, `FOLDERUID` TEXT UNIQUE, `LASTMODIFIEDTIME` INTEGER);";
inline constexpr const char* kCreateAssets =
    "CREATE TABLE IF NOT EXISTS `TBStore.MorkAssetsV1` (`ROWID` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "`FOLDERID` INTEGER, `MSGKEY` INTEGER, `OFFSET` INTEGER, `ACTUALSIZE` INTEGER, `DISKSIZE` INTEGER, "
    "`MSGID` TEXT, `TIME` INTEGER, `DISPLAYDETAIL` TEXT, `MORKASSETUID` TEXT, `FLAGS` INTEGER, "
    "`STORETOKEN` TEXT, `QUERYSTATUS` INTEGER, UNIQUE(`FOLDERID`, `MORKASSETUID`));";

// The rows an incremental walk still has to pass, found without reading the folder's other rows:
// a run with nothing new stays cheap however large the folder.
inline constexpr const char* kCreatePendingIndex =
    "CREATE INDEX IF NOT EXISTS `TBStore.MorkAssetsV1.Pending` ON `TBStore.MorkAssetsV1` (`FOLDERID`) WHERE "
    "`QUERYSTATUS` <> 1 AND `QUERYSTATUS` <> 4;";

// Row states of a message in the incremental backup.
enum QueryStatus : int {
    StatusNew = 0,
    StatusDelivered = 1,
    StatusModified = 2,
    StatusDeleted = 3,
    StatusFrozen = 4,
    StatusNoLocalContent = 5,
};

// Folder kinds the store hands its folders.
enum FolderKind : int {
    KindRoot = 0,
    KindLocal = 1,
    KindIMAP = 2,
    KindPOP3 = 3,
};

}  // namespace DraveneMIMEEngineCommon::TBStoreTables
