#!/usr/bin/env python3
"""Writes and reads per-profile databases in the layout that earlier versions of the program used,
independently of the C++ code: the tests load what this writes and compare what this reads.

  legacy_profile_db.py make PATH VERSION [LAST_STATUS]
      (VERSION -1: no DBSchemaInfo table; LAST_STATUS the stored "Profile_Last_Status", 0 unless given)
  legacy_profile_db.py dump PATH           (JSON of every table, rows by ROWID)
  legacy_profile_db.py manager FOLDER N LOCATIONS [URL ...]
      the manager database FOLDER/orvane.profile.mgr.legacy at schema 160710 listing N profiles
      "Legacy <i>" (uid legacy-<i>, folder Legacy-<i>.orvane, one backup store on a disk location
      below LOCATIONS, a file cache/blob-<i>.bin), the USB table of that time with two rows for
      legacy-0, and one more row per URL given (uid hostile-<j>) whose PROFILEURL is that text.
"""
import os
import json
import sqlite3
import sys
import time


def make(path, version, last_status=0):
    db = sqlite3.connect(path)
    if version != -1:
        db.execute("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT)")
        db.execute("INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', ?)", (str(version),))
    db.execute("CREATE TABLE 'VMRProfile.ProfileInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "KEY TEXT NOT NULL UNIQUE, VALUE TEXT NOT NULL)")
    yesterday = int(time.mktime(time.localtime(time.time() - 86400)[:3] + (0, 0, 0, 0, 0, -1)))
    for key, value in [("Profile_Name", "Old Mail"), ("Profile_UID", "uid-with-'quote"), ("Profile_Type", "0"),
                       ("Profile_Sync_History", "%02X%08X" % (3, 1600000000)),
                       ("Profile_Sync_Count_Per_Day", "%08X%08X" % (7, yesterday)),
                       ("Profile_Source_Type", "41"), ("Profile_Source_Path", "C:\\Users\\Ann\\Mail \u00e9t\u00e9"),
                       ("Profile_New_Folder_Sync_Mode", "1"), ("Profile_Flags", "18446744073709551615"),
                       ("Profile_Last_Status", str(last_status))]:
        db.execute("INSERT INTO 'VMRProfile.ProfileInfo' VALUES(NULL, ?, ?)", (key, value))
    # Before 170615 the stores and folder statuses lay in the tables that came before.
    old = version < 170615
    if old:
        db.execute("CREATE TABLE 'VMRProfile.StoreInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
                   "STORENAME TEXT NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER)")
        db.execute("CREATE TABLE 'VMRProfile.FolderQueryStatus' (FOLDERUID TEXT, STATUS INTEGER)")
    else:
        db.execute("CREATE TABLE 'VMRProfile.StoreInfo_1' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
                   "STORENAME TEXT NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER, "
                   "DEFAULTWINCODEPAGE INTEGER)")
        db.execute("CREATE TABLE 'VMRProfile.FolderQueryStatusV1' (FOLDERUID TEXT PRIMARY KEY UNIQUE, STATUS "
                   "INTEGER)")
    backup_role = 3 if version < 180425 else 1
    stores = [(1, "Source", "0d3c2b1a-0000-4000-8000-000000000001", 41, 0), (2, "Backup", "0d3c2b1a-0000-4000-8000-000000000002", 21, backup_role), (3, "Preview", "0d3c2b1a-0000-4000-8000-000000000003", 20, 2)]
    for row in stores:
        if old:
            db.execute("INSERT INTO 'VMRProfile.StoreInfo' VALUES(?, ?, ?, ?, ?)", row)
        else:
            db.execute("INSERT INTO 'VMRProfile.StoreInfo_1' VALUES(?, ?, ?, ?, ?, 1252)", row)
    table = "'VMRProfile.FolderQueryStatus'" if old else "'VMRProfile.FolderQueryStatusV1'"
    for uid, status in [("f1", 1), ("f2", 0), ("f'3", 1)]:
        db.execute("INSERT INTO %s VALUES(?, ?)" % table, (uid, status))
    db.execute("CREATE TABLE 'VMRProfile.StorageLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, LOCATIONUID TEXT, TYPE INTEGER, STOREID INTEGER, MAXSIZE INTEGER, PRIORITY INTEGER, "
               "STATUS INTEGER)")
    db.execute("CREATE TABLE 'VMRProfile.DiskLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "LOCATIONID INTEGER UNIQUE, DISKPATH TEXT NOT NULL)")
    db.execute("CREATE TABLE 'VMRProfile.FTPLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "LOCATIONID INTEGER UNIQUE, HOST TEXT NOT NULL, PORT INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, "
               "DIRECTORYPATH TEXT)")
    db.execute("CREATE TABLE 'VMRProfile.CloudLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, LOCATIONID INTEGER UNIQUE, PROVIDER INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, "
               "DIRECTORYPATH TEXT)")
    locations = [(1, "loc-b", 0, 2, 10737418240, 2, 1), (2, "loc-a", 0, 2, 0, 1, 1), (3, "loc-ftp", 1, 2, 0, 3, 1),
                 (4, None, 0, 2, 0, 4, 2), (5, "loc-nokind", 0, 2, 0, 5, 1), (6, "loc-orphan", 0, 99, 0, 6, 1),
                 (7, "loc-cloud9", 2, 2, 0, 7, 1)]
    db.executemany("INSERT INTO 'VMRProfile.StorageLocations' VALUES(?, ?, ?, ?, ?, ?, ?)", locations)
    db.executemany("INSERT INTO 'VMRProfile.DiskLocations' VALUES(NULL, ?, ?)",
                   [(1, "D:\\Backups\\B"), (2, "D:\\Backups\\A"), (4, "E:\\Null"), (6, "F:\\Orphan")])
    db.execute("INSERT INTO 'VMRProfile.FTPLocations' VALUES(NULL, 3, 'ftp.example.org', 2121, 'ftp-token', '/mail')")
    db.execute("INSERT INTO 'VMRProfile.CloudLocations' VALUES(NULL, 7, 9, 'tok', '/x')")
    db.execute("CREATE TABLE 'VMRProfile.ProfileSchedule' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, SCHEDULEUID TEXT, SCHEDULEDATA TEXT)")
    db.execute("INSERT INTO 'VMRProfile.ProfileSchedule' VALUES(NULL, 'sched-1', ?)", ("%02X%02X%08X%02X" % (1, 4, 7200, 0x22),))
    db.execute("CREATE TABLE 'VMRProfile.MSPConfiguration' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, STOREID INTEGER, SERVERCONFIGURATION TEXT)")
    db.commit()
    db.close()


