#!/usr/bin/env python3
"""Read acceptance of one PST or OST file: what the engine reads ("pstcat dump" and "pstcat tree")
against the independent readers readpst -j 0 -e -8, pffexport and pypff.

For every message: folder, subject, sender name, delivery time, a hash of the plain-text body and
the size and hash of every attachment. Messages are compared per folder as sorted lists, and the
number of messages per folder as well (also against the content counts "pstcat tree" reads). Any
difference fails (exit status 1) and is printed.

    compare_readers.py PSTCAT FILE WORKDIR [--no-pff]

--no-pff leaves out pffexport and pypff, which find no items in OST 2013 files.
"""
import collections
import datetime
import email
import email.policy
import email.utils
import hashlib
import os
import re
import shutil
import subprocess
import sys

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def fnv64(data):
    """FNV-1a, 64 bits, as pstcat prints it for binary values."""
    value = FNV_OFFSET
    for b in data:
        value = ((value ^ b) * FNV_PRIME) & MASK
    return "%016x" % value


def body_hash(text):
    """Readers differ in line ends and in a final line break; the words must be the same."""
    text = text.replace("\r\n", "\n").rstrip("\n")
    return hashlib.sha256(text.encode("utf-8")).hexdigest()[:16]


def record(subject, sender, delivered, body, attachments):
    return (subject, sender, delivered, body_hash(body), tuple(sorted(attachments)))


def strip_top(path):
    """Paths below the top folder: every reader names the top differently."""
    parts = [p for p in path.replace("\\", "/").split("/") if p]
    return "/".join(parts[1:])


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"r": "\r", "n": "\n", "t": "\t"}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_pstcat(pstcat, path):
    messages = collections.defaultdict(list)
    proc = subprocess.Popen([pstcat, "dump", path], stdout=subprocess.PIPE)
    current = None
    section = None

    def finish():
        if current is None:
            return
        folder, props, attachments = current
        messages[folder].append(record(props.get("0037", ""), props.get("0c1a", ""), props.get("0e06", ""),
                                       props.get("1000", ""), attachments))

    for raw in proc.stdout:
        line = raw.decode("utf-8").rstrip("\n")
        if line.startswith("message\t"):
            finish()
            current = (strip_top(line.split("\t")[1]), {}, [])
            section = "message"
        elif line.startswith("recipient\t"):
            section = "recipient"
        elif line.startswith("attachment\t"):
            section = "attachment"
        elif line.startswith("  ") and current is not None:
            tag, _, value = line[2:].partition("\t")
            if section == "message" and tag[4:] in ("001f", "001e"):
                current[1][tag[:4]] = unescape(value)
            elif section == "message" and tag == "0e060040":
                current[1]["0e06"] = value.split("\t")[1]
            elif section == "attachment" and tag == "37010102":
                m = re.match(r"size (\d+) hash ([0-9a-f]+)", value)
                if m:
                    current[2].append((int(m.group(1)), m.group(2)))
    finish()
    if proc.wait() != 0:
        raise SystemExit("pstcat dump failed")
    return messages


def read_pstcat_counts(pstcat, path):
    counts = {}
    out = subprocess.run([pstcat, "tree", path], stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    for line in out.splitlines():
        _, folder, items, _ = line.split("\t")
        folder = strip_top(folder)
        if folder and int(items):
            counts[folder] = int(items)
    return counts


def read_readpst(path, work):
    out = os.path.join(work, "readpst")
    os.makedirs(out, exist_ok=True)
    # One process: readpst's parallel jobs (its default) read a large file differently from run to
    # run, losing messages, bodies and attachment bytes.
    subprocess.run(["readpst", "-q", "-j", "0", "-e", "-8", "-o", out, path], check=True, stdout=subprocess.DEVNULL)
    messages = collections.defaultdict(list)
    for directory, _, files in os.walk(out):
        for name in files:
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(directory, name), "rb") as f:
                msg = email.message_from_binary_file(f, policy=email.policy.default)
            sender = email.utils.parseaddr(str(msg["From"] or ""))[0]
            delivered = ""
            if msg["Date"]:
                when = email.utils.parsedate_to_datetime(str(msg["Date"])).astimezone(datetime.timezone.utc)
                delivered = when.strftime("%Y-%m-%d %H:%M:%S")
            body = ""
            attachments = []
            for part in msg.walk():
                if part.is_multipart():
                    continue
                if part.get_content_disposition() == "attachment":
                    data = part.get_payload(decode=True) or b""
                    attachments.append((len(data), fnv64(data)))
                elif part.get_content_type() == "text/plain" and not body:
                    body = part.get_content()
            folder = strip_top(os.path.relpath(directory, out))
            messages[folder].append(record(str(msg["Subject"] or ""), sender, delivered, body, attachments))
    # The exports are about as large as the file: one at a time on the disk.
    shutil.rmtree(out)
    return messages


