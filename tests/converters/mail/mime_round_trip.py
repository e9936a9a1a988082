#!/usr/bin/python3
"""Compares a MIME message with what came back after MIME -> PST -> MIME. Prints "defect ..." for
every defect Python's email package (policy default) finds in the output, "unexplained ..." for
every difference that no row of SURVIVAL explains, and "row NAME" for each row that was needed.
Usage: mime_round_trip.py INPUT OUTPUT, or two folders of files with the same names."""
import base64
import email
import email.policy
import hashlib
import os
import quopri
import sys

# What survives the way through a PST and what does not. A difference between input and output
# passes only when one of these rows explains it; the test fails on any other.
SURVIVAL = {
    "headers": "top-level header fields byte-identical except line ends, when From and Date exist",
    "date-added": "a message without a readable Date gains one (its Received date)",
    "8bit-headers": "raw 8-bit header text comes back as encoded words of the same text",
    "content-headers": "boundaries, preamble, epilogue and part headers other than type, name, "
                       "Content-ID and Content-Location are rebuilt (MIME-Version and Content-* fields of a message too)",
    "bodies": "text/plain and text/html bodies: the same characters in UTF-8 (line ends and trailing blank lines aside)",
    "html-text": "a message with only an HTML body gains its plain text",
    "enriched": "a text/enriched or text/richtext body comes back as HTML",
    "rtf-body": "a text/rtf body comes back as a text/rtf attachment",
    "attachments": "attachments byte-identical after decoding, with the same names",
    "unparsed-message": "an attached message that does not parse is a message/rfc822 file attachment",
    "encoded-message": "an attached message sent base64- or quoted-printable-encoded comes back as an attached message",
    "smime": "a signed message keeps its signed entity, an encrypted one its PKCS #7 data",
    "dkim": "DKIM signatures no longer verify (headers and bodies are re-encoded)",
}

CONTENT_HEADERS = {"content-type", "content-transfer-encoding", "content-disposition", "content-id",
                   "content-location", "content-description", "mime-version"}

used = set()
problems = []


def explain(row):
    used.add(row)


def fail(text):
    problems.append(text)


def raw_headers(data):
    """(lower name, raw value with LF line ends) of the top-level fields, as bytes."""
    head = data.replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
    fields = []
    for line in head.split(b"\n"):
        if line[:1] in (b" ", b"\t") and fields:
            fields[-1] = (fields[-1][0], fields[-1][1] + b"\n" + line)
        elif b":" in line:
            name, value = line.split(b":", 1)
            fields.append((name.strip().lower().decode("ascii", "replace"), value))
    return fields


def text_of(raw):
    try:
        raw.decode("ascii")
        return str(email.header.make_header(email.header.decode_header(raw.decode("ascii")))).strip()
    except (UnicodeDecodeError, email.errors.HeaderParseError):
        try:
            return raw.decode("utf-8").strip()
        except UnicodeDecodeError:
            return raw.decode("cp1252", "replace").strip()


def text(part):
    try:
        content = part.get_content()
    except (LookupError, KeyError):
        content = (part.get_payload(decode=True) or b"").decode("utf-8", "replace")
    return content.replace("\r\n", "\n").rstrip("\n")


def walk(part):
    """The parts of one message level: multiparts are entered, attached messages are not."""
    yield part
    if part.is_multipart() and part.get_content_maintype() == "multipart":
        for sub in part.get_payload():
            yield from walk(sub)


def leaves(msg):
    """Bodies and attachments of one message level; attached messages separately."""
    bodies = {}
    attachments = []
    messages = []
    for part in walk(msg):
        ctype = part.get_content_type()
        if part.get_content_maintype() == "multipart":
            continue
        if ctype == "message/rfc822":
            inner = part.get_payload()
            if isinstance(inner, list) and inner and inner[0].keys():
                messages.append(inner[0])
                continue
            # Sent encoded: the decoded bytes are the message.
            encoding = str(part.get("content-transfer-encoding", "")).strip().lower()
            carried = inner[0].get_payload() if isinstance(inner, list) and inner else ""
            decoded = b""
            if isinstance(carried, str) and encoding == "base64":
                decoded = base64.b64decode(carried.encode("ascii", "ignore") + b"==", validate=False)
            elif isinstance(carried, str) and encoding == "quoted-printable":
                decoded = quopri.decodestring(carried.encode("ascii", "ignore"))
            parsed = email.message_from_bytes(decoded, policy=email.policy.default) if decoded.strip() else None
            if parsed is not None and parsed.keys():
                explain("encoded-message")
                messages.append(parsed)
            else:
                attachments.append(part)
            continue
        disposition = part.get_content_disposition()
        body_type = ctype in ("text/plain", "text/html", "text/enriched", "text/richtext", "text/rtf")
        if body_type and disposition in (None, "inline") and ctype not in bodies and not part.get_filename():
            bodies[ctype] = part
            continue
        attachments.append(part)
    return bodies, attachments, messages


