#!/usr/bin/env python3
"""What a new backup profile's first backup put into its view cache, against its source.

Usage:
  add_backup_check.py mbox <view cache> <mbox file>
  add_backup_check.py imap <view cache> <port> <CA file> <user> [mailbox ...]
  add_backup_check.py ids <view cache>
  add_backup_check.py append <port> <CA file> <user> <mailbox> <message name> ...

The source's messages are read with Python's own mailbox or imaplib, the view cache with sqlite3.
"append" puts one message per name into the mailbox (made when missing), its Message-ID
"<name@example.org>". Otherwise it prints "cache=N source=M" and the Message-IDs found on one side only; exits 1 when they differ.
Messages without a Message-ID are counted on both sides. The IMAP password comes in
IMAP_PASSWORD, never on the command line.
"""
import email
import imaplib
import mailbox
import os
import sqlite3
import ssl
import sys


def normal(message_id):
    return (message_id or "").strip().strip("<>").strip()


def cached(path):
    with sqlite3.connect("file:" + path + "?mode=ro", uri=True) as db:
        return [normal(row[0]) for row in db.execute("SELECT MESSAGEID FROM MessageDetailsV1")]


def from_mbox(path):
    return [normal(message["Message-ID"]) for message in mailbox.mbox(path, create=False)]


def signed_in(port, ca_file, user):
    context = ssl.create_default_context(cafile=ca_file)
    imap = imaplib.IMAP4_SSL("127.0.0.1", int(port), ssl_context=context)
    imap.login(user, os.environ["IMAP_PASSWORD"])
    return imap


def append(port, ca_file, user, mailbox_name, names):
    with signed_in(port, ca_file, user) as imap:
        imap.create('"%s"' % mailbox_name)
        for name in names:
            message = ("From: Ann <ann@example.org>\r\nTo: %s\r\nSubject: %s\r\n"
                       "Date: Wed, 02 Dec 2026 10:00:00 +0000\r\nMessage-ID: <%s@example.org>\r\n\r\n"
                       "Body of %s.\r\n") % (user, name, name, name)
            status, _ = imap.append('"%s"' % mailbox_name, None, None, message.encode())
            if status != "OK":
                return 1
    return 0


def from_imap(port, ca_file, user, mailboxes):
    ids = []
    with signed_in(port, ca_file, user) as imap:
        for name in mailboxes:
            imap.select('"%s"' % name, readonly=True)
            _, found = imap.uid("SEARCH", None, "ALL")
            for uid in found[0].split():
                _, parts = imap.uid("FETCH", uid, "(BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])")
                header = email.message_from_bytes(parts[0][1])
                ids.append(normal(header["Message-ID"]))
    return ids


def main(argv):
    if len(argv) >= 3 and argv[1] == "ids":
        for one in sorted(cached(argv[2])):
            print(one)
        return 0
    if len(argv) >= 7 and argv[1] == "append":
        return append(argv[2], argv[3], argv[4], argv[5], argv[6:])
    if len(argv) == 4 and argv[1] == "mbox":
        source = from_mbox(argv[3])
    elif len(argv) >= 6 and argv[1] == "imap":
        source = from_imap(argv[3], argv[4], argv[5], argv[6:] or ["INBOX"])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    cache = cached(argv[2])
    print("cache=%d source=%d without-id=%d" % (len(cache), len(source), source.count("")))
    only_cache = sorted(set(cache) - set(source) - {""})
    only_source = sorted(set(source) - set(cache) - {""})
    for one in only_cache:
        print("only in the cache: " + one)
    for one in only_source:
        print("only in the source: " + one)
    same = len(cache) == len(source) and not only_cache and not only_source
    # Each Message-ID as often on both sides: a message copied twice is no match.
    same = same and sorted(x for x in cache if x) == sorted(x for x in source if x)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