def read_pffexport(path, work):
    target = os.path.join(work, "pff")
    subprocess.run(["pffexport", "-q", "-t", target, path], check=True, stdout=subprocess.DEVNULL)
    root = target + ".export"
    messages = collections.defaultdict(list)
    for directory, subdirs, files in os.walk(root):
        if not re.fullmatch(r"Message\d{5}", os.path.basename(directory)):
            continue
        subdirs[:] = []
        headers = {}
        with open(os.path.join(directory, "OutlookHeaders.txt"), "rb") as f:
            for raw in f.read().decode("utf-8").splitlines():
                key, sep, value = raw.partition(":")
                if sep:
                    headers[key.strip()] = value.strip()
        delivered = ""
        if "Delivery time" in headers:
            when = datetime.datetime.strptime(headers["Delivery time"][:21], "%b %d, %Y %H:%M:%S")
            delivered = when.strftime("%Y-%m-%d %H:%M:%S")
        body = ""
        text = os.path.join(directory, "Message.txt")
        if os.path.exists(text):
            with open(text, "rb") as f:
                body = f.read().decode("utf-8")
        attachments = []
        folder_of_attachments = os.path.join(directory, "Attachments")
        if os.path.isdir(folder_of_attachments):
            for name in os.listdir(folder_of_attachments):
                with open(os.path.join(folder_of_attachments, name), "rb") as f:
                    data = f.read()
                attachments.append((len(data), fnv64(data)))
        folder = strip_top(os.path.relpath(os.path.dirname(directory), root))
        messages[folder].append(record(headers.get("Subject", ""), headers.get("Sender name", ""), delivered, body,
                                       attachments))
    shutil.rmtree(root)
    return messages


def read_pypff(path):
    import pypff

    messages = collections.defaultdict(list)
    f = pypff.file()
    f.open(path)

    def text(value):
        if value is None:
            return ""
        return value.decode("utf-8") if isinstance(value, bytes) else value

    def walk(folder, names):
        for i in range(folder.number_of_sub_folders):
            sub = folder.get_sub_folder(i)
            path_names = names + [text(sub.name)]
            for k in range(sub.number_of_sub_messages):
                m = sub.get_sub_message(k)
                attachments = []
                for a in range(m.number_of_attachments):
                    attachment = m.get_attachment(a)
                    data = attachment.read_buffer(attachment.size) if attachment.size else b""
                    attachments.append((len(data), fnv64(data)))
                delivered = m.delivery_time.strftime("%Y-%m-%d %H:%M:%S") if m.delivery_time else ""
                messages[strip_top("/".join(path_names))].append(
                    record(text(m.subject), text(m.sender_name), delivered, text(m.plain_text_body), attachments))
            walk(sub, path_names)

    walk(f.get_root_folder(), [])
    f.close()
    return messages


def compare(name, ours, theirs):
    failures = 0
    for folder in sorted(set(ours) | set(theirs)):
        a = sorted(ours.get(folder, []))
        b = sorted(theirs.get(folder, []))
        if len(a) != len(b):
            print("%s: folder %r holds %d messages, the engine read %d" % (name, folder, len(b), len(a)))
            failures += 1
            continue
        for x, y in zip(a, b):
            if x != y:
                print("%s: folder %r differs:\n  engine %r\n  %s %r" % (name, folder, x, name, y))
                failures += 1
                break
    total = sum(len(v) for v in theirs.values())
    print("%-10s %s (%d messages in %d folders)" % (name, "agrees" if failures == 0 else "DIFFERS", total,
                                                    len(theirs)))
    return failures


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    pstcat, path, work = sys.argv[1:4]
    with_pff = "--no-pff" not in sys.argv[4:]
    ours = read_pstcat(pstcat, path)
    failures = 0
    counts = read_pstcat_counts(pstcat, path)
    read_counts = {folder: len(items) for folder, items in ours.items() if items}
    if counts != read_counts:
        print("pstcat tree content counts %r differ from the messages pstcat dump read %r" % (counts, read_counts))
        failures += 1
    print("%-10s %d messages in %d folders" % ("engine", sum(read_counts.values()), len(read_counts)))
    failures += compare("readpst", ours, read_readpst(path, work))
    if with_pff:
        failures += compare("pffexport", ours, read_pffexport(path, work))
        failures += compare("pypff", ours, read_pypff(path))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
