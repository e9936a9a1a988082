// Feeds arbitrary bytes to the e-mail item and the MIME helpers: every message the program reads
// comes from outside, and a hostile one may nest without end or carry broken encodings.
#include <gmime/gmime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/mime/AddressList.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageCRC.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/MessageTextHelpers.h"
#include "assets/mime/PartContent.h"
#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

// Reads one input as an e-mail item, then pushes it through the MIME helpers in three ways: the
// item's own getters, the parsed message and its parts, and a trip to an mbox entry and back to
// EML. Results are added into one total that decides the return value, so none of them goes
// unused. No output is judged here; a run fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    EMLEmailAsset asset(bytes, IAsset::ReadFlag);
    uint64_t total = asset.GetDisplayName().size() + asset.GetAssetId().size() + asset.GetSubject().size();
    total += static_cast<uint64_t>(asset.GetSentDate() + asset.GetReceivedDate());
    total += asset.GetAddresses({0, 1, 2, 3, 4, 5}).size() + asset.GetAttachmentNames().size();

    // A borrowed pointer that takes no reference; the asset outlives each use of it below.
    GMimeMessage* message = asset.GetMessage().get();
    // This call and the next stand outside the null check, so both must accept a null message.
    total += ComputeMessageCRC(message);
    total += HasValidBase64Parts(message) ? 1 : 0;
    if (message != nullptr) {
        total += FormatContactPart(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO)).size();
        const MessagePartSet parts = CollectMessageParts(message);
        // A body may be absent or be some other kind of MIME object, so the type is tested before
        // the GMIME_PART cast.
        for (const auto& body : {parts.textBody, parts.richBody})
            if (body && GMIME_IS_PART(body.get()))
                total += GetPartTextUTF8(GMIME_PART(body.get()), true).size();
        // Pointers to the two lists avoid copying them into the loop's initializer list.
        for (const auto* list : {&parts.attachments, &parts.inlineParts})
            for (const auto& part : *list)
                total += GetAttachmentFileName(part.get()).size();
        for (const auto& attached : parts.attachedMessages)
            total += GetAttachmentFileName(GMIME_OBJECT(attached.get())).size() +
                     ComputeMessageCRC(g_mime_message_part_get_message(attached.get()));
    }

    std::ostringstream mbox;
    // Runs even when no message was parsed; whatever it writes, possibly nothing, is the input of
    // the conversion back.
    asset.ConvertToMBOX(mbox, nullptr, nullptr);
    const std::string entry = mbox.str();
    auto eml = std::make_shared<std::string>();
    WriteMBOXEntryAsEML(reinterpret_cast<const uint8_t*>(entry.data()), entry.size(), std::make_shared<DVStringData>(eml));
    total += eml->size();
    auto header = GetMessageHeaderStream(std::make_shared<DVByteVectorData>(bytes));
    total += header ? 1 : 0;
    return total == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
