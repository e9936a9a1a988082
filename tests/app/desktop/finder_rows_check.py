#!/usr/bin/env python3
"""Checks the finder's result list, as the control socket's "rows" gives it (on stdin), against the
view cache read independently: the same rows as the SQL selects, and their sort keys in the SQL's
order (rows with equal keys may stand in any order among themselves).

Usage: finder_rows_check.py CACHE FOLDER MODE COLUMN ASC [FIRST COUNT]
COLUMN: date | sender; MODE: all | deleted; FIRST/COUNT: the window of the list that was read."""
import sqlite3
import sys


def main():
    cache, folder, mode, column, ascending = sys.argv[1:6]
    first = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    count = int(sys.argv[7]) if len(sys.argv) > 7 else None
    shown = []
    for line in sys.stdin.read().splitlines()[1:]:
        fields = dict(f.split("=", 1) for f in line.split("\t") if "=" in f)
        shown.append(int(fields["rowid"]))
    flags = "(d.FLAGS >> 24) = 0 AND " + ("(d.FLAGS & 2) = 2" if mode == "deleted" else "(d.FLAGS & 2) = 0")
    key = "d.DATESENT" if column == "date" else "LOWER(COALESCE(a.NAME, ''))"
    order = "" if ascending == "true" else " DESC"
    db = sqlite3.connect("file:" + cache + "?mode=ro", uri=True)
    rows = db.execute(
        "SELECT d.ROWID, " + key + " FROM MessageDetailsV1 d"
        " LEFT JOIN MessageRecipients r ON r.MESSAGEID = d.ROWID AND r.RECIPIENTTYPE = 0"
        " LEFT JOIN AddressEntities a ON a.ROWID = r.RECIPIENTID"
        " JOIN FoldersV1 f ON f.ROWID = d.FOLDERID AND f.NAME = ?"
        " WHERE " + flags + " ORDER BY 2" + order, (folder,)).fetchall()
    keys = {rowid: value for rowid, value in rows}
    expected = rows[first:] if count is None else rows[first:first + count]
    problems = []
    if count is None and sorted(shown) != sorted(keys):
        problems.append("rows differ: %d shown, %d selected" % (len(shown), len(keys)))
    if [keys.get(rowid) for rowid in shown] != [value for _, value in expected]:
        problems.append("order differs")
    # Rows with equal keys may be exchanged, but the window must hold the same keys' rows.
    for problem in problems:
        print("  " + problem)
    print("  %d rows checked" % len(shown))
    return 1 if problems else 0


sys.exit(main())
