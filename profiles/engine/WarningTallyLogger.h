// The profile's log during one run: every line goes on to the profile's own log, and the distinct
// "[Warning]" lines are counted, so that a run that left something out or kept it only in part
// cannot end as a plain success.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/log/Logger.h"

namespace VMRAppCommon {

class WarningTallyLogger : public DraveneCommon::ILogger {
public:
    // Without an inner log it only collects.
    explicit WarningTallyLogger(std::shared_ptr<DraveneCommon::ILogger> inner) : inner_(std::move(inner)) {}

    void Log(const std::u16string& message, bool keepInMemory, bool writeToFile) override;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override;
    std::u16string GetLogPath() override;
    std::u16string ReadTail(uint64_t count) override;

    // How many different warnings were logged: a folder read twice in one run warns once.
    size_t GetWarningCount() const;
    // The different warnings in the order they came, without their "[Warning] " mark.
    std::vector<std::u16string> GetWarnings() const;

private:
    std::shared_ptr<DraveneCommon::ILogger> inner_;
    mutable std::mutex lock_;
    std::set<std::u16string> seen_;
    std::vector<std::u16string> warnings_;
};

}  // namespace VMRAppCommon
