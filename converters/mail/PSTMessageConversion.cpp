#include "converters/mail/PSTMessageConversion.h"

#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "core/log/GlobalLog.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

int ConvertPSTMessageToMIME(std::ostream& out, pstsdk::message& message, bool unicode,
                            const DraveneStringUtilities::TextEncodingRef& encoding, bool mboxForm,
                            std::shared_ptr<DraveneCommon::ILogger> logger)
{
    try {
        PSTMessageToMIMEConverter converter(mboxForm, mboxForm, unicode, encoding ? encoding->CodePage() : 1252);
        converter.SetLogger(std::move(logger));
        return converter.Convert(out, message.shared_from_this(), nullptr, nullptr);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PST message %u not converted: %s\n", unsigned(message.get_id()),
               e.what());
        return 2;
    }
}

}  // namespace DraveneMIMEEngineCommon
