#!/usr/bin/env python3
"""An independent evaluator of e-mail searches over a view cache: reads the tables directly and
combines row-id sets in Python. Only the full-text lookups of single words go through SQLite's
FTS tables (with the "icu" tokenizer of the loadable module).

argv: cache database, ICU module (path without suffix), queries file. Each query line is JSON:
{"tree": T, "mode": m, "snapshot": s} with T null, ["and"|"or", first, second] or
["term", keyword number, value]. Output: one line per query, the ascending row ids joined by ","
or "none" when the query cannot be evaluated.
"""
import json
import sqlite3
import sys

ROLES = {3: (0, 1), 4: (2,), 5: (3,), 6: (4,), 7: None}


class NotEvaluable(Exception):
    pass


def size_value(text):
    text = text.strip(" \t\n\v\f\r")
    digits = ""
    for c in text:
        if not c.isdigit() or not c.isascii():
            break
        digits += c
    if not digits:
        return None
    count = min(int(digits), 2 ** 63 - 1)
    rest = text[len(digits):len(digits) + 1].lower()
    shift = {"k": 10, "m": 20, "g": 30, "t": 40}.get(rest, 0)
    return min(count << shift, 2 ** 63 - 1)


class Cache:
    def __init__(self, db):
        self.db = db
        self.messages = {row[0]: row[1:] for row in db.execute(
            "SELECT ROWID, DATESENT, SIZE, FLAGS, DATECREATED, DATEEXPIRED FROM MessageDetailsV1")}
        self.addresses = {row[0]: (row[1] or "", row[2] or "") for row in db.execute(
            "SELECT ROWID, NAME, EMAIL FROM AddressEntities")}
        self.recipients = list(db.execute("SELECT MESSAGEID, RECIPIENTID, RECIPIENTTYPE FROM MessageRecipients"))
        self.names = {row[0]: (row[1] or "", row[2]) for row in db.execute(
            "SELECT ROWID, FILENAME, EXTENSION FROM AttachmentNames")}
        self.links = list(db.execute("SELECT MESSAGEID, ATTACHMENTID FROM MessageAttachments"))

    def view(self, mode, snapshot):
        rows = set()
        for rowid, (_, _, flags, created, expired) in self.messages.items():
            flags = flags or 0
            if snapshot < 0 and (flags >> 24) != 0:
                continue
            if mode & 2:
                if flags & 2 != 2:
                    continue
            elif mode & 1:
                if flags & 6 != 4:
                    continue
            elif flags & 2:
                continue
            if snapshot > 0 and not ((created or 0) <= snapshot and (expired is None or expired > snapshot)):
                continue
            if snapshot == 0 and not ((created or 0) > 0 and expired is None):
                continue
            rows.add(rowid)
        return rows

    def term(self, keyword, value):
        if keyword in ROLES:
            roles = ROLES[keyword]
            wanted = value.lower()
            return {m for m, r, t in self.recipients
                    if r in self.addresses and (roles is None or t in roles)
                    and (wanted in self.addresses[r][0].lower() or wanted in self.addresses[r][1].lower())}
        if keyword in (9, 10):
            table, column = ("Conversation", "SUBJECT") if keyword == 9 else ("MessageContent", "TEXT")
            return {row[0] for row in self.db.execute(
                f"SELECT docid FROM {table} WHERE {column} MATCH ?", (value,))}
        if keyword in (11, 12, 13):
            n = int(value)
            sent = {m: v[0] for m, v in self.messages.items() if v[0] is not None}
            if keyword == 11:
                return {m for m, d in sent.items() if n <= d < n + 86400}
            if keyword == 12:
                return {m for m, d in sent.items() if d < n}
            return {m for m, d in sent.items() if d >= n}
        with_attachments = {m for m, _ in self.links}
        if keyword == 14:
            return with_attachments
        if keyword == 15:
            return {m for m, a in self.links if a in self.names and value.lower() in self.names[a][0].lower()}
        if keyword == 16:
            return {m for m, a in self.links if a in self.names and self.names[a][1] == value}
        if keyword == 17:
            if value[:1] in ("1", "T", "Y", "t", "y"):
                return with_attachments
            return set(self.messages) - with_attachments
        if keyword in (18, 19):
            size = size_value(value)
            if size is None:
                return set()
            sizes = {m: v[1] for m, v in self.messages.items() if v[1] is not None}
            return {m for m, s in sizes.items() if (s >= size if keyword == 18 else s < size)}
        raise NotEvaluable()

    def evaluate(self, tree):
        if tree is None:
            raise NotEvaluable()
        if tree[0] == "term":
            return self.term(tree[1], tree[2])
        first, second = self.evaluate(tree[1]), self.evaluate(tree[2])
        return first & second if tree[0] == "and" else first | second


def main():
    db = sqlite3.connect(sys.argv[1])
    db.enable_load_extension(True)
    db.load_extension(sys.argv[2])
    cache = Cache(db)
    out = []
    with open(sys.argv[3], encoding="utf-8") as queries:
        for line in queries:
            query = json.loads(line)
            rows = cache.view(query["mode"], query["snapshot"])
            if query["tree"] is not None:
                try:
                    rows &= cache.evaluate(query["tree"])
                except NotEvaluable:
                    out.append("none")
                    continue
            out.append(",".join(str(r) for r in sorted(rows)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
