#!/usr/bin/env python3
"""Plants the data of an older version in a data folder, through the legacy layout writer of the
profile tests, for the start-up and migration tests:

  legacy_start_tree.py DATAFOLDER LOCATIONS

"orvane.profile.mgr" (the manager database as older versions named it) listing "Legacy 0" and a
second profile also named "Legacy 0" (uids legacy-0, legacy-1, folders Legacy-<i>.orvane). Each has
an IMAP source store on 127.0.0.1:1 whose secret key is "legacy-imap-key-<i>". legacy-0's backup
store has, beside its disk location below LOCATIONS: one inside its own folder written in other
letter case (loc-inside), one in the sibling folder "Legacy-0.orvane5" (loc-sibling), an FTP
location (loc-ftp) and a cloud one (loc-cloud).
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import legacy_profile_db  # noqa: E402

SERVER = ("<VMRProfile.ServerConfiguration><AuthenticationToken>%s</AuthenticationToken>"
          "<ServerHostName>127.0.0.1</ServerHostName><ServerType>19</ServerType><Port>1</Port>"
          "</VMRProfile.ServerConfiguration>")


def add_source_store(db, i):
    db.execute("INSERT INTO 'VMRProfile.StoreInfo_1' VALUES(2, 'Source', ?, 19, 0, 65001)",
               ("0d3c2b1a-0000-4000-9000-%012d" % i,))
    db.execute("CREATE TABLE 'VMRProfile.MSPConfiguration' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
               "UNIQUE, STOREID INTEGER, SERVERCONFIGURATION TEXT)")
    db.execute("INSERT INTO 'VMRProfile.MSPConfiguration' VALUES(NULL, 2, ?)", (SERVER % ("legacy-imap-key-%d" % i),))


def main(data, locations):
    legacy_profile_db.make_manager(data, 2, locations, [])
    os.rename(os.path.join(data, "orvane.profile.mgr.legacy"), os.path.join(data, "orvane.profile.mgr"))
    manager = sqlite3.connect(os.path.join(data, "orvane.profile.mgr"))
    manager.execute("UPDATE 'VMRProfileManager.ProfileInfo' SET PROFILENAME='Legacy 0'")
    manager.commit()
    manager.close()
    for i in range(2):
        db = sqlite3.connect(os.path.join(data, "Legacy-%d.orvane" % i, "orvane.profile"))
        db.execute("UPDATE 'VMRProfile.ProfileInfo' SET VALUE='Legacy 0' WHERE KEY='Profile_Name'")
        add_source_store(db, i)
        if i == 0:
            db.execute("CREATE TABLE 'VMRProfile.FTPLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
                       "UNIQUE, LOCATIONID INTEGER UNIQUE, HOST TEXT NOT NULL, PORT INTEGER NOT NULL, "
                       "AUTHENTICATIONTOKEN TEXT, DIRECTORYPATH TEXT)")
            db.execute("CREATE TABLE 'VMRProfile.CloudLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
                       "UNIQUE, LOCATIONID INTEGER UNIQUE, PROVIDER INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, "
                       "DIRECTORYPATH TEXT)")
            db.executemany("INSERT INTO 'VMRProfile.StorageLocations' VALUES(?, ?, ?, 1, 0, ?, 1)",
                           [(2, "loc-inside", 0, 2), (3, "loc-sibling", 0, 3), (4, "loc-ftp", 1, 4),
                            (5, "loc-cloud", 2, 5)])
            db.executemany("INSERT INTO 'VMRProfile.DiskLocations' VALUES(NULL, ?, ?)",
                           [(2, os.path.join(data, "legacy-0.ORVANE", "Store")),
                            (3, os.path.join(data, "Legacy-0.orvane5", "Store"))])
            db.execute("INSERT INTO 'VMRProfile.FTPLocations' VALUES(NULL, 4, '127.0.0.1', 1, 'ftp-key', '/mail')")
            db.execute("INSERT INTO 'VMRProfile.CloudLocations' VALUES(NULL, 5, 1, 'cloud-key', '/backup')")
        db.commit()
        db.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
