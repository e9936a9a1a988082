#!/usr/bin/python3
"""Builds the Outlook for Mac archive fixtures of the OLM tests with Python's zipfile.

  make_olm_fixtures.py build DIR     writes every archive below into DIR
  make_olm_fixtures.py zip ARCHIVE [--stored] [--streamed [--zip64] [--unsigned] [--no-central]
                             [--damage NAME]] NAME DATA [NAME DATA ...]
                                     writes one archive of the given entries (a NAME ending in
                                     "/" is a directory entry; DATA "@message:S" is a message
                                     with subject S, "@contacts" and "@calendar" the lists);
                                     --streamed as written to a pipe (see write_streamed)
  make_olm_fixtures.py list ARCHIVE  prints zipfile's view: one line per entry,
                                     hex(name) size crc hex(data)
  make_olm_fixtures.py mailseeds DIR message XML variants for the OLM mail fuzz target
  make_olm_fixtures.py items DIR     contacts.xml and calendar.xml of the rich contacts and
                                     appointments below, and series.xml of the recurring ones
  make_olm_fixtures.py pim ARCHIVE [COUNT]
                                     an archive whose contact and calendar lists hold the rich
                                     items and COUNT more of each kind (plain, some series)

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


# A 1x1 PNG: contact pictures are stored as the archive stores them, base64 text.
PNG_BASE64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="

BERLIN = "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"
NEW_YORK = "(GMT-05:00) Eastern Time (US &amp; Canada)"
SYDNEY = "(GMT+10:00) Canberra, Melbourne, Sydney"


def element(name, text):
    return "<%s>%s</%s>" % (name, text, name)


def full_contact():
    """A contact holding every mapped field, its e-mail kinds, categories, children, custom
    fields, phones and dates, notes and a picture; values with line breaks, quotes and commas."""
    fields = [
        ("OPFContactCopyDisplayName", "Ann &quot;Annie&quot; Lee"), ("OPFContactCopyFirstName", "Ann"),
        ("OPFContactCopyLastName", "Lee"), ("OPFContactCopyMiddleName", "M"), ("OPFContactCopyTitle", "Dr"),
        ("OPFContactCopySetNameSuffix", "PhD"), ("OPFContactCopyNickName", "Annie"),
        ("OPFContactCopyHomeStreetAddress", "1 High St&#13;&#10;Flat 2"), ("OPFContactCopyHomeCity", "York"),
        ("OPFContactCopyHomeState", "N Yorks"), ("OPFContactCopyHomeZip", "YO1 7HH"),
        ("OPFContactCopyHomeCountry", "UK"), ("OPFContactCopyBusinessStreetAddress", "9 Works Rd"),
        ("OPFContactCopyBusinessCity", "Leeds"), ("OPFContactCopyBusinessState", "W Yorks"),
        ("OPFContactCopyBusinessZip", "LS1 1AA"), ("OPFContactCopyBusinessCountry", "UK"),
        ("OPFContactCopyBusinessCompany", "Acme, Ltd"), ("OPFContactCopyBusinessDepartment", "Labs; R&amp;D"),
        ("OPFContactCopyBusinessTitle", "Chemist"), ("OPFContactCopyBusinessOffice", "B12"),
        ("OPFContactMainPhone", "+44 1000"), ("OPFContactCopyHomePhone", "+44 1001"),
        ("OPFContactCopyHomePhone2", "+44 1002"), ("OPFContactCopyCellPhone", "+44 7700 900123"),
        ("OPFContactCopyPager", "+44 1003"), ("OPFContactCopyHomeFax", "+44 1004"),
        ("OPFContactCopyBusinessPhone", "+44 1005"), ("OPFContactCopyBusinessPhone2", "+44 1006"),
        ("OPFContactCopyBusinessFax", "+44 1007"), ("OPFContactCopyAssistantPhone", "+44 1008"),
        ("OPFContactCopyHomeWebPage", "https://ann.example.com/"),
        ("OPFContactCopyBusinessHomePage", "https://acme.example.com/"),
        ("OPFContactCopyBirthday", "1955-03-10T00:00:00Z"), ("OPFContactCopyAnniversary", "1980-06-02T00:00:00Z"),
        ("OPFContactCopyInterests", "Chess, tea"), ("OPFContactCopySpousesName", "Bob"),
        ("OPFContactCopyBloodType", "0+"), ("OPFContactCopyAstrologySign", "Pisces"),
        ("OPFContactCopyCustom1Data", "first custom"), ("OPFContactCustomData5", "fifth custom"),
        ("OPFContactCopyCustomDate1", "2001-06-02T00:00:00Z"), ("OPFContactCopyCustomDate2", "garbage"),
        ("OPFContactCopyCustomPhone1", "111"), ("OPFContactCopyCustomPhone2", "222"),
        ("OPFContactCopyNotesPlain", "Met at the fair.&#10;Likes &quot;tea&quot;."),
    ]
    text = "".join(element(n, v) for n, v in fields)
    text += ('<OPFContactCopyEmailAddressList>'
             '<contactEmailAddress OPFContactEmailAddressAddress="ann@work.example.com" '
             'OPFContactEmailAddressType="0" OPFContactEmailAddressIsDefault="1"/>'
             '<contactEmailAddress OPFContactEmailAddressAddress="ann@home.example.com" OPFContactEmailAddressType="1"/>'
             '<contactEmailAddress OPFContactEmailAddressAddress="ann@other.example.com" OPFContactEmailAddressType="2"/>'
             '</OPFContactCopyEmailAddressList>'
             '<OPFContactCopyCategoryList><category OPFCategoryCopyName="Red"/>'
             '<category OPFCategoryCopyName="A,B"/></OPFContactCopyCategoryList>'
             '<OPFContactCopyChildren><string>Tom</string><string>Sue</string></OPFContactCopyChildren>')
    return "<contact>%s%s</contact>" % (text, element("OPFContactAddPicture", PNG_BASE64))


def plain_contact(i):
    n = str(i)
    return ("<contact><OPFContactCopyDisplayName>Person %s</OPFContactCopyDisplayName>"
            "<OPFContactCopyFirstName>Person</OPFContactCopyFirstName><OPFContactCopyLastName>%s"
            "</OPFContactCopyLastName><OPFContactCopyBusinessCompany>Acme, Ltd</OPFContactCopyBusinessCompany>"
            "<OPFContactCopyCellPhone>+44 7700 %s</OPFContactCopyCellPhone>"
            "<OPFContactCopyBirthday>1980-05-17T00:00:00</OPFContactCopyBirthday>"
            "<OPFContactCopyEmailAddressList><contactEmailAddress OPFContactEmailAddressAddress=\"p%s@example.com\" "
            "OPFContactEmailAddressType=\"0\"/></OPFContactCopyEmailAddressList>"
            "<OPFContactCopyCategoryList><category OPFCategoryCopyName=\"Work\"/></OPFContactCopyCategoryList>"
            "<OPFContactCopyNotesPlain>Met at the fair; likes tea.</OPFContactCopyNotesPlain></contact>" % (n, n, n, n))


def recurrence(kind, interval, start, end=None, count=None, days=(), day_of_month=None, week=None, month=None):
    """An OPF recurrence element. `start` and `end` are the series' first and last instants."""
    pattern = element("OPFRecurrencePatternType", "OPFRecurrencePattern" + kind)
    pattern += element("OPFRecurrencePatternInterval", str(interval))
    if days:
        pattern += element("OPFRecurrencePatternDaysOfWeek", "".join(element(d, "1") for d in days))
    if day_of_month is not None:
        pattern += element("OPFRecurrencePatternDayOfMonth", str(day_of_month))
    if week is not None:
        pattern += element("OPFRecurrencePatternWeek", str(week))
    if month is not None:
        pattern += element("OPFRecurrencePatternMonthOfYear", str(month))
    return ('<OPFCalendarEventCopyRecurrence xml:space="preserve">' +
            element("OPFRecurrenceCopyEndDate", end or "") + element("OPFRecurrenceCopyStartDate", start) +
            element("OPFRecurrenceGetOccurenceCount", str(count or 0)) +
            element("OPFRecurrenceHasEndDate", "1" if end else "0") +
            element("OPFRecurrenceIsNoEnd", "0" if end or count else "1") +
            element("OPFRecurrenceIsNumbered", "1" if count else "0") +
            element("OPFRecurrencePattern", pattern) + "</OPFCalendarEventCopyRecurrence>")


