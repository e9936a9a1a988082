"""Expands the recurring event of an iCalendar file with python3-dateutil, as a second reader
beside libical: the zones come from the file's own VTIMEZONE components (dateutil.tz.tzical), the
series from its RRULE and EXDATE lines, and the events with a RECURRENCE-ID replace the
occurrences they name. Prints the first N occurrences as wall-clock times of the series' zone,
sorted, one line, separated by spaces.

Usage: expand_with_dateutil.py FILE N
"""

import io
import sys
from datetime import datetime

from dateutil import rrule, tz


def properties(block):
    for line in block.split("\r\n"):
        if ":" not in line:
            continue
        head, value = line.split(":", 1)
        parts = head.split(";")
        params = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
        yield parts[0], params, value


def main():
    text = open(sys.argv[1], newline="").read()
    count = int(sys.argv[2])
    unfolded = text.replace("\r\n ", "")
    # tzical reads VTIMEZONE components alone and only the properties that place the times.
    kept = ("BEGIN:", "END:", "TZID", "DTSTART", "TZOFFSETFROM", "TZOFFSETTO", "TZNAME", "RRULE", "RDATE")
    zone_lines = []
    inside = False
    for line in unfolded.split("\r\n"):
        if line == "BEGIN:VTIMEZONE":
            inside = True
        if inside and line.startswith(kept):
            zone_lines.append(line)
        if line == "END:VTIMEZONE":
            inside = False
    zones = tz.tzical(io.StringIO("\r\n".join(zone_lines) + "\r\n"))
    events = [part.split("END:VEVENT")[0] for part in unfolded.split("BEGIN:VEVENT")[1:]]

    def when(params, value):
        if "TZID" in params:
            return datetime.strptime(value, "%Y%m%dT%H%M%S").replace(tzinfo=zones.get(params["TZID"].strip('"')))
        if value.endswith("Z"):
            return datetime.strptime(value, "%Y%m%dT%H%M%SZ").replace(tzinfo=tz.UTC)
        return datetime.strptime(value[:8], "%Y%m%d")

    master = None
    moved = {}
    for event in events:
        props = list(properties(event))
        names = [p[0] for p in props]
        if "RRULE" in names:
            master = props
        elif "RECURRENCE-ID" in names:
            original = next(when(p, v) for n, p, v in props if n == "RECURRENCE-ID")
            start = next(when(p, v) for n, p, v in props if n == "DTSTART")
            moved[original] = start
    if master is None:
        print("no series")
        return
    start_params, start_value = next((p, v) for n, p, v in master if n == "DTSTART")
    start = when(start_params, start_value)
    zone = start.tzinfo
    series = rrule.rruleset()
    series.rrule(rrule.rrulestr(next(v for n, p, v in master if n == "RRULE"), dtstart=start))
    for n, p, v in master:
        if n == "EXDATE":
            for value in v.split(","):
                series.exdate(when(p, value))
    out = []
    for occurrence in series:
        if len(out) >= count:
            break
        occurrence = moved.get(occurrence, occurrence)
        out.append(occurrence.astimezone(zone).strftime("%Y%m%dT%H%M%S") if zone else occurrence.strftime("%Y%m%d"))
    print(" ".join(sorted(out)))


main()
