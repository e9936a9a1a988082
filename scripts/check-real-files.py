#!/usr/bin/python3
"""Runs every mail, calendar, contact, PST and Mork file of a folder through the program's own
conversions and compares what comes out with an independent reader of the same file.

    scripts/check-real-files.py [-j N] [--timeout S] [--details FILE] [--kinds K,...] BUILD FOLDER

BUILD is a test build folder (build/test, with the tools convertrun and mork-dump built:
ninja -C build/test convertrun mork-dump); FOLDER is searched recursively. A file's kind comes from its name (.pst .ost, .ics
.ical .vcs, .vcf .vcard, .eml, .emlx, .mbox, .olm, .mab .msf) or, for a name without one of those, from its first
bytes ("From " starts an mbox, header lines an RFC 822 message). A folder that holds Apple Mail
mailboxes ("X.mbox" folders with a "Messages" folder or an "mbox" file, or a "V2" ... folder with
"Mailboxes" and "MailData") is one Apple Mail source; the files below it are not checked on
their own. Each file goes through the conversions a user runs for its kind, each a process of
its own (convertrun: the Convert Data run of that source into PST, EML or MBOX files, or the
source's listing), bounded by --timeout seconds:

    pst        listing, to EML files, to PST            peer: pypff
    eml        listing, to MBOX, to PST, to EML files   peer: Python's email
    mbox       listing, to EML files, to PST            peer: Python's mailbox
    emlx       listing, to EML files, to PST            peer: Python's email (the file put into
                                                        an Apple Mail mailbox folder)
    applemail  listing, to EML files, to PST            peer: Python's email over every .emlx
    olm        listing, to EML files, to PST            peer: zipfile and ElementTree
    vcf        to PST (read back as vCards), to EML     peer: vobject
    ics        to PST (read back as iCalendar), to EML  peer: icalendar with dateutil's recurrences
    mork       the engine's dump                        peer: tests/tools/mork-check.py

Events are compared (the program reads a calendar file's tasks through a store of their own).
What comes out in PST is read with pypff, and the contacts and events of a PST the program wrote
are read back through the program's PST-to-EML-files conversion (vCard and iCalendar files);
notes written as text files are read by their names. The peers read in processes of their own
too. Items are matched by subject (mail), name (contacts) or summary (events) and compared on
their main fields: sender, attachment count and text of a message; e-mail addresses and phone
count of a contact; start, first occurrences, attendees and rules (each rule's frequency and
interval, and RDATE and EXRULE lines) of an event. A field that one side has and the other lacks
is a difference; a field the peer cannot read is not compared.

It prints one table per kind with a row per conversion: files read, items equal, differing,
missing, extra (out but not in the peer's reading), refused (failed with a line in the export
log or on standard error), and files that crashed (a signal or a sanitizer report) or hung (the
time-out), or that the peer could not read. --details FILE writes one line per file and
conversion with its counts and what differed. The exit status is 1 when a file crashed or hung.
Work files go to a temporary folder that is removed at the end; the folder read is not written.
"""
import argparse
import importlib.util
import concurrent.futures
import email
import email.message
import email.policy
import json
import logging
import mailbox
import os
import re
import shutil
import subprocess
import sys
import tempfile

KINDS = ['pst', 'ics', 'vcf', 'eml', 'mbox', 'emlx', 'applemail', 'olm', 'mork']
EXTENSIONS = {'.pst': 'pst', '.ost': 'pst', '.ics': 'ics', '.ical': 'ics', '.vcs': 'ics', '.vcf': 'vcf', '.vcard': 'vcf',
              '.eml': 'eml', '.emlx': 'emlx', '.mbox': 'mbox', '.olm': 'olm', '.mab': 'mork', '.msf': 'mork'}
MAIL_KINDS = ('pst', 'eml', 'mbox', 'emlx', 'applemail', 'olm')
# The source type numbers of the program's source stores ("applemail": the layout the source
# page finds in the folder).
SOURCE_TYPES = {'pst': '10', 'eml': '7', 'mbox': '6', 'vcf': 'vcf', 'ics': 'ics', 'olm': '8', 'emlx': 'applemail',
                'applemail': 'applemail'}
CONVERSIONS = {
    'pst': ['list', 'eml', 'pst'],
    'eml': ['list', 'mbox', 'pst', 'eml'],
    'mbox': ['list', 'eml', 'pst'],
    'emlx': ['list', 'eml', 'pst'],
    'applemail': ['list', 'eml', 'pst'],
    'olm': ['list', 'eml', 'pst'],
    'vcf': ['pst', 'eml'],
    'ics': ['pst', 'eml'],
    'mork': ['dump'],
}
COLUMNS = ['files', 'equal', 'differing', 'missing', 'extra', 'refused', 'crashed', 'hung', 'no peer']
SANITIZER = re.compile(r'ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected|runtime error:|'
                       r'ERROR: UndefinedBehaviorSanitizer')
OCCURRENCES = 20


# --- kinds ------------------------------------------------------------------------------------

