// How often a text holds a piece, overlapping matches counted: for checks of log lines and
// written cards and calendars.
#pragma once

#include <cstddef>
#include <string>

namespace VelmoorTest {

inline size_t CountOccurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

}  // namespace VelmoorTest
