// One message of a PST or OST file as an RFC 822 / MIME text: the EML form (CR LF line ends) in
// which the backup keeps mail, or an mbox entry (LF line ends, a "From - " line first, "From "
// lines of the bodies quoted).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "assets/mime/RTFPictures.h"
#include "core/log/Logger.h"
#include "core/text/TextEncodingInfo.h"
#include "platform/WideString.h"
#include "pst/ltp/PropertyObject.h"

namespace pstsdk {
class message;
class attachment;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

// The value of a text property as UTF-8: PT_STRING8 from the object's text encoding (code page
// 1252 when it has none), anything else as UTF-16LE. A leading marker pair is kept.
std::string ReadStringPropAsUTF8(const pstsdk::const_property_object& object, uint32_t tag);

class PSTMessageToMIMEConverter {
public:
    // `unicodeStore` and `defaultCodePage` describe the owning file: its Unicode flag and the
    // code page of its text encoding, used for 8-bit text that names no code page of its own.
    PSTMessageToMIMEConverter(bool separatorLine, bool mboxForm, bool unicodeStore, int32_t defaultCodePage);
    virtual ~PSTMessageToMIMEConverter() = default;

    // Writes the message and returns 0; 2 when the message is empty or when a body, an attachment
    // or an embedded message present in the source could not be written. Nothing reaches `out`
    // unless the whole message converted. The two handles belong to the caller and are only
    // handed on to nested conversions.
    virtual int32_t Convert(std::ostream& out, std::shared_ptr<pstsdk::message> message, const DVWString* subjectPrefix,
                            std::shared_ptr<void> handle1, std::shared_ptr<void> handle2);
    virtual int32_t Convert(std::ostream& out, std::shared_ptr<pstsdk::message> message,
                            std::shared_ptr<void> handle1, std::shared_ptr<void> handle2);

    // The synthesized header block, ending with "MIME-Version: 1.0"; always true.
    bool WriteHeaders(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, const DVWString* subjectPrefix);
    // The To, Cc and Bcc lines from the recipient table.
    void WriteRecipients(const std::shared_ptr<pstsdk::message>& message, std::ostream& out);
    // The stored transport headers up to their first blank line, Content-* headers left out; a
    // block without Date gets the synthesized one. False, with nothing written, without From.
    // `senderFrom` (a From value) replaces a From field the block holds empty.
    bool WriteStoredHeaders(std::ostream& out, const std::string& storedHeaders, const std::string& senderFrom = {});

    // 0 ordinary, 1 signed, 2 opaque S/MIME.
    static int32_t ClassifySecureMessage(const std::shared_ptr<pstsdk::message>& message);

    // The log of the run that converts: what is left out of a message is named there too.
    void SetLogger(std::shared_ptr<DraveneCommon::ILogger> logger) { logger_ = std::move(logger); }

    // Set per message while converting; exposed for the header tests.
    void SetBoundarySuffix(uint32_t suffix) { boundarySuffix_ = suffix; }

private:
    // The result of writing one message into a buffer: false when a part present in the source
    // could not be written.
    bool WriteMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, const DVWString* subjectPrefix,
                      const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2);
    void WriteHeaderBlock(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, const DVWString* subjectPrefix);
    bool WriteSignedMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, const DVWString* subjectPrefix);
    bool WriteSignedContent(std::ostream& out, pstsdk::hnid_stream_device value);
    bool WriteOpaqueMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, const DVWString* subjectPrefix);
    bool WriteStandardMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                              const DVWString* subjectPrefix, const std::shared_ptr<void>& handle1,
                              const std::shared_ptr<void>& handle2);
    void AnalyseContent(const std::shared_ptr<pstsdk::message>& message);
    void WriteContentStructure(std::ostream& out);
    void WriteTextPartHeader(std::ostream& out);
    void WriteHTMLPartHeader(std::ostream& out);
    bool WriteBodies(std::ostream& out, const std::shared_ptr<pstsdk::message>& message);
    bool WriteBody(std::ostream& out, const std::shared_ptr<pstsdk::message>& message, uint32_t tag, bool html);
    bool WriteBodyStream(std::ostream& out, std::istream& input, bool html);
    // A message whose only body is the compressed RTF one: false when it cannot be decoded.
    bool ReadRTFBody(const pstsdk::const_property_object& bag);
    bool WriteRTFAttachment(std::ostream& out);
    bool WriteRTFPicture(std::ostream& out, const RTFImageAttachment& picture);
    bool WriteAttachments(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                          const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2);
    bool WriteValueAttachment(std::ostream& out, const std::shared_ptr<pstsdk::attachment>& attachment, bool inlinePart);
    bool WriteEmbeddedMessage(std::ostream& out, const std::shared_ptr<pstsdk::attachment>& attachment,
                              const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2);
    bool WriteUnsupportedAttachment(std::ostream& out, const std::shared_ptr<pstsdk::attachment>& attachment, uint32_t method);

    std::string Boundary(const char* prefix) const;
    // The Unix time of the Date line: client submit time, else last modification, else 0.
    static int64_t HeaderTime(const pstsdk::const_property_object& bag);
    // The From value of the message: the one it was sent for, else its sender; "" when the
    // properties name neither. `name` receives the display name used.
    static std::string FromValue(const pstsdk::const_property_object& bag, DVWString& name);

    const char* eol_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    bool mboxForm_;
    bool separatorLine_;
    bool unicodeStore_;
    int32_t defaultCodePage_;
    // How deep this converter's message sits among embedded messages (0: the outer message).
    uint32_t nesting_ = 0;

    // Per message.
    uint32_t boundarySuffix_ = 0;
    int32_t textCodePage_ = 0;
    int32_t htmlCodePage_ = 0;
    uint32_t contentFlags_ = 0;
    size_t attachmentCount_ = 0;
    int32_t topLevelKind_ = 0;
    int64_t headerTime_ = 0;
    // The compressed RTF body of a message without a plain or HTML one: the text or HTML it wraps
    // (UTF-8), a document of its own turned into HTML with its pictures as attachments, or, for a
    // body that is no RTF document, its bytes, written as an attachment.
    enum class RTFBodyForm { None, Text, HTML, Attached };
    RTFBodyForm rtfForm_ = RTFBodyForm::None;
    std::string rtfBody_;
    std::vector<RTFImageAttachment> rtfPictures_;
    // What the stored bodies are written in.
    DraveneStringUtilities::TextEncodingRef textSource_;
    DraveneStringUtilities::TextEncodingRef htmlSource_;
};

}  // namespace DraveneMIMEEngineCommon
