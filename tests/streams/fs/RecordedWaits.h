// Records the pauses between retries instead of sleeping, for as long as the object lives.
#pragma once

#include <chrono>
#include <vector>

#include "streams/fs/RetryWait.h"

namespace VelmoorTest {

class RecordedWaits {
public:
    RecordedWaits()
    {
        previous_ = DVFileSystem::SetRetryWaitFunction([this](std::chrono::milliseconds d) { waits.push_back(d); });
    }
    ~RecordedWaits() { DVFileSystem::SetRetryWaitFunction(previous_); }
    RecordedWaits(const RecordedWaits&) = delete;
    RecordedWaits& operator=(const RecordedWaits&) = delete;

    std::vector<std::chrono::milliseconds> waits;

private:
    DVFileSystem::RetryWaitFunction previous_;
};

}  // namespace VelmoorTest
