#!/usr/bin/env python3
"""Writes the mailbox of the finder preview test: a mail with an inline cid picture, a remote
picture at the counting server, links (https, mailto, file:) and one attachment, and an older
plain mail.

Usage: make_preview_mails.py <folder> <counting server port>
"""
import base64
import os
import struct
import sys
import zlib



def png(width, height, rgb):
    """A plain picture of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PNG = png(16, 16, (200, 40, 40))


def main():
    folder, port = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    picture = base64.encodebytes(PNG).decode().strip()
    html = (
        "<html><body><p>Hello Bob,</p><p>the plan is below.</p>"
        "<p><img src=\"cid:plan@example.org\" width=\"64\" height=\"64\"></p>"
        f"<p><img src=\"http://127.0.0.1:{port}/remote.png\" width=\"32\" height=\"32\"></p>"
        "<p><a href=\"https://example.org/\">web</a> <a href=\"mailto:bob@example.org\">mail</a> "
        "<a id=\"filelink\" href=\"file:///etc/passwd\">file</a></p></body></html>")
    mails = [
        "From x@example.org Mon Jan  5 09:00:00 2026\n"
        "From: Carol <carol@example.org>\nTo: bob@example.org\nSubject: Older note\n"
        "Date: Mon, 05 Jan 2026 09:00:00 +0000\nMessage-ID: <older@example.org>\n\nJust text.\n\n",
        "From x@example.org Tue Jan  6 09:00:00 2026\n"
        "From: Anna Berg <anna@example.org>\nTo: Bob <bob@example.org>\nSubject: Plan with picture\n"
        "Date: Tue, 06 Jan 2026 09:00:00 +0000\nMessage-ID: <plan@example.org>\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"mix\"\n\n"
        "--mix\nContent-Type: multipart/related; boundary=\"rel\"\n\n"
        "--rel\nContent-Type: text/html; charset=utf-8\n\n" + html + "\n"
        "--rel\nContent-Type: image/png\nContent-ID: <plan@example.org>\nContent-Disposition: inline\n"
        "Content-Transfer-Encoding: base64\n\n" + picture + "\n--rel--\n"
        "--mix\nContent-Type: text/plain; name=\"notes.txt\"\n"
        "Content-Disposition: attachment; filename=\"notes.txt\"\n\nThe notes.\n--mix--\n\n",
    ]
    with open(os.path.join(folder, "Inbox.mbox"), "w", newline="\n") as out:
        out.write("".join(mails))


if __name__ == "__main__":
    main()
