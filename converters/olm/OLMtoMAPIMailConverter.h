// One archive e-mail written into an Outlook message through MAPI: the item's fields as the PST
// form writes them (OLMtoPSTMailConverter), categories included, with the message class, one-off
// entry ids from the session's address book, recipients as rows, bodies through streams, and the
// attachment files and attached messages read from the archive. The stored RFC 822 source is not
// used.
//
// Every MAPI call's result is checked: a value the store refuses with a warning is logged with its
// tag and the conversion goes on; any other failure is logged and the answer is 2, as it is for
// an attachment the archive does not hold or cannot deliver whole. The message is not saved; the
// attachments and embedded messages made here are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "converters/olm/OLMMAPITarget.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon {

class OLMtoMAPIMailConverter {
public:
    // Opens the session's address book for the entry ids; without one, no address can be written
    // and every conversion that has one answers 2.
    OLMtoMAPIMailConverter(IMAPISession* session, std::shared_ptr<OLMFileProxy> reader);
    virtual ~OLMtoMAPIMailConverter();
    OLMtoMAPIMailConverter(const OLMtoMAPIMailConverter&) = delete;
    OLMtoMAPIMailConverter& operator=(const OLMtoMAPIMailConverter&) = delete;

    // 0 with the item written into `target`; 2 for a null item or target (nothing written), when a
    // MAPI call failed, and when a part of the item could not be written.
    virtual int Convert(OLMEmailMessage* message, IMessage* target, CancelPtr cancel, LoggerPtr logger);

protected:
    virtual void WriteProperties(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks);
    virtual void WriteRecipients(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks);
    virtual void WriteReplyTo(const std::vector<const OLMRecipient*>& entries, IMessage* target,
                              OLMMAPITarget& checks);
    virtual void WriteBody(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks);
    virtual void AddAttachments(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks);
    virtual void AddFileAttachment(OLMEmailMessage& message, const OLMAttachment& attachment, IAttach* attach,
                                   OLMMAPITarget& checks);
    virtual void AddEmbeddedMessage(OLMEmailMessage& message, const OLMAttachment& attachment, IAttach* attach,
                                    OLMMAPITarget& checks);

    // The one-off entry id of an SMTP address; empty (the failure noted) when none can be made.
    std::vector<uint8_t> OneOff(const std::u16string& name, const std::u16string& address, OLMMAPITarget& checks);

    IMAPISession* session_;
    IAddrBook* addressBook_ = nullptr;
    std::shared_ptr<OLMFileProxy> reader_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    // False once a part of the item could not be written.
    bool complete_ = true;
};

}  // namespace DraveneMIMEEngineCommon
