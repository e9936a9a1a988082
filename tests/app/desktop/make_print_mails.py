#!/usr/bin/env python3
"""Writes the mails the PDF conversion is checked with into a folder, one .eml file each.

Usage: make_print_mails.py <folder> <port of the counting HTTP server>
The mails: an inline cid picture of 37 x 23 pixels beside a remote picture, handler attributes,
a script and two attachments of one name (inline.eml); a body of 2.5 MB whose last paragraph is
marked (big.eml); an RTF body (rtf.eml); an attached message without subject (attached.eml); a
contact (card.vcf) and an event (event.ics).
"""
import base64
import os
import struct
import sys
import zlib


def png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes([200, 40, 40]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def wrap(data):
    text = base64.b64encode(data).decode()
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def write(folder, name, text):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))


HEAD = ("From: Ann Example <ann@example.org>\nTo: Bob Example <bob@example.org>\n"
        "Date: Mon, 05 Jan 2026 09:30:00 +0000\nMIME-Version: 1.0\n")


def main():
    folder, port = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    remote = f"http://127.0.0.1:{port}"
    html = (f"<html><head><script>document.title='x'</script><link rel=stylesheet href='{remote}/style.css'></head>"
            f"<body onload=\"document.body.innerHTML+='ONLOAD-RAN'\">"
            f"<h2>Quarterly figures</h2><p>The picture below comes with the mail.</p>"
            f"<p><img src=\"cid:chart@example.org\" alt=\"chart\"></p>"
            f"<p><img src=\"{remote}/tracker.png\" onerror=\"document.body.innerHTML+='ONERROR-RAN'\"></p>"
            f"<script>document.write('SCRIPT-RAN')</script>"
            f"<p>Regards, Ann</p></body></html>")
    write(folder, "inline.eml", HEAD + "Subject: Figures for the quarter\n"
          "Content-Type: multipart/mixed; boundary=\"OUTER\"\n\n"
          "--OUTER\nContent-Type: multipart/related; boundary=\"REL\"\n\n"
          "--REL\nContent-Type: text/html; charset=utf-8\n\n" + html + "\n"
          "--REL\nContent-Type: image/png\nContent-ID: <chart@example.org>\nContent-Disposition: inline\n"
          "Content-Transfer-Encoding: base64\n\n" + wrap(png(37, 23)) + "\n--REL--\n"
          "--OUTER\nContent-Type: text/plain; name=\"notes.txt\"\nContent-Disposition: attachment; filename=\"notes.txt\"\n\n"
          "first notes\n"
          "--OUTER\nContent-Type: text/plain; name=\"notes.txt\"\nContent-Disposition: attachment; filename=\"notes.txt\"\n\n"
          "second notes\n--OUTER--\n")

    paragraph = "<p>" + "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 16 + "</p>\n"
    count = 2_500_000 // len(paragraph) + 1
    write(folder, "big.eml", HEAD + "Subject: A very long report\nContent-Type: text/html; charset=utf-8\n\n"
          "<html><body>" + paragraph * count + "<p>LAST-PARAGRAPH-MARK the end.</p></body></html>\n")

    write(folder, "rtf.eml", HEAD + "Subject: Written in RTF\nContent-Type: text/rtf\n\n"
          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello from \\b RTF\\b0\\par Second line.}\n")

    write(folder, "attached.eml", HEAD + "Subject: Forwarded\nContent-Type: multipart/mixed; boundary=\"F\"\n\n"
          "--F\nContent-Type: text/plain\n\nSee the attached message.\n"
          "--F\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
          "From: carl@example.org\nTo: ann@example.org\n\nThe inner message has no subject.\n--F--\n")

    write(folder, "card.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Carl Contact\nTITLE:Engineer\nORG:Example Works\n"
          "TEL;TYPE=WORK:+1 555 0100\nTEL;TYPE=WORK:+1 555 0101\nEMAIL;TYPE=HOME:carl@example.org\nEND:VCARD\n")
    write(folder, "event.ics", "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Velmoor tests//EN\nBEGIN:VEVENT\n"
          "UID:event-1@example.org\nSUMMARY:Quarterly planning\nLOCATION:Room 4\nDTSTART:20260105T090000Z\n"
          "DTEND:20260105T100000Z\nORGANIZER;CN=Ann Example:mailto:ann@example.org\n"
          "ATTENDEE;CN=Bob Example:mailto:bob@example.org\nATTENDEE;CN=Carl Contact:mailto:carl@example.org\n"
          "END:VEVENT\nEND:VCALENDAR\n")


if __name__ == "__main__":
    main()
