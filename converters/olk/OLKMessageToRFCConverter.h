// An Outlook for Mac message record without a stored source, written as an RFC 822 message with
// MIME structure. Lines end with a single CR, which the caller rewrites as CR LF.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKStore.h"

namespace DraveneMIMEEngineCommon {

template <int V>
class OLKMessageToRFCConverter {
public:
    // Content flags.
    static constexpr uint32_t kPlainOnly = 1;
    static constexpr uint32_t kHTMLOnly = 2;
    static constexpr uint32_t kInlineAttachments = 4;
    static constexpr uint32_t kOtherAttachments = 8;
    static constexpr uint32_t kBothBodies = 16;

    // Boundaries are numbered from `startingNumber` + 1; 0 takes the clock instead.
    explicit OLKMessageToRFCConverter(uint32_t startingNumber);

    // Writes the whole message. False, with nothing written, when an attachment of the record could
    // not be copied whole (its file is missing or unreadable).
    bool Convert(const olkintp::OLKMessage<V>& message, const olkintp::OLKStore& store, std::ostream& out);

private:
    using Message = olkintp::OLKMessage<V>;

    void ComputeContentFlags(const Message& message);
    void WriteHeaders(const Message& message, std::ostream& out);
    void WriteAddressHeaders(const Message& message, std::ostream& out);
    std::string FormatAddressList(const char* prefix, const typename Message::AddressList& list) const;
    void WriteContentType(std::ostream& out);
    void WriteBodies(const Message& message, std::ostream& out);
    bool WriteAttachments(const Message& message, const olkintp::OLKStore& store, std::ostream& out);
    std::string Boundary(const char* prefix) const;

    uint32_t counter_;
    const char* lineEnd_ = "\r";
    uint32_t partState_ = 0;
    uint32_t contentFlags_ = 0;
    uint32_t boundaryNumber_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
