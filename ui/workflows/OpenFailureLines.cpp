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
    errors_.push_back(message.substr(std::char_traits<char16_t>::length(kErrorMark)));
}

std::string OpenFailureLines::WithReasons(const std::string& message) const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string text = message;
    for (const auto& line : errors_)
        text += "\n" + DraveneStringUtilities::WideToUTF8(line);
    return text;
}

}  // namespace VMRAppCommon