def appointment(summary, start, end, zone=None, all_day=False, reminder=None, attendees=(), series=None,
                uuid=None, extra=""):
    text = element("OPFCalendarEventCopySummary", summary)
    if uuid:
        text += element("OPFCalendarEventCopyUUID", uuid)
    if zone:
        text += element("OPFCalendarEventCopyTimeZone", zone)
    text += element("OPFCalendarEventCopyStartTime", start) + element("OPFCalendarEventCopyEndTime", end)
    text += element("OPFCalendarEventCopyModDate", "2021-01-05T10:00:00Z")
    if all_day:
        text += element("OPFCalendarEventGetIsAllDayEvent", "1")
    if reminder is not None:
        text += element("OPFCalendarEventGetHasReminder", "1") + element("OPFCalendarEventCopyReminderDelta", reminder)
    if attendees:
        text += "<OPFCalendarEventCopyAttendeeList>"
        for address, name, kind in attendees:
            text += ('<appointmentAttendee OPFCalendarAttendeeAddress="%s" OPFCalendarAttendeeName="%s" '
                     'OPFCalendarAttendeeType="%d" OPFCalendarAttendeeResponseRequested="1"/>' % (address, name, kind))
        text += "</OPFCalendarEventCopyAttendeeList>"
    if series:
        text += element("OPFCalendarEventIsRecurring", "1") + series
    return "<appointment>%s%s</appointment>" % (text, extra)


