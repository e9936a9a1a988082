// Every readable message of a prepared PST or OST file (see PstFuzzInput.h) converted to RFC 822
// in both forms, and each EML text parsed back by GMime: no crash, no hang, and a conversion that
// answers 0 has written a text GMime reads as a message.
#include <gmime/gmime.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "fuzz/ConvertedMessageCheck.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/messaging/Message.h"
#include "streams/MimeLibrary.h"

namespace {

// Messages converted per input: each conversion walks the whole message, so the count is kept low.
constexpr size_t kMaxMessages = 64;

void Convert(const std::shared_ptr<pstsdk::message>& message)
{
    for (const bool mbox : {false, true}) {
        std::ostringstream out;
        const int result = DraveneMIMEEngineCommon::ConvertPSTMessageToMIME(
            out, *message, true, DraveneStringUtilities::EncodingForCodePage(1252), mbox);
        CheckConvertedMessage(result, out.str(), mbox);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    size_t steps = 0;
    size_t messages = 0;
    try {
        pstsdk::pst store(DVPlatform::FromHostPath(file.path()));
        pstsdk::walk_folder_tree(
            store.open_root_folder(),
            [&](const std::shared_ptr<pstsdk::folder>& f, size_t) {
                if (++steps > PstFuzz::kMaxSteps || messages >= kMaxMessages)
                    return;
                try {
                    for (auto it = f->message_begin(); it != f->message_end() && messages < kMaxMessages; ++it) {
                        ++messages;
                        try {
                            Convert(*it);
                        } catch (const std::exception&) {
                        }
                    }
                } catch (const std::exception&) {
                }
            },
            [](pstsdk::node_id, const char*) {});
    } catch (const std::exception&) {
        // Every refusal is an exception of the engine or the standard library.
    }
    return 0;
}
