// One Outlook message read through Extended MAPI as an RFC 822 / MIME text: the EML form (CR LF
// line ends) in which the backup keeps mail, or an mbox entry (LF line ends, "From " lines of the
// bodies quoted, optionally a "From - " line first).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "core/log/Logger.h"
#include "platform/WideString.h"
#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// How deep messages attached inside messages are followed; a deeper one fails the conversion.
inline constexpr uint32_t kMaxMAPIEmbeddingDepth = 32;

class MAPIToMimeConverter {
public:
    // `separatorLine` writes a "From - " line first; it takes effect only with `mboxForm`.
    MAPIToMimeConverter(bool separatorLine, bool mboxForm);
    virtual ~MAPIToMimeConverter() = default;

    // Writes the message and returns 0. Returns 2, with nothing written, for a null message, one
    // whose properties cannot be read, and one with a body, an attachment or an embedded message
    // that is present but cannot be read whole. `subjectPrefix` (may be null) goes before the
    // subject and makes the headers be built from properties. The two handles belong to the
    // caller and are only handed on to nested conversions.
    virtual int32_t Convert(std::ostream& out, IMessage* message, const DVWString* subjectPrefix,
                            std::shared_ptr<void> handle1, std::shared_ptr<void> handle2);
    virtual int32_t Convert(std::ostream& out, IMessage* message, std::shared_ptr<void> handle1,
                            std::shared_ptr<void> handle2);

    // The log of the run that converts: what is left out of a message is named there too.
    void SetLogger(std::shared_ptr<DraveneCommon::ILogger> logger) { logger_ = std::move(logger); }

private:
    bool WriteMessage(std::ostream& out, IMessage* message, const DVWString* subjectPrefix,
                      const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2);
    bool ScanAttachments(IMessage* message);
    bool WriteHeaders(std::ostream& out, IMessage* message, const DVWString* subjectPrefix);
    // `senderFrom` (a From value) replaces a From field the stored block holds empty.
    void WriteStoredHeaders(std::ostream& out, const std::string& stored, const std::string& senderFrom);
    // The From value of the message: the one it was sent for, else its sender; "" for neither.
    std::string FromValue(IMessage* message);
    void WriteRecipients(std::ostream& out, IMessage* message);
    void WriteMultipartHeader(std::ostream& out);
    bool WriteBodies(std::ostream& out, IMessage* message);
    bool WriteAttachments(std::ostream& out, IMessage* message, const std::shared_ptr<void>& handle1,
                          const std::shared_ptr<void>& handle2);
    bool WriteValueAttachment(std::ostream& out, IAttach* attachment);
    bool WriteEmbeddedMessage(std::ostream& out, IAttach* attachment, const std::shared_ptr<void>& handle1,
                              const std::shared_ptr<void>& handle2);
    // The text with every line end as this converter's, "From " lines quoted in mbox form, as
    // 8bit or, when a line is too long for 8bit, as quoted-printable.
    void WriteBodyText(std::ostream& out, const std::string& text, const char* type, const std::string& charset);
    std::string Boundary(const char* prefix) const;

    bool separatorLine_;
    bool mboxForm_;
    const char* eol_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    // How deep this converter's message sits among embedded messages (0: the outer message).
    uint32_t depth_ = 0;

    // Per message.
    uint32_t structure_ = 0;
    std::string boundarySuffix_;
    int32_t codePage_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