# Recurring events of every OPF pattern kind and end kind, in zones on both sides of UTC and
# across their daylight-saving changes; one all-day series and one without a zone (UTC).
SERIES = [
    appointment("Daily every 2 days to an end date", "2021-03-10T08:00:00Z", "2021-03-10T08:15:00Z", BERLIN,
                uuid="series-daily", series=recurrence("Daily", 2, "2021-03-10T08:00:00Z", end="2021-04-10T00:00:00Z")),
    appointment("Weekly Monday and Friday, 10 times", "2021-03-08T14:30:00Z", "2021-03-08T15:00:00Z", NEW_YORK,
                uuid="series-weekly", series=recurrence("Weekly", 1, "2021-03-08T14:30:00Z", count=10,
                                                        days=("monday", "friday"))),
    appointment("Monthly on the 31st, 6 times", "2021-01-30T22:00:00Z", "2021-01-30T23:00:00Z", SYDNEY,
                uuid="series-monthly", series=recurrence("AbsoluteMonthly", 1, "2021-01-30T22:00:00Z", count=6,
                                                         day_of_month=31)),
    appointment("Second Tuesday every month, no zone", "2021-03-09T12:00:00Z", "2021-03-09T13:00:00Z",
                uuid="series-nth", series=recurrence("RelativeMonthly", 1, "2021-03-09T12:00:00Z",
                                                     end="2021-12-31T00:00:00Z", days=("tuesday",), week=2)),
    appointment("Yearly on 15 March, 5 times", "2021-03-15T09:00:00Z", "2021-03-15T10:00:00Z", BERLIN,
                uuid="series-yearly", series=recurrence("AbsoluteYearly", 1, "2021-03-15T09:00:00Z", count=5,
                                                        day_of_month=15, month=3)),
    appointment("Every other weekend, all day", "2021-03-12T23:00:00Z", "2021-03-13T23:00:00Z", BERLIN,
                all_day=True, uuid="series-allday",
                series=recurrence("Weekly", 2, "2021-03-12T23:00:00Z", count=6, days=("saturday", "sunday"))),
    appointment("Weekly Wednesday without end", "2021-10-27T13:00:00Z", "2021-10-27T14:00:00Z", NEW_YORK,
                uuid="series-noend", series=recurrence("Weekly", 1, "2021-10-27T13:00:00Z", days=("wednesday",))),
]

