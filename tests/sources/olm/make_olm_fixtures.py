#!/usr/bin/python3
"""Builds the Outlook for Mac archive fixtures of the OLM tests with Python's zipfile.

  make_olm_fixtures.py build DIR     writes every archive below into DIR
  make_olm_fixtures.py zip ARCHIVE [--stored] NAME DATA [NAME DATA ...]
                                     writes one archive of the given entries (a NAME ending in
                                     "/" is a directory entry; DATA "@message:S" is a message
                                     with subject S, "@contacts" and "@calendar" the lists)
  make_olm_fixtures.py list ARCHIVE  prints zipfile's view: one line per entry,
                                     hex(name) size crc hex(data)
  make_olm_fixtures.py mailseeds DIR message XML variants for the OLM mail fuzz target

The archives follow the OLM layout: "Accounts/<account>/com.microsoft.__Messages/<folder>/" holds
one XML file per message, attachment files in "com.microsoft.__Attachments" folders, contact and
calendar lists as ".xml" files whose top element is "contacts" or "appointments".
"""
import io
import struct
import sys
import zipfile
import zlib

ACCOUNT = "Accounts/me@example.com/"
MESSAGES = ACCOUNT + "com.microsoft.__Messages/"


def message_xml(subject, attachment_url=None, sender="Ann <ann@example.com>"):
    name, address = sender.split(" <")
    address = address.rstrip(">")
    attachments = ""
    if attachment_url:
        attachments = (
            '<OPFMessageCopyAttachmentList><messageAttachment OPFAttachmentContentExtension="txt" '
            'OPFAttachmentContentFileSize="5" OPFAttachmentContentType="text/plain" '
            'OPFAttachmentName="note.txt" OPFAttachmentURL="%s"/></OPFMessageCopyAttachmentList>' % attachment_url)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n<emails><email>'
        '<OPFMessageCopySubject>%s</OPFMessageCopySubject>'
        '<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>'
        '<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress="%s" '
        'OPFContactEmailAddressName="%s" OPFContactEmailAddressType="0"/></OPFMessageCopyFromAddresses>'
        '<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress="bob@example.com" '
        'OPFContactEmailAddressName="Bob"/></OPFMessageCopyToAddresses>'
        '<OPFMessageCopyBody>Body of %s</OPFMessageCopyBody>%s'
        '</email></emails>\n' % (subject, address, name, subject, attachments)).encode("utf-8")


CONTACTS = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<contacts elementCount="2">'
    '<contact><OPFContactCopyDisplayName>Ann Example</OPFContactCopyDisplayName>'
    '<OPFContactCopyEmailAddressList><contactEmailAddress OPFContactEmailAddressAddress="ann@example.com" '
    'OPFContactEmailAddressType="1"/></OPFContactCopyEmailAddressList></contact>'
    '<contact><OPFContactCopyDisplayName>Bob Example</OPFContactCopyDisplayName></contact>'
    '</contacts>\n').encode("utf-8")

CALENDAR = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<appointments elementCount="1">'
    '<appointment><OPFCalendarEventCopySummary>Review</OPFCalendarEventCopySummary>'
    '<OPFCalendarEventCopyStartTime>2021-06-01T09:00:00</OPFCalendarEventCopyStartTime>'
    '<OPFCalendarEventCopyEndTime>2021-06-01T10:00:00</OPFCalendarEventCopyEndTime>'
    '</appointment></appointments>\n').encode("utf-8")


def olm_entries():
    """The entries of a small archive in archive order: an attachment before its message and one
    after its message, two mail folders (one nested), a contact list and a calendar."""
    inbox = MESSAGES + "Inbox/"
    return [
        (ACCOUNT, b""),
        (inbox + "com.microsoft.__Attachments/att_before", b"first"),
        (inbox + "message_00001.xml", message_xml("First", inbox + "com.microsoft.__Attachments/att_before")),
        (inbox + "message_00002.xml", message_xml("Second", inbox + "com.microsoft.__Attachments/att_after")),
        (inbox + "com.microsoft.__Attachments/att_after", b"after"),
        (inbox + "Sub/message_00003.xml", message_xml("Nested")),
        (MESSAGES + "Sent/message_00004.xml", message_xml("Sent one")),
        (ACCOUNT + "Contacts.xml", CONTACTS),
        (ACCOUNT + "Calendar.xml", CALENDAR),
        ("Local/com.microsoft.__Messages/Drafts/message_00005.xml", message_xml("Draft")),
    ]


