// An RFC 822 text as Python's email package (policy default) reads it: its defects, top-level
// headers, part tree and decoded leaves, for the tests of the message writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace VelmoorTest {

// Holds the output lines of the Python script sorted by kind. headers is a multimap, so a header
// that occurs twice is kept twice and can be counted.
struct Parsed {
    std::vector<std::string> defects;
    std::multimap<std::string, std::string> headers;
    std::vector<std::string> tree;
    // The member order is the order of the '|' fields in a part line, because ParseWithPython
    // fills the struct by position.
    struct Part {
        std::string type, filename, disposition, sha256, text;
    };
    std::vector<Part> parts;

    std::string Header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? "<none>" : it->second;
    }
};

// The script sends part text as hex, so line ends and '|' in it cannot break the line format.
// "4869" gives "Hi".
inline std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline Parsed ParseWithPython(const TempDir& dir, const std::string& eml)
{
    const auto path = dir / "message.eml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it; binary mode keeps CRLF as given.
    std::ofstream(path, std::ios::binary) << eml;
    const std::string command = std::string("/usr/bin/python3 ") + VELMOOR_PARSE_EML + " '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    EXPECT_TRUE(pipe && ::pclose(pipe) == 0) << output;
    Parsed parsed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("defect ", 0) == 0) {
            parsed.defects.push_back(line.substr(7));
        } else if (line.rfind("header ", 0) == 0) {
            // For "header Subject: Hi" the colon is at 14, so the name is the 7 characters from 7
            // and the value starts at 16.
            const auto colon = line.find(": ");
            parsed.headers.emplace(line.substr(7, colon - 7), line.substr(colon + 2));
        } else if (line.rfind("tree ", 0) == 0) {
            parsed.tree.push_back(line.substr(5));
        } else if (line.rfind("part ", 0) == 0) {
            std::vector<std::string> f;
            std::istringstream fields(line.substr(5));
            for (std::string x; std::getline(fields, x, '|');)
                f.push_back(x);
            // getline yields no field after a trailing '|', so a part with empty text gives four
            // fields; the missing one is filled in as empty.
            f.resize(5);
            parsed.parts.push_back({f[0], f[1], f[2], f[3], Unhex(f[4])});
        }
    }
    return parsed;
}

// Text as Python gives it back: line ends as LF, without the line ends that close the part.
inline std::string Normal(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace VelmoorTest
