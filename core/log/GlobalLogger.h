// The logger that forwards entries into the process-wide log.
#pragma once

#include <memory>

#include "core/log/Logger.h"

namespace DraveneCommon {

class GlobalLogger : public ILogger {
public:
    // The single instance, made on first use.
    static std::shared_ptr<GlobalLogger> Instance();

    // Writes "<time stamp> GlobalLogger: <message>" into the global log; both flags are ignored.
    void Log(const std::u16string& message, bool keepInMemory, bool writeToFile) override;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return u"stdout"; }
    std::u16string ReadTail(uint64_t) override { return {}; }
};

}  // namespace DraveneCommon