# Single events: attendees whose names hold quotes and line breaks, a reminder, an all-day day
# with a recurrence id, a private event.
SINGLES = [
    appointment("Review", "2021-06-01T09:00:00Z", "2021-06-01T10:00:00Z", BERLIN, reminder="900", uuid="single-review",
                attendees=(("bob@example.com", "Bob &quot;B&quot;&#13;&#10;X-EVIL:1", 0),
                           ("carol@example.com", "Carol", 1), ("room@example.com", "Room 4", 2)),
                extra=element("OPFCalendarEventCopyLocation", "Room 4, first floor") +
                element("OPFCalendarEventCopyOrganizer", "ann@example.com") +
                element("OPFCalendarEventCopyDescriptionPlain", "Agenda:&#10;1. numbers") +
                '<OPFCalendarEventCopyCategoryList><category OPFCategoryCopyName="Work"/>'
                '</OPFCalendarEventCopyCategoryList>'),
    appointment("Holiday", "2021-06-30T22:00:00Z", "2021-07-01T22:00:00Z", BERLIN, all_day=True, uuid="single-holiday",
                extra=element("OPFCalendarEventCopyRecurrenceId", "2021-06-30T22:00:00Z")),
    appointment("Private", "2021-07-02T08:00:00Z", "2021-07-02T08:30:00Z", uuid="single-private",
                extra=element("OPFCalendarEventGetIsPrivate", "1")),
]


def plain_appointment(i):
    start = "2021-03-%02dT09:00:00Z" % (i % 28 + 1)
    end = "2021-03-%02dT10:00:00Z" % (i % 28 + 1)
    series = None
    if i % 4 == 0:
        series = recurrence("Weekly", 1, start, end="2021-06-30T00:00:00Z", days=("monday", "friday"))
    return appointment("Meeting %d" % i, start, end, BERLIN, reminder="900", series=series,
                       extra=element("OPFCalendarEventCopyLocation", "Room 4"))


def contact_list(items):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<contacts elementCount="%d">%s</contacts>\n'
            % (len(items), "".join(items))).encode("utf-8")


def calendar_list(items):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<appointments elementCount="%d">%s</appointments>\n'
            % (len(items), "".join(items))).encode("utf-8")


def pim_entries(count):
    contacts = [full_contact(), plain_contact(0)] + [plain_contact(i) for i in range(1, count + 1)]
    events = SERIES + SINGLES + [plain_appointment(i) for i in range(count)]
    return [(ACCOUNT, b""), (ACCOUNT + "Contacts.xml", contact_list(contacts)),
            (ACCOUNT + "Calendar.xml", calendar_list(events)),
            (MESSAGES + "Inbox/message_00001.xml", message_xml("First"))]


def write_items(directory):
    with open(directory + "/contacts.xml", "wb") as out:
        out.write(contact_list([full_contact(), plain_contact(0)]))
    with open(directory + "/calendar.xml", "wb") as out:
        out.write(calendar_list(SERIES + SINGLES))
    with open(directory + "/series.xml", "wb") as out:
        out.write(calendar_list(SERIES))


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


