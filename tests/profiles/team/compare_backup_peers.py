#!/usr/bin/python3
"""Compares what a backup run cached of a PST or OST file's e-mail (the view cache's live message
rows) with what "readpst -e -8 -j 0" and "pffexport" made of the same file, message by message
(matched by subject): the From address and the attachment names against readpst's EML files, the
To and Cc addresses and the attachment names against pffexport's folders. PFFEXPORT_DIR "-" leaves
pffexport out (it cannot open OST 2013 files).

    compare_backup_peers.py VIEWCACHE_DB READPST_DIR PFFEXPORT_DIR

Prints one line per difference and "compared N" at the end; exits 1 when anything differs."""
import email
import email.policy
import os
import sqlite3
import sys

FROM, TO, CC = 0, 2, 3


def cached(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    out = {}
    for rowid, subject in db.execute("SELECT ROWID, SUBJECT FROM MessageDetailsV1 WHERE DATEEXPIRED IS NULL"):
        s = {"subject": subject or "", "from": [], "to": [], "cc": [], "attachments": []}
        for kind, address in db.execute(
                "SELECT r.RECIPIENTTYPE, a.EMAIL FROM MessageRecipients r JOIN AddressEntities a "
                "ON a.ROWID = r.RECIPIENTID WHERE r.MESSAGEID = ?", (rowid,)):
            key = {FROM: "from", TO: "to", CC: "cc"}.get(kind)
            if key:
                s[key].append((address or "").lower())
        for (name,) in db.execute(
                "SELECT n.FILENAME FROM MessageAttachments m JOIN AttachmentNames n ON n.ROWID = m.ATTACHMENTID "
                "WHERE m.MESSAGEID = ?", (rowid,)):
            s["attachments"].append(name or "")
        for key in ("from", "to", "cc", "attachments"):
            s[key].sort()
        if s["subject"] in out:
            print("cached twice: %r" % s["subject"])
        out[s["subject"]] = s
    return out


def from_readpst(root):
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                msg = email.message_from_binary_file(f, policy=email.policy.default)
            senders = sorted(a.addr_spec.lower() for v in msg.get_all("From") or [] for a in v.addresses)
            names = sorted(p.get_filename() for p in msg.walk() if p.get_filename())
            out[str(msg.get("Subject", ""))] = {"from": senders, "attachments": names}
    return out


def fields(path):
    out = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if ":" in line:
                    key, _, value = line.partition(":")
                    out.append((key.strip(), value.strip()))
    return out


def from_pff(root):
    out = {}
    for folder, dirs, _ in os.walk(root):
        if os.path.basename(folder) == "Attachments":
            dirs[:] = []
            continue
        if not os.path.exists(os.path.join(folder, "OutlookHeaders.txt")):
            continue
        subject = dict(fields(os.path.join(folder, "OutlookHeaders.txt"))).get("Subject", "")
        s = {"to": [], "cc": [], "attachments": []}
        recipient = {}
        for key, value in fields(os.path.join(folder, "Recipients.txt")) + [("Display name", None)]:
            if key == "Display name" and recipient:
                kind = recipient.get("Recipient type", "").lower()
                if kind in ("to", "cc"):
                    s[kind].append(recipient.get("Email address", "").lower())
                recipient = {}
            if value is not None:
                recipient[key] = value
        attachments = os.path.join(folder, "Attachments")
        if os.path.isdir(attachments):
            s["attachments"] = [n.split("_", 1)[1] if "_" in n else n for n in os.listdir(attachments)]
        for key in s:
            s[key].sort()
        out[subject] = s
    return out


def main():
    ours = cached(sys.argv[1])
    readpst = from_readpst(sys.argv[2])
    pff = from_pff(sys.argv[3]) if sys.argv[3] != "-" else None
    problems = []
    for label, peer in (("readpst", readpst), ("pffexport", pff)):
        if peer is None:
            continue
        if sorted(peer) != sorted(ours):
            problems.append("%s has other subjects: %r / cached %r" % (label, sorted(peer), sorted(ours)))
    for subject, s in sorted(ours.items()):
        if subject in readpst:
            for key in ("from", "attachments"):
                if s[key] != readpst[subject][key]:
                    problems.append("%r: %s differs from readpst: %r / %r" % (subject, key, s[key], readpst[subject][key]))
        if pff is not None and subject in pff:
            for key in ("to", "cc", "attachments"):
                if s[key] != pff[subject][key]:
                    problems.append("%r: %s differs from pffexport: %r / %r" % (subject, key, s[key], pff[subject][key]))
    for line in problems:
        print(line)
    print("compared %d" % len(ours))
    return 1 if problems else 0


sys.exit(main())