def dump(path):
    db = sqlite3.connect(path)
    out = {}
    for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                              "ORDER BY name"):
        cursor = db.execute("SELECT * FROM '%s'" % name.replace("'", "''"))
        columns = [d[0] for d in cursor.description]
        out[name] = [dict(zip(columns, row)) for row in cursor.fetchall()]
    db.close()
    json.dump(out, sys.stdout, sort_keys=True, ensure_ascii=False)


def make_listed_profile(path, uid, name, location):
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT)")
    db.execute("INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '220530')")
    db.execute("CREATE TABLE 'VMRProfile.ProfileInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "KEY TEXT NOT NULL UNIQUE, VALUE TEXT NOT NULL)")
    for key, value in [("Profile_Name", name), ("Profile_UID", uid), ("Profile_Type", "0"),
                       ("Profile_Source_Type", "19"), ("Profile_Source_Path", "imap.example.org"),
                       ("Profile_New_Folder_Sync_Mode", "1"), ("Profile_Flags", "0"), ("Profile_Last_Status", "0")]:
        db.execute("INSERT INTO 'VMRProfile.ProfileInfo' VALUES(NULL, ?, ?)", (key, value))
    db.execute("CREATE TABLE 'VMRProfile.StoreInfo_1' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "STORENAME TEXT NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER, "
               "DEFAULTWINCODEPAGE INTEGER)")
    store = "0d3c2b1a-0000-4000-8000-%012d" % int(uid.rsplit("-", 1)[1])
    db.execute("INSERT INTO 'VMRProfile.StoreInfo_1' VALUES(1, 'Backup', ?, 21, 1, 65001)", (store,))
    db.execute("CREATE TABLE 'VMRProfile.FolderQueryStatusV1' (FOLDERUID TEXT PRIMARY KEY UNIQUE, STATUS INTEGER)")
    db.executemany("INSERT INTO 'VMRProfile.FolderQueryStatusV1' VALUES(?, ?)", [("inbox", 1), ("it's", 0)])
    db.execute("CREATE TABLE 'VMRProfile.StorageLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, LOCATIONUID TEXT, TYPE INTEGER, STOREID INTEGER, MAXSIZE INTEGER, PRIORITY INTEGER, "
               "STATUS INTEGER)")
    db.execute("CREATE TABLE 'VMRProfile.DiskLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "LOCATIONID INTEGER UNIQUE, DISKPATH TEXT NOT NULL)")
    db.execute("INSERT INTO 'VMRProfile.StorageLocations' VALUES(1, ?, 0, 1, 0, 1, 1)", ("loc-" + uid,))
    db.execute("INSERT INTO 'VMRProfile.DiskLocations' VALUES(NULL, 1, ?)", (location,))
    db.execute("CREATE TABLE 'VMRProfile.ProfileSchedule' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, SCHEDULEUID TEXT, SCHEDULEDATA TEXT)")
    db.execute("INSERT INTO 'VMRProfile.ProfileSchedule' VALUES(NULL, ?, ?)",
               ("sched-" + uid, "%02X%02X%08X%02X" % (1, 4, 3600, 0x22)))
    db.commit()
    db.close()


