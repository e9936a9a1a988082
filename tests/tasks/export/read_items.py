#!/usr/bin/python3
"""Reads every item of an export (or of a PST file) with independent readers and prints one
sorted line for each, in the same form whatever the format, so that a source and its exports
compare line for line:

  mail <TAB> subject <TAB> sent (Unix time) <TAB> sender name <TAB> sender address <TAB> recipients <TAB> body <TAB> attachments
  contact <TAB> name
  event <TAB> summary <TAB> start <TAB> end (UTC, as 20240610T100000Z)

Attachments are "name=size:sha256" joined by ",". .pst files are read with pypff (their
recipients and the appointments' times with pffexport), .eml files with Python's email, .vcf files with vobject, .ics files
with icalendar.
Usage: read_items.py <folder or PST file>."""
import datetime
import email
import email.policy
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "converters", "mail"))
import compare_peers  # noqa: E402

MAIL, CONTACT, EVENT = "mail", "contact", "event"


def attachment_text(named_bytes):
    return ",".join(sorted("%s=%d:%s" % (name, len(data), hashlib.sha256(data).hexdigest())
                           for name, data in named_bytes))


def mail_line(subject, sent, sender_name, sender_address, recipients, body, attachments):
    body = " ".join((body or "").split())
    return "\t".join([MAIL, subject or "", str(sent), sender_name or "", (sender_address or "").lower(),
                      ",".join(sorted(r.lower() for r in recipients)), body, attachment_text(attachments)])


def entries(item, record_set=0):
    """Entry type -> value (text where the entry holds text) of the item's record set."""
    values = {}
    if item.number_of_record_sets <= record_set:
        return values
    for entry in item.get_record_set(record_set).entries:
        try:
            values[entry.entry_type] = entry.data_as_string
        except Exception:
            values[entry.entry_type] = entry.data
    return values


def pff_time(text):
    """A pffexport time ("Jun 10, 2024 10:00:00.000000000 UTC") in the iCalendar UTC form."""
    day = datetime.datetime.strptime(text.split(".")[0], "%b %d, %Y %H:%M:%S")
    return day.strftime("%Y%m%dT%H%M%SZ")


def pff_items(path):
    """What pffexport writes of the PST file that pypff does not read: subject -> the To and Cc
    addresses of every message, subject -> the start and end of every appointment."""
    recipients, times = {}, {}
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "pff")
        subprocess.run(["/usr/bin/pffexport", "-q", "-t", target, path], check=True, stdout=subprocess.DEVNULL)
        for folder in compare_peers.pff_messages(target + ".export"):
            message = compare_peers.from_pff(folder)
            recipients[message["subject"]] = [address for _, address in message["to"] + message["cc"]]
        for folder, dirs, files in os.walk(target + ".export"):
            if "Appointment.txt" in files:
                values = dict(compare_peers.fields(os.path.join(folder, "Appointment.txt")))
                times[values.get("Subject", "")] = (pff_time(values["Start time"]), pff_time(values["End time"]))
    return recipients, times


def pst_lines(path):
    import pypff
    recipients_by_subject, times_by_subject = pff_items(path)
    f = pypff.file()
    f.open(path)
    lines = []

    def walk(folder):
        for i in range(folder.number_of_sub_messages):
            m = folder.get_sub_message(i)
            props = entries(m)
            kind = props.get(0x001A) or ""
            subject = m.subject or ""
            if kind.startswith("IPM.Contact"):
                lines.append("\t".join([CONTACT, subject]))
            elif kind.startswith("IPM.Appointment"):
                lines.append("\t".join([EVENT, subject, *times_by_subject.get(subject, ("", ""))]))
            else:
                recipients = recipients_by_subject.get(subject, [])
                attachments = []
                for a in range(m.number_of_attachments):
                    attachment = m.get_attachment(a)
                    values = entries(attachment)
                    name = values.get(0x3707) or values.get(0x3704) or values.get(0x3001) or ""
                    attachments.append((name, attachment.read_buffer(attachment.size) if attachment.size else b""))
                body = m.plain_text_body
                body = body.decode("utf-8", "replace") if body else ""
                sent = int(m.client_submit_time.replace(tzinfo=datetime.timezone.utc).timestamp())
                lines.append(mail_line(subject, sent, m.sender_name, props.get(0x0C1F), recipients, body, attachments))
        for i in range(folder.number_of_sub_folders):
            walk(folder.get_sub_folder(i))

    walk(f.get_root_folder())
    return lines


def ical_time(event, name):
    """An event's time in the iCalendar UTC form."""
    value = event.decoded(name) if name in event else None
    if not isinstance(value, datetime.datetime):
        return str(value or "")
    if value.tzinfo:
        value = value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    return value.strftime("%Y%m%dT%H%M%SZ")


def eml_line(path):
    with open(path, "rb") as f:
        m = email.message_from_binary_file(f, policy=email.policy.default)
    sender = m["From"].addresses[0] if m["From"] and m["From"].addresses else None
    recipients = [a.addr_spec for field in ("To", "Cc", "Bcc") if m[field] for a in m[field].addresses]
    body = m.get_body(preferencelist=("plain",))
    attachments = [(p.get_filename() or "", p.get_payload(decode=True) or b"") for p in m.iter_attachments()]
    sent = int(m["Date"].datetime.timestamp()) if m["Date"] else ""
    return mail_line(m["Subject"], sent, sender.display_name if sender else "", sender.addr_spec if sender else "",
                     recipients, body.get_content() if body else "", attachments)


def folder_lines(root):
    lines = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(".pst"):
                lines.extend(pst_lines(path))
            elif name.endswith(".eml"):
                lines.append(eml_line(path))
            elif name.endswith(".vcf"):
                import vobject
                with open(path, encoding="utf-8-sig") as f:
                    lines.extend("\t".join([CONTACT, card.fn.value]) for card in vobject.readComponents(f.read()))
            elif name.endswith(".ics"):
                import icalendar
                with open(path, "rb") as f:
                    calendar = icalendar.Calendar.from_ical(f.read())
                lines.extend("\t".join([EVENT, str(c.get("SUMMARY")), ical_time(c, "DTSTART"), ical_time(c, "DTEND")])
                             for c in calendar.walk("VEVENT"))
    return lines


def main(path):
    lines = pst_lines(path) if os.path.isfile(path) else folder_lines(path)
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
