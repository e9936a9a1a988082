#include "core/log/GlobalLogger.h"

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"

namespace DraveneCommon {

std::shared_ptr<GlobalLogger> GlobalLogger::Instance()
{
    static const std::shared_ptr<GlobalLogger> instance = std::make_shared<GlobalLogger>();
    return instance;
}

void GlobalLogger::Log(const std::u16string& message, bool, bool)
{
    DV_LOG(LogAlways, "%s GlobalLogger: %s\n", DraveneStringUtilities::WideToUTF8(message).c_str());
}

}  // namespace DraveneCommon