def make_manager(folder, count, locations, urls):
    db = sqlite3.connect(os.path.join(folder, "orvane.profile.mgr.legacy"))
    db.execute("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT)")
    db.execute("INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '160710')")
    db.execute("CREATE TABLE 'DBAttributes' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, 'KEY' TEXT, "
               "'VALUE' TEXT)")
    db.executemany("INSERT INTO DBAttributes VALUES(NULL, ?, ?)",
                   [("PROFILE_MANAGER_UID", "  6f1c1c52-7d7e-4b0e-9a57-3f4f0c1e2d3a \n"), ("DB_SCHEMA_MAJOR", "1"),
                    ("DB_SCHEMA_MINOR", "4")])
    db.execute("CREATE TABLE 'VMRProfileManager.ProfileInfo' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "'PROFILENAME' TEXT, 'PROFILETYPE' INTEGER, 'PROFILEUID' TEXT, 'PROFILEURL' TEXT)")
    db.execute("CREATE TABLE 'USBSnapshotProfileInfo' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
               "'CONFIGURATIONUID' TEXT, 'PROFILEUID' TEXT, 'USBLABEL' TEXT, 'AUTOSTARTCOPY' INTEGER, "
               "UNIQUE(`CONFIGURATIONUID`, `PROFILEUID`))")
    db.executemany("INSERT INTO USBSnapshotProfileInfo VALUES(?, ?, 'legacy-0', ?, 1)",
                   [(7, "Config-a", "Stick A"), (9, "Config-b", "Stick B")])
    for i in range(count):
        uid, name, dirname = "legacy-%d" % i, "Legacy %d" % i, "Legacy-%d.orvane" % i
        os.makedirs(os.path.join(folder, dirname, "cache"))
        with open(os.path.join(folder, dirname, "cache", "blob-%d.bin" % i), "wb") as blob:
            blob.write(bytes(range(256)) * (i + 1))
        make_listed_profile(os.path.join(folder, dirname, "orvane.profile"), uid, name,
                            os.path.join(locations, uid))
        db.execute("INSERT INTO 'VMRProfileManager.ProfileInfo' VALUES(NULL, ?, '0', ?, ?)",
                   (name, uid, dirname + "\\orvane.profile"))
    for j, url in enumerate(urls):
        db.execute("INSERT INTO 'VMRProfileManager.ProfileInfo' VALUES(NULL, ?, 0, ?, ?)",
                   ("Hostile %d" % j, "hostile-%d" % j, url))
    db.commit()
    db.close()


if __name__ == "__main__":
    if sys.argv[1] == "manager":
        make_manager(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:])
    elif sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        dump(sys.argv[2])
