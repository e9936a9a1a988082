// Bytes as the XML of an OLM message, written as RFC 822 by the OLM message writer in both forms:
// a failed message yields no text, a written EML one reads back in GMime. No archive stands behind
// the item, so any attachment that needs an entry fails the message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "converters/olm/OLMMessageToRFCConverter.h"
#include "core/log/GlobalLog.h"
#include "fuzz/ConvertedMessageCheck.h"
#include "sources/olm/OLMEmailMessage.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    auto index = std::make_shared<OLMAttachmentIndex>();
    OLMEmailMessage message(data, size, index);
    // A stored source goes out as the sender wrote it: only a message written from the fields
    // must read back.
    std::string source;
    const bool stored = message.GetSource(source) && !source.empty();
    for (const bool mbox : {false, true}) {
        OLMMessageToRFCConverter converter(false, mbox, 12345);
        std::ostringstream out;
        const int result = converter.Convert(out, &message, nullptr, nullptr, nullptr);
        CheckConvertedMessage(result, out.str(), mbox || stored);
    }
    return 0;
}