def write_zip(path, entries, compression, zip64=False):
    with zipfile.ZipFile(path, "w", compression) as archive:
        for name, data in entries:
            if name.endswith("/"):
                archive.writestr(zipfile.ZipInfo(name), b"")
                continue
            info = zipfile.ZipInfo(name, date_time=(2021, 1, 2, 3, 4, 6))
            info.compress_type = compression
            with archive.open(info, "w", force_zip64=zip64) as out:
                out.write(data)


class Unseekable(io.RawIOBase):
    """A sink that cannot seek, so zipfile writes data descriptors after each entry."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        self.target.write(data)
        return len(data)

    def tell(self):
        return self.target.tell()


def write_with_descriptors(path, entries, compression):
    with open(path, "wb") as raw:
        with zipfile.ZipFile(Unseekable(raw), "w", compression) as archive:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=(2021, 1, 2, 3, 4, 6))
                info.compress_type = compression
                with archive.open(info, "w") as out:
                    out.write(data)


def central_directory_offset(blob):
    end = blob.rfind(b"PK\x05\x06")
    return struct.unpack_from("<I", blob, end + 16)[0]


def local_header(name, data, method=0, crc=None, sizes=None, extra=b""):
    name = name.encode("utf-8") if isinstance(name, str) else name
    crc = zlib.crc32(data) if crc is None else crc
    compressed, uncompressed = sizes if sizes else (len(data), len(data))
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0, crc, compressed, uncompressed,
                       len(name), len(extra)) + name + extra


def huge_claim(path):
    """A stored entry whose ZIP64 record claims 2^40 bytes, and a central directory saying so."""
    huge = 1 << 40
    extra = struct.pack("<HHQQ", 1, 16, huge, huge)
    name = b"Local/huge.bin"
    local = local_header(name, b"", sizes=(0xFFFFFFFF, 0xFFFFFFFF), extra=extra, crc=0) + b"tiny"
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                          len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as out:
        out.write(local + central + end)
    # The same without its central directory: the direct walk must refuse the claim.
    with open(path.replace(".olm", "-direct.olm"), "wb") as out:
        out.write(local)


def build(directory):
    entries = olm_entries()
    write_zip(directory + "/deflated.olm", entries, zipfile.ZIP_DEFLATED)
    write_zip(directory + "/stored.olm", entries, zipfile.ZIP_STORED)
    write_zip(directory + "/zip64.olm", entries, zipfile.ZIP_STORED, zip64=True)
    write_zip(directory + "/zip64-deflated.olm", entries, zipfile.ZIP_DEFLATED, zip64=True)
    write_with_descriptors(directory + "/descriptors.olm", [e for e in entries if not e[0].endswith("/")],
                           zipfile.ZIP_DEFLATED)
    # Stored, without its central directory: only the direct walk reads it.
    with open(directory + "/stored.olm", "rb") as source:
        blob = source.read()
    with open(directory + "/no-central.olm", "wb") as out:
        out.write(blob[:central_directory_offset(blob)])
    # Stored entries, then a deflated one, then stored again; the copy without a central
    # directory is walked up to the deflated entry.
    mixed = directory + "/mixed.olm"
    with zipfile.ZipFile(mixed, "w") as archive:
        for index, (name, data) in enumerate(entries[1:]):
            kind = zipfile.ZIP_DEFLATED if index == 4 else zipfile.ZIP_STORED
            archive.writestr(zipfile.ZipInfo(name, date_time=(2021, 1, 2, 3, 4, 6)), data, compress_type=kind)
    with open(mixed, "rb") as source:
        blob = source.read()
    with open(directory + "/mixed-truncated.olm", "wb") as out:
        out.write(blob[:central_directory_offset(blob)])
    # Names that must never leave the tree or the folder that receives them.
    hostile = [("../../escape.xml", CONTACTS), ("/abs/olute.xml", CONTACTS), ("Local/a\\b/..\\c.txt", b"x"),
               ("Accounts/../../x/com.microsoft.__Messages/In/m.xml", message_xml("Hostile")),
               ("Accounts/" + "n" * 1000 + "/y.txt", b"y")]
    write_zip(directory + "/hostile.olm", hostile, zipfile.ZIP_DEFLATED)
    # Two hundred megabytes of zeros, deflated to a few hundred kilobytes.
    with zipfile.ZipFile(directory + "/bomb.olm", "w", zipfile.ZIP_DEFLATED) as archive:
        info = zipfile.ZipInfo("Local/bomb.bin", date_time=(2021, 1, 2, 3, 4, 6))
        info.compress_type = zipfile.ZIP_DEFLATED
        with archive.open(info, "w", force_zip64=True) as out:
            chunk = bytes(1 << 20)
            for _ in range(200):
                out.write(chunk)
    huge_claim(directory + "/huge.olm")
    # A flipped CRC in both the local header and the central directory.
    write_zip(directory + "/badcrc.olm", [("Local/data.bin", b"0123456789" * 50)], zipfile.ZIP_STORED)
    with open(directory + "/badcrc.olm", "rb") as source:
        blob = bytearray(source.read())
    crc = struct.pack("<I", zlib.crc32(b"0123456789" * 50))
    flipped = struct.pack("<I", zlib.crc32(b"0123456789" * 50) ^ 1)
    blob = bytes(blob).replace(crc, flipped)
    with open(directory + "/badcrc.olm", "wb") as out:
        out.write(blob)
    with open(directory + "/badcrc-direct.olm", "wb") as out:
        out.write(blob[:central_directory_offset(blob)])
    with open(directory + "/not-a-zip.olm", "wb") as out:
        out.write(b"This is plain text, not an archive.\n")
    open(directory + "/empty.olm", "wb").close()


def mail_seeds(directory):
    """Message XML of the kinds the mail writers meet: plain, HTML, stored source, attachments
    (file, inline, message, empty), every header field, names that need encoding."""
    attachments = (
        '<OPFMessageCopyAttachmentList>'
        '<messageAttachment OPFAttachmentContentFileSize="0" OPFAttachmentContentType="text/plain" '
        'OPFAttachmentName="empty.txt" OPFAttachmentURL="a/com.microsoft.__Attachments/empty"/>'
        '<messageAttachment OPFAttachmentContentFileSize="0" OPFAttachmentContentType="image/png" '
        'OPFAttachmentContentID="c1" OPFAttachmentName="i.png" OPFAttachmentURL="a/com.microsoft.__Attachments/i"/>'
        '<messageAttachment OPFAttachmentContentType="message/rfc822" OPFAttachmentName="m.eml" '
        'OPFAttachmentURL=""/></OPFMessageCopyAttachmentList>')
    full = message_xml("Full \u00e9", None, "J\u00fcrgen &quot;J&quot; <j@example.com>").replace(
        b"</email>", (
            '<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML>'
            '<OPFMessageCopyHTMLBody>&lt;p&gt;Hi&lt;/p&gt;</OPFMessageCopyHTMLBody>'
            '<OPFMessageCopyMessageID>12345678.9%1@example.com</OPFMessageCopyMessageID>'
            '<OPFMessageCopyInReplyTo>&lt;p@example.com&gt;</OPFMessageCopyInReplyTo>'
            '<OPFMessageCopyReferences>&lt;r@example.com&gt;</OPFMessageCopyReferences>'
            '<OPFMessageGetPriority>2</OPFMessageGetPriority>'
            '<OPFMessageCopyReplyToAddresses><emailAddress OPFContactEmailAddressAddress="r1@example.com" '
            'OPFContactEmailAddressName="R&#13;&#10;Bcc: x"/><emailAddress OPFContactEmailAddressAddress="r2@x.com"/>'
            '</OPFMessageCopyReplyToAddresses>' + attachments + '</email>').encode("utf-8"))
    source = message_xml("Source").replace(
        b"</email>", b"<OPFMessageCopySource>Subject: s\nFrom: a@b\n\nFrom here\n</OPFMessageCopySource></email>")
    seeds = {"plain": message_xml("Plain"), "attachment": message_xml("Attached", "a/com.microsoft.__Attachments/x"),
             "full": full, "source": source}
    for name, data in seeds.items():
        with open(directory + "/" + name, "wb") as out:
            out.write(data)


def list_archive(path):
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            data = archive.read(info)
            print(info.filename.encode("utf-8").hex(), info.file_size, info.CRC, data.hex() or "-")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "build":
        build(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "zip":
        args = sys.argv[3:]
        method = zipfile.ZIP_DEFLATED
        if args and args[0] == "--stored":
            method = zipfile.ZIP_STORED
            args = args[1:]
        pairs = []
        for name, data in zip(args[0::2], args[1::2]):
            if data.startswith("@message:"):
                payload = message_xml(data[len("@message:"):])
            elif data == "@contacts":
                payload = CONTACTS
            elif data == "@calendar":
                payload = CALENDAR
            else:
                payload = data.encode("utf-8")
            pairs.append((name, payload))
        write_zip(sys.argv[2], pairs, method)
    elif len(sys.argv) == 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "mailseeds":
        mail_seeds(sys.argv[2])
    else:
        sys.exit(__doc__)
