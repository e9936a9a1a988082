// Sends the global log into memory for one test, at the current level or a chosen one, and
// restores stream and level afterwards. Reading holds the stream's lock, so a line that another
// thread is writing is either all there or not yet.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"

namespace VelmoorTest {

class LogCapture {
public:
    LogCapture() : LogCapture(DraveneCommon::LogLevel) {}
    explicit LogCapture(int32_t level)
        : saved_(DraveneCommon::GlobalLogStream), savedLevel_(DraveneCommon::LogLevel),
          memory_(std::make_unique<Memory>())
    {
        memory_->stream = open_memstream(&memory_->buffer, &memory_->size);
        DraveneCommon::GlobalLogStream = memory_->stream;
        DraveneCommon::LogLevel = level;
    }
    ~LogCapture()
    {
        DraveneCommon::GlobalLogStream = saved_;
        DraveneCommon::LogLevel = savedLevel_;
        // A thread that outlives the test (a detached worker, the transfer thread ending) may
        // have taken this stream just before it was swapped back and still write its line: the
        // stream and the memory it writes to stay until the process ends.
        Retired().Keep(std::move(memory_));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text()
    {
        flockfile(memory_->stream);
        fflush_unlocked(memory_->stream);
        std::string text(memory_->buffer, memory_->size);
        funlockfile(memory_->stream);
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
    // The memory stream writes its buffer's address and size back here.
    struct Memory {
        FILE* stream = nullptr;
        char* buffer = nullptr;
        size_t size = 0;
        ~Memory()
        {
            if (stream != nullptr)
                std::fclose(stream);
            std::free(buffer);
        }
    };

    class RetiredMemory {
    public:
        void Keep(std::unique_ptr<Memory> memory)
        {
            std::lock_guard<std::mutex> hold(lock_);
            kept_.push_back(std::move(memory));
        }

    private:
        std::mutex lock_;
        std::vector<std::unique_ptr<Memory>> kept_;
    };
    static RetiredMemory& Retired()
    {
        static RetiredMemory retired;
        return retired;
    }

    FILE* saved_;
    int32_t savedLevel_;
    std::unique_ptr<Memory> memory_;
};

}  // namespace VelmoorTest
