#!/usr/bin/python3
"""Compares the converter's EML files of a PST file with what "readpst -e -8 -j 0" and "pffexport"
made of the same file, message by message (matched by subject): the parsed From, the decoded
plain-text and HTML bodies and the attachments (name, sha256) against readpst's EML files; the To
and Cc recipients, the plain-text body and the attachments against pffexport's folders. Every EML
of ours must parse with Python's email package (policy default) without a defect. Embedded
messages are compared the same way, level by level (readpst writes them as message/rfc822 parts
like ours, pffexport as message folders inside the attachment's), and are not counted among the
attachments. Where readpst knows no SMTP address of an Exchange sender it writes a placeholder
without "@"; there only the sender's name is compared.

    compare_peers.py OURS_DIR READPST_DIR PFFEXPORT_DIR

Prints one line per difference and "compared N" at the end; exits 1 when anything differs."""
import email
import email.policy
import hashlib
import os
import re
import sys


def norm(text):
    return text.replace("\r\n", "\n").replace("\r", "\n").rstrip()


def sha(data):
    return hashlib.sha256(data).hexdigest()


def leaves(part):
    if part.get_content_type() == "message/rfc822":
        return
    if part.is_multipart():
        for sub in part.iter_parts():
            yield from leaves(sub)
        return
    yield part


def defects_of(msg):
    found = [type(d).__name__ for d in msg.defects]
    for name in set(msg.keys()):
        for value in msg.get_all(name):
            found += [name + ":" + type(d).__name__ for d in getattr(value, "defects", [])]
    if msg.get_content_type() != "message/rfc822" and msg.is_multipart():
        for sub in msg.iter_parts():
            found += defects_of(sub)
    return found


def mailboxes(msg, name):
    out = []
    for value in msg.get_all(name) or []:
        for a in value.addresses:
            out.append((a.display_name, a.addr_spec.lower()))
    return sorted(out)


def embedded_parts(part):
    if part.get_content_type() == "message/rfc822":
        yield part.get_payload()[0]
        return
    if part.is_multipart():
        for sub in part.iter_parts():
            yield from embedded_parts(sub)


def from_eml(path, readpst=False):
    with open(path, "rb") as f:
        data = f.read()
    if readpst:
        # readpst opens an embedded message with an mbox separator quoted as ">From ...".
        data = re.sub(rb"(Content-Type: message/rfc822\r?\n(?:[^\r\n]+\r?\n)*\r?\n)>From [^\n]*\n", rb"\1", data)
    return summary(email.message_from_bytes(data, policy=email.policy.default))


def summary(msg):
    s = {"subject": str(msg.get("Subject", "")), "from": mailboxes(msg, "From"), "to": mailboxes(msg, "To"),
         "cc": mailboxes(msg, "Cc"), "text": None, "html": None, "attachments": [], "defects": defects_of(msg)}
    s["embedded"] = sorted((summary(inner) for inner in embedded_parts(msg)), key=lambda e: e["subject"])
    for part in leaves(msg):
        payload = part.get_payload(decode=True) or b""
        name = part.get_filename()
        if name:
            s["attachments"].append((name, sha(payload)))
        elif part.get_content_type() == "text/plain" and s["text"] is None:
            s["text"] = norm(part.get_content())
        elif part.get_content_type() == "text/html" and s["html"] is None:
            s["html"] = norm(part.get_content())
    s["attachments"].sort()
    return s


