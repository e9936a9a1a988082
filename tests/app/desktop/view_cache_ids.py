"""The Message-IDs that the view caches below a data folder hold, for the desktop tests.

Every file below the folder that opens as a view cache counts; others are passed over. With a
folder name, only the messages of that folder and the folders below it count.
"""
import os
import sqlite3


def normal(message_id):
    return (message_id or "").strip().strip("<>")


def cached_ids(data, under=""):
    cached = set()
    for top, _, files in os.walk(data):
        for name in files:
            try:
                db = sqlite3.connect("file:" + os.path.join(top, name) + "?mode=ro", uri=True)
                if under:
                    rows = db.execute("""WITH RECURSIVE tree(id) AS (
                                           SELECT ROWID FROM FoldersV1 WHERE NAME = ?
                                           UNION SELECT f.ROWID FROM FoldersV1 f JOIN tree ON f.PARENTFOLDERROWID = tree.id)
                                         SELECT MESSAGEID FROM MessageDetailsV1 WHERE FOLDERID IN tree""", (under,))
                else:
                    rows = db.execute("SELECT MESSAGEID FROM MessageDetailsV1")
                cached |= {normal(row[0]) for row in rows}
                db.close()
            except sqlite3.Error:
                pass
    return cached
