// Expands recurrence lines with python3-dateutil (rrulestr with forceset), the second reader the
// recurrence lines are checked against. One Python process for a batch of series. Each series
// gives its first 60 occurrences; asked for its end, one of more that ends within 2,500 also
// "...", its last five and "#<count>".
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace VelmoorTest {

struct DateutilSeries {
    std::string zone;     // IANA id, or "UTC"
    std::string dtstart;  // wall clock "yyyyMMddTHHmmss" in the zone
    std::string lines;    // as written, each beginning with CR LF
};

inline const char* const kDateutilScript = R"PY(
import sys
import itertools
from dateutil.rrule import rrulestr
from dateutil.tz import gettz
text = open(sys.argv[1]).read().split("\x00")
ends = len(sys.argv) > 2
for case in text:
    if not case.strip():
        continue
    zone, dtstart, lines = case.split("\x01")
    head = "DTSTART:" + dtstart + "Z" if zone == "UTC" else "DTSTART;TZID=" + zone + ":" + dtstart
    body = "\n".join(l for l in lines.split("\r\n") if l)
    tz = gettz(zone)
    try:
        # Asked for the ends, a series that ends within 2,500 occurrences also gives its last five
        # and its count.
        every = list(itertools.islice(rrulestr(head + "\n" + body, forceset=True), 2501 if ends else 60))
        walls = lambda xs: [x.astimezone(tz).strftime("%Y%m%dT%H%M%S") for x in xs]
        out = sorted(walls(every[:60]))
        if 60 < len(every) <= 2500:
            out += ["..."] + walls(every[-5:]) + ["#%d" % len(every)]
        print(" ".join(out))
    except Exception as e:
        print("<dateutil refused: %s>" % e)
)PY";

// Runs a Python program with `input` on its standard input; each line of its output split at
// spaces.
inline std::vector<std::vector<std::string>> RunPythonLines(const std::string& script, const std::string& input)
{
    TempDir dir;
    const std::string inputPath = dir.WriteFile("input", input).string();
    std::vector<std::vector<std::string>> result;
    FILE* pipe = ::popen(("/usr/bin/python3 " + script + " < " + inputPath).c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        all.append(buffer, n);
    ::pclose(pipe);
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::istringstream split(line);
        std::string word;
        while (split >> word)
            words.push_back(word);
        result.push_back(words);
    }
    return result;
}

// One list of wall-clock occurrences per series (the first 60 sorted, then with `withEnds` the end
// as above), or a list with a single "<...>" text.
inline std::vector<std::vector<std::string>> ExpandWithDateutil(const std::vector<DateutilSeries>& series,
                                                                bool withEnds = false)
{
    TempDir dir;
    std::string text;
    for (const DateutilSeries& s : series)
        text += s.zone + '\x01' + s.dtstart + '\x01' + s.lines + '\x00';
    const std::string input = dir.WriteFile("series", text).string();
    const std::string script = dir.WriteFile("expand.py", kDateutilScript).string();
    const std::string arguments = script + " " + input + (withEnds ? " ends" : "");
    return RunPythonLines(arguments, "");
}

}  // namespace VelmoorTest
