#!/usr/bin/env python3
"""Writes a seeded corpus of e-mail messages for the benchmarks.

The same options and seed give the same bytes. Three forms of one corpus are written under the
output folder:
  files/<folder>/<n>.eml         one plain RFC 822 file per message
  mbox/<folder>.mbox             one mbox file per folder ("From " lines, ">From " quoting)
  maildir/<folder>/{cur,new,tmp} a Maildir twin of the same messages
With --nested K, K of the folders lie one level down, under a folder "Projects" that holds messages
of its own (files/Projects/P0/, mbox/Projects.mbox and mbox/Projects/P0.mbox, maildir/Projects/P0/).
A share of the messages are byte-identical duplicates of earlier ones, filed in other folders.
Only the Python standard library is used.
"""
import argparse
import base64
import os
import random
import sys
from email.message import EmailMessage
from email.utils import format_datetime
import datetime

WORDS = ("archive backup message meeting report invoice project schedule budget review "
         "team customer update release draft attached please thanks regards tomorrow week "
         "office travel contract agenda summary minutes question answer server mailbox").split()


# Names that mail holds inside runs the word breaker keeps whole: file names, dotted names and
# addresses ("binutils.tar.bz2", "timo.sirainen@iki.fi").
DOTTED_NAMES = "binutils sirainen dovecot glibc pigeonhole xapian gnulib coreutils".split()
DOTTED_ENDINGS = "tar.bz2 tar.gz c h py patch".split()


