#include "profiles/engine/WarningTallyLogger.h"

namespace VMRAppCommon {

namespace {

constexpr std::u16string_view kWarningMark = u"[Warning]";

}  // namespace

void WarningTallyLogger::Log(const std::u16string& message, bool keepInMemory, bool writeToFile)
{
    const size_t start = message.find_first_not_of(u"\r\n");
    if (start != std::u16string::npos && message.compare(start, kWarningMark.size(), kWarningMark) == 0) {
        std::lock_guard<std::mutex> hold(lock_);
        warnings_.insert(message.substr(start));
    }
    if (inner_)
        inner_->Log(message, keepInMemory, writeToFile);
}

std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> WarningTallyLogger::GetDataStream()
{
    return inner_ ? inner_->GetDataStream() : nullptr;
}

std::u16string WarningTallyLogger::GetLogPath()
{
    return inner_ ? inner_->GetLogPath() : std::u16string();
}

std::u16string WarningTallyLogger::ReadTail(uint64_t count)
{
    return inner_ ? inner_->ReadTail(count) : std::u16string();
}

size_t WarningTallyLogger::GetWarningCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return warnings_.size();
}

}  // namespace VMRAppCommon
