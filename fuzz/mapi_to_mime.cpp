// An Outlook message loaded into the in-memory MAPI from hostile text, converted to RFC 822 in
// both forms, and the EML text parsed back by GMime: no crash, no hang, a failed conversion writes
// nothing, one that answers 0 has written a text GMime reads as a message, and nothing the
// provider handed out is left alive.
#include <gmime/gmime.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/ConvertedMessageCheck.h"
#include "converters/mail/MAPIToMimeConverter.h"
#include "core/log/GlobalLog.h"
#include "streams/MimeLibrary.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"

namespace {

void Convert(IMessage* message)
{
    for (const bool mbox : {false, true}) {
        DraveneMIMEEngineCommon::MAPIToMimeConverter converter(mbox, mbox);
        std::ostringstream out;
        const int result = converter.Convert(out, message, nullptr, nullptr);
        CheckConvertedMessage(result, out.str(), mbox);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    {
        mapisim::Provider provider;
        {
            auto store = provider.CreateStore();
            std::string error;
            IMessage* message =
                mapisim::LoadMessage(store, std::string(reinterpret_cast<const char*>(data), size), error);
            if (message) {
                Convert(message);
                message->Release();
            }
        }
        if (!provider.LeakReport().empty())
            std::abort();
    }
    return 0;
}
