// Sends the global log into a temporary file for one test and gives back what was written.
#pragma once

#include <cstdio>
#include <string>

#include "core/log/GlobalLog.h"

namespace VelmoorTest {

class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()), saved_(DraveneCommon::GlobalLogStream)
    {
        DraveneCommon::GlobalLogStream = file_;
    }
    ~LogCapture()
    {
        DraveneCommon::GlobalLogStream = saved_;
        std::fclose(file_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const
    {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text.append(buffer, got);
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    FILE* file_;
    FILE* saved_;
};

}  // namespace VelmoorTest
