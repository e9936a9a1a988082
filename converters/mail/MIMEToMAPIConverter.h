// An RFC 822 message parsed by GMime written into an Outlook message through Extended MAPI: its
// header fields as properties, sender and recipients as SMTP one-off addresses, its bodies, its
// attachments and attached messages, and S/MIME messages in Outlook's own form. The target is
// the caller's and is never saved here; the attachments and embedded messages made are.
#pragma once

#include <cstdint>
#include <string>

#include "assets/Asset.h"
#include "assets/mime/GMimeForward.h"
#include "assets/mime/MessageParts.h"
#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

class GMimeToMAPIMessageConverter {
public:
    // Opens the session's address book for the one-off entry ids; without one no address gets
    // an entry id, and every conversion answers 2.
    explicit GMimeToMAPIMessageConverter(IMAPISession* session);
    virtual ~GMimeToMAPIMessageConverter();
    GMimeToMAPIMessageConverter(const GMimeToMAPIMessageConverter&) = delete;
    GMimeToMAPIMessageConverter& operator=(const GMimeToMAPIMessageConverter&) = delete;

    // 0 when everything arrived. 2 for a null message or target, and whenever a MAPI call failed
    // or a part could not be written: the log names it, and the rest is still written. A value
    // that MAPI refuses as a warning is logged and does not fail the message.
    virtual int Convert(GMimeMessage* message, IMessage* target, CancelPtr cancel, LoggerPtr logger);

    // 0 ordinary, 1 multipart/signed, 2 application/(x-)pkcs7-mime.
    static int ClassifyMessage(GMimeMessage* message);

private:
    int ConvertAt(GMimeMessage* message, IMessage* target, uint32_t depth);
    void ConvertPlainMessage(GMimeMessage* message, const MessagePartSet& parts, IMessage* target, uint32_t depth);
    void ConvertSignedMessage(GMimeMessage* message, IMessage* target);
    void ConvertEncryptedMessage(GMimeMessage* message, IMessage* target);
    void WriteHeaders(GMimeMessage* message, IMessage* target);
    void WriteAddresses(GMimeMessage* message, IMessage* target);
    void WriteBody(const MessagePartSet& parts, IMessage* target, std::vector<GMimeObject*>& extraAttachments);
    void AddPart(IMessage* target, GMimeObject* part, const std::string& contentLocation);
    void AddEmbeddedMessage(IMessage* target, GMimeMessagePart* part, uint32_t depth);
    void AddFileAttachment(IMessage* target, const std::u16string& name, const std::u16string& mimeTag,
                           const std::string& data, bool shortName);

    // Result bookkeeping: a failure logs `what` and makes the conversion answer 2; a warning
    // (values refused) only logs.
    bool Check(HRESULT hr, const char* what);
    bool WriteStream(IMAPIProp* object, uint32_t tag, const std::string& bytes, const char* what);
    // The one-off entry id of an SMTP address; empty when the address book cannot make one.
    std::string OneOff(const std::u16string& name, const std::u16string& address);

    IMAPISession* session_;
    IAddrBook* addressBook_ = nullptr;
    // The log of the run that converts; may be null.
    LoggerPtr logger_;
    bool failed_ = false;
};

}  // namespace DraveneMIMEEngineCommon
