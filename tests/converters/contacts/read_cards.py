"""Reads what the MAPI card writers wrote with the Python readers other programs use, and prints
the values as JSON for the tests to compare.

vcf FILE: python3-vobject; a list of cards, each {name: [values]}. Structured values (N, ADR, ORG)
are their components joined by "|", CATEGORIES its entries joined by "|", binary values (PHOTO,
KEY) upper-case hexadecimal.
ics FILE: python3-icalendar; a list of events, each {name: [values]}; times as UTC
"yyyyMMddTHHmmssZ" (dates as "yyyyMMdd"), and "occurrences": the master's series expanded with
python3-dateutil in UTC, changed occurrences in place of those they replace.
"""
import datetime
import itertools
import json
import sys


def vcf(path):
    import vobject
    text = open(path, encoding="utf-8", newline="").read()
    cards = []
    for card in vobject.readComponents(text):
        out = {}
        for name, lines in card.contents.items():
            values = []
            for line in lines:
                v = line.value
                key = name.upper()
                if key == "N":
                    parts = [v.family, v.given, v.additional, v.prefix, v.suffix]
                    v = "|".join(p if isinstance(p, str) else ",".join(p) for p in parts)
                elif key == "ADR":
                    parts = [v.box, v.extended, v.street, v.city, v.region, v.code, v.country]
                    v = "|".join(p if isinstance(p, str) else ",".join(p) for p in parts)
                elif isinstance(v, (bytes, bytearray)):
                    v = v.hex().upper()
                elif isinstance(v, list):
                    v = "|".join(v)
                values.append(v)
            out[name.upper()] = values
        cards.append(out)
    return cards


def ics(path):
    import icalendar
    from dateutil.rrule import rrulestr
    cal = icalendar.Calendar.from_ical(open(path, "rb").read())
    utc = datetime.timezone.utc

    def text(value):
        if hasattr(value, "dt"):
            value = value.dt
        if isinstance(value, datetime.datetime):
            return value.astimezone(utc).strftime("%Y%m%dT%H%M%SZ")
        if isinstance(value, datetime.date):
            return value.strftime("%Y%m%d")
        if isinstance(value, icalendar.prop.vCategory):
            return "|".join(str(c) for c in value.cats)
        if isinstance(value, icalendar.prop.vRecur):
            return value.to_ical().decode()
        return str(value)

    events = []
    overrides = {}
    for event in cal.walk("VEVENT"):
        out = {}
        for name, value in event.property_items(recursive=False):
            if name in ("BEGIN", "END"):
                continue
            values = value if isinstance(value, list) else [value]
            cell = out.setdefault(name, [])
            for v in values:
                params = getattr(v, "params", {})
                shown = text(v)
                for p in ("CN", "ROLE", "CUTYPE", "PARTSTAT", "RSVP", "X-FILENAME", "FMTYPE"):
                    if p in params:
                        shown += " " + p + "=" + params[p]
                cell.append(shown)
        if "RECURRENCE-ID" in event:
            overrides[text(event["RECURRENCE-ID"])] = text(event["DTSTART"])
        events.append(out)
    for event, source in zip(events, cal.walk("VEVENT")):
        if "RRULE" not in source:
            continue
        start = source["DTSTART"].dt
        rule = rrulestr(source["RRULE"].to_ical().decode(), dtstart=start, forceset=True)
        exdates = source.get("EXDATE")
        for group in exdates if isinstance(exdates, list) else ([exdates] if exdates else []):
            for d in group.dts:
                rule.exdate(d.dt)
        found = [text(x) for x in itertools.islice(rule, 500)]
        event["occurrences"] = sorted(overrides.get(x, x) for x in found)
    return events


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps(vcf(path) if kind == "vcf" else ics(path)))
