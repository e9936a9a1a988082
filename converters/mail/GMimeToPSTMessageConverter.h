// An RFC 822 message parsed by GMime written into a new message of a PST file: its header fields
// as properties, sender and recipients as SMTP one-off addresses, its bodies, its attachments,
// inline parts and attached messages (as embedded messages), and S/MIME messages in Outlook's
// own form (a signed message keeps its signed entity in "SMIME.p7m", an encrypted one its PKCS #7
// data in "smime.p7m"). The target stays unsaved: the caller saves it, or deletes it when the
// answer is 2. Only the embedded messages made here are saved here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "assets/mime/GMimeForward.h"
#include "assets/mime/MessageParts.h"
#include "platform/WideString.h"

namespace DraveneCommon {
class ILogger;
}

namespace pstsdk {
class message;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

class GMimeToPSTMessageConverter {
public:
    // `file` holds the targets (its named-property map gets the names written); not owned.
    // `logger`, the log of the run that converts, is told what of a message cannot be carried as
    // it was written (a body in a charset nobody knows); may be null.
    explicit GMimeToPSTMessageConverter(pstsdk::pst& file, std::shared_ptr<DraveneCommon::ILogger> logger = nullptr);
    virtual ~GMimeToPSTMessageConverter() = default;
    GMimeToPSTMessageConverter(const GMimeToPSTMessageConverter&) = delete;
    GMimeToPSTMessageConverter& operator=(const GMimeToPSTMessageConverter&) = delete;

    // 0 when the whole message was written. 2 for a null message or target (nothing written), and
    // when anything could not be written: a part, an embedded message, or the message itself (the
    // log names it). `topLevel` is the callers' marker; no step depends on it.
    virtual int Convert(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target, bool topLevel);

    // 1 multipart/signed; 2 application/pkcs7-mime or application/x-pkcs7-mime (whatever its
    // smime-type); 0 any other message.
    virtual int ClassifyMessage(GMimeMessage* message);

    virtual int ConvertSignedMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    virtual int ConvertEncryptedMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    virtual int ConvertPlainMessage(GMimeMessage* message, const MessagePartSet& parts,
                                    const std::shared_ptr<pstsdk::message>& target);

private:
    // What one message level keeps while its parts are written: the text its attachments' content
    // ids are looked for in, read once. Each embedded message has its own.
    struct Level {
        const MessagePartSet& parts;
        std::optional<std::string> htmlCache;
    };

    int ConvertMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    int ConvertHeldMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    void WriteHeaders(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    void WriteFromAndSender(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    void WriteDeliveredTo(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    void WriteReplyTo(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    void WriteRecipients(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target);
    // One recipient per mailbox of the list (a group's members each); the display string of the
    // list: every mailbox's or group's name followed by ";".
    DVWString AddRecipientList(const std::shared_ptr<pstsdk::message>& target, InternetAddressList* list,
                               int32_t recipientType);
    // A text/rtf body part that cannot be shown as HTML is returned to be kept as an attachment.
    GMimeObject* WriteBody(const MessagePartSet& parts, const std::shared_ptr<pstsdk::message>& target);
    void AddAttachments(Level& level, const std::shared_ptr<pstsdk::message>& target, GMimeObject* extra);
    void AddPartAsAttachment(Level& level, const std::shared_ptr<pstsdk::message>& target, GMimeObject* part,
                             const std::string& contentLocation);
    void AddEmbeddedMessage(const std::shared_ptr<pstsdk::message>& target, GMimeMessagePart* part);
    // A message kept as a file attachment (message/rfc822) with its bytes as they serialise.
    void AddMessageAsFile(const std::shared_ptr<pstsdk::message>& target, GMimeObject* part, GMimeMessage* inner);

    pstsdk::pst& file_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    bool failed_ = false;
};

}  // namespace DraveneMIMEEngineCommon
