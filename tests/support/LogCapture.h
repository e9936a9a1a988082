// Sends the global log into memory for one test, at the current level or a chosen one, and
// restores stream and level afterwards. Reading holds the stream's lock, so a line that another
// thread is writing is either all there or not yet.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log/GlobalLog.h"

namespace VelmoorTest {

class LogCapture {
public:
    LogCapture() : LogCapture(DraveneCommon::LogLevel) {}
    explicit LogCapture(int32_t level)
        : saved_(DraveneCommon::GlobalLogStream), savedLevel_(DraveneCommon::LogLevel)
    {
        stream_ = open_memstream(&buffer_, &size_);
        DraveneCommon::GlobalLogStream = stream_;
        DraveneCommon::LogLevel = level;
    }
    ~LogCapture()
    {
        DraveneCommon::GlobalLogStream = saved_;
        DraveneCommon::LogLevel = savedLevel_;
        std::fclose(stream_);
        std::free(buffer_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text()
    {
        flockfile(stream_);
        fflush_unlocked(stream_);
        std::string text(buffer_, size_);
        funlockfile(stream_);
        return text;
    }

    // How often `needle` occurs in what was written.
    size_t Count(const std::string& needle)
    {
        const std::string text = Text();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    FILE* saved_;
    int32_t savedLevel_;
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

}  // namespace VelmoorTest
