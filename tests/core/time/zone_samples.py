#!/usr/bin/env python3
"""Reference answers for the zone arithmetic, from Python's zoneinfo.

Reads zone ids (one a line) on standard input and writes records of four little-endian int64
values to the file named by the first argument: kind (0 UTC to local, 1 local to UTC, 2 start of
day), the zone's line number, the input seconds and the expected seconds. Instants run every three
days (at a time of day that moves) from 2000 to 2030; around every offset change found, the wall
times just before, inside and after the gap or overlap are added.

A wall time that occurs twice or not at all is read with the smaller of its two offsets: the
offset before a forward change, the one after a backward change.
"""
import struct
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

EPOCH = datetime(1970, 1, 1)
START = 946684800  # 2000-01-01
END = 1924992000  # 2031-01-01
STEP = 3 * 86400


def main():
    out = open(sys.argv[1], "wb")
    pack = struct.Struct("<qqqq").pack
    for index, line in enumerate(sys.stdin):
        zone = ZoneInfo(line.strip())

        def offset(t):
            return int(datetime.fromtimestamp(t, timezone.utc).astimezone(zone).utcoffset().total_seconds())

        def local_offset(wall):
            naive = EPOCH + timedelta(seconds=wall)
            return min(int(naive.replace(tzinfo=zone, fold=f).utcoffset().total_seconds()) for f in (0, 1))

        def start_of_day(t):
            midnight = (t + offset(t)) // 86400 * 86400
            return midnight - local_offset(midnight)

        records = []
        previous = None
        i = 0
        for t in range(START, END, STEP):
            t += (i * 3607) % 86400
            i += 1
            now = offset(t)
            records.append((0, t, t + now))
            records.append((1, t, t - local_offset(t)))
            if i % 4 == 0:
                records.append((2, t, start_of_day(t)))
            if previous is not None and previous[1] != now:
                low, high = previous[0], t  # offset(low) differs from offset(high)
                while high - low > 1:
                    middle = (low + high) // 2
                    if offset(middle) == previous[1]:
                        low = middle
                    else:
                        high = middle
                before, after = previous[1], now
                wall = high + before
                change = after - before
                for t2 in (high - 1, high):
                    records.append((0, t2, t2 + offset(t2)))
                    records.append((2, t2, start_of_day(t2)))
                for w in {wall - 3600, wall - 1, wall, wall + change // 2, wall + change - 1, wall + change,
                          wall - change // 2, wall - change, wall + 3600}:
                    records.append((1, w, w - local_offset(w)))
            previous = (t, now)
        for kind, given, expected in records:
            out.write(pack(kind, index, given, expected))
    out.close()


if __name__ == "__main__":
    main()
