#!/usr/bin/python3
"""Reads an export's output with Python's own parsers and prints what it found, one line each:
"mbox <n> <message-ids>", "eml <n> <message-ids>", "vcard <names>", "ical <summaries>",
"note <n>". Usage: read_exports.py <folder>."""
import email
import mailbox
import os
import sys


def message_ids(messages):
    return ",".join(sorted(m["Message-ID"].strip("<>") for m in messages))


def main(root):
    mbox_messages, eml_messages, cards, summaries, notes = [], [], [], [], 0
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                head = f.read(5)
            if head == b"From ":
                mbox_messages.extend(mailbox.mbox(path, create=False))
            elif name.endswith(".eml"):
                with open(path, "rb") as f:
                    eml_messages.append(email.message_from_binary_file(f))
            elif name.endswith(".vcf"):
                import vobject
                with open(path, encoding="utf-8-sig") as f:
                    cards.extend(card.fn.value for card in vobject.readComponents(f.read()))
            elif name.endswith(".ics"):
                import icalendar
                with open(path, "rb") as f:
                    calendar = icalendar.Calendar.from_ical(f.read())
                summaries.extend(str(c.get("SUMMARY")) for c in calendar.walk() if c.name in ("VEVENT", "VTODO"))
            elif name.endswith(".txt") and name != "Export Log Report.txt":
                notes += 1
    print("mbox", len(mbox_messages), message_ids(mbox_messages))
    print("eml", len(eml_messages), message_ids(eml_messages))
    print("vcard", ",".join(sorted(cards)))
    print("ical", ",".join(sorted(summaries)))
    print("note", notes)


if __name__ == "__main__":
    main(sys.argv[1])