# Bytes that deflate only in part, as the pieces test rebuilds them: 3 * 65536 + 7 of them.
PIECES = bytes((i * 7 + i // 251) % 256 for i in range(3 * 65536 + 7))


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


def write_streamed(path, entries, zip64=False, signature=True, central=True, damage=None):
    """Deflated entries as zipfile writes them where it cannot seek: general-purpose bit 3, zero
    sizes and checksum in the local header (the ZIP64 markers with zero sizes in its ZIP64 record
    when `zip64`) and a data descriptor behind the data (64-bit sizes when `zip64`). Then, as some
    writers and damage leave them: descriptors without their signature, no central directory,
    and the data of the entry named `damage` overwritten from the middle on."""
    with open(path, "wb") as raw:
        with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=(2021, 1, 2, 3, 4, 6))
                info.compress_type = zipfile.ZIP_DEFLATED
                with archive.open(info, "w", force_zip64=zip64) as out:
                    out.write(data)
    with open(path, "rb") as source:
        blob = bytearray(source.read())
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    cut = central_directory_offset(bytes(blob)) if not central else len(blob)
    # From the last entry back, so that the offsets of the earlier ones still hold.
    for info in reversed(infos):
        offset = info.header_offset
        name_length, extra_length = struct.unpack_from("<HH", blob, offset + 26)
        data = offset + 30 + name_length + extra_length
        if info.filename == damage:
            middle = data + info.compress_size // 2
            blob[middle:data + info.compress_size] = b"\xff" * (data + info.compress_size - middle)
        descriptor = data + info.compress_size
        if not signature:
            assert blob[descriptor:descriptor + 4] == b"PK\x07\x08"
            del blob[descriptor:descriptor + 4]
            cut -= 4
    with open(path, "wb") as out:
        out.write(bytes(blob[:cut]))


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
    # The same streamed entries without their central directory, in each descriptor form; with
    # the data of the fifth entry damaged; and cut off inside the data of the fifth entry, as a
    # download that stopped.
    files = [e for e in entries if not e[0].endswith("/")]
    write_streamed(directory + "/streamed-no-central.olm", files, central=False)
    write_streamed(directory + "/streamed-zip64-no-central.olm", files, zip64=True, central=False)
    write_streamed(directory + "/streamed-unsigned-no-central.olm", files, signature=False, central=False)
    write_streamed(directory + "/streamed-zip64-unsigned-no-central.olm", files, zip64=True, signature=False,
                   central=False)
    write_streamed(directory + "/streamed-damaged.olm", files, central=False, damage=files[4][0])
    with open(directory + "/streamed-no-central.olm", "rb") as source:
        blob = source.read()
    fifth = 0
    for _ in range(4):
        fifth = blob.index(b"PK\x03\x04", fifth + 1)
    with open(directory + "/streamed-cut.olm", "wb") as out:
        out.write(blob[:fifth + 30 + len(files[4][0]) + 20])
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
    # An entry of three read pieces and a few bytes, deflated and stored (walked without a central
    # directory); and the deflated one claiming a byte more than its data inflates to.
    write_zip(directory + "/pieces.olm", [("Local/pieces.bin", PIECES)], zipfile.ZIP_DEFLATED)
    write_zip(directory + "/pieces-stored.olm", [("Local/pieces.bin", PIECES)], zipfile.ZIP_STORED)
    with open(directory + "/pieces-stored.olm", "rb") as source:
        blob = source.read()
    with open(directory + "/pieces-direct.olm", "wb") as out:
        out.write(blob[:central_directory_offset(blob)])
    with open(directory + "/pieces.olm", "rb") as source:
        blob = source.read()
    size = struct.pack("<I", len(PIECES))
    assert blob.count(size) == 2
    with open(directory + "/pieces-short.olm", "wb") as out:
        out.write(blob.replace(size, struct.pack("<I", len(PIECES) + 1)))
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
        streamed = {}
        while args and args[0].startswith("--"):
            option = args.pop(0)
            if option == "--stored":
                method = zipfile.ZIP_STORED
            elif option == "--streamed":
                streamed.setdefault("central", True)
            elif option == "--zip64":
                streamed["zip64"] = True
            elif option == "--unsigned":
                streamed["signature"] = False
            elif option == "--no-central":
                streamed["central"] = False
            elif option == "--damage":
                streamed["damage"] = args.pop(0)
            else:
                sys.exit(__doc__)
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
        if streamed:
            write_streamed(sys.argv[2], pairs, **streamed)
        else:
            write_zip(sys.argv[2], pairs, method)
    elif len(sys.argv) == 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "mailseeds":
        mail_seeds(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "items":
        write_items(sys.argv[2])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "pim":
        write_zip(sys.argv[2], pim_entries(int(sys.argv[3]) if len(sys.argv) == 4 else 0), zipfile.ZIP_DEFLATED)
    else:
        sys.exit(__doc__)