def kind_of(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in EXTENSIONS:
        return EXTENSIONS[ext]
    if ext not in ('', '.txt', '.msg822', '.mail'):
        return None
    try:
        with open(path, 'rb') as f:
            head = f.read(4096)
    except OSError:
        return None
    if head.startswith(b'From '):
        return 'mbox'
    # Header fields up to the empty line (one field is enough when the empty line follows).
    if re.match(rb'(?:[!-9;-~]+:[^\r\n]*\r?\n(?:[ \t][^\r\n]*\r?\n)*)+(?:\r?\n|[!-9;-~]+:)', head):
        return 'eml'
    return None


def files_under(folder):
    """Every file below a folder, in name order."""
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            yield os.path.join(root, name)


def is_apple_mail_folder(path):
    """A folder the Apple Mail source reads: mailbox folders ("X.mbox" with "Messages" or an "mbox"
    file), or a "V<n>" folder with "Mailboxes" and "MailData"."""
    try:
        names = os.listdir(path)
    except OSError:
        return False
    for name in names:
        child = os.path.join(path, name)
        if name.lower().endswith('.mbox') and os.path.isdir(child) and (
                os.path.isdir(os.path.join(child, 'Messages')) or os.path.isfile(os.path.join(child, 'mbox'))):
            return True
        if re.fullmatch(r'V\d+', name) and os.path.isdir(os.path.join(child, 'Mailboxes')) and \
                os.path.isdir(os.path.join(child, 'MailData')):
            return True
    return False


def collect(folder, kinds):
    """The files (and Apple Mail folders) to check, with their kinds, in name order."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        if is_apple_mail_folder(root):
            # One source: its mailboxes' files are not checked on their own.
            if 'applemail' in kinds:
                found.append(('applemail', root))
            dirs[:] = []
            continue
        for name in sorted(files):
            path = os.path.join(root, name)
            kind = kind_of(path)
            if kind in kinds:
                found.append((kind, path))
    return found


# --- readers shared by both sides ----------------------------------------------------------------

def text(value):
    return ' '.join(str(value or '').split())


def address_of(value):
    found = re.findall(r'[\w.+\'=-]+@[\w.-]+', str(value or ''))
    return found[0].lower() if found else ''


def mail_parts(part, found, top):
    """The body and the attachments of a message as a mail program's item holds them: the first
    plain and HTML texts that are no attachment are the body, every other leaf part is an
    attachment, and an attached message is one attachment (not opened)."""
    if part.is_multipart() and (top or part.get_content_maintype() != 'message'):
        for sub in part.get_payload():
            if not isinstance(sub, email.message.Message):
                continue
            mail_parts(sub, found, False)
        return
    if not part.keys() and not str(part.get_payload() or '').strip():
        # A part of no header and no content (a boundary the closing one follows): nothing a
        # mail program shows or keeps.
        return
    disposition = (part.get('Content-Disposition') or '').split(';')[0].strip().lower()
    try:
        filename = part.get_filename()
    except Exception:
        filename = None
    kind = part.get_content_type()
    if disposition != 'attachment' and not filename and kind in ('text/plain', 'text/html') and kind not in found:
        found[kind] = part
        return
    found['attachments'] = found.get('attachments', 0) + 1


def mail_item(msg):
    """The compared fields of a Python email message."""
    found = {}
    mail_parts(msg, found, True)
    body = None
    from_html = False
    for kind in ('text/plain', 'text/html'):
        if kind not in found:
            continue
        part = found[kind]
        try:
            body = part.get_content()
        except Exception:
            payload = part.get_payload(decode=True) or b''
            body = payload.decode('latin-1')
        if kind == 'text/html':
            # A message of HTML alone: its text, as a mail program's item keeps beside the HTML.
            body, from_html = html_text(body), True
        break
    try:
        subject = msg.get('Subject', '')
    except Exception:
        subject = msg.get_all('Subject', [''])[0]
    sender = ''
    try:
        header = msg.get('From')
        addresses = getattr(header, 'addresses', None) if header is not None else None
        if addresses:
            sender = addresses[0].addr_spec.lower()
        else:
            # The address in angle brackets, not one the display name spells.
            import email.utils
            sender = email.utils.parseaddr(str(header or ''))[1].lower() or address_of(header)
    except Exception:
        sender = ''
    item = {'key': text(subject), 'from': sender if '@' in sender else '',
            'attachments': found.get('attachments', 0), 'body': text(body)[:2000] if body is not None else None}
    if from_html:
        item['body-from-html'] = True
    return item


def html_text(markup):
    """The text of an HTML body: its character data outside scripts, styles and the title (the
    window's name, which no mail program shows as the message's text)."""
    import html.parser

    class Text(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.parts, self.skip = [], 0

        def handle_starttag(self, tag, attrs):
            self.skip += tag in ('script', 'style', 'title')

        def handle_endtag(self, tag):
            self.skip -= tag in ('script', 'style', 'title') and self.skip > 0

        def handle_data(self, data):
            if not self.skip:
                self.parts.append(data)

    reader = Text()
    try:
        reader.feed(str(markup or ''))
        reader.close()
    except Exception:
        return str(markup or '')
    return ' '.join(reader.parts)


def words_alike(a, b):
    """Two texts of one body, one of them read from HTML by a program of its own: nine in ten of
    their words are the same."""
    first, second = set(re.findall(r'\w+', a.lower())), set(re.findall(r'\w+', b.lower()))
    if not first and not second:
        return True
    return len(first & second) >= 0.9 * max(len(first), len(second))


def read_mail_bytes(data):
    return mail_item(email.message_from_bytes(data, policy=email.policy.default))


def pst_property(item, tag):
    for r in range(item.number_of_record_sets):
        record = item.get_record_set(r)
        for e in range(record.number_of_entries):
            entry = record.get_entry(e)
            if entry.entry_type == tag:
                try:
                    return entry.get_data_as_string()
                except Exception:
                    return None
    return None


def has_property(item, tag):
    for r in range(item.number_of_record_sets):
        record = item.get_record_set(r)
        if any(record.get_entry(e).entry_type == tag for e in range(record.number_of_entries)):
            return True
    return False


def signed_form_attachments(item, default):
    """The attachments of a clear-signed message kept in its signed form (one attachment that
    holds the multipart/signed MIME), counted in that MIME as the peer counts a message's."""
    try:
        attachment = item.get_attachment(0)
        data = attachment.read_buffer(attachment.size)
        signed = email.message_from_bytes(data, policy=email.policy.default)
    except Exception:
        return default
    if signed.get_content_type() != 'multipart/signed':
        return default
    found = {}
    mail_parts(signed, found, True)
    return found.get('attachments', 0)


def read_pst(path):
    import pypff
    pst = pypff.file()
    pst.open(path)
    items = []

    def walk(folder, depth):
        try:
            count = folder.number_of_sub_messages
        except OSError:
            # A folder whose contents table pypff cannot read: its sub-folders still are.
            count = 0
        for i in range(count):
            try:
                item = folder.get_sub_message(i)
                kind = pst_property(item, 0x001A) or 'IPM.Note'
                if kind.startswith('IPM.Microsoft.ScheduleData.FreeBusy'):
                    # Outlook's own free/busy records, no item of the user's.
                    continue
                if not kind.upper().startswith(('IPM.NOTE', 'REPORT.', 'IPM.SCHEDULE', 'IPM.POST')):
                    # Contacts, events and the rest: by their name alone (a contact's is its
                    # display name).
                    name = item.subject if not kind.startswith('IPM.Contact') else \
                        pst_property(item, 0x3001) or item.subject
                    items.append({'class': kind, 'key': text(name)})
                    continue
                body = item.plain_text_body
                if isinstance(body, bytes):
                    body = body.decode('utf-8', 'replace')
                from_html = False
                if not body:
                    html = getattr(item, 'html_body', None)
                    if html:
                        body = html_text(html.decode('utf-8', 'replace') if isinstance(html, bytes) else html)
                        from_html = True
                # The author's SMTP address where the item keeps one (the From of the message:
                # the sent-representing address, the sender's where the item has none; an
                # Exchange item's address is an X.500 one), else the transport headers' From.
                sender = ''
                for tag in (0x5D02, 0x0065, 0x5D01, 0x0C1F):
                    sender = address_of(pst_property(item, tag))
                    if sender:
                        break
                if not sender:
                    headers = getattr(item, 'transport_headers', None) or ''
                    found = re.search(r'(?im)^From:[ \t]*(.*(?:\r?\n[ \t].*)*)', headers)
                    if found:
                        import email.utils
                        sender = email.utils.parseaddr(' '.join(found.group(1).split()))[1].lower()
                attachments = item.number_of_attachments
                if kind.upper().startswith('IPM.NOTE.SMIME.MULTIPARTSIGNED') and attachments == 1:
                    # The signed form keeps the whole signed MIME as its one attachment: its parts
                    # are what a mail program shows, and what is compared.
                    attachments = signed_form_attachments(item, attachments)
                entry = {'class': kind, 'key': text(item.subject), 'from': sender if '@' in sender else '',
                         'attachments': attachments, 'body': text(body)[:2000] if body else None}
                if from_html:
                    entry['body-from-html'] = True
                if not body and has_property(item, 0x1009):
                    # A body kept as compressed RTF alone, which pypff does not read.
                    del entry['body']
                items.append(entry)
            except Exception as error:
                items.append({'class': '?', 'key': '', 'error': str(error)})
        if depth < 64:
            try:
                subs = [folder.get_sub_folder(i) for i in range(folder.number_of_sub_folders)]
            except OSError:
                subs = []
            for sub in subs:
                walk(sub, depth + 1)

    walk(pst.get_root_folder(), 0)
    return items


def read_mbox(path):
    """The messages of an mbox file as a mail program reads them: a body line of ">"s and "From "
    loses one ">" (the quoting mbox writers add, which Python's mailbox keeps)."""
    def message(f):
        data = re.sub(rb'(?m)^>(>*From )', rb'\1', f.read())
        return email.message_from_bytes(data, policy=email.policy.default)

    items = []
    for one in mailbox.mbox(path, factory=message):
        items.append(mail_item(one))
    return items


def emlx_message(data):
    """The RFC 822 bytes of an Apple Mail .emlx file: the byte count on its first line, then that
    many bytes (the property list after them is Apple Mail's own)."""
    first, _, rest = data.partition(b'\n')
    try:
        length = int(first.strip())
    except ValueError:
        raise ValueError('no byte count on the first line of the .emlx file')
    return rest[:length]


def read_emlx(path):
    with open(path, 'rb') as f:
        return [read_mail_bytes(emlx_message(f.read()))]


def read_apple_mail(folder):
    """Every message of an Apple Mail folder: the .emlx files of its mailboxes, and the "mbox"
    files of mailbox folders of the archive layout."""
    items = []
    for path in files_under(folder):
        name = os.path.basename(path)
        if name.lower().endswith('.emlx'):
            items += read_emlx(path)
        elif name == 'mbox' and os.path.dirname(path).lower().endswith('.mbox'):
            items += read_mbox(path)
    return items


def read_olm(path):
    """The messages, contacts and events of an Outlook for Mac archive, from its XML files: a
    message's subject, sender, attachment count and plain body; a contact's name and addresses;
    an event by its summary."""
    import zipfile
    import xml.etree.ElementTree as ElementTree
    items = []

    def own_text(element, tag):
        found = element.find(tag)
        return found.text if found is not None and found.text else ''

    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.is_dir() or not info.filename.lower().endswith('.xml'):
                continue
            try:
                root = ElementTree.fromstring(archive.read(info))
            except (ElementTree.ParseError, zipfile.BadZipFile, OSError, RuntimeError, ValueError):
                continue
            for email_element in root.iter('email'):
                sender = ''
                for address in email_element.iter('emailAddress'):
                    parent = email_element.find('OPFMessageCopyFromAddresses')
                    if parent is not None and address in list(parent):
                        sender = (address.get('OPFContactEmailAddressAddress') or '').lower()
                        break
                item = {'key': text(own_text(email_element, 'OPFMessageCopySubject')),
                        'from': sender if '@' in sender else '',
                        'attachments': len(list(email_element.iter('messageAttachment')))}
                body = email_element.find('OPFMessageCopyBody')
                if body is not None and email_element.find('OPFMessageCopyHTMLBody') is None:
                    item['body'] = text(body.text)[:2000]
                items.append(item)
            for contact in root.iter('contact'):
                items.append({'key': text(own_text(contact, 'OPFContactCopyDisplayName')), 'class': 'contact'})
            for appointment in root.iter('appointment'):
                items.append({'key': text(own_text(appointment, 'OPFCalendarEventCopySummary')), 'class': 'event'})
    return items


def read_cards(data):
    import vobject
    for name in ('vobject', 'vobject.base'):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    items = []
    for card in vobject.readComponents(data.decode('utf-8', 'replace'), ignoreUnreadable=True):
        if card.name.upper() != 'VCARD':
            continue
        name = card.contents.get('fn', [None])[0]
        # An empty address or number is none.
        items.append({'key': text(name.value if name else ''),
                      'emails': sorted({text(e.value).lower() for e in card.contents.get('email', []) if text(e.value)}),
                      'phones': len([t for t in card.contents.get('tel', []) if text(t.value)])})
    return items


def zone_lookup(data):
    """The VTIMEZONEs of a calendar as dateutil zones, by TZID."""
    from dateutil import tz
    import io
    try:
        zones = tz.tzical(io.StringIO(data.decode('utf-8', 'replace')))
        return {key: zones.get(key) for key in zones.keys()}
    except Exception:
        return {}


def known_zone(tzid):
    """A zone of the system's zone database by its TZID, or by the end of it that names one
    ("/mozilla.org/20050126_1/Europe/Berlin"); None for any other name."""
    from dateutil import tz
    parts = [part for part in str(tzid).strip('"').split('/') if part]
    for first in range(len(parts)):
        name = '/'.join(parts[first:])
        if re.fullmatch(r'[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*', name) and '/' in name or name == 'UTC':
            zone = tz.gettz(name)
            if zone is not None:
                return zone
    return None


def moment(prop, zones, unplaced=None):
    """A time as compared: UTC with "Z" where its zone is known, else its wall clock. A TZID that
    neither the calendar's own zones nor the zone database know is added to `unplaced`."""
    import datetime
    value = prop.dt if hasattr(prop, 'dt') else prop
    if isinstance(value, tuple) and value:
        # A PERIOD: its start.
        value = value[0]
    if isinstance(value, datetime.datetime):
        tzid = prop.params.get('TZID') if hasattr(prop, 'params') else None
        if tzid and tzid in zones and zones[tzid] is not None:
            # The calendar's own definition of a zone counts, also where the zone database knows
            # the name with another history.
            value = value.replace(tzinfo=zones[tzid])
        if value.tzinfo is None:
            zone = (zones.get(tzid) or known_zone(tzid)) if tzid else None
            if zone is not None:
                value = value.replace(tzinfo=zone)
            elif tzid and unplaced is not None:
                unplaced.add(str(tzid))
        if value.tzinfo is not None:
            return value.astimezone(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ'), value
        return value.strftime('%Y-%m-%dT%H:%M:%S'), value
    if isinstance(value, datetime.date):
        return value.strftime('%Y-%m-%d'), value
    return str(value), value


def occurrences(event, start, zones):
    """The first occurrences of a series as dateutil computes them, or None for a single event.
    The rules run on the start's wall clock and each occurrence takes the zone's offset of its own
    day (a zone that keeps one offset per object, as pytz's do, would otherwise give every
    occurrence the start's)."""
    import datetime
    from dateutil import rrule
    rules = event.get('RRULE')
    if rules is None and event.get('RDATE') is None:
        return None
    if not isinstance(start, datetime.datetime):
        start = datetime.datetime(start.year, start.month, start.day)
    zone = start.tzinfo
    wall_start = start.replace(tzinfo=None)

    def wall(value):
        """A time of the series as a wall-clock time of the start's zone."""
        if not isinstance(value, datetime.datetime):
            return datetime.datetime(value.year, value.month, value.day)
        if value.tzinfo is not None:
            return value.astimezone(zone).replace(tzinfo=None) if zone is not None else \
                value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        return value

    def placed(value):
        if zone is None:
            return value
        return zone.localize(value) if hasattr(zone, 'localize') else value.replace(tzinfo=zone)

    def until_as_wall(match):
        day, time, utc = match.group(1), match.group(2) or 'T235959', match.group(3)
        if not utc:
            return 'UNTIL=' + day + time
        until = datetime.datetime.strptime(day + time, '%Y%m%dT%H%M%S').replace(tzinfo=datetime.timezone.utc)
        return 'UNTIL=' + wall(until).strftime('%Y%m%dT%H%M%S')

    series = rrule.rruleset()
    # The start is the series' first occurrence (RFC 5545), a day of its rule or not.
    series.rdate(wall_start)
    for rule in rules if isinstance(rules, list) else ([rules] if rules is not None else []):
        line = re.sub(r'UNTIL=(\d{8})(T\d{6})?(Z)?', until_as_wall, rule.to_ical().decode())
        series.rrule(rrule.rrulestr(line, dtstart=wall_start))
    # An EXDATE that is a DATE takes out that day's occurrence of a series of date-times.
    excluded_days = set()
    for name, add in (('RDATE', series.rdate), ('EXDATE', series.exdate)):
        values = event.get(name)
        for prop in values if isinstance(values, list) else ([values] if values is not None else []):
            for one in getattr(prop, 'dts', []):
                _, value = moment(one, zones)
                if name == 'EXDATE' and not isinstance(value, datetime.datetime) and \
                        isinstance(value, datetime.date) and isinstance(start, datetime.datetime):
                    excluded_days.add(value)
                add(wall(value))
    out = []
    for value in series:
        if value.date() in excluded_days:
            continue
        out.append(moment(placed(value), zones)[0])
        if len(out) >= OCCURRENCES:
            break
    return out


def attendee_address(value):
    """An ATTENDEE value as compared: without "mailto:", in lower case."""
    value = str(value or '').strip()
    if value.lower().startswith('mailto:'):
        value = value[7:]
    return value.strip().lower()


def rule_lines(rules, others):
    """What of an event's recurrence lines is compared: one "RRULE" for each rule of its own
    (a rule written twice is one), and "RDATE" and "EXRULE" where the event has them. A writer may
    say a rule otherwise (a daily rule on weekdays as a weekly one, a yearly one as every 12
    months, the end at the last occurrence); the occurrences compare what it says."""
    distinct = {re.sub(r'\s+', '', str(rule)).upper() for rule in rules}
    return sorted(['RRULE'] * len(distinct) + list(others))


def read_calendar(data):
    """The events and tasks of a calendar as icalendar reads it, or vobject where icalendar
    refuses the text."""
    try:
        return read_calendar_icalendar(data)
    except Exception:
        return read_calendar_vobject(data)


def read_calendar_vobject(data):
    import datetime
    import vobject
    for name in ('vobject', 'vobject.base', 'vobject.icalendar'):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    items = []

    def stamp(value):
        if isinstance(value, datetime.datetime):
            if value.tzinfo is not None:
                return value.astimezone(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')
            return value.strftime('%Y-%m-%dT%H:%M:%S')
        return value.strftime('%Y-%m-%d') if isinstance(value, datetime.date) else str(value)

    for calendar in vobject.readComponents(data.decode('utf-8', 'replace'), ignoreUnreadable=True):
        for component in calendar.getChildren():
            if component.name not in ('VEVENT', 'VTODO'):
                continue
            summary = component.contents.get('summary', [None])[0]
            uid = component.contents.get('uid', [None])[0]
            item = {'key': summary_key(summary.value if summary else ''), 'type': component.name,
                    'recurrence': 'recurrence-id' in component.contents, 'uid': text(uid.value if uid else ''),
                    'sequence': text(component.contents['sequence'][0].value if 'sequence' in component.contents else '0'),
                    'attendees': sorted({attendee_address(a.value) for a in component.contents.get('attendee', [])}),
                    'rules': rule_lines([r.value for r in component.contents.get('rrule', [])],
                                        [name.upper() for name in ('rdate', 'exrule') if name in component.contents])}
            try:
                if 'dtstart' in component.contents:
                    item['start'] = stamp(component.dtstart.value)
                    item['occurrences'] = None
                    if 'rrule' in component.contents or 'rdate' in component.contents:
                        item['occurrences'] = [stamp(v) for _, v in zip(range(OCCURRENCES), component.getrruleset(True))]
            except Exception as error:
                item['peer-error'] = str(error)
            items.append(item)
    return with_replies_merged(items)


def read_calendar_icalendar(data):
    import icalendar
    zones = zone_lookup(data)
    items = []
    for calendar in icalendar.Calendar.from_ical(data, multiple=True):
        items += calendar_items(calendar, zones)
    return with_replies_merged(items)


def with_replies_merged(items):
    """Events as a calendar program takes iTIP replies kept beside an event: a further event of
    its UID and SEQUENCE without RECURRENCE-ID that has no start or summary of its own (or the
    event's) only answers for its attendees, who join the event's."""
    out = []
    firsts = {}
    for item in items:
        if item.get('type') != 'VEVENT' or item.get('recurrence') or not item.get('uid'):
            out.append(item)
            continue
        group = (item['uid'], item.get('sequence'))
        first = firsts.get(group)
        if first is not None and item.get('attendees') and not item.get('rules') and \
                item.get('start') in (None, first.get('start')) and item.get('key') in ('', first.get('key')):
            first['attendees'] = sorted(set(first.get('attendees', [])) | set(item['attendees']))
            continue
        firsts.setdefault(group, item)
        out.append(item)
    # A changed occurrence without a summary of its own is known by its series' (as Outlook shows
    # it, and as the program's log names it).
    series = {item['uid']: item.get('key') for item in out
              if item.get('type') == 'VEVENT' and not item.get('recurrence') and item.get('uid') and item.get('key')}
    for item in out:
        if item.get('recurrence') and not item.get('key') and series.get(item.get('uid')):
            item['key'] = series[item['uid']]
    return out


def listed(value):
    """A property that may be given once or several times, as a list."""
    return value if isinstance(value, list) else ([] if value is None else [value])


def summary_key(value):
    """An event's summary as compared. "\\"" is no escape of iCalendar text, but writers (Sunbird,
    phpicalendar) put it for a quotation mark, which is how the program reads it; the peers keep
    the backslash."""
    return text(value).replace('\\"', '"')


def calendar_items(calendar, zones):
    items = []
    for component in calendar.walk():
        if component.name not in ('VEVENT', 'VTODO'):
            continue
        item = {'key': summary_key(component.get('SUMMARY', '')), 'type': component.name,
                'recurrence': bool(component.get('RECURRENCE-ID')), 'uid': text(component.get('UID', '')),
                'sequence': text(component.get('SEQUENCE', '0')),
                'attendees': sorted({attendee_address(a) for a in listed(component.get('ATTENDEE'))}),
                'rules': rule_lines([r.to_ical().decode('utf-8', 'replace') for r in listed(component.get('RRULE'))],
                                    [name for name in ('RDATE', 'EXRULE') if component.get(name) is not None])}
        if component.get('DTSTART') is not None:
            item['dtstart-text'] = listed(component.get('DTSTART'))[0].to_ical().decode('utf-8', 'replace')
        try:
            if component.get('DTSTART') is not None:
                unplaced = set()
                # Of DTSTART lines repeated, the first counts.
                item['start'], start = moment(listed(component.get('DTSTART'))[0], zones, unplaced)
                item['occurrences'] = occurrences(component, start, zones)
                if unplaced:
                    item['unplaced-zone'] = sorted(unplaced)[0]
        except Exception as error:
            item['peer-error'] = str(error)
        items.append(item)
    return items


def peer_read(kind, path):
    if kind in ('eml', 'vcf', 'ics'):
        with open(path, 'rb') as f:
            data = f.read()
        return {'eml': lambda: [read_mail_bytes(data)], 'vcf': lambda: read_cards(data),
                'ics': lambda: read_calendar(data)}[kind]()
    readers = {'pst': read_pst, 'mbox': read_mbox, 'emlx': read_emlx, 'applemail': read_apple_mail, 'olm': read_olm}
    if kind not in readers:
        raise ValueError(kind)
    return readers[kind](path)


# --- the program's side ---------------------------------------------------------------------------

class Run:
    def __init__(self, status, stdout='', stderr='', code=None):
        self.status, self.stdout, self.stderr, self.code = status, stdout, stderr, code


def run(command, timeout, cwd=None):
    env = dict(os.environ)
    env['ASAN_OPTIONS'] = 'detect_leaks=0:' + env.get('ASAN_OPTIONS', '')
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout, cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired as expired:
        return Run('hung', (expired.stdout or b'').decode('utf-8', 'replace'),
                   (expired.stderr or b'').decode('utf-8', 'replace'))
    stdout = done.stdout.decode('utf-8', 'replace')
    stderr = done.stderr.decode('utf-8', 'replace')
    if done.returncode < 0 or SANITIZER.search(stderr):
        return Run('crashed', stdout, stderr, done.returncode)
    return Run('ok', stdout, stderr, done.returncode)


def first_problem(stderr):
    for line in stderr.splitlines():
        if SANITIZER.search(line) or 'ERROR' in line or 'error' in line:
            return line.strip()[:300]
    lines = [line for line in stderr.splitlines() if line.strip()]
    return lines[-1].strip()[:300] if lines else ''


def export_log(folder):
    path = os.path.join(folder, 'Export Log Report.txt')
    try:
        with open(path, 'rb') as f:
            return f.read().decode('utf-8-sig', 'replace').replace('\r', '')
    except OSError:
        return ''


def error_lines(log, stderr):
    """The program's own lines about what it could not do (convertrun's summary lines aside)."""
    lines = [line.strip() for line in log.splitlines() if any(tag in line for tag in ('[Error]', '[Warning]', '[Skipped]'))]
    lines += [line.strip() for line in stderr.splitlines()
              if ('ERROR' in line or 'rror' in line) and 'DVFileData' not in line and not line.startswith('convertrun:')]
    return lines


def out_files(folder, extensions):
    return [path for path in files_under(folder) if os.path.splitext(path)[1].lower() in extensions]


def read_output(kind, folder):
    """What a conversion wrote into `folder`, read by the peers: mail, contacts and events."""
    mail, cards, events, notes = [], [], [], []
    for path in out_files(folder, {'.pst'}):
        mail += read_pst(path)
    for path in out_files(folder, {'.eml'}):
        with open(path, 'rb') as f:
            mail.append(read_mail_bytes(f.read()))
    for path in out_files(folder, {'.mbox'}) + [p for p in out_files(folder, {''}) if os.path.basename(p) == 'mbox']:
        mail += read_mbox(path)
    for path in out_files(folder, {'.vcf'}):
        with open(path, 'rb') as f:
            cards += read_cards(f.read())
    for path in out_files(folder, {'.ics'}):
        with open(path, 'rb') as f:
            events += read_calendar(f.read())
    for path in out_files(folder, {'.txt'}):
        # A note is a text file named after its subject, "_<n>" added.
        if os.path.basename(path) != 'Export Log Report.txt':
            stem = re.sub(r'_\d+$', '', os.path.splitext(os.path.basename(path))[0])
            notes.append({'key': text(stem), 'loose': True})
    return {'mail': mail, 'cards': cards, 'events': events, 'notes': notes}


# --- comparing ------------------------------------------------------------------------------------

def floating(times, other):
    """A floating time (the reader's local time) against a UTC one: their wall times are compared,
    the program having taken the local time as UTC."""
    if isinstance(times, list):
        others = other if isinstance(other, list) else []
        return [floating(t, others[i] if i < len(others) else None) for i, t in enumerate(times)]
    if isinstance(times, str) and isinstance(other, str) and times.endswith('Z') != other.endswith('Z'):
        return times.rstrip('Z')
    return times


def placed_alike(wall, placed):
    """Whether times in UTC are the peer's wall-clock times of a zone it cannot place (a TZID
    such as "(UTC-05:00) Eastern Time (US & Canada)"): each apart from its wall time by a zone's
    offset (at most 14 hours, in quarter hours), the offsets of one series at most an hour apart
    (daylight time)."""
    import datetime
    walls = wall if isinstance(wall, list) else [wall]
    times = placed if isinstance(placed, list) else [placed]
    if len(walls) != len(times) or not walls:
        return False
    offsets = []
    for a, b in zip(walls, times):
        if not isinstance(a, str) or not isinstance(b, str) or a.endswith('Z') or not b.endswith('Z'):
            return False
        try:
            first = datetime.datetime.strptime(a, '%Y-%m-%dT%H:%M:%S')
            second = datetime.datetime.strptime(b, '%Y-%m-%dT%H:%M:%SZ')
        except ValueError:
            return False
        offsets.append((second - first).total_seconds())
    return all(abs(o) <= 14 * 3600 and o % 900 == 0 for o in offsets) and max(offsets) - min(offsets) <= 3600


def differences(kind, peer, mine):
    """What differs between the peer's item and the program's: every field the peer reads, a
    field the program's item lacks included (an empty sender or body and none are alike)."""
    if kind in MAIL_KINDS:
        fields = ['from', 'attachments', 'body']
    elif kind == 'vcf':
        fields = ['emails', 'phones']
    else:
        fields = ['start', 'occurrences', 'attendees', 'rules']
    out = []
    for field in fields:
        if field not in peer:
            continue
        a, b = peer.get(field), mine.get(field)
        if mine.get('key-only'):
            # A contact, event or note beside the mail, known by its name alone.
            break
        if field in ('from', 'body'):
            a, b = a or '', b or ''
        if field == 'body' and (peer.get('body-from-html') or mine.get('body-from-html')) and a and b and \
                words_alike(a, b):
            continue
        if field in ('start', 'occurrences') and 'peer-error' in peer:
            continue
        if field == 'occurrences' and a is None and b is None:
            continue
        if field in ('attendees', 'rules'):
            a, b = a or [], b or []
        if field in ('start', 'occurrences') and peer.get('unplaced-zone') and placed_alike(a, b):
            continue
        if field in ('start', 'occurrences'):
            a, b = floating(a, b), floating(b, a)
        if a != b:
            out.append('%s: peer %s, program %s' % (field, json.dumps(a)[:160], json.dumps(b)[:160]))
    return out


def loose_key(key):
    """A name as a file name keeps it: its letters and digits."""
    return re.sub(r'\W+', '', key).lower()


def said(key, problems):
    """The program's line about an item, found by the item's name."""
    if len(key) < 3:
        return None
    for line in problems:
        if key in ' '.join(line.split()):
            return line
    return None


def match(kind, peer, mine, counts, notes, problems=()):
    """Pairs the peer's items with the program's by name; an item that is missing or differs
    while the program wrote a line naming it counts as refused with that line."""
    pool = {}
    loose = {}
    for item in mine:
        pool.setdefault(item.get('key', ''), []).append(item)
        if item.get('loose'):
            loose.setdefault(loose_key(item.get('key', '')), []).append(item)
    # Same-named items (revisions of an event, copies of a message) pair with their equals first,
    # whatever their order on either side.
    rest = []
    for item in peer:
        candidates = pool.get(item.get('key', '')) or []
        same = next((other for other in candidates if not differences(kind, item, other)), None)
        if same is None:
            rest.append(item)
            continue
        candidates.remove(same)
        counts['equal'] += 1
    for item in rest:
        candidates = pool.get(item.get('key', ''))
        if not candidates and loose.get(loose_key(item.get('key', ''))):
            # A note is known by its file's name, the subject made safe for a file name.
            candidates = loose[loose_key(item.get('key', ''))]
            best = candidates.pop()
            pool[best.get('key', '')].remove(best)
            counts['equal'] += 1
            continue
        # An event without a summary is named by its UID, one without either by its start.
        line = said(item.get('key', ''), problems) or (
            said('UID ' + item['uid'], problems) if item.get('uid') and not item.get('key') else None) or (
            said('"DTSTART ' + item['dtstart-text'] + '"', problems)
            if item.get('dtstart-text') and not item.get('key') and not item.get('uid') else None)
        if not candidates and not item.get('key') and not line:
            # An item without a name (a card without FN) that the program names (from N): the
            # one unnamed item left of the file's that has the same fields.
            named = [other for rest in pool.values() for other in rest
                     if other.get('key') and other.get('key') not in {i.get('key') for i in peer}]
            same = [other for other in named if not differences(kind, item, other)]
            if len(same) == 1 or (len(named) == 1 and same):
                pool[same[0]['key']].remove(same[0])
                counts['equal'] += 1
                continue
        if not candidates:
            counts['refused' if line else 'missing'] += 1
            notes.append('%s: %r%s' % ('refused' if line else 'missing', item.get('key', '')[:80],
                                       ' (%s)' % line[:240] if line else ''))
            continue
        # The closest of same-named items: the one with the fewest differences.
        best = min(candidates, key=lambda other: len(differences(kind, item, other)))
        candidates.remove(best)
        found = differences(kind, item, best)
        if found and line:
            counts['refused'] += 1
            notes.append('refused %r: %s (%s)' % (item.get('key', '')[:80], '; '.join(found), line[:240]))
        elif found:
            counts['differing'] += 1
            notes.append('differs %r: %s' % (item.get('key', '')[:80], '; '.join(found)))
        else:
            counts['equal'] += 1
    for rest in pool.values():
        for item in rest:
            counts['extra'] += 1
            notes.append('extra: %r' % item.get('key', '')[:80])


def peer_items(kind, peer, conversion):
    """The peer's items that a conversion's output is compared with."""
    if kind == 'ics':
        # The program's iCalendar folder store is one of events (its tasks store is another,
        # which no conversion here reads).
        return [item for item in peer if item.get('type') == 'VEVENT']
    return peer


def output_items(kind, out):
    if kind == 'vcf':
        return out['cards']
    if kind == 'ics':
        return out['events']
    if kind in ('pst', 'olm'):
        # A PST's or an archive's contacts, events and notes are vCard, iCalendar and text files
        # beside the mail: by name.
        # A changed occurrence (a VEVENT with RECURRENCE-ID beside its series) is part of its
        # series' appointment, one item of the PST.
        series = {item.get('uid') for item in out['events'] if not item.get('recurrence') and item.get('uid')}
        events = [item for item in out['events'] if not (item.get('recurrence') and item.get('uid') in series)]
        return out['mail'] + [{'key': item['key'], 'key-only': True} for item in out['cards'] + events] + \
            [dict(note, **{'key-only': True}) for note in out['notes']]
    return out['mail']


# --- one file -------------------------------------------------------------------------------------

class Checker:
    def __init__(self, build, timeout, work):
        self.tools = os.path.join(build, 'tests')
        self.timeout = timeout
        self.work = work
        self.script = os.path.abspath(__file__)

    def tool(self, name):
        return os.path.join(self.tools, name)

    def peer(self, kind, path):
        done = run([sys.executable, self.script, '--read', kind, path], self.timeout)
        if done.status != 'ok' or done.code != 0:
            return None, first_problem(done.stderr) or done.status
        return json.loads(done.stdout), ''

    def check(self, kind, path):
        work = tempfile.mkdtemp(dir=self.work)
        try:
            if kind == 'mork':
                return self.check_mork(path)
            return self.check_store(kind, path, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def source(self, kind, path, work):
        """The path the source page is given: the file itself for PST, else a folder that holds
        the file alone, under the name its store reads (".eml", ".mbox", ".ics", ".vcf" added
        where the file's own name ends otherwise, e.g. an RFC 822 file or a .vcs calendar)."""
        if kind in ('pst', 'olm', 'applemail'):
            return path
        if kind == 'emlx':
            # An Apple Mail folder of one mailbox that holds the file (and, for a partial message,
            # the mailbox's attachments beside its messages).
            mailbox = os.path.join(work, 'source', 'Mail', 'INBOX.mbox')
            os.makedirs(os.path.join(mailbox, 'Messages'))
            os.symlink(os.path.abspath(path), os.path.join(mailbox, 'Messages', os.path.basename(path)))
            attachments = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(path))), 'Attachments')
            if os.path.isdir(attachments):
                os.symlink(attachments, os.path.join(mailbox, 'Attachments'))
            return os.path.join(work, 'source', 'Mail')
        folder = os.path.join(work, 'source')
        os.makedirs(folder, exist_ok=True)
        name = os.path.basename(path)
        wanted = {'eml': '.eml', 'mbox': '.mbox', 'ics': '.ics', 'vcf': '.vcf'}.get(kind)
        if wanted and not name.lower().endswith(wanted):
            name += wanted
        os.symlink(os.path.abspath(path), os.path.join(folder, name))
        return folder

    def check_store(self, kind, path, work):
        results = []
        peer, peer_error = self.peer(kind, path)
        source = self.source(kind, path, work)
        for conversion in CONVERSIONS[kind]:
            counts = {column: 0 for column in COLUMNS}
            notes = []
            out = os.path.join(work, 'out-' + conversion)
            os.makedirs(out)
            done = run([self.tool('convertrun'), SOURCE_TYPES[kind], source, conversion, out], self.timeout)
            results.append((conversion, counts, notes))
            if done.status != 'ok':
                counts[done.status] = 1
                notes.append('%s: %s' % (done.status, first_problem(done.stderr)))
                continue
            log = export_log(out)
            problems = error_lines(log, done.stderr)
            if done.code != 0:
                if peer is None:
                    counts['no peer'] = 1
                    notes.append('neither reads it; peer: %s; program: %s' %
                                 (peer_error, problems[0][:200] if problems else 'no log line'))
                elif problems:
                    counts['refused'] = len(peer) if peer else 1
                    notes.append('refused: ' + problems[0][:300])
                else:
                    counts['missing'] = len(peer) if peer else 1
                    notes.append('not opened, without a log line (%s)' % first_problem(done.stderr))
                continue
            counts['files'] = 1
            if peer is None:
                counts['no peer'] = 1
                notes.append('peer: ' + peer_error)
                continue
            failed = 0
            summary = re.search(r'processed (\d+) failed (\d+)', done.stdout)
            if summary:
                failed = int(summary.group(2))
            if conversion == 'list':
                mine = [line for line in done.stdout.splitlines() if line.startswith('item\t')]
                listed = len(mine)
                wanted = len(peer)
                counts['equal'] = min(listed, wanted)
                counts['missing' if listed < wanted else 'extra'] = abs(listed - wanted)
                if listed != wanted:
                    notes.append('listed %d items, peer %d' % (listed, wanted))
                continue
            if conversion == 'pst' and kind in ('vcf', 'ics'):
                # The contacts and events of the PST written, read back through the program.
                back = os.path.join(work, 'back')
                os.makedirs(back)
                written = out_files(out, {'.pst'})
                for pst in written:
                    again = run([self.tool('convertrun'), '10', pst, 'eml', back], self.timeout)
                    if again.status != 'ok':
                        counts[again.status] = 1
                        notes.append('reading back %s: %s' % (again.status, first_problem(again.stderr)))
                produced = read_output(kind, back)
            else:
                try:
                    produced = read_output(kind, out)
                except Exception as error:
                    notes.append('output unreadable: %s' % error)
                    counts['differing'] = len(peer)
                    continue
            wanted = peer_items(kind, peer, conversion)
            match(kind, wanted, output_items(kind, produced), counts, notes, problems)
            if failed:
                refused = min(failed - counts['refused'], counts['missing']) if problems else 0
                refused = max(refused, 0)
                counts['refused'] += refused
                counts['missing'] -= refused
                notes.append('failed %d%s' % (failed, ': ' + problems[0] if problems else ' with no log line'))
        return results

    def check_mork(self, path):
        counts = {column: 0 for column in COLUMNS}
        notes = []
        done = run([self.tool('mork-dump'), path], self.timeout)
        if done.status != 'ok':
            counts[done.status] = 1
            notes.append('%s: %s' % (done.status, first_problem(done.stderr)))
            return [('dump', counts, notes)]
        if done.code != 0:
            counts['refused'] = 1
            notes.append('refused: ' + first_problem(done.stderr))
            return [('dump', counts, notes)]
        counts['files'] = 1
        dump = json.loads(done.stdout)
        items = sum(len(table['rows']) for table in dump['tables']) + len(dump['headers'])
        checker = os.path.join(os.path.dirname(self.script), '..', 'tests', 'tools', 'mork-check.py')
        check = run([sys.executable, checker, self.tool('mork-dump'), path], self.timeout)
        if check.status != 'ok':
            counts['no peer'] = 1
            notes.append('peer: ' + check.status)
        elif check.code == 0:
            counts['equal'] = items
        else:
            lines = [line for line in check.stdout.splitlines() if not line.endswith(' differences')]
            counts['differing'] = min(items, len(lines)) or 1
            counts['equal'] = items - counts['differing']
            notes += lines[:20]
        return [('dump', counts, notes)]


# --- the whole folder -----------------------------------------------------------------------------

def print_tables(rows):
    for kind in KINDS:
        mine = [row for row in rows if row[0] == kind]
        if not mine:
            continue
        print('\n%s (%d files)' % (kind, len({row[2] for row in mine})))
        header = '  %-12s' % 'conversion' + ''.join('%10s' % column for column in COLUMNS)
        print(header)
        for conversion in CONVERSIONS[kind]:
            total = {column: 0 for column in COLUMNS}
            for row in mine:
                if row[1] == conversion:
                    for column in COLUMNS:
                        total[column] += row[3][column]
            print('  %-12s' % conversion + ''.join('%10d' % total[column] for column in COLUMNS))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--read':
        json.dump(peer_read(sys.argv[2], sys.argv[3]), sys.stdout)
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', help='the test build folder (with tests/convertrun and tests/mork-dump)')
    parser.add_argument('folder', help='the folder of files to check, read recursively')
    parser.add_argument('-j', type=int, default=min(4, os.cpu_count() or 1), help='files checked at once')
    parser.add_argument('--timeout', type=float, default=180, help='seconds one run may take')
    parser.add_argument('--details', help='write one line per file and conversion here')
    parser.add_argument('--kinds', default=','.join(KINDS), help='the kinds to check, comma-separated')
    args = parser.parse_args()
    for tool in ('convertrun', 'mork-dump'):
        if not os.access(os.path.join(args.build, 'tests', tool), os.X_OK):
            print('%s: %s/tests/%s is missing; build it: ninja -C %s %s' %
                  (sys.argv[0], args.build, tool, args.build, tool), file=sys.stderr)
            return 2
    # The independent readers are Debian's packages: a Python of its own earlier on PATH (pyenv, a
    # virtual environment) has none of them, and every file would show as one no peer can read.
    missing = [module for module in ('pypff', 'vobject', 'icalendar', 'dateutil')
               if importlib.util.find_spec(module) is None]
    if missing:
        print('%s: %s cannot import %s; run the script as it stands (scripts/check-real-files.py, '
              'Debian\'s /usr/bin/python3 with python3-pypff, python3-vobject, python3-icalendar and '
              'python3-dateutil)' % (sys.argv[0], sys.executable, ', '.join(missing)), file=sys.stderr)
        return 2
    files = collect(args.folder, set(args.kinds.split(',')))
    work = tempfile.mkdtemp(prefix='check-real-files-')
    rows = []
    try:
        checker = Checker(os.path.abspath(args.build), args.timeout, work)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
            futures = {pool.submit(checker.check, kind, path): (kind, path) for kind, path in files}
            for future in concurrent.futures.as_completed(futures):
                kind, path = futures[future]
                try:
                    results = future.result()
                except Exception as error:
                    results = [('?', {column: 0 for column in COLUMNS}, ['check failed: %r' % error])]
                for conversion, counts, notes in results:
                    rows.append((kind, conversion, os.path.relpath(path, args.folder), counts, notes))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    rows.sort(key=lambda row: (KINDS.index(row[0]), row[2], row[1]))
    print_tables(rows)
    if args.details:
        with open(args.details, 'w', encoding='utf-8') as out:
            out.write('kind\tconversion\tfile\t' + '\t'.join(COLUMNS) + '\tnotes\n')
            for kind, conversion, path, counts, notes in rows:
                out.write('%s\t%s\t%s\t%s\t%s\n' % (kind, conversion, path,
                                                    '\t'.join(str(counts[column]) for column in COLUMNS),
                                                    ' | '.join(note.replace('\t', ' ').replace('\n', ' ')
                                                               for note in notes)))
    return 1 if any(row[3]['crashed'] or row[3]['hung'] for row in rows) else 0


if __name__ == '__main__':
    sys.exit(main())
