// Sends the global log into memory for one test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log/GlobalLog.h"

namespace VelmoorTest {

class LogCapture {
public:
    LogCapture() : saved_(DraveneCommon::GlobalLogStream), savedLevel_(DraveneCommon::LogLevel)
    {
        // The C library allocates and grows the buffer, and updates buffer_ and size_ only on a
        // flush or close.
        stream_ = open_memstream(&buffer_, &size_);
        DraveneCommon::GlobalLogStream = stream_;
        DraveneCommon::LogLevel = DraveneCommon::LogVerbose;
    }
    ~LogCapture()
    {
        // The global stream is put back before the close, so no later log line goes to a closed
        // stream. The buffer is freed last, as closing still writes to it.
        DraveneCommon::GlobalLogStream = saved_;
        DraveneCommon::LogLevel = savedLevel_;
        std::fclose(stream_);
        std::free(buffer_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text()
    {
        // Without the flush, buffer_ and size_ could be out of date.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    FILE* saved_;
    int32_t savedLevel_;
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

}  // namespace VelmoorTest
