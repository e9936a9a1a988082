#include "ui/workflows/OpenFailureLines.h"

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"

namespace VMRAppCommon {

namespace {
constexpr char16_t kErrorMark[] = u"[Error] ";
}

void OpenFailureLines::Log(const std::u16string& message, bool, bool)
{
    const bool error = message.rfind(kErrorMark, 0) == 0;
    DV_LOG(error ? DraveneCommon::LogError : DraveneCommon::LogDiagnostic, "%s %s\n",
           DraveneStringUtilities::WideToUTF8(message).c_str());
    if (!error)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    if (errors_.size() < kMaxKept)
        errors_.push_back(message.substr(std::char_traits<char16_t>::length(kErrorMark)));
    else
        ++more_;
}

std::string OpenFailureLines::WithReasons(const std::string& message) const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string text = message;
    for (const auto& line : errors_)
        text.append(1, '\n').append(DraveneStringUtilities::WideToUTF8(line));
    if (more_ > 0)
        text += "\n(" + std::to_string(more_) + " more in the application log)";
    return text;
}

}  // namespace VMRAppCommon
