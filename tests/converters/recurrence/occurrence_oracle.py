"""Lists the occurrences an Outlook appointment recurrence pattern means, from the published
description of the AppointmentRecurrencePattern fields alone.

Input (stdin): one series per line, "StartDate Frequency PatternType Period PatternTypeSpecific
N EndType OccurrenceCount EndDate StartTimeOffset FirstDOW limit" as decimal numbers. Output: one line per
series, its occurrences as wall-clock "yyyyMMddTHHmmss" separated by spaces (at most `limit`).
"""
import calendar
import datetime
import sys

EPOCH = datetime.datetime(1601, 1, 1)
DAILY, WEEKLY, MONTHLY, YEARLY = 0x200A, 0x200B, 0x200C, 0x200D
END_DATE, END_COUNT = 0x2021, 0x2022


def day_of(minutes):
    return (EPOCH + datetime.timedelta(minutes=minutes)).date()


def month_day(year, month, ptype, specific, n):
    """The day of the month a monthly period lands on, or None."""
    length = calendar.monthrange(year, month)[1]
    if ptype == 2:
        return min(specific, length)  # a day the month lacks falls on its last day
    if ptype == 4:
        return length
    if ptype == 3:
        days = [d for d in range(1, length + 1)
                if specific & (1 << ((datetime.date(year, month, d).weekday() + 1) % 7))]
        if not days:
            return None
        return days[-1] if n == 5 else (days[n - 1] if n <= len(days) else None)
    return None


def candidates(start, freq, ptype, period, specific, n, first_dow):
    if freq == DAILY and ptype == 0:
        step = period // 1440
        day = start
        while True:
            yield day
            day += datetime.timedelta(days=step)
    elif ptype == 1:
        # Weeks begin on the first day of the week; every `period`-th week from the start's.
        weeks = period if freq == WEEKLY else 1
        back = ((start.weekday() + 1) % 7 - first_dow) % 7
        week = start - datetime.timedelta(days=back)
        while True:
            for i in range(7):
                day = week + datetime.timedelta(days=i)
                if day >= start and specific & (1 << ((day.weekday() + 1) % 7)):
                    yield day
            week += datetime.timedelta(weeks=weeks)
    else:
        index = start.year * 12 + start.month - 1
        while True:
            year, month = divmod(index, 12)
            d = month_day(year, month + 1, ptype, specific, n)
            if d is not None:
                day = datetime.date(year, month + 1, d)
                if day >= start:
                    yield day
            index += period


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        (start_date, freq, ptype, period, specific, n, end_type, count, end_date, offset,
         first_dow, limit) = map(int, line.split())
        start = day_of(start_date)
        last = day_of(end_date) if end_type == END_DATE else None
        out = []
        for day in candidates(start, freq, ptype, period, specific, n, first_dow):
            if end_type == END_COUNT and len(out) >= count:
                break
            if last is not None and day > last:
                break
            if len(out) >= limit:
                break
            moment = datetime.datetime.combine(day, datetime.time()) + datetime.timedelta(minutes=offset)
            out.append(moment.strftime("%Y%m%dT%H%M%S"))
        print(" ".join(out))


main()