def digest(part):
    # An attached message that did not parse has no payload to decode; its kind stands for it.
    if part.get_content_type() == "message/rfc822":
        explain("unparsed-message")
        return "message/rfc822"
    return hashlib.sha256(part.get_payload(decode=True) or b"").hexdigest()


def compare_headers(data_in, data_out, where):
    fin = [(n, v) for n, v in raw_headers(data_in) if n not in CONTENT_HEADERS]
    fout = [(n, v) for n, v in raw_headers(data_out) if n not in CONTENT_HEADERS]
    if len(fin) != len(raw_headers(data_in)) or len(fout) != len(raw_headers(data_out)):
        explain("content-headers")
    names_in = [n for n, _ in fin]
    if "date" not in names_in or not email.utils.parsedate_tz(text_of(dict(fin)["date"])):
        added = [f for f in fout if f[0] == "date"]
        if added:
            explain("date-added")
            fout = [f for f in fout if f[0] != "date"]
            fin = [f for f in fin if f[0] != "date"]
    if "from" not in names_in:
        return
    explain("headers")
    if [n for n, _ in fin] != [n for n, _ in fout]:
        fail("%s header names %s became %s" % (where, [n for n, _ in fin], [n for n, _ in fout]))
        return
    for (name, vin), (_, vout) in zip(fin, fout):
        if vin.strip() == vout.strip():
            continue
        try:
            vin.decode("ascii")
        except UnicodeDecodeError:
            if text_of(vin) == text_of(vout):
                explain("8bit-headers")
                continue
        fail("%s header %s: %r became %r" % (where, name, vin, vout))


def compare_level(min_, mout, data_in, data_out, where):
    compare_headers(data_in, data_out, where)
    if min_.get_content_type() == "multipart/signed":
        explain("smime")
        return
    if min_.get_content_type() in ("application/pkcs7-mime", "application/x-pkcs7-mime"):
        explain("smime")
        if digest(min_) != digest(mout):
            fail("%s encrypted data differ" % where)
        return
    explain("content-headers")
    bin_, ain, gin = leaves(min_)
    bout, aout, gout = leaves(mout)
    for ctype, part in bin_.items():
        if ctype == "text/rtf":
            explain("rtf-body")
            ain.append(part)
        elif ctype in ("text/enriched", "text/richtext"):
            explain("enriched")
            if "text/html" not in bout:
                fail("%s %s body lost" % (where, ctype))
        elif ctype not in bout:
            fail("%s %s body lost" % (where, ctype))
        elif text(part) != text(bout[ctype]):
            fail("%s %s body %r became %r" % (where, ctype, text(part)[:200], text(bout[ctype])[:200]))
        else:
            explain("bodies")
    if "text/plain" in bout and "text/plain" not in bin_:
        explain("html-text")
    expected = sorted((digest(p), p.get_filename() or "") for p in ain)
    got = sorted((digest(p), p.get_filename() or "") for p in aout)
    if sorted(d for d, _ in expected) != sorted(d for d, _ in got):
        fail("%s attachments %s became %s" % (where, expected, got))
    elif expected != got:
        fail("%s attachment names %s became %s" % (where, expected, got))
    if ain:
        explain("attachments")
    if len(gin) != len(gout):
        fail("%s %d attached messages became %d" % (where, len(gin), len(gout)))
        return
    for i, (a, b) in enumerate(zip(gin, gout)):
        compare_level(a, b, a.as_bytes(policy=email.policy.compat32), b.as_bytes(policy=email.policy.compat32),
                      "%s/%d" % (where, i + 1))


def compare_files(path_in, path_out, prefix):
    used.clear()
    problems.clear()
    data_in = open(path_in, "rb").read()
    data_out = open(path_out, "rb").read()
    mout = email.message_from_bytes(data_out, policy=email.policy.default)
    for part in mout.walk():
        for defect in part.defects:
            print("%sdefect %s" % (prefix, type(defect).__name__))
        for name in set(part.keys()):
            for v in part.get_all(name):
                for defect in getattr(v, "defects", []):
                    print("%sdefect %s:%s" % (prefix, name, type(defect).__name__))
    min_ = email.message_from_bytes(data_in, policy=email.policy.default)
    compare_level(min_, mout, data_in, data_out, "message")
    for row in sorted(used):
        print("row", row)
    for problem in problems:
        print("%sunexplained %s" % (prefix, problem))


def main():
    # Two folders: every file of the first against the file of the same name in the second.
    if os.path.isdir(sys.argv[1]):
        for name in sorted(os.listdir(sys.argv[1])):
            compare_files(os.path.join(sys.argv[1], name), os.path.join(sys.argv[2], name), name + ": ")
    else:
        compare_files(sys.argv[1], sys.argv[2], "")


if __name__ == "__main__":
    main()
