#!/usr/bin/python3
"""Parses an RFC 822 file with Python's email package (policy default) and prints what the
converter tests compare, one item a line: "defect NAME" for every defect of every part, "header
NAME: VALUE" for the top-level headers as parsed, "tree TYPE" (indented by depth) for the part
tree, and "part TYPE|FILENAME|DISPOSITION|SHA256|HEX" for each leaf, HEX being the decoded text of
a text part as UTF-8 in hexadecimal."""
import email
import email.policy
import hashlib
import sys


def leaves(msg, depth, out):
    for defect in msg.defects:
        out["defects"].append(type(defect).__name__)
    # The parts' own headers (the top level's are checked in main).
    if depth > 0:
        for name in set(msg.keys()):
            for v in msg.get_all(name):
                for defect in getattr(v, "defects", []):
                    out["defects"].append(name + ":" + type(defect).__name__)
    if msg.is_multipart():
        out["tree"].append("  " * depth + msg.get_content_type())
        for part in msg.iter_parts() if hasattr(msg, "iter_parts") else msg.get_payload():
            leaves(part, depth + 1, out)
        return
    out["tree"].append("  " * depth + msg.get_content_type())
    if msg.get_content_type() == "message/rfc822":
        inner = msg.get_payload()[0]
        leaves(inner, depth + 1, out)
        return
    payload = msg.get_payload(decode=True) or b""
    entry = {
        "type": msg.get_content_type(),
        "filename": msg.get_filename(),
        "disposition": msg.get_content_disposition(),
        "sha256": hashlib.sha256(payload).hexdigest(),
        "content_id": msg.get("Content-ID"),
    }
    if msg.get_content_maintype() == "text":
        entry["text"] = payload.decode(msg.get_content_charset() or "ascii", errors="replace").encode().hex()
    out["parts"].append(entry)


def main():
    with open(sys.argv[1], "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    out = {"defects": [], "tree": [], "parts": [], "headers": {}}
    for name in set(msg.keys()):
        values = msg.get_all(name)
        out["headers"][name.lower()] = [str(v) for v in values]
        for v in values:
            for defect in getattr(v, "defects", []):
                out["defects"].append(name + ":" + type(defect).__name__)
    leaves(msg, 0, out)
    for d in out["defects"]:
        print("defect", d)
    for name in sorted(out["headers"]):
        for v in out["headers"][name]:
            print("header %s: %s" % (name, v.replace("\n", " ")))
    for t in out["tree"]:
        print("tree", t)
    for p in out["parts"]:
        print("part %s|%s|%s|%s|%s" % (p["type"], p["filename"] or "", p["disposition"] or "", p["sha256"], p.get("text", "")))


main()
