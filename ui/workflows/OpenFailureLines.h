// What a store said while it failed to open, for the page that reports the failure: a user reads
// there which file was refused and why, not only that loading failed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/Logger.h"

namespace VMRAppCommon {

// A logger for one OpenStore call. The "[Error]" lines are kept for the page; every line also
// reaches the application log, where it went while the open had no logger.
class OpenFailureLines : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool keepInMemory, bool writeToFile) override;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }

    // `message`, followed by each kept line without its "[Error] " mark, one a line.
    std::string WithReasons(const std::string& message) const;

    // A page shows a few reasons; the rest stay in the application log.
    static constexpr size_t kMaxKept = 5;

private:
    mutable std::mutex lock_;
    std::vector<std::u16string> errors_;
    size_t more_ = 0;
};

}  // namespace VMRAppCommon