def sentence(rng, words):
    text = " ".join(rng.choice(WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + "."


def body_text(rng, size):
    lines = []
    total = 0
    while total < size:
        line = " ".join(sentence(rng, rng.randint(4, 12)) for _ in range(rng.randint(1, 3)))
        lines.append(line)
        total += len(line) + 2
    return "\n".join(lines) + "\n"


def dotted_parts(rng):
    """A subject prefix, a body line and an address with names inside dotted runs."""
    name, other = rng.choice(DOTTED_NAMES), rng.choice(DOTTED_NAMES)
    ending = rng.choice(DOTTED_ENDINGS)
    subject = "[PATCH] %s.%s:" % (name, rng.choice(("c", "h", "py")))
    body = "Get %s.%s from <%s@lists.example.net>; on Monday, timo.%s@iki.fi wrote: New \"%s\" release.\n" % (
        name, ending, other, rng.choice(DOTTED_NAMES), rng.choice(DOTTED_NAMES))
    address = "%s.%s@example.net" % (rng.choice(WORDS), rng.choice(DOTTED_NAMES))
    return subject, body, address


def make_message(rng, number, folder, size, attachment, dotted=False):
    msg = EmailMessage()
    sender = "%s.%s@example.org" % (rng.choice(WORDS), rng.choice(WORDS))
    parts = dotted_parts(rng) if dotted else None
    msg["From"] = sender
    msg["To"] = "user%d@example.com" % rng.randint(1, 50)
    if parts:
        msg["Cc"] = parts[2]
    msg["Subject"] = "%s%s (%s #%d)" % (parts[0] + " " if parts else "", sentence(rng, rng.randint(2, 6)), folder,
                                        number)
    when = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
        minutes=rng.randint(0, 3 * 365 * 24 * 60))
    msg["Date"] = format_datetime(when)
    msg["Message-ID"] = "<%d.%d@bench.example.org>" % (number, rng.randint(0, 10**9))
    text_share = size if not attachment else max(size // 3, 512)
    msg.set_content((parts[1] if parts else "") + body_text(rng, text_share))
    if attachment:
        # Attachment bytes compress about as little as real documents and pictures do.
        raw = rng.randbytes(max((size - text_share) * 3 // 4, 256))
        msg.add_attachment(raw, maintype="application", subtype="octet-stream",
                           filename="%s-%d.bin" % (rng.choice(WORDS), number))
    return msg.as_bytes(policy=msg.policy.clone(linesep="\r\n"))


def mbox_entry(data):
    lines = data.replace(b"\r\n", b"\n").split(b"\n")
    out = [b"From bench@example.org Thu Jan  1 00:00:00 2020"]
    for line in lines:
        stripped = line.lstrip(b">")
        out.append(b">" + line if stripped.startswith(b"From ") else line)
    return b"\n".join(out).rstrip(b"\n") + b"\n\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--messages", type=int, default=2000)
    parser.add_argument("--min-kb", type=int, default=2)
    parser.add_argument("--max-kb", type=int, default=200)
    parser.add_argument("--folders", type=int, default=8)
    parser.add_argument("--attachments", type=float, default=0.2, help="share of messages with an attachment")
    parser.add_argument("--duplicates", type=float, default=0.05, help="share of byte-identical duplicates")
    parser.add_argument("--nested", type=int, default=0, help="folders one level down, under \"Projects\"")
    parser.add_argument("--dotted", type=float, default=0.0,
                        help="share of messages with names inside file names, dotted names and addresses")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--forms", default="files,mbox,maildir",
                        help="comma-separated forms to write (the same messages whichever are chosen)")
    args = parser.parse_args()
    if args.messages < 1 or args.folders < 1 or not 0 < args.min_kb <= args.max_kb:
        parser.error("need messages >= 1, folders >= 1 and 0 < min-kb <= max-kb")
    if not 0 <= args.nested < args.folders:
        parser.error("need 0 <= nested < folders")

    forms = set(args.forms.split(","))
    if not forms or not forms <= {"files", "mbox", "maildir"}:
        parser.error("forms are files, mbox and maildir")
    rng = random.Random(args.seed)
    if args.nested:
        top = ["Folder%02d" % i for i in range(args.folders - args.nested - 1)] + ["Projects"]
        folders = top + ["Projects/P%d" % i for i in range(args.nested)]
    else:
        folders = ["Folder%02d" % i for i in range(args.folders)]
    for form in forms:
        os.makedirs(os.path.join(args.out, form), exist_ok=True)
    for folder in folders:
        if "files" in forms:
            os.makedirs(os.path.join(args.out, "files", folder), exist_ok=True)
        if "maildir" in forms:
            for sub in ("cur", "new", "tmp"):
                os.makedirs(os.path.join(args.out, "maildir", folder, sub), exist_ok=True)
    mboxes = {}
    if "mbox" in forms:
        for folder in folders:
            os.makedirs(os.path.dirname(os.path.join(args.out, "mbox", folder + ".mbox")), exist_ok=True)
        mboxes = {folder: open(os.path.join(args.out, "mbox", folder + ".mbox"), "wb") for folder in folders}
    written = []
    total = 0
    for number in range(args.messages):
        folder = rng.choice(folders)
        if written and rng.random() < args.duplicates:
            data = rng.choice(written)
        else:
            # Sizes spread evenly on a log scale between the bounds, as mail sizes are.
            size = int(args.min_kb * 1024 * (args.max_kb / args.min_kb) ** rng.random())
            attachment = rng.random() < args.attachments
            # Drawn only when asked for, so the default corpus keeps its bytes.
            dotted = args.dotted > 0 and rng.random() < args.dotted
            data = make_message(rng, number, folder, size, attachment, dotted)
            written.append(data)
        if "files" in forms:
            with open(os.path.join(args.out, "files", folder, "%05d.eml" % number), "wb") as f:
                f.write(data)
        if "maildir" in forms:
            with open(os.path.join(args.out, "maildir", folder, "cur", "%05d.bench:2,S" % number), "wb") as f:
                f.write(data.replace(b"\r\n", b"\n"))
        if mboxes:
            mboxes[folder].write(mbox_entry(data))
        total += len(data)
    for f in mboxes.values():
        f.close()
    print("%d messages, %d bytes, %d folders (%d of them nested)" % (args.messages, total, len(folders), args.nested))
    return 0


if __name__ == "__main__":
    sys.exit(main())
