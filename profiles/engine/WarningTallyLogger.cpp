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
        if (seen_.insert(message.substr(start)).second) {
            const size_t text = message.find_first_not_of(u' ', start + kWarningMark.size());
            warnings_.push_back(text == std::u16string::npos ? std::u16string() : message.substr(text));
        }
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

std::vector<std::u16string> WarningTallyLogger::GetWarnings() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return warnings_;
}

}  // namespace VMRAppCommon
