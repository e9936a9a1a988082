// A size-capped UTF-8 log file of one long-lived object (a profile, the agent, a task): a
// byte-order mark, then one entry per Log call, each "time stamp<TAB>message" (or the bare message)
// ended by CR LF.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/log/Logger.h"
#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

class DVFileData;

class DraveneLogger : public DraveneCommon::ILogger {
public:
    // cap <= 0: the file is never trimmed. Creates the file with its byte-order mark when it is
    // missing or empty.
    DraveneLogger(std::u16string path, bool timeStamps, int64_t cap);
    // Commits to the disk what the last entries left only with the system.
    ~DraveneLogger() override;

    void Log(const std::u16string& message, bool keepInMemory, bool writeToFile) override;
    std::shared_ptr<DVDataReadWrite> GetDataStream() override;
    std::u16string GetLogPath() override { return path_; }
    std::u16string ReadTail(uint64_t count) override;

    // Everything logged with keep-in-memory set.
    std::u16string MemoryText();

private:
    // Writes what earlier entries could not (the file's folder was missing, its drive not ready),
    // then `entry`; what cannot be written now is held for the next entry.
    void WriteHeldAndEntry_UnLocked(const std::string& entry);

    std::u16string memoryText_;
    std::string held_;
    std::u16string path_;
    std::shared_ptr<DVFileData> stream_;
    bool timeStamps_;
    int64_t cap_;
    // When an entry was last committed to the disk; entries after it are with the system only.
    std::chrono::steady_clock::time_point lastCommit_ {};
    bool uncommitted_ = false;
};

}  // namespace DraveneMIMEEngineCommon