def eml_files(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith(".eml"):
                yield os.path.join(folder, name)


def fields(path):
    """The "Name:<tabs>value" lines of a pffexport text file, as (name, value) pairs."""
    out = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if ":" in line:
                    key, _, value = line.partition(":")
                    out.append((key.strip(), value.strip()))
    return out


def from_pff(folder):
    headers = dict(fields(os.path.join(folder, "OutlookHeaders.txt")))
    s = {"subject": headers.get("Subject", ""), "to": [], "cc": [], "text": None, "attachments": []}
    recipient = {}
    for key, value in fields(os.path.join(folder, "Recipients.txt")) + [("Display name", None)]:
        if key == "Display name" and recipient:
            kind = recipient.get("Recipient type", "").lower()
            entry = (recipient.get("Display name", ""), recipient.get("Email address", "").lower())
            if kind in ("to", "cc"):
                s[kind].append(entry)
            recipient = {}
        if value is not None:
            recipient[key] = value
    s["to"].sort()
    s["cc"].sort()
    body = os.path.join(folder, "Message.txt")
    if os.path.exists(body):
        with open(body, "rb") as f:
            s["text"] = norm(f.read().decode("utf-8", errors="replace"))
    attachments = os.path.join(folder, "Attachments")
    embedded = []
    if os.path.isdir(attachments):
        for name in sorted(os.listdir(attachments)):
            path = os.path.join(attachments, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    s["attachments"].append((name.split("_", 1)[1] if "_" in name else name, sha(f.read())))
            elif os.path.isdir(path):
                for inner in sorted(os.listdir(path)):
                    if os.path.exists(os.path.join(path, inner, "OutlookHeaders.txt")):
                        embedded.append(from_pff(os.path.join(path, inner)))
    s["attachments"].sort()
    s["embedded"] = sorted(embedded, key=lambda e: e["subject"])
    return s


def pff_messages(root):
    for folder, dirs, _ in os.walk(root):
        # The messages embedded in attachments are not messages of the file.
        if os.path.basename(folder) == "Attachments":
            dirs[:] = []
            continue
        if os.path.basename(folder).startswith("Message") and os.path.exists(os.path.join(folder, "OutlookHeaders.txt")):
            yield folder


def by_subject(items, what, problems):
    out = {}
    for s in items:
        if s["subject"] in out:
            problems.append("%s: subject twice: %r" % (what, s["subject"]))
        out[s["subject"]] = s
    return out


def count_embedded(s):
    return sum(1 + count_embedded(e) for e in s["embedded"])


def same_sender(ours, theirs):
    if ours == theirs:
        return True
    # readpst's placeholder for an Exchange sender without an SMTP address it knows.
    return (len(ours) == len(theirs) == 1 and "@" not in theirs[0][1] and ours[0][0] == theirs[0][0])


def compare_embedded(label, where, s, peer, compare, problems):
    if [e["subject"] for e in s["embedded"]] != [e["subject"] for e in peer["embedded"]]:
        problems.append("%s: embedded messages differ from %s: %r / %r" % (
            where, label, [e["subject"] for e in s["embedded"]], [e["subject"] for e in peer["embedded"]]))
        return
    for ours, theirs in zip(s["embedded"], peer["embedded"]):
        if ours["defects"]:
            problems.append("%s > %r: defects %r" % (where, ours["subject"], ours["defects"]))
        compare("%s > %r" % (where, ours["subject"]), ours, theirs, problems)


def compare_readpst(where, s, r, problems):
    if not same_sender(s["from"], r["from"]):
        problems.append("%s: from differs from readpst: %r / %r" % (where, s["from"], r["from"]))
    for key in ("text", "attachments"):
        if s[key] != r[key]:
            problems.append("%s: %s differs from readpst: %r / %r" % (where, key, s[key], r[key]))
    if r["html"] is not None and s["html"] != r["html"]:
        problems.append("%s: html differs from readpst: %r / %r" % (where, s["html"], r["html"]))
    compare_embedded("readpst", where, s, r, compare_readpst, problems)


def compare_pff(where, s, p, problems):
    for key in ("to", "cc", "text", "attachments"):
        if s[key] != p[key]:
            problems.append("%s: %s differs from pffexport: %r / %r" % (where, key, s[key], p[key]))
    compare_embedded("pffexport", where, s, p, compare_pff, problems)


def main():
    problems = []
    ours = by_subject([from_eml(p) for p in eml_files(sys.argv[1])], "ours", problems)
    readpst = by_subject([from_eml(p, readpst=True) for p in eml_files(sys.argv[2])], "readpst", problems)
    pff = by_subject([from_pff(p) for p in pff_messages(sys.argv[3])], "pffexport", problems)
    for label, peer in (("readpst", readpst), ("pffexport", pff)):
        if sorted(peer) != sorted(ours):
            problems.append("%s has other subjects: %r / ours %r" % (label, sorted(peer), sorted(ours)))
    embedded = 0
    for subject, s in sorted(ours.items()):
        if s["defects"]:
            problems.append("%r: defects %r" % (subject, s["defects"]))
        r = readpst.get(subject)
        if r is not None:
            compare_readpst(subject, s, r, problems)
        p = pff.get(subject)
        if p is not None:
            compare_pff(subject, s, p, problems)
        embedded += count_embedded(s)
    for line in problems:
        print(line)
    print("compared %d" % len(ours))
    print("embedded %d" % embedded)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
