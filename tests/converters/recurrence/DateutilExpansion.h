// Expands recurrence lines with python3-dateutil (rrulestr with forceset), the second reader the
// recurrence lines are checked against. One Python process for a batch of series.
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
for case in text:
    if not case.strip():
        continue
    zone, dtstart, lines = case.split("\x01")
    head = "DTSTART:" + dtstart + "Z" if zone == "UTC" else "DTSTART;TZID=" + zone + ":" + dtstart
    body = "\n".join(l for l in lines.split("\r\n") if l)
    tz = gettz(zone)
    try:
        out = [x.astimezone(tz).strftime("%Y%m%dT%H%M%S") for x in itertools.islice(rrulestr(head + "\n" + body, forceset=True), 60)]
        print(" ".join(sorted(out)))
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

// One sorted list of wall-clock occurrences per series, or a list with a single "<...>" text.
inline std::vector<std::vector<std::string>> ExpandWithDateutil(const std::vector<DateutilSeries>& series)
{
    TempDir dir;
    std::string text;
    for (const DateutilSeries& s : series)
        text += s.zone + '\x01' + s.dtstart + '\x01' + s.lines + '\x00';
    const std::string input = dir.WriteFile("series", text).string();
    const std::string script = dir.WriteFile("expand.py", kDateutilScript).string();
    const std::string arguments = script + " " + input;
    return RunPythonLines(arguments, "");
}

}  // namespace VelmoorTest
