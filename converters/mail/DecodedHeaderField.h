// A header field of a MIME message as the converters into PST messages and into MAPI messages read
// it, so that both turn the same field into the same property text.
#pragma once

#include <string>

typedef struct _GMimeHeader GMimeHeader;

namespace DraveneMIMEEngineCommon {

struct DecodedHeaderField {
    // Lower case.
    std::string name;
    // As the message has it; null when the field has no value.
    const char* raw = nullptr;
    // With its encoded words decoded; empty when there is no value.
    std::string value;
};

DecodedHeaderField DecodeHeaderField(GMimeHeader* header);

}  // namespace DraveneMIMEEngineCommon
