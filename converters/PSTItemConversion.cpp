/*
 * Runs a conversion callback and turns a std::exception from it into a log line and the result 2;
 * an exception of another type still passes through.
 */
#include "converters/PSTItemConversion.h"

#include <exception>

#include "core/log/GlobalLog.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

int GuardPSTItemConversion(pstsdk::message& message, const char* kind, const std::function<int()>& convert)
{
    try {
        return convert();
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PST %s %u not converted: %s\n", kind, unsigned(message.get_id()),
               e.what());
        return 2;
    }
}

}  // namespace DraveneMIMEEngineCommon
