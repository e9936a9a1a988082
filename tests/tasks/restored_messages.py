#!/usr/bin/python3
"""Lists the messages of a folder tree, one "folder<TAB>sha256" line each, sorted.

Usage: restored_messages.py eml|mbox|files ROOT-or-FILES...
Every message is parsed with the standard library's email package (a message it cannot read
fails the listing); the digest is over the message bytes with line ends made LF and trailing line
ends dropped, so a file and its copy in an mbox compare equal.
"""
import email
import email.policy
import hashlib
import mailbox
import os
import sys


def digest(data):
    email.message_from_bytes(data, policy=email.policy.default)
    return hashlib.sha256(data.replace(b"\r\n", b"\n").rstrip(b"\n")).hexdigest()


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    lines = []
    if mode == "files":
        lines = ["-\t" + digest(open(path, "rb").read()) for path in args]
    else:
        root = args[0]
        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                if mode == "eml" and name.endswith(".eml"):
                    lines.append(os.path.relpath(folder, root) + "\t" + digest(open(path, "rb").read()))
                elif mode == "mbox" and not name.startswith(".") and os.path.getsize(path) > 0:
                    box = mailbox.mbox(path, create=False)
                    where = os.path.relpath(path, root)
                    for key in box.keys():
                        lines.append(where + "\t" + digest(box.get_bytes(key)))
    print("\n".join(sorted(lines)))


main()
