// A shell command run by a test (Python reading what the program wrote), with its exit status and
// standard output.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace VelmoorTest {

inline std::pair<int, std::string> RunShell(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    return {::pclose(pipe), output};
}

// The text as one word of a POSIX shell command line.
inline std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace VelmoorTest
